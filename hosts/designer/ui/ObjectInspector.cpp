// The object inspector (see ObjectInspector.h). The grid is one control that draws its rows,
// its value being edited and its drop-down list itself, so that the keyboard never leaves it
// while a value is typed or chosen; the component list, the tabs and the search field are
// the class library's own controls.
#include "ObjectInspector.h"

#include <algorithm>
#include <functional>

#include "InspectorEditors.h"
#include "classes/Collections.h"
#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/MessageQueue.h"

namespace designer {

using rtl::AnsiString;
using vcl::TRect;

namespace {
// Painting, hit tests, the drop-down list and ShownRows all turn rows into pixels with this
// height. The expand box (top + 4 to top + 13) and the arrow in Paint use fixed offsets drawn for
// it, so a change here needs those looked at too.
constexpr int kRowHeight = 17;
// Serves both as the step per nesting level and as the distance from the expand box to the name:
// at depth 1 the box starts at 2 + 11 = 13 and the name at 24.
constexpr int kIndent = 11;
constexpr int kButtonWidth = 16;
constexpr int kDropRows = 8;

// GetKeyState reports a key that is down in the top bit of its short result, which makes the value
// negative.
bool KeyHeld(unsigned vk) {
  return win::GetKeyState(static_cast<int>(vk)) < 0;
}

// The key a WM_GETDLGCODE asks about (0 when it asks in general).
unsigned AskedKey(win::LPARAM lParam) {
  const auto* m = reinterpret_cast<const win::MSG*>(lParam);
  return m && m->message == win::WM_KEYDOWN ? static_cast<unsigned>(m->wParam) : 0;
}

bool IsEvent(const vcl::TPropertyEditor& e) {
  return e.GetPropInfo()->PropType->Kind == classes::TTypeKind::Method;
}

// A collection item's heading has no editor, so that test must come first. Member rows share the
// editor of their set and are ruled out by Member.
bool IsEventRow(const TInspectorRow& row) {
  return row.Editor && row.Member < 0 && IsEvent(*row.Editor);
}

std::string Upper(const AnsiString& s) {
  return rtl::UpperCase(s);
}
}  // namespace

// ---- the grid --------------------------------------------------------------------------

class TInspectorGrid : public vcl::TCustomControl {
  KW_CLASS(TInspectorGrid, vcl::TCustomControl)
  TInspectorGrid(classes::TComponent* owner, TObjectInspector& inspector) : vcl::TCustomControl(owner), in_(inspector) {
    SetTabStop(true);
    SetColor(vcl::clWindow);
  }

  // Two fifths of the width, but at least 60 pixels: 240 wide gives 96, and anything narrower than
  // 150 stays at 60. Painting and mouse handling both take the column border from here.
  int NameWidth() const { return std::max(Width() * 2 / 5, 60); }
  // Counts whole rows only, and at least one, so that paging and scrolling still move in a grid
  // lower than a row.
  int VisibleRows() const { return std::max(Height() / kRowHeight, 1); }
  int TopRow() const { return top_; }

  // Selects a row (clamped to the rows there are) and scrolls it into view.
  void SelectRow(int index) {
    int count = static_cast<int>(in_.rows_.size());
    // An empty list is handled apart because std::clamp must not get an upper bound below the
    // lower one; it leaves -1, for which Row() answers null.
    selected_ = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    selectedPath_ = selected_ >= 0 ? in_.rows_[selected_].Path : "";
    if (selected_ >= 0 && selected_ < top_) top_ = selected_;
    // Scrolls just far enough to make the row the last one visible: with 10 visible rows,
    // selecting row 12 sets top_ to 3, which shows rows 3 to 12.
    if (selected_ >= top_ + VisibleRows()) top_ = selected_ - VisibleRows() + 1;
    Invalidate();
  }
  // After the rows were rebuilt: the row of the same path again, else the same place.
  void RowsRebuilt() {
    // Rows are found again by path because their indexes shift whenever a property is opened or
    // closed or the search text changes.
    int found = -1;
    for (std::size_t i = 0; i < in_.rows_.size(); ++i)
      if (in_.rows_[i].Path == selectedPath_) found = static_cast<int>(i);
    int count = static_cast<int>(in_.rows_.size());
    top_ = std::clamp(top_, 0, std::max(count - 1, 0));
    // Typed text and an open list belong to the old rows, so a rebuild drops both. A value that is
    // to be kept must be committed before anything that rebuilds.
    editing_ = dropped_ = false;
    SelectRow(found >= 0 ? found : std::min(selected_, count - 1));
  }

  // Starts typing into the selected row's value: `fresh` makes the first character typed
  // replace the value shown.
  void BeginEdit(bool fresh) {
    const TInspectorRow* row = Row();
    // A read-only row is refused without a word; callers that need the edit, such as Char, test
    // editing_ afterwards.
    if (!row || in_.IsReadOnly(*row)) return;
    edit_ = in_.ValueOf(*row);
    editing_ = true;
    fresh_ = fresh;
    Invalidate();
  }

 protected:
  void Paint() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void DblClick() override;

 public:
  void Dispatch(vcl::TMessage& m) override;
  // The rows shown, as "name = value" in the grid's coordinates (the selected one "selected").
  void GetClickableParts(std::vector<win::WindowPart>& parts) override {
    int last = std::min(static_cast<int>(in_.rows_.size()), top_ + VisibleRows());
    for (int i = top_; i < last; ++i)
      parts.push_back(
          {"row", in_.rows_[i].Name + " = " + in_.ValueOf(in_.rows_[i]), RowRect(i), i == selected_ ? "selected" : ""});
  }

