#!/bin/sh
# Installs what building and testing need, from Debian's packages.
set -eu
PACKAGES="g++ cmake ninja-build pkg-config googletest libgtest-dev libinih-dev libcups2-dev
          cups cups-client clang libclang-rt-14-dev locales python3 nlohmann-json3-dev groff-base"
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
