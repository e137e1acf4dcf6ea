"""Malformed and hostile requests against kwhttpd serving both web extensions: each gets a 4xx
answer or a closed connection, the server keeps serving everyone else, and it stops cleanly
(under the sanitizers of a test build: no report).

    python3 hostile_test.py BUILD_DIR
"""
import os
import shutil
import socket
import sys
import tempfile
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


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
