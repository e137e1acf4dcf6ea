// Field objects, parameters, the SQL parameter scanner and the data set's navigation.
#include "db/DB.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace db {

using rtl::Format;

// Binds named field objects to the columns of an engine's result, walks the records forward and
// converts the current record's values on request; it also rewrites named SQL parameters as
// numbered placeholders. Opening gets the columns from OpenCursor, ties each field to one of them
// and fetches the first record. A field read goes through Value to CurrentValue, which picks the
// field's slot in the shared row_ and, for an engine that defers reading, fills it on first use.
// The engine supplies the cursor calls, while position flags and record number are kept here.
// Fields and data set point at each other, so whichever is destroyed first clears the other's
// link.
AnsiString FieldTypeName(TFieldType type) {
  // Indexed by the numeric value of TFieldType, so the order must follow the enum exactly; a type
  // added there needs its name at the same position here.
  static const char* const names[] = {
      "Unknown", "String",     "Smallint", "Integer",     "Word",     "Boolean",   "Float",      "Currency", "BCD",
      "Date",    "Time",       "DateTime", "Bytes",       "VarBytes", "AutoInc",   "Blob",       "Memo",     "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",   "FixedChar", "WideString", "Largeint"};
  int i = static_cast<int>(type);
  return i >= 0 && i < static_cast<int>(std::size(names)) ? names[i] : "Unknown";
}

// ---- TField ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TField)

void TField::Publish(classes::Published<TField>& p) {
  // DisplayLabel falls back to the field name, so it counts as stored only when a label was really
  // set; otherwise the fallback would be saved as if it were a label.
  p.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel).Stored(&TField::IsDisplayLabelStored);
  p.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
  p.Property("Origin", &TField::Origin, &TField::SetOrigin);
  // The defaults given here have to agree with the members' initial values in the class.
  p.Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
  p.Property("Required", &TField::Required, &TField::SetRequired).Default(false);
  p.Property("Visible", &TField::Visible, &TField::SetVisible).Default(true);
}

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  // Takes the pointer out of the data set's list. This changes fields_ during the delete, which is
  // why the loops that free default fields run over a copy.
  if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Both the old and the new data set must be closed, because slots are handed out only at open: a
  // field added to an open one would have no slot, and its values would read as null.
  if ((dataSet_ && dataSet_->Active()) || (dataSet && dataSet->Active()))
    throw EDatabaseError(Format("%s: Cannot perform this operation on an open dataset",
                                (dataSet_ && dataSet_->Active() ? dataSet_ : dataSet)->Name()));
  if (dataSet_) dataSet_->RemoveField(this);
  if (dataSet) dataSet->AddField(this);
}

void TField::SetFieldName(const AnsiString& name) {
  // Columns are matched by name once, at open, so a new name would not take effect on an open data
  // set.
  if (dataSet_ && dataSet_->Active())
    throw EDatabaseError(Format("%s: Cannot perform this operation on an open dataset", dataSet_->Name()));
  fieldName_ = name;
}

void TField::SetSize(int32_t size) {
  if (size < 0) throw EDatabaseError(Format("Invalid size %d for field '%s'", size, fieldName_));
  size_ = size;
}

int TField::Index() const {
  if (!dataSet_) return -1;
  const auto& f = dataSet_->fields_;
  // The position is searched for on each call, as removing a field shifts those behind it.
  auto it = std::find(f.begin(), f.end(), this);
  return it == f.end() ? -1 : static_cast<int>(it - f.begin());
}

TComponent* TField::GetParentComponent() const {
  return dataSet_;
}

void TField::SetParentComponent(TComponent* parent) {
  // A parent that is not a data set is ignored, and the field stays where it was.
  if (auto* ds = dynamic_cast<TDataSet*>(parent)) SetDataSet(ds);
}

const TValue& TField::Value() const {
  static const TValue null;
  // column_ is a slot in the data set's row_, not the engine's column number; it is -1 while the
  // data set is closed, which makes every read null.
  if (!dataSet_ || column_ < 0) return null;
  return dataSet_->CurrentValue(column_);
}

void TField::ConversionError(const char* wanted) const {
  throw EDatabaseError(Format("Cannot access field '%s' as type %s", fieldName_, wanted));
}

