// The common controls: tab controls and pages, progress bar, track bar and up-down buttons.
#include "vcl/ComCtrls.h"

#include <algorithm>
#include <mutex>

#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl {

namespace {

void Fill(gdi::DC& dc, const TRect& r, TColor color) {
  dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)});
}

// A one-pixel line from (x1, y1) to (x2, y2), end points included (horizontal or vertical).
void Line(gdi::DC& dc, int x1, int y1, int x2, int y2, TColor color) {
  Fill(dc, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1}, color);
}

// The two-pixel edge of a raised (or sunken) box along the inside of r.
void Edge(gdi::DC& dc, const TRect& r, bool raised) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  TColor outerLight = raised ? clBtnHighlight : clBtnShadow, outerDark = raised ? cl3DDkShadow : clBtnHighlight;
  TColor innerLight = raised ? cl3DLight : cl3DDkShadow, innerDark = raised ? clBtnShadow : cl3DLight;
  Line(dc, r.left, r.top, r.right - 2, r.top, outerLight);
  Line(dc, r.left, r.top, r.left, r.bottom - 2, outerLight);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, outerDark);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, outerDark);
  Line(dc, r.left + 1, r.top + 1, r.right - 3, r.top + 1, innerLight);
  Line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 3, innerLight);
  Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, innerDark);
  Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 2, innerDark);
}

bool KeyDown(int vk) {
  return win::GetKeyState(vk) < 0;
}

// Selects the control's font into the canvas and sets up transparent text in `color`.
gdi::DC& PrepareText(TCanvas& c, const TControl& control, TColor color) {
  c.Font()->Assign(control.Font());
  c.TextHeight("0");  // selects the font
  gdi::DC& dc = *c.Handle();
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(ColorToRGB(color));
  return dc;
}

}  // namespace

// ---- TCustomTabControl -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomTabControl)

