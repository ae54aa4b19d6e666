#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of zedron into build-package/ (the programs and
# their libraries only, installed under /usr): zedron (the programs, the
# filter, the PPD, the MIME type and the manual pages), libdelvorak1 and
# libspooler1 (the runtime libraries), zedron-dev (headers, pkg-config files,
# the .so links), and any other package that cmake/packaging.cmake names.
# Prints the path of each .deb, one a line.
#
#   tools/package.sh --windows  the Windows package instead, into
#                               build-windows-package/: zedron-VERSION-win64.zip
#                               and zedron-VERSION-win64.msi, cross-built with
#                               MinGW-w64 (tools/package-windows.sh)
set -eu
cd "$(dirname "$0")/.."

# The Windows package: a separate script.
if [ "${1:-}" = "--windows" ]; then
  exec tools/package-windows.sh
fi

folder=build-package

# Debian's own build flags, with every hardening feature (fortified calls,
# stack protector, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
compile="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
link=$(dpkg-buildflags --get LDFLAGS)
tools/build.sh "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEDRON_TESTS=OFF -DZEDRON_BENCH=OFF -DCMAKE_C_FLAGS="$compile" -DCMAKE_CXX_FLAGS="$compile" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
  -DCMAKE_MODULE_LINKER_FLAGS="$link" >/dev/null
rm -f "$folder"/*.deb
(cd "$folder" && cpack -G DEB >cpack.log 2>&1) || { cat "$folder/cpack.log" >&2; exit 1; }
ls "$(pwd)/$folder"/*.deb
