#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The printer application's benchmark: a 200 MiB job (case 8's spool file)
# from the program's submit until its last byte has reached a socket
# listener, against the same work done plainly (bench/printer_app.py).
#
#   bench/printer_app.sh
#
# Builds a Release build in build-bench/ (BENCH_BUILD=folder to change it),
# writes the spool file and what the CUPS filter prints for it into a
# temporary folder (TMPDIR, default /tmp; about 1 GiB, removed at the end)
# and runs BENCH_RUNS timed runs (default 5) after one that warms the page
# cache. Exits 1 when the target is missed or the device's bytes are wrong.
set -eu
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

tools/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZEDRON_TESTS=OFF
bin=$(cd "$build/bin" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-bench-app.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

"$bin/bench_spool" 8 "$work/job.spl" >/dev/null
rm -f "$work/job.spl.shape"
"$bin/zedrontoraw" 1 bench title 1 "" "$work/job.spl" >"$work/rebuilt.prn" 2>/dev/null

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)," \
  "median of $runs runs, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
python3 bench/printer_app.py "$bin" "$work" "$runs"
