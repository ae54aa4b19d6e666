#!/bin/sh
# Shows the example job examples/typical.spl with zedron-inspect, sends it to
# a file printer and shows what the printer received. Installs what is
# missing and builds into build/ first.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
tools/install-deps.sh
tools/build.sh build

work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-demo-XXXXXX")
cp examples/typical.spl "$work/typical.spl"
printf 'Typical example' >"$work/typical.nam"

echo "\$ zedron-inspect $work/typical.spl"
"$root/build/bin/zedron-inspect" "$work/typical.spl" || true
echo

# Spool file, document-name file, no output file, the file printer OUT, and
# the delete choice n: the spool file stays. The program shows its notices on
# standard error and always exits with status 1.
echo "\$ zedron $work/typical.spl typical.nam \"\" file:OUT n"
(cd "$work" && "$root/build/bin/zedron" "$work/typical.spl" typical.nam "" file:OUT n) || true

echo
if [ -f "$work/OUT" ]; then
  echo "The printer's output went to $work/OUT ($(wc -c <"$work/OUT") bytes):"
  echo "\$ zedron-inspect --stream $work/OUT"
  "$root/build/bin/zedron-inspect" --stream "$work/OUT" || true
else
  echo "No output reached $work/OUT."
fi
[ -f "$work/typical.spl" ] && echo "The spool file was kept: $work/typical.spl"
[ -f "$work/typical.nam" ] || echo "The document-name file typical.nam was read and deleted."
