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

.PHONY: all deps configure build test release release-web test-release run bench fuzz fuzz-parsers fuzz-http fuzz-media test-tsan showcase-png clean format check-format tidy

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

# The fuzz runs: every parser's libFuzzer target (clang; scripts/fuzz.sh) for FUZZ_SECONDS
# each, FUZZ_JOBS at once, in the tree $(FUZZ) (FUZZ_TARGETS names some of them, blank-separated;
# fuzz-http runs the request parser's alone), and damaged media files (cut, bytes flipped)
# against the media control interface, FUZZ_CASES cases each in a child process, whose crashing
# or hanging inputs are kept in $(BUILD)/fuzz.
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
FUZZ_TARGETS ?=
FUZZ_CASES ?= 3000
FUZZ_SEED  ?= 1
fuzz: fuzz-parsers fuzz-media
fuzz-parsers: deps
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)
fuzz-http: deps
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" bash scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) request_parser_fuzz
fuzz-media: build
	@mkdir -p $(BUILD)/fuzz && $(BUILD)/tests/mci_fuzz --cases $(FUZZ_CASES) --seed $(FUZZ_SEED) --keep $(BUILD)/fuzz

# The ThreadSanitizer tree: the test programs whose code runs on several threads (the message
# queue across threads, the media scheduler, the web host's workers, the registry's watcher),
# built with -fsanitize=thread in $(TSAN) and run through CTest, with the suppressions in
# testing/tsan.supp. TSAN_SKIP names the cases that measure time or memory, which the
# sanitizer's own slowness and shadow memory upset. Remote activation (comd_test) can be added
# to TSAN_TESTS, but Cap'n Proto hands results between its threads through futexes the
# sanitizer cannot see, and the reports that follow name no stack to suppress.
TSAN ?= build-tsan
TSAN_TESTS ?= win_test mci_test mci_window_test webhost_test kwhttpd_test com_test
TSAN_SKIP ?= KwhttpdTest.ASlowReaderOfALargePageHoldsUpNobody|KwhttpdTest.ResidentMemoryReturnsAfterALoadOfLargePages
empty :=
space := $(empty) $(empty)
test-tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=OFF -DKW_TSAN=ON \
	  -DKW_BENCHMARKS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TESTS)
	@cd $(TSAN) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/testing/tsan.supp $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -L '^($(subst $(space),|,$(strip $(TSAN_TESTS))))$$' \
	  -E '^($(TSAN_SKIP))$$'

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
	@rm -rf $(BUILD) $(RELEASE) $(FUZZ) $(TSAN)
