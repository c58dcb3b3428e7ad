#!/usr/bin/env bash
# Removes each DIR and all it holds, as rm -rf does, but never through a mount. A DIR at or under
# which findmnt shows a mount is refused and left whole: rm -rf of a tree empties a directory
# bind-mounted into it, and a chroot's /dev is the host's. rm also stays on the DIR's own file
# system, so that a mount this process cannot see is skipped rather than emptied. A DIR that does
# not exist is passed over.
#
# With --build-tree, a DIR that holds anything but is not a CMake build tree (no CMakeCache.txt and
# no CMakeFiles) is refused too, so that a mistyped build directory (make clean BUILD_DIR=$HOME)
# removes nothing.
#
# Usage: scripts/remove-tree.sh [--build-tree] DIR...
# Exit status 0 when every DIR is gone; 1, with a line on standard error for each DIR left,
# otherwise.
set -uo pipefail
build_tree=
if [ "${1-}" = --build-tree ]; then
    build_tree=1
    shift
fi

# Mount points, one a line. findmnt writes a space, a backslash and the like in a mount point as
# \xHH, which printf %b turns back.
mount_points() {
    local target
    findmnt -rn -o TARGET | while IFS= read -r target; do
        printf '%b\n' "$target"
    done
}

status=0
for dir in "$@"; do
    if [ -L "$dir" ]; then
        rm -f -- "$dir" || status=1
        continue
    fi
    [ -e "$dir" ] || continue
    real=$(realpath -e -- "$dir") || { status=1; continue; }
    if [ "$real" = / ]; then
        echo "remove-tree.sh: refusing to remove /" >&2
        status=1
        continue
    fi
    if [ -n "$build_tree" ] && [ -d "$dir" ] && [ ! -e "$dir/CMakeCache.txt" ] &&
        [ ! -d "$dir/CMakeFiles" ] && [ -n "$(ls -A -- "$dir")" ]; then
        echo "remove-tree.sh: $dir is not a CMake build tree; it is left as it is" >&2
        status=1
        continue
    fi
    mounted=$(mount_points | dir=$real awk '
        BEGIN { dir = ENVIRON["dir"] }
        $0 == dir || substr($0, 1, length(dir) + 1) == dir "/" { print; exit }')
    if [ -n "$mounted" ]; then
        echo "remove-tree.sh: $mounted is mounted under $dir, which is left whole; unmount it" \
            "first (findmnt -R shows what is mounted)" >&2
        status=1
        continue
    fi
    rm -rf --one-file-system -- "$dir" || status=1
done
exit "$status"
