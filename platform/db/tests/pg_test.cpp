// Data access over a PostgreSQL server that the test starts itself (scripts/pgtest.py): the
// column types a user would choose and the fields that read them, table names found and quoted,
// parameters sent apart from the SQL, and the pool's behaviour when the server is slow, gone or
// back again. Skips only when the server programs are not installed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "db/DBTables.h"

using namespace db;
using namespace rtl::literals;
using Clock = std::chrono::steady_clock;

namespace {

// Only standard output is captured. If popen fails, the result is empty and status keeps the
// caller's value, so SetUp then stops at its sscanf check and not at the status check.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// One server per test program run, with a database per test.
class PgServer : public ::testing::Test {
 protected:
  // The steps depend on each other: the port comes from the script's output, the database is
  // created over that port, and the alias points at both. GTEST_SKIP and ASSERT return from SetUp
  // at once, and googletest still calls TearDown afterwards.
  void SetUp() override {
    int status = 0;
    std::string out = Shell(std::string("python3 ") + KW_SOURCE_DIR + "/scripts/pgtest.py start", &status);
    if (status == 77) GTEST_SKIP() << "PostgreSQL server programs not installed (apt-get install postgresql)";
    ASSERT_EQ(status, 0) << out;
    char folder[256] = {};
    // The width 255 leaves room for the terminating NUL in folder. %s stops at white space, so the
    // folder's path must hold none.
    ASSERT_EQ(std::sscanf(out.c_str(), "%255s %d", folder, &port_), 2) << out;
    folder_ = folder;
    ::setenv("KW_SHORT_DATE_FORMAT", "dd/MM/yyyy", 1);
    // Must follow the setenv: the expected texts such as "31/12/2001" depend on the reloaded
    // format.
    rtl::ReloadFormatSettings();
    database_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // CREATE DATABASE gets the name unquoted, which PostgreSQL folds to lower case, while the
    // connection URI is taken as written, so both need the lower-case form. The server cuts names
    // longer than 63 bytes; the longest test name here has 62. The cast keeps negative char values
    // away from tolower.
    for (char& c : database_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Exec("postgres", "CREATE DATABASE " + database_);
    Session().AddAlias("PGTEST", Location());
  }
  void TearDown() override {
    Session().DeleteAlias("PGTEST");
    // folder_ is still empty when SetUp skipped or failed before it parsed the script's output,
    // and then there is no known server to stop.
    if (!folder_.empty()) Shell("python3 " KW_SOURCE_DIR "/scripts/pgtest.py stop " + folder_);
  }
  std::string Location(const std::string& database = "") const {
    return "postgresql://kw@127.0.0.1:" + std::to_string(port_) + "/" + (database.empty() ? database_ : database);
  }
  // Uses a connection of its own, outside the pool being tested, so its changes reach the data
  // sets as another client's would. PQexec runs several statements in one string as one
  // transaction, so an error in one undoes the others.
  void Exec(const std::string& database, const std::string& sql) {
    PGconn* c = PQconnectdb(Location(database).c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
  }
  void Exec(const std::string& sql) { Exec(database_, sql); }
  // Runs a method of the test's server ("stop('fast')", "start()") as the script does.
  void Control(const char* action) {
    // The action is pasted into Python source inside a double-quoted shell argument, so it may
    // hold single quotes but no double quotes.
    Shell("python3 -c \"import sys; sys.path.insert(0, '" KW_SOURCE_DIR "/scripts'); import pgtest; "
          "pgtest.PgServer('" + folder_ + "', " + std::to_string(port_) + ")." + action + "\"");
  }
  // Turns the outcome of Open into a text, so that one EXPECT_EQ covers success and failure. A
  // failed Open must also leave the data set inactive.
  static AnsiString OpenError(TDataSet& ds) {
    try {
      ds.Open();
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(ds.Active());
      return e.Message();
    }
    return "(opened)";
  }
  // Moves the data set: it begins with First, wherever the record was, and leaves it at its end.
  // Several tests rely on both effects.
  static std::vector<AnsiString> Column(TDataSet& ds, const char* field) {
    std::vector<AnsiString> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field)->AsString());
    return out;
  }

  std::string folder_, database_;
  int port_ = 0;
};

}  // namespace

