// Exceptions, number formatting and Format.
#include "rtl/SysUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rtl {

// Implements the text side of exceptions, number conversion, the Format engine and helpers for
// Windows-1252 strings. An exception stores its message in both encodings, so what() only hands
// out a finished string. Integer parsing goes through ParseInt64, to which the callers add the
// 32-bit range and the raising of errors. Format wraps its arguments as variants and passes them
// to FormatV, which also builds the texts of the conversion errors raised here. The case and
// comparison helpers work on byte values and do not consult the host's locale.
Exception::Exception(AnsiString message) : message_(std::move(message)), utf8_(AnsiToUtf8(message_)) {}
Exception::~Exception() = default;

void Exception::SetMessage(AnsiString message) {
  // Both copies must change together, or Message() and what() would disagree.
  message_ = std::move(message);
  utf8_ = AnsiToUtf8(message_);
}

AnsiString ExceptionMessage(const std::exception& e) {
  // Our text is already Windows-1252; sending it through Utf8ToAnsi would convert it twice.
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->Message();
  return Utf8ToAnsi(e.what());
}

std::string DescribeException(const std::exception& e) {
  const auto* ours = dynamic_cast<const Exception*>(&e);
  std::string text = e.what();
  if (ours && std::string_view(ours->ClassName()) != "Exception") text += std::string(" (") + ours->ClassName() + ")";
  return text;
}

void Abort() {
  throw EAbort("Operation aborted");
}

void AssertFailed(const AnsiString& message, const char* unit, int line) {
  throw EAssertionFailed(
      Format("%s (%s, line %d)", message.empty() ? AnsiString("Assertion failed") : message, unit, line));
}

AnsiString IntToStr(int64_t value) {
  return std::to_string(value);
}

AnsiString IntToHex(uint64_t value, int digits) {
  char buf[32];
  // The width is clamped to 0..16, enough for 64 bits and well within buf. It is a minimum: 255
  // with 4 digits gives "00FF", 4096 with 2 gives "1000".
  std::snprintf(buf, sizeof buf, "%0*llX",
                digits < 0    ? 0
                : digits > 16 ? 16
                              : digits,
                static_cast<unsigned long long>(value));
  return buf;
}

namespace {
// Accepts blanks, a sign, then an optional $ or 0x prefix, so "-$10" is -16. Tabs are not skipped.
// On failure out is left as it was.
bool ParseInt64(const AnsiString& text, int64_t& out) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool neg = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects text with no digits left, such as "", "-" or "$".
  if (i >= n) return false;
  unsigned long long v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    // The 99 given to other characters exceeds either base, and 'a' as 10 fails in decimal, so one
    // test covers both.
    if (d >= base) return false;
    // Tests before multiplying, as unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161, a further 5 just fits and a 6 is refused.
    if (v > (~0ULL - d) / base) return false;
    v = v * base + d;
  }
  // Decimal text must fit the signed range, with one more value on the negative side. Hexadecimal
  // may fill all 64 bits, so "$FFFFFFFFFFFFFFFF" gives -1.
  if (base == 10 && v > (neg ? 9223372036854775808ULL : 9223372036854775807ULL)) return false;
  // Negating in unsigned arithmetic lets the lowest int64_t through without signed overflow.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}
}  // namespace

int64_t StrToInt64(const AnsiString& text) {
  int64_t v;
  if (!ParseInt64(text, v)) throw EConvertError(Format("'%s' is not a valid integer value", text));
  return v;
}

bool TryStrToInt(const AnsiString& text, int32_t& value) {
  int64_t v;
  // The check is on the 64-bit value, so "$FFFFFFFF" is 4294967295 here and is refused, not read
  // as -1.
  if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const AnsiString& text) {
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError(Format("'%s' is not a valid integer value", text));
  return v;
}

int32_t StrToIntDef(const AnsiString& text, int32_t fallback) {
  int32_t v;
  return TryStrToInt(text, v) ? v : fallback;
}

