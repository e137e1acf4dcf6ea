// The binary form format: the same syntax tree as the text format, as designers store it in
// resources. A file is the signature "TPF0" (optionally after a 16-bit resource header,
// FF 0A 00 NAME\0 flags size) and one object:
//
//   [F0|flags [position]] ClassName Name   flags: 1 inherited, 2 child position, 4 inline
//   property*  0                            each: Name (short string) and a typed value
//   object*    0
//
// Values start with their kind byte (integers of 1, 2, 4 or 8 bytes, floats of four kinds,
// short/long/UTF-16/UTF-8 strings, identifiers and the four named ones, sets, lists,
// collections and binary data), little-endian throughout.
//
// The writer chooses the smallest integer, a short string for ASCII text up to 255 bytes, a
// long one beyond, and UTF-8 for anything else, so text → binary → text and binary → text →
// binary give back the same bytes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "classes/Streaming.h"

namespace classes {

namespace {

using rtl::Format;

enum ValueKind : uint8_t {
  vkNull = 0,
  vkList = 1,
  vkInt8 = 2,
  vkInt16 = 3,
  vkInt32 = 4,
  vkExtended = 5,
  vkString = 6,
  vkIdent = 7,
  vkFalse = 8,
  vkTrue = 9,
  vkBinary = 10,
  vkSet = 11,
  vkLString = 12,
  vkNil = 13,
  vkCollection = 14,
  vkSingle = 15,
  vkCurrency = 16,
  vkDate = 17,
  vkWString = 18,
  vkInt64 = 19,
  vkUtf8String = 20,
  vkDouble = 21,
};

enum : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// Floats of the format's extended kind are the 80-bit type that long double is here.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be 80-bit extended precision");

long double ReadExtended(const char* b) {
  long double x = 0;
  std::memcpy(&x, b, 10);
  return x;
}

void WriteExtended(long double x, std::string& out) {
  char b[sizeof(long double)] = {};
  std::memcpy(b, &x, sizeof x);
  out.append(b, 10);
}

class BinaryParser {
 public:
  explicit BinaryParser(std::string_view bytes) : s_(bytes) {}

  TDfmObject Root() {
    if (s_.size() >= 3 && static_cast<unsigned char>(s_[0]) == 0xFF && s_[1] == 0x0A && s_[2] == 0) {
      // The resource header: type 10 (RCDATA), the name, flags and the size of the data.
      pos_ = 3;
      if (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) == 0xFF) {
        Need(3);
        pos_ += 3;  // a numeric name
      } else
        while (Byte() != 0) {
        }
      Need(6);
      pos_ += 6;
    }
    Need(4);
    if (s_.substr(pos_, 4) != "TPF0") Fail("Invalid stream format");
    pos_ += 4;
    TDfmObject root = Object();
    return root;
  }

