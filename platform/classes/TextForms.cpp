// The text form of form files: the tokenizer and parser that turn a file's text into the parsed
// tree (TDfmObject, TDfmProperty, TDfmValue), and the printer that writes a tree back as text
// (quoting and #n escapes, integers, floats, sets, lists, collections and binary data). It knows
// nothing of components: Streaming.cpp maps the tree onto published properties, BinaryForms.cpp
// reads the binary form of the same tree.
#include "classes/TextForms.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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
    throw rtl::Exception(
        Format("%d is not within the valid range of %d..%d", IntValue, int64_t(INT32_MIN), int64_t(INT32_MAX)));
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
      if (IsKeyword(w, "end") || IsKeyword(w, "object") || IsKeyword(w, "inherited") || IsKeyword(w, "inline")) break;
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
        if (std::isfinite(x) && std::fabs(x) <= std::numeric_limits<double>::max())
          out.FloatValue = static_cast<double>(x);
      }
      // Newer designers spell floats out in full (44967.000000000000000000): such a spelling is
      // kept, to be written back while the value is the same.
      // (Only a spelling that reads as a number where a value starts: `+.5` loses its sign here,
      // and `.5` would not.)
      bool readable = num[0] == '-' || (num[0] >= '0' && num[0] <= '9');
      if (AnsiString shortest = FloatText(out); readable && num != shortest) out.Text = AnsiString(num);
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
    QuoteUnits(
        v.Wide, [](char16_t u) { return static_cast<uint32_t>(u); }, out);
  else
    QuoteUnits(
        v.Text, [](char ch) { return static_cast<uint32_t>(rtl::AnsiCharToCodePoint(static_cast<unsigned char>(ch))); },
        out);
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
}  // namespace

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

namespace {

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

}  // namespace classes
