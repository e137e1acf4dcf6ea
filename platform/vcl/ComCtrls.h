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

#include "classes/Collections.h"
#include "classes/Strings.h"
#include "rtl/DateUtils.h"
#include "vcl/Controls.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// OnChanging of the tab controls: set AllowChange to false to keep the current tab.
using TTabChangingEvent = classes::TEvent<void(classes::TObject* Sender, bool& AllowChange)>;
class TCustomTabControl;
// Draws a tab of an OwnerDraw tab control (kept and saved; the tabs are drawn by the control).
using TDrawTabEvent = classes::TEvent<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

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
  const TDrawTabEvent& OnDrawTab() const { return onDrawTab_; }
  void SetOnDrawTab(TDrawTabEvent e) { onDrawTab_ = std::move(e); }

  void Dispatch(TMessage& message) override;

 protected:
  // The tabs as the descendant holds them.
  virtual int TabCount() const { return 0; }
  virtual AnsiString TabCaption(int) const { return {}; }
  // What tab `index` shows: its caption, as the form file wrote it where it was read from one.
  virtual std::u16string ShownTabCaption(int index) const { return rtl::AnsiToWide(TabCaption(index)); }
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
  TDrawTabEvent onDrawTab_;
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
  std::u16string ShownTabCaption(int index) const override;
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
  std::u16string ShownTabCaption(int index) const override;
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

// ---- progress bar, track bar, up-down buttons ----------------------------------------------

enum TProgressBarOrientation : uint8_t { pbHorizontal, pbVertical };
KW_ENUM_TYPE(TProgressBarOrientation, "pbHorizontal", "pbVertical")

// Shows how far a task has come: Position between Min and Max as a row of blocks (or one
// smooth bar) in the highlight colour inside a sunken frame.
class TProgressBar : public TCustomControl {
  KW_CLASS(TProgressBar, TCustomControl)
  explicit TProgressBar(classes::TComponent* owner);

  int32_t Min() const { return min_; }
  void SetMin(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  // Kept within Min..Max.
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  int32_t Step() const { return step_; }
  void SetStep(int32_t v) { step_ = v; }
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation o);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w);
  // Moves Position on by Step (or by `delta`), wrapping back to Min past Max as the system's bar does.
  void StepIt();
  void StepBy(int32_t delta);
  // The part of the bar that is filled, in client coordinates.
  TRect FilledRect() const;

  static void Publish(classes::Published<TProgressBar>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}

 private:
  int32_t min_ = 0, max_ = 100, position_ = 0, step_ = 10, borderWidth_ = 0;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
KW_ENUM_TYPE(TTrackBarOrientation, "trHorizontal", "trVertical")
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
KW_ENUM_TYPE(TTickMark, "tmBottomRight", "tmTopLeft", "tmBoth")
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };
KW_ENUM_TYPE(TTickStyle, "tsNone", "tsAuto", "tsManual")

// A thumb on a channel choosing Position between Min and Max: dragged with the mouse, a click
// beside the thumb moves it by PageSize towards the click, Left/Up and Right/Down move it by
// LineSize, PageUp/PageDown by PageSize, Home and End to Min and Max. OnChange follows every
// change the user makes.
class TTrackBar : public TCustomControl {
  KW_CLASS(TTrackBar, TCustomControl)
  explicit TTrackBar(classes::TComponent* owner);

  int32_t Min() const { return min_; }
  void SetMin(int32_t v);
  int32_t Max() const { return max_; }
  void SetMax(int32_t v);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  int32_t Frequency() const { return frequency_; }
  void SetFrequency(int32_t v);
  int32_t LineSize() const { return lineSize_; }
  void SetLineSize(int32_t v) { lineSize_ = v; }
  int32_t PageSize() const { return pageSize_; }
  void SetPageSize(int32_t v) { pageSize_ = v; }
  int32_t SelStart() const { return selStart_; }
  void SetSelStart(int32_t v);
  int32_t SelEnd() const { return selEnd_; }
  void SetSelEnd(int32_t v);
  int32_t ThumbLength() const { return thumbLength_; }
  void SetThumbLength(int32_t v);
  bool SliderVisible() const { return sliderVisible_; }
  void SetSliderVisible(bool v);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation o);
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark t);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle t);
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w) { borderWidth_ = w; }
  // The thumb's area and the channel's, in client coordinates.
  TRect ThumbRect() const;
  TRect ChannelRect() const;
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TTrackBar>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  virtual void Changed();

 private:
  // Positions along the channel: the pixel of a value and the value nearest a pixel.
  int PixelOf(int32_t value) const;
  int32_t ValueAt(int pixel) const;
  int ThumbWidth() const { return 11; }
  // The user moved the thumb: the new position (kept within Min..Max) and OnChange.
  void UserSetPosition(int32_t v);
  int32_t min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, lineSize_ = 1, pageSize_ = 2;
  int32_t selStart_ = 0, selEnd_ = 0, thumbLength_ = 20, borderWidth_ = 0;
  bool sliderVisible_ = true, dragging_ = false;
  int dragOffset_ = 0;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tickMarks_ = tmBottomRight;
  TTickStyle tickStyle_ = tsAuto;
  classes::TNotifyEvent onChange_;
};

enum TUDAlignButton : uint8_t { udLeft, udRight };
KW_ENUM_TYPE(TUDAlignButton, "udLeft", "udRight")
enum TUDOrientation : uint8_t { udHorizontal, udVertical };
KW_ENUM_TYPE(TUDOrientation, "udHorizontal", "udVertical")
enum TUDBtnType : uint8_t { btNext, btPrev };
KW_ENUM_TYPE(TUDBtnType, "btNext", "btPrev")
using TUDClickEvent = classes::TEvent<void(classes::TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = classes::TEvent<void(classes::TObject* Sender, bool& AllowChange)>;

// Two arrow buttons that step Position by Increment between Min and Max (round to the other
// end with Wrap). With an Associate (an edit field) the position is shown in it, read back
// from it before each step, and the Up and Down keys in it step too (ArrowKeys).
class TUpDown : public TCustomControl {
  KW_CLASS(TUpDown, TCustomControl)
  explicit TUpDown(classes::TComponent* owner);
  ~TUpDown() override;

  int32_t Min() const { return min_; }
  void SetMin(int32_t v) { min_ = v; }
  int32_t Max() const { return max_; }
  void SetMax(int32_t v) { max_ = v; }
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t v) { increment_ = v; }
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v) { wrap_ = v; }
  bool ArrowKeys() const { return arrowKeys_; }
  void SetArrowKeys(bool v) { arrowKeys_ = v; }
  bool Thousands() const { return thousands_; }
  void SetThousands(bool v);
  TUDAlignButton AlignButton() const { return alignButton_; }
  void SetAlignButton(TUDAlignButton a);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation o);
  // The edit field (or other windowed control) that shows the position. Set outside a form
  // file's reading, the buttons move beside it; a form file's stored places are kept.
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* control);
  // One step as a click on that button makes it: OnChanging may refuse it, OnClick follows.
  void Step(TUDBtnType button);

  const TUDClickEvent& OnClick() const { return onClick_; }
  void SetOnClick(TUDClickEvent e) { onClick_ = std::move(e); }
  const TUDChangingEvent& OnChanging() const { return onChanging_; }
  void SetOnChanging(TUDChangingEvent e) { onChanging_ = std::move(e); }

  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TUpDown>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  static LRESULT AssociateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  TUDBtnType ButtonAt(int x, int y) const;
  void PlaceBesideAssociate();
  void ShowInAssociate();
  void HookAssociate();
  void UnhookAssociate();
  int32_t min_ = 0, max_ = 100, increment_ = 1, position_ = 0;
  bool wrap_ = false, arrowKeys_ = true, thousands_ = true;
  int pressed_ = -1;  // the button held down (a TUDBtnType), or -1
  TUDAlignButton alignButton_ = udRight;
  TUDOrientation orientation_ = udVertical;
  TWinControl* associate_ = nullptr;
  HWND hooked_ = nullptr;
  win::WNDPROC hookedProc_ = nullptr;
  TUDClickEvent onClick_;
  TUDChangingEvent onChanging_;
};

