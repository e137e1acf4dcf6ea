#!/usr/bin/env bash
# Load test of the two web extensions through kwhttpd with wrk, in one run: the greeting
# ("/GreetingSite", on keep-alive connections and with a new connection per request), the
# magazine table ("/MagazineSite/TablaRevistas", 20 rows from SQLite), the personal page
# ("/MagazineSite/PaginaPersonal", a locked counter update per visit), and nginx answering the
# greeting's bytes as a static reply, the yardstick, the same two ways.
#
#   magazinesite/bench/wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS] [WRK_THREADS]
#
# BUILD_DIR defaults to build-release, configured and built here (Release, no sanitizers) when
# the programs are not there yet. Needs wrk; nginx is optional (apt-get install wrk nginx-light).
# The servers run on the CPUs in KW_BENCH_SERVER_CPUS (default 0-3) and wrk on those in
# KW_BENCH_CLIENT_CPUS (default 4-7), so that both servers get the same share of the machine.
# Afterwards the counter file must hold exactly one more than the visits wrk made.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/bench_nginx.sh

build=${1:-build-release}
connections=${2:-64}
seconds=${3:-10}
wrk_threads=${4:-4}
server_cpus=${KW_BENCH_SERVER_CPUS:-0-3}
client_cpus=${KW_BENCH_CLIENT_CPUS:-4-7}

if [ ! -x "$build/bin/kwhttpd" ] || [ ! -f "$build/bin/MagazineSite.so" ] || [ ! -f "$build/bin/GreetingSite.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kwhttpd MagazineSite GreetingSite >/dev/null
fi
command -v wrk >/dev/null || { echo "wrk.sh: wrk is not installed (apt-get install wrk)" >&2; exit 1; }
server_run=(taskset -c "$server_cpus")
client_run=(taskset -c "$client_cpus")
"${server_run[@]}" true 2>/dev/null || server_run=()
"${client_run[@]}" true 2>/dev/null || client_run=()
server_cpu_count=$(${server_run[@]+"${server_run[@]}"} nproc)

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
(cd "$work" && KW_ALIAS_MIBASE="$work/mibase.sqlite" exec ${server_run[@]+"${server_run[@]}"} "$OLDPWD/$build/bin/kwhttpd" --listen 127.0.0.1:0 \
  --mount "/MagazineSite=$OLDPWD/$build/bin/MagazineSite.so" \
  --mount "/GreetingSite=$OLDPWD/$build/bin/GreetingSite.so" >"$work/out" 2>"$work/err") &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^kwhttpd: listening on //p' "$work/out")
[ -n "$url" ] || { cat "$work/err" >&2; exit 1; }

summary=()
measure() {  # name url [wrk options...]
  local name=$1 target=$2
  shift 2
  curl -fsS "$target" >/dev/null
  echo "== $name: $target $* ($connections connections, ${seconds}s, $wrk_threads wrk threads; servers on CPUs $server_cpus, wrk on $client_cpus; load $(cut -d' ' -f1-3 /proc/loadavg))"
  ${client_run[@]+"${client_run[@]}"} wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency "$@" "$target" | tee "$work/wrk.txt"
  local rps p99 errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
  errors=$(awk '/Non-2xx|Socket errors/ {printf "%s ", $0}' "$work/wrk.txt")
  summary+=("$name $rps $p99 ${errors:+!}")
}

# Each page is measured right after nginx and compared with that run, so that a machine whose
# load drifts during the run compares like with like.
nginx=
if command -v nginx >/dev/null; then
  NGINX_WORKERS=$server_cpu_count NGINX_PREFIX="${server_run[*]}" \
    start_nginx_static "$work" text/html "Hola desde este servidor simple"
  nginx="http://127.0.0.1:$nginx_port/GreetingSite"
fi
[ -n "$nginx" ] && measure nginx "$nginx"
measure greeting "$url/GreetingSite"
[ -n "$nginx" ] && measure nginx-close "$nginx" -H "Connection: close"
measure greeting-close "$url/GreetingSite" -H "Connection: close"
[ -n "$nginx" ] && measure nginx "$nginx"
measure tabla "$url/MagazineSite/TablaRevistas"
before=$(curl -fsS "$url/MagazineSite/PaginaPersonal" | LC_ALL=C sed -n 's/.*visitada \(-*[0-9]*\) veces.*/\1/p')
[ -n "$nginx" ] && measure nginx "$nginx"
measure personal "$url/MagazineSite/PaginaPersonal"
visits=$(awk '/requests in/ {print $1}' "$work/wrk.txt")
after=$(od -An -t d4 "$work/NumeroVisitas.DAT" | tr -d ' ')

echo
echo "== summary (requests/s, p99 latency, share of the nginx run just before; ! marks errors or non-2xx answers)"
ref=
for line in "${summary[@]}"; do
  set -- $line
  case $1 in nginx*) ref=$2 ;; esac
  if [ -n "$ref" ]; then
    printf '%-15s %12s req/s  p99 %-9s %5.1f %% %s\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$ref" 'BEGIN {print 100 * a / b}')" "${4:-}"
  else
    printf '%-15s %12s req/s  p99 %-9s %s\n' "$1" "$2" "$3" "${4:-}"
  fi
done
# wrk counts only the answers it read; a visit answered as the run ended may be missing there.
echo "personal page: counter $before before, $after after, $visits visits counted by wrk (lost: $(( before + 1 + visits - after < 0 ? 0 : before + 1 + visits - after )))"
