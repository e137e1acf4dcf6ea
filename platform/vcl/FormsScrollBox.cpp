// TScrollBox: a container that scrolls its children with two scroll bars of its own.
#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/SystemControls.h"
#include "win/Window.h"

namespace vcl {

KW_IMPLEMENT_CLASS(TScrollBox)

void TScrollBox::Publish(classes::Published<TScrollBox>& p) {
  p.Property("HorzScrollBar", &TScrollBox::HorzScrollBar, &TScrollBox::SetHorzScrollBar);
  p.Property("VertScrollBar", &TScrollBox::VertScrollBar, &TScrollBox::SetVertScrollBar);
  PublishAlignWithMargins(p);
  // Default only names the value that may be left out when streaming and sets nothing itself, so a
  // changed default needs the same change in the object's starting value.
  p.Property("Align", &TScrollBox::Align, &TScrollBox::SetAlign).Default(alNone);
  p.Property("Anchors", &TScrollBox::Anchors, &TScrollBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("AutoScroll", &TScrollBox::AutoScroll, &TScrollBox::SetAutoScroll).Default(true);
  p.Property("AutoSize", &TScrollBox::AutoSize, &TScrollBox::SetAutoSize).Default(false);
  p.Property("BiDiMode", &TScrollBox::BiDiMode, &TScrollBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
  p.Property("Constraints", &TScrollBox::Constraints, &TScrollBox::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TScrollBox::DragCursor, &TScrollBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TScrollBox::DragMode, &TScrollBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TScrollBox::Enabled, &TScrollBox::SetEnabled).Default(true);
  p.Property("Color", &TScrollBox::Color, &TScrollBox::SetColor).Stored(&TScrollBox::IsColorStored);
  p.Property("Font", &TScrollBox::Font, &TScrollBox::SetFont).Stored(&TScrollBox::IsFontStored);
  PublishPadding(p);
  p.Property("ParentBiDiMode", &TScrollBox::ParentBiDiMode, &TScrollBox::SetParentBiDiMode).Default(true);
  PublishParentBackground(p);
  p.Property("ParentColor", &TScrollBox::ParentColor, &TScrollBox::SetParentColor).Default(true);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TScrollBox::ParentFont, &TScrollBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TScrollBox::ParentShowHint, &TScrollBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TScrollBox::PopupMenu, &TScrollBox::SetPopupMenu);
  p.Property("ShowHint", &TScrollBox::ShowHint, &TScrollBox::SetShowHint).Stored(&TScrollBox::IsShowHintStored);
  p.Property("TabOrder", &TScrollBox::TabOrder, &TScrollBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TScrollBox::TabStop, &TScrollBox::SetTabStop).Default(false);
  p.Property("Visible", &TScrollBox::Visible, &TScrollBox::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TScrollBox::OnClick, &TScrollBox::SetOnClick);
  p.Property("OnContextPopup", &TScrollBox::OnContextPopup, &TScrollBox::SetOnContextPopup);
  p.Property("OnDblClick", &TScrollBox::OnDblClick, &TScrollBox::SetOnDblClick);
  p.Property("OnDragDrop", &TScrollBox::OnDragDrop, &TScrollBox::SetOnDragDrop);
  p.Property("OnDragOver", &TScrollBox::OnDragOver, &TScrollBox::SetOnDragOver);
  p.Property("OnEnter", &TScrollBox::OnEnter, &TScrollBox::SetOnEnter);
  p.Property("OnExit", &TScrollBox::OnExit, &TScrollBox::SetOnExit);
  p.Property("OnMouseDown", &TScrollBox::OnMouseDown, &TScrollBox::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TScrollBox::OnMouseMove, &TScrollBox::SetOnMouseMove);
  p.Property("OnMouseUp", &TScrollBox::OnMouseUp, &TScrollBox::SetOnMouseUp);
  PublishMouseWheel(p);
}

// Two objects serve each direction: a TControlScrollBar that holds position, range and margin, and
// a TScrollBar child that the user moves. Either can start a scroll; the handlers set here carry
// the change to the other.
TScrollBox::TScrollBox(classes::TComponent* owner)
    : TCustomControl(owner), horzScrollBar_(new TControlScrollBar()), vertScrollBar_(new TControlScrollBar()) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 185, 41);
  SetParentColor(true);
  hbar_ = new TScrollBar(this);
  vbar_ = new TScrollBar(this);
  vbar_->SetKind(sbVertical);
  for (TScrollBar* bar : {hbar_, vbar_}) {
    bar->SetTabStop(false);
    bar->SetVisible(false);
    bar->SetParent(this);
  }
  hbar_->SetOnChange([this](classes::TObject*) { BarMoved(false); });
  vbar_->SetOnChange([this](classes::TObject*) { BarMoved(true); });
  // A position set by the program (or read) scrolls the children by the difference.
  horzScrollBar_->SetOnPositionChange([this](int32_t old) {
    // Going from 0 to 30 gives ScrollBy(-30, 0), so the content moves left. With syncing_ set,
    // whoever changed the position moves the children; while streaming, the position is only
    // recorded.
    if (!syncing_ && !ComponentState().Contains(classes::csReading) && !ComponentState().Contains(classes::csLoading))
      ScrollBy(old - horzScrollBar_->Position(), 0);
    UpdateBars();
  });
  vertScrollBar_->SetOnPositionChange([this](int32_t old) {
    if (!syncing_ && !ComponentState().Contains(classes::csReading) && !ComponentState().Contains(classes::csLoading))
      ScrollBy(0, old - vertScrollBar_->Position());
    UpdateBars();
  });
}

