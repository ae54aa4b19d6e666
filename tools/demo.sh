#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# A first run: builds the program and its libraries only (no tests,
# benchmarks or fuzz targets) into build-demo/, sends the example job
# examples/typical.spl to a file printer, and says what happened.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
tools/install-deps.sh --runtime

echo "Building zedron and its libraries into build-demo/ ..."
tools/build.sh build-demo -DZEDRON_TESTS=OFF -DZEDRON_BENCH=OFF >/dev/null

# The job runs in a folder of its own, removed whatever happens.
work=$(mktemp -d "${TMPDIR:-/tmp}/zedron-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp examples/typical.spl "$work/typical.spl"
printf 'Typical example' >"$work/typical.nam"
out="$root/build-demo/typical.prn"
rm -f "$out"

# Spool file, document-name file, no output file, the file printer, and the
# delete choice n: the example's spool file stays. What the program says on
# standard error is kept, to show it when the send fails.
echo "Sending: zedron typical.spl typical.nam \"\" file:$out n"
if (cd "$work" && "$root/build-demo/bin/zedron" typical.spl typical.nam "" "file:$out" n \
  2>"$work/zedron.err"); then
  echo "Sent: the example job ($(wc -c <examples/typical.spl) bytes) reached the printer as" \
    "$(wc -c <"$out") bytes in $out."
  echo "See what was sent with: build-demo/bin/zedron-inspect --stream $out"
  echo "and what the spool file holds with: build-demo/bin/zedron-inspect examples/typical.spl"
else
  status=$?
  echo "The job was not sent (exit status $status). zedron said:"
  sed 's/^/  /' "$work/zedron.err"
  exit 1
fi
