#!/usr/bin/env bash
# Runs the static checks of .clang-tidy over every source of the tree that BUILD's compilation
# database lists (generated sources excepted). The build must have run, since the checks read
# the generated headers (type libraries, the RPC schema). Fails on any finding.
#
#   scripts/tidy.sh [BUILD] [JOBS]     default: build, one job per processor
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
jobs=${2:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "tidy: $build/compile_commands.json is missing; build first" >&2; exit 2; }
dirs='platform|hosts|widgetkit|lockprompt|estadistica|tallyhost|tallydispatch|discpushhost|clockpane|folderwarden|magazinesite|greetingsite|testing|docs'
# The database holds the compiler's own options; the checker's compiler does not know some of them.
run-clang-tidy -quiet -p "$build" -j "$jobs" -extra-arg=-Wno-unknown-warning-option \
  "^$root/($dirs)/" > "$build/tidy.log" 2>&1 || status=$?
if [ "${status:-0}" -ne 0 ]; then
  grep -E "(error|warning):" "$build/tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "tidy: findings above (whole output in $build/tidy.log)" >&2
  exit 1
fi
echo "tidy: no findings"
