#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# tools/cups-sandbox.sh as a user runs it: started as a job of its own (a
# process group, as a terminal runs it) on the port asked for with --port,
# it prints how to reach its queues;
# a spool file printed to the filter queue and the printed stream to the raw
# queue both reach the jobs folder as the stream; SIGINT to the job, as
# Ctrl-C sends it, stops it with nothing of it left running.
#
# Usage: testing/cups_sandbox_test.sh [BUILD_FOLDER]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
PATH="$PATH:/usr/sbin"
out=$(mktemp -d /tmp/zedron-sandbox-test.XXXXXX)
trap 'rm -rf "$out"' EXIT

fail() {
  echo "cups-sandbox-test: $*" >&2
  cat "$out/sandbox.out" >&2 2>/dev/null || true
  [ -z "${sandbox:-}" ] || kill -TERM -- "-$sandbox" 2>/dev/null || true
  exit 1
}

# Waits (at most 60 seconds) until the command "$@" succeeds.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || return 1
    sleep 0.1
  done
}

# A port that is not a number, and one that another program listens on,
# are refused with their reason.
bad=$(tools/cups-sandbox.sh "$build" --port 8x 2>&1) && fail "--port 8x was taken"
[ "$bad" = "cups-sandbox: --port needs a port number, not '8x'" ] || fail "--port 8x: $bad"
python3 -c 'import socket, time; s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
print(s.getsockname()[1], flush=True); time.sleep(60)' >"$out/busy.port" &
busy=$!
wait_for test -s "$out/busy.port" || fail "no busy port"
busy_port=$(cat "$out/busy.port")
bad=$(tools/cups-sandbox.sh "$build" --port "$busy_port" 2>&1) && fail "a busy port was taken"
kill "$busy"
case $bad in
  *"port $busy_port on 127.0.0.1 is in use by another program: choose another with --port"*) ;;
  *) fail "a busy port: $bad" ;;
esac

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
set -m
tools/cups-sandbox.sh "$build" --jobs "$out/jobs" --port "$port" >"$out/sandbox.out" 2>&1 &
sandbox=$!
set +m
wait_for grep -q "Ctrl-C stops everything" "$out/sandbox.out" || fail "the sandbox did not start"
server=$(sed -n 's/^ *CUPS_SERVER=\([^ ]*\) lpstat -t$/\1/p' "$out/sandbox.out")
[ "$server" = "127.0.0.1:$port" ] || fail "the sandbox did not say that its server is on $port"
grep -q "job-N.bin" "$out/sandbox.out" || fail "the sandbox did not say where the jobs go"

CUPS_SERVER=$server lp -d zedron-spool examples/typical.spl >/dev/null || fail "lp to zedron-spool"
wait_for test -e "$out/jobs/job-1.bin" || fail "the filter queue's job did not arrive"
CUPS_SERVER=$server lp -d zedron-raw examples/typical.prn >/dev/null || fail "lp to zedron-raw"
wait_for test -e "$out/jobs/job-2.bin" || fail "the raw queue's job did not arrive"
cmp "$out/jobs/job-1.bin" examples/typical.prn || fail "the filter queue sent other bytes"
cmp "$out/jobs/job-2.bin" examples/typical.prn || fail "the raw queue sent other bytes"

# Ctrl-C: SIGINT to the whole job.
kill -INT -- "-$sandbox"
status=0
wait "$sandbox" || status=$?
[ "$status" -eq 130 ] || fail "the sandbox ended with status $status, not 130"
grep -q "stopped; the jobs received are in $out/jobs" "$out/sandbox.out" ||
  fail "the sandbox did not say where the jobs stay"
left=$(ps -o pid=,args= -g "$sandbox" || true)
[ -z "$left" ] || fail "still running after Ctrl-C: $left"
CUPS_SERVER=$server lpstat -r 2>/dev/null | grep -q "is running" && fail "the server still answers"
[ -e "$out/jobs/job-1.bin" ] || fail "the received jobs were removed"
echo "cups-sandbox-test: both queues printed, and Ctrl-C left nothing running"
