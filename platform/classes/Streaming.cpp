// Form files: parser and printer of the text form format, and the reader and writer that map
// it onto published properties.
#include "classes/Streaming.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <algorithm>

#include "classes/Collections.h"

namespace classes {

using rtl::Format;

EFormFileError::EFormFileError(const AnsiString& message, int line, int column)
    : EFilerError(Format("%s (line %d, column %d)", message, line, column)),
      detail_(message),
      line_(line),
      column_(column) {}

AnsiString EFormFileError::Where(const AnsiString& fileName) const {
  return Format("%s:%d:%d: %s", fileName, line_, column_, detail_);
}

TDfmValue TDfmValue::WideString(std::u16string_view text) {
  TDfmValue r;
  r.kind = vaString;
  bool outside = false;
  r.Text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    int b = rtl::CodePointToAnsiChar(cp);
    if (b < 0) outside = true;
    r.Text.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  if (outside) r.Wide.assign(text);
  return r;
}

TDfmValue TDfmValue::Integer(int64_t v) {
  TDfmValue r;
  r.kind = vaInteger;
  r.IntValue = v;
  return r;
}
int32_t TDfmValue::AsInt32() const {
  if (kind != vaInteger) throw rtl::Exception("Invalid property value");
  if (IntValue < INT32_MIN || IntValue > INT32_MAX)
    throw rtl::Exception(Format("%d is not within the valid range of %d..%d", IntValue, int64_t(INT32_MIN),
                                int64_t(INT32_MAX)));
  return static_cast<int32_t>(IntValue);
}

TDfmValue TDfmValue::Float(double v) {
  TDfmValue r;
  r.kind = vaFloat;
  r.FloatValue = v;
  return r;
}
TDfmValue TDfmValue::String(AnsiString s) {
  TDfmValue r;
  r.kind = vaString;
  r.Text = std::move(s);
  return r;
}
TDfmValue TDfmValue::Ident(AnsiString s) {
  TDfmValue r;
  r.kind = vaIdent;
  r.Text = std::move(s);
  return r;
}
TDfmValue TDfmValue::Set(std::vector<AnsiString> m) {
  TDfmValue r;
  r.kind = vaSet;
  r.Members = std::move(m);
  return r;
}
TDfmValue TDfmValue::List(std::vector<TDfmValue> items) {
  TDfmValue r;
  r.kind = vaList;
  r.Items = std::move(items);
  return r;
}
TDfmValue TDfmValue::Collection(std::vector<TDfmItem> items) {
  TDfmValue r;
  r.kind = vaCollection;
  r.CollectionItems = std::move(items);
  return r;
}
TDfmValue TDfmValue::Binary(std::string bytes) {
  TDfmValue r;
  r.kind = vaBinary;
  r.Bytes = std::move(bytes);
  return r;
}

// ---- parser ----------------------------------------------------------------------------

namespace {
// The shortest text that reads back as the float (defined with the printer below).
AnsiString FloatText(const TDfmValue& value);

bool IsValidUtf8WithHighBytes(std::string_view s) {
  // Form files are mostly ASCII: skip it eight bytes at a time.
  std::size_t start = 0;
  for (; start + 8 <= s.size(); start += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + start, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (start < s.size() && static_cast<unsigned char>(s[start]) < 0x80) ++start;
  if (start == s.size()) return false;
  bool high = false;
  for (std::size_t i = start; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + 0 || i + static_cast<std::size_t>(extra) > s.size() - 1) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return high;
}

bool IdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IdentChar(char c) {
  return IdentStart(c) || (c >= '0' && c <= '9') || c == '.';
}

class Parser {
 public:
  // `utf8`: the file's quoted text is UTF-8 (else Windows-1252).
  Parser(std::string_view text, bool utf8) : s_(text), utf8_(utf8) {}

  TDfmObject Root() {
    SkipBlanks();
    TDfmObject root = Object();
    SkipBlanks();
    if (pos_ < s_.size()) Fail("Expected end of file");
    return root;
  }

 private:
  [[noreturn]] void Fail(const AnsiString& message) { throw EParserError(message, line_, Col()); }
  [[noreturn]] void FailAt(const AnsiString& message, int line, int column) {
    throw EParserError(message, line, column);
  }
  [[noreturn]] void Expected(const char* what) {
    if (pos_ >= s_.size()) Fail(Format("%s expected but end of file found", what));
    AnsiString found =
        Peek() < ' ' ? Format("#%d", static_cast<int>(static_cast<unsigned char>(Peek()))) : AnsiString(1, Peek());
    if (IdentStart(Peek())) {
      std::size_t e = pos_;
      while (e < s_.size() && IdentChar(s_[e])) ++e;
      found = AnsiString(s_.substr(pos_, e - pos_));
    }
    Fail(Format("%s expected but '%s' found", what, found));
  }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool AtEnd() const { return pos_ >= s_.size(); }
  // The column is counted from the start of the line, so only line breaks need tracking.
  int Col() const { return static_cast<int>(pos_ - lineStart_) + 1; }
  void Advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
    }
    ++pos_;
  }
  void SkipBlanks() {
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') Advance();
  }
  void Expect(char c, const char* what) {
    SkipBlanks();
    if (Peek() != c) Expected(what);
    Advance();
  }
  // The identifier at the cursor, consumed; it lies in the text parsed.
  std::string_view IdentView(const char* what) {
    SkipBlanks();
    if (!IdentStart(Peek())) Expected(what);
    std::size_t start = pos_;
    while (pos_ < s_.size() && IdentChar(s_[pos_])) ++pos_;  // never a line break
    return s_.substr(start, pos_ - start);
  }
  AnsiString Ident(const char* what) { return AnsiString(IdentView(what)); }
  // The identifier at the cursor without consuming it.
  std::string_view PeekIdent() {
    SkipBlanks();
    std::size_t e = pos_;
    while (e < s_.size() && IdentChar(s_[e])) ++e;
    return s_.substr(pos_, e - pos_);
  }
  // Most words are property names that differ from a keyword in length: compared inline.
  template <std::size_t N>
  static bool IsKeyword(std::string_view word, const char (&kw)[N]) {
    return word.size() == N - 1 && rtl::SameText(word, std::string_view(kw, N - 1));
  }

  // Nesting (objects, lists, collections) deeper than any form needs is refused before it can
  // exhaust the stack.
  static constexpr int kMaxDepth = 256;
  struct Nesting {
    explicit Nesting(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxDepth) parser.Fail("Form file nested too deeply");
    }
    ~Nesting() { --parser.depth_; }
    Parser& parser;
  };

