#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Times zedron-inspect's summary of a 500 MiB spool file (bench_spool case
# 7: 4000 pages of 128 KiB, two copies) and checks that the bytes it says
# the printer would receive are those the generator worked out.
#
#   bench/inspect.sh
#
# Builds a Release build in build-bench/ (BENCH_BUILD=folder to change it),
# writes the file into a temporary folder (TMPDIR, default /tmp), runs the
# summary BENCH_RUNS times (default 7) and prints each time and the median.
set -eu
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-7}

tools/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZEDRON_TESTS=OFF
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-inspect-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

figures=$("$bin/bench_spool" 7 "$work/job.spl")
expected=$(echo "$figures" | sed -n 's/.*bytes_out=\([0-9]*\).*/\1/p')
echo "$figures" | sed 's/ prefix=.*what=/: /'

times=""
i=0
while [ "$i" -lt "$runs" ]; do
  start=$(date +%s%N)
  sent=$("$bin/zedron-inspect" --json "$work/job.spl" | sed -n 's/^  "bytes_sent": \([0-9]*\).*/\1/p')
  end=$(date +%s%N)
  times="$times $(((end - start) / 1000000))"
  i=$((i + 1))
done
echo "summary times (ms):$times"
echo "median: $(echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | sed -n "$(((runs + 1) / 2))p") ms"
if [ "$sent" != "$expected" ]; then
  echo "bench/inspect.sh: bytes_sent $sent, the generator worked out $expected" >&2
  exit 1
fi
echo "bytes_sent $sent, as the generator worked out"
