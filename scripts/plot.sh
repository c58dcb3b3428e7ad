#!/bin/sh
# Draws the figure of the two runs: runs PROGRAM (perfect_rolls) and OPTIMUM
# (perfect_rolls_optimum), takes the passes of each from its own report lines
# (scripts/report-data.awk) and the bounds over all patterns from OPTIMUM, and has gnuplot draw
# FIGURE (scripts/convergence.gp). The figure carries the data it was drawn from in a comment at
# its top. It is drawn into a temporary file beside FIGURE and moved into place only when every
# step has succeeded, so a failed run, a report that cannot be read or a failed drawing leaves
# FIGURE as it was.
#
# With --check, draws nothing and needs no gnuplot: it only compares the data of the current runs
# with the data FIGURE carries, so that it says whether FIGURE shows the current runs whatever
# gnuplot version drew it.
#
# Usage: scripts/plot.sh [--check] PROGRAM OPTIMUM FIGURE
# Exit status 0 when FIGURE is drawn (or, with --check, current); otherwise 1, with one line on
# standard error.
set -u
check=
if [ "${1-}" = --check ]; then
    check=1
    shift
fi
[ $# -eq 3 ] || { echo "usage: scripts/plot.sh [--check] PROGRAM OPTIMUM FIGURE" >&2; exit 2; }
here=$(dirname "$0")
program=$1
optimum=$2
figure=$3

work=$(mktemp -d) || exit 1
drawn=
trap 'rm -rf "$work"; [ -z "$drawn" ] || rm -f "$drawn"' EXIT

fail() {
    if [ -n "$check" ]; then
        echo "plot.sh: $*" >&2
    else
        echo "plot.sh: $*; $figure is left as it was" >&2
    fi
    exit 1
}
# The first line a step wrote on standard error, quoted for the one line of a failure.
first_error() {
    if [ -s "$work/err" ]; then
        printf ': %s' "$(head -n 1 "$work/err")"
    else
        printf ', with nothing on standard error'
    fi
}

# run NAME EXECUTABLE: its report in $work/NAME.report and its passes in $work/NAME.
run() {
    "$2" >"$work/$1.report" 2>"$work/err" || fail "$2 failed with exit status $?$(first_error)"
    awk -f "$here/report-data.awk" "$work/$1.report" >"$work/$1" 2>"$work/err" ||
        fail "cannot read the passes from the report of $2$(first_error)"
}
run truncated "$program"
run exact "$optimum"

bound() { awk -v name="$1" '$1 == name && NF == 2 { print $2 }' "$work/exact.report"; }
lb=$(bound relaxation)
ub=$(bound whole_rolls)
npat=$(bound patterns)
[ -n "$lb" ] && [ -n "$ub" ] && [ -n "$npat" ] ||
    fail "$optimum did not print the relaxation, whole_rolls and patterns lines"

# What the figure shows, one fact per line: each pass of each run, then the bounds.
{
    sed 's/^/truncated /' "$work/truncated"
    sed 's/^/exact /' "$work/exact"
    printf 'relaxation %s\nwhole_rolls %s\npatterns %s\n' "$lb" "$ub" "$npat"
} >"$work/data"

if [ -n "$check" ]; then
    sed -n '/^<!-- figure data$/,/^-->$/p' "$figure" 2>/dev/null | sed '1d;$d' >"$work/shown"
    cmp -s "$work/data" "$work/shown" ||
        fail "$figure does not show the current runs of $program and $optimum; run make plot" \
            "and commit it"
    exit 0
fi

# The first pass whose patterns differ: where the two runs part.
part=$(paste -d ' ' "$work/truncated" "$work/exact" | awk '
    $4 != $12 || $5 != $13 || $6 != $14 || $7 != $15 {
        printf "%s %.10g (%s, %s, %s, %s) (%s, %s, %s, %s)\n", $2, $3, $12, $13, $14, $15, \
            $4, $5, $6, $7
        exit
    }')

command -v gnuplot >/dev/null ||
    fail "gnuplot is not installed (Debian's gnuplot-nox; make plot installs it)"
drawn=$(mktemp "$(dirname "$figure")/.convergence.XXXXXX") ||
    fail "cannot create a temporary file beside $figure"
gnuplot -c "$here/convergence.gp" "$work/truncated" "$work/exact" "$lb" "$ub" "$npat" \
    "$part" "$work/svg" 2>"$work/err" || fail "gnuplot failed$(first_error)"
[ -s "$work/svg" ] || fail "gnuplot drew nothing"
# The data goes in a comment after the XML declaration, which must stay the first line.
{
    head -n 1 "$work/svg"
    echo '<!-- figure data'
    cat "$work/data"
    echo '-->'
    tail -n +2 "$work/svg"
} >"$drawn" || fail "cannot write the figure beside $figure"
chmod 644 "$drawn" && mv -f "$drawn" "$figure" || fail "cannot move the figure into place"
drawn=
echo "plot.sh: $figure drawn from the $(wc -l <"$work/truncated") passes of $program and the" \
    "$(wc -l <"$work/exact") passes of $optimum" >&2
