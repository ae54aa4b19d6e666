#!/bin/sh
# Builds the Debian package of zedron into build-package/ (the program and
# its libraries only, installed under /usr) and prints the path of the .deb.
set -eu
cd "$(dirname "$0")/.."
folder=build-package
tools/build.sh "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEDRON_TESTS=OFF -DZEDRON_BENCH=OFF >/dev/null
(cd "$folder" && cpack -G DEB >cpack.log 2>&1) || { cat "$folder/cpack.log" >&2; exit 1; }
ls "$(pwd)/$folder"/zedron_*.deb