// ---- status bar and header -----------------------------------------------------------------

enum TStatusPanelBevel : uint8_t { pbNone, pbLowered, pbRaised };
KW_ENUM_TYPE(TStatusPanelBevel, "pbNone", "pbLowered", "pbRaised")
enum TStatusPanelStyle : uint8_t { psText, psOwnerDraw };
KW_ENUM_TYPE(TStatusPanelStyle, "psText", "psOwnerDraw")

// One part of a status bar: its text, aligned within Width pixels (the last panel reaches the
// bar's end).
class TStatusPanel : public classes::TCollectionItem {
  KW_CLASS(TStatusPanel, classes::TCollectionItem)
  explicit TStatusPanel(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel b);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle s);
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& t);
  int32_t Width() const { return width_; }
  void SetWidth(int32_t w);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode m) { biDiMode_ = m; }
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool v) { parentBiDiMode_ = v; }
  static void Publish(classes::Published<TStatusPanel>& p);

 private:
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
  TStatusPanelStyle style_ = psText;
  TBiDiMode biDiMode_ = bdLeftToRight;
  bool parentBiDiMode_ = true;
  AnsiString text_;
  int32_t width_ = 50;
};

// A collection whose changes repaint the control it belongs to.
class TControlItems : public classes::TCollection {
  KW_CLASS(TControlItems, classes::TCollection)
  TControlItems(const classes::TClassInfo& itemClass, TControl* control);

 protected:
  void Update(classes::TCollectionItem* item) override;

 private:
  TControl* control_;
};

// The bar along a form's bottom edge: its Panels side by side, or SimpleText alone across the
// whole bar while SimplePanel is set; a size grip in the corner.
class TStatusBar : public TCustomControl {
  KW_CLASS(TStatusBar, TCustomControl)
  explicit TStatusBar(classes::TComponent* owner);
  ~TStatusBar() override;

  classes::TCollection* Panels() const { return panels_.get(); }
  void SetPanels(classes::TCollection* panels) { panels_->Assign(panels); }
  TStatusPanel* Panel(int index) const { return static_cast<TStatusPanel*>(panels_->Items(index)); }
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool v);
  const AnsiString& SimpleText() const { return simpleText_; }
  void SetSimpleText(const AnsiString& t);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);
  bool AutoHint() const { return autoHint_; }
  void SetAutoHint(bool v) { autoHint_ = v; }
  bool UseSystemFont() const { return useSystemFont_; }
  void SetUseSystemFont(bool v) { useSystemFont_ = v; }
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w) { borderWidth_ = w; }
  // The area of panel `index` in client coordinates.
  TRect PanelRect(int index) const;

  static void Publish(classes::Published<TStatusBar>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}

 private:
  std::unique_ptr<TControlItems> panels_;
  bool simplePanel_ = false, sizeGrip_ = true, autoHint_ = false, useSystemFont_ = true;
  AnsiString simpleText_;
  int32_t borderWidth_ = 0;
};

enum THeaderSectionStyle : uint8_t { hsText, hsOwnerDraw };
KW_ENUM_TYPE(THeaderSectionStyle, "hsText", "hsOwnerDraw")
enum THeaderStyle : uint8_t { hsButtons, hsFlat };
KW_ENUM_TYPE(THeaderStyle, "hsButtons", "hsFlat")

// One column title of a header control, Width pixels wide within MinWidth..MaxWidth.
class THeaderSection : public classes::TCollectionItem {
  KW_CLASS(THeaderSection, classes::TCollectionItem)
  explicit THeaderSection(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AllowClick() const { return allowClick_; }
  void SetAllowClick(bool v) { allowClick_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  int32_t MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int32_t v);
  int32_t MinWidth() const { return minWidth_; }
  void SetMinWidth(int32_t v);
  THeaderSectionStyle Style() const { return style_; }
  void SetStyle(THeaderSectionStyle s) { style_ = s; }
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& t);
  int32_t Width() const { return width_; }
  // Kept within MinWidth..MaxWidth.
  void SetWidth(int32_t w);
  // The section's left edge within its header (the widths of those before it).
  int32_t Left() const;
  static void Publish(classes::Published<THeaderSection>& p);

 private:
  TAlignment alignment_ = taLeftJustify;
  bool allowClick_ = true, autoSize_ = false;
  int32_t imageIndex_ = -1, maxWidth_ = 10000, minWidth_ = 0, width_ = 50;
  THeaderSectionStyle style_ = hsText;
  AnsiString text_;
};

class THeaderControl;
using TSectionNotifyEvent = classes::TEvent<void(THeaderControl* HeaderControl, THeaderSection* Section)>;

// Column titles side by side: a click on a section (AllowClick) runs OnSectionClick, dragging
// the line between two sections resizes the one on its left (OnSectionResize once released).
class THeaderControl : public TCustomControl {
  KW_CLASS(THeaderControl, TCustomControl)
  explicit THeaderControl(classes::TComponent* owner);
  ~THeaderControl() override;

  classes::TCollection* Sections() const { return sections_.get(); }
  void SetSections(classes::TCollection* s) { sections_->Assign(s); }
  THeaderSection* Section(int index) const { return static_cast<THeaderSection*>(sections_->Items(index)); }
  THeaderStyle Style() const { return style_; }
  void SetStyle(THeaderStyle s);
  bool FullDrag() const { return fullDrag_; }
  void SetFullDrag(bool v) { fullDrag_ = v; }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }
  int32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int32_t w) { borderWidth_ = w; }
  const TSectionNotifyEvent& OnSectionClick() const { return onSectionClick_; }
  void SetOnSectionClick(TSectionNotifyEvent e) { onSectionClick_ = std::move(e); }
  const TSectionNotifyEvent& OnSectionResize() const { return onSectionResize_; }
  void SetOnSectionResize(TSectionNotifyEvent e) { onSectionResize_ = std::move(e); }

  static void Publish(classes::Published<THeaderControl>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // The section whose right edge is within two pixels of x (for resizing), or -1.
  int DividerAt(int x) const;
  int SectionAt(int x) const;
  std::unique_ptr<TControlItems> sections_;
  THeaderStyle style_ = hsButtons;
  bool fullDrag_ = true, hotTrack_ = false;
  int32_t borderWidth_ = 0;
  int resizing_ = -1, pressed_ = -1, dragStart_ = 0, widthAtStart_ = 0;
  TSectionNotifyEvent onSectionClick_, onSectionResize_;
};