AnsiString FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // Fifteen digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. Values from 1E+15 upward
  // switch to exponent form.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  return buf;
}

// ---- Format ----------------------------------------------------------------------------

namespace {
[[noreturn]] void BadFormat(std::string_view format) {
  // This format is itself valid and gets a string, so the nested call cannot end up here again.
  throw EConvertError(Format("Format '%s' invalid or incompatible with argument", AnsiString(format)));
}

AnsiString Pad(AnsiString s, int width, bool left) {
  if (width > 0 && static_cast<int>(s.size()) < width)
    s = left ? s + AnsiString(width - s.size(), ' ') : AnsiString(width - s.size(), ' ') + s;
  return s;
}

AnsiString ThousandSeparated(AnsiString digits) {
  std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  std::size_t dot = digits.find('.');
  if (dot == AnsiString::npos) dot = digits.size();
  // Works from the right so that positions still to come stay valid: "-1234567.89" gets commas at
  // 5 and then 2, giving "-1,234,567.89". Stopping above start avoids a comma directly after the
  // sign in "-123".
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(dot) - 3; i > static_cast<std::ptrdiff_t>(start); i -= 3)
    digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}
}  // namespace

AnsiString FormatV(std::string_view format, const std::vector<FormatArg>& args) {
  AnsiString out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (++i >= format.size()) BadFormat(format);
    if (format[i] == '%') {
      out.push_back('%');
      continue;
    }
    // Reads digits, or for '*' takes the next argument, which must be a signed integer and comes
    // before the value: "%*d" with 5 and 42 pads 42 to five places. Without either, v becomes 0.
    auto number = [&](int& v) {
      bool any = false;
      v = 0;
      if (i < format.size() && format[i] == '*') {
        if (next >= args.size() || !std::holds_alternative<int64_t>(args[next])) BadFormat(format);
        v = static_cast<int>(std::get<int64_t>(args[next++]));
        ++i;
        return true;
      }
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        v = v * 10 + (format[i++] - '0');
        any = true;
      }
      return any;
    };
    // Digits may be an index or a width, and only a following colon tells. Looking ahead without
    // moving i lets "%10s" be read again as a width.
    std::size_t digitsEnd = i;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      int n = 0;
      number(n);
      // The index also moves the cursor for later directives: after "%0:s", a plain "%s" takes
      // argument 1.
      next = static_cast<std::size_t>(n);
      ++i;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0, prec = -1;
    number(width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot without digits sets the precision to 0, unlike no dot at all, which leaves -1 and
      // selects the type's default.
      number(prec);
    }
    // Checked after index and '*' have moved the cursor, so an index past the end is caught here
    // too.
    if (i >= format.size() || next >= args.size()) BadFormat(format);
    const FormatArg& a = args[next++];
    // Setting this bit folds ASCII letters to lower case, so 'D' and 'd' are the same directive.
    char type = static_cast<char>(format[i] | 0x20);
    char buf[128];
    AnsiString piece;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        // Both views hold the same 64 bits, so -1 under 'u' prints as 18446744073709551615.
        // Precision is the minimum number of digits; the default of 1 keeps zero from printing as
        // nothing.
        unsigned long long u;
        long long s;
        if (auto* p = std::get_if<int64_t>(&a)) {
          s = *p;
          u = static_cast<unsigned long long>(*p);
        } else if (auto* q = std::get_if<uint64_t>(&a)) {
          s = static_cast<long long>(*q);
          u = *q;
        } else
          BadFormat(format);
        if (type == 'd')
          std::snprintf(buf, sizeof buf, "%.*lld", prec < 0 ? 1 : prec, s);
        else if (type == 'u')
          std::snprintf(buf, sizeof buf, "%.*llu", prec < 0 ? 1 : prec, u);
        else
          std::snprintf(buf, sizeof buf, "%.*llX", prec < 0 ? 1 : prec, u);
        piece = buf;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        // A signed integer is accepted and widened to double; an unsigned one raises the format
        // error.
        double v;
        if (auto* p = std::get_if<double>(&a))
          v = *p;
        else if (auto* q = std::get_if<int64_t>(&a))
          v = static_cast<double>(*q);
        else
          BadFormat(format);
        if (type == 'e')
          std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 14 : prec, v);
        else if (type == 'g')
          std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : prec, v);
        else
          std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : prec, v);
        piece = buf;
        // Separators go in before padding, so the width counts them: "%10n" of 1234.5 is
        // "1,234.50" with two leading blanks.
        if (type == 'n' || type == 'm') piece = ThousandSeparated(piece);
        break;
      }
      case 's': {
        auto* p = std::get_if<AnsiString>(&a);
        if (!p) BadFormat(format);
        // Precision is a maximum here, counted in bytes, which are whole characters in
        // Windows-1252.
        piece = prec >= 0 && static_cast<std::size_t>(prec) < p->size() ? p->substr(0, prec) : *p;
        break;
      }
      case 'p': {
        auto* p = std::get_if<const void*>(&a);
        if (!p) BadFormat(format);
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(*p)));
        piece = buf;
        break;
      }
      default:
        BadFormat(format);
    }
    out += Pad(std::move(piece), width, left);
  }
  return out;
}

