// The SQLite engine: connections, waiting for a locked file, the commit clock behind shared
// versions, cursors over compiled statements, and the catalogue lookups of tables.
#include "db/SqliteEngine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "rtl/Files.h"

namespace db {

using rtl::Format;

// ---- text at the engine's edge ---------------------------------------------------------

namespace {
bool IsAscii(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// The engine's UTF-8 as system text, reusing the target's storage.
void AssignFromUtf8(std::string& out, const char* p, std::size_t n) {
  rtl::Utf8ToAnsi(std::string_view(p, n), out);  // copies runs of ASCII as they are
}

std::string ToUtf8(const AnsiString& s) {
  return IsAscii(s.data(), s.size()) ? s : rtl::AnsiToUtf8(s);
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules for the affinity of a declared column type.
Affinity AffinityOf(const AnsiString& declared) {
  AnsiString t = rtl::UpperCase(declared);
  auto has = [&](const char* s) { return t.find(s) != AnsiString::npos; };
  if (has("INT")) return Affinity::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
  if (has("BLOB") || t.empty()) return Affinity::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
  return Affinity::Numeric;
}

// The field kind made for a column when a data set declares no fields, and its size.
TFieldType DefaultTypeOf(const AnsiString& declared, int32_t& size) {
  size = 0;
  if (declared.empty()) return ftString;
  AnsiString t = rtl::UpperCase(rtl::Trim(declared));
  switch (AffinityOf(declared)) {
    case Affinity::Integer:
      return t.find("SMALLINT") != AnsiString::npos ? ftSmallint : ftInteger;
    case Affinity::Real:
      return ftFloat;
    case Affinity::Blob:
      return ftBlob;
    case Affinity::Text: {
      auto open = t.find('(');
      if (open != AnsiString::npos) size = rtl::StrToIntDef(t.substr(open + 1, t.find(')') - open - 1), 0);
      return ftString;
    }
    case Affinity::Numeric:
      return t == "DATE" ? ftDate : ftString;
  }
  return ftString;
}
}  // namespace

// ---- waiting for a locked database -----------------------------------------------------
//
// While another program holds a database locked, a statement waits for it a bounded time
// (KW_DB_BUSY_TIMEOUT milliseconds, 3000 by default) and then fails with the engine's "database
// is locked". Only the first statement to find a database file locked may wait that long;
// those that come while it waits give up after a quarter of a second, and once the lock has
// lasted that long they fail at once: a web server's workers are not all tied up by one locked
// database, and stay free for other sites and for pages that need none. Locks that come and go
// (another program's short writes) keep nobody waiting that long.

namespace {
using BusyClock = std::chrono::steady_clock;
constexpr auto kLongLock = std::chrono::milliseconds(250);  // when a lock counts as long

struct TBusyState {
  std::mutex Lock;
  int Waiters = 0;
  BusyClock::time_point Since;  // since when the waiters have made no progress
};

// One state per database file, for the life of the process.
TBusyState* BusyStateOf(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TBusyState>> states;
  std::lock_guard<std::mutex> guard(lock);
  auto& state = states[path];
  if (!state) state = std::make_unique<TBusyState>();
  return state.get();
}

std::chrono::milliseconds BusyTimeout() {
  static const std::chrono::milliseconds timeout = [] {
    const char* v = std::getenv("KW_DB_BUSY_TIMEOUT");
    return std::chrono::milliseconds(v && *v ? std::max(0, rtl::StrToIntDef(v, 3000)) : 3000);
  }();
  return timeout;
}

// The wait the current thread is in, if any: a statement runs on one thread at a time.
thread_local TBusyState* tWaitingOn = nullptr;
thread_local BusyClock::time_point tWaitStarted;
thread_local bool tFirstWaiter = false;  // may wait the whole time-out

// `gotThrough`: the lock was had in the end, so the database is not stuck.
void EndBusyWait(bool gotThrough) {
  if (!tWaitingOn) return;
  std::lock_guard<std::mutex> guard(tWaitingOn->Lock);
  --tWaitingOn->Waiters;
  if (gotThrough) tWaitingOn->Since = BusyClock::now();
  tWaitingOn = nullptr;
}

// Ends the wait of an engine call made in its scope; a wait that did not give up got through.
struct TBusyScope {
  TBusyScope() = default;
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
  ~TBusyScope() { EndBusyWait(true); }
};

// The engine's busy handler: 1 to try the lock again, 0 to give up with SQLITE_BUSY.
int WaitForLock(void* arg, int attempt) {
  auto* state = static_cast<TBusyState*>(arg);
  BusyClock::time_point now = BusyClock::now();
  if (attempt == 0 || tWaitingOn != state) {
    EndBusyWait(true);
    std::lock_guard<std::mutex> guard(state->Lock);
    if (state->Waiters > 0 && now - state->Since > kLongLock) return 0;
    tFirstWaiter = state->Waiters++ == 0;
    if (tFirstWaiter) state->Since = now;
    tWaitingOn = state;
    tWaitStarted = now;
  }
  if (now - tWaitStarted >=
      (tFirstWaiter ? BusyTimeout() : std::min<std::chrono::milliseconds>(BusyTimeout(), kLongLock))) {
    EndBusyWait(false);
    return 0;
  }
  ::usleep(static_cast<useconds_t>(1000 << std::min(attempt, 3)));  // 1, 2, 4, then 8 ms
  return 1;
}
}  // namespace

namespace {
// The clock behind shared versions: a connection of its own to one database file that only
// ever reads PRAGMA data_version. Since it never writes, its data version moves with every
// commit of every other connection to the file, whichever data set or program made it.
struct TCommitClock {
  std::mutex Lock;
  uint64_t Id = 0;  // tells clocks apart: a clock's numbering means nothing to another
  sqlite3* Db = nullptr;
  sqlite3_stmt* Stmt = nullptr;
};

// The clock of the file (device, inode) that `path` names, opened on first use; null when the
// name no longer names that file or it cannot be opened. Clocks live as long as the process.
TCommitClock* CommitClockOf(std::pair<uint64_t, uint64_t> file, const std::string& path) {
  static std::mutex lock;
  static auto* clocks = new std::map<std::pair<uint64_t, uint64_t>, TCommitClock*>;
  static uint64_t opened = 0;
  std::lock_guard<std::mutex> guard(lock);
  auto it = clocks->find(file);
  if (it != clocks->end()) return it->second;
  auto is_file = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == file.first &&
           static_cast<uint64_t>(st.st_ino) == file.second;
  };
  if (!is_file()) return nullptr;
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK ||
      !is_file()) {
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto* clock = new TCommitClock;
  clock->Id = ++opened;
  clock->Db = db;
  clock->Stmt = stmt;
  clocks->emplace(file, clock);
  return clock;
}
}  // namespace

namespace {
// Runs a one-parameter lookup on the schema and hands every row to `row`.
template <class F>
void SchemaLookup(sqlite3* db, const char* sql, const std::string& arg, F row) {
  sqlite3_stmt* stmt = nullptr;
  TBusyScope wait;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw EDatabaseError(Format("Cannot read the database schema: %s", rtl::Utf8ToAnsi(sqlite3_errmsg(db))));
  }
  sqlite3_bind_text(stmt, 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw EDatabaseError(Format("Cannot read the database schema: %s", rtl::Utf8ToAnsi(sqlite3_errmsg(db))));
}
}  // namespace

// ---- connection ------------------------------------------------------------------------

SqliteEngine::SqliteEngine(const std::string& path, const AnsiString& databaseName, const TDataSet& owner)
    : CursorEngine(owner), databaseName_(databaseName) {
  // The file is used as it is: its journal mode stays, and a file that is empty or no
  // database is reported, never made into one.
  struct stat st;
  bool named = ::stat(path.c_str(), &st) == 0;
  if (named && S_ISREG(st.st_mode) && st.st_size == 0)
    Error(Format("Cannot open database %s (%s): the file is empty, not a database", databaseName_,
                 rtl::Utf8ToAnsi(path)));
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_handler(db, &WaitForLock, BusyStateOf(path));
    TBusyScope wait;
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    AnsiString reason = db ? rtl::Utf8ToAnsi(sqlite3_errmsg(db)) : AnsiString("out of memory");
    sqlite3_close_v2(db);
    Error(Format("Cannot open database %s (%s): %s", databaseName_, rtl::Utf8ToAnsi(path), reason));
  }
  db_ = db;
  dbPath_ = path;
  // The file opened is the one the name named before and after opening.
  struct stat after;
  if (named && ::stat(path.c_str(), &after) == 0 && after.st_dev == st.st_dev && after.st_ino == st.st_ino)
    dbFile_.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

SqliteEngine::~SqliteEngine() {
  Unprepare();
  if (versionStmt_) sqlite3_finalize(versionStmt_);
  sqlite3_close_v2(db_);
}

void SqliteEngine::EngineError(const AnsiString& what) const {
  Error(Format("%s: %s", what, rtl::Utf8ToAnsi(sqlite3_errmsg(db_))));
}

sqlite3_stmt* SqliteEngine::Prepare(const AnsiString& sql) {
  std::string text = ToUtf8(sql);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  TBusyScope wait;
  if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) !=
      SQLITE_OK)
    EngineError("Invalid SQL statement");
  if (!stmt) Error("No SQL statement to run");
  for (; tail && *tail; ++tail)
    if (static_cast<unsigned char>(*tail) > ' ' && *tail != ';') {
      sqlite3_finalize(stmt);
      Error("Only one SQL statement can be run at a time");
    }
  return stmt;
}

