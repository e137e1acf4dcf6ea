// The month calendar and the date and time picker on a dialog driven by input scripts (keys,
// clicks, digits typed, the calendar dropped down from the picker), their drawing where it is
// the point, and their form files read and written back unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "rtl/DateUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/MessageQueue.h"

using namespace vcl;
using rtl::EncodeDate;
using rtl::EncodeTime;

namespace {

// A dialog of client size 300 × 220 with the regional formats fixed, shown modally while a
// script runs.
class Dates : public ::testing::Test {
 protected:
  // The variables have to be set before the reload, which picks the formats up from them. The
  // expected texts below, such as 15/03/2026 and 10:20:30, depend on these two formats. The tests
  // with a table of cases call this again for each case, and the assignment to form_ then replaces
  // the form made before.
  void SetUp() override {
    setenv("KW_SHORT_DATE_FORMAT", "dd/MM/yyyy", 1);
    setenv("KW_LONG_TIME_FORMAT", "HH:mm:ss", 1);
    rtl::ReloadFormatSettings();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBorderStyle(TFormBorderStyle::bsDialog);
    form_->SetClientWidth(300);
    form_->SetClientHeight(220);
  }
  // The form goes first, with the controls it owns, and the pump then clears what its closing left
  // in the queue. A second call does no harm, as happens after the tests that call this in a loop:
  // form_ is already empty and the variables are already gone.
  void TearDown() override {
    form_.reset();
    win::PumpMessages();
    unsetenv("KW_SHORT_DATE_FORMAT");
    unsetenv("KW_LONG_TIME_FORMAT");
    rtl::ReloadFormatSettings();
  }
  // The control is owned by the form, so the returned pointer ends with form_.reset(). Its size is
  // the one the class gives itself; the click positions in the scripts count on that size.
  template <class C>
  C* Add(int left, int top) {
    auto* c = new C(form_.get());
    c->SetLeft(left);
    c->SetTop(top);
    c->SetParent(form_.get());
    return c;
  }
  std::string Run(const std::string& script) { return vcltest::RunModalScript(*form_, script); }
  std::unique_ptr<TForm> form_;
};

// A `shot` of the active window where KW_TEST_SHOTS names a folder, to look at it; else nothing.
std::string Keep(const char* name) {
  // The result is a script line with its newline, ready to be joined to others. Without the
  // variable it is empty, and the joined script stays as it was.
  const char* dir = std::getenv("KW_TEST_SHOTS");
  return dir ? std::string("shot ") + dir + "/" + name + ".png\n" : std::string();
}

// A day as text, for the messages of failed cases.
std::string Text(rtl::TDateTime v) {
  return rtl::FormatDateTime("yyyy-MM-dd HH:mm:ss", v);
}

// A client point of the form at the middle of a calendar's day.
std::string ClickDay(const TMonthCalendar& c, rtl::TDateTime day, const char* command = "click") {
  // DayRect is in the calendar's own coordinates, so Left and Top are added to reach the form's.
  // The day has to be visible in the grid as it stands when this is called, not as it will stand
  // when the script gets there.
  TRect r = c.DayRect(day);
  return std::string(command) + " " + std::to_string(c.Left() + (r.left + r.right) / 2) + " " +
         std::to_string(c.Top() + (r.top + r.bottom) / 2) + "\n";
}

// A whole number, meaning midnight. The tests add a fraction for the time of day: 0.25 is 06:00
// and 0.5 is noon.
const rtl::TDateTime kMarch15 = EncodeDate(2026, 3, 15);  // a Sunday

}  // namespace

// ---- TMonthCalendar ------------------------------------------------------------------------

