#!/bin/sh
# Usage: expect_exit.sh STATUS COMMAND [ARGUMENT...]
# Runs COMMAND and succeeds if, and only if, it exits with STATUS.
expected=$1
shift
"$@"
status=$?
if [ "$status" -ne "$expected" ]; then
    echo "expected exit status $expected, got $status" >&2
    exit 1
fi
