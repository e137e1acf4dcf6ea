// Date arithmetic, the locale's formats turned into patterns, and FormatDateTime.
#include "rtl/DateUtils.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "rtl/SysUtils.h"

namespace rtl {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
  // negative years as well.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 0 on 1 March; 153 days in five months reproduces the pattern of
  // 31 and 30 day months.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, era 4 and year 369 of it; day 306 gives 135080 days in
  // the era, and 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out first, so that dividing by 365 gives the year within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Uses the month just stored, so it must come after it: January and February go back to the
  // following calendar year.
  y = static_cast<int>(yy + (m <= 2));
}

constexpr long kDaysTo1970 = 25569;  // 1899-12-30 → 1970-01-01

const char* kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Whether the process runs with no regional settings at all: LC_ALL, LC_TIME and LANG unset,
// or naming the C/POSIX locale (C.UTF-8 included), which has a date format by accident, not by
// anybody's choice.
bool NoRegionalSettings() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* v = std::getenv(variable); v && *v) {
      name = v;
      break;
    }
  if (!name) return true;
  std::string_view n(name);
  return n == "C" || n == "POSIX" || n.substr(0, 2) == "C.";
}

// Later sources override earlier ones: the locale, the default used without regional settings,
// then the KW_ variables; fixed patterns fill what is still empty. The separators are taken last
// because they come from the final patterns.
TFormatSettings LoadSettings() {
  TFormatSettings fs;
  // A locale object of its own leaves the process's global locale alone. The "C" locale stands in
  // when the one named by the environment can't be loaded.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  // The returned text belongs to the locale object, so it is converted into a string of its own
  // before freelocale.
  auto info = [&](nl_item item) { return Utf8ToAnsi(nl_langinfo_l(item, loc)); };
  fs.ShortDateFormat = PatternFromStrftime(info(D_FMT));
  fs.LongTimeFormat = PatternFromStrftime(info(T_FMT));
  fs.TimeAMString = info(AM_STR);
  fs.TimePMString = info(PM_STR);
  for (int i = 0; i < 12; ++i) {
    // Relies on the month items being numbered consecutively from ABMON_1 and MON_1.
    fs.ShortMonthNames[i] = info(static_cast<nl_item>(ABMON_1 + i));
    fs.LongMonthNames[i] = info(static_cast<nl_item>(MON_1 + i));
    if (fs.ShortMonthNames[i].empty()) fs.ShortMonthNames[i] = kEnglishShortMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = info(static_cast<nl_item>(ABDAY_1 + i));
    fs.LongDayNames[i] = info(static_cast<nl_item>(DAY_1 + i));
  }
  freelocale(loc);
  if (NoRegionalSettings()) {
    // The system's own default in place of the C locale's month-first, two-digit year.
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongTimeFormat = "H:mm:ss";
  }
  // The value is taken as a finished pattern such as "dd/MM/yyyy", not as a strftime format.
  if (const char* p = std::getenv("KW_SHORT_DATE_FORMAT"); p && *p) fs.ShortDateFormat = Utf8ToAnsi(p);
  if (const char* p = std::getenv("KW_LONG_TIME_FORMAT"); p && *p) fs.LongTimeFormat = Utf8ToAnsi(p);
  if (fs.ShortDateFormat.empty()) fs.ShortDateFormat = "MM/dd/yy";
  if (fs.LongTimeFormat.empty()) fs.LongTimeFormat = "HH:mm:ss";
  // Picks the first character outside quotes that is neither a pattern letter nor a space: '/'
  // from "dd/MM/yyyy", ':' from "H:mm:ss". A pattern without one, such as "ddMMyyyy", gets the
  // fallback.
  auto separator = [](const AnsiString& pattern, const char* letters, char fallback) {
    bool quoted = false;
    for (char c : pattern) {
      if (c == '\'')
        quoted = !quoted;
      else if (!quoted && std::string_view(letters).find(c) == std::string_view::npos && c != ' ')
        return c;
    }
    return fallback;
  };
  fs.DateSeparator = separator(fs.ShortDateFormat, "dMy", '/');
  fs.TimeSeparator = separator(fs.LongTimeFormat, "hHmst", ':');
  return fs;
}

std::mutex gSettingsLock;
// Every settings object ever read stays alive: callers may hold a reference across a reload.
std::vector<std::unique_ptr<TFormatSettings>>& AllSettings() {
  static std::vector<std::unique_ptr<TFormatSettings>> all;
  return all;
}
// The newest of them. Readers (every date shown, on many threads at once) take no lock.
std::atomic<const TFormatSettings*> gCurrentSettings{nullptr};

}  // namespace

