// The common controls: tab controls and pages, progress bar, track bar and up-down buttons.
#include "vcl/ComCtrls.h"

#include "win/DialogKeys.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "vcl/ActnList.h"
#include "vcl/ComCtrlsPaint.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl {

namespace {

using namespace comctrls_paint;

}  // namespace

// ---- TCustomTabControl -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomTabControl)

TCustomTabControl::TCustomTabControl(classes::TComponent* owner) : TCustomControl(owner) {
  // The published TabStop default of True relies on SetTabStop(true) here, as the bounds and style
  // are also those a new control has before a form file or code changes them.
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

// The common step after anything that can alter the tabs' size or number. The row of tabs takes
// its height from the client area, so aligned children are laid out again before the repaint.
// TPageControl has its own version, which first moves its pages and then comes here.
void TCustomTabControl::TabsChanged() {
  Realign();
  Invalidate();
}

void TCustomTabControl::BoundsChanged() {
  TabsChanged();
}

// Tab sizes are measured from the font when TabHeight or TabWidth is 0, so a new font can move
// both the tabs and the page area.
void TCustomTabControl::FontChanged() {
  TCustomControl::FontChanged();
  TabsChanged();
}

// Gives the y where the row of tabs ends, not the height of a tab. Tabs begin at y = 2, so a
// TabHeight of 20 gives 22 here and a tab from 2 to 22. Zero means the height is measured from the
// font.
int TCustomTabControl::RowHeight() const {
  if (tabHeight_ > 0) return tabHeight_ + 2;
  // The caption's line and three pixels above and below it, as the system draws its tabs.
  gdi::Font font(Font()->LogicalFont());
  return font.TextExtent("0").cy + 8;
}

// A TabWidth above zero fixes the width of the tabs; otherwise the shown caption is measured and
// given 12 pixels of room. The text measured is the same one Paint draws, which keeps the caption
// and its tab in step.
int TCustomTabControl::CaptionWidth(int index) const {
  if (tabWidth_ > 0) return tabWidth_;
  gdi::Font font(Font()->LogicalFont());
  return font.TextWidth(ShownTabCaption(index)) + 12;
}

// There is a single row: the widths of the tabs before this one are added up from x = 2. With
// TabWidth 80, tab 2 runs from 162 to 242. An index with no tab gives an empty rectangle, which no
// point can hit.
TRect TCustomTabControl::TabRect(int index) const {
  if (index < 0 || index >= TabCount()) return {};
  int x = 2;
  for (int i = 0; i < index; ++i) x += CaptionWidth(i);
  return {x, 2, x + CaptionWidth(index), RowHeight()};
}

int TCustomTabControl::IndexOfTabAt(int x, int y) const {
  for (int i = 0; i < TabCount(); ++i) {
    TRect r = TabRect(i);
    // Paint draws the chosen tab two pixels wider on both sides and up to the top edge. The hit
    // test widens it in the same way, so both places must change together.
    if (i == SelectedTab()) r = {r.left - 2, 0, r.right + 2, r.bottom};
    if (gdi::PtInRect(r, {x, y})) return i;
  }
  return -1;
}

// The area for pages and aligned children: four pixels in from the sides and below the tabs. At
// 289 by 193 with a row of 22 it is {4, 26, 285, 189}. While designing, the row's height is
// reserved even when there are no tabs yet.
TRect TCustomTabControl::DisplayRect() const {
  int top = TabCount() > 0 || Designing() ? RowHeight() : 0;
  TRect r{4, top + 4, Width() - 4, Height() - 4};
  // A control smaller than its margins gives an empty rectangle here, not one with its sides
  // crossed, so the width and height taken from it are never negative.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& rect) const {
  rect = DisplayRect();
}

// Without an OnChanging handler the change is allowed. A handler refuses by clearing the flag,
// which it gets by reference.
bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (onChanging_) onChanging_(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (onChange_) onChange_(this);
}

// The path for changes the user makes: OnChanging may refuse, then the tab is selected, then
// OnChange runs and can already read the new choice. TPageControl::SetActivePage called directly
// runs neither of these two events. Choosing the current tab again counts as no change and returns
// false.
bool TCustomTabControl::UserSelectTab(int index) {
  if (index < 0 || index >= TabCount() || index == SelectedTab()) return false;
  if (!CanChange()) return false;
  SelectTab(index);
  Change();
  return true;
}

// Moves one tab on or back. With nothing selected, going forward starts at the first tab and going
// back at the last. The move ends in UserSelectTab, so the events run and a handler may still
// refuse it.
void TCustomTabControl::SelectNext(bool forward, bool wrap) {
  int count = TabCount();
  if (count == 0) return;
  int current = SelectedTab();
  int next = current < 0 ? (forward ? 0 : count - 1) : current + (forward ? 1 : -1);
  if (next < 0 || next >= count) {
    if (!wrap) return;
    // Brings either overrun back into range. With 3 tabs, 3 becomes (3 + 3) % 3 = 0, and -1
    // becomes (-1 + 3) % 3 = 2; adding count first keeps the remainder from being negative.
    next = (next + count) % count;
  }
  UserSelectTab(next);
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    int index = IndexOfTabAt(x, y);
    if (index >= 0) {
      // A click on the tab already chosen still takes the focus, although UserSelectTab then finds
      // nothing to change.
      if (CanFocus() && !Designing()) SetFocus();
      UserSelectTab(index);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomTabControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Without this answer the dialog navigation would use the arrow keys to move between
      // controls, and they would not arrive below as WM_KEYDOWN.
      m.Result = win::DLGC_WANTARROWS;
      return;
    case CM_DIALOGKEY: {
      // Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is anywhere inside; a focus
      // that was on the page moves to the first control of the new one.
      HWND focus = win::GetFocus();
      // Worked out before the page turns, because hiding the old page can take the focus away.
      // IsChild is false for the control's own window, which is why Focused() is tested beside
      // this flag.
      bool inside = HandleAllocated() && focus && win::IsChild(Handle(), focus);
      if (m.WParam != win::VK_TAB || !KeyDown(win::VK_CONTROL) || !(inside || Focused())) break;
      SelectNext(!KeyDown(win::VK_SHIFT), true);
      // The focus is moved only when it was on a page and has now left this control's windows. Had
      // OnChanging refused the change, it would still be inside and is left where it is.
      if (inside && !(win::GetFocus() && win::IsChild(Handle(), win::GetFocus()))) {
        // The page shown may not have its windows yet.
        for (int i = 0; i < ControlCount(); ++i)
          if (auto* page = dynamic_cast<TWinControl*>(Controls(i)); page && page->Visible()) page->HandleNeeded();
        // The search starts at the beginning of the tab order. Its result is checked to lie inside
        // this control before it gets the focus; if it doesn't, the tab control takes the focus
        // itself.
        HWND first = win::GetNextDlgTabItem(Handle(), nullptr, false);
        if (first && win::IsChild(Handle(), first))
          win::SetFocus(first);
        else if (CanFocus())
          SetFocus();
      }
      // A result other than zero reports the key as handled, so it is not used again for moving
      // between controls.
      m.Result = 1;
      return;
    }
    case win::WM_KEYDOWN: {
      // The base class sees the key first. It takes the message by reference, so the switch below
      // acts on whatever WParam is left afterwards.
      TCustomControl::Dispatch(m);
      bool ctrl = KeyDown(win::VK_CONTROL), shift = KeyDown(win::VK_SHIFT);
      switch (m.WParam) {
        case win::VK_TAB:
          if (ctrl) SelectNext(!shift, true);
          break;
        case win::VK_LEFT:
        case win::VK_UP:
          // The arrow keys stop at the first and last tab, whereas Ctrl+Tab goes round.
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

// Painted from back to front: the background, the raised body below the row, the tabs not chosen,
// and last the chosen tab, which must cover parts of its neighbours and of the body's edge.
// TabRect supplies the same rectangles the mouse is tested against.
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
    // Two pixels over each neighbour, up to the top edge, and one pixel down over the body's top
    // line, so that the tab and its page look like one surface.
    if (chosen) r = {r.left - 2, 0, r.right + 2, r.bottom + 1};
    Fill(dc, {r.left, r.top, r.right, r.bottom}, face);
    Line(dc, r.left, r.top + 2, r.left, r.bottom - 1, clBtnHighlight);
    Line(dc, r.left + 1, r.top + 1, r.left + 1, r.top + 1, clBtnHighlight);
    Line(dc, r.left + 2, r.top, r.right - 3, r.top, clBtnHighlight);
    Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1, clBtnShadow);
    Line(dc, r.right - 1, r.top + 2, r.right - 1, r.bottom - 1, cl3DDkShadow);
    // A tab that is not chosen gets the light line of the body along its bottom; the chosen one
    // leaves it out and stays open to the page.
    if (!chosen) Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, clBtnHighlight);
    TRect caption{r.left + 2, r.top + 2, r.right - 2, r.bottom - (chosen ? 2 : 1)};
    text.DrawText(ShownTabCaption(i), caption, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
    // The focus rectangle appears only while the tab control itself has the focus, not when a
    // control on a page has it.
    if (chosen && Focused()) {
      TRect focus = caption;
      gdi::InflateRect(focus, -1, -1);
      c.DrawFocusRect(focus);
    }
  };
  for (int i = 0; i < count; ++i)
    if (i != selected) drawTab(i);
  // Drawn after the others, since its widened rectangle overlaps them. A selected index of -1
  // leaves no tab drawn as chosen.
  if (selected >= 0 && selected < count) drawTab(selected);
}

// ---- TTabControl ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTabControl)

void TTabControl::Publish(classes::Published<TTabControl>& p) {
  // Each declared default must equal the value a new control starts with. A property at its
  // default is left out of a form file, and reading such a file back relies on the constructor and
  // the field initialisers to supply it.
  p.Property("Align", &TTabControl::Align, &TTabControl::SetAlign).Default(alNone);
  p.Property("Anchors", &TTabControl::Anchors, &TTabControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TTabControl::BiDiMode, &TTabControl::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TTabControl::Constraints, &TTabControl::SetConstraints);
  p.Property("DragCursor", &TTabControl::DragCursor, &TTabControl::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TTabControl::DragMode, &TTabControl::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TTabControl::Enabled, &TTabControl::SetEnabled).Default(true);
  // Stored takes a test in place of a fixed default: the font is written only when IsFontStored
  // says so.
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
  // The order of these calls is the order in a form file, so Tabs is written before the TabIndex
  // that refers to it.
  p.Property("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex).Default(-1);
  p.Property("TabStop", &TTabControl::TabStop, &TTabControl::SetTabStop).Default(true);
  p.Property("TabWidth", &TTabControl::TabWidth, &TTabControl::SetTabWidth).Default(0);
  p.Property("Visible", &TTabControl::Visible, &TTabControl::SetVisible).Default(true);
  p.Property("OnChange", &TTabControl::OnChange, &TTabControl::SetOnChange);
  p.Property("OnChanging", &TTabControl::OnChanging, &TTabControl::SetOnChanging);
  p.Property("OnContextPopup", &TTabControl::OnContextPopup, &TTabControl::SetOnContextPopup);
  p.Property("OnDragDrop", &TTabControl::OnDragDrop, &TTabControl::SetOnDragDrop);
  p.Property("OnDragOver", &TTabControl::OnDragOver, &TTabControl::SetOnDragOver);
  p.Property("OnDrawTab", &TTabControl::OnDrawTab, &TTabControl::SetOnDrawTab);
  p.Property("OnEnter", &TTabControl::OnEnter, &TTabControl::SetOnEnter);
  p.Property("OnExit", &TTabControl::OnExit, &TTabControl::SetOnExit);
  p.Property("OnMouseDown", &TTabControl::OnMouseDown, &TTabControl::SetOnMouseDown);
  p.Property("OnMouseMove", &TTabControl::OnMouseMove, &TTabControl::SetOnMouseMove);
  p.Property("OnMouseUp", &TTabControl::OnMouseUp, &TTabControl::SetOnMouseUp);
}

TTabControl::TTabControl(classes::TComponent* owner) : TCustomTabControl(owner), tabs_(new classes::TStringList()) {
  // Keeps the selection within the list as tabs come and go. With three tabs and index 2, removing
  // one gives index 1; clearing the list gives -1. The index is corrected before TabsChanged, so
  // layout and painting find a valid one. Neither OnChanging nor OnChange runs.
  tabs_->SetOnChange([this](classes::TObject*) {
    if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
    TabsChanged();
  });
}

TTabControl::~TTabControl() {
  // The handler captured this object. Taking it off first means that nothing done to the list
  // while the members are destroyed can call back into a control that is half gone.
  tabs_->SetOnChange({});
}

int TTabControl::TabCount() const {
  return tabs_->Count();
}

AnsiString TTabControl::TabCaption(int index) const {
  return tabs_->Get(index);
}

// The caption as shown on screen, in UTF-16. CaptionWidth measures it and Paint draws it, while
// TabCaption gives the stored string.
std::u16string TTabControl::ShownTabCaption(int index) const {
  return DisplayItem(*tabs_, index);
}

// Selecting from code, without OnChanging or OnChange. An index outside the tabs means no tab and
// becomes -1, except while a form file is being read.
void TTabControl::SetTabIndex(int32_t index) {
  // A form file's TabIndex may come before its tabs: Loaded checks it.
  if (!ComponentState().Contains(classes::csLoading) && (index < 0 || index >= tabs_->Count())) index = -1;
  if (index == tabIndex_) return;
  tabIndex_ = index;
  Invalidate();
}

void TTabControl::Loaded() {
  TCustomTabControl::Loaded();
  // By now the tabs have been read, so an index past the last one can be recognised and dropped.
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
  // Neither PageControl nor PageIndex is written. A page is stored under its page control, so
  // reading it sets its parent, and SetParent then adds it at the end. GetChildren writes the
  // pages in page order, so their order comes back as well.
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
  // Done here, while the object is still a TTabSheet. Once the base destructors run, the
  // dynamic_cast in TPageControl::Notification no longer finds a page, and the page control would
  // be left with a dead pointer.
  if (pageControl_) pageControl_->RemovePage(this);
}

// Parent and page control are kept as one relation: setting either goes through SetParent, which
// updates the page list.
void TTabSheet::SetPageControl(TPageControl* control) {
  SetParent(control);
}

// Leaves the old page control before the parent changes and joins the new one after it, so
// InsertPage places a page that already has its parent. A null parent, or one that is not a page
// control, just takes the page out of its list. The early return keeps a page from being listed
// twice.
void TTabSheet::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  if (pageControl_) pageControl_->RemovePage(this);
  TWinControl::SetParent(parent);
  if (auto* pc = dynamic_cast<TPageControl*>(parent)) pc->InsertPage(this);
}

// Counts every page, those with a hidden tab too, and so can differ from TabIndex. It is -1
// without a page control.
int32_t TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  return static_cast<int32_t>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int32_t index) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  // The clamp needs at least one page in the list; this page is in it, so the upper bound is never
  // below 0.
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(pages.size()) - 1);
  pages.erase(std::find(pages.begin(), pages.end(), this));
  // The index is the place in the finished list, because the page is taken out first. With pages
  // A, B, C, moving A to 2 leaves B, C and then gives B, C, A.
  pages.insert(pages.begin() + index, this);
  pageControl_->TabsChanged();
}

// The place among the tabs shown, which is the index TCustomTabControl works with. With pages A, B
// and C where B's tab is hidden, C has page index 2 and tab index 1. A page whose own tab is
// hidden has -1.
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
  // Set before the next page is looked for, so FindNextPage passes over this one even when it
  // comes round to it. If no other tab is showing, it returns null and no page stays active.
  tabVisible_ = v;
  if (pageControl_) {
    if (!v && pageControl_->activePage_ == this) pageControl_->SetActivePage(pageControl_->FindNextPage(this, true));
    pageControl_->TabsChanged();
  }
}

void TTabSheet::TextChanged() {
  TWinControl::TextChanged();
  // The caption decides the tab's width, and with it the place of the tabs after it.
  if (pageControl_) pageControl_->TabsChanged();
}

// ---- TPageControl --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPageControl)

void TPageControl::Publish(classes::Published<TPageControl>& p) {
  p.Property("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  p.Property("Align", &TPageControl::Align, &TPageControl::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TPageControl::Anchors, &TPageControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TPageControl::BiDiMode, &TPageControl::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TPageControl::Constraints, &TPageControl::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TPageControl::DragCursor, &TPageControl::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TPageControl::DragMode, &TPageControl::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TPageControl::Enabled, &TPageControl::SetEnabled).Default(true);
  p.Property("Font", &TPageControl::Font, &TPageControl::SetFont).Stored(&TPageControl::IsFontStored);
  PublishMargins(p);
  p.Property("HotTrack", &TPageControl::HotTrack, &TPageControl::SetHotTrack).Default(false);
  p.Property("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine).Default(false);
  p.Property("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw).Default(false);
  p.Property("ParentBiDiMode", &TPageControl::ParentBiDiMode, &TPageControl::SetParentBiDiMode).Default(true);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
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
  PublishStyleElements(p);
  p.Property("OnChange", &TPageControl::OnChange, &TPageControl::SetOnChange);
  p.Property("OnChanging", &TPageControl::OnChanging, &TPageControl::SetOnChanging);
  p.Property("OnContextPopup", &TPageControl::OnContextPopup, &TPageControl::SetOnContextPopup);
  p.Property("OnDragDrop", &TPageControl::OnDragDrop, &TPageControl::SetOnDragDrop);
  p.Property("OnDragOver", &TPageControl::OnDragOver, &TPageControl::SetOnDragOver);
  p.Property("OnDrawTab", &TPageControl::OnDrawTab, &TPageControl::SetOnDrawTab);
  p.Property("OnEnter", &TPageControl::OnEnter, &TPageControl::SetOnEnter);
  p.Property("OnExit", &TPageControl::OnExit, &TPageControl::SetOnExit);
  p.Property("OnMouseDown", &TPageControl::OnMouseDown, &TPageControl::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TPageControl::OnMouseMove, &TPageControl::SetOnMouseMove);
  p.Property("OnMouseUp", &TPageControl::OnMouseUp, &TPageControl::SetOnMouseUp);
}

TPageControl::TPageControl(classes::TComponent* owner) : TCustomTabControl(owner) {}

// Pages can outlive this control or be destroyed after it. With their pointer cleared, their
// destructors don't call RemovePage on an object that is gone.
TPageControl::~TPageControl() {
  // The pages go with their owner; those that stay lose their page control first.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

// Raises for an index with no page, whereas SetActivePageIndex takes such an index to mean no
// active page.
TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return pages_[index];
}

// Adds the page at the end and asks to be told when it is freed, which arrives in Notification.
// The page is not activated: it stays hidden until SetActivePage shows it.
void TPageControl::InsertPage(TTabSheet* page) {
  page->pageControl_ = this;
  pages_.push_back(page);
  page->FreeNotification(this);
  TabsChanged();
}

// Takes a page out of the list and, if it was the active one, picks its successor. It can be
// reached twice for one page, from the page's destructor and from Notification; the second time it
// isn't found and nothing happens.
void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  // The successor is looked for while the page is still listed, because FindNextPage starts from
  // its position. The search can come round to the page itself, which the next line turns into
  // none.
  TTabSheet* next = activePage_ == page ? FindNextPage(page, true) : activePage_;
  if (next == page) next = nullptr;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (activePage_ == page) {
    // Cleared before SetActivePage, which would otherwise treat the page being removed as the old
    // one, hide it and run its OnHide, possibly in the middle of its destruction.
    activePage_ = nullptr;
    // While the control itself is being destroyed no other page is brought up.
    if (!ComponentState().Contains(classes::csDestroying)) SetActivePage(next);
  }
  TabsChanged();
}

// Told when a component is freed. The test on pageControl_ leaves alone the pages of other page
// controls and those already removed.
void TPageControl::Notification(classes::TComponent* component, classes::TOperation operation) {
  TCustomTabControl::Notification(component, operation);
  if (operation == classes::opRemove)
    if (auto* page = dynamic_cast<TTabSheet*>(component); page && page->pageControl_ == this) RemovePage(page);
}

void TPageControl::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  // Pages in page order, then any other child control.
  for (TTabSheet* p : pages_)
    if (p->Owner() == root) proc(p);
  // The base class lists the child controls, and the filter drops this control's own pages, which
  // were passed on above. Without it they would be written twice.
  TCustomTabControl::GetChildren(
      [&](classes::TComponent* c) {
        if (!dynamic_cast<TTabSheet*>(c) || static_cast<TTabSheet*>(c)->pageControl_ != this) proc(c);
      },
      root);
}

// Shows one page and hides the previous one; null leaves no page showing. A page belonging to
// another page control is ignored. OnShow and OnHide run from here, whether the user or code made
// the change, and the new page's OnShow comes before the old one's OnHide.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->pageControl_ != this) return;
  if (page == activePage_) return;
  TTabSheet* old = activePage_;
  // Changed before either event, so a handler that asks for ActivePage gets the new page.
  activePage_ = page;
  if (page) {
    // The new page gets its place before it becomes visible, and the old one is hidden only
    // afterwards, so the body isn't left empty in between.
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

// Turns a tab index into a page by counting down over the pages whose tab is showing. With A, B
// hidden and C, index 1 passes A, skips B without counting it and returns C. A negative index, or
// one past the last tab, gives null.
TTabSheet* TPageControl::VisibleTab(int index) const {
  for (TTabSheet* p : pages_)
    if (p->tabVisible_ && index-- == 0) return p;
  return nullptr;
}

// Goes round the list from the given page to the nearest one whose tab is showing. The last of the
// n steps is the starting page itself, so a lone page with a showing tab gets itself back, and
// callers that can't use that must check. Null means that no tab is showing.
TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward) const {
  if (pages_.empty()) return nullptr;
  int n = PageCount();
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // An unknown page starts the search just outside the list: forward from the last place, so the
  // first page is tried first, and backward from the first place, so the last page is.
  int start = it == pages_.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - pages_.begin());
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the second addition. With n =
    // 3, start 0 and a step back, -1 % 3 is -1, and (-1 + 3) % 3 is 2.
    TTabSheet* p = pages_[((start + (forward ? step : -step)) % n + n) % n];
    if (p->tabVisible_) return p;
  }
  return nullptr;
}

