#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds into FOLDER (default build/); extra arguments go to cmake. The
# generator is CMAKE_GENERATOR's (default Ninja); a folder that another
# generator configured is configured anew.
set -eu
cd "$(dirname "$0")/.."
folder=${1:-build}
[ $# -gt 0 ] && shift
generator=${CMAKE_GENERATOR:-Ninja}
if [ -f "$folder/CMakeCache.txt" ] &&
   ! grep -q -x "CMAKE_GENERATOR:INTERNAL=$generator" "$folder/CMakeCache.txt"; then
  rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
fi
cmake -S . -B "$folder" -G "$generator" "$@" >/dev/null
cmake --build "$folder" -j "$(nproc)"
