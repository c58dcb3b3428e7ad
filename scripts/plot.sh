#!/bin/sh
# Draws the figure of the two runs: runs PROGRAM (perfect_rolls) and OPTIMUM
# (perfect_rolls_optimum), takes the passes of each from its own report lines
# (scripts/report-data.awk) and the bounds over all patterns from OPTIMUM, works out the lower
# bound that each pass's duals prove, and has gnuplot draw FIGURE (scripts/convergence.gp). The
# figure carries the data it was drawn from in a comment at its top. It is drawn into a temporary
# file beside FIGURE and moved into place only when every step has succeeded, so a failed run, a
# report that cannot be read or a failed drawing leaves FIGURE as it was.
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

# The built-in order of both programs (src/instance.hpp): the roll width, and each size's width
# and demand. The runs check it below: every pass's duals must price the demands at its z, and
# the patterns that fit a roll must be as many as OPTIMUM counts.
roll_width=100
widths="45 36 31 14"
demands="97 610 395 211"

# The lower bound a pass proves (Farley's): at duals y >= 0 whose best pattern is worth v,
# y / max(1, v) is feasible for the dual of the master over all patterns, so d . y / max(1, v) is
# a lower bound on the relaxation. For the exact run v is the worth of the pattern each pass
# printed, the knapsack's best, and each pass gives a line "n k v bound". The truncated run's
# pattern is the best at its truncated prices only; for its last pass, where it stops, v is found
# by listing every pattern that fits a roll and cuts no size more often than it is ordered, and
# the line is "n k v bound a1 a2 a3 a4", a1 to a4 the first best pattern at those duals.
#
# bounds RUN writes the lines of RUN (exact or truncated) in $work/RUN.bound. A pass whose duals
# do not price the demands at its z (within the rounding of the printed values), or a count of
# patterns other than OPTIMUM's, means the order here is not the programs' own, and fails.
bounds() {
    awk -v run="$1" -v roll_width="$roll_width" -v widths="$widths" -v demands="$demands" \
        -v npat="$npat" '
        function fail(why) { print why > "/dev/stderr"; failed = 1; exit 1 }
        # Lists every non-empty pattern from size i on, in the room left of the roll; keeps the
        # first of the best at the duals y in best and best_a.
        function list(i, room,   c, j, v) {
            if (i > m) {
                if (room == roll_width) return
                patterns++
                v = 0
                for (j = 1; j <= m; j++) v += y[j] * a[j]
                if (patterns == 1 || v > best) {
                    best = v
                    for (j = 1; j <= m; j++) best_a[j] = a[j]
                }
                return
            }
            for (c = 0; c <= d[i] && c * w[i] <= room; c++) {
                a[i] = c
                list(i + 1, room - c * w[i])
            }
        }
        BEGIN { m = split(widths, w, " "); split(demands, d, " ") }
        {
            n = $1
            k = $2
            dy = 0
            v = 0
            for (i = 1; i <= m; i++) {
                y[i] = $(3 + i)
                dy += d[i] * y[i]
                v += y[i] * $(3 + m + i)
            }
            if (dy - $3 > 1e-5 * $3 || $3 - dy > 1e-5 * $3)
                fail("the duals of pass k=" k " price the demands at " dy ", not at its z = " $3)
            if (run == "exact") printf "%d %d %.6g %.6g\n", n, k, v, dy / (v > 1 ? v : 1)
        }
        END {
            if (failed || run == "exact") exit failed
            list(1, roll_width)
            if (patterns != npat)
                fail(patterns " patterns fit a roll of the order here; the exact run counts " \
                    npat)
            printf "%d %d %.6g %.6g", n, k, best, dy / (best > 1 ? best : 1)
            for (j = 1; j <= m; j++) printf " %d", best_a[j]
            printf "\n"
        }' "$work/$1" >"$work/$1.bound" 2>"$work/err" ||
        fail "cannot work out the bounds of the $1 run$(first_error)"
}
bounds exact
bounds truncated

# What the figure shows, one fact per line: each pass of each run, the bound of each pass of the
# exact run and of the truncated run's last, then the bounds over all patterns.
{
    sed 's/^/truncated /' "$work/truncated"
    sed 's/^/exact /' "$work/exact"
    sed 's/^/exact_bound /' "$work/exact.bound"
    sed 's/^/truncated_bound /' "$work/truncated.bound"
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
    $8 != $20 || $9 != $21 || $10 != $22 || $11 != $23 {
        printf "%s %.10g (%s, %s, %s, %s) (%s, %s, %s, %s)\n", $2, $3, $20, $21, $22, $23, \
            $8, $9, $10, $11
        exit
    }')

command -v gnuplot >/dev/null ||
    fail "gnuplot is not installed (Debian's gnuplot-nox; make plot installs it)"
drawn=$(mktemp "$(dirname "$figure")/.convergence.XXXXXX") ||
    fail "cannot create a temporary file beside $figure"
gnuplot -c "$here/convergence.gp" "$work/truncated" "$work/exact" "$work/exact.bound" \
    "$(cat "$work/truncated.bound")" "$lb" "$ub" "$npat" "$part" "$work/svg" 2>"$work/err" ||
    fail "gnuplot failed$(first_error)"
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
