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
