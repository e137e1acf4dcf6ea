// Standard controls over the system's own window classes: TButton (a push button with Default,
// Cancel and ModalResult), TCheckBox, TRadioButton, TEdit, TListBox, the windowless TLabel, and
// TGroupBox, a captioned frame that holds controls.
//
// A button's click, however it comes (mouse, Space, Enter on the default button, Escape on the
// cancel button, its accelerator, or BM_CLICK), reaches the control as the reflected
// BN_CLICKED and goes through Click. The dialog keys ask each button WM_GETDLGCODE; a TButton
// answers from its Default and Cancel properties, so an owner-drawn descendant is found too.
#pragma once

#include "classes/Strings.h"
#include "vcl/Controls.h"

namespace vcl {

// Modal results.
using TModalResult = int32_t;
enum : TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10
};

// A control on a system button: clicks arrive as the reflected BN_CLICKED.
class TButtonControl : public TWinControl {
  KW_CLASS(TButtonControl, TWinControl)
  explicit TButtonControl(classes::TComponent* owner);

 protected:
  // While set, state changes made by code do not count as clicks.
  bool ClicksDisabled() const { return clicksDisabled_; }
  void SetClicksDisabled(bool v) { clicksDisabled_ = v; }
  bool PaintsItself() const override { return false; }

 private:
  bool clicksDisabled_ = false;
};

class TButton : public TButtonControl {
  KW_CLASS(TButton, TButtonControl)
  explicit TButton(classes::TComponent* owner);

  // The default button: Enter clicks it wherever the focus is on its form (unless the focus is
  // on another button).
  bool Default() const { return default_; }
  void SetDefault(bool v);
  // The cancel button: Escape clicks it.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // Handed to the form by Click: a non-zero result closes a modal form.
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  // Sets the form's ModalResult, then runs OnClick.
  void Click() override;

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TButton>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // Shows whether the button is the one Enter clicks now (the push-button styles).
  virtual void SetButtonStyle(bool isDefault);
  // Default, Cancel and ModalResult are stored unless a kind of button says them.
  virtual bool IsCustom() const { return true; }
  bool IsDefaultStored() const { return IsCustom(); }

 private:
  bool default_ = false, cancel_ = false;
  bool active_ = false;  // shows as the default button now
  TModalResult modalResult_ = mrNone;
};

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };
KW_ENUM_TYPE(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")

class TCheckBox : public TButtonControl {
  KW_CLASS(TCheckBox, TButtonControl)
  explicit TCheckBox(classes::TComponent* owner);

  // Changing the state, by the user or by code, runs Click (hence OnClick); setting the state
  // the box already has does nothing.
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool v) { allowGrayed_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TCheckBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // The user clicked: the next state (unchecked → checked → grayed when allowed).
  virtual void Toggle();
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  bool IsCheckedStored() const;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
KW_ENUM_TYPE(TEditCharCase, "ecNormal", "ecUpperCase", "ecLowerCase")

class TEdit : public TWinControl {
  KW_CLASS(TEdit, TWinControl)
  explicit TEdit(classes::TComponent* owner);

  // The longest text the user may type (0: the system's limit).
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t v);
  // The character shown for each one typed ('\0': the text itself).
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase c) { charCase_ = c; }
  // Whether only digits may be typed (other typed characters are refused; pasted text is not
  // checked).
  bool NumbersOnly() const { return numbersOnly_; }
  void SetNumbersOnly(bool v) { numbersOnly_ = v; }
  void SelectAll();
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TEdit>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool PaintsItself() const override { return false; }
  bool DoKeyPress(unsigned char& key) override;
  virtual void Change();

 private:
  // The published form of PasswordChar: a one-character string, empty for none.
  AnsiString PasswordCharText() const { return passwordChar_ ? AnsiString(1, passwordChar_) : AnsiString(); }
  void SetPasswordCharText(const AnsiString& s) { SetPasswordChar(s.empty() ? '\0' : s[0]); }
  bool PasswordCharStored() const { return passwordChar_ != '\0'; }
  // The published Text: newer designers write an empty one as Text = '', older ones leave it
  // out; an empty text read from a file is written back the way the file had it.
  void SetStoredText(const AnsiString& s);
  bool EmptyTextStored() const { return emptyTextRead_; }
  int32_t maxLength_ = 0;
  char passwordChar_ = '\0';
  bool readOnly_ = false, autoSelect_ = true, numbersOnly_ = false, emptyTextRead_ = false;
  TBorderStyle borderStyle_ = bsSingle;
  TEditCharCase charCase_ = ecNormal;
  classes::TNotifyEvent onChange_;
};

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
KW_ENUM_TYPE(TTextLayout, "tlTop", "tlCenter", "tlBottom")

