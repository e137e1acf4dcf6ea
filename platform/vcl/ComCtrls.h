// The common controls, drawn by us on a window of their own: the tab controls (TTabControl, a
// row of tabs over one client area, and TPageControl, whose tabs are its TTabSheet pages and
// show one page at a time), TProgressBar, TTrackBar (a thumb on a channel, moved by mouse and
// keys) and TUpDown (a pair of arrow buttons that steps a Position, optionally shown in an
// associated edit field).
//
// Each publishes what the class library's designers store, with the same defaults, so that
// forms saved by them read and write back unchanged. Setting a value from code never fires the
// change events; the user's clicks and keys do.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "classes/Strings.h"
#include "vcl/Controls.h"

namespace vcl {

// OnChanging of the tab controls: set AllowChange to false to keep the current tab.
using TTabChangingEvent = classes::TEvent<void(classes::TObject* Sender, bool& AllowChange)>;

enum TTabPosition : uint8_t { tpTop, tpBottom, tpLeft, tpRight };
KW_ENUM_TYPE(TTabPosition, "tpTop", "tpBottom", "tpLeft", "tpRight")
enum TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
KW_ENUM_TYPE(TTabStyle, "tsTabs", "tsButtons", "tsFlatButtons")

// What TTabControl and TPageControl share: the row of tabs along the top, its painting, and
// choosing a tab by mouse (a click on it), by keys (Left/Right while focused, Ctrl+Tab and
// Ctrl+Shift+Tab round the tabs) with OnChanging asked first and OnChange told after.
class TCustomTabControl : public TCustomControl {
  KW_CLASS(TCustomTabControl, TCustomControl)
  explicit TCustomTabControl(classes::TComponent* owner);

  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool v) { multiLine_ = v; }
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool v) { ownerDraw_ = v; }
  bool RaggedRight() const { return raggedRight_; }
  void SetRaggedRight(bool v) { raggedRight_ = v; }
  bool ScrollOpposite() const { return scrollOpposite_; }
  void SetScrollOpposite(bool v) { scrollOpposite_ = v; }
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle s);
  // Tab height and width in pixels; 0 sizes a tab to its caption.
  int16_t TabHeight() const { return tabHeight_; }
  void SetTabHeight(int16_t h);
  int16_t TabWidth() const { return tabWidth_; }
  void SetTabWidth(int16_t w);
  // Only tabs along the top are drawn; the other positions are kept for the form file.
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition p) { tabPosition_ = p; }

  // The tab at a client point, or -1.
  int IndexOfTabAt(int x, int y) const;
  // The area of tab `index` in client coordinates (empty for none).
  TRect TabRect(int index) const;
  // The area below the tabs that the client or the page fills.
  TRect DisplayRect() const;

  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  const TTabChangingEvent& OnChanging() const { return onChanging_; }
  void SetOnChanging(TTabChangingEvent e) { onChanging_ = std::move(e); }

  void Dispatch(TMessage& message) override;

 protected:
  // The tabs as the descendant holds them.
  virtual int TabCount() const { return 0; }
  virtual AnsiString TabCaption(int) const { return {}; }
  virtual int SelectedTab() const { return -1; }
  // Makes tab `index` the selected one without asking or telling anybody.
  virtual void SelectTab(int) {}
  // A user's choice: OnChanging may refuse it; true when the tab changed (OnChange has run).
  bool UserSelectTab(int index);
  virtual bool CanChange();
  virtual void Change();
  // Moves to the next (or previous) tab, wrapping round when `wrap`.
  void SelectNext(bool forward, bool wrap);
  // The tab row changed: the display area moves with it.
  virtual void TabsChanged();

  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void AdjustClientRect(TRect& rect) const override;
  void BoundsChanged() override;
  void FontChanged() override;

 private:
  int RowHeight() const;
  int CaptionWidth(int index) const;
  bool hotTrack_ = false, multiLine_ = false, ownerDraw_ = false, raggedRight_ = false, scrollOpposite_ = false;
  TTabStyle style_ = tsTabs;
  int16_t tabHeight_ = 0, tabWidth_ = 0;
  TTabPosition tabPosition_ = tpTop;
  classes::TNotifyEvent onChange_;
  TTabChangingEvent onChanging_;
};

