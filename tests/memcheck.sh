#!/bin/sh
# Usage: memcheck.sh VALGRIND SECONDS SUPPRESSIONS EXPECTED_STATUS PROGRAM [ARGUMENT...]
# Runs PROGRAM under valgrind's memcheck, stopping it after SECONDS. Passes if the program exits
# with EXPECTED_STATUS and memcheck reports no error, where every heap block left allocated at
# exit, reachable or not, counts as an error. The only blocks let through are those in
# SUPPRESSIONS, each a system library's own and none the program's.
#
# memcheck's log comes back through a pipe, not a file, so that no run leaves one behind.
valgrind=$1
seconds=$2
suppressions=$3
expected=$4
shift 4
# The program's report is not of interest; memcheck's log goes to descriptor 4, the pipe.
result=$(timeout --kill-after=5 "$seconds" "$valgrind" --vgdb=no --log-fd=4 --leak-check=full \
    --show-leak-kinds=all --errors-for-leak-kinds=all --error-exitcode=99 \
    --suppressions="$suppressions" "$@" 4>&1 >/dev/null
    echo "exit status $?")
status=${result##*exit status }
log=${result%exit status *}
printf '%s' "$log" >&2
failed=0
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "memcheck.sh: the run did not end within $seconds seconds" >&2
    failed=1
fi
if [ "$status" -ne "$expected" ]; then
    echo "memcheck.sh: expected exit status $expected, got $status" >&2
    failed=1
fi
if ! printf '%s' "$log" | grep -q "ERROR SUMMARY: 0 errors"; then
    echo "memcheck.sh: memcheck reports errors, or blocks left allocated at exit" >&2
    failed=1
fi
exit "$failed"
