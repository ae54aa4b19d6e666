#!/bin/sh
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

fail() {
  echo "cups-test: $*" >&2
  exit 1
}

for tool in cupsd lpadmin python3; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
    fail "$tool is missing (tools/install-deps.sh installs it)"
done
PATH="$PATH:/usr/sbin"
cupsd_bin=$(command -v cupsd)

# In /tmp, so that the local sockets' paths stay short enough.
work=$(mktemp -d /tmp/zedron-cups.XXXXXX)
server_pids=""
listener_pid=""
# Called by the trap below: stops what this script started, by its ids.
# shellcheck disable=SC2317
stop() {
  for pid in $server_pids $listener_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $server_pids $listener_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

# cupsd runs its backends as User; it refuses root, so a root run uses lp.
# Its folders must be reachable by that user.
if [ "$(id -u)" -eq 0 ]; then
  run_user="lp"
  run_group="lp"
  system_group=root
else
  run_user=$(id -un)
  run_group=$(id -gn)
  system_group=$run_group
fi
umask 022
chmod 755 "$work"
mkdir -p "$work/capture" "$work/client" "$work/server-bin/filter" "$work/data/mime"
chmod 1777 "$work/capture"

# Each build folder installed into a prefix of its own, which the servers'
# user can enter wherever the clone sits.
index=0
for folder in "$@"; do
  [ -x "$folder/bin/program_tests" ] || tools/build.sh "$folder"
  index=$((index + 1))
  cmake --install "$folder" --prefix "$work/prefix-$index" >"$work/install-$index.out" 2>&1 || {
    cat "$work/install-$index.out" >&2
    fail "$folder could not be installed"
  }
done

# The servers' own program folder: the system's filters and backends, and
# the installed filter (linked in per build folder below). Their own data
# folder holds the system's MIME files but none that a package of ours put
# there; the installed MIME type goes in each one's configuration folder.
system_bin=/usr/lib/cups
for entry in "$system_bin"/*; do
  name=${entry##*/}
  [ "$name" = filter ] || ln -s "$entry" "$work/server-bin/$name"
done
for entry in "$system_bin"/filter/*; do
  [ "${entry##*/}" = zedrontoraw ] || ln -s "$entry" "$work/server-bin/filter/"
done
ln -s "$work/prefix-1/lib/cups/filter/zedrontoraw" "$work/server-bin/filter/zedrontoraw"
for entry in /usr/share/cups/*; do
  [ "${entry##*/}" = mime ] || ln -s "$entry" "$work/data/"
done
for entry in /usr/share/cups/mime/*; do
  case "${entry##*/}" in zedron.*) ;; *) ln -s "$entry" "$work/data/mime/" ;; esac
done

# The printer: accepts one connection at a time and keeps each one's bytes
# in capture/job-N.bin, renamed into place before the connection is closed.
cat >"$work/listener.py" <<'EOF'
import os, socket, sys
folder, port_file = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(port_file + ".new", "w") as out:
    out.write(str(server.getsockname()[1]))
os.rename(port_file + ".new", port_file)
count = 0
while True:
    connection, _ = server.accept()
    count += 1
    partial = os.path.join(folder, ".job-%d.part" % count)
    with open(partial, "wb") as out:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            out.write(chunk)
    os.rename(partial, os.path.join(folder, "job-%d.bin" % count))
    connection.close()
EOF
python3 "$work/listener.py" "$work/capture" "$work/listener.port" &
listener_pid=$!

# Wait (at most 10 seconds) for the listener's port.
tries=0
until [ -s "$work/listener.port" ]; do
  tries=$((tries + 1))
  if ! kill -0 "$listener_pid" 2>/dev/null || [ $tries -gt 100 ]; then
    fail "the capturing listener did not start"
  fi
  sleep 0.1
done
device_port=$(cat "$work/listener.port")
queue=zedron-raw

# Starts a private cupsd in $work/NAME, on a free loopback port and the
# local socket $work/NAME/cups.sock, with the raw queue $queue printing to
# the listener; EXTRA is added to its cupsd.conf. Waits (at most 10 seconds)
# for it to answer, and sets server_pid and server_port.
start_cupsd() {
  name=$1
  extra=$2
  home="$work/$name"
  mkdir -p "$home/root" "$home/cache" "$home/state" "$home/spool" "$home/temp" \
    "$home/log"
  chmod 755 "$home" "$home/root" "$home/cache" "$home/state" "$home/log"
  chmod 1777 "$home/temp"
  cp "$work/prefix-1/share/cups/mime/zedron.types" "$home/root/"
  server_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

  cat >"$home/root/cups-files.conf" <<EOF
User $run_user
Group $run_group
SystemGroup $system_group
ServerRoot $home/root
CacheDir $home/cache
StateDir $home/state
RequestRoot $home/spool
TempDir $home/temp
ServerBin $work/server-bin
DataDir $work/data
DocumentRoot /usr/share/cups/doc-root
AccessLog $home/log/access_log
ErrorLog $home/log/error_log
PageLog $home/log/page_log
Printcap $home/root/printcap
FileDevice No
EOF
  cat >"$home/root/cupsd.conf" <<EOF
LogLevel debug
StrictConformance Yes
PageLogFormat %p %j %u %P %C
# Filters run with a clean environment: a sanitized build's options reach
# them only from here.
SetEnv ASAN_OPTIONS ${ASAN_OPTIONS:-detect_leaks=1}
SetEnv UBSAN_OPTIONS ${UBSAN_OPTIONS:-print_stacktrace=1}
Listen 127.0.0.1:$server_port
Listen $home/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PreserveJobFiles No
$extra
<Location />
  Order allow,deny
  Allow localhost
</Location>
# Anyone on this machine may manage the private server; a job belongs to
# its owner, as on a real one.
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

  "$cupsd_bin" -f -c "$home/root/cupsd.conf" -s "$home/root/cups-files.conf" \
    >"$home/log/cupsd.out" 2>&1 &
  server_pid=$!
  server_pids="$server_pids $server_pid"

  tries=0
  until CUPS_SERVER=$home/cups.sock LC_ALL=C lpstat -r 2>/dev/null | grep -q "is running"; do
    tries=$((tries + 1))
    if ! kill -0 "$server_pid" 2>/dev/null || [ $tries -gt 100 ]; then
      cat "$home/log/cupsd.out" "$home/log/error_log" >&2 2>/dev/null || true
      fail "the private cupsd ($name) did not start"
    fi
    sleep 0.1
  done

  CUPS_SERVER=$home/cups.sock lpadmin -p "$queue" -E -v "socket://127.0.0.1:$device_port" \
    -m raw >"$home/log/lpadmin.out" 2>&1 || {
    cat "$home/log/lpadmin.out" "$home/log/error_log" >&2 2>/dev/null || true
    fail "lpadmin could not add the queue $queue ($name)"
  }
}

# The server that the tests share; it takes requests of at most 8 MiB.
start_cupsd main "MaxRequestSize 8m"
port=$server_port

# The filter's queue, made from the installed PPD.
filter_queue=zedron-spool
CUPS_SERVER=$work/main/cups.sock lpadmin -p "$filter_queue" -E \
  -v "socket://127.0.0.1:$device_port" -P "$work/prefix-1/share/ppd/zedron/zedron.ppd" \
  >"$work/main/log/lpadmin-filter.out" 2>&1 || {
  cat "$work/main/log/lpadmin-filter.out" "$work/main/log/error_log" >&2 2>/dev/null || true
  fail "lpadmin could not add the queue $filter_queue"
}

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