// A text on its parent: Alignment within its width, Layout within its height, sized to its
// text while AutoSize (and not aligned to fill), the parent's face showing through when
// Transparent.
class TLabel : public TGraphicControl {
  KW_CLASS(TLabel, TGraphicControl)
  explicit TLabel(classes::TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);
  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  // Its accelerator (CM_DIALOGCHAR) focuses FocusControl.
  void Dispatch(TMessage& message) override;

  static void Publish(classes::Published<TLabel>& p);

 protected:
  void Paint() override;
  void TextChanged() override;
  void FontChanged() override;
  void Loaded() override;
  // The DrawText flags the label draws with.
  unsigned TextFlags() const;
  // Sizes the label to its text (AutoSize, not while loading a form).
  void AdjustBounds();

 private:
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool autoSize_ = true, transparent_ = false, wordWrap_ = false, showAccelChar_ = true;
  TWinControl* focusControl_ = nullptr;
};

// A radio button: checking one (by the user, by the arrow keys or from code) unchecks the other
// radio buttons of the same parent, and only the checked one is a tab stop, so Tab enters a
// group at its choice and the arrow keys move the choice within it.
class TRadioButton : public TButtonControl {
  KW_CLASS(TRadioButton, TButtonControl)
  explicit TRadioButton(classes::TComponent* owner);

  // Checking runs Click (hence OnClick); unchecking does not.
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TRadioButton>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;

 private:
  // The radio buttons of the parent in tab order (this one among them).
  std::vector<TRadioButton*> Group() const;
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
KW_ENUM_TYPE(TListBoxStyle, "lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw")

enum TOwnerDrawStateFlag : uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
KW_ENUM_TYPE(TOwnerDrawStateFlag, "odSelected", "odGrayed", "odDisabled", "odChecked", "odFocused", "odDefault")
using TOwnerDrawState = classes::TSet<TOwnerDrawStateFlag, uint8_t>;
KW_SET_TYPE(TOwnerDrawState, TOwnerDrawStateFlag)
// Draws an item of an owner-drawn list on the control's Canvas, inside Rect.
using TDrawItemEvent = classes::TEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

// A list of strings over the system list box. Items is the list itself; ItemIndex the selected
// item (the caret item while MultiSelect), -1 for none; Selected the items chosen in a
// multi-selection list (ExtendedSelect: Shift and Ctrl as in a file list; otherwise every click
// toggles). A change of the selection by the user runs OnClick; a double click OnDblClick.
class TListBox : public TWinControl {
  KW_CLASS(TListBox, TWinControl)
  explicit TListBox(classes::TComponent* owner);
  ~TListBox() override;

  classes::TStrings* Items() const { return items_.get(); }
  void SetItems(classes::TStrings* items) { items_->Assign(items); }
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t index);
  bool Selected(int index) const;
  void SetSelected(int index, bool v);
  int SelCount() const;
  void ClearSelection();
  // The first item shown.
  int32_t TopIndex() const;
  void SetTopIndex(int32_t index);
  // The item at a client point, or -1 (below the last item, unless `existing` is false: then
  // the count).
  int ItemAtPos(TPoint p, bool existing) const;

  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle s);
  // The canvas an owner-drawn list draws its items on (while they are drawn).
  TCanvas* Canvas() const { return canvas_.get(); }
  const TDrawItemEvent& OnDrawItem() const { return onDrawItem_; }
  void SetOnDrawItem(TDrawItemEvent e) { onDrawItem_ = std::move(e); }
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool v);
  // The height of an item; a standard list draws its items a line of its font high.
  int32_t ItemHeight() const;
  void SetItemHeight(int32_t v);
  int32_t Columns() const { return columns_; }
  void SetColumns(int32_t v) { columns_ = v; }
  int32_t TabWidth() const { return tabWidth_; }
  void SetTabWidth(int32_t v) { tabWidth_ = v; }
  int32_t ScrollWidth() const { return scrollWidth_; }
  void SetScrollWidth(int32_t v) { scrollWidth_ = v; }

  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TListBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  bool PaintsItself() const override { return false; }
  // Whether the window draws its items through DrawItem (the owner-drawn styles).
  virtual bool OwnerDraws() const { return style_ != lbStandard && style_ != lbVirtual; }
  // Draws one item: OnDrawItem when there is one, otherwise its text on the selection's colours.
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);

 private:
  // Copies the items into the window (after a change of the list), keeping the selection.
  void ItemsChanged(classes::TObject*);
  void SaveSelection();
  void RestoreSelection();
  bool ItemHeightStored() const { return itemHeightStored_; }
  std::unique_ptr<classes::TStringList> items_;
  // The selection while there is no window.
  int32_t itemIndex_ = -1, topIndex_ = 0;
  std::vector<bool> selected_;
  bool multiSelect_ = false, extendedSelect_ = true, sorted_ = false, integralHeight_ = false;
  bool itemHeightStored_ = false, syncing_ = false;
  int32_t itemHeight_ = 16, columns_ = 0, tabWidth_ = 0, scrollWidth_ = 0;
  TBorderStyle borderStyle_ = bsSingle;
  TListBoxStyle style_ = lbStandard;
  std::unique_ptr<TControlCanvas> canvas_;
  TDrawItemEvent onDrawItem_;
};

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
KW_ENUM_TYPE(TComboBoxStyle, "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable")

