# Quick start: `make run` runs the program, `make test` runs every test. Each first installs the
# Debian packages it needs (SKIP_DEPS=1 skips that), then configures and builds. Build progress
# goes to standard error, so `make run > report.txt` holds the program's output alone; a run
# with nothing to build prints nothing else. `make deps`, as root, installs all that `make test`
# needs and builds nothing, so that a user without sudo can run `su -c 'make deps'` once and
# every other target as themself.
#
# One build tree serves `make run`, `make test`, `make plot` and `make lint`: build/ in the
# checkout, or BUILD_DIR (`make run BUILD_DIR=/tmp/b`, for a checkout that cannot be written; a
# relative BUILD_DIR is taken from the directory make runs in). `make run` and `make plot`
# configure it without the tests and build only what they run, `make test` and `make lint`
# configure it with them. Switching the option only regenerates the build files; what was
# compiled stays, and only what changed is rebuilt. `make clang` builds and runs the suite with
# clang++ (the CMake preset clang) in a tree of its own beside it, BUILD_DIR-clang.
#
# Every recipe runs in the directory of this Makefile, so `make -f DIR/Makefile` and
# `make -C DIR` work from anywhere, and every path is quoted, so the checkout's path may hold
# spaces.

MAKEFLAGS += --no-print-directory

# The directory of this Makefile. Make splits file names at spaces in its word functions ($(dir),
# $(lastword), ...), so the shell takes it from the name as make read it, before any include.
THIS_MAKEFILE := $(MAKEFILE_LIST)
ROOT := $(shell cd -- "$$(dirname -- '$(subst ','\'',$(THIS_MAKEFILE))')" && pwd)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= $(ROOT)/build
# BUILD_DIR made absolute; an empty one means the default, never the checkout itself.
BUILD_ABSOLUTE = $(if $(filter /%,$(firstword $(BUILD_DIR))),$(BUILD_DIR),$(CURDIR)/$(BUILD_DIR))
BUILD := $(if $(strip $(BUILD_DIR)),$(BUILD_ABSOLUTE),$(ROOT)/build)

# Pango lays out the drawing's text, with fontconfig's fallback for any script a name uses.
RUN_PACKAGES := libglpk-dev libcairo2-dev libpango1.0-dev nlohmann-json3-dev libcpp-httplib-dev \
	pkg-config cmake g++
# librsvg2-bin, poppler-utils and libxml2-utils render and parse the plan's drawings in the tests;
# fonts-droid-fallback is a Chinese and Japanese font for the drawing's names in those scripts;
# python3 drives the server's tests, through Selenium and Chromium for its page.
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev valgrind gnuplot-nox groff-base librsvg2-bin \
	poppler-utils libxml2-utils fonts-droid-fallback python3 python3-selenium chromium \
	chromium-driver iproute2
LINT_PACKAGES := $(TEST_PACKAGES) clang-tidy-19 clang-format-19
PLOT_PACKAGES := $(RUN_PACKAGES) gnuplot-nox

# What a user who cannot install tells root to run: make deps, in this checkout. PWD is the
# caller's directory, whatever -C did.
ifeq ($(PWD),$(ROOT))
MAKE_DEPS := make deps
else
MAKE_DEPS := make -C '$(subst ','\'',$(ROOT))' deps
endif
ENSURE = $(if $(filter 1,$(SKIP_DEPS)),:,./scripts/ensure-deps.sh)
# For the targets whose packages make deps installs.
ENSURE_SOME = $(ENSURE) --as-root "$(MAKE_DEPS)"
BUILD_TREE = JOBS=$(JOBS) ./scripts/build.sh
# ctest with the options of the test presets, in the tree the build used.
CTEST = ctest --output-on-failure --parallel $(JOBS) --test-dir

.PHONY: run optimum serve test deps plot draw lint format clang clean

run:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls
	@"$(BUILD)/perfect_rolls"

# The companion on an order of your own: `make optimum ORDER=my-order.json OPTIONS="--kerf 3"`,
# or on its built-in order without ORDER; ORDER=- reads standard input. It builds the companion
# alone, and runs it in the directory make was called from (PWD, whatever -C did), so that a
# relative ORDER is found there.
optimum:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls_optimum
	@cd '$(subst ','\'',$(or $(PWD),$(CURDIR)))' && "$(BUILD)/perfect_rolls_optimum" $(OPTIONS) \
		$(if $(ORDER),'$(subst ','\'',$(ORDER))')

