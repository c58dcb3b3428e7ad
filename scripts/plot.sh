#!/bin/sh
# Draws the figure of a run: runs PROGRAM (perfect_rolls), takes its passes from its own report
# lines (scripts/report-data.awk), asks BOUNDS (perfect_rolls_bounds) for the bounds over all
# patterns, and has gnuplot draw FIGURE (scripts/convergence.gp). The figure is drawn into a
# temporary file beside FIGURE and moved into place only when every step has succeeded, so a
# failed run, a report that cannot be read or a failed drawing leaves FIGURE as it was.
#
# Usage: scripts/plot.sh PROGRAM BOUNDS FIGURE
# Exit status 0 when FIGURE is drawn; otherwise 1, with one line on standard error.
set -u
[ $# -eq 3 ] || { echo "usage: scripts/plot.sh PROGRAM BOUNDS FIGURE" >&2; exit 2; }
here=$(dirname "$0")
program=$1
bounds=$2
figure=$3

work=$(mktemp -d) || exit 1
drawn=
trap 'rm -rf "$work"; [ -z "$drawn" ] || rm -f "$drawn"' EXIT

fail() {
    echo "plot.sh: $*; $figure is left as it was" >&2
    exit 1
}
# The first line of a step's messages, to quote in the one line of a failure.
first_error() { head -n 1 "$work/err"; }

"$program" >"$work/report" 2>"$work/err" ||
    fail "$program failed with exit status $?: $(first_error)"
awk -f "$here/report-data.awk" "$work/report" >"$work/passes" 2>"$work/err" ||
    fail "cannot read the passes from the report of $program: $(first_error)"
"$bounds" >"$work/bounds" 2>"$work/err" ||
    fail "$bounds failed with exit status $?: $(first_error)"

bound() { awk -v name="$1" '$1 == name { print $2 }' "$work/bounds"; }
lb=$(bound relaxation)
ub=$(bound whole_rolls)
npat=$(bound patterns)
[ -n "$lb" ] && [ -n "$ub" ] && [ -n "$npat" ] ||
    fail "$bounds did not print the relaxation, whole_rolls and patterns lines"

command -v gnuplot >/dev/null ||
    fail "gnuplot is not installed (Debian's gnuplot-nox; make plot installs it)"
drawn=$(mktemp "$(dirname "$figure")/.convergence.XXXXXX") ||
    fail "cannot create a temporary file beside $figure"
gnuplot -c "$here/convergence.gp" "$work/passes" "$lb" "$ub" "$npat" "$drawn" 2>"$work/err" ||
    fail "gnuplot failed: $(first_error)"
[ -s "$drawn" ] || fail "gnuplot drew nothing"
chmod 644 "$drawn" && mv -f "$drawn" "$figure" || fail "cannot move the figure into place"
drawn=
echo "plot.sh: $figure drawn from the $(wc -l <"$work/passes") passes of a run of $program" >&2
