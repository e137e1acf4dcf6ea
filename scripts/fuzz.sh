#!/usr/bin/env bash
# Builds the parsers' libFuzzer targets in one tree with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, JOBS at once, over its seed
# corpus (inputs kept beside its sources, and the files of the tests) and the corpus it grew
# before in BUILD_DIR/fuzz/corpus/NAME. A crash, a leak, a hang or a broken invariant fails the
# run (exit status 1) and leaves the input in BUILD_DIR/fuzz/crashes/NAME/ until the next run.
#
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS] [TARGET…]   (make fuzz; .ci/run gives 30 s)
#
# CMAKE_FLAGS in the environment are passed to cmake (a compiler cache, say); FUZZ_BUILD_JOBS
# bounds the build (default JOBS). FUZZ_KEEP_GOING=1 runs each target in libFuzzer's fork mode,
# which keeps fuzzing after a crash and keeps every crashing input (long runs); the run still
# fails when there was one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
only=("$@")

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
# shellcheck disable=SC2086  # CMAKE_FLAGS is a list of flags
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DKW_FUZZ=ON -DKW_SANITIZE=OFF -DKW_TESTS=OFF -DKW_BENCHMARKS=OFF ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$jobs}" --target fuzzers

out=$build/fuzz
mkdir -p "$out/corpus" "$out/crashes"
# One target: NAME MAX_LEN SEED_DIR…; its log in fuzz/NAME.log, its exit status in NAME.status.
run_one() {
  local name=$1 maxLen=$2
  shift 2
  rm -rf "$out/crashes/$name"  # the last run's finds
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  local status=0 keepGoing=()
  if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
    keepGoing=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 ./"$name" -max_total_time="$seconds" -max_len="$maxLen" \
    -timeout=30 -print_final_stats=1 -artifact_prefix="crashes/$name/" "${keepGoing[@]}" "corpus/$name" "$@" \
    >"$name.log" 2>&1) || status=$?
  echo "$status" >"$out/$name.status"
}

names=()
while read -r name maxLen seeds; do
  [ -n "$name" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  names+=("$name")
  rm -f "$out/$name.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  # shellcheck disable=SC2086  # the seed folders, blank-separated
  run_one "$name" "$maxLen" $seeds &
done <"$out/targets.txt"
wait

failed=0
for name in "${names[@]}"; do
  log=$out/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  status=$(cat "$out/$name.status" 2>/dev/null || echo 1)
  if [ -z "$rate" ]; then  # fork mode: the last progress line's figures
    rate=$(grep -o 'exec/s:\? [0-9]*' "$log" | tail -1 | sed 's/.* //')
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -1)
  fi
  found=$(find "$out/crashes/$name" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
  if [ "$found" -gt 0 ] && [ "$status" = 0 ]; then status="0, $found inputs kept"; fi
  if [ "$status" = 0 ]; then
    printf 'fuzz: %-22s %10s runs, %7s/s, corpus %s\n' "$name" "${runs:-?}" "${rate:-?}" \
      "$(find "$out/corpus/$name" -type f | wc -l)"
  else
    failed=1
    printf 'fuzz: %-22s FAILED (exit %s), see %s\n' "$name" "$status" "$log"
    grep -E "^==[0-9]+==ERROR|^SUMMARY|Test unit written|^(the|a|encoding)" "$log" | head -8 | sed 's/^/  /'
  fi
done
exit "$failed"