// ---- list view ---------------------------------------------------------------------------

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
KW_ENUM_TYPE(TViewStyle, "vsIcon", "vsSmallIcon", "vsList", "vsReport")
enum TItemChange : uint8_t { ctText, ctImage, ctState };
KW_ENUM_TYPE(TItemChange, "ctText", "ctImage", "ctState")

// A column of a list view's report: its title, width and the alignment of its texts.
class TListColumn : public classes::TCollectionItem {
  KW_CLASS(TListColumn, classes::TCollectionItem)
  explicit TListColumn(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c);
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  int32_t MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int32_t v) { maxWidth_ = v; }
  int32_t MinWidth() const { return minWidth_; }
  void SetMinWidth(int32_t v) { minWidth_ = v; }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t v) { tag_ = v; }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t w);
  static void Publish(classes::Published<TListColumn>& p);

 private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = false;
  AnsiString caption_;
  int32_t imageIndex_ = -1, maxWidth_ = 0, minWidth_ = 0, tag_ = 0, width_ = 50;
};

class TListView;

// A group of a list view's items (shown with GroupView on the platform; kept here, every item is
// shown in one list).
enum TListGroupState : uint8_t {
  lgsNormal,
  lgsHidden,
  lgsCollapsed,
  lgsNoHeader,
  lgsCollapsible,
  lgsFocused,
  lgsSelected,
  lgsSubseted,
  lgsSubSetLinkFocused
};
KW_ENUM_TYPE(TListGroupState, "lgsNormal", "lgsHidden", "lgsCollapsed", "lgsNoHeader", "lgsCollapsible", "lgsFocused",
             "lgsSelected", "lgsSubseted", "lgsSubSetLinkFocused")
using TListGroupStateSet = classes::TSet<TListGroupState, uint16_t>;
KW_SET_TYPE(TListGroupStateSet, TListGroupState)

class TListGroup : public classes::TCollectionItem {
  KW_CLASS(TListGroup, classes::TCollectionItem)
  explicit TListGroup(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  const AnsiString& Header() const { return header_; }
  void SetHeader(const AnsiString& h) { header_ = h; }
  const AnsiString& Footer() const { return footer_; }
  void SetFooter(const AnsiString& f) { footer_ = f; }
  const AnsiString& Subtitle() const { return subtitle_; }
  void SetSubtitle(const AnsiString& s) { subtitle_ = s; }
  int32_t GroupID() const { return groupID_; }
  void SetGroupID(int32_t id) { groupID_ = id; }
  TListGroupStateSet State() const { return state_; }
  void SetState(TListGroupStateSet s) { state_ = s; }
  TAlignment HeaderAlign() const { return headerAlign_; }
  void SetHeaderAlign(TAlignment a) { headerAlign_ = a; }
  TAlignment FooterAlign() const { return footerAlign_; }
  void SetFooterAlign(TAlignment a) { footerAlign_ = a; }
  int32_t TitleImage() const { return titleImage_; }
  void SetTitleImage(int32_t i) { titleImage_ = i; }
  static void Publish(classes::Published<TListGroup>& p);

 private:
  AnsiString header_, footer_, subtitle_;
  int32_t groupID_ = 0, titleImage_ = -1;
  TListGroupStateSet state_{lgsNormal};
  TAlignment headerAlign_ = taLeftJustify, footerAlign_ = taLeftJustify;
};

// The stored form items were read from: the property's name, its bytes and what the items
// looked like then (see ComCtrlsItems.cpp).
struct TStoredItems {
  AnsiString Name;
  std::string Bytes, Shape;
};

// A row of a list view: its caption (the first column) and the texts of the other columns.
class TListItem {
 public:
  explicit TListItem(TListView* owner) : owner_(owner) {}
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c);
  classes::TStrings* SubItems() { return &subItems_; }
  const classes::TStrings* SubItems() const { return &subItems_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool v);
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  // The picture of the view's StateImages shown before the item's own (-1: none).
  int32_t StateIndex() const { return stateIndex_; }
  void SetStateIndex(int32_t v) { stateIndex_ = v; }
  void* Data() const { return data_; }
  void SetData(void* d) { data_ = d; }
  int Index() const;
  TListView* Owner() const { return owner_; }

 private:
  friend class TListView;
  friend class TListItems;
  // The caption and the texts of the other columns as shown: as the form file wrote them while
  // they are still those texts' Windows-1252 images.
  std::u16string ShownCaption() const;
  std::u16string ShownSubItem(int index) const;
  TListView* owner_;
  AnsiString caption_;
  classes::TStringList subItems_;
  std::u16string wideCaption_;                // as read, characters Windows-1252 lacks included
  std::vector<std::u16string> wideSubItems_;  // the same for the other columns
  bool selected_ = false;
  int32_t imageIndex_ = -1, stateIndex_ = -1;
  void* data_ = nullptr;
};

// The rows of a list view; between BeginUpdate and EndUpdate the view repaints once at the end.
// A form file stores them as binary data (`Items.Data`, or `Items.ItemData` with Unicode
// texts); rows read so are written back as the same bytes while they stay as read.
class TListItems : public classes::TPersistent {
  KW_CLASS(TListItems, classes::TPersistent)
  explicit TListItems(TListView* owner) : owner_(owner) {}
  static void Publish(classes::Published<TListItems>&) {}
  void DefineProperties(classes::TFiler& filer) override;
  void Assign(const classes::TPersistent* source) override;
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (<i>)".
  TListItem* Item(int index) const;
  TListItem* operator[](int index) const { return Item(index); }
  TListItem* Add();
  TListItem* Insert(int index);
  void Delete(int index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TListView;
  friend class TListItem;
  TListView* owner_;
  std::vector<std::unique_ptr<TListItem>> items_;
  int updates_ = 0;
  TStoredItems streamed_;
  std::string Shape() const;
};

using TLVChangeEvent = classes::TEvent<void(classes::TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVSelectItemEvent = classes::TEvent<void(classes::TObject* Sender, TListItem* Item, bool Selected)>;
// The state of an item being drawn, for custom drawing.
enum TCustomDrawStateFlag : uint8_t {
  cdsSelected,
  cdsGrayed,
  cdsDisabled,
  cdsChecked,
  cdsFocused,
  cdsDefault,
  cdsHot,
  cdsMarked,
  cdsIndeterminate,
  cdsShowKeyboardCues,
  cdsNearHot,
  cdsOtherSideHot,
  cdsDropHilited
};
using TCustomDrawState = classes::TSet<TCustomDrawStateFlag, uint16_t>;
enum TCustomDrawStage : uint8_t { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
using TLVCustomDrawItemEvent =
    classes::TEvent<void(classes::TObject* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
// An owner-data list view asks for the item it is about to show.
using TLVOwnerDataEvent = classes::TEvent<void(classes::TObject* Sender, TListItem* Item)>;

// A list of items shown as a report (a row per item under column titles, with a scroll bar
// when they do not fit), a list (columns of captions) or icons. A click or the arrow, page,
// Home and End keys move the focused item and select it (Ctrl+click adds to the selection
// with MultiSelect); OnSelectItem and OnChange tell of every change of selection.
class TListView : public TCustomControl {
  KW_CLASS(TListView, TCustomControl)
  explicit TListView(classes::TComponent* owner);
  ~TListView() override;

  TListItems* Items() const { return items_.get(); }
  void SetItems(TListItems* items) { items_->Assign(items); }
  classes::TCollection* Columns() const { return columns_.get(); }
  void SetColumns(classes::TCollection* c) { columns_->Assign(c); }
  TListColumn* Column(int index) const { return static_cast<TListColumn*>(columns_->Items(index)); }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle b);
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool v) { columnClick_ = v; }
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool v);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v) { multiSelect_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool v);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  // The pictures of the icon style, of the other styles, and of the items' states.
  TCustomImageList* LargeImages() const { return largeImages_.List(); }
  void SetLargeImages(TCustomImageList* l) { largeImages_.SetList(l); }
  TCustomImageList* SmallImages() const { return smallImages_.List(); }
  void SetSmallImages(TCustomImageList* l) { smallImages_.SetList(l); }
  TCustomImageList* StateImages() const { return stateImages_.List(); }
  void SetStateImages(TCustomImageList* l) { stateImages_.SetList(l); }
  void SetShowColumnHeaders(bool v);

