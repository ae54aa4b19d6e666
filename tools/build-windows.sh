#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the Windows programs with MinGW-w64 into FOLDER (default
# build-windows/): bin/zedron.exe, bin/delvorak.dll with its import library
# bin/libdelvorak.dll.a, and bin/QKT_UMPD.ini. Extra arguments go to cmake.
# MinGW-w64 and Wine are installed first when they are missing.
set -eu
cd "$(dirname "$0")/.."
folder=${1:-build-windows}
[ $# -gt 0 ] && shift
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  tools/install-deps.sh --windows
fi
cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "$@" >/dev/null
cmake --build "$folder" -j "$(nproc)"
