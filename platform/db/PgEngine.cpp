// The PostgreSQL engine: the per-process connection pools, bounded waits on the server's
// socket, and the cursor that turns results into the data sets' values.
#include "db/PgEngine.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace db {

using rtl::Format;
using Clock = std::chrono::steady_clock;

namespace {

// ---- settings and texts ----------------------------------------------------------------

int SettingInt(const char* name, int fallback, int low, int high) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return fallback;
  return static_cast<int>(v);
}

std::string ToUtf8(const AnsiString& s) {
  return rtl::AnsiToUtf8(s);
}

// A float as the server reads it back unchanged.
std::string FloatText(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// A libpq message as one line of system text.
AnsiString EngineText(const char* utf8) {
  AnsiString out;
  for (char c : rtl::Utf8ToAnsi(utf8 ? utf8 : "")) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  }
  return rtl::Trim(out);
}

// The server a location names, for messages: user@host:port/dbname, never the password.
AnsiString DescribeLocation(const std::string& location) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
  if (!options) {
    AnsiString why = EngineText(error);
    PQfreemem(error);
    return "invalid connection string: " + why;
  }
  std::map<std::string, std::string> v;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && *o->val) v[o->keyword] = o->val;
  PQconninfoFree(options);
  std::string host = v.count("host") ? v["host"] : v.count("hostaddr") ? v["hostaddr"] : "localhost";
  std::string out = (v.count("user") ? v["user"] + "@" : "") + host;
  if (v.count("port")) out += ":" + v["port"];
  if (v.count("dbname")) out += "/" + v["dbname"];
  return rtl::Utf8ToAnsi(out);
}

// ---- types -----------------------------------------------------------------------------

enum class Kind { Text, Integer, Boolean, Real, Date, Bytes, Other };

struct TypeEntry {
  unsigned oid;
  const char* name;
  Kind kind;
  TFieldType defaultType;
};

// The built-in types a table of this kind would use; their identifiers are fixed by the server.
constexpr TypeEntry kTypes[] = {
    {16, "boolean", Kind::Boolean, ftInteger},
    {17, "bytea", Kind::Bytes, ftBlob},
    {18, "\"char\"", Kind::Text, ftString},
    {19, "name", Kind::Text, ftString},
    {20, "bigint", Kind::Integer, ftInteger},
    {21, "smallint", Kind::Integer, ftSmallint},
    {23, "integer", Kind::Integer, ftInteger},
    {25, "text", Kind::Text, ftString},
    {26, "oid", Kind::Integer, ftInteger},
    {700, "real", Kind::Real, ftFloat},
    {701, "double precision", Kind::Real, ftFloat},
    {705, "unknown", Kind::Text, ftString},
    {790, "money", Kind::Text, ftString},
    {1042, "character", Kind::Text, ftString},
    {1043, "character varying", Kind::Text, ftString},
    {1082, "date", Kind::Date, ftDate},
    {1083, "time without time zone", Kind::Date, ftString},
    {1114, "timestamp without time zone", Kind::Date, ftString},
    {1184, "timestamp with time zone", Kind::Date, ftString},
    {1266, "time with time zone", Kind::Date, ftString},
    {1700, "numeric", Kind::Real, ftFloat},
};

const TypeEntry* TypeByOid(unsigned oid) {
  for (const TypeEntry& t : kTypes)
    if (t.oid == oid) return &t;
  return nullptr;
}

// The kind of a column by the type name that OpenCursor gave it.
Kind KindOfDeclared(const AnsiString& declared) {
  AnsiString base = declared.substr(0, declared.find('('));
  for (const TypeEntry& t : kTypes)
    if (base == t.name) return t.kind;
  return Kind::Other;
}

// ---- waiting on the server -------------------------------------------------------------