  // The focused item's index (-1 for none); setting it selects that item alone.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  TListItem* Selected() const;
  int SelCount() const;
  // The first row shown (report and list styles).
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int index);
  // Rows that fit in the view (report style).
  int VisibleRowCount() const;
  // Scrolls the item into view.
  void MakeVisible(int index);
  // The item at a client point, or null; the area of an item.
  TListItem* GetItemAt(int x, int y) const;
  TRect ItemRect(int index) const;
  int RowHeight() const;
  int HeaderHeight() const;
  // The area inside the border and the column titles, without the scroll bar.
  TRect RowArea() const;

  const TLVChangeEvent& OnChange() const { return onChange_; }
  void SetOnChange(TLVChangeEvent e) { onChange_ = std::move(e); }
  const TLVSelectItemEvent& OnSelectItem() const { return onSelectItem_; }
  void SetOnSelectItem(TLVSelectItemEvent e) { onSelectItem_ = std::move(e); }
  // Kept as read: items are drawn by the view itself, not in groups, and come from Items (an
  // owner-data view's OnData is not asked), hot tracking does not follow the mouse.
  classes::TCollection* Groups() const { return groups_.get(); }
  void SetGroups(classes::TCollection* g) { groups_->Assign(g); }
  // Designers write Groups only when there are some.
  bool GroupsStored() const { return groups_->Count() > 0; }
  bool GroupView() const { return groupView_; }
  void SetGroupView(bool v) { groupView_ = v; }
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }
  bool OwnerData() const { return ownerData_; }
  void SetOwnerData(bool v) { ownerData_ = v; }
  const TLVOwnerDataEvent& OnData() const { return onData_; }
  void SetOnData(TLVOwnerDataEvent e) { onData_ = std::move(e); }
  const TLVCustomDrawItemEvent& OnCustomDrawItem() const { return onCustomDrawItem_; }
  void SetOnCustomDrawItem(TLVCustomDrawItemEvent e) { onCustomDrawItem_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TListView>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void FontChanged() override;

 private:
  friend class TListItem;
  friend class TListItems;
  void ItemsChanged();
  void ItemSelected(TListItem* item, bool selected);
  bool ScrollBarShown() const;
  TRect ScrollBarRect() const;
  // Icon and list layouts: the cell of an item.
  int CellsPerLine() const;
  // Focuses and selects one item (the user's move), scrolling it into view.
  void UserFocus(int index, bool extend);
  void PaintReport(TCanvas& c, const TRect& area);
  void PaintCells(TCanvas& c, const TRect& area);
  void PaintScrollBar(gdi::DC& dc);
  std::unique_ptr<TListItems> items_;
  std::unique_ptr<TControlItems> columns_;
  TViewStyle viewStyle_ = vsIcon;
  TBorderStyle borderStyle_ = bsSingle;
  bool columnClick_ = true, gridLines_ = false, hideSelection_ = true, multiSelect_ = false, readOnly_ = false;
  bool rowSelect_ = false, showColumnHeaders_ = true;
  int itemIndex_ = -1, topIndex_ = 0;
  mutable int rowHeight_ = 0;
  TLVChangeEvent onChange_;
  TLVSelectItemEvent onSelectItem_;
  std::unique_ptr<TControlItems> groups_;
  bool groupView_ = false, hotTrack_ = false, ownerData_ = false;
  TLVOwnerDataEvent onData_;
  TLVCustomDrawItemEvent onCustomDrawItem_;
  TImageListLink largeImages_{[this] { Invalidate(); }}, smallImages_{[this] { Invalidate(); }},
      stateImages_{[this] { Invalidate(); }};
};

// ---- tree view ---------------------------------------------------------------------------

class TTreeView;
class TTreeNodes;

// A node of a tree view: its text and children, expanded (its children shown) or not.
class TTreeNode {
 public:
  TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& t);
  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;
  bool HasChildren() const { return !children_.empty(); }
  // 0 for a top-level node.
  int Level() const;
  int Index() const;
  bool Expanded() const { return expanded_; }
  // Expanding a node without children changes nothing; the tree view's events are asked and
  // told as the user's expanding is.
  void SetExpanded(bool v);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  void SetSelected(bool v);
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  // The picture of the tree's StateImages shown before the node's own; as the system's tree
  // view has it, 0 (the list's first picture) and -1 show none.
  int32_t StateIndex() const { return stateIndex_; }
  void SetStateIndex(int32_t v) { stateIndex_ = v; }
  void* Data() const { return data_; }
  void SetData(void* d) { data_ = d; }
  // Whether every parent is expanded.
  bool IsVisible() const;

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNodes* owner_;
  TTreeNode* parent_;
  std::vector<std::unique_ptr<TTreeNode>> children_;
  AnsiString text_;
  std::u16string wideText_;  // as read, characters Windows-1252 lacks included
  // The text as shown: as the form file wrote it while text_ is still its Windows-1252 image.
  std::u16string ShownText() const;
  bool expanded_ = false;
  int32_t imageIndex_ = -1, stateIndex_ = -1;
  void* data_ = nullptr;
};

// The nodes of a tree view. A form file stores them as binary data (`Items.Data`, or
// `Items.NodeData` with Unicode texts); nodes read so are written back as the same bytes while
// they stay as read.
class TTreeNodes : public classes::TPersistent {
  KW_CLASS(TTreeNodes, classes::TPersistent)
  explicit TTreeNodes(TTreeView* owner) : owner_(owner) {}
  static void Publish(classes::Published<TTreeNodes>&) {}
  void DefineProperties(classes::TFiler& filer) override;
  void Assign(const classes::TPersistent* source) override;
  // Every node, depth first.
  int Count() const;
  TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front().get(); }
  int RootCount() const { return static_cast<int>(roots_.size()); }
  TTreeNode* Root(int index) const;
  // A node after the last sibling of `sibling` (at the top level for null).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
  // A node after the last child of `parent` (at the top level for null).
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
  void Delete(TTreeNode* node);
  void Clear();
  void BeginUpdate() { ++updates_; }
  void EndUpdate();
  TTreeView* Owner() const { return owner_; }

 private:
  friend class TTreeNode;
  friend class TTreeView;
  TTreeView* owner_;
  std::vector<std::unique_ptr<TTreeNode>> roots_;
  int updates_ = 0;
  TStoredItems streamed_;
  std::string Shape() const;
};

using TTVChangedEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVCustomDrawItemEvent =
    classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)>;
using TTVAdvancedCustomDrawItemEvent =
    classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage,
                         bool& PaintImages, bool& DefaultDraw)>;
using TTVEditingEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = classes::TEvent<void(classes::TObject* Sender, TTreeNode* Node, AnsiString& S)>;
enum TMultiSelectStyles : uint8_t { msControlSelect, msShiftSelect, msVisibleOnly, msSiblingOnly };
KW_ENUM_TYPE(TMultiSelectStyles, "msControlSelect", "msShiftSelect", "msVisibleOnly", "msSiblingOnly")
using TMultiSelectStyle = classes::TSet<TMultiSelectStyles, uint8_t>;
KW_SET_TYPE(TMultiSelectStyle, TMultiSelectStyles)

// Nodes in an outline: a click selects, a click on a node's button or a double click expands
// or collapses it; Up/Down, Home/End and PageUp/PageDown move the selection, Right expands (or
// goes to the first child), Left collapses (or goes to the parent), + and - expand and
// collapse. OnChanging may refuse a new selection, OnChange tells of it.
class TTreeView : public TCustomControl {
  KW_CLASS(TTreeView, TCustomControl)
  explicit TTreeView(classes::TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* Items() const { return items_.get(); }
  void SetItems(TTreeNodes* items) { items_->Assign(items); }
  TTreeNode* Selected() const { return selected_; }
  // Selects from code: no events.
  void SetSelected(TTreeNode* node);
  TTreeNode* TopItem() const;
  bool AutoExpand() const { return autoExpand_; }
  void SetAutoExpand(bool v) { autoExpand_ = v; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle b);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v) { hotTrack_ = v; }
  // The pictures of the nodes (by their ImageIndex) and of their states.
  TCustomImageList* Images() const { return images_.List(); }
  void SetImages(TCustomImageList* l) { images_.SetList(l); }
  TCustomImageList* StateImages() const { return stateImages_.List(); }
  void SetStateImages(TCustomImageList* l) { stateImages_.SetList(l); }
  int32_t Indent() const { return indent_; }
  void SetIndent(int32_t v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool RightClickSelect() const { return rightClickSelect_; }
  void SetRightClickSelect(bool v) { rightClickSelect_ = v; }
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool v);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool v);
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool v);
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool v);
  bool ToolTips() const { return toolTips_; }
  void SetToolTips(bool v) { toolTips_ = v; }
  int32_t ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(int32_t v) { changeDelay_ = v; }
  void FullExpand();
  void FullCollapse();
  // The node on the row at a client point, or null; the area of a node's row.
  TTreeNode* GetNodeAt(int x, int y) const;
  TRect RowRect(const TTreeNode* node) const;
  int RowHeight() const;

  const TTVChangedEvent& OnChange() const { return onChange_; }
  void SetOnChange(TTVChangedEvent e) { onChange_ = std::move(e); }
  const TTVChangingEvent& OnChanging() const { return onChanging_; }
  void SetOnChanging(TTVChangingEvent e) { onChanging_ = std::move(e); }
  const TTVExpandingEvent& OnExpanding() const { return onExpanding_; }
  void SetOnExpanding(TTVExpandingEvent e) { onExpanding_ = std::move(e); }
  const TTVChangedEvent& OnExpanded() const { return onExpanded_; }
  void SetOnExpanded(TTVChangedEvent e) { onExpanded_ = std::move(e); }
  const TTVCollapsingEvent& OnCollapsing() const { return onCollapsing_; }
  void SetOnCollapsing(TTVCollapsingEvent e) { onCollapsing_ = std::move(e); }
  const TTVChangedEvent& OnCollapsed() const { return onCollapsed_; }
  void SetOnCollapsed(TTVChangedEvent e) { onCollapsed_ = std::move(e); }
  // Kept as read: one node is selected at a time, nodes are drawn by the view itself and their
  // pictures are their ImageIndex and SelectedIndex (no custom drawing, no GetImageIndex, no
  // editing of captions).
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v) { multiSelect_ = v; }
  TMultiSelectStyle MultiSelectStyle() const { return multiSelectStyle_; }
  void SetMultiSelectStyle(TMultiSelectStyle s) { multiSelectStyle_ = s; }
  const TTVCustomDrawItemEvent& OnCustomDrawItem() const { return onCustomDrawItem_; }
  void SetOnCustomDrawItem(TTVCustomDrawItemEvent e) { onCustomDrawItem_ = std::move(e); }
  const TTVAdvancedCustomDrawItemEvent& OnAdvancedCustomDrawItem() const { return onAdvancedCustomDrawItem_; }
  void SetOnAdvancedCustomDrawItem(TTVAdvancedCustomDrawItemEvent e) { onAdvancedCustomDrawItem_ = std::move(e); }
  const TTVChangedEvent& OnGetImageIndex() const { return onGetImageIndex_; }
  void SetOnGetImageIndex(TTVChangedEvent e) { onGetImageIndex_ = std::move(e); }
  const TTVChangedEvent& OnGetSelectedIndex() const { return onGetSelectedIndex_; }
  void SetOnGetSelectedIndex(TTVChangedEvent e) { onGetSelectedIndex_ = std::move(e); }
  const TTVEditingEvent& OnEditing() const { return onEditing_; }
  void SetOnEditing(TTVEditingEvent e) { onEditing_ = std::move(e); }
  const TTVEditedEvent& OnEdited() const { return onEdited_; }
  void SetOnEdited(TTVEditedEvent e) { onEdited_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TTreeView>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  void FontChanged() override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  // The rows shown: every node whose parents are all expanded, in order.
  const std::vector<TTreeNode*>& Rows() const;
  void NodesChanged();
  void NodeRemoved(TTreeNode* node);
  bool ChangeExpanded(TTreeNode* node, bool expand);
  // A user's choice of node: OnChanging, the selection, scrolled into view, OnChange.
  void UserSelect(TTreeNode* node);
  void MakeVisible(const TTreeNode* node);
  int VisibleRowCount() const;
  TRect ButtonRect(const TTreeNode* node) const;
  int RowOf(const TTreeNode* node) const;
  std::unique_ptr<TTreeNodes> items_;
  TTreeNode* selected_ = nullptr;
  mutable std::vector<TTreeNode*> rows_;
  mutable bool rowsValid_ = false;
  mutable int rowHeight_ = 0;
  int topRow_ = 0;
  bool autoExpand_ = false, hideSelection_ = true, hotTrack_ = false, readOnly_ = false, rightClickSelect_ = false;
  bool rowSelect_ = false, showButtons_ = true, showLines_ = true, showRoot_ = true, toolTips_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  int32_t indent_ = 19, changeDelay_ = 0;
  bool indentRead_ = false;  // a form file gave Indent: written back even at its default
  bool IndentStored() const { return indent_ != 19 || indentRead_; }
  TTVChangedEvent onChange_, onExpanded_, onCollapsed_;
  TTVChangingEvent onChanging_;
  TTVExpandingEvent onExpanding_;
  TTVCollapsingEvent onCollapsing_;
  bool multiSelect_ = false;
  TMultiSelectStyle multiSelectStyle_{msControlSelect};
  TTVCustomDrawItemEvent onCustomDrawItem_;
  TTVAdvancedCustomDrawItemEvent onAdvancedCustomDrawItem_;
  TTVChangedEvent onGetImageIndex_, onGetSelectedIndex_;
  TTVEditingEvent onEditing_;
  TTVEditedEvent onEdited_;
  TImageListLink images_{[this] { Invalidate(); }}, stateImages_{[this] { Invalidate(); }};
};

