// Dates, times and the regional settings used to show them. TDateTime counts days since
// 1899-12-30 with the time of day as the fraction, as the platform does. The regional short
// date and long time formats come from the process locale (LC_TIME) unless
// KW_SHORT_DATE_FORMAT / KW_LONG_TIME_FORMAT give a pattern.
//
// Patterns: d dd ddd dddd (day, names), M MM MMM MMMM (month, names), yy yyyy, H HH (24 h),
// h hh (12 h), m mm, s ss, tt (AM/PM designator), 'quoted text'; anything else is literal.
#pragma once

#include <string_view>

#include "rtl/AnsiString.h"

namespace rtl {

using TDateTime = double;

struct TFormatSettings {
  AnsiString ShortDateFormat;  // "dd/MM/yyyy"
  AnsiString LongTimeFormat;   // "H:mm:ss"
  char DateSeparator = '/';
  char TimeSeparator = ':';
  AnsiString TimeAMString = "AM";
  AnsiString TimePMString = "PM";
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];  // Sunday first
  AnsiString LongDayNames[7];
};

// The process's regional settings, read once on first use.
const TFormatSettings& FormatSettings();
// Reads the locale and the KW_* overrides again (for hosts and tests that change them).
void ReloadFormatSettings();
// The pattern equivalent to a strftime format ("%d/%m/%Y" → "dd/MM/yyyy").
AnsiString PatternFromStrftime(std::string_view strftimeFormat);

// Raises EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
bool IsValidDate(int year, int month, int day);
int DayOfWeek(TDateTime value);  // 1 = Sunday … 7 = Saturday

TDateTime Now();   // local time
TDateTime Date();  // today, local
TDateTime Time();  // time of day, local

AnsiString FormatDateTime(std::string_view pattern, TDateTime value,
                          const TFormatSettings& settings = FormatSettings());
AnsiString DateToStr(TDateTime value);      // ShortDateFormat
AnsiString TimeToStr(TDateTime value);      // LongTimeFormat
AnsiString DateTimeToStr(TDateTime value);  // both, separated by a blank

}  // namespace rtl
