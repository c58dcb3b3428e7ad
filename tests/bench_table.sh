#!/bin/sh
# Usage: bench_table.sh BENCH PAGE
# Keeps the benchmark page current. Passes if PAGE's table, the first table under its "# Benchmark"
# heading, has
# the columns of the table that BENCH --quick prints, in the same order and named the same, and
# names the same classes in the same order, and if every row of each table has a cell for every
# column. Cells are compared with the spaces around them trimmed, and a class named in bold
# (BENCH's row for a whole class) is the class. The numbers are not compared: the page's are from
# a full run.
set -u
[ $# -eq 2 ] || { echo "usage: bench_table.sh BENCH PAGE" >&2; exit 2; }
bench=$1
page=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# table SECTION FILE: the first markdown table in FILE, after the line SECTION if it is not
# empty: its header's cells, joined by " | ", on the first line, then its classes, one a line,
# each once, in the order of its rows. Fails with a line on standard error if there is no such
# table or a row has another number of cells than the header.
table() {
    awk -v section="$1" -v file="$2" '
        function fail(why) {
            print "bench_table.sh: " file ": " why > "/dev/stderr"
            failed = 1
            exit 1
        }
        # The cells of a row "| a | b |", trimmed, in cell[1..n]; returns n.
        function cells(line,   n, i, parts) {
            n = split(line, parts, "|")
            for (i = 2; i < n; i++) {
                cell[i - 1] = parts[i]
                gsub(/^[ \t]+|[ \t]+$/, "", cell[i - 1])
            }
            return n - 2
        }
        BEGIN { inside = section == "" }
        !inside { if ($0 == section) inside = 1; next }
        state == "" && section != "" && /^#/ { exit }
        state == "" && /^\|/ {
            columns = cells($0)
            header = cell[1]
            for (i = 2; i <= columns; i++) header = header " | " cell[i]
            print header
            state = "separator"
            next
        }
        state == "separator" {
            if (cells($0) != columns)
                fail("the line under the header has another number of cells: " $0)
            state = "rows"
            next
        }
        state == "rows" && /^\|/ {
            if (cells($0) != columns)
                fail("a row has another number of cells than the header: " $0)
            class = cell[1]
            gsub(/\*/, "", class)
            if (!(class in seen)) print class
            seen[class] = 1
            rows++
            next
        }
        state == "rows" { exit }
        END {
            if (failed) exit 1
            if (state != "rows" || rows == 0)
                fail("no table" (section == "" ? "" : " under " section))
        }' "$2"
}

"$bench" --quick >"$work/bench" 2>"$work/err" || {
    echo "bench_table.sh: $bench --quick failed with exit status $?;" \
        "its first line on standard error: $(head -n 1 "$work/err")" >&2
    exit 1
}
table "" "$work/bench" >"$work/printed" || exit 1
table "# Benchmark" "$page" >"$work/shown" || exit 1

status=0
if [ "$(head -n 1 "$work/shown")" != "$(head -n 1 "$work/printed")" ]; then
    echo "bench_table.sh: $page: the benchmark table has other columns than make bench's" >&2
    echo "  page:  $(head -n 1 "$work/shown")" >&2
    echo "  bench:  $(head -n 1 "$work/printed")" >&2
    status=1
fi
if [ "$(tail -n +2 "$work/shown")" != "$(tail -n +2 "$work/printed")" ]; then
    echo "bench_table.sh: $page: the benchmark table names other classes than make bench's" >&2
    echo "  page:  $(tail -n +2 "$work/shown" | tr '\n' ' ')" >&2
    echo "  bench:  $(tail -n +2 "$work/printed" | tr '\n' ' ')" >&2
    status=1
fi
exit $status