void SqliteEngine::BindValues(sqlite3_stmt* stmt, const std::vector<TValue>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const TValue& value = params[i];
    const int index = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    switch (value.kind) {
      case TValue::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case TValue::Integer:
        rc = sqlite3_bind_int64(stmt, index, value.Int);
        break;
      case TValue::Float:
        rc = sqlite3_bind_double(stmt, index, value.Real);
        break;
      case TValue::Text: {
        std::string text = ToUtf8(value.Str);
        rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case TValue::Bytes:
        rc = sqlite3_bind_blob64(stmt, index, value.Str.data(), value.Str.size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) EngineError("Cannot bind a parameter");
  }
}

// ---- versions --------------------------------------------------------------------------

std::optional<TDataVersion> SqliteEngine::DataVersion() {
  if (!versionStmt_) versionStmt_ = Prepare("PRAGMA data_version");
  int rc;
  {
    TBusyScope wait;
    rc = sqlite3_step(versionStmt_);
  }
  if (rc != SQLITE_ROW) {
    AnsiString reason = rtl::Utf8ToAnsi(sqlite3_errmsg(db_));
    sqlite3_reset(versionStmt_);
    Error(Format("Cannot read the database: %s", reason));
  }
  TDataVersion version{sqlite3_column_int64(versionStmt_, 0), sqlite3_total_changes64(db_)};
  sqlite3_reset(versionStmt_);
  return version;
}

std::optional<TSharedVersion> SqliteEngine::SharedDataVersion() {
  // Inside a transaction of its own the connection may read what nobody committed.
  if (!dbFile_ || !sqlite3_get_autocommit(db_)) return std::nullopt;
  TCommitClock* clock = CommitClockOf(*dbFile_, dbPath_);
  if (!clock) return std::nullopt;
  std::lock_guard<std::mutex> guard(clock->Lock);
  int rc = sqlite3_step(clock->Stmt);  // no busy handler: a locked file gives no version
  std::optional<TSharedVersion> version;
  if (rc == SQLITE_ROW)
    version = TSharedVersion{dbFile_->first, dbFile_->second, clock->Id, sqlite3_column_int64(clock->Stmt, 0)};
  sqlite3_reset(clock->Stmt);
  return version;
}

// ---- cursor ----------------------------------------------------------------------------

std::vector<TDataSet::TColumnInfo> SqliteEngine::Open(const AnsiString& sql, const std::vector<TValue>& params) {
  if (!cursor_ || sql != cursorSql_) {
    Unprepare();
    cursor_ = Prepare(sql);
    cursorSql_ = sql;
  }
  sqlite3_reset(cursor_);
  sqlite3_clear_bindings(cursor_);
  BindValues(cursor_, params);
  int n = sqlite3_column_count(cursor_);
  if (n == 0) Error("The statement returns no records; run it with ExecSQL");
  std::vector<TDataSet::TColumnInfo> columns(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TDataSet::TColumnInfo& c = columns[static_cast<std::size_t>(i)];
    c.Name = rtl::Utf8ToAnsi(sqlite3_column_name(cursor_, i));
    const char* decl = sqlite3_column_decltype(cursor_, i);
    c.DeclaredType = decl ? rtl::Utf8ToAnsi(decl) : AnsiString();
    c.DefaultType = DefaultTypeOf(c.DeclaredType, c.Size);
  }
  stepped_ = 0;
  released_ = false;
  pastLastRecord_ = false;
  return columns;
}

void SqliteEngine::Close() {
  // The compiled statement is kept for the next open; resetting it ends its read transaction.
  if (cursor_) sqlite3_reset(cursor_);
  pastLastRecord_ = false;
}

void SqliteEngine::Unprepare() {
  if (cursor_) sqlite3_finalize(cursor_);
  cursor_ = nullptr;
  cursorSql_.clear();
  released_ = false;
  pastLastRecord_ = false;
}

void SqliteEngine::Rewind() {
  if (cursor_) sqlite3_reset(cursor_);
  stepped_ = 0;
  released_ = false;
  pastLastRecord_ = false;
}

bool SqliteEngine::HoldsRead() const {
  return cursor_ && sqlite3_stmt_busy(cursor_);
}

void SqliteEngine::ReleaseRead() {
  sqlite3_reset(cursor_);
  released_ = true;
}

void SqliteEngine::ReleaseCache() {
  int used = 0, highest = 0;
  if (sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK && used > kIdleCacheBytes)
    sqlite3_db_release_memory(db_);
}

CursorEngine::TFetched SqliteEngine::Fetch(const std::vector<int>& columns, std::vector<TValue>& row, bool mayDefer) {
  int rc;
  {
    TBusyScope wait;
    if (released_) {  // read again up to where the released read stood
      released_ = false;
      for (int64_t skipped = 0; skipped < stepped_; ++skipped)
        if ((rc = sqlite3_step(cursor_)) != SQLITE_ROW) {
          stepped_ = skipped;
          if (rc == SQLITE_DONE) return TFetched::End;
          EngineError("Cannot read the next record");
        }
    }
    rc = sqlite3_step(cursor_);
  }
  if (rc == SQLITE_DONE) {
    pastLastRecord_ = true;
    return TFetched::End;
  }
  if (rc != SQLITE_ROW) EngineError("Cannot read the next record");
  ++stepped_;
  pastLastRecord_ = false;
  if (mayDefer) return TFetched::Deferred;  // a page shows some of a record's fields: the others are never read
  for (std::size_t i = 0; i < columns.size(); ++i) ReadColumn(i, columns[i], row[i]);
  return TFetched::Read;
}

void SqliteEngine::ReadValue(std::size_t index, int column, TValue& value) {
  if (!cursor_) return;
  if (pastLastRecord_ && !StepBackToLastRecord()) {
    value = TValue();
    return;
  }
  ReadColumn(index, column, value);
}

bool SqliteEngine::StepBackToLastRecord() {
  pastLastRecord_ = false;
  sqlite3_reset(cursor_);
  TBusyScope wait;
  for (int64_t k = 0; k < stepped_; ++k)
    if (sqlite3_step(cursor_) != SQLITE_ROW) {
      sqlite3_reset(cursor_);
      pastLastRecord_ = true;
      return false;
    }
  return stepped_ > 0;
}

void SqliteEngine::ReadColumn(std::size_t index, int column, TValue& v) const {
  // Through the column's sqlite3_value, which spares the per-call checks of the
  // sqlite3_column_* functions.
  sqlite3_value* cell = sqlite3_column_value(cursor_, column);
  switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
      v.kind = TValue::Integer;
      v.Int = sqlite3_value_int64(cell);
      break;
    case SQLITE_FLOAT:
      v.kind = TValue::Float;
      v.Real = sqlite3_value_double(cell);
      break;
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
      int bytes = sqlite3_value_bytes(cell);
      if (bytes == 0 && IsDateField(index)) {
        v.kind = TValue::Null;
        v.Str.clear();
        break;
      }
      v.kind = TValue::Text;
      AssignFromUtf8(v.Str, p ? p : "", static_cast<std::size_t>(bytes));
      break;
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(cell);
      v.kind = TValue::Bytes;
      v.Str.assign(p ? static_cast<const char*>(p) : "", static_cast<std::size_t>(sqlite3_value_bytes(cell)));
      break;
    }
    default:
      v.kind = TValue::Null;
      v.Str.clear();
      break;
  }
}

