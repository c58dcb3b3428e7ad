#!/bin/sh
# Runs CI (.ci/run) on another Debian release: in a fresh minimal root of SUITE (bookworm for
# Debian 12, trixie for Debian 13), with nothing but make and git installed beforehand, as on a
# fresh machine, it clones the committed tree and runs .ci/run there, as root; the project's own
# commands install the rest.
#
# The root, build-debian-SUITE/, is made anew for every run. The first run has debootstrap make
# it, from the archive this machine's apt already uses, and keeps a copy of it as it came from
# debootstrap in build-debian-cache/SUITE.tar, which later runs unpack (make clean removes both).
# A root is removed after a run that passed; after one that failed it is left for a look, and the
# next run or make clean removes it.
#
# Everything that mounts (debootstrap, and the root's /proc and /dev) runs in a mount and PID
# namespace of its own. Its mounts are never seen outside it, and they go with it however the run
# ends: when the namespace's first process dies, every process in it dies too, and unshare sees
# to that even when this script is killed by SIGKILL. SIGINT, SIGTERM and SIGHUP end the run the
# same way, at once, and the script returns only when nothing of the run is left. A root is
# removed only through scripts/remove-tree.sh, which never goes through a mount.
#
# Usage: scripts/debian-chroot.sh SUITE    (as root: debootstrap, mount and chroot need it)
# JOBS, when set, is passed on to CI in the root.
# PERFECT_ROLLS_CHROOT_DEV names the directory bound at the root's /dev (default /dev); the
# cleanup test (tests/chroot_cleanup.sh) binds a scratch directory there, so that a fault of this
# script cannot reach the machine's own /dev.
set -eu

# The part in the namespaces, as their first process: makes the root, mounts, runs CI in it.
in_namespaces() { # SUITE ROOT TARBALL MIRROR DEV TOP
    suite=$1
    root=$2
    tarball=$3
    mirror=$4
    dev=$5
    top=$6
    # Only the namespaces' first process is PID 1; anywhere else the mounts would be the host's.
    [ "$$" -eq 1 ] || { echo "debian-chroot.sh: --in-namespaces is for its own use" >&2; exit 2; }
    if [ -e "$tarball" ]; then
        mkdir "$root"
        tar -C "$root" --numeric-owner -xpf "$tarball"
    else
        echo "debian-chroot.sh: making a minimal $suite root from $mirror" >&2
        log=$(mktemp)
        if ! debootstrap --variant=minbase --include=make,git "$suite" "$root" "$mirror" \
            >"$log" 2>&1; then
            cat "$log" >&2
            rm -f "$log"
            echo "debian-chroot.sh: debootstrap failed" >&2
            exit 1
        fi
        rm -f "$log"
        # Written under another name and renamed, so that a run stopped halfway leaves no
        # truncated copy for the next to unpack.
        mkdir -p "$(dirname "$tarball")"
        tar -C "$root" --one-file-system --numeric-owner -cf "$tarball.part" .
        mv -f "$tarball.part" "$tarball"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mount --bind "$dev" "$root/dev"
    git clone -q "$top" "$root/root/perfect_rolls"
    # Not exec'd: the shell stays PID 1 of the namespace, which reaps the orphans of the suite's
    # tests (a killed test's children) as init would.
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        PERFECT_ROLLS_CI_RELEASE="$suite" ${JOBS:+JOBS="$JOBS"} /bin/sh -c '
        set -e
        . /etc/os-release
        echo "debian-chroot.sh: CI on $PRETTY_NAME" >&2
        cd /root/perfect_rolls
        exec .ci/run'
}

if [ "${1-}" = --in-namespaces ]; then
    shift
    in_namespaces "$@"
    exit
fi

[ $# -eq 1 ] || { echo "usage: scripts/debian-chroot.sh SUITE" >&2; exit 2; }
suite=$1
case $suite in
'' | *[!a-z]*) echo "debian-chroot.sh: $suite is not a Debian suite name" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
top=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "debian-chroot.sh: must run as root" >&2; exit 1; }
scripts/ensure-deps.sh debootstrap

# The first Debian archive in apt's sources, in the deb822 or in the one-line format.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/\{0,1\}$/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\(http[^ ]*\/debian\)\/\{0,1\}  *.*/\1/p' \
    /etc/apt/sources.list 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

root=$top/build-debian-$suite
tarball=$top/build-debian-cache/$suite.tar
dev=${PERFECT_ROLLS_CHROOT_DEV:-/dev}
scripts/remove-tree.sh "$root" ||
    { echo "debian-chroot.sh: cannot start from a fresh root; $root is left" >&2; exit 1; }

# Killing the namespaces' first process kills every process in them, and it is gone (or a zombie)
# only once they all are. unshare is killed with it, since it would report the SIGKILL as its own
# failure; before it has started the first process, killing it does the same through
# --kill-child.
child=
stop() { # SIGNAL STATUS
    trap '' INT TERM HUP
    if [ -n "$child" ]; then
        first=$(cat "/proc/$child/task/$child/children" 2>/dev/null) || first=
        first=${first%% *}
        kill -KILL ${first:+"$first"} "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
        tries=0
        while [ -n "$first" ] && [ "$tries" -lt 300 ] && [ -e "/proc/$first" ] &&
            ! grep -q '^State:[[:space:]]*Z' "/proc/$first/status" 2>/dev/null; do
            sleep 0.1
            tries=$((tries + 1))
        done
    fi
    echo "debian-chroot.sh: stopped by SIG$1; the next run or make clean removes $root" >&2
    exit "$2"
}
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
# setpriv has unshare killed if this shell dies, by SIGKILL too; env gives back SIGINT and
# SIGQUIT, which a command started with & ignores, so that the suite runs as in a terminal.
setpriv --pdeathsig KILL env --default-signal=INT,QUIT \
    unshare --mount --propagation private --pid --fork --kill-child \
    "$top/scripts/debian-chroot.sh" --in-namespaces "$suite" "$root" "$tarball" "$mirror" "$dev" \
    "$top" &
child=$!
status=0
wait "$child" || status=$?
trap - INT TERM HUP

if [ "$status" -ne 0 ]; then
    echo "debian-chroot.sh: CI on $suite failed (exit status $status); its root is left in" \
        "$root for a look, and the next run or make clean removes it" >&2
    exit "$status"
fi
scripts/remove-tree.sh "$root"
