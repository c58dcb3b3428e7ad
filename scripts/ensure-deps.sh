#!/bin/sh
# Installs those of the given Debian packages that are missing: with apt-get as root, or through
# sudo. When all are present it calls no package manager. On screen it says in one line what it
# installs; apt's own output is kept back, and shown in full only if apt fails.
#
# Where it can do neither (no root, no sudo), it stops with one line that says what is missing and
# the command to run as root: COMMAND when --as-root COMMAND is given (the Makefile's targets give
# `make deps`, which installs all that `make test` needs), else the apt-get command itself.
#
# Usage: scripts/ensure-deps.sh [--as-root COMMAND] PACKAGE...
# All output goes to standard error. `make SKIP_DEPS=1` does not call it, for dependencies
# installed some other way (GLPK under a prefix of one's own, say).
set -eu
exec 1>&2
as_root_command=
if [ "${1-}" = --as-root ]; then
    as_root_command=$2
    shift 2
fi

present() {
    case $1 in
    libglpk-dev) [ -e /usr/include/glpk.h ] ;;
    libgtest-dev) [ -e /usr/include/gtest/gtest.h ] ;;
    libcairo2-dev) [ -e /usr/include/cairo/cairo.h ] ;;
    libpango1.0-dev) [ -e /usr/include/pango-1.0/pango/pangocairo.h ] ;;
    nlohmann-json3-dev) [ -e /usr/include/nlohmann/json.hpp ] ;;
    libcpp-httplib-dev) [ -e /usr/include/httplib.h ] ;;
    python3) command -v python3 >/dev/null ;;
    chromium) command -v chromium >/dev/null ;;
    chromium-driver) command -v chromedriver >/dev/null ;;
    iproute2) command -v ss >/dev/null ;;
    pkg-config) command -v pkg-config >/dev/null ;;
    librsvg2-bin) command -v rsvg-convert >/dev/null ;;
    poppler-utils) command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null ;;
    libxml2-utils) command -v xmllint >/dev/null ;;
    cmake) command -v cmake >/dev/null ;;
    g++) command -v g++ >/dev/null ;;
    valgrind) command -v valgrind >/dev/null ;;
    clang) command -v clang++ >/dev/null ;;
    clang-tidy-19) command -v clang-tidy-19 >/dev/null ;;
    clang-format-19) command -v clang-format-19 >/dev/null ;;
    groff-base) command -v groff >/dev/null ;;
    gnuplot-nox) command -v gnuplot >/dev/null ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ;;
    esac
}

missing=
for package in "$@"; do
    present "$package" || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

install="apt-get install -y --no-install-recommends$missing"
# Without sudo, su is the way to root. Its command is one argument, quoted whichever way the
# command itself does not use.
root_command=${as_root_command:-apt-get update && $install}
case $root_command in
*\'*) su_command="su -c \"$root_command\"" ;;
*) su_command="su -c '$root_command'" ;;
esac
if [ "$(id -u)" -eq 0 ]; then
    as_root=
elif command -v sudo >/dev/null; then
    as_root=sudo
else
    echo "perfect_rolls needs these Debian packages:$missing; install them as root with" \
        "$su_command, then run make again as yourself"
    exit 1
fi

echo "Installing$missing with apt-get"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A fresh machine's package lists may be empty, so they are brought up to date first.
# sudo resets the environment, so the variable is set on the far side of it, by env.
if ! { $as_root apt-get update -q &&
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        $missing; } >"$log" 2>&1; then
    cat "$log"
    if [ -z "$as_root" ]; then
        echo "perfect_rolls: installing$missing failed; apt-get's output is above"
    else
        echo "perfect_rolls: installing$missing failed; the output of sudo and apt-get is above;" \
            "as root, $su_command does the same"
    fi
    exit 1
fi
