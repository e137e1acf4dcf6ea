// Data access on each engine: a SQLite file in a private folder, and a PostgreSQL server the test
// starts itself (scripts/pgtest.py). Every case runs on both with the same schema and rows and
// expects the same values, texts and messages, except where an engine words a type or a failure
// in its own terms; a case about what only one engine has (a file's locks and versions, a
// server's types, pool and time-outs) is skipped on the other with the reason. The server cases
// skip only when the server programs are not installed.
//
// Covered: aliases, opening and checking declared fields, navigation, field kinds and their
// texts, table names found and quoted, parameters bound through the engine, stored data sets,
// data sets used on several threads at once, and what each engine offers alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>

#include "classes/Streaming.h"
#include "db/DBTables.h"

using namespace db;
using namespace rtl::literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

enum class Engine { Sqlite, Postgres };
const char* NameOf(Engine e) {
  return e == Engine::Sqlite ? "Sqlite" : "Postgres";
}
void PrintTo(Engine e, std::ostream* out) {
  *out << NameOf(e);
}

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

// A fresh database of the test's own, reached through the alias TESTDB, on the engine the test
// runs on; Exec changes it through that engine's own client library, as another program would.
class DataAccess : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    ::setenv("KW_SHORT_DATE_FORMAT", "dd/MM/yyyy", 1);
    rtl::ReloadFormatSettings();
    classes::RegisterClass(classes::TDataModule::ClassInfo());
    RegisterDataClasses();
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name_) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    if (Sqlite()) {
      dir_ = fs::temp_directory_path() / ("kwdb_" + std::to_string(::getpid()) + "_" + name_);
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      path_ = (dir_ / "test.sqlite").string();
    } else {
      int status = 0;
      std::string out = Shell(std::string("python3 ") + KW_SOURCE_DIR + "/scripts/pgtest.py start", &status);
      if (status == 77) GTEST_SKIP() << "PostgreSQL server programs not installed (apt-get install postgresql)";
      ASSERT_EQ(status, 0) << out;
      char folder[256] = {};
      ASSERT_EQ(std::sscanf(out.c_str(), "%255s %d", folder, &port_), 2) << out;
      folder_ = folder;
      Exec("postgres", "CREATE DATABASE " + name_);
    }
    Exec(
        "CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, Fecha TEXT, "
        "                       Comentario TEXT, Portada " +
        BlobType() +
        ", Editorial INTEGER);"
        "INSERT INTO Revistas VALUES ('ZZ9', 'Última', 7, '2001-12-31', 'Nota', " +
        Blob("89504E47") +
        ", 1);"
        "INSERT INTO Revistas VALUES ('AA1', 'Año \"uno\" & <dos>', NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO Revistas VALUES ('MM5', 'Medio', 70000, 'mañana', '', NULL, 2);"
        "CREATE TABLE Claves (Clave TEXT PRIMARY KEY, Valor INTEGER);"
        "INSERT INTO Claves VALUES ('b', 2), ('c', 3), ('a', 1);"
        "CREATE TABLE Vacia (X INTEGER);");
    Session().AddAlias("TESTDB", Location());
  }
  void TearDown() override {
    Session().DeleteAlias("TESTDB");
    if (!dir_.empty()) fs::remove_all(dir_);
    if (!folder_.empty()) Shell("python3 " KW_SOURCE_DIR "/scripts/pgtest.py stop " + folder_);
  }

  bool Sqlite() const { return GetParam() == Engine::Sqlite; }
  // What TESTDB names: the file, or the server's connection URI of another database there.
  std::string Location(const std::string& database = "") const {
    if (Sqlite()) return path_;
    return "postgresql://kw@127.0.0.1:" + std::to_string(port_) + "/" + (database.empty() ? name_ : database);
  }
  std::string BlobType() const { return Sqlite() ? "BLOB" : "bytea"; }
  std::string Blob(const std::string& hex) const { return Sqlite() ? "x'" + hex + "'" : "'\\x" + hex + "'::bytea"; }
  // The same text, as each engine words it.
  static const char* Spelled(const char* sqlite, const char* postgres) {
    return GetParam() == Engine::Sqlite ? sqlite : postgres;
  }

  void Exec(const std::string& sql) { Exec(name_, sql); }
  void Exec(const std::string& database, const std::string& sql) {
    if (Sqlite()) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
      return;
    }
    PGconn* c = PQconnectdb(Location(database).c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
  }
  // Runs a method of the test's server ("stop('fast')", "start()") as the script does.
  void Control(const char* action) {
    Shell("python3 -c \"import sys; sys.path.insert(0, '" KW_SOURCE_DIR
          "/scripts'); import pgtest; "
          "pgtest.PgServer('" +
          folder_ + "', " + std::to_string(port_) + ")." + action + "\"");
  }

  static std::vector<AnsiString> Column(TDataSet& ds, const char* field) {
    std::vector<AnsiString> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field)->AsString());
    return out;
  }
  static AnsiString OpenError(TDataSet& ds) {
    try {
      ds.Open();
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(ds.Active());
      return e.Message();
    }
    return "(opened)";
  }

  std::string name_;
  fs::path dir_;
  std::string path_;    // SQLite: the database file
  std::string folder_;  // PostgreSQL: the server's folder and port
  int port_ = 0;
};

#define ONLY_ON(engine, reason) \
  if (GetParam() != Engine::engine) GTEST_SKIP() << (reason)

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, DataAccess, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& e) { return NameOf(e.param); });

