// TProgressBar.
#include "vcl/ComCtrls.h"

#include <algorithm>

#include "vcl/Menus.h"

namespace vcl {

KW_IMPLEMENT_CLASS(TProgressBar)

void TProgressBar::Publish(classes::Published<TProgressBar>& p) {
  p.Property("Align", &TProgressBar::Align, &TProgressBar::SetAlign).Default(alNone);
  p.Property("Anchors", &TProgressBar::Anchors, &TProgressBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Constraints", &TProgressBar::Constraints, &TProgressBar::SetConstraints);
  p.Property("DragCursor", &TProgressBar::DragCursor, &TProgressBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TProgressBar::DragMode, &TProgressBar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TProgressBar::Enabled, &TProgressBar::SetEnabled).Default(true);
  p.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
  p.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
  p.Property("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation).Default(pbHorizontal);
  p.Property("ParentShowHint", &TProgressBar::ParentShowHint, &TProgressBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TProgressBar::PopupMenu, &TProgressBar::SetPopupMenu);
  p.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
  p.Property("ShowHint", &TProgressBar::ShowHint, &TProgressBar::SetShowHint).Stored(&TProgressBar::IsShowHintStored);
  p.Property("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
  p.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
  p.Property("TabOrder", &TProgressBar::TabOrder, &TProgressBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TProgressBar::TabStop, &TProgressBar::SetTabStop).Default(false);
  p.Property("Visible", &TProgressBar::Visible, &TProgressBar::SetVisible).Default(true);
}

TProgressBar::TProgressBar(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 150, 16);
  InitColor(clBtnFace);
}

namespace {
bool Reading(const classes::TComponent* c) {
  return c->ComponentState().Contains(classes::csReading) || c->ComponentState().Contains(classes::csLoading);
}
}  // namespace

void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  if (Reading(this)) return;
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetMax(int32_t v) {
  max_ = v;
  if (Reading(this)) return;
  min_ = std::min(min_, max_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}

void TProgressBar::SetPosition(int32_t v) {
  int32_t clamped = Reading(this) ? v : std::clamp(v, min_, max_);
  if (clamped == position_) return;
  position_ = clamped;
  Invalidate();
}

void TProgressBar::Loaded() {
  TCustomControl::Loaded();
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
}

void TProgressBar::StepIt() {
  StepBy(step_);
}

void TProgressBar::StepBy(int32_t delta) {
  int64_t to = int64_t(position_) + delta;
  int64_t span = int64_t(max_) - min_;
  if (span > 0 && (to > max_ || to < min_)) to = min_ + ((to - min_) % span + span) % span;
  SetPosition(int32_t(std::clamp<int64_t>(to, min_, max_)));
}

void TProgressBar::SetSmooth(bool v) {
  if (v == smooth_) return;
  smooth_ = v;
  Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  if (!Reading(this)) SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TProgressBar::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = c.DrawingContext();
  TRect r = ClientRect();
  auto fill = [&dc](TRect area, TColor color) { dc.FillRect(area, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
  fill(r, clBtnFace);
  // The sunken frame, one pixel each side.
  fill({r.left, r.top, r.right, r.top + 1}, clBtnShadow);
  fill({r.left, r.top, r.left + 1, r.bottom}, clBtnShadow);
  fill({r.left, r.bottom - 1, r.right, r.bottom}, clBtnHighlight);
  fill({r.right - 1, r.top, r.right, r.bottom}, clBtnHighlight);
  TRect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  if (inner.right <= inner.left || inner.bottom <= inner.top || max_ <= min_) return;
  bool vertical = orientation_ == pbVertical;
  int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  int filled = int(int64_t(length) * (position_ - min_) / (int64_t(max_) - min_));
  if (smooth_) {
    if (vertical)
      fill({inner.left, inner.bottom - filled, inner.right, inner.bottom}, clHighlight);
    else
      fill({inner.left, inner.top, inner.left + filled, inner.bottom}, clHighlight);
    return;
  }
  // Blocks two thirds of the bar's thickness long, two pixels apart; a block is shown once the
  // position reaches into it.
  int thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  int block = std::max(2, thickness * 2 / 3), pitch = block + 2;
  for (int at = 0; at < filled; at += pitch) {
    int end = std::min(at + block, length);
    if (vertical)
      fill({inner.left, inner.bottom - end, inner.right, inner.bottom - at}, clHighlight);
    else
      fill({inner.left + at, inner.top, inner.left + end, inner.bottom}, clHighlight);
  }
}

}  // namespace vcl
