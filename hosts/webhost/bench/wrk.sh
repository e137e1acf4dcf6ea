#!/usr/bin/env bash
# Load test of kwhttpd with wrk: the echo extension's smallest reply ("hello" with an explicit
# header), over keep-alive connections. With KW_BENCH_NGINX=1 the same reply from nginx
# ("return 200") is measured as well, for comparison.
#
#   hosts/webhost/bench/wrk.sh [BUILD_DIR] [CONNECTIONS] [SECONDS] [WRK_THREADS]
#
# BUILD_DIR defaults to build-release, configured and built here (Release, no sanitizers) when
# kwhttpd is not there yet. Needs wrk (apt-get install wrk); nginx only for the comparison.
set -euo pipefail
cd "$(dirname "$0")/../../.."
source scripts/bench_nginx.sh

build=${1:-build-release}
connections=${2:-64}
seconds=${3:-10}
wrk_threads=${4:-4}

if [ ! -x "$build/bin/kwhttpd" ] || [ ! -f "$build/bin/EchoExtension.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kwhttpd EchoExtension >/dev/null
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

"$build/bin/kwhttpd" --listen 127.0.0.1:0 --mount "/Echo=$build/bin/EchoExtension.so" \
  >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" && break; sleep 0.05; done
url=$(sed -n 's/^kwhttpd: listening on //p' "$work/out")
[ -n "$url" ] || { cat "$work/err" >&2; exit 1; }
curl -fsS "$url/Echo/hello" >/dev/null

echo "== kwhttpd $url/Echo/hello ($connections connections, ${seconds}s, $(nproc) cores)"
wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency "$url/Echo/hello"

if [ "${KW_BENCH_NGINX:-0}" = 1 ]; then
  command -v nginx >/dev/null || { echo "wrk.sh: nginx is not installed" >&2; exit 1; }
  start_nginx_static "$work" text/plain "hello"
  echo "== nginx http://127.0.0.1:$nginx_port/hello"
  wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency "http://127.0.0.1:$nginx_port/hello"
fi