 private:
  // The pointer leads into the inspector's rows_ and dies with the next RebuildRows. Commit,
  // RunDialog and CycleOrCreate can all cause one, so callers hand them a copy of the row.
  const TInspectorRow* Row() const {
    return selected_ >= 0 && selected_ < static_cast<int>(in_.rows_.size()) ? &in_.rows_[selected_] : nullptr;
  }
  TRect RowRect(int index) const { return {0, (index - top_) * kRowHeight, Width(), (index - top_ + 1) * kRowHeight}; }
  TRect ButtonRect(int index) const {
    TRect r = RowRect(index);
    return {r.right - kButtonWidth, r.top, r.right, r.bottom - 1};
  }
  // The list hangs below the row, or above it when it would overrun the bottom and there is room.
  // In a grid 170 high, five values (85 pixels) for the row at 136 to 153 would end at 238, so the
  // list starts at 136 - 85 = 51. If neither side fits it stays below.
  TRect DropRect() const {
    TRect r = RowRect(selected_);
    int shown = std::min(static_cast<int>(dropValues_.size()), kDropRows);
    int top = r.bottom;
    if (top + shown * kRowHeight > Height() && r.top - shown * kRowHeight >= 0) top = r.top - shown * kRowHeight;
    return {NameWidth(), top, Width(), top + shown * kRowHeight + 2};
  }
  // Puts the typed value into the form; the edit ends either way.
  void CommitEdit() {
    if (!editing_) return;
    // Cleared before the commit, which rebuilds the rows and may show an error message; the edit
    // must be over by then.
    editing_ = false;
    const TInspectorRow* row = Row();
    if (!row) return;
    TInspectorRow copy = *row;
    AnsiString text = edit_;
    // Accepting an empty value on an event that has no handler asks for a new handler. Commit
    // would do nothing here, since the text equals the value already shown.
    if (IsEventRow(copy) && rtl::Trim(text).empty() && in_.ValueOf(copy).empty()) {
      in_.CycleOrCreate(copy);
      return;
    }
    in_.Commit(copy, text);
  }
  void OpenDropDown() {
    const TInspectorRow* row = Row();
    if (!row || in_.IsReadOnly(*row)) return;
    dropValues_ = in_.ValuesOf(*row);
    if (dropValues_.empty()) return;
    // Text being typed takes precedence over the stored value when looking for the entry to
    // highlight. Without a match the first entry is highlighted.
    AnsiString current = editing_ ? edit_ : in_.ValueOf(*row);
    dropIndex_ = 0;
    for (std::size_t i = 0; i < dropValues_.size(); ++i)
      if (rtl::SameText(dropValues_[i], current)) dropIndex_ = static_cast<int>(i);
    // Scrolls so that the highlighted entry is the last one shown when it lies beyond the first
    // page: entry 10 with 8 rows gives a top of 3.
    dropTop_ = std::max(0, dropIndex_ - kDropRows + 1);
    dropped_ = true;
    Invalidate();
  }
  void ChooseDropped(int index) {
    // The list and any typed text are given up before the index is checked, so a choice outside
    // the values just closes the list.
    dropped_ = false;
    editing_ = false;
    Invalidate();
    const TInspectorRow* row = Row();
    if (!row || index < 0 || index >= static_cast<int>(dropValues_.size())) return;
    TInspectorRow copy = *row;
    in_.Commit(copy, dropValues_[index]);
  }
  void MoveDrop(int delta) {
    int count = static_cast<int>(dropValues_.size());
    // Stops at either end instead of wrapping. The bounds hold because OpenDropDown never opens an
    // empty list. The two lines below scroll by no more than is needed to show the entry.
    dropIndex_ = std::clamp(dropIndex_ + delta, 0, count - 1);
    if (dropIndex_ < dropTop_) dropTop_ = dropIndex_;
    if (dropIndex_ >= dropTop_ + kDropRows) dropTop_ = dropIndex_ - kDropRows + 1;
    Invalidate();
  }
  void KeyDown(unsigned vk);
  void Char(unsigned char ch);

