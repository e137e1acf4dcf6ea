// The stored web modules of both sites are written as the designer writes them: read with the
// designer's stand-in for the module class (handlers kept by name), they write back byte for
// byte; and they hold the settings the pages rely on.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "classes/Streaming.h"
#include "web/DBWeb.h"
#include "web/HTTPProd.h"
#include "web/WebApp.h"

namespace fs = std::filesystem;
using namespace rtl::literals;

namespace {

// Opens in binary mode so that line ends reach the byte-for-byte comparisons unchanged. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The module as the designer holds it, over a database made from the sample script.
std::unique_ptr<classes::TComponent> DesignModule(const std::string& text) {
  web::RegisterWebClasses();
  classes::RegisterClass(web::TWebModule::ClassInfo());
  classes::TReadOptions designer;
  designer.Designing = true;
  // The root is created as a plain TWebModule instead of the class the text names, so the tests
  // need neither site's module class and reach components through FindComponent.
  designer.DesignRootClass = &web::TWebModule::ClassInfo();
  return classes::LoadComponent(text, designer);
}

// Gives each test a fresh MIBASE alias over a database in a directory named after the process id.
// The alias has to exist before a module is loaded, because stored data sets that are active open
// during the read.
class StoredModules : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwstored_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::string db = (dir_ / "mibase.sqlite").string();
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    std::string script = ReadFile(std::string(KW_SOURCE_DIR) + "/magazinesite/sample/create_mibase.sql");
    // One call runs every statement of the script. A failed assertion here ends SetUp, and the
    // test body is then skipped while TearDown still runs.
    ASSERT_EQ(sqlite3_exec(c, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    sqlite3_close(c);
    db::Session().AddAlias("MIBASE", db);
  }
  void TearDown() override {
    // The module is a local of the test body, so its data sets are already gone when the alias and
    // then the database file are removed.
    db::Session().DeleteAlias("MIBASE");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(StoredModules, MagazineSiteModuleIsCanonicalAndOpensItsDataSets) {
  std::string text = ReadFile(std::string(KW_SOURCE_DIR) + "/magazinesite/res/RCDATA/TWEBMODULE1.dfm");
  auto module = DesignModule(text);
  // Compares the whole text, so a change in property order, spacing or number format fails as
  // surely as a lost value.
  EXPECT_EQ(classes::WriteComponent(module.get()), text);

  auto* m = static_cast<web::TWebModule*>(module.get());
  // Fatal on a mismatch, since the lines below index actions up to 4.
  ASSERT_EQ(m->Actions()->Count(), 5);
  EXPECT_TRUE(m->Actions()->Items(0)->Default());
  EXPECT_EQ(m->Actions()->Items(4)->OnAction().MethodName(), "WebModule1Actions4Action");
  auto* table = static_cast<db::TTable*>(m->FindComponent("Table1"));
  auto* query = static_cast<db::TQuery*>(m->FindComponent("Query1"));
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldCount(), 7);
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->ParamByName("ID_REVISTA")->AsString(), "RPP14");
  // The accented name is compared in its ANSI form; the plain ASCII strings around it need no such
  // literal.
  EXPECT_EQ(query->FieldByName("Autor")->AsString(), "Ana Belén Ortega"_ansi);
  auto* page = static_cast<web::TPageProducer*>(m->FindComponent("PageProducer1"));
  EXPECT_EQ(page->HTMLDoc()->Count(), 16);
  // The template's last line is a single space, which a reader or writer that trimmed strings
  // would lose.
  EXPECT_EQ(page->HTMLDoc()->Strings(15), " ");
  auto* magazines = static_cast<web::TDataSetTableProducer*>(m->FindComponent("DataSetTableProducer1"));
  // The stored text can only name the table, so this checks that the reference was resolved to the
  // very object loaded beside it.
  EXPECT_EQ(magazines->DataSet(), table);
  auto* articles = static_cast<web::TQueryTableProducer*>(m->FindComponent("QueryTableProducer1"));
  EXPECT_EQ(articles->Query(), query);
  EXPECT_EQ(articles->TableAttributes()->Width(), 100);
  EXPECT_EQ(articles->Columns()->Items(1)->BgColor(), "Gray");
}

TEST_F(StoredModules, GreetingSiteModuleIsCanonical) {
  std::string text = ReadFile(std::string(KW_SOURCE_DIR) + "/greetingsite/res/RCDATA/TWEBMODULE1.dfm");
  auto module = DesignModule(text);
  EXPECT_EQ(classes::WriteComponent(module.get()), text);
  auto* m = static_cast<web::TWebModule*>(module.get());
  ASSERT_EQ(m->Actions()->Count(), 1);
  // Unlike the magazine site's first action, this one is not the default and is stored with an
  // empty path.
  EXPECT_FALSE(m->Actions()->Items(0)->Default());
  EXPECT_EQ(m->Actions()->Items(0)->PathInfo(), "");
}