// Waits until the connection's socket is ready for `events` or the deadline passes; false on
// time-out or when the socket is gone.
bool WaitSocket(PGconn* conn, short events, Clock::time_point deadline) {
  int fd = PQsocket(conn);
  if (fd < 0) return false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// What became of one exchange with the server.
struct Outcome {
  PGresult* result = nullptr;  // the first error, else the last result; owned by the caller
  bool timedOut = false;
  std::string failure;  // the connection's message when there is no result
};

// Sends one command with `send` (a PQsend… call) and reads every result, waiting at most until
// `deadline`. The connection is non-blocking.
template <class Send>
Outcome Exchange(PGconn* conn, Send send, Clock::time_point deadline) {
  Outcome out;
  if (!send(conn)) {
    out.failure = PQerrorMessage(conn);
    return out;
  }
  for (;;) {
    int f = PQflush(conn);
    if (f == 0) break;
    if (f < 0 || !WaitSocket(conn, POLLOUT | POLLIN, deadline)) {
      out.timedOut = f > 0;
      out.failure = PQerrorMessage(conn);
      return out;
    }
    if (!PQconsumeInput(conn)) {
      out.failure = PQerrorMessage(conn);
      return out;
    }
  }
  for (;;) {
    while (PQisBusy(conn)) {
      if (!WaitSocket(conn, POLLIN, deadline)) {
        out.timedOut = true;
        return out;
      }
      if (!PQconsumeInput(conn)) {
        out.failure = PQerrorMessage(conn);
        return out;
      }
    }
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    bool keptIsError = out.result && PQresultStatus(out.result) == PGRES_FATAL_ERROR;
    if (keptIsError) {
      PQclear(r);
    } else {
      PQclear(out.result);
      out.result = r;
    }
  }
  if (!out.result) out.failure = PQerrorMessage(conn);
  return out;
}

// ---- the pool --------------------------------------------------------------------------

// One connection, with the statements it has prepared: a statement that runs again on the
// same connection is neither parsed nor planned again.
struct TLink {
  explicit TLink(PGconn* c) : conn(c) {}
  ~TLink() { PQfinish(conn); }
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;
  PGconn* conn;
  struct TStatement {
    std::string name;
    bool returnsRows;
  };
  std::map<std::string, TStatement> prepared;  // by SQL text
};
constexpr std::size_t kPreparedPerConnection = 64;

// The connections of one process to one server: at most `limit` open, idle ones kept for the
// next statement. A connection is handed to one caller at a time.
class TPool {
 public:
  explicit TPool(std::string location)
      : location_(std::move(location)),
        limit_(SettingInt("KW_DB_POOL_SIZE", 8, 1, 1000)),
        timeout_(std::chrono::seconds(SettingInt("KW_DB_TIMEOUT", 15, 1, 86400))) {}

  ~TPool() = default;

  std::chrono::milliseconds Timeout() const { return timeout_; }

  // A connection: an idle one that is still sound (`reused` true), else a new one. Throws
  // std::runtime_error with the reason when none can be had before the deadline.
  std::unique_ptr<TLink> Acquire(Clock::time_point deadline, bool& reused) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!idle_.empty()) {
        std::unique_ptr<TLink> link = std::move(idle_.back());
        idle_.pop_back();
        if (StillSound(link->conn)) {
          reused = true;
          return link;
        }
        --open_;
      }
      if (open_ < limit_) break;
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= limit_)
        throw std::runtime_error(Format("no free connection within %d seconds (%d in use)", Seconds(), limit_));
    }
    ++open_;
    lock.unlock();
    try {
      reused = false;
      return std::make_unique<TLink>(Connect(deadline));
    } catch (...) {
      lock.lock();
      --open_;
      freed_.notify_one();
      throw;
    }
  }

  // Takes a connection back; one that failed is closed instead of kept.
  void Release(std::unique_ptr<TLink> link, bool sound) {
    std::unique_ptr<TLink> closing;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (sound) {
        idle_.push_back(std::move(link));
      } else {
        closing = std::move(link);
        --open_;
      }
      freed_.notify_one();
    }
  }

  int Seconds() const { return static_cast<int>(timeout_.count() / 1000); }

 private:
  // An idle connection has nothing to say: anything readable is the server closing it.
  static bool StillSound(PGconn* c) {
    if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE) return false;
    pollfd p{PQsocket(c), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) == 0;
  }

  PGconn* Connect(Clock::time_point deadline) {
    const char* keys[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
    const char* values[] = {location_.c_str(), "UTF8", "kestrelworks", nullptr};
    PGconn* c = PQconnectStartParams(keys, values, 1);
    if (!c) throw std::runtime_error("out of memory");
    auto fail = [&](const std::string& why) -> PGconn* {
      std::string message = why.empty() ? PQerrorMessage(c) : why;
      PQfinish(c);
      throw std::runtime_error(message);
    };
    if (PQstatus(c) == CONNECTION_BAD) return fail("");
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
      if (state == PGRES_POLLING_FAILED) return fail("");
      if (!WaitSocket(c, state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline))
        return fail(Format("no answer within %d seconds", Seconds()));
      state = PQconnectPoll(c);
    }
    if (PQsetnonblocking(c, 1) != 0) return fail("");
    // Dates as ISO text, as the file engine stores them; the server gives up on a statement
    // no later than we do.
    std::string setup = "SET DateStyle TO ISO, YMD; SET statement_timeout TO " + std::to_string(timeout_.count());
    Outcome o = Exchange(
        c, [&](PGconn* conn) { return PQsendQuery(conn, setup.c_str()); }, deadline);
    bool ok = o.result && PQresultStatus(o.result) == PGRES_COMMAND_OK;
    std::string why = o.result ? PQresultErrorMessage(o.result) : o.failure;
    PQclear(o.result);
    if (!ok) return fail(o.timedOut ? Format("no answer within %d seconds", Seconds()) : why);
    return c;
  }

  const std::string location_;
  const int limit_;
  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<TLink>> idle_;
  int open_ = 0;
};

