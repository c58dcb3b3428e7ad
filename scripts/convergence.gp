# Draws the figure of a run: the master's objective z at each pass against the two bounds over
# every pattern. scripts/plot.sh calls it as
#
#     gnuplot -c convergence.gp PASSES LB UB NPAT OUT
#
#     PASSES    the passes, as scripts/report-data.awk prints them
#     LB        the relaxation's optimum over all patterns
#     UB        the fewest whole rolls over all patterns
#     NPAT      how many patterns fit a roll
#     OUT       the SVG file to write
#
# The two bounds lie less than one roll apart while z falls by hundreds, so the y axis is broken:
# the upper panel holds the passes, the lower one a few rolls around the bounds, where any pass
# that ends there shows too.

passes = ARG1
lb = ARG2 + 0
ub = ARG3 + 0
npat = ARG4 + 0
out = ARG5

stats passes using 3 name "z" nooutput
stats passes using 1 name "pass" nooutput
span = z_max - z_min
top_lo = z_min - 0.05 * span
if (top_lo < ub + 1) top_lo = ub + 1
top_hi = z_max + 0.16 * span
low_lo = lb - 1
low_hi = ub + 1

set terminal svg size 800,560 font "sans-serif,15" background "white"
set output out
set encoding utf8

pattern(adds, a1, a2, a3, a4) = adds > 0 ? sprintf("adds (%d, %d, %d, %d)", a1, a2, a3, a4) \
                                         : "adds none:\nevery price is 0"
z_label = "z = %s\n%s"

left = 0.12
right = 0.97
split_hi = 0.36   # bottom of the upper panel
split_lo = 0.31   # top of the lower panel

set multiplot title "Column generation: the master's objective at each pass\n{/*0.8 and the bounds over all ".npat." patterns that fit a roll}" enhanced

# Upper panel: the passes.
set lmargin at screen left
set rmargin at screen right
set tmargin at screen 0.86
set bmargin at screen split_hi
set border 14
set xrange [0.5:pass_max + 1.2]
set xtics 1, 1, pass_max format "" scale 0
unset x2tics
set yrange [top_lo:top_hi]
set ytics 200 nomirror
set ylabel "rolls"
set grid ytics lc rgb "#dddddd"
unset key
# Each label sits above and right of its point, clear of the lines, which fall to the right.
plot passes using 1:3 with linespoints pt 7 ps 1.2 lw 2 lc rgb "#1f4e8c", \
     passes using 1:($8 > 0 ? $3 : NaN):(sprintf(z_label, strcol(3), pattern($8, $4, $5, $6, $7))) \
        with labels left offset 1.0,1.4 font ",13" tc rgb "#000000", \
     passes using 1:($8 > 0 ? NaN : $3):(sprintf(z_label, strcol(3), pattern($8, $4, $5, $6, $7))) \
        with labels left offset 1.0,1.9 font ",13" tc rgb "#000000"

# Lower panel: the bounds, a few rolls high.
set tmargin at screen split_lo
set bmargin at screen 0.14
set border 11
set xtics 1, 1, pass_max format "%g" scale 1 nomirror
set xlabel "pass"
set yrange [low_lo:low_hi]
set ytics 1 nomirror
unset ylabel
set label 1 sprintf("%g: fewest whole rolls over all patterns", ub) at graph 0.02, first ub + 0.45 left \
    tc rgb "#b2182b"
set label 2 sprintf("%g: fewest rolls, fractional counts allowed", lb) at graph 0.02, first lb - 0.45 \
    left tc rgb "#2166ac"
# The break in the y axis.
set arrow 1 from screen left - 0.008, screen split_lo - 0.006 to screen left + 0.008, \
    screen split_lo + 0.006 nohead
set arrow 2 from screen left - 0.008, screen split_hi - 0.006 to screen left + 0.008, \
    screen split_hi + 0.006 nohead
set arrow 3 from screen right - 0.008, screen split_lo - 0.006 to screen right + 0.008, \
    screen split_lo + 0.006 nohead
set arrow 4 from screen right - 0.008, screen split_hi - 0.006 to screen right + 0.008, \
    screen split_hi + 0.006 nohead
plot ub with lines dt 2 lw 2 lc rgb "#b2182b", \
     lb with lines lw 2 lc rgb "#2166ac", \
     passes using 1:3 with points pt 7 ps 1.2 lc rgb "#1f4e8c"

unset multiplot