TEST_F(PgServer, ColumnTypesMapToTheFieldKindsAndTheirTexts) {
  Exec(R"(CREATE TABLE tipos (t text, v varchar(25), c char(8), s smallint, i integer, b bigint, d date,
                              dt text, ts timestamp, y bytea, l boolean, f double precision, n numeric(10,2));
          INSERT INTO tipos VALUES ('Última €', 'Año', 'ab', -32768, 2147483647, 5, '2001-12-31', '1999-02-03',
                                    '2002-03-04 05:06:07', '\x89504e4700'::bytea, true, 1.5, 12.25);
          INSERT INTO tipos VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);)");
  TTable t(nullptr);
  t.SetDatabaseName("PGTEST");
  t.SetTableName("tipos");
  auto* d = new TDateField(&t);
  d->SetFieldName("d");
  auto* dt = new TDateField(&t);
  dt->SetFieldName("dt");
  auto* ts = new TDateField(&t);
  ts->SetFieldName("ts");
  auto* y = new TGraphicField(&t);
  y->SetFieldName("y");
  auto* s = new TSmallintField(&t);
  s->SetFieldName("s");
  auto* m = new TMemoField(&t);
  m->SetFieldName("v");
  for (TField* f : std::vector<TField*>{d, dt, ts, y, s, m}) f->SetDataSet(&t);
  t.Open();
  EXPECT_EQ(d->DisplayText(), "31/12/2001");
  EXPECT_EQ(d->AsDateTime(), rtl::EncodeDate(2001, 12, 31));
  EXPECT_EQ(dt->DisplayText(), "03/02/1999");  // ISO text in a text column
  EXPECT_EQ(ts->DisplayText(), "04/03/2002");
  // The explicit length 5 counts the trailing NUL: the bytes 89 50 4e 47 00 of the INSERT are
  // \x89, P, N, G and NUL.
  EXPECT_EQ(y->AsString(), std::string("\x89PNG\0", 5));
  EXPECT_EQ(y->DisplayText(), "(GRAPHIC)");
  EXPECT_EQ(s->AsInteger(), -32768);
  EXPECT_EQ(m->AsString(), "Año"_ansi);
  t.Next();
  for (TField* f : std::vector<TField*>{d, dt, ts, y, s, m}) EXPECT_TRUE(f->IsNull()) << f->FieldName();
  EXPECT_EQ(s->DisplayText(), "");
  // Capitals stand for a stored value, as checked on the first row; mixed case stands for NULL.
  EXPECT_EQ(y->DisplayText(), "(Graphic)");
  t.Close();

  // Without declared fields, each column gets the kind its type asks for.
  TTable all(nullptr);
  all.SetDatabaseName("PGTEST");
  all.SetTableName("Tipos.db");
  all.Open();
  struct Case {
    const char* column;
    TFieldType type;
    const char* text;
  } cases[] = {
      {"t", ftString, "Última €"}, {"v", ftString, "Año"}, {"c", ftString, "ab"},  // padding dropped
      {"s", ftSmallint, "-32768"}, {"i", ftInteger, "2147483647"}, {"b", ftInteger, "5"},
      {"d", ftDate, "31/12/2001"}, {"dt", ftString, "1999-02-03"}, {"y", ftBlob, "(BLOB)"},
      {"l", ftInteger, "1"},        {"f", ftFloat, "1.5"},           {"n", ftFloat, "12.25"},
  };
  for (const Case& c : cases) {
    TField* f = all.FieldByName(c.column);
    EXPECT_EQ(f->DataType(), c.type) << c.column;
    // The literals are UTF-8 and the fields return ANSI text, so "Última €" would not match
    // without the conversion.
    EXPECT_EQ(f->DisplayText(), rtl::Utf8ToAnsi(c.text)) << c.column;
  }
  EXPECT_EQ(all.FieldByName("v")->Size(), 25);
}

TEST_F(PgServer, DeclaredFieldsAreCheckedWithTheSameMessages) {
  Exec("CREATE TABLE Revistas (ID_REVISTA varchar(10) NOT NULL, Titulo varchar(25), Numero smallint, Fecha date)");
  struct Case {
    const char* field;
    TField* (*make)(TComponent*);
    const char* error;
  } cases[] = {
      {"Nope", [](TComponent* o) -> TField* { return new TStringField(o); }, "Table1: Field 'Nope' not found"},
      {"Numero", [](TComponent* o) -> TField* { return new TStringField(o); },
       "Table1: Type mismatch for field 'Numero', expecting: String actual: smallint"},
      {"Titulo", [](TComponent* o) -> TField* { return new TSmallintField(o); },
       "Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: character varying(25)"},
      {"Fecha", [](TComponent* o) -> TField* { return new TGraphicField(o); },
       "Table1: Type mismatch for field 'Fecha', expecting: Graphic actual: date"},
      {"Fecha", [](TComponent* o) -> TField* { return new TDateField(o); }, "(opened)"},
      {"fecha", [](TComponent* o) -> TField* { return new TStringField(o); }, "(opened)"},
  };
  for (const Case& c : cases) {
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetDatabaseName("PGTEST");
    t.SetTableName("Revistas.db");
    TField* f = c.make(&t);
    f->SetFieldName(c.field);
    f->SetDataSet(&t);
    EXPECT_EQ(OpenError(t), c.error) << c.field;
  }
  TTable missing(nullptr);
  missing.SetName("Table1");
  missing.SetDatabaseName("PGTEST");
  missing.SetTableName("Nada.db");
  EXPECT_EQ(OpenError(missing), "Table1: Table 'Nada.db' does not exist in database PGTEST");
  EXPECT_FALSE(missing.Exists());
}

