#!/usr/bin/env bash
# Checks src/ and tests/ with clang-tidy (the checks in .clang-tidy) and clang-format (the style in
# .clang-format), using the compile commands of the build tree build/. Exits non-zero if either
# has anything to say. `make lint` configures that tree and calls this.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
status=0

# clang-tidy counts on standard error the warnings it held back in system headers; only its
# findings, on standard output, are of interest.
ls src/*.cpp tests/*.cpp tests/*.c |
    xargs -P "$jobs" -n 1 clang-tidy -p build --quiet 2> >(grep -v 'warnings\? generated\.$' >&2) ||
    status=1

clang-format --dry-run -Werror src/*.cpp src/*.hpp tests/*.cpp tests/*.hpp tests/*.c || status=1

[ "$status" -eq 0 ] && echo "lint: clang-tidy and clang-format are clean" >&2
exit "$status"