TEST_P(DataAccess, AliasesComeFromTheSessionOrTheEnvironment) {
  ::setenv("KW_ALIAS_ENV_BASE", Location().c_str(), 1);
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("env-base");  // KW_ALIAS_ENV_BASE
  t.SetTableName("Revistas.db");
  t.Open();
  EXPECT_EQ(t.FieldByName("ID_REVISTA")->AsString(), "ZZ9");
  t.Close();
  ::unsetenv("KW_ALIAS_ENV_BASE");

  struct Case {
    const char* database;
    const char* table;
    std::string error;
  } cases[] = {
      {"NOPE", "Revistas", "Table1: Unknown database alias 'NOPE' (KW_ALIAS_NOPE is not set)"},
      {"TESTDB", "Nada.db", "Table1: Table 'Nada.db' does not exist in database TESTDB"},
      {"", "Revistas", "Table1: No database name given"},
  };
  for (const Case& c : cases) {
    TTable table(nullptr);
    table.SetName("Table1");
    table.SetDatabaseName(c.database);
    table.SetTableName(c.table);
    EXPECT_EQ(OpenError(table), c.error) << c.database;
  }
}

TEST_P(DataAccess, TablesBrowseInInsertionOrderOrKeyOrderAndKeepTheLastRecordAtTheEnd) {
  TTable t(nullptr);
  t.SetDatabaseName("TESTDB");
  t.SetTableName("Revistas.db");
  EXPECT_EQ(t.PhysicalTableName(), "Revistas");
  t.Open();
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(Column(t, "ID_REVISTA"), (std::vector<AnsiString>{"ZZ9", "AA1", "MM5"}));
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.FieldByName("ID_REVISTA")->AsString(), "MM5");  // the cursor stays on the last record
  t.Next();                                                   // no effect at the end
  EXPECT_TRUE(t.Eof());
  // An engine may read values when first asked for; one never asked for before the end is
  // still the last record's.
  EXPECT_EQ(t.FieldByName("Titulo")->AsString(), "Medio");
  EXPECT_EQ(t.FieldByName("Editorial")->AsInteger(), 2);

  TTable keyed(nullptr);
  keyed.SetDatabaseName("TESTDB");
  keyed.SetTableName("claves");  // table names compare without case
  keyed.Open();
  EXPECT_EQ(Column(keyed, "Clave"), (std::vector<AnsiString>{"a", "b", "c"}));

  TTable empty(nullptr);
  empty.SetDatabaseName("TESTDB");
  empty.SetTableName("Vacia");
  empty.Open();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.FieldByName("X")->IsNull());

  empty.Close();
  EXPECT_EQ(empty.FindField("X"), nullptr);  // fields made from the columns go with the cursor
  EXPECT_THROW(empty.First(), EDatabaseError);
}

TEST_P(DataAccess, DeclaredFieldsAreCheckedAtOpenWithTheSameMessages) {
  // Column types as a user would choose them; each engine names a declared type its own way.
  Exec("CREATE TABLE Tipados (ID_REVISTA varchar(10) NOT NULL, Titulo varchar(25), Numero smallint, Fecha date)");
  auto string = [](TComponent* o) -> TField* { return new TStringField(o); };
  auto smallint = [](TComponent* o) -> TField* { return new TSmallintField(o); };
  auto graphic = [](TComponent* o) -> TField* { return new TGraphicField(o); };
  auto date = [](TComponent* o) -> TField* { return new TDateField(o); };
  struct Case {
    const char* table;
    const char* field;
    TField* (*make)(TComponent*);
    const char* error;
  } cases[] = {
      {"Revistas.db", "Nope", string, "Table1: Field 'Nope' not found"},
      {"Revistas.db", "Numero", string,
       Spelled("Table1: Type mismatch for field 'Numero', expecting: String actual: INTEGER",
               "Table1: Type mismatch for field 'Numero', expecting: String actual: integer")},
      {"Revistas.db", "Titulo", smallint,
       Spelled("Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: TEXT",
               "Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: text")},
      {"Revistas.db", "Titulo", graphic,
       Spelled("Table1: Type mismatch for field 'Titulo', expecting: Graphic actual: TEXT",
               "Table1: Type mismatch for field 'Titulo', expecting: Graphic actual: text")},
      {"Revistas.db", "Fecha", date, "(opened)"},
      {"Revistas.db", "Portada", graphic, "(opened)"},
      {"Tipados", "Nope", string, "Table1: Field 'Nope' not found"},
      {"Tipados", "Numero", string, "Table1: Type mismatch for field 'Numero', expecting: String actual: smallint"},
      {"Tipados", "Titulo", smallint,
       Spelled("Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: varchar(25)",
               "Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: character varying(25)")},
      {"Tipados", "Fecha", graphic, "Table1: Type mismatch for field 'Fecha', expecting: Graphic actual: date"},
      {"Tipados", "Fecha", date, "(opened)"},
      {"Tipados", "fecha", string, "(opened)"},
  };
  for (const Case& c : cases) {
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetDatabaseName("TESTDB");
    t.SetTableName(c.table);
    TField* f = c.make(&t);
    f->SetFieldName(c.field);
    f->SetDataSet(&t);
    EXPECT_EQ(OpenError(t), c.error) << c.table << " " << c.field;
    EXPECT_EQ(t.FieldCount(), 1);  // declared fields stay declared
  }
  TTable missing(nullptr);
  missing.SetName("Table1");
  missing.SetDatabaseName("TESTDB");
  missing.SetTableName("Nada.db");
  EXPECT_EQ(OpenError(missing), "Table1: Table 'Nada.db' does not exist in database TESTDB");
  EXPECT_FALSE(missing.Exists());
}

