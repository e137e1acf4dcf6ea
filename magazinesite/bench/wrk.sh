#!/usr/bin/env bash
# Load test of the two web extensions through kwhttpd with wrk, in one run: the greeting
# ("/GreetingSite"), the magazine table ("/MagazineSite/TablaRevistas", 20 rows from SQLite),
# the personal page ("/MagazineSite/PaginaPersonal", a locked counter-file update per visit),
# and nginx answering the greeting's bytes as a static reply, the upper bound.
#
#   magazinesite/bench/wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS] [WRK_THREADS]
#
# BUILD_DIR defaults to build-release, configured and built here (Release, no sanitizers) when
# the programs are not there yet. Needs wrk; nginx is optional (apt-get install wrk nginx-light).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/bench_nginx.sh

build=${1:-build-release}
connections=${2:-64}
seconds=${3:-10}
wrk_threads=${4:-4}

if [ ! -x "$build/bin/kwhttpd" ] || [ ! -f "$build/bin/MagazineSite.so" ] || [ ! -f "$build/bin/GreetingSite.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kwhttpd MagazineSite GreetingSite >/dev/null
fi
command -v wrk >/dev/null || { echo "wrk.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sqlite3 "$work/mibase.sqlite" < magazinesite/sample/create_mibase.sql >/dev/null
(cd "$work" && KW_ALIAS_MIBASE="$work/mibase.sqlite" exec "$OLDPWD/$build/bin/kwhttpd" --listen 127.0.0.1:0 \
  --mount "/MagazineSite=$OLDPWD/$build/bin/MagazineSite.so" \
  --mount "/GreetingSite=$OLDPWD/$build/bin/GreetingSite.so" >"$work/out" 2>"$work/err") &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^kwhttpd: listening on //p' "$work/out")
[ -n "$url" ] || { cat "$work/err" >&2; exit 1; }

summary=()
measure() {  # name url
  curl -fsS "$2" >/dev/null
  echo "== $1: $2 ($connections connections, ${seconds}s, $wrk_threads wrk threads, $(nproc) cores)"
  wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency "$2" | tee "$work/wrk.txt"
  local rps p99
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
  summary+=("$1 $rps $p99")
}

if command -v nginx >/dev/null; then
  start_nginx_static "$work" text/html "Hola desde este servidor simple"
  measure nginx "http://127.0.0.1:$nginx_port/GreetingSite"
fi
measure greeting "$url/GreetingSite"
measure tabla "$url/MagazineSite/TablaRevistas"
measure personal "$url/MagazineSite/PaginaPersonal"

echo
echo "== summary (requests/s, p99 latency, share of nginx)"
base=$(printf '%s\n' "${summary[@]}" | awk '$1 == "nginx" {print $2}')
for line in "${summary[@]}"; do
  set -- $line
  if [ -n "$base" ]; then
    printf '%-9s %12s req/s  p99 %-9s %5.1f %%\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$base" 'BEGIN {print 100 * a / b}')"
  else
    printf '%-9s %12s req/s  p99 %s\n' "$1" "$2" "$3"
  fi
done
