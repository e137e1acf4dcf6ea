// Table producers against a real database: the exact markup, the row limit and the cursor
// left behind, a closed data set, and the query producer's parameters from request fields.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "web/DBWeb.h"

using namespace web;
using namespace rtl::literals;
namespace fs = std::filesystem;

namespace {

// Expected markup is written in UTF-8 here and compared as the system's Windows-1252 text.
AnsiString Ansi(const std::string& utf8) {
  return rtl::Utf8ToAnsi(utf8);
}

// Gives each test a SQLite file of its own, reached through the alias PRODTEST, and fixes the
// short date format that the expected markup relies on.
class Producers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time apart. A directory left from
    // an earlier run is removed before use.
    dir_ = fs::temp_directory_path() / ("kwweb_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string path = (dir_ / "p.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, Fecha TEXT);"
        "CREATE TABLE articulos (ID_REVISTA TEXT, Articulo TEXT, Autor TEXT, Pagina INTEGER);"
        "INSERT INTO articulos VALUES ('A1', 'Uno <i>de</i> dos', 'Ana', 3), ('A1', 'Dos', NULL, 9),"
        "  ('B2', 'Tres', 'Luis', 1);";
    // Twenty-five magazines, more than the 20-row limit tested below. Row 2 has a NULL number to
    // show an empty cell, and days below 10 get a leading zero to form valid dates.
    for (int i = 1; i <= 25; ++i)
      sql += "INSERT INTO Revistas VALUES ('R" + std::to_string(i) + "', 'Título " + std::to_string(i) + "', " +
             (i == 2 ? std::string("NULL") : std::to_string(i)) + ", '1999-05-" + (i < 10 ? "0" : "") +
             std::to_string(i) + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    db::Session().AddAlias("PRODTEST", path);
    ::setenv("KW_SHORT_DATE_FORMAT", "dd/MM/yyyy", 1);
    // The format has to be read again after the variable is set; the tests expect 1999-05-01 to
    // appear as 01/05/1999.
    rtl::ReloadFormatSettings();
  }
  void TearDown() override {
    // The alias is dropped before the file it points to is deleted.
    db::Session().DeleteAlias("PRODTEST");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// The magazine table's settings, on a module of its own.
struct MagazineTable {
  // Declared first because members are initialised in that order and the table and the producer
  // are built on this module.
  TWebModule module{nullptr};
  db::TTable* table = new db::TTable(&module);
  TDataSetTableProducer* producer = new TDataSetTableProducer(&module);
  MagazineTable() {
    table->SetName("Table1");
    table->SetDatabaseName("PRODTEST");
    // The name carries a .db extension although the SQLite table is just Revistas; the tests rely
    // on it opening that table.
    table->SetTableName("Revistas.db");
    // Makes a field by hand. With no label given, the column's title is the field's name, as for
    // Fecha.
    auto field = [&](db::TField* f, const char* name, const AnsiString& label = "") {
      f->SetFieldName(name);
      f->SetDisplayLabel(label);
      f->SetDataSet(table);
    };
    // ID_REVISTA gets no field here, so it does not appear even when the producer shows every
    // visible field.
    field(new db::TStringField(&module), "Titulo", "Título"_ansi);
    field(new db::TSmallintField(&module), "Numero", "Número"_ansi);
    field(new db::TDateField(&module), "Fecha");
    producer->SetDataSet(table);
    producer->SetCaption("Lista de la tabla de revistas");
    producer->SetCaptionAlignment(caTop);
    for (const char* name : {"Titulo", "Numero", "Fecha"}) {
      THTMLTableColumn* c = producer->Columns()->Add();
      c->SetFieldName(name);
      // Colours the title cell alone; the data cells of the column stay without a BgColor in the
      // expected markup.
      c->Title()->SetBgColor("Lime");
    }
    producer->RowAttributes()->SetBgColor("Aqua");
    producer->TableAttributes()->SetBgColor("Blue");
    producer->TableAttributes()->SetBorder(1);
    producer->TableAttributes()->SetCellSpacing(2);
    // Written as a percentage: 90 becomes Width="90%".
    producer->TableAttributes()->SetWidth(90);
  }
};

}  // namespace