// A field with a list that drops down, over the system combo box. csDropDown lets the user
// type any Text; csDropDownList shows only the items. ItemIndex is the chosen item (-1: none).
// Choosing an item runs OnSelect, OnClick and OnChange; typing runs OnChange; the list
// dropping and closing run OnDropDown and OnCloseUp.
class TComboBox : public TWinControl {
  KW_CLASS(TComboBox, TWinControl)
  explicit TComboBox(classes::TComponent* owner);
  ~TComboBox() override;

  classes::TStrings* Items() const { return items_.get(); }
  void SetItems(classes::TStrings* items) { items_->Assign(items); }
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  int32_t DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int32_t v);
  bool DroppedDown() const;
  void SetDroppedDown(bool v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t v);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase c) { charCase_ = c; }
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool v) { autoComplete_ = v; }
  bool AutoDropDown() const { return autoDropDown_; }
  void SetAutoDropDown(bool v) { autoDropDown_ = v; }
  int32_t ItemHeight() const;
  void SetItemHeight(int32_t v);
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  const classes::TNotifyEvent& OnSelect() const { return onSelect_; }
  void SetOnSelect(classes::TNotifyEvent e) { onSelect_ = std::move(e); }
  const classes::TNotifyEvent& OnDropDown() const { return onDropDown_; }
  void SetOnDropDown(classes::TNotifyEvent e) { onDropDown_ = std::move(e); }
  const classes::TNotifyEvent& OnCloseUp() const { return onCloseUp_; }
  void SetOnCloseUp(classes::TNotifyEvent e) { onCloseUp_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TComboBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  bool PaintsItself() const override { return false; }
  virtual void Change();

 private:
  void ItemsChanged(classes::TObject*);
  bool ItemHeightStored() const { return itemHeightStored_; }
  std::unique_ptr<classes::TStringList> items_;
  int32_t itemIndex_ = -1, dropDownCount_ = 8, maxLength_ = 0, itemHeight_ = 16;
  TComboBoxStyle style_ = csDropDown;
  TEditCharCase charCase_ = ecNormal;
  bool sorted_ = false, autoComplete_ = true, autoDropDown_ = false, itemHeightStored_ = false, syncing_ = false;
  classes::TNotifyEvent onChange_, onSelect_, onDropDown_, onCloseUp_;
};

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
KW_ENUM_TYPE(TScrollStyle, "ssNone", "ssHorizontal", "ssVertical", "ssBoth")

// A text of several lines over the system's multi-line edit. Lines is the text a line at a
// time and follows what the user types; WordWrap breaks lines at the field's width;
// WantReturns lets Enter start a new line (otherwise it goes to the default button) and
// WantTabs lets Tab type a tab (otherwise it moves the focus). ScrollBars shows the vertical
// bar (a horizontal one is kept in form files but not drawn).
class TMemo : public TWinControl {
  KW_CLASS(TMemo, TWinControl)
  explicit TMemo(classes::TComponent* owner);
  ~TMemo() override;

