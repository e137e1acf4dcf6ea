#!/usr/bin/env bash
# Load test of the magazine site on PostgreSQL with wrk, in one run:
#   1. "/MagazineSite/TablaRevistas" through one kwhttpd on the SQLite sample file, then on the
#      same rows in a throw-away PostgreSQL server (scripts/pgtest.py);
#   2. the same page through nginx (deploy/nginx/kestrelworks.conf) in front of 1, 2 and 4
#      kwhttpd, on that server and on the SQLite file, each kwhttpd pinned to
#      CPUS_PER_INSTANCE cores of its own and running THREADS workers (and as many pooled
#      database connections), as requests per second
#      and as ratios to one instance. wrk, nginx and the database server share the other cores.
#
#   magazinesite/bench/pg_wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS] [CPUS_PER_INSTANCE] [THREADS] [REPEAT]
#
# Each figure is the best of REPEAT runs (3), which keeps the noise of a shared machine down.
#
# BUILD_DIR defaults to build-release, configured and built here (Release, no sanitizers) when
# the programs are not there yet. Needs wrk, nginx and the PostgreSQL server programs
# (apt-get install wrk nginx-light postgresql); uses loopback addresses only.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build-release}
connections=${2:-64}
seconds=${3:-10}
per=${4:-2}
threads=${5:-8}
repeat=${6:-3}
path=/MagazineSite/TablaRevistas

if [ ! -x "$build/bin/kwhttpd" ] || [ ! -f "$build/bin/MagazineSite.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kwhttpd MagazineSite >/dev/null
fi
for tool in wrk nginx taskset; do
  command -v $tool >/dev/null || { echo "pg_wrk.sh: $tool is not installed" >&2; exit 1; }
done
cores=$(nproc)
[ $((4 * per + 2)) -le "$cores" ] || { echo "pg_wrk.sh: 4 instances of $per cores need more than $cores cores" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
pg_folder=
nginx_pid=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [ -n "$pg_folder" ] && python3 scripts/pgtest.py stop "$pg_folder"
  rm -rf "$work"
}
trap cleanup EXIT

read -r pg_folder pg_port < <(python3 scripts/pgtest.py start)
psql -X -q -d "postgresql://kw@127.0.0.1:$pg_port/postgres" -c "CREATE DATABASE revistas"
uri="postgresql://kw@127.0.0.1:$pg_port/revistas"
magazinesite/sample/load_mibase_pg.sh "$uri"
sqlite3 "$work/mibase.sqlite" < magazinesite/sample/create_mibase.sql >/dev/null

# start_site ALIAS CPUS [THREADS]: one kwhttpd in $work, pinned to CPUS; sets site_url.
start_site() {
  local n=${#pids[@]}
  (cd "$work" && KW_ALIAS_MIBASE="$1" KW_DB_POOL_SIZE="${3:-8}" exec taskset -c "$2" "$OLDPWD/$build/bin/kwhttpd" --listen 127.0.0.1:0 \
    --threads "${3:-0}" \
    --mount "/MagazineSite=$OLDPWD/$build/bin/MagazineSite.so" >"$work/out$n" 2>"$work/err$n") &
  pids+=($!)
  for _ in $(seq 400); do grep -q listening "$work/out$n" 2>/dev/null && break; sleep 0.05; done
  site_url=$(sed -n 's/^kwhttpd: listening on //p' "$work/out$n")
  [ -n "$site_url" ] || { echo "pg_wrk.sh: kwhttpd did not start" >&2; cat "$work/err$n" >&2; exit 1; }
}
stop_sites() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  pids=()
}
# The cores left to wrk, nginx and the database server.
rest="$((4 * per))-$((cores - 1))"

measure() {  # name url -> the best requests/s of $repeat runs
  curl -fsS "$2" >/dev/null
  local best=0 rps p99 bestp99= i
  for i in $(seq "$repeat"); do
    taskset -c "$rest" wrk -t 4 -c "$connections" -d "${seconds}s" --latency "$2" >"$work/wrk.txt"
    rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    if awk -v a="$rps" -v b="$best" 'BEGIN {exit !(a > b)}'; then best=$rps; bestp99=$p99; fi
  done
  printf '%-22s %12s req/s  p99 %s\n' "$1" "$best" "$bestp99" >&2
  echo "$best"
}

echo "== $path, $connections connections, ${seconds}s, $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
echo "-- one kwhttpd (cores 0-$((4 * per - 1)))" >&2
start_site "$work/mibase.sqlite" "0-$((4 * per - 1))"
sqlite_rps=$(measure "sqlite" "$site_url$path")
stop_sites
start_site "$uri" "0-$((4 * per - 1))"
pg_rps=$(measure "postgresql" "$site_url$path")
stop_sites

declare -A scaled
for engine in postgresql sqlite; do
  alias=$uri
  [ $engine = sqlite ] && alias=$work/mibase.sqlite
  echo "-- N kwhttpd behind nginx on $engine, $per cores and $threads threads each" >&2
  for n in 1 2 4; do
    ports=()
    for i in $(seq 0 $((n - 1))); do
      start_site "$alias" "$((i * per))-$((i * per + per - 1))" "$threads"
      ports+=("${site_url##*:}")
    done
    nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    python3 scripts/balancer.py "$work/nginx" "$nginx_port" "${ports[@]}"
    sed -i 's/^worker_processes .*/worker_processes 4;/' "$work/nginx/nginx.conf"
    taskset -c "$rest" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    nginx_pid=$!
    sleep 0.5
    scaled[$engine$n]=$(measure "nginx + $n kwhttpd" "http://127.0.0.1:$nginx_port$path")
    kill -QUIT "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=
    stop_sites
  done
done

echo
echo "== summary"
awk -v s="$sqlite_rps" -v p="$pg_rps" 'BEGIN {printf "one kwhttpd: postgresql %.0f req/s, sqlite %.0f req/s (postgresql/sqlite %.2f)\n", p, s, p / s}'
for engine in postgresql sqlite; do
  for n in 1 2 4; do
    awk -v e="$engine" -v n="$n" -v r="${scaled[$engine$n]}" -v b="${scaled[${engine}1]}" \
      'BEGIN {printf "%-10s nginx + %d kwhttpd: %6.0f req/s, %.2fx one instance\n", e, n, r, r / b}'
  done
done
