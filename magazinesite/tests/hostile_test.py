"""Malformed and hostile requests against kwhttpd serving both web extensions: each gets the
answer it should (most a single 4xx, some are served) or a closed connection, the server keeps
serving everyone else, and it stops cleanly (under the sanitizers of a test build: no report,
no leak). Then what the site's files and database may do to it: a counter path that is no
regular file, a database locked by another program, a row with an empty date.

    python3 hostile_test.py BUILD_DIR
"""
import os
import re
import shutil
import socket
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from webtest import KwHttpd, curl  # noqa: E402
from site_test import ARTICLES, MAGAZINES, make_database  # noqa: E402

BUILD = None
TIMEOUT = 2  # seconds a connection may stay idle


def exchange(port, data, pause_after=None, read_timeout=10):
    """Sends `data` (stopping early when the server closes) and returns what comes back."""
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(read_timeout)
    try:
        for i in range(0, len(data), 65536):
            try:
                s.sendall(data[i:i + 65536])
            except (BrokenPipeError, ConnectionResetError):
                break
        if pause_after:
            time.sleep(pause_after)
        reply = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            reply += chunk
            if b"\r\n\r\n" in reply and not reply.startswith(b"HTTP/1.1 100"):
                break
        return reply
    finally:
        s.close()


def responses(reply):
    """The statuses of the responses in `reply`, which runs to the end of the connection."""
    statuses = []
    while reply:
        m = re.match(rb"HTTP/1\.1 (\d{3}) [^\r\n]*\r\n", reply)
        if not m:
            statuses.append(("garbage", reply[:80]))
            break
        head_end = reply.find(b"\r\n\r\n")
        if head_end < 0:
            statuses.append(("truncated head", reply[:80]))
            break
        length = re.search(rb"\r\nContent-Length: (\d+)\r\n", reply[:head_end + 2], re.I)
        statuses.append(int(m.group(1)))
        reply = reply[head_end + 4 + (int(length.group(1)) if length else 0):]
    return statuses


def exchange_to_close(port, data, read_timeout=10):
    """Sends `data` and reads until the server closes (or `read_timeout` passes)."""
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(read_timeout)
    try:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        reply = b""
        while True:
            try:
                chunk = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not chunk:
                break
            reply += chunk
        return reply
    finally:
        s.close()


def many_fields(n):
    return b"&".join(b"campo%d=valor" % i for i in range(n))