TEST_F(Dates, CalendarMovesByKeys) {
  // A minDate of 0 stands for no limit. In the last case Up would go a week back from the 15th to
  // the 8th, and the limit holds it at the 10th.
  struct Case {
    const char* script;
    rtl::TDateTime date;
    rtl::TDateTime minDate;
  } cases[] = {
      {"key Right\n", EncodeDate(2026, 3, 16), 0},
      {"key Left\nkey Left\n", EncodeDate(2026, 3, 13), 0},
      {"key Down\n", EncodeDate(2026, 3, 22), 0},
      {"key Up\n", EncodeDate(2026, 3, 8), 0},
      {"key PageDown\n", EncodeDate(2026, 4, 15), 0},
      {"key PageUp\n", EncodeDate(2026, 2, 15), 0},
      {"key Ctrl+PageDown\n", EncodeDate(2027, 3, 15), 0},
      {"key Home\n", EncodeDate(2026, 3, 1), 0},
      {"key End\n", EncodeDate(2026, 3, 31), 0},
      {"key Up\n", EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 10)},  // not before MinDate
  };
  for (const Case& c : cases) {
    // Each case gets a fresh form, so a date, a limit or a displayed month cannot carry over from
    // the case before.
    SetUp();
    auto* calendar = Add<TMonthCalendar>(10, 10);
    calendar->SetDate(kMarch15 + 0.25);
    calendar->SetMinDate(c.minDate);
    int changes = 0;
    calendar->SetOnChange([&](classes::TObject*) { ++changes; });
    // The keys of the script go to the focused control, so the calendar is made the active one
    // before the form is shown.
    form_->SetActiveControl(calendar);
    Run(c.script);
    EXPECT_EQ(Text(calendar->Date()), Text(c.date + 0.25)) << c.script;  // the time of day kept
    int y, m, d;
    // The expected month is the first day of the expected date's month: for 15 February 2026 that
    // is 1 February 2026.
    rtl::DecodeDate(c.date, y, m, d);
    EXPECT_EQ(calendar->DisplayedMonth(), EncodeDate(y, m, 1)) << c.script;  // the month of the date
    EXPECT_GE(changes, 1) << c.script;
    TearDown();
  }
}

TEST_F(Dates, CalendarTakesClicksOnDaysAndHeaderButtons) {
  auto* calendar = Add<TMonthCalendar>(10, 10);
  calendar->SetDate(kMarch15);
  int clicks = 0;
  calendar->SetOnClick([&](classes::TObject*) { ++clicks; });
  // A day of the month; a day of the next one, shown in grey, goes there; the header buttons
  // turn the months without choosing.
  std::string script = ClickDay(*calendar, EncodeDate(2026, 3, 20));
  script += "dump\n";
  // Both day positions are worked out before the script runs, while March is displayed. That works
  // for 2 April because 31 March is a Tuesday and the last row of the grid runs on to 5 April. The
  // point (20, 20) is (10, 10) inside the calendar, on the button that turns one month back.
  Run(script + ClickDay(*calendar, EncodeDate(2026, 4, 2)) + "click 20 20\nclick 20 20\n");
  EXPECT_EQ(calendar->Date(), EncodeDate(2026, 4, 2));
  // The click on 2 April brought April up, and two turns back lead to February, while the chosen
  // date stays in April.
  EXPECT_EQ(calendar->DisplayedMonth(), EncodeDate(2026, 2, 1));
  EXPECT_GE(clicks, 2);
}