TCustomTabControl::TCustomTabControl(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

void TCustomTabControl::SetStyle(TTabStyle s) {
  style_ = s;
  TabsChanged();
}
void TCustomTabControl::SetTabHeight(int16_t h) {
  tabHeight_ = std::max<int16_t>(h, 0);
  TabsChanged();
}
void TCustomTabControl::SetTabWidth(int16_t w) {
  tabWidth_ = std::max<int16_t>(w, 0);
  TabsChanged();
}

void TCustomTabControl::TabsChanged() {
  Realign();
  Invalidate();
}

void TCustomTabControl::BoundsChanged() {
  TabsChanged();
}

void TCustomTabControl::FontChanged() {
  TCustomControl::FontChanged();
  TabsChanged();
}

int TCustomTabControl::RowHeight() const {
  if (tabHeight_ > 0) return tabHeight_ + 2;
  // The caption's line and three pixels above and below it, as the system draws its tabs.
  gdi::Font font(Font()->LogicalFont());
  return font.TextExtent("0").cy + 8;
}

int TCustomTabControl::CaptionWidth(int index) const {
  if (tabWidth_ > 0) return tabWidth_;
  gdi::Font font(Font()->LogicalFont());
  return font.TextWidth(TabCaption(index)) + 12;
}

TRect TCustomTabControl::TabRect(int index) const {
  if (index < 0 || index >= TabCount()) return {};
  int x = 2;
  for (int i = 0; i < index; ++i) x += CaptionWidth(i);
  return {x, 2, x + CaptionWidth(index), RowHeight()};
}

int TCustomTabControl::IndexOfTabAt(int x, int y) const {
  for (int i = 0; i < TabCount(); ++i) {
    TRect r = TabRect(i);
    if (i == SelectedTab()) r = {r.left - 2, 0, r.right + 2, r.bottom};
    if (gdi::PtInRect(r, {x, y})) return i;
  }
  return -1;
}

TRect TCustomTabControl::DisplayRect() const {
  int top = TabCount() > 0 || Designing() ? RowHeight() : 0;
  TRect r{4, top + 4, Width() - 4, Height() - 4};
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& rect) const {
  rect = DisplayRect();
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (onChanging_) onChanging_(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (onChange_) onChange_(this);
}

bool TCustomTabControl::UserSelectTab(int index) {
  if (index < 0 || index >= TabCount() || index == SelectedTab()) return false;
  if (!CanChange()) return false;
  SelectTab(index);
  Change();
  return true;
}

void TCustomTabControl::SelectNext(bool forward, bool wrap) {
  int count = TabCount();
  if (count == 0) return;
  int current = SelectedTab();
  int next = current < 0 ? (forward ? 0 : count - 1) : current + (forward ? 1 : -1);
  if (next < 0 || next >= count) {
    if (!wrap) return;
    next = (next + count) % count;
  }
  UserSelectTab(next);
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    int index = IndexOfTabAt(x, y);
    if (index >= 0) {
      if (CanFocus() && !Designing()) SetFocus();
      UserSelectTab(index);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomTabControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);
      bool ctrl = KeyDown(win::VK_CONTROL), shift = KeyDown(win::VK_SHIFT);
      switch (m.WParam) {
        case win::VK_TAB:
          if (ctrl) SelectNext(!shift, true);
          break;
        case win::VK_LEFT:
        case win::VK_UP:
          SelectNext(false, false);
          break;
        case win::VK_RIGHT:
        case win::VK_DOWN:
          SelectNext(true, false);
          break;
        default:
          break;
      }
      return;
    }
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      Invalidate();  // the focus rectangle on the chosen tab
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

void TCustomTabControl::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  TColor face = Color();
  Fill(dc, {0, 0, Width(), Height()}, face);
  int count = TabCount();
  int bodyTop = count > 0 ? RowHeight() : 0;
  Edge(dc, {0, bodyTop, Width(), Height()}, true);
  gdi::DC& text = PrepareText(c, *this, Enabled() ? Font()->Color() : clGrayText);
  int selected = SelectedTab();
  auto drawTab = [&](int i) {
    TRect r = TabRect(i);
    bool chosen = i == selected;
    if (chosen) r = {r.left - 2, 0, r.right + 2, r.bottom + 1};
    Fill(dc, {r.left, r.top, r.right, r.bottom}, face);
    Line(dc, r.left, r.top + 2, r.left, r.bottom - 1, clBtnHighlight);
    Line(dc, r.left + 1, r.top + 1, r.left + 1, r.top + 1, clBtnHighlight);
    Line(dc, r.left + 2, r.top, r.right - 3, r.top, clBtnHighlight);
    Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, clBtnShadow);
    Line(dc, r.right - 1, r.top + 2, r.right - 1, r.bottom - 1, cl3DDkShadow);
    if (!chosen) Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, clBtnHighlight);
    TRect caption{r.left + 2, r.top + 2, r.right - 2, r.bottom - (chosen ? 2 : 1)};
    text.DrawText(TabCaption(i), caption, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
    if (chosen && Focused()) {
      TRect focus = caption;
      gdi::InflateRect(focus, -1, -1);
      c.DrawFocusRect(focus);
    }
  };
  for (int i = 0; i < count; ++i)
    if (i != selected) drawTab(i);
  if (selected >= 0 && selected < count) drawTab(selected);
}

// ---- TTabControl ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTabControl)

