#!/usr/bin/env bash
# Checks src/, tests/ and bench/ with clang-tidy (the checks in .clang-tidy) and clang-format (the
# style in .clang-format), using the compile commands of the build tree BUILD_DIR (default
# build/), and that the includes run one way (scripts/check-includes.sh). Exits non-zero if any
# has anything to say. `make lint` configures that tree and
# calls this.
#
# Usage: scripts/lint.sh [BUILD_DIR]
# JOBS clang-tidy runs go at a time (default: one per processor).
#
# Both tools are LLVM 19's, which Debian 12 and 13 both ship: each LLVM release adds checks and
# changes the formatting, so the version is pinned, and an unchanged tree stays clean whatever
# the machine's default LLVM is.
set -uo pipefail
build=${1:+$(realpath -m -- "$1")}
cd "$(dirname "$0")/.." || exit 1
build=${build:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0

# clang-tidy counts on standard error the warnings it held back in system headers; only its
# findings, on standard output, are of interest.
ls src/*.cpp src/optimum/*/*.cpp tests/*.cpp tests/*.c bench/*.cpp |
    xargs -P "$jobs" -n 1 clang-tidy-19 -p "$build" --quiet \
        2> >(grep -v 'warnings\? generated\.$' >&2) || status=1

clang-format-19 --dry-run -Werror src/*.cpp src/*.hpp src/optimum/*/*.cpp src/optimum/*/*.hpp \
    tests/*.cpp tests/*.hpp tests/*.c bench/*.cpp bench/*.hpp || status=1

scripts/check-includes.sh || status=1

[ "$status" -eq 0 ] && echo "lint: clang-tidy and clang-format are clean, the includes run down" >&2
exit "$status"
