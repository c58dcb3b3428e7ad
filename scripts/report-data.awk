# Reads the report of a column-generation run, as perfect_rolls or perfect_rolls_optimum prints
# it, and prints the passes it shows, one line each:
#
#     pass k z y1 y2 y3 y4 a1 a2 a3 a4 adds
#
# z is the master's objective and y1 to y4 its row duals as the program printed them, a1 to a4
# the pattern the pricing step found at those duals, and adds is 1 if that pattern became the
# next master column and 0 on the last pass, which adds none. Only the run's own lines are read:
# the k line, the z line and the pattern line of each pass, and the final line. Other lines
# (GLPK's messages, the companion's bounds and plan) are skipped. A report with no complete pass,
# a pass cut short, lines out of order, no final line or a second one is not a whole run: the
# script then prints why on standard error and exits 1.

function fail(why) {
    print "report-data: " why > "/dev/stderr"
    failed = 1
    exit 1
}

BEGIN { expect = "k" }

/^k=[0-9]+$/ {
    if (final) fail("a pass after the final line")
    if (expect != "k") fail("a pass begins before the previous one is complete: " $0)
    n++
    k[n] = substr($0, 3) + 0
    if (n > 1 && k[n] != k[n - 1] + 1) fail("k goes from " k[n - 1] " to " k[n])
    expect = "z"
    next
}

/^z = [^; ]+; y1 = [^; ]+; y2 = [^; ]+; y3 = [^; ]+; y4 = [^; ]+$/ {
    if (expect != "z") fail("an objective line out of its place: " $0)
    line = $0
    gsub(/z = |y[1-4] = |;/, "", line)
    zy[n] = line
    expect = "a"
    next
}

/^a1 = -?[0-9]+; a2 = -?[0-9]+; a3 = -?[0-9]+; a4 = -?[0-9]+$/ {
    if (expect != "a") fail("a pattern line out of its place: " $0)
    line = $0
    gsub(/a[1-4] = |;/, "", line)
    a[n] = line
    expect = "k"
    next
}

/^z = [^;]+; x1 = [^;]+; x2 = [^;]+; x3 = [^;]+; x4 = [^;]+$/ {
    if (final) fail("a second final line")
    if (expect != "k" || n == 0) fail("the final line comes before a complete pass")
    final = 1
    expect = "end"
    next
}

END {
    if (failed) exit 1
    if (n == 0) fail("no pass in the report")
    if (!final) fail("the report stops before its final line")
    for (i = 1; i <= n; i++) print i, k[i], zy[i], a[i], (i < n ? 1 : 0)
}