void TTabControl::Publish(classes::Published<TTabControl>& p) {
  p.Property("Align", &TTabControl::Align, &TTabControl::SetAlign).Default(alNone);
  p.Property("Anchors", &TTabControl::Anchors, &TTabControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TTabControl::BiDiMode, &TTabControl::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TTabControl::Constraints, &TTabControl::SetConstraints);
  p.Property("DragCursor", &TTabControl::DragCursor, &TTabControl::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TTabControl::DragMode, &TTabControl::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TTabControl::Enabled, &TTabControl::SetEnabled).Default(true);
  p.Property("Font", &TTabControl::Font, &TTabControl::SetFont).Stored(&TTabControl::IsFontStored);
  p.Property("HotTrack", &TTabControl::HotTrack, &TTabControl::SetHotTrack).Default(false);
  p.Property("MultiLine", &TTabControl::MultiLine, &TTabControl::SetMultiLine).Default(false);
  p.Property("MultiSelect", &TTabControl::MultiSelect, &TTabControl::SetMultiSelect).Default(false);
  p.Property("OwnerDraw", &TTabControl::OwnerDraw, &TTabControl::SetOwnerDraw).Default(false);
  p.Property("ParentBiDiMode", &TTabControl::ParentBiDiMode, &TTabControl::SetParentBiDiMode).Default(true);
  p.Property("ParentFont", &TTabControl::ParentFont, &TTabControl::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TTabControl::ParentShowHint, &TTabControl::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TTabControl::PopupMenu, &TTabControl::SetPopupMenu);
  p.Property("RaggedRight", &TTabControl::RaggedRight, &TTabControl::SetRaggedRight).Default(false);
  p.Property("ScrollOpposite", &TTabControl::ScrollOpposite, &TTabControl::SetScrollOpposite).Default(false);
  p.Property("ShowHint", &TTabControl::ShowHint, &TTabControl::SetShowHint).Stored(&TTabControl::IsShowHintStored);
  p.Property("Style", &TTabControl::Style, &TTabControl::SetStyle).Default(tsTabs);
  p.Property("TabHeight", &TTabControl::TabHeight, &TTabControl::SetTabHeight).Default(0);
  p.Property("TabOrder", &TTabControl::TabOrder, &TTabControl::SetTabOrder).Default(-1);
  p.Property("TabPosition", &TTabControl::TabPosition, &TTabControl::SetTabPosition).Default(tpTop);
  p.Property("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs);
  p.Property("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex).Default(-1);
  p.Property("TabStop", &TTabControl::TabStop, &TTabControl::SetTabStop).Default(true);
  p.Property("TabWidth", &TTabControl::TabWidth, &TTabControl::SetTabWidth).Default(0);
  p.Property("Visible", &TTabControl::Visible, &TTabControl::SetVisible).Default(true);
  p.Property("OnChange", &TTabControl::OnChange, &TTabControl::SetOnChange);
  p.Property("OnChanging", &TTabControl::OnChanging, &TTabControl::SetOnChanging);
  p.Property("OnEnter", &TTabControl::OnEnter, &TTabControl::SetOnEnter);
  p.Property("OnExit", &TTabControl::OnExit, &TTabControl::SetOnExit);
  p.Property("OnMouseDown", &TTabControl::OnMouseDown, &TTabControl::SetOnMouseDown);
  p.Property("OnMouseMove", &TTabControl::OnMouseMove, &TTabControl::SetOnMouseMove);
  p.Property("OnMouseUp", &TTabControl::OnMouseUp, &TTabControl::SetOnMouseUp);
}

TTabControl::TTabControl(classes::TComponent* owner) : TCustomTabControl(owner), tabs_(new classes::TStringList()) {
  tabs_->SetOnChange([this](classes::TObject*) {
    if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
    TabsChanged();
  });
}

TTabControl::~TTabControl() {
  tabs_->SetOnChange({});
}

int TTabControl::TabCount() const {
  return tabs_->Count();
}

AnsiString TTabControl::TabCaption(int index) const {
  return tabs_->Get(index);
}

void TTabControl::SetTabIndex(int32_t index) {
  // A form file's TabIndex may come before its tabs: Loaded checks it.
  if (!ComponentState().Contains(classes::csLoading) && (index < 0 || index >= tabs_->Count())) index = -1;
  if (index == tabIndex_) return;
  tabIndex_ = index;
  Invalidate();
}

void TTabControl::Loaded() {
  TCustomTabControl::Loaded();
  if (tabIndex_ >= tabs_->Count()) tabIndex_ = -1;
}

// ---- TTabSheet ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTabSheet)

void TTabSheet::Publish(classes::Published<TTabSheet>& p) {
  // A page's bounds follow its page control.
  p.Property("Left", &TTabSheet::Left, &TTabSheet::SetLeft).Stored(false);
  p.Property("Top", &TTabSheet::Top, &TTabSheet::SetTop).Stored(false);
  p.Property("Width", &TTabSheet::Width, &TTabSheet::SetWidth).Stored(false);
  p.Property("Height", &TTabSheet::Height, &TTabSheet::SetHeight).Stored(false);
  p.Property("BorderWidth", &TTabSheet::BorderWidth, &TTabSheet::SetBorderWidth).Default(0);
  p.Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption);
  p.Property("DragMode", &TTabSheet::DragMode, &TTabSheet::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TTabSheet::Enabled, &TTabSheet::SetEnabled).Default(true);
  p.Property("Font", &TTabSheet::Font, &TTabSheet::SetFont).Stored(&TTabSheet::IsFontStored);
  p.Property("Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted).Default(false);
  p.Property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(0);
  p.Property("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl).Stored(false);
  p.Property("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
  p.Property("ParentFont", &TTabSheet::ParentFont, &TTabSheet::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TTabSheet::ParentShowHint, &TTabSheet::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TTabSheet::PopupMenu, &TTabSheet::SetPopupMenu);
  p.Property("ShowHint", &TTabSheet::ShowHint, &TTabSheet::SetShowHint).Stored(&TTabSheet::IsShowHintStored);
  p.Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
  p.Property("OnEnter", &TTabSheet::OnEnter, &TTabSheet::SetOnEnter);
  p.Property("OnExit", &TTabSheet::OnExit, &TTabSheet::SetOnExit);
  p.Property("OnHide", &TTabSheet::OnHide, &TTabSheet::SetOnHide);
  p.Property("OnMouseDown", &TTabSheet::OnMouseDown, &TTabSheet::SetOnMouseDown);
  p.Property("OnMouseMove", &TTabSheet::OnMouseMove, &TTabSheet::SetOnMouseMove);
  p.Property("OnMouseUp", &TTabSheet::OnMouseUp, &TTabSheet::SetOnMouseUp);
  p.Property("OnShow", &TTabSheet::OnShow, &TTabSheet::SetOnShow);
}

TTabSheet::TTabSheet(classes::TComponent* owner) : TWinControl(owner) {
  SetControlStyle({csAcceptsControls, csOpaque, csSetCaption});
  SetVisible(false);  // until its page control shows it
}

TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control) {
  SetParent(control);
}

void TTabSheet::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  if (pageControl_) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
  if (auto* pc = dynamic_cast<TPageControl*>(parent)) pc->InsertPage(this);
}

int32_t TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  return static_cast<int32_t>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t index) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(pages.size()) - 1);
  pages.erase(std::find(pages.begin(), pages.end(), this));
  pages.insert(pages.begin() + index, this);
  pageControl_->TabsChanged();
}