TEST_F(Dates, CalendarSelectsARangeWithMultiSelect) {
  // The selection is made in each case by the same drag from the 10th to the 14th, and script runs
  // after it. Both ends count towards maxRange, so a limit of 3 leaves the 10th to the 12th.
  // Shift+Right moves the end from the 14th to the 15th; a plain Right drops the range and goes
  // from the 10th to the 11th.
  struct Case {
    const char* what;
    int maxRange;
    std::string script;  // after a click on the 10th
    rtl::TDateTime from, to;
  } cases[] = {
      {"Shift+click", 31, "", EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 14)},
      {"Shift+click, then Shift+Right", 31, "key Shift+Right\n", EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 15)},
      {"a range longer than allowed", 3, "", EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 12)},
      {"a plain key ends the range", 31, "key Right\n", EncodeDate(2026, 3, 11), EncodeDate(2026, 3, 11)},
  };
  for (const Case& c : cases) {
    SetUp();
    auto* calendar = Add<TMonthCalendar>(10, 10);
    calendar->SetMultiSelect(true);
    calendar->SetMaxSelectRange(c.maxRange);
    calendar->SetDate(kMarch15);
    // A drag from the 10th to the 14th.
    TRect r10 = calendar->DayRect(EncodeDate(2026, 3, 10)), r14 = calendar->DayRect(EncodeDate(2026, 3, 14));
    // The 10 added to each coordinate is the calendar's Left and Top. The button is held from down
    // to up, and it is the move in between that stretches the range.
    std::string drag =
        "down " + std::to_string(10 + (r10.left + r10.right) / 2) + " " +
        std::to_string(10 + (r10.top + r10.bottom) / 2) + "\nmove " + std::to_string(10 + (r14.left + r14.right) / 2) +
        " " + std::to_string(10 + (r14.top + r14.bottom) / 2) + "\nup " +
        std::to_string(10 + (r14.left + r14.right) / 2) + " " + std::to_string(10 + (r14.top + r14.bottom) / 2) + "\n";
    std::string dump = Run(drag + c.script + "dump\n");
    EXPECT_EQ(Text(calendar->Date()), Text(c.from)) << c.what;
    // The dump shows one date for a single day and two joined by a dash for a range, such as
    // 10/03/2026 - 14/03/2026. The empty AnsiString gives both branches of the conditional a
    // common type.
    std::string shown = rtl::DateToStr(c.from) + (c.to != c.from ? " - " + rtl::DateToStr(c.to) : AnsiString());
    EXPECT_NE(dump.find("TMonthCalendar \"" + shown + "\""), std::string::npos) << c.what << dump;
    EXPECT_EQ(Text(calendar->EndDate()), Text(c.to)) << c.what;
    TearDown();
  }
}

TEST_F(Dates, CalendarGridFollowsFirstDayOfWeekAndWeekNumbers) {
  auto* calendar = Add<TMonthCalendar>(10, 10);
  calendar->SetDate(kMarch15);
  // March 2026 begins on a Sunday: a Monday grid starts on 23 February, a Sunday grid on the 1st.
  EXPECT_EQ(calendar->DayAt(calendar->DayRect(EncodeDate(2026, 2, 23)).left + 1,
                            calendar->DayRect(EncodeDate(2026, 2, 23)).top + 1),
            EncodeDate(2026, 2, 23));
  EXPECT_EQ(calendar->DayRect(EncodeDate(2026, 2, 23)).left, 4);
  // With Sunday first, 1 March takes the first column, at the same left edge of 4 that 23 February
  // had, and 7 March closes the same row.
  calendar->SetFirstDayOfWeek(dowSunday);
  EXPECT_EQ(calendar->DayRect(EncodeDate(2026, 3, 1)).left, 4);
  EXPECT_EQ(calendar->DayRect(EncodeDate(2026, 3, 1)).top, calendar->DayRect(EncodeDate(2026, 3, 7)).top);
  calendar->SetFirstDayOfWeek(dowLocaleDefault);
  calendar->SetWeekNumbers(true);
  // The column of week numbers pushes the days 20 pixels to the right, from 4 to 24.
  EXPECT_EQ(calendar->DayRect(EncodeDate(2026, 2, 23)).left, 24);
  // Drawn: the chosen day filled with the selection colour while focused, the days of other
  // months grey, the week numbers in their column.
  form_->SetActiveControl(calendar);
  // The process id in the name keeps test programs that run at the same time from overwriting each
  // other's picture.
  std::string shot =
      (std::filesystem::temp_directory_path() / ("calendar_" + std::to_string(::getpid()) + ".png")).string();
  Run("shot " + shot + "\n" + Keep("calendar"));
  gdi::Surface p = gdi::LoadPngFile(shot);
  std::filesystem::remove(shot);
  // Counts the pixels of exactly this colour in a rectangle given in the calendar's coordinates;
  // adding 10 moves it to where the calendar lies in the picture. Exact matching means that
  // blended edge pixels of the text do not count, hence the low thresholds below.
  auto count = [&p](TRect r, gdi::COLORREF color) {
    int n = 0;
    for (int y = r.top + 10; y < r.bottom + 10; ++y)
      for (int x = r.left + 10; x < r.right + 10; ++x) n += p.ColorAt(x, y) == color;
    return n;
  };
  TRect chosen = calendar->DayRect(kMarch15), other = calendar->DayRect(EncodeDate(2026, 4, 2));
  // More than half of the cell has to be filled, so the digits may cover part of it, but a mere
  // frame round the day would not pass.
  EXPECT_GT(count(chosen, ColorToRGB(clHighlight)), (chosen.right - chosen.left) * (chosen.bottom - chosen.top) / 2);
  EXPECT_GT(count(chosen, ColorToRGB(clHighlightText)), 5);
  EXPECT_GT(count(other, ColorToRGB(clGrayText)), 5);
  EXPECT_EQ(count(other, ColorToRGB(clWindowText)), 0);
  // The strip from x 4 to 22 is the week column beside the row of 9 to 15 March.
  EXPECT_GT(count({4, chosen.top, 22, chosen.bottom}, ColorToRGB(clGrayText)), 5);  // week 11
}

