// Data access over SQLite: the session with its aliases, and the data sets TTable and TQuery.
//
// An alias names a database: the alias "MIBASE" is the SQLite file given by the environment
// variable KW_ALIAS_MIBASE (or one added with Session().AddAlias). A DatabaseName holding a
// '/' is taken as the path of the file itself. Every data set opens a connection of its own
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
#include <mutex>

#include "db/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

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

  std::vector<TColumnInfo> OpenCursor() override;
  void CloseCursor() override;
  void RewindCursor() override;
  bool FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row) override;
  // By the column's SQLite type affinity: text for strings, memos and dates, integer for
  // integer kinds, blob for graphics; expressions without a declared type fit anything.
  bool FieldFitsColumn(const TField& field, const TColumnInfo& column) const override;

 private:
  // Whether the index-th field (in the order of the fetched row) holds dates.
  bool IsDateField(std::size_t index) const;
  void CloseConnection();
  AnsiString databaseName_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* cursor_ = nullptr;
  AnsiString cursorSql_;
  bool atStart_ = true;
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
