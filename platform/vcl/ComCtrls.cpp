// TProgressBar.
#include "vcl/ComCtrls.h"

#include <algorithm>

#include "vcl/Menus.h"
#include "win/Window.h"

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

namespace vcl {

// ---- TTrackBar -------------------------------------------------------------------------------

namespace {
constexpr int kThumbLength = 11;  // along the channel
constexpr int kThumbDepth = 21;   // across it
constexpr int kMargin = 8;        // from the ends to the channel
}  // namespace

KW_IMPLEMENT_CLASS(TTrackBar)

void TTrackBar::Publish(classes::Published<TTrackBar>& p) {
  p.Property("Align", &TTrackBar::Align, &TTrackBar::SetAlign).Default(alNone);
  p.Property("Anchors", &TTrackBar::Anchors, &TTrackBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Constraints", &TTrackBar::Constraints, &TTrackBar::SetConstraints);
  p.Property("Enabled", &TTrackBar::Enabled, &TTrackBar::SetEnabled).Default(true);
  p.Property("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1);
  p.Property("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1);
  p.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10);
  p.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0);
  p.Property("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation).Default(trHorizontal);
  p.Property("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize).Default(2);
  p.Property("ParentShowHint", &TTrackBar::ParentShowHint, &TTrackBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TTrackBar::PopupMenu, &TTrackBar::SetPopupMenu);
  p.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0);
  p.Property("ShowHint", &TTrackBar::ShowHint, &TTrackBar::SetShowHint).Stored(&TTrackBar::IsShowHintStored);
  p.Property("TabOrder", &TTrackBar::TabOrder, &TTrackBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TTrackBar::TabStop, &TTrackBar::SetTabStop).Default(true);
  p.Property("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks).Default(tmBottomRight);
  p.Property("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle).Default(tsAuto);
  p.Property("Visible", &TTrackBar::Visible, &TTrackBar::SetVisible).Default(true);
  p.Property("OnChange", &TTrackBar::OnChange, &TTrackBar::SetOnChange);
  p.Property("OnEnter", &TTrackBar::OnEnter, &TTrackBar::SetOnEnter);
  p.Property("OnExit", &TTrackBar::OnExit, &TTrackBar::SetOnExit);
  p.Property("OnKeyDown", &TTrackBar::OnKeyDown, &TTrackBar::SetOnKeyDown);
}

TTrackBar::TTrackBar(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
  InitColor(clBtnFace);
}

void TTrackBar::SetMin(int32_t v) {
  min_ = v;
  if (Reading(this)) return;
  max_ = std::max(max_, min_);
  SetPosition(position_);
  Invalidate();
}

void TTrackBar::SetMax(int32_t v) {
  max_ = v;
  if (Reading(this)) return;
  min_ = std::min(min_, max_);
  SetPosition(position_);
  Invalidate();
}

void TTrackBar::SetPosition(int32_t v) {
  int32_t clamped = Reading(this) ? v : std::clamp(v, min_, max_);
  if (clamped == position_) return;
  position_ = clamped;
  Invalidate();
  if (!Reading(this)) Changed();
}

void TTrackBar::Loaded() {
  TCustomControl::Loaded();
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
}

void TTrackBar::SetFrequency(int32_t v) {
  frequency_ = v;
  Invalidate();
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  if (!Reading(this)) SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TTrackBar::SetTickMarks(TTickMark t) {
  tickMarks_ = t;
  Invalidate();
}

void TTrackBar::SetTickStyle(TTickStyle t) {
  tickStyle_ = t;
  Invalidate();
}

void TTrackBar::Changed() {
  if (onChange_) onChange_(this);
}

int TTrackBar::ChannelStart() const {
  return kMargin + kThumbLength / 2;
}

int TTrackBar::ChannelLength() const {
  int along = orientation_ == trHorizontal ? Width() : Height();
  return std::max(1, along - 2 * ChannelStart());
}

int TTrackBar::AlongOf(int position) const {
  int span = std::max(1, max_ - min_);
  return ChannelStart() + int(int64_t(ChannelLength()) * (position - min_) / span);
}

int TTrackBar::PositionAt(int along) const {
  int span = max_ - min_;
  int offset = std::clamp(along - ChannelStart(), 0, ChannelLength());
  return min_ + int((int64_t(offset) * span + ChannelLength() / 2) / ChannelLength());
}

TRect TTrackBar::ThumbRect() const {
  int at = AlongOf(position_);
  int across = tickMarks_ == tmTopLeft ? 16 : tickMarks_ == tmBoth ? 12 : 8;
  if (orientation_ == trHorizontal) return {at - kThumbLength / 2, across, at + kThumbLength / 2 + 1, across + kThumbDepth};
  return {across, at - kThumbLength / 2, across + kThumbDepth, at + kThumbLength / 2 + 1};
}

void TTrackBar::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = c.DrawingContext();
  auto fill = [&dc](TRect r, TColor color) { dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
  TRect r = ClientRect();
  fill(r, Color());
  bool horizontal = orientation_ == trHorizontal;
  TRect thumb = ThumbRect();
  int mid = horizontal ? (thumb.top + thumb.bottom) / 2 : (thumb.left + thumb.right) / 2;
  int from = ChannelStart() - kThumbLength / 2 + 1, to = ChannelStart() + ChannelLength() + kThumbLength / 2;
  // The channel: a sunken groove four pixels deep.
  TRect channel = horizontal ? TRect{from, mid - 2, to, mid + 2} : TRect{mid - 2, from, mid + 2, to};
  fill(channel, clBtnShadow);
  fill({channel.left + 1, channel.top + 1, channel.right, channel.bottom}, clBtnHighlight);
  fill({channel.left + 1, channel.top + 1, channel.right - 1, channel.bottom - 1}, cl3DDkShadow);
  // The ticks, one every Frequency positions and at both ends.
  if (tickStyle_ == tsAuto && frequency_ > 0 && max_ > min_) {
    auto tick = [&](int position) {
      int at = AlongOf(position);
      if (tickMarks_ != tmTopLeft) {
        int edge = horizontal ? thumb.bottom + 2 : thumb.right + 2;
        fill(horizontal ? TRect{at, edge, at + 1, edge + 3} : TRect{edge, at, edge + 3, at + 1}, clWindowText);
      }
      if (tickMarks_ != tmBottomRight) {
        int edge = horizontal ? thumb.top - 5 : thumb.left - 5;
        fill(horizontal ? TRect{at, edge, at + 1, edge + 3} : TRect{edge, at, edge + 3, at + 1}, clWindowText);
      }
    };
    for (int64_t p = min_; p < max_; p += frequency_) tick(int(p));
    tick(max_);
  }
  // The thumb: raised.
  fill(thumb, clBtnFace);
  fill({thumb.left, thumb.top, thumb.right, thumb.top + 1}, clBtnHighlight);
  fill({thumb.left, thumb.top, thumb.left + 1, thumb.bottom}, clBtnHighlight);
  fill({thumb.left, thumb.bottom - 1, thumb.right, thumb.bottom}, cl3DDkShadow);
  fill({thumb.right - 1, thumb.top, thumb.right, thumb.bottom}, cl3DDkShadow);
  fill({thumb.left + 1, thumb.bottom - 2, thumb.right - 1, thumb.bottom - 1}, clBtnShadow);
  fill({thumb.right - 2, thumb.top + 1, thumb.right - 1, thumb.bottom - 1}, clBtnShadow);
  if (focused_) {
    TRect focus = r;
    gdi::InflateRect(focus, -1, -1);
    dc.DrawFocusRect(focus);
  }
}

void TTrackBar::Dispatch(TMessage& m) {
  bool horizontal = orientation_ == trHorizontal;
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      focused_ = m.Msg == win::WM_SETFOCUS;
      Invalidate();
      break;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      int x = win::GET_X_LPARAM(m.LParam), y = win::GET_Y_LPARAM(m.LParam);
      TRect thumb = ThumbRect();
      int along = horizontal ? x : y;
      if (gdi::PtInRect(thumb, {x, y})) {
        dragging_ = true;
        grab_ = along - AlongOf(position_);
        win::SetCapture(Handle());
      } else {
        // Beside the thumb: a page towards the press.
        SetPosition(position_ + (along < AlongOf(position_) ? -pageSize_ : pageSize_));
      }
      break;
    }
    case win::WM_MOUSEMOVE:
      if (dragging_) {
        int along = horizontal ? win::GET_X_LPARAM(m.LParam) : win::GET_Y_LPARAM(m.LParam);
        SetPosition(PositionAt(along - grab_));
      }
      break;
    case win::WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        win::ReleaseCapture();
      }
      break;
    case win::WM_CAPTURECHANGED:
      dragging_ = false;
      break;
    case win::WM_KEYDOWN:
      switch (m.WParam) {
        case win::VK_LEFT:
        case win::VK_UP: SetPosition(position_ - lineSize_); break;
        case win::VK_RIGHT:
        case win::VK_DOWN: SetPosition(position_ + lineSize_); break;
        case win::VK_PRIOR: SetPosition(position_ - pageSize_); break;
        case win::VK_NEXT: SetPosition(position_ + pageSize_); break;
        case win::VK_HOME: SetPosition(min_); break;
        case win::VK_END: SetPosition(max_); break;
        default: break;
      }
      break;
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

}  // namespace vcl
