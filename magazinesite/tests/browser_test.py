"""A real browser on the magazine site: headless Chromium, driven through chromedriver's WebDriver
HTTP interface, opens "/MagazineSite/ListaRevistas", types an identifier into the form, submits
it and finds the article table of that magazine.

    python3 browser_test.py BUILD_DIR

The browser is KW_CHROMIUM or the first of chromium, chromium-browser, google-chrome on PATH;
the driver is KW_CHROMEDRIVER or chromedriver on PATH. Without them the test is skipped (exit
status 77).
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from webtest import KwHttpd  # noqa: E402
from site_test import ARTICLES, MAGAZINES, make_database  # noqa: E402

BUILD = None
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # the WebDriver key of an element reference


def find_program(setting, names):
    if os.environ.get(setting):
        return os.environ[setting]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """The few WebDriver commands the test needs, over plain HTTP."""

    def __init__(self, driver, browser, profile):
        self.port = free_port()
        self.proc = subprocess.Popen([driver, "--port=%d" % self.port], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.time() + 30
        while True:
            try:
                if self.call("GET", "/status")["ready"]:
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.time() > deadline:
                raise RuntimeError("chromedriver did not start")
            time.sleep(0.1)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome",
                                                 "goog:chromeOptions": {"binary": browser, "args": args}}}}
        self.session = "/session/" + self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.loads(r.read())["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError("%s %s: %s" % (method, path, e.read()[:500])) from None

    def open(self, url):
        self.call("POST", self.session + "/url", {"url": url})

    def url(self):
        return self.call("GET", self.session + "/url")

    def find(self, css):
        return self.call("POST", self.session + "/element", {"using": "css selector", "value": css})[ELEMENT]

    def find_all(self, css):
        return [e[ELEMENT] for e in self.call("POST", self.session + "/elements", {"using": "css selector", "value": css})]

    def type(self, element, text):
        self.call("POST", self.session + "/element/%s/value" % element, {"text": text})

    def click(self, element):
        self.call("POST", self.session + "/element/%s/click" % element, {})

    def text(self, element):
        return self.call("GET", self.session + "/element/%s/text" % element)

    def quit(self):
        try:
            self.call("DELETE", self.session)
        finally:
            self.proc.terminate()
            self.proc.wait(30)


class Browser(unittest.TestCase):
    def test_the_query_form_shows_the_articles_of_the_magazine_typed_in(self):
        d = tempfile.mkdtemp(prefix="browser-", dir=os.getcwd())
        try:
            db = os.path.join(d, "mibase.sqlite")
            make_database(db, MAGAZINES, ARTICLES)
            with KwHttpd(BUILD, d, {"/MagazineSite": "MagazineSite.so"}, {"KW_ALIAS_MIBASE": db}) as server:
                browser = WebDriver(DRIVER, CHROMIUM, os.path.join(d, "profile"))
                try:
                    browser.open(server.url("/MagazineSite/ListaRevistas"))
                    self.assertIn("T01->", browser.text(browser.find("body")))
                    browser.type(browser.find("input[name=ID_REVISTA]"), "T01")
                    browser.click(browser.find("input[type=submit]"))
                    deadline = time.time() + 30
                    while not browser.url().endswith("/MagazineSite/Consulta") and time.time() < deadline:
                        time.sleep(0.05)
                    self.assertTrue(browser.url().endswith("/MagazineSite/Consulta"), browser.url())
                    rows = [[browser.text(c) for c in browser.find_all("tr:nth-child(%d) td" % i)]
                            for i in range(2, 4)]
                    heads = [browser.text(c) for c in browser.find_all("th")]
                    caption = browser.text(browser.find("caption"))
                finally:
                    browser.quit()
            self.assertEqual(caption, "Consulta de Artículos")
            self.assertEqual(heads, ["Articulo", "Autor", "Pagina"])
            self.assertEqual(rows, [["Artículo uno", "Núñez", "5"], ["Segundo artículo", "", "17"]])
        finally:
            shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    CHROMIUM = find_program("KW_CHROMIUM", ["chromium", "chromium-browser", "google-chrome"])
    DRIVER = find_program("KW_CHROMEDRIVER", ["chromedriver"])
    if not CHROMIUM or not DRIVER:
        print("browser test skipped: no Chromium or chromedriver (set KW_CHROMIUM / KW_CHROMEDRIVER)")
        sys.exit(77)
    unittest.main(verbosity=2)
