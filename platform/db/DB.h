// Data access, the engine-independent half: field objects, parameters and the data set's
// navigation (Open, First, Next, Eof). A data set's fields are either declared (persistent
// field objects, usually read from a stored module, owned by the module and nested in the
// data set there) or, when none are declared, created from the result's columns at open and
// freed at close.
//
// Values are held in the system's own code page (Windows-1252); the engines (CursorEngine.h)
// convert text to and from the database's UTF-8. Dates are shown in the regional short date
// format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "classes/Classes.h"
#include "classes/Collections.h"
#include "classes/Strings.h"
#include "rtl/DateUtils.h"

namespace db {

using classes::TComponent;
using classes::TObject;
using rtl::AnsiString;

// Every data-access failure: missing alias, table or field, type mismatch, SQL errors, bad
// values. Messages name the data set when one is involved ("Table1: Field 'X' not found").
KW_DECLARE_EXCEPTION(EDatabaseError, rtl::Exception);

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint
};
KW_ENUM_TYPE(TFieldType, "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
             "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob",
             "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",
             "ftFixedChar", "ftWideString", "ftLargeint")

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
KW_ENUM_TYPE(TParamType, "ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult")

// The name of a field type as messages show it ("String", "Smallint", "Date"…).
AnsiString FieldTypeName(TFieldType type);

// One stored value: null, an integer, a float, text (Windows-1252) or bytes.
struct TValue {
  enum Kind : uint8_t { Null, Integer, Float, Text, Bytes };
  Kind kind = Null;
  int64_t Int = 0;
  double Real = 0;
  std::string Str;  // Text and Bytes

  static TValue FromInt(int64_t v) {
    TValue r;
    r.kind = Integer;
    r.Int = v;
    return r;
  }
  static TValue FromFloat(double v) {
    TValue r;
    r.kind = Float;
    r.Real = v;
    return r;
  }
  static TValue FromText(AnsiString s) {
    TValue r;
    r.kind = Text;
    r.Str = std::move(s);
    return r;
  }
  static TValue FromBytes(std::string b) {
    TValue r;
    r.kind = Bytes;
    r.Str = std::move(b);
    return r;
  }
  bool IsNull() const { return kind == Null; }
  bool operator==(const TValue&) const = default;
};

class TDataSet;

// What reads a record's values when they are first asked for: an engine that leaves them in the
// database until then (TDataSet::SetValuesUnread).
class TValueReader {
 public:
  // Fills in the index-th value (of `column`) of the data set's current record.
  virtual void ReadValue(std::size_t index, int column, TValue& value) = 0;

 protected:
  ~TValueReader() = default;
};

// ---- fields ----------------------------------------------------------------------------

// A column of a data set's current record. Reading a field of a closed data set, or of an
// empty one, gives null. Conversions that cannot be made raise EDatabaseError naming the
// field.
class TField : public TComponent {
  KW_CLASS(TField, TComponent)
  explicit TField(TComponent* owner);
  ~TField() override;  // leaves its data set

  TDataSet* DataSet() const { return dataSet_; }
  // Moves the field to another data set (or none); raises EDatabaseError while either is open.
  void SetDataSet(TDataSet* dataSet);
  virtual TFieldType DataType() const { return ftUnknown; }

  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& name);
  // The column title; the field name when none is set.
  const AnsiString& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const AnsiString& label) { displayLabel_ = label; }
  bool IsDisplayLabelStored() const { return !displayLabel_.empty(); }
  const AnsiString& Origin() const { return origin_; }
  void SetOrigin(const AnsiString& origin) { origin_ = origin; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // The declared size: characters of a string field, bytes kept inline for blobs; 0 otherwise.
  int32_t Size() const { return size_; }
  void SetSize(int32_t size);
  // Position in the data set's Fields, or -1.
  int Index() const;

  // The current record's value.
  const TValue& Value() const;
  bool IsNull() const { return Value().IsNull(); }
  virtual AnsiString AsString() const;
  virtual int32_t AsInteger() const;
  virtual double AsFloat() const;
  virtual rtl::TDateTime AsDateTime() const;
  // The text the field shows in a grid or a table: as AsString, with dates in the short date
  // format and blobs by their kind; empty for null.
  AnsiString DisplayText() const { return GetText(true); }
  AnsiString Text() const { return GetText(false); }

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

  static void Publish(classes::Published<TField>& p);

 protected:
  virtual AnsiString GetText(bool displayText) const;
  [[noreturn]] void ConversionError(const char* wanted) const;

 private:
  friend class TDataSet;
  TDataSet* dataSet_ = nullptr;
  AnsiString fieldName_, displayLabel_, origin_;
  bool readOnly_ = false, required_ = false, visible_ = true;
  int32_t size_ = 0;
  int column_ = -1;  // slot of the current record, set while the data set is open
};

