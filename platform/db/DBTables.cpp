// The session's aliases, and the data sets over the engine their database names: the choice
// of engine, the cursor's life, tables and queries, and stored parameters.
#include "db/DBTables.h"

#include <cstdlib>
#include <memory>

#include "classes/Streaming.h"
#include "db/PgEngine.h"
#include "db/SqliteEngine.h"
#include "rtl/Files.h"

namespace db {

using rtl::Format;

// ---- session ---------------------------------------------------------------------------

TSession& Session() {
  // Built on the first call, and the language lets only one thread construct it while others wait,
  // so code that runs before main can already use it.
  static TSession session;
  return session;
}

// Works byte by byte on ASCII alone, whatever the locale: "mi-base 2" gives KW_ALIAS_MI_BASE_2,
// and an accented letter becomes '_'. Different aliases can therefore share a variable, as "a-b"
// and "a_b" do.
std::string TSession::AliasVariable(const AnsiString& alias) {
  std::string var = "KW_ALIAS_";
  for (char c : alias) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    var += alnum ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : '_';
  }
  return var;
}

std::string TSession::GetAliasPath(const AnsiString& alias) const {
  {
    // The lock covers only the map, and the returned string is copied before it is released, so a
    // concurrent DeleteAlias cannot pull the text away.
    std::lock_guard<std::mutex> guard(lock_);
    auto it = aliases_.find(rtl::UpperCase(alias));
    if (it != aliases_.end()) return it->second;
  }
  std::string var = AliasVariable(alias);
  const char* path = std::getenv(var.c_str());
  // A variable set to an empty string counts as not set.
  if (path && *path) return path;
  throw EDatabaseError(Format("Unknown database alias '%s' (%s is not set)", alias, var));
}

// True means only that a location is defined, not that a database can be opened there.
bool TSession::IsAlias(const AnsiString& alias) const {
  try {
    GetAliasPath(alias);
    return true;
  } catch (const EDatabaseError&) {
    return false;
  }
}

// Replaces an earlier path of the same name. A data set that already has its engine keeps the old
// location, because Engine() resolves the name only once.
void TSession::AddAlias(const AnsiString& alias, const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  aliases_[rtl::UpperCase(alias)] = path;
}

// An unknown alias is ignored. If the environment also defines the name, that definition applies
// again.
void TSession::DeleteAlias(const AnsiString& alias) {
  std::lock_guard<std::mutex> guard(lock_);
  aliases_.erase(rtl::UpperCase(alias));
}

// ---- TDBDataSet ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDBDataSet)

void TDBDataSet::Publish(classes::Published<TDBDataSet>& p) {
  p.Property("DatabaseName", &TDBDataSet::DatabaseName, &TDBDataSet::SetDatabaseName);
}

TDBDataSet::TDBDataSet(TComponent* owner) : TDataSet(owner) {}

TDBDataSet::~TDBDataSet() {
  try {
    // The cursor has to be closed here: after this body engine_ is destroyed, and virtual calls
    // from the base destructor no longer reach CloseCursor.
    Close();
  } catch (...) {
    // Closing a cursor does not fail in practice; a destructor cannot report it anyway.
  }
}

void TDBDataSet::SetDatabaseName(const AnsiString& name) {
  // Setting the same name again returns before the check, so it is allowed on an open data set.
  // The comparison is case-sensitive: "mibase" to "MIBASE" does replace the engine.
  if (name == databaseName_) return;
  CheckInactive();
  engine_.reset();
  databaseName_ = name;
}

CursorEngine& TDBDataSet::Engine() {
  if (engine_) return *engine_;
  if (databaseName_.empty()) Error("No database name given");
  std::string location = rtl::AnsiToUtf8(databaseName_);
  if (!IsServerLocation(location)) {
    if (databaseName_.find('/') != AnsiString::npos) {
      location = rtl::SystemFileName(databaseName_);
    } else {
      try {
        location = Session().GetAliasPath(databaseName_);
      } catch (const EDatabaseError& e) {
        Error(e.Message());
      }
    }
  }
  // Tested again because an alias may itself stand for a connection string.
  if (IsServerLocation(location))
    engine_ = std::make_unique<PgEngine>(location, databaseName_, *this);
  else
    engine_ = std::make_unique<SqliteEngine>(location, databaseName_, *this);
  return *engine_;
}

void TDBDataSet::Unprepare() {
  // Uses engine_ and not Engine(), which would raise an error while DatabaseName is still empty;
  // TableName or SQL can so be set before it.
  if (engine_) engine_->Unprepare();
}

void TDBDataSet::ReleaseSnapshot() {
  if (!engine_ || !Active() || !engine_->HoldsRead()) return;
  ReadUnreadValues();  // the current record stays readable without the engine
  engine_->ReleaseRead();
}

void TDBDataSet::ReleaseCache() {
  if (engine_) engine_->ReleaseCache();
}

std::optional<TDataVersion> TDBDataSet::DataVersion() {
  return Engine().DataVersion();
}

