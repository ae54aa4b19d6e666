# A private CUPS server for the Windows tests, sourced by
# tools/test-windows.sh: a listener that stands in for a network printer and
# captures each job's bytes, and cupsd instances in a folder of the caller's
# (never the machine's own instance). The caller sets `work` (a folder in
# /tmp, so that local sockets' paths stay short), makes $work/capture, and
# stops listener_pid and server_pids when it ends; `fail` reports and exits.

PATH="$PATH:/usr/sbin"
cupsd_bin=$(command -v cupsd) || fail "cupsd is missing (tools/install-deps.sh installs it)"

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

# The printer: accepts one connection at a time and keeps each one's bytes
# in $work/capture/job-N.bin, renamed into place before the connection is
# closed. Waits (at most 10 seconds) for its port, and sets listener_pid and
# device_port.
start_listener() {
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

# Starts a private cupsd in $work/NAME, on a free loopback port and the
# local socket $work/NAME/cups.sock, with the raw queue $queue printing to
# the listener; EXTRA is added to its cupsd.conf. Its programs come from
# $server_bin and its data from $data_dir; $mime_types, when set, is a MIME
# types file put in its configuration folder. Waits (at most 10 seconds)
# for it to answer, and sets server_pid and server_port.
start_cupsd() {
  name=$1
  extra=$2
  home="$work/$name"
  mkdir -p "$home/root" "$home/cache" "$home/state" "$home/spool" "$home/temp" \
    "$home/log"
  chmod 755 "$home" "$home/root" "$home/cache" "$home/state" "$home/log"
  chmod 1777 "$home/temp"
  [ -z "${mime_types:-}" ] || cp "$mime_types" "$home/root/"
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
ServerBin $server_bin
DataDir $data_dir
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

