#!/usr/bin/env bash
# Checks that scripts/debian-chroot.sh leaves no mount and no process behind however it is
# stopped, and that make clean then removes its root and nothing through it.
#
# For each of SIGTERM, SIGINT, SIGHUP and SIGKILL it starts the step on SUITE (default: the other
# Debian release, as CI does), waits until CI runs inside the root with the root's /dev mounted
# and one of its processes in a session of its own, and kills the step with that signal. The step
# must end with that signal's status, leave no process of its namespaces (at once for the signals
# it catches; for SIGKILL within 30 s), and leave no mount that findmnt shows under the scratch
# directory. Then make clean must remove the root and its cached base, and leave the directory
# that was bound at the root's /dev whole. Last, with a directory bind-mounted into a root (in a
# mount namespace of the test's own), make clean must refuse to remove that root and leave what
# is mounted there whole.
#
# The step runs in a scratch clone of this checkout, with this checkout's Makefile and scripts
# copied over. The clone's last commit puts a stand-in in place of .ci/run, which the step runs in
# the root: it only waits, so that the step is always in the middle of its run when the signal
# comes, whatever the real CI would do by then, and it needs no network. A scratch directory of
# device nodes is bound at the root's /dev in place of the machine's own, so that no fault of the
# step can empty /dev. The clone reuses this checkout's build-debian-cache/SUITE.tar when there is
# one (CI runs the step first); otherwise its first run makes one with debootstrap.
#
# Usage: tests/chroot_cleanup.sh [SUITE]    (as root)
# Ends with the line "N passed, N failed"; exit status 0 when none failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
top=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "chroot_cleanup.sh: must run as root" >&2; exit 2; }
if [ $# -ge 1 ]; then
    suite=$1
else
    . /etc/os-release
    case ${VERSION_CODENAME-} in
    trixie) suite=bookworm ;;
    *) suite=trixie ;;
    esac
fi

passed=0
failed=0
check() { # WHAT COMMAND...: counts COMMAND's success, and names it when it fails
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "chroot_cleanup.sh: FAILED: $what" >&2
    fi
}

# Whether findmnt, in this namespace, shows a mount at or under DIR.
mounted_under() { # DIR
    findmnt -rn -o TARGET | while IFS= read -r target; do
        printf '%b\n' "$target"
    done | dir=$1 awk 'BEGIN { dir = ENVIRON["dir"]; found = 1 }
        $0 == dir || substr($0, 1, length(dir) + 1) == dir "/" { found = 0 } END { exit found }'
}