// ---- hot key -----------------------------------------------------------------------------

enum THKModifier : uint8_t { hkShift, hkCtrl, hkAlt, hkExt };
KW_ENUM_TYPE(THKModifier, "hkShift", "hkCtrl", "hkAlt", "hkExt")
using THKModifiers = classes::TSet<THKModifier, uint8_t>;
KW_SET_TYPE(THKModifiers, THKModifier)
enum THKInvalidKey : uint8_t { hcNone, hcShift, hcCtrl, hcAlt, hcShiftCtrl, hcShiftAlt, hcCtrlAlt, hcShiftCtrlAlt };
KW_ENUM_TYPE(THKInvalidKey, "hcNone", "hcShift", "hcCtrl", "hcAlt", "hcShiftCtrl", "hcShiftAlt", "hcCtrlAlt",
             "hcShiftCtrlAlt")
using THKInvalidKeys = classes::TSet<THKInvalidKey, uint8_t>;
KW_SET_TYPE(THKInvalidKeys, THKInvalidKey)

// A field that takes a key combination as the user presses it: HotKey is the key in its low
// byte and 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt (0 for none; Backspace clears it). A
// combination named in InvalidKeys gets Modifiers instead of the ones held.
class THotKey : public TCustomControl {
  KW_CLASS(THotKey, TCustomControl)
  explicit THotKey(classes::TComponent* owner);

  uint16_t HotKey() const { return hotKey_; }
  void SetHotKey(uint16_t key);
  // The same as a form file stores it (values outside 0..65535 are cut to their low 16 bits).
  int32_t HotKeyValue() const { return hotKey_; }
  void SetHotKeyValue(int32_t v) { SetHotKey(static_cast<uint16_t>(v)); }
  THKInvalidKeys InvalidKeys() const { return invalidKeys_; }
  void SetInvalidKeys(THKInvalidKeys keys) { invalidKeys_ = keys; }
  THKModifiers Modifiers() const { return modifiers_; }
  void SetModifiers(THKModifiers m) { modifiers_ = m; }
  // The combination as the field shows it ("Ctrl + Shift + F5", "None").
  AnsiString HotKeyText() const;
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<THotKey>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void KeyPressed(unsigned vk);
  uint16_t hotKey_ = 0x8041;  // Alt+A
  THKInvalidKeys invalidKeys_{hcNone, hcShift};
  THKModifiers modifiers_{hkAlt};
  classes::TNotifyEvent onChange_;
};

// ---- tool bar ----------------------------------------------------------------------------

enum TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
KW_ENUM_TYPE(TToolButtonStyle, "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider")
enum TEdgeBorder : uint8_t { ebLeft, ebTop, ebRight, ebBottom };
KW_ENUM_TYPE(TEdgeBorder, "ebLeft", "ebTop", "ebRight", "ebBottom")
using TEdgeBorders = classes::TSet<TEdgeBorder, uint8_t>;
KW_SET_TYPE(TEdgeBorders, TEdgeBorder)
enum TEdgeStyle : uint8_t { esNone, esRaised, esLowered };
KW_ENUM_TYPE(TEdgeStyle, "esNone", "esRaised", "esLowered")

class TToolBar;

// A button of a tool bar: clicked (OnClick), or with tbsCheck kept down until clicked again
// (one of a Grouped run at a time); separators and dividers only make room.
class TToolButton : public TGraphicControl {
  KW_CLASS(TToolButton, TGraphicControl)
  explicit TToolButton(classes::TComponent* owner);

  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle s);
  bool Down() const { return down_; }
  void SetDown(bool v);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool v) { grouped_ = v; }
  bool Indeterminate() const { return indeterminate_; }
  void SetIndeterminate(bool v);
  bool Marked() const { return marked_; }
  void SetMarked(bool v);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v) { wrap_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  TToolBar* ToolBar() const;

  void Click() override;
  void SetParent(TWinControl* parent) override;
  static void Publish(classes::Published<TToolButton>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // A button's size is the tool bar's; a separator's width is its own.
  bool IsSizeStored() const override { return style_ == tbsSeparator || style_ == tbsDivider; }

 private:
  TToolButtonStyle style_ = tbsButton;
  bool down_ = false, allowAllUp_ = false, grouped_ = false, indeterminate_ = false, marked_ = false;
  bool wrap_ = false, autoSize_ = false, pressed_ = false;
  int32_t imageIndex_ = -1;
};

// A row of tool buttons along the top of a form, ButtonWidth by ButtonHeight each, placed
// left to right in their order.
class TToolBar : public TCustomControl {
  KW_CLASS(TToolBar, TCustomControl)
  explicit TToolBar(classes::TComponent* owner);

  int32_t ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int32_t v);
  int32_t ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int32_t v);
  TEdgeBorders EdgeBorders() const { return edgeBorders_; }
  void SetEdgeBorders(TEdgeBorders e);
  TEdgeStyle EdgeInner() const { return edgeInner_; }
  void SetEdgeInner(TEdgeStyle e);
  TEdgeStyle EdgeOuter() const { return edgeOuter_; }
  void SetEdgeOuter(TEdgeStyle e);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  int32_t Indent() const { return indent_; }
  void SetIndent(int32_t v);
  bool List() const { return list_; }
  void SetList(bool v) { list_ = v; }
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { transparent_ = v; }
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool v) { wrapable_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  // The buttons' pictures, by their ImageIndex.
  TCustomImageList* Images() const { return images_.List(); }
  void SetImages(TCustomImageList* l) { images_.SetList(l); }
  int ButtonCount() const;
  TToolButton* Buttons(int index) const;
  // Places the buttons left to right from Indent.
  void ArrangeButtons();

  static void Publish(classes::Published<TToolBar>& p);

 protected:
  void Paint() override;
  void Loaded() override;

 private:
  int32_t buttonWidth_ = 23, buttonHeight_ = 22, indent_ = 0;
  TEdgeBorders edgeBorders_{ebTop};
  TEdgeStyle edgeInner_ = esRaised, edgeOuter_ = esLowered;
  bool flat_ = false, list_ = false, showCaptions_ = false, transparent_ = false, wrapable_ = true, autoSize_ = false;
  void ImagesChanged();
  TImageListLink images_{[this] { ImagesChanged(); }};
};

// A button face with an arrow, as up-down and spin buttons draw theirs: raised, or sunken and
// the arrow a pixel down and right while pressed.
enum class TArrowDirection : uint8_t { Up, Down, Left, Right };
void DrawArrowButton(gdi::DC& dc, const TRect& r, TArrowDirection direction, bool pressed, bool enabled);

// The unit's design-time registration: puts the common controls on the palette page "Win32"
// (a designer calls it as it calls a package's Register). Form files can name the classes
// without it: they are registered for reading when the library loads. Harmless to repeat.
void RegisterComCtrls();

// ---- dates: the month calendar and the date and time picker ------------------------------
// (ComCtrlsDates.cpp.) Dates are the run time's TDateTime values: days since 1899-12-30 with
// the time of day as the fraction, stored in form files as written.

