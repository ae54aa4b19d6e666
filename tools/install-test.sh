#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Tests the install and the packages as a user meets them:
#  1. `cmake --install` of the build folder build/ (built first, or brought
#     up to date) into a fresh prefix, then the installed zedron (through
#     its bin/ link) sends the example job from another folder, byte for
#     byte, shows its installed messages and loads its CUPS printer for a
#     queue; the pkg-config files, moved with the prefix, name the libraries
#     there.
#  2. The Debian packages that tools/package.sh builds with dpkg-buildpackage
#     pass lintian without an error (source and binary packages, through the
#     .changes file); installed together with apt, each file lands in its
#     package, the libraries' packages run no maintainer script, the service
#     is installed but not enabled, its user is made, its unit runs the
#     server unprivileged and confined (rated below 3.0 by systemd-analyze
#     security --offline=yes), the installed libraries export exactly
#     their own calls, and the programs run the same way from /usr/bin; then
#     they are purged again.
#  3. The Windows package from tools/package.sh --windows, unpacked as a
#     Windows user unpacks it, holds what it should, and its zedron.exe
#     sends the example job under Wine, in a fresh prefix, byte for byte.
#  4. Its installer, in the same prefix: an MSI of a lower version installs
#     and is listed; the package's MSI replaces it in place; the installed
#     zedron.exe sends the example job byte for byte; a downgrade is
#     refused; msiexec /x removes every file that the install brought.
# With --windows, only steps 3 and 4.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
expected="$root/examples/typical.prn"
work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-install-XXXXXX")
installed=""
# Called on exit: removes the packages that this test installed (also when a
# check failed), ends the Wine server of the Windows step's prefix, if it was
# made, and removes the work folder.
# shellcheck disable=SC2317
clean_up() {
  # shellcheck disable=SC2086
  [ -z "$installed" ] || dpkg -P $installed >/dev/null 2>&1 || true
  if [ -d "$work/wine-prefix" ]; then
    WINEPREFIX="$work/wine-prefix" HOME="$work/wine-home" wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap clean_up EXIT
fail() { echo "install test: $*" >&2; exit 1; }

# Runs the zedron command $1 on the example job in a folder of its own and
# checks the exit status, the bytes and a message from the message file.
check_program() {
  run="$work/run-$2"
  mkdir -p "$run"
  cp examples/typical.spl "$run/job.spl"
  (cd / && "$1" "$run/job.spl" job.nam "" "file:$run/out.prn" n 2>/dev/null) ||
    fail "$1 did not send the example job"
  cmp -s "$run/out.prn" "$expected" || fail "$1 sent other bytes than $expected"
  message=$(cd / && LANG=C "$1" 2>&1 >/dev/null || true)
  case "$message" in
    *"too few arguments, or the spool file was not found."*) ;;
    *) fail "$1 did not show its installed message: $message" ;;
  esac
  [ "$("$1" --version)" = "zedron $(sed -n 's/^project(zedron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
    fail "$1 --version"
  # A queue loads the CUPS printer's module: with no server listening, the
  # job fails at the connection, not at the module.
  message=$(cd / && CUPS_SERVER=127.0.0.1:1 LANG=C "$1" "$run/job.spl" job.nam "" office n 2>&1 \
    >/dev/null || true)
  case "$message" in
    *"CUPS: cannot reach the print server 127.0.0.1:1"*) ;;
    *) fail "$1 did not load its CUPS printer: $message" ;;
  esac
}