TEST_F(PgServer, TableNamesAreFoundByCaseAndQuotedAndBrowsedInKeyOrStorageOrder) {
  // Quoted names keep their case, so "Mixta" and mixta are two tables. A doubled quote inside a
  // quoted name stands for one quote.
  Exec(R"(CREATE TABLE "Mixta" (x integer); INSERT INTO "Mixta" VALUES (1);
          CREATE TABLE mixta (x integer); INSERT INTO mixta VALUES (2);
          CREATE TABLE "Con ""comillas"" y; DROP" (x integer); INSERT INTO "Con ""comillas"" y; DROP" VALUES (3);
          CREATE TABLE claves (k text PRIMARY KEY, v integer); INSERT INTO claves VALUES ('b', 2), ('c', 3), ('a', 1);
          CREATE TABLE orden (v integer); INSERT INTO orden VALUES (3), (1), (2);
          CREATE VIEW vista AS SELECT v FROM orden WHERE v > 1;)");
  // An empty list means that the name must not resolve. The rows of claves go in as b, c, a and
  // are expected in primary key order; orden has no key and is expected as inserted, 3, 1, 2.
  struct Case {
    const char* name;
    std::vector<AnsiString> values;
  } cases[] = {
      {"Mixta.db", {"1"}},  // the exact name first
      {"mixta", {"2"}},
      {"MIXTA", {}},        // two names differ from it only in case: none is taken
      {"Con \"comillas\" y; DROP.DB", {"3"}},
      {"CLAVES", {"a", "b", "c"}},
      {"Orden.dbf", {"3", "1", "2"}},
      {"vista", {"3", "2"}},
  };
  for (const Case& c : cases) {
    TTable t(nullptr);
    t.SetDatabaseName("PGTEST");
    t.SetTableName(c.name);
    EXPECT_EQ(t.Exists(), !c.values.empty()) << c.name;
    if (c.values.empty()) continue;
    t.Open();
    EXPECT_EQ(Column(t, t.Fields(0)->FieldName().c_str()), c.values) << c.name;
  }
}

// An idle data set read to its end holds no result: it stays at its end, and First reads again.
TEST_F(PgServer, AResultReadToItsEndIsLetGoAndTheDataSetStaysThere) {
  Exec("CREATE TABLE larga (v integer); INSERT INTO larga SELECT generate_series(1, 3);");
  TTable t(nullptr);
  t.SetDatabaseName("PGTEST");
  t.SetTableName("larga");
  t.Open();
  EXPECT_EQ(Column(t, "v"), (std::vector<AnsiString>{"1", "2", "3"}));
  // Column has left the data set at its end, the state in which its result can be dropped. Eof
  // must still hold after that, and Next must not start a new read.
  t.ReleaseCache();
  EXPECT_TRUE(t.Eof());
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Column(t, "v"), (std::vector<AnsiString>{"1", "2", "3"}));
  t.First();
  t.ReleaseCache();  // not at the end: the result stays
  t.Next();
  // First stood on 1, so reaching 2 shows that ReleaseCache kept both the result and the position.
  EXPECT_EQ(t.FieldByName("v")->AsInteger(), 2);
}

