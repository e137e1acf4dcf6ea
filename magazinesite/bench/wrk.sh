#!/usr/bin/env bash
# Load test of the two web extensions through kwhttpd with wrk, each page beside nginx serving
# that page's own bytes from a file:
#   greeting, greeting-close  "/GreetingSite" on keep-alive connections, and a connection each
#   tabla                     "/MagazineSite/TablaRevistas", 20 rows of the sample database
#   personal                  "/MagazineSite/PaginaPersonal", a locked counter update per visit
#   lista-1000, lista-100000  "/MagazineSite/ListaRevistas" over 1 000 and 100 000 magazines,
#                             also beside a FastCGI responder behind nginx that builds the same
#                             bytes from the same file (bench/fcgi_lista.c)
#
#   magazinesite/bench/wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS] [WRK_THREADS] [ROUNDS]
#
# Every page is measured in ROUNDS (3) short rounds of SECONDS (3) each, alternating with its
# yardsticks (which goes first alternates too), so that a machine whose load drifts compares
# like with like; the summary gives the median and the range of the rounds: requests per
# second, the server's CPU time per request (user + system time of the serving processes, from
# /proc, over the requests wrk counted) and the page's share of its yardstick's requests per
# second, round by round. Before measuring, each yardstick's bytes are checked to be the page's.
# wrk waits up to 10 s for an answer, so that the 4.4 MB list queued behind 63 others counts.
#
# BUILD_DIR (absolute, or relative to the current directory) defaults to the source tree's
# build-release, configured and built here (Release, no sanitizers) when the programs are not
# there yet. Needs wrk, nginx, sqlite3, a C compiler and libfcgi (apt-get install wrk
# nginx-light sqlite3 libfcgi-dev). The servers run on the CPUs in KW_BENCH_SERVER_CPUS
# (default 0-3) and wrk on those in KW_BENCH_CLIENT_CPUS (default 4-7). Afterwards the counter
# file must hold exactly one more than the visits wrk made. KW_BENCH_KEEP=1 keeps the working
# folder (databases, logs, the nginx configuration) and names it.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/bench_nginx.sh"
build=${1:-$source_dir/build-release}
case $build in /*) ;; *) build=$PWD/$build ;; esac
connections=${2:-64}
seconds=${3:-3}
wrk_threads=${4:-4}
rounds=${5:-3}
server_cpus=${KW_BENCH_SERVER_CPUS:-0-3}
client_cpus=${KW_BENCH_CLIENT_CPUS:-4-7}
cd "$source_dir"

if [ ! -x "$build/bin/kwhttpd" ] || [ ! -f "$build/bin/MagazineSite.so" ] || [ ! -f "$build/bin/GreetingSite.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kwhttpd MagazineSite GreetingSite >/dev/null
fi
for tool in wrk nginx sqlite3 cc curl; do
  command -v $tool >/dev/null || { echo "wrk.sh: $tool is not installed (apt-get install wrk nginx-light sqlite3 libfcgi-dev)" >&2; exit 1; }
done
server_run=(taskset -c "$server_cpus")
client_run=(taskset -c "$client_cpus")
"${server_run[@]}" true 2>/dev/null || server_run=()
"${client_run[@]}" true 2>/dev/null || client_run=()
server_cpu_count=$(${server_run[@]+"${server_run[@]}"} nproc)
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  local p
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  sleep 0.2
  # The FastCGI library waits in accept through SIGTERM.
  for p in ${pids[@]+"${pids[@]}"}; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ "${KW_BENCH_KEEP:-}" = 1 ] && echo "wrk.sh: kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# ---- databases: the sample, and 1 000 and 100 000 generated magazines ---------------------
sqlite3 "$work/mibase.sqlite" < magazinesite/sample/create_mibase.sql >/dev/null
for rows in 1000 100000; do
  sed '/^INSERT/,$d' magazinesite/sample/create_mibase.sql >"$work/schema.sql"
  { cat "$work/schema.sql"; cat <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO Revistas SELECT 'R' || i, 'Revista técnica nº ' || i, CASE WHEN i % 97 = 0 THEN NULL ELSE i % 30000 END,
  printf('%04d-%02d-%02d', 1990 + i % 30, 1 + i % 12, 1 + i % 28), 'Comentario ' || i, NULL, i % 50 FROM n;
COMMIT;
SQL
  } | sqlite3 "$work/mibase-$rows.sqlite" >/dev/null
done

# ---- kwhttpd: one per database, each in a folder of its own --------------------------------
# start_site NAME DATABASE: sets site_pid and site_url.
start_site() {
  mkdir -p "$work/$1"
  (cd "$work/$1" && KW_ALIAS_MIBASE="$2" exec ${server_run[@]+"${server_run[@]}"} "$build/bin/kwhttpd" --listen 127.0.0.1:0 \
    --mount "/MagazineSite=$build/bin/MagazineSite.so" \
    --mount "/GreetingSite=$build/bin/GreetingSite.so" >"$work/$1/out" 2>"$work/$1/err") &
  site_pid=$!
  pids+=("$site_pid")
  local _
  for _ in $(seq 200); do grep -q listening "$work/$1/out" 2>/dev/null && break; sleep 0.05; done
  site_url=$(sed -n 's/^kwhttpd: listening on //p' "$work/$1/out")
  [ -n "$site_url" ] || { echo "wrk.sh: kwhttpd did not start" >&2; cat "$work/$1/err" >&2; exit 1; }
}
start_site site "$work/mibase.sqlite"
site=$site_url site_pids=$site_pid
start_site big1000 "$work/mibase-1000.sqlite"
site1000=$site_url site1000_pids=$site_pid
start_site big100000 "$work/mibase-100000.sqlite"
site100000=$site_url site100000_pids=$site_pid

# ---- the FastCGI responders -----------------------------------------------------------------
cc -O2 -o "$work/fcgi_lista" magazinesite/bench/fcgi_lista.c -lfcgi -lsqlite3 -lpthread
fcgi_pids=()
for rows in 1000 100000; do
  ${server_run[@]+"${server_run[@]}"} "$work/fcgi_lista" "$work/fcgi-$rows.sock" "$work/mibase-$rows.sqlite" "$server_cpu_count" \
    2>"$work/fcgi-$rows.err" &
  pids+=($!)
  fcgi_pids+=($!)
done

# ---- nginx: the pages' bytes from files, and the FastCGI responders ------------------------
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/static"
NGINX_WORKERS=$server_cpu_count write_nginx_conf "$work" "
    location / { root $work/static; default_type text/html; }
    location = /fcgi1000 { fastcgi_pass unix:$work/fcgi-1000.sock; }
    location = /fcgi100000 { fastcgi_pass unix:$work/fcgi-100000.sock; }"
${server_run[@]+"${server_run[@]}"} nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
pids+=("$nginx_pid")
nginx="http://127.0.0.1:$nginx_port"
for _ in $(seq 100); do curl -s -o /dev/null "$nginx/" && break; sleep 0.05; done
nginx_pids() { echo "$nginx_pid" $(pgrep -P "$nginx_pid" || true); }

# static_copy NAME URL: the page's bytes as a file nginx serves; prints its URL.
static_copy() {
  curl -fsS -o "$work/static/$1.html" "$2"
  echo "$nginx/$1.html"
}
# same_bytes URL URL: fails unless both answer the same body.
same_bytes() {
  curl -fsS -o "$work/a" "$1"
  curl -fsS --retry 3 --retry-all-errors -o "$work/b" "$2" || { tail -3 "$work/nginx-error.log" >&2; exit 1; }
  cmp -s "$work/a" "$work/b" || { echo "wrk.sh: $2 does not answer the bytes of $1" >&2; exit 1; }
}

# ---- measuring ------------------------------------------------------------------------------
# cpu_ticks PID…: user + system time of the processes (all their threads) in clock ticks.
cpu_ticks() {
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(sed 's/^.*) //' "/proc/$p/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}

# run NAME URL "PIDS" [wrk options…]: one round; appends "NAME round rps cpu_us_per_request
# p99 errors" to $work/results and prints it.
round=0
total_personal_visits=0
run() {
  local name=$1 target=$2 serving=$3
  shift 3
  local before after
  before=$(cpu_ticks $serving)
  ${client_run[@]+"${client_run[@]}"} wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --timeout 10s --latency "$@" "$target" >"$work/wrk.txt"
  after=$(cpu_ticks $serving)
  local rps requests p99 errors cpu
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")
  requests=$(awk '/requests in/ {print $1}' "$work/wrk.txt")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
  errors=$(awk '/Non-2xx|Socket errors/ {printf "!"}' "$work/wrk.txt")
  cpu=$(awk -v t=$((after - before)) -v n="$requests" -v hz="$ticks_per_second" 'BEGIN {printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0)}')
  [ "$name" = personal ] && total_personal_visits=$((total_personal_visits + requests))
  echo "$name $round $rps $cpu $p99 ${errors:--}" | tee -a "$work/results"
}

# page NAME URL "PIDS" REF_NAME REF_URL "REF_PIDS" [REF_NAME REF_URL "REF_PIDS"]… -- [wrk options…]
page() {
  local name=$1 url=$2 serving=$3
  shift 3
  local refs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do refs+=("$1" "$2" "$3"); shift 3; done
  [ $# -gt 0 ] && shift
  echo "== $name: $url $* ($connections connections, ${seconds}s rounds, $wrk_threads wrk threads; servers on CPUs $server_cpus, wrk on $client_cpus; load $(cut -d' ' -f1-3 /proc/loadavg))"
  local r i
  for r in $(seq "$rounds"); do
    round=$r
    if [ $((r % 2)) -eq 0 ]; then run "$name" "$url" "$serving" "$@"; fi
    for ((i = 0; i < ${#refs[@]}; i += 3)); do run "${refs[i]}" "${refs[i + 1]}" "${refs[i + 2]}" "$@"; done
    if [ $((r % 2)) -eq 1 ]; then run "$name" "$url" "$serving" "$@"; fi
  done
}

ref=$(static_copy greeting "$site/GreetingSite")
page greeting "$site/GreetingSite" "$site_pids" nginx-file:greeting "$ref" "$(nginx_pids)" --
page greeting-close "$site/GreetingSite" "$site_pids" nginx-file:greeting-close "$ref" "$(nginx_pids)" -- -H "Connection: close"

ref=$(static_copy tabla "$site/MagazineSite/TablaRevistas")
page tabla "$site/MagazineSite/TablaRevistas" "$site_pids" nginx-file:tabla "$ref" "$(nginx_pids)" --

ref=$(static_copy personal "$site/MagazineSite/PaginaPersonal")
before=$(od -An -t d4 "$work/site/NumeroVisitas.DAT" | tr -d ' ')
page personal "$site/MagazineSite/PaginaPersonal" "$site_pids" nginx-file:personal "$ref" "$(nginx_pids)" --
after=$(od -An -t d4 "$work/site/NumeroVisitas.DAT" | tr -d ' ')

for rows in 1000 100000; do
  url=$site1000 pids_of=$site1000_pids
  [ "$rows" = 100000 ] && url=$site100000 pids_of=$site100000_pids
  ref=$(static_copy "lista-$rows" "$url/MagazineSite/ListaRevistas")
  same_bytes "$url/MagazineSite/ListaRevistas" "$nginx/fcgi$rows"
  page "lista-$rows" "$url/MagazineSite/ListaRevistas" "$pids_of" nginx-file:lista-$rows "$ref" "$(nginx_pids)" \
    fastcgi:lista-$rows "$nginx/fcgi$rows" "$(nginx_pids) ${fcgi_pids[*]}" --
done

# ---- summary --------------------------------------------------------------------------------
echo
echo "== summary: median (min-max) of $rounds rounds; CPU is the serving processes' user + system time per request;"
echo "   share is the page's requests/s over its yardstick's in the same round; ! marks errors or non-2xx answers"
python3 - "$work/results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
by = {}
for name, rnd, rps, cpu, p99, err in rows:
    by.setdefault(name, []).append((int(rnd), float(rps), float(cpu), p99, err))
def med(values, fmt):
    return "%s (%s-%s)" % (fmt % statistics.median(values), fmt % min(values), fmt % max(values))
print("%-24s %-32s %-26s %s" % ("", "requests/s", "CPU us/request", "share of yardstick"))
pages = [n for n in by if ":" not in n]
for name in pages:
    runs = by[name]
    flag = "!" if any(r[4] != "-" for r in runs) else ""
    print("%-24s %-32s %-26s %s" % (name, med([r[1] for r in runs], "%.0f"), med([r[2] for r in runs], "%.1f"), flag))
    for ref in [n for n in by if n.endswith(":" + name)]:
        rruns = by[ref]
        shares = [p[1] / r[1] for p, r in zip(sorted(runs), sorted(rruns)) if r[1] > 0]
        rflag = "!" if any(r[4] != "-" for r in rruns) else ""
        print("  %-22s %-32s %-26s %s %s" % (ref.split(":")[0], med([r[1] for r in rruns], "%.0f"),
                                             med([r[2] for r in rruns], "%.1f"), med(shares, "%.2fx"), rflag))
PY
# wrk counts only the answers it read; a visit answered as a round ended may be missing there.
echo "personal page: counter $before before, $after after, $total_personal_visits visits counted by wrk (lost: $(( before + total_personal_visits - after < 0 ? 0 : before + total_personal_visits - after )))"