// Tabs showing, not pages. The inherited code works in these tab indexes, and VisibleTab turns
// them back into pages.
int TPageControl::TabCount() const {
  return static_cast<int>(std::count_if(pages_.begin(), pages_.end(), [](TTabSheet* p) { return p->tabVisible_; }));
}

AnsiString TPageControl::TabCaption(int index) const {
  TTabSheet* p = VisibleTab(index);
  return p ? p->Caption() : AnsiString();
}

std::u16string TPageControl::ShownTabCaption(int index) const {
  TTabSheet* p = VisibleTab(index);
  return p ? DisplayText(*p, p->Caption()) : std::u16string();
}

// An index with no tab gives a null page, which leaves the control without an active one.
void TPageControl::SelectTab(int index) {
  SetActivePage(VisibleTab(index));
}

// Pages are placed first, since the height of the tabs may have moved the area they fill; the base
// class then aligns the other children and repaints.
void TPageControl::TabsChanged() {
  PlacePages();
  TCustomTabControl::TabsChanged();
}

// Hidden pages are placed as well, so that a page has its right size as soon as it is shown.
void TPageControl::PlacePages() {
  TRect r = DisplayRect();
  for (TTabSheet* p : pages_) p->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---- shared by the bars --------------------------------------------------------------------

namespace {

// A one-pixel sunken frame along the inside of r.
void SunkenFrame(gdi::DC& dc, const TRect& r) {
  // The right and bottom of a rectangle lie just outside it, so the last row and column are one
  // less. The light lines are drawn last and win the two corners they share with the dark ones.
  Line(dc, r.left, r.top, r.right - 1, r.top, clBtnShadow);
  Line(dc, r.left, r.top, r.left, r.bottom - 1, clBtnShadow);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, clBtnHighlight);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, clBtnHighlight);
}

// `part` of `whole` (both from Min) as a share of `pixels`, without overflow.
int Scale(int64_t part, int64_t whole, int pixels) {
  // An empty or reversed range gives 0 and is never divided by. The product is made in 64 bits and
  // the result is cut down: 30 of 100 over 148 pixels is 44.
  if (whole <= 0) return 0;
  return static_cast<int>(part * pixels / whole);
}

}  // namespace

// ---- TProgressBar --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TProgressBar)

void TProgressBar::Publish(classes::Published<TProgressBar>& p) {
  p.Property("Align", &TProgressBar::Align, &TProgressBar::SetAlign).Default(alNone);
  p.Property("Anchors", &TProgressBar::Anchors, &TProgressBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BorderWidth", &TProgressBar::BorderWidth, &TProgressBar::SetBorderWidth).Default(0);
  p.Property("Constraints", &TProgressBar::Constraints, &TProgressBar::SetConstraints);
  p.Property("DragCursor", &TProgressBar::DragCursor, &TProgressBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TProgressBar::DragMode, &TProgressBar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TProgressBar::Enabled, &TProgressBar::SetEnabled).Default(true);
  p.Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
  p.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
  p.Property("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation).Default(pbHorizontal);
  p.Property("ParentShowHint", &TProgressBar::ParentShowHint, &TProgressBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TProgressBar::PopupMenu, &TProgressBar::SetPopupMenu);
  p.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
  p.Property("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
  p.Property("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
  p.Property("ShowHint", &TProgressBar::ShowHint, &TProgressBar::SetShowHint).Stored(&TProgressBar::IsShowHintStored);
  p.Property("TabOrder", &TProgressBar::TabOrder, &TProgressBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TProgressBar::TabStop, &TProgressBar::SetTabStop).Default(false);
  p.Property("Visible", &TProgressBar::Visible, &TProgressBar::SetVisible).Default(true);
  p.Property("OnEnter", &TProgressBar::OnEnter, &TProgressBar::SetOnEnter);
  p.Property("OnExit", &TProgressBar::OnExit, &TProgressBar::SetOnExit);
  p.Property("OnMouseDown", &TProgressBar::OnMouseDown, &TProgressBar::SetOnMouseDown);
  p.Property("OnMouseMove", &TProgressBar::OnMouseMove, &TProgressBar::SetOnMouseMove);
  p.Property("OnMouseUp", &TProgressBar::OnMouseUp, &TProgressBar::SetOnMouseUp);
}

TProgressBar::TProgressBar(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csOpaque});
  SetBounds(0, 0, 150, 16);
}

// While a form file is read, Min, Max and Position arrive one by one: each is taken as it
// comes and the position is kept within the range once they are all in.
void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  // std::clamp needs its lower bound no higher than its upper one. Where Min has been set above
  // Max, the inner max makes both bounds equal to Min and the position becomes Min.
  if (!ComponentState().Contains(classes::csLoading)) position_ = std::clamp(position_, min_, std::max(min_, max_));
  Invalidate();
}
void TProgressBar::SetMax(int32_t v) {
  max_ = v;
  // The mirror of SetMin: with Max below Min both bounds come to Max, and the position follows it.
  if (!ComponentState().Contains(classes::csLoading)) position_ = std::clamp(position_, std::min(min_, max_), max_);
  Invalidate();
}
void TProgressBar::SetPosition(int32_t v) {
  // The two ends are sorted first, so that the clamp has a valid range even when Min is above Max.
  if (!ComponentState().Contains(classes::csLoading)) v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  Invalidate();
}
void TProgressBar::SetSmooth(bool v) {
  smooth_ = v;
  Invalidate();
}
void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  orientation_ = o;
  Invalidate();
}
void TProgressBar::SetBorderWidth(int32_t w) {
  borderWidth_ = std::max(w, 0);
  Invalidate();
}

void TProgressBar::StepIt() {
  StepBy(step_);
}

// Adds the step and starts again from Min when it goes past Max, carrying over the excess: from 95
// in 0 to 100, a step of 10 gives 105 and then 0 + 5 % 100 = 5. Landing exactly on Max stays
// there. Stepping below Min stops at Min.
void TProgressBar::StepBy(int32_t delta) {
  // Added in 64 bits, since a position near the end of the 32-bit range plus the step could
  // overflow.
  int64_t next = int64_t(position_) + delta;
  // The divisor is at least 1, so a range of nothing, or a reversed one, can't lead to a division
  // by zero.
  if (next > max_) next = min_ + (next - max_) % std::max<int64_t>(int64_t(max_) - min_, 1);
  if (next < min_) next = min_;
  SetPosition(static_cast<int32_t>(next));
}

// The part of the bar to be filled, one pixel inside the frame. A bar 150 wide without a border
// has 148 pixels to fill, from 1 to 149; at 50 of 100 that is 74, so the right side is 75. A
// vertical bar keeps its bottom and grows upwards.
TRect TProgressBar::FilledRect() const {
  TRect inner{borderWidth_ + 1, borderWidth_ + 1, Width() - borderWidth_ - 1, Height() - borderWidth_ - 1};
  int64_t range = int64_t(max_) - min_,
          done = std::clamp<int64_t>(int64_t(position_) - min_, 0, std::max<int64_t>(range, 0));
  if (orientation_ == pbHorizontal) {
    inner.right = inner.left + Scale(done, range, std::max(inner.right - inner.left, 0));
  } else {
    inner.top = inner.bottom - Scale(done, range, std::max(inner.bottom - inner.top, 0));
  }
  return inner;
}

void TProgressBar::Paint() {
  gdi::DC& dc = *Canvas()->Handle();
  Fill(dc, {0, 0, Width(), Height()}, Color());
  TRect frame{borderWidth_, borderWidth_, Width() - borderWidth_, Height() - borderWidth_};
  SunkenFrame(dc, frame);
  TRect filled = FilledRect();
  // Nothing to fill, either at Min or because the control is too small. The block sizes below
  // depend on the thickness, so they are not worked out for an empty rectangle.
  if (filled.right <= filled.left || filled.bottom <= filled.top) return;
  if (smooth_) {
    Fill(dc, filled, clHighlight);
    return;
  }
  // Blocks two thirds as long as the bar is thick, two pixels apart, from the start; the last
  // one may be cut at the filled length.
  bool horizontal = orientation_ == pbHorizontal;
  int thickness = horizontal ? filled.bottom - filled.top : filled.right - filled.left;
  // A bar 16 high is 14 inside, so blocks are 14 * 2 / 3 = 9 long and start every 11 pixels. The
  // floor of 2 keeps a very thin bar's blocks visible.
  int block = std::max(thickness * 2 / 3, 2), pitch = block + 2;
  if (horizontal) {
    // With 74 pixels filled from 1, blocks start at 1, 12, 23 and so on up to 67; that last one
    // would end at 76 and is cut at 75.
    for (int x = filled.left; x < filled.right; x += pitch)
      Fill(dc, {x, filled.top, std::min(x + block, filled.right), filled.bottom}, clHighlight);
  } else {
    // Here y is the bottom of a block, so the row is built upwards from the bar's foot and the
    // topmost block is the one cut short.
    for (int y = filled.bottom; y > filled.top; y -= pitch)
      Fill(dc, {filled.left, std::max(y - block, filled.top), filled.right, y}, clHighlight);
  }
}

// ---- TTrackBar -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTrackBar)