# Checks the Windows package: its files, its message file's code page, and
# its zedron.exe sending the example job under Wine, in a prefix of its own
# with no display (a message box then returns at once), through a printer
# defined in the registry whose port is a file.
check_windows_package() {
  packaged=$(tools/package.sh --windows)
  zip=$(echo "$packaged" | grep '\.zip$')
  msi=$(echo "$packaged" | grep '\.msi$')
  unpacked="$work/windows"
  python3 - "$zip" "$unpacked" <<'PYTHON' || fail "$zip is not as it should be"
import os, sys, zipfile
path, folder = sys.argv[1:3]
name = os.path.basename(path)[: -len(".zip")]
expected = {name + "/" + file for file in [
    "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "zedron.exe", "QKT_UMPD.ini",
    "delvorak.dll", "include/delvorak.h", "include/send_options.h", "lib/libdelvorak.dll.a"]}
with zipfile.ZipFile(path) as archive:
    names = set(archive.namelist())
    if names != expected:
        sys.exit("install test: %s differs in %s" % (path, sorted(names ^ expected)))
    # Ordinary modes: programs 0755, the rest 0644, all regular files.
    for entry in archive.infolist():
        mode = entry.external_attr >> 16
        wanted = 0o100755 if entry.filename.endswith((".exe", ".dll")) else 0o100644
        if mode != wanted:
            sys.exit("install test: %s has mode %o in %s" % (entry.filename, mode, path))
    archive.extractall(folder)
def read(file):
    with open(os.path.join(folder, name, file), "rb") as source:
        return source.read()
# The texts have Windows line ends; the message file says truthfully that
# it is in code page 932, as its Japanese texts are.
for file in ["README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "QKT_UMPD.ini"]:
    if read(file).replace(b"\r\n", b"").count(b"\n") != 0:
        sys.exit("install test: %s in %s has other line ends than CR LF" % (file, path))
text = read("QKT_UMPD.ini").decode("cp932", errors="replace")
if "スプールファイルを開けません。" not in text:
    sys.exit("install test: the Japanese messages of %s are not in code page 932" % path)
if "code page 932" not in text or "UTF-8" in text:
    sys.exit("install test: the message file of %s misnames its code page" % path)
# The licence, and the notices of what is linked in statically.
if "Apache License" not in read("LICENSE.txt").decode():
    sys.exit("install test: LICENSE.txt of %s is not the project's licence" % path)
notices = read("THIRD-PARTY-NOTICES.txt").decode("utf-8")
for needed in ["mingw-w64-libraries/winpthreads", "mingw-w64-crt", "libstdc++",
               "GCC RUNTIME LIBRARY EXCEPTION"]:
    if needed not in notices:
        sys.exit("install test: THIRD-PARTY-NOTICES.txt of %s lacks %s" % (path, needed))
PYTHON
  program=$(find "$unpacked" -name zedron.exe)
  run="$work/run-windows"
  mkdir -p "$run" "$work/wine-home"
  cp examples/typical.spl "$run/job.spl"
  printf '%s\n' 'REGEDIT4' '' \
    '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\zedron-install]' \
    '"Name"="zedron-install"' "\"Port\"=\"$run/port.prn\"" '"Printer Driver"="Any Name"' \
    '"Print Processor"="WinPrint"' '"Datatype"="RAW"' '"Attributes"=dword:00000040' \
    >"$run/printer.reg"
  (
    export WINEPREFIX="$work/wine-prefix" HOME="$work/wine-home" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    if ! timeout 300 wineboot --init >"$work/wineboot.out" 2>&1 || ! timeout 300 wineserver -w; then
      fail "Wine could not make its prefix: $(cat "$work/wineboot.out")"
    fi
    timeout 120 wine regedit /S "$(winepath -w "$run/printer.reg")" ||
      fail "Wine could not define the printer"
    cd "$run"
    timeout 120 wine "$program" "$(winepath -w "$run/job.spl")" job.nam "" zedron-install ||
      fail "the Windows package's zedron.exe did not send the example job"
  )
  cmp -s "$run/port.prn" "$expected" || fail "the Windows package sent other bytes than $expected"
  [ ! -e "$run/job.spl" ] || fail "the Windows package's zedron.exe kept the spool file"
}

# Checks the Windows installer in the Windows step's prefix: a lower version
# of it (the same source, made with another version number) installs into
# Program Files\zedron and is listed; the package's MSI upgrades it in place
# (one entry, the new version, the package's files); its zedron.exe sends
# the example job through the registry printer byte for byte; the lower
# version cannot be installed over it; msiexec /x removes it, leaving no
# file of its own and no entry in the list of installed programs.
check_windows_installer() {
  run="$work/run-installer"
  mkdir -p "$run"
  version=$(sed -n 's/^project(zedron VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  (cd "$(dirname "$msi")" && wixl -a x64 -D Version=0.9.0 -o "$run/lower.msi" zedron.wxs) ||
    fail "wixl could not make the lower version's installer"
  stage="${msi%.msi}"
  (
    export WINEPREFIX="$work/wine-prefix" HOME="$work/wine-home" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    installed_dir="$WINEPREFIX/drive_c/Program Files/zedron"
    # The programs listed as installed: "NAME VERSION" for each of ours.
    listed() {
      timeout 120 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
        tr -d '\r' | awk '/^HKEY/ { name = ""; version = "" }
          $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
          name == "zedron" && version != "" { print name, version; name = "" }'
    }
    # Wine's installer service may still be busy with the previous request
    # (another installation in progress): a failed request is tried again,
    # twice, and what it did is checked after it either way.
    msiexec() {
      for attempt in 1 2 3; do
        status=0
        timeout 300 wine msiexec "$@" || status=$?
        [ "$status" -eq 0 ] && return 0
        echo "install test: msiexec $1 ended with status $status (attempt $attempt of 3)" >&2
        sleep 3
      done
      return "$status"
    }
    find "$WINEPREFIX/drive_c" -type f | sort >"$run/files-before"

    msiexec /i "$(winepath -w "$run/lower.msi")" /qn || fail "the lower version did not install"
    [ "$(listed)" = "zedron 0.9.0" ] || fail "the lower version is listed as: $(listed)"
    [ -f "$installed_dir/zedron.exe" ] || fail "the lower version is not in Program Files\\zedron"

    msiexec /i "$(winepath -w "$msi")" /qn || fail "$msi did not install over the lower version"
    [ "$(listed)" = "zedron $version" ] || fail "after the upgrade the list shows: $(listed)"
    diff -r "$stage" "$installed_dir" >"$run/diff" ||
      fail "Program Files\\zedron holds other files than the package: $(cat "$run/diff")"

    cp examples/typical.spl "$run/job.spl"
    rm -f "$work/run-windows/port.prn"
    cd "$run"
    timeout 120 wine 'C:\Program Files\zedron\zedron.exe' "$(winepath -w "$run/job.spl")" job.nam "" \
      zedron-install || fail "the installed zedron.exe did not send the example job"
    cd "$root"
    cmp -s "$work/run-windows/port.prn" "$expected" ||
      fail "the installed zedron.exe sent other bytes than $expected"
    [ ! -e "$run/job.spl" ] || fail "the installed zedron.exe kept the spool file"

    # Refused, as it should be: tried once.
    if timeout 300 wine msiexec /i "$(winepath -w "$run/lower.msi")" /qn; then
      fail "the lower version installed over $version"
    fi
    [ "$(listed)" = "zedron $version" ] || fail "after the refused downgrade the list shows: $(listed)"

    msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x did not remove $msi"
    [ ! -e "$installed_dir" ] || fail "Program Files\\zedron stayed after msiexec /x"
    [ -z "$(listed)" ] || fail "after msiexec /x the list shows: $(listed)"
    find "$WINEPREFIX/drive_c" -type f | sort >"$run/files-after"
    diff "$run/files-before" "$run/files-after" >"$run/diff" ||
      fail "the install and msiexec /x left files behind: $(cat "$run/diff")"
  ) || exit 1
}

if [ "${1:-}" = "--windows" ]; then
  check_windows_package
  check_windows_installer
  echo "install test: Windows package and installer passed ($zip, $msi)"
  exit 0
fi

packages=$(tools/package.sh)

# Checks that the filter and the inspector under $1 work on the example job:
# the filter writes what the file printer receives, the inspector reads it;
# and that bash-completion loads the programs' completion from there.
check_companions() {
  [ -x "$1/lib/cups/filter/zedrontoraw" ] || fail "no filter in $1/lib/cups/filter"
  [ -f "$1/share/ppd/zedron/zedron.ppd" ] || fail "no PPD in $1/share/ppd/zedron"
  [ -f "$1/share/cups/mime/zedron.types" ] || fail "no MIME type in $1/share/cups/mime"
  for command in zedron zedron-inspect; do
    bash -c '. /usr/share/bash-completion/bash_completion && . "$1" && complete -p "$2"' sh \
      "$1/share/bash-completion/completions/$command" "$command" >/dev/null 2>&1 ||
      fail "no bash completion for $command in $1/share/bash-completion/completions"
  done
  (cd / && "$1/lib/cups/filter/zedrontoraw" 1 user title 1 "" "$root/examples/typical.spl") \
    >"$work/filter.prn" 2>"$work/filter.err" || fail "the filter ($2) failed: $(cat "$work/filter.err")"
  cmp -s "$work/filter.prn" "$root/examples/typical.prn" ||
    fail "the filter ($2) did not write the example's bytes"
  (cd / && "$1/bin/zedron-inspect" --json "$root/examples/typical.spl") >/dev/null ||
    fail "the inspector ($2) could not show the example job"
}

# 1. An install to any prefix runs from there, also once moved.
tools/build.sh build >/dev/null
cmake --install build --prefix "$work/first" >/dev/null
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
[ -L "$prefix/bin/zedron" ] || fail "bin/zedron is not a link"
[ -f "$prefix/lib/zedron/QKT_UMPD.ini" ] || fail "no message file in lib/zedron"
check_program "$prefix/bin/zedron" prefix
check_companions "$prefix" prefix
pcdir=$(dirname "$(find "$prefix" -name delvorak.pc)")
libs=$(PKG_CONFIG_PATH="$pcdir" pkg-config --libs delvorak)
cflags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags delvorak)
cat >"$work/use.c" <<'C'
#include <delvorak.h>
int main(void) { return KVR_DllCall != 0 && SpoolerOpenPrinter != 0 ? 0 : 1; }
C
# shellcheck disable=SC2086
cc $cflags "$work/use.c" $libs -Wl,-rpath,"$(dirname "$pcdir")" -o "$work/use" ||
  fail "pkg-config did not give a working compile line"
"$work/use" || fail "a program built with pkg-config did not run"

# 2. The packages: lintian finds no error in any of them nor in the source
# package (what it still says is explained in docs/packaging.md), and a
# library's package runs no maintainer script (a trigger runs ldconfig).
lintian --fail-on error build-package/*.changes ||
  fail "lintian found errors in the packages"
for package in $packages; do
  case "${package##*/}" in
    *-dbgsym_*) ;;
    lib*)
      dpkg-deb --ctrl-tarfile "$package" | tar -t | grep -q -E 'post|pre' &&
        fail "${package##*/} has maintainer scripts"
      dpkg-deb --ctrl-tarfile "$package" | tar -xO ./triggers | grep -q "^activate-noawait ldconfig$" ||
        fail "${package##*/} has no ldconfig trigger"
      ;;
  esac