TEST_F(Producers, DataSetTableIsTheExactMarkupFromTheCurrentRecord) {
  MagazineTable t;
  t.producer->SetMaxRows(3);
  t.table->Open();
  // Compared byte for byte, so spaces count too, such as the two before Align in the caption tag.
  // Row 2 shows the NULL number as an empty cell.
  AnsiString expected = Ansi(
      "<Table Width=\"90%\" CellSpacing=2 Border=1 BgColor=\"Blue\"><Caption  Align=\"Top\">Lista de la tabla de "
      "revistas</Caption>\r\n"
      "<TR BgColor=\"Aqua\"><TH BgColor=\"Lime\">Título</TH><TH BgColor=\"Lime\">Número</TH>"
      "<TH BgColor=\"Lime\">Fecha</TH></TR>\r\n"
      "<TR BgColor=\"Aqua\"><TD>Título 1</TD><TD>1</TD><TD>01/05/1999</TD></TR>\r\n"
      "<TR BgColor=\"Aqua\"><TD>Título 2</TD><TD></TD><TD>02/05/1999</TD></TR>\r\n"
      "<TR BgColor=\"Aqua\"><TD>Título 3</TD><TD>3</TD><TD>03/05/1999</TD></TR>\r\n"
      "</Table>");
  EXPECT_EQ(t.producer->Content(), expected);
  // The cursor stays after the last record shown, so the next table goes on from there.
  EXPECT_EQ(t.table->FieldByName("Titulo")->AsString(), "Título 4"_ansi);
  // This second call starts at record 4 and moves the cursor on by another three rows.
  EXPECT_NE(t.producer->Content().find(Ansi("<TD>Título 4</TD>")), AnsiString::npos);

  // The default limit is 20 rows; the end of the data stops it earlier.
  t.producer->SetMaxRows(20);
  // The calls above have moved the cursor, so it goes back to the first record before the rows are
  // counted.
  t.table->First();
  AnsiString all = t.producer->Content();
  EXPECT_NE(all.find(Ansi("<TD>Título 20</TD>")), AnsiString::npos);
  EXPECT_EQ(all.find(Ansi("<TD>Título 21</TD>")), AnsiString::npos);
  // Starts at record 21 and finds five rows, so the end of the data closes the table before the
  // limit of 20 does.
  AnsiString rest = t.producer->Content();
  EXPECT_NE(rest.find("<TD>25/05/1999</TD></TR>\r\n</Table>"), AnsiString::npos);

  // Closed: the caption line, the title row and the end tag.
  t.table->Close();
  // The title row uses TH, so the first match of a row followed by TD is where the data begins.
  // Everything before it, plus the end tag, is the table of a closed data set.
  EXPECT_EQ(t.producer->Content(), expected.substr(0, expected.find("<TR BgColor=\"Aqua\"><TD>")) + "</Table>");
}

TEST_F(Producers, AttributesAppearOnlyWhenSetAndCellsCanBeReformatted) {
  MagazineTable t;
  t.producer->Columns()->Clear();  // no columns: every visible field
  t.table->FieldByName("Fecha")->SetVisible(false);
  t.producer->SetCaption("");
  t.producer->SetMaxRows(1);
  t.producer->RowAttributes()->SetBgColor("");
  THTMLTableAttributes* a = t.producer->TableAttributes();
  // A width of 0 and a border of -1 leave their attributes out, while a cell spacing of 0 is
  // written as CellSpacing=0.
  a->SetWidth(0);
  a->SetBorder(-1);
  a->SetCellSpacing(0);
  a->SetCellPadding(4);
  a->SetAlign(haCenter);
  a->SetBgColor("");
  t.producer->Header()->Add("<h1>Revistas</h1>");
  // Data rows count from 1 and columns from 0, so row 1, column 1 is the number of the first
  // magazine. Its text goes from 1 to [1], and its colour and alignment become attributes of that
  // cell.
  t.producer->SetOnFormatCell([](TObject*, int row, int col, AnsiString& color, THTMLAlign& align, THTMLVAlign&,
                                 AnsiString&, AnsiString& data) {
    if (row == 1 && col == 1) {
      color = "#FF0000";
      align = haRight;
      data = "[" + data + "]";
    }
  });
  t.table->Open();
  EXPECT_EQ(t.producer->Content(),
            Ansi("<h1>Revistas</h1>\r\n<Table Align=\"Center\" CellSpacing=0 CellPadding=4>\r\n"
                 "<TR><TH>Título</TH><TH>Número</TH></TR>\r\n"
                 "<TR><TD>Título 1</TD><TD Align=\"Right\" BgColor=\"#FF0000\">[1]</TD></TR>\r\n</Table>"));
}

