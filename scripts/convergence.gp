# Draws the figure of the two runs: the master's objective z at each pass of perfect_rolls, which
# prices with the duals truncated to integers, and of perfect_rolls_optimum, which prices with
# the real duals, with the lower bound each pass of the exact run proves and the one the
# truncated run's last duals prove, against the two bounds over every pattern. scripts/plot.sh
# calls it as
#
#     gnuplot -c convergence.gp TRUNCATED EXACT EXACT_BOUND TRUNCATED_BOUND LB UB NPAT PART OUT
#
#     TRUNCATED, EXACT  the passes of each run, as scripts/report-data.awk prints them
#     EXACT_BOUND       the bound each pass of the exact run proves, "n k v bound" a line
#     TRUNCATED_BOUND   "n k v bound a1 a2 a3 a4": the truncated run's last pass, the best worth
#                       of a pattern at its real duals, the bound they prove, and that pattern
#     LB                the relaxation's optimum over all patterns
#     UB                the fewest whole rolls over all patterns
#     NPAT              how many patterns fit a roll
#     PART              "k z exact truncated": the pass where the runs choose different patterns,
#                       its z, and the two patterns; empty if they never part
#     OUT               the SVG file to write
#
# Each panel has a whole linear axis. The upper one shows the whole descent of both runs and the
# exact run's bounds; the lower one enlarges the last passes, where the bounds over all patterns
# lie 0.75 of a roll apart, the truncated run stops and the exact run's objective and bound meet,
# so that the distance between the two stops is seen as a large part of what is left. The passes
# are labelled k, as in the output.

truncated = ARG1
exact = ARG2
exact_bound = ARG3
truncated_bound = ARG4
lb = ARG5 + 0
ub = ARG6 + 0
npat = ARG7 + 0
part = ARG8
out = ARG9

stats truncated using 2:3 name "t" nooutput
stats exact using 2:3 name "e" nooutput
stats exact_bound using 2:4 name "b" nooutput
# The last pass of each run: its k and its z.
t_k = t_max_x
e_k = e_max_x
stats truncated using ($2 == t_k ? $3 : NaN) name "tl" nooutput
t_z = tl_max
stats exact using ($2 == e_k ? $3 : NaN) name "el" nooutput
e_z = el_max
last_k = t_k > e_k ? t_k : e_k
# The first pass whose bound falls below the best of the passes before it (fall_k 0 if none):
# its k, its bound and that best.
best_so_far = -1e300
fall_k = 0
stats exact_bound using (fall_k == 0 && $4 < best_so_far ? \
        (fall_k = $2, fall_b = $4, fall_best = best_so_far) : 0, \
    best_so_far = ($4 > best_so_far ? $4 : best_so_far), $2) name "f" nooutput
# The truncated run's last duals: the best worth of a pattern at them, and the bound they prove.
tb_k = word(truncated_bound, 2) + 0
tb_v = word(truncated_bound, 3) + 0
tb_b = word(truncated_bound, 4) + 0
tb_pattern = sprintf("(%s, %s, %s, %s)", word(truncated_bound, 5), word(truncated_bound, 6), \
    word(truncated_bound, 7), word(truncated_bound, 8))

truncated_colour = "#d95f02"
exact_colour = "#1f4e8c"
bound_colour = "#555555"
zoom_colour = "#f2f2f2"

# The enlarged part: the passes from two before the truncated run's stop, and from a little below
# the bound its last duals prove to a little above that stop.
zoom_k_lo = t_k - 1.4
zoom_k_hi = last_k + 1.3
zoom_z_lo = tb_b - 40
zoom_z_hi = t_z + 0.35 * (t_z - lb)

set terminal svg size 800,900 font "sans-serif,16" background "white"
set output out
set encoding utf8

left = 0.11
right = 0.97
set multiplot title "Column generation on the cutting-stock instance: the master's objective\nand the lower bound at each pass, with truncated and with exact prices"

set lmargin at screen left
set rmargin at screen right
set xtics 4, 1, last_k nomirror
set ytics nomirror
set grid ytics lc rgb "#e4e4e4"
set border 3
set ylabel "rolls" offset 1,0

# Upper panel: the whole descent, and the exact run's bounds, which need not rise at every pass.
set tmargin at screen 0.83
set bmargin at screen 0.50
set xrange [3.6:zoom_k_hi]
set yrange [b_min_y - 150:(t_max_y > e_max_y ? t_max_y : e_max_y) + 60]
set ytics 200
unset xlabel
# The key, between the title and the upper panel: a column for each run.
set key at screen 0.54, screen 0.905 center top vertical maxrows 2 reverse Left samplen 2.5 \
    spacing 1.15 width -6 box lc rgb "#bbbbbb" font ",14"