  TDfmObject Object() {
    Nesting nesting(*this);
    TDfmObject o;
    o.Line = line_;
    o.Column = Col();
    AnsiString kw = Ident("'object'");
    if (IsKeyword(kw, "object"))
      o.flavor = TDfmObject::Object;
    else if (IsKeyword(kw, "inherited"))
      o.flavor = TDfmObject::Inherited;
    else if (IsKeyword(kw, "inline"))
      o.flavor = TDfmObject::Inline;
    else {
      pos_ -= kw.size();
      Expected("'object'");
    }
    AnsiString first = Ident("Identifier");
    SkipBlanks();
    if (Peek() == ':') {
      Advance();
      o.Name = first;
      o.ClassName = Ident("Class name");
    } else {
      o.ClassName = first;
    }
    SkipBlanks();
    if (Peek() == '[') {
      Advance();
      SkipBlanks();
      TDfmValue v = Number();
      if (v.kind != TDfmValue::vaInteger) Fail("Integer expected");
      o.Index = v.IntValue;
      Expect(']', "']'");
    }
    // Properties are parsed in place, into room counted beforehand: a property is large, and
    // building it elsewhere and moving it costs as much as parsing it.
    std::vector<TDfmProperty>& props = o.Properties;
    props.reserve(CountPropertyLines());
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Expected("'end'");
      std::string_view word = PeekIdent();
      if (word.empty()) Expected("Identifier");
      if (IsKeyword(word, "end")) {
        Ident("'end'");
        break;
      }
      if (IsKeyword(word, "object") || IsKeyword(word, "inherited") || IsKeyword(word, "inline")) {
        o.Children.push_back(Object());
        continue;
      }
      Property(props.emplace_back(), word);
    }
    // A long value counted as several properties (a set over lines, a collection's items)
    // leaves room that the tree need not keep.
    if (props.capacity() > 2 * props.size() + 8) props.shrink_to_fit();
    return o;
  }

  // About how many properties an object's body holds before its first child or its end: the
  // lines from the cursor on that start with a name followed by '='. Lines of data, strings
  // and list items do not count; a collection's item properties do (its first `end` stops the
  // count). Only the room reserved depends on it.
  std::size_t CountPropertyLines() const {
    std::size_t count = 0;
    for (std::size_t p = pos_; p < s_.size();) {
      while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t' || s_[p] == '\r' || s_[p] == '\n')) ++p;
      std::size_t word = p;
      while (p < s_.size() && IdentChar(s_[p])) ++p;
      std::string_view w = s_.substr(word, p - word);
      if (IsKeyword(w, "end") || IsKeyword(w, "object") || IsKeyword(w, "inherited") || IsKeyword(w, "inline"))
        break;
      while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
      if (!w.empty() && IdentStart(w[0]) && p < s_.size() && s_[p] == '=') ++count;
      const void* eol = std::memchr(s_.data() + p, '\n', s_.size() - p);
      p = eol ? static_cast<std::size_t>(static_cast<const char*>(eol) - s_.data()) + 1 : s_.size();
    }
    return count;
  }

  void Property(TDfmProperty& p) {
    SkipBlanks();
    p.Line = line_;
    p.Column = Col();
    p.Name = Ident("Identifier");
    Expect('=', "'='");
    Value(p.Value);
  }
  // The same, for the name PeekIdent found at the cursor.
  void Property(TDfmProperty& p, std::string_view name) {
    if (!IdentStart(name[0])) Expected("Identifier");
    p.Line = line_;
    p.Column = Col();
    p.Name.assign(name);
    pos_ += name.size();  // never a line break
    Expect('=', "'='");
    Value(p.Value);
  }

  // Parses one value into `v`, which starts empty.
  void Value(TDfmValue& v) {
    Nesting nesting(*this);
    SkipBlanks();
    int line = line_, col = Col();
    char c = Peek();
    if (c == '[')
      v = SetValue();
    else if (c == '(')
      v = ListValue();
    else if (c == '<')
      v = CollectionValue();
    else if (c == '{')
      v = BinaryValue();
    else if (c == '\'' || c == '#') {
      v.kind = TDfmValue::vaString;
      StringValue(v);
    } else if (c == '-' || c == '+' || c == '$' || (c >= '0' && c <= '9'))
      Number(v);
    else if (IdentStart(c)) {
      v.kind = TDfmValue::vaIdent;
      v.Text.assign(IdentView("Identifier"));
    } else
      Expected("Value");
    v.Line = line;
    v.Column = col;
  }

  TDfmValue SetValue() {
    Advance();  // [
    std::vector<AnsiString> members;
    SkipBlanks();
    if (Peek() == ']') {
      Advance();
      return TDfmValue::Set({});
    }
    for (;;) {
      members.emplace_back(IdentView("Identifier"));
      SkipBlanks();
      if (Peek() == ']') {
        Advance();
        break;
      }
      if (Peek() != ',') Expected("']'");
      Advance();
    }
    return TDfmValue::Set(std::move(members));
  }

  TDfmValue ListValue() {
    Advance();  // (
    std::vector<TDfmValue> items;
    for (;;) {
      SkipBlanks();
      if (Peek() == ')') {
        Advance();
        break;
      }
      if (AtEnd()) Expected("')'");
      Value(items.emplace_back());
    }
    return TDfmValue::List(std::move(items));
  }

  TDfmValue CollectionValue() {
    Advance();  // <
    std::vector<TDfmItem> items;
    for (;;) {
      SkipBlanks();
      if (Peek() == '>') {
        Advance();
        break;
      }
      TDfmItem item;
      item.Line = line_;
      item.Column = Col();
      AnsiString kw = Ident("'item'");
      if (!IsKeyword(kw, "item")) {
        pos_ -= kw.size();
        Expected("'item'");
      }
      SkipBlanks();
      if (Peek() == '[') {  // an item's order, as the binary format may carry it
        Advance();
        SkipBlanks();
        TDfmValue order = Number();
        if (order.kind != TDfmValue::vaInteger) Fail("Integer expected");
        item.Index = order.IntValue;
        Expect(']', "']'");
      }
      for (;;) {
        SkipBlanks();
        std::string_view word = PeekIdent();
        if (word.empty()) Expected("'end'");
        if (IsKeyword(word, "end")) {
          Ident("'end'");
          break;
        }
        Property(item.Properties.emplace_back());
      }
      items.push_back(std::move(item));
    }
    return TDfmValue::Collection(std::move(items));
  }

  TDfmValue BinaryValue() {
    Advance();  // {
    std::string bytes;
    int nibble = -1;
    for (;;) {
      if (AtEnd()) Expected("'}'");
      char c = Peek();
      if (c == '}') {
        if (nibble >= 0) Fail("Invalid binary value");
        Advance();
        break;
      }
      if (static_cast<unsigned char>(c) <= ' ') {
        Advance();
        continue;
      }
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) Fail("Invalid binary value");
      Advance();
      if (nibble < 0)
        nibble = d;
      else {
        bytes.push_back(static_cast<char>(nibble * 16 + d));
        nibble = -1;
      }
    }
    return TDfmValue::Binary(std::move(bytes));
  }

  // Appends a character that is not plain ASCII: its Windows-1252 byte to the image, and to
  // the wide text once one character needs it.
  static void AppendCodePoint(TDfmValue& v, char32_t cp) {
    int b = rtl::CodePointToAnsiChar(cp);
    if (b < 0 && v.Wide.empty()) v.Wide = rtl::AnsiToWide(v.Text);
    v.Text.push_back(b < 0 ? '?' : static_cast<char>(b));
    if (!v.Wide.empty() || b < 0) {
      if (cp >= 0x10000) {
        v.Wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        v.Wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        v.Wide.push_back(static_cast<char16_t>(cp));
      }
    }
  }
  // Appends a run of the file's own bytes: UTF-8 text in a UTF-8 file, else Windows-1252.
  void AppendRun(TDfmValue& v, std::string_view run) {
    bool high = false;
    for (char c : run) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (!high) {
      v.Text.append(run);
      if (!v.Wide.empty()) v.Wide.append(run.begin(), run.end());
      return;
    }
    if (!utf8_) {
      for (char c : run) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
          AppendCodePoint(v, rtl::AnsiCharToCodePoint(b));
          continue;
        }
        v.Text.push_back(c);
        if (!v.Wide.empty()) v.Wide.push_back(b);
      }
      return;
    }
    for (std::size_t i = 0; i < run.size();) {
      unsigned char c = static_cast<unsigned char>(run[i]);
      int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
      char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
      for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < run.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(run[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(extra) + 1;
      if (cp < 0x80) {
        v.Text.push_back(static_cast<char>(cp));
        if (!v.Wide.empty()) v.Wide.push_back(static_cast<char16_t>(cp));
      } else {
        AppendCodePoint(v, cp);
      }
    }
  }

  void StringValue(TDfmValue& v) {
    for (;;) {
      // One run of quoted pieces and #nnn characters, then optionally + and another run.
      bool any = false;
      for (;;) {
        char c = Peek();
        if (c == '\'') {
          ++pos_;
          for (;;) {
            // The run up to the next quote or line end goes in at once.
            std::size_t end = pos_;
            while (end < s_.size() && s_[end] != '\'' && s_[end] != '\n' && s_[end] != '\r') ++end;
            AppendRun(v, s_.substr(pos_, end - pos_));
            pos_ = end;
            if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("Unterminated string");
            ++pos_;  // the quote
            if (Peek() == '\'') {
              AppendRun(v, "'");
              ++pos_;
              continue;
            }
            break;
          }
          any = true;
        } else if (c == '#') {
          Advance();
          int64_t code = 0;
          bool hex = Peek() == '$';
          if (hex) Advance();
          int digits = 0;
          for (;; ++digits) {
            char d = Peek();
            int x = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            if (x < 0) break;
            code = code * (hex ? 16 : 10) + x;
            if (code > 0x10FFFF) Fail("Invalid character code");
            Advance();
          }
          if (digits == 0) Fail("Invalid character code");
          // #128..#159 are the Windows-1252 characters that files of single-byte designers
          // wrote so (#153 is '™'); the C1 controls of those numbers never appear in text.
          if (code < 0x80) {
            v.Text.push_back(static_cast<char>(code));
            if (!v.Wide.empty()) v.Wide.push_back(static_cast<char16_t>(code));
          } else if (code < 0x100) {
            AppendCodePoint(v, rtl::AnsiCharToCodePoint(static_cast<unsigned char>(code)));
          } else if (code >= 0xD800 && code < 0xDC00 && Peek() == '#') {
            // A surrogate pair, as writers of UTF-16 text split characters beyond U+FFFF.
            std::size_t save = pos_;
            int64_t low = 0;
            Advance();
            while (Peek() >= '0' && Peek() <= '9' && low < 0x10000) low = low * 10 + (Peek() - '0'), Advance();
            if (low >= 0xDC00 && low < 0xE000) {
              AppendCodePoint(v, static_cast<char32_t>(0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)));
            } else {
              pos_ = save;
              AppendCodePoint(v, static_cast<char32_t>(code));
            }
          } else {
            AppendCodePoint(v, static_cast<char32_t>(code));
          }
          any = true;
        } else {
          break;
        }
      }
      if (!any) Expected("String");
      std::size_t save = pos_;
      int saveLine = line_;
      std::size_t saveLineStart = lineStart_;
      SkipBlanks();
      if (Peek() == '+') {
        Advance();
        SkipBlanks();
        continue;
      }
      pos_ = save;
      line_ = saveLine;
      lineStart_ = saveLineStart;
      return;
    }
  }

  TDfmValue Number() {
    TDfmValue v;
    Number(v);
    return v;
  }
  void Number(TDfmValue& out) {
    std::size_t start = pos_;
    int line = line_, column = Col();
    auto Fail = [&](const char* message) { FailAt(message, line, column); };
    if (Peek() == '-' || Peek() == '+') Advance();
    if (Peek() == '$') {
      Advance();
      uint64_t v = 0;
      int digits = 0;
      for (;; ++digits) {
        char d = Peek();
        int x = d >= '0' && d <= '9'   ? d - '0'
                : d >= 'a' && d <= 'f' ? d - 'a' + 10
                : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                       : -1;
        if (x < 0) break;
        if (v >> 60) Fail("Integer out of range");
        v = v * 16 + static_cast<uint64_t>(x);
        Advance();
      }
      if (digits == 0) Fail("Invalid number");
      bool neg = s_[start] == '-';
      out.kind = TDfmValue::vaInteger;
      out.IntValue = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
      return;
    }
    bool isFloat = false;
    while (!AtEnd() && ((Peek() >= '0' && Peek() <= '9') || Peek() == '.' || Peek() == 'e' || Peek() == 'E' ||
                        ((Peek() == '-' || Peek() == '+') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E')))) {
      if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') isFloat = true;
      Advance();
    }
    std::string_view num = s_.substr(start, pos_ - start);
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    if (num.empty() || num == "-") Fail("Invalid number");
    if (isFloat) {
      double d = 0;
      auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), d);
      if (ec != std::errc() || p != num.data() + num.size()) Fail("Invalid floating point number");
      out.kind = TDfmValue::vaFloat;
      out.FloatValue = d;
      long double x = 0;
      if (std::from_chars(num.data(), num.data() + num.size(), x).ec == std::errc()) {
        // The double is the extended value rounded, as the binary format's reader makes it: a
        // decimal rounded straight to double can differ in the last place (rounding twice), and
        // then text and binary would not carry the same value.
        out.Extended = x;
        if (std::isfinite(x) && std::fabs(x) <= std::numeric_limits<double>::max()) out.FloatValue = static_cast<double>(x);
      }
      // Newer designers spell floats out in full (44967.000000000000000000): such a spelling is
      // kept, to be written back while the value is the same.
      if (AnsiString shortest = FloatText(out); num != shortest) out.Text = AnsiString(num);
      FloatSuffix(out);
      return;
    }
    int64_t v = 0;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
    if (ec == std::errc::result_out_of_range) Fail("Integer out of range");
    if (ec != std::errc() || p != num.data() + num.size()) Fail("Invalid number");
    out.kind = TDfmValue::vaInteger;
    out.IntValue = v;
    if (Peek() == 's' || Peek() == 'c' || Peek() == 'd' || Peek() == 'f') {
      out.kind = TDfmValue::vaFloat;
      out.FloatValue = static_cast<double>(v);
      FloatSuffix(out);
    }
  }
  // The kind letter after a float: single, currency, date, double.
  void FloatSuffix(TDfmValue& out) {
    char c = Peek();
    if (c == 's' || c == 'c' || c == 'd' || c == 'f') {
      out.FloatType = c;
      Advance();
    }
  }

  std::string_view s_;
  bool utf8_ = false;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
};

}  // namespace