int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  int index = 0;
  for (TTabSheet* p : pageControl_->pages_) {
    if (p == this) return index;
    if (p->tabVisible_) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == tabVisible_) return;
  tabVisible_ = v;
  if (pageControl_) {
    if (!v && pageControl_->activePage_ == this) pageControl_->SetActivePage(pageControl_->FindNextPage(this, true));
    pageControl_->TabsChanged();
  }
}

void TTabSheet::TextChanged() {
  TWinControl::TextChanged();
  if (pageControl_) pageControl_->TabsChanged();
}

// ---- TPageControl --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPageControl)

void TPageControl::Publish(classes::Published<TPageControl>& p) {
  p.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  p.Property("Align", &TPageControl::Align, &TPageControl::SetAlign).Default(alNone);
  p.Property("Anchors", &TPageControl::Anchors, &TPageControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TPageControl::BiDiMode, &TPageControl::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TPageControl::Constraints, &TPageControl::SetConstraints);
  p.Property("DragCursor", &TPageControl::DragCursor, &TPageControl::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TPageControl::DragMode, &TPageControl::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TPageControl::Enabled, &TPageControl::SetEnabled).Default(true);
  p.Property("Font", &TPageControl::Font, &TPageControl::SetFont).Stored(&TPageControl::IsFontStored);
  p.Property("HotTrack", &TPageControl::HotTrack, &TPageControl::SetHotTrack).Default(false);
  p.Property("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine).Default(false);
  p.Property("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw).Default(false);
  p.Property("ParentBiDiMode", &TPageControl::ParentBiDiMode, &TPageControl::SetParentBiDiMode).Default(true);
  p.Property("ParentFont", &TPageControl::ParentFont, &TPageControl::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TPageControl::ParentShowHint, &TPageControl::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TPageControl::PopupMenu, &TPageControl::SetPopupMenu);
  p.Property("RaggedRight", &TPageControl::RaggedRight, &TPageControl::SetRaggedRight).Default(false);
  p.Property("ScrollOpposite", &TPageControl::ScrollOpposite, &TPageControl::SetScrollOpposite).Default(false);
  p.Property("ShowHint", &TPageControl::ShowHint, &TPageControl::SetShowHint).Stored(&TPageControl::IsShowHintStored);
  p.Property("Style", &TPageControl::Style, &TPageControl::SetStyle).Default(tsTabs);
  p.Property("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight).Default(0);
  p.Property("TabIndex", &TPageControl::TabIndex, &TPageControl::SetTabIndex).Stored(false);
  p.Property("TabOrder", &TPageControl::TabOrder, &TPageControl::SetTabOrder).Default(-1);
  p.Property("TabPosition", &TPageControl::TabPosition, &TPageControl::SetTabPosition).Default(tpTop);
  p.Property("TabStop", &TPageControl::TabStop, &TPageControl::SetTabStop).Default(true);
  p.Property("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth).Default(0);
  p.Property("Visible", &TPageControl::Visible, &TPageControl::SetVisible).Default(true);
  p.Property("OnChange", &TPageControl::OnChange, &TPageControl::SetOnChange);
  p.Property("OnChanging", &TPageControl::OnChanging, &TPageControl::SetOnChanging);
  p.Property("OnEnter", &TPageControl::OnEnter, &TPageControl::SetOnEnter);
  p.Property("OnExit", &TPageControl::OnExit, &TPageControl::SetOnExit);
  p.Property("OnMouseDown", &TPageControl::OnMouseDown, &TPageControl::SetOnMouseDown);
  p.Property("OnMouseMove", &TPageControl::OnMouseMove, &TPageControl::SetOnMouseMove);
  p.Property("OnMouseUp", &TPageControl::OnMouseUp, &TPageControl::SetOnMouseUp);
}

TPageControl::TPageControl(classes::TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
  // The pages go with their owner; those that stay lose their page control first.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return pages_[index];
}

void TPageControl::InsertPage(TTabSheet* page) {
  page->pageControl_ = this;
  pages_.push_back(page);
  page->FreeNotification(this);
  TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  TTabSheet* next = activePage_ == page ? FindNextPage(page, true) : activePage_;
  if (next == page) next = nullptr;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (activePage_ == page) {
    activePage_ = nullptr;
    if (!ComponentState().Contains(classes::csDestroying)) SetActivePage(next);
  }
  TabsChanged();
}

void TPageControl::Notification(classes::TComponent* component, classes::TOperation operation) {
  TCustomTabControl::Notification(component, operation);
  if (operation == classes::opRemove)
    if (auto* page = dynamic_cast<TTabSheet*>(component); page && page->pageControl_ == this) RemovePage(page);
}

void TPageControl::GetChildren(const std::function<void(classes::TComponent*)>& proc,
                               classes::TComponent* root) const {
  // Pages in page order, then any other child control.
  for (TTabSheet* p : pages_)
    if (p->Owner() == root) proc(p);
  TCustomTabControl::GetChildren(
      [&](classes::TComponent* c) {
        if (!dynamic_cast<TTabSheet*>(c) || static_cast<TTabSheet*>(c)->pageControl_ != this) proc(c);
      },
      root);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->pageControl_ != this) return;
  if (page == activePage_) return;
  TTabSheet* old = activePage_;
  activePage_ = page;
  if (page) {
    PlacePages();
    page->SetVisible(true);
    if (page->onShow_) page->onShow_(page);
  }
  if (old) {
    old->SetVisible(false);
    if (old->onHide_) old->onHide_(old);
  }
  Invalidate();
}

void TPageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && index < PageCount() ? pages_[index] : nullptr);
}

TTabSheet* TPageControl::VisibleTab(int index) const {
  for (TTabSheet* p : pages_)
    if (p->tabVisible_ && index-- == 0) return p;
  return nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward) const {
  if (pages_.empty()) return nullptr;
  int n = PageCount();
  auto it = std::find(pages_.begin(), pages_.end(), current);
  int start = it == pages_.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  for (int step = 1; step <= n; ++step) {
    TTabSheet* p = pages_[((start + (forward ? step : -step)) % n + n) % n];
    if (p->tabVisible_) return p;
  }
  return nullptr;
}

int TPageControl::TabCount() const {
  return static_cast<int>(std::count_if(pages_.begin(), pages_.end(), [](TTabSheet* p) { return p->tabVisible_; }));
}

AnsiString TPageControl::TabCaption(int index) const {
  TTabSheet* p = VisibleTab(index);
  return p ? p->Caption() : AnsiString();
}

void TPageControl::SelectTab(int index) {
  SetActivePage(VisibleTab(index));
}

void TPageControl::TabsChanged() {
  PlacePages();
  TCustomTabControl::TabsChanged();
}

void TPageControl::PlacePages() {
  TRect r = DisplayRect();
  for (TTabSheet* p : pages_) p->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---- registration ----------------------------------------------------------------------

void RegisterComCtrls() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterComponents("Win32", {&TTabControl::ClassInfo(), &TPageControl::ClassInfo()});
    classes::RegisterClasses({&TTabSheet::ClassInfo()});
  });
}

namespace {
// Form files can name the common controls as soon as the library is loaded.
[[maybe_unused]] const bool kComCtrlsRegistered = (RegisterComCtrls(), true);
}  // namespace

}  // namespace vcl
