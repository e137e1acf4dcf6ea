// Data access over SQLite: aliases, opening and checking declared fields, navigation, field
// kinds and their texts, parameters bound through the engine, stored data sets, and data sets
// used on several threads at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "classes/Streaming.h"
#include "db/DBTables.h"

using namespace db;
using namespace rtl::literals;
namespace fs = std::filesystem;

namespace {

// A fresh database in a directory of its own, reached through the alias TESTDB.
class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwdb_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "test.sqlite").string();
    Exec(R"(
      CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, Fecha TEXT,
                             Comentario TEXT, Portada BLOB, Editorial INTEGER);
      INSERT INTO Revistas VALUES ('ZZ9', 'Última', 7, '2001-12-31', 'Nota', x'89504E47', 1);
      INSERT INTO Revistas VALUES ('AA1', 'Año "uno" & <dos>', NULL, NULL, NULL, NULL, NULL);
      INSERT INTO Revistas VALUES ('MM5', 'Medio', 70000, 'mañana', '', NULL, 2);
      CREATE TABLE Claves (Clave TEXT PRIMARY KEY, Valor INTEGER);
      INSERT INTO Claves VALUES ('b', 2), ('c', 3), ('a', 1);
      CREATE TABLE Vacia (X INTEGER);
    )");
    Session().AddAlias("TESTDB", path_);
    ::setenv("KW_SHORT_DATE_FORMAT", "dd/MM/yyyy", 1);
    rtl::ReloadFormatSettings();
    classes::RegisterClass(classes::TDataModule::ClassInfo());
    RegisterDataClasses();
  }
  void TearDown() override {
    Session().DeleteAlias("TESTDB");
    fs::remove_all(dir_);
  }
  void Exec(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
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

  fs::path dir_;
  std::string path_;
};

}  // namespace

TEST_F(Database, AliasesComeFromTheSessionOrTheEnvironment) {
  ::setenv("KW_ALIAS_ENV_BASE", path_.c_str(), 1);
  TTable t(nullptr);
  t.SetName("Table1");
  t.SetDatabaseName("env-base");  // KW_ALIAS_ENV_BASE
  t.SetTableName("Revistas.db");
  t.Open();
  EXPECT_EQ(t.FieldByName("ID_REVISTA")->AsString(), "ZZ9");
  t.Close();
  ::unsetenv("KW_ALIAS_ENV_BASE");

  struct Case { const char* database; const char* table; std::string error; } cases[] = {
      {"NOPE", "Revistas", "Table1: Unknown database alias 'NOPE' (KW_ALIAS_NOPE is not set)"},
      {"TESTDB", "Nada.db", "Table1: Table 'Nada.db' does not exist in database TESTDB"},
      {"", "Revistas", "Table1: No database name given"},
      {"/nonexistent/dir/x.sqlite", "Revistas",
       "Table1: Cannot open database /nonexistent/dir/x.sqlite (/nonexistent/dir/x.sqlite): unable to open database file"},
  };
  for (const Case& c : cases) {
    TTable table(nullptr);
    table.SetName("Table1");
    table.SetDatabaseName(c.database);
    table.SetTableName(c.table);
    EXPECT_EQ(OpenError(table), c.error) << c.database;
  }
  // A file that is not a database fails when opened, not on the first read.
  std::string junk = (dir_ / "junk.db").string();
  FILE* f = std::fopen(junk.c_str(), "w");
  std::fputs("this is not a database, but it is long enough to have a header ...........", f);
  std::fclose(f);
  TTable table(nullptr);
  table.SetDatabaseName(junk);
  table.SetTableName("Revistas");
  EXPECT_NE(OpenError(table).find("file is not a database"), AnsiString::npos);
}