TDfmObject ParseDfm(std::string_view text) {
  if (IsBinaryDfm(text)) return ParseBinaryDfm(text);
  return Parser(text, IsValidUtf8WithHighBytes(text)).Root();
}

namespace {

// The reader's message for a class that no one registered, with what makes it known: the
// classes a form file names are found by name among the registered ones.
AnsiString ClassNotFound(const AnsiString& name) {
  return Format("Class %s not found (register it before reading: RegisterClass, or its package's Register)", name);
}

}  // namespace

// ---- printer ---------------------------------------------------------------------------

namespace {

// A string as the printer writes it: printable ASCII quoted, everything else as #n by code
// point (by UTF-16 unit for wide text, as writers of the format split characters beyond the
// basic plane).
template <class Units, class CodeOf>
void QuoteUnits(const Units& units, CodeOf codeOf, AnsiString& out) {
  bool open = false;
  for (auto unit : units) {
    uint32_t c = codeOf(unit);
    if (c >= ' ' && c <= '~') {
      if (!open) {
        out += '\'';
        open = true;
      }
      out += static_cast<char>(c);
      if (c == '\'') out += '\'';
    } else {
      if (open) {
        out += '\'';
        open = false;
      }
      out += '#';
      char buf[16];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, c);
      out.append(buf, p);
    }
  }
  if (open) out += '\'';
}

void QuoteString(const TDfmValue& v, AnsiString& out) {
  if (v.Text.empty() && v.Wide.empty()) {
    out += "''";
    return;
  }
  if (!v.Wide.empty())
    QuoteUnits(v.Wide, [](char16_t u) { return static_cast<uint32_t>(u); }, out);
  else
    QuoteUnits(v.Text, [](char ch) { return static_cast<uint32_t>(rtl::AnsiCharToCodePoint(static_cast<unsigned char>(ch))); }, out);
}

AnsiString FloatText(const TDfmValue& value) {
  double v = value.FloatValue;
  long double x = value.PreciseFloat();
  // A value read from a file carries its extended value, and text must give that back: the
  // reader takes a spelling to the nearest extended value, so a double's shortest spelling would
  // not do where the extended value is exactly a double (0.1 as a double is not 0.1 as an
  // extended). A value set in code has only its double and is spelled as one.
  bool extended = value.Extended != 0 && static_cast<double>(value.Extended) == v;
  char buf[64];
  auto [p, ec] = extended ? std::to_chars(buf, buf + sizeof buf, x) : std::to_chars(buf, buf + sizeof buf, v);
  AnsiString s(buf, p);
  if (s.find_first_of(".eE") == AnsiString::npos && std::isfinite(v)) s += ".0";
  return s;
}