// The process's pools, one per connection string; they live until the library is unloaded.
TPool& PoolFor(const std::string& location) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TPool>> pools;
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<TPool>& pool = pools[location];
  if (!pool) pool = std::make_unique<TPool>(location);
  return *pool;
}

}  // namespace

bool IsServerLocation(const std::string& location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return true;
  // key=value form: the first word is a keyword followed by '='.
  std::size_t i = location.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  std::size_t j = i;
  while (j < location.size() && (std::isalpha(static_cast<unsigned char>(location[j])) || location[j] == '_')) ++j;
  if (j == i) return false;
  j = location.find_first_not_of(" \t", j);
  return j != std::string::npos && location[j] == '=';
}

// ---- cursor ----------------------------------------------------------------------------

struct PgEngine::TResult {
  explicit TResult(PGresult* r) : res(r) {}
  ~TResult() { PQclear(res); }
  PGresult* res;
  std::vector<Kind> kinds;
  std::vector<bool> padded;   // character(n): the server pads with blanks, which mean nothing
  std::vector<int> columnAt;  // by column at open: its place in this result (-1: gone); empty: the same
};

PgEngine::PgEngine(std::string location, AnsiString databaseName, const TDataSet& owner)
    : CursorEngine(owner), location_(std::move(location)), databaseName_(std::move(databaseName)) {}

PgEngine::~PgEngine() = default;

AnsiString PgEngine::Where() const {
  return databaseName_ + " (" + DescribeLocation(location_) + ")";
}