 private:
  [[noreturn]] void Fail(const AnsiString& message) const { throw EParserError(message, 0, static_cast<int>(pos_)); }
  void Need(std::size_t n) const {
    if (s_.size() - pos_ < n) Fail("Unexpected end of binary form file");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(s_[pos_++]);
  }
  template <class T>
  T Fixed() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, s_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string_view Bytes(std::size_t n) {
    Need(n);
    std::string_view r = s_.substr(pos_, n);
    pos_ += n;
    return r;
  }
  // A short string of any bytes: a string value.
  AnsiString ShortText() {
    uint8_t n = Byte();
    return AnsiString(Bytes(n));
  }
  // A short string that holds a name (a class, component, property or set member name, or an
  // identifier value): empty, or as the text format spells one, a letter or '_', then letters,
  // digits, '_' and '.'. Any other bytes could not be converted to text; they raise EParserError.
  AnsiString ShortString() {
    std::size_t at = pos_;
    AnsiString s = ShortText();
    auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    bool valid = s.empty() || start(s[0]);
    for (std::size_t i = 1; valid && i < s.size(); ++i)
      valid = start(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '.';
    if (!valid) {
      pos_ = at;
      Fail("Invalid name");
    }
    return s;
  }
  // An identifier value, which cannot be empty.
  AnsiString NonEmpty(AnsiString ident) const {
    if (ident.empty()) Fail("Invalid name");
    return ident;
  }
  std::size_t Length() {
    int32_t n = Fixed<int32_t>();
    if (n < 0) Fail("Invalid length");
    return static_cast<std::size_t>(n);
  }
  // Nesting deeper than any form needs is refused before it can exhaust the stack.
  struct Nesting {
    explicit Nesting(BinaryParser& p) : parser(p) {
      if (++parser.depth_ > 256) parser.Fail("Form file nested too deeply");
    }
    ~Nesting() { --parser.depth_; }
    BinaryParser& parser;
  };

  TDfmObject Object() {
    Nesting nesting(*this);
    TDfmObject o;
    o.Column = static_cast<int>(pos_);
    Need(1);
    uint8_t first = static_cast<uint8_t>(s_[pos_]);
    if ((first & 0xF0) == 0xF0) {
      ++pos_;
      uint8_t flags = first & 0x0F;
      o.flavor = (flags & ffInline)      ? TDfmObject::Inline
                 : (flags & ffInherited) ? TDfmObject::Inherited
                                         : TDfmObject::Object;
      if (flags & ffChildPos) {
        TDfmValue index = Value();
        if (index.kind != TDfmValue::vaInteger) Fail("Invalid child position");
        o.Index = index.IntValue;
      }
    }
    o.ClassName = ShortString();
    o.Name = ShortString();
    if (o.ClassName.empty()) Fail("Class name expected");
    // The properties are parsed into one list kept for the purpose (an object's children come
    // after its properties, so one list serves every depth), then moved once into a list of
    // their number: growing the object's own list would move them several times.
    scratch_.clear();
    while (Peek() != 0) Property(scratch_.emplace_back());
    o.Properties.reserve(scratch_.size());
    std::move(scratch_.begin(), scratch_.end(), std::back_inserter(o.Properties));
    scratch_.clear();
    ++pos_;
    while (Peek() != 0) o.Children.push_back(Object());
    ++pos_;
    return o;
  }
  uint8_t Peek() const {
    Need(1);
    return static_cast<uint8_t>(s_[pos_]);
  }
  void Property(TDfmProperty& p) {
    p.Column = static_cast<int>(pos_);
    p.Name = ShortString();
    p.Value = Value();
  }

  TDfmValue Value() {
    Nesting nesting(*this);
    int at = static_cast<int>(pos_);
    TDfmValue v = RawValue();
    // Text has no spelling for infinities and NaNs: a file holding one is damaged.
    if (v.kind == TDfmValue::vaFloat && !std::isfinite(v.FloatValue)) {
      pos_ = static_cast<std::size_t>(at);
      Fail("Invalid floating point value");
    }
    v.Column = at;
    return v;
  }
  TDfmValue RawValue() {
    uint8_t kind = Byte();
    switch (kind) {
      case vkList: {
        std::vector<TDfmValue> items;
        while (Peek() != vkNull) items.push_back(Value());
        ++pos_;
        return TDfmValue::List(std::move(items));
      }
      case vkInt8:
        return TDfmValue::Integer(Fixed<int8_t>());
      case vkInt16:
        return TDfmValue::Integer(Fixed<int16_t>());
      case vkInt32:
        return TDfmValue::Integer(Fixed<int32_t>());
      case vkInt64:
        return TDfmValue::Integer(Fixed<int64_t>());
      case vkExtended: {
        Need(10);
        long double x = ReadExtended(s_.data() + pos_);
        pos_ += 10;
        // Beyond a double's range, or so small that a double holds only zero, it is refused as an
        // infinity is (below): text could not carry it.
        double d = std::fabs(x) <= std::numeric_limits<double>::max() ? static_cast<double>(x)
                                                                      : std::numeric_limits<double>::infinity();
        if (d == 0 && x != 0) d = std::numeric_limits<double>::infinity();
        TDfmValue v = TDfmValue::Float(d);
        v.Extended = x;
        return v;
      }
      case vkSingle:
        return Typed(TDfmValue::Float(Fixed<float>()), 's');
      case vkDouble:
        return Typed(TDfmValue::Float(Fixed<double>()), 'f');
      case vkDate:
        return Typed(TDfmValue::Float(Fixed<double>()), 'd');
      case vkCurrency:
        return Typed(TDfmValue::Float(static_cast<double>(Fixed<int64_t>()) / 10000.0), 'c');
      case vkString:
        return AnsiText(ShortText());
      case vkLString:
        return AnsiText(AnsiString(Bytes(Length())));
      case vkWString: {
        std::size_t n = Length();
        std::string_view raw = Bytes(n * 2);
        std::u16string wide(n, u'\0');
        for (std::size_t i = 0; i < n; ++i)
          wide[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                          (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
        return TDfmValue::WideString(wide);
      }
      case vkUtf8String:
        return TDfmValue::WideString(rtl::Utf8ToWide(Bytes(Length())));
      case vkIdent:
        return TDfmValue::Ident(NonEmpty(ShortString()));
      case vkFalse:
        return TDfmValue::Ident("False");
      case vkTrue:
        return TDfmValue::Ident("True");
      case vkNil:
        return TDfmValue::Ident("nil");
      case vkNull:
        return TDfmValue::Ident("Null");
      case vkBinary:
        return TDfmValue::Binary(std::string(Bytes(Length())));
      case vkSet: {
        std::vector<AnsiString> members;
        for (AnsiString m; !(m = ShortString()).empty();) members.push_back(m);
        return TDfmValue::Set(std::move(members));
      }
      case vkCollection: {
        std::vector<TDfmItem> items;
        while (Peek() != vkNull) {
          TDfmItem& item = items.emplace_back();
          item.Column = static_cast<int>(pos_);
          if (Peek() != vkList) {
            TDfmValue order = Value();
            if (order.kind != TDfmValue::vaInteger) Fail("Invalid collection item order");
            item.Index = order.IntValue;
          }
          if (Byte() != vkList) Fail("Invalid collection item");
          while (Peek() != 0) Property(item.Properties.emplace_back());
          ++pos_;
        }
        ++pos_;
        return TDfmValue::Collection(std::move(items));
      }
      default:
        --pos_;
        Fail(Format("Invalid property value kind %d", static_cast<int>(kind)));
    }
  }
  static TDfmValue Typed(TDfmValue v, char type) {
    v.FloatType = type;
    return v;
  }
  // A single-byte string is Windows-1252 text.
  static TDfmValue AnsiText(AnsiString text) { return TDfmValue::String(std::move(text)); }

  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::vector<TDfmProperty> scratch_;  // see Object
};

class BinaryWriter {
 public:
  std::string out;

  void Object(const TDfmObject& o) {
    uint8_t flags = 0;
    if (o.flavor == TDfmObject::Inherited) flags |= ffInherited;
    if (o.flavor == TDfmObject::Inline) flags |= ffInline;
    if (o.Index) flags |= ffChildPos;
    // A class name of 240 bytes or more starts with a length byte that reads as the flags
    // byte: it is written after one, with no flags.
    if (flags || o.ClassName.size() >= 0xF0) {
      out.push_back(static_cast<char>(0xF0 | flags));
      if (o.Index) Integer(*o.Index);
    }
    ShortString(o.ClassName);
    ShortString(o.Name);
    for (const TDfmProperty& p : o.Properties) Property(p);
    out.push_back(0);
    for (const TDfmObject& c : o.Children) Object(c);
    out.push_back(0);
  }

 private:
  void Kind(ValueKind k) { out.push_back(static_cast<char>(k)); }
  template <class T>
  void Fixed(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
  }
  void ShortString(const AnsiString& s) {
    if (s.size() > 255) throw EFilerError(Format("Name too long: %s", s.substr(0, 32)));
    out.push_back(static_cast<char>(s.size()));
    out += s;
  }
  void Length(std::size_t n) {
    if (n > INT32_MAX) throw EFilerError("Value too large for a form file");
    Fixed(static_cast<int32_t>(n));
  }
  void Integer(int64_t v) {
    if (v >= INT8_MIN && v <= INT8_MAX) {
      Kind(vkInt8);
      Fixed(static_cast<int8_t>(v));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
      Kind(vkInt16);
      Fixed(static_cast<int16_t>(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      Kind(vkInt32);
      Fixed(static_cast<int32_t>(v));
    } else {
      Kind(vkInt64);
      Fixed(v);
    }
  }
  void Property(const TDfmProperty& p) {
    ShortString(p.Name);
    Value(p.Value);
  }
  void String(const TDfmValue& v) {
    bool ascii = v.Wide.empty();
    for (char c : v.Text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && v.Text.size() <= 255) {
      Kind(vkString);
      ShortString(v.Text);
    } else if (ascii) {
      Kind(vkLString);
      Length(v.Text.size());
      out += v.Text;
    } else {
      std::string utf8 = v.Wide.empty() ? rtl::AnsiToUtf8(v.Text) : rtl::WideToUtf8(v.Wide);
      Kind(vkUtf8String);
      Length(utf8.size());
      out += utf8;
    }
  }
  void Value(const TDfmValue& v) {
    switch (v.kind) {
      case TDfmValue::vaInteger:
        Integer(v.IntValue);
        return;
      case TDfmValue::vaFloat:
        switch (v.FloatType) {
          case 's':
            // A single or a currency the value does not fit would read back as another number
            // (or not at all): refused, as a too long name is.
            if (!(std::fabs(v.FloatValue) <= std::numeric_limits<float>::max()))
              throw EFilerError("Value too large for a form file");
            Kind(vkSingle);
            Fixed(static_cast<float>(v.FloatValue));
            return;
          case 'f':
            Kind(vkDouble);
            Fixed(v.FloatValue);
            return;
          case 'd':
            Kind(vkDate);
            Fixed(v.FloatValue);
            return;
          case 'c':
            if (!(std::fabs(v.FloatValue) < 922337203685477.0))  // the currency's int64 in ten-thousandths
              throw EFilerError("Value too large for a form file");
            Kind(vkCurrency);
            Fixed(static_cast<int64_t>(std::llround(v.FloatValue * 10000.0)));
            return;
          default:
            Kind(vkExtended);
            WriteExtended(v.PreciseFloat(), out);
            return;
        }
      case TDfmValue::vaString:
        String(v);
        return;
      case TDfmValue::vaIdent:
        if (rtl::SameText(v.Text, "False"))
          Kind(vkFalse);
        else if (rtl::SameText(v.Text, "True"))
          Kind(vkTrue);
        else if (rtl::SameText(v.Text, "nil"))
          Kind(vkNil);
        else if (rtl::SameText(v.Text, "Null"))
          Kind(vkNull);
        else {
          Kind(vkIdent);
          ShortString(v.Text);
        }
        return;
      case TDfmValue::vaSet:
        Kind(vkSet);
        for (const AnsiString& m : v.Members) ShortString(m);
        out.push_back(0);
        return;
      case TDfmValue::vaList:
        Kind(vkList);
        for (const TDfmValue& item : v.Items) Value(item);
        Kind(vkNull);
        return;
      case TDfmValue::vaCollection:
        Kind(vkCollection);
        for (const TDfmItem& item : v.CollectionItems) {
          if (item.Index) Integer(*item.Index);
          Kind(vkList);
          for (const TDfmProperty& p : item.Properties) Property(p);
          out.push_back(0);
        }
        Kind(vkNull);
        return;
      case TDfmValue::vaBinary:
        Kind(vkBinary);
        Length(v.Bytes.size());
        out += v.Bytes;
        return;
    }
  }
};

}  // namespace

bool IsBinaryDfm(std::string_view bytes) {
  if (bytes.substr(0, 4) == "TPF0") return true;
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && bytes[1] == 0x0A && bytes[2] == 0;
}

TDfmObject ParseBinaryDfm(std::string_view bytes) {
  return BinaryParser(bytes).Root();
}

std::string PrintBinaryDfm(const TDfmObject& root) {
  BinaryWriter w;
  w.out = "TPF0";
  w.Object(root);
  return std::move(w.out);
}

}  // namespace classes