TEST_F(Database, TablesBrowseInInsertionOrderOrKeyOrderAndKeepTheLastRecordAtTheEnd) {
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
  t.Next();                                                    // no effect at the end
  EXPECT_TRUE(t.Eof());
  // Values are read when first asked for; one never asked for before the end is still the last
  // record's.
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

TEST_F(Database, DeclaredFieldsAreCheckedAtOpen) {
  struct Case {
    const char* field;
    TField* (*make)(TComponent*);
    const char* error;
  } cases[] = {
      {"Nope", [](TComponent* o) -> TField* { return new TStringField(o); }, "Table1: Field 'Nope' not found"},
      {"Numero", [](TComponent* o) -> TField* { return new TStringField(o); },
       "Table1: Type mismatch for field 'Numero', expecting: String actual: INTEGER"},
      {"Titulo", [](TComponent* o) -> TField* { return new TSmallintField(o); },
       "Table1: Type mismatch for field 'Titulo', expecting: Smallint actual: TEXT"},
      {"Titulo", [](TComponent* o) -> TField* { return new TGraphicField(o); },
       "Table1: Type mismatch for field 'Titulo', expecting: Graphic actual: TEXT"},
      {"Fecha", [](TComponent* o) -> TField* { return new TDateField(o); }, "(opened)"},
      {"Portada", [](TComponent* o) -> TField* { return new TGraphicField(o); }, "(opened)"},
  };
  for (const Case& c : cases) {
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetDatabaseName("TESTDB");
    t.SetTableName("Revistas.db");
    TField* f = c.make(&t);
    f->SetFieldName(c.field);
    f->SetDataSet(&t);
    EXPECT_EQ(OpenError(t), c.error) << c.field;
    EXPECT_EQ(t.FieldCount(), 1);  // declared fields stay declared
  }
}

TEST_F(Database, FieldKindsGiveTheirValuesAndTexts) {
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

TEST_F(Database, ReadingLeavesTheFileAsItWasAndRefusesFilesThatAreNoDatabase) {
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
}

TEST_F(Database, TheSharedDataVersionIsOneForAllDataSetsOfAFileAndMovesWithEveryCommit) {
  auto open = [](TTable& t) {
    t.SetDatabaseName("TESTDB");
    t.SetTableName("Revistas.db");
    t.Open();
    t.ReleaseSnapshot();  // as between requests: no read open
  };
  TTable a(nullptr), b(nullptr);
  open(a);
  open(b);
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

TEST_F(Database, AReleasedReadHoldsNoLockAndContinuesByPositionAndTheDataVersionSeesCommits) {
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

TEST_F(Database, ALockedDatabaseIsWaitedForABoundedTimeByOneReaderWhileTheOthersFailAtOnce) {
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  using Clock = std::chrono::steady_clock;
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
  EXPECT_GE(firstWait, std::chrono::seconds(2));   // the bound is 3 seconds
  EXPECT_LE(firstWait, std::chrono::seconds(10));
  EXPECT_LE(secondWait, std::chrono::milliseconds(500));

  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(open(first) < std::chrono::seconds(1), true);
  EXPECT_EQ(first, "(opened)");
}

TEST(SqlParameters, AreFoundOutsideQuotesAndCommentsAndNumbered) {
  struct Case { const char* sql; const char* text; std::vector<AnsiString> names; } cases[] = {
      {"select * from articulos where ID_REVISTA=:ID_REVISTA", "select * from articulos where ID_REVISTA=?1",
       {"ID_REVISTA"}},
      {"a=:x or b=:Y or c=:X", "a=?1 or b=?2 or c=?1", {"x", "Y"}},
      {"t=':no' and \":no\" = [:no] -- :no\n/* :no */ and u=:si", "t=':no' and \":no\" = [:no] -- :no\n/* :no */ and u=?1",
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

TEST_F(Database, QueryParametersAreBoundNeverSpliced) {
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
  EXPECT_EQ(OpenError(q), "Query1: Only one SQL statement can be run at a time");
  q.SQL()->SetText("selec nothing");
  EXPECT_EQ(OpenError(q).substr(0, 30), "Query1: Invalid SQL statement:");
}

TEST_F(Database, StoredDataSetsOpenWhenReadAndWriteBackTheSame) {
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

TEST_F(Database, DataSetsOnManyThreadsEachUseTheirOwnConnectionInWalMode) {
  Exec("PRAGMA journal_mode=WAL");  // as the site's database is made; the data sets keep it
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

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}
