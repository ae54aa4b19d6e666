#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds into FOLDER (default build/); extra arguments go to cmake.
set -eu
cd "$(dirname "$0")/.."
folder=${1:-build}
[ $# -gt 0 ] && shift
cmake -S . -B "$folder" -G Ninja "$@" >/dev/null
cmake --build "$folder" -j "$(nproc)"