std::unique_ptr<PgEngine::TResult> PgEngine::Run(const AnsiString& sql, const std::vector<TValue>& params,
                                                 bool isCursor) {
  TPool& pool = PoolFor(location_);
  const Clock::time_point deadline = Clock::now() + pool.Timeout();
  std::vector<std::string> texts(params.size());
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size()), formats(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const TValue& v = params[i];
    switch (v.kind) {
      case TValue::Null:
        break;
      case TValue::Integer:
        texts[i] = std::to_string(v.Int);
        break;
      case TValue::Float:
        texts[i] = std::isnan(v.Real)   ? "NaN"
                   : std::isinf(v.Real) ? (v.Real > 0 ? "Infinity" : "-Infinity")
                                        : FloatText(v.Real);
        break;
      case TValue::Text:
        // The server's text cannot hold a NUL; cutting the value there would change what it asks.
        if (v.Str.find('\0') != std::string::npos)
          Error(Format("Parameter %d holds a NUL character, which the database cannot store", static_cast<int>(i + 1)));
        texts[i] = ToUtf8(v.Str);
        break;
      case TValue::Bytes:
        texts[i] = v.Str;
        formats[i] = 1;
        break;
    }
    if (v.kind != TValue::Null) values[i] = texts[i].c_str();
    lengths[i] = static_cast<int>(texts[i].size());
  }
  std::string text = ToUtf8(sql);
  const int n = static_cast<int>(params.size());
  bool unprepared = false;  // after a stale plan, the statement runs once without preparing
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    std::unique_ptr<TLink> link;
    try {
      link = pool.Acquire(deadline, reused);
    } catch (const std::runtime_error& e) {
      Error(Format("Cannot open database %s: %s", Where(), EngineText(e.what())));
    }
    // Statements are prepared and described once per connection (up to a number of them),
    // then only run; a cursor's statement that returns no rows is refused before it runs.
    Outcome o;
    auto known = unprepared ? link->prepared.end() : link->prepared.find(text);
    std::string name;
    bool returnsRows = true;
    if (known != link->prepared.end()) {
      name = known->second.name;
      returnsRows = known->second.returnsRows;
    } else {
      bool keep = !unprepared && link->prepared.size() < kPreparedPerConnection;
      name = keep ? "kw" + std::to_string(link->prepared.size() + 1) : std::string();  // "": unnamed
      o = Exchange(
          link->conn, [&](PGconn* c) { return PQsendPrepare(c, name.c_str(), text.c_str(), n, nullptr); }, deadline);
      if (o.result && PQresultStatus(o.result) == PGRES_COMMAND_OK) {
        PQclear(o.result);
        o = Exchange(
            link->conn, [&](PGconn* c) { return PQsendDescribePrepared(c, name.c_str()); }, deadline);
      }
      if (o.result && PQresultStatus(o.result) == PGRES_COMMAND_OK) {
        returnsRows = PQnfields(o.result) > 0;
        PQclear(o.result);
        o = Outcome();
        if (keep) known = link->prepared.emplace(text, TLink::TStatement{name, returnsRows}).first;
      }
    }
    const bool prepared = !o.result && !o.timedOut && o.failure.empty();
    if (prepared && isCursor && !returnsRows) {
      pool.Release(std::move(link), true);
      Error("The statement returns no records; run it with ExecSQL");
    }
    if (prepared)
      o = Exchange(
          link->conn,
          [&](PGconn* c) {
            return PQsendQueryPrepared(c, name.c_str(), n, values.data(), lengths.data(), formats.data(), 0);
          },
          deadline);
    PGconn* conn = link->conn;
    bool sound = !o.timedOut && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE;
    // A table changed under a prepared statement: this connection forgets what it prepared.
    const char* failedState = o.result ? PQresultErrorField(o.result, PG_DIAG_SQLSTATE) : nullptr;
    bool stalePlan = sound && failedState && std::strcmp(failedState, "0A000") == 0 && known != link->prepared.end();
    if (stalePlan) {
      Outcome d = Exchange(
          conn, [](PGconn* c) { return PQsendQuery(c, "DEALLOCATE ALL"); }, deadline);
      sound = d.result && PQresultStatus(d.result) == PGRES_COMMAND_OK && PQtransactionStatus(conn) == PQTRANS_IDLE;
      PQclear(d.result);
      link->prepared.clear();
      unprepared = true;
    }
    pool.Release(std::move(link), sound);
    ExecStatusType status = o.result ? PQresultStatus(o.result) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return std::make_unique<TResult>(o.result);
    if (o.timedOut) {
      PQclear(o.result);
      Error(Format("Database %s did not answer within %d seconds", Where(), pool.Seconds()));
    }
    // A pooled connection the server had dropped, or a plan made before the table changed.
    if (attempt == 0 && ((!sound && !o.result && reused && isCursor) || stalePlan)) {
      PQclear(o.result);
      continue;
    }
    if (!sound || !o.result) {
      AnsiString why = EngineText(o.result ? PQresultErrorMessage(o.result) : o.failure.c_str());
      PQclear(o.result);
      Error(Format("Lost the connection to database %s: %s", Where(), why));
    }
    const char* state = PQresultErrorField(o.result, PG_DIAG_SQLSTATE);
    AnsiString why = EngineText(PQresultErrorField(o.result, PG_DIAG_MESSAGE_PRIMARY));
    bool syntax = state && std::strncmp(state, "42", 2) == 0;
    PQclear(o.result);
    Error(Format("%s: %s", syntax ? "Invalid SQL statement" : "Cannot run the statement", why));
  }
}

