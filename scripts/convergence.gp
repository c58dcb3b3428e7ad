# Draws the figure of the two runs: the master's objective z at each pass of perfect_rolls, which
# prices with the duals truncated to integers, and of perfect_rolls_optimum, which prices with
# the real duals, against the two bounds over every pattern. scripts/plot.sh calls it as
#
#     gnuplot -c convergence.gp TRUNCATED EXACT LB UB NPAT PART OUT
#
#     TRUNCATED, EXACT  the passes of each run, as scripts/report-data.awk prints them
#     LB                the relaxation's optimum over all patterns
#     UB                the fewest whole rolls over all patterns
#     NPAT              how many patterns fit a roll
#     PART              "k z exact truncated": the pass where the runs choose different patterns,
#                       its z, and the two patterns; empty if they never part
#     OUT               the SVG file to write
#
# Each panel has a whole linear axis. The upper one shows the whole descent of both runs; the
# lower one enlarges the last passes, where the bounds lie 0.75 of a roll apart and the truncated
# run stops, so that the distance between the two stops is seen as a large part of what is left.
# The passes are labelled k, as in the output.

truncated = ARG1
exact = ARG2
lb = ARG3 + 0
ub = ARG4 + 0
npat = ARG5 + 0
part = ARG6
out = ARG7

stats truncated using 2:3 name "t" nooutput
stats exact using 2:3 name "e" nooutput
# The last pass of each run: its k and its z.
t_k = t_max_x
e_k = e_max_x
stats truncated using ($2 == t_k ? $3 : NaN) name "tl" nooutput
t_z = tl_max
stats exact using ($2 == e_k ? $3 : NaN) name "el" nooutput
e_z = el_max
last_k = t_k > e_k ? t_k : e_k

truncated_colour = "#d95f02"
exact_colour = "#1f4e8c"
bound_colour = "#555555"
zoom_colour = "#f2f2f2"

# The enlarged part: the passes from two before the truncated run's stop, and from the bounds to a
# little above that stop.
zoom_k_lo = t_k - 1.4
zoom_k_hi = last_k + 0.6
zoom_z_lo = lb - 24
zoom_z_hi = t_z + 0.45 * (t_z - lb)

set terminal svg size 800,820 font "sans-serif,16" background "white"
set output out
set encoding utf8

left = 0.11
right = 0.97
set multiplot title "Column generation on the cutting-stock instance: the master's\nobjective at each pass, with truncated and with exact prices"

set lmargin at screen left
set rmargin at screen right
set xtics 1 nomirror
set ytics nomirror
set grid ytics lc rgb "#e4e4e4"
set border 3
set ylabel "rolls" offset 1,0

# Upper panel: the whole descent.
set tmargin at screen 0.86
set bmargin at screen 0.50
set xrange [3.6:last_k + 0.6]
set yrange [lb - 80:(t_max_y > e_max_y ? t_max_y : e_max_y) + 60]
set ytics 200
unset xlabel
set key top right reverse Left samplen 2 spacing 1.2 box lc rgb "#bbbbbb"
set object 1 rectangle from zoom_k_lo, zoom_z_lo to zoom_k_hi, zoom_z_hi behind \
    fc rgb zoom_colour fs solid noborder
set label 1 "enlarged below" at zoom_k_lo + 0.05, zoom_z_hi + 28 left tc rgb bound_colour \
    font ",13"
if (strlen(part) > 0) {
    part_k = word(part, 1) + 0
    part_z = word(part, 2) + 0
    set label 2 sprintf("at k=%d the runs part:\nexact prices add %s %s %s %s,\ntruncated ones %s %s %s %s", \
        part_k, word(part, 3), word(part, 4), word(part, 5), word(part, 6), \
        word(part, 7), word(part, 8), word(part, 9), word(part, 10)) \
        at part_k - 0.15, part_z - 40 right tc rgb "#000000" font ",14"
}
plot lb with lines lw 1.5 lc rgb bound_colour notitle, \
     exact using 2:3 with linespoints pt 7 ps 1.3 lw 2.5 lc rgb exact_colour \
        title "exact prices (perfect\\_rolls\\_optimum)", \
     truncated using 2:3 with linespoints pt 5 ps 1.0 lw 2 lc rgb truncated_colour \
        title "truncated prices (perfect\\_rolls)"
unset object 1
unset label 1
unset label 2
unset key

# Lower panel: the last passes, enlarged.
set tmargin at screen 0.42
set bmargin at screen 0.09
set xrange [zoom_k_lo:zoom_k_hi]
set yrange [zoom_z_lo:zoom_z_hi]
set ytics 10
set xlabel "k, the newest master column (the k= line of each pass)"
set object 2 rectangle from graph 0, graph 0 to graph 1, graph 1 behind fc rgb zoom_colour \
    fs solid noborder
set label 3 sprintf("%g: fewest whole rolls", ub) at graph 0.02, first ub + 5 left \
    tc rgb bound_colour font ",14"
set label 4 sprintf("%g: the relaxation over all %d patterns", lb, npat) \
    at graph 0.02, first lb - 6.5 left tc rgb bound_colour font ",14"
set label 5 sprintf("stops at %g: every price is 0", t_z) at t_k + 0.1, t_z + 5 left \
    tc rgb truncated_colour font ",14"
set label 6 sprintf("stops at %g: no pattern is worth more than 1", e_z) \
    at graph 0.98, first lb - 17 right tc rgb exact_colour font ",14"
gap_x = t_k + 0.3
set arrow 1 from gap_x, lb to gap_x, t_z heads size screen 0.008,30 lw 1.5 lc rgb truncated_colour
set label 7 sprintf("%.2f rolls above\nthe relaxation", t_z - lb) at gap_x + 0.08, (t_z + lb) / 2 + 5 \
    left tc rgb truncated_colour font ",14"
plot lb with lines lw 1.5 lc rgb bound_colour, \
     ub with lines dt 2 lw 1.5 lc rgb bound_colour, \
     exact using 2:3 with linespoints pt 7 ps 1.3 lw 2.5 lc rgb exact_colour, \
     truncated using 2:3 with linespoints pt 5 ps 1.0 lw 2 lc rgb truncated_colour

unset multiplot
