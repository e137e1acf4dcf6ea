#!/bin/bash
# Runs the examples of docs/examples/ as a newcomer would, on the headless display driven by
# input scripts, and checks what a user sees (the window tree, the program's output).
#
# usage: examples_test.sh EXAMPLE PROGRAM [ARG…]
set -euo pipefail
example=$1 program=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $example: $*" >&2; exit 1; }
# run SCRIPT [ARG…]: the program's standard output with the input script SCRIPT.
run() {
  printf '%s\n' "$1" >"$tmp/script"
  shift
  env KW_DISPLAY=headless KW_AUDIO=null KW_MSGBOX= KW_INPUT="$tmp/script" "$program" "$@" 2>"$tmp/err" ||
    fail "exit $? ($(cat "$tmp/err"))"
}

case $example in
  hello_window)
    [[ $(run 'close') == "Nadie ha saludado" ]] || fail "closed at once: $(run 'close')"
    # Two clicks on the button and its accelerator, then the close box.
    out=$(run $'click 60 56\nclick 60 56\nkey Alt+S\nclose')
    [[ $out == "Saludos: 3" ]] || fail "after two clicks and Alt+S: $out"
    ;;
  *) fail "unknown example" ;;
esac
echo "$example: as expected"