  TObjectInspector& in_;
  // Both are indexes into in_.rows_: the selected row, -1 when there are no rows, and the first
  // row drawn.
  int selected_ = -1, top_ = 0;
  std::string selectedPath_;
  bool editing_ = false, fresh_ = false;
  AnsiString edit_;
  // The list can be open while a value is being edited, so the two flags are independent; choosing
  // an entry or pressing Escape ends both.
  bool dropped_ = false;
  // The values as they were when the list was opened; painting and choosing use this copy, not a
  // fresh query.
  std::vector<AnsiString> dropValues_;
  int dropIndex_ = 0, dropTop_ = 0;
  // DblClick gets no coordinates, so Dispatch keeps those of the message here first.
  vcl::TPoint doubleClickAt_{};
};

KW_IMPLEMENT_CLASS(TInspectorGrid)

void TInspectorGrid::Paint() {
  vcl::TCanvas& c = *Canvas();
  c.Font()->Assign(Font());
  c.Brush()->SetColor(vcl::clWindow);
  c.FillRect({0, 0, Width(), Height()});
  int nameWidth = NameWidth();
  const auto& rows = in_.rows_;
  // One row more than VisibleRows, so that a row cut off by the bottom edge is drawn as well.
  int last = std::min(static_cast<int>(rows.size()), top_ + VisibleRows() + 1);
  for (int i = top_; i < last; ++i) {
    const TInspectorRow& row = rows[i];
    TRect r = RowRect(i);
    bool chosen = i == selected_;
    c.Brush()->SetColor(chosen && Focused() ? vcl::clHighlight : chosen ? vcl::clBtnFace : vcl::clWindow);
    c.FillRect({0, r.top, nameWidth, r.bottom - 1});
    c.Font()->SetColor(chosen && Focused() ? vcl::clHighlightText : vcl::clWindowText);
    int x = 2 + row.Depth * kIndent;
    if (row.Expandable) {
      bool open = in_.expanded_.count(row.Path) > 0;
      c.Pen()->SetColor(vcl::clGray);
      c.Brush()->SetColor(vcl::clWindow);
      c.Rectangle(x, r.top + 4, x + 9, r.top + 13);
      c.Pen()->SetColor(vcl::clBlack);
      c.MoveTo(x + 2, r.top + 8);
      c.LineTo(x + 7, r.top + 8);
      if (!open) {
        c.MoveTo(x + 4, r.top + 6);
        c.LineTo(x + 4, r.top + 11);
      }
      // Drawing the box left the brush at the window colour; the name is drawn next and needs the
      // row's own background again.
      c.Brush()->SetColor(chosen && Focused() ? vcl::clHighlight : chosen ? vcl::clBtnFace : vcl::clWindow);
    }
    c.TextRect({x + kIndent, r.top, nameWidth - 1, r.bottom - 1}, x + kIndent, r.top + 1, row.Name);
    // The value column.
    c.Brush()->SetColor(vcl::clWindow);
    c.Font()->SetColor(vcl::clNavy);
    TRect value{nameWidth + 1, r.top, r.right, r.bottom - 1};
    // Only the selected row has a button, and testing `chosen` first keeps ValuesOf from being
    // asked for each row on every paint.
    bool button = chosen && (in_.IsDialogRow(row) || !in_.ValuesOf(row).empty());
    if (button) value.right -= kButtonWidth;
    if (chosen && editing_) {
      c.Brush()->SetColor(vcl::clWindow);
      c.Pen()->SetColor(vcl::clBlack);
      c.Rectangle(value.left, value.top, value.right, value.bottom + 1);
      c.Font()->SetColor(vcl::clWindowText);
      c.TextRect({value.left + 1, value.top + 1, value.right - 1, value.bottom}, value.left + 2, r.top + 1,
                 edit_ + "|");
    } else {
      c.TextRect(value, value.left + 2, r.top + 1, in_.ValueOf(row));
    }
    if (button) {
      TRect b = ButtonRect(i);
      c.Brush()->SetColor(vcl::clBtnFace);
      c.Pen()->SetColor(vcl::clBtnShadow);
      c.Rectangle(b.left, b.top, b.right, b.bottom);
      c.Font()->SetColor(vcl::clBtnText);
      if (in_.IsDialogRow(row)) {
        c.TextRect({b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, b.left + 3, b.top, "...");
      } else {
        c.Pen()->SetColor(vcl::clBlack);
        // Draws the arrow as four lines, each one pixel shorter at both ends than the one above:
        // on a button 16 wide they are 8, 6, 4 and 2 pixels long.
        for (int k = 0; k < 4; ++k) {
          c.MoveTo(b.left + 4 + k, b.top + 6 + k);
          c.LineTo(b.right - 4 - k, b.top + 6 + k);
        }
      }
    }
    c.Pen()->SetColor(vcl::clBtnFace);
    c.MoveTo(0, r.bottom - 1);
    c.LineTo(r.right, r.bottom - 1);
    c.MoveTo(nameWidth, r.top);
    c.LineTo(nameWidth, r.bottom);
  }
  // The list is drawn after all the rows because it lies over some of them.
  if (dropped_) {
    TRect d = DropRect();
    c.Brush()->SetColor(vcl::clWindow);
    c.Pen()->SetColor(vcl::clBlack);
    c.Rectangle(d.left, d.top, d.right, d.bottom);
    int shown = std::min(static_cast<int>(dropValues_.size()) - dropTop_, kDropRows);
    for (int k = 0; k < shown; ++k) {
      int index = dropTop_ + k;
      TRect item{d.left + 1, d.top + 1 + k * kRowHeight, d.right - 1, d.top + 1 + (k + 1) * kRowHeight};
      c.Brush()->SetColor(index == dropIndex_ ? vcl::clHighlight : vcl::clWindow);
      c.Font()->SetColor(index == dropIndex_ ? vcl::clHighlightText : vcl::clWindowText);
      c.TextRect(item, item.left + 2, item.top + 1, dropValues_[index]);
    }
  }
}

void TInspectorGrid::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  // The second press of a double click is left to DblClick; handled here too, it would toggle or
  // open things twice.
  if (button != vcl::mbLeft || shift.Contains(vcl::ssDouble)) return;
  if (CanFocus() && !Focused()) SetFocus();
  if (dropped_) {
    TRect d = DropRect();
    if (gdi::PtInRect(d, {x, y})) {
      // One pixel is taken off for the list's frame: a click 20 pixels below its top gives 19 / 17
      // = 1, the second entry shown.
      ChooseDropped(dropTop_ + (y - d.top - 1) / kRowHeight);
      return;
    }
    // A click outside the list closes it and then goes on to act on the row under the mouse.
    dropped_ = false;
    Invalidate();
  }
  int index = top_ + y / kRowHeight;
  if (y < 0 || index >= static_cast<int>(in_.rows_.size())) return;
  if (index != selected_) {
    // Committing the old row can rebuild the list and change how many rows there are, so the index
    // is checked again before use.
    CommitEdit();
    // A refused value keeps its row; the click still moves on.
    if (index >= static_cast<int>(in_.rows_.size())) return;
    SelectRow(index);
  }
  const TInspectorRow& row = in_.rows_[index];
  // Must match where Paint puts the box. The clickable area is slightly larger than the drawing:
  // at depth 1 the box covers 13 to 21, and clicks from 12 to 23 count.
  int box = 2 + row.Depth * kIndent;
  if (row.Expandable && x >= box - 1 && x < box + 11) {
    in_.ToggleExpanded(index);
    return;
  }
  if (x < NameWidth()) return;
  bool hasButton = in_.IsDialogRow(row) || !in_.ValuesOf(row).empty();
  if (hasButton && gdi::PtInRect(ButtonRect(index), {x, y})) {
    if (in_.IsDialogRow(row)) {
      // RunDialog rebuilds the rows, which would leave the reference dangling. Text typed so far
      // is dropped, as the dialog sets the value itself.
      TInspectorRow copy = row;
      editing_ = false;
      in_.RunDialog(copy);
    } else {
      OpenDropDown();
    }
    return;
  }
  // A click into a value already being edited leaves the typed text alone. A new edit starts not
  // fresh, so typing adds to the value shown.
  if (!editing_) BeginEdit(false);
}

void TInspectorGrid::DblClick() {
  TCustomControl::DblClick();
  int index = top_ + doubleClickAt_.y / kRowHeight;
  if (doubleClickAt_.y < 0 || index >= static_cast<int>(in_.rows_.size())) return;
  SelectRow(index);
  const TInspectorRow& row = in_.rows_[index];
  int box = 2 + row.Depth * kIndent;
  if (doubleClickAt_.x < NameWidth()) {
    // The first press of the double click has already toggled the row if it hit the box; toggling
    // again here would undo that.
    if (row.Expandable && !(doubleClickAt_.x >= box - 1 && doubleClickAt_.x < box + 11)) in_.ToggleExpanded(index);
    return;
  }
  // The dialog button was likewise served by the first press, so the dialog does not open a second
  // time.
  if (in_.IsDialogRow(row) && gdi::PtInRect(ButtonRect(index), doubleClickAt_)) return;
  // The first press may have started an edit on this row. It is dropped uncommitted, and the value
  // moves on to its next choice instead.
  editing_ = dropped_ = false;
  TInspectorRow copy = row;
  in_.CycleOrCreate(copy);
}

void TInspectorGrid::KeyDown(unsigned vk) {
  bool ctrl = KeyHeld(win::VK_CONTROL), alt = KeyHeld(win::VK_MENU);
  const TInspectorRow* row = Row();
  switch (vk) {
    case win::VK_RETURN:
      // The order decides what Enter means: an open list takes it first, then Ctrl+Enter runs the
      // dialog, then a running edit is committed, and only then does the row itself react.
      if (dropped_) {
        ChooseDropped(dropIndex_);
      } else if (ctrl) {
        editing_ = false;
        if (row) {
          TInspectorRow copy = *row;
          in_.RunDialog(copy);
        }
      } else if (editing_) {
        CommitEdit();
      } else if (row) {
        // With nothing being edited, an event without a handler gets one, a read-only row runs its
        // dialog or, lacking one, opens or closes, and any other row starts an edit whose first
        // character replaces the value.
        if (IsEventRow(*row) && in_.ValueOf(*row).empty()) {
          TInspectorRow copy = *row;
          in_.CycleOrCreate(copy);
        } else if (in_.IsReadOnly(*row) && in_.IsDialogRow(*row)) {
          TInspectorRow copy = *row;
          in_.RunDialog(copy);
        } else if (in_.IsReadOnly(*row) && row->Expandable) {
          in_.ToggleExpanded(selected_);
        } else {
          BeginEdit(true);
        }
      }
      return;
    case win::VK_ESCAPE:
      // The first Escape closes the list and discards the typed text together; with neither
      // active, the key leads back to the form.
      if (dropped_ || editing_) {
        dropped_ = editing_ = false;
        Invalidate();
      } else {
        in_.host_.FocusForm();
      }
      return;
    case win::VK_UP:
    case win::VK_DOWN:
      if (alt && vk == win::VK_DOWN && !dropped_) {
        OpenDropDown();
      } else if (dropped_) {
        MoveDrop(vk == win::VK_UP ? -1 : 1);
      } else {
        // Commit before moving: the rebuild it may cause finds the row again by path, so the step
        // is counted from the row's new index.
        CommitEdit();
        SelectRow(selected_ + (vk == win::VK_UP ? -1 : 1));
      }
      return;
    case win::VK_F4:
      if (dropped_) {
        dropped_ = false;
        Invalidate();
      } else {
        OpenDropDown();
      }
      return;
    case win::VK_PRIOR:
    case win::VK_NEXT:
      if (dropped_) {
        MoveDrop(vk == win::VK_PRIOR ? -kDropRows : kDropRows);
      } else {
        CommitEdit();
        SelectRow(selected_ + (vk == win::VK_PRIOR ? -VisibleRows() : VisibleRows()));
      }
      return;
    case win::VK_HOME:
    case win::VK_END:
      // Unlike the arrow and page keys, Home and End do not commit; they are ignored while a value
      // is edited or the list is open.
      if (!editing_ && !dropped_) SelectRow(vk == win::VK_HOME ? 0 : static_cast<int>(in_.rows_.size()) - 1);
      return;
    case win::VK_LEFT:
    case win::VK_RIGHT:
      // Toggles only when the state suits the key: Left needs an open row (true == true), Right a
      // closed one (false == false). Other combinations do nothing.
      if (!editing_ && !dropped_ && row && row->Expandable &&
          (in_.expanded_.count(row->Path) > 0) == (vk == win::VK_LEFT))
        in_.ToggleExpanded(selected_);
      return;
    case win::VK_BACK:
      if (editing_) {
        // On a fresh edit the whole value counts as selected, so Backspace empties it; later ones
        // remove one character each.
        if (fresh_)
          edit_.clear();
        else if (!edit_.empty())
          edit_.pop_back();
        fresh_ = false;
        Invalidate();
      }
      return;
    case win::VK_F11:
      in_.FocusSearch();
      return;
    default:
      return;
  }
}

void TInspectorGrid::Char(unsigned char ch) {
  // Control characters such as those of Backspace, Enter and Escape also arrive here; KeyDown has
  // dealt with the keys already, so they must not end up in the text.
  if (ch < ' ' || dropped_) return;
  // The first character on an idle row starts a fresh edit, so it replaces the old value below. On
  // a read-only row BeginEdit refuses, and the second test drops the character.
  if (!editing_) BeginEdit(true);
  if (!editing_) return;
  if (fresh_) edit_.clear();
  fresh_ = false;
  edit_ += static_cast<char>(ch);
  Invalidate();
}

void TInspectorGrid::Dispatch(vcl::TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Every key but Tab, which moves on to the next control.
      m.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
      if (AskedKey(m.LParam) != win::VK_TAB) m.Result |= win::DLGC_WANTALLKEYS;
      return;
    case win::WM_LBUTTONDBLCLK:
      // Stored before the message is passed on, because the base class calls DblClick from there.
      doubleClickAt_ = {win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
      TCustomControl::Dispatch(m);
      return;
    case win::WM_KEYDOWN:
      TCustomControl::Dispatch(m);
      KeyDown(static_cast<unsigned>(m.WParam));
      return;
    case win::WM_SYSKEYDOWN:
      // Alt+Down opens the value's list.
      if (m.WParam == win::VK_DOWN) {
        KeyDown(win::VK_DOWN);
        return;
      }
      TCustomControl::Dispatch(m);
      return;
    case win::WM_CHAR:
      TCustomControl::Dispatch(m);
      Char(win::AnsiCharOf(m.WParam));
      return;
    case win::WM_MOUSEWHEEL: {
      // Three rows a notch, as lists scroll; the value being edited stays with its row.
      int delta = static_cast<short>((m.WParam >> 16) & 0xFFFF);
      int count = static_cast<int>(in_.rows_.size());
      top_ = std::clamp(top_ - delta / 120 * 3, 0, std::max(count - VisibleRows(), 0));
      // The list is placed relative to its row, which has just moved, so it is closed.
      dropped_ = false;
      Invalidate();
      return;
    }
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      // The selected row is coloured differently with and without the focus, so it has to be drawn
      // again.
      Invalidate();
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

// ---- the tabs -------------------------------------------------------------------------

// Properties and Events, each tab a part of the input script's dump.
class TInspectorTabs : public vcl::TTabControl {
  KW_CLASS(TInspectorTabs, vcl::TTabControl)
  using vcl::TTabControl::TTabControl;
  void GetClickableParts(std::vector<win::WindowPart>& parts) override {
    for (int i = 0; i < Tabs()->Count(); ++i)
      parts.push_back({"tab", Tabs()->Strings(i), TabRect(i), i == TabIndex() ? "selected" : ""});
  }
};

KW_IMPLEMENT_CLASS(TInspectorTabs)

// ---- the search field ------------------------------------------------------------------

class TInspectorSearch : public vcl::TEdit {
  KW_CLASS(TInspectorSearch, vcl::TEdit)
  TInspectorSearch(classes::TComponent* owner, TObjectInspector& inspector) : vcl::TEdit(owner), in_(inspector) {}

  void Dispatch(vcl::TMessage& m) override {
    if (m.Msg == win::WM_GETDLGCODE) {
      vcl::TEdit::Dispatch(m);
      // Enter and Escape are the field's own (see below), not the form's buttons'.
      if (unsigned key = AskedKey(m.LParam); key == win::VK_RETURN || key == win::VK_ESCAPE)
        m.Result |= win::DLGC_WANTALLKEYS;
      return;
    }
    // The characters belonging to Enter, Ctrl+Enter and Escape are swallowed, since the keys
    // themselves are handled below and the edit field has no use for them.
    if (m.Msg == win::WM_CHAR && (m.WParam == '\r' || m.WParam == 27 || m.WParam == '\n')) return;
    if (m.Msg == win::WM_KEYDOWN) {
      switch (m.WParam) {
        case win::VK_RETURN: {
          // Enter: the first row's value takes the keyboard; Ctrl+Enter runs its dialog editor.
          if (in_.rows_.empty()) return;
          // Enter prefers a row whose name is exactly the search text, whereas Down below goes to
          // the first row whatever it is.
          int first = in_.FirstMatch();
          in_.grid_->SetFocus();
          in_.grid_->SelectRow(first);
          if (KeyHeld(win::VK_CONTROL)) {
            // The dialog's rebuild replaces rows_, so the row is copied out first.
            TInspectorRow copy = in_.rows_[first];
            in_.RunDialog(copy);
          } else {
            in_.grid_->BeginEdit(true);
          }
          return;
        }
        case win::VK_DOWN:
          if (!in_.rows_.empty()) {
            in_.grid_->SetFocus();
            in_.grid_->SelectRow(0);
          }
          return;
        case win::VK_ESCAPE:
          in_.host_.FocusForm();
          return;
        default:
          break;
      }
    }
    vcl::TEdit::Dispatch(m);
  }

 private:
  TObjectInspector& in_;
};

KW_IMPLEMENT_CLASS(TInspectorSearch)

// ---- the inspector ---------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TObjectInspector)

TObjectInspector::TObjectInspector(classes::TComponent* owner, IDesignHost& host)
    : vcl::TCustomControl(owner), host_(host) {
  SetBounds(0, 0, 240, 400);
  components_ = new vcl::TComboBox(this);
  components_->SetParent(this);
  components_->SetStyle(vcl::csDropDownList);
  components_->SetAlign(vcl::alTop);
  components_->SetOnChange(classes::TNotifyEvent([this](classes::TObject* s) { ComponentChosen(s); }));
  tabs_ = new TInspectorTabs(this);
  tabs_->SetParent(this);
  // The tops of 30 and 60 put the tabs and then the search field under the component list when
  // they are aligned to the top; the grid takes the space left over.
  tabs_->SetTop(30);
  tabs_->SetHeight(24);
  tabs_->SetAlign(vcl::alTop);
  tabs_->Tabs()->Add("Properties");
  tabs_->Tabs()->Add("Events");
  tabs_->SetTabIndex(0);
  tabs_->SetOnChange(classes::TNotifyEvent([this](classes::TObject* s) { TabChanged(s); }));
  search_ = new TInspectorSearch(this, *this);
  search_->SetParent(this);
  search_->SetTop(60);
  search_->SetHeight(21);
  search_->SetAlign(vcl::alTop);
  search_->SetOnChange(classes::TNotifyEvent([this](classes::TObject* s) { SearchChanged(s); }));
  grid_ = new TInspectorGrid(this, *this);
  grid_->SetParent(this);
  grid_->SetAlign(vcl::alClient);
}

TObjectInspector::~TObjectInspector() {
  // The controls go while the rows they show still exist, and call nothing back on the way.
  components_->SetOnChange({});
  tabs_->SetOnChange({});
  search_->SetOnChange({});
  delete grid_;
  delete search_;
  delete tabs_;
  delete components_;
}

int TObjectInspector::ActivePage() const {
  return tabs_->TabIndex();
}

void TObjectInspector::SetActivePage(int page) {
  tabs_->SetTabIndex(page);
  RebuildRows();
}

void TObjectInspector::SelectionChanged() {
  // Refilling the list and setting its index may call ComponentChosen, which would select a
  // component in the host again; the flag makes it return at once.
  syncing_ = true;
  listed_.clear();
  components_->Items()->Clear();
  classes::TComponent* root = host_.Root();
  if (root) {
    listed_.push_back(root);
    // Components without a name are left out. listed_ and the combo box items must stay in the
    // same order, because ComponentChosen uses the item's index to look up the component.
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (!root->Components(i)->Name().empty()) listed_.push_back(root->Components(i));
    for (classes::TComponent* c : listed_) components_->Items()->Add(c->Name() + ": " + c->StreamedClassName());
  }
  std::vector<classes::TComponent*> selection = host_.Selection();
  // Stays -1, no entry, when several components are selected or the selected one is not in the
  // list.
  int index = -1;
  if (selection.size() == 1)
    for (std::size_t i = 0; i < listed_.size(); ++i)
      if (listed_[i] == selection[0]) index = static_cast<int>(i);
  components_->SetItemIndex(index);
  syncing_ = false;
  RebuildRows();
}

void TObjectInspector::RefreshValues() {
  RebuildRows();
}

void TObjectInspector::FocusSearch() {
  if (search_->CanFocus()) search_->SetFocus();
  search_->SelectAll();
}

void TObjectInspector::ComponentChosen(classes::TObject*) {
  if (syncing_) return;
  int index = components_->ItemIndex();
  if (index < 0 || index >= static_cast<int>(listed_.size())) return;
  host_.Select({listed_[index]});
  SelectionChanged();
}

void TObjectInspector::TabChanged(classes::TObject*) {
  RebuildRows();
}

void TObjectInspector::SearchChanged(classes::TObject*) {
  RebuildRows();
}

// Finds the top-level row named exactly like the search text, ignoring case. With "width" typed
// and the rows BorderWidth and Width it answers 1; without an exact match it answers 0, so callers
// check for an empty list first.
int TObjectInspector::FirstMatch() const {
  AnsiString filter = rtl::Trim(search_->Text());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Depth == 0 && rtl::SameText(rows_[i].Name, filter)) return static_cast<int>(i);
  return 0;
}

// The search text may occur anywhere in the name, in any letter case; blank text lets every row
// through.
bool TObjectInspector::Matches(const TInspectorRow& row) const {
  AnsiString filter = rtl::Trim(search_->Text());
  return filter.empty() || Upper(row.Name).find(Upper(filter)) != std::string::npos;
}

// Builds the whole list anew from the host's selection, the active tab and the search text.
// Pointers, references and indexes to earlier rows are invalid afterwards, which is why the grid
// is told last, once the list is complete.
void TObjectInspector::RebuildRows() {
  rows_.clear();
  std::vector<classes::TComponent*> selection;
  if (host_.Root()) selection = host_.Selection();
  // With nothing selected the root itself is shown. Without a root the selection stays empty.
  if (selection.empty() && host_.Root()) selection.push_back(host_.Root());
  std::vector<std::shared_ptr<vcl::TPropertyEditor>> editors;
  bool events = tabs_->TabIndex() == 1;
  for (auto& e : vcl::GetSelectionEditors(selection))
    if (IsEvent(*e) == events) editors.push_back(InspectorEditorFor(std::move(e), selection));
  AppendRows(std::move(editors), "", 0);
  grid_->RowsRebuilt();
}

void TObjectInspector::AppendRows(std::vector<std::shared_ptr<vcl::TPropertyEditor>> editors,
                                  const std::string& parentPath, int depth) {
  std::sort(editors.begin(), editors.end(),
            [](const auto& a, const auto& b) { return rtl::CompareText(a->GetName(), b->GetName()) < 0; });
  for (auto& e : editors) {
    TInspectorRow row;
    row.Name = e->GetName();
    // Paths are in upper case and joined by dots, such as FONT.SIZE. They identify a row across
    // rebuilds, both in expanded_ and for the grid's selection.
    row.Path = (parentPath.empty() ? "" : parentPath + ".") + Upper(row.Name);
    row.Depth = depth;
    row.Editor = e;
    vcl::TPropertyAttributes attrs = e->GetAttributes();
    const classes::TTypeInfo& t = *e->GetPropInfo()->PropType;
    // An editor offering sub-properties is not enough for an expand box: a set must have named
    // members, and an object property must hold an object in the first selected component.
    if (attrs.Contains(vcl::paSubProperties)) {
      if (t.Kind == classes::TTypeKind::Set)
        row.Expandable = t.ElementType && !t.ElementType->Names.empty();
      else if (t.Kind == classes::TTypeKind::Class)
        row.Expandable = e->GetPropInfo()->GetObj(e->GetInstance(0)) != nullptr;
    }
    // The search filters the properties themselves; what an open one holds shows with it.
    if (depth == 0 && !Matches(row)) continue;
    rows_.push_back(row);
    // Children follow their parent at once, which gives the flat list its tree order. The local
    // row is passed, not the element in rows_, because adding children may move the elements.
    if (row.Expandable && expanded_.count(row.Path)) AppendChildren(row);
  }
}

void TObjectInspector::AppendChildren(const TInspectorRow& parent) {
  // An item's heading has no editor to ask, so it is handled before the editor is used.
  if (parent.Item) {
    AppendObjectRows({parent.Item}, parent.Path, parent.Depth + 1);
    return;
  }
  const vcl::TPropertyEditor& e = *parent.Editor;
  const classes::TPropInfo* prop = e.GetPropInfo();
  if (prop->PropType->Kind == classes::TTypeKind::Set) {
    const std::vector<AnsiString>& names = prop->PropType->ElementType->Names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      TInspectorRow row;
      row.Name = names[i];
      row.Path = parent.Path + "." + Upper(names[i]);
      row.Depth = parent.Depth + 1;
      // The rows of a set share the set's editor; Member, the position of the name, is also the
      // number of the bit it stands for.
      row.Editor = parent.Editor;
      row.Member = static_cast<int>(i);
      rows_.push_back(row);
    }
    return;
  }
  // Collects the object from each selected component, leaving out those that have none; with no
  // object at all the row opens onto nothing.
  std::vector<classes::TPersistent*> objects;
  for (int i = 0; i < e.PropCount(); ++i)
    if (auto* p = dynamic_cast<classes::TPersistent*>(e.GetPropInfoOf(i)->GetObj(e.GetInstance(i))))
      objects.push_back(p);
  if (!objects.empty()) AppendObjectRows(objects, parent.Path, parent.Depth + 1);
}

void TObjectInspector::AppendObjectRows(const std::vector<classes::TPersistent*>& objects, const std::string& path,
                                        int depth) {
  classes::TComponent* owner = nullptr;
  if (auto selection = host_.Selection(); !selection.empty()) owner = selection[0];
  if (!owner) owner = host_.Root();
  // Every object must have the property, as for the selection itself.
  std::vector<std::shared_ptr<vcl::TPropertyEditor>> editors;
  // Relies on at least one object, which both calls in AppendChildren ensure. Events of nested
  // objects are left out.
  for (const classes::TPropInfo* prop : objects[0]->ClassType().Properties()) {
    if (prop->PropType->Kind == classes::TTypeKind::Method) continue;
    // The same property record is required, not just the same name, so that one editor can serve
    // all the objects.
    bool everywhere = std::all_of(objects.begin(), objects.end(), [&](classes::TPersistent* o) {
      return o->ClassType().FindProperty(prop->Name) == prop;
    });
    if (!everywhere) continue;
    auto editor = std::make_shared<vcl::TPropertyEditor>();
    editor->InitializeNested(objects, prop, owner);
    editors.push_back(editor);
  }
  AppendRows(std::move(editors), path, depth);
  // A collection's items, for one selected component: each a heading over its properties.
  auto* collection = dynamic_cast<classes::TCollection*>(objects[0]);
  if (!collection || objects.size() != 1) return;
  for (int i = 0; i < collection->Count(); ++i) {
    TInspectorRow row;
    classes::TCollectionItem* item = collection->Items(i);
    row.Name = rtl::Format("[%d]", i);
    // An item is known by its index, as in COLUMNS.0, so after an item is removed the next one
    // takes over its open or closed state.
    row.Path = path + "." + std::to_string(i);
    row.Depth = depth;
    row.Item = item;
    row.Expandable = true;
    rows_.push_back(row);
    if (expanded_.count(row.Path)) AppendChildren(row);
  }
}

AnsiString TObjectInspector::ValueOf(const TInspectorRow& row) const {
  // The item test must stay first here and in the methods below, as such a row has no editor.
  if (row.Item) return rtl::Format("(%s)", AnsiString(row.Item->ClassName()));
  // A set's value holds one bit per member: for 5 (binary 101), members 0 and 2 read True and
  // member 1 reads False.
  if (row.Member >= 0) return (row.Editor->GetOrdValue() >> row.Member) & 1 ? "True" : "False";
  return row.Editor->GetValue();
}

std::vector<AnsiString> TObjectInspector::ValuesOf(const TInspectorRow& row) const {
  if (row.Item) return {};
  if (row.Member >= 0) return {"False", "True"};
  if (!row.Editor->GetAttributes().Contains(vcl::paValueList)) return {};
  std::vector<AnsiString> values = row.Editor->GetValues();
  // A component reference can be cleared: the list starts with an empty entry.
  if (row.Editor->GetPropInfo()->PropType->Kind == classes::TTypeKind::Class) values.insert(values.begin(), "");
  return values;
}

bool TObjectInspector::IsDialogRow(const TInspectorRow& row) const {
  return !row.Item && row.Member < 0 && row.Editor->GetAttributes().Contains(vcl::paDialog);
}

bool TObjectInspector::IsReadOnly(const TInspectorRow& row) const {
  if (row.Item) return true;
  // A set's editor may have its own idea of what can be typed, but a member is changed through the
  // property's setter, so the property itself is asked.
  if (row.Member >= 0) return !row.Editor->GetPropInfo()->IsWritable();
  return row.Editor->GetAttributes().Contains(vcl::paReadOnly);
}

// Brackets `apply` between BeginChange and EndChange on both ways out. `changed` is called after
// `apply`, even after an exception, so a change made half-way is still reported. Both paths
// rebuild the rows, so a caller must not pass a row that lives in rows_.
bool TObjectInspector::AsOneChange(const std::string& description, const std::function<void()>& apply,
                                   const std::function<bool()>& changed) {
  host_.BeginChange(description);
  try {
    apply();
  } catch (const std::exception& e) {
    // The change is closed and the rows show the real values again before the message appears.
    host_.EndChange(changed());
    RebuildRows();
    vcl::Application()->ShowException(e);
    return false;
  }
  host_.EndChange(changed());
  // A new name shows in the component list too.
  SelectionChanged();
  return true;
}

bool TObjectInspector::Commit(const TInspectorRow& row, const AnsiString& text) {
  // An unchanged value is no change at all: the host hears nothing and the rows are not rebuilt.
  if (row.Item || text == ValueOf(row)) return true;
  // Set as the last step of `apply`, so a refused value is reported to the host as no change.
  bool applied = false;
  auto apply = [&] {
    if (row.Member >= 0) {
      bool on = rtl::SameText(rtl::Trim(text), "True");
      if (!on && !rtl::SameText(rtl::Trim(text), "False")) throw vcl::EPropertyError("Invalid property value");
      // Each selected component takes the member in or out of its own set; its other members
      // stay as they are.
      int64_t bit = int64_t(1) << row.Member;
      const vcl::TPropertyEditor& e = *row.Editor;
      // Checked before the loop, so that a first component without a setter stops the change
      // before any component is altered.
      if (!e.GetPropInfo()->SetOrd) throw vcl::EPropertyError(rtl::Format("Property %s is read-only", e.GetName()));
      for (int i = 0; i < e.PropCount(); ++i) {
        const classes::TPropInfo* prop = e.GetPropInfoOf(i);
        // Reads each component's own bits: with 5 (members 0 and 2), switching member 1 on gives 7
        // and switching member 0 off gives 4.
        int64_t bits = prop->GetOrd(e.GetInstance(i));
        prop->SetOrd(e.GetInstance(i), on ? bits | bit : bits & ~bit);
      }
      row.Editor->Modified();
    } else {
      row.Editor->SetValue(text);
    }
    applied = true;
  };
  return AsOneChange("Set " + rtl::AnsiToUtf8(row.Name), apply, [&] { return applied; });
}

bool TObjectInspector::RunDialog(const TInspectorRow& row) {
  if (!IsDialogRow(row)) return false;
  // The editor may change the component behind the designer's back (the style dialog writes
  // through the component's own setter), so the form's text tells whether anything changed,
  // even when the dialog failed half-way.
  classes::TComponent* root = host_.Root();
  AnsiString before = root ? classes::WriteComponent(root) : AnsiString();
  // The editor's count is compared with its value before the dialog, as it may already stand above
  // zero. The form is written out a second time only if the count did not rise.
  int modified = row.Editor->ModifiedCount();
  AsOneChange(
      "Edit " + rtl::AnsiToUtf8(row.Name), [&] { row.Editor->Edit(); },
      [&] { return row.Editor->ModifiedCount() > modified || (root && classes::WriteComponent(root) != before); });
  // True means that the dialog was run, not that it changed anything.
  return true;
}

void TObjectInspector::CycleOrCreate(const TInspectorRow& row) {
  if (row.Item) return;
  if (IsEventRow(row)) {
    // An event that has a handler is left alone; only an empty one gets a name from the host,
    // committed like a typed value.
    if (!ValueOf(row).empty()) return;
    classes::TComponent* component = row.Editor->GetComponent(0);
    if (!component) return;
    Commit(row, host_.NewHandlerName(component, row.Editor->GetName()));
    return;
  }
  std::vector<AnsiString> values = ValuesOf(row);
  // Without a list to step through, or when the value cannot be set, the dialog is the fallback if
  // the row has one.
  if (values.empty() || IsReadOnly(row)) {
    if (IsDialogRow(row)) RunDialog(row);
    return;
  }
  AnsiString current = ValueOf(row);
  // A value that is not in the list moves to the first entry. Otherwise the next one is taken,
  // wrapping at the end: from "True" at index 1 of 2, (1 + 1) % 2 leads back to "False".
  std::size_t next = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (rtl::SameText(values[i], current)) next = (i + 1) % values.size();
  Commit(row, values[next]);
}

void TObjectInspector::ToggleExpanded(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size()) || !rows_[index].Expandable) return;
  const std::string& path = rows_[index].Path;
  // erase answers 0 when the path was not open, and then it is added. The path is a reference into
  // rows_, so it must not be used after the rebuild below.
  if (!expanded_.erase(path)) expanded_.insert(path);
  RebuildRows();
}

std::vector<TObjectInspector::TShownRow> TObjectInspector::ShownRows() const {
  std::vector<TShownRow> rows;
  int top = grid_->TopRow();
  int last = std::min(static_cast<int>(rows_.size()), top + grid_->VisibleRows());
  for (int i = top; i < last; ++i) {
    // Grid rows are shifted by the grid's position into the inspector's coordinates; the third
    // visible row starts at the grid's top + 34.
    int y = grid_->Top() + (i - top) * kRowHeight;
    rows.push_back({rows_[i].Name + " = " + ValueOf(rows_[i]),
                    {grid_->Left(), y, grid_->Left() + grid_->Width(), y + kRowHeight}});
  }
  return rows;
}

}  // namespace designer
