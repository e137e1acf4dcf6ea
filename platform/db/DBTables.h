// Data access over SQLite: the session with its aliases, and the data sets TTable and TQuery.
//
// An alias names a database: the alias "MIBASE" is the SQLite file given by the environment
// variable KW_ALIAS_MIBASE (or one added with Session().AddAlias). A DatabaseName holding a
// '/' is taken as the path of the file itself. An alias (or DatabaseName) that is a PostgreSQL
// connection string names a database on that server instead (PgEngine.h). Every data set opens a connection of its own
// when it is first opened and keeps it until it is destroyed or its DatabaseName changes, so
// data sets used on different threads never share one. A database is used as it is: its
// journal mode stays as it was set, and a file that is empty or no database is reported, not
// made into one. A statement waits a bounded time for a database that another program holds
// locked (KW_DB_BUSY_TIMEOUT), and an empty text read for a date field is null.
//
// A table name with a desktop-database extension names the SQLite table without it
// ("Revistas.db" → Revistas). A table is browsed in primary-key order, a table without a
// primary key in insertion order. Query parameters (:name) are bound through the engine, never
// spliced into the SQL.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "db/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class TServerCursor;

// The process's data-access session: alias resolution for every data set.
class TSession {
 public:
  TSession() = default;
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // The database file of an alias: one added here, else KW_ALIAS_<NAME> (the name in upper
  // case, other characters than letters and digits as '_'). Raises EDatabaseError
  // "Unknown database alias '<name>'" when neither exists.
  std::string GetAliasPath(const AnsiString& alias) const;
  bool IsAlias(const AnsiString& alias) const;
  // An alias of this session only, taking precedence over the environment.
  void AddAlias(const AnsiString& alias, const std::string& path);
  void DeleteAlias(const AnsiString& alias);
  // The environment variable that defines an alias ("KW_ALIAS_MIBASE").
  static std::string AliasVariable(const AnsiString& alias);

 private:
  mutable std::mutex lock_;
  std::map<AnsiString, std::string> aliases_;  // by upper-case name
};

// The default session.
TSession& Session();

// A data set of a database named by DatabaseName, over its own SQLite connection.
class TDBDataSet : public TDataSet {
  KW_CLASS(TDBDataSet, TDataSet)
  explicit TDBDataSet(TComponent* owner);
  ~TDBDataSet() override;

