// Conversions between Windows-1252, UTF-8 and UTF-16.
#include "rtl/AnsiString.h"

namespace rtl {

namespace {
// Converts text in a single pass, character by character, with the code point as the common form
// between encodings. UTF-8 output goes through one encoder that checks nothing, so callers hand it
// code points from the code page table or ones already cleared of lone surrogates. Bad input
// doesn't stop a conversion: a replacement is written, '?' on the code page side and U+FFFD on the
// Unicode side, and reading goes on. The strict UTF-8 check doubles as the validator for the
// conversion to UTF-16.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}
}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  // A lower bound: bytes from 0x80 up grow, as the euro sign 0x80 becomes the three bytes E2 82
  // AC.
  out.reserve(ansi.size());
  for (unsigned char c : ansi) AppendUtf8(out, AnsiCharToCodePoint(c));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view s) {
  AnsiString out;
  Utf8ToAnsi(s, out);
  return out;
}

void Utf8ToAnsi(std::string_view s, AnsiString& out) {
  out.clear();
  // Enough for any input, because each character or malformed byte yields a single byte.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t ascii = i;  // runs of plain ASCII are copied as they are
    while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
    if (ascii > i) {
      out.append(s.data() + i, ascii - i);
      i = ascii;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow, or -1 if it can't start a character.
    // E2 82 AC gives 2 and the bits 0x2; the loop makes 0x82 and then 0x20AC, which is byte 0x80
    // in the code page.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The last continuation byte must lie inside the text, so a sequence cut off at the end isn't
    // read past it.
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {  // one '?' per malformed byte, then resynchronise
      out.push_back('?');
      // Moving on by one byte keeps what follows a broken lead: C3 41 gives "?A".
      ++i;
      continue;
    }
    // The whole sequence is consumed before the lookup, so a well-formed character that the code
    // page lacks costs one '?', not one per byte.
    i += extra + 1;
    int b = CodePointToAnsiChar(cp);
    out.push_back(b < 0 ? '?' : char(b));
  }
}

WideString AnsiToWide(std::string_view ansi) {
  WideString out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) out.push_back(char16_t(AnsiCharToCodePoint(c)));
  return out;
}

AnsiString WideToAnsi(std::u16string_view w) {
  AnsiString out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char16_t u = w[i];
    // D83D DE00 is one character and gives one '?', because the index also steps over the low
    // half.
    if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate pair is a character outside the code page; a lone half is malformed.
      if (u < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
      out.push_back('?');
      continue;
    }
    int b = CodePointToAnsiChar(u);
    out.push_back(b < 0 ? '?' : char(b));
  }
  return out;
}

std::size_t FindInvalidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // Written as a subtraction because i is below the size here; it asks for more than `extra`
    // bytes from i on.
    if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return i;
    // Keeps the lead byte's payload: mask 0x1F, 0x0F or 0x07 for one, two or three continuation
    // bytes.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs each length, indexed by `extra`. C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return std::string_view::npos;
}

WideString Utf8ToWide(std::string_view s) {
  WideString out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // At most one character's bytes, so that an error further on doesn't condemn this one.
    std::string_view rest = s.substr(i, 4);
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || rest.size() <= static_cast<std::size_t>(extra) ||
        FindInvalidUtf8(rest.substr(0, static_cast<std::size_t>(extra) + 1)) != std::string_view::npos) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // No checks needed: the sequence has just passed FindInvalidUtf8.
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string WideToUtf8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t u = w[i];
    // A high half counts as a pair only if a low half follows; the extra increment consumes that
    // second unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;  // a lone half of a pair
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::u32string AnsiToCodePoints(std::string_view ansi) {
  std::u32string out;
  out.reserve(ansi.size());
  // One code point per byte, so positions in the result match those in the ANSI text.
  for (unsigned char c : ansi) out.push_back(AnsiCharToCodePoint(c));
  return out;
}

}  // namespace rtl
