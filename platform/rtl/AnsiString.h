// The system's own strings: AnsiString holds single-byte Windows-1252 text, WideString holds
// UTF-16. Text is converted only at the edges (file names and terminal output are UTF-8, BSTRs
// are UTF-16, fonts want code points). A character that Windows-1252 cannot hold becomes '?'.
//
// Source files are UTF-8, so a literal with non-ASCII characters is written with the _ansi
// suffix, which converts it at compile time: "Funciones estadísticas"_ansi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

using AnsiString = std::string;
using WideString = std::u16string;

namespace detail {
// Code points of the bytes 0x80..0x9F; the five unassigned bytes map to the C1 control with
// the same number, as the platform's own conversion does, so the mapping is one to one.
inline constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace detail

// The code point of one Windows-1252 byte.
constexpr char32_t AnsiCharToCodePoint(unsigned char c) {
  return (c >= 0x80 && c < 0xA0) ? detail::kCp1252High[c - 0x80] : char32_t(c);
}

// The Windows-1252 byte of a code point, or -1 when the code page has no such character.
constexpr int CodePointToAnsiChar(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (detail::kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

std::string AnsiToUtf8(std::string_view ansi);
// Malformed UTF-8 bytes and characters outside the code page become '?'.
AnsiString Utf8ToAnsi(std::string_view utf8);
// The same into `out`, reusing its storage (`utf8` must not view `out`).
void Utf8ToAnsi(std::string_view utf8, AnsiString& out);
WideString AnsiToWide(std::string_view ansi);
// Unpaired surrogates and characters outside the code page become '?'.
AnsiString WideToAnsi(std::u16string_view wide);
std::u32string AnsiToCodePoints(std::string_view ansi);

// UTF-8 text as the standard defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF. The offset of the first byte that breaks it, or npos when the text is valid.
std::size_t FindInvalidUtf8(std::string_view utf8);
// UTF-8 ↔ UTF-16 without the code page, for text that is not the system's own (file names,
// registry text). Malformed input becomes U+FFFD.
WideString Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct AnsiLiteral {
  char bytes[N]{};
  std::size_t size = 0;
};

// Compile-time UTF-8 → Windows-1252. A character the code page lacks is a compile error:
// the "throw" makes the call a non-constant expression.
template <std::size_t N>
consteval AnsiLiteral<N> ToAnsiLiteral(const Utf8Literal<N>& in) {
  AnsiLiteral<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned char c = static_cast<unsigned char>(in.bytes[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else
      throw "malformed UTF-8 in an _ansi literal";
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in.bytes[i + k]) & 0x3F);
    i += extra + 1;
    int b = CodePointToAnsiChar(cp);
    if (b < 0) throw "character not in Windows-1252 in an _ansi literal";
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}

template <Utf8Literal L>
inline constexpr auto kAnsiLiteral = ToAnsiLiteral(L);
}  // namespace detail

namespace literals {
// "Número"_ansi: the Windows-1252 bytes of a UTF-8 source literal, converted at compile time.
template <detail::Utf8Literal L>
AnsiString operator""_ansi() {
  return AnsiString(detail::kAnsiLiteral<L>.bytes, detail::kAnsiLiteral<L>.size);
}
}  // namespace literals

}  // namespace rtl