const TFormatSettings& FormatSettings() {
  // The acquire load pairs with the release stores below, so a thread that sees the pointer also
  // sees the settings filled in.
  if (const TFormatSettings* current = gCurrentSettings.load(std::memory_order_acquire)) return *current;
  std::lock_guard<std::mutex> lock(gSettingsLock);
  auto& all = AllSettings();
  // Checked again under the lock, as another thread may have loaded the settings while this one
  // waited.
  if (all.empty()) {
    all.push_back(std::make_unique<TFormatSettings>(LoadSettings()));
    gCurrentSettings.store(all.back().get(), std::memory_order_release);
  }
  return *all.back();
}

void ReloadFormatSettings() {
  std::lock_guard<std::mutex> lock(gSettingsLock);
  AllSettings().push_back(std::make_unique<TFormatSettings>(LoadSettings()));
  // Published once the object is complete. Later calls get the new settings; references handed out
  // earlier go on showing the old ones.
  gCurrentSettings.store(AllSettings().back().get(), std::memory_order_release);
}

// Text between conversions gathers in `literal` and is flushed before each pattern piece. "%d de
// %B" becomes "dd' de 'MMMM".
AnsiString PatternFromStrftime(std::string_view f) {
  AnsiString out, literal;
  auto flush = [&] {
    if (literal.empty()) return;
    // Letters must be quoted or FormatDateTime could read them as fields; an apostrophe would open
    // a quotation. Plain punctuation and spaces stay bare.
    bool needsQuotes = false;
    for (char c : literal)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') needsQuotes = true;
    if (needsQuotes) {
      out += '\'';
      // Inside quotes an apostrophe is doubled, the form FormatDateTime turns back into one.
      for (char c : literal) out += c == '\'' ? AnsiString("''") : AnsiString(1, c);
      out += '\'';
    } else {
      out += literal;
    }
    literal.clear();
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A '%' that ends the format has no conversion letter and is kept as text.
    if (f[i] != '%' || i + 1 >= f.size()) {
      literal += f[i];
      continue;
    }
    char c = f[++i];
    // Skips flags and modifiers, so "%-d" gives the same "dd" as "%d".
    while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0' || c == '^' || c == '#') && i + 1 < f.size())
      c = f[++i];
    const char* piece = nullptr;
    switch (c) {
      case 'd':
        piece = "dd";
        break;
      case 'e':
        piece = "d";
        break;
      case 'm':
        piece = "MM";
        break;
      case 'y':
        piece = "yy";
        break;
      case 'Y':
        piece = "yyyy";
        break;
      case 'b':
      case 'h':
        piece = "MMM";
        break;
      case 'B':
        piece = "MMMM";
        break;
      case 'a':
        piece = "ddd";
        break;
      case 'A':
        piece = "dddd";
        break;
      case 'H':
        piece = "HH";
        break;
      case 'k':
        piece = "H";
        break;
      case 'I':
        piece = "hh";
        break;
      case 'l':
        piece = "h";
        break;
      case 'M':
        piece = "mm";
        break;
      case 'S':
        piece = "ss";
        break;
      case 'p':
      case 'P':
        piece = "tt";
        break;
      case 'D':
        piece = "MM/dd/yy";
        break;
      case 'F':
        piece = "yyyy-MM-dd";
        break;
      case 'T':
        piece = "HH:mm:ss";
        break;
      case 'R':
        piece = "HH:mm";
        break;
      case 'r':
        piece = "hh:mm:ss tt";
        break;
      case 'n':
      case 't':
        literal += ' ';
        // Goes on to the next format character without a flush, so text on both sides ends up in
        // one literal.
        continue;
      case '%':
        literal += '%';
        continue;
      default:
        continue;  // zones and week numbers have no pattern; dropped
    }
    flush();
    out += piece;
  }
  // Writes the text that follows the last conversion.
  flush();
  return out;
}

bool IsValidDate(int y, int m, int d) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used as an index into the table.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  // 2000 is a leap year and 1900 is not, so 29 February passes only for the first.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

TDateTime EncodeDate(int y, int m, int d) {
  // Validating first also guarantees that the casts to unsigned get positive numbers.
  if (!IsValidDate(y, m, d)) throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kDaysTo1970);
}

