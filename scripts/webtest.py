"""Helpers for the end-to-end tests of the web extensions: a kwhttpd process serving extensions
from a build tree, in a working directory of the test's own, and requests through curl.

    with KwHttpd(build, workdir, {"/MagazineSite": "MagazineSite.so"}, env) as server:
        status, headers, body = curl(server.url("/MagazineSite/TablaRevistas"))

Standard library only. A server is stopped with SIGTERM and must exit with status 0 and
without any sanitizer report on its standard error.
"""
import os
import signal
import subprocess
import tempfile
import threading
import time

SANITIZER_MARKS = (b"AddressSanitizer", b"LeakSanitizer", b"UndefinedBehaviorSanitizer", b"runtime error:")


class KwHttpd:
    def __init__(self, build, workdir, mounts, env=None, args=()):
        self.build = build
        self.workdir = workdir
        self.mounts = mounts
        self.env = dict(os.environ)
        self.env.update(env or {})
        self.args = list(args)
        self.proc = None
        self.base = None
        self.stderr_path = os.path.join(workdir, "kwhttpd-%d.stderr" % id(self))

    def start(self):
        cmd = [os.path.join(self.build, "bin", "kwhttpd"), "--listen", "127.0.0.1:0"]
        for prefix, module in self.mounts.items():
            cmd += ["--mount", "%s=%s" % (prefix, os.path.join(self.build, "bin", module))]
        cmd += self.args
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(cmd, cwd=self.workdir, env=self.env, stdout=subprocess.PIPE,
                                     stderr=self.stderr)
        line = [b""]
        reader = threading.Thread(target=lambda: line.__setitem__(0, self.proc.stdout.readline()))
        reader.start()
        reader.join(60)
        text = line[0].decode()
        if not text.startswith("kwhttpd: listening on "):
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("kwhttpd did not start: %r %s" % (text, self.stderr_text()))
        self.base = text.split()[-1]
        return self

    def url(self, path):
        return self.base + path

    @property
    def port(self):
        return int(self.base.rsplit(":", 1)[1])

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        """Stops the server; returns its exit status and standard error."""
        if self.proc is None:
            return 0, ""
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        self.proc = None
        return code, self.stderr_text()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        code, err = self.stop()
        if exc[0] is None:
            check_clean_exit(code, err)


def check_clean_exit(code, err):
    marks = [m.decode() for m in SANITIZER_MARKS if m.decode() in err]
    if code != 0 or marks:
        raise AssertionError("kwhttpd exited with %d %s\n%s" % (code, marks, err[-4000:]))


def curl(url, method=None, data=None, headers=(), timeout=30):
    """One request through curl: (status, [(name, value)], body bytes)."""
    with tempfile.TemporaryDirectory() as tmp:
        head, body = os.path.join(tmp, "h"), os.path.join(tmp, "b")
        cmd = ["curl", "-sS", "--max-time", str(timeout), "-D", head, "-o", body, "-w", "%{http_code}",
               "--path-as-is"]
        if method == "HEAD":
            cmd.append("--head")
        elif method:
            cmd += ["-X", method]
        if data is not None:
            cmd += ["--data-binary", "@-"]
        for h in headers:
            cmd += ["-H", h]
        cmd.append(url)
        out = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        status = int(out.stdout.decode())
        with open(head, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")[1:]
        parsed = [tuple(part.strip() for part in l.split(":", 1)) for l in lines if ":" in l]
        with open(body, "rb") as f:
            return status, parsed, f.read()


def header(headers, name):
    for n, v in headers:
        if n.lower() == name.lower():
            return v
    return None


def wait_until(predicate, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return predicate()
