#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Windows programs and their tests (tools/build-windows.sh) and
# runs the tests under Wine through CTest, each with a timeout.
#
# Usage: tools/test-windows.sh [FOLDER]   (default: build-windows)
#
# The environment that the tests get:
#   WINEPREFIX=FOLDER/wine-prefix, made here on the first run, with Wine's
#     null graphics driver, so that a message box waits as on Windows until
#     a program in the prefix reads and closes it; HOME=FOLDER/wine-home;
#     WINEARCH=win64; WINEDEBUG=-all;
#     WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d".
#   LC_ALL=C (code page 1252, English). LOCPATH=FOLDER/locale holds
#     ja_JP.UTF-8 and de_DE.UTF-8, made with localedef: a test run under
#     LC_ALL=ja_JP.UTF-8 gets code page 932 and the Japanese language.
#   ZEDRON_FILE_PRINTER=zedron-file: a printer defined in the registry whose
#     port is the file ZEDRON_FILE_PRINTER_PORT (a Linux path; a job's bytes
#     land there when its document ends).
#   CUPS_SERVER: a private cupsd, given to the Wine session from its start,
#     with the raw queue ZEDRON_CUPS_QUEUE (zedron-raw, a printer of that
#     name under Wine) whose device is a socket listener that keeps each
#     job's bytes in ZEDRON_CUPS_CAPTURE_DIR/job-N.bin.
#   ZEDRON_WINDOWS_BIN=FOLDER/bin: the programs and the message file.
# One idle Windows program runs for the whole run, so that each test does
# not start Wine's services anew; the run ends with `wineserver -k`.
set -eu
cd "$(dirname "$0")/.."
folder=${1:-build-windows}

program=test-windows
. tools/cups-server.sh
cups_check_tools

tools/build-windows.sh "$folder"
folder=$(cd "$folder" && pwd)

export WINEPREFIX="$folder/wine-prefix"
export HOME="$folder/wine-home"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export LC_ALL=C
export LOCPATH="$folder/locale"
export ZEDRON_WINDOWS_BIN="$folder/bin"
mkdir -p "$HOME" "$LOCPATH"
for locale in ja_JP de_DE; do
  [ -d "$LOCPATH/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8"
done

# The private print server, in /tmp so that its socket's path stays short.
work=$(mktemp -d /tmp/zedron-windows.XXXXXX)
server_pids=""
listener_pid=""
idle_pid=""
# Called by the trap below: stops what this script started, by its ids.
# shellcheck disable=SC2317
stop() {
  exec 3>&-
  wineserver -k 2>/dev/null || true
  for pid in $idle_pid $server_pids $listener_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $idle_pid $server_pids $listener_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

umask 022
chmod 755 "$work"
mkdir -p "$work/capture"
chmod 1777 "$work/capture"
cups_start_listener
start_cupsd cups ""
export CUPS_SERVER="$work/cups/cups.sock"
export ZEDRON_CUPS_QUEUE=$queue
export ZEDRON_CUPS_CAPTURE_DIR="$work/capture"

# The prefix, its null graphics driver and the file printer. Nothing of Wine
# runs before this point, so its session starts with CUPS_SERVER.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the Wine prefix $WINEPREFIX"
  wineboot --init >"$work/wineboot.out" 2>&1 || {
    cat "$work/wineboot.out" >&2
    fail "wineboot could not make the prefix"
  }
  wineserver -w
fi
export ZEDRON_FILE_PRINTER=zedron-file
export ZEDRON_FILE_PRINTER_PORT="$work/zedron-file.prn"
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Drivers]' '"Graphics"="null"' '' \
  "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers\\$ZEDRON_FILE_PRINTER]" \
  "\"Name\"=\"$ZEDRON_FILE_PRINTER\"" "\"Port\"=\"$ZEDRON_FILE_PRINTER_PORT\"" \
  '"Printer Driver"="Any Name"' '"Print Processor"="WinPrint"' '"Datatype"="RAW"' \
  '"Attributes"=dword:00000040' >"$work/setup.reg"
wine regedit /S "$(winepath -w "$work/setup.reg")" || fail "the registry could not be set up"

# The idle program: a command prompt reading a FIFO whose writing end this
# script holds open until it ends.
mkfifo "$work/idle"
wine cmd.exe <"$work/idle" >/dev/null 2>&1 &
idle_pid=$!
exec 3>"$work/idle"
# The services that Wine starts with the first program that needs them stay
# for the session: started here, they do not hold the output of a test
# open, which CTest would wait on.
wine "$ZEDRON_WINDOWS_BIN/zedron.exe" --version >/dev/null 2>&1 || true

ctest --test-dir "$folder" --output-on-failure --timeout 300