// Whether a float has the spelling it was read with, and that spelling still reads as its value.
bool SpelledFloat(const TDfmValue& v) {
  if (v.Text.empty()) return false;
  long double x = 0;  // read as the reader reads it: to extended, then rounded to double
  auto [p, ec] = std::from_chars(v.Text.data(), v.Text.data() + v.Text.size(), x);
  return ec == std::errc() && p == v.Text.data() + v.Text.size() && static_cast<double>(x) == v.FloatValue;
}

void PrintValue(const TDfmValue& v, int indent, AnsiString& out);

// The printer appends to one growing text and builds no temporaries on the way: a megabyte
// form prints hundreds of thousands of short pieces.
void PrintProperty(const TDfmProperty& p, int indent, AnsiString& out) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += p.Name;
  out += " = ";
  PrintValue(p.Value, indent, out);
  out += '\n';
}

void AppendInteger(int64_t n, AnsiString& out) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

void PrintValue(const TDfmValue& v, int indent, AnsiString& out) {
  // A line break and the indentation of the value's own lines (lists, collections, data).
  auto newLine = [&] {
    out += '\n';
    out.append(static_cast<std::size_t>(indent) + 2, ' ');
  };
  switch (v.kind) {
    case TDfmValue::vaInteger:
      AppendInteger(v.IntValue, out);
      break;
    case TDfmValue::vaFloat:
      out += SpelledFloat(v) ? v.Text : FloatText(v);
      if (v.FloatType) out += v.FloatType;
      break;
    case TDfmValue::vaString:
      QuoteString(v, out);
      break;
    case TDfmValue::vaIdent:
      out += v.Text;
      break;
    case TDfmValue::vaSet: {
      out += '[';
      for (std::size_t i = 0; i < v.Members.size(); ++i) {
        if (i) out += ", ";
        out += v.Members[i];
      }
      out += ']';
      break;
    }
    case TDfmValue::vaList:
      out += '(';
      for (const TDfmValue& item : v.Items) {
        newLine();
        PrintValue(item, indent + 2, out);
      }
      out += ')';
      break;
    case TDfmValue::vaCollection:
      out += '<';
      for (const TDfmItem& item : v.CollectionItems) {
        newLine();
        out += "item";
        if (item.Index) {
          out += " [";
          AppendInteger(*item.Index, out);
          out += ']';
        }
        out += '\n';
        for (const TDfmProperty& p : item.Properties) PrintProperty(p, indent + 4, out);
        out.append(static_cast<std::size_t>(indent) + 2, ' ');
        out += "end";
      }
      out += '>';
      break;
    case TDfmValue::vaBinary: {
      out += "{";
      static const char* hex = "0123456789ABCDEF";
      // Under a line's worth of bytes, the data stays on the property's line.
      bool multiLine = v.Bytes.size() >= 32;
      for (std::size_t i = 0; i < v.Bytes.size(); ++i) {
        if (multiLine && i % 32 == 0) newLine();
        unsigned char b = static_cast<unsigned char>(v.Bytes[i]);
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      out += "}";
      break;
    }
  }
}

// An object's header line and its properties; its children and "end" follow.
void PrintObjectHead(const TDfmObject& o, int indent, AnsiString& out) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += o.flavor == TDfmObject::Inherited ? "inherited " : o.flavor == TDfmObject::Inline ? "inline " : "object ";
  if (!o.Name.empty()) {
    out += o.Name;
    out += ": ";
  }
  out += o.ClassName;
  if (o.Index) {
    out += " [";
    AppendInteger(*o.Index, out);
    out += ']';
  }
  out += '\n';
  for (const TDfmProperty& p : o.Properties) PrintProperty(p, indent + 2, out);
}
void PrintObjectEnd(int indent, AnsiString& out) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += "end\n";
}

void PrintObject(const TDfmObject& o, int indent, AnsiString& out) {
  PrintObjectHead(o, indent, out);
  for (const TDfmObject& c : o.Children) PrintObject(c, indent + 2, out);
  PrintObjectEnd(indent, out);
}

}  // namespace

AnsiString PrintDfm(const TDfmObject& root) {
  AnsiString out;
  PrintObject(root, 0, out);
  return out;
}

// ---- values of ordinals ----------------------------------------------------------------

AnsiString OrdinalToText(const TTypeInfo& type, int64_t value, bool compactSet) {
  switch (type.Kind) {
    case TTypeKind::Enumeration:
    case TTypeKind::Boolean:
      if (value >= 0 && value < static_cast<int64_t>(type.Names.size()))
        return type.Names[static_cast<std::size_t>(value)];
      return rtl::IntToStr(value);
    case TTypeKind::Set: {
      AnsiString out = "[";
      bool first = true;
      for (std::size_t i = 0; type.ElementType && i < type.ElementType->Names.size(); ++i)
        if (value & (int64_t(1) << i)) {
          out += (first ? "" : compactSet ? "," : ", ") + type.ElementType->Names[i];
          first = false;
        }
      return out + "]";
    }
    default: {
      AnsiString ident;
      if (type.IntToIdent && type.IntToIdent(value, ident)) return ident;
      return rtl::IntToStr(value);
    }
  }
}

// ---- defined properties ----------------------------------------------------------------

namespace {

struct DefinedProperty {
  AnsiString Name;
  std::function<void(const TDfmValue&)> Read;
  std::function<TDfmValue()> Write;
  bool HasData;
};

// Collects an object's defined properties. Every control defines several and most hold
// nothing, so the reader, which looks for one name, and the writer, which writes only what
// holds data, keep no more than they use.
class CollectingFiler : public TFiler {
 public:
  CollectingFiler() = default;
  // Keeps only the properties of this name.
  explicit CollectingFiler(const AnsiString& only) : only_(&only) {}
  // Keeps only the properties that hold data.
  static CollectingFiler ForWriting() {
    CollectingFiler f;
    f.withDataOnly_ = true;
    return f;
  }
  void DefineProperty(const AnsiString& name, std::function<void(const TDfmValue&)> read,
                      std::function<TDfmValue()> write, bool hasData) override {
    if (withDataOnly_ && !hasData) return;
    if (only_ && !rtl::SameText(name, *only_)) return;
    list.push_back({name, std::move(read), std::move(write), hasData});
  }
  std::vector<DefinedProperty> list;

 private:
  const AnsiString* only_ = nullptr;
  bool withDataOnly_ = false;
};

// ---- reader ----------------------------------------------------------------------------

class Reader {
 public:
  Reader(TComponent* root, const TReadOptions& options) : root_(root), options_(options) {}

  void ReadRoot(const TDfmObject& tree) {
    if (options_.Designing) root_->SetDesigning(true);
    root_->SetLoading(true);
    loaded_.push_back(root_);
    root_->BeginDeferredInserts();
    struct EndInserts {
      TComponent* root;
      ~EndInserts() { root->EndDeferredInserts(); }
    } endInserts{root_};
    try {
      if (!tree.Name.empty() && tree.Name != root_->Name()) {
        try {
          root_->SetName(tree.Name);
        } catch (const rtl::Exception& e) {
          throw EReadError(e.Message(), tree.Line, tree.Column);
        }
      }
      KeepHeader(root_, tree);
      ReadProperties(root_, tree.Properties, root_->Name());
      KeepDifferences(root_, tree);
      ReadChildren(root_, tree);
      FixUp();
    } catch (...) {
      for (TComponent* c : loaded_) c->SetLoading(false);
      throw;
    }
    for (TComponent* c : loaded_) c->SetLoading(false);
    for (TComponent* c : loaded_) c->Loaded();
  }

