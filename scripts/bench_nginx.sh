# Sourced by the wrk load tests: nginx answering one fixed reply, the yardstick a web host is
# measured against.
#
#   start_nginx_static WORK CONTENT_TYPE BODY
#
# writes its configuration into WORK (write_nginx_conf below), starts nginx in the background on
# a free loopback port, sets nginx_pid and nginx_port, and returns once it has had a moment to
# start. NGINX_WORKERS (default auto) sets its worker processes, and a command in NGINX_PREFIX
# (say "taskset -c 0-3") runs it.
start_nginx_static() {
  local work=$1 type=$2 body=$3
  nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  write_nginx_conf "$work" "location / { default_type $type; return 200 \"$body\"; }"
  ${NGINX_PREFIX:-} nginx -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  sleep 0.5
}

# write_nginx_conf WORK SERVER_BODY: WORK/nginx.conf for one server on 127.0.0.1:$nginx_port
# with SERVER_BODY (its locations), no access log, every temporary file in WORK/nginx-temp
# (writable by the workers, which run as another user) and NGINX_WORKERS worker processes.
write_nginx_conf() {
  local work=$1 server=$2
  mkdir -p "$work/nginx-temp"
  chmod 1777 "$work/nginx-temp"
  cat >"$work/nginx.conf" <<CONF
worker_processes ${NGINX_WORKERS:-auto};
pid $work/nginx.pid;
error_log $work/nginx-error.log;
daemon off;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx-temp; proxy_temp_path $work/nginx-temp;
  fastcgi_temp_path $work/nginx-temp; uwsgi_temp_path $work/nginx-temp; scgi_temp_path $work/nginx-temp;
  server {
    listen 127.0.0.1:$nginx_port;
    $server
  }
}
CONF
}