namespace {

// A query over the articles with one named parameter. The same object serves several requests, so
// the parameter's value carries over from one to the next.
struct ArticleQuery {
  TWebModule module{nullptr};
  db::TQuery* query = new db::TQuery(&module);
  TQueryTableProducer* producer = new TQueryTableProducer(&module);
  ArticleQuery() {
    query->SetName("Query1");
    query->SetDatabaseName("PRODTEST");
    query->SQL()->Add("select * from articulos where ID_REVISTA=:ID_REVISTA");
    query->ParamByName("ID_REVISTA")->SetAsString("B2");
    producer->SetQuery(query);
    producer->SetCaption("Consulta de Artículos"_ansi);
    producer->RowAttributes()->SetBgColor("Aqua");
    producer->TableAttributes()->SetBorder(1);
    producer->TableAttributes()->SetCellSpacing(2);
    for (const char* name : {"Articulo", "Autor", "Pagina"}) {
      THTMLTableColumn* c = producer->Columns()->Add();
      c->SetFieldName(name);
      c->Title()->SetBgColor("Lime");
      // The column's own colour goes to its data cells, while the title cell keeps Lime.
      if (std::string(name) != "Articulo") c->SetBgColor("Gray");
    }
  }
  // The producer's content while the module serves `request`.
  AnsiString Serve(TWebRequest& request) {
    AnsiString content;
    TWebActionItem* a = module.Actions()->Add();
    a->SetDefault(true);
    // The content is made inside the action because the producer takes its parameters from the
    // request the module is serving at that moment.
    a->SetOnAction([&](TObject*, TWebRequest*, TWebResponse*, bool&) { content = producer->Content(); });
    TWebResponse response(&request);
    module.DispatchAction(&request, &response);
    // Removes the action, whose handler refers to locals of this call, so the next Serve starts
    // with an empty list.
    module.Actions()->Clear();
    return content;
  }
};

// The width of 100% is not set by ArticleQuery, so it is the producer's default. Without an
// alignment the caption tag keeps one space.
const std::string kArticleHead = Ansi(
    "<Table Width=\"100%\" CellSpacing=2 Border=1><Caption >Consulta de Artículos</Caption>\r\n"
    "<TR BgColor=\"Aqua\"><TH BgColor=\"Lime\">Articulo</TH><TH BgColor=\"Lime\">Autor</TH>"
    "<TH BgColor=\"Lime\">Pagina</TH></TR>\r\n");
const char* const kTres =
    "<TR BgColor=\"Aqua\"><TD>Tres</TD><TD BgColor=\"Gray\">Luis</TD><TD BgColor=\"Gray\">1</TD></TR>\r\n</Table>";

}  // namespace

TEST_F(Producers, QueryTableTakesItsParametersFromTheRequestFields) {
  ArticleQuery q;
  // The order of the cases matters: PUT expects the B2 left by the GET before it. The first case
  // also shows that markup stored in a field reaches the cell unescaped and that a NULL author
  // gives an empty cell.
  struct Case {
    const char* method;
    const char* query;
    const char* body;
    std::string table;
  } cases[] = {
      // POST: the form fields decide; the query string does not count.
      {"POST", "ID_REVISTA=B2", "ID_REVISTA=A1",
       kArticleHead +
           "<TR BgColor=\"Aqua\"><TD>Uno <i>de</i> dos</TD><TD BgColor=\"Gray\">Ana</TD><TD "
           "BgColor=\"Gray\">3</TD></TR>\r\n"
           "<TR BgColor=\"Aqua\"><TD>Dos</TD><TD BgColor=\"Gray\"></TD><TD BgColor=\"Gray\">9</TD></TR>\r\n</Table>"},
      {"POST", "", "ID_REVISTA=ZZ", kArticleHead + "</Table>"},
      {"GET", "ID_REVISTA=B2", "", kArticleHead + kTres},
      // Other methods leave the parameter as the last request set it.
      {"PUT", "ID_REVISTA=A1", "ID_REVISTA=A1", kArticleHead + kTres},
  };
  for (const Case& c : cases) {
    TWebRequest request(c.method, "/Consulta", c.query, "application/x-www-form-urlencoded", c.body);
    EXPECT_EQ(q.Serve(request), c.table) << c.method << " " << c.query << " " << c.body;
  }
  // The second field matches no parameter of the query, and the producer's error has to come out
  // through the dispatch to the caller.
  TWebRequest stray("GET", "/Consulta", "ID_REVISTA=A1&otro=1");
  try {
    q.Serve(stray);
    // Reached if Serve returns without throwing, which would otherwise let the test pass.
    ADD_FAILURE();
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'otro' not found");
  }
}