class TStringField : public TField {
  KW_CLASS(TStringField, TField)
  explicit TStringField(TComponent* owner);
  TFieldType DataType() const override { return ftString; }
  static void Publish(classes::Published<TStringField>& p);
};

class TIntegerField : public TField {
  KW_CLASS(TIntegerField, TField)
  explicit TIntegerField(TComponent* owner) : TField(owner) {}
  TFieldType DataType() const override { return ftInteger; }
  int32_t AsInteger() const override;
  AnsiString AsString() const override;
  double AsFloat() const override { return AsInteger(); }

 protected:
  // The range a value must lie in; a stored value outside it is an error.
  virtual int32_t MinValue() const { return INT32_MIN; }
  virtual int32_t MaxValue() const { return INT32_MAX; }
};

class TSmallintField : public TIntegerField {
  KW_CLASS(TSmallintField, TIntegerField)
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner) {}
  TFieldType DataType() const override { return ftSmallint; }

 protected:
  int32_t MinValue() const override { return -32768; }
  int32_t MaxValue() const override { return 32767; }
};

class TFloatField : public TField {
  KW_CLASS(TFloatField, TField)
  explicit TFloatField(TComponent* owner) : TField(owner) {}
  TFieldType DataType() const override { return ftFloat; }
  double AsFloat() const override;
  AnsiString AsString() const override;
  int32_t AsInteger() const override;
};

// A date, stored as ISO text (YYYY-MM-DD, a time part is ignored) and shown in the short date
// format.
class TDateField : public TField {
  KW_CLASS(TDateField, TField)
  explicit TDateField(TComponent* owner) : TField(owner) {}
  TFieldType DataType() const override { return ftDate; }
  rtl::TDateTime AsDateTime() const override;
  AnsiString AsString() const override;
};

// Binary or long text data. DisplayText names the kind: "(Blob)", or "(BLOB)" when there is
// data; memo and graphic fields say MEMO and GRAPHIC.
class TBlobField : public TField {
  KW_CLASS(TBlobField, TField)
  explicit TBlobField(TComponent* owner) : TField(owner) {}
  TFieldType DataType() const override { return blobType_; }
  TFieldType BlobType() const { return blobType_; }
  void SetBlobType(TFieldType type) { blobType_ = type; }
  AnsiString AsString() const override;
  static void Publish(classes::Published<TBlobField>& p);

 protected:
  AnsiString GetText(bool displayText) const override;
  TFieldType blobType_ = ftBlob;
};

class TMemoField : public TBlobField {
  KW_CLASS(TMemoField, TBlobField)
  explicit TMemoField(TComponent* owner) : TBlobField(owner) { blobType_ = ftMemo; }
};

class TGraphicField : public TBlobField {
  KW_CLASS(TGraphicField, TBlobField)
  explicit TGraphicField(TComponent* owner) : TBlobField(owner) { blobType_ = ftGraphic; }
};

// ---- parameters ------------------------------------------------------------------------

