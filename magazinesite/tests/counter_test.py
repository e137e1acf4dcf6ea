"""The visit counter under load: two kwhttpd processes serving MagazineSite.so from the same
directory, 64 clients on keep-alive connections asking for "/PaginaPersonal" 10 000 times in
all. Every request must succeed, every number from the start value on must be shown exactly
once, and the file must end 10 000 higher.

    python3 counter_test.py BUILD_DIR
"""
import http.client
import os
import re
import shutil
import struct
import sys
import tempfile
import threading
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from webtest import KwHttpd  # noqa: E402
from site_test import ARTICLES, MAGAZINES, make_database  # noqa: E402

BUILD = None
CLIENTS = 64
REQUESTS = 10000
START = 5000


class CounterUnderLoad(unittest.TestCase):
    def test_two_servers_sixty_four_clients_lose_no_visit(self):
        d = tempfile.mkdtemp(prefix="counter-", dir=os.getcwd())
        try:
            db = os.path.join(d, "mibase.sqlite")
            make_database(db, MAGAZINES, ARTICLES)
            counter = os.path.join(d, "NumeroVisitas.DAT")
            with open(counter, "wb") as f:
                f.write(struct.pack("<i", START))
            env = {"KW_ALIAS_MIBASE": db, "KW_SHORT_DATE_FORMAT": "dd/MM/yyyy"}
            # Each server runs at most 16 requests at once, well inside its pool of 32 modules.
            servers = [KwHttpd(BUILD, d, {"/MagazineSite": "MagazineSite.so"}, env, ["--threads", "16"]).start()
                       for _ in range(2)]
            shown, failures, lock = [], [], threading.Lock()
            pattern = re.compile(rb"visitada (-?\d+) veces")

            def client(index):
                server = servers[index % 2]
                share = REQUESTS // CLIENTS + (1 if index < REQUESTS % CLIENTS else 0)
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
                mine = []
                for _ in range(share):
                    try:
                        conn.request("GET", "/MagazineSite/PaginaPersonal")
                        r = conn.getresponse()
                        body = r.read()
                        m = pattern.search(body)
                        if r.status != 200 or not m:
                            raise RuntimeError("status %d: %r" % (r.status, body[:200]))
                        mine.append(int(m.group(1)))
                    except Exception as e:  # noqa: BLE001 - every failure is reported below
                        with lock:
                            failures.append(repr(e))
                        conn.close()
                        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
                conn.close()
                with lock:
                    shown.extend(mine)

            threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            for s in servers:
                s.__exit__(None, None, None)

            self.assertEqual(failures, [])
            self.assertEqual(sorted(shown), list(range(START, START + REQUESTS)))
            with open(counter, "rb") as f:
                self.assertEqual(f.read(), struct.pack("<i", START + REQUESTS))
        finally:
            shutil.rmtree(d)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
