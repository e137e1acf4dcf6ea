// TPanel and TTimer.
#include "vcl/ExtCtrls.h"

#include <algorithm>
#include <map>

#include "vcl/Menus.h"
#include "win/MessageQueue.h"

namespace vcl {

// ---- TPanel ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPanel)

void TPanel::Publish(classes::Published<TPanel>& p) {
  // Default names the value that streaming may leave out of a form file; it does not set the
  // field. Each one has to agree with what a new panel starts with, or a property left out on
  // saving comes back different on loading.
  p.Property("Align", &TPanel::Align, &TPanel::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Alignment", &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
  p.Property("Anchors", &TPanel::Anchors, &TPanel::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone);
  p.Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
  p.Property("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth).Default(1);
  p.Property("BiDiMode", &TPanel::BiDiMode, &TPanel::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth).Default(0);
  p.Property("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle).Default(bsNone);
  p.Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
  p.Property("Color", &TPanel::Color, &TPanel::SetColor).Default(clBtnFace);
  p.Property("Constraints", &TPanel::Constraints, &TPanel::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TPanel::DragCursor, &TPanel::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TPanel::DragMode, &TPanel::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TPanel::Enabled, &TPanel::SetEnabled).Default(true);
  p.Property("FullRepaint", &TPanel::FullRepaint, &TPanel::SetFullRepaint).Default(true);
  // Font and ShowHint have no fixed default; a method decides at saving time whether they need to
  // be written.
  p.Property("Font", &TPanel::Font, &TPanel::SetFont).Stored(&TPanel::IsFontStored);
  PublishMargins(p);
  PublishPadding(p);
  p.Property("Locked", &TPanel::Locked, &TPanel::SetLocked).Default(false);
  p.Property("ParentBiDiMode", &TPanel::ParentBiDiMode, &TPanel::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TPanel::ParentColor, &TPanel::SetParentColor).Default(false);
  PublishParentBackground(p);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TPanel::ParentFont, &TPanel::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TPanel::ParentShowHint, &TPanel::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TPanel::PopupMenu, &TPanel::SetPopupMenu);
  p.Property("ShowHint", &TPanel::ShowHint, &TPanel::SetShowHint).Stored(&TPanel::IsShowHintStored);
  p.Property("TabOrder", &TPanel::TabOrder, &TPanel::SetTabOrder).Default(-1);
  p.Property("TabStop", &TPanel::TabStop, &TPanel::SetTabStop).Default(false);
  p.Property("Visible", &TPanel::Visible, &TPanel::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TPanel::OnClick, &TPanel::SetOnClick);
  p.Property("OnCanResize", &TPanel::OnCanResize, &TPanel::SetOnCanResize);
  p.Property("OnContextPopup", &TPanel::OnContextPopup, &TPanel::SetOnContextPopup);
  p.Property("OnDragDrop", &TPanel::OnDragDrop, &TPanel::SetOnDragDrop);
  p.Property("OnDragOver", &TPanel::OnDragOver, &TPanel::SetOnDragOver);
  p.Property("OnDblClick", &TPanel::OnDblClick, &TPanel::SetOnDblClick);
  p.Property("OnEnter", &TPanel::OnEnter, &TPanel::SetOnEnter);
  p.Property("OnExit", &TPanel::OnExit, &TPanel::SetOnExit);
  p.Property("OnMouseDown", &TPanel::OnMouseDown, &TPanel::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TPanel::OnMouseMove, &TPanel::SetOnMouseMove);
  p.Property("OnMouseUp", &TPanel::OnMouseUp, &TPanel::SetOnMouseUp);
}

TPanel::TPanel(classes::TComponent* owner) : TCustomControl(owner) {
  // This replaces the inherited style set instead of adding to it, so every flag the panel needs
  // has to be in this list. csOpaque fits Paint, which covers the whole rectangle itself.
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 185, 41);
  InitColor(clBtnFace);
}

// Alignment moves only the caption, so a repaint is enough. The bevel and border setters below
// also change Frame(), and with it the room for child controls, so they call Realign before
// repainting.
void TPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut b) {
  bevelInner_ = b;
  Realign();
  Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut b) {
  bevelOuter_ = b;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int32_t w) {
  // A width below 1 becomes 1; a bevel is taken away with bvNone, not with width 0.
  bevelWidth_ = std::max(w, 1);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int32_t w) {
  // Negative widths become 0, so the border can't make Frame() smaller.
  borderWidth_ = std::max(w, 0);
  Realign();
  Invalidate();
}
void TPanel::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  Realign();
  Invalidate();
}

