# Quick start: `make run` runs the program, `make test` runs every test. Each first installs the
# Debian packages it needs (SKIP_DEPS=1 skips that), then configures and builds. Build progress
# goes to standard error, so `make run > report.txt` holds the program's output alone.
#
# One build tree, build/, serves every target: `make run` and `make plot` configure it without
# the tests and build only what they run, `make test` and `make lint` configure it with them.
# Switching the option only regenerates the build files; what was compiled stays, and only what
# changed is rebuilt.
#
# Every recipe runs in the directory of this Makefile, so `make -f DIR/Makefile` and
# `make -C DIR` work from anywhere.

MAKEFLAGS += --no-print-directory

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RUN_PACKAGES := libglpk-dev cmake g++
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev valgrind gnuplot-nox groff-base
LINT_PACKAGES := $(TEST_PACKAGES) clang-tidy-19 clang-format-19
PLOT_PACKAGES := $(RUN_PACKAGES) gnuplot-nox

ENSURE = $(if $(SKIP_DEPS),:,./scripts/ensure-deps.sh)
CONFIGURE = cmake --preset default -DBUILD_TESTING=$(1) >&2
BUILD = cmake --build --preset default --parallel $(JOBS) $(1) >&2

.PHONY: run test plot lint format clean

run:
	@cd "$(ROOT)" && $(ENSURE) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(call CONFIGURE,OFF)
	@cd "$(ROOT)" && $(call BUILD,--target perfect_rolls)
	@"$(ROOT)/build/perfect_rolls"

test:
	@cd "$(ROOT)" && $(ENSURE) $(TEST_PACKAGES)
	@cd "$(ROOT)" && $(call CONFIGURE,ON)
	@cd "$(ROOT)" && $(call BUILD)
	@cd "$(ROOT)" && ctest --preset default --parallel $(JOBS)

# Redraws docs/convergence.svg from a run of the program and of its companion (optional; needs
# gnuplot).
plot:
	@cd "$(ROOT)" && $(ENSURE) $(PLOT_PACKAGES)
	@cd "$(ROOT)" && $(call CONFIGURE,OFF)
	@cd "$(ROOT)" && $(call BUILD,--target perfect_rolls perfect_rolls_optimum)
	@cd "$(ROOT)" && ./scripts/plot.sh build/perfect_rolls build/perfect_rolls_optimum \
		docs/convergence.svg

# Checks, as before a commit: clang-tidy over the sources, and their formatting.
lint:
	@cd "$(ROOT)" && $(ENSURE) $(LINT_PACKAGES)
	@cd "$(ROOT)" && $(call CONFIGURE,ON)
	@cd "$(ROOT)" && ./scripts/lint.sh

# Formats the sources in place.
format:
	@cd "$(ROOT)" && $(ENSURE) clang-format-19
	@cd "$(ROOT)" && clang-format-19 -i src/*.cpp src/*.hpp src/optimum/*.cpp src/optimum/*.hpp \
		tests/*.cpp tests/*.hpp tests/*.c

clean:
	@cd "$(ROOT)" && rm -rf build build-sanitize build-clang build-debian-*