TEST_P(DataAccess, FieldKindsGiveTheirValuesAndTexts) {
  TTable t(nullptr);
  t.SetDatabaseName("TESTDB");
  t.SetTableName("Revistas.db");
  auto* titulo = new TStringField(&t);
  titulo->SetFieldName("Titulo");
  titulo->SetSize(25);
  titulo->SetDisplayLabel("Título"_ansi);
  auto* numero = new TSmallintField(&t);
  numero->SetFieldName("Numero");
  auto* fecha = new TDateField(&t);
  fecha->SetFieldName("Fecha");
  auto* comentario = new TMemoField(&t);
  comentario->SetFieldName("Comentario");
  auto* portada = new TGraphicField(&t);
  portada->SetFieldName("Portada");
  for (TField* f : std::vector<TField*>{titulo, numero, fecha, comentario, portada}) f->SetDataSet(&t);
  EXPECT_TRUE(titulo->IsNull());  // closed: no record
  t.Open();

  // UTF-8 in the database, Windows-1252 in the program.
  EXPECT_EQ(titulo->AsString(), "Última"_ansi);
  EXPECT_EQ(titulo->DisplayLabel(), "Título"_ansi);
  EXPECT_EQ(numero->DisplayLabel(), "Numero");
  EXPECT_EQ(numero->AsInteger(), 7);
  EXPECT_EQ(numero->DisplayText(), "7");
  EXPECT_EQ(fecha->DisplayText(), "31/12/2001");
  EXPECT_EQ(fecha->AsDateTime(), rtl::EncodeDate(2001, 12, 31));
  EXPECT_EQ(comentario->AsString(), "Nota");
  EXPECT_EQ(comentario->DisplayText(), "(MEMO)");
  EXPECT_EQ(portada->DisplayText(), "(GRAPHIC)");
  EXPECT_EQ(portada->AsString(), "\x89PNG");

  t.Next();  // nulls
  EXPECT_EQ(titulo->AsString(), "Año \"uno\" & <dos>"_ansi);
  EXPECT_TRUE(numero->IsNull());
  EXPECT_EQ(numero->AsInteger(), 0);
  EXPECT_EQ(numero->DisplayText(), "");
  EXPECT_EQ(fecha->DisplayText(), "");
  EXPECT_EQ(comentario->DisplayText(), "(Memo)");

  t.Next();  // values that do not fit their fields
  try {
    numero->AsInteger();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Value 70000 of field 'Numero' is out of range (-32768 to 32767)");
  }
  try {
    fecha->DisplayText();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "'mañana' is not a valid date for field 'Fecha'"_ansi);
  }
  EXPECT_THROW(titulo->AsInteger(), EDatabaseError);

  // An empty text is no date: an empty cell, not an error; a date out of range still fails.
  t.Close();
  Exec("INSERT INTO Revistas (ID_REVISTA, Titulo, Fecha) VALUES ('E1', 'E1', ''), ('E2', 'E2', '2001-13-01')");
  t.Open();
  while (!t.Eof() && titulo->AsString() != "E1") t.Next();
  ASSERT_FALSE(t.Eof());
  EXPECT_TRUE(fecha->IsNull());
  EXPECT_EQ(fecha->DisplayText(), "");
  EXPECT_EQ(fecha->AsDateTime(), 0);
  t.Next();
  EXPECT_THROW(fecha->DisplayText(), EDatabaseError);
}

TEST_P(DataAccess, TableNamesAreFoundByCaseAndQuotedAndBrowsedInKeyOrStorageOrder) {
  // A file's table names compare without case, so it cannot hold two that differ only in case.
  Exec(std::string(R"(CREATE TABLE "Mixta" (x integer); INSERT INTO "Mixta" VALUES (1);)") +
       (Sqlite() ? "" : "CREATE TABLE mixta (x integer); INSERT INTO mixta VALUES (2);") +
       R"(CREATE TABLE "Con ""comillas"" y; DROP" (x integer); INSERT INTO "Con ""comillas"" y; DROP" VALUES (3);
          CREATE TABLE claves2 (k text PRIMARY KEY, v integer); INSERT INTO claves2 VALUES ('b', 2), ('c', 3), ('a', 1);
          CREATE TABLE orden (v integer); INSERT INTO orden VALUES (3), (1), (2);
          CREATE VIEW vista AS SELECT v FROM orden WHERE v > 1;)");
  const std::vector<AnsiString> none;
  struct Case {
    const char* name;
    std::vector<AnsiString> values;
  } cases[] = {
      {"Mixta.db", {"1"}},  // the exact name first
      {"mixta", Sqlite() ? std::vector<AnsiString>{"1"} : std::vector<AnsiString>{"2"}},
      {"MIXTA", Sqlite() ? std::vector<AnsiString>{"1"}
                         : none},  // on a server two names differ from it only in case: none is taken
      {"Con \"comillas\" y; DROP.DB", {"3"}},
      {"CLAVES2", {"a", "b", "c"}},
      {"Orden.dbf", {"3", "1", "2"}},
      {"vista", {"3", "2"}},
  };
  for (const Case& c : cases) {
    TTable t(nullptr);
    t.SetDatabaseName("TESTDB");
    t.SetTableName(c.name);
    EXPECT_EQ(t.Exists(), !c.values.empty()) << c.name;
    if (c.values.empty()) continue;
    t.Open();
    EXPECT_EQ(Column(t, t.Fields(0)->FieldName().c_str()), c.values) << c.name;
  }
}

