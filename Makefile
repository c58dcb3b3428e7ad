# Quick start: `make run` runs the program, `make test` runs every test. Each first installs the
# Debian packages it needs, then configures and builds. Build progress goes to standard error,
# so `make run > report.txt` holds the program's output alone.
#
# One build tree, build/, serves every target: `make run` and `make plot` configure it without
# the tests and build only what they run, `make test` and `make lint` configure it with them.
# Switching the option only regenerates the build files; what was compiled stays, and only what
# changed is rebuilt.

MAKEFLAGS += --no-print-directory

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RUN_PACKAGES := libglpk-dev cmake g++
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev groff-base
LINT_PACKAGES := $(TEST_PACKAGES) clang-tidy clang-format
PLOT_PACKAGES := $(RUN_PACKAGES) gnuplot-nox

CONFIGURE = cmake --preset default -DBUILD_TESTING=$(1) >&2
BUILD = cmake --build --preset default --parallel $(JOBS) $(1) >&2

.PHONY: run test plot lint format clean

run:
	@./scripts/ensure-deps.sh $(RUN_PACKAGES)
	@$(call CONFIGURE,OFF)
	@$(call BUILD,--target perfect_rolls)
	@./build/perfect_rolls

test:
	@./scripts/ensure-deps.sh $(TEST_PACKAGES)
	@$(call CONFIGURE,ON)
	@$(call BUILD)
	@ctest --preset default --parallel $(JOBS)

# Redraws docs/convergence.svg from a run of the program (optional; needs gnuplot).
plot:
	@./scripts/ensure-deps.sh $(PLOT_PACKAGES)
	@$(call CONFIGURE,OFF)
	@$(call BUILD,--target perfect_rolls perfect_rolls_bounds)
	@./scripts/plot.sh build/perfect_rolls build/perfect_rolls_bounds docs/convergence.svg

# Checks, as before a commit: clang-tidy over the sources, and their formatting.
lint:
	@./scripts/ensure-deps.sh $(LINT_PACKAGES)
	@$(call CONFIGURE,ON)
	@./scripts/lint.sh

# Formats the sources in place.
format:
	@./scripts/ensure-deps.sh clang-format
	@clang-format -i src/*.cpp src/*.hpp tests/*.cpp tests/*.hpp tests/*.c

clean:
	@rm -rf build build-sanitize build-clang