# The page and the HTTP API on http://127.0.0.1:8080/ (docs/serve.md); SERVE=HOST:PORT for
# another address, OPTIONS for the server's own (--max-solves N, --time-limit S, ...).
SERVE ?= 127.0.0.1:8080
serve:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls_optimum
	@"$(BUILD)/perfect_rolls_optimum" --serve '$(subst ','\'',$(SERVE))' $(OPTIONS)

test:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(TEST_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" ON
	@cd "$(ROOT)" && $(CTEST) "$(BUILD)"

# Installs, as root, what make test needs (and so make run and make plot), whatever SKIP_DEPS
# says; it builds nothing, so it leaves no file of root's in the checkout.
deps:
	@cd "$(ROOT)" && ./scripts/ensure-deps.sh --as-root "$(MAKE_DEPS)" $(TEST_PACKAGES)

# Redraws docs/convergence.svg from a run of the program and of its companion (optional; needs
# gnuplot).
plot:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(PLOT_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls perfect_rolls_optimum
	@cd "$(ROOT)" && ./scripts/plot.sh "$(BUILD)/perfect_rolls" "$(BUILD)/perfect_rolls_optimum" \
		docs/convergence.svg

# Redraws the pictures of plans with the program's own --draw (optional): docs/timber-plan.svg,
# the README's plan of examples/timber.json, and docs/textbook-plan.svg, docs/orders.md's plan of
# examples/textbook.txt.
draw:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls_optimum
	@cd "$(ROOT)" && for order in timber.json textbook.txt; do \
		"$(BUILD)/perfect_rolls_optimum" --draw "docs/$${order%.*}-plan.svg" "examples/$$order" \
			>/dev/null || exit 1; \
	done

# Checks, as before a commit: clang-tidy over the sources, and their formatting.
lint:
	@cd "$(ROOT)" && $(ENSURE) $(LINT_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) --configure-only default "$(BUILD)" ON
	@cd "$(ROOT)" && JOBS=$(JOBS) ./scripts/lint.sh "$(BUILD)"

# Formats the sources in place.
format:
	@cd "$(ROOT)" && $(ENSURE) clang-format-19
	@cd "$(ROOT)" && clang-format-19 -i src/*.cpp src/*.hpp src/optimum/*/*.cpp src/optimum/*/*.hpp \
		tests/*.cpp tests/*.hpp tests/*.c bench/*.cpp bench/*.hpp

# The suite built with clang++, warnings as errors.
clang:
	@cd "$(ROOT)" && $(ENSURE) $(TEST_PACKAGES) clang
	@cd "$(ROOT)" && $(BUILD_TREE) clang "$(BUILD)-clang" ON
	@cd "$(ROOT)" && $(CTEST) "$(BUILD)-clang"

# Removes the build trees, and the Debian roots of scripts/debian-chroot.sh with their cached
# base. Nothing under which a mount is left is removed (scripts/remove-tree.sh), and a BUILD_DIR
# that is not a build tree is left as it is.
clean:
	@cd "$(ROOT)" && { ./scripts/remove-tree.sh --build-tree "$(BUILD)" "$(BUILD)-clang" \
		build-sanitize build-clang; status=$$?; \
		./scripts/remove-tree.sh build-debian-* || status=1; exit $$status; }

# Runs the benchmark of perfect_rolls_optimum over generated orders and prints its markdown
# table (optional; minutes). BENCH_OPTIONS are the driver's: --quick, --class NAME,
# --time-limit S, --orders N; for example `make bench BENCH_OPTIONS=--quick`.
.PHONY: bench
bench:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES)
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls_bench
	@"$(BUILD)/bench/perfect_rolls_bench" $(BENCH_OPTIONS)

# The server under load and bad requests (docs/serve.md, "Under load"; a few minutes): 200
# clients at once, 10,000 malformed requests, an order past the memory limit and one to its time
# limit. BENCH_SERVE_OPTIONS are the script's: --quick, --clients N, --rounds N, --malformed N;
# ASAN=1 sends the bad requests to the AddressSanitizer build (the preset sanitize, in
# build-sanitize).
.PHONY: bench-serve
bench-serve:
	@cd "$(ROOT)" && $(ENSURE_SOME) $(RUN_PACKAGES) python3
	@cd "$(ROOT)" && $(BUILD_TREE) default "$(BUILD)" OFF perfect_rolls_optimum
	@cd "$(ROOT)" && $(if $(filter 1,$(ASAN)),$(BUILD_TREE) sanitize "$(ROOT)/build-sanitize" OFF \
		perfect_rolls_optimum &&) python3 bench/serve_load.py "$(BUILD)/perfect_rolls_optimum" \
		$(if $(filter 1,$(ASAN)),--asan "$(ROOT)/build-sanitize/perfect_rolls_optimum") \
		$(BENCH_SERVE_OPTIONS)
