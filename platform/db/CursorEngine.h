// The seam between the data sets and the database engines behind them.
//
// TTable and TQuery (DBTables.h) know what to read: the SQL text, the parameter values, the
// declared fields. An engine knows one kind of database: how to reach it, how to run a
// statement with its parameters kept apart from the SQL, how to step through the result and
// turn its cells into TValues, and what its catalogue calls a table. Each data set owns one
// engine, made when it first needs its database, by what its DatabaseName (or alias) names:
// SqliteEngine for a database file, PgEngine for a PostgreSQL connection string. Nothing above
// this interface knows which one it talks to; a new engine is a class implementing it and one
// line where TDBDataSet picks the engine.
//
// An engine runs one cursor at a time for its data set: Open runs the statement, Fetch moves to
// the next record, Rewind starts again before the first. Every failure is an EDatabaseError
// whose message names the data set, as TDataSet::Error words it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/DB.h"

namespace db {

// What a data version tells apart: another connection's commit since the last look, and this
// connection's own writes.
struct TDataVersion {
  int64_t Commits = 0;
  int64_t OwnChanges = 0;
  bool operator==(const TDataVersion&) const = default;
};

// A version of a database file that every data set of this process over that file agrees on.
struct TSharedVersion {
  uint64_t Device = 0, Inode = 0;  // the file
  uint64_t Clock = 0;              // the process's reader of that file's commits
  int64_t Commits = 0;
  bool operator==(const TSharedVersion&) const = default;
};

// `name` as an SQL identifier in double quotes, a quote in it doubled.
AnsiString QuoteIdentifier(const AnsiString& name);

class CursorEngine : public TValueReader {
 public:
  // `owner` is the data set the engine serves: its name prefixes messages and its declared
  // fields shape what a table's browse reads.
  explicit CursorEngine(const TDataSet& owner) : owner_(owner) {}
  virtual ~CursorEngine();
  CursorEngine(const CursorEngine&) = delete;
  CursorEngine& operator=(const CursorEngine&) = delete;

  // The character the engine's numbered placeholders begin with: '?' (?1, ?2 …) or '$'.
  virtual char Placeholder() const = 0;

  // Runs `sql` with one value per placeholder in `params` and describes the columns of its
  // result; the cursor then stands before the first record. Raises EDatabaseError when the
  // statement cannot be compiled or run, or returns no records.
  virtual std::vector<TDataSet::TColumnInfo> Open(const AnsiString& sql, const std::vector<TValue>& params) = 0;
  // Ends the cursor's read; a compiled statement may be kept for the next Open.
  virtual void Close() = 0;
  // Forgets the compiled statement too (the data set's SQL or table changed).
  virtual void Unprepare() {}
  // Puts the cursor before the first record; the next Fetch reads what the database holds now.
  virtual void Rewind() = 0;

  enum class TFetched { End, Read, Deferred };
  // Moves to the next record: End when there is none (`row` left alone), Read when the values
  // of `columns` are in `row` (one per listed column, in that order), Deferred when the engine
  // left them to ReadValue, which it may do only when `mayDefer`. Raises EDatabaseError.
  virtual TFetched Fetch(const std::vector<int>& columns, std::vector<TValue>& row, bool mayDefer) = 0;
  // After Deferred: the value of `column` of the current record, the index-th in the row.
  void ReadValue(std::size_t index, int column, TValue& value) override;

  // Whether a declared field may read a column of the declared type the engine described.
  virtual bool FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column) const = 0;

  // Runs a statement that returns no rows; returns the rows it affected. Raises EDatabaseError.
  virtual int Execute(const AnsiString& sql, const std::vector<TValue>& params) = 0;

  // The SELECT that browses the table `name` (a physical name; `tableName` is how messages
  // name it): in primary-key order, else in the order the records were added. Raises
  // EDatabaseError "Table '<tableName>' does not exist in database <db>".
  virtual AnsiString TableSelect(const AnsiString& name, const AnsiString& tableName) = 0;
  // True when a table or view that TableSelect would find is in the database.
  virtual bool TableExists(const AnsiString& name) = 0;

  // True while the cursor stopped within its records holds a read (a lock, a snapshot) open.
  virtual bool HoldsRead() const { return false; }
  // Ends that read; the next Fetch reads again and continues by position (TDBDataSet).
  virtual void ReleaseRead() {}
  // Gives memory the engine holds for reading back to the allocator, as TDBDataSet::ReleaseCache
  // says: a cache of database pages when it holds more than kIdleCacheBytes, a result read to
  // its end.
  virtual void ReleaseCache() {}
  static constexpr int kIdleCacheBytes = 256 * 1024;
  // As TDBDataSet::DataVersion and SharedDataVersion: empty when the engine offers none.
  virtual std::optional<TDataVersion> DataVersion() { return std::nullopt; }
  virtual std::optional<TSharedVersion> SharedDataVersion() { return std::nullopt; }

 protected:
  // Raises EDatabaseError "<data set>: <message>".
  [[noreturn]] void Error(const AnsiString& message) const { owner_.Error(message); }
  const TDataSet& Owner() const { return owner_; }
  // Whether the index-th value of a fetched row is read by a date field: an empty text read
  // there is no date, and reads as null, as the desktop tables have it.
  bool IsDateField(std::size_t index) const;

 private:
  const TDataSet& owner_;
};

}  // namespace db
