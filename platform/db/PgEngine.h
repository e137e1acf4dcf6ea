// Data access over a PostgreSQL server (through libpq): the second engine behind TTable and
// TQuery. A database location that is a connection URI ("postgresql://user@host:5432/revistas")
// or a libpq key=value string ("host=127.0.0.1 dbname=revistas") opens here; anything else is a
// SQLite file (DBTables.cpp).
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

#include "db/DB.h"

struct pg_result;

namespace db {

// True when `location` is a PostgreSQL connection URI or key=value connection string.
bool IsServerLocation(const std::string& location);

// The server half of one data set: the statement it runs and the result it reads.
class TServerCursor {
 public:
  // `location` is the connection string; `databaseName` is how messages name the database and
  // `owner` the component whose name prefixes them.
  TServerCursor(std::string location, AnsiString databaseName, const classes::TComponent* owner);
  ~TServerCursor();
  TServerCursor(const TServerCursor&) = delete;
  TServerCursor& operator=(const TServerCursor&) = delete;

  // Runs `sql` (placeholders $1…$N, one value each in `params`) and describes its columns; the
  // first FetchRecord reads the first row of this result. Raises EDatabaseError when the server
  // cannot be reached in time or refuses the statement, or when it returns no rows.
  std::vector<TDataSet::TColumnInfo> Open(const AnsiString& sql, std::vector<TValue> params);
  // Forgets the result; the statement is kept.
  void Close();
  // The next FetchRecord runs the statement again, so a browse from the first record sees what
  // others have written since.
  void Rewind();
  // Forgets a result read to its end, which a long browse leaves behind: the cursor stays past
  // its last row (the next FetchRecord finds none) until Rewind.
  void ReleaseFinishedResult();
  // As TDataSet::FetchRecord; raises EDatabaseError when a rerun fails.
  bool FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row);
  // Whether a declared field may read a column of this PostgreSQL type.
  static bool FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column);

  // Runs a statement that returns no rows; returns the rows it affected.
  int Execute(const AnsiString& sql, const std::vector<TValue>& params);

  // The SELECT that browses a table: the table found by `name` (exactly, else the one table
  // whose name differs only in case), quoted, in primary-key order, else in storage order.
  // Raises EDatabaseError "Table '<tableName>' does not exist in database <db>" when none is.
  AnsiString TableSelect(const AnsiString& name, const AnsiString& tableName);
  // True when a table or view of that name (as TableSelect finds it) exists.
  bool TableExists(const AnsiString& name);

 private:
  struct TResult;
  [[noreturn]] void Error(const AnsiString& message) const;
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
  const classes::TComponent* owner_;
  AnsiString sql_;
  std::vector<TValue> params_;
  std::vector<AnsiString> columnNames_;  // as the statement described them at open
  std::unique_ptr<TResult> result_;
  int nextRow_ = 0;
  bool stale_ = false;  // the statement must run again before the next row
};

}  // namespace db
