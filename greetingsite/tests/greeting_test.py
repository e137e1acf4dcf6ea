"""The greeting extension end to end: kwhttpd serving GreetingSite.so, curl as the client.

    python3 greeting_test.py BUILD_DIR
"""
import os
import shutil
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from webtest import KwHttpd, curl, header  # noqa: E402

BUILD = None
GREETING = b"Hola desde este servidor simple"


class GreetingSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="greeting-", dir=os.getcwd())
        cls.server = KwHttpd(BUILD, cls.dir, {"/GreetingSite": "GreetingSite.so"}, {}, ["--threads", "4"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        shutil.rmtree(cls.dir)

    def test_empty_path_information_gets_the_greeting_whatever_the_method_and_query(self):
        cases = [("GET", "", None), ("POST", "", b"a=1&b=2"), ("GET", "?x=1&y=%zz", None), ("PUT", "?a", b"x"),
                 ("DELETE", "", None)]
        for method, query, body in cases:
            status, headers, got = curl(self.server.url("/GreetingSite" + query), method=method, data=body)
            self.assertEqual((status, got), (200, GREETING), (method, query))
            self.assertEqual(header(headers, "Content-Type"), "text/html; charset=windows-1252")

    def test_any_other_path_is_left_to_the_server(self):
        for path in ["/", "/algo", "/GreetingSite"]:
            status, headers, body = curl(self.server.url("/GreetingSite" + path))
            self.assertEqual(status, 500, path)
            self.assertNotIn(GREETING, body)
            # The server's own page: the extension wrote nothing.
            self.assertIn(b"The web extension failed to handle the request.", body)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
