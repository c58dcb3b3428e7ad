#!/bin/sh
# Usage: memcheck.sh VALGRIND SECONDS EXPECTED_STATUS PROGRAM [ARGUMENT...]
# Runs PROGRAM under valgrind's memcheck, stopping it after SECONDS. Passes if the program exits
# with EXPECTED_STATUS, memcheck reports no error, and no heap block is left allocated at exit.
valgrind=$1
seconds=$2
expected=$3
shift 3
log=$(mktemp)
timeout --kill-after=5 "$seconds" "$valgrind" --log-file="$log" --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=99 "$@"
status=$?
cat "$log" >&2
failed=0
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "memcheck.sh: the run did not end within $seconds seconds" >&2
    failed=1
fi
if [ "$status" -ne "$expected" ]; then
    echo "memcheck.sh: expected exit status $expected, got $status" >&2
    failed=1
fi
for summary in "ERROR SUMMARY: 0 errors" "All heap blocks were freed"; do
    if ! grep -q "$summary" "$log"; then
        echo "memcheck.sh: no \"$summary\" in memcheck's report" >&2
        failed=1
    fi
done
rm -f "$log"
exit "$failed"
