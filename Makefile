# Two commands for a newcomer: `make test` builds everything with the sanitizers and runs every
# test through CTest; `make run` builds and starts the main job (see README).
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench showcase-png clean

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@bash scripts/run.sh $(BUILD)

# Benchmarks measure a Release build without sanitizers, in a tree of their own.
bench: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/*; do [ -x "$$b" ] && "$$b"; done

# The README's picture of kwshowcase, made on the headless display by an input script.
showcase-png: build
	@KW_DISPLAY=headless KW_AUDIO=null KW_INPUT=docs/kwshowcase.input $(BUILD)/bin/kwshowcase README.md

clean:
	@rm -rf $(BUILD) build-release