  const AnsiString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const AnsiString& name);

  // Ends the read that a data set stopped in the middle of records keeps open, so that an idle
  // data set holds no lock and no snapshot of the database file between uses (a web module's
  // between requests): other programs may write meanwhile. The current record stays readable;
  // the next Next reads the records again and moves as many on, so it continues by position
  // over what the database holds then. A data set on a database server holds none: no effect.
  void ReleaseSnapshot();
  // Gives the engine's cache of database pages back to the allocator when it holds more than
  // kIdleCacheBytes, as a long scan leaves it: an idle data set then keeps little memory, and
  // the next read takes the pages from the system's file cache again. A database server's data
  // set read to its end lets go of the result it holds (it stays at its end until First).
  void ReleaseCache();
  static constexpr int kIdleCacheBytes = 256 * 1024;

  // What a data version tells apart: another connection's commit since the last look, and
  // this connection's own writes.
  struct TDataVersion {
    int64_t Commits = 0;
    int64_t OwnChanges = 0;
    bool operator==(const TDataVersion&) const = default;
  };
  // A value that differs between two calls whenever the database's contents may have changed
  // in between, so that something built from them can be kept until then. Read in a
  // transaction of its own, so it is only meaningful while no read of this data set is open
  // (ReleaseSnapshot first). Empty for a database server, which offers none outside a
  // transaction. Raises EDatabaseError as a read does ("database is locked").
  std::optional<TDataVersion> DataVersion();

  // A version of the database file that every data set of this process over the same file
  // agrees on: two calls (on any of them) give the same value only when no connection, of this
  // process or another, committed to the file in between. So something built from a read that
  // began after one call is still what the file holds while later calls give the same value.
  struct TSharedVersion {
    uint64_t Device = 0, Inode = 0;  // the file
    uint64_t Clock = 0;              // the process's reader of that file's commits
    int64_t Commits = 0;
    bool operator==(const TSharedVersion&) const = default;
  };
  // Empty when there is none to give, so that nothing may be kept: a database server, this
  // data set's connection inside a transaction of its own, a file that was replaced since the
  // connection opened it, or a lock that keeps the file from being read at this moment (no
  // waiting). Raises EDatabaseError only as opening the connection does.
  std::optional<TSharedVersion> SharedDataVersion();

  static void Publish(classes::Published<TDBDataSet>& p);

 protected:
  // The connection, opened on first use; raises EDatabaseError when the alias is unknown or
  // the file cannot be opened as a database.
  sqlite3* Connection();
  // Compiles one statement; raises EDatabaseError with the engine's message.
  sqlite3_stmt* Prepare(const AnsiString& sql);
  [[noreturn]] void EngineError(const AnsiString& what) const;
  // Binds a value to the 1-based placeholder `index`.
  void BindValue(sqlite3_stmt* stmt, int index, const TValue& value);
  // Drops the compiled statement (the text or the database changed).
  void UnprepareCursor();

  // The statement the cursor runs, and its parameters.
  virtual AnsiString CursorSQL() = 0;
  virtual void BindCursorParams(sqlite3_stmt*) {}
  // The parameter values in placeholder order, for a database server.
  virtual std::vector<TValue> CursorParams() const { return {}; }
  // The server engine of this data set, or null when its database is a SQLite file (or its
  // alias is unknown, which Connection reports).
  TServerCursor* Server();

  std::vector<TColumnInfo> OpenCursor() override;
  void CloseCursor() override;
  void RewindCursor() override;
  // A record's values are read from the engine when first asked for (ReadValue).
  bool FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row) override;
  void ReadValue(std::size_t index, int column, TValue& value) const override;
  // By the column's SQLite type affinity: text for strings, memos and dates, integer for
  // integer kinds, blob for graphics; expressions without a declared type fit anything.
  bool FieldFitsColumn(const TField& field, const TColumnInfo& column) const override;

 private:
  // Whether the index-th field (in the order of the fetched row) holds dates.
  bool IsDateField(std::size_t index) const;
  // The value of `column` of the record the cursor is on.
  void ReadColumn(std::size_t index, int column, TValue& value) const;
  // Puts the cursor back on the last record read, after the end of the records was reached
  // (the engine keeps no record there); false when the records have become fewer.
  bool StepBackToLastRecord();
  void CloseConnection();
  AnsiString databaseName_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* cursor_ = nullptr;
  AnsiString cursorSql_;
  bool atStart_ = true;
  int64_t stepped_ = 0;     // records read since the cursor was last rewound
  bool released_ = false;   // the cursor was reset by ReleaseSnapshot while within the records
  bool pastLastRecord_ = false;  // the cursor reached the end: the last record's values are gone
  sqlite3_stmt* versionStmt_ = nullptr;
  std::string dbPath_;                                   // the file the connection opened
  std::optional<std::pair<uint64_t, uint64_t>> dbFile_;  // its device and inode, when certain
  std::unique_ptr<TServerCursor> server_;
  bool engineKnown_ = false;  // server_ is set, or the database is known to be a file
};

class TTable : public TDBDataSet {
  KW_CLASS(TTable, TDBDataSet)
  explicit TTable(TComponent* owner);
  ~TTable() override;

  const AnsiString& TableName() const { return tableName_; }
  void SetTableName(const AnsiString& name);
  // The SQLite table that TableName names.
  AnsiString PhysicalTableName() const;
  // True when the table is in the database.
  bool Exists();

  static void Publish(classes::Published<TTable>& p);

 protected:
  AnsiString CursorSQL() override;

 private:
  AnsiString tableName_;

  // The columns the browse reads: those of the declared fields, in the table's order, or "*".
  AnsiString SelectList(sqlite3* db, const std::string& utf8Name);
};

class TQuery : public TDBDataSet {
  KW_CLASS(TQuery, TDBDataSet)
  explicit TQuery(TComponent* owner);
  ~TQuery() override;

  // The statement; changing it closes the query and rebuilds Params, keeping the values of the
  // parameters whose names remain.
  classes::TStrings* SQL() const { return const_cast<classes::TStringList*>(&sql_); }
  void SetSQL(classes::TStrings* sql);
  TParams* Params() const { return const_cast<TParams*>(&params_); }
  void SetParams(TParams* params);
  int ParamCount() const { return params_.Count(); }
  // Raises EDatabaseError "Parameter '<name>' not found".
  TParam* ParamByName(const AnsiString& name) const { return params_.ParamByName(name); }
  // Runs a statement that returns no rows (insert, update, create …) with the current
  // parameters; raises EDatabaseError.
  void ExecSQL();
  int RowsAffected() const { return rowsAffected_; }

  void DefineProperties(classes::TFiler& filer) override;
  static void Publish(classes::Published<TQuery>& p);

 protected:
  AnsiString CursorSQL() override;
  void BindCursorParams(sqlite3_stmt* stmt) override;
  std::vector<TValue> CursorParams() const override;

 private:
  void QueryChanged(TObject*);
  void ReadParamData(const classes::TDfmValue& value);
  classes::TDfmValue WriteParamData() const;

  classes::TStringList sql_;
  TParams params_;
  TParsedSQL parsed_;
  int rowsAffected_ = 0;
};

}  // namespace db
