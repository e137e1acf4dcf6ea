// Data access over a PostgreSQL server (through libpq): the second engine behind TTable and
// TQuery (CursorEngine.h). A database location that is a connection URI
// ("postgresql://user@host:5432/revistas") or a libpq key=value string ("host=127.0.0.1
// dbname=revistas") opens here; anything else is a SQLite file (SqliteEngine.h).
//
// A data set does not own a connection. Every statement borrows one from the process's pool for
// that server (at most KW_DB_POOL_SIZE connections), runs with its parameters sent separately
// from the SQL text (prepared once per connection), reads its whole result and gives the
// connection back at once, so a module instance that keeps its table open between requests
// holds nothing on the server. A connection that failed is closed, never pooled again, and the
// next statement connects anew: a server that went away gives errors until it comes back, then
// works again without a restart. Every wait on the server (connecting, a statement, a free
// connection) ends after KW_DB_TIMEOUT seconds.
//
// Values cross as text and are mapped by their PostgreSQL type: integers and floats become
// numbers, bytea bytes, date and timestamp ISO text (as SQLite stores them), everything else
// text, converted between the server's UTF-8 and the system's Windows-1252.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/CursorEngine.h"

namespace db {

// True when `location` is a PostgreSQL connection URI or key=value connection string.
bool IsServerLocation(const std::string& location);

// The PostgreSQL engine of one data set: the statement it runs and the result it reads.
class PgEngine final : public CursorEngine {
 public:
  // `location` is the connection string; `databaseName` is how messages name the database.
  // Connects only when the first statement runs.
  PgEngine(std::string location, AnsiString databaseName, const TDataSet& owner);
  ~PgEngine() override;

  char Placeholder() const override { return '$'; }
  // Runs the statement and keeps its whole result; the first Fetch reads its first row. Raises
  // EDatabaseError when the server cannot be reached in time or refuses the statement, or when
  // it returns no rows.
  std::vector<TDataSet::TColumnInfo> Open(const AnsiString& sql, const std::vector<TValue>& params) override;
  // Forgets the result; the statement is kept.
  void Close() override;
  // The next Fetch runs the statement again, so a browse from the first record sees what
  // others have written since.
  void Rewind() override;
  // Reads every value of the row at once (never Deferred); raises EDatabaseError when a rerun
  // fails or a column the fields were bound to is gone.
  TFetched Fetch(const std::vector<int>& columns, std::vector<TValue>& row, bool mayDefer) override;
  bool FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column) const override;
  // Never runs a statement twice: a write that may have reached the server is not repeated.
  int Execute(const AnsiString& sql, const std::vector<TValue>& params) override;
  // The table found by `name` exactly, else the one table whose name differs only in case;
  // without a primary key in storage order.
  AnsiString TableSelect(const AnsiString& name, const AnsiString& tableName) override;
  bool TableExists(const AnsiString& name) override;
  // Forgets a result read to its end, which a long browse leaves behind: the cursor stays past
  // its last row (the next Fetch finds none) until Rewind.
  void ReleaseCache() override;

 private:
  struct TResult;
  // The database as messages name it: "MIBASE (user@host:port/dbname)".
  AnsiString Where() const;
  // Runs a statement through a pooled connection. A cursor's statement must return rows and is
  // run again on a new connection when a pooled one turns out to be dead; other statements
  // (writes) never run twice.
  std::unique_ptr<TResult> Run(const AnsiString& sql, const std::vector<TValue>& params, bool isCursor);
  // The real table name that `name` stands for, or empty.
  AnsiString FindTable(const AnsiString& name, char* kind);

  std::string location_;
  AnsiString databaseName_;
  AnsiString sql_;
  std::vector<TValue> params_;
  std::vector<AnsiString> columnNames_;  // as the statement described them at open
  std::unique_ptr<TResult> result_;
  int nextRow_ = 0;
  bool stale_ = false;  // the statement must run again before the next row
};

}  // namespace db
