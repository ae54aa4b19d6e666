#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion of zedron, zedron-inspect and zedron-printer-app,
# loaded with Debian's bash-completion as an interactive shell loads it, run
# through bash's own completion call for each command line below.
#
#   testing/completion_test.sh SOURCE_ROOT
#
# lpstat is a stand-in on PATH that lists two destinations, or, for the
# unreachable server, one that never answers: the completion must still
# come back, with what it knows without the server.
set -u
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/jobs/sub"
touch "$work/jobs/job01.spl" "$work/jobs/job01.nam" "$work/jobs/sub/inner.spl"
cat >"$work/bin/lpstat" <<'LPSTAT'
#!/bin/sh
if [ "${CUPS_SERVER:-}" = unreachable ]; then exec sleep 60; fi
[ "$1" = -e ] && printf 'office\noffice/duplex\nlab\n'
LPSTAT
chmod +x "$work/bin/lpstat"

# Completes the line LINE (cursor at its end) and prints the candidates,
# sorted, on one line.
complete_line() {
  env -i HOME="$work" PATH="$work/bin:/usr/bin:/bin" CUPS_SERVER="${CUPS_SERVER:-}" \
    bash --norc --noprofile -c '
    cd "$1/jobs" || exit 1
    . /usr/share/bash-completion/bash_completion
    . "$2/launcher/zedron.bash-completion"
    . "$2/inspect/zedron-inspect.bash-completion"
    . "$2/printer-app/zedron-printer-app.bash-completion"
    line=$3
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    spec=$(complete -p "${COMP_WORDS[0]}")
    function=${spec#*-F }
    function=${function%% *}
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    sh "$work" "$root" "$1"
}

failures=0
check() {
  local line=$1 expected=$2 got
  got=$(complete_line "$line")
  got=${got% }
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$line" "$expected" "$got"
    failures=$((failures + 1))
  else
    printf 'ok: "%s" -> %s\n' "$line" "$got"
  fi
}

check "zedron --" "--help --version"
check "zedron job" "job01.nam job01.spl"
check "zedron job01.spl job01.n" "job01.nam"
check "zedron job01.spl job01.nam \"\" " "file: lab office office/duplex"
check "zedron job01.spl job01.nam \"\" off" "office office/duplex"
check "zedron job01.spl job01.nam \"\" file:job01.s" "job01.spl"
check "zedron job01.spl job01.nam \"\" file:su" "sub/"
check "zedron job01.spl job01.nam \"\" office " "RAW n y"
check "zedron job01.spl job01.nam \"\" office RAW " "n y"
check "zedron-inspect --" "--help --json --legend --pages --records --stream --version"
check "zedron-inspect --json --" "--pages --records --stream"
check "zedron-inspect --stream --" "--json"
check "zedron-inspect --json job01.s" "job01.spl"
check "zedron-inspect --legend " ""
check "zedron-printer-app sub" "submit"
check "zedron-printer-app s" "server shutdown status submit"
check "zedron-printer-app add -m " "zedron"
check "zedron-printer-app add -d office -v s" "socket://"
check "zedron-printer-app server -o log-l" "log-level="
check "zedron-printer-app server -o log-level=d" "log-level=debug"
check "zedron-printer-app submit -o zedron-c" "zedron-collate="
check "zedron-printer-app submit -o zedron-output-order=" \
  "zedron-output-order=job zedron-output-order=normal zedron-output-order=reverse"
check "zedron-printer-app submit -d office job01.s" "job01.spl"
check "zedron-printer-app submit -" "-a -d -j -m -n -o -u -v"
check "zedron-printer-app jobs -o " ""
# A server that never answers: the destinations are left out, in time.
CUPS_SERVER=unreachable check "zedron job01.spl job01.nam \"\" " "file:"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