// ---- TDateTimePicker -----------------------------------------------------------------------

TEST_F(Dates, PickerEditsFieldByFieldByKeysAndDigits) {
  // The day field starts at x = 4 of the picker (at 10, 10): a click at (16, 20) is on the day.
  struct Case {
    // The last member, field, is the part left selected at the end, counted from 0: day, month,
    // year, or hour, minute, second. In the wrapping case 16 of the 17 presses go from 15 up to 31
    // and the last one to 1, with the month left alone.
    const char* what;
    TDateTimeKind kind;
    const char* script;
    const char* shown;
    int field;
  } cases[] = {
      {"as it is", dtkDate, "", "15/03/2026", 0},
      {"day up", dtkDate, "click 16 20\nkey Up\n", "16/03/2026", 0},
      {"month up", dtkDate, "click 16 20\nkey Right\nkey Up\n", "15/04/2026", 1},
      {"year down", dtkDate, "click 16 20\nkey End\nkey Down\n", "15/03/2025", 2},
      {"the day wraps", dtkDate,
       "click 16 20\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\n"
       "key Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\n",
       "01/03/2026", 0},
      {"two digits, then on", dtkDate, "click 16 20\ntype 07\n", "07/03/2026", 1},
      {"one digit that cannot grow", dtkDate, "click 16 20\ntype 4\n", "04/03/2026", 1},
      {"a day, a month, a year", dtkDate, "click 16 20\ntype 1102\ntype 1999\n", "11/02/1999", 2},
      {"a month shorter than the day", dtkDate, "click 16 20\ntype 31\nkey Left\nkey Home\nkey Right\ntype 2\n",
       "28/02/2026", 2},
      {"time: hour up", dtkTime, "click 16 20\nkey Up\n", "11:20:30", 0},
      {"time: minute down", dtkTime, "click 16 20\nkey Right\nkey Down\n", "10:19:30", 1},
      {"time: typed", dtkTime, "click 16 20\ntype 235959\n", "23:59:59", 2},
      {"time: the up button", dtkTime, "click 16 20\nkey Right\nclick 185 14\nclick 185 14\n", "10:22:30", 1},
      {"time: the down button", dtkTime, "click 16 20\nclick 185 27\n", "09:20:30", 0},
  };
  // Typed digits move on by themselves: 07 fills the day, and a 4 is final at once, as no day has
  // two digits and begins with 4. In the February case 31 is typed first, then month 2, and the
  // day falls back to 28, the last of February 2026.
  for (const Case& c : cases) {
    SetUp();
    auto* picker = Add<TDateTimePicker>(10, 10);
    picker->SetKind(c.kind);
    // The value holds a date and a time in both kinds, so each kind shows its half and the other
    // half can be checked for damage.
    picker->SetDateTime(kMarch15 + EncodeTime(10, 20, 30, 0));
    int changes = 0;
    picker->SetOnChange([&](classes::TObject*) { ++changes; });
    Run(c.script + Keep(c.kind == dtkDate ? "datepicker" : "timepicker"));
    EXPECT_EQ(picker->DisplayText(), c.shown) << c.what;
    EXPECT_EQ(picker->Field(), c.field) << c.what;
    // OnChange has to come exactly in the cases whose text differs from the starting one. The
    // first date case has no input at all and so expects no event.
    EXPECT_EQ(changes > 0, std::string(c.shown) != (c.kind == dtkDate ? "15/03/2026" : "10:20:30")) << c.what;
    if (c.kind == dtkDate) {  // a date's changes keep the time of day
      int h, m, s, ms;
      rtl::DecodeTime(picker->DateTime(), h, m, s, ms);
      EXPECT_EQ(h * 3600 + m * 60 + s, 10 * 3600 + 20 * 60 + 30) << c.what;
    }
    TearDown();
  }
}

