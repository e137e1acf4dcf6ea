// TSplitter: dragging the bar resizes the aligned control beside it.
#include <algorithm>

#include "vcl/ExtCtrls.h"
#include "win/Window.h"

namespace vcl {

// Turns a mouse drag on a thin bar into a new width or height for a neighbouring control.
// MouseDown picks the neighbour with FindControl and records the starting point, MouseMove asks
// SizeFor for the limited size, and ApplySize puts it into effect. With rsUpdate that happens on
// each move; with the other styles the size waits in pendingSize_ until MouseUp, and all of them
// but rsNone show an inverted bar meanwhile. The drag state, control_ included, is valid only
// between press and release.
KW_IMPLEMENT_CLASS(TSplitter)

void TSplitter::Publish(classes::Published<TSplitter>& p) {
  // The defaults given here for Align, Width and ParentColor match what the constructor sets, so a
  // change to one needs the same change in the other.
  p.Property("Align", &TSplitter::Align, &TSplitter::SetAlign).Default(alLeft);
  p.Property("Width", &TSplitter::Width, &TSplitter::SetWidth).Default(3);
  p.Property("Color", &TSplitter::Color, &TSplitter::SetColor).Stored(&TSplitter::IsColorStored);
  p.Property("Constraints", &TSplitter::Constraints, &TSplitter::SetConstraints);
  p.Property("Cursor", &TSplitter::Cursor, &TSplitter::SetStoredCursor).Stored(&TSplitter::CursorStored);
  p.Property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap).Default(true);
  p.Property("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled).Default(false);
  p.Property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
  p.Property("ParentColor", &TSplitter::ParentColor, &TSplitter::SetParentColor).Default(true);
  p.Property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern);
  p.Property("Visible", &TSplitter::Visible, &TSplitter::SetVisible).Default(true);
  p.Property("OnCanResize", &TSplitter::OnCanResize, &TSplitter::SetOnCanResize);
  p.Property("OnMoved", &TSplitter::OnMoved, &TSplitter::SetOnMoved);
}

TSplitter::TSplitter(classes::TComponent* owner) : TGraphicControl(owner) {
  // Capturing the mouse keeps the moves and the release coming here when the pointer leaves the
  // bar, which is only 3 pixels wide by default.
  SetControlStyle({csCaptureMouse});
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(TCursor(-14));  // crHSplit
  SetParentColor(true);
}

void TSplitter::SetStoredCursor(TCursor c) {
  // Only a cursor set during loading is marked. The constructor calls SetCursor directly, so its
  // own choice does not count as read.
  if (ComponentState().Contains(classes::csLoading)) cursorRead_ = true;
  SetCursor(c);
}

void TSplitter::SetBeveled(bool v) {
  beveled_ = v;
  Invalidate();
}

// Candidates share the splitter's alignment and end at or before its near edge; the one furthest
// along wins. With left-aligned panels at 0..100 and 100..180 and the splitter at 180, the second
// is chosen. A neighbour snapped to zero width still qualifies, so it can be dragged out again.
TControl* TSplitter::FindControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  TControl* best = nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    // The neighbour on the side the splitter is aligned to, touching it or nearest.
    switch (Align()) {
      case alLeft:
        if (c->Left() + c->Width() <= Left() && (!best || c->Left() > best->Left())) best = c;
        break;
      case alRight:
        if (c->Left() >= Left() + Width() && (!best || c->Left() < best->Left())) best = c;
        break;
      case alTop:
        if (c->Top() + c->Height() <= Top() && (!best || c->Top() > best->Top())) best = c;
        break;
      case alBottom:
        if (c->Top() >= Top() + Height() && (!best || c->Top() < best->Top())) best = c;
        break;
      default:
        break;
    }
  }
  return best;
}

