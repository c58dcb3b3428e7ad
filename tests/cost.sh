#!/bin/sh
# Usage: cost.sh VALGRIND SECONDS PROGRAM BASELINE
# Counts the instructions of a whole run of PROGRAM and of BASELINE, which makes the same solver
# calls directly, with callgrind; instruction counts do not depend on the machine's load. Each run
# is stopped after SECONDS. Passes if both print the same report and PROGRAM needs at most 10%
# more instructions.
valgrind=$1
seconds=$2
program=$3
baseline=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

count() { # NAME EXECUTABLE: runs it under callgrind, prints its instruction count
    timeout --kill-after=5 "$seconds" "$valgrind" --tool=callgrind \
        --callgrind-out-file="$dir/$1.cg" "$2" >"$dir/$1.out" 2>"$dir/$1.err" ||
        { echo "cost.sh: $2 failed or did not end within $seconds seconds" >&2;
          cat "$dir/$1.err" >&2; exit 1; }
    sed -n 's/^summary: *//p' "$dir/$1.cg"
}

program_ir=$(count program "$program") || exit 1
baseline_ir=$(count baseline "$baseline") || exit 1
if ! cmp -s "$dir/program.out" "$dir/baseline.out"; then
    echo "cost.sh: the baseline's report differs from the program's" >&2
    exit 1
fi
echo "instructions: program $program_ir, direct calls $baseline_ir"
[ "$program_ir" -le $((baseline_ir + baseline_ir / 10)) ] || {
    echo "cost.sh: more than 10% above the direct calls" >&2
    exit 1
}