 private:
  struct Fixup {
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Reference;
    AnsiString Context;
    int Line, Column;
    TComponent* Owner;  // the component being read
    TObject* Base;      // the object the property's path starts from, and the path
    AnsiString Path;
  };

  void ReadChildren(TComponent* parent, const TDfmObject& node) {
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
      // The tree was built long before and is far larger than the caches: the next sibling's
      // first properties are fetched while this one is read.
      if (i + 1 < node.Children.size()) {
        const std::vector<TDfmProperty>& next = node.Children[i + 1].Properties;
        const char* at = reinterpret_cast<const char*>(next.data());
        std::size_t bytes = std::min<std::size_t>(next.size() * sizeof(TDfmProperty), 512);
        for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(at + b);
      }
      ReadChild(parent, node.Children[i]);
    }
  }

  // Keeps how the file wrote a component's header, when it is not the plain `object`.
  static void KeepHeader(TComponent* c, const TDfmObject& node) {
    if (node.flavor == TDfmObject::Object && !node.Index && !c->StreamedExtras()) return;
    TStreamedExtras& e = c->EnsureStreamedExtras();
    e.Flavor = node.flavor;
    e.Index = node.Index;
  }

  // An inherited or inline component's properties are what differs from its ancestor's file:
  // a tool that keeps what it does not know writes them back as they were, whether or not the
  // ancestor was at hand.
  void KeepDifferences(TComponent* c, const TDfmObject& node) {
    if (!options_.KeepUnknown() || node.flavor == TDfmObject::Object || options_.Ancestor) return;
    TStreamedExtras& e = c->EnsureStreamedExtras();
    e.StandIn = true;
    e.Unknown = node.Properties;
    e.WideValues.clear();
  }

