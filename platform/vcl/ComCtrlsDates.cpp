// TMonthCalendar and TDateTimePicker, drawn by us. The calendar's names of months and days are
// Spanish, as everything the user reads; the picker shows its value in the regional formats
// (or its own Format) and edits it one field at a time.
#include <cmath>
#include <memory>
#include <mutex>

#include "rtl/SysUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/ComCtrlsPaint.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl {

using namespace comctrls_paint;
using rtl::TDateTime;

namespace {

// Indexed from 0, so a decoded month from 1 to 12 needs 1 taken off before the lookup.
const char* const kMonthNames[12] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                     "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
// The order must match what Weekday returns, since Paint uses a Weekday-style number as the index
// here.
const char kDayInitials[] = "LMXJVSD";  // Monday first

// Floor, not a cast, so that v - Day(v) is never negative; the code below uses that difference as
// the time of day to carry over to another date.
TDateTime Day(TDateTime v) {
  return std::floor(v);
}

// Monday = 0 … Sunday = 6.
int Weekday(TDateTime day) {
  // Counts on DayOfWeek giving 1 for Sunday up to 7 for Saturday: Monday is (2 + 5) % 7 = 0 and
  // Sunday (1 + 5) % 7 = 6.
  return (rtl::DayOfWeek(day) + 5) % 7;
}

// The month must be 1 to 12, as it indexes the table unchecked. Century years are leap only when
// 400 divides them: 2000 has a 29 February, 1900 has not.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The same day `months` later (or earlier), kept within the shorter month.
TDateTime AddMonths(TDateTime v, int months) {
  // Counts months from year 0 so that crossing a year needs no special case. For 31 January 2023
  // plus 1, total is 2023 * 12 + 0 + 1 = 24277, which gives back year 2023 and month 2; the day
  // then drops from 31 to 28.
  int y, m, d;
  rtl::DecodeDate(v, y, m, d);
  int total = y * 12 + (m - 1) + months;
  y = total / 12;
  m = total % 12 + 1;
  // A move outside years 1 to 9999 is refused by handing back the value unchanged. The test stands
  // before DaysInMonth because a negative total would also make m unusable as an index.
  if (y < 1 || y > 9999) return v;
  d = std::min(d, DaysInMonth(y, m));
  return rtl::EncodeDate(y, m, d) + (v - Day(v));
}

// The time of day is dropped as well, so results for two moments in one month compare equal;
// ShowMonthOf depends on that.
TDateTime FirstOfMonth(TDateTime v) {
  int y, m, d;
  rtl::DecodeDate(v, y, m, d);
  return rtl::EncodeDate(y, m, 1);
}

// The ISO week number of a day.
int IsoWeek(TDateTime day) {
  // A week belongs to the year that holds its Thursday. Friday 1 January 2021 has Weekday 4, so
  // its Thursday is 31 December 2020, 365 days after that year's start: 365 / 7 gives 52, plus 1
  // is week 53.
  TDateTime thursday = Day(day) - Weekday(day) + 3;
  int y, m, d;
  rtl::DecodeDate(thursday, y, m, d);
  return static_cast<int>((thursday - rtl::EncodeDate(y, 1, 1)) / 7) + 1;
}

// A limit of 0 means there is none on that side. Whole days are compared and the time of day is
// kept: with a maximum of 10, 10.9 passes and 12.75 becomes 10.75. The maximum is applied last, so
// it wins if the two limits cross.
TDateTime Clamp(TDateTime v, TDateTime min, TDateTime max) {
  if (min != 0 && Day(v) < Day(min)) v = Day(min) + (v - Day(v));
  if (max != 0 && Day(v) > Day(max)) v = Day(max) + (v - Day(v));
  return v;
}

}  // namespace

// ---- TMonthCalendar ----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TMonthCalendar)

