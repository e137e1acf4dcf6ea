// TCheckListBox.
#include "vcl/CheckLst.h"

#include "vcl/Menus.h"

namespace vcl {

namespace {
// The check box's square and the space it takes before the text.
constexpr int kBoxSize = 13;
// Comes to 17 pixels. DrawItem paints the box within this width and starts the text after it,
// Dispatch counts a click left of it as a click on the box, and the focus rectangle begins at it,
// so drawing and hit testing must go on sharing this one value.
constexpr int kBoxColumn = kBoxSize + 4;
}  // namespace

KW_IMPLEMENT_CLASS(TCheckListBox)

void TCheckListBox::Publish(classes::Published<TCheckListBox>& p) {
  p.Property("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed).Default(false);
  p.Property("Flat", &TCheckListBox::Flat, &TCheckListBox::SetFlat).Default(true);
  p.Property("OnClickCheck", &TCheckListBox::OnClickCheck, &TCheckListBox::SetOnClickCheck);
}

TCheckListBox::TCheckListBox(classes::TComponent* owner) : TListBox(owner) {}

// Const, yet it hands out a writable state: states_ is mutable and is brought to the item count on
// demand, so nothing else has to size it. The reference points into that vector and lasts only
// until the next resize, so callers use it at once and don't keep it.
TCheckListBox::ItemState& TCheckListBox::Item(int index) const {
  if (index < 0 || index >= Items()->Count())
    throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  // The states follow the items by index; new items start unchecked.
  if (states_.size() != static_cast<std::size_t>(Items()->Count()))
    states_.resize(static_cast<std::size_t>(Items()->Count()));
  return states_[static_cast<std::size_t>(index)];
}

TCheckBoxState TCheckListBox::State(int index) const {
  return Item(index).state;
}

// Setting a state from code repaints but does not run OnClickCheck; that event comes from Toggle,
// the path for the mouse and Space.
void TCheckListBox::SetState(int index, TCheckBoxState s) {
  ItemState& item = Item(index);
  if (item.state == s) return;
  item.state = s;
  Invalidate();
}

bool TCheckListBox::ItemEnabled(int index) const {
  return Item(index).enabled;
}

void TCheckListBox::SetItemEnabled(int index, bool v) {
  ItemState& item = Item(index);
  if (item.enabled == v) return;
  item.enabled = v;
  Invalidate();
}

void TCheckListBox::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}

void TCheckListBox::ClickCheck() {
  if (onClickCheck_) onClickCheck_(this);
}

// Indexes outside the items, such as -1 for no item, are dropped here quietly, where Item would
// raise. A disabled control or a disabled item also stops before the state changes, so
// OnClickCheck does not run for them.
void TCheckListBox::Toggle(int index) {
  if (index < 0 || index >= Items()->Count() || !Enabled()) return;
  ItemState& item = Item(index);
  if (!item.enabled) return;
  switch (item.state) {
    case cbUnchecked:
      // With AllowGrayed the round is unchecked, grayed, checked, unchecked; without it grayed is
      // skipped. An item already grayed still moves on to checked.
      item.state = allowGrayed_ ? cbGrayed : cbChecked;
      break;
    case cbGrayed:
      item.state = cbChecked;
      break;
    case cbChecked:
      item.state = cbUnchecked;
      break;
  }
  Invalidate();
  ClickCheck();
}

void TCheckListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  TCanvas& c = *Canvas();
  gdi::DC& dc = c.DrawingContext();
  // The range is tested before Item is called, so a draw request for an index with no item paints
  // as disabled and unchecked instead of raising in the middle of painting.
  bool itemEnabled = index >= 0 && index < Items()->Count() && Item(index).enabled && Enabled();
  // The box on the list's own colour, the text as a standard item after it.
  dc.FillRect({rect.left, rect.top, rect.left + kBoxColumn, rect.bottom},
              gdi::Brush{gdi::bsSolid, ColorToRGB(Color())});
  // Centres the 13-pixel box in the row: a row 16 pixels high leaves 3 over, and 3 / 2 puts the
  // box 1 pixel down.
  int top = rect.top + (rect.bottom - rect.top - kBoxSize) / 2;
  TRect box{rect.left + 2, top, rect.left + 2 + kBoxSize, top + kBoxSize};
  auto fill = [&dc](TRect r, TColor color) { dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
  if (flat_) {
    fill(box, clBtnShadow);
    fill({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, itemEnabled ? clWindow : clBtnFace);
  } else {
    fill({box.left, box.top, box.right, box.top + 1}, clBtnShadow);
    fill({box.left, box.top, box.left + 1, box.bottom}, clBtnShadow);
    fill({box.left, box.bottom - 1, box.right, box.bottom}, clBtnHighlight);
    fill({box.right - 1, box.top, box.right, box.bottom}, clBtnHighlight);
    fill({box.left + 1, box.top + 1, box.right - 1, box.top + 2}, cl3DDkShadow);
    fill({box.left + 1, box.top + 1, box.left + 2, box.bottom - 1}, cl3DDkShadow);
    fill({box.left + 2, box.top + 2, box.right - 1, box.bottom - 1}, itemEnabled ? clWindow : clBtnFace);
  }
  TCheckBoxState s = index >= 0 && index < Items()->Count() ? Item(index).state : cbUnchecked;
  if (s != cbUnchecked) {
    TColor mark = s == cbGrayed || !itemEnabled ? clBtnShadow : clWindowText;
    // The tick: seven columns, three pixels tall, down then up.
    for (int i = 0; i < 7; ++i) {
      int x = box.left + 3 + i;
      // For columns 0 to 6 the offsets from the box's top are 5, 6, 7, 6, 5, 4, 3: a short stroke
      // down and a longer one up.
      int y = i < 3 ? box.top + 5 + i : box.top + 7 - (i - 2);
      fill({x, y, x + 1, y + 3}, mark);
    }
  }
  TRect text{rect.left + kBoxColumn, rect.top, rect.right, rect.bottom};
  // A handler replaces the text part alone. The box is already drawn by now, and the handler gets
  // the rectangle to the right of it.
  if (OnDrawItem()) {
    OnDrawItem()(this, index, text, state);
    return;
  }
  c.Brush()->SetColor(state.Contains(odSelected) ? clHighlight : Color());
  c.Brush()->SetStyle(bsSolid);
  c.FillRect(text);
  c.Font()->Assign(Font());
  c.Font()->SetColor(state.Contains(odSelected) ? clHighlightText : itemEnabled ? Font()->Color() : clGrayText);
  if (index >= 0 && index < Items()->Count())
    c.TextOut(text.left + 1, text.top, std::u16string_view(DisplayItem(*Items(), index)));
}

void TCheckListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      // The point is copied out before the base class gets the message, which it takes by
      // reference.
      int x = win::GET_X_LPARAM(m.LParam), y = win::GET_Y_LPARAM(m.LParam);
      TListBox::Dispatch(m);  // the list selects the item first
      if (x < kBoxColumn) Toggle(ItemAtPos({x, y}, true));
      return;
    }
    case win::WM_CHAR:
      // Space is kept from the list box, so it toggles the focused item and does nothing else.
      if (m.WParam == ' ') {
        Toggle(ItemIndex());
        return;
      }
      TListBox::Dispatch(m);
      return;
    case win::CN_DRAWITEM:
      // The focus rectangle goes round the text only, not the box.
      if (auto* dis = reinterpret_cast<win::DRAWITEMSTRUCT*>(m.LParam); dis && (dis->itemState & win::ODS_FOCUS)) {
        // The focus flag is hidden from the base class while it draws, so that it leaves out its
        // own full-width rectangle, and is put back afterwards so the sender's structure ends as
        // it came.
        UINT focus = dis->itemState;
        dis->itemState &= ~win::ODS_FOCUS;
        TListBox::Dispatch(m);
        dis->itemState = focus;
        TRect text = dis->rcItem;
        text.left += kBoxColumn;
        dis->hDC->DrawFocusRect(text);
        return;
      }
      TListBox::Dispatch(m);
      return;
    default:
      TListBox::Dispatch(m);
  }
}

}  // namespace vcl