done

# Installed, run and removed.
names=$(for package in $packages; do dpkg-deb -f "$package" Package; done)
installed=$names
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get install -y -q $packages >"$work/apt.out" 2>&1 || {
  cat "$work/apt.out" >&2
  fail "apt could not install $packages"
}
libdir=/usr/lib/$(dpkg-architecture -q DEB_HOST_MULTIARCH)
# Where each kind of file lands.
for entry in "zedron|/usr/bin/zedron /usr/lib/zedron/zedron /usr/lib/zedron/QKT_UMPD.ini
               /usr/bin/zedron-inspect /usr/lib/cups/filter/zedrontoraw
               /usr/share/ppd/zedron/zedron.ppd /usr/share/cups/mime/zedron.types
               /usr/share/man/man1/zedron.1.gz /usr/share/man/man1/zedron-inspect.1.gz" \
             "libdelvorak1|$libdir/libdelvorak.so.1" \
             "libspooler1|$libdir/libspooler.so.1 $libdir/zedron-printers/cups.so" \
             "zedron-printer-app|/usr/bin/zedron-printer-app /usr/lib/zedron/zedron-printer-app
                                 /lib/systemd/system/zedron-printer-app.service
                                 /usr/lib/sysusers.d/zedron-printer-app.conf
                                 /usr/share/man/man1/zedron-printer-app.1.gz" \
             "zedron-dev|/usr/include/zedron/delvorak.h /usr/include/zedron/send_options.h
                         /usr/include/zedron/spooler.h
                         $libdir/libdelvorak.so $libdir/libspooler.so
                         $libdir/pkgconfig/delvorak.pc $libdir/pkgconfig/spooler.pc"; do
  owner=${entry%%|*}
  for path in ${entry#*|}; do
    [ -e "$path" ] || fail "$path is not installed"
    [ "$(dpkg -S "$path" 2>/dev/null | cut -d: -f1)" = "$owner" ] ||
      fail "$path is not in the package $owner"
  done
  [ -f "/usr/share/doc/$owner/copyright" ] || fail "$owner has no copyright file"
  [ -f "/usr/share/doc/$owner/changelog.gz" ] || fail "$owner has no changelog"
done
# dh_installsystemd's scripts recorded the service (in deb-systemd-helper's
# state), which starts only once the administrator enables it.
service_state=/var/lib/systemd/deb-systemd-helper-enabled/zedron-printer-app.service.dsh-also
[ -f "$service_state" ] || fail "the package's scripts did not record zedron-printer-app.service"
[ ! -e /etc/systemd/system/multi-user.target.wants/zedron-printer-app.service ] ||
  fail "installing zedron-printer-app enabled its service"
# The service's user was made (dh_installsysusers' script), and the unit
# runs the server as that user, confined, rated below 3.0 by systemd-analyze
# (the rating is printed).
for package in $packages; do
  case "$package" in
    */zedron-printer-app_*.deb)
      dpkg-deb --ctrl-tarfile "$package" | tar -xO ./postinst |
        grep -q "systemd-sysusers.* zedron-printer-app.conf" ||
        fail "${package##*/} does not make its service's user"
      ;;
  esac