TScrollBox::~TScrollBox() {
  // The handlers capture a bare this. Clearing them first keeps a position change during teardown
  // from calling into a partly destroyed box.
  horzScrollBar_->SetOnPositionChange({});
  vertScrollBar_->SetOnPositionChange({});
}

void TScrollBox::SetAutoScroll(bool v) {
  autoScroll_ = v;
  UpdateBars();
}

void TScrollBox::SetBorderStyle(TBorderStyle b) {
  borderStyle_ = b;
  UpdateBars();
  Invalidate();
}

// The result starts at 0,0 and not at the border. It depends on which bar controls are visible, so
// it reflects the last UpdateBars. Each side stops at 0 when the box is too small.
TRect TScrollBox::ClientRect() const {
  int b = Border();
  TRect r{0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b)};
  if (vbar_ && vbar_->Visible()) r.right = std::max(0, r.right - win::kScrollBarSize);
  if (hbar_ && hbar_->Visible()) r.bottom = std::max(0, r.bottom - win::kScrollBarSize);
  return r;
}

// Children are placed from the box's outer corner, so the client size is shifted by the border.
// The incoming rect is overwritten, not narrowed.
void TScrollBox::AdjustClientRect(TRect& rect) const {
  TRect client = ClientRect();
  int b = Border();
  rect = {b, b, b + client.right, b + client.bottom};
}

// Children carry scrolled coordinates, so Position is added back to get the unscrolled extent.
// With a border of 2, Position 30, no margin and a child at Left 52, Width 200, reach is 250 and
// the range 280.
int TScrollBox::RangeX() const {
  if (!autoScroll_) return horzScrollBar_->Range();
  int reach = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // The bars are children too and must not count themselves. An aligned child is laid out to fit
    // the box, so its extent does not tell how far to scroll.
    if (c == hbar_ || c == vbar_ || !c->Visible() || c->Align() != alNone) continue;
    reach = std::max(reach, c->Left() + c->Width() - Border());
  }
  return std::max(0, reach + horzScrollBar_->Position() + horzScrollBar_->Margin());
}

int TScrollBox::RangeY() const {
  if (!autoScroll_) return vertScrollBar_->Range();
  int reach = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c == hbar_ || c == vbar_ || !c->Visible() || c->Align() != alNone) continue;
    reach = std::max(reach, c->Top() + c->Height() - Border());
  }
  return std::max(0, reach + vertScrollBar_->Position() + vertScrollBar_->Margin());
}

