#!/bin/sh
# Tests the install and the package as a user meets them:
#  1. `cmake --install` of the package build into a fresh prefix, then the
#     installed zedron (through its bin/ link) sends the example job from
#     another folder, byte for byte, shows its installed messages and loads
#     its CUPS printer for a queue; the pkg-config files, moved with the
#     prefix, name the libraries there.
#  2. The Debian package from tools/package.sh, installed with apt, runs
#     the same way from /usr/bin, and is removed again.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
expected="$root/examples/typical.prn"
work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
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

package=$(tools/package.sh)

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
cmake --install build-package --prefix "$work/first" >/dev/null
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

# 2. The package, installed, run and removed.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1 ||
  fail "apt could not install $package"
check_program /usr/bin/zedron package
check_companions /usr package
man -w zedron >/dev/null 2>&1 || [ -f /usr/share/man/man1/zedron.1 ] || fail "no man page"
dpkg -r zedron >/dev/null
[ ! -e /usr/bin/zedron ] || fail "/usr/bin/zedron stayed after removal"
echo "install test: prefix install and Debian package passed ($package)"
