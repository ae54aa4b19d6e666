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
#                               build-windows-package/: zedron-VERSION-win64.zip,
#                               cross-built with MinGW-w64 (tools/build-windows.sh)
set -eu
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--windows" ]; then
  folder=build-windows-package
  tools/build-windows.sh "$folder" -DCMAKE_BUILD_TYPE=Release -DZEDRON_TESTS=OFF >/dev/null
  version=$(sed -n 's/^project(zedron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name="zedron-$version-win64"
  stage="$folder/$name"
  rm -rf "$stage" "$folder/$name.zip"
  mkdir -p "$stage/include" "$stage/lib"
  # The program with its message file, the DLL for other programs with its
  # import library and headers, and the README; the programs without their
  # symbol tables.
  for program in zedron.exe delvorak.dll; do
    x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/$program" "$folder/bin/$program"
  done
  cp "$folder/bin/QKT_UMPD.ini" "$stage/"
  cp "$folder/bin/libdelvorak.dll.a" "$stage/lib/"
  cp include/delvorak.h include/send_options.h "$stage/include/"
  python3 - "$folder" "$name" docs/windows-package.txt <<'EOF'
import os, sys, zipfile
folder, name, readme = sys.argv[1:4]
# The README with Windows line ends; the rest as built.
with open(readme, "rb") as source:
    text = source.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
with zipfile.ZipFile(os.path.join(folder, name + ".zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr(name + "/README.txt", text)
    for root, _, files in sorted(os.walk(os.path.join(folder, name))):
        for file in sorted(files):
            path = os.path.join(root, file)
            archive.write(path, os.path.relpath(path, folder))
EOF
  rm -rf "$stage"
  ls "$(pwd)/$folder/$name.zip"
  exit 0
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