void TMonthCalendar::Publish(classes::Published<TMonthCalendar>& p) {
  // The defaults given here should agree with the state the constructor leaves, since a property
  // equal to its default can be left out of a form file and then keeps its constructed value.
  p.Property("Align", &TMonthCalendar::Align, &TMonthCalendar::SetAlign).Default(alNone);
  p.Property("Anchors", &TMonthCalendar::Anchors, &TMonthCalendar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TMonthCalendar::AutoSize, &TMonthCalendar::SetAutoSize).Default(false);
  p.Property("BiDiMode", &TMonthCalendar::BiDiMode, &TMonthCalendar::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Color", &TMonthCalendar::Color, &TMonthCalendar::SetColor).Default(clWindow);
  p.Property("Constraints", &TMonthCalendar::Constraints, &TMonthCalendar::SetConstraints);
  // Listed ahead of MaxDate and MinDate, so a form read in this order sets the date before its
  // limits; SetDate therefore does not clamp while loading.
  p.Property("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate);
  p.Property("DragCursor", &TMonthCalendar::DragCursor, &TMonthCalendar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TMonthCalendar::DragMode, &TMonthCalendar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TMonthCalendar::Enabled, &TMonthCalendar::SetEnabled).Default(true);
  p.Property("EndDate", &TMonthCalendar::EndDate, &TMonthCalendar::SetEndDate).Stored(&TMonthCalendar::EndDateStored);
  p.Property("FirstDayOfWeek", &TMonthCalendar::FirstDayOfWeek, &TMonthCalendar::SetFirstDayOfWeek)
      .Default(dowLocaleDefault);
  p.Property("Font", &TMonthCalendar::Font, &TMonthCalendar::SetFont).Stored(&TMonthCalendar::IsFontStored);
  p.Property("MaxDate", &TMonthCalendar::MaxDate, &TMonthCalendar::SetMaxDate).Stored(&TMonthCalendar::MaxDateStored);
  p.Property("MaxSelectRange", &TMonthCalendar::MaxSelectRange, &TMonthCalendar::SetMaxSelectRange).Default(31);
  p.Property("MinDate", &TMonthCalendar::MinDate, &TMonthCalendar::SetMinDate).Stored(&TMonthCalendar::MinDateStored);
  p.Property("MultiSelect", &TMonthCalendar::MultiSelect, &TMonthCalendar::SetMultiSelect).Default(false);
  p.Property("ParentBiDiMode", &TMonthCalendar::ParentBiDiMode, &TMonthCalendar::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TMonthCalendar::ParentColor, &TMonthCalendar::SetParentColor).Default(false);
  p.Property("ParentFont", &TMonthCalendar::ParentFont, &TMonthCalendar::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TMonthCalendar::ParentShowHint, &TMonthCalendar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TMonthCalendar::PopupMenu, &TMonthCalendar::SetPopupMenu);
  p.Property("ShowHint", &TMonthCalendar::ShowHint, &TMonthCalendar::SetShowHint)
      .Stored(&TMonthCalendar::IsShowHintStored);
  p.Property("ShowToday", &TMonthCalendar::ShowToday, &TMonthCalendar::SetShowToday).Default(true);
  p.Property("ShowTodayCircle", &TMonthCalendar::ShowTodayCircle, &TMonthCalendar::SetShowTodayCircle).Default(true);
  p.Property("TabOrder", &TMonthCalendar::TabOrder, &TMonthCalendar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TMonthCalendar::TabStop, &TMonthCalendar::SetTabStop).Default(false);
  p.Property("Visible", &TMonthCalendar::Visible, &TMonthCalendar::SetVisible).Default(true);
  p.Property("WeekNumbers", &TMonthCalendar::WeekNumbers, &TMonthCalendar::SetWeekNumbers).Default(false);
  p.Property("OnClick", &TMonthCalendar::OnClick, &TMonthCalendar::SetOnClick);
  p.Property("OnChange", &TMonthCalendar::OnChange, &TMonthCalendar::SetOnChange);
  p.Property("OnDblClick", &TMonthCalendar::OnDblClick, &TMonthCalendar::SetOnDblClick);
  p.Property("OnEnter", &TMonthCalendar::OnEnter, &TMonthCalendar::SetOnEnter);
  p.Property("OnExit", &TMonthCalendar::OnExit, &TMonthCalendar::SetOnExit);
  p.Property("OnGetMonthBoldInfo", &TMonthCalendar::OnGetMonthBoldInfo, &TMonthCalendar::SetOnGetMonthBoldInfo);
  p.Property("OnGetMonthInfo", &TMonthCalendar::OnGetMonthInfo, &TMonthCalendar::SetOnGetMonthInfo);
  p.Property("OnKeyDown", &TMonthCalendar::OnKeyDown, &TMonthCalendar::SetOnKeyDown);
  p.Property("OnKeyPress", &TMonthCalendar::OnKeyPress, &TMonthCalendar::SetOnKeyPress);
  p.Property("OnMouseDown", &TMonthCalendar::OnMouseDown, &TMonthCalendar::SetOnMouseDown);
  p.Property("OnMouseUp", &TMonthCalendar::OnMouseUp, &TMonthCalendar::SetOnMouseUp);
}

TMonthCalendar::TMonthCalendar(classes::TComponent* owner) : TCustomControl(owner) {
  // csOpaque promises that Paint covers the whole area, which its first Fill does.
  SetControlStyle({csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 191, 154);
  InitColor(clWindow);
  // Setting the colour alone is not enough: ParentColor is turned off so that the parent's colour
  // does not replace clWindow.
  SetParentColor(false);
  // Both ends start on the same day, so the selection is never empty, even before a range is made.
  date_ = endDate_ = rtl::Date();
  // shown_ has to be the first of a month, without a time: GridStart counts back from it and
  // ShowMonthOf compares it for equality.
  shown_ = FirstOfMonth(date_);
  ShowText();
}

// The date chosen (or the range) is the window's text as well, so that a window dump shows it.
void TMonthCalendar::ShowText() {
  // The second date is added only for a range of more than one day; a range within a single day
  // reads like a plain date.
  AnsiString text = rtl::DateToStr(date_);
  if (multiSelect_ && Day(endDate_) != Day(date_)) text += " - " + rtl::DateToStr(endDate_);
  SetText(text);
}

// Where the parts go: the header with the month, the row of day initials, the grid of six
// weeks (after a column of week numbers) and the line with today.
struct TMonthCalendar::Layout {
  // Pixel positions inside the control. Nothing keeps a Layout between calls; painting and hit
  // testing each ask Measure again, so they agree after a resize or a change of WeekNumbers.
  int headerHeight, namesTop, gridLeft, gridTop, cellWidth, rowHeight, todayTop;
  TRect prev, next;
};

// Heights are fixed and only the cell width follows the control. The names start at 24, the grid
// at 24 + 15 + 2 = 41 and the line with today at 41 + 90 + 2 = 133, which ends at 148 and so fits
// the constructor's height of 154.
TMonthCalendar::Layout TMonthCalendar::Measure() const {
  Layout l;
  l.headerHeight = 22;
  l.namesTop = l.headerHeight + 2;
  l.rowHeight = 15;
  l.gridTop = l.namesTop + l.rowHeight + 2;
  int weekColumn = weekNumbers_ ? 20 : 0;
  l.gridLeft = 4 + weekColumn;
  // At the initial width of 191 a cell is (191 - 8) / 7 = 26 pixels, or 23 with week numbers. The
  // lower bound of 8 keeps the width positive in a very narrow control, where DayAt would
  // otherwise divide by zero.
  l.cellWidth = std::max(8, (Width() - 8 - weekColumn) / 7);
  l.todayTop = l.gridTop + 6 * l.rowHeight + 2;
  l.prev = {4, 3, 20, 19};
  l.next = {Width() - 20, 3, Width() - 4, 19};
  return l;
}

// The locale default is taken as Monday, without asking the system. For the other values the cast
// needs the enumeration to run in Weekday's order, with Monday at 0.
int TMonthCalendar::FirstWeekday() const {
  return firstDayOfWeek_ == dowLocaleDefault ? 0 : static_cast<int>(firstDayOfWeek_);
}

// The day in the grid's first cell: the week day FirstDayOfWeek on or before the month's 1st.
TDateTime TMonthCalendar::GridStart() const {
  // The 7 is added because the difference can be negative. If the month starts on Wednesday (2)
  // and weeks on Sunday (6), (2 - 6 + 7) % 7 = 3 days back. As back is at most 6 and a month at
  // most 31 days, 42 cells always hold the whole month.
  int back = (Weekday(shown_) - FirstWeekday() + 7) % 7;
  return shown_ - back;
}

// Gives 0 for a point outside the grid, and callers take 0 as "no day". The cells of the
// neighbouring months count as days too, so a click there can move the calendar to that month.
TDateTime TMonthCalendar::DayAt(int x, int y) const {
  Layout l = Measure();
  // The bounds must be tested before dividing: integer division rounds towards zero, so a point
  // just left of or above the grid would land in column or row 0.
  if (y < l.gridTop || y >= l.gridTop + 6 * l.rowHeight || x < l.gridLeft || x >= l.gridLeft + 7 * l.cellWidth)
    return 0;
  int row = (y - l.gridTop) / l.rowHeight, col = (x - l.gridLeft) / l.cellWidth;
  return GridStart() + row * 7 + col;
}

// The reverse of DayAt. A day that is not among the 42 cells gets an empty rectangle.
TRect TMonthCalendar::DayRect(TDateTime day) const {
  Layout l = Measure();
  int index = static_cast<int>(Day(day) - GridStart());
  if (index < 0 || index >= 42) return {0, 0, 0, 0};
  int left = l.gridLeft + index % 7 * l.cellWidth, top = l.gridTop + index / 7 * l.rowHeight;
  return {left, top, left + l.cellWidth, top + l.rowHeight};
}

TDateTime TMonthCalendar::Limit(TDateTime day) const {
  return Clamp(day, minDate_, maxDate_);
}

// The way in for code: the shown month follows the date, but OnChange is not raised. Moves made by
// the user go through UserMove, which does raise it.
void TMonthCalendar::SetDate(TDateTime v) {
  if (!Loading(*this)) v = Limit(v);
  date_ = v;
  // With a single selection the end is the date itself. With a range the end stays where it was
  // unless the new start has passed it, in which case the range shrinks to one day.
  if (!multiSelect_ || Day(endDate_) < Day(v)) endDate_ = v;
  ShowMonthOf(v);
  ShowText();
  Invalidate();
}

void TMonthCalendar::SetEndDate(TDateTime v) {
  endDate_ = v;
  ShowText();
  Invalidate();
}

void TMonthCalendar::SetMinDate(TDateTime v) {
  minDate_ = v;
  Invalidate();
}
void TMonthCalendar::SetMaxDate(TDateTime v) {
  maxDate_ = v;
  Invalidate();
}
void TMonthCalendar::SetMultiSelect(bool v) {
  multiSelect_ = v;
  // Without MultiSelect the code expects both ends to be equal, so turning it off folds the range
  // back onto its start.
  if (!v) endDate_ = date_;
  Invalidate();
}
void TMonthCalendar::SetWeekNumbers(bool v) {
  weekNumbers_ = v;
  Invalidate();
}
void TMonthCalendar::SetFirstDayOfWeek(TCalDayOfWeek v) {
  firstDayOfWeek_ = v;
  Invalidate();
}
void TMonthCalendar::SetShowToday(bool v) {
  showToday_ = v;
  Invalidate();
}
void TMonthCalendar::SetShowTodayCircle(bool v) {
  showTodayCircle_ = v;
  Invalidate();
}

void TMonthCalendar::ShowMonthOf(TDateTime day) {
  // The repaint happens only when the month really changes; callers that altered the selection
  // must invalidate for themselves.
  TDateTime first = FirstOfMonth(day);
  if (first != shown_) {
    shown_ = first;
    Invalidate();
  }
}

// Turns the page without touching the selection, so there is no OnChange and the chosen day may go
// out of sight. At either end of the year range AddMonths returns its input and the page stays
// put.
void TMonthCalendar::ShiftMonths(int months) {
  shown_ = FirstOfMonth(AddMonths(shown_, months));
  Invalidate();
}

// Mouse and keyboard both end up here. It clamps the day, sets one day or a range, shows the month
// moved to and raises OnChange last, when the fields and the text already agree. The event comes
// even if the day is the one already chosen.
void TMonthCalendar::UserMove(TDateTime day, bool extend) {
  day = Limit(Day(day));
  // Picking another day must not lose the time of day in date_, so it is taken out here and added
  // to the new start below.
  TDateTime time = date_ - Day(date_);
  if (extend && multiSelect_) {
    // An anchor of 0 means no range is being extended. The first extending move fixes it at the
    // current date, and later moves swing around it in either direction.
    if (anchor_ == 0) anchor_ = Day(date_);
    TDateTime from = std::min(anchor_, day), to = std::max(anchor_, day);
    // Both ends count, hence the + 1. With a limit of 31 and the anchor at 10, moving to 50 would
    // span 41 days, so the end becomes 10 + 30 = 40. Moving backwards trims the start instead, so
    // the anchor stays in the range.
    if (maxSelectRange_ > 0 && to - from + 1 > maxSelectRange_) {
      if (day < anchor_)
        from = to - (maxSelectRange_ - 1);
      else
        to = from + (maxSelectRange_ - 1);
    }
    date_ = from + time;
    // The end of a range is a bare day; only the start carries the time. Comparisons elsewhere
    // pass both through Day for this reason.
    endDate_ = to;
  } else {
    // A plain move forgets the anchor, so the next extending move starts from the day chosen here.
    anchor_ = 0;
    date_ = day + time;
    endDate_ = date_;
  }
  ShowMonthOf(day);
  ShowText();
  Invalidate();
  if (onChange_) onChange_(this);
}

void TMonthCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // In the designer the click must not change the date, so it goes straight to the base class.
  if (button == mbLeft && !Designing()) {
    if (CanFocus()) SetFocus();
    Layout l = Measure();
    TPoint p{x, y};
    // Right and bottom edges are excluded, in keeping with the way the rectangles are filled and
    // the cells divided.
    auto inside = [&p](const TRect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (inside(l.prev)) {
      ShiftMonths(-1);
    } else if (inside(l.next)) {
      ShiftMonths(1);
    } else if (showToday_ && y >= l.todayTop && y < l.todayTop + l.rowHeight) {
      // Today goes through UserMove like any other day, so it is still held within MinDate and
      // MaxDate.
      UserMove(rtl::Date(), false);
    } else if (TDateTime day = DayAt(x, y); day != 0) {
      // Shift extends the existing range to the clicked day; without it the click begins a new
      // selection.
      bool extend = multiSelect_ && shift.Contains(ssShift);
      if (multiSelect_ && !extend) anchor_ = Day(day);
      UserMove(day, extend);
      // Dragging is meaningful only for ranges. After a plain click the first drag move finds no
      // anchor and takes date_, which is the day just clicked, so the range grows from there.
      dragging_ = multiSelect_;
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TMonthCalendar::MouseMove(TShiftState shift, int x, int y) {
  // A point off the grid gives 0 and is ignored. Moves are also dropped while the selection is
  // exactly the day under the pointer, which spares a repaint and an OnChange for each pixel of a
  // click that barely moves.
  if (dragging_)
    if (TDateTime day = DayAt(x, y); day != 0 && (Day(day) != Day(date_) || Day(day) != Day(endDate_)))
      UserMove(day, true);
  TCustomControl::MouseMove(shift, x, y);
}

void TMonthCalendar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Cleared for whichever button is released and before the base class runs, so a handler called
  // from there no longer sees a drag in progress.
  dragging_ = false;
  TCustomControl::MouseUp(button, shift, x, y);
}

void TMonthCalendar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between controls and they
      // would never reach WM_KEYDOWN here.
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      // Paint colours the selection by Focused(), so both gaining and losing the focus need a
      // repaint.
      Invalidate();
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);
      bool extend = KeyDown(win::VK_SHIFT) && multiSelect_;
      bool ctrl = KeyDown(win::VK_CONTROL);
      // When extending, the keys must move the end of the range that is not the anchor. With the
      // anchor at 10 and a range of 10 to 14, this gives 14, so Shift+Right goes to 15; with a
      // range of 6 to 10 the start, 6, is the one that moves. Without extending, the start of the
      // selection is used.
      TDateTime at = extend && anchor_ != 0 && Day(endDate_) != anchor_ ? Day(endDate_) : Day(date_);
      if (extend && anchor_ != 0 && Day(date_) != anchor_) at = Day(date_);
      int y, mo, d;
      rtl::DecodeDate(at, y, mo, d);
      switch (m.WParam) {
        case win::VK_LEFT:
          UserMove(at - 1, extend);
          break;
        case win::VK_RIGHT:
          UserMove(at + 1, extend);
          break;
        case win::VK_UP:
          UserMove(at - 7, extend);
          break;
        case win::VK_DOWN:
          UserMove(at + 7, extend);
          break;
        case win::VK_PRIOR:
          // Page keys step a month, or a year with Ctrl. AddMonths shortens the day where needed,
          // so from 31 March one page back is the last day of February.
          UserMove(AddMonths(at, ctrl ? -12 : -1), extend);
          break;
        case win::VK_NEXT:
          UserMove(AddMonths(at, ctrl ? 12 : 1), extend);
          break;
        case win::VK_HOME:
          // Home and End stay within the month of the moving day, which need not be the month on
          // show after the arrows in the header were used.
          UserMove(rtl::EncodeDate(y, mo, 1), extend);
          break;
        case win::VK_END:
          UserMove(rtl::EncodeDate(y, mo, DaysInMonth(y, mo)), extend);
          break;
        default:
          break;
      }
      // The base class had the message at the top of this case, so it must not be passed on again.
      return;
    }
    default:
      TCustomControl::Dispatch(m);
  }
}

void TMonthCalendar::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  Layout l = Measure();
  // The background goes first, as everything after it draws over it.
  Fill(dc, {0, 0, Width(), Height()}, Color());
  // The header: the month's name and year between the two arrow buttons.
  Fill(dc, {0, 0, Width(), l.headerHeight}, clBtnFace);
  DrawArrowButton(dc, l.prev, TArrowDirection::Left, false, Enabled());
  DrawArrowButton(dc, l.next, TArrowDirection::Right, false, Enabled());
  int year, month, dd;
  rtl::DecodeDate(shown_, year, month, dd);
  gdi::DC& text = PrepareText(c, *this, Enabled() ? clBtnText : clGrayText);
  TRect title{24, 0, Width() - 24, l.headerHeight};
  // DT_NOPREFIX makes an ampersand print as itself instead of underlining the next letter.
  text.DrawText(AnsiString(kMonthNames[month - 1]) + " " + rtl::IntToStr(year), title,
                gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER | gdi::DT_NOPREFIX);
  // The initials of the days, and a line under them.
  text.SetTextColor(ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  for (int col = 0; col < 7; ++col) {
    TRect cell{l.gridLeft + col * l.cellWidth, l.namesTop, l.gridLeft + (col + 1) * l.cellWidth,
               l.namesTop + l.rowHeight};
    // Rotates the initials to the first column's week day: with weeks starting on Sunday (6),
    // column 0 shows D and column 1 wraps to (6 + 1) % 7 = 0, which is L.
    text.DrawText(AnsiString(1, kDayInitials[(FirstWeekday() + col) % 7]), cell,
                  gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER | gdi::DT_NOPREFIX);
  }
  Line(dc, l.gridLeft, l.gridTop - 2, l.gridLeft + 7 * l.cellWidth - 1, l.gridTop - 2, clBtnShadow);
  // The days: those of other months grey, the chosen ones highlighted, today circled.
  TDateTime start = GridStart(), today = rtl::Date(), from = Day(date_), to = Day(EndDate());
  for (int i = 0; i < 42; ++i) {
    TDateTime day = start + i;
    TRect cell = DayRect(day);
    int y2, m2, d2;
    rtl::DecodeDate(day, y2, m2, d2);
    bool chosen = day >= from && day <= to;
    bool outside = (minDate_ != 0 && day < Day(minDate_)) || (maxDate_ != 0 && day > Day(maxDate_));
    // Without the focus the selection stays visible in the button colour, and its text colour has
    // to follow the same choice below.
    if (chosen) Fill(dc, cell, Focused() ? clHighlight : clBtnFace);
    // Being chosen outranks being grey, so a chosen day of a neighbouring month stays readable on
    // the highlight. A disabled control then overrides all of it.
    TColor ink = chosen                   ? (Focused() ? clHighlightText : clBtnText)
                 : m2 != month || outside ? clGrayText
                                          : Font()->Color();
    if (!Enabled()) ink = clGrayText;
    text.SetTextColor(ColorToRGB(ink));
    text.DrawText(rtl::IntToStr(d2), cell, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER | gdi::DT_NOPREFIX);
    // The mark is a rectangle of four lines, kept one pixel inside the right and bottom edges so
    // that the next cell's fill does not cut it. It comes after the fill and the number so that it
    // stays on top.
    if (showTodayCircle_ && day == Day(today)) {
      TRect ring{cell.left, cell.top, cell.right, cell.bottom};
      Line(dc, ring.left, ring.top, ring.right - 1, ring.top, clRed);
      Line(dc, ring.left, ring.bottom - 1, ring.right - 1, ring.bottom - 1, clRed);
      Line(dc, ring.left, ring.top, ring.left, ring.bottom - 1, clRed);
      Line(dc, ring.right - 1, ring.top, ring.right - 1, ring.bottom - 1, clRed);
    }
    // On a range only the first day gets the focus rectangle.
    if (Focused() && day == from) c.DrawFocusRect(cell);
  }
  if (weekNumbers_) {
    text.SetTextColor(ColorToRGB(clGrayText));
    for (int row = 0; row < 6; ++row) {
      // This column exists only because Measure moved the grid 20 pixels right: the numbers run
      // from 4 to 22, with the dividing line at 23 and the first day cell at 24.
      TRect cell{4, l.gridTop + row * l.rowHeight, l.gridLeft - 2, l.gridTop + (row + 1) * l.rowHeight};
      text.DrawText(rtl::IntToStr(IsoWeek(start + row * 7)), cell,
                    gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_RIGHT | gdi::DT_NOPREFIX);
    }
    Line(dc, l.gridLeft - 1, l.gridTop, l.gridLeft - 1, l.gridTop + 6 * l.rowHeight - 1, clBtnShadow);
  }
  if (showToday_) {
    text.SetTextColor(ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    TRect line{l.gridLeft, l.todayTop, Width() - 4, l.todayTop + l.rowHeight};
    text.DrawText("Hoy: " + rtl::DateToStr(today), line, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
  }
}

// ---- TDateTimePicker ---------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TDateTimePicker)

void TDateTimePicker::Publish(classes::Published<TDateTimePicker>& p) {
  // As in the calendar, the defaults have to match the constructor; TabStop is true here, and the
  // constructor switches it on.
  p.Property("Align", &TDateTimePicker::Align, &TDateTimePicker::SetAlign).Default(alNone);
  p.Property("Anchors", &TDateTimePicker::Anchors, &TDateTimePicker::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TDateTimePicker::BiDiMode, &TDateTimePicker::SetBiDiMode).Default(bdLeftToRight);
  // Date and Time have no declared default: designers always write them (the same value).
  p.Property("Date", &TDateTimePicker::Date, &TDateTimePicker::SetDate);
  p.Property("Format", &TDateTimePicker::Format, &TDateTimePicker::SetFormat).Stored(&TDateTimePicker::FormatStored);
  p.Property("Time", &TDateTimePicker::Time, &TDateTimePicker::SetTime);
  p.Property("ShowCheckbox", &TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox).Default(false);
  p.Property("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked).Default(true);
  p.Property("CalAlignment", &TDateTimePicker::CalAlignment, &TDateTimePicker::SetCalAlignment).Default(dtaLeft);
  p.Property("Color", &TDateTimePicker::Color, &TDateTimePicker::SetColor).Default(clWindow);
  p.Property("Constraints", &TDateTimePicker::Constraints, &TDateTimePicker::SetConstraints);
  p.Property("DateFormat", &TDateTimePicker::DateFormat, &TDateTimePicker::SetDateFormat).Default(dfShort);
  p.Property("DateMode", &TDateTimePicker::DateMode, &TDateTimePicker::SetDateMode).Default(dmComboBox);
  p.Property("DragCursor", &TDateTimePicker::DragCursor, &TDateTimePicker::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TDateTimePicker::DragMode, &TDateTimePicker::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TDateTimePicker::Enabled, &TDateTimePicker::SetEnabled).Default(true);
  p.Property("Font", &TDateTimePicker::Font, &TDateTimePicker::SetFont).Stored(&TDateTimePicker::IsFontStored);
  p.Property("Kind", &TDateTimePicker::Kind, &TDateTimePicker::SetKind).Default(dtkDate);
  p.Property("MaxDate", &TDateTimePicker::MaxDate, &TDateTimePicker::SetMaxDate)
      .Stored(&TDateTimePicker::MaxDateStored);
  p.Property("MinDate", &TDateTimePicker::MinDate, &TDateTimePicker::SetMinDate)
      .Stored(&TDateTimePicker::MinDateStored);
  p.Property("ParseInput", &TDateTimePicker::ParseInput, &TDateTimePicker::SetParseInput).Default(false);
  p.Property("ParentBiDiMode", &TDateTimePicker::ParentBiDiMode, &TDateTimePicker::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TDateTimePicker::ParentColor, &TDateTimePicker::SetParentColor).Default(false);
  p.Property("ParentFont", &TDateTimePicker::ParentFont, &TDateTimePicker::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TDateTimePicker::ParentShowHint, &TDateTimePicker::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TDateTimePicker::PopupMenu, &TDateTimePicker::SetPopupMenu);
  p.Property("ShowHint", &TDateTimePicker::ShowHint, &TDateTimePicker::SetShowHint)
      .Stored(&TDateTimePicker::IsShowHintStored);
  p.Property("TabOrder", &TDateTimePicker::TabOrder, &TDateTimePicker::SetTabOrder).Default(-1);
  p.Property("TabStop", &TDateTimePicker::TabStop, &TDateTimePicker::SetTabStop).Default(true);
  p.Property("Visible", &TDateTimePicker::Visible, &TDateTimePicker::SetVisible).Default(true);
  p.Property("OnClick", &TDateTimePicker::OnClick, &TDateTimePicker::SetOnClick);
  p.Property("OnCloseUp", &TDateTimePicker::OnCloseUp, &TDateTimePicker::SetOnCloseUp);
  p.Property("OnChange", &TDateTimePicker::OnChange, &TDateTimePicker::SetOnChange);
  p.Property("OnDropDown", &TDateTimePicker::OnDropDown, &TDateTimePicker::SetOnDropDown);
  p.Property("OnEnter", &TDateTimePicker::OnEnter, &TDateTimePicker::SetOnEnter);
  p.Property("OnExit", &TDateTimePicker::OnExit, &TDateTimePicker::SetOnExit);
  p.Property("OnKeyDown", &TDateTimePicker::OnKeyDown, &TDateTimePicker::SetOnKeyDown);
  p.Property("OnKeyPress", &TDateTimePicker::OnKeyPress, &TDateTimePicker::SetOnKeyPress);
  p.Property("OnUserInput", &TDateTimePicker::OnUserInput, &TDateTimePicker::SetOnUserInput);
}

TDateTimePicker::TDateTimePicker(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csOpaque});
  SetBounds(0, 0, 186, 21);
  InitColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  // The value must be in place before ShowText, which formats it into the window's text.
  AssignValue(rtl::Now());
  ShowText();
}

// Sets day and time together, within the limits unless a form is being read. No OnChange is
// raised; that is left to UserChange.
void TDateTimePicker::SetDateTime(TDateTime v) {
  AssignValue(Loading(*this) ? v : Limit(v));
  ShowText();
}

// The value is kept three times over: whole, as a day and as a time of day. This is the one place
// that derives both parts from a whole, for example 45000 and 0.75 from 45000.75. SetDate and
// SetTime replace one part and rebuild the whole from the two.
void TDateTimePicker::AssignValue(TDateTime v) {
  dateTime_ = v;
  day_ = std::trunc(v);
  timeOfDay_ = v - day_;  // exact: both lie within a factor of two, or the day is 0
}

// A form file gives the day and the time of day apart (newer designers: Date the day alone,
// Time the fraction alone) or both as the whole value (older ones); each reads back as given.
void TDateTimePicker::SetDate(TDateTime v) {
  // Remembers whether the value came with a time of day. That fraction is not used for the value
  // itself: the time stays as SetTime or AssignValue left it, so Date and Time can arrive in
  // either order.
  wholeDate_ = v != std::trunc(v);
  day_ = std::trunc(v);
  dateTime_ = day_ + timeOfDay_;
  // Splitting the sum again is done only when a limit really moved it. The addition may round, so
  // splitting it needlessly could alter the last bits of timeOfDay_.
  if (!Loading(*this) && Limit(dateTime_) != dateTime_) AssignValue(Limit(dateTime_));
  ShowText();
}

void TDateTimePicker::SetTime(TDateTime v) {
  // The counterpart of wholeDate_: notes that the time was given with a day in front of it. The
  // day is then ignored and only the fraction kept.
  wholeTime_ = std::trunc(v) != 0;
  timeOfDay_ = v - std::trunc(v);
  dateTime_ = day_ + timeOfDay_;
  if (!Loading(*this) && Limit(dateTime_) != dateTime_) AssignValue(Limit(dateTime_));
  ShowText();
}

// The text shown is the window's text as well, so that a window dump shows the value.
void TDateTimePicker::ShowText() {
  SetText(DisplayText());
  Invalidate();
}

void TDateTimePicker::SetKind(TDateTimeKind k) {
  kind_ = k;
  // field_ counts the fields of the current pattern, so any setter that can change the pattern
  // returns it to the first one.
  field_ = 0;
  ShowText();
}
void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
  dateFormat_ = f;
  field_ = 0;
  ShowText();
}
// Affects the button and not the text, so a repaint is enough.
void TDateTimePicker::SetDateMode(TDTDateMode m) {
  dateMode_ = m;
  Invalidate();
}
void TDateTimePicker::SetFormat(const AnsiString& f) {
  format_ = f;
  field_ = 0;
  ShowText();
}
void TDateTimePicker::SetShowCheckbox(bool v) {
  showCheckbox_ = v;
  Invalidate();
}
// Setting the check mark from code is silent; the click and the space bar change checked_
// themselves and raise OnChange.
void TDateTimePicker::SetChecked(bool v) {
  checked_ = v;
  Invalidate();
}
void TDateTimePicker::SetMinDate(TDateTime v) {
  minDate_ = v;
}
void TDateTimePicker::SetMaxDate(TDateTime v) {
  maxDate_ = v;
}

TDateTime TDateTimePicker::Limit(TDateTime v) const {
  return Clamp(v, minDate_, maxDate_);
}

// Format wins whatever the Kind. Otherwise a time uses the regional long time, and a date either
// the Spanish long pattern or the regional short date. In the long pattern the words are quoted,
// so that the d of "de" is not read as a day.
AnsiString TDateTimePicker::EffectiveFormat() const {
  if (!format_.empty()) return format_;
  if (kind_ == dtkTime) return rtl::FormatSettings().LongTimeFormat;
  return dateFormat_ == dfLong ? "d 'de' MMMM 'de' yyyy" : rtl::FormatSettings().ShortDateFormat;
}

// The pattern cut into its letter runs and literal texts; runs of the letters of a date or a
// time are fields, except the day names (ddd, dddd), which follow the date.
std::vector<TDateTimePicker::Segment> TDateTimePicker::Segments() const {
  std::vector<Segment> out;
  AnsiString p = EffectiveFormat();
  // Adjacent literals are joined: in d 'de' MMMM the space, the quoted word and the second space
  // become the one segment " de ". Fields are never joined, so each letter run stays a separate
  // one.
  auto literal = [&out](const AnsiString& text) {
    if (!out.empty() && !out.back().Pattern)
      out.back().Token += text;
    else
      out.push_back({text, false, false, {}});
  };
  for (std::size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {
      std::size_t j = p.find('\'', i + 1);
      // A quote that is never closed takes the rest of the pattern; i then passes the end and the
      // loop stops.
      if (j == AnsiString::npos) j = p.size();
      literal(p.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    // Case matters: M is the month and m the minutes, and letters outside the list are printed as
    // they are. For dd/MM/yyyy this yields five segments, three of them fields. A run of three or
    // more d is formatted as a name but cannot be edited.
    AnsiString token = p.substr(i, run);
    if (AnsiString("dMyHhmst").find(c) != AnsiString::npos)
      out.push_back({token, true, !(c == 'd' && run >= 3), {}});
    else
      literal(token);
    i += run;
  }
  return out;
}

int TDateTimePicker::FieldCount() const {
  // Adds up the Field flags, each counting as 0 or 1. The pattern is parsed afresh each time, so
  // the count cannot lag behind a change of format.
  int n = 0;
  for (const Segment& s : Segments()) n += s.Field;
  return n;
}

// The pointer leads into the caller's vector, so that vector has to outlive its use; callers keep
// it in a local variable. A number that is negative or past the last field gives nullptr, which
// callers take as nothing to edit.
const TDateTimePicker::Segment* TDateTimePicker::FieldSegment(const std::vector<Segment>& segments, int field) const {
  for (const Segment& s : segments)
    if (s.Field && field-- == 0) return &s;
  return nullptr;
}

// Each token is formatted alone, so its neighbours cannot affect how it is read.
AnsiString TDateTimePicker::Segment::Text(TDateTime v) const {
  return Pattern ? rtl::FormatDateTime(Token, v) : Token;
}

AnsiString TDateTimePicker::DisplayText() const {
  AnsiString out;
  for (const Segment& s : Segments()) out += s.Text(dateTime_);
  return out;
}

TRect TDateTimePicker::ButtonRect() const {
  // 17 pixels wide and 2 in from the edges. MouseDown and Paint share it, so the clickable area is
  // the drawn one.
  return {Width() - 19, 2, Width() - 2, Height() - 2};
}

int TDateTimePicker::TextLeft() const {
  // With a check box the text starts at 22, clear of the box that Paint draws from 5 to 18.
  // MouseDown takes everything left of this position as the box.
  return showCheckbox_ ? 22 : 4;
}

// Each segment with the rectangle its text takes, left to right.
std::vector<TDateTimePicker::Segment> TDateTimePicker::Placed() const {
  std::vector<Segment> segments = Segments();
  TCanvas& c = *Canvas();
  // The font must be on the canvas before TextWidth is called, or the rectangles would not fit the
  // text that Paint draws. MouseDown uses the same rectangles to find the field under a click.
  c.Font()->Assign(Font());
  int x = TextLeft();
  for (Segment& s : segments) {
    int w = c.TextWidth(s.Text(dateTime_));
    s.Rect = {x, 2, x + w, Height() - 2};
    x += w;
  }
  return segments;
}

// The single way out for edits by the user. The comparison comes after the limit, so a step that
// is clamped back to the present value changes nothing and raises no OnChange.
void TDateTimePicker::UserChange(TDateTime v) {
  v = Limit(v);
  if (v == dateTime_) return;
  AssignValue(v);
  ShowText();
  if (onChange_) onChange_(this);
}

// Up and down change one field in a circle without carrying into the next: one minute past 59 is 0
// in the same hour. The limits are applied afterwards, by UserChange.
void TDateTimePicker::StepField(int delta) {
  std::vector<Segment> segments = Segments();
  const Segment* s = FieldSegment(segments, field_);
  if (!s) return;
  int y, mo, d, h, mi, sec, ms;
  rtl::DecodeDate(dateTime_, y, mo, d);
  rtl::DecodeTime(dateTime_, h, mi, sec, ms);
  // The remainder of a negative number is negative in C++, hence the second addition and
  // remainder. Month 12 + 1 gives 1 + 12 % 12 = 1, and month 0 gives 1 + (-1 + 12) % 12 = 12.
  auto wrap = [](int v, int lo, int hi) { return lo + ((v - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1); };
  switch (s->Token[0]) {
    case 'd':
      d = wrap(d + delta, 1, DaysInMonth(y, mo));
      break;
    case 'M':
      mo = wrap(mo + delta, 1, 12);
      // EncodeDate needs a day that exists: stepping from 31 January to February makes it 28 or
      // 29. The year needs the same care for 29 February.
      d = std::min(d, DaysInMonth(y, mo));
      break;
    case 'y':
      // Years stop at the ends of the range instead of going round.
      y = std::clamp(y + delta, 1, 9999);
      d = std::min(d, DaysInMonth(y, mo));
      break;
    case 'H':
    case 'h':
      h = wrap(h + delta, 0, 23);
      break;
    case 'm':
      mi = wrap(mi + delta, 0, 59);
      break;
    case 's':
      sec = wrap(sec + delta, 0, 59);
      break;
    case 't':
      // The direction does not matter, because twelve hours forward and twelve back give the same
      // hour. The date stays the same.
      h = (h + 12) % 24;
      break;
    default:
      return;
  }
  UserChange(rtl::EncodeDate(y, mo, d) + rtl::EncodeTime(h, mi, sec, ms));
}

// A digit typed into the field under the caret: the digits typed so far make its value (a
// year takes effect once all its digits are in); when no further digit could follow, the caret
// moves on to the next field.
void TDateTimePicker::TypeDigit(int digit) {
  std::vector<Segment> segments = Segments();
  const Segment* s = FieldSegment(segments, field_);
  // The half-day marker takes no digits; it is changed with the up and down keys or buttons.
  if (!s || s->Token[0] == 't') return;
  char kind = s->Token[0];
  // A pattern of three or more y expects four digits, a shorter one two.
  int maxDigits = kind == 'y' && s->Token.size() > 2 ? 4 : 2;
  int y, mo, d, h, mi, sec, ms;
  rtl::DecodeDate(dateTime_, y, mo, d);
  rtl::DecodeTime(dateTime_, h, mi, sec, ms);
  // The highest value depends on the date for days, so the same key can finish the field in
  // February and not in March.
  int maxValue = kind == 'd'                  ? DaysInMonth(y, mo)
                 : kind == 'M'                ? 12
                 : kind == 'y'                ? (maxDigits == 4 ? 9999 : 99)
                 : kind == 'm' || kind == 's' ? 59
                 : kind == 'h'                ? 12
                                              : 23;
  int value = typedDigits_ == 0 ? digit : typed_ * 10 + digit;
  // A digit that would go over the top starts the field again. In the month, 1 then 5 would make
  // 15, so the value becomes 5 and counts as the first digit.
  if (value > maxValue) {
    value = digit;
    typedDigits_ = 0;
  }
  typed_ = value;
  ++typedDigits_;
  // True when another digit could not fit. In a month of 31 days, 4 is complete at once because 40
  // > 31, while 3 waits, since 30 is still possible.
  bool full = typedDigits_ >= maxDigits || value * 10 > maxValue;
  switch (kind) {
    case 'd':
      // A leading zero leaves the day alone but stays in typed_, so 0 then 5 gives 5. The month
      // does the same.
      if (value >= 1) d = value;
      break;
    case 'M':
      if (value >= 1) mo = value;
      break;
    case 'y':
      // Two digits replace only the end of the year and keep the century: 45 typed over 2023 gives
      // 2045. With four digits the year waits until full, so typing 2024 does not pass through the
      // years 2, 20 and 202.
      if (maxDigits == 2)
        y = y / 100 * 100 + value;
      else if (full && value >= 1)
        y = value;
      break;
    case 'H':
      h = value;
      break;
    case 'h':
      // A twelve-hour field keeps the present half of the day: at 15:00 typing 4 gives 16. The
      // remainder makes 12 mean noon in the afternoon half and midnight in the morning half.
      h = (h >= 12 ? 12 : 0) + value % 12;
      break;
    case 'm':
      mi = value;
      break;
    case 's':
      sec = value;
      break;
    default:
      break;
  }
  d = std::min(d, DaysInMonth(y, mo));
  UserChange(rtl::EncodeDate(y, mo, d) + rtl::EncodeTime(h, mi, sec, ms));
  // Comes after UserChange so that the digits take effect before the caret leaves. On the last
  // field the caret stays, and the cleared count makes the next digit begin a new value. The
  // repaint is needed because UserChange does nothing when the value is the same.
  if (full) {
    typed_ = typedDigits_ = 0;
    if (field_ + 1 < FieldCount()) ++field_;
    Invalidate();
  }
}

void TDateTimePicker::DropDown() {
  // The flag stops a second calendar from opening while the first is still up.
  if (kind_ != dtkDate || droppedDown_) return;
  // Runs before anything is read, so a handler can still change the limits or the value that the
  // calendar will show.
  if (onDropDown_) onDropDown_(this);
  auto popup = std::make_unique<TForm>(nullptr);
  popup->SetBorderStyle(TFormBorderStyle::bsNone);
  popup->SetPosition(poDesigned);
  // The popup is given as owner, so it frees the calendar when the unique_ptr releases it at the
  // end of this method.
  auto* calendar = new TMonthCalendar(popup.get());
  calendar->SetParent(popup.get());
  // The limits go in before the date so that SetDate can clamp to them.
  calendar->SetMinDate(minDate_);
  calendar->SetMaxDate(maxDate_);
  calendar->SetDate(dateTime_);
  popup->SetClientWidth(calendar->Width());
  popup->SetClientHeight(calendar->Height());
  // Places the calendar just below the control; right alignment shifts it by the difference in
  // widths, so that the right edges meet.
  TPoint at = ClientToScreen({calAlignment_ == dtaRight ? Width() - calendar->Width() : 0, Height()});
  popup->SetLeft(at.x);
  popup->SetTop(at.y);
  // A click on a day (or Enter) takes it; Escape leaves the value as it was.
  calendar->SetOnMouseUp([&popup, calendar](classes::TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbLeft && calendar->DayAt(x, y) != 0) popup->SetModalResult(mrOk);
  });
  // Key preview lets the form see Enter and Escape although the calendar has the focus.
  popup->SetKeyPreview(true);
  popup->SetOnKeyDown([&popup](classes::TObject*, uint16_t& key, TShiftState) {
    if (key == win::VK_RETURN) popup->SetModalResult(mrOk);
    if (key == win::VK_ESCAPE) popup->SetModalResult(mrCancel);
  });
  popup->SetActiveControl(calendar);
  // Set before the modal loop, which keeps painting this control: the button is drawn pressed for
  // as long as the calendar is open.
  droppedDown_ = true;
  Invalidate();
  TModalResult result = popup->ShowModal();
  droppedDown_ = false;
  // Only the day is taken, and the present time of day is added back. The calendar is read here,
  // while the popup still owns it.
  if (result == mrOk) UserChange(Day(calendar->Date()) + (dateTime_ - Day(dateTime_)));
  Invalidate();
  // Raised after any OnChange, and also when the calendar was cancelled.
  if (onCloseUp_) onCloseUp_(this);
}

void TDateTimePicker::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    if (CanFocus()) SetFocus();
    TRect b = ButtonRect();
    if (showCheckbox_ && x < TextLeft()) {
      // The click changes the mark but not the value, so it bypasses UserChange and raises
      // OnChange itself.
      checked_ = !checked_;
      Invalidate();
      if (onChange_) onChange_(this);
    } else if (x >= b.left && x < b.right) {
      if (UpDownButtons())
        StepField(y < Height() / 2 ? 1 : -1);
      else
        DropDown();
    } else {
      std::vector<Segment> segments = Placed();
      int field = 0, chosen = -1;
      for (const Segment& s : segments) {
        // Skipped segments are not counted, which keeps this number in step with field_ and
        // FieldSegment.
        if (!s.Field) continue;
        if (x >= s.Rect.left && (x < s.Rect.right || chosen < 0)) chosen = field;
        ++field;
      }
      // Digits typed so far belong to the old field and would otherwise be joined to the next one
      // typed.
      if (chosen >= 0 && chosen != field_) {
        field_ = chosen;
        typed_ = typedDigits_ = 0;
        Invalidate();
      }
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TDateTimePicker::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Asks for arrows and characters, since the fields are edited with both; a dialog could
      // otherwise take them for navigation or shortcuts.
      m.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      // A number half typed does not survive a change of focus: on coming back, the first digit
      // starts a new value.
      typed_ = typedDigits_ = 0;
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    case win::WM_SYSKEYDOWN:
      TCustomControl::Dispatch(m);
      // Alt+Down opens the calendar, as in a combo box. It arrives as a system key, so the
      // WM_KEYDOWN case never sees it.
      if (m.WParam == win::VK_DOWN && !UpDownButtons()) DropDown();
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);
      int count = FieldCount();
      // Each move of the caret drops the digits typed so far. In a pattern without fields count -
      // 1 is -1, a number for which FieldSegment finds nothing.
      auto move = [this](int to) {
        field_ = to;
        typed_ = typedDigits_ = 0;
        Invalidate();
      };
      switch (m.WParam) {
        case win::VK_LEFT:
          move(std::max(0, field_ - 1));
          break;
        case win::VK_RIGHT:
          move(std::min(count - 1, field_ + 1));
          break;
        case win::VK_HOME:
          move(0);
          break;
        case win::VK_END:
          move(count - 1);
          break;
        case win::VK_UP:
          // The step alters the field behind the typed digits; if they stayed, the next digit
          // would be appended to a number no longer shown.
          typed_ = typedDigits_ = 0;
          StepField(1);
          break;
        case win::VK_DOWN:
          typed_ = typedDigits_ = 0;
          StepField(-1);
          break;
        case win::VK_F4:
          if (!UpDownButtons()) DropDown();
          break;
        default:
          break;
      }
      return;
    }
    case win::WM_CHAR: {
      TCustomControl::Dispatch(m);
      // Digits are handled here and not in WM_KEYDOWN, so the character decides and both rows of
      // digit keys work alike.
      auto ch = win::AnsiCharOf(m.WParam);
      if (ch >= '0' && ch <= '9')
        TypeDigit(ch - '0');
      else if (ch == ' ' && showCheckbox_) {
        checked_ = !checked_;
        Invalidate();
        if (onChange_) onChange_(this);
      }
      return;
    }
    default:
      TCustomControl::Dispatch(m);
  }
}