enum TCalDayOfWeek : uint8_t {
  dowMonday,
  dowTuesday,
  dowWednesday,
  dowThursday,
  dowFriday,
  dowSaturday,
  dowSunday,
  dowLocaleDefault
};
KW_ENUM_TYPE(TCalDayOfWeek, "dowMonday", "dowTuesday", "dowWednesday", "dowThursday", "dowFriday", "dowSaturday",
             "dowSunday", "dowLocaleDefault")

// Asks which days of a month to show in bold (kept for form files; not asked here).
using TOnGetMonthInfoEvent = classes::TEvent<void(classes::TObject* Sender, uint32_t Month, uint32_t& MonthBoldInfo)>;
using TOnGetMonthBoldInfoEvent =
    classes::TEvent<void(classes::TObject* Sender, uint32_t Month, uint32_t Year, uint32_t& MonthBoldInfo)>;

// A month as a grid of days under a header with the month's name and buttons to the months
// before and after. The arrow keys move the date by a day or a week, Page Up and Page Down by
// a month, Home and End to the month's first and last day; with MultiSelect, Shift with them
// (or a drag) extends the range Date..EndDate. A click on a day of a neighbouring month goes
// there. Dates outside MinDate..MaxDate (0: no limit) cannot be chosen.
class TMonthCalendar : public TCustomControl {
  KW_CLASS(TMonthCalendar, TCustomControl)
  explicit TMonthCalendar(classes::TComponent* owner);

  // The date chosen (the first of a range), as set: a time of day in it is kept.
  rtl::TDateTime Date() const { return date_; }
  void SetDate(rtl::TDateTime v);
  // The last day of the chosen range (with MultiSelect; else the same day as Date).
  rtl::TDateTime EndDate() const { return multiSelect_ ? endDate_ : date_; }
  void SetEndDate(rtl::TDateTime v);
  rtl::TDateTime MinDate() const { return minDate_; }
  void SetMinDate(rtl::TDateTime v);
  rtl::TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(rtl::TDateTime v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  int32_t MaxSelectRange() const { return maxSelectRange_; }
  void SetMaxSelectRange(int32_t v) { maxSelectRange_ = v; }
  bool WeekNumbers() const { return weekNumbers_; }
  void SetWeekNumbers(bool v);
  TCalDayOfWeek FirstDayOfWeek() const { return firstDayOfWeek_; }
  void SetFirstDayOfWeek(TCalDayOfWeek v);
  bool ShowToday() const { return showToday_; }
  void SetShowToday(bool v);
  bool ShowTodayCircle() const { return showTodayCircle_; }
  void SetShowTodayCircle(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  // The month shown (its first day).
  rtl::TDateTime DisplayedMonth() const { return shown_; }
  // The day under a client point, or 0 when there is none.
  rtl::TDateTime DayAt(int x, int y) const;
  // The cell of a day of the month shown (or of the days around it that the grid shows).
  TRect DayRect(rtl::TDateTime day) const;
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  const TOnGetMonthInfoEvent& OnGetMonthInfo() const { return onGetMonthInfo_; }
  void SetOnGetMonthInfo(TOnGetMonthInfoEvent e) { onGetMonthInfo_ = std::move(e); }
  const TOnGetMonthBoldInfoEvent& OnGetMonthBoldInfo() const { return onGetMonthBoldInfo_; }
  void SetOnGetMonthBoldInfo(TOnGetMonthBoldInfoEvent e) { onGetMonthBoldInfo_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TMonthCalendar>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  friend class TDateTimePicker;
  struct Layout;
  Layout Measure() const;
  int FirstWeekday() const;  // 0 = Monday … 6 = Sunday
  rtl::TDateTime GridStart() const;
  rtl::TDateTime Limit(rtl::TDateTime day) const;
  // A move by the user: the date (or, extending, the range's end) to `day`, shown, OnChange.
  void UserMove(rtl::TDateTime day, bool extend);
  void ShowMonthOf(rtl::TDateTime day);
  void ShiftMonths(int months);
  void ShowText();
  bool EndDateStored() const { return multiSelect_; }
  bool MinDateStored() const { return minDate_ != 0; }
  bool MaxDateStored() const { return maxDate_ != 0; }
  rtl::TDateTime date_, endDate_, shown_;
  rtl::TDateTime minDate_ = 0, maxDate_ = 0;
  rtl::TDateTime anchor_ = 0;  // where a range being extended started
  int32_t maxSelectRange_ = 31;
  TCalDayOfWeek firstDayOfWeek_ = dowLocaleDefault;
  bool multiSelect_ = false, weekNumbers_ = false, showToday_ = true, showTodayCircle_ = true, autoSize_ = false;
  bool dragging_ = false;
  classes::TNotifyEvent onChange_;
  TOnGetMonthInfoEvent onGetMonthInfo_;
  TOnGetMonthBoldInfoEvent onGetMonthBoldInfo_;
};

enum TDateTimeKind : uint8_t { dtkDate, dtkTime };
KW_ENUM_TYPE(TDateTimeKind, "dtkDate", "dtkTime")
enum TDTDateFormat : uint8_t { dfShort, dfLong };
KW_ENUM_TYPE(TDTDateFormat, "dfShort", "dfLong")
enum TDTDateMode : uint8_t { dmComboBox, dmUpDown };
KW_ENUM_TYPE(TDTDateMode, "dmComboBox", "dmUpDown")
enum TDTCalAlignment : uint8_t { dtaLeft, dtaRight };
KW_ENUM_TYPE(TDTCalAlignment, "dtaLeft", "dtaRight")

// The text typed into a picker with ParseInput (kept for form files; not asked here).
using TDTParseInputEvent = classes::TEvent<void(classes::TObject* Sender, const AnsiString& UserString,
                                                rtl::TDateTime& DateAndTime, bool& AllowChange)>;

// A date or a time edited field by field: Left and Right (or a click) choose a field, Up and
// Down change it, digits type it; Kind dtkDate shows Date in the short or long date format
// (or Format), dtkTime the time in the long time format. A date picker in dmComboBox mode
// drops a month calendar down from its button (or F4, Alt+Down); dtkTime and dmUpDown have
// up-down buttons instead. With ShowCheckbox, a box at the left (or Space) sets Checked.
class TDateTimePicker : public TCustomControl {
  KW_CLASS(TDateTimePicker, TCustomControl)
  explicit TDateTimePicker(classes::TComponent* owner);
  using TCustomControl::Assign;  // the persistent one, beside the private Assign of a value

  rtl::TDateTime DateTime() const { return dateTime_; }
  void SetDateTime(rtl::TDateTime v);
  // The day and the time of day; setting one keeps the other. Each answers the whole value
  // instead where it was last given one (as older form files store both).
  rtl::TDateTime Date() const { return wholeDate_ ? dateTime_ : day_; }
  void SetDate(rtl::TDateTime v);
  rtl::TDateTime Time() const { return wholeTime_ ? dateTime_ : timeOfDay_; }
  void SetTime(rtl::TDateTime v);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind k);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat f);
  TDTDateMode DateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode m);
  TDTCalAlignment CalAlignment() const { return calAlignment_; }
  void SetCalAlignment(TDTCalAlignment a) { calAlignment_ = a; }
  // A pattern of the run time's date and time letters; empty: the one Kind and DateFormat give.
  const AnsiString& Format() const { return format_; }
  void SetFormat(const AnsiString& f);
  bool ShowCheckbox() const { return showCheckbox_; }
  void SetShowCheckbox(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  rtl::TDateTime MinDate() const { return minDate_; }
  void SetMinDate(rtl::TDateTime v);
  rtl::TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(rtl::TDateTime v);
  bool ParseInput() const { return parseInput_; }
  void SetParseInput(bool v) { parseInput_ = v; }
  // The pattern in use and the text shown.
  AnsiString EffectiveFormat() const;
  AnsiString DisplayText() const;
  // The field under the caret (0-based among the editable fields).
  int Field() const { return field_; }
  bool DroppedDown() const { return droppedDown_; }
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  const classes::TNotifyEvent& OnDropDown() const { return onDropDown_; }
  void SetOnDropDown(classes::TNotifyEvent e) { onDropDown_ = std::move(e); }
  const classes::TNotifyEvent& OnCloseUp() const { return onCloseUp_; }
  void SetOnCloseUp(classes::TNotifyEvent e) { onCloseUp_ = std::move(e); }
  const TDTParseInputEvent& OnUserInput() const { return onUserInput_; }
  void SetOnUserInput(TDTParseInputEvent e) { onUserInput_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TDateTimePicker>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // Drops the calendar down (modal until a day is chosen or Escape); the date picker only.
  virtual void DropDown();

 private:
  struct Segment {
    AnsiString Token;  // a pattern letter run ("dd", "MMMM", "tt"), or literal text
    bool Pattern;      // a letter run, shown formatted
    bool Field;        // an editable part
    TRect Rect;        // where it was drawn
    AnsiString Text(rtl::TDateTime v) const;
  };
  std::vector<Segment> Segments() const;
  std::vector<Segment> Placed() const;  // with their rectangles
  int FieldCount() const;
  const Segment* FieldSegment(const std::vector<Segment>& segments, int field) const;
  // Changes the field by `delta` steps (wrapping inside its range), or sets it to `value`.
  void StepField(int delta);
  void TypeDigit(int digit);
  void UserChange(rtl::TDateTime v);
  void ShowText();
  void AssignValue(rtl::TDateTime v);  // the whole value, and its day and time of day from it
  rtl::TDateTime Limit(rtl::TDateTime v) const;
  TRect ButtonRect() const;
  int TextLeft() const;
  bool UpDownButtons() const { return kind_ == dtkTime || dateMode_ == dmUpDown; }
  bool MinDateStored() const { return minDate_ != 0; }
  bool MaxDateStored() const { return maxDate_ != 0; }
  bool FormatStored() const { return !format_.empty(); }
  rtl::TDateTime dateTime_ = 0, day_ = 0, timeOfDay_ = 0;
  bool wholeDate_ = false, wholeTime_ = false;
  rtl::TDateTime minDate_ = 0, maxDate_ = 0;
  TDateTimeKind kind_ = dtkDate;
  TDTDateFormat dateFormat_ = dfShort;
  TDTDateMode dateMode_ = dmComboBox;
  TDTCalAlignment calAlignment_ = dtaLeft;
  AnsiString format_;
  bool showCheckbox_ = false, checked_ = true, parseInput_ = false, droppedDown_ = false;
  int field_ = 0;
  int typed_ = 0, typedDigits_ = 0;  // digits typed into the field so far
  classes::TNotifyEvent onChange_, onDropDown_, onCloseUp_;
  TDTParseInputEvent onUserInput_;
};

// The dates' design-time registration: both controls on the palette page "Win32".
void RegisterComCtrlsDates();

// ---- TRichEdit ---------------------------------------------------------------------------------

// The plain text of a rich text document ("{\rtf1 …}"): its paragraphs as lines separated by
// CR LF (the last paragraph mark ends the text), tables of fonts, colours and styles, pictures
// and ignorable groups left out, escaped and Unicode characters as the single-byte text shows
// them. Malformed input gives what could be read; it never fails.
AnsiString RtfToPlainText(const AnsiString& rtf);
// A rich text document of plain lines in one font (its name and size in points), as rich edit
// controls write theirs.
std::vector<AnsiString> PlainTextToRtf(const classes::TStrings& lines, const AnsiString& fontName, int fontSize);

class TRichEdit;

// The character formatting of a rich edit: here the control's font for the whole text (the
// control does not format parts of it).
class TTextAttributes : public classes::TPersistent {
  KW_CLASS(TTextAttributes, classes::TPersistent)
  explicit TTextAttributes(TRichEdit* owner = nullptr) : owner_(owner) {}
  AnsiString Name() const;
  void SetName(const AnsiString& name);
  int32_t Size() const;
  void SetSize(int32_t size);
  TColor Color() const;
  void SetColor(TColor color);
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);

 private:
  TRichEdit* owner_;
};

// A multi-line editor whose form file holds its lines as a rich text document (Lines.Strings
// holding "{\rtf1 …}"): reading shows the document's plain text, and writing gives the document
// back as it was read unless the text changed since (then a new document of the text). With
// PlainText the lines are stored as they are.
class TRichEdit : public TMemo {
  KW_CLASS(TRichEdit, TMemo)
  explicit TRichEdit(classes::TComponent* owner);
  ~TRichEdit() override;