// Adds up the layers that Paint draws from the edge inwards, and both must stay in step or
// children would cover the frame. With a border width of 4, bsSingle and two bevels of width 2 the
// result is 4 + 1 + 2 + 2 = 9. A bvSpace bevel counts too, since it takes up room.
int TPanel::Frame() const {
  int f = borderWidth_ + (borderStyle_ == bsSingle ? 1 : 0);
  if (bevelOuter_ != bvNone) f += bevelWidth_;
  if (bevelInner_ != bvNone) f += bevelWidth_;
  return f;
}

void TPanel::AdjustClientRect(TRect& r) const {
  gdi::InflateRect(r, -Frame(), -Frame());
  // On a panel smaller than twice its frame the sides would cross. A width of 10 with a frame of 9
  // gives left 9 and right 1, and right is then set to 9, so children get an empty area instead of
  // a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
}

void TPanel::PaintBackground(gdi::DC&) {
  // Paint draws the whole face.
}

namespace {
// A bevel `width` pixels wide along the inside of r: top and left in `topLeft`, bottom and
// right in `bottomRight`; r shrinks by it.
void Frame3D(gdi::DC& dc, TRect& r, TColor topLeft, TColor bottomRight, int width) {
  gdi::Brush light{gdi::bsSolid, ColorToRGB(topLeft)}, dark{gdi::bsSolid, ColorToRGB(bottomRight)};
  for (int i = 0; i < width; ++i) {
    // Right and bottom edges are exclusive. The light strips stop one pixel short, so the top
    // right and bottom left corners belong to the dark side. Each pass then moves one pixel
    // inwards: width 2 on a 10 by 10 rectangle leaves {2, 2, 8, 8}.
    dc.FillRect({r.left, r.top, r.right - 1, r.top + 1}, light);
    dc.FillRect({r.left, r.top, r.left + 1, r.bottom - 1}, light);
    dc.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, dark);
    dc.FillRect({r.right - 1, r.top, r.right, r.bottom}, dark);
    gdi::InflateRect(r, -1, -1);
  }
}
}  // namespace

