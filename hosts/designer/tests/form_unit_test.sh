#!/bin/bash
# The C++ unit of a designed form, end to end, as a user makes one: a form with a button whose
# OnClick counts on an odometer; `kwdesign unit` writes the unit, the user fills in the handler;
# the form changes and `kwdesign unit` runs again, keeping what the user wrote; the unit is
# built against an installed Kestrelworks and run with an input script that clicks three times;
# and the unit of a form inherited from it, built and run the same way.
#
# usage: form_unit_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$1 src=$2 cxx=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset LD_LIBRARY_PATH
fail() { echo "FAIL: $*" >&2; exit 1; }
kwdesign() { "$build/bin/kwdesign" "$@" 2>"$tmp/err" || fail "kwdesign $*: $(cat "$tmp/err")"; }
has() { grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"; }

app=$tmp/app
mkdir -p "$app"
cp "$here/unit/Contador.dfm" "$tmp/Contador.dfm"
kwdesign unit --package "$build/bin/WidgetKit.so" "$tmp/Contador.dfm" -o "$app" >/dev/null
has "$app/Contador.h" "class TFContador : public vcl::TForm {"
has "$app/Contador.h" "  Odometro::TOdometro* Cuenta = nullptr;"
has "$app/Contador.h" "  void BSumaClick(classes::TObject* Sender);"
has "$app/Contador.cpp" '  p.Method("FormCreate", &TFContador::FormCreate);'
has "$app/Contador.cpp" "  classes::RegisterClass(Odometro::TOdometro::ClassInfo());"

# The user fills in the handler and adds a member of their own.
python3 - "$app" <<'PY'
import sys
app = sys.argv[1]
cpp = open(app + "/Contador.cpp").read()
stub = "void TFContador::BSumaClick(classes::TObject* /*Sender*/) {\n}"
assert stub in cpp, cpp
cpp = cpp.replace(stub, "void TFContador::BSumaClick(classes::TObject* /*Sender*/) {\n  Cuenta->SetValue(Cuenta->Value() + 1);\n  ++Clics;\n}")
open(app + "/Contador.cpp", "w").write(cpp)
h = open(app + "/Contador.h").read()
h = h.replace("  // kwdesign: end handlers\n", "  // kwdesign: end handlers\n\n  int Clics = 0;  // counted by hand\n")
open(app + "/Contador.h", "w").write(h)
PY

# The form changes: OnCreate goes, a label with a handler comes. The unit follows.
cp "$here/unit/Contador2.dfm" "$tmp/Contador.dfm"
cp "$app/Contador.cpp" "$tmp/before.cpp"
kwdesign unit --package "$build/bin/WidgetKit.so" "$tmp/Contador.dfm" -o "$app" >/dev/null
has "$app/Contador.cpp" "  Cuenta->SetValue(Cuenta->Value() + 1);"
has "$app/Contador.h" "  int Clics = 0;  // counted by hand"
has "$app/Contador.h" "  vcl::TLabel* Etiqueta = nullptr;"
has "$app/Contador.h" "  void FormCreate(classes::TObject* Sender);  // no longer named in the form"
has "$app/Contador.cpp" "// FormCreate is no longer named in the form; it is kept as it was written."
has "$app/Contador.cpp" "void TFContador::EtiquetaDblClick(classes::TObject* /*Sender*/) {"
# A run with nothing changed changes nothing.
cp "$app/Contador.h" "$tmp/again.h"
cp "$app/Contador.cpp" "$tmp/again.cpp"
kwdesign unit --package "$build/bin/WidgetKit.so" "$tmp/Contador.dfm" -o "$app" >/dev/null
cmp -s "$app/Contador.h" "$tmp/again.h" && cmp -s "$app/Contador.cpp" "$tmp/again.cpp" || fail "a second run changed the unit"

# What kwdesign cannot do it says, and writes nothing: a class of a package it was not given,
# a unit whose markers are gone.
mkdir -p "$tmp/none"
if "$build/bin/kwdesign" unit "$tmp/Contador.dfm" -o "$tmp/none" 2>"$tmp/err"; then fail "an unregistered class was accepted"; fi
grep -q "Class TOdometro not found" "$tmp/err" || fail "unregistered: $(cat "$tmp/err")"
[[ -z $(ls "$tmp/none") ]] || fail "a unit was written for a form it could not read"
sed '/kwdesign: end components/d' "$app/Contador.h" >"$tmp/none/Contador.h"
cp "$app/Contador.cpp" "$tmp/none/"
if "$build/bin/kwdesign" unit --package "$build/bin/WidgetKit.so" "$tmp/Contador.dfm" -o "$tmp/none" 2>"$tmp/err"; then
  fail "a unit without its markers was updated"
fi
grep -q 'the markers "// kwdesign: components" and "// kwdesign: end components" are gone' "$tmp/err" || fail "markers: $(cat "$tmp/err")"

# An inherited form beside its ancestor: the unit derives from the ancestor's class and declares
# only what the descendant adds.
cp "$here/unit/Doble.dfm" "$tmp/Doble.dfm"
kwdesign unit --package "$build/bin/WidgetKit.so" "$tmp/Doble.dfm" -o "$app" >/dev/null
has "$app/Doble.h" '#include "Contador.h"'
has "$app/Doble.h" "class TFDoble : public Contador::TFContador {"
has "$app/Doble.h" "  vcl::TButton* BResta = nullptr;"
has "$app/Doble.h" "  void BRestaClick(classes::TObject* Sender);"
has "$app/Doble.cpp" '  p.Field("BResta", &TFDoble::BResta);'
for inherited in "Cuenta = nullptr" "BSuma = nullptr" "BSumaClick" "Etiqueta"; do
  ! grep -qF -- "$inherited" "$app/Doble.h" || fail "Doble.h declares what TFContador has: $inherited"
done
python3 - "$app" <<'PY'
import sys
app = sys.argv[1]
cpp = open(app + "/Doble.cpp").read()
stub = "void TFDoble::BRestaClick(classes::TObject* /*Sender*/) {\n}"
assert stub in cpp, cpp
open(app + "/Doble.cpp", "w").write(cpp.replace(stub, "void TFDoble::BRestaClick(classes::TObject* /*Sender*/) {\n  Cuenta->SetValue(Cuenta->Value() - 1);\n}"))
PY
# Without its ancestor at hand a new unit cannot name the class it derives from.
mkdir -p "$tmp/alone"
cp "$here/unit/Doble.dfm" "$tmp/alone/"
if "$build/bin/kwdesign" unit --package "$build/bin/WidgetKit.so" "$tmp/alone/Doble.dfm" -o "$tmp/alone" 2>"$tmp/err"; then
  fail "an inherited form's unit was written without its ancestor"
fi
grep -q "its ancestor's form file is not found; name it with --ancestor" "$tmp/err" || fail "ancestor: $(cat "$tmp/err")"

cp "$here/unit/main.cpp" "$here/unit/main_doble.cpp" "$here/unit/CMakeLists.txt" "$app/"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$app" -B "$tmp/out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/log" 2>&1 ||
  fail "configure: $(cat "$tmp/log")"
cmake --build "$tmp/out" >"$tmp/log" 2>&1 || fail "build: $(cat "$tmp/log")"

printf 'click 50 28\nclick 50 28\nclick 50 28\nclose\n' >"$tmp/script"
out=$(env KW_DISPLAY=headless KW_AUDIO=null KW_MSGBOX= KW_INPUT="$tmp/script" "$tmp/out/contador" 2>"$tmp/err") ||
  fail "contador: exit $? ($(cat "$tmp/err"))"
[[ $out == "Cuenta: 3, clics: 3" ]] || fail "after three clicks: $out ($(cat "$tmp/err"))"
printf 'click 50 28\nclick 50 28\nclick 50 28\nclick 50 100\nclose\n' >"$tmp/script"
out=$(env KW_DISPLAY=headless KW_AUDIO=null KW_MSGBOX= KW_INPUT="$tmp/script" "$tmp/out/doble" 2>"$tmp/err") ||
  fail "doble: exit $? ($(cat "$tmp/err"))"
[[ $out == "Cuenta: 2, clics: 3" ]] || fail "three up, one down: $out ($(cat "$tmp/err"))"
echo "the form's unit: written, kept up to date, built against the installed package and run"