TEST_F(PgServer, ParametersTravelApartFromTheStatement) {
  Exec("CREATE TABLE articulos (id_revista varchar(40), articulo text)");
  // The values look like SQL or like placeholders, or hold quotes, backslashes and non-ASCII text.
  // The empty string must stay apart from NULL, and the last value, cut to 40 characters, just
  // fills varchar(40).
  const std::vector<AnsiString> values = {"T01' OR '1'='1", "'; DROP TABLE articulos; --", "back\\slash",
                                          "$1", ":ID_REVISTA", "Peña €"_ansi, "", std::string(300, 'x').substr(0, 40)};
  TQuery insert(nullptr);
  insert.SetDatabaseName("PGTEST");
  insert.SQL()->SetText("insert into articulos values (:ID, :ART)");
  for (const AnsiString& v : values) {
    insert.ParamByName("ID")->SetAsString(v);
    insert.ParamByName("ART")->SetAsString("de " + v);
    insert.ExecSQL();
    EXPECT_EQ(insert.RowsAffected(), 1);
  }
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName("PGTEST");
  q.SQL()->SetText("select * from articulos where ID_REVISTA=:ID_REVISTA -- :not_a_parameter");
  ASSERT_EQ(q.ParamCount(), 1);
  for (const AnsiString& v : values) {
    q.Close();
    q.ParamByName("ID_REVISTA")->SetAsString(v);
    q.Open();
    // Exactly one row must come back, the one whose articulo was built from the same value. A
    // value read as SQL, such as the one with OR '1'='1, would return more rows or fail.
    EXPECT_EQ(Column(q, "Articulo"), std::vector<AnsiString>{"de " + v}) << v;
  }
  q.Close();
  // The length 5 makes the NUL and the x after it part of the value; without it the string would
  // end at T01.
  q.ParamByName("ID_REVISTA")->SetAsString(std::string("T01\0x", 5));
  EXPECT_EQ(OpenError(q), "Query1: Parameter 1 holds a NUL character, which the database cannot store");
  q.ParamByName("ID_REVISTA")->Clear();  // null matches nothing
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Close();

  TQuery cast(nullptr);  // the server's cast operator survives the parameter syntax
  cast.SetDatabaseName("PGTEST");
  // Of the three colons before integer, the first starts the parameter v and the other two form
  // the cast. The colon in '10:30' lies inside a literal and starts no parameter.
  cast.SQL()->SetText("select :v::integer + 1 as n, '10:30'::text as t");
  cast.ParamByName("v")->SetAsString("41");
  cast.Open();
  EXPECT_EQ(cast.FieldByName("n")->AsInteger(), 42);
  EXPECT_EQ(cast.FieldByName("t")->AsString(), "10:30");

  TQuery bad(nullptr);
  bad.SetName("Query2");
  bad.SetDatabaseName("PGTEST");
  bad.SQL()->SetText("delete from articulos where id_revista = :x");
  bad.ParamByName("x")->SetAsString("$1");
  bad.ExecSQL();
  EXPECT_EQ(bad.RowsAffected(), 1);
  bad.SQL()->SetText("select * from nada");
  EXPECT_EQ(OpenError(bad), "Query2: Invalid SQL statement: relation \"nada\" does not exist");
  bad.SQL()->SetText("select 1; delete from articulos");  // one statement at a time
  EXPECT_THROW(bad.Open(), EDatabaseError);
  // Finding this row shows that the delete joined to "select 1" above did not run.
  q.ParamByName("ID_REVISTA")->SetAsString("Peña €"_ansi);
  q.Open();
  EXPECT_FALSE(q.IsEmpty());
  bad.SQL()->SetText("delete from articulos");
  EXPECT_EQ(OpenError(bad), "Query2: The statement returns no records; run it with ExecSQL");
  q.Close();
  q.Open();
  EXPECT_FALSE(q.IsEmpty());  // refused before it ran
}

TEST_F(PgServer, AServerThatGoesAwayFailsInBoundedTimeAndIsUsedAgainWhenBack) {
  Exec("CREATE TABLE t (x integer); INSERT INTO t VALUES (1), (2)");
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("PGTEST");
  t.SetTableName("t");
  t.Open();
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"1", "2"}));
  Exec("INSERT INTO t VALUES (3)");
  EXPECT_EQ(Column(t, "x").size(), 3u);  // each browse from the first record asks again
  // Columns change under the open table and the statement the pool has prepared.
  Exec("ALTER TABLE t ADD COLUMN w text; ALTER TABLE t ADD COLUMN z integer; ALTER TABLE t DROP COLUMN x; "
       "ALTER TABLE t RENAME COLUMN z TO x; UPDATE t SET x = 7");
  // x is now another column, the renamed z, in another position, and the UPDATE gave it 7 in the
  // three rows. Reading 7 shows that the column was found anew by name.
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"7", "7", "7"}));
  Exec("ALTER TABLE t DROP COLUMN x");
  try {
    t.First();
    ADD_FAILURE() << "read a column that is gone";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table1: Field 'x' not found");
  }
  // The default also fills the three existing rows, which gives the 1, 1, 1 read after the
  // restart.
  Exec("ALTER TABLE t ADD COLUMN x integer DEFAULT 1");

  Control("stop('fast')");
  auto started = Clock::now();
  try {
    t.First();
    ADD_FAILURE() << "First succeeded without a server";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().starts_with("Table1: Cannot open database PGTEST (kw@127.0.0.1:")) << e.Message();
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  Control("start()");
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"1", "1", "1"}));  // the same data set, no reopening

  // Idle connections the server dropped while it restarted are not handed out again.
  Control("stop('fast')");
  // Nothing is read between stop and start, so the pool has had no failed call to tell it that its
  // connections are dead.
  Control("start()");
  EXPECT_EQ(Column(t, "x").size(), 3u);
}