  void ReadChild(TComponent* parent, const TDfmObject& node) {
    TComponent* existing = node.Name.empty() ? nullptr : root_->FindComponent(node.Name);
    // A component the root made before reading (an ancestor's) is read into; one this read
    // created already is a second component of that name.
    // csReading marks the components this read has already read into.
    if (existing && existing->ComponentState().Contains(csReading))
      throw EReadError(Format("A component named %s already exists", node.Name), node.Line, node.Column);
    if (existing) {
      existing->SetLoading(true);
      loaded_.push_back(existing);
      KeepHeader(existing, node);
      if (TStreamedExtras* e = existing->StreamedExtras()) e->FromAncestor = false;
      ReadProperties(existing, node.Properties, existing->Name());
      KeepDifferences(existing, node);
      ReadChildren(existing, node);
      return;
    }
    // An inherited or inline component whose ancestor is not at hand is read on its own.
    const TClassInfo* cls = RegisteredClass(node.ClassName);
    bool standIn = false;
    bool frame = false;
    if (!cls && options_.KeepUnknown() && node.flavor == TDfmObject::Inline && options_.UnknownFrameClass) {
      cls = options_.UnknownFrameClass;
      frame = true;
      if (unknownClasses_.insert(rtl::UpperCase(node.ClassName)).second && options_.OnUnknownClass)
        options_.OnUnknownClass(node);
    }
    if (!cls && options_.KeepUnknown()) {
      standIn = true;
      // Inside a control (other than the root), a component is a control too: the class
      // library writes non-visual components at the root or inside their own kind of owner.
      bool inControl = parent != root_ && IsControlClass(parent->ClassType());
      bool control = (IsControl(node) || inControl) && options_.UnknownControlClass &&
                     !parent->ClassType().InheritsFrom(TUnknownComponent::ClassInfo());
      cls = control ? options_.UnknownControlClass : options_.UnknownComponentClass;
      if (unknownClasses_.insert(rtl::UpperCase(node.ClassName)).second && options_.OnUnknownClass)
        options_.OnUnknownClass(node);
    }
    if (!cls) throw EReadError(ClassNotFound(node.ClassName), node.Line, node.Column);
    if (!cls->InheritsFrom(TComponent::ClassInfo()) || !cls->CreateComponent)
      throw EReadError(Format("%s is not a component class", node.ClassName), node.Line, node.Column);
    TComponent* c = static_cast<TComponent*>(cls->CreateComponent(root_));
    try {
      c->SetLoading(true);
      try {
        c->SetName(node.Name);
        c->SetParentComponent(parent);
      } catch (const EFormFileError&) {
        throw;
      } catch (const rtl::Exception& e) {
        throw EReadError(e.Message(), node.Line, node.Column);
      }
      if (!node.Name.empty() && !standIn && !frame && RootHasFields())
        if (const TFieldEntry* f = root_->ClassType().FindField(node.Name))
          if (!f->Assign(root_, c))
            throw EReadError(Format("Field %s is not of class %s", node.Name, node.ClassName), node.Line, node.Column);
      loaded_.push_back(c);
      KeepHeader(c, node);
      if (frame) c->SetDesignClassName(node.ClassName);
      if (standIn) {
        c->SetDesignClassName(node.ClassName);
        TStreamedExtras& e = c->EnsureStreamedExtras();
        e.StandIn = true;
        e.Unknown = node.Properties;
        // What the designer needs to place it: its bounds, when its stand-in has them.
        for (const TDfmProperty& p : node.Properties)
          if (p.Value.kind == TDfmValue::vaInteger && IsBoundsName(p.Name))
            if (const TPropInfo* prop = c->ClassType().FindProperty(p.Name); prop && prop->SetOrd)
              prop->SetOrd(c, std::clamp<int64_t>(p.Value.IntValue, prop->MinValue, prop->MaxValue));
      } else {
        ReadProperties(c, node.Properties, c->Name());
        KeepDifferences(c, node);
      }
      if (options_.Ancestor) c->EnsureStreamedExtras().FromAncestor = true;
      ReadChildren(c, node);
    } catch (...) {
      // A component that could not be read completely is not left on the form.
      std::vector<TComponent*> gone{c};
      for (int i = 0; i < root_->ComponentCount(); ++i)
        for (TComponent* p = root_->Components(i)->GetParentComponent(); p; p = p->GetParentComponent())
          if (p == c) gone.push_back(root_->Components(i));
      std::erase_if(loaded_, [&](TComponent* x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); });
      std::erase_if(fixups_, [&](const Fixup& f) {
        return std::find(gone.begin(), gone.end(), static_cast<TComponent*>(f.Owner)) != gone.end();
      });
      delete c;
      throw;
    }
  }

  // The registered class of this name, as GetClass finds it. A form names the same few
  // classes over and over, spelled the same way: the classes found are kept by spelling (a
  // name not found is asked again). `name` lies in the tree being read.
  const TClassInfo* RegisteredClass(const AnsiString& name) {
    auto known = classCache_.find(std::string_view(name));
    if (known != classCache_.end()) return known->second;
    const TClassInfo* cls = GetClass(name);
    if (cls) classCache_.emplace(std::string_view(name), cls);
    return cls;
  }

  // Whether the root's class (or an ancestor) publishes fields: a designer's stand-in root and
  // most forms read here have none, and FindField would walk the whole class chain for every
  // component read.
  bool RootHasFields() {
    if (!rootHasFields_) {
      const TClassInfo& cls = root_->ClassType();
      cls.Properties();  // publishes the class and its ancestors
      rootHasFields_ = false;
      for (const TClassInfo* c = &cls; c && !*rootHasFields_; c = c->Parent) rootHasFields_ = !c->OwnFields.empty();
    }
    return *rootHasFields_;
  }

  static bool IsBoundsName(const AnsiString& name) {
    return rtl::SameText(name, "Left") || rtl::SameText(name, "Top") || rtl::SameText(name, "Width") ||
           rtl::SameText(name, "Height");
  }
  // Whether a component of an unknown class is a control: the file gives it a size, a tab
  // order, an alignment or anchors, or a designer's note of its bounds (an inherited one lists
  // only what differs from its ancestor). Non-visual components have a place (Left, Top) only.
  // So is one with a control inside it.
  static bool IsControl(const TDfmObject& node) {
    for (const TDfmProperty& p : node.Properties)
      for (const char* name : {"Width", "Height", "TabOrder", "Align", "Anchors", "ExplicitLeft", "ExplicitTop",
                               "ExplicitWidth", "ExplicitHeight"})
        if (rtl::SameText(p.Name, name)) return true;
    for (const TDfmObject& child : node.Children) {
      if (IsControl(child)) return true;
      if (const TClassInfo* cls = GetClass(child.ClassName); cls && IsControlClass(*cls)) return true;
    }
    return false;
  }
  // A class whose instances have a published size is a control's.
  static bool IsControlClass(const TClassInfo& cls) { return cls.FindProperty("Width") != nullptr; }

  void ReadProperties(TComponent* instance, const std::vector<TDfmProperty>& props, const AnsiString& context) {
    TComponent* outer = reading_;
    reading_ = instance;
    struct Restore {
      TComponent*& slot;
      TComponent* value;
      ~Restore() { slot = value; }
    } restore{reading_, outer};
    for (const TDfmProperty& p : props) {
      try {
        ReadProperty(instance, p.Name, p.Value, context, p.Line, p.Column);
      } catch (const EFormFileError&) {
        throw;
      } catch (const rtl::Exception& e) {
        throw EReadError(Format("Error reading %s.%s: %s", context, p.Name, e.Message()), p.Line, p.Column);
      }
    }
  }

 public:
  void ReadProperty(TObject* instance, const AnsiString& path, const TDfmValue& value, const AnsiString& context,
                    int line, int column) {
    TObject* obj = instance;
    std::size_t start = 0;
    base_ = instance;
    basePath_ = &path;
    // What nothing here reads is kept as written, when the reader keeps such things.
    auto unknown = [&](const AnsiString& segment) {
      auto* persistent = dynamic_cast<TPersistent*>(instance);
      if (!options_.KeepUnknown() || !persistent) throw rtl::Exception(Format("Property %s does not exist", segment));
      persistent->EnsureStreamedExtras().Unknown.push_back({path, value, line, column});
    };
    for (;;) {
      // Paths are short: a plain scan finds the dot sooner than a library search. The segment
      // becomes a string only where one is kept or shown.
      std::size_t dot = start;
      while (dot < path.size() && path[dot] != '.') ++dot;
      bool last = dot == path.size();
      std::string_view segmentView = std::string_view(path).substr(start, dot - start);
      auto segment = [&] { return AnsiString(segmentView); };
      const TPropInfo* prop = FindProperty(obj->ClassType(), segmentView);
      if (last) {
        if (prop) {
          try {
            Assign(obj, *prop, value, context, path, line, column);
          } catch (const EInvalidValue&) {
            if (!options_.KeepUnknown()) throw;
            unknown(segment());
          }
          return;
        }
        if (auto* persistent = AsPersistent(obj)) {
          AnsiString name = segment();
          CollectingFiler filer(name);
          persistent->DefineProperties(filer);
          for (const DefinedProperty& d : filer.list) {
            d.Read(value);
            KeepWide(persistent, name, value);
            return;
          }
        }
        return unknown(segment());
      }
      if (!prop || prop->PropType->Kind != TTypeKind::Class || !prop->GetObj) return unknown(segment());
      TObject* sub = prop->GetObj(obj);
      if (!sub) return unknown(segment());
      obj = sub;
      start = dot + 1;
    }
  }

  // The class's property of this name, as TClassInfo::FindProperty finds it. A form names the
  // same few properties of the same few classes over and over, spelled the same way: the
  // answers are kept by class and spelling. `name` lies in the tree being read, which outlives
  // the reader.
  const TPropInfo* FindProperty(const TClassInfo& cls, std::string_view name) {
    auto [it, added] = propertyCache_.try_emplace({&cls, name}, nullptr);
    if (added) it->second = cls.FindProperty(AnsiString(name));
    return it->second;
  }

  // The object as a TPersistent, or null. The answer is kept by class: a cast down a deep
  // hierarchy costs more than setting most properties, and a form has few classes.
  TPersistent* AsPersistent(TObject* obj) {
    const TClassInfo* cls = &obj->ClassType();
    auto known = std::find_if(persistentClasses_.begin(), persistentClasses_.end(),
                              [&](const std::pair<const TClassInfo*, bool>& k) { return k.first == cls; });
    if (known == persistentClasses_.end())
      known = persistentClasses_.insert(known, {cls, dynamic_cast<TPersistent*>(obj) != nullptr});
    return known->second ? static_cast<TPersistent*>(obj) : nullptr;
  }

  // Whether a value holds text that Windows-1252 cannot, or a float spelled out in full.
  static bool HasWide(const TDfmValue& v) {
    if (!v.Wide.empty() || (v.kind == TDfmValue::vaFloat && !v.Text.empty())) return true;
    if (v.kind != TDfmValue::vaList) return false;  // only lists have items
    for (const TDfmValue& item : v.Items)
      if (HasWide(item)) return true;
    return false;
  }
  // Remembers the wide text of a value read into `name` of `obj` (or forgets an earlier one).
  static void KeepWide(TPersistent* obj, const AnsiString& name, const TDfmValue& v) {
    bool wide = HasWide(v);
    TStreamedExtras* e = obj->StreamedExtras();
    if (!wide && !e) return;
    if (!e) e = &obj->EnsureStreamedExtras();
    std::erase_if(e->WideValues, [&](const TDfmProperty& p) { return rtl::SameText(p.Name, name); });
    if (wide) e->WideValues.push_back({name, v});
  }

 private:
  // A value that is not one of its property's: a reader that keeps what it does not know keeps
  // such a value as written (a member another version of a class has, say).
  class EInvalidValue : public rtl::Exception {
   public:
    EInvalidValue() : rtl::Exception("Invalid property value") {}
  };
  [[noreturn]] static void Invalid() { throw EInvalidValue(); }
  [[noreturn]] static void OutOfRange(int64_t n, int64_t lo, int64_t hi) {
    throw rtl::Exception(Format("%d is not within the valid range of %d..%d", n, lo, hi));
  }

  // `context.path` names the property in messages; it is built only when one needs it.
  void Assign(TObject* obj, const TPropInfo& prop, const TDfmValue& v, const AnsiString& context,
              const AnsiString& path, int line, int column) {
    const TTypeInfo& t = *prop.PropType;
    bool classKind = t.Kind == TTypeKind::Class;
    if (!prop.IsWritable() && !(classKind && v.kind == TDfmValue::vaCollection))
      throw rtl::Exception(Format("Property %s is read-only", prop.Name));
    switch (t.Kind) {
      case TTypeKind::Integer: {
        int64_t n = 0;
        if (v.kind == TDfmValue::vaInteger)
          n = v.IntValue;
        else if (v.kind == TDfmValue::vaIdent && t.IdentToInt && t.IdentToInt(v.Text, n)) {
        } else
          Invalid();
        if (n < prop.MinValue || n > prop.MaxValue) OutOfRange(n, prop.MinValue, prop.MaxValue);
        prop.SetOrd(obj, n);
        return;
      }
      case TTypeKind::Enumeration:
      case TTypeKind::Boolean: {
        int64_t i = v.kind == TDfmValue::vaIdent ? t.IndexOfName(v.Text) : -1;
        // A value without a name is written as its number (OrdinalToText), and read back so.
        if (v.kind == TDfmValue::vaInteger && t.Kind == TTypeKind::Enumeration && v.IntValue >= 0 &&
            v.IntValue <= 255)
          i = v.IntValue;
        if (i < 0) Invalid();
        prop.SetOrd(obj, i);
        return;
      }
      case TTypeKind::Set: {
        if (v.kind != TDfmValue::vaSet || !t.ElementType) Invalid();
        int64_t bits = 0;
        for (const AnsiString& m : v.Members) {
          int i = t.ElementType->IndexOfName(m);
          if (i < 0) Invalid();
          bits |= int64_t(1) << i;
        }
        prop.SetOrd(obj, bits);
        return;
      }
      case TTypeKind::String:
        if (v.kind != TDfmValue::vaString) Invalid();
        prop.SetStr(obj, v.Text);
        if (auto* persistent = AsPersistent(obj)) KeepWide(persistent, prop.Name, v);
        return;
      case TTypeKind::Float:
        if (v.kind == TDfmValue::vaFloat) {
          prop.SetFloat(obj, v.FloatValue);
          if (auto* persistent = dynamic_cast<TPersistent*>(obj)) KeepWide(persistent, prop.Name, v);
        } else if (v.kind == TDfmValue::vaInteger)
          prop.SetFloat(obj, static_cast<double>(v.IntValue));
        else
          Invalid();
        return;
      case TTypeKind::Class: {
        if (v.kind == TDfmValue::vaCollection) {
          auto* coll = prop.GetObj ? dynamic_cast<TCollection*>(prop.GetObj(obj)) : nullptr;
          if (!coll) Invalid();
          ReadCollection(*coll, v, context + "." + path);
          return;
        }
        if (v.kind != TDfmValue::vaIdent) Invalid();
        if (rtl::SameText(v.Text, "nil")) {
          prop.SetObj(obj, nullptr);
          return;
        }
        fixups_.push_back({obj, &prop, v.Text, context + "." + path, line, column, reading_, base_, *basePath_});
        return;
      }
      case TTypeKind::Method: {
        if (v.kind != TDfmValue::vaIdent) Invalid();
        if (rtl::SameText(v.Text, "nil")) {
          prop.ClearMethod(obj);
          return;
        }
        if (const TMethodEntry* m = root_->ClassType().FindMethod(v.Text)) {
          if (!prop.SetMethod(obj, m->Bind(root_), v.Text))
            throw rtl::Exception(Format("Method %s does not fit event %s", v.Text, prop.Name));
          return;
        }
        // A designer's stand-in root has no code; it keeps the handler's name.
        if (!root_->DesignClassName().empty() && rtl::IsValidIdent(v.Text)) {
          prop.SetMethod(obj, std::any(), v.Text);
          return;
        }
        throw rtl::Exception(Format("Method %s not found in %s", v.Text, root_->StreamedClassName()));
      }
    }
  }

  void ReadCollection(TCollection& coll, const TDfmValue& v, const AnsiString& context) {
    coll.BeginUpdate();
    try {
      coll.Clear();
      for (std::size_t i = 0; i < v.CollectionItems.size(); ++i) {
        TCollectionItem* item = coll.Add();
        AnsiString itemContext = Format("%s[%d]", context, static_cast<int>(i));
        for (const TDfmProperty& p : v.CollectionItems[i].Properties) {
          try {
            ReadProperty(item, p.Name, p.Value, itemContext, p.Line, p.Column);
          } catch (const EFormFileError&) {
            throw;
          } catch (const rtl::Exception& e) {
            throw EReadError(Format("Error reading %s.%s: %s", itemContext, p.Name, e.Message()), p.Line, p.Column);
          }
        }
      }
    } catch (...) {
      coll.EndUpdate();
      throw;
    }
    coll.EndUpdate();
  }

  void FixUp() {
    for (const Fixup& f : fixups_) {
      AnsiString ref = f.Reference;
      TComponent* target = nullptr;
      auto dot = ref.find('.');
      if (dot == AnsiString::npos)
        target = root_->FindComponent(ref);
      else if (rtl::SameText(ref.substr(0, dot), root_->Name()))
        target = root_->FindComponent(ref.substr(dot + 1));
      if (!target && rtl::SameText(ref, root_->Name())) target = root_;
      const TClassInfo* wanted = f.Prop->PropType->ClassType ? f.Prop->PropType->ClassType() : nullptr;
      // A reference to a component of another module, or to a stand-in, is kept as written.
      if ((!target || (wanted && !target->InheritsFrom(*wanted))) && options_.KeepUnknown())
        if (auto* base = dynamic_cast<TPersistent*>(f.Base)) {
          if (base->StreamedExtras() && base->StreamedExtras()->StandIn) continue;  // kept already
          TDfmValue value = TDfmValue::Ident(ref);
          base->EnsureStreamedExtras().Unknown.push_back({f.Path, value, f.Line, f.Column});
          continue;
        }
      if (!target)
        throw EReadError(Format("Error reading %s.%s: Component %s not found",
                                f.Context.substr(0, f.Context.rfind('.')), f.Prop->Name, ref),
                         f.Line, f.Column);
      if (wanted && !target->InheritsFrom(*wanted))
        throw EReadError(Format("Error reading %s: Invalid property value", f.Context), f.Line, f.Column);
      f.Prop->SetObj(f.Instance, target);
    }
    fixups_.clear();
  }

  struct PropertyKey {
    const TClassInfo* Class;
    std::string_view Name;
    bool operator==(const PropertyKey&) const = default;
  };
  struct PropertyKeyHash {
    std::size_t operator()(const PropertyKey& k) const {
      return std::hash<std::string_view>()(k.Name) ^ (std::hash<const void*>()(k.Class) * 31);
    }
  };
  std::unordered_map<PropertyKey, const TPropInfo*, PropertyKeyHash> propertyCache_;

  TComponent* root_;
  TReadOptions options_;
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> loaded_;
  std::unordered_set<AnsiString> unknownClasses_;  // upper case
  std::optional<bool> rootHasFields_;
  std::unordered_map<std::string_view, const TClassInfo*> classCache_;  // see RegisteredClass
  std::vector<std::pair<const TClassInfo*, bool>> persistentClasses_;  // see AsPersistent
  TComponent* reading_ = nullptr;                  // the component whose properties are read
  TObject* base_ = nullptr;                        // where the property being read starts
  const AnsiString* basePath_ = nullptr;
};