TDateTime EncodeTime(int h, int m, int s, int ms) {
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
    throw EConvertError("Invalid argument to time encode");
  // A time is a fraction of a day of 86400000 ms: 12:00 is 43200000 ms, or 0.5.
  return (((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms) / 86400000.0;
}

void DecodeDate(TDateTime value, int& y, int& m, int& d) {
  // The floor drops the time of day: 25569.75 is day 25569, 1970-01-01.
  CivilFromDays(static_cast<long>(std::floor(value)) - kDaysTo1970, y, m, d);
}

void DecodeTime(TDateTime value, int& h, int& m, int& s, int& ms) {
  double frac = std::fabs(value - std::trunc(value));
  // Rounding to the nearest millisecond absorbs the inexactness of the fraction. 0.9999999999
  // rounds up to a full day, which the cap below turns into 23:59:59.999, as there is no date here
  // to carry into.
  long total = std::lround(frac * 86400000.0);
  if (total >= 86400000) total = 86399999;
  ms = static_cast<int>(total % 1000);
  total /= 1000;
  s = static_cast<int>(total % 60);
  total /= 60;
  m = static_cast<int>(total % 60);
  h = static_cast<int>(total / 60);
}

int DayOfWeek(TDateTime value) {
  long days = static_cast<long>(std::floor(value));
  // The result runs from 1 for Sunday to 7 for Saturday. Adding 7 before the second remainder
  // keeps it in range for days before the epoch: day 0 gives -1, then 6, then 7.
  return static_cast<int>(((days - 1) % 7 + 7) % 7) + 1;  // 1899-12-31 was a Sunday
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // Seconds and milliseconds come from the same clock reading, so they belong together.
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

TDateTime Date() {
  return std::floor(Now());
}
TDateTime Time() {
  // Reads the clock once; two readings on either side of midnight would mix two days.
  TDateTime n = Now();
  return n - std::floor(n);
}

// Reads the pattern in runs of one repeated character, whose length picks the form: for 1970-01-01
// "d" gives 1, "dd" gives 01, and three or more give a name from the settings.
AnsiString FormatDateTime(std::string_view p, TDateTime value, const TFormatSettings& fs) {
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(value, y, mo, d);
  if (p.find_first_of("hHmst") != std::string_view::npos) DecodeTime(value, h, mi, s, ms);  // dates have none
  // Turns 1 to 7 into an index from 0; the name arrays also start with Sunday.
  int dow = DayOfWeek(value) - 1;
  AnsiString out;
  // Numbers are written straight into the result: dates fill table cells by the thousand.
  auto number = [&out](int v) {
    // An int needs at most 11 characters, the sign included.
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
  };
  auto two = [&out, &number](int v) {
    if (v >= 0 && v < 10) out += '0';
    number(v);
  };
  for (std::size_t i = 0; i < p.size();) {
    char c = p[i];
    std::size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    switch (c) {
      case '\'': {
        std::size_t j = i + 1;
        for (; j < p.size(); ++j) {
          if (p[j] == '\'') {
            if (j + 1 < p.size() && p[j + 1] == '\'') {
              out += '\'';
              ++j;
              continue;
            }
            break;
          }
          out += p[j];
        }
        // Continues after the closing quote, bypassing the run length. Without a closing quote the
        // rest of the pattern is text. 'o''clock' in quotes gives o'clock.
        i = j + 1;
        continue;
      }
      case 'd':
        if (run == 1)
          number(d);
        else if (run == 2)
          two(d);
        else
          out += run == 3 ? fs.ShortDayNames[dow] : fs.LongDayNames[dow];
        break;
      case 'M':
        if (run == 1)
          number(mo);
        else if (run == 2)
          two(mo);
        else
          out += run == 3 ? fs.ShortMonthNames[mo - 1] : fs.LongMonthNames[mo - 1];
        break;
      case 'y':
        // Up to two letters give the last two digits, 2005 as 05; longer runs give the full year.
        if (run <= 2)
          two(y % 100);
        else
          number(y);
        break;
      case 'H':
        if (run == 1)
          number(h);
        else
          two(h);
        break;
      case 'h': {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int h12 = h % 12 == 0 ? 12 : h % 12;
        if (run == 1)
          number(h12);
        else
          two(h12);
        break;
      }
      case 'm':
        if (run == 1)
          number(mi);
        else
          two(mi);
        break;
      case 's':
        if (run == 1)
          number(s);
        else
          two(s);
        break;
      case 't': {
        const AnsiString& ampm = h < 12 ? fs.TimeAMString : fs.TimePMString;
        if (run == 1)
          out += ampm.substr(0, 1);
        else
          out += ampm;
        break;
      }
      default:
        // Separators and other characters are copied from the pattern as they stand; the settings'
        // separator fields aren't consulted here.
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

AnsiString DateToStr(TDateTime value) {
  // The settings object stays alive after a reload, so the pattern remains readable if one happens
  // during the call.
  return FormatDateTime(FormatSettings().ShortDateFormat, value);
}
AnsiString TimeToStr(TDateTime value) {
  return FormatDateTime(FormatSettings().LongTimeFormat, value);
}
AnsiString DateTimeToStr(TDateTime value) {
  return DateToStr(value) + " " + TimeToStr(value);
}

}  // namespace rtl