  classes::TStrings* Lines() const { return lines_.get(); }
  void SetLines(classes::TStrings* lines) { lines_->Assign(lines); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a) { alignment_ = a; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool v);
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle s);
  // The caret's place, and the selection (character indexes into Text).
  int32_t SelStart() const;
  void SetSelStart(int32_t v);
  int32_t SelLength() const;
  void SetSelLength(int32_t v);
  void SelectAll();
  // The line and column of the caret.
  TPoint CaretPos() const;
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TMemo>& p);

 protected:
  std::u16string DisplayedText(const AnsiString& windowText) const override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool PaintsItself() const override { return false; }
  void TextChanged() override;
  virtual void Change();

 private:
  // Lines changed by code: the text follows.
  void LinesChanged(classes::TObject*);
  // The text changed (typed, or set): Lines follow.
  void TextToLines();
  std::unique_ptr<classes::TStringList> lines_;
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true, wantReturns_ = true, wantTabs_ = false, readOnly_ = false, hideSelection_ = true;
  bool syncing_ = false;
  int32_t maxLength_ = 0;
  TBorderStyle borderStyle_ = bsSingle;
  classes::TNotifyEvent onChange_;
};

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
KW_ENUM_TYPE(TScrollBarKind, "sbHorizontal", "sbVertical")
enum TScrollCode : uint8_t {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
KW_ENUM_TYPE(TScrollCode, "scLineUp", "scLineDown", "scPageUp", "scPageDown", "scPosition", "scTrack", "scTop",
             "scBottom", "scEndScroll")
// The position by reference: a handler may change where the scroll ends.
using TScrollEvent = classes::TEvent<void(classes::TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// A scroll bar over the system's: Position runs from Min to Max (less PageSize - 1 with a
// page); the arrows move it by SmallChange, the track by LargeChange, the thumb where it is
// dragged. Every move by the user runs OnScroll (which may change the position it ends at);
// every change of Position, by the user or by code, runs OnChange.
class TScrollBar : public TWinControl {
  KW_CLASS(TScrollBar, TWinControl)
  explicit TScrollBar(classes::TComponent* owner);

  TScrollBarKind Kind() const { return kind_; }
  // A change of kind while not loading turns the bar, swapping its width and height.
  void SetKind(TScrollBarKind k);
  int32_t Min() const { return min_; }
  void SetMin(int32_t v) { SetParams(position_, v, max_); }
  int32_t Max() const { return max_; }
  void SetMax(int32_t v) { SetParams(position_, min_, v); }
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v) { SetParams(v, min_, max_); }
  int32_t PageSize() const { return pageSize_; }
  void SetPageSize(int32_t v);
  int32_t SmallChange() const { return smallChange_; }
  void SetSmallChange(int32_t v) { smallChange_ = v; }
  int32_t LargeChange() const { return largeChange_; }
  void SetLargeChange(int32_t v) { largeChange_ = v; }
  // Sets the three at once (a form file's order does not matter); raises EInvalidOperation
  // "Scroll bar property out of range" when max < min.
  void SetParams(int32_t position, int32_t min, int32_t max);
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  const TScrollEvent& OnScroll() const { return onScroll_; }
  void SetOnScroll(TScrollEvent e) { onScroll_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void Loaded() override;
  static void Publish(classes::Published<TScrollBar>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool PaintsItself() const override { return false; }
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& position);

 private:
  void UpdateWindow();
  int32_t LastPosition() const { return pageSize_ > 0 ? std::max(min_, max_ - pageSize_ + 1) : max_; }
  TScrollBarKind kind_ = sbHorizontal;
  int32_t min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0, smallChange_ = 1, largeChange_ = 1;
  classes::TNotifyEvent onChange_;
  TScrollEvent onScroll_;
};

enum TStaticBorderStyle : uint8_t { sbsNone, sbsSingle, sbsSunken };
KW_ENUM_TYPE(TStaticBorderStyle, "sbsNone", "sbsSingle", "sbsSunken")

// A label with a window of its own, over the system's static text: sized to its caption while
// AutoSize, with an optional border.
class TStaticText : public TWinControl {
  KW_CLASS(TStaticText, TWinControl)
  explicit TStaticText(classes::TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TStaticBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TStaticBorderStyle s);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { transparent_ = v; }
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);
  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  static void Publish(classes::Published<TStaticText>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  bool PaintsItself() const override { return false; }
  void TextChanged() override;
  void FontChanged() override;
  void Loaded() override;
  // Sizes the control to its caption and border (AutoSize, not while loading).
  void AdjustBounds();

 private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true, showAccelChar_ = true, transparent_ = true;
  TStaticBorderStyle borderStyle_ = sbsNone;
  TWinControl* focusControl_ = nullptr;
};

// A frame with a caption in its top edge that holds controls; the dialog keys go through its
// controls as if they were the parent's.
class TCustomGroupBox : public TCustomControl {
  KW_CLASS(TCustomGroupBox, TCustomControl)
  explicit TCustomGroupBox(classes::TComponent* owner);

 protected:
  void Paint() override;
  void AdjustClientRect(TRect& rect) const override;
  void TextChanged() override;
  // The height of a line of the caption's font.
  int CaptionHeight() const;
};

class TGroupBox : public TCustomGroupBox {
  KW_CLASS(TGroupBox, TCustomGroupBox)
  explicit TGroupBox(classes::TComponent* owner);
  static void Publish(classes::Published<TGroupBox>& p);
};

}  // namespace vcl
