"""Two kwhttpd behind nginx on one PostgreSQL database, with nginx configured by
deploy/nginx/kestrelworks.conf (only its ports changed): every page comes through unchanged,
2 000 visits of the personal page spread over both servers count exactly, and when one server
is killed in the middle of a load no request fails once nginx has left it out.

    python3 pg_nginx_test.py BUILD_DIR

Exits 77 (skipped) only when the PostgreSQL server programs or nginx are not installed.
"""
import http.client
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from balancer import write_nginx_conf  # noqa: E402
from pgtest import NOT_INSTALLED, PgServer, find_server_programs, free_port  # noqa: E402
from site_test import ARTICLES, MAGAZINES, load_pg  # noqa: E402
from webtest import KwHttpd, check_clean_exit, curl, wait_until  # noqa: E402

BUILD = None
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
VISITS = 2000
CLIENTS = 16
PAGES = ["/MagazineSite/TablaRevistas", "/MagazineSite/ListaRevistas", "/MagazineSite/Consulta?ID_REVISTA=T01",
         "/MagazineSite/"]


class Balanced(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pgnginx-", dir=os.getcwd())
        os.chmod(self.dir, 0o755)
        self.pg = PgServer().start()
        load_pg(self.pg, "revistas", MAGAZINES, ARTICLES)
        env = {"KW_ALIAS_MIBASE": self.pg.uri("revistas"), "KW_SHORT_DATE_FORMAT": "dd/MM/yyyy",
               "KW_HTTPD_LOG": "1", "KW_DB_TIMEOUT": "5"}
        self.sites = [KwHttpd(BUILD, self.dir, {"/MagazineSite": "MagazineSite.so"}, env, ["--threads", "8"]).start()
                      for _ in range(2)]
        self.port = free_port()
        work = os.path.join(self.dir, "nginx")
        conf = write_nginx_conf(work, self.port, [s.port for s in self.sites])
        self.nginx = subprocess.Popen([NGINX, "-c", conf, "-p", work],
                                      stderr=subprocess.DEVNULL)
        self.nginx_log = os.path.join(work, "error.log")

        def answers():
            try:
                return curl(self.url("/MagazineSite/"), timeout=2)[0] == 200
            except Exception:  # noqa: BLE001 - not listening yet
                return False
        self.assertTrue(wait_until(answers, 10), "nginx did not start")

    def tearDown(self):
        self.nginx.send_signal(signal.SIGQUIT)
        try:
            self.nginx.wait(10)
        except Exception:  # noqa: BLE001
            self.nginx.kill()
            self.nginx.wait()
        for s in self.sites:
            if s.proc is not None:
                check_clean_exit(*s.stop())
        self.pg.destroy()
        shutil.rmtree(self.dir)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def served_by(self, site):
        return site.stderr_text().count("/MagazineSite/PaginaPersonal")

    def run_clients(self, paths, total, until=None):
        """`total` requests from CLIENTS keep-alive clients, or fewer when the monotonic time
        `until` comes first; returns [(start time, path, status, body)]."""
        results, lock = [], threading.Lock()

        def client(index):
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            share = total // CLIENTS + (1 if index < total % CLIENTS else 0)
            for k in range(share):
                if until is not None and time.monotonic() > until:
                    break
                path = paths[(index + k) % len(paths)]
                started = time.monotonic()
                try:
                    conn.request("GET", path)
                    r = conn.getresponse()
                    item = (started, path, r.status, r.read())
                except (OSError, http.client.HTTPException) as e:
                    item = (started, path, None, repr(e).encode())
                    conn.close()
                    conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
                with lock:
                    results.append(item)
            conn.close()

        threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return results

    def test_pages_and_an_exact_counter_over_both_servers(self):
        direct = {p: curl(self.sites[0].url(p)) for p in PAGES}
        for p in PAGES:
            status, _, body = curl(self.url(p))
            self.assertEqual((status, body), (direct[p][0], direct[p][2]), p)
            self.assertEqual(status, 200, p)
        results = self.run_clients(["/MagazineSite/PaginaPersonal"], VISITS)
        failures = [r for r in results if r[2] != 200]
        self.assertEqual(failures[:3], [])
        shown = sorted(int(re.search(rb"visitada (-?\d+) veces", r[3]).group(1)) for r in results)
        self.assertEqual(shown, list(range(1, VISITS + 1)))
        with open(os.path.join(self.dir, "NumeroVisitas.DAT"), "rb") as f:
            self.assertEqual(f.read(), struct.pack("<i", VISITS + 1))
        counts = [self.served_by(s) for s in self.sites]
        self.assertEqual(sum(counts), VISITS)
        self.assertTrue(all(c > VISITS // 4 for c in counts), counts)  # spread over both

    def test_a_server_killed_under_load_fails_no_request_once_left_out(self):
        expected = {p: curl(self.url(p))[2] for p in PAGES}
        victim = self.sites[0]
        start = time.monotonic()
        killed = start + 1.0

        def kill():
            time.sleep(max(0.0, killed - time.monotonic()))
            victim.proc.send_signal(signal.SIGKILL)

        killer = threading.Thread(target=kill)
        killer.start()
        results = self.run_clients(PAGES, 40000, until=start + 3.0)  # at most 3 s of load
        killer.join()
        victim.proc.wait()
        victim.proc.stdout.close()
        victim.stderr.close()
        victim.proc = None
        # nginx leaves the server out at its first failed attempt and repeats that request on
        # the other one; only requests already on their way at the kill may have failed.
        before = [r for r in results if r[0] < killed]
        after = [r for r in results if r[0] > killed + 0.1]
        self.assertGreater(len(before), 100)
        self.assertGreater(len(after), 100)  # the load went on after the kill
        bad = [r[:3] + (r[3][:100],) for r in after if r[2] != 200 or r[3] != expected[r[1]]]
        self.assertEqual(bad[:3], [])
        wrong = [r for r in results if r[2] == 200 and r[3] != expected[r[1]]]
        self.assertEqual(wrong[:3], [])
        failed = [r for r in results if r[2] != 200]
        print("\n%d requests, %d after the kill; %d failed, all at the kill" % (len(results), len(after), len(failed)),
              file=sys.stderr)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    if find_server_programs() is None:
        print("skipped: " + NOT_INSTALLED)
        sys.exit(77)
    if not os.path.exists(NGINX):
        print("skipped: nginx is not installed (apt-get install nginx-light)")
        sys.exit(77)
    unittest.main(verbosity=2)