// Works from the outside in: single frame, outer bevel, border band, inner bevel, face, caption.
// The rectangle r is what remains after each layer, so the order of the steps decides where
// everything lands.
void TPanel::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  TRect r{0, 0, Width(), Height()};
  if (borderStyle_ == bsSingle) {
    dc.FrameRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(clWindowFrame)});
    gdi::InflateRect(r, -1, -1);
  }
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    bool raised = cut == bvRaised;
    // bvSpace draws both sides in the panel's own colour: no edge shows, but r still shrinks by
    // the bevel width, as Frame() expects.
    if (cut == bvSpace)
      Frame3D(dc, r, Color(), Color(), bevelWidth_);
    else
      Frame3D(dc, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, bevelWidth_);
  };
  bevel(bevelOuter_);
  // The band between the bevels is painted as four strips, because the inner part is filled later.
  // On a 185 by 41 panel with an outer bevel of 1 and a border of 3, r is {1, 1, 184, 40} and
  // inner is {4, 4, 181, 37}. The top and bottom strips run the full width, the side strips just
  // between them, so no pixel is filled twice.
  if (borderWidth_ > 0) {
    TRect inner = r;
    gdi::InflateRect(inner, -borderWidth_, -borderWidth_);
    gdi::Brush face{gdi::bsSolid, ColorToRGB(Color())};
    dc.FillRect({r.left, r.top, r.right, inner.top}, face);
    dc.FillRect({r.left, inner.bottom, r.right, r.bottom}, face);
    dc.FillRect({r.left, inner.top, inner.left, inner.bottom}, face);
    dc.FillRect({inner.right, inner.top, r.right, inner.bottom}, face);
    r = inner;
  }
  bevel(bevelInner_);
  c.Brush()->SetColor(Color());
  c.Brush()->SetStyle(bsSolid);
  c.FillRect(r);
  AnsiString caption = Caption();
  if (!caption.empty()) {
    c.Font()->Assign(Font());
    c.TextHeight("0");  // selects the font
    // Indexed by the TAlignment value, so the entries must keep the order left, right, centre of
    // that enumeration.
    static const unsigned kAlign[] = {gdi::DT_LEFT, gdi::DT_RIGHT, gdi::DT_CENTER};
    // Transparent mode keeps the face just painted visible behind the letters.
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(ColorToRGB(Font()->Color()));
    // The wide text from the form file is drawn while it still matches the caption. DT_VCENTER has
    // an effect only together with DT_SINGLELINE, so a caption takes one line.
    dc.DrawText(std::u16string_view(DisplayText(*this, caption)), r,
                gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_EXPANDTABS | kAlign[alignment_]);
  }
}

// ---- TTimer ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTimer)

namespace {
// The timers of this thread by their system identifier.
thread_local std::map<std::uintptr_t, TTimer*> tTimers;
}  // namespace

void TTimer::Publish(classes::Published<TTimer>& p) {
  p.Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  p.Property("Interval", &TTimer::IntervalValue, &TTimer::SetIntervalValue).Default(1000);
  p.Property("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(classes::TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // Clearing enabled_ first makes UpdateTimer stop the system timer without starting a new one. It
  // also takes this object out of tTimers, so a tick that is still queued finds no entry instead
  // of a destroyed timer.
  enabled_ = false;
  UpdateTimer();
}

void TTimer::SetEnabled(bool v) {
  // Setting the same value again must not restart a countdown that is already running.
  if (v == enabled_) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t v) {
  if (v == interval_) return;
  // A new interval counts from now: after 900 ms of a 1000 ms wait, a change to 2000 gives a tick
  // 2000 ms later.
  interval_ = v;
  UpdateTimer();
}

// Handlers are not compared, so assigning one restarts the countdown even if it is the same. An
// empty handler stops the timer.
void TTimer::SetOnTimer(classes::TNotifyEvent e) {
  onTimer_ = std::move(e);
  UpdateTimer();
}

void TTimer::Loaded() {
  // The base call comes first because it clears csLoading; while that flag is set, UpdateTimer
  // refuses to start.
  TComponent::Loaded();
  UpdateTimer();
}

// Brings the system timer in line with the fields: the old one is always stopped first, and a new
// one starts only if all conditions hold. An id_ of 0 means that none is running. The setters can
// therefore call this in any order while a form loads.
void TTimer::UpdateTimer() {
  if (id_) {
    win::KillTimer(nullptr, id_);
    tTimers.erase(id_);
    id_ = 0;
  }
  const auto state = ComponentState();
  if (!enabled_ || interval_ == 0 || !onTimer_ || state.Contains(classes::csDesigning) ||
      state.Contains(classes::csLoading) || state.Contains(classes::csDestroying))
    return;
  // Without a window the system ignores the identifier passed in and picks its own, which is why
  // tTimers is needed to get from an identifier back to the object. Ticks reach the thread that
  // made this call, and the map is per thread too, so a timer must be started and stopped on the
  // same thread.
  id_ = win::SetTimer(nullptr, 0, interval_, &TTimer::TimerProc);
  // On failure the identifier is 0 and nothing is registered; the next call of UpdateTimer tries
  // again.
  if (id_) tTimers[id_] = this;
}

void TTimer::TimerProc(win::HWND, win::UINT, std::uintptr_t id, win::DWORD) {
  auto it = tTimers.find(id);
  // KillTimer does not remove ticks already in the message queue, so one may arrive for a timer
  // that has just been stopped.
  if (it == tTimers.end()) return;
  // An error in the handler is reported here so that it does not travel up through the system's
  // dispatch call. The iterator is not used after the call, so the handler may stop or change
  // timers, which alters the map.
  try {
    it->second->Timer();
  } catch (const std::exception& e) {
    HandleMessageException(e);
  }
}

void TTimer::Timer() {
  if (onTimer_) onTimer_(this);
}

}  // namespace vcl