// An idle data set read to its end lets go of what it holds: it stays at its end, and First
// reads again.
TEST_P(DataAccess, AResultReadToItsEndIsLetGoAndTheDataSetStaysThere) {
  Exec("CREATE TABLE larga (v integer); INSERT INTO larga VALUES (1), (2), (3);");
  TTable t(nullptr);
  t.SetDatabaseName("TESTDB");
  t.SetTableName("larga");
  t.Open();
  EXPECT_EQ(Column(t, "v"), (std::vector<AnsiString>{"1", "2", "3"}));
  t.ReleaseCache();
  EXPECT_TRUE(t.Eof());
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Column(t, "v"), (std::vector<AnsiString>{"1", "2", "3"}));
  t.First();
  t.ReleaseCache();  // not at the end: the result stays
  t.Next();
  EXPECT_EQ(t.FieldByName("v")->AsInteger(), 2);
}

TEST(SqlParameters, AreFoundOutsideQuotesAndCommentsAndNumbered) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<AnsiString> names;
  } cases[] = {
      {"select * from articulos where ID_REVISTA=:ID_REVISTA",
       "select * from articulos where ID_REVISTA=?1",
       {"ID_REVISTA"}},
      {"a=:x or b=:Y or c=:X", "a=?1 or b=?2 or c=?1", {"x", "Y"}},
      {"t=':no' and \":no\" = [:no] -- :no\n/* :no */ and u=:si",
       "t=':no' and \":no\" = [:no] -- :no\n/* :no */ and u=?1",
       {"si"}},
      {"'it''s :no' || :a", "'it''s :no' || ?1", {"a"}},
      {"x::y", "x:y", {}},
      {"v=:\"con blanco\")", "v=?1)", {"con blanco"}},
      {"trailing :", "trailing :", {}},
  };
  for (const Case& c : cases) {
    TParsedSQL p = ParseSQL(c.sql);
    EXPECT_EQ(p.Text, c.text) << c.sql;
    EXPECT_EQ(p.Names, c.names) << c.sql;
  }
}

TEST_P(DataAccess, QueryParametersAreBoundNeverSpliced) {
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName("TESTDB");
  q.SQL()->Add("select ID_REVISTA from Revistas where Titulo=:T or ID_REVISTA=:t order by ID_REVISTA");
  ASSERT_EQ(q.ParamCount(), 1);
  q.ParamByName("T")->SetAsString("Año \"uno\" & <dos>"_ansi);
  q.Open();
  EXPECT_EQ(Column(q, "ID_REVISTA"), (std::vector<AnsiString>{"AA1"}));

  // A value is a value: quotes in it change nothing about the statement.
  q.Close();
  q.ParamByName("t")->SetAsString("x' or '1'='1");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());

  try {
    q.ParamByName("ID_REVISTA");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'ID_REVISTA' not found");
  }

  // New SQL closes the query and keeps the values of parameters that remain.
  q.SQL()->SetText("select count(*) as N from Revistas where ID_REVISTA <> :t and Numero > :min");
  EXPECT_FALSE(q.Active());
  ASSERT_EQ(q.ParamCount(), 2);
  EXPECT_EQ(q.ParamByName("T")->AsString(), "x' or '1'='1");
  EXPECT_TRUE(q.ParamByName("min")->IsNull());
  q.ParamByName("min")->SetAsInteger(5);
  q.Open();
  EXPECT_EQ(q.FieldByName("N")->AsInteger(), 2);

  // Statements without rows run with ExecSQL; opening them is an error.
  q.Close();
  q.SQL()->SetText("insert into Vacia values (:t)");
  q.ParamByName("t")->SetAsInteger(42);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_EQ(OpenError(q), "Query1: The statement returns no records; run it with ExecSQL");
  q.SQL()->SetText("select * from Vacia; drop table Vacia");
  EXPECT_EQ(OpenError(q), Spelled("Query1: Only one SQL statement can be run at a time",
                                  "Query1: Invalid SQL statement: cannot insert multiple commands into a prepared "
                                  "statement"));
  q.SQL()->SetText("selec nothing");
  EXPECT_EQ(OpenError(q).substr(0, 30), "Query1: Invalid SQL statement:");
}

