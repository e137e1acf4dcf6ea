"""A throw-away PostgreSQL server for tests and benchmarks: initdb and pg_ctl in a temporary
folder, listening on a free loopback port only, trusting local connections, as an unprivileged
user when run as root (the server refuses to run as root).

    with PgServer() as pg:
        pg.create_database("revistas")
        pg.psql("revistas", "CREATE TABLE t (x integer)")
        uri = pg.uri("revistas")          # postgresql://kw@127.0.0.1:PORT/revistas

From a shell or another program (prints the server's folder and port, then "stop" ends it):

    python3 scripts/pgtest.py start      ->  DIR PORT
    python3 scripts/pgtest.py stop DIR

Standard library only. `find_server_programs` returns None when the server is not installed;
callers skip with its message then.
"""
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SUPERUSER = "kw"
NOT_INSTALLED = "PostgreSQL server programs (initdb, pg_ctl) not found: apt-get install postgresql"


def find_server_programs():
    """The folder holding initdb, pg_ctl and psql, newest version first; None when missing."""
    candidates = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                        key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0, reverse=True)
    on_path = shutil.which("initdb")
    if on_path:
        candidates.append(on_path)
    for initdb in candidates:
        folder = os.path.dirname(initdb)
        if all(os.access(os.path.join(folder, p), os.X_OK) for p in ("pg_ctl", "postgres")):
            return folder
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PgServer:
    def __init__(self, folder=None, port=None):
        self.bin = find_server_programs()
        if self.bin is None:
            raise RuntimeError(NOT_INSTALLED)
        self.folder = folder
        self.port = port
        self.as_root = os.geteuid() == 0

    # The server's programs run as "nobody" under root; everything else runs as the caller.
    def _run(self, argv, check=True, **kw):
        if self.as_root:
            argv = ["runuser", "-u", "nobody", "--"] + argv
        return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=check, **kw)

    def _program(self, name):
        path = os.path.join(self.bin, name)
        return path if os.path.exists(path) else (shutil.which(name) or name)

    @property
    def data(self):
        return os.path.join(self.folder, "data")

    def init(self):
        # Under /tmp rather than the build tree: the unprivileged user must reach it.
        self.folder = tempfile.mkdtemp(prefix="kw-pg-")
        os.chmod(self.folder, 0o755)
        if self.as_root:
            shutil.chown(self.folder, "nobody", "nogroup")
        self._run([self._program("initdb"), "-D", self.data, "-U", SUPERUSER, "-A", "trust", "-E", "UTF8",
                   "--no-locale", "--no-sync"])
        return self

    def start(self):
        if self.folder is None:
            self.init()
        for attempt in range(5):  # a free port may be taken between choosing and binding it
            port = self.port or free_port()
            options = ("-c listen_addresses=127.0.0.1 -c port=%d -c unix_socket_directories='' -c fsync=off "
                       "-c synchronous_commit=off -c full_page_writes=off -c max_connections=200" % port)
            r = self._run([self._program("pg_ctl"), "-D", self.data, "-l", os.path.join(self.folder, "server.log"),
                           "-w", "-t", "60", "-o", options, "start"], check=False)
            if r.returncode == 0:
                self.port = port
                return self
            if self.port:
                break
        raise RuntimeError("the PostgreSQL server did not start:\n%s\n%s" % (r.stdout.decode(), self.log()))

    def stop(self, mode="fast"):
        if self.folder and os.path.exists(os.path.join(self.data, "postmaster.pid")):
            self._run([self._program("pg_ctl"), "-D", self.data, "-m", mode, "-w", "stop"], check=False)

    def destroy(self):
        self.stop("immediate")
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def log(self):
        try:
            with open(os.path.join(self.folder, "server.log"), encoding="utf-8", errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def uri(self, database):
        return "postgresql://%s@127.0.0.1:%d/%s" % (SUPERUSER, self.port, database)

    def psql(self, database, sql):
        """Runs SQL text (several statements allowed), stopping at the first error."""
        env = dict(os.environ, PGCLIENTENCODING="UTF8")
        r = subprocess.run([self._program("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", self.uri(database)],
                           input=sql.encode("utf-8"), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        if r.returncode != 0:
            raise RuntimeError("psql failed: %s" % r.stdout.decode("utf-8", "replace"))
        return r.stdout.decode("utf-8")

    def create_database(self, name):
        self.psql("postgres", 'CREATE DATABASE "%s" ENCODING \'UTF8\' TEMPLATE template0' % name)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.destroy()


def literal(value):
    """A SQL literal for test data: NULL, a number or a quoted string."""
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return repr(value)
    return "'" + str(value).replace("'", "''") + "'"


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "start":
        if find_server_programs() is None:
            print(NOT_INSTALLED, file=sys.stderr)
            sys.exit(77)
        server = PgServer().start()
        print(server.folder, server.port)
    elif len(sys.argv) == 3 and sys.argv[1] == "stop":
        server = PgServer(sys.argv[2])
        server.destroy()
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
