#!/bin/sh
# Runs CI (.ci/run) on another Debian release: makes a minimal root of SUITE (bookworm for
# Debian 12, trixie for Debian 13) with debootstrap, from the archive this machine's apt already
# uses, clones the committed tree into it, and runs .ci/run there, as root, with nothing but make
# and git installed beforehand, as on a fresh machine; the project's own commands install the
# rest. The root is kept in build-debian-SUITE/ and reused by the next run.
#
# Usage: scripts/debian-chroot.sh SUITE    (as root: debootstrap, mount and chroot need it)
set -eu
[ $# -eq 1 ] || { echo "usage: scripts/debian-chroot.sh SUITE" >&2; exit 2; }
suite=$1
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
if [ ! -e "$root/.complete" ]; then
    rm -rf "$root"
    echo "debian-chroot.sh: making a minimal $suite root from $mirror" >&2
    log=$(mktemp)
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1 ||
        { cat "$log" >&2; rm -f "$log"; echo "debian-chroot.sh: debootstrap failed" >&2; exit 1; }
    rm -f "$log"
    touch "$root/.complete"
fi

cleanup() {
    umount "$root/dev" 2>/dev/null || true
    umount "$root/proc" 2>/dev/null || true
}
trap cleanup EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"

rm -rf "$root/root/perfect_rolls"
git clone -q "$top" "$root/root/perfect_rolls"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    PERFECT_ROLLS_CI_RELEASE="$suite" /bin/sh -c '
    set -e
    . /etc/os-release
    echo "debian-chroot.sh: CI on $PRETTY_NAME" >&2
    if ! command -v make >/dev/null || ! command -v git >/dev/null; then
        apt-get update -q >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends make git \
            >/dev/null
    fi
    cd /root/perfect_rolls
    exec .ci/run'