namespace vcl {

// ---- TRadioGroup ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TRadioGroup)

void TRadioGroup::Publish(classes::Published<TRadioGroup>& p) {
  p.Property("Align", &TRadioGroup::Align, &TRadioGroup::SetAlign).Default(alNone);
  p.Property("Anchors", &TRadioGroup::Anchors, &TRadioGroup::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TRadioGroup::BiDiMode, &TRadioGroup::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TRadioGroup::Caption, &TRadioGroup::SetCaption);
  p.Property("Color", &TRadioGroup::Color, &TRadioGroup::SetColor).Stored(&TRadioGroup::IsColorStored);
  p.Property("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1);
  p.Property("Constraints", &TRadioGroup::Constraints, &TRadioGroup::SetConstraints);
  p.Property("DragCursor", &TRadioGroup::DragCursor, &TRadioGroup::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TRadioGroup::DragMode, &TRadioGroup::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TRadioGroup::Enabled, &TRadioGroup::SetEnabled).Default(true);
  p.Property("Font", &TRadioGroup::Font, &TRadioGroup::SetFont).Stored(&TRadioGroup::IsFontStored);
  // The index can be read before the items it refers to, so SetItemIndex keeps it unchecked during
  // loading and Loaded applies it.
  p.Property("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
  p.Property("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
  p.Property("ParentBiDiMode", &TRadioGroup::ParentBiDiMode, &TRadioGroup::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TRadioGroup::ParentColor, &TRadioGroup::SetParentColor).Default(true);
  p.Property("ParentFont", &TRadioGroup::ParentFont, &TRadioGroup::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TRadioGroup::ParentShowHint, &TRadioGroup::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TRadioGroup::PopupMenu, &TRadioGroup::SetPopupMenu);
  p.Property("ShowHint", &TRadioGroup::ShowHint, &TRadioGroup::SetShowHint).Stored(&TRadioGroup::IsShowHintStored);
  p.Property("TabOrder", &TRadioGroup::TabOrder, &TRadioGroup::SetTabOrder).Default(-1);
  p.Property("TabStop", &TRadioGroup::TabStop, &TRadioGroup::SetTabStop).Default(false);
  p.Property("Visible", &TRadioGroup::Visible, &TRadioGroup::SetVisible).Default(true);
  p.Property("OnClick", &TRadioGroup::OnClick, &TRadioGroup::SetOnClick);
  p.Property("OnEnter", &TRadioGroup::OnEnter, &TRadioGroup::SetOnEnter);
  p.Property("OnExit", &TRadioGroup::OnExit, &TRadioGroup::SetOnExit);
}

TRadioGroup::TRadioGroup(classes::TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<classes::TStringList>()) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  // A change of the list rebuilds the buttons at once, except while a form is being read; Loaded
  // then does it a single time for the complete list.
  items_->SetOnChange([this](classes::TObject*) {
    if (!ComponentState().Contains(classes::csReading) && !ComponentState().Contains(classes::csLoading))
      UpdateButtons();
  });
}

TRadioGroup::~TRadioGroup() {
  // The list is destroyed after this body has run; without its handler it can't call UpdateButtons
  // on a group that is going away.
  items_->SetOnChange({});
}

// An index out of range gives null, so callers have to check the result.
TRadioButton* TRadioGroup::Buttons(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void TRadioGroup::SetItemIndex(int32_t index) {
  // While loading there may be no buttons to check the index against, so it is stored as it is and
  // no click is raised.
  if (ComponentState().Contains(classes::csReading) || ComponentState().Contains(classes::csLoading)) {
    itemIndex_ = index;
    return;
  }
  // Anything out of range means no selection: with three buttons, 5 becomes -1.
  if (index < -1 || index >= static_cast<int32_t>(buttons_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  // While updating_ is set, ButtonClicked ignores the buttons' own notifications, so the single
  // Click below is the only one for this change.
  updating_ = true;
  // Checking one button leaves clearing the others to the buttons themselves. With -1 no button
  // takes over the mark, so each one is cleared here.
  if (index >= 0)
    buttons_[static_cast<std::size_t>(index)]->SetChecked(true);
  else
    for (TRadioButton* b : buttons_) b->SetChecked(false);
  updating_ = false;
  Click();
}

void TRadioGroup::SetColumns(int32_t v) {
  // The lower limit of 1 also matters to ArrangeButtons, which divides by the number of columns.
  v = std::clamp(v, 1, 16);
  if (v == columns_) return;
  columns_ = v;
  ArrangeButtons();
}

void TRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  // Saved before UpdateButtons, which resets an index beyond the last item to -1. An index within
  // range is then checked with updating_ set, so loading a form raises no Click.
  int32_t wanted = itemIndex_;
  UpdateButtons();
  if (wanted >= 0 && wanted < static_cast<int32_t>(buttons_.size())) {
    updating_ = true;
    buttons_[static_cast<std::size_t>(wanted)]->SetChecked(true);
    updating_ = false;
    itemIndex_ = wanted;
  }
}

// Adjusts the number of buttons at the end of the row and reuses the rest, so Buttons(0) stays the
// same object as long as there is at least one item. Captions and checks are then written anew for
// every button.
void TRadioGroup::UpdateButtons() {
  int count = items_->Count();
  while (static_cast<int>(buttons_.size()) > count) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  while (static_cast<int>(buttons_.size()) < count) {
    // The group is both owner and parent of the button.
    auto* b = new TRadioButton(this);
    b->SetOnClick([this](classes::TObject* sender) { ButtonClicked(sender); });
    b->SetParent(this);
    buttons_.push_back(b);
  }
  updating_ = true;
  for (int i = 0; i < count; ++i) {
    TRadioButton* b = buttons_[static_cast<std::size_t>(i)];
    // The wide text is stored before the caption is set, so it is already there when the caption
    // is shown. The call is made for every button because a reused one may still hold the text of
    // an earlier item.
    KeepDisplayText(*b, "Caption", DisplayItem(*items_, i));
    b->SetCaption(items_->Get(i));
    b->SetChecked(i == itemIndex_);
  }
  updating_ = false;
  // When the selected item has been removed the selection is dropped without a Click.
  if (itemIndex_ >= count) itemIndex_ = -1;
  ArrangeButtons();
}

// Fills column by column. Five buttons in two columns give perColumn = (5 + 2 - 1) / 2 = 3, so
// buttons 0 to 2 stand in the first column and 3 and 4 in the second.
void TRadioGroup::ArrangeButtons() {
  // With no buttons perColumn would be 0 and the divisions below would fail.
  if (buttons_.empty()) return;
  int count = static_cast<int>(buttons_.size());
  int perColumn = (count + columns_ - 1) / columns_;
  int top = CaptionHeight() + 2;
  // The limits here and below keep a very small group from producing negative sizes; a line is at
  // least one pixel high.
  int inner = std::max(0, Height() - top - 4);
  int columnWidth = std::max(0, (Width() - 10) / columns_);
  int lineHeight = std::max(1, inner / perColumn);
  int buttonHeight = std::min(lineHeight, CaptionHeight() + 4);
  for (int i = 0; i < count; ++i) {
    int column = i / perColumn, row = i % perColumn;
    // Each button is centred in its line. With a height of 105, a caption height of 13 and three
    // rows, top is 15, lineHeight 86 / 3 = 28 and buttonHeight 17, so row 1 starts at 15 + 28 + 5
    // = 48. With a width of 185 and two columns, columnWidth is 87 and the second column starts at
    // 95.
    buttons_[static_cast<std::size_t>(i)]->SetBounds(8 + column * columnWidth,
                                                     top + row * lineHeight + (lineHeight - buttonHeight) / 2,
                                                     std::max(0, columnWidth - 8), buttonHeight);
  }
}

// Button positions are computed in pixels from the group's size, so they have to be worked out
// again after each change of it.
void TRadioGroup::BoundsChanged() {
  TCustomGroupBox::BoundsChanged();
  ArrangeButtons();
}

void TRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  // The first line and the button height both come from CaptionHeight(), so the layout is redone
  // once the base class has handled the new font.
  ArrangeButtons();
}

// Turns a button's click into a change of the group. Clicks caused by the group itself, by a
// button that is not checked, or by the one already selected are dropped, so Click is raised once
// per real change made by the user.
void TRadioGroup::ButtonClicked(classes::TObject* sender) {
  if (updating_) return;
  auto it = std::find(buttons_.begin(), buttons_.end(), sender);
  if (it == buttons_.end()) return;
  auto* b = static_cast<TRadioButton*>(*it);
  if (!b->Checked()) return;
  int32_t index = static_cast<int32_t>(it - buttons_.begin());
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Click();
}

}  // namespace vcl

namespace vcl {

// ---- TBevel --------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TBevel)

void TBevel::Publish(classes::Published<TBevel>& p) {
  p.Property("Align", &TBevel::Align, &TBevel::SetAlign).Default(alNone);
  p.Property("Anchors", &TBevel::Anchors, &TBevel::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Constraints", &TBevel::Constraints, &TBevel::SetConstraints);
  p.Property("ParentShowHint", &TBevel::ParentShowHint, &TBevel::SetParentShowHint).Default(true);
  p.Property("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
  p.Property("ShowHint", &TBevel::ShowHint, &TBevel::SetShowHint).Stored(&TBevel::IsShowHintStored);
  p.Property("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
  p.Property("Visible", &TBevel::Visible, &TBevel::SetVisible).Default(true);
}

TBevel::TBevel(classes::TComponent* owner) : TGraphicControl(owner) {
  // Adds to the inherited styles, unlike TPanel and TRadioGroup, which replace them.
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) {
  if (s == shape_) return;
  shape_ = s;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
  if (s == style_) return;
  style_ = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = c.DrawingContext();
  TRect r = ClientRect();
  // Lowered: shadow above and left, highlight below and right; raised the other way round.
  gdi::COLORREF first = ColorToRGB(style_ == bsLowered ? clBtnShadow : clBtnHighlight);
  gdi::COLORREF second = ColorToRGB(style_ == bsLowered ? clBtnHighlight : clBtnShadow);
  auto fill = [&dc](TRect area, gdi::COLORREF color) { dc.FillRect(area, gdi::Brush{gdi::bsSolid, color}); };
  // Bottom and right are drawn last and win the two corners they share with the other sides.
  auto box = [&](TRect b, gdi::COLORREF topLeft, gdi::COLORREF bottomRight) {
    fill({b.left, b.top, b.right, b.top + 1}, topLeft);
    fill({b.left, b.top, b.left + 1, b.bottom}, topLeft);
    fill({b.left, b.bottom - 1, b.right, b.bottom}, bottomRight);
    fill({b.right - 1, b.top, b.right, b.bottom}, bottomRight);
  };
  int w = r.right, h = r.bottom;
  switch (shape_) {
    case bsBox:
      box(r, first, second);
      break;
    case bsFrame:
      // Two boxes shifted by one pixel form a groove or a ridge. The box in the first colour is
      // drawn second, so it wins where the outlines cross.
      box({1, 1, w, h}, second, second);
      box({0, 0, w - 1, h - 1}, first, first);
      break;
    case bsTopLine:
      fill({0, 0, w, 1}, first);
      fill({0, 1, w, 2}, second);
      break;
    case bsBottomLine:
      // The pair of lines takes the last two rows: for a height of 50 these are rows 48 and 49.
      fill({0, h - 2, w, h - 1}, first);
      fill({0, h - 1, w, h}, second);
      break;
    case bsLeftLine:
      fill({0, 0, 1, h}, first);
      fill({1, 0, 2, h}, second);
      break;
    case bsRightLine:
      fill({w - 2, 0, w - 1, h}, first);
      fill({w - 1, 0, w, h}, second);
      break;
    // Draws nothing; the control just keeps its place in the layout.
    case bsSpacer:
      break;
  }
}

// ---- TShape --------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TShape)

void TShape::Publish(classes::Published<TShape>& p) {
  p.Property("Align", &TShape::Align, &TShape::SetAlign).Default(alNone);
  p.Property("Anchors", &TShape::Anchors, &TShape::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Brush", &TShape::Brush, &TShape::SetBrush);
  p.Property("DragCursor", &TShape::DragCursor, &TShape::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TShape::DragMode, &TShape::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TShape::Enabled, &TShape::SetEnabled).Default(true);
  p.Property("Constraints", &TShape::Constraints, &TShape::SetConstraints);
  p.Property("ParentShowHint", &TShape::ParentShowHint, &TShape::SetParentShowHint).Default(true);
  p.Property("Pen", &TShape::Pen, &TShape::SetPen);
  p.Property("Shape", &TShape::Shape, &TShape::SetShape).Default(stRectangle);
  p.Property("ShowHint", &TShape::ShowHint, &TShape::SetShowHint).Stored(&TShape::IsShowHintStored);
  p.Property("Visible", &TShape::Visible, &TShape::SetVisible).Default(true);
  p.Property("OnMouseDown", &TShape::OnMouseDown, &TShape::SetOnMouseDown);
  p.Property("OnMouseMove", &TShape::OnMouseMove, &TShape::SetOnMouseMove);
  p.Property("OnMouseUp", &TShape::OnMouseUp, &TShape::SetOnMouseUp);
}

TShape::TShape(classes::TComponent* owner)
    : TGraphicControl(owner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 65, 65);
  // Pen and brush can be changed in place, without going through a setter of the shape, so their
  // own change events have to trigger the repaint.
  pen_->SetOnChange([this](classes::TObject*) { Invalidate(); });
  brush_->SetOnChange([this](classes::TObject*) { Invalidate(); });
}

TShape::~TShape() {
  // Detached before the members are destroyed, so that neither can call Invalidate on a
  // half-destroyed shape.
  pen_->SetOnChange({});
  brush_->SetOnChange({});
}

void TShape::SetShape(TShapeType s) {
  if (s == shape_) return;
  shape_ = s;
  Invalidate();
}

void TShape::Paint() {
  TCanvas& c = *Canvas();
  // The canvas gets copies, so drawing leaves the published pen and brush as they are.
  c.Pen()->Assign(pen_.get());
  c.Brush()->Assign(brush_.get());
  // The figure's outline runs along the middle of the pen.
  int penWidth = pen_->Width();
  // Insets the figure by half the pen so that the whole stroke stays inside the control. With a
  // width of 65 and a pen of 3, x is 1 and w is 63: the outline runs from 1 to 63, as the right
  // edge is exclusive, and the stroke covers 0 to 64.
  int x = penWidth / 2, y = x;
  int w = Width() - penWidth + 1, h = Height() - penWidth + 1;
  // A pen of width 0 still draws one pixel, so the size must come out as for width 1; without this
  // a 65 wide shape would get w = 66.
  if (penWidth == 0) {
    --w;
    --h;
  }
  // Squares and circles take the shorter side and are centred along the longer one: 40 by 65
  // becomes 40 by 40, moved down by 12.
  if (w < h && (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle)) {
    y += (h - w) / 2;
    h = w;
  } else if (h < w && (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle)) {
    x += (w - h) / 2;
    w = h;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare:
      c.Rectangle(x, y, x + w, y + h);
      break;
    case stRoundRect:
    case stRoundSquare: {
      // The corner is a quarter of the shorter side, so the rounding grows with the shape; 65
      // gives 16.
      int corner = std::min(w, h) / 4;
      c.RoundRect(x, y, x + w, y + h, corner, corner);
      break;
    }
    case stEllipse:
    case stCircle:
      c.Ellipse(x, y, x + w, y + h);
      break;
  }
}

// ---- TPaintBox -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPaintBox)

void TPaintBox::Publish(classes::Published<TPaintBox>& p) {
  p.Property("Align", &TPaintBox::Align, &TPaintBox::SetAlign).Default(alNone);
  p.Property("Anchors", &TPaintBox::Anchors, &TPaintBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Color", &TPaintBox::Color, &TPaintBox::SetColor).Stored(&TPaintBox::IsColorStored);
  p.Property("Constraints", &TPaintBox::Constraints, &TPaintBox::SetConstraints);
  p.Property("DragCursor", &TPaintBox::DragCursor, &TPaintBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TPaintBox::DragMode, &TPaintBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TPaintBox::Enabled, &TPaintBox::SetEnabled).Default(true);
  p.Property("Font", &TPaintBox::Font, &TPaintBox::SetFont).Stored(&TPaintBox::IsFontStored);
  p.Property("ParentColor", &TPaintBox::ParentColor, &TPaintBox::SetParentColor).Default(true);
  p.Property("ParentFont", &TPaintBox::ParentFont, &TPaintBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TPaintBox::ParentShowHint, &TPaintBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TPaintBox::PopupMenu, &TPaintBox::SetPopupMenu);
  p.Property("ShowHint", &TPaintBox::ShowHint, &TPaintBox::SetShowHint).Stored(&TPaintBox::IsShowHintStored);
  p.Property("Visible", &TPaintBox::Visible, &TPaintBox::SetVisible).Default(true);
  p.Property("OnClick", &TPaintBox::OnClick, &TPaintBox::SetOnClick);
  p.Property("OnDblClick", &TPaintBox::OnDblClick, &TPaintBox::SetOnDblClick);
  p.Property("OnMouseDown", &TPaintBox::OnMouseDown, &TPaintBox::SetOnMouseDown);
  p.Property("OnMouseMove", &TPaintBox::OnMouseMove, &TPaintBox::SetOnMouseMove);
  p.Property("OnMouseUp", &TPaintBox::OnMouseUp, &TPaintBox::SetOnMouseUp);
  p.Property("OnPaint", &TPaintBox::OnPaint, &TPaintBox::SetOnPaint);
}

TPaintBox::TPaintBox(classes::TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 105, 105);
  // Matches the default published for ParentColor above.
  SetParentColor(true);
}

void TPaintBox::Paint() {
  TCanvas& c = *Canvas();
  // Font and brush colour are set before the handler runs, so OnPaint starts with the control's
  // own settings.
  c.Font()->Assign(Font());
  c.Brush()->SetColor(Color());
  if (Designing()) {
    // In the designer the area shows where it is: a dashed outline.
    c.Pen()->SetStyle(psDash);
    c.Brush()->SetStyle(bsClear);
    c.Rectangle(0, 0, Width(), Height());
  }
  // Called last, so what the handler draws lies on top of the designer's outline. Without a
  // handler nothing more is drawn.
  if (onPaint_) onPaint_(this);
}

}  // namespace vcl
