#!/bin/sh
# Builds the send fuzz target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs it from the seed
# corpus for a bounded time: SECONDS (default 60). Fails on any finding; the
# input that shows it is saved in build-fuzz/findings/.
#   tools/fuzz.sh          one minute
#   tools/fuzz.sh 3600     one hour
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
cmake --build build-fuzz --target send_fuzz -j "$(nproc)"

# New inputs go to a work corpus in the build folder; fuzz/corpus stays as
# committed. A wide page of the seed corpus crosses the 64 KiB read blocks.
mkdir -p build-fuzz/corpus build-fuzz/findings
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/bin/send_fuzz -max_total_time="$seconds" -max_len=70000 -timeout=30 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus fuzz/corpus ||
  {
    echo "tools/fuzz.sh: the fuzz target found a fault; its input is in build-fuzz/findings/" >&2
    echo "replay it with: build-fuzz/bin/send_fuzz build-fuzz/findings/<file>" >&2
    exit 1
  }