AnsiString TField::AsString() const {
  const TValue& v = Value();
  switch (v.kind) {
    case TValue::Null:
      return AnsiString();
    case TValue::Integer:
      return rtl::IntToStr(v.Int);
    case TValue::Float:
      return rtl::FloatToStr(v.Real);
    // Text and Bytes both keep their content in Str.
    default:
      return v.Str;
  }
}

namespace {
// A 32-bit integer from a stored value; false when it is not one.
bool ValueToInt32(const TValue& v, int64_t& out) {
  switch (v.kind) {
    case TValue::Null:
      out = 0;
      return true;
    case TValue::Integer:
      out = v.Int;
      return true;
    case TValue::Float:
      if (!std::isfinite(v.Real)) return false;
      // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      out = std::llround(v.Real);
      return true;
    case TValue::Text: {
      int32_t n = 0;
      if (!rtl::TryStrToInt(v.Str, n)) return false;
      out = n;
      return true;
    }
    default:
      return false;
  }
}
}  // namespace

int32_t TField::AsInteger() const {
  const TValue& v = Value();
  int64_t n = 0;
  if (v.kind == TValue::Bytes || !ValueToInt32(v, n) || n < INT32_MIN || n > INT32_MAX) {
    // Text gets its own message, which quotes the offending content; the other kinds get the
    // general one.
    if (v.kind == TValue::Text)
      throw EDatabaseError(Format("'%s' is not a valid integer value for field '%s'", v.Str, fieldName_));
    ConversionError("Integer");
  }
  return static_cast<int32_t>(n);
}

double TField::AsFloat() const {
  const TValue& v = Value();
  switch (v.kind) {
    case TValue::Null:
      return 0;
    case TValue::Integer:
      return static_cast<double>(v.Int);
    case TValue::Float:
      return v.Real;
    case TValue::Text: {
      char* end = nullptr;
      std::string s = rtl::Trim(v.Str);
      double d = std::strtod(s.c_str(), &end);
      // The whole trimmed text has to be used up: "12.5x" stops at the x and is refused. Empty
      // text needs its own test, because there end also points at a terminating zero.
      if (!s.empty() && end && *end == '\0') return d;
      throw EDatabaseError(Format("'%s' is not a valid floating point value for field '%s'", v.Str, fieldName_));
    }
    default:
      ConversionError("Float");
  }
}

rtl::TDateTime TField::AsDateTime() const {
  // The base class has no date conversion and raises even for null; TDateField overrides this.
  ConversionError("DateTime");
}

AnsiString TField::GetText(bool) const {
  // The flag makes no difference here. AsString is virtual, so a date field shows its short date
  // format without overriding this method.
  return IsNull() ? AnsiString() : AsString();
}

// ---- field kinds -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TStringField)

TStringField::TStringField(TComponent* owner) : TField(owner) {
  // Must match the default published for Size below. Columns that report no size also leave a
  // string field at this value.
  SetSize(20);
}

void TStringField::Publish(classes::Published<TStringField>& p) {
  p.Property("Size", &TField::Size, &TField::SetSize).Default(20);
}

KW_IMPLEMENT_CLASS(TIntegerField)

int32_t TIntegerField::AsInteger() const {
  const TValue& v = Value();
  int64_t n = 0;
  // Tested first so that unreadable text is quoted in the message instead of raising the general
  // conversion error.
  if (v.kind == TValue::Text && !ValueToInt32(v, n))
    throw EDatabaseError(Format("'%s' is not a valid integer value for field '%s'", v.Str, FieldName()));
  if (v.kind == TValue::Bytes || !ValueToInt32(v, n)) ConversionError("Integer");
  // The limits are virtual: 40000 passes in a TIntegerField but raises in a TSmallintField, whose
  // maximum is 32767. Null arrives here as 0 and passes both.
  if (n < MinValue() || n > MaxValue())
    throw EDatabaseError(
        Format("Value %d of field '%s' is out of range (%d to %d)", n, FieldName(), MinValue(), MaxValue()));
  return static_cast<int32_t>(n);
}

AnsiString TIntegerField::AsString() const {
  // Goes through AsInteger, so showing a value applies the same range check and can raise too.
  return IsNull() ? AnsiString() : rtl::IntToStr(AsInteger());
}

KW_IMPLEMENT_CLASS(TSmallintField)

KW_IMPLEMENT_CLASS(TFloatField)

double TFloatField::AsFloat() const {
  return TField::AsFloat();
}