// ---- writer ----------------------------------------------------------------------------

// Whether two values show the same Windows-1252 text (what a property holds of a wide one).
bool SameImage(const TDfmValue& a, const TDfmValue& b) {
  if (a.kind != b.kind || a.Text != b.Text || a.Items.size() != b.Items.size()) return false;
  if (a.kind == TDfmValue::vaInteger && a.IntValue != b.IntValue) return false;
  for (std::size_t i = 0; i < a.Items.size(); ++i)
    if (!SameImage(a.Items[i], b.Items[i])) return false;
  return true;
}

void WriteProperties(const TObject* obj, const AnsiString& prefix, std::vector<TDfmProperty>& out,
                     const TComponent* root) {
  const TStreamedExtras* extras = nullptr;
  if (auto* persistent = dynamic_cast<const TPersistent*>(obj)) extras = persistent->StreamedExtras();
  if (extras && extras->StandIn) {
    for (const TDfmProperty& p : extras->Unknown) out.push_back({prefix + p.Name, p.Value});
    return;
  }
  // A value the object still holds the image of goes out as the wide text it was read from.
  auto emit = [&](const AnsiString& local, TDfmValue value) {
    if (extras)
      for (const TDfmProperty& kept : extras->WideValues)
        if (rtl::SameText(kept.Name, local) && SameImage(kept.Value, value)) {
          value = kept.Value;
          break;
        }
    out.push_back({prefix + local, std::move(value)});
  };
  for (const TPropInfo* p : obj->ClassType().Properties()) {
    if (!p->IsStored(obj)) continue;
    const TTypeInfo& t = *p->PropType;
    // Built only for what is written.
    auto name = [&] { return prefix + p->Name; };
    // The property's entry, its value filled in place: a value is large, and most writes are
    // of a control's many small properties.
    auto add = [&]() -> TDfmValue& {
      TDfmProperty& entry = out.emplace_back();
      entry.Name = name();
      return entry.Value;
    };
    switch (t.Kind) {
      case TTypeKind::Integer:
      case TTypeKind::Enumeration:
      case TTypeKind::Boolean:
      case TTypeKind::Set: {
        if (!p->SetOrd) break;
        int64_t v = p->GetOrd(obj);
        if (p->Default && *p->Default == v) break;
        TDfmValue& value = add();
        if (t.Kind == TTypeKind::Set) {
          value.kind = TDfmValue::vaSet;
          for (std::size_t i = 0; t.ElementType && i < t.ElementType->Names.size(); ++i)
            if (v & (int64_t(1) << i)) value.Members.push_back(t.ElementType->Names[i]);
        } else if (t.Kind == TTypeKind::Integer) {
          AnsiString ident;
          if (t.IntToIdent && t.IntToIdent(v, ident)) {
            value.kind = TDfmValue::vaIdent;
            value.Text = std::move(ident);
          } else {
            value.kind = TDfmValue::vaInteger;
            value.IntValue = v;
          }
        } else {
          value.kind = TDfmValue::vaIdent;
          value.Text = OrdinalToText(t, v);
        }
        break;
      }
      case TTypeKind::String: {
        if (!p->SetStr) break;
        AnsiString s = p->GetStr(obj);
        if (s.empty() && !(p->EmptyStored && p->EmptyStored(obj))) break;
        TDfmValue& value = add();
        value.kind = TDfmValue::vaString;
        value.Text = std::move(s);
        // As emit does: the wide text it was read from, while the property holds its image.
        if (extras)
          for (const TDfmProperty& kept : extras->WideValues)
            if (rtl::SameText(kept.Name, p->Name) && SameImage(kept.Value, value)) {
              value = kept.Value;
              break;
            }
        break;
      }
      case TTypeKind::Float: {
        if (!p->SetFloat) break;
        double d = p->GetFloat(obj);
        if (d == 0) break;
        TDfmValue& value = add();
        value.kind = TDfmValue::vaFloat;
        value.FloatValue = d;
        // The spelling it was read with, while the value is the same.
        if (extras)
          for (const TDfmProperty& kept : extras->WideValues)
            if (rtl::SameText(kept.Name, p->Name) && kept.Value.kind == TDfmValue::vaFloat && kept.Value.FloatValue == d) {
              value = kept.Value;
              break;
            }
        break;
      }
      case TTypeKind::Class: {
        TObject* sub = p->GetObj(obj);
        if (!sub) break;
        auto* c = dynamic_cast<const TComponent*>(sub);
        // A component the object owns without a name is part of it (a labelled edit's label):
        // its properties are written as the object's own, nested.
        if (c && c->Owner() == dynamic_cast<const TComponent*>(obj) && c->Name().empty()) c = nullptr;
        if (c) {
          if (!p->SetObj || c->Name().empty()) break;
          AnsiString ref =
              c == root || c->Owner() == root || !c->Owner() ? c->Name() : c->Owner()->Name() + "." + c->Name();
          TDfmValue& value = add();
          value.kind = TDfmValue::vaIdent;
          value.Text = std::move(ref);
        } else if (auto* coll = dynamic_cast<const TCollection*>(sub)) {
          // An empty collection is written too (`<>`): a stored collection says what it holds.
          std::vector<TDfmItem> items;
          for (int i = 0; i < coll->Count(); ++i) {
            TDfmItem item;
            WriteProperties(coll->Items(i), "", item.Properties, root);
            items.push_back(std::move(item));
          }
          out.push_back({name(), TDfmValue::Collection(std::move(items))});
        } else {
          WriteProperties(sub, name() + ".", out, root);
        }
        break;
      }
      case TTypeKind::Method: {
        TMethodRef m = p->GetMethod(obj);
        if (m.Assigned && !m.Name.empty() && p->SetMethod) {
          TDfmValue& value = add();
          value.kind = TDfmValue::vaIdent;
          value.Text = std::move(m.Name);
        }
        break;
      }
    }
  }
  if (auto* persistent = dynamic_cast<const TPersistent*>(obj)) {
    CollectingFiler filer = CollectingFiler::ForWriting();
    const_cast<TPersistent*>(persistent)->DefineProperties(filer);
    for (const DefinedProperty& d : filer.list)
      if (d.HasData) emit(d.Name, d.Write());
  }
  if (extras)
    for (const TDfmProperty& p : extras->Unknown) out.push_back({prefix + p.Name, p.Value});
}