bool SqliteEngine::FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column) const {
  if (column.DeclaredType.empty()) return true;
  Affinity a = AffinityOf(column.DeclaredType);
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return a == Affinity::Text || a == Affinity::Numeric;
    case ftMemo:
    case ftFmtMemo:
      return a == Affinity::Text || a == Affinity::Blob;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftBoolean:
      return a == Affinity::Integer || a == Affinity::Numeric;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return a == Affinity::Real || a == Affinity::Numeric || a == Affinity::Integer;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return a == Affinity::Text || a == Affinity::Numeric;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
      return a == Affinity::Blob;
    default:
      return true;
  }
}

int SqliteEngine::Execute(const AnsiString& sql, const std::vector<TValue>& params) {
  sqlite3_stmt* stmt = Prepare(sql);
  int rc;
  try {
    BindValues(stmt, params);
  } catch (...) {
    sqlite3_finalize(stmt);
    throw;
  }
  {
    TBusyScope wait;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) EngineError("Cannot run the statement");
  return sqlite3_changes(db_);
}

// ---- tables ----------------------------------------------------------------------------

bool SqliteEngine::TableExists(const AnsiString& name) {
  bool found = false;
  SchemaLookup(db_, "SELECT 1 FROM sqlite_schema WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE",
               ToUtf8(name), [&](sqlite3_stmt*) { found = true; });
  return found;
}