// ---- strings ---------------------------------------------------------------------------

AnsiString UpperCase(std::string_view s) {
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

AnsiString LowerCase(std::string_view s) {
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

AnsiString AnsiUpperCase(std::string_view s) {
  AnsiString r(s);
  for (char& ch : r) {
    // Where char is signed, bytes from 0x80 up are negative and would miss the ranges below.
    unsigned char c = static_cast<unsigned char>(ch);
    // Accented letters lie 32 above their capitals. 0xF7 is the division sign and is left alone,
    // as is 0xDF, which has no capital in this code page.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      ch = static_cast<char>(c - 32);
    else if (c == 0x9A || c == 0x9C || c == 0x9E)
      ch = static_cast<char>(c - 16);
    else if (c == 0xFF)
      ch = static_cast<char>(0x9F);
  }
  return r;
}

AnsiString AnsiLowerCase(std::string_view s) {
  AnsiString r(s);
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Mirrors AnsiUpperCase; 0xD7 is the multiplication sign and has no lower case.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      ch = static_cast<char>(c + 32);
    else if (c == 0x8A || c == 0x8C || c == 0x8E)
      ch = static_cast<char>(c + 16);
    else if (c == 0x9F)
      ch = static_cast<char>(0xFF);
  }
  return r;
}

namespace {
bool IsTrimmed(char c) {
  // Without the cast, accented letters would be negative where char is signed, and would be
  // trimmed as blanks.
  return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

AnsiString TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsTrimmed(s[i])) ++i;
  return AnsiString(s.substr(i));
}

AnsiString TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsTrimmed(s[n - 1])) --n;
  return AnsiString(s.substr(0, n));
}

AnsiString Trim(std::string_view s) {
  return TrimLeft(TrimRight(s));
}

// Letters are folded to upper case, so '_' sorts after them. Accented letters compare by byte and
// keep their case difference. When one text begins the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

AnsiString QuotedStr(std::string_view s) {
  AnsiString r = "'";
  for (char c : s) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  r.push_back('\'');
  return r;
}

namespace {
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::size_t PercentDecode(std::string_view text, AnsiString& out, bool plusIsBlank) {
  // out is emptied before text is read, so text must not be a view into out.
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape cut off by the end of the text counts as invalid: "a%4" returns 1 with out
      // holding "a".
      int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return i;
      // "%41" gives 4 * 16 + 1 = 65, 'A'. A '+' written as "%2B" stays a plus even with
      // plusIsBlank, since only literal ones reach the other branch.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(plusIsBlank && c == '+' ? ' ' : c);
    }
  }
  return std::string_view::npos;
}

bool IsValidIdent(std::string_view s) {
  if (s.empty()) return false;
  // Only ASCII letters and '_' count, so accented and dotted names are refused; digits are allowed
  // after the first character.
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace rtl
