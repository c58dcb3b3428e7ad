#!/bin/sh
# Usage: cost.sh VALGRIND PROGRAM BASELINE
# Counts the instructions of a whole run of PROGRAM and of BASELINE, which makes the same solver
# calls directly, with callgrind; instruction counts do not depend on the machine's load. Passes
# if both print the same report and PROGRAM needs at most 10% more instructions.
valgrind=$1
program=$2
baseline=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

count() { # NAME EXECUTABLE: runs it under callgrind, prints its instruction count
    "$valgrind" --tool=callgrind --callgrind-out-file="$dir/$1.cg" "$2" >"$dir/$1.out" \
        2>"$dir/$1.err" || { cat "$dir/$1.err" >&2; exit 1; }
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
