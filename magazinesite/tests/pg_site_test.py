"""The magazine site on PostgreSQL: a throw-away server of the test's own holds the same rows as
a SQLite file, one kwhttpd serves each, and every page (nulls, the 20-row table, the query with
hostile values, the error pages of a missing parameter, table or column) must be the same bytes
from both. Then the server stops under a running site: pages fail with the data-access error
within a bounded time and come back by themselves once it runs again.

    python3 pg_site_test.py BUILD_DIR

Exits 77 (skipped) only when the PostgreSQL server programs are not installed.
"""
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest
import urllib.parse

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
sys.path.insert(0, os.path.dirname(__file__))
from pgtest import NOT_INSTALLED, PgServer, find_server_programs, literal  # noqa: E402
from site_test import ARTICLES, MAGAZINES, make_database  # noqa: E402
from webtest import KwHttpd, curl  # noqa: E402

BUILD = None
PG_SCHEMA = os.path.join(SOURCE, "magazinesite", "sample", "create_mibase_pg.sql")
TIMEOUT = 3  # KW_DB_TIMEOUT of the servers under test


def load_pg(pg, database, magazines, articles, schema=None):
    """The PostgreSQL sample schema (or `schema`), then only the given rows."""
    pg.create_database(database)
    with open(PG_SCHEMA, encoding="utf-8") as f:
        ddl = schema or f.read()
    rows = ["INSERT INTO Revistas (ID_REVISTA, Titulo, Numero, Fecha, Comentario, Portada, Editorial) VALUES (%s);"
            % ", ".join(literal(v) for v in (m[0], m[1], m[2], m[3], m[4], None, m[5])) for m in magazines]
    rows += ["INSERT INTO articulos VALUES (%s);" % ", ".join(literal(v) for v in a) for a in articles]
    pg.psql(database, ddl + "\n" + "\n".join(rows))


# Requests whose answers must match byte for byte: (method, path, body).
FORM = "application/x-www-form-urlencoded"
HOSTILE = ["T01' OR '1'='1", "'; DROP TABLE articulos; --", "T01\\", 'T0"1', "Peña", "€uro", "%", "_01",
           "T01 ", " T01", "x" * 300, "\u00ff\u00fe", "T01;", "$1", ":ID_REVISTA"]
REQUESTS = [("GET", "", None), ("GET", "/", None), ("GET", "/TablaRevistas", None), ("GET", "/tablarevistas", None),
            ("GET", "/ListaRevistas", None), ("GET", "/Consulta", None), ("GET", "/Consulta?ID_REVISTA=T01", None),
            ("POST", "/Consulta", b"ID_REVISTA=T01"), ("POST", "/Consulta", b"ID_REVISTA=NO-EXISTE"),
            ("POST", "/Consulta", b""), ("GET", "/Consulta?ID_REVISTA=T01&otro=1", None),
            ("POST", "/Consulta", b"ID_REVISTA=T01&%3Cb%3E=1")]
REQUESTS += [("GET", "/Consulta?ID_REVISTA=" + urllib.parse.quote(v.encode("cp1252")), None) for v in HOSTILE]
REQUESTS += [("POST", "/Consulta", b"ID_REVISTA=" + urllib.parse.quote(v.encode("cp1252")).encode()) for v in HOSTILE]


def fetch_all(server):
    out = []
    for method, path, body in REQUESTS:
        status, headers, got = curl(server.url("/MagazineSite" + path), method=method, data=body,
                                    headers=["Content-Type: " + FORM] if body is not None else ())
        out.append((status, [h for h in headers if h[0].lower() == "content-type"], got))
    return out


class PostgresSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="pgsite-", dir=os.getcwd())
        cls.pg = PgServer().start()
        cls.env = {"KW_SHORT_DATE_FORMAT": "dd/MM/yyyy", "KW_DB_TIMEOUT": str(TIMEOUT)}

    @classmethod
    def tearDownClass(cls):
        cls.pg.destroy()
        shutil.rmtree(cls.dir)

    def serve(self, name, alias, threads=4):
        work = os.path.join(self.dir, name)
        os.makedirs(work, exist_ok=True)
        return KwHttpd(BUILD, work, {"/MagazineSite": "MagazineSite.so"}, dict(self.env, KW_ALIAS_MIBASE=alias),
                       ["--threads", str(threads)])

    def test_every_page_is_the_same_bytes_as_from_sqlite(self):
        lite = os.path.join(self.dir, "mibase.sqlite")
        make_database(lite, MAGAZINES, ARTICLES)
        load_pg(self.pg, "revistas", MAGAZINES, ARTICLES)
        with self.serve("lite", lite) as a, self.serve("pg", self.pg.uri("revistas")) as b:
            expected, got = fetch_all(a), fetch_all(b)
            # The personal page too: each server's own counter starts at 1.
            expected.append(curl(a.url("/MagazineSite/PaginaPersonal"))[::2])
            got.append(curl(b.url("/MagazineSite/PaginaPersonal"))[::2])
        self.assertEqual(expected[2][0], 200)
        self.assertIn(b"<TD></TD>", expected[2][2])  # the magazine without a number
        self.assertEqual(expected[2][2].count(b"<TR"), 21)
        for request, e, g in zip(REQUESTS + [("GET", "/PaginaPersonal", None)], expected, got):
            self.assertEqual(g, e, request)

    def test_missing_table_or_column_gives_the_same_error_page(self):
        lite_dir = os.path.join(self.dir, "broken")
        os.makedirs(lite_dir, exist_ok=True)
        no_field = os.path.join(lite_dir, "sin_campo.sqlite")
        db = sqlite3.connect(no_field)
        db.executescript("CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, "
                         "Fecha TEXT, Comentario TEXT, Portada BLOB);"
                         "CREATE TABLE articulos (ID_REVISTA TEXT, Articulo TEXT, Autor TEXT, "
                         "Descripcion TEXT, Pagina INTEGER, Grupo TEXT);")
        db.close()
        no_table = os.path.join(lite_dir, "sin_tabla.sqlite")
        sqlite3.connect(no_table).executescript("CREATE TABLE otra (x);")
        self.pg.create_database("sin_campo")
        self.pg.psql("sin_campo", "CREATE TABLE Revistas (ID_REVISTA varchar(10) NOT NULL, Titulo varchar(25), "
                                  "Numero smallint, Fecha date, Comentario varchar(128), Portada bytea);"
                                  "CREATE TABLE articulos (ID_REVISTA varchar(10), Articulo varchar(40), "
                                  "Autor varchar(25), Descripcion varchar(128), Pagina smallint, Grupo varchar(10));")
        self.pg.create_database("sin_tabla")
        self.pg.psql("sin_tabla", "CREATE TABLE otra (x integer);")
        for lite, database, message in [(no_field, "sin_campo", b"Field &#39;Editorial&#39; not found"),
                                        (no_table, "sin_tabla", b"Table &#39;Revistas.db&#39; does not exist")]:
            with self.serve("lite-" + database, lite) as a, self.serve("pg-" + database, self.pg.uri(database)) as b:
                for path in ["", "/TablaRevistas"]:
                    e, g = curl(a.url("/MagazineSite" + path)), curl(b.url("/MagazineSite" + path))
                    self.assertEqual(e[0], 500)
                    self.assertIn(message, e[2])
                    self.assertEqual((g[0], g[2]), (e[0], e[2]), (database, path))

    def test_a_server_that_stops_gives_the_error_page_then_the_site_comes_back(self):
        load_pg(self.pg, "vuelve", MAGAZINES, ARTICLES)
        with self.serve("vuelve", self.pg.uri("vuelve"), threads=4) as site:
            url = site.url("/MagazineSite/TablaRevistas")
            status, _, page = curl(url)
            self.assertEqual(status, 200)
            self.pg.stop("fast")
            try:
                for path in ["/TablaRevistas", "/ListaRevistas", "/Consulta?ID_REVISTA=T01"]:
                    started = time.monotonic()
                    status, _, body = curl(site.url("/MagazineSite" + path), timeout=TIMEOUT * 4)
                    self.assertLess(time.monotonic() - started, TIMEOUT + 2, path)
                    self.assertEqual(status, 500, path)
                    self.assertIn(b"<p>Exception: EDatabaseError</p>", body)
                self.assertEqual(curl(site.url("/MagazineSite/"))[0], 200)  # the rest of the site goes on
            finally:
                self.pg.start()
            # No restart of kwhttpd: the next requests reconnect.
            for _ in range(3):
                self.assertEqual(curl(url)[::2], (200, page))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    if find_server_programs() is None:
        print("skipped: " + NOT_INSTALLED)
        sys.exit(77)
    unittest.main(verbosity=2)
