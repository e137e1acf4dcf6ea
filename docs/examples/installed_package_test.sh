#!/bin/bash
# Installs the build tree into a temporary prefix and uses it as an outsider would: the
# README's examples built with find_package(Kestrelworks) (the file probe, and the password
# prompt driven by input scripts) and with pkg-config, then a COM server copied out of the
# installed lib folder, registered and activated by the installed hosts.
#
# usage: installed_package_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$1 src=$2 cxx=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
unset LD_LIBRARY_PATH

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_example_output() {
  local out
  out=$("$1" "$src/README.md")
  [[ $out =~ ^"more than 1024 bytes"$'\n'[0-9]+" bytes"$ ]] || fail "$1 printed: $out"
}

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -f $prefix/lib/cmake/Kestrelworks/KestrelworksConfig.cmake ]] || fail "no KestrelworksConfig.cmake"

# find_package(Kestrelworks)
cmake -S "$src/docs/examples/installed" -B "$tmp/app" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/app" >/dev/null
expect_example_output "$tmp/app/tamano_example"

# The password prompt from the outside project, linked with Kestrelworks::LockPrompt and
# answered by input scripts.
"$src/docs/examples/pide_clave_test.sh" "$tmp/app/pide_clave" >/dev/null

# The examples a newcomer copies, built against the installed tree and driven by input scripts.
for example in hello_window hello_form odometer_timer; do
  "$src/docs/examples/examples_test.sh" "$example" "$tmp/app/$example" >/dev/null
done

# kwcom from the installed site-packages finds the installed runtime by itself, and the same
# package installed by pip from the source tree needs only KW_COM_LIBRARY; without any runtime
# it says which setting names it.
site=$(echo "$prefix"/lib/python3*/site-packages)
[[ -f $site/kwcom/__init__.py ]] || fail "kwcom is not installed into the prefix's site-packages"
if grep -q libasan "$prefix/lib/libkwcom.so"; then
  export LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" ASAN_OPTIONS=detect_leaks=0
fi
(cd "$tmp" && env -u KW_COM_LIBRARY PYTHONPATH="$site" python3 -c 'import kwcom; assert kwcom.__file__.startswith("'"$site"'")') ||
  fail "the installed kwcom does not load"
python3 -m venv "$tmp/venv"
"$tmp/venv/bin/pip" install -q "$src/python" || fail "pip install of the source tree's kwcom"
(cd "$tmp" && KW_COM_LIBRARY="$prefix/lib/libkwcom.so" "$tmp/venv/bin/python" -c 'import kwcom') ||
  fail "kwcom installed by pip does not load"
msg=$(cd "$tmp" && KW_COM_LIBRARY="$tmp/none.so" "$tmp/venv/bin/python" -c 'import kwcom' 2>&1) && fail "a missing runtime was accepted"
grep -q "ImportError.*KW_COM_LIBRARY" <<<"$msg" || fail "a missing runtime: $msg"
unset LD_PRELOAD ASAN_OPTIONS

# pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir kestrelworks-WidgetKit)
# shellcheck disable=SC2046
"$cxx" "$src/docs/examples/tamano_example.cpp" $(pkg-config --cflags --libs kestrelworks-WidgetKit) \
  -Wl,-rpath,"$libdir" -o "$tmp/tamano_pc"
expect_example_output "$tmp/tamano_pc"

# A COM server copied out of the installed lib folder still finds the platform libraries, and
# none of them comes from the build tree.
mkdir -p "$prefix/servers" "$tmp/root" "$tmp/work/a"
cp "$prefix/lib/FolderWarden.so" "$prefix/servers/"
if ldd "$prefix/servers/FolderWarden.so" | grep -E "not found|$build" >&2; then fail "libraries not found in the prefix"; fi
export KW_REGISTRY=$tmp/registry.reg KW_DRIVE_ROOT=$tmp/root KW_MSGBOX=
"$prefix/bin/kwregsvr" "$prefix/servers/FolderWarden.so" >/dev/null
"$prefix/bin/kwshell" hooks add FolderWarden '{2935C520-9DEF-11D2-8289-0000B0DF8189}'
(cd "$tmp/work" && "$prefix/bin/kwshell" rename a b 2>"$tmp/err") || fail "kwshell: $(cat "$tmp/err")"
[[ -d $tmp/work/b ]] || fail "the folder was not renamed"
grep -q "Vi a intentalo" "$tmp/err" || fail "no message box: $(cat "$tmp/err")"
log=$(<"$tmp/root/Datos.roc")
[[ $log =~ ^[0-9:]+$'\r\n'"$tmp/work/a"$'\r\n'"$tmp/work/b"$'\r\n4\r'$ ]] || fail "log: $(od -c "$tmp/root/Datos.roc" | head)"
echo "installed package: find_package, pkg-config and an installed COM server all work"
