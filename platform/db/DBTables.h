// Data access: the session with its aliases, and the data sets TTable and TQuery over the
// database engines (CursorEngine.h).
//
// An alias names a database: the alias "MIBASE" is the location given by the environment
// variable KW_ALIAS_MIBASE (or one added with Session().AddAlias). A DatabaseName holding a
// '/' is taken as the location itself. A location that is a PostgreSQL connection string names a
// database on that server (PgEngine.h); any other is a SQLite file (SqliteEngine.h). Every data
// set makes its engine, and with it its SQLite connection, when it first needs its database and
// keeps it until it is destroyed or its DatabaseName changes, so data sets used on different
// threads never share one.
//
// A table name with a desktop-database extension names the table without it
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

#include "db/CursorEngine.h"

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

// A data set of a database named by DatabaseName, through an engine of its own.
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
  static constexpr int kIdleCacheBytes = CursorEngine::kIdleCacheBytes;

  using TDataVersion = db::TDataVersion;
  // A value that differs between two calls whenever the database's contents may have changed
  // in between, so that something built from them can be kept until then. Read in a
  // transaction of its own, so it is only meaningful while no read of this data set is open
  // (ReleaseSnapshot first). Empty for a database server, which offers none outside a
  // transaction. Raises EDatabaseError as a read does ("database is locked").
  std::optional<TDataVersion> DataVersion();

  using TSharedVersion = db::TSharedVersion;
  // A version of the database file that every data set of this process over the same file
  // agrees on: two calls (on any of them) give the same value only when no connection, of this
  // process or another, committed to the file in between. So something built from a read that
  // began after one call is still what the file holds while later calls give the same value.
  // Empty when there is none to give, so that nothing may be kept: a database server, this
  // data set's connection inside a transaction of its own, a file that was replaced since the
  // connection opened it, or a lock that keeps the file from being read at this moment (no
  // waiting). Raises EDatabaseError only as opening the connection does.
  std::optional<TSharedVersion> SharedDataVersion();

  static void Publish(classes::Published<TDBDataSet>& p);

 protected:
  // The engine of DatabaseName, made on first use; raises EDatabaseError when no name is
  // given, the alias is unknown or the database cannot be opened.
  CursorEngine& Engine();
  // Drops the engine's compiled statement (the text or the table changed).
  void Unprepare();

  // The statement the cursor runs, with numbered placeholders of the engine's kind, and the
  // parameter values in placeholder order.
  virtual AnsiString CursorSQL() = 0;
  virtual std::vector<TValue> CursorParams() const { return {}; }

  std::vector<TColumnInfo> OpenCursor() override;
  void CloseCursor() override;
  void RewindCursor() override;
  // An engine may leave a record's values to be read when first asked for.
  bool FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row) override;
  bool FieldFitsColumn(const TField& field, const TColumnInfo& column) const override;

 private:
  AnsiString databaseName_;
  std::unique_ptr<CursorEngine> engine_;
};

class TTable : public TDBDataSet {
  KW_CLASS(TTable, TDBDataSet)
  explicit TTable(TComponent* owner);
  ~TTable() override;

  const AnsiString& TableName() const { return tableName_; }
  void SetTableName(const AnsiString& name);
  // The table that TableName names in the database.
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
