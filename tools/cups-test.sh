#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the CUPS tests against private CUPS servers of their own: cupsd
# instances started here in a temporary folder (never the machine's own
# instance), each listening on a loopback port and a local socket, with one
# raw queue whose device is a small listener that captures the bytes it is
# sent, standing in for a network printer. The tests share the first server,
# which also has a queue made from the installed PPD, whose filter
# zedrontoraw prints spool files; one test kills the second in the middle of
# a job.
#
# Usage: tools/cups-test.sh [BUILD_FOLDER...]   (default: build)
# Each folder is installed into a prefix of its own, its filter linked into
# the servers' filter folder, and its program_tests run with the CUPS tests'
# filter; a folder that has not been built yet is built first.
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- build
program=cups-test
. tools/cups-server.sh
cups_check_tools

# In /tmp, so that the local sockets' paths stay short enough.
work=$(mktemp -d /tmp/zedron-cups.XXXXXX)
trap cups_stop EXIT
trap 'exit 130' INT TERM

# Each build folder installed into a prefix of its own, which the servers'
# user can enter wherever the clone sits.
umask 022
chmod 755 "$work"
index=0
for folder in "$@"; do
  [ -x "$folder/bin/program_tests" ] || tools/build.sh "$folder"
  index=$((index + 1))
  cmake --install "$folder" --prefix "$work/prefix-$index" >"$work/install-$index.out" 2>&1 || {
    cat "$work/install-$index.out" >&2
    fail "$folder could not be installed"
  }
done

cups_prepare "$work/prefix-1/lib/cups/filter/zedrontoraw" \
  "$work/prefix-1/share/cups/mime/zedron.types"
cups_start_listener

# The server that the tests share; it takes requests of at most 8 MiB.
start_cupsd main "MaxRequestSize 8m"
port=$server_port

# The filter's queue, made from the installed PPD.
filter_queue=zedron-spool
cups_add_filter_queue "$filter_queue" "$work/prefix-1/share/ppd/zedron/zedron.ppd" main

status=0
runs=0
for folder in "$@"; do
  [ -x "$folder/bin/program_tests" ] || tools/build.sh "$folder"
  # A server of its own for each run, which one test kills while a job
  # streams to it.
  runs=$((runs + 1))
  start_cupsd "doomed-$runs" ""
  ln -sfn "$work/prefix-$runs/lib/cups/filter/zedrontoraw" "$work/server-bin/filter/zedrontoraw"
  echo "cups-test: $folder/bin/program_tests against the private cupsd on 127.0.0.1:$port"
  CUPS_SERVER=127.0.0.1:$port ZEDRON_CUPS_QUEUE=$queue ZEDRON_CUPS_CAPTURE_DIR=$work/capture \
    ZEDRON_CUPS_SOCKET=$work/main/cups.sock ZEDRON_CUPS_DOOMED_SERVER=127.0.0.1:$server_port \
    ZEDRON_CUPS_DOOMED_PID=$server_pid ZEDRON_CUPS_DOOMED_SPOOL=$work/doomed-$runs/spool \
    ZEDRON_CUPS_FILTER_QUEUE=$filter_queue ZEDRON_CUPS_PAGE_LOG=$work/main/log/page_log \
    ZEDRON_CUPS_CLIENT_ROOT=$work/client \
    "$folder/bin/program_tests" --gtest_filter='*CupsQueue*' || status=1
  # The printer application behind a queue of the private server.
  echo "cups-test: $folder/bin/printer_app_tests against the private cupsd on 127.0.0.1:$port"
  ZEDRON_CUPS_SOCKET=$work/main/cups.sock ZEDRON_CUPS_CLIENT_ROOT=$work/client \
    timeout 300 "$folder/bin/printer_app_tests" --gtest_filter='*CupsQueue*' || status=1
done
if [ $status -ne 0 ]; then
  echo "cups-test: the server's log follows" >&2
  tail -n 200 "$work/main/log/error_log" >&2 || true
fi
exit $status
