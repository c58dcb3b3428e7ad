# Quick start: `make run` runs the program, `make test` runs every test. Each first installs the
# Debian packages it needs, then configures and builds. Build progress goes to standard error,
# so `make run > report.txt` holds the program's output alone.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps clean

run: build
	@./build/perfect_rolls

test: build
	@ctest --preset default --parallel $(JOBS)

build: deps
	@cmake --preset default >&2
	@cmake --build --preset default --parallel $(JOBS) >&2

deps:
	@./scripts/ensure-deps.sh

clean:
	@rm -rf build build-sanitize build-clang