class HostileRequests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="hostile-", dir=os.getcwd())
        db = os.path.join(cls.dir, "mibase.sqlite")
        make_database(db, MAGAZINES, ARTICLES)
        cls.server = KwHttpd(BUILD, cls.dir, {"/MagazineSite": "MagazineSite.so", "/GreetingSite": "GreetingSite.so"},
                             {"KW_ALIAS_MIBASE": db}, ["--threads", "4", "--timeout", str(TIMEOUT)]).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        shutil.rmtree(cls.dir)

    def assert_still_serving(self):
        status, _, body = curl(self.server.url("/GreetingSite"), timeout=10)
        self.assertEqual((status, body), (200, b"Hola desde este servidor simple"))
        status, _, body = curl(self.server.url("/MagazineSite/TablaRevistas"), timeout=10)
        self.assertEqual(status, 200)
        self.assertIn(b"T\xedtulo 20", body)

    def assert_refused(self, reply, what):
        if reply:  # closing without an answer is fine too
            status = int(reply.split(b" ", 2)[1])
            # 4xx, or for a protocol version the server does not speak the status made for it.
            self.assertTrue(400 <= status < 500 or (status == 505 and "version" in what), "%s: %r" % (what, reply[:200]))
        self.assert_still_serving()

    def test_malformed_requests_get_4xx_or_are_closed(self):
        get = b"GET /MagazineSite/TablaRevistas HTTP/1.1\r\nHost: x\r\n"
        cases = {
            "bad request line": b"GARBAGE\r\n\r\n",
            "no version": b"GET /MagazineSite/\r\n\r\n",
            "unknown version": b"GET /MagazineSite/ HTTP/9.9\r\nHost: x\r\n\r\n",
            "header without colon": get + b"Nonsense\r\n\r\n",
            "100 KB header": get + b"X-Big: " + b"a" * 100 * 1024 + b"\r\n\r\n",
            "10 000 headers": get + b"".join(b"X-H%d: v\r\n" % i for i in range(10000)) + b"\r\n",
            "invalid escape in the path": b"GET /MagazineSite/Tabla%zzRevistas HTTP/1.1\r\nHost: x\r\n\r\n",
            "truncated escape in the path": b"GET /MagazineSite/%4 HTTP/1.1\r\nHost: x\r\n\r\n",
            "invalid escape in a field": b"GET /MagazineSite/Consulta?ID_REVISTA=%G1 HTTP/1.1\r\nHost: x\r\n\r\n",
            "length and chunking at once": b"POST /MagazineSite/Consulta HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                                           b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
            "bad chunk size": b"POST /MagazineSite/Consulta HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                              b"zz\r\nhola\r\n0\r\n\r\n",
            "negative length": b"POST /MagazineSite/Consulta HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
        }
        for what, data in cases.items():
            with self.subTest(what):
                self.assert_refused(exchange(self.server.port, data), what)

    def test_hostile_input_table(self):
        """Request bytes → the one answer they get (a list: every response on the connection),
        then a health check; the server's clean exit at the end shows nothing leaked."""
        def get(target, headers=b"Host: x\r\n"):
            return b"GET " + target + b" HTTP/1.1\r\n" + headers + b"Connection: close\r\n\r\n"

        def post(length_headers, body=b"abc"):
            return (b"POST /GreetingSite HTTP/1.1\r\nHost: x\r\n" + length_headers +
                    b"Connection: close\r\n\r\n" + body)
        cases = [
            # A long query string is served; its fields cost the host nothing.
            ("800 fields, greeting", get(b"/GreetingSite?" + many_fields(800)), [200]),
            ("800 fields, magazine table", get(b"/MagazineSite/TablaRevistas?" + many_fields(800)), [200]),
            ("800 fields, article query", get(b"/MagazineSite/Consulta?ID_REVISTA=T01&" + many_fields(800)), [500]),
            ("request line over the head limit", get(b"/GreetingSite?" + b"a" * 20000), [414]),
            ("raw NUL in the target", get(b"/MagazineSite/TablaRevistas\0/../x"), [400]),
            ("raw NUL in a header", get(b"/GreetingSite", b"Host: x\r\nX-A: a\0b\r\n"), [400]),
            ("duplicate Host", get(b"/GreetingSite", b"Host: x\r\nHost: y\r\n"), [400]),
            # An empty Host is the form for a target without an authority.
            ("empty Host", get(b"/GreetingSite", b"Host:\r\n"), [200]),
            ("blank Host", get(b"/GreetingSite", b"Host:   \r\n"), [200]),
            ("Host with a blank", get(b"/GreetingSite", b"Host: a b\r\n"), [400]),
            ("Host with a slash", get(b"/GreetingSite", b"Host: a/b\r\n"), [400]),
            ("Host with a bad port", get(b"/GreetingSite", b"Host: a:8x\r\n"), [400]),
            ("Host with an open bracket", get(b"/GreetingSite", b"Host: [::1\r\n"), [400]),
            ("IPv6 Host", get(b"/GreetingSite", b"Host: [::1]:8080\r\n"), [200]),
            ("HTTP/1.0 without Host", b"GET /GreetingSite HTTP/1.0\r\n\r\n", [200]),
            ("Content-Length -1", post(b"Content-Length: -1\r\n"), [400]),
            ("Content-Length +3", post(b"Content-Length: +3\r\n"), [400]),
            ("Content-Length 3, 3", post(b"Content-Length: 3, 3\r\n"), [400]),
            ("Content-Length twice", post(b"Content-Length: 3\r\nContent-Length: 3\r\n"), [400]),
            ("Content-Length 3", post(b"Content-Length: 3\r\n"), [200]),
            ("folded header", get(b"/GreetingSite", b"Host: x\r\nX-A: a\r\n b\r\n"), [400]),
            ("bare LF line ends", b"GET /GreetingSite HTTP/1.1\nHost: x\nConnection: close\n\n", [200]),
            ("chunk size overflow", b"POST /GreetingSite HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                    b"Connection: close\r\n\r\nfffffffffffffffffffff\r\n", [413]),
            ("two requests, one bad", get(b"/GreetingSite").replace(b"Connection: close\r\n", b"") +
             get(b"/GreetingSite", b"Host: a b\r\n"), [200, 400]),
        ]
        for what, data, expected in cases:
            with self.subTest(what):
                started = time.time()
                self.assertEqual(responses(exchange_to_close(self.server.port, data)), expected)
                self.assertLess(time.time() - started, TIMEOUT)  # answered, not timed out
                self.assert_still_serving()

    def test_a_huge_body_is_refused(self):
        head = (b"POST /MagazineSite/Consulta HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                b"Content-Length: %d\r\n\r\n" % (64 * 1024 * 1024))
        self.assert_refused(exchange(self.server.port, head + b"ID_REVISTA=" + b"a" * (8 * 1024 * 1024)), "huge body")
        chunked = (b"POST /MagazineSite/Consulta HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                   + (b"100000\r\n" + b"a" * 0x100000 + b"\r\n") * 8)
        self.assert_refused(exchange(self.server.port, chunked), "huge chunked body")

    def test_slow_clients_are_timed_out_while_others_are_served(self):
        slow = []
        for _ in range(40):
            s = socket.create_connection(("127.0.0.1", self.server.port))
            s.sendall(b"GET /MagazineSite/TablaRevistas HTTP/1.1\r\nHost: x\r\nX-Slow: ")
            slow.append(s)
        try:
            started = time.time()
            self.assert_still_serving()
            self.assertLess(time.time() - started, TIMEOUT)  # nobody waited for the slow ones
            for s in slow:
                s.settimeout(TIMEOUT * 5)
                try:
                    reply = s.recv(4096)
                except ConnectionResetError:
                    reply = b""
                self.assertTrue(reply == b"" or reply.startswith(b"HTTP/1.1 4"), reply[:100])
        finally:
            for s in slow:
                s.close()
        self.assert_still_serving()


class SiteFilesUnderAttack(unittest.TestCase):
    """The counter path and the database, spoiled by someone else, each fail one page at once
    and leave the rest of the site, and the server's stop, unharmed."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hostile-files-", dir=os.getcwd())
        self.db = os.path.join(self.dir, "mibase.sqlite")
        # The first row has an empty date; the database is in rollback mode, so that another
        # program's exclusive transaction keeps readers out.
        rows = [("E1", "Sin fecha", 1, "", "", 0)] + MAGAZINES
        make_database(self.db, rows, ARTICLES)
        db = sqlite3.connect(self.db)
        db.execute("PRAGMA journal_mode=DELETE")
        db.close()
        self.counter = os.path.join(self.dir, "NumeroVisitas.DAT")
        self.server = KwHttpd(BUILD, self.dir, {"/MagazineSite": "MagazineSite.so", "/GreetingSite": "GreetingSite.so"},
                              {"KW_ALIAS_MIBASE": self.db}, ["--threads", "4"]).start()

    def tearDown(self):
        self.server.__exit__(None, None, None)  # SIGTERM must complete, with no sanitizer report
        shutil.rmtree(self.dir)

    def timed(self, path):
        started = time.time()
        status, _, body = curl(self.server.url(path), timeout=20)
        return status, body, time.time() - started

    def test_a_counter_path_that_is_no_regular_file_fails_at_once_and_is_left_alone(self):
        for kind in ("fifo", "directory"):
            with self.subTest(kind):
                if kind == "fifo":
                    os.mkfifo(self.counter)
                else:
                    os.mkdir(self.counter)
                status, _, took = self.timed("/MagazineSite/PaginaPersonal")
                self.assertEqual(status, 500)
                self.assertLess(took, 2)
                self.assertEqual(os.path.isdir(self.counter), kind == "directory")
                if kind == "fifo":
                    self.assertTrue(os.path.exists(self.counter) and not os.path.isfile(self.counter))
                    os.unlink(self.counter)
                else:
                    os.rmdir(self.counter)
        status, body, _ = self.timed("/MagazineSite/PaginaPersonal")
        self.assertEqual(status, 200)
        self.assertIn(b"visitada 1 veces", body)

    def test_an_empty_date_is_an_empty_cell(self):
        status, body, _ = self.timed("/MagazineSite/TablaRevistas")
        self.assertEqual(status, 200)
        self.assertIn(b"<TD>Sin fecha</TD><TD>1</TD><TD></TD>", body)

    def test_the_idle_site_keeps_no_lock_and_its_table_follows_every_write(self):
        # The table page stops after 20 of the 26 magazines; the module it leaves idle must not
        # keep the file locked for writers, and a page sent again must never be an old one.
        for round in range(3):
            status, body, _ = self.timed("/MagazineSite/TablaRevistas")
            self.assertEqual(status, 200)
            self.assertIn(b"<TD>Sin fecha %d</TD>" % round if round else b"<TD>Sin fecha</TD>", body)
            writer = sqlite3.connect(self.db, timeout=0.5)
            writer.execute("UPDATE Revistas SET Titulo = ? WHERE ID_REVISTA = 'E1'", ("Sin fecha %d" % (round + 1),))
            writer.commit()  # raises "database is locked" while the site holds the file
            writer.close()
        status, body, _ = self.timed("/MagazineSite/TablaRevistas")
        self.assertIn(b"<TD>Sin fecha 3</TD>", body)

    def test_a_locked_database_is_waited_for_a_bounded_time_and_holds_up_no_other_page(self):
        with open(self.db, "rb") as f:
            before = f.read()
        holder = sqlite3.connect(self.db, isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        try:
            results = {}

            def table(i):
                results[i] = self.timed("/MagazineSite/TablaRevistas")
            tables = [threading.Thread(target=table, args=(i,)) for i in range(8)]
            for t in tables:
                t.start()
                time.sleep(0.05)
            # While the table requests wait or fail, the other mount is served at once. Pages
            # of this site that need no database answer at once too: served by an idle module
            # instance, or failed when a new one would have to open its table.
            for path in ("/GreetingSite", "/MagazineSite", "/MagazineSite/PaginaPersonal"):
                status, _, took = self.timed(path)
                self.assertIn(status, (200,) if path == "/GreetingSite" else (200, 500), path)
                self.assertLess(took, 1, path)
            for t in tables:
                t.join()
            for i, (status, body, took) in results.items():
                self.assertEqual(status, 500, i)
                self.assertIn(b"database is locked", body, i)
                self.assertLess(took, 10, i)
        finally:
            holder.execute("ROLLBACK")
            holder.close()
        status, body, _ = self.timed("/MagazineSite/TablaRevistas")
        self.assertEqual(status, 200)
        with open(self.db, "rb") as f:
            self.assertEqual(f.read(), before)  # pages only read the database


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
