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
  hello_form)
    [[ $(run $'click 60 60\nkey Space\nclose') == "Saludos: 2" ]] || fail "after a click and Space: $(run $'click 60 60\nkey Space\nclose')"
    # Without the form file the program says which file it could not open.
    if "$program" "$tmp/none.dfm" 2>"$tmp/err"; then fail "a missing form file was accepted"; fi
    grep -q "cannot open $tmp/none.dfm" "$tmp/err" || fail "missing form file: $(cat "$tmp/err")"
    # A form file naming a class nobody registered: the reader says what makes it known.
    sed 's/TOdometro/TOdometroDeOtro/' "$(dirname "$program")/hello_form.dfm" >"$tmp/otro.dfm"
    if "$program" "$tmp/otro.dfm" 2>"$tmp/err"; then fail "an unregistered class was accepted"; fi
    grep -q "Class TOdometroDeOtro not found (register it before reading: RegisterClass" "$tmp/err" ||
      fail "unregistered class: $(cat "$tmp/err")"
    ;;
  odometer_timer)
    out=$(run $'wait 1050\nclose')
    ((out >= 9 && out <= 11)) || fail "after 1.05 s the odometer shows $out"
    ;;
  player)
    # A short silent WAV file, played to its end.
    python3 - "$tmp/silencio.wav" <<'PY'
import struct, sys
rate, frames = 8000, 800  # 0.1 s
data = b"\0\0" * frames
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
open(sys.argv[1], "wb").write(header + b"data" + struct.pack("<I", len(data)) + data)
PY
    [[ $(run $'wait 600\nclose' "$tmp/silencio.wav") == "terminado" ]] || fail "the sound did not play to its end: $(cat "$tmp/err")"
    # Left to choose its sound device on a machine without one, it takes the null device quietly.
    printf 'wait 300\nclose\n' >"$tmp/script"
    env -u KW_AUDIO KW_DISPLAY=headless KW_MSGBOX= KW_INPUT="$tmp/script" "$program" "$tmp/silencio.wav" >/dev/null 2>"$tmp/err"
    if grep -q "ALSA lib" "$tmp/err"; then fail "the sound probe was not quiet: $(head -3 "$tmp/err")"; fi
    # Without a script the message box writes its text on standard error and answers at once.
    env KW_DISPLAY=headless KW_AUDIO=null KW_MSGBOX= KW_INPUT= "$program" "$tmp/none.wav" 2>"$tmp/err" >/dev/null
    [[ -s $tmp/err ]] || fail "a missing file was not reported"
    ;;
  estadistica_cliente | estadistica_cliente.py)
    export KW_REGISTRY=$tmp/registry.reg
    if [[ $example == *.py ]]; then
      "$KW_TEST_BIN_DIR/kwregsvr" "$KW_TEST_BIN_DIR/TallyDispatch.so" >/dev/null
      export PYTHONPATH=$KW_TEST_PYTHONPATH
      if [[ $KW_TEST_SANITIZED == 1 ]]; then
        export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" ASAN_OPTIONS=detect_leaks=0
      fi
      [[ $(python3 "$program" 4 6) == "media 5" ]] || fail "4 6: $(python3 "$program" 4 6 2>&1)"
      if python3 "$program" 2>"$tmp/err"; then fail "the mean of nothing was accepted"; fi
      grep -q "TallyDispatch" "$tmp/err" || fail "no server error: $(cat "$tmp/err")"
    else
      if "$program" 4 2>"$tmp/err"; then fail "an unregistered server was reached"; fi
      grep -qi "regist\|clase" "$tmp/err" || fail "unregistered: $(cat "$tmp/err")"
      "$KW_TEST_BIN_DIR/kwregsvr" "$KW_TEST_BIN_DIR/TallyHost.so" >/dev/null
      [[ $("$program" 4 9 -1) == "maximo 9, minimo -1, media 4" ]] || fail "4 9 -1: $("$program" 4 9 -1 2>&1)"
    fi
    ;;
  *) fail "unknown example" ;;
esac
echo "$example: as expected"