int TSplitter::SizeFor(int x, int y) const {
  int delta = (Horizontal() ? y : x) - downAt_;
  // Right and bottom neighbours grow as the pointer moves towards smaller coordinates, hence the
  // change of sign.
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = startSize_ + delta;
  // What the rest of the parent keeps: its client size less every control aligned across.
  TWinControl* parent = Parent();
  int taken = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    bool across =
        Horizontal() ? c->Align() == alTop || c->Align() == alBottom : c->Align() == alLeft || c->Align() == alRight;
    if (across) taken += Horizontal() ? c->Height() : c->Width();
  }
  int whole = Horizontal() ? parent->ClientHeight() : parent->ClientWidth();
  int free = whole - taken;
  // The sum in taken includes the neighbour and the splitter, so free is what is left over, and
  // minSize_ of it must remain. In a parent 400 wide with a neighbour of 100 and a bar of 3, free
  // is 297 and the limit is 100 + 297 - 30 = 367.
  size = std::min(size, startSize_ + free - minSize_);
  // This runs after the upper limit, so the minimum wins when space is short. With minSize_ 30 and
  // AutoSnap on, 14 becomes 0 while 15 becomes 30.
  if (size < minSize_) size = autoSnap_ && size < minSize_ / 2 ? 0 : minSize_;
  return std::max(size, 0);
}

void TSplitter::ApplySize(int size) {
  if (!control_) return;
  bool accept = true;
  // The handler can refuse the size, and it is asked even if the size turns out to be unchanged.
  // OnMoved follows only a real change, after the parent has been laid out again.
  if (onCanResize_) onCanResize_(this, size, accept);
  if (!accept) return;
  int current = Horizontal() ? control_->Height() : control_->Width();
  if (size == current) return;
  if (Horizontal())
    control_->SetHeight(size);
  else
    control_->SetWidth(size);
  if (Parent()) Parent()->Realign();
  if (onMoved_) onMoved_(this);
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || Designing()) return;
  control_ = FindControl();
  if (!control_) return;
  dragging_ = true;
  downAt_ = Horizontal() ? y : x;
  startSize_ = Horizontal() ? control_->Height() : control_->Width();
  // -1 means no move has set a size yet; 0 cannot serve, being a valid snapped size.
  pendingSize_ = -1;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  int size = SizeFor(x, y);
  if (resizeStyle_ == rsUpdate) {
    ApplySize(size);
    // The splitter moved with the control: the press point moves with it.
    int now = Horizontal() ? control_->Height() : control_->Width();
    int moved = now - startSize_;
    if (Align() == alRight || Align() == alBottom) moved = -moved;
    downAt_ += moved;
    startSize_ = now;
  } else {
    if (resizeStyle_ != rsNone && size != lineSize_) {
      // Inverting the same bar twice restores the pixels, so the old bar is erased before the new
      // one is drawn.
      if (lineSize_ >= 0) ToggleLine(lineSize_);
      ToggleLine(size);
      lineSize_ = size;
    }
    pendingSize_ = size;
  }
}

void TSplitter::ToggleLine(int size) {
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated() || !control_) return;
  // Where the splitter's near edge would be with the control at `size`.
  int x = Left(), y = Top();
  switch (Align()) {
    case alLeft:
      x = control_->Left() + size;
      break;
    case alRight:
      // The far edge stays fixed: a control at 300 with width 100, taken to size 120 with a bar of
      // 3, gives 400 - 120 - 3 = 277.
      x = control_->Left() + control_->Width() - size - Width();
      break;
    case alTop:
      y = control_->Top() + size;
      break;
    case alBottom:
      y = control_->Top() + control_->Height() - size - Height();
      break;
    default:
      break;
  }
  win::HDC dc = win::GetDC(parent->Handle());
  if (!dc) return;
  dc->PatBlt(x, y, Width(), Height(), gdi::DSTINVERT);
  win::ReleaseDC(parent->Handle(), dc);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (dragging_ && button == mbLeft) {
    dragging_ = false;
    // The bar must be erased before ApplySize moves anything, and control_ cleared last, because
    // both calls need it.
    if (lineSize_ >= 0) ToggleLine(lineSize_);
    lineSize_ = -1;
    if (resizeStyle_ != rsUpdate) ApplySize(pendingSize_ >= 0 ? pendingSize_ : SizeFor(x, y));
    control_ = nullptr;
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSplitter::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  dc.FillRect({0, 0, Width(), Height()}, gdi::Brush{gdi::bsSolid, ColorToRGB(Color())});
  if (!beveled_) return;
  // A raised edge along the bar.
  auto line = [&dc](TRect r, TColor color) { dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
  if (Horizontal()) {
    line({0, 0, Width(), 1}, clBtnHighlight);
    line({0, Height() - 1, Width(), Height()}, clBtnShadow);
  } else {
    line({0, 0, 1, Height()}, clBtnHighlight);
    line({Width() - 1, 0, Width(), Height()}, clBtnShadow);
  }
}

}  // namespace vcl