TEST_F(Dates, PickerKeepsWithinItsLimitsAndChecksItsBox) {
  auto* picker = Add<TDateTimePicker>(10, 10);
  picker->SetDateTime(kMarch15);
  picker->SetMinDate(EncodeDate(2026, 3, 14));
  picker->SetMaxDate(EncodeDate(2026, 3, 16));
  picker->SetShowCheckbox(true);
  auto* other = Add<TDateTimePicker>(10, 40);
  other->SetDateTime(kMarch15);
  other->SetShowCheckbox(true);
  // In both pickers x 16 is on the check box and x 40 to the right of it. Three times Up from the
  // 15th stops at the limit of the 16th, and four times Down from there stops at the 14th.
  Run("click 40 20\nkey Up\nkey Up\nkey Up\nclick 40 20\nkey Down\nkey Down\nkey Down\nkey Down\n"
      "click 16 50\nclick 40 50\nkey Space\nclick 16 50\n");
  EXPECT_EQ(picker->DisplayText(), "14/03/2026");
  EXPECT_TRUE(picker->Checked());
  EXPECT_FALSE(other->Checked());  // off by a click, on by Space, off again by a click
  EXPECT_EQ(picker->DateFormat(), dfShort);
  picker->SetDateFormat(dfLong);
  EXPECT_EQ(picker->DisplayText().substr(0, 6), "14 de ");
  // A format string of its own wins over the long date format set just before.
  picker->SetFormat("yyyy'-'MM'-'dd");
  EXPECT_EQ(picker->DisplayText(), "2026-03-14");
}

TEST_F(Dates, PickerDropsItsCalendarDown) {
  // In the first case Right goes to the 16th and Down a week on to the 23rd, which Enter accepts.
  // Escape puts the 15th back, yet the calendar has closed, so closeUps is 1 there too.
  struct Case {
    const char* what;
    const char* script;  // the calendar shows at (10, 31) of the screen under the picker
    const char* shown;
    int closeUps;
  } cases[] = {
      {"F4, a day by keys, Enter", "click 16 20\nkey F4\nkey Right\nkey Down\nkey Enter\n", "23/03/2026", 1},
      {"Alt+Down and Escape", "click 16 20\nkey Alt+Down\nkey Right\nkey Escape\n", "15/03/2026", 1},
      {"the button, a day clicked", "click 185 20\nPICK\n", "20/03/2026", 1},
  };
  for (const Case& c : cases) {
    SetUp();
    auto* picker = Add<TDateTimePicker>(10, 10);
    picker->SetDateTime(kMarch15 + 0.5);
    int drops = 0, closeUps = 0;
    picker->SetOnDropDown([&](classes::TObject*) { ++drops; });
    picker->SetOnCloseUp([&](classes::TObject*) { ++closeUps; });
    std::string script = c.script;
    if (auto at = script.find("PICK\n"); at != std::string::npos) {
      // The dropped calendar does not exist yet when the script is written. A separate calendar
      // with the same date lays its days out in the same way and supplies the point, in
      // coordinates of the calendar itself. The 5 is the length of the placeholder with its
      // newline.
      TMonthCalendar probe(nullptr);
      probe.SetDate(kMarch15);
      script.replace(at, 5, ClickDay(probe, EncodeDate(2026, 3, 20)));
    }
    std::string dump = Run(Keep("dropdown") + script + "dump\n");
    EXPECT_EQ(picker->DisplayText(), c.shown) << c.what;
    EXPECT_NE(dump.find(std::string("TDateTimePicker \"") + c.shown + "\""), std::string::npos) << dump;
    EXPECT_EQ(drops, 1) << c.what;
    EXPECT_EQ(closeUps, c.closeUps) << c.what;
    // An exact comparison works here because 0.5 and whole days have exact binary forms.
    EXPECT_EQ(picker->DateTime() - std::floor(picker->DateTime()), 0.5) << c.what;
    TearDown();
  }
}