TEST_P(DataAccess, ParametersTravelApartFromTheStatement) {
  Exec("CREATE TABLE articulos (id_revista varchar(40), articulo text)");
  const std::vector<AnsiString> values = {"T01' OR '1'='1",
                                          "'; DROP TABLE articulos; --",
                                          "back\\slash",
                                          "$1",
                                          ":ID_REVISTA",
                                          rtl::Utf8ToAnsi("Peña €"),
                                          "",
                                          std::string(300, 'x').substr(0, 40)};
  TQuery insert(nullptr);
  insert.SetDatabaseName("TESTDB");
  insert.SQL()->SetText("insert into articulos values (:ID, :ART)");
  for (const AnsiString& v : values) {
    insert.ParamByName("ID")->SetAsString(v);
    insert.ParamByName("ART")->SetAsString("de " + v);
    insert.ExecSQL();
    EXPECT_EQ(insert.RowsAffected(), 1);
  }
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName("TESTDB");
  q.SQL()->SetText("select * from articulos where ID_REVISTA=:ID_REVISTA -- :not_a_parameter");
  ASSERT_EQ(q.ParamCount(), 1);
  for (const AnsiString& v : values) {
    q.Close();
    q.ParamByName("ID_REVISTA")->SetAsString(v);
    q.Open();
    EXPECT_EQ(Column(q, "Articulo"), std::vector<AnsiString>{"de " + v}) << v;
  }
  q.Close();
  q.ParamByName("ID_REVISTA")->Clear();  // null matches nothing
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Close();

  TQuery bad(nullptr);
  bad.SetName("Query2");
  bad.SetDatabaseName("TESTDB");
  bad.SQL()->SetText("delete from articulos where id_revista = :x");
  bad.ParamByName("x")->SetAsString("$1");
  bad.ExecSQL();
  EXPECT_EQ(bad.RowsAffected(), 1);
  bad.SQL()->SetText("select * from nada");
  EXPECT_EQ(OpenError(bad), Spelled("Query2: Invalid SQL statement: no such table: nada",
                                    "Query2: Invalid SQL statement: relation \"nada\" does not exist"));
  bad.SQL()->SetText("select 1; delete from articulos");  // one statement at a time
  EXPECT_THROW(bad.Open(), EDatabaseError);
  q.ParamByName("ID_REVISTA")->SetAsString("Peña €"_ansi);
  q.Open();
  EXPECT_FALSE(q.IsEmpty());
  bad.SQL()->SetText("delete from articulos");
  EXPECT_EQ(OpenError(bad), "Query2: The statement returns no records; run it with ExecSQL");
  q.Close();
  q.Open();
  EXPECT_FALSE(q.IsEmpty());  // refused before it ran
}

TEST_P(DataAccess, StoredDataSetsOpenWhenReadAndWriteBackTheSame) {
  const char* text = R"(object Modulo: TDataModule
  OldCreateOrder = False
  Left = 0
  Top = 0
  Height = 150
  Width = 215
  object Table1: TTable
    Active = True
    DatabaseName = 'TESTDB'
    TableName = 'Revistas.db'
    Left = 48
    Top = 16
    object Table1ID_REVISTA: TStringField
      FieldName = 'ID_REVISTA'
      Required = True
      Size = 10
    end
    object Table1Numero: TSmallintField
      DisplayLabel = 'N'#250'mero'
      FieldName = 'Numero'
    end
  end
  object Query1: TQuery
    Active = True
    DatabaseName = 'TESTDB'
    SQL.Strings = (
      'select * from Revistas where ID_REVISTA=:ID_REVISTA')
    Left = 48
    Top = 72
    ParamData = <
      item
        DataType = ftString
        Name = 'ID_REVISTA'
        ParamType = ptUnknown
        Value = 'MM5'
      end>
    object Query1Titulo: TStringField
      FieldName = 'Titulo'
      Origin = '"Revistas.DB".Titulo'
      Size = 25
    end
  end
end
)";
  auto root = classes::LoadComponent(text);
  auto* table = static_cast<TTable*>(root->FindComponent("Table1"));
  auto* query = static_cast<TQuery*>(root->FindComponent("Query1"));
  ASSERT_TRUE(table && query);
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldCount(), 2);
  EXPECT_EQ(table->Fields(1)->DisplayLabel(), "Número"_ansi);
  EXPECT_EQ(query->FieldByName("Titulo")->AsString(), "Medio");
  EXPECT_EQ(query->ParamByName("ID_REVISTA")->DataType(), ftString);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);

  // A stored data set whose declared field is missing cannot be read: the message says why.
  std::string broken = text;
  broken.replace(broken.find("FieldName = 'Numero'"), 20, "FieldName = 'Numeros'");
  try {
    classes::LoadComponent(broken);
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table1: Field 'Numeros' not found");
  }
}

