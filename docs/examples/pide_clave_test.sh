#!/bin/bash
# Drives a program built from pide_clave.cpp with input scripts on the headless display: the
# key, a wrong key, a ninth character, Escape, Alt+C and closing the window, two prompts in a
# row, and a dump that shows stars only.
#
# usage: pide_clave_test.sh PROGRAM
set -euo pipefail
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
key=40917263

fail() { echo "FAIL: $*" >&2; exit 1; }
# expect SCRIPT OUTPUT [KEY]: the program, given the key (40917263 unless told) and the script,
# prints OUTPUT.
expect() {
  printf '%s\n' "$1" >"$tmp/script"
  local out given=${3:-$key}
  out=$(echo "$given" | env KW_DISPLAY=headless KW_AUDIO=null KW_MSGBOX= KW_INPUT="$tmp/script" "$program" 2>"$tmp/err") || true
  [[ $out == "$2" ]] || fail "script '$1' printed '$out' ($(cat "$tmp/err"))"
  if grep -qF "$given" "$tmp/err"; then fail "the key appeared on standard error"; fi
}

expect $'type 40917263\nkey Enter' "Acceso concedido"
expect $'type 409172631\nkey Enter' "Acceso concedido"
expect $'type 40917264\nkey Enter' "Clave incorrecta"
expect $'type 4091726\nkey Alt+V' "Clave incorrecta"
expect $'key Enter' "Clave incorrecta"
expect $'type 40917263\nkey Escape' "Cancelado"
expect $'type 40917263\nkey Alt+C' "Cancelado"
expect $'type 40917263\nclose' "Cancelado"
expect $'type 40917263\ndump\nkey Escape' $'TFAcceso "Acceso" (0,0)-(274,97) enabled visible\n  TButton "&Cancelar" (168,48)-(257,81) enabled visible cancel\n  TButton "&Vale" (168,8)-(257,41) enabled visible default\n  TEdit "********" (18,42)-(135,62) enabled visible focused\nCancelado'
# A key from standard input is UTF-8, typed in the script as UTF-8 too.
expect $'type señor12\nkey Enter' "Acceso concedido" "señor12"
expect $'type senor12\nkey Enter' "Clave incorrecta" "señor12"
# A key the field cannot take is refused before any dialog shows.
out=$(echo 409172631 | env KW_DISPLAY=headless KW_INPUT=/dev/null "$program" 2>"$tmp/err") && fail "a nine-character key ran"
[[ $? -eq 2 && -z $out ]] || fail "a nine-character key printed '$out'"
grep -q "La clave tiene 9 caracteres; el campo de acceso admite 8 como máximo" "$tmp/err" || fail "no reason: $(cat "$tmp/err")"
if grep -q 409172631 "$tmp/err"; then fail "the refused key appeared on standard error"; fi
echo "pide_clave: every answer as expected"
