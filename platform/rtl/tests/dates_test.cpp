// Date arithmetic, locale formats turned into patterns, and FormatDateTime.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

using namespace rtl;

TEST(Dates, EncodeDecodeAgreeWithThePlatformEpoch) {
  // Dates count whole days from 30 December 1899, so that day is 0 and 1 January 2000 is 36526.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  int y, m, d;
  // Adding 1 moves one day on, and 2026 is no leap year, so 28 February is followed by 1 March.
  // Packing the parts as 20260301 lets one comparison check all three.
  DecodeDate(EncodeDate(2026, 2, 28) + 1, y, m, d);
  EXPECT_EQ((y * 100 + m) * 100 + d, 20260301);
  // Days of the week count from Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 21)), 2);  // a Monday
  EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
  int h, mi, s, ms;
  DecodeTime(EncodeTime(13, 5, 9, 250), h, mi, s, ms);
  EXPECT_EQ(((h * 100 + mi) * 100 + s) * 1000 + ms, 130509250);
}

TEST(Dates, StrftimeFormatsBecomePatterns) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%m/%d/%y", "MM/dd/yy"},    {"%d.%m.%Y", "dd.MM.yyyy"}, {"%H:%M:%S", "HH:mm:ss"}, {"%I:%M:%S %p", "hh:mm:ss tt"},
      {"%e de %B", "d' de 'MMMM"}, {"%T", "HH:mm:ss"},         {"%F", "yyyy-MM-dd"},
  };
  // Literal words come out quoted, since the d of a bare "de" would read as a day field;
  // separators and the blank before %p stay unquoted.
  for (const Case& c : cases) EXPECT_EQ(PatternFromStrftime(c.in), c.out) << c.in;
}

TEST(Dates, FormatDateTimePatterns) {
  TFormatSettings fs;
  fs.TimeAMString = "a.m.";
  fs.TimePMString = "p.m.";
  // Both name tables start at 0: index 11 is December, and index 1 is Monday, with Sunday at 0.
  fs.LongMonthNames[11] = "diciembre";
  fs.ShortDayNames[1] = "lun";
  // The date is the whole part and the time a fraction of a day, so the sum holds both.
  TDateTime t = EncodeDate(2026, 12, 7) + EncodeTime(15, 4, 5, 0);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd/MM/yyyy", "07/12/2026"},      {"d/M/yy", "7/12/26"}, {"H:mm:ss", "15:04:05"}, {"hh:mm tt", "03:04 p.m."},
      {"d 'de' MMMM", "7 de diciembre"}, {"ddd", "lun"},        {"'it''s'", "it's"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t, fs), c.text) << c.pattern;
}

// Without regional settings (the C locale) dates are day first with four-digit years, not the C
// locale's accidental month-first, two-digit form.
TEST(Dates, TheCLocaleShowsTheSystemsDefaultFormats) {
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    setenv("LC_ALL", locale, 1);
    // The environment takes effect on a reload, so each setenv or unsetenv here is followed by
    // one.
    ReloadFormatSettings();
    EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 21)), "21/12/2026") << locale;
    EXPECT_EQ(TimeToStr(EncodeTime(7, 8, 9, 0)), "7:08:09") << locale;
  }
  unsetenv("LC_ALL");
  ReloadFormatSettings();
}

TEST(Dates, EnvironmentOverridesTheLocale) {
  setenv("KW_SHORT_DATE_FORMAT", "dd-MM-yyyy", 1);
  setenv("KW_LONG_TIME_FORMAT", "H.mm.ss", 1);
  ReloadFormatSettings();
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 9)), "09-03-2024");
  EXPECT_EQ(TimeToStr(EncodeTime(7, 8, 9, 0)), "7.08.09");
  // The separators follow the overriding patterns: '-' comes from dd-MM-yyyy and '.' from H.mm.ss.
  EXPECT_EQ(FormatSettings().DateSeparator, '-');
  EXPECT_EQ(FormatSettings().TimeSeparator, '.');
  unsetenv("KW_SHORT_DATE_FORMAT");
  unsetenv("KW_LONG_TIME_FORMAT");
  ReloadFormatSettings();
  EXPECT_FALSE(FormatSettings().ShortDateFormat.empty());
}
