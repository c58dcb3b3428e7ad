#!/usr/bin/env bash
# Configures the build tree DIR (absolute, or relative to the checkout) with the CMake preset
# PRESET and BUILD_TESTING set to ON or OFF, then builds TARGET... in it (everything when no target
# is given), with JOBS jobs (default: one per processor). The Makefile's targets call it.
#
# A build with nothing to do prints nothing. CMake's configure messages are kept back and its
# warnings and errors shown (its errors followed by one line saying so); the build shows what it
# compiles and links, and the compiler's messages, but not the "Built target" line of each target
# that was already up to date. A DIR that cannot be written is reported in one line before CMake
# runs, with what to do.
#
# With --configure-only it configures and builds nothing (make lint needs only the compile
# commands).
#
# Usage: scripts/build.sh [--configure-only] PRESET DIR ON|OFF [TARGET...]
# All output goes to standard error.
set -euo pipefail
exec 1>&2
configure_only=
if [ "${1-}" = --configure-only ]; then
    configure_only=1
    shift
fi
[ $# -ge 3 ] ||
    { echo "usage: scripts/build.sh [--configure-only] PRESET DIR ON|OFF [TARGET...]"; exit 2; }
preset=$1
dir=$2
testing=$3
shift 3
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# CMake must be able to write the whole tree, or to make it: the nearest directory that exists at
# or above DIR, and everything already in DIR. A tree made by root in a user's checkout is the
# usual case; a read-only checkout is the other.
blocked=
if [ -e "$dir" ]; then
    if [ -d "$dir" ]; then
        blocked=$(find "$dir" ! -writable -print -quit 2>/dev/null) || true
    else
        blocked=$dir
    fi
else
    parent=$(dirname -- "$dir")
    while [ ! -e "$parent" ]; do parent=$(dirname -- "$parent"); done
    [ -d "$parent" ] && [ -w "$parent" ] || blocked=$parent
fi
if [ -n "$blocked" ]; then
    elsewhere="build elsewhere: make ... BUILD_DIR=${TMPDIR:-/tmp}/perfect_rolls-$(id -un)"
    owner=$(stat -c %U -- "$blocked" 2>/dev/null) || owner=
    if [ -e "$dir" ] && [ -n "$owner" ] && [ "$owner" != "$(id -un)" ]; then
        echo "perfect_rolls: cannot build in $dir: $blocked belongs to $owner; remove $dir as" \
            "$owner, or $elsewhere"
    else
        echo "perfect_rolls: cannot build in $dir: $blocked is not writable; $elsewhere"
    fi
    exit 1
fi

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# CMake writes its errors on standard error without always ending the line, and its list of the
# preset's variables on standard output; kept apart, neither runs into the other.
if ! cmake --preset "$preset" -B "$dir" -DBUILD_TESTING="$testing" >"$out" 2>"$err"; then
    if [ -s "$err" ]; then
        cat "$err"
        [ -z "$(tail -c 1 "$err")" ] || echo
    else
        cat "$out"
    fi
    echo "perfect_rolls: configuring $dir with the CMake preset $preset failed; CMake's" \
        "messages are above"
    exit 1
fi
cat "$err"
[ -z "$configure_only" ] || exit 0

build=(cmake --build "$dir" --parallel "$jobs")
[ $# -eq 0 ] || build+=(--target "$@")
"${build[@]}" | sed -u '/^\[ *[0-9]*%\] Built target /d'
