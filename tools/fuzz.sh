#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz targets (send_fuzz: the send entry; inspect_fuzz:
# zedron-inspect against the send entry) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each from the seed
# corpus for a bounded time: SECONDS (default 60) each. Fails on any finding;
# the input that shows it is saved in build-fuzz/findings/.
#   tools/fuzz.sh          one minute each
#   tools/fuzz.sh 3600     one hour each
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*)
    echo "usage: tools/fuzz.sh [SECONDS]" >&2
    exit 2
    ;;
esac

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZEDRON_FUZZ=ON -DZEDRON_SANITIZE=ON \
  >/dev/null
cmake --build build-fuzz --target send_fuzz inspect_fuzz -j "$(nproc)"

# New inputs go to a work corpus per target in the build folder (corpus/
# for send_fuzz, corpus-inspect/ for inspect_fuzz); fuzz/corpus stays as
# committed. A wide page of the seed corpus crosses the 64 KiB read blocks.
mkdir -p build-fuzz/findings
for target in send_fuzz inspect_fuzz; do
  work=build-fuzz/corpus
  [ "$target" = send_fuzz ] || work=build-fuzz/corpus-inspect
  mkdir -p "$work"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/bin/$target" -max_total_time="$seconds" -max_len=70000 -timeout=30 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ "$work" \
    fuzz/corpus ||
    {
      echo "tools/fuzz.sh: $target found a fault; its input is in build-fuzz/findings/" >&2
      echo "replay it with: build-fuzz/bin/$target build-fuzz/findings/<file>" >&2
      exit 1
    }
done
