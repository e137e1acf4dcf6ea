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
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server {
    listen 127.0.0.1:$port;
    location / { default_type text/plain; return 200 "hello"; }
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  sleep 0.5
  echo "== nginx http://127.0.0.1:$port/hello"
  wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" --latency "http://127.0.0.1:$port/hello"
fi