TEST_P(DataAccess, DataSetsOnManyThreadsReadWhileAnotherWrites) {
  // On a file each data set has a connection of its own, in the journal mode the site's
  // database is made with; on a server they share the process's pool.
  if (Sqlite()) Exec("PRAGMA journal_mode=WAL");
  std::atomic<int> failures{0}, reads{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    TQuery w(nullptr);
    w.SetDatabaseName("TESTDB");
    w.SQL()->SetText("insert into Claves values (:k, :v)");
    for (int i = 0; !stop && i < 2000; ++i) {
      try {
        w.ParamByName("k")->SetAsString("k" + std::to_string(i));
        w.ParamByName("v")->SetAsInteger(i);
        w.ExecSQL();
      } catch (const EDatabaseError&) {
        ++failures;
      }
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      TTable table(nullptr);
      table.SetDatabaseName("TESTDB");
      table.SetTableName("Revistas.db");
      TQuery q(nullptr);
      q.SetDatabaseName("TESTDB");
      q.SQL()->SetText("select count(*) as N from Claves where Valor >= :v");
      for (int i = 0; i < 150; ++i) {
        try {
          if (!table.Active()) table.Open();
          if (Column(table, "ID_REVISTA").size() != 3) ++failures;
          q.Close();
          q.ParamByName("v")->SetAsInteger(0);
          q.Open();
          if (q.FieldByName("N")->AsInteger() < 3) ++failures;
          ++reads;
        } catch (const EDatabaseError&) {
          ++failures;
        }
      }
    });
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(reads, 8 * 150);
  if (!Sqlite()) return;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// ---- a database file's own: the file as it is, its locks and its versions ----------------

namespace {
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string JournalMode(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  std::string mode = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "?";
  sqlite3_finalize(s);
  sqlite3_close(db);
  return mode;
}
}  // namespace

TEST_P(DataAccess, ReadingLeavesTheFileAsItWasAndRefusesFilesThatAreNoDatabase) {
  ONLY_ON(Sqlite, "a database server has no file of its own to read, change or refuse");
  std::string before = FileBytes(path_);
  {
    TTable t(nullptr);
    t.SetDatabaseName("TESTDB");
    t.SetTableName("Revistas.db");
    t.Open();
    EXPECT_EQ(Column(t, "ID_REVISTA").size(), 3u);
  }
  EXPECT_EQ(JournalMode(path_), "delete");
  EXPECT_EQ(FileBytes(path_), before);

  struct Case {
    const char* Name;
    std::string Content;
    const char* Message;
  } cases[] = {
      {"empty", "", "the file is empty, not a database"},
      {"text", "Esto no es una base de datos\n", "file is not a database"},
      // Long enough to have a header: it fails when opened, not on the first read.
      {"junk", "this is not a database, but it is long enough to have a header ...........", "file is not a database"},
  };
  for (const Case& c : cases) {
    std::string other = (dir_ / (std::string(c.Name) + ".sqlite")).string();
    std::ofstream(other, std::ios::binary) << c.Content;
    Session().AddAlias("OTRA", other);
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetDatabaseName("OTRA");
    t.SetTableName("Revistas.db");
    EXPECT_NE(OpenError(t).find(c.Message), std::string::npos) << c.Name << ": " << OpenError(t);
    EXPECT_EQ(FileBytes(other), c.Content) << c.Name;
    Session().DeleteAlias("OTRA");
  }
  // A DatabaseName with a '/' is the file itself.
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("/nonexistent/dir/x.sqlite");
  t.SetTableName("Revistas");
  EXPECT_EQ(OpenError(t),
            "Table1: Cannot open database /nonexistent/dir/x.sqlite (/nonexistent/dir/x.sqlite): unable to open "
            "database file");
}

TEST_P(DataAccess, TheSharedDataVersionIsOneForAllDataSetsOfAFileAndMovesWithEveryCommit) {
  auto open = [](TTable& t) {
    t.SetDatabaseName("TESTDB");
    t.SetTableName("Revistas.db");
    t.Open();
    t.ReleaseSnapshot();  // as between requests: no read open
  };
  TTable a(nullptr), b(nullptr);
  open(a);
  open(b);
  if (!Sqlite()) {
    // A server offers no version outside a transaction: nothing built from its data is kept.
    EXPECT_EQ(a.SharedDataVersion(), std::nullopt);
    EXPECT_EQ(a.DataVersion(), std::nullopt);
    return;
  }
  std::optional<TDBDataSet::TSharedVersion> before = a.SharedDataVersion();
  ASSERT_TRUE(before);
  EXPECT_EQ(b.SharedDataVersion(), before);
  EXPECT_EQ(a.SharedDataVersion(), before);

  // While a connection is in a transaction of its own there is no version to share, nor while
  // another program holds the file locked for writing (this database is in rollback mode).
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
  auto write = [&](const char* sql) { return sqlite3_exec(writer, sql, nullptr, nullptr, nullptr); };
  TQuery inside(nullptr);
  inside.SetDatabaseName("TESTDB");
  inside.SQL()->SetText("BEGIN");
  inside.ExecSQL();
  EXPECT_FALSE(inside.SharedDataVersion());
  inside.SQL()->SetText("ROLLBACK");
  inside.ExecSQL();
  ASSERT_EQ(write("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_FALSE(a.SharedDataVersion());
  ASSERT_EQ(write("COMMIT"), SQLITE_OK);

  // A file put in the place of the one a data set opened is another file: the data set opened
  // before keeps its own versions, and one opened after gets the new file's.
  before = a.SharedDataVersion();
  ASSERT_TRUE(before);
  fs::copy_file(path_, path_ + ".new");
  fs::rename(path_ + ".new", path_);
  TTable c(nullptr);
  open(c);
  std::optional<TDBDataSet::TSharedVersion> replaced = c.SharedDataVersion();
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, before);
  EXPECT_EQ(a.SharedDataVersion(), before);

  // Another program's commit, and one of a data set's own connection, in either journal mode.
  sqlite3_close(writer);
  ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
  for (const char* mode : {"PRAGMA journal_mode=DELETE", "PRAGMA journal_mode=WAL"}) {
    ASSERT_EQ(write(mode), SQLITE_OK);
    before = c.SharedDataVersion();
    ASSERT_TRUE(before) << mode;
    ASSERT_EQ(write("UPDATE Revistas SET Numero = Numero + 1"), SQLITE_OK) << mode;
    std::optional<TDBDataSet::TSharedVersion> after = c.SharedDataVersion();
    EXPECT_NE(after, before) << mode;
    EXPECT_EQ(c.SharedDataVersion(), after) << mode;
    TQuery own(nullptr);
    own.SetDatabaseName("TESTDB");
    own.SQL()->SetText("UPDATE Revistas SET Numero = 1");
    own.ExecSQL();
    EXPECT_NE(c.SharedDataVersion(), after) << mode;
    EXPECT_EQ(own.SharedDataVersion(), c.SharedDataVersion()) << mode;
  }
  sqlite3_close(writer);
}

TEST_P(DataAccess, AReleasedReadHoldsNoLockAndContinuesByPositionAndTheDataVersionSeesCommits) {
  ONLY_ON(Sqlite, "a server data set reads its whole result at once and holds no read or lock between statements");
  // A data set stopped within its records keeps its read open and with it the file's shared
  // lock (this database is in rollback mode), which keeps every writer out until it is let go.
  TTable t(nullptr);
  t.SetDatabaseName("TESTDB");
  t.SetTableName("Revistas.db");
  t.Open();
  std::optional<TDBDataSet::TDataVersion> before = t.DataVersion();
  ASSERT_TRUE(before);
  EXPECT_EQ(t.DataVersion(), before);  // nothing changed

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
  auto write = [&](const char* sql) { return sqlite3_exec(writer, sql, nullptr, nullptr, nullptr); };
  EXPECT_EQ(write("UPDATE Revistas SET Numero = 8 WHERE ID_REVISTA = 'ZZ9'"), SQLITE_BUSY);

  t.ReleaseSnapshot();
  EXPECT_EQ(t.FieldByName("ID_REVISTA")->AsString(), "ZZ9");  // the current record stays
  EXPECT_EQ(write("UPDATE Revistas SET Titulo = 'Segunda' WHERE ID_REVISTA = 'AA1'"), SQLITE_OK);
  EXPECT_NE(t.DataVersion(), before);
  t.Next();  // read again from the start and moved on to the second record, as it is now
  EXPECT_EQ(t.FieldByName("Titulo")->AsString(), "Segunda");
  EXPECT_EQ(t.RecNo(), 2);
  t.Next();
  EXPECT_EQ(t.FieldByName("ID_REVISTA")->AsString(), "MM5");
  t.ReleaseSnapshot();  // past every record there is nothing to read again
  t.Next();
  EXPECT_TRUE(t.Eof());
  sqlite3_close(writer);
}

TEST_P(DataAccess, ALockedDatabaseIsWaitedForABoundedTimeByOneReaderWhileTheOthersFailAtOnce) {
  ONLY_ON(Sqlite, "a server holds no file lock; its waits end after KW_DB_TIMEOUT (the server cases below)");
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto open = [](std::string& message) {
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetDatabaseName("TESTDB");
    t.SetTableName("Revistas.db");
    auto started = Clock::now();
    try {
      t.Open();
      message = "(opened)";
    } catch (const EDatabaseError& e) {
      message = e.Message();
    }
    return Clock::now() - started;
  };
  std::string first, second;
  Clock::duration firstWait{}, secondWait{};
  std::thread waiter([&] { firstWait = open(first); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  secondWait = open(second);
  waiter.join();
  EXPECT_NE(first.find("database is locked"), std::string::npos) << first;
  EXPECT_NE(second.find("database is locked"), std::string::npos) << second;
  EXPECT_GE(firstWait, std::chrono::seconds(2));  // the bound is 3 seconds
  EXPECT_LE(firstWait, std::chrono::seconds(10));
  EXPECT_LE(secondWait, std::chrono::milliseconds(500));

  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(open(first) < std::chrono::seconds(1), true);
  EXPECT_EQ(first, "(opened)");
}

// ---- a database server's own: its types, its text, its pool and its time-outs --------------

TEST_P(DataAccess, ServerColumnTypesMapToTheFieldKindsAndTheirTexts) {
  ONLY_ON(Postgres, "a file's columns take the kind of their type affinity (FieldKindsGiveTheirValuesAndTexts)");
  Exec(R"(CREATE TABLE tipos (t text, v varchar(25), c char(8), s smallint, i integer, b bigint, d date,
                              dt text, ts timestamp, y bytea, l boolean, f double precision, n numeric(10,2));
          INSERT INTO tipos VALUES ('Última €', 'Año', 'ab', -32768, 2147483647, 5, '2001-12-31', '1999-02-03',
                                    '2002-03-04 05:06:07', '\x89504e4700'::bytea, true, 1.5, 12.25);
          INSERT INTO tipos VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);)");
  TTable t(nullptr);
  t.SetDatabaseName("TESTDB");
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
  EXPECT_EQ(y->AsString(), std::string("\x89PNG\0", 5));
  EXPECT_EQ(y->DisplayText(), "(GRAPHIC)");
  EXPECT_EQ(s->AsInteger(), -32768);
  EXPECT_EQ(m->AsString(), "Año"_ansi);
  t.Next();
  for (TField* f : std::vector<TField*>{d, dt, ts, y, s, m}) EXPECT_TRUE(f->IsNull()) << f->FieldName();
  EXPECT_EQ(s->DisplayText(), "");
  EXPECT_EQ(y->DisplayText(), "(Graphic)");
  t.Close();

  // Without declared fields, each column gets the kind its type asks for.
  TTable all(nullptr);
  all.SetDatabaseName("TESTDB");
  all.SetTableName("Tipos.db");
  all.Open();
  struct Case {
    const char* column;
    TFieldType type;
    const char* text;
  } cases[] = {
      {"t", ftString, "Última €"}, {"v", ftString, "Año"},         {"c", ftString, "ab"},  // padding dropped
      {"s", ftSmallint, "-32768"}, {"i", ftInteger, "2147483647"}, {"b", ftInteger, "5"},
      {"d", ftDate, "31/12/2001"}, {"dt", ftString, "1999-02-03"}, {"y", ftBlob, "(BLOB)"},
      {"l", ftInteger, "1"},       {"f", ftFloat, "1.5"},          {"n", ftFloat, "12.25"},
  };
  for (const Case& c : cases) {
    TField* f = all.FieldByName(c.column);
    EXPECT_EQ(f->DataType(), c.type) << c.column;
    EXPECT_EQ(f->DisplayText(), rtl::Utf8ToAnsi(c.text)) << c.column;
  }
  EXPECT_EQ(all.FieldByName("v")->Size(), 25);
}

TEST_P(DataAccess, ServerTextHoldsNoNulAndTheCastOperatorSurvivesTheParameterSyntax) {
  ONLY_ON(Postgres, "a file stores a NUL in a text as any other character, and its SQL has no :: cast");
  Exec("CREATE TABLE articulos (id_revista varchar(40), articulo text)");
  TQuery q(nullptr);
  q.SetName("Query1");
  q.SetDatabaseName("TESTDB");
  q.SQL()->SetText("select * from articulos where ID_REVISTA=:ID_REVISTA");
  q.ParamByName("ID_REVISTA")->SetAsString(std::string("T01\0x", 5));
  EXPECT_EQ(OpenError(q), "Query1: Parameter 1 holds a NUL character, which the database cannot store");

  TQuery cast(nullptr);
  cast.SetDatabaseName("TESTDB");
  cast.SQL()->SetText("select :v::integer + 1 as n, '10:30'::text as t");
  cast.ParamByName("v")->SetAsString("41");
  cast.Open();
  EXPECT_EQ(cast.FieldByName("n")->AsInteger(), 42);
  EXPECT_EQ(cast.FieldByName("t")->AsString(), "10:30");
}

TEST_P(DataAccess, AServerThatGoesAwayFailsInBoundedTimeAndIsUsedAgainWhenBack) {
  ONLY_ON(Postgres, "a file does not go away and come back; it is opened once per data set");
  Exec("CREATE TABLE t (x integer); INSERT INTO t VALUES (1), (2)");
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("TESTDB");
  t.SetTableName("t");
  t.Open();
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"1", "2"}));
  Exec("INSERT INTO t VALUES (3)");
  EXPECT_EQ(Column(t, "x").size(), 3u);  // each browse from the first record asks again
  // Columns change under the open table and the statement the pool has prepared.
  Exec(
      "ALTER TABLE t ADD COLUMN w text; ALTER TABLE t ADD COLUMN z integer; ALTER TABLE t DROP COLUMN x; "
      "ALTER TABLE t RENAME COLUMN z TO x; UPDATE t SET x = 7");
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"7", "7", "7"}));
  Exec("ALTER TABLE t DROP COLUMN x");
  try {
    t.First();
    ADD_FAILURE() << "read a column that is gone";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table1: Field 'x' not found");
  }
  Exec("ALTER TABLE t ADD COLUMN x integer DEFAULT 1");

  Control("stop('fast')");
  auto started = Clock::now();
  try {
    t.First();
    ADD_FAILURE() << "First succeeded without a server";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().starts_with("Table1: Cannot open database TESTDB (kw@127.0.0.1:")) << e.Message();
  }
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  Control("start()");
  EXPECT_EQ(Column(t, "x"), (std::vector<AnsiString>{"1", "1", "1"}));  // the same data set, no reopening

  // Idle connections the server dropped while it restarted are not handed out again.
  Control("stop('fast')");
  Control("start()");
  EXPECT_EQ(Column(t, "x").size(), 3u);
}