std::optional<TSharedVersion> TDBDataSet::SharedDataVersion() {
  return Engine().SharedDataVersion();
}

std::vector<TDataSet::TColumnInfo> TDBDataSet::OpenCursor() {
  // The text comes first because building it may itself query the database: TTable looks its table
  // up there.
  AnsiString sql = CursorSQL();
  return Engine().Open(sql, CursorParams());
}

void TDBDataSet::CloseCursor() {
  if (engine_) engine_->Close();
}

void TDBDataSet::RewindCursor() {
  // The PostgreSQL engine then repeats the statement with the values saved at open, so a parameter
  // changed since has no effect until the query is reopened.
  if (engine_) engine_->Rewind();
}

bool TDBDataSet::FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row) {
  // Values left unread are marked in a mask of 64 bits: a wider record is read at once.
  switch (engine_->Fetch(columns, row, columns.size() < 64)) {
    case CursorEngine::TFetched::End:
      return false;
    case CursorEngine::TFetched::Deferred:
      SetValuesUnread(*engine_);
      return true;
    case CursorEngine::TFetched::Read:
      return true;
  }
  return false;
}

bool TDBDataSet::FieldFitsColumn(const TField& field, const TColumnInfo& column) const {
  // Before there is an engine, any column is accepted. Afterwards the engine decides: on
  // PostgreSQL an integer field fits "numeric" but not "double precision".
  return !engine_ || engine_->FieldFitsColumn(field, column);
}

// ---- TTable ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTable)

void TTable::Publish(classes::Published<TTable>& p) {
  p.Property("TableName", &TTable::TableName, &TTable::SetTableName);
}

TTable::TTable(TComponent* owner) : TDBDataSet(owner) {}
TTable::~TTable() = default;

void TTable::SetTableName(const AnsiString& name) {
  if (name == tableName_) return;
  CheckInactive();
  tableName_ = name;
  Unprepare();
}

// Only the last extension counts, in either case: "a.b.dbf" gives "a.b", while "ventas.2004" stays
// whole.
AnsiString TTable::PhysicalTableName() const {
  auto dot = tableName_.rfind('.');
  if (dot != AnsiString::npos) {
    AnsiString ext = rtl::UpperCase(tableName_.substr(dot));
    if (ext == ".DB" || ext == ".DBF") return tableName_.substr(0, dot);
  }
  return tableName_;
}

bool TTable::Exists() {
  return Engine().TableExists(PhysicalTableName());
}

AnsiString TTable::CursorSQL() {
  AnsiString name = PhysicalTableName();
  // Tests the stripped name, so a TableName of just ".db" is refused too.
  if (name.empty()) Error("No table name given");
  return Engine().TableSelect(name, tableName_);
}

// ---- TQuery ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TQuery)

void TQuery::Publish(classes::Published<TQuery>& p) {
  p.Property("SQL", &TQuery::SQL, &TQuery::SetSQL);
}

TQuery::TQuery(TComponent* owner) : TDBDataSet(owner), params_(this) {
  sql_.SetOnChange(classes::TNotifyEvent(this, &TQuery::QueryChanged));
}

TQuery::~TQuery() {
  // Members die in reverse order, sql_ after parsed_ and params_; a change notice during its
  // destruction would reach dead objects.
  sql_.SetOnChange(nullptr);
}

void TQuery::SetSQL(classes::TStrings* sql) {
  sql_.Assign(sql);
}

void TQuery::SetParams(TParams* params) {
  params_.Assign(params);
}

void TQuery::QueryChanged(TObject*) {
  if (Active()) Close();
  Unprepare();
  parsed_ = ParseSQL(sql_.Text());
  // Values survive by name through this copy: going from ":x and :y" to ":y" keeps y and drops x.
  // Each notice knows only the text just before it, so clearing and refilling SQL in two notices
  // loses the values at the clear.
  TParams old;
  old.Assign(&params_);
  params_.BeginUpdate();
  params_.Clear();
  for (const AnsiString& name : parsed_.Names) params_.CreateParam(ftUnknown, name, ptUnknown);
  params_.AssignValues(old);
  params_.EndUpdate();
}

AnsiString TQuery::CursorSQL() {
  // Checked before Engine() is called, so an empty query is reported even without a database name.
  if (rtl::Trim(parsed_.Text).empty()) Error("No SQL statement to run");
  char placeholder = Engine().Placeholder();
  // The stored text carries '?'; another placeholder needs a second parse. The values still follow
  // parsed_.Names, so both parses must find the names in the same order.
  return placeholder == '?' ? parsed_.Text : ParseSQL(sql_.Text(), placeholder).Text;
}

std::vector<TValue> TQuery::CursorParams() const {
  std::vector<TValue> values;
  values.reserve(parsed_.Names.size());
  for (const AnsiString& name : parsed_.Names) {
    const TParam* p = params_.FindParam(name);
    // A name without a parameter is sent as null, which keeps the later values at their
    // placeholders.
    values.push_back(p ? p->Value() : TValue());
  }
  return values;
}