void TTrackBar::Publish(classes::Published<TTrackBar>& p) {
  p.Property("Align", &TTrackBar::Align, &TTrackBar::SetAlign).Default(alNone);
  p.Property("Anchors", &TTrackBar::Anchors, &TTrackBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BorderWidth", &TTrackBar::BorderWidth, &TTrackBar::SetBorderWidth).Default(0);
  p.Property("Constraints", &TTrackBar::Constraints, &TTrackBar::SetConstraints);
  p.Property("DragCursor", &TTrackBar::DragCursor, &TTrackBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TTrackBar::DragMode, &TTrackBar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TTrackBar::Enabled, &TTrackBar::SetEnabled).Default(true);
  p.Property("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1);
  p.Property("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1);
  p.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10);
  p.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0);
  p.Property("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation).Default(trHorizontal);
  p.Property("ParentShowHint", &TTrackBar::ParentShowHint, &TTrackBar::SetParentShowHint).Default(true);
  p.Property("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize).Default(2);
  p.Property("PopupMenu", &TTrackBar::PopupMenu, &TTrackBar::SetPopupMenu);
  p.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0);
  p.Property("SelEnd", &TTrackBar::SelEnd, &TTrackBar::SetSelEnd).Default(0);
  p.Property("SelStart", &TTrackBar::SelStart, &TTrackBar::SetSelStart).Default(0);
  p.Property("ShowHint", &TTrackBar::ShowHint, &TTrackBar::SetShowHint).Stored(&TTrackBar::IsShowHintStored);
  p.Property("SliderVisible", &TTrackBar::SliderVisible, &TTrackBar::SetSliderVisible).Default(true);
  p.Property("TabOrder", &TTrackBar::TabOrder, &TTrackBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TTrackBar::TabStop, &TTrackBar::SetTabStop).Default(true);
  p.Property("ThumbLength", &TTrackBar::ThumbLength, &TTrackBar::SetThumbLength).Default(20);
  p.Property("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks).Default(tmBottomRight);
  p.Property("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle).Default(tsAuto);
  p.Property("Visible", &TTrackBar::Visible, &TTrackBar::SetVisible).Default(true);
  p.Property("OnChange", &TTrackBar::OnChange, &TTrackBar::SetOnChange);
  p.Property("OnEnter", &TTrackBar::OnEnter, &TTrackBar::SetOnEnter);
  p.Property("OnExit", &TTrackBar::OnExit, &TTrackBar::SetOnExit);
  p.Property("OnKeyDown", &TTrackBar::OnKeyDown, &TTrackBar::SetOnKeyDown);
  p.Property("OnMouseDown", &TTrackBar::OnMouseDown, &TTrackBar::SetOnMouseDown);
  p.Property("OnMouseMove", &TTrackBar::OnMouseMove, &TTrackBar::SetOnMouseMove);
  p.Property("OnMouseUp", &TTrackBar::OnMouseUp, &TTrackBar::SetOnMouseUp);
}

TTrackBar::TTrackBar(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csOpaque});
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

// The two limits arrive one after the other when a form file is read, so the position is left
// alone until loading is over. Otherwise a stored position could be cut by a limit still at its
// default.
void TTrackBar::SetMin(int32_t v) {
  min_ = v;
  if (!Loading(*this)) position_ = std::clamp(position_, min_, std::max(min_, max_));
  Invalidate();
}
void TTrackBar::SetMax(int32_t v) {
  max_ = v;
  if (!Loading(*this)) position_ = std::clamp(position_, std::min(min_, max_), max_);
  Invalidate();
}
// Moves the thumb without running OnChange. That event belongs to UserSetPosition, so setting the
// position inside a handler does not set off another event.
void TTrackBar::SetPosition(int32_t v) {
  if (!Loading(*this)) v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  Invalidate();
}
// Zero or less is kept as given. Paint then draws no marks, and the same test keeps its loop from
// running with a step that would not bring it to the end.
void TTrackBar::SetFrequency(int32_t v) {
  frequency_ = v;
  Invalidate();
}
void TTrackBar::SetSelStart(int32_t v) {
  selStart_ = v;
  Invalidate();
}
void TTrackBar::SetSelEnd(int32_t v) {
  selEnd_ = v;
  Invalidate();
}
void TTrackBar::SetThumbLength(int32_t v) {
  // At least 4, which leaves the thumb two pixels across, as Geometry takes 2 from this length.
  thumbLength_ = std::max(v, 4);
  Invalidate();
}
void TTrackBar::SetSliderVisible(bool v) {
  sliderVisible_ = v;
  Invalidate();
}
void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  orientation_ = o;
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

// Geometry, along the channel (x for a horizontal bar) and across it: the thumb stands
// `thumbLength - 2` pixels across, four in from the edge (further with marks on that side),
// and its middle travels from half a thumb in from each end.
namespace {
// Positions measured along and across the channel, so that the arithmetic is written once for both
// orientations. Oriented turns them into x and y.
struct TrackGeometry {
  int start, end;             // the thumb's middle at Min and at Max, along
  int thumbTop, thumbBottom;  // across
};
}  // namespace

// Measures the bar afresh at each call; nothing is cached, so size, orientation and mark settings
// need no bookkeeping. For a horizontal bar 150 wide with a thumb length of 20, half is 5 + 8 =
// 13, the middle travels from 13 to 136, and the thumb spans 4 to 22 across.
static TrackGeometry Geometry(const TTrackBar& t) {
  bool horizontal = t.Orientation() == trHorizontal;
  int along = horizontal ? t.Width() : t.Height();
  int top = 4 + (t.TickMarks() != tmBottomRight && t.TickStyle() != tsNone ? 4 : 0);
  int half = 11 / 2 + 8;
  // The far end is never less than the near one. On a bar too short for its thumb the travel
  // shrinks to nothing and PixelOf gives the start.
  return {half, std::max(along - half - 1, half), top, top + t.ThumbLength() - 2};
}

// The pixel along the channel for a value, cut down to a whole pixel. In the bar 150 wide with a
// range of 0 to 10, value 5 is 13 + 5 * 123 / 10 = 74. The value is not limited here: one outside
// the range gives a pixel beyond the ends of the travel.
int TTrackBar::PixelOf(int32_t value) const {
  TrackGeometry g = Geometry(*this);
  int64_t range = int64_t(max_) - min_;
  if (range <= 0) return g.start;
  return g.start + static_cast<int>((int64_t(value) - min_) * (g.end - g.start) / range);
}

// The reverse of PixelOf, used while dragging. Pixels beyond the ends count as the ends, so
// pulling the mouse off the bar rests at Min or Max. Where there is no range or no travel the
// answer is Min, which also avoids a division by zero.
int32_t TTrackBar::ValueAt(int pixel) const {
  TrackGeometry g = Geometry(*this);
  int64_t range = int64_t(max_) - min_;
  if (range <= 0 || g.end == g.start) return min_;
  int64_t offset = std::clamp(pixel - g.start, 0, g.end - g.start);
  int span = g.end - g.start;
  // Adding half the span rounds to the nearest value. Pixel 74 in the example of PixelOf has
  // offset 61, and (61 * 10 + 61) / 123 = 5, the value it came from; PixelOf rounds down, so
  // cutting here too would give 4.
  return static_cast<int32_t>(min_ + (offset * range + span / 2) / span);
}

// Maps a rectangle given along/across to client coordinates.
static TRect Oriented(const TTrackBar& t, int alongFrom, int acrossFrom, int alongTo, int acrossTo) {
  // A vertical bar swaps the two pairs. Min is therefore at the top, as the along direction grows
  // downwards.
  if (t.Orientation() == trHorizontal) return {alongFrom, acrossFrom, alongTo, acrossTo};
  return {acrossFrom, alongFrom, acrossTo, alongTo};
}

TRect TTrackBar::ThumbRect() const {
  TrackGeometry g = Geometry(*this);
  int middle = PixelOf(position_);
  // The far side is measured from the near one, not as middle plus half, so an odd width keeps its
  // full size.
  return Oriented(*this, middle - ThumbWidth() / 2, g.thumbTop, middle - ThumbWidth() / 2 + ThumbWidth(),
                  g.thumbBottom);
}

TRect TTrackBar::ChannelRect() const {
  TrackGeometry g = Geometry(*this);
  int middle = (g.thumbTop + g.thumbBottom) / 2;
  // Reaches a little beyond the thumb's middle at both ends. For a bar 150 wide it runs from 7 to
  // 143, which leaves 7 pixels free on either side, since the end is not included.
  return Oriented(*this, g.start - 6, middle - 3, g.end + 7, middle + 3);
}

void TTrackBar::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  Fill(dc, {0, 0, Width(), Height()}, Color());
  TrackGeometry g = Geometry(*this);
  TRect channel = ChannelRect();
  Fill(dc, channel, clWindow);
  Edge(dc, channel, false);
  // A range with no length, as both values are by default, isn't drawn.
  if (selEnd_ > selStart_) {
    // Only the along values count here. The zeros across are replaced below by the inside of the
    // channel, leaving its one-pixel rim uncovered.
    TRect sel = Oriented(*this, PixelOf(selStart_), 0, PixelOf(selEnd_) + 1, 0);
    if (orientation_ == trHorizontal) {
      sel.top = channel.top + 1;
      sel.bottom = channel.bottom - 1;
    } else {
      sel.left = channel.left + 1;
      sel.right = channel.right - 1;
    }
    Fill(dc, sel, clHighlight);
  }
  if (tickStyle_ == tsAuto && frequency_ > 0) {
    auto ticks = [&](int across, int direction) {
      // The counter has 64 bits, so adding the frequency near the top of the 32-bit range can't
      // wrap round and keep the loop going. The values reached stay at or below Max, so the cast
      // back is exact.
      for (int64_t v = min_; v <= max_; v += frequency_) {
        int at = PixelOf(static_cast<int32_t>(v));
        // The marks at the two ends of the range are one pixel longer than those between.
        int length = v == min_ || v == max_ ? 4 : 3;
        TRect r = Oriented(*this, at, direction > 0 ? across : across - length, at + 1,
                           direction > 0 ? across + length : across);
        Fill(dc, r, clWindowText);
      }
      // The end of the range gets a mark even when the steps miss it. From 0 to 10 by 3 the loop
      // marks 0, 3, 6 and 9, and this adds 10.
      int last = PixelOf(max_);
      Fill(dc,
           Oriented(*this, last, direction > 0 ? across : across - 4, last + 1, direction > 0 ? across + 4 : across),
           clWindowText);
    };
    // The two tests are independent, so a setting that is neither of these one-sided values draws
    // marks on both sides. The first row points away below the thumb, the second above it.
    if (tickMarks_ != tmTopLeft) ticks(g.thumbBottom + 2, 1);
    if (tickMarks_ != tmBottomRight) ticks(g.thumbTop - 2, -1);
  }
  if (sliderVisible_) {
    TRect thumb = ThumbRect();
    // Lighter while it is being dragged, which is why the start and the end of a drag both ask for
    // a repaint.
    Fill(dc, thumb, dragging_ ? cl3DLight : clBtnFace);
    Edge(dc, thumb, true);
  }
  if (Focused()) {
    TRect focus{0, 0, Width(), Height()};
    c.DrawFocusRect(focus);
  }
}

void TTrackBar::Changed() {
  if (onChange_) onChange_(this);
}

// What mouse and keyboard go through. It limits the value itself, before comparing, so that Page
// Up at Min, for example, is seen as no change and does not run OnChange.
void TTrackBar::UserSetPosition(int32_t v) {
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == position_) return;
  SetPosition(v);
  Changed();
}

// A press on the thumb starts a drag; a press anywhere else moves one page towards the mouse. With
// the slider hidden there is nothing to grab, so a press always pages.
void TTrackBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    if (CanFocus()) SetFocus();
    TRect thumb = ThumbRect();
    int along = orientation_ == trHorizontal ? x : y;
    if (sliderVisible_ && gdi::PtInRect(thumb, {x, y})) {
      dragging_ = true;
      // Remembers how far from the thumb's middle it was taken. Pressed at 77 with the middle at
      // 74, the offset is 3, and moving to 100 then asks for the value at 97. Without it the thumb
      // would jump to the mouse at the first move.
      dragOffset_ = along - PixelOf(position_);
      // Keeps the moves and the release coming here when the mouse leaves the bar during a drag.
      win::SetCapture(Handle());
      Invalidate();
    } else if (along < PixelOf(position_)) {
      UserSetPosition(position_ - pageSize_);
    } else {
      UserSetPosition(position_ + pageSize_);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TTrackBar::MouseMove(TShiftState shift, int x, int y) {
  // OnChange can run many times in one drag, once for every new value the thumb passes, as
  // UserSetPosition drops the moves that stay on the same value.
  if (dragging_) UserSetPosition(ValueAt((orientation_ == trHorizontal ? x : y) - dragOffset_));
  TCustomControl::MouseMove(shift, x, y);
}

void TTrackBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && dragging_) {
    dragging_ = false;
    // The capture is released only if this window still holds it, so one that another window has
    // taken since is left alone.
    if (win::GetCapture() == Handle()) win::ReleaseCapture();
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TTrackBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Asks for the arrow keys, which dialog navigation would otherwise use to change the focus.
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN:
      // The base class goes first and may alter the message, so the key tested below is the one it
      // leaves.
      TCustomControl::Dispatch(m);
      switch (m.WParam) {
        case win::VK_LEFT:
        case win::VK_UP:
          // Left and Up both lower the position, which on a vertical bar means towards Min at the
          // top. Reaching beyond the range is harmless, as UserSetPosition brings the value back.
          UserSetPosition(position_ - lineSize_);
          break;
        case win::VK_RIGHT:
        case win::VK_DOWN:
          UserSetPosition(position_ + lineSize_);
          break;
        case win::VK_PRIOR:
          UserSetPosition(position_ - pageSize_);
          break;
        case win::VK_NEXT:
          UserSetPosition(position_ + pageSize_);
          break;
        case win::VK_HOME:
          UserSetPosition(min_);
          break;
        case win::VK_END:
          UserSetPosition(max_);
          break;
        default:
          break;
      }
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      // Paint draws the focus rectangle only while focused, so both gaining and losing the focus
      // need a repaint.
      Invalidate();
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

// ---- TUpDown -------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TUpDown)

void TUpDown::Publish(classes::Published<TUpDown>& p) {
  p.Property("AlignButton", &TUpDown::AlignButton, &TUpDown::SetAlignButton).Default(udRight);
  p.Property("Anchors", &TUpDown::Anchors, &TUpDown::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("ArrowKeys", &TUpDown::ArrowKeys, &TUpDown::SetArrowKeys).Default(true);
  // Associate refers to another control of the form, whose position and width were already
  // adjusted when the file was written; that is why SetAssociate does not place the two while
  // loading.
  p.Property("Associate", &TUpDown::Associate, &TUpDown::SetAssociate);
  p.Property("Constraints", &TUpDown::Constraints, &TUpDown::SetConstraints);
  p.Property("Enabled", &TUpDown::Enabled, &TUpDown::SetEnabled).Default(true);
  p.Property("Increment", &TUpDown::Increment, &TUpDown::SetIncrement).Default(1);
  p.Property("Max", &TUpDown::Max, &TUpDown::SetMax).Default(100);
  p.Property("Min", &TUpDown::Min, &TUpDown::SetMin).Default(0);
  p.Property("Orientation", &TUpDown::Orientation, &TUpDown::SetOrientation).Default(udVertical);
  p.Property("ParentShowHint", &TUpDown::ParentShowHint, &TUpDown::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TUpDown::PopupMenu, &TUpDown::SetPopupMenu);
  p.Property("Position", &TUpDown::Position, &TUpDown::SetPosition).Default(0);
  p.Property("ShowHint", &TUpDown::ShowHint, &TUpDown::SetShowHint).Stored(&TUpDown::IsShowHintStored);
  p.Property("TabOrder", &TUpDown::TabOrder, &TUpDown::SetTabOrder).Default(-1);
  p.Property("TabStop", &TUpDown::TabStop, &TUpDown::SetTabStop).Default(false);
  p.Property("Thousands", &TUpDown::Thousands, &TUpDown::SetThousands).Default(true);
  p.Property("Visible", &TUpDown::Visible, &TUpDown::SetVisible).Default(true);
  p.Property("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap).Default(false);
  p.Property("OnChanging", &TUpDown::OnChanging, &TUpDown::SetOnChanging);
  p.Property("OnClick", &TUpDown::OnClick, &TUpDown::SetOnClick);
  p.Property("OnEnter", &TUpDown::OnEnter, &TUpDown::SetOnEnter);
  p.Property("OnExit", &TUpDown::OnExit, &TUpDown::SetOnExit);
  p.Property("OnMouseDown", &TUpDown::OnMouseDown, &TUpDown::SetOnMouseDown);
  p.Property("OnMouseMove", &TUpDown::OnMouseMove, &TUpDown::SetOnMouseMove);
  p.Property("OnMouseUp", &TUpDown::OnMouseUp, &TUpDown::SetOnMouseUp);
}

namespace {
// The up-down whose associate's window a hook sits on, and the procedure it replaced.
struct AssociateHook {
  // The window procedure is a static function and gets nothing but the window handle, so this
  // record is how it finds its way back to the object and to the procedure it must pass messages
  // to.
  TUpDown* upDown;
  win::WNDPROC previous;
};
// One list per thread. A window's procedure runs on the thread that created the window, so the
// hooks of that thread are looked up there and no lock is needed.
thread_local std::vector<std::pair<HWND, AssociateHook>> tHooks;

// The pointer leads into the vector and goes bad as soon as a hook is added or removed, so callers
// copy what they need from it first. Null means the window has no hook.
AssociateHook* FindHook(HWND hwnd) {
  for (auto& [h, hook] : tHooks)
    if (h == hwnd) return &hook;
  return nullptr;
}

AnsiString PositionText(int32_t value, bool thousands) {
  // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart. The digits
  // are made without a sign so that it doesn't upset the grouping below.
  AnsiString digits = rtl::IntToStr(value < 0 ? -int64_t(value) : int64_t(value));
  // Commas go in from the right, which leaves the places still to be handled unshifted: 1234567
  // becomes 1234,567 and then 1,234,567. With three digits or fewer the loop does not run.
  if (thousands)
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(digits.begin() + i, ',');
  return value < 0 ? "-" + digits : digits;
}
}  // namespace

TUpDown::TUpDown(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csOpaque});
  SetBounds(0, 0, 16, 24);
}

TUpDown::~TUpDown() {
  // The hook record points at this object, and the associate's window can go on receiving messages
  // after it is gone.
  UnhookAssociate();
}

// Shows the new value in the associate but runs neither OnChanging nor OnClick; those come from
// Step.
void TUpDown::SetPosition(int32_t v) {
  if (v == position_) return;
  position_ = v;
  ShowInAssociate();
}

void TUpDown::SetThousands(bool v) {
  thousands_ = v;
  ShowInAssociate();
}

void TUpDown::SetAlignButton(TUDAlignButton a) {
  alignButton_ = a;
  // While loading, the stored bounds of both controls are final. Placing them again would take the
  // up-down's width off the associate a second time.
  if (!Loading(*this)) PlaceBesideAssociate();
}

void TUpDown::SetOrientation(TUDOrientation o) {
  orientation_ = o;
  Invalidate();
}

// Moves from one partner to another: the old window gets its procedure back before the pointer to
// its control is dropped, and the request to be told of its destruction is withdrawn. The new
// partner is then watched, placed, given the text and hooked.
void TUpDown::SetAssociate(TWinControl* control) {
  // The control can't be its own partner; that request is treated as none.
  if (control == this) control = nullptr;
  if (control == associate_) return;
  UnhookAssociate();
  if (associate_) associate_->RemoveFreeNotification(this);
  associate_ = control;
  if (!associate_) return;
  associate_->FreeNotification(this);
  if (!Loading(*this)) {
    PlaceBesideAssociate();
    ShowInAssociate();
  }
  // Before this control has a window the hook waits for CreateWnd. Hooking needs the associate's
  // handle.
  if (HandleAllocated()) HookAssociate();
}

void TUpDown::Notification(classes::TComponent* component, classes::TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == classes::opRemove && component == associate_) {
    // Unhooked while the record is still complete; afterwards the pointer is dropped so that
    // nothing uses a control that is going away.
    UnhookAssociate();
    associate_ = nullptr;
  }
}

// The associate gives up the room for the buttons, so the pair fills the space the associate
// filled alone. An associate at 10, 100 wide, with buttons 16 wide becomes 84 wide, and the
// buttons run from 94 to 110. The two must share a parent, or their coordinates could not be
// compared.
void TUpDown::PlaceBesideAssociate() {
  if (!associate_ || associate_->Parent() != Parent()) return;
  TRect r = associate_->BoundsRect();
  int width = Width();
  if (alignButton_ == udRight) {
    associate_->SetWidth(std::max(r.right - r.left - width, 0));
    // The place is read back from the associate, not worked out from the requested width, so the
    // buttons sit against it even if it did not take exactly that width.
    SetBounds(associate_->Left() + associate_->Width(), r.top, width, r.bottom - r.top);
  } else {
    // For buttons on the left, the associate starts one button width further in and keeps its
    // right side.
    associate_->SetBounds(r.left + width, r.top, std::max(r.right - r.left - width, 0), r.bottom - r.top);
    SetBounds(r.left, r.top, width, r.bottom - r.top);
  }
}

void TUpDown::ShowInAssociate() {
  // Nothing is written while loading, so the text the form file gives the associate isn't
  // overwritten by a position that may not have been read yet.
  if (associate_ && !Loading(*this)) associate_->SetText(PositionText(position_, thousands_));
}

// Replaces the window procedure of the associate's window with AssociateProc and keeps the old one
// to pass messages on to. The hooked_ test allows a single hook for each up-down. An associate
// without a parent is left alone, since asking for its handle means its window has to exist.
void TUpDown::HookAssociate() {
  if (!associate_ || hooked_ || !associate_->Parent()) return;
  HWND h = associate_->Handle();
  hookedProc_ = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(h, win::GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(&TUpDown::AssociateProc)));
  hooked_ = h;
  // The record is what AssociateProc looks up by window handle; without it that procedure can't
  // find the old one.
  tHooks.push_back({h, {this, hookedProc_}});
}

// Undoes HookAssociate and may be called at any time, as it returns at once when there is no hook.
// SetAssociate, Notification, DestroyWnd and the destructor all rely on that.
void TUpDown::UnhookAssociate() {
  if (!hooked_) return;
  // The old procedure is put back only if the window still exists and AssociateProc is still the
  // one installed. Had something else replaced it since, writing the old one back would cut that
  // out of the chain.
  if (win::IsWindow(hooked_) &&
      win::GetWindowLongPtr(hooked_, win::GWLP_WNDPROC) == reinterpret_cast<std::intptr_t>(&TUpDown::AssociateProc))
    win::SetWindowLongPtr(hooked_, win::GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(hookedProc_));
  std::erase_if(tHooks, [this](const auto& e) { return e.second.upDown == this; });
  hooked_ = nullptr;
  hookedProc_ = nullptr;
}

// Up and Down in the associate step the position; everything else goes on to its own procedure.
LRESULT TUpDown::AssociateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs for every message to the associate's window. The record is found by handle, and a window
  // without one gets the system's default handling.
  AssociateHook* hook = FindHook(hwnd);
  if (!hook) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  // Both values are copied out of the record because the code below can change the list: Step runs
  // event handlers, and WM_NCDESTROY erases the entry. The final call therefore uses the copy and
  // not the record.
  TUpDown* upDown = hook->upDown;
  win::WNDPROC previous = hook->previous;
  if (msg == win::WM_KEYDOWN && upDown->arrowKeys_ && upDown->Enabled() &&
      (wParam == win::VK_UP || wParam == win::VK_DOWN)) {
    // The key ends here and the associate does not see it, so an edit box does not also move its
    // caret.
    upDown->Step(wParam == win::VK_UP ? btNext : btPrev);
    return 0;
  }
  // The associate's own answer is kept and the wish for arrow keys is added to it. Without this, a
  // dialog could use them to move the focus.
  if (msg == win::WM_GETDLGCODE && upDown->arrowKeys_)
    return win::CallWindowProc(previous, hwnd, msg, wParam, lParam) | win::DLGC_WANTARROWS;
  // The last message a window gets. The hook is forgotten without restoring anything, as the
  // window is about to vanish; hooked_ is cleared so that UnhookAssociate doesn't touch the handle
  // later.
  if (msg == win::WM_NCDESTROY) {
    upDown->hooked_ = nullptr;
    std::erase_if(tHooks, [hwnd](const auto& e) { return e.first == hwnd; });
  }
  return win::CallWindowProc(previous, hwnd, msg, wParam, lParam);
}

// The hook lasts as long as this control's own window: it is set once the window exists and taken
// off before the window goes, so a window made anew is hooked again.
void TUpDown::CreateWnd() {
  TCustomControl::CreateWnd();
  HookAssociate();
}

void TUpDown::DestroyWnd() {
  UnhookAssociate();
  TCustomControl::DestroyWnd();
}

// One click or arrow key. It takes over what was typed, works out the next value, asks OnChanging,
// shows the result and runs OnClick, in that order.
void TUpDown::Step(TUDBtnType button) {
  // The associate's text is the position the user sees (and may have typed).
  if (associate_) {
    AnsiString text = associate_->Text();
    // Takes out the separators that PositionText puts in, so a shown 1,250 is read back as 1250.
    // Text that isn't a number leaves the position as it was.
    std::erase(text, ',');
    int32_t typed = rtl::StrToIntDef(text, position_);
    // Typed text isn't limited when it is entered, so it is brought into the range here before the
    // step is added.
    if (typed != position_) position_ = std::clamp(typed, std::min(min_, max_), std::max(min_, max_));
  }
  // Worked out in 64 bits, so that neither the sum nor the negated increment can overflow.
  int64_t next = int64_t(position_) + (button == btNext ? increment_ : -int64_t(increment_));
  // Wrapping goes straight to the other end and does not carry over the excess. In 0 to 100, a
  // step of 5 from 98 gives 0 with Wrap and 100 without.
  if (next > max_) next = wrap_ ? min_ : max_;
  if (next < min_) next = wrap_ ? max_ : min_;
  // At an end without Wrap nothing changes, so OnChanging isn't asked. When it is asked and
  // refuses, the step ends there: the text stays as it is and OnClick doesn't run.
  if (next != position_) {
    bool allow = true;
    if (onChanging_) onChanging_(this, allow);
    if (!allow) return;
    position_ = static_cast<int32_t>(next);
  }
  // Written even when the value is the same, so that text which was no number, or was out of
  // range, is replaced by the real position.
  ShowInAssociate();
  if (onClick_) onClick_(this, button);
}

