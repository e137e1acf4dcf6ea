// Number formatting, Format and the exception texts of the run time.
#include <gtest/gtest.h>

#include "rtl/SysUtils.h"

using namespace rtl;

TEST(Format, Directives) {
  EXPECT_EQ(Format("Se han realizado %d llamadas", 7), "Se han realizado 7 llamadas");
  EXPECT_EQ(Format("Parameter '%s' not found", "ID"), "Parameter 'ID' not found");
  // The width pads with blanks, on the right when a minus precedes it, while the precision pads a
  // number with zeros: 7 under %.3d is 007.
  EXPECT_EQ(Format("[%5d|%-5d|%.3d]", 42, 42, 7), "[   42|42   |007]");
  EXPECT_EQ(Format("%x %u %%", 255, 3u), "FF 3 %");
  // The double nearest to 1.005 lies just below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(Format("%.2f %n", 1.005, 1234567.0), "1.00 1,234,567.00");
  // A number before the colon picks the argument, counting from 0.
  EXPECT_EQ(Format("%1:s %0:s", "a", "b"), "b a");
  // The star takes the width from the arguments: 4 is the width and 1 the value, which gives three
  // blanks and the digit.
  EXPECT_EQ(Format("%*d", 4, 1), "   1");
}

TEST(Format, MismatchRaisesConvertError) {
  // Three ways to fail: an argument of the wrong type, too few arguments and an unknown directive.
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  EXPECT_THROW(Format("%s %s", "one"), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(Integers, ToAndFromText) {
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToHex(0xBEEF, 8), "0000BEEF");
  // Blanks around the number are accepted and $ marks hexadecimal. 2147483648 is one above the
  // int32_t maximum and is refused, not wrapped to a negative number.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},         {"  -7 ", true, -7}, {"$FF", true, 255}, {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"", false, 0},      {"12a", false, 0},  {"-", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // After a failed conversion only the result flag is checked, so the test promises nothing
    // about v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    EXPECT_STREQ(e.ClassName(), "EConvertError");
  }
}

TEST(Exceptions, AssertionTextNamesUnitAndLine) {
  try {
    // An empty message falls back to "Assertion failed", to which the unit and line are added.
    AssertFailed("", "TallyHost_TLB", 214);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Assertion failed (TallyHost_TLB, line 214)");
  }
}

TEST(Exceptions, WhatIsUtf8OfTheMessage) {
  // The message is held in the single-byte code page, and what() converts it: the byte ED becomes
  // C3 AD.
  Exception e("Se ha producido un error en la l\xEDnea");
  EXPECT_STREQ(e.what(), "Se ha producido un error en la l\xC3\xADnea");
}

TEST(Strings, CaseAndTrim) {
  // AnsiUpperCase also maps letters above ASCII, even FF to 9F, whereas UpperCase leaves F1 as it
  // is.
  EXPECT_EQ(AnsiUpperCase("\xF1und\xFF"), "\xD1UND\x9F");
  EXPECT_EQ(UpperCase("\xF1und"), "\xF1UND");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_TRUE(SameText("TOdometro", "todometro"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_TRUE(IsValidIdent("_Odometro1"));
  EXPECT_FALSE(IsValidIdent("1abc"));
}

TEST(Strings, SameTextFoldsAsciiLettersOnly) {
  EXPECT_TRUE(SameText("Button", "BUTTON"));
  EXPECT_FALSE(SameText("\xC9T\xC9", "\xE9t\xE9"));  // no locale makes these one name
  EXPECT_FALSE(SameText("[", "{"));                  // 0x5B and 0x7B differ by the case bit
}

TEST(Strings, PercentDecode) {
  using namespace std::string_view_literals;
  struct Case {
    // A view carries its length, so the expected result of %00, a single zero byte, isn't cut to
    // nothing as a C string would be.
    std::string_view in;
    bool plusIsBlank;
    std::string_view out;  // what was decoded, up to a bad escape
    std::size_t bad;
  };
  constexpr std::size_t ok = std::string_view::npos;
  // On failure the result is the offset of the percent sign that starts the bad escape: "ab%4"
  // gives 2. In "a+b%2B" with plusIsBlank the bare plus turns into a blank but the encoded one
  // stays a plus.
  const Case cases[] = {
      {"/a%20b", false, "/a b", ok},
      {"%41%62%7e%7E", false, "Ab~~", ok},
      {"a+b", false, "a+b", ok},
      {"a+b%2B", true, "a b+", ok},
      {"%00", false, "\0"sv, ok},
      {"ab%", false, "ab", 2},
      {"ab%4", false, "ab", 2},
      {"x%G1", false, "x", 1},
      {"", true, "", ok},
  };
  for (const Case& c : cases) {
    // The old content shows that the output is replaced, even when the input is empty.
    AnsiString out = "left over";
    EXPECT_EQ(PercentDecode(c.in, out, c.plusIsBlank), c.bad) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}