void TQuery::ExecSQL() {
  CheckInactive();
  AnsiString sql = CursorSQL();
  // Assigned only on success: after an error the previous count remains. On PostgreSQL a statement
  // that reports no count, such as create table, gives 0.
  rowsAffected_ = Engine().Execute(sql, CursorParams());
}

void TQuery::DefineProperties(classes::TFiler& filer) {
  TDBDataSet::DefineProperties(filer);
  filer.DefineProperty(
      "ParamData", [this](const classes::TDfmValue& v) { ReadParamData(v); }, [this] { return WriteParamData(); },
      params_.Count() > 0);
}

void TQuery::ReadParamData(const classes::TDfmValue& v) {
  using classes::TDfmValue;
  if (v.kind != TDfmValue::vaCollection) throw rtl::EConvertError("Invalid property value");
  for (const classes::TDfmItem& item : v.CollectionItems) {
    // Each item is gathered in a loose parameter first, because its name may come late:
    // WriteParamData puts DataType before Name.
    TParam loaded(nullptr);
    for (const classes::TDfmProperty& p : item.Properties) {
      const TDfmValue& value = p.Value;
      if (rtl::SameText(p.Name, "Name") && value.kind == TDfmValue::vaString) {
        loaded.SetName(value.Text);
      } else if (rtl::SameText(p.Name, "DataType") && value.kind == TDfmValue::vaIdent) {
        int i = classes::TypeInfo<TFieldType>()->IndexOfName(value.Text);
        if (i < 0) throw rtl::EConvertError("Invalid property value");
        loaded.SetDataType(static_cast<TFieldType>(i));
      } else if (rtl::SameText(p.Name, "ParamType") && value.kind == TDfmValue::vaIdent) {
        int i = classes::TypeInfo<TParamType>()->IndexOfName(value.Text);
        if (i < 0) throw rtl::EConvertError("Invalid property value");
        loaded.SetParamType(static_cast<TParamType>(i));
      } else if (rtl::SameText(p.Name, "Value")) {
        if (value.kind == TDfmValue::vaString)
          loaded.SetValue(TValue::FromText(value.Text));
        else if (value.kind == TDfmValue::vaInteger)
          loaded.SetValue(TValue::FromInt(value.IntValue));
        else if (value.kind == TDfmValue::vaFloat)
          loaded.SetValue(TValue::FromFloat(value.FloatValue));
        else if (value.kind == TDfmValue::vaIdent && rtl::SameText(value.Text, "Null"))
          loaded.SetValue(TValue());
        else
          throw rtl::EConvertError("Invalid property value");
      } else {
        // Also reached by a known name with the wrong kind of value, such as a DataType written as
        // a string.
        throw rtl::EConvertError(Format("Property %s does not exist", p.Name));
      }
    }
    // Works whether SQL was loaded before or not: a parameter already made from the text is filled
    // in, a missing one is created. When a name occurs twice, the last item wins.
    TParam* target = params_.FindParam(loaded.Name());
    if (!target) target = params_.CreateParam(ftUnknown, loaded.Name(), ptUnknown);
    target->SetDataType(loaded.DataType());
    target->SetParamType(loaded.ParamType());
    target->SetValue(loaded.Value());
  }
}

classes::TDfmValue TQuery::WriteParamData() const {
  using classes::TDfmValue;
  std::vector<classes::TDfmItem> items;
  for (int i = 0; i < params_.Count(); ++i) {
    const TParam* p = params_.Items(i);
    classes::TDfmItem item;
    item.Properties.push_back({"DataType", TDfmValue::Ident(classes::TypeInfo<TFieldType>()->Names[p->DataType()])});
    item.Properties.push_back({"Name", TDfmValue::String(p->Name())});
    item.Properties.push_back({"ParamType", TDfmValue::Ident(classes::TypeInfo<TParamType>()->Names[p->ParamType()])});
    // A null matches no branch below, so its item is written without a Value.
    const TValue& v = p->Value();
    if (v.kind == TValue::Text || v.kind == TValue::Bytes)
      item.Properties.push_back({"Value", TDfmValue::String(v.Str)});
    else if (v.kind == TValue::Integer)
      item.Properties.push_back({"Value", TDfmValue::Integer(v.Int)});
    else if (v.kind == TValue::Float)
      item.Properties.push_back({"Value", TDfmValue::Float(v.Real)});
    items.push_back(std::move(item));
  }
  return TDfmValue::Collection(std::move(items));
}

// ---- registration ----------------------------------------------------------------------

void RegisterDataClasses() {
  // TDBDataSet is left out because it is abstract: CursorSQL has no body there.
  classes::RegisterClasses({&TStringField::ClassInfo(), &TIntegerField::ClassInfo(), &TSmallintField::ClassInfo(),
                            &TFloatField::ClassInfo(), &TDateField::ClassInfo(), &TBlobField::ClassInfo(),
                            &TMemoField::ClassInfo(), &TGraphicField::ClassInfo(), &TTable::ClassInfo(),
                            &TQuery::ClassInfo()});
}

}  // namespace db
