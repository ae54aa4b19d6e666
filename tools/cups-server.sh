# SPDX-License-Identifier: Apache-2.0
# Private CUPS servers for trying and testing the filter without touching
# the machine's own: sourced by tools/cups-test.sh, tools/cups-sandbox.sh and
# tools/test-windows.sh.
#
# The caller names itself in `program` (for its failure lines), makes
# `work` (a folder in /tmp, so that the local sockets' paths stay short),
# calls cups_check_tools and, for the filter's queues, cups_prepare with the
# filter and the MIME type to use (without it a server has raw queues only), starts the listener (a stand-in network printer that keeps each
# connection's bytes in a file of $work/capture) and one or more servers
# (start_cupsd), and stops the processes in `server_pids` and `listener_pid`
# when it ends.

fail() {
  echo "$program: $*" >&2
  exit 1
}

server_pids=""
listener_pid=""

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

# Stops the servers and the listener, by their ids, and removes $work; for
# the caller's EXIT trap.
# shellcheck disable=SC2317
cups_stop() {
  for pid in $server_pids $listener_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $server_pids $listener_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Checks for cupsd, lpadmin and python3, and puts /usr/sbin on PATH.
cups_check_tools() {
  for tool in cupsd lpadmin python3; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
      fail "$tool is missing (tools/install-deps.sh installs it)"
  done
  PATH="$PATH:/usr/sbin"
  cupsd_bin=$(command -v cupsd)
}

# Prepares $work for the servers: the filter zedrontoraw at FILTER in their
# program folder, the MIME type file TYPES for their configuration folders.
cups_prepare() {
  filter=$1
  types_file=$2
  umask 022
  chmod 755 "$work"
  server_bin=$work/server-bin
  data_dir=$work/data
  mkdir -p "$work/capture" "$work/client" "$work/server-bin/filter" "$work/data/mime"
  chmod 1777 "$work/capture"

  # The servers' own program folder: the system's filters and backends, and
  # the filter (its link may be changed later). Their own data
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
  ln -s "$filter" "$work/server-bin/filter/zedrontoraw"
  for entry in /usr/share/cups/*; do
    [ "${entry##*/}" = mime ] || ln -s "$entry" "$work/data/"
  done
  for entry in /usr/share/cups/mime/*; do
    case "${entry##*/}" in zedron.*) ;; *) ln -s "$entry" "$work/data/mime/" ;; esac
  done
}

# Starts the listener: a stand-in printer that accepts one connection at a
# time and keeps each one's bytes in FOLDER/job-N.bin (default
# $work/capture), renamed into place before the connection is closed. Sets
# listener_pid and device_port.
cups_start_listener() {
  capture=${1:-$work/capture}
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
  python3 "$work/listener.py" "$capture" "$work/listener.port" &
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
}

queue=zedron-raw

# Starts a private cupsd in $work/NAME, on a free loopback port and the
# local socket $work/NAME/cups.sock, with the raw queue $queue printing to
# the listener; EXTRA is added to its cupsd.conf. Its programs and data are
# those that cups_prepare made ready, or, when it was not called, the
# system's own (a server with raw queues alone). The port is $wanted_port
# when the caller set it (refused when another program listens there), else
# a free one. Waits (at most 10 seconds) for it to answer, and sets
# server_pid and server_port.
start_cupsd() {
  name=$1
  extra=$2
  home="$work/$name"
  mkdir -p "$home/root" "$home/cache" "$home/state" "$home/spool" "$home/temp" \
    "$home/log"
  chmod 755 "$home" "$home/root" "$home/cache" "$home/state" "$home/log"
  chmod 1777 "$home/temp"
  [ -z "${types_file:-}" ] || cp "$types_file" "$home/root/"
  server_port=$(python3 -c 'import socket, sys; s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); print(s.getsockname()[1])' "${wanted_port:-0}" 2>/dev/null) ||
    fail "port ${wanted_port:-0} on 127.0.0.1 is in use by another program: choose another with --port"

  cat >"$home/root/cups-files.conf" <<EOF
User $run_user
Group $run_group
SystemGroup $system_group
ServerRoot $home/root
CacheDir $home/cache
StateDir $home/state
RequestRoot $home/spool
TempDir $home/temp
ServerBin ${server_bin:-/usr/lib/cups}
DataDir ${data_dir:-/usr/share/cups}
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

# cups_add_filter_queue NAME PPD SERVER: adds the queue NAME, printing to
# the listener through the filter that the PPD file PPD names, to the
# server started as SERVER.
cups_add_filter_queue() {
  CUPS_SERVER=$work/$3/cups.sock lpadmin -p "$1" -E -v "socket://127.0.0.1:$device_port" \
    -P "$2" >"$work/$3/log/lpadmin-filter.out" 2>&1 || {
    cat "$work/$3/log/lpadmin-filter.out" "$work/$3/log/error_log" >&2 2>/dev/null || true
    fail "lpadmin could not add the queue $1"
  }
}
