"""The magazine site end to end on each database engine: kwhttpd serving MagazineSite.so, curl
as the client, a database built here from the sample script's schema with rows of the test's
own (a SQLite file, or a database on a PostgreSQL server the test starts itself), the counter
file in the test's own directory and the short date format pinned to dd/MM/yyyy. Each case runs
on both engines and expects the same bytes; what only a file offers (the list kept until the
next commit) is skipped on the server with the reason, and the server's own cases (the same
bytes as from a file, a server that stops and comes back) run beside a SQLite twin.

    python3 site_test.py BUILD_DIR

The PostgreSQL cases skip only when the server programs are not installed.
"""
import datetime
import http.client
import os
import shutil
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from pgtest import NOT_INSTALLED, PgServer, find_server_programs, literal  # noqa: E402
from webtest import KwHttpd, curl, header  # noqa: E402

BUILD = None
SCHEMA_SCRIPT = os.path.join(SOURCE, "magazinesite", "sample", "create_mibase.sql")
PG_SCHEMA = os.path.join(SOURCE, "magazinesite", "sample", "create_mibase_pg.sql")


def make_database(path, magazines, articles):
    """The sample script's schema and data, then only the given rows."""
    db = sqlite3.connect(path)
    with open(SCHEMA_SCRIPT, encoding="utf-8") as f:
        db.executescript(f.read())
    db.execute("DELETE FROM Revistas")
    db.execute("DELETE FROM articulos")
    db.executemany("INSERT INTO Revistas VALUES (?, ?, ?, ?, ?, NULL, ?)", magazines)
    db.executemany("INSERT INTO articulos VALUES (?, ?, ?, ?, ?, ?)", articles)
    db.commit()
    db.close()


def load_pg(pg, database, magazines, articles, schema=None):
    """The PostgreSQL sample schema (or `schema`), then only the given rows."""
    pg.create_database(database)
    with open(PG_SCHEMA, encoding="utf-8") as f:
        ddl = schema or f.read()
    rows = ["INSERT INTO Revistas (ID_REVISTA, Titulo, Numero, Fecha, Comentario, Portada, Editorial) VALUES (%s);"
            % ", ".join(literal(v) for v in (m[0], m[1], m[2], m[3], m[4], None, m[5])) for m in magazines]
    rows += ["INSERT INTO articulos VALUES (%s);" % ", ".join(literal(v) for v in a) for a in articles]
    pg.psql(database, ddl + "\n" + "\n".join(rows))


# Tables that lack what the site declares, in each engine's types.
NO_FIELD = {"sqlite": "CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, "
                      "Fecha TEXT, Comentario TEXT, Portada BLOB);"
                      "CREATE TABLE articulos (ID_REVISTA TEXT, Articulo TEXT, Autor TEXT, "
                      "Descripcion TEXT, Pagina INTEGER, Grupo TEXT);",
            "postgres": "CREATE TABLE Revistas (ID_REVISTA varchar(10) NOT NULL, Titulo varchar(25), "
                        "Numero smallint, Fecha date, Comentario varchar(128), Portada bytea);"
                        "CREATE TABLE articulos (ID_REVISTA varchar(10), Articulo varchar(40), "
                        "Autor varchar(25), Descripcion varchar(128), Pagina smallint, Grupo varchar(10));"}
NO_TABLE = {"sqlite": "CREATE TABLE otra (x);", "postgres": "CREATE TABLE otra (x integer);"}


class SqliteDatabases:
    """The test's databases as SQLite files in a folder of its own; `location` is what the alias
    MIBASE is set to."""
    engine = "sqlite"

    def __init__(self, folder):
        self.folder = folder

    def site(self, name, magazines, articles):
        path = os.path.join(self.folder, name + ".sqlite")
        make_database(path, magazines, articles)
        return path

    def schema(self, name, ddl):
        path = os.path.join(self.folder, name + ".sqlite")
        db = sqlite3.connect(path)
        db.executescript(ddl[self.engine])
        db.close()
        return path

    def close(self):
        pass


