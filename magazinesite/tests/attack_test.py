"""kwhttpd serving both web extensions under two attacks, each for a few seconds: a slowloris
(1 400 connections from twelve loopback addresses that send a request head one line at a time
and come back when they are closed) and a flood of queries with 800 fields each. Meanwhile a
normal client's requests, each on a new connection, must be answered within a second, and the
server must stop cleanly afterwards (under the sanitizers of a test build: no report, no leak).

    python3 attack_test.py BUILD_DIR
"""
import http.client
import os
import resource
import selectors
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from webtest import KwHttpd  # noqa: E402
from site_test import ARTICLES, MAGAZINES, make_database  # noqa: E402

BUILD = None
ATTACK_SECONDS = 5
BOUND = 1.0  # seconds a normal request may take under attack
# A loaded test machine (CI runs many suites at once) can stall any one request past the bound;
# nine in ten must meet it, and none may take more than this many times as long.
STALL_FACTOR = 3


def normal_request(port, path):
    """One request on a connection of its own, from 127.0.0.1: (status, seconds taken)."""
    started = time.time()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("GET", path)
        r = conn.getresponse()
        r.read()
        return r.status, time.time() - started
    finally:
        conn.close()


class Slowloris:
    """Connections that each send a request line, then one header line every `period` seconds,
    never the end of the head; a connection the server closes is opened again. Bounded: stops
    after `seconds`."""

    def __init__(self, port, sources, period=2.0):
        self.port = port
        self.sources = sources  # (address, connections)
        self.period = period
        self.selector = selectors.DefaultSelector()
        self.sockets = {}
        self.reopened = 0
        self.stop = threading.Event()

    def open(self, source):
        s = socket.socket()
        s.setblocking(False)
        s.bind((source, 0))
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        self.sockets[s] = [source, 0.0, False]  # source, next send, request line sent
        self.selector.register(s, selectors.EVENT_READ)

    def close(self, s):
        self.selector.unregister(s)
        del self.sockets[s]
        s.close()

    def run(self, seconds):
        end = time.time() + seconds
        for source, count in self.sources:
            for _ in range(count):
                self.open(source)
        while time.time() < end and not self.stop.is_set():
            now = time.time()
            for s, state in list(self.sockets.items()):
                if state[1] > now:
                    continue
                try:
                    s.send(b"X-Slow: a\r\n" if state[2] else
                           b"GET /MagazineSite/TablaRevistas HTTP/1.1\r\nHost: x\r\n")
                    state[2] = True
                except BlockingIOError:
                    pass  # still connecting, or in the server's backlog
                except OSError:
                    source = state[0]
                    self.close(s)
                    self.open(source)
                    self.reopened += 1
                    continue
                state[1] = now + self.period
            for key, _ in self.selector.select(timeout=0.05):
                s = key.fileobj
                try:
                    data = s.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:  # closed by the server: come back
                    source = self.sockets[s][0]
                    self.close(s)
                    self.open(source)
                    self.reopened += 1
        for s in list(self.sockets):
            self.close(s)


class UnderAttack(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 4096:
            self.skipTest("needs 4096 open files, the limit is %d" % hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 4096), hard))  # the server inherits it
        self.dir = tempfile.mkdtemp(prefix="attack-", dir=os.getcwd())
        db = os.path.join(self.dir, "mibase.sqlite")
        make_database(db, MAGAZINES, ARTICLES)
        self.server = KwHttpd(BUILD, self.dir, {"/MagazineSite": "MagazineSite.so", "/GreetingSite": "GreetingSite.so"},
                              {"KW_ALIAS_MIBASE": db}, ["--threads", "4", "--connection-limit", "1024"]).start()

    def tearDown(self):
        self.server.__exit__(None, None, None)
        shutil.rmtree(self.dir)

    def assert_served_promptly_while(self, attack, what):
        """Runs `attack` (a callable taking the seconds to last) and meanwhile asks for pages
        from 127.0.0.1: each must answer 200, nine in ten within BOUND."""
        attacker = threading.Thread(target=attack, args=(ATTACK_SECONDS,))
        attacker.start()
        took_all = []
        try:
            time.sleep(1.5)  # let the attack take hold: every slot taken, heads past the idle second
            end = time.time() + ATTACK_SECONDS - 2
            while time.time() < end:
                for path in ("/GreetingSite", "/MagazineSite/TablaRevistas"):
                    status, took = normal_request(self.server.port, path)
                    self.assertEqual(status, 200, "%s: %s" % (what, path))
                    took_all.append(took)
                time.sleep(0.1)
        finally:
            attacker.join()
        self.assertGreater(len(took_all), 0)
        took_all.sort()
        ninth_decile = took_all[(len(took_all) * 9) // 10 - 1] if len(took_all) >= 10 else took_all[-1]
        print("%s: %d requests, median %.3f s, 90%% %.3f s, slowest %.3f s" % (
            what, len(took_all), took_all[len(took_all) // 2], ninth_decile, took_all[-1]),
            file=sys.stderr)
        self.assertLess(ninth_decile, BOUND, "%s: 90%% of requests" % what)
        self.assertLess(took_all[-1], STALL_FACTOR * BOUND, "%s: slowest request" % what)

    def test_slowloris_leaves_a_normal_client_served(self):
        # Eleven addresses of 100 connections each, more in all than the server's 1 024 slots,
        # and one address with 300, more than one client may hold.
        sources = [("127.0.0.%d" % i, 100) for i in range(2, 13)] + [("127.0.0.20", 300)]
        loris = Slowloris(self.server.port, sources)
        self.assert_served_promptly_while(loris.run, "slowloris")
        self.assertGreater(loris.reopened, 0)  # the server did close some of them

    def test_a_flood_of_800_field_queries_leaves_a_normal_client_served(self):
        fields = "&".join("campo%d=valor%d" % (i, i) for i in range(800))
        targets = ["/GreetingSite?" + fields, "/MagazineSite/TablaRevistas?" + fields,
                   "/MagazineSite/Consulta?ID_REVISTA=T01&" + fields]
        statuses, lock = {}, threading.Lock()

        def flood(seconds):
            def one(index):
                source = ("127.0.0.%d" % (30 + index % 8), 0)
                end = time.time() + seconds
                conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10, source_address=source)
                for n in range(100000):
                    if time.time() > end:
                        break
                    target = targets[n % len(targets)]
                    page = target.split("?")[0]
                    try:
                        conn.request("GET", target)
                        r = conn.getresponse()
                        r.read()
                        with lock:
                            statuses[(page, r.status)] = statuses.get((page, r.status), 0) + 1
                    except (OSError, http.client.HTTPException):
                        conn.close()
                        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10, source_address=source)
                conn.close()
            threads = [threading.Thread(target=one, args=(i,)) for i in range(16)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        self.assert_served_promptly_while(flood, "800-field flood")
        # Served, every one: the greeting and the table; the query names fields it has no
        # parameter for, which the site answers with its error page.
        self.assertEqual(set(statuses), {("/GreetingSite", 200), ("/MagazineSite/TablaRevistas", 200),
                                         ("/MagazineSite/Consulta", 500)})


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
