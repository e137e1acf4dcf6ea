#!/usr/bin/env bash
# Builds the request parser's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time over the seed corpus here and the
# corpus it grew before. A crash or a broken invariant stops it with exit status 1 and leaves
# the input as crash-* in the build folder.
#
#   hosts/webhost/fuzz/run.sh [BUILD_DIR] [SECONDS]     (make fuzz; .ci/run gives 30 s)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build-fuzz}
seconds=${2:-60}
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
mkdir -p "$build/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Ihosts/webhost -Iplatform \
  hosts/webhost/fuzz/RequestParserFuzz.cpp hosts/webhost/HttpParser.cpp hosts/webhost/HttpTarget.cpp \
  platform/rtl/SysUtils.cpp platform/rtl/AnsiString.cpp -o "$build/request_parser_fuzz"
cd "$build"
status=0
./request_parser_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  corpus ../hosts/webhost/fuzz/corpus >fuzz.log 2>&1 || status=$?
grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Test unit written|^Done" fuzz.log || true
exit "$status"