done
getent passwd _zedron-printer-app >/dev/null || fail "installing zedron-printer-app made no user"
python3 printer-app/service_test.py settings --root / --analyze ||
  fail "the installed service is not as it should be"
# The installed libraries export exactly the calls of their version scripts.
for entry in "libdelvorak.so.1|sender/delvorak.map" "libspooler.so.1|platform/spooler.map" \
             "zedron-printers/cups.so|platform/cups_printer.map"; do
  library=$libdir/${entry%%|*}
  listed=$(sed -n '/global:/,/local:/s/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "${entry#*|}" | sort)
  exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
  [ -n "$listed" ] && [ "$exported" = "$listed" ] ||
    fail "$library exports other symbols than ${entry#*|} lists: $exported"
done
check_program /usr/bin/zedron package
check_companions /usr package
# shellcheck disable=SC2086
dpkg -P $names >/dev/null
installed=""
[ ! -e /usr/bin/zedron ] || fail "/usr/bin/zedron stayed after removal"
[ ! -e "$libdir/libspooler.so.1" ] || fail "$libdir/libspooler.so.1 stayed after removal"
[ ! -e "$service_state" ] || fail "purging zedron-printer-app left $service_state"

# 3. The Windows package, and 4. its installer.
check_windows_package
check_windows_installer
echo "install test: prefix install, Debian packages and Windows package passed:" $packages "$zip" "$msi"