# The processes, zombies apart, that are in the namespace NS (as /proc/PID/ns/KIND reads), when
# that is not this test's own.
in_namespace() { # KIND NS
    local entry pid
    [ -n "$2" ] && [ "$2" != "$(readlink "/proc/self/ns/$1")" ] || return 0
    for entry in /proc/[0-9]*; do
        pid=${entry#/proc/}
        [ "$(readlink "$entry/ns/$1" 2>/dev/null)" = "$2" ] || continue
        grep -q '^State:[[:space:]]*Z' "$entry/status" 2>/dev/null || echo "$pid"
    done
}

# The only child of PID, once it has one (within SECONDS).
child_of() { # PID SECONDS
    local children i
    for ((i = 0; i < $2 * 10; i++)); do
        children=$(cat "/proc/$1/task/$1/children" 2>/dev/null) || return 1
        [ -z "$children" ] || { echo "${children%% *}"; return 0; }
        sleep 0.1
    done
    return 1
}

work=$(mktemp -d)
trap '"$top/scripts/remove-tree.sh" "$work"' EXIT
tree=$work/tree
root=$tree/build-debian-$suite
git clone -q "$top" "$tree" || exit 1
cp "$top/Makefile" "$tree/" && cp "$top"/scripts/*.sh "$tree/scripts/" || exit 1
cat >"$tree/.ci/run" <<'EOF'
#!/bin/sh
# The cleanup test's stand-in for CI: keeps the root busy, with a process outside its group.
setsid sleep 600 </dev/null >/dev/null 2>&1 &
echo "stand-in CI: running" >&2
exec sleep 600
EOF
git -C "$tree" -c user.name=chroot_cleanup -c user.email=chroot_cleanup@localhost \
    commit -q -a -m "A stand-in for CI that waits" || exit 1
base=build-debian-cache/$suite.tar
if [ -e "$top/$base" ]; then
    mkdir "$tree/build-debian-cache" &&
        { ln "$top/$base" "$tree/$base" 2>/dev/null || cp "$top/$base" "$tree/$base"; } || exit 1
fi

dev=$work/dev
mkdir "$dev" && cp -a /dev/null /dev/zero /dev/full /dev/random /dev/urandom /dev/tty "$dev/" &&
    echo canary >"$dev/canary" || exit 1

for signal in TERM INT HUP KILL; do
    log=$work/step.$signal.log
    # The signals as a terminal would deliver them: this test may have been started with some
    # ignored (by nohup, or with &), and an ignored signal stays ignored in what it starts.
    # setpriv: should this test die, the step dies with it, and takes its namespaces along.
    PERFECT_ROLLS_CHROOT_DEV=$dev env --default-signal=HUP,INT,QUIT,TERM \
        setpriv --pdeathsig KILL "$tree/scripts/debian-chroot.sh" "$suite" </dev/null >"$log" 2>&1 &
    step=$!
    # debootstrap, when there is no cached base yet, takes about a minute, on a slow link more.
    for ((i = 0; i < 1200; i++)); do
        grep -q '^stand-in CI: running' "$log" && break
        kill -0 "$step" 2>/dev/null || break
        sleep 0.5
    done
    unshare=$(child_of "$step" 5)
    first=$(child_of "$unshare" 5)
    pid_ns=$(readlink "/proc/$first/ns/pid" 2>/dev/null) || pid_ns=
    mnt_ns=$(readlink "/proc/$first/ns/mnt" 2>/dev/null) || mnt_ns=
    if ! grep -qF " $root/dev " "/proc/$first/mountinfo" 2>/dev/null; then
        check "SIG$signal: the step runs CI with the root's /dev mounted" false
        cat "$log" >&2
        kill -KILL "$step" 2>/dev/null
        { wait "$step"; } 2>/dev/null
        break
    fi
    check "SIG$signal: the root's mounts are not seen outside the step" \
        eval '! mounted_under "$work"'
    check "SIG$signal: the step's namespaces are new" \
        eval '[ "$pid_ns" != "$(readlink /proc/self/ns/pid)" ] &&
            [ "$mnt_ns" != "$(readlink /proc/self/ns/mnt)" ]'

    kill "-$signal" "$step"
    # bash reports a job killed by a signal on standard error; the status says it here.
    { wait "$step"; } 2>/dev/null
    status=$?
    check "SIG$signal: the step ends by it (exit status $status)" \
        [ "$status" -eq $((128 + $(kill -l "$signal"))) ]
    if [ "$signal" != KILL ]; then
        check "SIG$signal: the step returns only once its namespaces' first process has ended" \
            eval '[ ! -e "/proc/$first" ] || grep -q "^State:[[:space:]]*Z" "/proc/$first/status"'
    fi
    # The signals the step catches end it only once its namespaces are empty; SIGKILL leaves
    # unshare and the kernel to empty them.
    deadline=$((SECONDS + 30))
    while [ "$signal" = KILL ] && [ "$SECONDS" -lt "$deadline" ] &&
        [ -n "$(in_namespace pid "$pid_ns")$(in_namespace mnt "$mnt_ns")" ]; do
        sleep 0.2
    done
    left=$(in_namespace pid "$pid_ns"; in_namespace mnt "$mnt_ns")
    check "SIG$signal: no process of the step's namespaces is left" [ -z "$left" ]
    # What a faulty step left would hold the root busy for the next round.
    [ -z "$left" ] || kill -KILL $left 2>/dev/null
    check "SIG$signal: no mount is left under the scratch directory" \
        eval '! mounted_under "$work"'
    check "SIG$signal: the directory bound at the root's /dev is whole" [ -e "$dev/canary" ]
done

make --no-print-directory -C "$tree" clean
check "make clean succeeds" [ $? -eq 0 ]
check "make clean removes the root and its cached base" \
    eval '[ ! -e "$root" ] && [ ! -e "$tree/$base" ]'
check "make clean leaves the directory that was bound at the root's /dev whole" \
    eval '[ -e "$dev/canary" ] && [ -c "$dev/null" ]'
check "make clean leaves the checkout" eval '[ -e "$tree/Makefile" ] && [ -e "$tree/src/main.cpp" ]'
check "the machine's /dev is whole" \
    eval '[ -c /dev/null ] && [ -c /dev/zero ] && [ -c /dev/urandom ]'

# A mount left in a root, as a killed step of old left one: make clean must not go through it.
# The mount is made in a namespace of the test's own, so that it cannot outlive the test.
guard=$tree/build-debian-guard
mkdir -p "$guard/dev" && echo kept >"$guard/file" || exit 1
unshare --mount --propagation private bash -c '
    mount --bind "$1" "$2/dev" || exit 2
    if make --no-print-directory -C "$3" clean 2>/dev/null; then exit 1; fi
    [ -e "$1/canary" ] && [ -e "$2/file" ] || exit 1' _ "$dev" "$guard" "$tree"
check "make clean refuses a root with a mount under it, and leaves both whole" [ $? -eq 0 ]
make --no-print-directory -C "$tree" clean && [ ! -e "$guard" ]
check "make clean removes that root once nothing is mounted under it" [ $? -eq 0 ]
check "the directory that was mounted is whole" [ -e "$dev/canary" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