std::vector<TDataSet::TColumnInfo> PgEngine::Open(const AnsiString& sql, const std::vector<TValue>& params) {
  std::unique_ptr<TResult> result = Run(sql, params, true);
  if (PQresultStatus(result->res) != PGRES_TUPLES_OK) Error("The statement returns no records; run it with ExecSQL");
  int n = PQnfields(result->res);
  std::vector<TDataSet::TColumnInfo> columns(static_cast<std::size_t>(n));
  result->kinds.resize(columns.size());
  result->padded.resize(columns.size());
  for (int i = 0; i < n; ++i) {
    TDataSet::TColumnInfo& c = columns[static_cast<std::size_t>(i)];
    c.Name = rtl::Utf8ToAnsi(PQfname(result->res, i));
    unsigned oid = PQftype(result->res, i);
    int mod = PQfmod(result->res, i);
    const TypeEntry* type = TypeByOid(oid);
    if (type) {
      c.DeclaredType = type->name;
      c.DefaultType = type->defaultType;
      if ((oid == 1042 || oid == 1043) && mod > 4) {  // character(n), character varying(n)
        c.Size = mod - 4;
        c.DeclaredType += Format("(%d)", c.Size);
      }
    } else {
      c.DeclaredType = Format("type %u", oid);
      c.DefaultType = ftString;
    }
    result->kinds[static_cast<std::size_t>(i)] = type ? type->kind : Kind::Other;
    result->padded[static_cast<std::size_t>(i)] = oid == 1042;
  }
  columnNames_.clear();
  for (const TDataSet::TColumnInfo& c : columns) columnNames_.push_back(c.Name);
  sql_ = sql;
  params_ = params;
  result_ = std::move(result);
  nextRow_ = 0;
  stale_ = false;
  return columns;
}

void PgEngine::Close() {
  result_.reset();
  stale_ = false;
}

void PgEngine::Rewind() {
  result_.reset();
  stale_ = true;
}

void PgEngine::ReleaseCache() {
  if (result_ && !stale_ && nextRow_ >= PQntuples(result_->res)) result_.reset();
}

CursorEngine::TFetched PgEngine::Fetch(const std::vector<int>& columns, std::vector<TValue>& row, bool) {
  if (stale_) {
    std::unique_ptr<TResult> fresh = Run(sql_, params_, true);
    int n = PQnfields(fresh->res);
    // The fields were bound to the columns as they were at open; a table that gained, lost or
    // moved columns since is read by the names of those.
    std::vector<AnsiString> names(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) names[static_cast<std::size_t>(i)] = rtl::Utf8ToAnsi(PQfname(fresh->res, i));
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
      auto at = std::find(names.begin(), names.end(), columnNames_[i]);
      fresh->columnAt.push_back(at == names.end() ? -1 : static_cast<int>(at - names.begin()));
    }
    fresh->kinds.resize(static_cast<std::size_t>(n));
    fresh->padded.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const TypeEntry* type = TypeByOid(PQftype(fresh->res, i));
      fresh->kinds[static_cast<std::size_t>(i)] = type ? type->kind : Kind::Other;
      fresh->padded[static_cast<std::size_t>(i)] = PQftype(fresh->res, i) == 1042;
    }
    result_ = std::move(fresh);
    nextRow_ = 0;
    stale_ = false;
  }
  if (!result_ || nextRow_ >= PQntuples(result_->res)) return TFetched::End;
  PGresult* res = result_->res;
  const int fieldCount = PQnfields(res);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int opened = columns[i];
    const int c = result_->columnAt.empty() ? opened : result_->columnAt[static_cast<std::size_t>(opened)];
    TValue& v = row[i];
    if (c < 0 || c >= fieldCount) Error(Format("Field '%s' not found", columnNames_[static_cast<std::size_t>(opened)]));
    v.Str.clear();
    if (PQgetisnull(res, nextRow_, c)) {
      v.kind = TValue::Null;
      continue;
    }
    const char* text = PQgetvalue(res, nextRow_, c);
    const std::size_t length = static_cast<std::size_t>(PQgetlength(res, nextRow_, c));
    switch (result_->kinds[static_cast<std::size_t>(c)]) {
      case Kind::Integer:
        v.kind = TValue::Integer;
        v.Int = std::strtoll(text, nullptr, 10);
        break;
      case Kind::Boolean:
        v.kind = TValue::Integer;
        v.Int = text[0] == 't' ? 1 : 0;
        break;
      case Kind::Real: {
        char* end = nullptr;
        double d = std::strtod(text, &end);
        if (end && *end == '\0') {
          v.kind = TValue::Float;
          v.Real = d;
        } else {  // a numeric beyond a double's reach stays the text the server wrote
          v.kind = TValue::Text;
          v.Str.assign(text, length);
        }
        break;
      }
      case Kind::Bytes: {
        std::size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!bytes) Error("Out of memory reading a binary value");
        v.kind = TValue::Bytes;
        v.Str.assign(reinterpret_cast<const char*>(bytes), size);
        PQfreemem(bytes);
        break;
      }
      default: {
        std::size_t n = length;
        if (result_->padded[static_cast<std::size_t>(c)])
          while (n > 0 && text[n - 1] == ' ') --n;
        if (n == 0 && IsDateField(i)) {
          v.kind = TValue::Null;
          break;
        }
        v.kind = TValue::Text;
        bool ascii = true;
        for (std::size_t k = 0; k < n && ascii; ++k) ascii = static_cast<unsigned char>(text[k]) < 0x80;
        if (ascii)
          v.Str.assign(text, n);
        else
          rtl::Utf8ToAnsi(std::string_view(text, n), v.Str);
        break;
      }
    }
  }
  ++nextRow_;
  return TFetched::Read;
}