AnsiString SqliteEngine::SelectList(const std::string& utf8Name) {
  // With declared fields only their columns are read: the engine then decodes no column a
  // page never shows. A declared field without a column keeps "*", so that opening reports it.
  const TDataSet& fields = Owner();
  if (!fields.HasPersistentFields()) return "*";
  std::vector<AnsiString> columns;
  SchemaLookup(db_, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", utf8Name, [&](sqlite3_stmt* s) {
    columns.push_back(rtl::Utf8ToAnsi(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
  });
  for (int i = 0; i < fields.FieldCount(); ++i) {
    bool found = false;
    for (const AnsiString& column : columns) found = found || rtl::SameText(fields.Fields(i)->FieldName(), column);
    if (!found) return "*";
  }
  AnsiString list;
  for (const AnsiString& column : columns) {
    bool declared = false;
    for (int i = 0; i < fields.FieldCount() && !declared; ++i)
      declared = rtl::SameText(fields.Fields(i)->FieldName(), column);
    if (declared) list += (list.empty() ? "" : ", ") + QuoteIdentifier(column);
  }
  return list;
}

AnsiString SqliteEngine::TableSelect(const AnsiString& name, const AnsiString& tableName) {
  std::string utf8 = ToUtf8(name);
  AnsiString type;
  try {
    SchemaLookup(db_, "SELECT type FROM sqlite_schema WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE",
                 utf8, [&](sqlite3_stmt* s) { type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0)); });
  } catch (const EDatabaseError& e) {
    Error(e.Message());
  }
  if (type.empty()) Error(Format("Table '%s' does not exist in database %s", tableName, databaseName_));
  // Key order when the table has a primary key, else the order the records were added in.
  std::vector<std::pair<int, AnsiString>> key;
  SchemaLookup(db_, "SELECT pk, name FROM pragma_table_info(?1) WHERE pk > 0", utf8, [&](sqlite3_stmt* s) {
    key.emplace_back(sqlite3_column_int(s, 0),
                     rtl::Utf8ToAnsi(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
  });
  std::sort(key.begin(), key.end());
  AnsiString sql = "SELECT " + SelectList(utf8) + " FROM " + QuoteIdentifier(name);
  if (!key.empty()) {
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < key.size(); ++i) sql += (i ? ", " : "") + QuoteIdentifier(key[i].second);
  } else if (type == "table") {
    sql += " ORDER BY rowid";
  }
  return sql;
}

}  // namespace db