set object 1 rectangle from zoom_k_lo, zoom_z_lo to zoom_k_hi, zoom_z_hi behind \
    fc rgb zoom_colour fs solid noborder
set label 1 "enlarged below" at zoom_k_hi - 0.05, zoom_z_hi + 28 right tc rgb bound_colour \
    font ",13"
if (strlen(part) > 0) {
    part_k = word(part, 1) + 0
    part_z = word(part, 2) + 0
    set label 2 sprintf("at k=%d the runs part:\nexact prices add %s %s %s %s,\ntruncated ones %s %s %s %s", \
        part_k, word(part, 3), word(part, 4), word(part, 5), word(part, 6), \
        word(part, 7), word(part, 8), word(part, 9), word(part, 10)) \
        at part_k - 0.15, part_z + 10 right tc rgb "#000000" font ",14"
}
if (fall_k > 0) {
    set label 8 sprintf("at k=%d the bound falls to %.1f:\nthe best so far, %.1f, stays proven", \
        fall_k, fall_b, fall_best) at fall_k + 0.12, fall_b - 40 left tc rgb exact_colour \
        font ",14"
}
plot lb with lines lw 1.5 lc rgb bound_colour notitle, \
     exact using 2:3 with linespoints pt 7 ps 1.3 lw 2.5 lc rgb exact_colour \
        title "z, exact prices (perfect\\_rolls\\_optimum)", \
     exact_bound using 2:4 with linespoints dt (8,5) pt 6 ps 1.3 lw 2 lc rgb exact_colour \
        title "Farley bound d·y / max(1, v) of each pass", \
     truncated using 2:3 with linespoints pt 5 ps 1.0 lw 2 lc rgb truncated_colour \
        title "z, truncated prices (perfect\\_rolls)", \
     '+' using (tb_k):(tb_b) every ::0::0 with points pt 4 ps 1.3 lw 2 lc rgb truncated_colour \
        title "the bound its last real duals prove"
unset object 1
unset label 1
unset label 2
unset label 8
unset key

# Lower panel: the last passes, enlarged.
set tmargin at screen 0.435
set bmargin at screen 0.075
set xrange [zoom_k_lo:zoom_k_hi]
set yrange [zoom_z_lo:zoom_z_hi]
set ytics 20
set xlabel "k, the newest master column (the k= line of each pass)"
set object 2 rectangle from graph 0, graph 0 to graph 1, graph 1 behind fc rgb zoom_colour \
    fs solid noborder
set label 3 sprintf("%g: fewest whole rolls", ub) at graph 0.02, first ub + 4 left \
    tc rgb bound_colour font ",14"
set label 4 sprintf("%g: the relaxation over all %d patterns", lb, npat) \
    at graph 0.02, first lb - 5.5 left tc rgb bound_colour font ",14"
set label 5 sprintf("stops at %g: every price is 0", t_z) at t_k + 0.1, t_z + 4 left \
    tc rgb truncated_colour font ",14"
set label 6 sprintf("stops at %g:\nz and the bound meet,\nno pattern is worth\nmore than 1", e_z) \
    at e_k + 0.12, e_z + 44 left tc rgb exact_colour font ",14"
gap_x = t_k + 0.3
set arrow 1 from gap_x, lb to gap_x, t_z heads size screen 0.008,30 lw 1.5 lc rgb truncated_colour
set label 7 sprintf("%.2f rolls above\nthe relaxation", t_z - lb) at gap_x + 0.08, t_z - 14 \
    left tc rgb truncated_colour font ",14"
set label 9 sprintf("its duals prove only %g / %.4f = %.1f:\n%s is still worth %.4f at them", \
    t_z, tb_v, tb_b, tb_pattern, tb_v) at tb_k + 0.1, tb_b - 14 left tc rgb truncated_colour \
    font ",14"
plot lb with lines lw 1.5 lc rgb bound_colour, \
     ub with lines dt 2 lw 1.5 lc rgb bound_colour, \
     exact using 2:3 with linespoints pt 7 ps 1.3 lw 2.5 lc rgb exact_colour, \
     exact_bound using 2:4 with linespoints dt (8,5) pt 6 ps 1.3 lw 2 lc rgb exact_colour, \
     truncated using 2:3 with linespoints pt 5 ps 1.0 lw 2 lc rgb truncated_colour, \
     '+' using (tb_k):(tb_b) every ::0::0 with points pt 4 ps 1.3 lw 2 lc rgb truncated_colour

unset multiplot
