#!/bin/sh
# Installs what building and testing need, from Debian's packages; with
# --runtime, only what building and running the program need.
set -eu
PACKAGES="g++ cmake ninja-build pkg-config libinih-dev libcups2-dev nlohmann-json3-dev"
if [ "${1:-}" != "--runtime" ]; then
  PACKAGES="$PACKAGES googletest libgtest-dev cups cups-client clang libclang-rt-14-dev locales
            python3 python3-jsonschema bash-completion dpkg-dev file groff-base"
fi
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
