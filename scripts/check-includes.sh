#!/usr/bin/env bash
# Checks that the includes of perfect_rolls_optimum's sources run one way, down the stages an
# order travels: cli → serve → run → plan and textbook → solve → model → read, and below them
# the program's own headers in src/ and the libraries. A file may include headers of its own
# folder and of folders below it, never of one above or beside it; the program's sources in src/
# include none of the companion's. Within a folder the headers form no cycle (tsort finds one),
# and the shared types' headers include nothing of their folder but other shared types.
# Exits non-zero, with one line per fault, if any include breaks this. `make lint` calls it.
#
# Usage: scripts/check-includes.sh [ROOT] (default: the checkout this script is in)
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 1

# The rank of each stage: a file includes only its own stage's headers and lower ones.
declare -A rank=([read]=0 [model]=1 [solve]=2 [plan]=3 [textbook]=3 [run]=4 [serve]=5 [cli]=6)
# The headers of the types that the stages pass along: the model, a pattern, the solve's options
# and its solution. They include no other header of their own stage but these.
shared_types=" model/model.hpp model/pattern.hpp solve/options.hpp solve/solution.hpp "
status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

fault() {
    echo "check-includes: $1" >&2
    status=1
}

for file in src/optimum/*/*.cpp src/optimum/*/*.hpp; do
    [ -e "$file" ] || continue
    stage=${file#src/optimum/}
    stage=${stage%%/*}
    own=${file#src/optimum/}
    if [ -z "${rank[$stage]+set}" ]; then
        fault "$file: the folder '$stage' has no place among the stages (scripts/check-includes.sh)"
        continue
    fi
    while IFS= read -r header; do
        case $header in
        */*) ;;
        *) continue ;; # the program's own headers in src/: below every stage
        esac
        to=${header%%/*}
        if [ -z "${rank[$to]+set}" ]; then
            fault "$file includes \"$header\", of no known stage"
        elif [ "$to" = "$stage" ]; then
            echo "$header $own" >>"$edges"
            if [[ $shared_types == *" $own "* && $shared_types != *" $header "* ]]; then
                fault "$file, a header of shared types, includes \"$header\", a user of them"
            fi
        elif [ "${rank[$to]}" -ge "${rank[$stage]}" ]; then
            fault "$file includes \"$header\": $to/ is not below $stage/"
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done

for file in src/*.cpp src/*.hpp; do
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file"; then
        fault "$file includes a header of perfect_rolls_optimum, which lies above the program's"
    fi
done

if ! cycle=$(tsort <"$edges" 2>&1 >/dev/null); then
    fault "the headers include one another in a cycle: $(grep -v 'input contains a loop' <<<"$cycle" |
        sed 's/^tsort: //' | tr '\n' ' ')"
fi

[ "$status" -eq 0 ] && echo "check-includes: the includes run one way, down the stages" >&2
exit "$status"
