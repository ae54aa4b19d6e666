#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of zedron as Debian builds them, with
# dpkg-buildpackage and debian/ (dh with the cmake build system; the unit
# tests run in the build), in a temporary folder from a `git archive` export
# of the tree's tracked files as they are now, committed or not (so that no
# build folder goes into the source package; a new file counts once it is
# added to git). The results go to build-package/: the binary packages
# zedron, libdelvorak1, libspooler1, zedron-dev and zedron-printer-app with
# their -dbgsym packages, the source package (.dsc, .tar.xz), the .changes
# and .buildinfo files, and build.log. Prints the path of each .deb, one a
# line. DEB_BUILD_OPTIONS is honoured (parallel=N, nocheck, ...).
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
work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Run as root, one test runs the built zedron as an unprivileged user, who
# must be able to reach the build folder.
chmod 755 "$work"
# The tracked files as they are in the tree: a commit of them that no branch
# or stash names (HEAD itself when nothing changed), made under a name of its
# own, so that it needs no identity set up.
tree=$(git -c user.name=tools/package.sh -c user.email=package@zedron.invalid stash create)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
source="$work/zedron-$version"
mkdir "$source"
git archive "${tree:-HEAD}" | tar -x -C "$source"
rm -rf "$folder"
mkdir "$folder"
# dpkg-buildpackage writes the packages beside the folder it builds in.
(cd "$source" && dpkg-buildpackage -us -uc) >"$folder/build.log" 2>&1 || {
  tail -n 60 "$folder/build.log" >&2
  echo "package: dpkg-buildpackage failed; the whole log is $folder/build.log" >&2
  exit 1
}
cp "$work"/*.deb "$work"/*.dsc "$work"/*.tar.* "$work"/*.buildinfo "$work"/*.changes "$folder/"
ls "$(pwd)/$folder"/*.deb