// Brings ranges, positions and bar controls into line. syncing_ stays set throughout, because the
// setters below can fire the constructor's handlers, which would scroll the children a second time
// or re-enter this method.
void TScrollBox::UpdateBars() {
  // The null test covers calls made before the constructor has created both bars. Calls during
  // loading are dropped, and Loaded catches up.
  if (!hbar_ || !vbar_ || syncing_ || ComponentState().Contains(classes::csLoading)) return;
  syncing_ = true;
  int b = Border();
  int w = std::max(0, Width() - 2 * b), h = std::max(0, Height() - 2 * b);
  int rx = RangeX(), ry = RangeY();
  bool showH = false, showV = false;
  // One bar takes room that can make the other necessary, hence the second pass. With w and h 100,
  // a bar size of 16, rx 95 and ry 150, the first pass shows only the vertical bar; the second
  // finds 95 > 84 and shows both.
  for (int pass = 0; pass < 2; ++pass) {
    showH = horzScrollBar_->Visible() && rx > w - (showV ? win::kScrollBarSize : 0);
    showV = vertScrollBar_->Visible() && ry > h - (showH ? win::kScrollBarSize : 0);
  }
  int cw = std::max(1, w - (showV ? win::kScrollBarSize : 0)), ch = std::max(1, h - (showH ? win::kScrollBarSize : 0));
  // Scrolled further than the range now allows: come back.
  int maxX = std::max(0, rx - cw), maxY = std::max(0, ry - ch);
  // With rx 300 and cw 100 the furthest position is 200, so a Position of 250 gives dx 50. A
  // hidden bar has the limit 0, which returns the content to its start.
  int dx = horzScrollBar_->Position() - std::min(horzScrollBar_->Position(), showH ? maxX : 0);
  int dy = vertScrollBar_->Position() - std::min(vertScrollBar_->Position(), showV ? maxY : 0);
  if (dx || dy) {
    horzScrollBar_->SetPosition(horzScrollBar_->Position() - dx);
    vertScrollBar_->SetPosition(vertScrollBar_->Position() - dy);
    ScrollBy(dx, dy);
  }
  auto sync = [](TScrollBar* bar, bool shown, int range, int page, int pos, int increment) {
    if (shown) {
      // The page is zeroed while the limits change, so an old page never meets a smaller range.
      // The upper limit is inclusive: range 300 and page 100 give 0 to 299, and the platform's
      // furthest thumb position, 299 - 100 + 1, matches maxX.
      bar->SetPageSize(0);
      bar->SetParams(pos, 0, std::max(0, range - 1));
      bar->SetPageSize(std::clamp(page, 1, std::max(1, range)));
      bar->SetSmallChange(std::max(1, increment));
      bar->SetLargeChange(std::max(1, page));
    }
    bar->SetVisible(shown);
    // A bar gets its window only once the box has one; CreateWnd runs UpdateBars again for bars
    // shown earlier.
    if (shown && bar->Parent() && bar->Parent()->HandleAllocated()) bar->HandleNeeded();
  };
  hbar_->SetBounds(b, b + ch, cw, win::kScrollBarSize);
  vbar_->SetBounds(b + cw, b, win::kScrollBarSize, ch);
  sync(hbar_, showH, rx, cw, horzScrollBar_->Position(), horzScrollBar_->Increment());
  sync(vbar_, showV, ry, ch, vertScrollBar_->Position(), vertScrollBar_->Increment());
  // The bars stay above the children.
  for (TScrollBar* bar : {hbar_, vbar_})
    if (bar->HandleAllocated())
      win::SetWindowPos(bar->Handle(), win::HWND_TOP, 0, 0, 0, 0,
                        win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  syncing_ = false;
}

void TScrollBox::BarMoved(bool vertical) {
  if (syncing_) return;
  TControlScrollBar* bar = vertical ? vertScrollBar_.get() : horzScrollBar_.get();
  int to = vertical ? vbar_->Position() : hbar_->Position();
  int old = bar->Position();
  if (to == old) return;
  // The flag silences the position handler, since ScrollBy is called below. A move from 10 to 40
  // shifts the children by -30.
  syncing_ = true;
  bar->SetPosition(to);
  syncing_ = false;
  ScrollBy(vertical ? 0 : old - to, vertical ? old - to : 0);
}

// Moves the children but leaves Position alone. Callers change Position by the opposite amount,
// which keeps Left + Position constant; RangeX and RangeY rely on that.
void TScrollBox::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c == hbar_ || c == vbar_) continue;
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  Invalidate();
}

// Null and controls with another parent are ignored. A shift to the left stops when the child's
// left edge reaches the border: with b 2 and client width 100, a child at Left 90 moves by -28 if
// 40 wide, but by -88 if 150 wide, so that its start shows.
void TScrollBox::ScrollInView(TControl* control) {
  if (!control || control->Parent() != this) return;
  TRect client = ClientRect();
  int b = Border();
  int dx = 0, dy = 0;
  if (control->Left() < b)
    dx = b - control->Left();
  else if (control->Left() + control->Width() > b + client.right)
    dx = -std::min(control->Left() - b, control->Left() + control->Width() - b - client.right);
  if (control->Top() < b)
    dy = b - control->Top();
  else if (control->Top() + control->Height() > b + client.bottom)
    dy = -std::min(control->Top() - b, control->Top() + control->Height() - b - client.bottom);
  // Setting the position is enough: its handler moves the children and updates the bars.
  if (dx) horzScrollBar_->SetPosition(horzScrollBar_->Position() - dx);
  if (dy) vertScrollBar_->SetPosition(vertScrollBar_->Position() - dy);
}

void TScrollBox::Loaded() {
  // The inherited call comes first, as UpdateBars returns at once while csLoading is set.
  TCustomControl::Loaded();
  UpdateBars();
}

void TScrollBox::BoundsChanged() {
  TCustomControl::BoundsChanged();
  UpdateBars();
}

void TScrollBox::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateBars();
}

void TScrollBox::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  dc.FillRect({0, 0, Width(), Height()}, gdi::Brush{gdi::bsSolid, ColorToRGB(Color())});
  if (borderStyle_ == bsSingle) {
    auto line = [&dc](TRect r, TColor color) { dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
    int w = Width(), h = Height();
    // Two rings one pixel thick, dark at top and left, light at bottom and right, make the box
    // look sunken. Right and bottom coordinates are exclusive: at width 185 the top line covers 0
    // to 183, and column 184 belongs to the light edge.
    line({0, 0, w - 1, 1}, clBtnShadow);
    line({0, 0, 1, h - 1}, clBtnShadow);
    line({1, 1, w - 2, 2}, cl3DDkShadow);
    line({1, 1, 2, h - 2}, cl3DDkShadow);
    line({0, h - 1, w, h}, clBtnHighlight);
    line({w - 1, 0, w, h}, clBtnHighlight);
    line({1, h - 2, w - 1, h - 1}, cl3DLight);
    line({w - 2, 1, w - 1, h - 1}, cl3DLight);
  }
}

}  // namespace vcl