AnsiString TFloatField::AsString() const {
  return IsNull() ? AnsiString() : rtl::FloatToStr(AsFloat());
}

int32_t TFloatField::AsInteger() const {
  double d = AsFloat();
  // Written as a negated range so that NaN, which fails every comparison, is refused as well. The
  // test comes before rounding, so 2147483647.4 raises although it would round to a valid integer.
  if (!(d >= INT32_MIN && d <= INT32_MAX)) ConversionError("Integer");
  return static_cast<int32_t>(std::lround(d));
}

KW_IMPLEMENT_CLASS(TDateField)

namespace {
// "YYYY-MM-DD", optionally followed by a time part that a date field ignores.
bool ParseIsoDate(const AnsiString& s, rtl::TDateTime& out) {
  // Reads exactly n decimal digits starting at `at`; false when the text is too short or another
  // character, such as a sign or blank, is in the way.
  auto digits = [&](std::size_t at, std::size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, m, d;
  // The length test has to come before s[4] and s[7] are looked at.
  if (!digits(0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(5, 2, m) || s[7] != '-' || !digits(8, 2, d))
    return false;
  // A time part must be set off by a blank or a T: "2024-03-15T10:00" is accepted, "2024-03-155"
  // is not.
  if (s.size() > 10 && s[10] != ' ' && s[10] != 'T') return false;
  if (!rtl::IsValidDate(y, m, d)) return false;
  out = rtl::EncodeDate(y, m, d);
  return true;
}
}  // namespace

rtl::TDateTime TDateField::AsDateTime() const {
  const TValue& v = Value();
  // Null gives 0, which a caller can't tell from a real date value of 0 without asking IsNull.
  if (v.IsNull()) return 0;
  rtl::TDateTime d = 0;
  if (v.kind == TValue::Text && ParseIsoDate(v.Str, d)) return d;
  // The base version is called by name on purpose: this class's own AsString calls AsDateTime and
  // would recurse without end on a bad value.
  throw EDatabaseError(Format("'%s' is not a valid date for field '%s'", TField::AsString(), FieldName()));
}

AnsiString TDateField::AsString() const {
  return IsNull() ? AnsiString() : rtl::DateToStr(AsDateTime());
}

KW_IMPLEMENT_CLASS(TBlobField)

void TBlobField::Publish(classes::Published<TBlobField>& p) {
  p.Property("BlobType", &TBlobField::BlobType, &TBlobField::SetBlobType);
  p.Property("Size", &TField::Size, &TField::SetSize).Default(0);
}

AnsiString TBlobField::AsString() const {
  const TValue& v = Value();
  return v.kind == TValue::Text || v.kind == TValue::Bytes ? v.Str : TField::AsString();
}

AnsiString TBlobField::GetText(bool displayText) const {
  if (!displayText) return AsString();
  const char* kind = blobType_ == ftMemo || blobType_ == ftFmtMemo ? "Memo"
                     : blobType_ == ftGraphic                      ? "Graphic"
                                                                   : "Blob";
  AnsiString text = Format("(%s)", kind);
  // Capitals mean there is data, so a non-null but empty value still shows as "(Memo)". Finding
  // out reads the value, which for an engine with deferred reading means fetching the blob just to
  // show its kind.
  return IsNull() || AsString().empty() ? text : rtl::UpperCase(text);
}

KW_IMPLEMENT_CLASS(TMemoField)
KW_IMPLEMENT_CLASS(TGraphicField)

// ---- parameters ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TParam)

void TParam::Assign(const classes::TPersistent* source) {
  if (auto* p = dynamic_cast<const TParam*>(source)) {
    name_ = p->name_;
    dataType_ = p->dataType_;
    paramType_ = p->paramType_;
    value_ = p->value_;
    return;
  }
  // Any other source is left to the base class.
  TCollectionItem::Assign(source);
}

AnsiString TParam::AsString() const {
  switch (value_.kind) {
    case TValue::Null:
      return AnsiString();
    case TValue::Integer:
      return rtl::IntToStr(value_.Int);
    case TValue::Float:
      return rtl::FloatToStr(value_.Real);
    default:
      return value_.Str;
  }
}

void TParam::SetAsString(const AnsiString& s) {
  value_ = TValue::FromText(s);
  // Only an untyped parameter takes its type from the value. One declared as ftInteger keeps that
  // type and then holds text.
  if (dataType_ == ftUnknown) dataType_ = ftString;
}

int32_t TParam::AsInteger() const {
  int64_t n = 0;
  // Null passes as 0; text that is no integer, bytes and numbers beyond 32 bits raise.
  if (!ValueToInt32(value_, n) || n < INT32_MIN || n > INT32_MAX)
    throw EDatabaseError(Format("Parameter '%s' has no integer value", name_));
  return static_cast<int32_t>(n);
}

void TParam::SetAsInteger(int32_t v) {
  value_ = TValue::FromInt(v);
  if (dataType_ == ftUnknown) dataType_ = ftInteger;
}

KW_IMPLEMENT_CLASS(TParams)

TParams::TParams(classes::TPersistent* owner) : TCollection(TParam::ClassInfo(), owner) {}

TParam* TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType paramType) {
  // The cast relies on the item class handed to TCollection in the constructor, as does the one in
  // Items.
  auto* p = static_cast<TParam*>(Add());
  p->SetName(name);
  p->SetDataType(type);
  p->SetParamType(paramType);
  return p;
}

TParam* TParams::FindParam(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (rtl::SameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& name) const {
  if (TParam* p = FindParam(name)) return p;
  throw EDatabaseError(Format("Parameter '%s' not found", name));
}

void TParams::AssignValues(const TParams& source) {
  // Goes by this collection's own parameters: those without a namesake in the source keep their
  // type and value, and extra ones in the source are ignored.
  for (int i = 0; i < Count(); ++i)
    if (TParam* from = source.FindParam(Items(i)->Name())) {
      Items(i)->SetDataType(from->DataType());
      Items(i)->SetParamType(from->ParamType());
      Items(i)->SetValue(from->Value());
    }
}

// ---- SQL parameters --------------------------------------------------------------------

namespace {
bool IsNameChar(unsigned char c) {
  // Bytes from 0xC0 up are the accented letters of Windows-1252. The argument must be unsigned,
  // since a negative char would never reach that range.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0xC0;
}
}  // namespace

// Copies the text in one pass and replaces parameters on the way. Repeated names share a number,
// compared without regard to case: "x=:a AND y=:b OR z=:A" becomes "x=?1 AND y=?2 OR z=?1" with
// the names a and b.
TParsedSQL ParseSQL(const AnsiString& sql, char placeholder) {
  TParsedSQL out;
  out.Text.reserve(sql.size());
  std::size_t i = 0, n = sql.size();
  auto copyQuoted = [&](char close) {  // copies a quoted run including both quotes
    out.Text += sql[i++];
    while (i < n) {
      char c = sql[i++];
      out.Text += c;
      if (c == close) {
        // A doubled closing quote is an escaped one, so 'it''s :x' stays a single run and :x in it
        // is not taken for a parameter. Brackets have no such escape here. A run without a closing
        // quote is copied to the end of the text.
        if (close != ']' && i < n && sql[i] == close) {
          out.Text += sql[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      copyQuoted(c);
      continue;
    }
    if (c == '[') {
      copyQuoted(']');
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t e = sql.find('\n', i);
      // The line break is not part of the copied run; the next pass copies it as an ordinary
      // character.
      e = e == AnsiString::npos ? n : e;
      out.Text.append(sql, i, e - i);
      i = e;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t e = sql.find("*/", i + 2);
      e = e == AnsiString::npos ? n : e + 2;
      out.Text.append(sql, i, e - i);
      i = e;
      continue;
    }
    if (c == ':') {
      // Checked before names, or the second colon of "a::int" would start a parameter called int.
      if (i + 1 < n && sql[i + 1] == ':') {  // a server with $N placeholders reads "::" as its cast
        out.Text += placeholder == '$' ? "::" : ":";
        i += 2;
        continue;
      }
      AnsiString name;
      std::size_t j = i + 1;
      if (j < n && sql[j] == '"') {  // :"a name with blanks"
        std::size_t e = sql.find('"', j + 1);
        // Without a closing quote the name stays empty; the colon is then copied as plain text and
        // the next pass handles the quote as a quoted run.
        if (e != AnsiString::npos) {
          name = sql.substr(j + 1, e - j - 1);
          j = e + 1;
        }
      } else {
        while (j < n && IsNameChar(static_cast<unsigned char>(sql[j]))) ++j;
        name = sql.substr(i + 1, j - i - 1);
      }
      if (!name.empty()) {
        std::size_t index = 0;
        while (index < out.Names.size() && !rtl::SameText(out.Names[index], name)) ++index;
        if (index == out.Names.size()) out.Names.push_back(name);
        // Numbers start at 1, so Names[0] belongs to placeholder 1.
        out.Text += placeholder + rtl::IntToStr(static_cast<int64_t>(index + 1));
        i = j;
        continue;
      }
    }
    out.Text += c;
    ++i;
  }
  return out;
}

// ---- TDataSet --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDataSet)

void TDataSet::Publish(classes::Published<TDataSet>& p) {
  p.Property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // Engine classes close in their own destructors; what is left here is bookkeeping.
  if (defaultFields_) {
    // Each delete calls RemoveField and erases from fields_, so the loop needs its own copy.
    std::vector<TField*> owned = fields_;
    for (TField* f : owned) delete f;
  }
  for (TField* f : fields_) {
    // Declared fields belong to someone else and may live longer; without this their destructor
    // would call RemoveField on a data set that is gone.
    f->dataSet_ = nullptr;
    f->column_ = -1;
  }
  fields_.clear();
}

void TDataSet::SetActive(bool active) {
  // While a module is being read, the request is only noted, so that opening does not bind fields
  // before all of them have been attached.
  if (ComponentState().Contains(classes::csLoading)) {
    streamedActive_ = active;
    return;
  }
  if (active == active_) return;
  if (active)
    DoOpen();
  else
    DoClose();
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    // Cleared before Open, so a failed opening is not tried again by a later call. Open has an
    // effect only once csLoading is off, as SetActive would otherwise just note the request again.
    streamedActive_ = false;
    Open();
  }
}

void TDataSet::Error(const AnsiString& message) const {
  throw EDatabaseError(Name().empty() ? message : Name() + ": " + message);
}

void TDataSet::CheckInactive() {
  if (active_) Error("Cannot perform this operation on an open dataset");
}

namespace {
TField* CreateDefaultField(TFieldType type, TComponent* owner) {
  switch (type) {
    case ftSmallint:
      return new TSmallintField(owner);
    case ftInteger:
      return new TIntegerField(owner);
    case ftFloat:
      return new TFloatField(owner);
    case ftDate:
      return new TDateField(owner);
    case ftBlob:
      return new TBlobField(owner);
    case ftMemo:
      return new TMemoField(owner);
    // Types without a case, such as ftCurrency or ftDateTime, become string fields, and their
    // DataType then says ftString.
    default:
      return new TStringField(owner);
  }
}
}  // namespace

bool TDataSet::FieldFitsColumn(const TField&, const TColumnInfo&) const {
  return true;
}

void TDataSet::BindFields(const std::vector<TColumnInfo>& columns) {
  if (fields_.empty()) {
    // Set before the first field is made, so that a failure halfway lets DoOpen free those already
    // added.
    defaultFields_ = true;
    for (const TColumnInfo& c : columns) {
      TField* f = CreateDefaultField(c.DefaultType, this);
      f->SetFieldName(c.Name);
      // A column without a size leaves the field class's own default in place.
      if (c.Size > 0) f->SetSize(c.Size);
      AddField(f);
    }
  }
  boundColumns_.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    TField* f = fields_[i];
    std::size_t c = 0;
    while (c < columns.size() && !rtl::SameText(columns[c].Name, f->FieldName())) ++c;
    if (c == columns.size()) Error(Format("Field '%s' not found", f->FieldName()));
    if (!FieldFitsColumn(*f, columns[c]))
      Error(Format("Type mismatch for field '%s', expecting: %s actual: %s", f->FieldName(),
                   FieldTypeName(f->DataType()), columns[c].DeclaredType));
    // Maps slot to engine column. With columns ID, NAME, CITY and declared fields CITY, ID this
    // becomes {2, 0}; the fields get slots 0 and 1, and row_ holds two values.
    boundColumns_.push_back(static_cast<int>(c));
  }
  // Slots are given out only after every field has found its column.
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->column_ = static_cast<int>(i);
  row_.assign(fields_.size(), TValue());
}

void TDataSet::DoOpen() {
  std::vector<TColumnInfo> columns = OpenCursor();
  try {
    BindFields(columns);
  } catch (...) {
    // The data set is not active yet, so the binding is undone by hand: slots reset, default
    // fields freed and the cursor closed before the error goes on.
    for (TField* f : fields_) f->column_ = -1;
    if (defaultFields_) {
      std::vector<TField*> owned = fields_;
      for (TField* f : owned) delete f;
      defaultFields_ = false;
    }
    CloseCursor();
    throw;
  }
  // From here on DoClose can undo everything, including a failure of the first fetch.
  active_ = true;
  bof_ = true;
  recNo_ = 0;
  hasRecord_ = false;
  try {
    Fetch();
  } catch (...) {
    DoClose();
    throw;
  }
}

void TDataSet::DoClose() {
  CloseCursor();
  active_ = false;
  for (TField* f : fields_) f->column_ = -1;
  if (defaultFields_) {
    // Pointers a caller kept to default fields are invalid after this; the next open makes new
    // objects.
    std::vector<TField*> owned = fields_;
    for (TField* f : owned) delete f;
    defaultFields_ = false;
  }
  eof_ = bof_ = true;
  hasRecord_ = false;
  recNo_ = 0;
  row_.clear();
  unread_ = 0;
}

void TDataSet::Fetch() {
  // The record under the cursor stays current at the end of the data.
  if (FetchRecord(boundColumns_, row_)) {
    hasRecord_ = true;
    eof_ = false;
    ++recNo_;
  } else {
    eof_ = true;
  }
}

void TDataSet::First() {
  if (!active_) Error("Cannot perform this operation on a closed dataset");
  // The cursor is rewound, not reopened, so field bindings and slots stay valid.
  RewindCursor();
  bof_ = true;
  recNo_ = 0;
  hasRecord_ = false;
  Fetch();
}

void TDataSet::Next() {
  if (!active_) Error("Cannot perform this operation on a closed dataset");
  if (eof_) return;
  // Dropped even if the fetch finds no further record: after Next on a single record Eof is true
  // and Bof false, which keeps IsEmpty false.
  bof_ = false;
  Fetch();
}

// The reference points into row_, so its content changes with the next fetch and it must not be
// kept past closing.
const TValue& TDataSet::CurrentValue(int column) const {
  static const TValue null;
  if (!hasRecord_ || column < 0 || column >= static_cast<int>(row_.size())) return null;
  const auto index = static_cast<std::size_t>(column);
  if (unread_ & (uint64_t(1) << index)) {
    // The bit goes off before the reader runs, so a nested request for the same value returns the
    // slot instead of calling the reader again.
    unread_ &= ~(uint64_t(1) << index);
    reader_->ReadValue(index, boundColumns_[index], row_[index]);
  }
  return row_[index];
}

void TDataSet::SetValuesUnread(TValueReader& reader) {
  // Only as many values as the mask holds; a wider record is read at once by its engine.
  unread_ = row_.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << row_.size()) - 1;
  // Only the address is kept, so the reader must stay alive while any bit is set.
  reader_ = &reader;
}

void TDataSet::ReadUnreadValues() const {
  // Once the values are in row_, the record stays readable after the engine's cursor has moved on,
  // as the last one must at the end of the data.
  for (std::size_t i = 0; unread_ != 0 && i < row_.size() && i < 64; ++i)
    if (unread_ & (uint64_t(1) << i)) {
      unread_ &= ~(uint64_t(1) << i);
      reader_->ReadValue(i, boundColumns_[i], row_[i]);
    }
  unread_ = 0;
}

TField* TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) Error(Format("Field index out of range (%d)", index));
  return fields_[static_cast<std::size_t>(index)];
}

TField* TDataSet::FindField(const AnsiString& name) const {
  for (TField* f : fields_)
    if (rtl::SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const {
  if (TField* f = FindField(name)) return f;
  Error(Format("Field '%s' not found", name));
}

void TDataSet::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const {
  for (TField* f : fields_)
    if (f->Owner() == root) proc(f);
}

void TDataSet::AddField(TField* field) {
  // Ownership does not change here; the list only refers to the field, which gets a slot at the
  // next open.
  fields_.push_back(field);
  field->dataSet_ = this;
  field->column_ = -1;
}

void TDataSet::RemoveField(TField* field) {
  // row_ and boundColumns_ keep their entries, so when a field is destroyed while the data set is
  // open, the slots of the remaining fields still hold.
  fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
  field->dataSet_ = nullptr;
  field->column_ = -1;
}

}  // namespace db
