#!/bin/sh
# Usage: cost.sh VALGRIND SECONDS PROGRAM BASELINE
# Counts with callgrind the instructions of PROGRAM and of BASELINE, which makes the same solver
# calls directly; instruction counts do not depend on the machine's load. Each run is stopped
# after SECONDS. Passes if both print the same report and the work itself, from main on, costs
# PROGRAM at most 2% more instructions than BASELINE. What comes before and after main (the
# dynamic linker loading the libraries, the C++ runtime's among them, and the exit handlers) is
# reported apart: it is the platform's, not the program's.
#
# callgrind's files go in the current directory (the test's own, in the build tree) under fixed
# names, so that a run stopped by force leaves nothing in the temporary directory.
valgrind=$1
seconds=$2
program=$3
baseline=$4

count() { # NAME EXECUTABLE [CALLGRIND OPTION]: runs it under callgrind, prints its instructions
    out=cost.$1
    timeout --kill-after=5 "$seconds" "$valgrind" --vgdb=no --tool=callgrind ${3:+"$3"} \
        --callgrind-out-file="$out.cg" "$2" >"$out.out" 2>"$out.err" ||
        { echo "cost.sh: $2 failed or did not end within $seconds seconds" >&2;
          cat "$out.err" >&2; exit 1; }
    sed -n 's/^summary: *//p' "$out.cg"
}

program_all=$(count program "$program") || exit 1
program_work=$(count program-main "$program" --toggle-collect=main) || exit 1
baseline_all=$(count baseline "$baseline") || exit 1
baseline_work=$(count baseline-main "$baseline" --toggle-collect=main) || exit 1
if ! cmp -s cost.program.out cost.baseline.out; then
    echo "cost.sh: the baseline's report differs from the program's" >&2
    exit 1
fi
rm -f cost.*

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
echo "instructions from main on: program $program_work, direct calls $baseline_work," \
    "ratio $(ratio "$program_work" "$baseline_work")"
echo "instructions outside main (start-up and exit): program $((program_all - program_work))," \
    "direct calls $((baseline_all - baseline_work))"
[ "$program_work" -le $((baseline_work + baseline_work / 50)) ] || {
    echo "cost.sh: the work from main on costs more than 2% above the direct calls" >&2
    exit 1
}
