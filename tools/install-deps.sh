#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what building and testing need, from Debian's packages; with
# --runtime, only what building and running the program need; with
# --windows, only what cross-building the Windows programs, running them
# under Wine and packaging them (wixl) need.
set -eu
WINDOWS_PACKAGES="cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 libcups2 wixl python3"
PACKAGES="g++ cmake ninja-build pkg-config libinih-dev libcups2-dev nlohmann-json3-dev libpappl-dev"
case "${1:-}" in
  --runtime) ;;
  --windows) PACKAGES="$WINDOWS_PACKAGES" ;;
  *) PACKAGES="$PACKAGES googletest libgtest-dev cups cups-client clang libclang-rt-14-dev locales
               python3 python3-jsonschema clang-format bash-completion dpkg-dev debhelper file groff-base binutils lintian cups-ipp-utils systemd
               $WINDOWS_PACKAGES" ;;
esac
missing=""
for package in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