bool PgEngine::FieldFitsColumn(const TField& field, const TDataSet::TColumnInfo& column) const {
  Kind k = KindOfDeclared(column.DeclaredType);
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return k == Kind::Text || k == Kind::Date || k == Kind::Other;
    case ftMemo:
    case ftFmtMemo:
      return k == Kind::Text || k == Kind::Bytes || k == Kind::Other;
    case ftBoolean:
      return k == Kind::Boolean || k == Kind::Integer;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
      return k == Kind::Integer || k == Kind::Boolean || column.DeclaredType == "numeric";
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return k == Kind::Real || k == Kind::Integer;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return k == Kind::Date || k == Kind::Text;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
      return k == Kind::Bytes;
    default:
      return true;
  }
}

int PgEngine::Execute(const AnsiString& sql, const std::vector<TValue>& params) {
  std::unique_ptr<TResult> result = Run(sql, params, false);
  return std::atoi(PQcmdTuples(result->res));
}

AnsiString PgEngine::FindTable(const AnsiString& name, char* kind) {
  std::unique_ptr<TResult> r =
      Run("SELECT c.oid::text, c.relname, c.relkind::text, c.relname = $1 FROM pg_catalog.pg_class c "
          "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND pg_catalog.pg_table_is_visible(c.oid) "
          "AND lower(c.relname) = lower($1) ORDER BY 4 DESC, 2 LIMIT 2",
          {TValue::FromText(name)}, true);
  int rows = PQntuples(r->res);
  // Exactly that name, else the one name that differs only in case.
  if (rows == 0 || (rows == 2 && PQgetvalue(r->res, 0, 3)[0] != 't')) return AnsiString();
  if (kind) *kind = PQgetvalue(r->res, 0, 2)[0];
  return AnsiString(PQgetvalue(r->res, 0, 0)) + "\t" + rtl::Utf8ToAnsi(PQgetvalue(r->res, 0, 1));
}

bool PgEngine::TableExists(const AnsiString& name) {
  return !FindTable(name, nullptr).empty();
}

AnsiString PgEngine::TableSelect(const AnsiString& name, const AnsiString& tableName) {
  char kind = 0;
  AnsiString found = FindTable(name, &kind);
  if (found.empty()) Error(Format("Table '%s' does not exist in database %s", tableName, databaseName_));
  std::size_t tab = found.find('\t');
  AnsiString oid = found.substr(0, tab), real = found.substr(tab + 1);
  std::unique_ptr<TResult> key =
      Run("SELECT a.attname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute a "
          "ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) WHERE i.indrelid = $1::oid AND i.indisprimary "
          "ORDER BY array_position(i.indkey::int2[], a.attnum)",
          {TValue::FromText(oid)}, true);
  AnsiString sql = "SELECT * FROM " + QuoteIdentifier(real);
  int keys = PQntuples(key->res);
  if (keys > 0) {
    sql += " ORDER BY ";
    for (int i = 0; i < keys; ++i)
      sql += (i ? ", " : "") + QuoteIdentifier(rtl::Utf8ToAnsi(PQgetvalue(key->res, i, 0)));
  } else if (kind == 'r' || kind == 'm') {
    sql += " ORDER BY ctid";  // storage order: the order rows were added in, while none was updated
  }
  return sql;
}

}  // namespace db
