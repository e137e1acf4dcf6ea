// Code-page conversions and the compile-time literal helper.
#include <gtest/gtest.h>

#include "rtl/AnsiString.h"

using namespace rtl;
using namespace rtl::literals;

TEST(AnsiString, ConvertsEveryByteBothWays) {
  for (int b = 0; b < 256; ++b) {
    AnsiString one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << b;
    EXPECT_EQ(WideToAnsi(AnsiToWide(one)), one) << b;
  }
}

TEST(AnsiString, MapsTheHighRangeAndReplacesWhatTheCodePageLacks) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80"},   // euro sign
      {"\xC3\xB1", "\xF1"},       // ñ
      {"\xC5\x93", "\x9C"},       // œ
      {"\xE4\xB8\xAD", "?"},      // a CJK character
      {"\xF0\x9F\x98\x80", "?"},  // outside the BMP
      {"a\xFFz", "a?z"},          // malformed byte
      {"\xC3", "?"},              // truncated sequence
      {"\xC2\x85", "?"},          // a C1 control, which the code page lacks
      {"\xC2\xA0\xC3\xBFz", "\xA0\xFFz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    AnsiString reused = "what the buffer held before";
    Utf8ToAnsi(c.utf8, reused);
    EXPECT_EQ(reused, c.ansi) << c.utf8;
  }
  EXPECT_EQ(WideToAnsi(u"\xD83D\xDE00x"), "?x");
  EXPECT_EQ(WideToAnsi(u"\xDC00"), "?");
}

TEST(AnsiString, LiteralHelperConvertsAtCompileTime) {
  EXPECT_EQ("Funciones estadísticas"_ansi, "Funciones estad\xEDsticas");
  EXPECT_EQ("€ñ"_ansi, "\x80\xF1");
  EXPECT_EQ(""_ansi, "");
}
