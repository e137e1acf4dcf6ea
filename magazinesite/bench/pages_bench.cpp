// The magazine site's pages as the extension builds them, without HTTP: MagazineSite.so is
// loaded as a web server loads it and HttpExtensionProc is called on one thread with a control
// block whose callbacks only collect the answer. What is left is the site's own cost per
// request: the module pool, the database, the producers and the counter file. The database
// holds 1 000 magazines and three articles: the table shows the first 20 magazines, the query
// two articles, the list every magazine (its rate is given per magazine;
// magazinesite/bench/wrk.sh measures it over HTTP at 1 000 and 100 000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "rtl/Resources.h"
#include "web/Isapi.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMagazines = 1000;

struct TCollected {
  std::size_t Bytes = 0;
  DWORD Status = 0;
};

BOOL CollectWrite(HCONN conn, LPVOID, LPDWORD bytes, DWORD) {
  static_cast<TCollected*>(conn)->Bytes += *bytes;
  return TRUE;
}
BOOL CollectHeader(HCONN, DWORD, LPVOID, LPDWORD, LPDWORD) {
  return TRUE;
}
BOOL NoVariable(HCONN, LPSTR, LPVOID, LPDWORD size) {
  *size = 0;
  return FALSE;
}

// A database of `rows` magazines shaped like the sample's.
std::string MakeDatabase(const fs::path& dir, int rows) {
  std::string path = (dir / ("mibase-" + std::to_string(rows) + ".sqlite")).string();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string sql =
      "CREATE TABLE Revistas (ID_REVISTA TEXT NOT NULL, Titulo TEXT, Numero INTEGER, Fecha TEXT, Comentario TEXT,"
      " Portada BLOB, Editorial INTEGER);"
      "CREATE TABLE articulos (ID_REVISTA TEXT, Articulo TEXT, Autor TEXT, Descripcion TEXT, Pagina INTEGER,"
      " Grupo TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO Revistas SELECT 'R' || i, 'Revista técnica nº ' || i, i % 30000,"
      " printf('%04d-%02d-%02d', 1990 + i % 30, 1 + i % 12, 1 + i % 28), 'Comentario ' || i, NULL, i % 50 FROM n;"
      "INSERT INTO articulos VALUES ('R5', 'Uno', 'Autor', '', 3, 'G'), ('R5', 'Dos', NULL, '', 9, 'G'),"
      " ('R6', 'Tres', 'Otro', '', 1, 'G');";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

class TSite {
 public:
  TSite() {
    dir_ = fs::temp_directory_path() / ("magazinesite_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::chdir(dir_.c_str());  // the visit counter lives in the current directory
    ::setenv("KW_ALIAS_MIBASE", MakeDatabase(dir_, kMagazines).c_str(), 1);
    rtl::HMODULE module = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/MagazineSite.so");
    proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(rtl::GetProcAddress(module, "HttpExtensionProc"));
    auto version = reinterpret_cast<PFN_GETEXTENSIONVERSION>(rtl::GetProcAddress(module, "GetExtensionVersion"));
    HSE_VERSION_INFO info;
    version(&info);
  }
  ~TSite() { fs::remove_all(dir_); }

  // The body's size, or 0 when the request failed.
  std::size_t Get(const char* pathInfo, const char* query = "") {
    TCollected answer;
    EXTENSION_CONTROL_BLOCK ecb{};
    ecb.cbSize = sizeof ecb;
    ecb.dwVersion = HSE_VERSION;
    ecb.ConnID = &answer;
    ecb.lpszMethod = const_cast<char*>("GET");
    ecb.lpszQueryString = const_cast<char*>(query);
    ecb.lpszPathInfo = const_cast<char*>(pathInfo);
    ecb.lpszPathTranslated = const_cast<char*>("");
    ecb.lpszContentType = const_cast<char*>("");
    ecb.GetServerVariable = NoVariable;
    ecb.WriteClient = CollectWrite;
    ecb.ServerSupportFunction = CollectHeader;
    return proc_(&ecb) == HSE_STATUS_SUCCESS ? answer.Bytes : 0;
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
};

TSite& Site() {
  static TSite site;
  return site;
}

void Page(benchmark::State& state, const char* pathInfo, const char* query = "") {
  TSite& site = Site();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = site.Get(pathInfo, query);
  if (bytes == 0) state.SkipWithError("the page failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_TablaRevistas(benchmark::State& state) {
  Page(state, "/TablaRevistas");
}
void BM_PaginaPersonal(benchmark::State& state) {
  Page(state, "/PaginaPersonal");
}
void BM_Greeting(benchmark::State& state) {
  Page(state, "");
}
// The article query: the query is closed, given its parameter and opened again for every page.
void BM_Consulta(benchmark::State& state) {
  Page(state, "/Consulta", "ID_REVISTA=R5");
}

// Items are magazines, so the rate is per magazine. The list is kept between commits to the
// database: the first benchmark sends the kept list, the second builds it after each commit.
void BM_ListaRevistas(benchmark::State& state) {
  TSite& site = Site();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = site.Get("/ListaRevistas");
  if (bytes == 0) state.SkipWithError("the page failed");
  state.SetItemsProcessed(state.iterations() * kMagazines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ListaRevistasAfterACommit(benchmark::State& state) {
  TSite& site = Site();
  sqlite3* writer = nullptr;
  if (sqlite3_open(std::getenv("KW_ALIAS_MIBASE"), &writer) != SQLITE_OK) state.SkipWithError("no database");
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (sqlite3_exec(writer, "UPDATE Revistas SET Numero = (Numero + 1) % 30000 WHERE rowid = 1", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(writer));
      break;
    }
    state.ResumeTiming();
    bytes = site.Get("/ListaRevistas");
  }
  sqlite3_close(writer);
  if (bytes == 0) state.SkipWithError("the page failed");
  state.SetItemsProcessed(state.iterations() * kMagazines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_Greeting);
BENCHMARK(BM_TablaRevistas);
BENCHMARK(BM_PaginaPersonal);
BENCHMARK(BM_Consulta);
BENCHMARK(BM_ListaRevistas);
BENCHMARK(BM_ListaRevistasAfterACommit);

}  // namespace