void TDateTimePicker::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  FieldFrame(dc, *this);
  if (showCheckbox_) {
    int top = (Height() - 13) / 2;
    TRect box{5, top, 18, top + 13};
    Fill(dc, box, clWindow);
    Edge(dc, box, false);
    if (checked_)
      for (int k = 0; k < 3; ++k) {  // the tick
        // Three copies of the same two strokes, each one pixel lower, give the tick its thickness.
        Line(dc, box.left + 3, box.top + 5 + k, box.left + 5, box.top + 7 + k, clWindowText);
        Line(dc, box.left + 5, box.top + 7 + k, box.left + 9, box.top + 3 + k, clWindowText);
      }
  }
  std::vector<Segment> segments = Placed();
  // An unticked picker looks grey and shows no highlighted field, although its value is still kept
  // and drawn.
  bool active = Enabled() && (!showCheckbox_ || checked_);
  gdi::DC& text = PrepareText(c, *this, active ? Font()->Color() : clGrayText);
  int field = 0;
  for (const Segment& s : segments) {
    AnsiString shown = s.Text(dateTime_);
    bool current = s.Field && field == field_ && Focused() && active;
    if (current) {
      Fill(dc, s.Rect, clHighlight);
      text.SetTextColor(ColorToRGB(clHighlightText));
    }
    TRect r = s.Rect;
    text.DrawText(shown, r, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
    // Text colour stays set on the device, so it has to be put back or the segments after the
    // highlighted one would be drawn in its colour.
    if (current) text.SetTextColor(ColorToRGB(active ? Font()->Color() : clGrayText));
    field += s.Field;
  }
  TRect b = ButtonRect();
  if (UpDownButtons()) {
    // Both halves share this line, so no gap is left between them: from 2 to 19 it falls at 10.
    int mid = (b.top + b.bottom) / 2;
    DrawArrowButton(dc, {b.left, b.top, b.right, mid}, TArrowDirection::Up, false, Enabled());
    DrawArrowButton(dc, {b.left, mid, b.right, b.bottom}, TArrowDirection::Down, false, Enabled());
  } else {
    DrawArrowButton(dc, b, TArrowDirection::Down, droppedDown_, Enabled());
  }
}

// ---- registration ------------------------------------------------------------------------

void RegisterComCtrlsDates() {
  // The registration runs once even if this is called again or from several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    classes::RegisterClasses({&TDateTimePicker::ClassInfo(), &TMonthCalendar::ClassInfo()});
    RegisterComponents("Win32", {&TDateTimePicker::ClassInfo(), &TMonthCalendar::ClassInfo()});
  });
}

namespace {
// Form files can name both as soon as the library is loaded.
[[maybe_unused]] const bool kDatesRegistered =
    (classes::RegisterClasses({&TDateTimePicker::ClassInfo(), &TMonthCalendar::ClassInfo()}), true);
}  // namespace

}  // namespace vcl
