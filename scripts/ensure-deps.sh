#!/bin/sh
# Installs the Debian packages that building and testing perfect_rolls need, when any is missing:
# with apt-get as root, or through sudo. When everything is present it calls no package manager.
#
# Usage: scripts/ensure-deps.sh [EXTRA_PACKAGE...]   (extras known here: valgrind, clang)
# All output goes to standard error.
set -eu
exec 1>&2

present() {
    case $1 in
    libglpk-dev) [ -e /usr/include/glpk.h ] ;;
    libgtest-dev) [ -e /usr/include/gtest/gtest.h ] ;;
    cmake) command -v cmake >/dev/null ;;
    g++) command -v g++ >/dev/null ;;
    valgrind) command -v valgrind >/dev/null ;;
    clang) command -v clang++ >/dev/null ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ;;
    esac
}

missing=
for package in libglpk-dev cmake g++ libgtest-dev "$@"; do
    present "$package" || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

install="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=
elif command -v sudo >/dev/null; then
    as_root=sudo
else
    echo "perfect_rolls needs these Debian packages:$missing; install them with: sudo $install"
    exit 1
fi

echo "Installing$missing"
# A fresh machine's package lists may be empty.
$as_root apt-get update -q
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends $missing