class PostgresDatabases:
    """The test's databases on a PostgreSQL server of its own, started here."""
    engine = "postgres"

    def __init__(self, folder):
        if find_server_programs() is None:
            raise unittest.SkipTest(NOT_INSTALLED)
        self.pg = PgServer().start()

    def site(self, name, magazines, articles):
        load_pg(self.pg, name, magazines, articles)
        return self.pg.uri(name)

    def schema(self, name, ddl):
        self.pg.create_database(name)
        self.pg.psql(name, ddl[self.engine])
        return self.pg.uri(name)

    def close(self):
        self.pg.destroy()


# 25 magazines; the third has no number. Titles and authors carry non-ASCII letters, which the
# database holds in UTF-8 and the site sends in Windows-1252.
MAGAZINES = [("T%02d" % i, "Título %d" % i, None if i == 3 else i, "2000-01-%02d" % i, "Comentario %d" % i, i % 4)
             for i in range(1, 26)]
ARTICLES = [
    ("T01", "Artículo uno", "Núñez", "Primero", 5, "Lenguajes"),
    ("T01", "Segundo artículo", None, "Sin autor", 17, "Redes"),
    ("T02", "De otra revista", "Peña", "", 2, "Bases"),
    ("", "Sin revista", "Nadie", "El identificador vacío", 1, "Otros"),
]

TEMPLATE = ["<html>", "<head>", "<title>Mi Página principal</title>", "</head>", "<body>",
            "<h1>Mi Página principal</h1>", "<p>Hoy es {hoy}</p>", "<hr>", "<h2>Contenido</h2>", "<hr>",
            "<h2>Mis sitios favoritos</h2>", "<hr>", "<h5>Esta página ha sido visitada {n} veces.</h5>",
            "</body>", "</html>", " "]


def ansi(text):
    return text.encode("cp1252")


def personal_page(day, count):
    return ansi("".join(line.format(hoy=day.strftime("%d/%m/%Y"), n=count) + "\r\n" for line in TEMPLATE))


def magazine_table(rows):
    out = ('<html><head><title>Consulta</title></head><body><Table Width="90%" CellSpacing=2 Border=1 BgColor="Blue">'
           '<Caption  Align="Top">Lista de la tabla de revistas</Caption>\r\n'
           '<TR BgColor="Aqua"><TH BgColor="Lime">Título</TH><TH BgColor="Lime">Número</TH>'
           '<TH BgColor="Lime">Fecha</TH><TH BgColor="Lime">Editorial</TH></TR>\r\n')
    for ident, title, number, date, _, editorial in rows:
        d = datetime.date.fromisoformat(date).strftime("%d/%m/%Y")
        out += ('<TR BgColor="Aqua"><TD>%s</TD><TD>%s</TD><TD>%s</TD><TD>%s</TD></TR>\r\n'
                % (title, "" if number is None else number, d, editorial))
    return ansi(out + "</Table></body></html>")


def magazine_list(rows):
    page = ('<html><body><p>Seleccione la revista a consultar</p><p><form method=post action="Consulta">'
            'Identificador de la revista a consultar <br><input type="text" name="ID_REVISTA" size=25>'
            '<input type="submit" value="Aceptar"></form></p><hr>')
    page += "".join("<p>%s->%s %d</p>" % (m[0], m[1], m[2] or 0) for m in rows)
    return ansi(page + "</body></html>")


def article_table(rows):
    out = ('<html><head><title>Consulta</title></head><body><Table Width="100%" CellSpacing=2 Border=1>'
           '<Caption >Consulta de Artículos</Caption>\r\n'
           '<TR BgColor="Aqua"><TH BgColor="Lime">Articulo</TH><TH BgColor="Lime">Autor</TH>'
           '<TH BgColor="Lime">Pagina</TH></TR>\r\n')
    for _, title, author, _, page, _ in rows:
        out += ('<TR BgColor="Aqua"><TD>%s</TD><TD BgColor="Gray">%s</TD><TD BgColor="Gray">%s</TD></TR>\r\n'
                % (title, author or "", page))
    return ansi(out + "</Table></body></html>")