class TParam : public classes::TCollectionItem {
  KW_CLASS(TParam, classes::TCollectionItem)
  explicit TParam(classes::TCollection* collection) : TCollectionItem(collection) {}
  void Assign(const classes::TPersistent* source) override;

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name) { name_ = name; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  const TValue& Value() const { return value_; }
  void SetValue(TValue value) { value_ = std::move(value); }

  bool IsNull() const { return value_.IsNull(); }
  void Clear() { value_ = TValue(); }
  // Text as given; setting it makes an untyped parameter a string parameter.
  AnsiString AsString() const;
  void SetAsString(const AnsiString& s);
  AnsiString Text() const { return AsString(); }
  void SetText(const AnsiString& s) { SetAsString(s); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  AnsiString DisplayName() const override { return name_; }

 private:
  AnsiString name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  TValue value_;
};

class TParams : public classes::TCollection {
  KW_CLASS(TParams, classes::TCollection)
  explicit TParams(classes::TPersistent* owner = nullptr);
  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* CreateParam(TFieldType type, const AnsiString& name, TParamType paramType);
  // The parameter of that name (case-insensitive), or null.
  TParam* FindParam(const AnsiString& name) const;
  // As FindParam; raises EDatabaseError "Parameter '<name>' not found".
  TParam* ParamByName(const AnsiString& name) const;
  // Copies type and value from the parameters of `source` with the same names.
  void AssignValues(const TParams& source);
};

// The SQL text with each :name parameter replaced by a numbered placeholder ?N (or $N, as
// `placeholder` says), and the parameter names in order of first use (N is the 1-based
// position). Quoted strings and identifiers and comments are left alone; "::" stands for a
// literal colon, or stays "::" (the cast operator) in the $N form.
struct TParsedSQL {
  AnsiString Text;
  std::vector<AnsiString> Names;
};
TParsedSQL ParseSQL(const AnsiString& sql, char placeholder = '?');

// ---- data sets -------------------------------------------------------------------------

class TDataSet : public TComponent {
  KW_CLASS(TDataSet, TComponent)
  explicit TDataSet(TComponent* owner);
  // Closes the data set and detaches the declared fields that outlive it.
  ~TDataSet() override;

  bool Active() const { return active_; }
  // While a stored module is read, the value is kept and the data set opens in Loaded.
  void SetActive(bool active);
  // Raise EDatabaseError when the engine cannot open the data set or a declared field does
  // not fit it; the data set stays closed then.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return active_ && eof_ && bof_; }
  // 1-based number of the current record, 0 when there is none.
  int RecNo() const { return recNo_; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  TField* FindField(const AnsiString& name) const;
  // Raises EDatabaseError "<data set>: Field '<name>' not found".
  TField* FieldByName(const AnsiString& name) const;
  // True when the fields were declared rather than made from the columns at open.
  bool HasPersistentFields() const { return !fields_.empty() && !defaultFields_; }

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override;
  void Loaded() override;

  static void Publish(classes::Published<TDataSet>& p);

  // Raises EDatabaseError "<Name>: <message>" for errors about this data set (its engine's too).
  [[noreturn]] void Error(const AnsiString& message) const;

  // Engine side. A column of the opened result.
  struct TColumnInfo {
    AnsiString Name;
    AnsiString DeclaredType;  // empty when the column is an expression
    TFieldType DefaultType = ftString;
    int32_t Size = 0;
  };

 protected:
  // Opens the cursor and describes its columns; raises EDatabaseError.
  virtual std::vector<TColumnInfo> OpenCursor() = 0;
  virtual void CloseCursor() = 0;
  // Positions the cursor before the first record.
  virtual void RewindCursor() = 0;
  // Reads the next record into `row` (one value per column listed in `columns`, in that
  // order); false at the end, leaving `row` as it was.
  virtual bool FetchRecord(const std::vector<int>& columns, std::vector<TValue>& row) = 0;
  // Whether a declared field may be bound to a column of that declared type.
  virtual bool FieldFitsColumn(const TField& field, const TColumnInfo& column) const;
  // For an engine that reads a record's values when they are first asked for: FetchRecord
  // then leaves `row` alone and calls this, and `reader` fills in each value of the current
  // record on its first use.
  void SetValuesUnread(TValueReader& reader);
  // Reads every value of the current record not read yet (before the engine lets go of it).
  void ReadUnreadValues() const;

  // Raises EDatabaseError when the data set is open (settings that need a new cursor).
  void CheckInactive();

 private:
  friend class TField;
  void AddField(TField* field);
  void RemoveField(TField* field);
  void DoOpen();
  void DoClose();
  void BindFields(const std::vector<TColumnInfo>& columns);
  void Fetch();
  const TValue& CurrentValue(int column) const;

  std::vector<TField*> fields_;
  bool defaultFields_ = false;  // fields_ were made at open and are owned here
  std::vector<int> boundColumns_;
  mutable std::vector<TValue> row_;
  mutable uint64_t unread_ = 0;     // bit i: row_[i] is still to be read (SetValuesUnread)
  TValueReader* reader_ = nullptr;  // reads them, while unread_ is not 0
  bool active_ = false, streamedActive_ = false, eof_ = true, bof_ = true, hasRecord_ = false;
  int recNo_ = 0;
};

// Registers the field and data-set classes with the class registry, so that stored modules
// can name them.
void RegisterDataClasses();

}  // namespace db
