"""The visit counter survives a crash: kwhttpd serving "/PaginaPersonal" to eight clients is
killed with SIGKILL at a random moment, twenty times over the same counter file. Every time the
file must still hold its one 4-byte record, and the number in it must be above every number a
page has shown (each visit writes its successor before the page goes out).

    python3 crash_test.py BUILD_DIR
"""
import http.client
import os
import random
import re
import shutil
import struct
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
REPEATS = 20
CLIENTS = 8


class CounterSurvivesKill(unittest.TestCase):
    def test_kill_under_load_never_loses_the_record(self):
        d = tempfile.mkdtemp(prefix="crash-", dir=os.getcwd())
        try:
            db = os.path.join(d, "mibase.sqlite")
            make_database(db, MAGAZINES, ARTICLES)
            counter = os.path.join(d, "NumeroVisitas.DAT")
            pattern = re.compile(rb"visitada (-?\d+) veces")
            rng = random.Random(14)
            highest = 0
            for repeat in range(REPEATS):
                server = KwHttpd(BUILD, d, {"/MagazineSite": "MagazineSite.so"}, {"KW_ALIAS_MIBASE": db},
                                 ["--threads", "4"]).start()
                shown, lock, stop = [], threading.Lock(), threading.Event()

                def client():
                    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
                    for _ in range(100000):  # bounded; ends when the server dies
                        if stop.is_set():
                            break
                        try:
                            conn.request("GET", "/MagazineSite/PaginaPersonal")
                            body = conn.getresponse().read()
                        except (OSError, http.client.HTTPException):
                            break
                        m = pattern.search(body)
                        if m:
                            with lock:
                                shown.append(int(m.group(1)))
                    conn.close()
                threads = [threading.Thread(target=client) for _ in range(CLIENTS)]
                for t in threads:
                    t.start()
                time.sleep(rng.uniform(0.1, 0.5))
                server.proc.kill()
                server.proc.wait()
                stop.set()
                for t in threads:
                    t.join()
                server.proc.stdout.close()
                server.stderr.close()
                server.proc = None

                with open(counter, "rb") as f:
                    record = f.read()
                self.assertEqual(len(record), 4, "repeat %d: %r" % (repeat, record))
                value = struct.unpack("<i", record)[0]
                if shown:
                    highest = max(highest, max(shown))
                self.assertGreater(value, highest, "repeat %d" % repeat)
            self.assertGreater(highest, REPEATS)  # the clients did get pages
        finally:
            shutil.rmtree(d)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