class MagazineSite:
    """The site's pages and counter; a subclass names the engine (DATABASES)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="site-", dir=os.getcwd())
        try:
            cls.databases = cls.DATABASES(cls.dir)
        except unittest.SkipTest:
            shutil.rmtree(cls.dir)
            raise
        cls.db = cls.databases.site("mibase", MAGAZINES, ARTICLES)
        cls.server = KwHttpd(BUILD, cls.dir, {"/MagazineSite": "MagazineSite.so"},
                             {"KW_ALIAS_MIBASE": cls.db, "KW_SHORT_DATE_FORMAT": "dd/MM/yyyy"},
                             ["--threads", "4"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.databases.close()
        shutil.rmtree(cls.dir)

    def get(self, path, **kw):
        return curl(self.server.url("/MagazineSite" + path), **kw)

    def expect_page(self, path, body, **kw):
        status, headers, got = self.get(path, **kw)
        self.assertEqual(status, 200, path)
        self.assertEqual(header(headers, "Content-Type"), "text/html; charset=windows-1252", path)
        self.assertEqual(got, body, path)

    def test_every_path_no_action_claims_gets_the_greeting(self):
        for path in ["", "/", "/nada", "/TablaRevistas/mas", "/PaginaPersonal/", "/Consulta/x", "?PaginaPersonal"]:
            self.expect_page(path, b"Hola desde este servidor de prueba")
        self.expect_page("/", b"Hola desde este servidor de prueba", method="POST", data=b"a=1")

    def test_paths_compare_without_regard_to_case(self):
        self.expect_page("/tablarevistas", magazine_table(MAGAZINES[:20]))
        status, _, body = self.get("/LISTAREVISTAS")
        self.assertIn(b"<p>T25->", body)

    def counter(self):
        path = os.path.join(self.dir, "NumeroVisitas.DAT")
        with open(path, "rb") as f:
            return f.read()

    def write_counter(self, data):
        path = os.path.join(self.dir, "NumeroVisitas.DAT")
        if os.path.isdir(path):
            os.rmdir(path)
        elif os.path.exists(path):
            os.remove(path)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)

    def visit(self, shown, left):
        before = datetime.date.today()
        status, headers, body = self.get("/PaginaPersonal")
        self.assertEqual(status, 200)
        self.assertEqual(header(headers, "Content-Type"), "text/html; charset=windows-1252")
        self.assertIn(body, [personal_page(before, shown), personal_page(datetime.date.today(), shown)])
        self.assertEqual(self.counter(), struct.pack("<i", left))

    def test_personal_page_shows_the_date_and_advances_the_counter(self):
        self.write_counter(None)
        self.visit(1, 2)  # first visit: no file
        self.visit(2, 3)
        self.assertTrue(personal_page(datetime.date.today(), 3).endswith(b"</html>\r\n \r\n"))
        for short in [b"", b"\x07", b"\x07\x00", b"\x07\x00\x00"]:
            self.write_counter(short)
            self.visit(1, 2)
        self.write_counter(struct.pack("<ii", 41, 99))  # longer than one record: cut to it
        self.visit(41, 42)
        self.write_counter(struct.pack("<i", 2147483647))
        self.visit(2147483647, -2147483648)
        self.visit(-2147483648, -2147483647)

    def test_the_counter_follows_its_name_while_the_server_runs(self):
        # The server keeps the file open between visits; whatever happens to the name since,
        # the count is read from and written to the file that the name names now.
        path = os.path.join(self.dir, "NumeroVisitas.DAT")
        self.write_counter(struct.pack("<i", 10))
        self.visit(10, 11)
        os.remove(path)
        self.visit(1, 2)
        staged = path + ".new"
        with open(staged, "wb") as f:
            f.write(struct.pack("<i", 70))
        os.replace(staged, path)  # replaced in one step, as editors and restores do
        self.visit(70, 71)
        kept = path + ".old"
        os.rename(path, kept)  # moved away: that file is no longer the counter
        self.visit(1, 2)
        os.rename(path, kept)  # moved away and another put in its place
        self.write_counter(struct.pack("<i", 5))
        self.visit(5, 6)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), struct.pack("<i", 2))
        os.remove(kept)
        os.remove(path)
        os.mkfifo(path)  # a FIFO where the kept file was: refused at once, left alone
        try:
            status, _, _ = self.get("/PaginaPersonal", timeout=5)
            self.assertEqual(status, 500)
            self.assertFalse(os.path.isfile(path))
        finally:
            os.remove(path)
        self.visit(1, 2)

    def test_a_counter_file_that_cannot_be_written_fails_the_page(self):
        self.write_counter(None)
        os.mkdir(os.path.join(self.dir, "NumeroVisitas.DAT"))
        try:
            status, headers, body = self.get("/PaginaPersonal")
            self.assertEqual(status, 500)
            self.assertEqual(header(headers, "Content-Type"), "text/html; charset=windows-1252")
            self.assertIn(b"<p>Exception: EInOutError</p>", body)
            self.assertNotIn(b"visitada", body)
            self.expect_page("/", b"Hola desde este servidor de prueba")  # the site goes on
        finally:
            self.write_counter(None)

    def test_magazine_table_shows_20_rows_from_the_first_each_time(self):
        for _ in range(3):  # the same idle instance: each table starts again at the first record
            self.expect_page("/TablaRevistas", magazine_table(MAGAZINES[:20]))

    def test_magazine_list_shows_every_magazine_and_0_for_no_number(self):
        page = magazine_list(MAGAZINES)
        self.expect_page("/ListaRevistas", page)
        self.assertIn(b"<p>T03->T\xedtulo 3 0</p>", page)

    def test_article_query_takes_the_posted_or_query_string_identifier(self):
        form = ["Content-Type: application/x-www-form-urlencoded"]
        cases = [
            ("POST", "", b"ID_REVISTA=T01", ARTICLES[:2]),
            ("POST", "?ID_REVISTA=T02", b"ID_REVISTA=T01", ARTICLES[:2]),  # POST: the form decides
            ("POST", "", b"ID_REVISTA=NO-EXISTE", []),
            ("GET", "?ID_REVISTA=T02", None, ARTICLES[2:3]),
            ("GET", "?ID_REVISTA=T%30%31", None, ARTICLES[:2]),
            ("GET", "", None, ARTICLES[3:]),   # neither field: the empty identifier
            ("POST", "", b"", ARTICLES[3:]),
            ("HEAD", "?ID_REVISTA=T02", None, None),
        ]
        for method, query, body, rows in cases:
            status, headers, got = self.get("/Consulta" + query, method=method, data=body,
                                            headers=form if body is not None else ())
            self.assertEqual(status, 200, (method, query, body))
            if rows is not None:
                self.assertEqual(got, article_table(rows), (method, query, body))

    def test_a_field_that_names_no_parameter_gets_the_error_page(self):
        cases = [("GET", "?ID_REVISTA=T01&otro=1", None, "otro"),
                 ("POST", "", b"ID_REVISTA=T01&%3Cb%3E=1", "&lt;b&gt;")]
        for method, query, body, name in cases:
            status, headers, got = self.get("/Consulta" + query, method=method, data=body)
            self.assertEqual(status, 500)
            self.assertEqual(header(headers, "Content-Type"), "text/html; charset=windows-1252")
            self.assertIn(b"<p>Exception: EDatabaseError</p>", got)
            self.assertIn(ansi("<p>Message: Parameter &#39;%s&#39; not found</p>" % name), got)
        # A malformed escape in a field is the client's error.
        status, _, got = self.get("/Consulta?ID_REVISTA=%zz")
        self.assertEqual(status, 400)
        self.assertIn(b"EHTTPDecodeError", got)


def resident_kb(pid, field="VmRSS"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


class LargeList:
    """The list over 20 000 magazines: a page of about 0.9 MB that leaves while it is being made,
    and the memory a load of such pages takes is given back afterwards."""

    MAGAZINES = [("R%d" % i, "Revista técnica nº %d" % i, None if i % 97 == 0 else i % 30000,
                  "2000-01-01", "Comentario", i % 50) for i in range(1, 20001)]

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="site-large-", dir=os.getcwd())
        try:
            cls.databases = cls.DATABASES(cls.dir)
        except unittest.SkipTest:
            shutil.rmtree(cls.dir)
            raise
        cls.db = cls.databases.site("mibase", cls.MAGAZINES, [])
        # Freed memory is given back at once under the address sanitizer too.
        asan = os.environ.get("ASAN_OPTIONS", "")
        cls.server = KwHttpd(BUILD, cls.dir, {"/MagazineSite": "MagazineSite.so"},
                             {"KW_ALIAS_MIBASE": cls.db, "ASAN_OPTIONS": asan +
                              ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
                              ":allocator_release_to_os_interval_ms=0"},
                             ["--threads", "4"]).start()
        cls.page = magazine_list(cls.MAGAZINES)

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.databases.close()
        shutil.rmtree(cls.dir)

    def test_the_page_is_whole_and_goes_out_as_it_is_made(self):
        status, headers, body = curl(self.server.url("/MagazineSite/ListaRevistas"))
        self.assertEqual(status, 200)
        self.assertEqual(header(headers, "Transfer-Encoding"), "chunked")
        self.assertIsNone(header(headers, "Content-Length"))
        self.assertEqual(body, self.page)

    def test_resident_memory_returns_after_a_load_of_large_lists(self):
        for _ in range(2):
            self.assertEqual(curl(self.server.url("/MagazineSite/ListaRevistas"))[2], self.page)
        pid = self.server.proc.pid
        idle = resident_kb(pid)
        port = self.server.port
        good = []

        def client():
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            for _ in range(3):
                conn.request("GET", "/MagazineSite/ListaRevistas")
                good.append(conn.getresponse().read() == self.page)
            conn.close()

        clients = [threading.Thread(target=client) for _ in range(32)]
        for t in clients:
            t.start()
        for t in clients:
            t.join()
        self.assertEqual(good, [True] * 96)
        time.sleep(0.3)
        peak, after = resident_kb(pid, "VmHWM"), resident_kb(pid)
        print("resident memory: %d kB idle, %d kB at the peak, %d kB after 96 lists of %d bytes from 32 clients"
              % (idle, peak, after, len(self.page)), file=sys.stderr)
        self.assertLessEqual(after, idle + idle // 5, "idle %d kB, peak %d kB" % (idle, peak))


class KeptListOnSqlite(unittest.TestCase):
    """The list is sent again from the page cache until anyone commits to the database file: a
    change made by another program shows in the very next list, on every module instance, in
    either journal mode. The kept pages live in a private folder of the test's own, and only
    as files without a name."""

    MAGAZINES = [("K%04d" % i, "Título %d" % i, i, "2000-01-01", "", 1) for i in range(1, 3001)]

    def check(self, journal):
        d = tempfile.mkdtemp(prefix="site-kept-", dir=os.getcwd())
        try:
            db = os.path.join(d, "mibase.sqlite")
            make_database(db, self.MAGAZINES, [])
            sqlite3.connect(db).execute("PRAGMA journal_mode=%s" % journal).fetchall()
            cache = os.path.join(d, "cache")
            with KwHttpd(BUILD, d, {"/MagazineSite": "MagazineSite.so"},
                         {"KW_ALIAS_MIBASE": db, "KW_PAGE_CACHE_DIR": cache}, ["--threads", "4"]) as server:
                rows = list(self.MAGAZINES)

                def lists(n):
                    # n lists at once, so that several module instances serve them
                    got = [None] * n

                    def fetch(i):
                        got[i] = curl(server.url("/MagazineSite/ListaRevistas"))[2]
                    threads = [threading.Thread(target=fetch, args=(i,)) for i in range(n)]
                    for t in threads:
                        t.start()
                    for t in threads:
                        t.join()
                    return got

                self.assertEqual(lists(8), [magazine_list(rows)] * 8, journal)
                changes = [
                    ("UPDATE Revistas SET Titulo = 'Cambiado' WHERE ID_REVISTA = 'K0002'",
                     lambda r: r.__setitem__(1, ("K0002", "Cambiado") + r[1][2:])),
                    ("INSERT INTO Revistas VALUES ('K9999', 'Nueva', NULL, '2001-01-01', '', NULL, 2)",
                     lambda r: r.append(("K9999", "Nueva", None))),
                    ("DELETE FROM Revistas WHERE ID_REVISTA = 'K0001'", lambda r: r.pop(0)),
                    ("UPDATE Revistas SET Numero = 7 WHERE ID_REVISTA = 'K9999'",
                     lambda r: r.__setitem__(-1, ("K9999", "Nueva", 7))),
                ]
                for sql, change in changes:
                    subprocess.run(["sqlite3", db, sql], check=True)
                    change(rows)
                    self.assertEqual(lists(8), [magazine_list(rows)] * 8, (journal, sql))
                    self.assertEqual(lists(8), [magazine_list(rows)] * 8, (journal, sql))
                self.assertEqual(stat.S_IMODE(os.stat(cache).st_mode), 0o700)
                self.assertEqual(os.listdir(cache), [])
        finally:
            shutil.rmtree(d)

    def test_a_change_by_another_program_shows_in_the_next_list(self):
        for journal in ("delete", "wal"):
            self.check(journal)


class BrokenDatabase:
    """Every request that needs a new module instance fails with the data-access message."""

    def serve(self, env):
        d = tempfile.mkdtemp(prefix="broken-", dir=os.getcwd())
        try:
            with KwHttpd(BUILD, d, {"/MagazineSite": "MagazineSite.so"}, env, ["--threads", "2"]) as server:
                return [curl(server.url("/MagazineSite" + p)) for p in ["", "/TablaRevistas"]]
        finally:
            shutil.rmtree(d)

    def test_missing_alias_table_or_field(self):
        d = tempfile.mkdtemp(prefix="dbs-", dir=os.getcwd())
        databases = None
        try:
            databases = self.DATABASES(d)
            no_field = databases.schema("sin_campo", NO_FIELD)
            no_table = databases.schema("sin_tabla", NO_TABLE)
            env_without_alias = {"KW_ALIAS_MIBASE": ""}
            cases = [
                (env_without_alias, "Table1: Unknown database alias &#39;MIBASE&#39; (KW_ALIAS_MIBASE is not set)"),
                ({"KW_ALIAS_MIBASE": no_table}, "Table1: Table &#39;Revistas.db&#39; does not exist in database MIBASE"),
                ({"KW_ALIAS_MIBASE": no_field}, "Table1: Field &#39;Editorial&#39; not found"),
            ]
            for env, message in cases:
                for status, headers, body in self.serve(env):
                    self.assertEqual(status, 500, message)
                    self.assertIn(b"<p>Exception: EDatabaseError</p>", body)
                    self.assertIn(("<p>Message: %s</p>" % message).encode(), body)
        finally:
            if databases:
                databases.close()
            shutil.rmtree(d)


# Each case above on each engine.
class MagazineSiteOnSqlite(MagazineSite, unittest.TestCase):
    DATABASES = SqliteDatabases


class MagazineSiteOnPostgres(MagazineSite, unittest.TestCase):
    DATABASES = PostgresDatabases


class LargeListOnSqlite(LargeList, unittest.TestCase):
    DATABASES = SqliteDatabases


class LargeListOnPostgres(LargeList, unittest.TestCase):
    DATABASES = PostgresDatabases


class BrokenDatabaseOnSqlite(BrokenDatabase, unittest.TestCase):
    DATABASES = SqliteDatabases


class BrokenDatabaseOnPostgres(BrokenDatabase, unittest.TestCase):
    DATABASES = PostgresDatabases


class KeptListOnPostgres(unittest.TestCase):
    def test_a_change_by_another_program_shows_in_the_next_list(self):
        self.skipTest("a database server gives no version to keep the list under: it is built for every request")


PG_TIMEOUT = 3  # KW_DB_TIMEOUT of the servers under test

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


class PostgresBesideSqlite(unittest.TestCase):
    """A PostgreSQL server holds the same rows as a SQLite file and one kwhttpd serves each:
    every page (nulls, the 20-row table, the query with hostile values, the error pages of a
    missing parameter, table or column) must be the same bytes from both. Then the server stops
    under a running site: pages fail with the data-access error within a bounded time and come
    back by themselves once it runs again."""

    @classmethod
    def setUpClass(cls):
        if find_server_programs() is None:
            raise unittest.SkipTest(NOT_INSTALLED)
        cls.dir = tempfile.mkdtemp(prefix="pgsite-", dir=os.getcwd())
        cls.pg = PgServer().start()
        cls.env = {"KW_SHORT_DATE_FORMAT": "dd/MM/yyyy", "KW_DB_TIMEOUT": str(PG_TIMEOUT)}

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
        files = SqliteDatabases(lite_dir)
        no_field, no_table = files.schema("sin_campo", NO_FIELD), files.schema("sin_tabla", NO_TABLE)
        for database, ddl in [("sin_campo", NO_FIELD), ("sin_tabla", NO_TABLE)]:
            self.pg.create_database(database)
            self.pg.psql(database, ddl["postgres"])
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
                    status, _, body = curl(site.url("/MagazineSite" + path), timeout=PG_TIMEOUT * 4)
                    self.assertLess(time.monotonic() - started, PG_TIMEOUT + 2, path)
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
    unittest.main(verbosity=2)
