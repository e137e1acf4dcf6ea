"""nginx in front of several kwhttpd, configured by deploy/nginx/kestrelworks.conf with only its
ports changed: the end-to-end test and the load test both run the deployed configuration.

    python3 scripts/balancer.py WORK LISTEN_PORT UPSTREAM_PORT...

writes WORK/nginx.conf (foreground, logs and temporary files in WORK); run it with
`nginx -c WORK/nginx.conf -p WORK`.
"""
import os
import re
import sys

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DEPLOY_CONF = os.path.join(SOURCE, "deploy", "nginx", "kestrelworks.conf")


def render_conf(ports, listen_port):
    """The deployed configuration with the given upstream ports and listening port."""
    with open(DEPLOY_CONF) as f:
        conf = f.read()
    servers = "".join("    server 127.0.0.1:%d max_fails=1 fail_timeout=10s;\n" % p for p in ports)
    conf, n = re.subn(r"(    server 127\.0\.0\.1:\d+ [^\n]*\n)+", servers, conf)
    if n != 1:
        raise ValueError("the upstream's server lines were not found in " + DEPLOY_CONF)
    conf, n = re.subn(r"listen 80;", "listen 127.0.0.1:%d;" % listen_port, conf)
    if n != 1:
        raise ValueError("the listen line was not found in " + DEPLOY_CONF)
    return conf


def write_nginx_conf(work, listen_port, ports, workers=2):
    """WORK/nginx.conf including the rendered configuration; returns its path."""
    os.makedirs(work, exist_ok=True)
    os.chmod(work, 0o777)  # nginx's workers run as another user under root
    with open(os.path.join(work, "kestrelworks.conf"), "w") as f:
        f.write(render_conf(ports, listen_port))
    path = os.path.join(work, "nginx.conf")
    with open(path, "w") as f:
        f.write("""worker_processes {n};
pid {w}/nginx.pid;
error_log {w}/error.log;
daemon off;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {w}; proxy_temp_path {w}; fastcgi_temp_path {w}; uwsgi_temp_path {w}; scgi_temp_path {w};
  include {w}/kestrelworks.conf;
}}
""".format(w=work, n=workers))
    return path


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    write_nginx_conf(sys.argv[1], int(sys.argv[2]), [int(p) for p in sys.argv[3:]])
