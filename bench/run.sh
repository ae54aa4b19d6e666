#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Speed and memory benchmark of the real program against a plain copy loop
# and, for the jobs whose shape sets their cost, against that shape; and of
# the CUPS filter into a pipe against cat.
#
#   bench/run.sh [CASE ...]        cases 1 to 6 and 8 when none is named
#
# Builds a Release build in build-bench/ (BENCH_BUILD=folder to change it),
# writes each case's spool file into a temporary folder (TMPDIR, default
# /tmp; 1.5 GiB at most, removed at the end), runs the program and its
# baselines BENCH_RUNS times each (default 7), taking turns, and prints the
# table of medians. Exits 1 when a target is missed or an output is wrong.
set -eu
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-7}

tools/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZEDRON_TESTS=OFF
bin=$(cd "$build/bin" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)," \
  "$(uname -sr), temporary folder on $(df -P "$work" | awk 'NR == 2 {print $1}')" \
  "($(findmnt -n -o FSTYPE --target "$work" 2>/dev/null || echo '?'))," \
  "median of $runs runs, load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
status=0
"$bin/bench_runner" "$bin" "$work" "$runs" "$@" || status=$?
echo
echo "load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
exit "$status"
