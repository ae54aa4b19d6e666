#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs the whole test suite: with GCC
# (Release, Ninja), with clang (Release, the default generator), then with GCC under
# AddressSanitizer and UndefinedBehaviorSanitizer; every test, also those labelled
# system (they need a server, Wine or root, and the Debian package build leaves them
# out); the fuzz targets; the CUPS tests and the CUPS sandbox; and the install test (a
# prefix install, and the Debian packages built with dpkg-buildpackage, checked with
# lintian, installed with apt, run and removed, and the Windows package unpacked and
# run under Wine); then the Windows build's tests under Wine. Every build here treats a
# compiler warning as an error, except the Debian package build, which uses Debian's flags.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh

tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DZEDRON_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The clang build with the default generator, as a user or dh_auto_configure builds.
CC=clang CXX=clang++ CMAKE_GENERATOR="Unix Makefiles" tools/build.sh build-clang -DCMAKE_BUILD_TYPE=Release -DZEDRON_WERROR=ON
ctest --test-dir build-clang --output-on-failure -j "$(nproc)"

tools/build.sh build-sanitize -DZEDRON_SANITIZE=ON -DZEDRON_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

tools/fuzz.sh

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 tools/cups-test.sh build build-sanitize
testing/cups_sandbox_test.sh build

tools/install-test.sh

tools/test-windows.sh