  bool PlainText() const { return plainText_; }
  void SetPlainText(bool v) { plainText_ = v; }
  // The zoom in percent: kept as read, the text is drawn at its own size.
  int32_t Zoom() const { return zoom_; }
  void SetZoom(int32_t z) {
    zoom_ = z;
    if (ComponentState().Contains(classes::csLoading)) zoomRead_ = true;
  }
  bool HideScrollBars() const { return hideScrollBars_; }
  void SetHideScrollBars(bool v) { hideScrollBars_ = v; }
  TTextAttributes* DefAttributes() const { return defAttributes_.get(); }
  void SetDefAttributes(TTextAttributes* a) { defAttributes_->Assign(a); }
  TTextAttributes* SelAttributes() const { return selAttributes_.get(); }
  void SetSelAttributes(TTextAttributes* a) { selAttributes_->Assign(a); }
  const classes::TNotifyEvent& OnSelectionChange() const { return onSelectionChange_; }
  void SetOnSelectionChange(classes::TNotifyEvent e) { onSelectionChange_ = std::move(e); }
  static void Publish(classes::Published<TRichEdit>& p);

 protected:
  void Loaded() override;

 private:
  // What the form file holds as Lines: while reading, the list the stored strings go to;
  // while writing, the lines read (text unchanged), the plain lines, or a new document.
  classes::TStrings* StoredLines() const;
  void SetStoredLines(classes::TStrings* lines);
  // Shows what was stored: a document's plain text (keeping the document), or the lines.
  void TakeStoredLines();
  std::unique_ptr<classes::TStringList> stored_;
  std::vector<AnsiString> documentRead_;  // the document as read, line by line
  AnsiString textRead_;                   // its plain text then
  bool plainText_ = false, hideScrollBars_ = true;
  int32_t zoom_ = 100;
  bool zoomRead_ = false;  // a form file gave Zoom: written back even at its default
  bool ZoomStored() const { return zoom_ != 100 || zoomRead_; }
  std::unique_ptr<TTextAttributes> defAttributes_, selAttributes_;
  classes::TNotifyEvent onSelectionChange_;
};

}  // namespace vcl