// A row of tabs named by Tabs over one client area: the program shows what belongs to the
// chosen tab (TabIndex, -1 for none).
class TTabControl : public TCustomTabControl {
  KW_CLASS(TTabControl, TCustomTabControl)
  explicit TTabControl(classes::TComponent* owner);
  ~TTabControl() override;

  classes::TStrings* Tabs() const { return tabs_.get(); }
  void SetTabs(classes::TStrings* tabs) { tabs_->Assign(tabs); }
  int32_t TabIndex() const { return tabIndex_; }
  // An index outside the tabs selects none.
  void SetTabIndex(int32_t index);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v) { multiSelect_ = v; }

  static void Publish(classes::Published<TTabControl>& p);

 protected:
  int TabCount() const override;
  AnsiString TabCaption(int index) const override;
  int SelectedTab() const override { return tabIndex_; }
  void SelectTab(int index) override { SetTabIndex(index); }
  void Loaded() override;

 private:
  std::unique_ptr<classes::TStringList> tabs_;
  int32_t tabIndex_ = -1;
  bool multiSelect_ = false;
};

class TPageControl;

// A page of a TPageControl: a container shown while its tab is the chosen one.
class TTabSheet : public TWinControl {
  KW_CLASS(TTabSheet, TWinControl)
  explicit TTabSheet(classes::TComponent* owner);
  ~TTabSheet() override;  // leaves its page control

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* control);
  // The page's place among its page control's pages (-1 without one).
  int32_t PageIndex() const;
  void SetPageIndex(int32_t index);
  // The index of its tab among the visible tabs (-1 when its tab is hidden).
  int TabIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool v) { highlighted_ = v; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t i) { imageIndex_ = i; }
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w) { borderWidth_ = w; }
  const classes::TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(classes::TNotifyEvent e) { onShow_ = std::move(e); }
  const classes::TNotifyEvent& OnHide() const { return onHide_; }
  void SetOnHide(classes::TNotifyEvent e) { onHide_ = std::move(e); }

  void SetParent(TWinControl* parent) override;
  static void Publish(classes::Published<TTabSheet>& p);

 protected:
  // The page control places its pages; a form file does not.
  bool IsSizeStored() const override { return false; }
  void TextChanged() override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true, highlighted_ = false;
  int32_t imageIndex_ = 0, borderWidth_ = 0;
  classes::TNotifyEvent onShow_, onHide_;
};

// Pages behind tabs: the tab of each TTabSheet whose TabVisible is set, and the ActivePage
// alone shown below them.
class TPageControl : public TCustomTabControl {
  KW_CLASS(TPageControl, TCustomTabControl)
  explicit TPageControl(classes::TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return activePage_; }
  // Shows the page (null: none) and hides the one shown before; a page of another control is
  // refused.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  // The visible-tab index of the active page.
  int32_t TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
  void SetTabIndex(int32_t index) { SelectTab(index); }
  // The page after (or before) `current` among those with a visible tab, wrapping round.
  TTabSheet* FindNextPage(TTabSheet* current, bool forward) const;
  void SelectNextPage(bool forward) { SelectNext(forward, true); }

  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;
  static void Publish(classes::Published<TPageControl>& p);

 protected:
  int TabCount() const override;
  AnsiString TabCaption(int index) const override;
  int SelectedTab() const override { return TabIndex(); }
  void SelectTab(int index) override;
  void TabsChanged() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  TTabSheet* VisibleTab(int index) const;
  void PlacePages();
  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
};

// Registers the common controls for form files and puts them on the palette ("Win32",
// "Samples"); done when the library loads, and harmless to repeat.
void RegisterComCtrls();

}  // namespace vcl
