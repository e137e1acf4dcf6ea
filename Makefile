# Two commands for a newcomer: `make test` builds everything with the sanitizers and runs every
# test through CTest; `make run` builds and starts the main job (see README).
#
# `make test` uses the sanitizer Debug tree in $(BUILD); `make run`, `make test-release` and
# `make bench` use a Release tree of their own in $(RELEASE), so the main job shows the real
# speed. `make run` installs and builds only what the web host and its sites need (the same
# tree, configured for just those targets); `.ci/run` runs both suites.
BUILD   ?= build
RELEASE ?= build-release
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test release release-web test-release run bench fuzz fuzz-http fuzz-media showcase-png clean format check-format tidy

all: build

deps:
	@bash scripts/deps.sh test

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The Release tree: no sanitizers, optimised; everything, tests and benchmarks included.
release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF \
	  -DKW_WEB_ONLY=OFF -DKW_TESTS=ON -DKW_BENCHMARKS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# The same Release tree with only the web host and its two sites: what `make run` serves.
release-web:
	@bash scripts/deps.sh run
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_SANITIZE=OFF \
	  -DKW_WEB_ONLY=ON -DKW_TESTS=OFF -DKW_BENCHMARKS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

test-release: release
	@cd $(RELEASE) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: release-web
	@bash scripts/run.sh $(RELEASE)

bench: release
	@bash scripts/deps.sh bench
	@for b in $(RELEASE)/bench/*; do [ -x "$$b" ] && "$$b"; done

# The fuzz runs: the request parser's libFuzzer target (clang) for FUZZ_SECONDS, and damaged
# media files (cut, bytes flipped) against the media control interface, FUZZ_CASES cases each in
# a child process, whose crashing or hanging inputs are kept in $(BUILD)/fuzz.
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CASES ?= 3000
FUZZ_SEED  ?= 1
fuzz: fuzz-http fuzz-media
fuzz-http: deps
	@bash hosts/webhost/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)
fuzz-media: build
	@mkdir -p $(BUILD)/fuzz && $(BUILD)/tests/mci_fuzz --cases $(FUZZ_CASES) --seed $(FUZZ_SEED) --keep $(BUILD)/fuzz

# The tree's habits: one format (.clang-format) and the static checks (.clang-tidy, over the
# sanitizer tree's compilation database). `.ci/run` runs both checks.
format:
	@bash scripts/format.sh
check-format: deps
	@bash scripts/format.sh --check
tidy: build
	@bash scripts/tidy.sh $(BUILD) $(JOBS)

# The README's picture of kwshowcase, made on the headless display by an input script, with no
# ActiveX server registered.
showcase-png: build
	@KW_REGISTRY=$(BUILD)/showcase-png.reg KW_DISPLAY=headless KW_AUDIO=null KW_INPUT=docs/kwshowcase.input $(BUILD)/bin/kwshowcase docs/kwshowcase.input
	@KW_DISPLAY=headless KW_AUDIO=null KW_INPUT=docs/kwshowcase-standard.input $(BUILD)/bin/kwshowcase --standard

clean:
	@rm -rf $(BUILD) $(RELEASE)
