// The SQLite engine: a data set's own connection to a database file, and the cursor that steps
// through a compiled statement and reads a record's values when they are first asked for.
//
// A file is used as it is: its journal mode stays as it was set, and a file that is empty or no
// database is reported, never made into one. A statement waits a bounded time for a file that
// another program holds locked (KW_DB_BUSY_TIMEOUT). Text crosses as the engine's UTF-8, held
// as Windows-1252 above; an empty text read for a date field is null.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "db/CursorEngine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteEngine final : public CursorEngine {
 public:
  // Opens the file at `path` (`databaseName` is how messages name it). Raises EDatabaseError
  // when the file is empty, no database, or cannot be opened.
  SqliteEngine(const std::string& path, const AnsiString& databaseName, const TDataSet& owner);
  ~SqliteEngine() override;

  char Placeholder() const override { return '?'; }
  std::vector<TDataSet::TColumnInfo> Open(const AnsiString& sql, const std::vector<TValue>& params) override;
  void Close() override;
  void Unprepare() override;
  void Rewind() override;
  TFetched Fetch(const std::vector<int>& columns, std::vector<TValue>& row, bool mayDefer) override;
  void ReadValue(std::size_t index, int column, TValue& value) override;
  // By the column's SQLite type affinity: text for strings, memos and dates, integer for
  // integer kinds, blob for graphics; expressions without a declared type fit anything.
  bool FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column) const override;
  int Execute(const AnsiString& sql, const std::vector<TValue>& params) override;
  // With declared fields only their columns are read; names compare without case.
  AnsiString TableSelect(const AnsiString& name, const AnsiString& tableName) override;
  bool TableExists(const AnsiString& name) override;
  bool HoldsRead() const override;
  void ReleaseRead() override;
  void ReleaseCache() override;
  std::optional<TDataVersion> DataVersion() override;
  std::optional<TSharedVersion> SharedDataVersion() override;

 private:
  // Compiles one statement; raises EDatabaseError with the engine's message.
  sqlite3_stmt* Prepare(const AnsiString& sql);
  [[noreturn]] void EngineError(const AnsiString& what) const;
  // Binds `params` to the placeholders ?1…?N of `stmt`.
  void BindValues(sqlite3_stmt* stmt, const std::vector<TValue>& params);
  // The columns the browse of `utf8Name` reads: those of the declared fields, or "*".
  AnsiString SelectList(const std::string& utf8Name);
  // The value of `column` of the record the cursor is on.
  void ReadColumn(std::size_t index, int column, TValue& value) const;
  // Puts the cursor back on the last record read, after the end of the records was reached
  // (the engine keeps no record there); false when the records have become fewer.
  bool StepBackToLastRecord();

  AnsiString databaseName_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* cursor_ = nullptr;
  AnsiString cursorSql_;
  int64_t stepped_ = 0;          // records read since the cursor was last rewound
  bool released_ = false;        // the cursor was reset by ReleaseRead while within the records
  bool pastLastRecord_ = false;  // the cursor reached the end: the last record's values are gone
  sqlite3_stmt* versionStmt_ = nullptr;
  std::string dbPath_;                                   // the file the connection opened
  std::optional<std::pair<uint64_t, uint64_t>> dbFile_;  // its device and inode, when certain
};

}  // namespace db