// Next is the upper half of a vertical control and the right half of a horizontal one. Paint
// splits the control at the same halves, so the button that looks pressed is the one that steps.
TUDBtnType TUpDown::ButtonAt(int x, int y) const {
  if (orientation_ == udVertical) return y < Height() / 2 ? btNext : btPrev;
  return x >= Width() / 2 ? btNext : btPrev;
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    // Set and repainted before the step, so that the button is already due to show as pressed when
    // handlers run. In MouseUp -1 stands for no button.
    pressed_ = ButtonAt(x, y);
    Invalidate();
    Step(static_cast<TUDBtnType>(pressed_));
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_ >= 0) {
    pressed_ = -1;
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TUpDown::Dispatch(TMessage& m) {
  if (m.Msg == win::WM_GETDLGCODE) {
    // Without ArrowKeys the answer is 0, and dialog navigation keeps the arrow keys for itself.
    m.Result = arrowKeys_ ? win::DLGC_WANTARROWS : 0;
    return;
  }
  TCustomControl::Dispatch(m);
  // Covers the keys when the up-down itself has the focus; keys pressed in the associate come
  // through AssociateProc. Only Up and Down step, whichever way the buttons lie.
  if (m.Msg == win::WM_KEYDOWN && arrowKeys_ && (m.WParam == win::VK_UP || m.WParam == win::VK_DOWN))
    Step(m.WParam == win::VK_UP ? btNext : btPrev);
}

// Draws a button face with an arrow on it. The arrow is built from one-pixel strips, the i-th of
// which is 2 * i + 1 pixels long counted from the point, so it needs no font or picture and fits
// whatever size the button has.
void DrawArrowButton(gdi::DC& dc, const TRect& r, TArrowDirection direction, bool pressed, bool enabled) {
  Fill(dc, r, clBtnFace);
  Edge(dc, r, !pressed);
  TColor ink = enabled ? clBtnText : clGrayText;
  // A triangle of rows (or columns) narrowing by two pixels towards its point.
  int shift = pressed ? 1 : 0;
  int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
  // The arrow grows with the shorter side: a button 16 by 12 gives (12 + 2) / 3 = 4 strips, 1, 3,
  // 5 and 7 pixels long. The floor of 2 keeps a small button's mark recognisable as an arrow.
  int size = std::max((std::min(r.right - r.left, r.bottom - r.top) + 2) / 3, 2);
  for (int i = 0; i < size; ++i) {
    switch (direction) {
      case TArrowDirection::Up:
        Fill(dc, {cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, ink);
        break;
      case TArrowDirection::Down:
        Fill(dc, {cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1}, ink);
        break;
      case TArrowDirection::Right:
        Fill(dc, {cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1}, ink);
        break;
      case TArrowDirection::Left:
        Fill(dc, {cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, ink);
        break;
    }
  }
}

void TUpDown::Paint() {
  gdi::DC& dc = *Canvas()->Handle();
  bool vertical = orientation_ == udVertical;
  // The odd pixel of an odd size goes to the half that starts at the middle, just as in ButtonAt.
  TRect next = vertical ? TRect{0, 0, Width(), Height() / 2} : TRect{Width() / 2, 0, Width(), Height()};
  TRect prev = vertical ? TRect{0, Height() / 2, Width(), Height()} : TRect{0, 0, Width() / 2, Height()};
  DrawArrowButton(dc, next, vertical ? TArrowDirection::Up : TArrowDirection::Right, pressed_ == btNext, Enabled());
  DrawArrowButton(dc, prev, vertical ? TArrowDirection::Down : TArrowDirection::Left, pressed_ == btPrev, Enabled());
}

// ---- TControlItems -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TControlItems)

TControlItems::TControlItems(const classes::TClassInfo& itemClass, TControl* control)
    : TCollection(itemClass, control), control_(control) {}

// Any change to the collection or one of its items repaints the whole control, whichever item is
// passed in. The sections, panels and columns store no positions of their own: those are added up
// from the widths at each use, so a repaint is enough.
void TControlItems::Update(classes::TCollectionItem* item) {
  TCollection::Update(item);
  control_->Invalidate();
}

namespace {
// Draws `text` within r as a status panel or header section does: a few pixels in from the
// sides, centred vertically, cut at the edges.
void ItemText(gdi::DC& dc, std::u16string_view text, TRect r, TAlignment alignment) {
  // Indexed by TAlignment, so the entries must stay in the order of that enumeration: left, right,
  // centre.
  static const unsigned kAlign[] = {gdi::DT_LEFT, gdi::DT_RIGHT, gdi::DT_CENTER};
  gdi::InflateRect(r, -3, 0);
  // The text is kept 3 pixels from both sides, which leaves nothing in a cell 6 pixels wide or
  // less. Such a cell is skipped, and no text is drawn into a crossed rectangle.
  if (r.right <= r.left) return;
  dc.DrawText(text, r, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | kAlign[alignment]);
}
}  // namespace

// ---- TStatusPanel / TStatusBar -------------------------------------------------------------

KW_IMPLEMENT_CLASS(TStatusPanel)

void TStatusPanel::Publish(classes::Published<TStatusPanel>& p) {
  p.Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify);
  p.Property("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel).Default(pbLowered);
  p.Property("BiDiMode", &TStatusPanel::BiDiMode, &TStatusPanel::SetBiDiMode).Default(bdLeftToRight);
  p.Property("ParentBiDiMode", &TStatusPanel::ParentBiDiMode, &TStatusPanel::SetParentBiDiMode).Default(true);
  p.Property("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle).Default(psText);
  p.Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  // Width and a section's ImageIndex and Width have no declared default: always written.
  p.Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
}

TStatusPanel::TStatusPanel(classes::TCollection* collection) : TCollectionItem(collection) {}

// Copies the fields directly and reports the change once, rather than once per property as the
// setters would. A source that is not a status panel is passed to the base class.
void TStatusPanel::Assign(const classes::TPersistent* source) {
  if (auto* s = dynamic_cast<const TStatusPanel*>(source)) {
    alignment_ = s->alignment_;
    bevel_ = s->bevel_;
    style_ = s->style_;
    biDiMode_ = s->biDiMode_;
    parentBiDiMode_ = s->parentBiDiMode_;
    text_ = s->text_;
    width_ = s->width_;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

void TStatusPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Changed(false);
}
void TStatusPanel::SetBevel(TStatusPanelBevel b) {
  bevel_ = b;
  Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle s) {
  style_ = s;
  Changed(false);
}
void TStatusPanel::SetText(const AnsiString& t) {
  // Programs may set a panel's text very often; an equal text costs no repaint.
  if (t == text_) return;
  text_ = t;
  Changed(false);
}
void TStatusPanel::SetWidth(int32_t w) {
  width_ = w;
  // The argument says whether other items are affected. A width moves every panel after this one,
  // so it is True here and False in the setters that alter one panel's own look.
  Changed(true);
}

KW_IMPLEMENT_CLASS(TStatusBar)

void TStatusBar::Publish(classes::Published<TStatusBar>& p) {
  p.Property("Align", &TStatusBar::Align, &TStatusBar::SetAlign).Default(alBottom);
  p.Property("Anchors", &TStatusBar::Anchors, &TStatusBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint).Default(false);
  p.Property("BiDiMode", &TStatusBar::BiDiMode, &TStatusBar::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderWidth", &TStatusBar::BorderWidth, &TStatusBar::SetBorderWidth).Default(0);
  p.Property("Color", &TStatusBar::Color, &TStatusBar::SetColor).Default(clBtnFace);
  p.Property("Constraints", &TStatusBar::Constraints, &TStatusBar::SetConstraints);
  p.Property("DragCursor", &TStatusBar::DragCursor, &TStatusBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TStatusBar::DragMode, &TStatusBar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TStatusBar::Enabled, &TStatusBar::SetEnabled).Default(true);
  p.Property("Font", &TStatusBar::Font, &TStatusBar::SetFont).Stored(&TStatusBar::IsFontStored);
  p.Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
  p.Property("ParentBiDiMode", &TStatusBar::ParentBiDiMode, &TStatusBar::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TStatusBar::ParentColor, &TStatusBar::SetParentColor).Default(false);
  p.Property("ParentFont", &TStatusBar::ParentFont, &TStatusBar::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TStatusBar::ParentShowHint, &TStatusBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TStatusBar::PopupMenu, &TStatusBar::SetPopupMenu);
  p.Property("ShowHint", &TStatusBar::ShowHint, &TStatusBar::SetShowHint).Stored(&TStatusBar::IsShowHintStored);
  // Declared without a default, so that designers always write it.
  p.Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false);
  p.Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  p.Property("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(true);
  p.Property("UseSystemFont", &TStatusBar::UseSystemFont, &TStatusBar::SetUseSystemFont).Default(true);
  p.Property("Visible", &TStatusBar::Visible, &TStatusBar::SetVisible).Default(true);
  p.Property("OnClick", &TStatusBar::OnClick, &TStatusBar::SetOnClick);
  p.Property("OnDblClick", &TStatusBar::OnDblClick, &TStatusBar::SetOnDblClick);
  p.Property("OnMouseDown", &TStatusBar::OnMouseDown, &TStatusBar::SetOnMouseDown);
  p.Property("OnMouseMove", &TStatusBar::OnMouseMove, &TStatusBar::SetOnMouseMove);
  p.Property("OnMouseUp", &TStatusBar::OnMouseUp, &TStatusBar::SetOnMouseUp);
}

TStatusBar::TStatusBar(classes::TComponent* owner)
    : TCustomControl(owner), panels_(new TControlItems(TStatusPanel::ClassInfo(), this)) {
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 150, 19);
  // Matches the alBottom default in Publish: a form file leaves Align out when it has that value.
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
  // The panels are freed while the control is still whole. Their collection holds a pointer to it
  // and calls Invalidate through that pointer when it is updated.
  panels_.reset();
}

void TStatusBar::SetSimplePanel(bool v) {
  simplePanel_ = v;
  Invalidate();
}
void TStatusBar::SetSimpleText(const AnsiString& t) {
  simpleText_ = t;
  Invalidate();
}
void TStatusBar::SetSizeGrip(bool v) {
  sizeGrip_ = v;
  Invalidate();
}

// Panels lie side by side from the left with a gap of 2 pixels after each, and the last one
// stretches to the control's right side whatever its own width. With two panels of 50 in a bar 150
// wide, they run from 0 to 48 and from 50 to 148.
TRect TStatusBar::PanelRect(int index) const {
  if (index < 0 || index >= panels_->Count()) return {};
  int x = 0;
  for (int i = 0; i < index; ++i) x += Panel(i)->Width();
  int right = index == panels_->Count() - 1 ? Width() : x + Panel(index)->Width();
  // Keeps a panel of no width, or one that starts beyond the control's right side, from ending
  // before it begins.
  return {x, 2, std::max(right - 2, x), Height()};
}

void TStatusBar::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  Fill(dc, {0, 0, Width(), Height()}, Color());
  gdi::DC& text = PrepareText(c, *this, Font()->Color());
  // Draws one panel: its bevel, then its caption a pixel further in. It serves both the simple
  // text and the separate panels, so they look alike.
  auto panel = [&](TRect r, TStatusPanelBevel bevel, std::u16string_view caption, TAlignment alignment) {
    if (bevel == pbLowered) {
      SunkenFrame(dc, r);
    } else if (bevel == pbRaised) {
      Line(dc, r.left, r.top, r.right - 1, r.top, clBtnHighlight);
      Line(dc, r.left, r.top, r.left, r.bottom - 1, clBtnHighlight);
      Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, clBtnShadow);
      Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, clBtnShadow);
    }
    gdi::InflateRect(r, -1, -1);
    ItemText(text, caption, r, alignment);
  };
  // SimplePanel shows one text over the whole bar without a bevel and hides the panels. With no
  // panels and SimplePanel off, a single empty sunken panel fills the bar.
  if (simplePanel_ || panels_->Count() == 0) {
    panel({0, 2, Width(), Height()}, simplePanel_ ? pbNone : pbLowered,
          simplePanel_ ? DisplayText(*this, "SimpleText", simpleText_) : std::u16string(), taLeftJustify);
  } else {
    for (int i = 0; i < panels_->Count(); ++i) {
      TStatusPanel* p = Panel(i);
      // A panel whose Style is not psText gets its bevel and no caption.
      panel(PanelRect(i), p->Bevel(), p->Style() == psText ? DisplayText(*p, "Text", p->Text()) : std::u16string(),
            p->Alignment());
    }
  }
  if (sizeGrip_) {
    // Three diagonal ridges in the bottom-right corner.
    int right = Width() - 1, bottom = Height() - 1;
    for (int ridge = 0; ridge < 3; ++ridge)
      for (int i = 0; i < 2; ++i) {
        // The six diagonals lie 3, 4, 7, 8, 11 and 12 pixels out from the corner, a light one and
        // a dark one for each ridge. They are drawn pixel by pixel from the bottom edge up to the
        // right edge, over the last panel.
        int d = 3 + ridge * 4 + i;
        TColor color = i == 0 ? clBtnHighlight : clBtnShadow;
        for (int k = 0; k <= d; ++k) Line(dc, right - d + k, bottom - k, right - d + k, bottom - k, color);
      }
  }
}

// ---- THeaderSection / THeaderControl -------------------------------------------------------

KW_IMPLEMENT_CLASS(THeaderSection)

void THeaderSection::Publish(classes::Published<THeaderSection>& p) {
  p.Property("Alignment", &THeaderSection::Alignment, &THeaderSection::SetAlignment).Default(taLeftJustify);
  p.Property("AllowClick", &THeaderSection::AllowClick, &THeaderSection::SetAllowClick).Default(true);
  p.Property("AutoSize", &THeaderSection::AutoSize, &THeaderSection::SetAutoSize).Default(false);
  p.Property("ImageIndex", &THeaderSection::ImageIndex, &THeaderSection::SetImageIndex);
  p.Property("MaxWidth", &THeaderSection::MaxWidth, &THeaderSection::SetMaxWidth).Default(10000);
  p.Property("MinWidth", &THeaderSection::MinWidth, &THeaderSection::SetMinWidth).Default(0);
  p.Property("Style", &THeaderSection::Style, &THeaderSection::SetStyle).Default(hsText);
  p.Property("Text", &THeaderSection::Text, &THeaderSection::SetText);
  p.Property("Width", &THeaderSection::Width, &THeaderSection::SetWidth);
}

THeaderSection::THeaderSection(classes::TCollection* collection) : TCollectionItem(collection) {}

// The width is copied as it is. Going through SetWidth would fit it to limits that may still be
// the old ones. Everything is then reported as changed, since the sections after this one can
// move.
void THeaderSection::Assign(const classes::TPersistent* source) {
  if (auto* s = dynamic_cast<const THeaderSection*>(source)) {
    alignment_ = s->alignment_;
    allowClick_ = s->allowClick_;
    autoSize_ = s->autoSize_;
    imageIndex_ = s->imageIndex_;
    maxWidth_ = s->maxWidth_;
    minWidth_ = s->minWidth_;
    width_ = s->width_;
    style_ = s->style_;
    text_ = s->text_;
    Changed(true);
    return;
  }
  TCollectionItem::Assign(source);
}

void THeaderSection::SetAlignment(TAlignment a) {
  alignment_ = a;
  Changed(false);
}
// A form file gives MinWidth and MaxWidth after Width: the width is kept as it was stored.
void THeaderSection::SetMaxWidth(int32_t v) {
  maxWidth_ = std::max(v, 0);
  Changed(true);
}
void THeaderSection::SetMinWidth(int32_t v) {
  minWidth_ = std::max(v, 0);
  Changed(true);
}
void THeaderSection::SetText(const AnsiString& t) {
  text_ = t;
  Changed(false);
}
void THeaderSection::SetWidth(int32_t w) {
  // Where MinWidth is above MaxWidth the smaller limit wins: with 50 and 20 both bounds are 50.
  // The inner max is also needed because std::clamp must not be given crossed bounds.
  width_ = std::clamp(w, minWidth_, std::max(minWidth_, maxWidth_));
  Changed(true);
}

// Not stored but added up from the widths of the sections before this one, so it needs no upkeep
// when another section is resized or moved. A section outside a collection is at 0.
int32_t THeaderSection::Left() const {
  int32_t x = 0;
  const classes::TCollection* c = Collection();
  for (int i = 0; c && i < c->Count() && c->Items(i) != this; ++i)
    x += static_cast<THeaderSection*>(c->Items(i))->Width();
  return x;
}

KW_IMPLEMENT_CLASS(THeaderControl)

void THeaderControl::Publish(classes::Published<THeaderControl>& p) {
  p.Property("Align", &THeaderControl::Align, &THeaderControl::SetAlign).Default(alTop);
  p.Property("Anchors", &THeaderControl::Anchors, &THeaderControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &THeaderControl::BiDiMode, &THeaderControl::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderWidth", &THeaderControl::BorderWidth, &THeaderControl::SetBorderWidth).Default(0);
  p.Property("DragCursor", &THeaderControl::DragCursor, &THeaderControl::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &THeaderControl::DragMode, &THeaderControl::SetDragMode).Default(dmManual);
  p.Property("Enabled", &THeaderControl::Enabled, &THeaderControl::SetEnabled).Default(true);
  p.Property("Font", &THeaderControl::Font, &THeaderControl::SetFont).Stored(&THeaderControl::IsFontStored);
  p.Property("FullDrag", &THeaderControl::FullDrag, &THeaderControl::SetFullDrag).Default(true);
  p.Property("HotTrack", &THeaderControl::HotTrack, &THeaderControl::SetHotTrack).Default(false);
  p.Property("Constraints", &THeaderControl::Constraints, &THeaderControl::SetConstraints);
  p.Property("Sections", &THeaderControl::Sections, &THeaderControl::SetSections);
  p.Property("ShowHint", &THeaderControl::ShowHint, &THeaderControl::SetShowHint)
      .Stored(&THeaderControl::IsShowHintStored);
  p.Property("Style", &THeaderControl::Style, &THeaderControl::SetStyle).Default(hsButtons);
  p.Property("ParentBiDiMode", &THeaderControl::ParentBiDiMode, &THeaderControl::SetParentBiDiMode).Default(true);
  p.Property("ParentFont", &THeaderControl::ParentFont, &THeaderControl::SetParentFont).Default(true);
  p.Property("ParentShowHint", &THeaderControl::ParentShowHint, &THeaderControl::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &THeaderControl::PopupMenu, &THeaderControl::SetPopupMenu);
  p.Property("Visible", &THeaderControl::Visible, &THeaderControl::SetVisible).Default(true);
  p.Property("OnMouseDown", &THeaderControl::OnMouseDown, &THeaderControl::SetOnMouseDown);
  p.Property("OnMouseMove", &THeaderControl::OnMouseMove, &THeaderControl::SetOnMouseMove);
  p.Property("OnMouseUp", &THeaderControl::OnMouseUp, &THeaderControl::SetOnMouseUp);
  p.Property("OnSectionClick", &THeaderControl::OnSectionClick, &THeaderControl::SetOnSectionClick);
  p.Property("OnSectionResize", &THeaderControl::OnSectionResize, &THeaderControl::SetOnSectionResize);
}

THeaderControl::THeaderControl(classes::TComponent* owner)
    : TCustomControl(owner), sections_(new TControlItems(THeaderSection::ClassInfo(), this)) {
  SetControlStyle({csCaptureMouse, csOpaque});
  SetBounds(0, 0, 150, 17);
  SetAlign(alTop);
}

THeaderControl::~THeaderControl() {
  // Freed before the base class is destroyed, as the sections' collection calls back into this
  // control when it is updated.
  sections_.reset();
}

void THeaderControl::SetStyle(THeaderStyle s) {
  style_ = s;
  Invalidate();
}

// A divider can be caught up to 2 pixels on either side of it. With sections 50 and 50 wide, x
// from 48 to 52 finds the first one's divider. The result is the section to the left of the
// divider, the one whose width a drag changes; -1 means none.
int THeaderControl::DividerAt(int x) const {
  int right = 0;
  for (int i = 0; i < sections_->Count(); ++i) {
    right += Section(i)->Width();
    if (x >= right - 2 && x <= right + 2) return i;
  }
  return -1;
}

// A section holds its left edge but not its right, so a point on the border belongs to one section
// only. Beyond the last section, or left of the first, the answer is -1.
int THeaderControl::SectionAt(int x) const {
  int left = 0;
  for (int i = 0; i < sections_->Count(); ++i) {
    int right = left + Section(i)->Width();
    if (x >= left && x < right) return i;
    left = right;
  }
  return -1;
}

void THeaderControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    // Dividers are tried before sections, because their catch area lies on top of the sections'
    // ends. The press then either resizes or clicks, and at most one of resizing_ and pressed_ is
    // 0 or more.
    resizing_ = DividerAt(x);
    if (resizing_ >= 0) {
      dragStart_ = x;
      // The drag works from the width and mouse position at its start.
      widthAtStart_ = Section(resizing_)->Width();
    } else {
      pressed_ = SectionAt(x);
      // A section that can't be clicked isn't shown as pressed and takes no capture. Its divider
      // can still be dragged, as that was tested before.
      if (pressed_ >= 0 && !Section(pressed_)->AllowClick()) pressed_ = -1;
    }
    if (resizing_ >= 0 || pressed_ >= 0) {
      win::SetCapture(Handle());
      Invalidate();
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void THeaderControl::MouseMove(TShiftState shift, int x, int y) {
  // The width is worked out from the start of the drag, not from the last move. When the mouse
  // goes beyond a limit and returns, the divider is therefore under it again and hasn't drifted.
  // Moving from 100 to 130 on a section 50 wide gives 80.
  if (resizing_ >= 0) Section(resizing_)->SetWidth(widthAtStart_ + x - dragStart_);
  TCustomControl::MouseMove(shift, x, y);
}

void THeaderControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && (resizing_ >= 0 || pressed_ >= 0)) {
    if (win::GetCapture() == Handle()) win::ReleaseCapture();
    int resized = resizing_, clicked = pressed_;
    // Cleared before the events run, so a handler that opens a window or changes the sections
    // finds the control at rest; copies tell which section it was.
    resizing_ = pressed_ = -1;
    Invalidate();
    if (resized >= 0) {
      // Runs once, when the divider is let go. The width itself has been changing with the mouse
      // all along.
      if (onSectionResize_) onSectionResize_(this, Section(resized));
    } else if (clicked == SectionAt(x) && y >= 0 && y < Height()) {
      if (onSectionClick_) onSectionClick_(this, Section(clicked));
    }
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void THeaderControl::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  Fill(dc, {0, 0, Width(), Height()}, Color());
  gdi::DC& text = PrepareText(c, *this, Enabled() ? Font()->Color() : clGrayText);
  int left = 0;
  // Draws a section's border: a thin divider for the flat style, a raised edge for buttons, and
  // dark lines along the top and left while pressed, in either style.
  auto face = [&](TRect r, bool down) {
    if (style_ == hsFlat && !down) {
      Line(dc, r.right - 1, r.top + 2, r.right - 1, r.bottom - 3, clBtnShadow);
    } else if (down) {
      Line(dc, r.left, r.top, r.right - 1, r.top, clBtnShadow);
      Line(dc, r.left, r.top, r.left, r.bottom - 1, clBtnShadow);
    } else {
      Edge(dc, r, true);
    }
  };
  for (int i = 0; i < sections_->Count(); ++i) {
    THeaderSection* s = Section(i);
    TRect r{left, 0, left + s->Width(), Height()};
    bool down = i == pressed_;
    face(r, down);
    // A pressed section's text moves one pixel right and down to go with the sunken look.
    TRect inner{r.left + (down ? 1 : 0), r.top + (down ? 1 : 0), r.right - 2, r.bottom - 2};
    if (s->Style() == hsText) ItemText(text, DisplayText(*s, "Text", s->Text()), inner, s->Alignment());
    left = r.right;
  }
  // The area after the last section is drawn as one more empty section. Two extra pixels of width
  // push its right edge out of sight, so no divider appears at the end.
  if (left < Width()) face({left, 0, Width() + 2, Height()}, false);  // the rest of the row
}

// ---- TListGroup ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TListGroup)

// Written as the platform's designers write them: the group number, state, alignments and title
// picture even at their defaults.
void TListGroup::Publish(classes::Published<TListGroup>& p) {
  p.Property("Header", &TListGroup::Header, &TListGroup::SetHeader);
  p.Property("Footer", &TListGroup::Footer, &TListGroup::SetFooter);
  p.Property("GroupID", &TListGroup::GroupID, &TListGroup::SetGroupID);
  p.Property("State", &TListGroup::State, &TListGroup::SetState);
  p.Property("HeaderAlign", &TListGroup::HeaderAlign, &TListGroup::SetHeaderAlign);
  p.Property("FooterAlign", &TListGroup::FooterAlign, &TListGroup::SetFooterAlign);
  p.Property("Subtitle", &TListGroup::Subtitle, &TListGroup::SetSubtitle);
  p.Property("TitleImage", &TListGroup::TitleImage, &TListGroup::SetTitleImage);
}

TListGroup::TListGroup(classes::TCollection* collection) : TCollectionItem(collection) {}

// Copies the fields directly, so that one change is reported for the whole group. A source of
// another class is left to the base class.
void TListGroup::Assign(const classes::TPersistent* source) {
  if (auto* s = dynamic_cast<const TListGroup*>(source)) {
    header_ = s->header_;
    footer_ = s->footer_;
    subtitle_ = s->subtitle_;
    groupID_ = s->groupID_;
    titleImage_ = s->titleImage_;
    state_ = s->state_;
    headerAlign_ = s->headerAlign_;
    footerAlign_ = s->footerAlign_;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

// ---- TListColumn ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TListColumn)

void TListColumn::Publish(classes::Published<TListColumn>& p) {
  p.Property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify);
  p.Property("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize).Default(false);
  p.Property("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  p.Property("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex).Default(-1);
  p.Property("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth).Default(0);
  p.Property("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth).Default(0);
  p.Property("Tag", &TListColumn::Tag, &TListColumn::SetTag).Default(0);
  p.Property("Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50);
}

TListColumn::TListColumn(classes::TCollection* collection) : TCollectionItem(collection) {}

// The copy reports True, as the width it brings moves the columns after this one.
void TListColumn::Assign(const classes::TPersistent* source) {
  if (auto* s = dynamic_cast<const TListColumn*>(source)) {
    alignment_ = s->alignment_;
    autoSize_ = s->autoSize_;
    caption_ = s->caption_;
    imageIndex_ = s->imageIndex_;
    maxWidth_ = s->maxWidth_;
    minWidth_ = s->minWidth_;
    tag_ = s->tag_;
    width_ = s->width_;
    Changed(true);
    return;
  }
  TCollectionItem::Assign(source);
}

void TListColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  Changed(false);
}
void TListColumn::SetCaption(const AnsiString& c) {
  caption_ = c;
  Changed(false);
}
// Other columns are affected too, because PaintReport adds up the widths from the left to find
// where a column begins.
void TListColumn::SetWidth(int32_t w) {
  width_ = w;
  Changed(true);
}

// ---- TListItem / TListItems ----------------------------------------------------------------

void TListItem::SetCaption(const AnsiString& c) {
  // An equal caption is dropped before the view is told, which would check its scroll position and
  // repaint.
  if (c == caption_) return;
  caption_ = c;
  owner_->ItemsChanged();
}

// The one place where an item's selected_ changes, so the view hears of every change exactly once
// and OnSelectItem does not run for a state the item already has. It does not touch the other
// items: keeping to a single selection is up to the view's SetItemIndex and UserFocus.
void TListItem::SetSelected(bool v) {
  if (v == selected_) return;
  selected_ = v;
  owner_->ItemSelected(this, v);
}

// Found by searching the list. Items don't store their place, so inserting and deleting needs no
// renumbering, but asking for it in a loop over many items takes time with the square of their
// number.
int TListItem::Index() const {
  auto& items = owner_->items_->items_;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

TListItem* TListItems::Item(int index) const {
  if (index < 0 || index >= Count()) throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return items_[index].get();
}

TListItem* TListItems::Add() {
  return Insert(Count());
}

// The index is limited to the list, so one too large adds at the end. Items are held by pointer,
// so a pointer returned here stays good when later insertions move the list's storage.
TListItem* TListItems::Insert(int index) {
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::make_unique<TListItem>(owner_));
  TListItem* item = items_[index].get();
  // The sub-items are a string list of their own; its change event passes their changes on to the
  // view, which would otherwise not repaint.
  item->subItems_.SetOnChange([this](classes::TObject*) { owner_->ItemsChanged(); });
  // The focused item stays the same one. With the focus on 2, inserting at 1 or at 2 makes it 3.
  // No focus is -1, which is below every valid index and stays.
  if (owner_->itemIndex_ >= index) ++owner_->itemIndex_;
  owner_->ItemsChanged();
  return item;
}

void TListItems::Delete(int index) {
  Item(index);  // checks the index
  items_.erase(items_.begin() + index);
  // The focus goes with the item deleted; if it was on a later item, it follows that item down by
  // one.
  if (owner_->itemIndex_ == index)
    owner_->itemIndex_ = -1;
  else if (owner_->itemIndex_ > index)
    --owner_->itemIndex_;
  owner_->ItemsChanged();
}

// Forgets the focus and scrolls to the top along with the items. The items are destroyed without
// being deselected first, so OnSelectItem does not run for them.
void TListItems::Clear() {
  items_.clear();
  owner_->itemIndex_ = -1;
  owner_->topIndex_ = 0;
  owner_->ItemsChanged();
}

void TListItems::BeginUpdate() {
  // A counter and not a flag, so updates can be nested and the outermost EndUpdate is the one that
  // refreshes the view.
  ++updates_;
}

void TListItems::EndUpdate() {
  // A surplus EndUpdate is ignored, and the counter can't fall below zero, which would have left
  // later updates out of step.
  if (updates_ > 0 && --updates_ == 0) owner_->ItemsChanged();
}

// ---- TListView -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TListView)

void TListView::Publish(classes::Published<TListView>& p) {
  p.Property("Align", &TListView::Align, &TListView::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TListView::Anchors, &TListView::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("BiDiMode", &TListView::BiDiMode, &TListView::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TListView::BorderStyle, &TListView::SetBorderStyle).Default(bsSingle);
  p.Property("Color", &TListView::Color, &TListView::SetColor).Default(clWindow);
  p.Property("Columns", &TListView::Columns, &TListView::SetColumns);
  p.Property("ColumnClick", &TListView::ColumnClick, &TListView::SetColumnClick).Default(true);
  p.Property("Constraints", &TListView::Constraints, &TListView::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TListView::DragCursor, &TListView::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TListView::DragMode, &TListView::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TListView::Enabled, &TListView::SetEnabled).Default(true);
  p.Property("Font", &TListView::Font, &TListView::SetFont).Stored(&TListView::IsFontStored);
  PublishMargins(p);
  p.Property("GridLines", &TListView::GridLines, &TListView::SetGridLines).Default(false);
  // Groups is written only when GroupsStored says so, instead of by comparison with a default.
  p.Property("Groups", &TListView::Groups, &TListView::SetGroups).Stored(&TListView::GroupsStored);
  p.Property("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection).Default(true);
  p.Property("HotTrack", &TListView::HotTrack, &TListView::SetHotTrack).Default(false);
  p.Property("Items", &TListView::Items, &TListView::SetItems);
  p.Property("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages);
  p.Property("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect).Default(false);
  p.Property("OwnerData", &TListView::OwnerData, &TListView::SetOwnerData).Default(false);
  p.Property("GroupView", &TListView::GroupView, &TListView::SetGroupView).Default(false);
  p.Property("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly).Default(false);
  p.Property("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect).Default(false);
  p.Property("ParentBiDiMode", &TListView::ParentBiDiMode, &TListView::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TListView::ParentColor, &TListView::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TListView::ParentFont, &TListView::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TListView::ParentShowHint, &TListView::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TListView::PopupMenu, &TListView::SetPopupMenu);
  p.Property("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders).Default(true);
  p.Property("ShowHint", &TListView::ShowHint, &TListView::SetShowHint).Stored(&TListView::IsShowHintStored);
  p.Property("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages);
  p.Property("StateImages", &TListView::StateImages, &TListView::SetStateImages);
  p.Property("TabOrder", &TListView::TabOrder, &TListView::SetTabOrder).Default(-1);
  p.Property("TabStop", &TListView::TabStop, &TListView::SetTabStop).Default(true);
  p.Property("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle).Default(vsIcon);
  p.Property("Visible", &TListView::Visible, &TListView::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnChange", &TListView::OnChange, &TListView::SetOnChange);
  p.Property("OnClick", &TListView::OnClick, &TListView::SetOnClick);
  p.Property("OnContextPopup", &TListView::OnContextPopup, &TListView::SetOnContextPopup);
  p.Property("OnCustomDrawItem", &TListView::OnCustomDrawItem, &TListView::SetOnCustomDrawItem);
  p.Property("OnData", &TListView::OnData, &TListView::SetOnData);
  p.Property("OnDragDrop", &TListView::OnDragDrop, &TListView::SetOnDragDrop);
  p.Property("OnDragOver", &TListView::OnDragOver, &TListView::SetOnDragOver);
  p.Property("OnDblClick", &TListView::OnDblClick, &TListView::SetOnDblClick);
  p.Property("OnEnter", &TListView::OnEnter, &TListView::SetOnEnter);
  p.Property("OnExit", &TListView::OnExit, &TListView::SetOnExit);
  p.Property("OnKeyDown", &TListView::OnKeyDown, &TListView::SetOnKeyDown);
  p.Property("OnKeyPress", &TListView::OnKeyPress, &TListView::SetOnKeyPress);
  p.Property("OnMouseDown", &TListView::OnMouseDown, &TListView::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TListView::OnMouseMove, &TListView::SetOnMouseMove);
  p.Property("OnMouseUp", &TListView::OnMouseUp, &TListView::SetOnMouseUp);
  p.Property("OnSelectItem", &TListView::OnSelectItem, &TListView::SetOnSelectItem);
}

// All three lists are made with a pointer back to this view, and call it when they change.
TListView::TListView(classes::TComponent* owner)
    : TCustomControl(owner),
      items_(new TListItems(this)),
      columns_(new TControlItems(TListColumn::ClassInfo(), this)),
      groups_(new TControlItems(TListGroup::ClassInfo(), this)) {
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 250, 150);
  InitColor(clWindow);
  SetTabStop(true);
}

TListView::~TListView() {
  // The lists are freed by hand, before the base class is destroyed, because the collections call
  // Invalidate on this view when they are updated.
  groups_.reset();
  columns_.reset();
  items_.reset();
}

void TListView::SetViewStyle(TViewStyle v) {
  viewStyle_ = v;
  // topIndex_ counts report rows and means nothing in the other views, so a new view starts at the
  // top.
  topIndex_ = 0;
  Invalidate();
}
void TListView::SetBorderStyle(TBorderStyle b) {
  borderStyle_ = b;
  Invalidate();
}
void TListView::SetGridLines(bool v) {
  gridLines_ = v;
  Invalidate();
}
void TListView::SetHideSelection(bool v) {
  hideSelection_ = v;
  Invalidate();
}
void TListView::SetRowSelect(bool v) {
  rowSelect_ = v;
  Invalidate();
}
void TListView::SetShowColumnHeaders(bool v) {
  showColumnHeaders_ = v;
  Invalidate();
}

void TListView::FontChanged() {
  TCustomControl::FontChanged();
  // Zero means not measured yet; RowHeight measures the new font at its next call.
  rowHeight_ = 0;
  Invalidate();
}

// Where every change to the items ends up. Between BeginUpdate and EndUpdate it does nothing, so
// filling a long list costs a single refresh. The test for null covers calls made while the list
// itself does not exist.
void TListView::ItemsChanged() {
  if (items_ && items_->updates_ > 0) return;
  // Setting the same top row again looks pointless but checks it against the new number of items:
  // after deletions the old value can lie beyond the last page.
  SetTopIndex(topIndex_);
  Invalidate();
}

// OnSelectItem runs before OnChange, and both run for a deselected item too. Moving a single
// selection therefore gives two rounds of events.
void TListView::ItemSelected(TListItem* item, bool selected) {
  Invalidate();
  if (onSelectItem_) onSelectItem_(this, item, selected);
  if (onChange_) onChange_(this, item, ctState);
}

// Prefers the focused item if it is selected and otherwise takes the first selected one from the
// top, so with several selected the answer is not always the lowest index.
TListItem* TListView::Selected() const {
  if (itemIndex_ >= 0 && itemIndex_ < items_->Count() && items_->items_[itemIndex_]->selected_)
    return items_->items_[itemIndex_].get();
  for (auto& i : items_->items_)
    if (i->selected_) return i.get();
  return nullptr;
}

int TListView::SelCount() const {
  return static_cast<int>(
      std::count_if(items_->items_.begin(), items_->items_.end(), [](auto& i) { return i->selected_; }));
}

// Makes one item both focused and the only one selected. An index outside the items becomes -1,
// which clears the focus and the selection. The events run for the items whose state really
// changes, with the deselected ones first.
void TListView::SetItemIndex(int index) {
  if (index < -1 || index >= items_->Count()) index = -1;
  for (int i = 0; i < items_->Count(); ++i)
    if (i != index) items_->items_[i]->SetSelected(false);
  itemIndex_ = index;
  if (index >= 0) items_->items_[index]->SetSelected(true);
  Invalidate();
}

// Measured once for a font and kept, since painting, hit testing and scrolling all ask for it. The
// extra pixel leaves room for a grid line under the text.
int TListView::RowHeight() const {
  if (rowHeight_ == 0) {
    gdi::Font font(Font()->LogicalFont());
    rowHeight_ = font.TextExtent("0").cy + 1;
  }
  return rowHeight_;
}

int TListView::HeaderHeight() const {
  return viewStyle_ == vsReport && showColumnHeaders_ ? RowHeight() + 4 : 0;
}

// Works out the room for rows by itself, without RowArea, because RowArea asks this method and the
// two would call each other without end. With height 150, border 2, a header of 18 and rows of 14,
// 128 / 14 = 9 rows fit, so the tenth item brings up the bar.
bool TListView::ScrollBarShown() const {
  if (viewStyle_ != vsReport) return false;
  int border = borderStyle_ == bsSingle ? 2 : 0;
  int rows = (Height() - 2 * border - HeaderHeight()) / std::max(RowHeight(), 1);
  return items_->Count() > rows;
}

// The space for items: inside the border, below the header and left of the scroll bar when there
// is one. Painting and hit testing both start from it.
TRect TListView::RowArea() const {
  int border = borderStyle_ == bsSingle ? 2 : 0;
  TRect r{border, border + HeaderHeight(), Width() - border, Height() - border};
  if (ScrollBarShown()) r.right -= 16;
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

TRect TListView::ScrollBarRect() const {
  int border = borderStyle_ == bsSingle ? 2 : 0;
  return {Width() - border - 16, border, Width() - border, Height() - border};
}

// Whole rows only. At least 1, so that paging and scrolling still move in a view too low for a
// single row.
int TListView::VisibleRowCount() const {
  TRect r = RowArea();
  return std::max((r.bottom - r.top) / std::max(RowHeight(), 1), 1);
}

void TListView::SetTopIndex(int index) {
  // The last page stays full: with 20 items and 9 rows the top row can't go beyond 11. The other
  // views don't scroll, and there the limit is 0.
  int limit = viewStyle_ == vsReport ? std::max(items_->Count() - VisibleRowCount(), 0) : 0;
  index = std::clamp(index, 0, limit);
  if (index == topIndex_) return;
  topIndex_ = index;
  Invalidate();
}

// Scrolls no further than needed. A row above the top becomes the top one, a row below the end the
// last one: with 9 rows from 0, item 12 gives a top of 12 - 9 + 1 = 4.
void TListView::MakeVisible(int index) {
  if (viewStyle_ != vsReport || index < 0) return;
  if (index < topIndex_)
    SetTopIndex(index);
  else if (index >= topIndex_ + VisibleRowCount())
    SetTopIndex(index - VisibleRowCount() + 1);
}

namespace {
// The icon view's grid: the width of a cell, and the square an icon takes in it. The cell's height
// depends on the font and is worked out in ItemRect.
constexpr int kIconCellWidth = 75, kIconSize = 32;
}  // namespace

// How many items fit before a new line begins. Lines run downwards in the list view, so it counts
// rows there; elsewhere it counts cells across. At least 1, as ItemRect divides by it.
int TListView::CellsPerLine() const {
  TRect r = RowArea();
  if (viewStyle_ == vsList) return std::max((r.bottom - r.top) / std::max(RowHeight(), 1), 1);
  return std::max((r.right - r.left) / kIconCellWidth, 1);
}

// The item's place in client coordinates. Report rows count from the top row, so an item scrolled
// off the top has a rectangle above the area. Without RowSelect only the first column belongs to
// the item.
TRect TListView::ItemRect(int index) const {
  if (index < 0 || index >= items_->Count()) return {};
  TRect area = RowArea();
  int h = RowHeight();
  switch (viewStyle_) {
    case vsReport: {
      int y = area.top + (index - topIndex_) * h;
      int right = area.right;
      if (!rowSelect_ && columns_->Count() > 0) right = area.left + Column(0)->Width();
      return {area.left, y, right, y + h};
    }
    case vsList: {
      // Columns of captions, each as wide as the widest caption.
      gdi::Font font(Font()->LogicalFont());
      int widest = 0;
      for (auto& i : items_->items_) widest = std::max(widest, font.TextWidth(std::u16string_view(i->ShownCaption())));
      int perColumn = CellsPerLine(), w = widest + 24;
      // Items fill a column from the top and then go on to the next: with 5 to a column, item 7 is
      // in column 1, row 2.
      return {area.left + (index / perColumn) * w, area.top + (index % perColumn) * h,
              area.left + (index / perColumn + 1) * w, area.top + (index % perColumn + 1) * h};
    }
    default: {
      // A cell is as high as the icon, one line of caption and 12 pixels of spacing. With rows of
      // 14 that is 58; with 3 to a line, item 4 is the second cell of the second line.
      int perLine = CellsPerLine(), cellHeight = kIconSize + h + 12;
      int x = area.left + (index % perLine) * kIconCellWidth, y = area.top + 2 + (index / perLine) * cellHeight;
      return {x, y, x + kIconCellWidth, y + cellHeight};
    }
  }
}

// Report rows are found by division. In the other views the rectangles are tried one by one.
// Points on the border, header or scroll bar are outside the row area and give null.
TListItem* TListView::GetItemAt(int x, int y) const {
  TRect area = RowArea();
  if (!gdi::PtInRect(area, {x, y})) return nullptr;
  if (viewStyle_ == vsReport) {
    int index = topIndex_ + (y - area.top) / std::max(RowHeight(), 1);
    if (index >= items_->Count()) return nullptr;
    TRect r = ItemRect(index);
    // Without RowSelect a point to the right of the first column counts as empty space, even
    // though sub-items are drawn there.
    return x < r.right || rowSelect_ ? items_->items_[index].get() : nullptr;
  }
  for (int i = 0; i < items_->Count(); ++i)
    if (gdi::PtInRect(ItemRect(i), {x, y})) return items_->items_[i].get();
  return nullptr;
}

// What clicks and keys go through. Plain use selects the item alone; with Ctrl and MultiSelect it
// flips this item and leaves the others. The index is limited to the items, so keys may ask for
// places beyond either end.
void TListView::UserFocus(int index, bool extend) {
  if (items_->Count() == 0) return;
  index = std::clamp(index, 0, items_->Count() - 1);
  if (!(extend && multiSelect_)) {
    // The others are deselected before the item is selected, so handlers hear of the old selection
    // ending first.
    for (int i = 0; i < items_->Count(); ++i)
      if (i != index) items_->items_[i]->SetSelected(false);
  }
  itemIndex_ = index;
  TListItem* item = items_->items_[index].get();
  item->SetSelected(extend && multiSelect_ ? !item->selected_ : true);
  MakeVisible(index);
  Invalidate();
}

void TListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    if (CanFocus()) SetFocus();
    // The scroll bar is part of this control's own picture and not a window, so its clicks have to
    // be told apart here, before items are looked for.
    if (ScrollBarShown() && gdi::PtInRect(ScrollBarRect(), {x, y})) {
      TRect bar = ScrollBarRect();
      int pageRows = VisibleRowCount();
      // The track is what remains between the two 16-pixel arrow buttons.
      int track = bar.bottom - bar.top - 32;
      int count = items_->Count();
      // The thumb's size and place must come out as in PaintScrollBar, or clicks would not match
      // what is drawn. For a bar 146 high the track is 114; with 9 of 20 rows showing, the thumb
      // is 114 * 9 / 20 = 51 long. It doesn't go below 8 pixels.
      int thumb = std::max(track * pageRows / std::max(count, 1), 8);
      // The top row's share of the rows that can be scrolled is turned into pixels of free track.
      // In that example the last top row, 11 of 11, moves the thumb by 114 - 51 = 63, right to the
      // end.
      int thumbTop = bar.top + 16 + Scale(topIndex_, std::max(count - pageRows, 1), track - thumb);
      if (y < bar.top + 16)
        SetTopIndex(topIndex_ - 1);
      else if (y >= bar.bottom - 16)
        SetTopIndex(topIndex_ + 1);
      else if (y < thumbTop)
        SetTopIndex(topIndex_ - pageRows);
      else if (y >= thumbTop + thumb)
        SetTopIndex(topIndex_ + pageRows);
    } else if (TListItem* item = GetItemAt(x, y)) {
      UserFocus(item->Index(), shift.Contains(ssCtrl));
    } else if (!multiSelect_ || !shift.Contains(ssCtrl)) {
      // A click on empty space clears the selection, except with Ctrl in a MultiSelect list, where
      // a near miss would otherwise undo a selection being built up. The focused index stays.
      for (auto& i : items_->items_) i->SetSelected(false);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TListView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);
      // The focused item is read after the base class has run, as handlers may have moved it. A
      // report page is one row short of the visible number, so one row of the old page stays in
      // view.
      int current = itemIndex_, page = viewStyle_ == vsReport ? std::max(VisibleRowCount() - 1, 1) : CellsPerLine();
      // Up and Down move by a whole line in the icon view and by one item elsewhere.
      int line = viewStyle_ == vsIcon ? CellsPerLine() : 1;
      // Left and Right move by one item in the icon view and by a whole column in the list view.
      // In a report they are 0 and do nothing.
      int across = viewStyle_ == vsList ? CellsPerLine() : viewStyle_ == vsIcon ? 1 : 0;
      // Keeps this value for a key that does not move the focus.
      int target = -2;
      switch (m.WParam) {
        case win::VK_UP:
          target = current - line;
          break;
        case win::VK_DOWN:
          // With nothing focused the index is -1, and the forward keys start at the first item.
          target = current < 0 ? 0 : current + line;
          break;
        case win::VK_LEFT:
          if (across) target = current - across;
          break;
        case win::VK_RIGHT:
          if (across) target = current < 0 ? 0 : current + across;
          break;
        case win::VK_PRIOR:
          target = current - page;
          break;
        case win::VK_NEXT:
          target = current < 0 ? 0 : current + page;
          break;
        case win::VK_HOME:
          target = 0;
          break;
        case win::VK_END:
          target = items_->Count() - 1;
          break;
        default:
          break;
      }
      // UserFocus limits the target to the items. The keyboard doesn't extend a selection: it
      // passes false, so the new item is selected alone.
      if (target != -2 && items_->Count() > 0) UserFocus(target, false);
      return;
    }
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

// Draws the header and the rows in sight. Column edges are worked out once, in spans, and used for
// the header, the cells and the grid lines, so they line up.
void TListView::PaintReport(TCanvas& c, const TRect& area) {
  gdi::DC& dc = *c.Handle();
  int h = RowHeight();
  bool showSelection = Focused() || !hideSelection_;
  std::vector<std::pair<int, int>> spans;  // each column's left and right
  int x = area.left;
  for (int i = 0; i < columns_->Count(); ++i) {
    spans.push_back({x, x + Column(i)->Width()});
    x += Column(i)->Width();
  }
  // With no columns the whole width serves as one, so the captions still show. The header loop
  // goes by the real columns and the cells by spans, which is why Alignment is looked up with a
  // check below.
  if (spans.empty()) spans.push_back({area.left, area.right});
  if (HeaderHeight() > 0) {
    // RowArea leaves the header out, so it is drawn above the area it was given.
    TRect header{area.left, area.top - HeaderHeight(), area.right, area.top};
    Fill(dc, header, clBtnFace);
    gdi::DC& text = PrepareText(c, *this, clBtnText);
    for (int i = 0; i < columns_->Count(); ++i) {
      TRect r{spans[i].first, header.top, spans[i].second, header.bottom};
      Edge(dc, r, true);
      ItemText(text, DisplayText(*Column(i), "Caption", Column(i)->Caption()),
               {r.left, r.top, r.right - 2, r.bottom - 1}, Column(i)->Alignment());
    }
    // The rest of the header after the last column. Its right edge is pushed two pixels further
    // out, so it doesn't look like another column.
    if (x < header.right) Edge(dc, {x, header.top, header.right + 2, header.bottom}, true);
  }
  gdi::DC& text = PrepareText(c, *this, Font()->Color());
  // Rounded up, so that a row cut by the lower edge is drawn as well: 128 pixels with rows of 14
  // give (128 + 13) / 14 = 10 rows, of which 9 are whole.
  int last = std::min(items_->Count(), topIndex_ + (area.bottom - area.top + h - 1) / std::max(h, 1));
  for (int index = topIndex_; index < last; ++index) {
    const TListItem& item = *items_->items_[index];
    int y = area.top + (index - topIndex_) * h;
    bool chosen = item.selected_ && showSelection;
    for (std::size_t col = 0; col < spans.size(); ++col) {
      TRect cell{spans[col].first, y, std::min(spans[col].second, area.right), y + h};
      // Columns follow each other to the right, so once one begins beyond the area the rest do
      // too.
      if (cell.left >= area.right) break;
      // Column 0 is the item's caption, and column n its sub-item n - 1. Items may have fewer
      // sub-items than there are columns; the missing ones are blank.
      std::u16string caption = col == 0                                ? item.ShownCaption()
                               : int(col) - 1 < item.subItems_.Count() ? item.ShownSubItem(int(col) - 1)
                                                                       : std::u16string();
      // Without RowSelect the highlight covers the first column alone, the same part ItemRect
      // gives and a click can hit.
      bool inverse = chosen && (col == 0 || rowSelect_);
      if (TCustomImageList* states = StateImages(); col == 0 && states && item.stateIndex_ >= 0) {
        // The item's state picture before its small one.
        states->Draw(&c, cell.left + 2, cell.top + (cell.bottom - cell.top - states->Height()) / 2, item.stateIndex_);
        // Each picture moves the cell's left side along, so the highlight and the caption begin
        // after the pictures. The limit keeps a column narrower than its picture from being turned
        // inside out.
        cell.left = std::min(cell.right, cell.left + states->Width() + 2);
      }
      if (col == 0 && SmallImages()) {
        // The item's small picture before its caption.
        TCustomImageList* images = SmallImages();
        images->Draw(&c, cell.left + 2, cell.top + (cell.bottom - cell.top - images->Height()) / 2, item.imageIndex_);
        cell.left = std::min(cell.right, cell.left + images->Width() + 2);
      }
      if (inverse) Fill(dc, cell, clHighlight);
      text.SetTextColor(ColorToRGB(inverse ? clHighlightText : Font()->Color()));
      TAlignment alignment = col < std::size_t(columns_->Count()) ? Column(int(col))->Alignment() : taLeftJustify;
      // The first column is drawn to the left whatever its Alignment says; that setting is used
      // for its header.
      ItemText(text, std::u16string_view(caption), cell, col == 0 ? taLeftJustify : alignment);
    }
    // The focus rectangle shows which item the keys start from, which with several selected may
    // not be a selected one.
    if (index == itemIndex_ && Focused()) c.DrawFocusRect(ItemRect(index));
    if (gridLines_) Line(dc, area.left, y + h - 1, area.right - 1, y + h - 1, clBtnFace);
  }
  // Grid lines between columns come after the rows, or the highlight of a row would cover them.
  if (gridLines_)
    for (auto& [left, right] : spans)
      if (right - 1 < area.right) Line(dc, right - 1, area.top, right - 1, area.bottom - 1, clBtnFace);
  // Leaves the text colour at the font's own, since rows may have ended on the highlight colour.
  text.SetTextColor(ColorToRGB(Font()->Color()));
}

// Draws the icon, small icon and list views, which differ only in where ItemRect puts an item and
// in the icon view's picture. Items outside the area are skipped one by one; there is no scroll
// position to start from.
void TListView::PaintCells(TCanvas& c, const TRect& area) {
  gdi::DC& dc = *c.Handle();
  gdi::DC& text = PrepareText(c, *this, Font()->Color());
  bool showSelection = Focused() || !hideSelection_;
  for (int index = 0; index < items_->Count(); ++index) {
    const TListItem& item = *items_->items_[index];
    TRect cell = ItemRect(index);
    if (cell.top >= area.bottom || cell.left >= area.right) continue;
    bool chosen = item.selected_ && showSelection;
    // The part that is highlighted and holds the caption: the whole cell, or in the icon view just
    // the line below the picture.
    TRect label = cell;
    if (viewStyle_ == vsIcon) {
      // An icon's place (there are no images here) above its caption.
      int left = (cell.left + cell.right - kIconSize) / 2;
      TRect icon{left, cell.top + 2, left + kIconSize, cell.top + 2 + kIconSize};
      if (TCustomImageList* images = LargeImages())
        images->Draw(&c, (cell.left + cell.right - images->Width()) / 2, icon.top + (kIconSize - images->Height()) / 2,
                     item.imageIndex_);
      else
        dc.FrameRect(icon, gdi::Brush{gdi::bsSolid, ColorToRGB(chosen ? clHighlight : clBtnShadow)});
      label = {cell.left + 2, icon.bottom + 2, cell.right - 2, icon.bottom + 2 + RowHeight()};
    }
    if (chosen) Fill(dc, label, clHighlight);
    text.SetTextColor(ColorToRGB(chosen ? clHighlightText : Font()->Color()));
    ItemText(text, item.ShownCaption(), label, viewStyle_ == vsIcon ? taCenter : taLeftJustify);
    // Drawn round the label and not the cell, so that it matches the highlight.
    if (index == itemIndex_ && Focused()) c.DrawFocusRect(label);
  }
  text.SetTextColor(ColorToRGB(Font()->Color()));
}

// Draws the bar that MouseDown tests. The arrow buttons of 16 pixels, the track and the thumb are
// worked out in both places with the same arithmetic and must be changed together.
void TListView::PaintScrollBar(gdi::DC& dc) {
  TRect bar = ScrollBarRect();
  Fill(dc, bar, cl3DLight);
  TRect up{bar.left, bar.top, bar.right, bar.top + 16}, down{bar.left, bar.bottom - 16, bar.right, bar.bottom};
  for (const TRect& b : {up, down}) {
    Fill(dc, b, clBtnFace);
    Edge(dc, b, true);
  }
  int cx = bar.left + 7;
  // Four lines for each arrow, 1, 3, 5 and 7 pixels wide counted from the point: the upper one
  // widens downwards, the lower one upwards.
  for (int i = 0; i < 4; ++i) {
    Line(dc, cx - i, up.top + 6 + i, cx + i, up.top + 6 + i, clBtnText);
    Line(dc, cx - i, down.bottom - 7 - i, cx + i, down.bottom - 7 - i, clBtnText);
  }
  int pageRows = VisibleRowCount(), count = items_->Count();
  int track = bar.bottom - bar.top - 32;
  int thumb = std::max(track * pageRows / std::max(count, 1), 8);
  int thumbTop = bar.top + 16 + Scale(topIndex_, std::max(count - pageRows, 1), track - thumb);
  TRect t{bar.left, thumbTop, bar.right, thumbTop + thumb};
  Fill(dc, t, clBtnFace);
  Edge(dc, t, true);
}

// The items come first, then the scroll bar, then the sunken frame over the outermost pixels, so
// that nothing drawn before can cut into it.
void TListView::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  TRect whole{0, 0, Width(), Height()};
  TRect area = RowArea();
  Fill(dc, {area.left, area.top, area.right, area.bottom}, Color());
  if (viewStyle_ == vsReport)
    PaintReport(c, area);
  else
    PaintCells(c, area);
  if (ScrollBarShown()) PaintScrollBar(dc);
  if (borderStyle_ == bsSingle) Edge(dc, whole, false);
}

// ---- TTreeNode / TTreeNodes ----------------------------------------------------------------

void TTreeNode::SetText(const AnsiString& t) {
  // The text does not change which rows are showing, so a repaint is enough and the row list is
  // kept.
  if (t == text_) return;
  text_ = t;
  owner_->owner_->Invalidate();
}

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return children_[index].get();
}

// Counts the ancestors: a root is at 0, its children at 1. Painting uses it to find the node's
// indent column.
int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

// The place among the siblings, by searching; roots are siblings in the list the nodes object
// holds.
int TTreeNode::Index() const {
  const auto& siblings = parent_ ? parent_->children_ : owner_->roots_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Goes through the view, so that OnExpanding or OnCollapsing can refuse and the selection is
// looked after. Expanding a node without children has no effect.
void TTreeNode::SetExpanded(bool v) {
  if (v == expanded_) return;
  owner_->owner_->ChangeExpanded(this, v);
}

// The node itself comes first, then its children. A refusal for one node does not stop the nodes
// below it from being expanded.
void TTreeNode::Expand(bool recurse) {
  SetExpanded(true);
  if (recurse)
    for (auto& c : children_) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  SetExpanded(false);
  if (recurse)
    for (auto& c : children_) c->Collapse(true);
}

bool TTreeNode::Selected() const {
  return owner_->owner_->selected_ == this;
}

void TTreeNode::SetSelected(bool v) {
  // Two steps lead to the view: a node belongs to its nodes object, and that belongs to the view.
  // Neither selecting nor deselecting here runs OnChanging or OnChange.
  TTreeView* view = owner_->owner_;
  if (v)
    view->SetSelected(this);
  else if (view->selected_ == this)
    view->SetSelected(nullptr);
}

// True when every ancestor is expanded. It says nothing of scrolling: such a node can still be
// above or below the window.
bool TTreeNode::IsVisible() const {
  for (const TTreeNode* p = parent_; p; p = p->parent_)
    if (!p->expanded_) return false;
  return true;
}

int TTreeNodes::Count() const {
  // Counts the nodes at every level, collapsed ones included. The function is held in a
  // std::function because a lambda has no name by which to call itself.
  int n = 0;
  std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> count = [&](const auto& nodes) {
    for (auto& node : nodes) {
      ++n;
      count(node->children_);
    }
  };
  count(roots_);
  return n;
}

TTreeNode* TTreeNodes::Root(int index) const {
  if (index < 0 || index >= RootCount()) throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return roots_[index].get();
}

// The sibling only tells which branch is meant. The new node goes to the end of it, not next to
// the sibling; null adds a root.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
  return AddChild(sibling ? sibling->parent_ : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
  auto& list = parent ? parent->children_ : roots_;
  // Nodes are held by pointer, so a node's address stays the same when its list grows, and the
  // pointer returned may be kept until the node is deleted.
  list.push_back(std::make_unique<TTreeNode>(this, parent));
  list.back()->text_ = text;
  owner_->NodesChanged();
  return list.back().get();
}

// Deletes the node with everything below it, since a node owns its children. Null does nothing.
void TTreeNodes::Delete(TTreeNode* node) {
  if (!node) return;
  // The selection is dealt with while the node still exists, because that check follows the parent
  // pointers upwards from the selected node.
  owner_->NodeRemoved(node);
  auto& list = node->parent_ ? node->parent_->children_ : roots_;
  std::erase_if(list, [node](const auto& n) { return n.get() == node; });
  owner_->NodesChanged();
}

void TTreeNodes::Clear() {
  // Cleared before the nodes are freed, so that there is no moment in which the selection points
  // at a freed node.
  owner_->selected_ = nullptr;
  roots_.clear();
  owner_->topRow_ = 0;
  owner_->NodesChanged();
}

void TTreeNodes::EndUpdate() {
  // Changes made during an update have only marked the row list as out of date; the last EndUpdate
  // has it rebuilt and the view repainted.
  if (updates_ > 0 && --updates_ == 0) owner_->NodesChanged();
}

// ---- TTreeView -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTreeView)

void TTreeView::Publish(classes::Published<TTreeView>& p) {
  p.Property("Align", &TTreeView::Align, &TTreeView::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TTreeView::Anchors, &TTreeView::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("AutoExpand", &TTreeView::AutoExpand, &TTreeView::SetAutoExpand).Default(false);
  p.Property("BiDiMode", &TTreeView::BiDiMode, &TTreeView::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TTreeView::BorderStyle, &TTreeView::SetBorderStyle).Default(bsSingle);
  p.Property("ChangeDelay", &TTreeView::ChangeDelay, &TTreeView::SetChangeDelay).Default(0);
  p.Property("Color", &TTreeView::Color, &TTreeView::SetColor).Default(clWindow);
  p.Property("Constraints", &TTreeView::Constraints, &TTreeView::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TTreeView::DragCursor, &TTreeView::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TTreeView::DragMode, &TTreeView::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TTreeView::Enabled, &TTreeView::SetEnabled).Default(true);
  p.Property("Font", &TTreeView::Font, &TTreeView::SetFont).Stored(&TTreeView::IsFontStored);
  PublishMargins(p);
  p.Property("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection).Default(true);
  p.Property("HotTrack", &TTreeView::HotTrack, &TTreeView::SetHotTrack).Default(false);
  p.Property("Images", &TTreeView::Images, &TTreeView::SetImages);
  // Written when IndentStored says so; there is no fixed default to compare with.
  p.Property("Indent", &TTreeView::Indent, &TTreeView::SetIndent).Stored(&TTreeView::IndentStored);
  p.Property("ParentBiDiMode", &TTreeView::ParentBiDiMode, &TTreeView::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TTreeView::ParentColor, &TTreeView::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TTreeView::ParentFont, &TTreeView::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TTreeView::ParentShowHint, &TTreeView::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TTreeView::PopupMenu, &TTreeView::SetPopupMenu);
  p.Property("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly).Default(false);
  p.Property("MultiSelect", &TTreeView::MultiSelect, &TTreeView::SetMultiSelect).Default(false);
  p.Property("MultiSelectStyle", &TTreeView::MultiSelectStyle, &TTreeView::SetMultiSelectStyle)
      .Default(TMultiSelectStyle{msControlSelect});
  p.Property("RightClickSelect", &TTreeView::RightClickSelect, &TTreeView::SetRightClickSelect).Default(false);
  p.Property("RowSelect", &TTreeView::RowSelect, &TTreeView::SetRowSelect).Default(false);
  p.Property("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons).Default(true);
  p.Property("ShowHint", &TTreeView::ShowHint, &TTreeView::SetShowHint).Stored(&TTreeView::IsShowHintStored);
  p.Property("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines).Default(true);
  p.Property("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot).Default(true);
  p.Property("StateImages", &TTreeView::StateImages, &TTreeView::SetStateImages);
  p.Property("TabOrder", &TTreeView::TabOrder, &TTreeView::SetTabOrder).Default(-1);
  p.Property("TabStop", &TTreeView::TabStop, &TTreeView::SetTabStop).Default(true);
  p.Property("ToolTips", &TTreeView::ToolTips, &TTreeView::SetToolTips).Default(true);
  p.Property("Visible", &TTreeView::Visible, &TTreeView::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnChange", &TTreeView::OnChange, &TTreeView::SetOnChange);
  p.Property("OnChanging", &TTreeView::OnChanging, &TTreeView::SetOnChanging);
  p.Property("OnClick", &TTreeView::OnClick, &TTreeView::SetOnClick);
  p.Property("OnAdvancedCustomDrawItem", &TTreeView::OnAdvancedCustomDrawItem, &TTreeView::SetOnAdvancedCustomDrawItem);
  p.Property("OnContextPopup", &TTreeView::OnContextPopup, &TTreeView::SetOnContextPopup);
  p.Property("OnCustomDrawItem", &TTreeView::OnCustomDrawItem, &TTreeView::SetOnCustomDrawItem);
  p.Property("OnDragDrop", &TTreeView::OnDragDrop, &TTreeView::SetOnDragDrop);
  p.Property("OnDragOver", &TTreeView::OnDragOver, &TTreeView::SetOnDragOver);
  p.Property("OnEdited", &TTreeView::OnEdited, &TTreeView::SetOnEdited);
  p.Property("OnEditing", &TTreeView::OnEditing, &TTreeView::SetOnEditing);
  p.Property("OnCollapsed", &TTreeView::OnCollapsed, &TTreeView::SetOnCollapsed);
  p.Property("OnCollapsing", &TTreeView::OnCollapsing, &TTreeView::SetOnCollapsing);
  p.Property("OnDblClick", &TTreeView::OnDblClick, &TTreeView::SetOnDblClick);
  p.Property("OnEnter", &TTreeView::OnEnter, &TTreeView::SetOnEnter);
  p.Property("OnExit", &TTreeView::OnExit, &TTreeView::SetOnExit);
  p.Property("OnExpanded", &TTreeView::OnExpanded, &TTreeView::SetOnExpanded);
  p.Property("OnExpanding", &TTreeView::OnExpanding, &TTreeView::SetOnExpanding);
  p.Property("OnGetImageIndex", &TTreeView::OnGetImageIndex, &TTreeView::SetOnGetImageIndex);
  p.Property("OnGetSelectedIndex", &TTreeView::OnGetSelectedIndex, &TTreeView::SetOnGetSelectedIndex);
  p.Property("OnKeyDown", &TTreeView::OnKeyDown, &TTreeView::SetOnKeyDown);
  p.Property("OnMouseDown", &TTreeView::OnMouseDown, &TTreeView::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TTreeView::OnMouseMove, &TTreeView::SetOnMouseMove);
  p.Property("OnMouseUp", &TTreeView::OnMouseUp, &TTreeView::SetOnMouseUp);
  // Last, as the class library has it: the nodes follow the events in a form file.
  p.Property("Items", &TTreeView::Items, &TTreeView::SetItems);
}

TTreeView::TTreeView(classes::TComponent* owner) : TCustomControl(owner), items_(new TTreeNodes(this)) {
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 121, 97);
  InitColor(clWindow);
  SetTabStop(true);
}

TTreeView::~TTreeView() {
  // The selection is dropped first and the nodes are freed next, while the view they point back to
  // is still whole.
  selected_ = nullptr;
  items_.reset();
}

void TTreeView::SetBorderStyle(TBorderStyle b) {
  borderStyle_ = b;
  Invalidate();
}
void TTreeView::SetHideSelection(bool v) {
  hideSelection_ = v;
  Invalidate();
}
void TTreeView::SetIndent(int32_t v) {
  indent_ = std::max(v, 0);
  // Records that the indent came from a form file, as opposed to being set by code later.
  if (ComponentState().Contains(classes::csLoading)) indentRead_ = true;
  Invalidate();
}
void TTreeView::SetRowSelect(bool v) {
  rowSelect_ = v;
  Invalidate();
}
void TTreeView::SetShowButtons(bool v) {
  showButtons_ = v;
  Invalidate();
}
void TTreeView::SetShowLines(bool v) {
  showLines_ = v;
  Invalidate();
}
void TTreeView::SetShowRoot(bool v) {
  showRoot_ = v;
  Invalidate();
}

void TTreeView::FontChanged() {
  TCustomControl::FontChanged();
  // Zero has RowHeight measure the new font when it is next asked.
  rowHeight_ = 0;
  Invalidate();
}

// The height is measured once for a font and then kept. Every conversion between rows and pixels
// uses it.
int TTreeView::RowHeight() const {
  if (rowHeight_ == 0) {
    gdi::Font font(Font()->LogicalFont());
    rowHeight_ = font.TextExtent("0").cy + 3;
  }
  return rowHeight_;
}

// Called after nodes were added or removed, or a branch was opened or closed. It marks the rows as
// out of date, and outside an update also brings the top row back into range and repaints.
void TTreeView::NodesChanged() {
  // Comes before the test for an update: the list holds plain pointers, which may lead to deleted
  // nodes, and Rows can be asked for while an update is still going on.
  rowsValid_ = false;
  if (items_ && items_->updates_ > 0) return;
  // Keeps the last page full when the tree gets shorter, and gives 0 when everything fits.
  topRow_ = std::clamp(topRow_, 0, std::max(static_cast<int>(Rows().size()) - VisibleRowCount(), 0));
  Invalidate();
}

// The selection is lost if it is the node itself or anything below it, which walking up from the
// selected node finds out. No event runs.
void TTreeView::NodeRemoved(TTreeNode* node) {
  for (TTreeNode* p = selected_; p; p = p->parent_)
    if (p == node) {
      selected_ = nullptr;
      break;
    }
}

// The tree as a flat list, from top to bottom: each node, followed by its children if it is
// expanded. Rows on screen, keys and hit tests all work with places in this list. It is rebuilt
// only when marked as out of date, so the reference must not be used across a change to the nodes.
const std::vector<TTreeNode*>& TTreeView::Rows() const {
  if (!rowsValid_) {
    rows_.clear();
    std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk = [&](const auto& nodes) {
      for (auto& node : nodes) {
        rows_.push_back(node.get());
        if (node->expanded_) walk(node->children_);
      }
    };
    walk(items_->roots_);
    rowsValid_ = true;
  }
  return rows_;
}

// Gives -1 for a node inside a collapsed branch, as it has no row. The row counts from the top of
// the tree, not of the window.
int TTreeView::RowOf(const TTreeNode* node) const {
  const auto& rows = Rows();
  auto it = std::find(rows.begin(), rows.end(), node);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Whole rows within the border. The least is 1, which keeps the scrolling arithmetic working in a
// very low control.
int TTreeView::VisibleRowCount() const {
  int border = borderStyle_ == bsSingle ? 2 : 0;
  return std::max((Height() - 2 * border) / std::max(RowHeight(), 1), 1);
}

TTreeNode* TTreeView::TopItem() const {
  const auto& rows = Rows();
  // An empty tree has no top row, and null is returned.
  return topRow_ < static_cast<int>(rows.size()) ? rows[topRow_] : nullptr;
}

TRect TTreeView::RowRect(const TTreeNode* node) const {
  int row = RowOf(node);
  if (row < 0) return {};
  int border = borderStyle_ == bsSingle ? 2 : 0;
  // Rows above the top one get a y above the border, so the rectangle may lie outside the window.
  // A node hidden in a collapsed branch gives an empty one.
  int y = border + (row - topRow_) * RowHeight();
  return {border, y, Width() - border, y + RowHeight()};
}

// Goes by the row alone: a click to the right of the text, or on the indent, still finds the node.
// With rows of 14, a border of 2 and top row 3, y = 33 is row 3 + 31 / 14 = 5. Below the last row
// the answer is null.
TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
  int border = borderStyle_ == bsSingle ? 2 : 0;
  if (x < border || x >= Width() - border || y < border) return nullptr;
  int row = topRow_ + (y - border) / std::max(RowHeight(), 1);
  const auto& rows = Rows();
  return row < static_cast<int>(rows.size()) ? rows[row] : nullptr;
}

// The 9-pixel box with + or - in the middle of the node's own indent column.
TRect TTreeView::ButtonRect(const TTreeNode* node) const {
  TRect row = RowRect(node);
  // Without ShowRoot everything moves one column to the left, which leaves roots at -1 with no
  // column of their own for lines or a button.
  int column = node->Level() + (showRoot_ ? 0 : -1);
  // The middle of the node's column. With an indent of 19, a node at level 1 has it at 19 + 9 = 28
  // from the left. Paint works out the same point to draw the box, so the two must agree.
  int cx = row.left + column * indent_ + indent_ / 2, cy = (row.top + row.bottom) / 2;
  return {cx - 4, cy - 4, cx + 5, cy + 5};
}

// Opens or closes one branch and runs the events: the -ing event may refuse beforehand, the -ed
// event follows once the rows are up to date. It returns whether anything changed; a node already
// in that state, or one without children to open, gives false and no events.
bool TTreeView::ChangeExpanded(TTreeNode* node, bool expand) {
  if (!node || node->expanded_ == expand || (expand && !node->HasChildren())) return false;
  bool allow = true;
  if (expand && onExpanding_) onExpanding_(this, node, allow);
  if (!expand && onCollapsing_) onCollapsing_(this, node, allow);
  if (!allow) return false;
  node->expanded_ = expand;
  if (!expand && selected_ && selected_ != node) {
    // A selection hidden in a collapsed branch moves up to the node collapsed.
    for (TTreeNode* p = selected_->parent_; p; p = p->parent_)
      if (p == node) {
        // Goes through UserSelect, so OnChanging and OnChange run for this move as they do for one
        // the user makes.
        UserSelect(node);
        break;
      }
  }
  NodesChanged();
  if (expand && onExpanded_) onExpanded_(this, node);
  if (!expand && onCollapsed_) onCollapsed_(this, node);
  return true;
}

// Each node passes through ChangeExpanded, so its events run and a handler can keep single
// branches closed.
void TTreeView::FullExpand() {
  for (auto& r : items_->roots_) r->Expand(true);
}

void TTreeView::FullCollapse() {
  for (auto& r : items_->roots_) r->Collapse(true);
}

// Selecting from code: no events, but a hidden node is brought into sight. Null clears the
// selection. The keys and the mouse use UserSelect, which asks first and then comes here.
void TTreeView::SetSelected(TTreeNode* node) {
  selected_ = node;
  if (node) MakeVisible(node);
  Invalidate();
}

void TTreeView::MakeVisible(const TTreeNode* node) {
  // Ancestors are opened directly, without OnExpanding or OnExpanded, so a handler can't keep the
  // node hidden.
  for (TTreeNode* p = node->parent_; p; p = p->parent_) p->expanded_ = true;
  // Must come before RowOf. The old row list does not contain nodes from branches that have just
  // been opened, and the node would not be found.
  rowsValid_ = false;
  int row = RowOf(node);
  if (row < topRow_)
    topRow_ = row;
  else if (row >= topRow_ + VisibleRowCount())
    topRow_ = row - VisibleRowCount() + 1;
  Invalidate();
}

// Selection by the user. OnChanging may refuse; otherwise the node is selected, opened if
// AutoExpand is set, and only then reported to OnChange. Selecting the current node again runs
// nothing.
void TTreeView::UserSelect(TTreeNode* node) {
  if (!node || node == selected_) return;
  bool allow = true;
  if (onChanging_) onChanging_(this, node, allow);
  if (!allow) return;
  SetSelected(node);
  if (autoExpand_) ChangeExpanded(node, true);
  if (onChange_) onChange_(this, node);
}

void TTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The right button selects only with RightClickSelect, and it does not open or close branches.
  if ((button == mbLeft || (button == mbRight && rightClickSelect_)) && !Designing()) {
    if (CanFocus()) SetFocus();
    if (TTreeNode* node = GetNodeAt(x, y)) {
      TRect box = ButtonRect(node);
      // The 9-pixel box is hard to hit, so the area that counts is 13 by 13. Clicking it opens or
      // closes the branch without selecting the node.
      gdi::InflateRect(box, 2, 2);
      if (button == mbLeft && showButtons_ && node->HasChildren() && gdi::PtInRect(box, {x, y}))
        ChangeExpanded(node, !node->expanded_);
      else
        UserSelect(node);
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TTreeView::DblClick() {
  // The branch is switched before the base class runs, so the double-click handler sees the new
  // state.
  if (selected_ && selected_->HasChildren()) ChangeExpanded(selected_, !selected_->expanded_);
  TCustomControl::DblClick();
}

void TTreeView::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // Characters are asked for as well as arrows, because +, - and * are handled below as
      // WM_CHAR.
      m.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
      return;
    case win::WM_KEYDOWN: {
      TCustomControl::Dispatch(m);
      // Fetched after the base class has run, since a key handler may have changed the nodes and
      // so the list.
      const auto& rows = Rows();
      if (rows.empty()) return;
      // Without a selection the row is -1. Down then gives row 0, and Up is held at 0 too, so
      // either key selects the first node.
      int row = selected_ ? RowOf(selected_) : -1, last = static_cast<int>(rows.size()) - 1;
      // One row less than is visible, so that a page step keeps a row of the old page in sight.
      int page = std::max(VisibleRowCount() - 1, 1);
      switch (m.WParam) {
        case win::VK_UP:
          UserSelect(rows[std::max(row - 1, 0)]);
          break;
        case win::VK_DOWN:
          UserSelect(rows[std::min(row + 1, last)]);
          break;
        case win::VK_PRIOR:
          UserSelect(rows[std::max(row - page, 0)]);
          break;
        case win::VK_NEXT:
          // A missing selection counts as row 0 here, so the first Page Down moves a full page.
          UserSelect(rows[std::min(std::max(row, 0) + page, last)]);
          break;
        case win::VK_HOME:
          UserSelect(rows.front());
          break;
        case win::VK_END:
          UserSelect(rows.back());
          break;
        case win::VK_RIGHT:
          // Right first opens a closed branch, and pressed again goes to its first child. On a
          // node without children it does nothing.
          if (selected_ && selected_->HasChildren()) {
            if (!selected_->expanded_)
              ChangeExpanded(selected_, true);
            else
              UserSelect(selected_->children_.front().get());
          }
          break;
        case win::VK_LEFT:
          if (selected_) {
            // Left closes an open branch; on one that is closed already, or on a node without
            // children, it goes up to the parent.
            if (selected_->expanded_)
              ChangeExpanded(selected_, false);
            else if (selected_->parent_)
              UserSelect(selected_->parent_);
          }
          break;
        default:
          break;
      }
      return;
    }
    case win::WM_CHAR:
      TCustomControl::Dispatch(m);
      // These keys act on the selected node: + and - open and close it, while * opens it with
      // everything below. The selection is tested anew for each, as handlers can change it.
      if (selected_ && m.WParam == '+') ChangeExpanded(selected_, true);
      if (selected_ && m.WParam == '-') ChangeExpanded(selected_, false);
      if (selected_ && m.WParam == '*') selected_->Expand(true);
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

// Draws the rows in sight from left to right: the connecting lines, the button, the state picture,
// the picture and the text. What is drawn later covers what came before, so the button's box hides
// the line crossing it.
void TTreeView::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  TRect whole{0, 0, Width(), Height()};
  Fill(dc, whole, Color());
  gdi::DC& text = PrepareText(c, *this, Font()->Color());
  const auto& rows = Rows();
  int h = RowHeight();
  bool showSelection = Focused() || !hideSelection_;
  int border = borderStyle_ == bsSingle ? 2 : 0;
  auto dotted = [&](int x1, int y1, int x2, int y2) {
    // Dots fall where x + y is even. As this depends on the place on screen and not on where a
    // line begins, lines from neighbouring rows join without a break in the pattern.
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y)
        if ((x + y) % 2 == 0) Fill(dc, {x, y, x + 1, y + 1}, clGray);
  };
  // One row more than fits whole, so that a row cut by the lower edge is drawn too.
  int end = std::min(static_cast<int>(rows.size()), topRow_ + VisibleRowCount() + 1);
  for (int row = topRow_; row < end; ++row) {
    TTreeNode* node = rows[row];
    int y = border + (row - topRow_) * h, cy = y + h / 2;
    int column = node->Level() + (showRoot_ ? 0 : -1);
    int cx = border + column * indent_ + indent_ / 2;
    if (showLines_) {
      // The line from the parent down to this node and on to its next sibling, and across to the text.
      const auto& siblings = node->parent_ ? node->parent_->children_ : items_->roots_;
      bool lastSibling = siblings.back().get() == node;
      if (column >= 0) {
        bool firstRoot = !node->parent_ && siblings.front().get() == node;
        // The very first root has nothing above it, so its line starts at the middle. The last
        // sibling has nothing below, so its line ends there and makes a corner.
        dotted(cx, firstRoot ? cy : y, cx, lastSibling ? cy : y + h - 1);
        dotted(cx, cy, cx + indent_ / 2 + 2, cy);
      }
      // Lines of the ancestors that have siblings still to come.
      int level = column - 1;
      // Walks up the ancestors, one column to the left for each. An ancestor that is the last of
      // its siblings has no line going on past this row, and its column stays blank.
      for (TTreeNode* p = node->parent_; p && level >= 0; p = p->parent_, --level) {
        const auto& ps = p->parent_ ? p->parent_->children_ : items_->roots_;
        if (ps.back().get() != p)
          dotted(border + level * indent_ + indent_ / 2, y, border + level * indent_ + indent_ / 2, y + h - 1);
      }
    }
    if (showButtons_ && node->HasChildren() && column >= 0) {
      TRect box{cx - 4, cy - 4, cx + 5, cy + 5};
      Fill(dc, box, clWindow);
      dc.FrameRect(box, gdi::Brush{gdi::bsSolid, ColorToRGB(clGray)});
      Line(dc, cx - 2, cy, cx + 2, cy, clWindowText);
      // The upright stroke makes the plus of a closed branch; an open one keeps the bare minus.
      if (!node->expanded_) Line(dc, cx, cy - 2, cx, cy + 2, clWindowText);
    }
    // The contents begin one column after the node's own. Each picture drawn moves this point on
    // by its width and 2 pixels, and so moves the text.
    int textLeft = border + (column + 1) * indent_ + 2;
    // Here index 0 means no state picture, unlike the list view, which draws from 0 up.
    if (TCustomImageList* states = StateImages(); states && node->stateIndex_ > 0) {
      // The node's state picture (a check box, say) before its picture.
      states->Draw(&c, textLeft, y + (h - states->Height()) / 2, node->stateIndex_);
      textLeft += states->Width() + 2;
    }
    if (TCustomImageList* images = Images()) {
      // The node's picture before its text.
      images->Draw(&c, textLeft, y + (h - images->Height()) / 2, node->ImageIndex());
      textLeft += images->Width() + 2;
    }
    std::u16string shown = node->ShownText();
    int width = gdi::Font(Font()->LogicalFont()).TextWidth(std::u16string_view(shown)) + 4;
    // With RowSelect the highlight takes the full width, otherwise just the text with 2 pixels on
    // either side, which is what the 4 added to the measured width are for.
    TRect label =
        rowSelect_ ? TRect{border, y, Width() - border, y + h} : TRect{textLeft - 2, y, textLeft - 2 + width, y + h};
    bool chosen = node == selected_ && showSelection;
    // A selection in a view without the focus is shown in the button colour, with the normal text
    // colour, and only when HideSelection is off.
    if (chosen) Fill(dc, label, Focused() ? clHighlight : clBtnFace);
    text.SetTextColor(ColorToRGB(chosen && Focused() ? clHighlightText : Font()->Color()));
    TRect textRect{textLeft, y, Width() - border, y + h};
    text.DrawText(std::u16string_view(shown), textRect, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
    if (node == selected_ && Focused()) c.DrawFocusRect(label);
  }
  text.SetTextColor(ColorToRGB(Font()->Color()));
  if (borderStyle_ == bsSingle) Edge(dc, whole, false);
}

// ---- THotKey -------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(THotKey)

void THotKey::Publish(classes::Published<THotKey>& p) {
  p.Property("Align", &THotKey::Align, &THotKey::SetAlign).Default(alNone);
  p.Property("Anchors", &THotKey::Anchors, &THotKey::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &THotKey::BiDiMode, &THotKey::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &THotKey::Constraints, &THotKey::SetConstraints);
  p.Property("Enabled", &THotKey::Enabled, &THotKey::SetEnabled).Default(true);
  // HotKey, InvalidKeys and Modifiers have no declared default: designers always write them.
  p.Property("HotKey", &THotKey::HotKeyValue, &THotKey::SetHotKeyValue);
  p.Property("InvalidKeys", &THotKey::InvalidKeys, &THotKey::SetInvalidKeys);
  p.Property("Modifiers", &THotKey::Modifiers, &THotKey::SetModifiers);
  p.Property("ParentBiDiMode", &THotKey::ParentBiDiMode, &THotKey::SetParentBiDiMode).Default(true);
  p.Property("ParentShowHint", &THotKey::ParentShowHint, &THotKey::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &THotKey::PopupMenu, &THotKey::SetPopupMenu);
  p.Property("ShowHint", &THotKey::ShowHint, &THotKey::SetShowHint).Stored(&THotKey::IsShowHintStored);
  p.Property("TabOrder", &THotKey::TabOrder, &THotKey::SetTabOrder).Default(-1);
  p.Property("TabStop", &THotKey::TabStop, &THotKey::SetTabStop).Default(true);
  p.Property("Visible", &THotKey::Visible, &THotKey::SetVisible).Default(true);
  p.Property("OnChange", &THotKey::OnChange, &THotKey::SetOnChange);
  p.Property("OnEnter", &THotKey::OnEnter, &THotKey::SetOnEnter);
  p.Property("OnExit", &THotKey::OnExit, &THotKey::SetOnExit);
  p.Property("OnMouseDown", &THotKey::OnMouseDown, &THotKey::SetOnMouseDown);
  p.Property("OnMouseMove", &THotKey::OnMouseMove, &THotKey::SetOnMouseMove);
  p.Property("OnMouseUp", &THotKey::OnMouseUp, &THotKey::SetOnMouseUp);
}

THotKey::THotKey(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csOpaque});
  SetBounds(0, 0, 121, 19);
  InitColor(clWindow);
  SetTabStop(true);
}

// Setting the key from code does not run OnChange; KeyPressed does that itself after calling this.
void THotKey::SetHotKey(uint16_t key) {
  if (key == hotKey_) return;
  hotKey_ = key;
  Invalidate();
}

namespace {
AnsiString KeyName(unsigned vk) {
  // The virtual-key codes of the digits and letters are the same as their characters, so the code
  // serves as the name.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return AnsiString(1, static_cast<char>(vk));
  // The function keys have consecutive codes, so F5 is found as the first code plus 4 and named
  // from 4 + 1.
  if (vk >= win::VK_F1 && vk <= win::VK_F1 + 11) return "F" + rtl::IntToStr(vk - win::VK_F1 + 1);
  static const std::pair<unsigned, const char*> kNames[] = {
      {win::VK_BACK, "Backspace"}, {win::VK_TAB, "Tab"},       {win::VK_RETURN, "Enter"},   {win::VK_ESCAPE, "Esc"},
      {win::VK_SPACE, "Space"},    {win::VK_PRIOR, "Page Up"}, {win::VK_NEXT, "Page Down"}, {win::VK_END, "End"},
      {win::VK_HOME, "Home"},      {win::VK_LEFT, "Left"},     {win::VK_UP, "Up"},          {win::VK_RIGHT, "Right"},
      {win::VK_DOWN, "Down"},      {win::VK_INSERT, "Insert"}, {win::VK_DELETE, "Delete"}};
  for (auto [code, name] : kNames)
    if (code == vk) return name;
  // Keys without a name here are shown by their number, so the field is never blank for a key that
  // has been set.
  return rtl::Format("Key %d", static_cast<int>(vk));
}
}  // namespace

// The text Paint shows. The key is in the low byte and the modifiers are bits above it, as
// KeyPressed puts them together: 0x4043 has the Ctrl bit and 0x43, which is C, and reads "Ctrl +
// C". Zero means no hot key.
AnsiString THotKey::HotKeyText() const {
  if (hotKey_ == 0) return "None";
  AnsiString text;
  if (hotKey_ & 0x4000) text += "Ctrl + ";
  if (hotKey_ & 0x2000) text += "Shift + ";
  if (hotKey_ & 0x8000) text += "Alt + ";
  return text + KeyName(hotKey_ & 0xFF);
}

// Turns a key press into a hot key. Shift, Ctrl and Alt pressed alone change nothing; they are
// read when another key comes. Backspace clears the hot key, so it can't be chosen as one.
void THotKey::KeyPressed(unsigned vk) {
  if (vk == win::VK_SHIFT || vk == win::VK_CONTROL || vk == win::VK_MENU) return;
  uint16_t key = 0;
  if (vk != win::VK_BACK) {
    bool shift = KeyDown(win::VK_SHIFT), ctrl = KeyDown(win::VK_CONTROL), alt = KeyDown(win::VK_MENU);
    // Indexed by three bits: 1 for Shift, 2 for Ctrl and 4 for Alt. Ctrl with Alt is 6, which is
    // hcCtrlAlt. The order of the entries must follow these bits.
    static const THKInvalidKey kCombination[8] = {hcNone, hcShift,    hcCtrl,    hcShiftCtrl,
                                                  hcAlt,  hcShiftAlt, hcCtrlAlt, hcShiftCtrlAlt};
    if (invalidKeys_.Contains(kCombination[(shift ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0)])) {
      // A combination that isn't allowed is not refused: Modifiers takes its place entirely. With
      // hcNone invalid and Modifiers set to Alt, a plain A becomes Alt + A, 0x8041.
      shift = modifiers_.Contains(hkShift);
      ctrl = modifiers_.Contains(hkCtrl);
      alt = modifiers_.Contains(hkAlt);
    }
    key = static_cast<uint16_t>((vk & 0xFF) | (shift ? 0x2000 : 0) | (ctrl ? 0x4000 : 0) | (alt ? 0x8000 : 0));
  }
  // Holding a key down repeats the message; the same result runs no further event.
  if (key == hotKey_) return;
  SetHotKey(key);
  if (onChange_) onChange_(this);
}

void THotKey::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && CanFocus() && !Designing()) SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
}

void THotKey::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      // The field has to receive keys that dialog navigation would otherwise take, the arrows
      // among them.
      m.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
      return;
    case win::WM_KEYDOWN:
    // Combinations with Alt arrive as system keys, so both kinds of message are needed to catch
    // them.
    case win::WM_SYSKEYDOWN:
      TCustomControl::Dispatch(m);
      KeyPressed(static_cast<unsigned>(m.WParam));
      return;
    case win::WM_CHAR:
    case win::WM_SYSCHAR:
      return;  // the key itself was taken
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      Invalidate();
      return;
    default:
      TCustomControl::Dispatch(m);
  }
}

void THotKey::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  // The frame is drawn before the text, which keeps 4 pixels from the left and 2 from the other
  // sides.
  FieldFrame(dc, *this);
  gdi::DC& text = PrepareText(c, *this, Enabled() ? Font()->Color() : clGrayText);
  TRect area{4, 2, Width() - 2, Height() - 2};
  text.DrawText(HotKeyText(), area, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
}

// ---- TToolButton / TToolBar ----------------------------------------------------------------

KW_IMPLEMENT_CLASS(TToolButton)

void TToolButton::Publish(classes::Published<TToolButton>& p) {
  // Buttons are as high as their bar's ButtonHeight, separators included.
  p.Property("Height", &TToolButton::Height, &TToolButton::SetHeight).Stored(false);
  p.Property("Action", &TToolButton::Action, &TToolButton::SetAction);
  p.Property("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  p.Property("AutoSize", &TToolButton::AutoSize, &TToolButton::SetAutoSize).Default(false);
  // An action can supply the caption and the enabled state; the Stored tests decide whether the
  // button's own values are written.
  p.Property("Caption", &TToolButton::Caption, &TToolButton::SetCaption).Stored(&TToolButton::IsCaptionStored);
  p.Property("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false);
  p.Property("DragCursor", &TToolButton::DragCursor, &TToolButton::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TToolButton::DragMode, &TToolButton::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TToolButton::Enabled, &TToolButton::SetEnabled)
      .Default(true)
      .Stored(&TToolButton::IsEnabledStored);
  p.Property("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false);
  p.Property("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.Property("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate).Default(false);
  p.Property("Marked", &TToolButton::Marked, &TToolButton::SetMarked).Default(false);
  p.Property("ParentShowHint", &TToolButton::ParentShowHint, &TToolButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TToolButton::PopupMenu, &TToolButton::SetPopupMenu);
  p.Property("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap).Default(false);
  p.Property("ShowHint", &TToolButton::ShowHint, &TToolButton::SetShowHint).Stored(&TToolButton::IsShowHintStored);
  p.Property("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton);
  p.Property("Visible", &TToolButton::Visible, &TToolButton::SetVisible).Default(true);
  p.Property("OnClick", &TToolButton::OnClick, &TToolButton::SetOnClick);
  p.Property("OnMouseDown", &TToolButton::OnMouseDown, &TToolButton::SetOnMouseDown);
  p.Property("OnMouseMove", &TToolButton::OnMouseMove, &TToolButton::SetOnMouseMove);
  p.Property("OnMouseUp", &TToolButton::OnMouseUp, &TToolButton::SetOnMouseUp);
}

TToolButton::TToolButton(classes::TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 23, 22);
}

// Null when the parent is something else or there is none. Code that uses the bar checks for that,
// so a button works outside a tool bar too.
TToolBar* TToolButton::ToolBar() const {
  return dynamic_cast<TToolBar*>(Parent());
}

// A button put on a bar at run time is given its place at once. While either of them is still
// loading this is left out, as the places come from the form file.
void TToolButton::SetParent(TWinControl* parent) {
  TGraphicControl::SetParent(parent);
  if (TToolBar* bar = ToolBar(); bar && !Loading(*this) && !Loading(*bar)) bar->ArrangeButtons();
}

void TToolButton::SetStyle(TToolButtonStyle s) {
  bool spacer = s == tbsSeparator || s == tbsDivider;
  // A button turned into a separator or divider shrinks to 8 pixels. Changing between those two
  // resets the width as well, while setting the same style again keeps it.
  if (spacer && style_ != s && !Loading(*this)) SetWidth(8);  // a form file gives its own
  style_ = s;
  // The width a button takes in its row depends on its style, so the buttons after it may have to
  // move.
  if (TToolBar* bar = ToolBar(); bar && !Loading(*this)) bar->ArrangeButtons();
  Invalidate();
}

// Changes the state without running OnClick. For a grouped check button that goes down, the others
// of its run come up.
void TToolButton::SetDown(bool v) {
  if (v == down_) return;
  down_ = v;
  // One button of a grouped run of check buttons is down at a time.
  if (v && grouped_ && style_ == tbsCheck)
    if (TToolBar* bar = ToolBar()) {
      // The button's place among the bar's buttons, found by searching, as buttons don't store it.
      int n = bar->ButtonCount(), me = -1;
      for (int i = 0; i < n; ++i)
        if (bar->Buttons(i) == this) me = i;
      // Goes outwards from the button in one direction and stops at the first button that is not a
      // grouped check button. A run is thus bounded by any other kind of button, such as a
      // separator, and the runs on its far side are not touched.
      auto clear = [&](int from, int step) {
        for (int i = from; i >= 0 && i < n; i += step) {
          TToolButton* b = bar->Buttons(i);
          if (!b->grouped_ || b->style_ != tbsCheck) break;
          if (b->down_) {
            b->down_ = false;
            b->Invalidate();
          }
        }
      };
      clear(me - 1, -1);
      clear(me + 1, 1);
    }
  Invalidate();
}

void TToolButton::SetIndeterminate(bool v) {
  indeterminate_ = v;
  Invalidate();
}

void TToolButton::SetMarked(bool v) {
  marked_ = v;
  Invalidate();
}

// The state changes first and the click event follows, so a handler reads the new Down. Separators
// and dividers ignore clicks.
void TToolButton::Click() {
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  if (style_ == tbsCheck) {
    // The last one down of a group stays down unless AllowAllUp.
    if (!down_)
      SetDown(true);
    else if (!grouped_ || allowAllUp_)
      SetDown(false);
  }
  TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The press is kept apart from Down: it shows the button as sunken while the mouse is held, and
  // MouseUp takes it back whatever Down has become.
  if (button == mbLeft && style_ != tbsSeparator && style_ != tbsDivider && Enabled()) {
    pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_) {
    pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

// Draws the button in its state. Pressed and down share the sunken border, and down alone also
// gets a lighter face. On a flat bar a raised button has no border, and a separator is just a gap.
void TToolButton::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  if (style_ == tbsSeparator) return;
  if (style_ == tbsDivider) {
    int x = Width() / 2 - 1;
    Line(dc, x, 0, x, Height() - 1, clBtnShadow);
    Line(dc, x + 1, 0, x + 1, Height() - 1, clBtnHighlight);
    return;
  }
  TToolBar* bar = ToolBar();
  bool flat = bar && bar->Flat();
  bool sunken = pressed_ || down_;
  if (down_ && !pressed_) Fill(dc, {1, 1, Width() - 1, Height() - 1}, cl3DLight);
  if (sunken) {
    Line(dc, 0, 0, Width() - 1, 0, clBtnShadow);
    Line(dc, 0, 0, 0, Height() - 1, clBtnShadow);
    Line(dc, 0, Height() - 1, Width() - 1, Height() - 1, clBtnHighlight);
    Line(dc, Width() - 1, 0, Width() - 1, Height() - 1, clBtnHighlight);
  } else if (!flat) {
    Line(dc, 0, 0, Width() - 1, 0, clBtnHighlight);
    Line(dc, 0, 0, 0, Height() - 1, clBtnHighlight);
    Line(dc, 0, Height() - 1, Width() - 1, Height() - 1, clBtnShadow);
    Line(dc, Width() - 1, 0, Width() - 1, Height() - 1, clBtnShadow);
  }
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  // An index outside the list means no picture. The null test comes first, and since images exist
  // only with a bar, the code below may use bar without testing it again.
  bool picture = images && imageIndex_ >= 0 && imageIndex_ < images->Count();
  if (picture) {
    // The picture centred, above the caption when there is one.
    int room = Width() - (style_ == tbsDropDown ? 12 : 0);
    // A drop-down button leaves 12 pixels on the right for its arrow, and the picture is centred
    // in the rest. A sunken button's contents move one pixel right and down.
    int x = (room - images->Width()) / 2 + (sunken ? 1 : 0);
    int y = (bar->ShowCaptions() ? 3 : (Height() - images->Height()) / 2) + (sunken ? 1 : 0);
    images->Draw(&c, x, y, imageIndex_, Enabled());
  }
  if (bar && bar->ShowCaptions()) {
    gdi::DC& text = PrepareText(c, *this, Enabled() ? clBtnText : clGrayText);
    // The caption takes the room below the picture, or the whole button without one. The list's
    // height is read only when there is a picture, because images may be null otherwise.
    TRect caption{2, picture ? 3 + images->Height() : 2, Width() - 2, Height() - 2};
    if (sunken) gdi::OffsetRect(caption, 1, 1);
    text.DrawText(Caption(), caption, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
  }
  if (style_ == tbsDropDown) {
    int cx = Width() - 6, cy = Height() / 2 + (sunken ? 1 : 0);
    for (int i = 0; i < 3; ++i)
      Line(dc, cx - 2 + i, cy - 1 + i, cx + 2 - i, cy - 1 + i, Enabled() ? clBtnText : clGrayText);
  }
}

KW_IMPLEMENT_CLASS(TToolBar)

void TToolBar::ImagesChanged() {
  // The buttons draw from the bar's list, so a changed list concerns each of them as well as the
  // bar.
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->Invalidate();
  Invalidate();
}

void TToolBar::Publish(classes::Published<TToolBar>& p) {
  p.Property("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  p.Property("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23);
  p.Property("Caption", &TToolBar::Caption, &TToolBar::SetCaption);
  p.Property("Align", &TToolBar::Align, &TToolBar::SetAlign).Default(alTop);
  p.Property("Anchors", &TToolBar::Anchors, &TToolBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize).Default(false);
  p.Property("Color", &TToolBar::Color, &TToolBar::SetColor).Default(clBtnFace);
  p.Property("Constraints", &TToolBar::Constraints, &TToolBar::SetConstraints);
  p.Property("DragCursor", &TToolBar::DragCursor, &TToolBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TToolBar::DragMode, &TToolBar::SetDragMode).Default(dmManual);
  p.Property("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders).Default(TEdgeBorders{ebTop});
  p.Property("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner).Default(esRaised);
  p.Property("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter).Default(esLowered);
  p.Property("Enabled", &TToolBar::Enabled, &TToolBar::SetEnabled).Default(true);
  p.Property("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(false);
  p.Property("Font", &TToolBar::Font, &TToolBar::SetFont).Stored(&TToolBar::IsFontStored);
  p.Property("Images", &TToolBar::Images, &TToolBar::SetImages);
  p.Property("Indent", &TToolBar::Indent, &TToolBar::SetIndent).Default(0);
  p.Property("List", &TToolBar::List, &TToolBar::SetList).Default(false);
  p.Property("ParentColor", &TToolBar::ParentColor, &TToolBar::SetParentColor).Default(false);
  p.Property("ParentFont", &TToolBar::ParentFont, &TToolBar::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TToolBar::ParentShowHint, &TToolBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TToolBar::PopupMenu, &TToolBar::SetPopupMenu);
  p.Property("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions).Default(false);
  p.Property("ShowHint", &TToolBar::ShowHint, &TToolBar::SetShowHint).Stored(&TToolBar::IsShowHintStored);
  p.Property("TabOrder", &TToolBar::TabOrder, &TToolBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TToolBar::TabStop, &TToolBar::SetTabStop).Default(false);
  p.Property("Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent).Default(false);
  p.Property("Visible", &TToolBar::Visible, &TToolBar::SetVisible).Default(true);
  p.Property("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(true);
  p.Property("OnClick", &TToolBar::OnClick, &TToolBar::SetOnClick);
  p.Property("OnContextPopup", &TToolBar::OnContextPopup, &TToolBar::SetOnContextPopup);
  p.Property("OnMouseDown", &TToolBar::OnMouseDown, &TToolBar::SetOnMouseDown);
  p.Property("OnMouseActivate", &TToolBar::OnMouseActivate, &TToolBar::SetOnMouseActivate);
  p.Property("OnMouseMove", &TToolBar::OnMouseMove, &TToolBar::SetOnMouseMove);
  p.Property("OnMouseUp", &TToolBar::OnMouseUp, &TToolBar::SetOnMouseUp);
}

TToolBar::TToolBar(classes::TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csSetCaption});
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
}

// Counts the tool buttons among the child controls; a bar can hold other controls too, which have
// no button index.
int TToolBar::ButtonCount() const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i) n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
  return n;
}

// The index is counted down on tool buttons only, so other controls between them don't use up a
// number. An index past the end, or a negative one, is not met and raises. Each call searches from
// the start.
TToolButton* TToolBar::Buttons(int index) const {
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0) return b;
  throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
}

// Lays the visible buttons out in rows from the left. Other controls on the bar and hidden buttons
// are passed over and take no room. The top row starts 2 pixels down when there is a top edge,
// which is the height Paint gives that edge.
void TToolBar::ArrangeButtons() {
  int x = indent_, top = edgeBorders_.Contains(ebTop) ? 2 : 0;
  int y = top;
  for (int i = 0; i < ControlCount(); ++i) {
    auto* b = dynamic_cast<TToolButton*>(Controls(i));
    if (!b || !b->Visible()) continue;
    bool spacer = b->Style() == tbsSeparator || b->Style() == tbsDivider;
    int width = spacer ? b->Width() : buttonWidth_;
    // Starts a new row when the button would pass the right side. In a bar 150 wide, six buttons
    // of 23 take 138 and the seventh would reach 161, so it moves down. The test on x leaves a
    // button wider than the bar at the start of its row instead of leaving that row empty.
    if (wrapable_ && x > indent_ && x + width > Width()) {
      x = indent_;
      y += buttonHeight_;
    }
    b->SetBounds(x, y, width, buttonHeight_);
    x += width;
    // Wrap ends the row after this button, whatever room is left and whether or not the bar wraps
    // by itself.
    if (b->Wrap()) {
      x = indent_;
      y += buttonHeight_;
    }
  }
}

void TToolBar::Loaded() {
  TCustomControl::Loaded();
  // The stored places are those the arrangement gives; buttons stored without a size get one.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && b->Style() != tbsSeparator && b->Style() != tbsDivider)
      b->SetBounds(b->Left(), b->Top(), buttonWidth_, buttonHeight_);
}

void TToolBar::SetButtonWidth(int32_t v) {
  buttonWidth_ = std::max(v, 0);
  // During loading the buttons keep their stored places, and Loaded gives them their size at the
  // end.
  if (!Loading(*this)) ArrangeButtons();
}
void TToolBar::SetButtonHeight(int32_t v) {
  buttonHeight_ = std::max(v, 0);
  if (!Loading(*this)) ArrangeButtons();
}
void TToolBar::SetEdgeBorders(TEdgeBorders e) {
  edgeBorders_ = e;
  Invalidate();
}
void TToolBar::SetEdgeInner(TEdgeStyle e) {
  edgeInner_ = e;
  Invalidate();
}
void TToolBar::SetEdgeOuter(TEdgeStyle e) {
  edgeOuter_ = e;
  Invalidate();
}
void TToolBar::SetFlat(bool v) {
  flat_ = v;
  Invalidate();
}
void TToolBar::SetIndent(int32_t v) {
  // Never negative, since rows start at this x and the wrap test compares against it.
  indent_ = std::max(v, 0);
  if (!Loading(*this)) ArrangeButtons();
}
void TToolBar::SetShowCaptions(bool v) {
  showCaptions_ = v;
  Invalidate();
}

void TToolBar::Paint() {
  gdi::DC& dc = *Canvas()->Handle();
  Fill(dc, {0, 0, Width(), Height()}, Color());
  // Each border edge: the outer line then the inner one, etched (lowered outside, raised inside).
  auto edge = [&](TEdgeStyle style, int offset) {
    if (style == esNone) return;
    // The first colour is for the top and left sides, the second for the bottom and right. A
    // lowered edge has the dark one first; the other styles have it the other way round.
    TColor light = style == esLowered ? clBtnShadow : clBtnHighlight;
    TColor dark = style == esLowered ? clBtnHighlight : clBtnShadow;
    int right = Width() - 1 - offset, bottom = Height() - 1 - offset;
    if (edgeBorders_.Contains(ebTop)) Line(dc, 0, offset, Width() - 1, offset, light);
    if (edgeBorders_.Contains(ebBottom)) Line(dc, 0, bottom, Width() - 1, bottom, dark);
    if (edgeBorders_.Contains(ebLeft)) Line(dc, offset, 0, offset, Height() - 1, light);
    if (edgeBorders_.Contains(ebRight)) Line(dc, right, 0, right, Height() - 1, dark);
  };
  // The outer line lies on the control's rim and the inner one a pixel further in, 2 pixels
  // together.
  edge(edgeOuter_, 0);
  edge(edgeInner_, 1);
}

// ---- registration ----------------------------------------------------------------------

namespace {
// Every class of the unit, in palette order, and those form files name without the palette.
std::initializer_list<const classes::TClassInfo*> PaletteClasses() {
  // Static, because copying an initializer_list doesn't copy what it lists: the list returned
  // still refers to the array behind this one, which must therefore last.
  static const std::initializer_list<const classes::TClassInfo*> list = {
      &TTabControl::ClassInfo(),    &TPageControl::ClassInfo(), &TTrackBar::ClassInfo(), &TProgressBar::ClassInfo(),
      &TUpDown::ClassInfo(),        &THotKey::ClassInfo(),      &TTreeView::ClassInfo(), &TListView::ClassInfo(),
      &THeaderControl::ClassInfo(), &TStatusBar::ClassInfo(),   &TToolBar::ClassInfo()};
  return list;
}

void RegisterComCtrlsClasses() {
  // Makes the classes known by name to the form reader. It runs when the library is loaded and
  // once more from RegisterComCtrls, so registering a class a second time has to be harmless. Tab
  // sheets and tool buttons are added here, since they occur in form files but are not in the
  // palette list.
  for (const classes::TClassInfo* c : PaletteClasses()) classes::RegisterClass(*c);
  classes::RegisterClass(TTabSheet::ClassInfo());
  classes::RegisterClass(TToolButton::ClassInfo());
  classes::RegisterClass(TRichEdit::ClassInfo());
}

// Form files can name the common controls as soon as the library is loaded.
[[maybe_unused]] const bool kComCtrlsRegistered = (RegisterComCtrlsClasses(), true);
}  // namespace

// Puts the controls on the palette, which loading the library alone does not do. The flag makes
// repeated calls, from several threads too, do the work once.
void RegisterComCtrls() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterComCtrlsClasses();
    RegisterComponents("Win32", PaletteClasses());
    RegisterComponents("Win32", {&TRichEdit::ClassInfo()});
  });
}

}  // namespace vcl
