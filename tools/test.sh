#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite: plain,
# then under AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz target;
# the CUPS tests and the CUPS sandbox; and the install test (a prefix install, and the Debian
# package installed with apt, run and removed).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh

tools/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"

tools/build.sh build-sanitize -DZEDRON_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

tools/fuzz.sh

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 tools/cups-test.sh build build-sanitize
testing/cups_sandbox_test.sh build

tools/install-test.sh