TEST(DatesFormFile, PickerAndCalendarRoundTrip) {
  RegisterStandardPalette();
  // The numbers must come back digit for digit, with the .0 on whole ones. The children stand in
  // the order of the file, not of their TabOrder: Nueva is third and has 4.
  const std::string text =
      "object Agenda: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Agenda'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Fecha: TDateTimePicker\n    Left = 8\n    Top = 8\n    Width = 186\n    Height = 21\n"
      "    Date = 38628.6583591435\n    Time = 38628.6583591435\n    ShowCheckbox = True\n    Checked = False\n"
      "    MaxDate = 47000.0\n    MinDate = 36526.0\n    TabOrder = 0\n  end\n"
      "  object Hora: TDateTimePicker\n    Left = 8\n    Top = 40\n    Width = 186\n    Height = 21\n"
      "    Date = 37256.5542777778\n    Format = 'HH:mm'\n    Time = 37256.5542777778\n    DateMode = dmUpDown\n"
      "    Kind = dtkTime\n    TabOrder = 1\n  end\n"
      "  object Nueva: TDateTimePicker\n    Left = 200\n    Top = 8\n    Width = 186\n    Height = 21\n"
      "    Date = 44967.0\n    Time = 0.5837953819427639\n    TabOrder = 4\n  end\n"
      "  object Mes: TMonthCalendar\n    Left = 8\n    Top = 72\n    Width = 191\n    Height = 154\n"
      "    Date = 38628.0\n    EndDate = 38630.0\n    FirstDayOfWeek = dowSunday\n    MultiSelect = True\n"
      "    TabOrder = 2\n    WeekNumbers = True\n  end\n"
      "  object Otro: TMonthCalendar\n    Left = 200\n    Top = 72\n    Width = 191\n    Height = 154\n"
      "    Date = 38628.6583591435\n    ShowTodayCircle = False\n    TabOrder = 3\n    TabStop = True\n  end\n"
      "end\n";
  auto root = classes::LoadComponent(text);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);
  auto* fecha = dynamic_cast<TDateTimePicker*>(root->FindComponent("Fecha"));
  ASSERT_NE(fecha, nullptr);
  // Here Date and Time both hold the full value, which must not be added up to twice as much. In
  // Nueva below they hold a day and a fraction, and there the sum is the value.
  EXPECT_EQ(fecha->DateTime(), 38628.6583591435);
  // Newer designers store the day and the time of day apart.
  auto* nueva = dynamic_cast<TDateTimePicker*>(root->FindComponent("Nueva"));
  ASSERT_NE(nueva, nullptr);
  EXPECT_EQ(nueva->Date(), 44967.0);
  EXPECT_EQ(nueva->Time(), 0.5837953819427639);
  EXPECT_EQ(nueva->DateTime(), 44967.0 + 0.5837953819427639);
  // One made here stores them apart too.
  TDateTimePicker made(nullptr);
  // The fraction 0.75 is 18:00, and the whole part is the day.
  made.SetDateTime(38628.75);
  EXPECT_EQ(made.Date(), 38628.0);
  EXPECT_EQ(made.Time(), 0.75);
  std::vector<std::string> names;
  for (const classes::TClassInfo* c : PaletteClasses("Win32")) names.push_back(c->ClassName);
  EXPECT_NE(std::find(names.begin(), names.end(), "TDateTimePicker"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "TMonthCalendar"), names.end());
}