TEST_P(DataAccess, WaitsOnAServerThatDoesNotAnswerEndAfterTheTimeOut) {
  ONLY_ON(Postgres, "a file answers at once; its only wait is for a lock (ALockedDatabaseIsWaitedFor…)");
  // A socket that listens and never accepts: the connection opens and no answer ever comes.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  ::setenv("KW_DB_TIMEOUT", "1", 1);
  Session().AddAlias(
      "SILENT", "host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) + " user=kw password=s3cr3t dbname=nada");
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

TEST_P(DataAccess, ThePoolIsBoundedAndSharedByTheDataSetsOfAllThreads) {
  ONLY_ON(Postgres, "a file has no pool: each data set keeps a connection of its own");
  ::setenv("KW_DB_POOL_SIZE", "2", 1);
  Session().AddAlias("POOLED", Location() + "?connect_timeout=10");  // a pool of its own
  std::atomic<int> most{0}, failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      try {
        TQuery q(nullptr);
        q.SetDatabaseName("POOLED");
        q.SQL()->SetText(
            "select count(*) as n, pg_sleep(0.05) from pg_stat_activity "
            "where application_name = 'kestrelworks'");
        for (int k = 0; k < 5; ++k) {
          q.Close();
          q.Open();
          int n = q.FieldByName("n")->AsInteger();
          for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {
          }
        }
      } catch (const EDatabaseError&) {
        ++failures;
      }
    });
  for (std::thread& t : threads) t.join();
  ::unsetenv("KW_DB_POOL_SIZE");
  Session().DeleteAlias("POOLED");
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), 2);
}