TEST_F(PgServer, WaitsOnAServerThatDoesNotAnswerEndAfterTheTimeOut) {
  // A socket that listens and never accepts: the connection opens and no answer ever comes.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // sin_port stays 0, which lets the kernel choose a free port; getsockname reads the chosen one
  // back for the alias.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections into the backlog without an accept, so the client connects
  // and then waits for a reply instead of being refused.
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  ::setenv("KW_DB_TIMEOUT", "1", 1);
  // The password is there to be searched for in the error message, which must name the user, host,
  // port and database but not the password.
  Session().AddAlias("SILENT", "host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) +
                                   " user=kw password=s3cr3t dbname=nada");
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("SILENT");
  t.SetTableName("t");
  auto started = Clock::now();
  AnsiString message = OpenError(t);
  auto took = Clock::now() - started;
  ::unsetenv("KW_DB_TIMEOUT");
  Session().DeleteAlias("SILENT");
  ::close(listener);
  // A lower bound close to the 1 second limit shows that Open really waited, since a refused
  // connection would fail at once. The upper bound leaves room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(message, rtl::Format("Table1: Cannot open database SILENT (kw@127.0.0.1:%d/nada): no answer within 1 "
                                 "seconds",
                                 ntohs(a.sin_port)));
  EXPECT_EQ(message.find("s3cr3t"), AnsiString::npos);

  // A statement that does not finish in time ends as well, and the site's connection with it.
  ::setenv("KW_DB_TIMEOUT", "1", 1);
  Session().AddAlias("SLOW", Location() + "?application_name=slow");  // a pool of its own
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName("SLOW");
  q.SQL()->SetText("select pg_sleep(30)");
  started = Clock::now();
  message = OpenError(q);
  took = Clock::now() - started;
  ::unsetenv("KW_DB_TIMEOUT");
  Session().DeleteAlias("SLOW");
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_TRUE(message.starts_with("Query1: ")) << message;
  q.SQL()->SetText("select 1 as uno");  // the pool goes on
  Session().AddAlias("SLOW", Location() + "?application_name=slow");
  q.Open();
  EXPECT_EQ(q.FieldByName("uno")->AsInteger(), 1);
  Session().DeleteAlias("SLOW");
}

TEST_F(PgServer, ThePoolIsBoundedAndSharedByTheDataSetsOfAllThreads) {
  ::setenv("KW_DB_POOL_SIZE", "2", 1);
  Session().AddAlias("POOLED", Location() + "?connect_timeout=10");  // a pool of its own
  std::atomic<int> most{0}, failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      try {
        TQuery q(nullptr);
        q.SetDatabaseName("POOLED");
        // Each query counts the server sessions under this application name, its own among them,
        // so n is at least 1. The 0.05 second sleep keeps a connection busy, so that six threads
        // overlap and compete for two connections.
        q.SQL()->SetText("select count(*) as n, pg_sleep(0.05) from pg_stat_activity "
                         "where application_name = 'kestrelworks'");
        for (int k = 0; k < 5; ++k) {
          q.Close();
          q.Open();
          int n = q.FieldByName("n")->AsInteger();
          // Raises most to n without a lock. If another thread changed most in between,
          // compare_exchange_weak reloads seen and the test runs again: with n 2 and most 1 it
          // stores 2, and with most already 2 it stores nothing.
          for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {}
        }
      } catch (const EDatabaseError&) {
        // An exception leaving the thread function would end the whole program, so it is counted
        // here and checked after the join.
        ++failures;
      }
    });
  // The joins come before the alias is deleted because the threads still open queries on it, and
  // before the counters are read.
  for (std::thread& t : threads) t.join();
  ::unsetenv("KW_DB_POOL_SIZE");
  Session().DeleteAlias("POOLED");
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), 2);
}