// A component's node without its children: header and properties.
TDfmObject WriteObjectHead(const TComponent* c, const TComponent* root) {
  TDfmObject node;
  node.Name = c->Name();
  node.ClassName = c->StreamedClassName();
  if (const TStreamedExtras* extras = c->StreamedExtras()) {
    node.flavor = extras->Flavor;
    node.Index = extras->Index;
  }
  // Room for what a control usually writes, so that the list seldom moves while it grows. (A
  // list shared between calls would not do: a defined property may write a component itself.)
  node.Properties.reserve(16);
  WriteProperties(c, "", node.Properties, root);
  return node;
}

// Calls `write` with each child that a component's node holds, in file order.
template <class Write>
void ForEachWrittenChild(const TComponent* c, const TComponent* root, Write write) {
  auto written = [](const TComponent* child) {
    const TStreamedExtras* e = child->StreamedExtras();
    return !e || !e->FromAncestor;
  };
  c->GetChildren(
      [&](TComponent* child) {
        if (written(child)) write(child);
      },
      const_cast<TComponent*>(root));
  if (const TStreamedExtras* extras = c->StreamedExtras())
    for (const TComponent* child : extras->StandInChildren)
      if (child->Owner() == root && written(child)) write(child);
}

TDfmObject WriteObject(const TComponent* c, const TComponent* root) {
  TDfmObject node = WriteObjectHead(c, root);
  ForEachWrittenChild(c, root, [&](const TComponent* child) { node.Children.push_back(WriteObject(child, root)); });
  return node;
}

// The same text as PrintObject(WriteObject(c)), printed one component at a time: the whole
// tree is never built, so only one component's properties are alive at once.
void PrintComponent(const TComponent* c, const TComponent* root, int indent, AnsiString& out) {
  PrintObjectHead(WriteObjectHead(c, root), indent, out);
  ForEachWrittenChild(c, root, [&](const TComponent* child) { PrintComponent(child, root, indent + 2, out); });
  PrintObjectEnd(indent, out);
}

}  // namespace

void ReadComponent(TComponent* root, const TDfmObject& tree, const TReadOptions& options) {
  Reader(root, options).ReadRoot(tree);
}

std::unique_ptr<TComponent> LoadComponent(const TDfmObject& tree, const TReadOptions& options) {
  const TClassInfo* cls = GetClass(tree.ClassName);
  bool standIn = false;
  if (!cls && options.DesignRootClass) {
    cls = options.DesignRootClass;
    standIn = true;
  }
  if (!cls) throw EReadError(ClassNotFound(tree.ClassName), tree.Line, tree.Column);
  if (!cls->InheritsFrom(TComponent::ClassInfo()) || !cls->CreateComponent)
    throw EReadError(Format("%s is not a component class", tree.ClassName), tree.Line, tree.Column);
  std::unique_ptr<TComponent> root(static_cast<TComponent*>(cls->CreateComponent(nullptr)));
  if (standIn) root->SetDesignClassName(tree.ClassName);
  ReadComponent(root.get(), tree, options);
  return root;
}

std::unique_ptr<TComponent> LoadComponent(std::string_view text, const TReadOptions& options) {
  return LoadComponent(ParseDfm(text), options);
}

TDfmObject WriteComponentTree(const TComponent* root) {
  return WriteObject(root, root);
}

AnsiString WriteComponent(const TComponent* root) {
  AnsiString out;
  PrintComponent(root, root, 0, out);
  return out;
}

void SetPropertyValue(TObject* instance, TComponent* root, const AnsiString& path, const TDfmValue& value) {
  TReadOptions options;
  Reader reader(root, options);
  reader.ReadProperty(instance, path, value, "", value.Line, value.Column);
}

}  // namespace classes
