#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Tries the CUPS filter without root and without touching the machine's
# print system: starts a private cupsd on a free loopback port (its own
# configuration, spool and logs in a temporary folder) with two queues,
#
#   zedron-raw    a raw queue: bytes go to the device unchanged
#   zedron-spool  a queue made from zedron.ppd: spool files go through the
#                 filter zedrontoraw, which sends the rebuilt job
#
# whose device is a small listener on another loopback port that writes
# each job it receives to a file in a folder, and prints how to use them.
# Ctrl-C (or SIGTERM) stops the server and the listener and removes the
# temporary folder; the received jobs stay.
#
# Usage: tools/cups-sandbox.sh [BUILD_FOLDER | --installed PREFIX] [--jobs FOLDER]
#                              [--port PORT]
#   BUILD_FOLDER       a built tree, whose filter, PPD and MIME type are
#                      installed into the temporary folder (default: build/,
#                      or build-demo/ that tools/demo.sh makes when build/ has
#                      no filter)
#   --installed PREFIX the filter, PPD and MIME type of an install (for the
#                      Debian package: --installed /usr)
#   --jobs FOLDER      where the received jobs go (default: a new folder in /tmp)
#   --port PORT        the server's port on 127.0.0.1 (default: a free one)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=cups-sandbox
. "$root/tools/cups-server.sh"

build=""
installed=""
jobs=""
wanted_port=""
while [ $# -gt 0 ]; do
  case $1 in
    --installed) [ $# -ge 2 ] || fail "--installed needs a prefix"; installed=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || fail "--jobs needs a folder"; jobs=$2; shift 2 ;;
    --port)
      [ $# -ge 2 ] || fail "--port needs a port number"
      case $2 in
        '' | *[!0-9]*) fail "--port needs a port number, not '$2'" ;;
      esac
      [ "$2" -ge 1 ] && [ "$2" -le 65535 ] || fail "--port needs a port from 1 to 65535, not $2"
      wanted_port=$2
      shift 2
      ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) build=$1; shift ;;
  esac
done
cups_check_tools

# Without a folder named, the usual build, else the demo's.
if [ -z "$build" ]; then
  build=build
  if [ ! -x build/bin/zedrontoraw ] && [ -x build-demo/bin/zedrontoraw ]; then
    build=build-demo
  fi
fi

# In /tmp, so that the local sockets' paths stay short enough.
work=$(mktemp -d /tmp/zedron-sandbox.XXXXXX)
trap cups_stop EXIT
trap 'echo; echo "cups-sandbox: stopped; the jobs received are in $jobs"; exit 130' INT TERM

# The filter, PPD and MIME type: an install's, or a build's installed here
# (where the server's user can reach them wherever the clone sits).
umask 022
chmod 755 "$work"
if [ -n "$installed" ]; then
  prefix=$installed
else
  [ -x "$build/bin/zedrontoraw" ] ||
    fail "$build has no built filter: build it (tools/build.sh $build) or give --installed PREFIX"
  cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" 2>&1 || {
    cat "$work/install.out" >&2
    fail "$build could not be installed"
  }
  prefix=$work/prefix
fi
for file in lib/cups/filter/zedrontoraw share/ppd/zedron/zedron.ppd share/cups/mime/zedron.types; do
  [ -e "$prefix/$file" ] || fail "$prefix/$file is missing"
done

if [ -z "$jobs" ]; then
  jobs=$(mktemp -d /tmp/zedron-sandbox-jobs.XXXXXX)
else
  mkdir -p "$jobs"
fi
jobs=$(cd "$jobs" && pwd)
chmod 1777 "$jobs"

cups_prepare "$prefix/lib/cups/filter/zedrontoraw" "$prefix/share/cups/mime/zedron.types"
cups_start_listener "$jobs"
start_cupsd server ""
cups_add_filter_queue zedron-spool "$prefix/share/ppd/zedron/zedron.ppd" server

cat <<EOF
A private CUPS server runs on 127.0.0.1:$server_port with two queues:
  $queue    raw: the bytes go to the device unchanged
  zedron-spool  spool files through the filter zedrontoraw ($prefix)
Both print to a listener that writes each job it receives to $jobs/job-N.bin.

Try, in another terminal:
  CUPS_SERVER=127.0.0.1:$server_port lp -d zedron-spool $root/examples/typical.spl
  CUPS_SERVER=127.0.0.1:$server_port lp -d zedron-spool -n 2 -o outputorder=reverse FILE.spl
  CUPS_SERVER=127.0.0.1:$server_port $prefix/bin/zedron FILE.spl "" "" $queue n
  CUPS_SERVER=127.0.0.1:$server_port lpstat -t
The server's log: $work/server/log/error_log
Ctrl-C stops everything.
EOF

# Until Ctrl-C, or until the server ends by itself.
wait "$server_pid" || true
fail "the server stopped; its log follows:
$(tail -n 20 "$work/server/log/error_log" 2>/dev/null || true)"
