// TButton, TCheckBox, TEdit and TLabel.
#include "vcl/StdCtrls.h"

#include <cctype>

#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"

namespace vcl {

// ---- TButtonControl --------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TButtonControl)

TButtonControl::TButtonControl(classes::TComponent* owner) : TWinControl(owner) {}

// ---- TButton -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TButton)

void TButton::Publish(classes::Published<TButton>& p) {
  // A property equal to its Default need not be written to a form file, and Stored names a test
  // that can also keep it out. A Default must therefore agree with what the constructor leaves
  // behind: TabStop is published as true because the constructor turns it on. Changing one without
  // the other makes forms that omit the property load with a different value.
  p.Property("Action", &TButton::Action, &TButton::SetAction);
  p.Property("Align", &TButton::Align, &TButton::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TButton::Anchors, &TButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TButton::BiDiMode, &TButton::SetBiDiMode).Default(bdLeftToRight);
  // Cancel, Default and ModalResult share one test, IsDefaultStored, so a change to that test
  // affects how all three are written.
  p.Property("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false).Stored(&TButton::IsDefaultStored);
  p.Property("Caption", &TButton::Caption, &TButton::SetCaption).Stored(&TButton::IsCaptionStored);
  p.Property("Constraints", &TButton::Constraints, &TButton::SetConstraints);
  PublishDoubleBuffered(p);
  p.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false).Stored(&TButton::IsDefaultStored);
  p.Property("DragCursor", &TButton::DragCursor, &TButton::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TButton::DragMode, &TButton::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TButton::Enabled, &TButton::SetEnabled).Default(true).Stored(&TButton::IsEnabledStored);
  p.Property("Font", &TButton::Font, &TButton::SetFont).Stored(&TButton::IsFontStored);
  PublishMargins(p);
  p.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult)
      .Default(mrNone)
      .Stored(&TButton::IsDefaultStored);
  p.Property("ParentBiDiMode", &TButton::ParentBiDiMode, &TButton::SetParentBiDiMode).Default(true);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TButton::ParentFont, &TButton::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TButton::ParentShowHint, &TButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TButton::PopupMenu, &TButton::SetPopupMenu);
  p.Property("ShowHint", &TButton::ShowHint, &TButton::SetShowHint).Stored(&TButton::IsShowHintStored);
  p.Property("TabOrder", &TButton::TabOrder, &TButton::SetTabOrder).Default(-1);
  p.Property("TabStop", &TButton::TabStop, &TButton::SetTabStop).Default(true);
  p.Property("Visible", &TButton::Visible, &TButton::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TButton::OnClick, &TButton::SetOnClick);
  p.Property("OnContextPopup", &TButton::OnContextPopup, &TButton::SetOnContextPopup);
  p.Property("OnDragDrop", &TButton::OnDragDrop, &TButton::SetOnDragDrop);
  p.Property("OnDragOver", &TButton::OnDragOver, &TButton::SetOnDragOver);
  p.Property("OnEnter", &TButton::OnEnter, &TButton::SetOnEnter);
  p.Property("OnExit", &TButton::OnExit, &TButton::SetOnExit);
  p.Property("OnKeyDown", &TButton::OnKeyDown, &TButton::SetOnKeyDown);
  p.Property("OnKeyPress", &TButton::OnKeyPress, &TButton::SetOnKeyPress);
  p.Property("OnMouseDown", &TButton::OnMouseDown, &TButton::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TButton::OnMouseMove, &TButton::SetOnMouseMove);
  p.Property("OnMouseUp", &TButton::OnMouseUp, &TButton::SetOnMouseUp);
}

TButton::TButton(classes::TComponent* owner) : TButtonControl(owner) {
  // csCaptureMouse and csClickEvents are left out, although TEdit and TLabel have them. A click
  // comes from the button window as BN_CLICKED and is turned into Click in Dispatch; click events
  // made from the raw mouse would report it a second time.
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.SystemClass = win::WC_BUTTON;
  // The style the window is born with follows default_. Later changes go through SetButtonStyle,
  // which alters the living window instead of creating it again.
  params.Style |= default_ ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
  TButtonControl::CreateWnd();
  // CreateParams has just built the window from default_, so active_ starts from the same value.
  // It stays so until a CM_FOCUSCHANGED works out again which button is the active one.
  active_ = default_;
}

// Without a window only the field changes, and CreateParams picks it up later. With one, the form
// is sent CM_FOCUSCHANGED carrying its active control, because making this button the default can
// take the look away from another. A button on no TCustomForm has no rivals and just restyles
// itself.
void TButton::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  if (!HandleAllocated()) return;
  // Every button on the form works out again which one Enter clicks.
  if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this)))
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  else
    SetButtonStyle(v);
}

// Reads the button type out of the window's style bits and sends BM_SETSTYLE only if it differs,
// so focus moves that leave a button as it was cause no redraw. The final 1 asks the window to
// repaint in its new style.
void TButton::SetButtonStyle(bool isDefault) {
  if (!HandleAllocated()) return;
  auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(Handle(), win::GWL_STYLE)) & win::BS_TYPEMASK;
  win::DWORD wanted = isDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
  if (style != wanted) win::SendMessage(Handle(), win::BM_SETSTYLE, wanted, 1);
}

// The form gets the modal result before the inherited Click runs, so code called from there can
// still overwrite it, for example with mrNone to keep a dialog open. The result is written even
// when this button's own value is mrNone.
void TButton::Click() {
  if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this))) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::CN_COMMAND:
      // The notification code is in the high word of WParam. Codes other than BN_CLICKED are
      // dropped here and do not reach the inherited Dispatch.
      if (win::HIWORD(m.WParam) == win::BN_CLICKED) Click();
      return;
    case win::WM_GETDLGCODE:
      // The window's own answer comes first because the following lines edit it: the three button
      // bits are cleared and then set from the properties. The answer uses default_ and not
      // active_, so it names the button marked as default even while a focused button wears the
      // default look.
      DefaultHandler(m);
      m.Result &= ~(win::DLGC_DEFPUSHBUTTON | win::DLGC_UNDEFPUSHBUTTON | win::DLGC_CANCELBUTTON);
      m.Result |= win::DLGC_BUTTON | (default_ ? win::DLGC_DEFPUSHBUTTON : win::DLGC_UNDEFPUSHBUTTON);
      if (cancel_) m.Result |= win::DLGC_CANCELBUTTON;
      return;
    case CM_FOCUSCHANGED: {
      // A focused TButton is the active one and every other button gives up the look; if the focus
      // is on something else, or LParam is null, each button falls back to default_. With OK as
      // default and Cancel beside it, focus on Cancel gives OK false and Cancel true, and focus on
      // an edit field gives OK true and Cancel false.
      auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
      active_ = dynamic_cast<TButton*>(focused) ? focused == this : default_;
      SetButtonStyle(active_);
      return;
    }
    default:
      TButtonControl::Dispatch(m);
  }
}

// ---- TCheckBox ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCheckBox)

void TCheckBox::Publish(classes::Published<TCheckBox>& p) {
  p.Property("Action", &TCheckBox::Action, &TCheckBox::SetAction);
  p.Property("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify);
  p.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
  p.Property("Anchors", &TCheckBox::Anchors, &TCheckBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TCheckBox::BiDiMode, &TCheckBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption).Stored(&TCheckBox::IsCaptionStored);
  // IsCheckedStored leaves Checked out of the form file while it merely repeats what the linked
  // action says.
  p.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false).Stored(&TCheckBox::IsCheckedStored);
  p.Property("Color", &TCheckBox::Color, &TCheckBox::SetColor).Stored(&TCheckBox::IsColorStored);
  p.Property("Constraints", &TCheckBox::Constraints, &TCheckBox::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TCheckBox::DragCursor, &TCheckBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TCheckBox::DragMode, &TCheckBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TCheckBox::Enabled, &TCheckBox::SetEnabled).Default(true).Stored(&TCheckBox::IsEnabledStored);
  p.Property("Font", &TCheckBox::Font, &TCheckBox::SetFont).Stored(&TCheckBox::IsFontStored);
  PublishMargins(p);
  p.Property("ParentBiDiMode", &TCheckBox::ParentBiDiMode, &TCheckBox::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TCheckBox::ParentColor, &TCheckBox::SetParentColor).Default(true);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TCheckBox::ParentFont, &TCheckBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TCheckBox::ParentShowHint, &TCheckBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TCheckBox::PopupMenu, &TCheckBox::SetPopupMenu);
  p.Property("ShowHint", &TCheckBox::ShowHint, &TCheckBox::SetShowHint).Stored(&TCheckBox::IsShowHintStored);
  p.Property("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
  p.Property("TabOrder", &TCheckBox::TabOrder, &TCheckBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TCheckBox::TabStop, &TCheckBox::SetTabStop).Default(true);
  p.Property("Visible", &TCheckBox::Visible, &TCheckBox::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TCheckBox::OnClick, &TCheckBox::SetOnClick);
  p.Property("OnContextPopup", &TCheckBox::OnContextPopup, &TCheckBox::SetOnContextPopup);
  p.Property("OnDragDrop", &TCheckBox::OnDragDrop, &TCheckBox::SetOnDragDrop);
  p.Property("OnDragOver", &TCheckBox::OnDragOver, &TCheckBox::SetOnDragOver);
  p.Property("OnEnter", &TCheckBox::OnEnter, &TCheckBox::SetOnEnter);
  p.Property("OnExit", &TCheckBox::OnExit, &TCheckBox::SetOnExit);
  p.Property("OnKeyPress", &TCheckBox::OnKeyPress, &TCheckBox::SetOnKeyPress);
  PublishAlignWithMargins(p);
  PublishMouseEnterLeave(p);
}

TCheckBox::TCheckBox(classes::TComponent* owner) : TButtonControl(owner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  // Matches the published default of ParentColor, so an untouched check box takes its color from
  // its parent.
  SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.SystemClass = win::WC_BUTTON;
  // BS_3STATE is the kind that does not change its own mark when clicked. Toggle decides the next
  // state and SetState sends it to the window; with an automatic style the window would also step
  // on its own and the two could disagree.
  params.Style |= win::BS_3STATE;
  if (alignment_ == taLeftJustify) params.Style |= win::BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // The mark is not part of the window style, so each new window has to be told it. The enum value
  // is sent unchanged, which requires cbUnchecked, cbChecked and cbGrayed to equal the button
  // states 0, 1 and 2.
  win::SendMessage(Handle(), win::BM_SETCHECK, state_, 0);
}

// The side of the text is the style bit BS_LEFTTEXT, which is set in CreateParams, so the window
// is built again. CreateWnd then restores the mark from state_.
void TCheckBox::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  RecreateWnd();
}

// Clicks, Toggle and code that sets the state meet here. The field and the window are updated
// before Click runs, so a handler sees the new state. Setting the present state does nothing, and
// a change made from code also raises Click unless clicks are disabled.
void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  if (HandleAllocated()) win::SendMessage(Handle(), win::BM_SETCHECK, s, 0);
  if (!ClicksDisabled()) Click();
}

// Takes over the action's Checked after the inherited part. With checkDefaults a box that is
// already checked keeps its mark, and an action that is not a TCustomAction has no Checked to
// copy.
void TCheckBox::ActionChange(TBasicAction* sender, bool checkDefaults) {
  TButtonControl::ActionChange(sender, checkDefaults);
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a || (checkDefaults && Checked())) return;
  // SetState would otherwise call Click, and a mere refresh from the action would look like the
  // user clicking the box.
  SetClicksDisabled(true);
  SetChecked(a->Checked());
  SetClicksDisabled(false);
}

// With no linked TCustomAction the value is written; with one, only when the box differs from it,
// since loading the action would bring back an equal value anyway.
bool TCheckBox::IsCheckedStored() const {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  return !a || a->Checked() != Checked();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it, unchecked and
// checked alternate. A box that code has set to grayed goes to checked in both cases, so it never
// sticks.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(allowGrayed_ ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCheckBox::Dispatch(TMessage& m) {
  if (m.Msg == win::CN_COMMAND) {
    // Toggle reaches Click through SetState, so Click is not called here; doing so would raise
    // OnClick twice.
    if (win::HIWORD(m.WParam) == win::BN_CLICKED) Toggle();
    return;
  }
  TButtonControl::Dispatch(m);
}

// ---- TEdit ---------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TEdit)

void TEdit::Publish(classes::Published<TEdit>& p) {
  p.Property("Anchors", &TEdit::Anchors, &TEdit::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(true);
  p.Property("BiDiMode", &TEdit::BiDiMode, &TEdit::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TEdit::BorderStyle, &TEdit::SetBorderStyle).Default(bsSingle);
  p.Property("CharCase", &TEdit::CharCase, &TEdit::SetCharCase).Default(ecNormal);
  p.Property("Color", &TEdit::Color, &TEdit::SetColor).Default(clWindow);
  p.Property("Constraints", &TEdit::Constraints, &TEdit::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TEdit::DragCursor, &TEdit::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TEdit::DragMode, &TEdit::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TEdit::Enabled, &TEdit::SetEnabled).Default(true);
  p.Property("Font", &TEdit::Font, &TEdit::SetFont).Stored(&TEdit::IsFontStored);
  PublishMargins(p);
  p.Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
  p.Property("NumbersOnly", &TEdit::NumbersOnly, &TEdit::SetNumbersOnly).Default(false);
  p.Property("ParentBiDiMode", &TEdit::ParentBiDiMode, &TEdit::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TEdit::ParentColor, &TEdit::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TEdit::ParentFont, &TEdit::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TEdit::ParentShowHint, &TEdit::SetParentShowHint).Default(true);
  // The password character goes through a text form of the property, and PasswordCharStored
  // decides whether it is written.
  p.Property("PasswordChar", &TEdit::PasswordCharText, &TEdit::SetPasswordCharText).Stored(&TEdit::PasswordCharStored);
  p.Property("PopupMenu", &TEdit::PopupMenu, &TEdit::SetPopupMenu);
  p.Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false);
  p.Property("ShowHint", &TEdit::ShowHint, &TEdit::SetShowHint).Stored(&TEdit::IsShowHintStored);
  p.Property("TabOrder", &TEdit::TabOrder, &TEdit::SetTabOrder).Default(-1);
  p.Property("TabStop", &TEdit::TabStop, &TEdit::SetTabStop).Default(true);
  // Reading goes through SetStoredText and not plain SetText, so that an empty Text found in the
  // form file is remembered and EmptyTextStored can have it written again.
  p.Property("Text", &TEdit::Text, &TEdit::SetStoredText).EmptyStored(&TEdit::EmptyTextStored);
  p.Property("Visible", &TEdit::Visible, &TEdit::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnChange", &TEdit::OnChange, &TEdit::SetOnChange);
  p.Property("OnClick", &TEdit::OnClick, &TEdit::SetOnClick);
  p.Property("OnContextPopup", &TEdit::OnContextPopup, &TEdit::SetOnContextPopup);
  p.Property("OnDragDrop", &TEdit::OnDragDrop, &TEdit::SetOnDragDrop);
  p.Property("OnDragOver", &TEdit::OnDragOver, &TEdit::SetOnDragOver);
  p.Property("OnEnter", &TEdit::OnEnter, &TEdit::SetOnEnter);
  p.Property("OnExit", &TEdit::OnExit, &TEdit::SetOnExit);
  p.Property("OnKeyDown", &TEdit::OnKeyDown, &TEdit::SetOnKeyDown);
  p.Property("OnKeyPress", &TEdit::OnKeyPress, &TEdit::SetOnKeyPress);
  PublishAlignWithMargins(p);
  PublishMouseEnterLeave(p);
}

// While the form loads, the flag records whether the Text that was read was empty. Assignments
// after loading leave the flag as it is, and in both cases the text itself is set in the usual
// way.
void TEdit::SetStoredText(const AnsiString& s) {
  if (ComponentState().Contains(classes::csLoading)) emptyTextRead_ = s.empty();
  SetText(s);
}

// The inherited handling goes first, since it gets the key by reference and may change or refuse
// it; the digit test then judges what is left. Control characters below the space, such as
// Backspace (8) and Enter (13), pass so that editing still works, while '-' and '.' are refused.
// Text assigned by code does not come this way.
bool TEdit::DoKeyPress(unsigned char& key) {
  if (!TWinControl::DoKeyPress(key)) return false;
  return !numbersOnly_ || key < ' ' || (key >= '0' && key <= '9');
}

TEdit::TEdit(classes::TComponent* owner) : TWinControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  // The same color as the published Default of Color, so an edit field whose color was not touched
  // has nothing to write.
  InitColor(clWindow);
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_EDIT;
  // ES_AUTOHSCROLL lets the text scroll when it is wider than the field; without it typing would
  // stop at the right edge.
  params.Style |= win::ES_AUTOHSCROLL | win::ES_LEFT;
  // These bits give a new window its starting state. Later changes of ReadOnly and PasswordChar
  // are sent as messages, while BorderStyle, an extended style, needs a new window.
  if (readOnly_) params.Style |= win::ES_READONLY;
  if (passwordChar_) params.Style |= win::ES_PASSWORD;
  if (borderStyle_ == bsSingle) params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TEdit::CreateWnd() {
  TWinControl::CreateWnd();
  // The length limit and the mask character are not styles, so they must be sent again to every
  // window that is created, including one made by RecreateWnd. A limit of 0 asks for the edit
  // control's own maximum.
  win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (passwordChar_) win::SendMessage(Handle(), win::EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
}

void TEdit::SetMaxLength(int32_t v) {
  // A negative length is treated as 0, which stands for no limit. Without a window the value waits
  // for CreateWnd.
  maxLength_ = std::max(v, 0);
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

// The cast to unsigned char keeps a mask character above 127 from being widened to a negative
// number. The field is repainted because the characters on show change while the text does not.
void TEdit::SetPasswordChar(char c) {
  if (c == passwordChar_) return;
  passwordChar_ = c;
  if (HandleAllocated()) {
    win::SendMessage(Handle(), win::EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
    Invalidate();
  }
}

void TEdit::SetReadOnly(bool v) {
  readOnly_ = v;
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETREADONLY, v, 0);
}

void TEdit::SetBorderStyle(TBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  // The border is chosen in CreateParams, and CreateWnd then sends the limit and the mask again,
  // so the new window behaves like the old one.
  RecreateWnd();
}

void TEdit::SelectAll() {
  // A start of 0 with an end of -1 is the edit control's way of saying the whole text.
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETSEL, 0, -1);
}

void TEdit::Change() {
  if (onChange_) onChange_(this);
}

void TEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::CN_COMMAND:
      if (win::HIWORD(m.WParam) == win::EN_CHANGE) Change();
      return;
    case CM_TEXTCHANGED:
      if (!HandleAllocated()) Change();  // with a window the field itself reports EN_CHANGE
      return;
    case win::WM_SETFOCUS:
      // Focus is handled first and the selection is made last, so it replaces any selection left
      // by code that ran while the field was entered.
      TWinControl::Dispatch(m);
      if (autoSelect_) SelectAll();
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

// ---- TLabel --------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TLabel)

void TLabel::Publish(classes::Published<TLabel>& p) {
  p.Property("Align", &TLabel::Align, &TLabel::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
  p.Property("Anchors", &TLabel::Anchors, &TLabel::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
  p.Property("BiDiMode", &TLabel::BiDiMode, &TLabel::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TLabel::Caption, &TLabel::SetCaption);
  p.Property("Color", &TLabel::Color, &TLabel::SetColor).Stored(&TLabel::IsColorStored);
  p.Property("Constraints", &TLabel::Constraints, &TLabel::SetConstraints);
  p.Property("DragCursor", &TLabel::DragCursor, &TLabel::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TLabel::DragMode, &TLabel::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TLabel::Enabled, &TLabel::SetEnabled).Default(true);
  p.Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
  p.Property("Font", &TLabel::Font, &TLabel::SetFont).Stored(&TLabel::IsFontStored);
  PublishMargins(p);
  p.Property("ParentBiDiMode", &TLabel::ParentBiDiMode, &TLabel::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor).Default(true);
  p.Property("ParentFont", &TLabel::ParentFont, &TLabel::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TLabel::ParentShowHint, &TLabel::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TLabel::PopupMenu, &TLabel::SetPopupMenu);
  p.Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
  p.Property("ShowHint", &TLabel::ShowHint, &TLabel::SetShowHint).Stored(&TLabel::IsShowHintStored);
  p.Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
  p.Property("Layout", &TLabel::Layout, &TLabel::SetLayout).Default(tlTop);
  p.Property("Visible", &TLabel::Visible, &TLabel::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
  p.Property("OnClick", &TLabel::OnClick, &TLabel::SetOnClick);
  p.Property("OnContextPopup", &TLabel::OnContextPopup, &TLabel::SetOnContextPopup);
  p.Property("OnDragDrop", &TLabel::OnDragDrop, &TLabel::SetOnDragDrop);
  p.Property("OnDragOver", &TLabel::OnDragOver, &TLabel::SetOnDragOver);
  p.Property("OnDblClick", &TLabel::OnDblClick, &TLabel::SetOnDblClick);
  p.Property("OnMouseDown", &TLabel::OnMouseDown, &TLabel::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TLabel::OnMouseMove, &TLabel::SetOnMouseMove);
  p.Property("OnMouseUp", &TLabel::OnMouseUp, &TLabel::SetOnMouseUp);
}

TLabel::TLabel(classes::TComponent* owner) : TGraphicControl(owner) {
  // csOpaque promises that the label paints its whole rectangle, which Paint does by filling it.
  // SetTransparent takes the flag away together with that filling.
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csReplicatable, csDoubleClicks});
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TLabel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout l) {
  if (l == layout_) return;
  layout_ = l;
  Invalidate();
}

void TLabel::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  // AdjustBounds returns at once while autoSize_ is false, so switching the property off keeps the
  // present size and switching it on fits the label immediately.
  AdjustBounds();
}

// csOpaque and transparent_ have to change together. If the flag stayed while Paint no longer
// fills the background, nothing would be responsible for the pixels behind the text.
void TLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  SetControlStyle(v ? ControlStyle() - TControlStyle{csOpaque} : ControlStyle() + TControlStyle{csOpaque});
  Invalidate();
}

// The bounds may come out the same, or AutoSize may be off, and yet the lines break in other
// places; that is why the label is repainted explicitly after the adjustment.
void TLabel::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  AdjustBounds();
  Invalidate();
}

// The setting decides whether '&' marks a shortcut or is drawn as a character, so it affects both
// the width of the text and its look.
void TLabel::SetShowAccelChar(bool v) {
  if (v == showAccelChar_) return;
  showAccelChar_ = v;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* c) {
  focusControl_ = c;
  // Asks the control to report its destruction to this label. Notification depends on that to
  // clear the pointer, because the two may have different owners.
  if (c) c->FreeNotification(this);
}

void TLabel::Notification(classes::TComponent* component, classes::TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Drops the pointer when the linked control goes away; otherwise the next shortcut would use a
  // destroyed object.
  if (operation == classes::opRemove && component == focusControl_) focusControl_ = nullptr;
}

// Lets a label's shortcut move the focus to the control it describes. With the caption "&Name",
// typing n gives ch = 'N', which equals the caption's accelerator, and focusControl_ gets the
// focus if it can take it. CM_DIALOGCHAR ends here whether or not it matched.
void TLabel::Dispatch(TMessage& m) {
  if (m.Msg == CM_DIALOGCHAR) {
    char ch = char(std::toupper(static_cast<unsigned char>(m.WParam & 0xFF)));
    // The test of ch keeps a zero character from matching a caption that yields no accelerator.
    if (focusControl_ && showAccelChar_ && ch && win::GetAcceleratorChar(Caption()) == ch &&
        focusControl_->CanFocus()) {
      focusControl_->SetFocus();
      // The pointer is tested again because SetFocus can run event handlers, and one that frees
      // the control makes Notification clear it. The dialog code then tells whether the control
      // understands EM_SETSEL; only such a control, like an edit field, has its text selected.
      if (focusControl_ && focusControl_->HandleAllocated() &&
          (win::SendMessage(focusControl_->Handle(), win::WM_GETDLGCODE, 0, 0) & win::DLGC_HASSETSEL))
        win::SendMessage(focusControl_->Handle(), win::EM_SETSEL, 0, -1);
      // A nonzero result tells the sender that the character has been used.
      m.Result = 1;
    }
    return;
  }
  TGraphicControl::Dispatch(m);
}

// Paint and AdjustBounds both take their flags from here, so the text is measured the way it is
// drawn. The table is indexed by the TAlignment value, which makes its order of left, right,
// center part of the contract.
unsigned TLabel::TextFlags() const {
  static const unsigned kAlign[] = {gdi::DT_LEFT, gdi::DT_RIGHT, gdi::DT_CENTER};
  unsigned flags = gdi::DT_EXPANDTABS | kAlign[alignment_];
  if (wordWrap_) flags |= gdi::DT_WORDBREAK;
  if (!showAccelChar_) flags |= gdi::DT_NOPREFIX;
  return flags;
}

void TLabel::Paint() {
  TCanvas& c = *Canvas();
  TRect r = ClientRect();
  // A transparent label leaves alone what is already painted beneath it.
  if (!transparent_) {
    c.Brush()->SetColor(Color());
    c.Brush()->SetStyle(bsSolid);
    c.FillRect(r);
  }
  c.Brush()->SetStyle(bsClear);
  c.Font()->Assign(Font());
  gdi::DC& dc = *c.Handle();
  AnsiString text = Caption();
  unsigned flags = TextFlags();
  // The caption as its form file gave it, when that has characters Windows-1252 lacks.
  std::u16string wide = DisplayText(*this, "Caption", text);
  // The wide text is used only when it differs from the plain conversion of the caption, that is,
  // when the form file supplied characters the AnsiString cannot hold. The draw lambda lets
  // measuring and drawing use the same choice.
  bool useWide = wide != rtl::AnsiToWide(text);
  auto draw = [&](TRect& box, unsigned format) {
    return useWide ? dc.DrawText(std::u16string_view(wide), box, format) : dc.DrawText(text, box, format);
  };
  if (layout_ != tlTop) {
    // Measuring starts from the client rectangle, so wrapped text is broken at the label's real
    // width. An empty caption is measured as one space to get a line height.
    TRect measured = r;
    c.TextHeight("0");  // selects the font
    if (text.empty())
      dc.DrawText(" ", measured, flags | gdi::DT_CALCRECT);
    else
      draw(measured, flags | gdi::DT_CALCRECT);
    // The height left over decides where the text starts. For a label 40 high with text 13 high,
    // free is 27, so centered text starts 13 lower and bottom text 27 lower. Text taller than the
    // label gives a negative number and starts above its top.
    int free = (r.bottom - r.top) - (measured.bottom - measured.top);
    r.top += layout_ == tlCenter ? free / 2 : free;
  }
  // Called for its effect on the DC and not for its result: it selects the canvas font. The
  // earlier call is skipped for tlTop, so this one is needed before the direct DrawText calls.
  c.TextHeight("0");
  dc.SetBkMode(gdi::TRANSPARENT);
  if (!Enabled()) {
    // The engraved look of disabled text: a light copy one pixel down and right, then shadow.
    TRect light = r;
    gdi::OffsetRect(light, 1, 1);
    dc.SetTextColor(ColorToRGB(clBtnHighlight));
    draw(light, flags);
    dc.SetTextColor(ColorToRGB(clBtnShadow));
  } else {
    dc.SetTextColor(ColorToRGB(Font()->Color()));
  }
  draw(r, flags);
}

// During loading the size comes from the form file and has to stay, so nothing is measured then.
void TLabel::AdjustBounds() {
  if (!autoSize_ || ComponentState().Contains(classes::csLoading) || ComponentState().Contains(classes::csReading))
    return;
  // With alClient the parent decides both width and height, which leaves nothing to fit.
  if (Align() == alClient) return;
  // Measuring uses a DC of its own on a one-pixel surface, so it works before the label has a
  // parent or anything to paint on.
  gdi::Surface scratch(1, 1);
  gdi::DC dc(scratch);
  dc.SelectFont(gdi::Font(Font()->LogicalFont()));
  AnsiString text = Caption();
  // A caption that would draw nothing, either empty or a lone '&' taken as a shortcut mark, is
  // measured with an added space, so the label keeps the height of a line instead of collapsing.
  if (text.empty() || (showAccelChar_ && text == "&")) text += ' ';
  // Wrapped text needs a width to break at, and the present one is used, so wrapping mainly
  // changes the height. Unwrapped text starts from 0 and DT_CALCRECT widens the rectangle as far
  // as needed.
  TRect r{0, 0, wordWrap_ ? Width() : 0, 0};
  dc.DrawText(text, r, TextFlags() | gdi::DT_CALCRECT);
  // An aligned label gives up one dimension to its parent: the width for alTop and alBottom, the
  // height for alLeft and alRight. Only the other one is fitted to the text.
  int32_t width = Align() == alTop || Align() == alBottom ? Width() : r.right - r.left;
  int32_t height = Align() == alLeft || Align() == alRight ? Height() : r.bottom - r.top;
  int32_t left = Left();
  // Right-justified text keeps its right edge in place. A label at Left 100 with Width 50 whose
  // text now needs 30 moves to 100 + 50 - 30 = 120 and still ends at 150.
  if (alignment_ == taRightJustify) left += Width() - width;
  SetBounds(left, Top(), width, height);
}

void TLabel::TextChanged() {
  AdjustBounds();
}

void TLabel::FontChanged() {
  // The inherited part comes first so that the label is measured after the font change has been
  // dealt with.
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TLabel::Loaded() {
  // The label is not fitted here, so it keeps the size from its form file until the caption, the
  // font or a sizing property changes.
  TGraphicControl::Loaded();
}

}  // namespace vcl

namespace vcl {

// ---- TRadioButton ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TRadioButton)

void TRadioButton::Publish(classes::Published<TRadioButton>& p) {
  p.Property("Action", &TRadioButton::Action, &TRadioButton::SetAction);
  p.Property("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
  p.Property("Anchors", &TRadioButton::Anchors, &TRadioButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TRadioButton::BiDiMode, &TRadioButton::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption).Stored(&TRadioButton::IsCaptionStored);
  p.Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
  p.Property("Color", &TRadioButton::Color, &TRadioButton::SetColor).Stored(&TRadioButton::IsColorStored);
  p.Property("Constraints", &TRadioButton::Constraints, &TRadioButton::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TRadioButton::DragCursor, &TRadioButton::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TRadioButton::DragMode, &TRadioButton::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TRadioButton::Enabled, &TRadioButton::SetEnabled)
      .Default(true)
      .Stored(&TRadioButton::IsEnabledStored);
  p.Property("Font", &TRadioButton::Font, &TRadioButton::SetFont).Stored(&TRadioButton::IsFontStored);
  PublishMargins(p);
  p.Property("ParentBiDiMode", &TRadioButton::ParentBiDiMode, &TRadioButton::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TRadioButton::ParentColor, &TRadioButton::SetParentColor).Default(true);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TRadioButton::ParentFont, &TRadioButton::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TRadioButton::ParentShowHint, &TRadioButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TRadioButton::PopupMenu, &TRadioButton::SetPopupMenu);
  p.Property("ShowHint", &TRadioButton::ShowHint, &TRadioButton::SetShowHint).Stored(&TRadioButton::IsShowHintStored);
  p.Property("TabOrder", &TRadioButton::TabOrder, &TRadioButton::SetTabOrder).Default(-1);
  // False by default, as the constructor leaves it. SetChecked moves the tab stop along with the
  // choice, so Tab reaches the checked button of a group.
  p.Property("TabStop", &TRadioButton::TabStop, &TRadioButton::SetTabStop).Default(false);
  p.Property("Visible", &TRadioButton::Visible, &TRadioButton::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TRadioButton::OnClick, &TRadioButton::SetOnClick);
  p.Property("OnContextPopup", &TRadioButton::OnContextPopup, &TRadioButton::SetOnContextPopup);
  p.Property("OnDragDrop", &TRadioButton::OnDragDrop, &TRadioButton::SetOnDragDrop);
  p.Property("OnDragOver", &TRadioButton::OnDragOver, &TRadioButton::SetOnDragOver);
  p.Property("OnDblClick", &TRadioButton::OnDblClick, &TRadioButton::SetOnDblClick);
  p.Property("OnEnter", &TRadioButton::OnEnter, &TRadioButton::SetOnEnter);
  p.Property("OnExit", &TRadioButton::OnExit, &TRadioButton::SetOnExit);
  p.Property("OnKeyDown", &TRadioButton::OnKeyDown, &TRadioButton::SetOnKeyDown);
  p.Property("OnKeyPress", &TRadioButton::OnKeyPress, &TRadioButton::SetOnKeyPress);
  p.Property("OnMouseDown", &TRadioButton::OnMouseDown, &TRadioButton::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TRadioButton::OnMouseMove, &TRadioButton::SetOnMouseMove);
  p.Property("OnMouseUp", &TRadioButton::OnMouseUp, &TRadioButton::SetOnMouseUp);
  PublishAlignWithMargins(p);
}

TRadioButton::TRadioButton(classes::TComponent* owner) : TButtonControl(owner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 113, 17);
  SetParentColor(true);
}

void TRadioButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.SystemClass = win::WC_BUTTON;
  // The plain BS_RADIOBUTTON leaves its mark to the program. SetChecked sends BM_SETCHECK and also
  // clears the siblings, which need not be neighbours in the window order that an automatic style
  // relies on.
  params.Style |= win::BS_RADIOBUTTON;
  if (alignment_ == taLeftJustify) params.Style |= win::BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  // A window made anew, for instance by SetAlignment, starts unchecked and gets its mark back from
  // checked_.
  win::SendMessage(Handle(), win::BM_SETCHECK, checked_ ? win::BST_CHECKED : win::BST_UNCHECKED, 0);
}

void TRadioButton::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  RecreateWnd();
}

void TRadioButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
  TButtonControl::ActionChange(sender, checkDefaults);
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a || (checkDefaults && Checked())) return;
  // SetChecked would end in Click; with clicks disabled, copying the action's state does not pass
  // for a choice made by the user.
  SetClicksDisabled(true);
  SetChecked(a->Checked());
  SetClicksDisabled(false);
}

// The group is every radio button directly on the same parent, in the order of its TabList, this
// one included when it is listed. Buttons inside a group box therefore form a group of their own.
// Without a parent the result is empty.
std::vector<TRadioButton*> TRadioButton::Group() const {
  std::vector<TRadioButton*> group;
  if (!Parent()) return group;
  for (TWinControl* c : Parent()->TabList())
    if (auto* r = dynamic_cast<TRadioButton*>(c)) group.push_back(r);
  return group;
}

// Checking one button unchecks the others by calling this same method with false. Those calls stop
// before the group loop, so the recursion is one level deep, and unchecking raises no Click.
void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Keeps the tab stop on the checked button alone, so that Tab enters the group at the current
  // choice and the arrow keys move within it.
  SetTabStop(v);
  if (HandleAllocated()) win::SendMessage(Handle(), win::BM_SETCHECK, v ? win::BST_CHECKED : win::BST_UNCHECKED, 0);
  if (!v) return;
  // The siblings are cleared before Click, so a handler that looks at the group finds exactly this
  // button checked.
  for (TRadioButton* other : Group())
    if (other != this) other->SetChecked(false);
  if (!ClicksDisabled()) Click();
}

void TRadioButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::CN_COMMAND:
      // A click on a button that is already checked ends in SetChecked's first test, so it raises
      // no Click.
      if (win::HIWORD(m.WParam) == win::BN_CLICKED) SetChecked(true);
      return;
    case win::WM_GETDLGCODE:
      // The arrow keys stay with the button, which moves the choice among its parent's.
      DefaultHandler(m);
      m.Result |= win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN: {
      // The key is copied before the inherited Dispatch, which gets the message by reference and
      // runs first; the step below then depends on the key that was pressed and not on what the
      // message holds afterwards.
      WPARAM key = m.WParam;
      TButtonControl::Dispatch(m);
      bool back = key == win::VK_LEFT || key == win::VK_UP;
      if (!back && key != win::VK_RIGHT && key != win::VK_DOWN) return;
      std::vector<TRadioButton*> group = Group();
      // Buttons that cannot take the focus are skipped over, but this one is kept in any case,
      // because its place in the list is where the step begins.
      std::erase_if(group, [this](TRadioButton* r) { return r != this && !r->CanFocus(); });
      auto it = std::find(group.begin(), group.end(), this);
      // With no other button to go to, or with this one missing from its parent's list, the key
      // has no effect.
      if (group.size() < 2 || it == group.end()) return;
      auto n = static_cast<std::ptrdiff_t>(group.size());
      // Adding n before the remainder keeps the index from going negative and makes the ends meet.
      // Among three buttons, back from index 0 gives (0 - 1 + 3) % 3 = 2, and forward from index 2
      // gives (2 + 1 + 3) % 3 = 0.
      std::ptrdiff_t i = ((it - group.begin()) + (back ? -1 : 1) + n) % n;
      TRadioButton* next = group[static_cast<std::size_t>(i)];
      // The focus moves first, so a Click raised by the new choice runs while the chosen button
      // already has the focus.
      next->SetFocus();
      next->SetChecked(true);
      return;
    }
    default:
      TButtonControl::Dispatch(m);
  }
}

// ---- TListBox ----------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TListBox)

void TListBox::Publish(classes::Published<TListBox>& p) {
  p.Property("Style", &TListBox::Style, &TListBox::SetStyle).Default(lbStandard);
  p.Property("Align", &TListBox::Align, &TListBox::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TListBox::Anchors, &TListBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("BiDiMode", &TListBox::BiDiMode, &TListBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TListBox::BorderStyle, &TListBox::SetBorderStyle).Default(bsSingle);
  p.Property("Color", &TListBox::Color, &TListBox::SetColor).Default(clWindow);
  p.Property("Columns", &TListBox::Columns, &TListBox::SetColumns).Default(0);
  p.Property("Constraints", &TListBox::Constraints, &TListBox::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TListBox::DragCursor, &TListBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TListBox::DragMode, &TListBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TListBox::Enabled, &TListBox::SetEnabled).Default(true);
  p.Property("ExtendedSelect", &TListBox::ExtendedSelect, &TListBox::SetExtendedSelect).Default(true);
  p.Property("Font", &TListBox::Font, &TListBox::SetFont).Stored(&TListBox::IsFontStored);
  PublishMargins(p);
  p.Property("IntegralHeight", &TListBox::IntegralHeight, &TListBox::SetIntegralHeight).Default(false);
  // The height is written when ItemHeightStored says so; SetItemHeight records that a value was
  // given.
  p.Property("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight).Stored(&TListBox::ItemHeightStored);
  p.Property("Items", &TListBox::Items, &TListBox::SetItems);
  p.Property("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect).Default(false);
  p.Property("ParentBiDiMode", &TListBox::ParentBiDiMode, &TListBox::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TListBox::ParentColor, &TListBox::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TListBox::ParentFont, &TListBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TListBox::ParentShowHint, &TListBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TListBox::PopupMenu, &TListBox::SetPopupMenu);
  p.Property("ScrollWidth", &TListBox::ScrollWidth, &TListBox::SetScrollWidth).Default(0);
  p.Property("ShowHint", &TListBox::ShowHint, &TListBox::SetShowHint).Stored(&TListBox::IsShowHintStored);
  p.Property("Sorted", &TListBox::Sorted, &TListBox::SetSorted).Default(false);
  p.Property("TabOrder", &TListBox::TabOrder, &TListBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TListBox::TabStop, &TListBox::SetTabStop).Default(true);
  p.Property("TabWidth", &TListBox::TabWidth, &TListBox::SetTabWidth).Default(0);
  p.Property("Visible", &TListBox::Visible, &TListBox::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TListBox::OnClick, &TListBox::SetOnClick);
  p.Property("OnContextPopup", &TListBox::OnContextPopup, &TListBox::SetOnContextPopup);
  p.Property("OnDragDrop", &TListBox::OnDragDrop, &TListBox::SetOnDragDrop);
  p.Property("OnDragOver", &TListBox::OnDragOver, &TListBox::SetOnDragOver);
  p.Property("OnDblClick", &TListBox::OnDblClick, &TListBox::SetOnDblClick);
  p.Property("OnDrawItem", &TListBox::OnDrawItem, &TListBox::SetOnDrawItem);
  p.Property("OnEnter", &TListBox::OnEnter, &TListBox::SetOnEnter);
  p.Property("OnExit", &TListBox::OnExit, &TListBox::SetOnExit);
  p.Property("OnKeyDown", &TListBox::OnKeyDown, &TListBox::SetOnKeyDown);
  p.Property("OnKeyPress", &TListBox::OnKeyPress, &TListBox::SetOnKeyPress);
  p.Property("OnMouseDown", &TListBox::OnMouseDown, &TListBox::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TListBox::OnMouseMove, &TListBox::SetOnMouseMove);
  p.Property("OnMouseUp", &TListBox::OnMouseUp, &TListBox::SetOnMouseUp);
}

TListBox::TListBox(classes::TComponent* owner)
    : TWinControl(owner),
      items_(std::make_unique<classes::TStringList>()),
      canvas_(std::make_unique<TControlCanvas>(this)) {
  // Clicks and double clicks come from the list's own notifications, not from the raw mouse.
  SetControlStyle({csSetCaption});
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  InitColor(clWindow);
  // From here on a change to the strings by code, such as adding or sorting, reaches ItemsChanged,
  // which keeps the window's copy in step.
  items_->SetOnChange([this](classes::TObject* sender) { ItemsChanged(sender); });
}

TListBox::~TListBox() {
  // The handler holds this list's address. It is removed before the members are destroyed, so a
  // change reported while the strings go away cannot call into a half-destroyed list.
  items_->SetOnChange({});
}

void TListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_LISTBOX;
  // LBS_NOTIFY makes the window send the notifications that Dispatch turns into Click and
  // DblClick. LBS_HASSTRINGS has it keep the strings even when the items are drawn by the program.
  // No sort style is set, because the order comes from items_ and the indexes on both sides must
  // agree.
  params.Style |= win::LBS_NOTIFY | win::LBS_HASSTRINGS | win::WS_VSCROLL;
  if (!integralHeight_) params.Style |= win::LBS_NOINTEGRALHEIGHT;
  // ExtendedSelect matters only together with MultiSelect: it chooses between selecting with Shift
  // and Ctrl and toggling each item by a plain click.
  if (multiSelect_) params.Style |= extendedSelect_ ? win::LBS_EXTENDEDSEL : win::LBS_MULTIPLESEL;
  if (OwnerDraws()) params.Style |= win::LBS_OWNERDRAWFIXED;
  if (borderStyle_ == bsSingle) params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TListBox::CreateWnd() {
  TWinControl::CreateWnd();
  // All items share one height in the fixed owner-draw style, so it is sent once, for index 0.
  if (OwnerDraws()) win::SendMessage(Handle(), win::LB_SETITEMHEIGHT, 0, itemHeight_);
  // While syncing_ is set, Dispatch does not turn selection messages into Click, so filling the
  // window is not taken for a choice by the user.
  syncing_ = true;
  for (int i = 0; i < items_->Count(); ++i)
    ShowItemAsWritten(
        Handle(), win::SendMessage(Handle(), win::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Get(i).c_str())),
        *items_, i);
  syncing_ = false;
  // The selection can be set only after the items exist in the window; DestroyWnd or earlier
  // property settings left it in the fields.
  RestoreSelection();
}

void TListBox::DestroyWnd() {
  // The window holds the true selection while it exists, so it is copied into the fields before it
  // goes. This is what carries the selection over a RecreateWnd.
  if (HandleAllocated()) SaveSelection();
  TWinControl::DestroyWnd();
}

// Copies what the window knows into itemIndex_, topIndex_ and selected_. The flags are sized to
// the number of items now in items_, and for a single selection they all stay false because
// itemIndex_ tells everything.
void TListBox::SaveSelection() {
  itemIndex_ = ItemIndex();
  topIndex_ = TopIndex();
  selected_.assign(static_cast<std::size_t>(items_->Count()), false);
  if (multiSelect_)
    for (int i = 0; i < items_->Count(); ++i) selected_[static_cast<std::size_t>(i)] = Selected(i);
}

void TListBox::RestoreSelection() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  int count = items_->Count();
  if (multiSelect_) {
    // Both bounds are needed: selected_ may be shorter or longer than the list if items changed
    // since it was filled.
    for (int i = 0; i < count && i < static_cast<int>(selected_.size()); ++i)
      if (selected_[static_cast<std::size_t>(i)]) win::SendMessage(h, win::LB_SETSEL, 1, i);
    // In a multiple selection itemIndex_ is the item with the caret, so it is restored apart from
    // the selected items.
    if (itemIndex_ >= 0 && itemIndex_ < count) win::SendMessage(h, win::LB_SETCARETINDEX, itemIndex_, 0);
  } else {
    // An index past the end turns into -1, which clears the selection.
    win::SendMessage(h, win::LB_SETCURSEL, itemIndex_ < count ? itemIndex_ : -1, 0);
  }
  // Keeps the first visible item within the list. A topIndex_ of 8 with 5 items becomes 4, and
  // with no items the inner max gives 0 instead of -1.
  win::SendMessage(h, win::LB_SETTOPINDEX, std::min(topIndex_, std::max(0, count - 1)), 0);
}

// The window is refilled completely after each change of the strings. Selection and scrolling are
// carried over by position and not by text, so an item inserted above the selected one leaves the
// same index selected.
void TListBox::ItemsChanged(classes::TObject*) {
  int count = items_->Count();
  if (!HandleAllocated()) {
    if (itemIndex_ >= count) itemIndex_ = -1;
    // Flags for added items start as false, and those past the new end are cut off.
    selected_.resize(static_cast<std::size_t>(count), false);
    return;
  }
  // This has to come before LB_RESETCONTENT, which makes the window forget its selection. items_
  // has already changed while the window still holds the old items; an index the window does not
  // know counts as not selected.
  SaveSelection();
  if (itemIndex_ >= count) itemIndex_ = -1;
  HWND h = Handle();
  syncing_ = true;
  win::SendMessage(h, win::LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i)
    ShowItemAsWritten(h, win::SendMessage(h, win::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Get(i).c_str())),
                      *items_, i);
  syncing_ = false;
  RestoreSelection();
}

// The window answers while it exists and the field does otherwise. With MultiSelect the result is
// the item with the caret, which need not be selected. LB_GETCURSEL answers -1 when nothing is
// selected, the same value the property uses for none.
int32_t TListBox::ItemIndex() const {
  if (!HandleAllocated()) return itemIndex_;
  HWND h = const_cast<TListBox*>(this)->Handle();
  return static_cast<int32_t>(win::SendMessage(h, multiSelect_ ? win::LB_GETCARETINDEX : win::LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int32_t index) {
  // An index out of range counts as no selection instead of raising an error, in contrast to
  // Selected and SetSelected.
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  if (!HandleAllocated()) return;
  if (multiSelect_) {
    // In a multiple selection this moves only the caret and selects nothing, and -1 changes no
    // more than the field.
    if (index >= 0) win::SendMessage(Handle(), win::LB_SETCARETINDEX, index, 0);
  } else {
    win::SendMessage(Handle(), win::LB_SETCURSEL, index, 0);
  }
}

bool TListBox::Selected(int index) const {
  if (index < 0 || index >= items_->Count())
    throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  // Without a window the answer comes from the saved state. selected_ may be shorter than the
  // list, so its size is checked and a missing flag counts as false.
  if (!HandleAllocated())
    return multiSelect_ ? index < static_cast<int>(selected_.size()) && selected_[static_cast<std::size_t>(index)]
                        : index == itemIndex_;
  // The comparison with 0 matters: LB_GETSEL reports an error as -1, which a test for nonzero
  // would take as selected.
  return win::SendMessage(const_cast<TListBox*>(this)->Handle(), win::LB_GETSEL, index, 0) > 0;
}

void TListBox::SetSelected(int index, bool v) {
  if (index < 0 || index >= items_->Count())
    throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  // With a single selection, selecting an item replaces the earlier one, and deselecting acts only
  // if the item is the current one, so clearing some other index leaves the choice alone.
  if (!multiSelect_) {
    if (v)
      SetItemIndex(index);
    else if (ItemIndex() == index)
      SetItemIndex(-1);
    return;
  }
  if (!HandleAllocated()) {
    // The flags are brought to the full length first, since they may not have grown with the list,
    // and then the index is valid.
    selected_.resize(static_cast<std::size_t>(items_->Count()), false);
    selected_[static_cast<std::size_t>(index)] = v;
    return;
  }
  win::SendMessage(Handle(), win::LB_SETSEL, v, index);
}

int TListBox::SelCount() const {
  // -1 says that the count has no meaning for a single selection; it does not mean that nothing is
  // selected.
  if (!multiSelect_) return -1;
  int n = 0;
  for (int i = 0; i < items_->Count(); ++i)
    if (Selected(i)) ++n;
  return n;
}

void TListBox::ClearSelection() {
  if (!multiSelect_) {
    SetItemIndex(-1);
    return;
  }
  for (int i = 0; i < items_->Count(); ++i) SetSelected(i, false);
}

int32_t TListBox::TopIndex() const {
  if (!HandleAllocated()) return topIndex_;
  return static_cast<int32_t>(win::SendMessage(const_cast<TListBox*>(this)->Handle(), win::LB_GETTOPINDEX, 0, 0));
}

void TListBox::SetTopIndex(int32_t index) {
  // Only the lower end is limited here. RestoreSelection limits the upper end whenever it applies
  // the value to a window.
  topIndex_ = std::max(0, index);
  if (HandleAllocated()) win::SendMessage(Handle(), win::LB_SETTOPINDEX, topIndex_, 0);
}

// Gives the item under a point of the list. A point on no item gives -1 if existing is true, and
// otherwise the number of items, which suits a drop that appends at the end. The same holds for an
// empty list and for a list without a window.
int TListBox::ItemAtPos(TPoint p, bool existing) const {
  int count = items_->Count();
  if (!HandleAllocated()) return existing ? -1 : count;
  LRESULT r =
      win::SendMessage(const_cast<TListBox*>(this)->Handle(), win::LB_ITEMFROMPOINT, 0, win::MAKELPARAM(p.x, p.y));
  // LB_ITEMFROMPOINT returns the nearest item in the low word and a nonzero high word when the
  // point lies outside the client area, so the high word is checked before the index is used.
  if (win::HIWORD(r) != 0 || count == 0) return existing ? -1 : count;
  return static_cast<int>(win::LOWORD(r));
}

void TListBox::SetMultiSelect(bool v) {
  if (v == multiSelect_) return;
  if (HandleAllocated()) SaveSelection();
  multiSelect_ = v;
  RecreateWnd();
}

void TListBox::SetExtendedSelect(bool v) {
  if (v == extendedSelect_) return;
  extendedSelect_ = v;
  // The selection mode is a window style, so the window is rebuilt; the items come back from
  // items_ and the selection from the saved fields.
  RecreateWnd();
}

void TListBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  // The strings are sorted, not the window. A reordering that the string list reports reaches the
  // window through ItemsChanged.
  items_->SetSorted(v);
}

void TListBox::SetBorderStyle(TBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  RecreateWnd();
}

void TListBox::SetIntegralHeight(bool v) {
  if (v == integralHeight_) return;
  integralHeight_ = v;
  RecreateWnd();
}

void TListBox::SetStyle(TListBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  // The style decides whether CreateParams asks for an owner-drawn list, which a living window
  // cannot switch to.
  RecreateWnd();
}

void TListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
  // A handler replaces the default drawing completely, background included.
  if (onDrawItem_) {
    onDrawItem_(this, index, rect, state);
    return;
  }
  TCanvas& c = *canvas_;
  c.Brush()->SetColor(state.Contains(odSelected) ? clHighlight : Color());
  c.Brush()->SetStyle(bsSolid);
  c.FillRect(rect);
  c.Font()->Assign(Font());
  c.Font()->SetColor(state.Contains(odSelected) ? clHighlightText : Font()->Color());
  // The window can ask for drawing with no item behind it: an empty list that gets the focus
  // reports item -1. The background is then filled and the text left out.
  if (index >= 0 && index < items_->Count())
    c.TextOut(rect.left + 2, rect.top, std::u16string_view(DisplayItem(*items_, index)));
}

int32_t TListBox::ItemHeight() const {
  // A list that draws its own items takes their height from its font, so the window is asked. For
  // an owner-drawn list, or without a window, the stored number is the answer.
  if (!OwnerDraws() && HandleAllocated())
    return static_cast<int32_t>(win::SendMessage(const_cast<TListBox*>(this)->Handle(), win::LB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

// Zero and negative heights are ignored and also do not mark the height as stored. CreateWnd hands
// the value to an owner-drawn window.
void TListBox::SetItemHeight(int32_t v) {
  if (v <= 0) return;
  itemHeight_ = v;
  itemHeightStored_ = true;
}

void TListBox::Loaded() {
  TWinControl::Loaded();
  // Items are read before the window exists; a selection read before them applies now.
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
}

void TListBox::Dispatch(TMessage& m) {
  if (m.Msg == win::CN_DRAWITEM) {
    auto* dis = reinterpret_cast<win::DRAWITEMSTRUCT*>(m.LParam);
    // Without a DC nothing can be drawn, and the result stays unset to show that.
    if (!dis || !dis->hDC) return;
    TOwnerDrawState state;
    if (dis->itemState & win::ODS_SELECTED) state.Include(odSelected);
    if (dis->itemState & win::ODS_FOCUS) state.Include(odFocused);
    if (dis->itemState & win::ODS_DISABLED) state.Include(odDisabled);
    // The canvas borrows the DC for the time of this one message. It is taken back on the normal
    // path and also when a handler throws; otherwise the canvas would keep drawing to a DC that is
    // no longer its own.
    canvas_->SetHandle(dis->hDC);
    try {
      DrawItem(static_cast<int>(dis->itemID), dis->rcItem, state);
      // The focus rectangle is the list's own, drawn over what the item drew.
      if (state.Contains(odFocused)) dis->hDC->DrawFocusRect(dis->rcItem);
    } catch (...) {
      canvas_->SetHandle(nullptr);
      throw;
    }
    canvas_->SetHandle(nullptr);
    m.Result = 1;
    return;
  }
  if (m.Msg == win::CN_COMMAND) {
    unsigned code = win::HIWORD(m.WParam);
    // A change of selection counts as a click, which covers the keyboard as well as the mouse.
    // Messages that arise while the window is being refilled are left out through syncing_.
    if (code == win::LBN_SELCHANGE && !syncing_) Click();
    if (code == win::LBN_DBLCLK) DblClick();
    return;
  }
  TWinControl::Dispatch(m);
}

// ---- TCustomGroupBox / TGroupBox ------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomGroupBox)

TCustomGroupBox::TCustomGroupBox(classes::TComponent* owner) : TCustomControl(owner) {
  // csAcceptsControls is what makes the box a container for other controls; csOpaque holds because
  // Paint fills the whole client area.
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 185, 105);
  SetParentColor(true);
}

// Measured directly from the font, so it can be asked before the box has a window or a canvas.
int TCustomGroupBox::CaptionHeight() const {
  return gdi::Font(Font()->LogicalFont()).Metrics().height;
}

// The room for aligned children starts below the caption and keeps 2 pixels clear of the frame on
// every side. With a caption 13 high, a box of 185 by 105 leaves the rectangle from (2, 15) to
// (183, 103).
void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
  rect.top += CaptionHeight();
  gdi::InflateRect(rect, -2, -2);
}

void TCustomGroupBox::TextChanged() {
  Invalidate();
}

void TCustomGroupBox::Paint() {
  TCanvas& c = *Canvas();
  TRect r = ClientRect();
  c.Brush()->SetColor(Color());
  c.Brush()->SetStyle(bsSolid);
  c.FillRect(r);
  c.Font()->Assign(Font());
  // The height of a line places the frame so that its top edge runs behind the middle of the
  // caption: with h = 13 it begins at 13 / 2 - 1 = 5. The height is measured even for an empty
  // caption, so the frame does not move when the caption is cleared.
  int h = c.TextHeight("0");
  // The etched frame: a highlight line one pixel right of and below a shadow line.
  TRect frame{r.left, r.top + h / 2 - 1, r.right, r.bottom};
  gdi::DC& dc = *c.Handle();
  // Draws an outline as four filled bars one pixel thick. Right and bottom are exclusive, which is
  // why the far edges begin at right - 1 and bottom - 1.
  auto box = [&dc](TRect b, TColor color) {
    gdi::COLORREF rgb = ColorToRGB(color);
    gdi::Brush brush{gdi::bsSolid, rgb};
    dc.FillRect(TRect{b.left, b.top, b.right, b.top + 1}, brush);
    dc.FillRect(TRect{b.left, b.bottom - 1, b.right, b.bottom}, brush);
    dc.FillRect(TRect{b.left, b.top, b.left + 1, b.bottom}, brush);
    dc.FillRect(TRect{b.right - 1, b.top, b.right, b.bottom}, brush);
  };
  // The light outline goes first and the dark one over it, one pixel up and to the left. Where
  // they cross the shadow wins, which gives the engraved look; the reverse order would break the
  // dark line.
  box(TRect{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, clBtnHighlight);
  box(TRect{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, clBtnShadow);
  AnsiString caption = Caption();
  if (caption.empty()) return;
  std::u16string text = DisplayText(*this, caption);
  // The caption starts 8 pixels in. DT_CALCRECT fills in the right and bottom of t without drawing
  // anything, and both the gap in the frame and the text then use that rectangle.
  TRect t{8, 0, 0, h};
  dc.DrawText(std::u16string_view(text), t, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_CALCRECT);
  c.Brush()->SetColor(Color());
  // Clears the piece of frame behind the caption, one pixel wider on each side, so that the lines
  // do not run through the text or touch it.
  c.FillRect(TRect{t.left - 1, t.top, t.right + 1, t.bottom});
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  dc.DrawText(std::u16string_view(text), t, gdi::DT_LEFT | gdi::DT_SINGLELINE);
}

KW_IMPLEMENT_CLASS(TGroupBox)

void TGroupBox::Publish(classes::Published<TGroupBox>& p) {
  p.Property("Align", &TGroupBox::Align, &TGroupBox::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TGroupBox::Anchors, &TGroupBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TGroupBox::BiDiMode, &TGroupBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption);
  p.Property("Color", &TGroupBox::Color, &TGroupBox::SetColor).Stored(&TGroupBox::IsColorStored);
  p.Property("Constraints", &TGroupBox::Constraints, &TGroupBox::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TGroupBox::DragCursor, &TGroupBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TGroupBox::DragMode, &TGroupBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TGroupBox::Enabled, &TGroupBox::SetEnabled).Default(true);
  p.Property("Font", &TGroupBox::Font, &TGroupBox::SetFont).Stored(&TGroupBox::IsFontStored);
  PublishMargins(p);
  PublishPadding(p);
  p.Property("ParentBiDiMode", &TGroupBox::ParentBiDiMode, &TGroupBox::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TGroupBox::ParentColor, &TGroupBox::SetParentColor).Default(true);
  PublishParentBackground(p);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TGroupBox::ParentFont, &TGroupBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TGroupBox::ParentShowHint, &TGroupBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TGroupBox::PopupMenu, &TGroupBox::SetPopupMenu);
  p.Property("ShowHint", &TGroupBox::ShowHint, &TGroupBox::SetShowHint).Stored(&TGroupBox::IsShowHintStored);
  p.Property("TabOrder", &TGroupBox::TabOrder, &TGroupBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TGroupBox::TabStop, &TGroupBox::SetTabStop).Default(false);
  p.Property("Visible", &TGroupBox::Visible, &TGroupBox::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TGroupBox::OnClick, &TGroupBox::SetOnClick);
  p.Property("OnContextPopup", &TGroupBox::OnContextPopup, &TGroupBox::SetOnContextPopup);
  p.Property("OnDragDrop", &TGroupBox::OnDragDrop, &TGroupBox::SetOnDragDrop);
  p.Property("OnDragOver", &TGroupBox::OnDragOver, &TGroupBox::SetOnDragOver);
  p.Property("OnDblClick", &TGroupBox::OnDblClick, &TGroupBox::SetOnDblClick);
  p.Property("OnEnter", &TGroupBox::OnEnter, &TGroupBox::SetOnEnter);
  p.Property("OnExit", &TGroupBox::OnExit, &TGroupBox::SetOnExit);
  p.Property("OnMouseDown", &TGroupBox::OnMouseDown, &TGroupBox::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TGroupBox::OnMouseMove, &TGroupBox::SetOnMouseMove);
  p.Property("OnMouseUp", &TGroupBox::OnMouseUp, &TGroupBox::SetOnMouseUp);
}

// All behaviour is inherited; this class adds the set of published properties.
TGroupBox::TGroupBox(classes::TComponent* owner) : TCustomGroupBox(owner) {}

}  // namespace vcl

namespace vcl {

// ---- TScrollBar ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TScrollBar)

void TScrollBar::Publish(classes::Published<TScrollBar>& p) {
  p.Property("Align", &TScrollBar::Align, &TScrollBar::SetAlign).Default(alNone);
  p.Property("Anchors", &TScrollBar::Anchors, &TScrollBar::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TScrollBar::BiDiMode, &TScrollBar::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TScrollBar::Constraints, &TScrollBar::SetConstraints);
  p.Property("DragCursor", &TScrollBar::DragCursor, &TScrollBar::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TScrollBar::DragMode, &TScrollBar::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TScrollBar::Enabled, &TScrollBar::SetEnabled).Default(true);
  p.Property("Kind", &TScrollBar::Kind, &TScrollBar::SetKind).Default(sbHorizontal);
  p.Property("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange).Default(1);
  p.Property("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
  p.Property("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
  p.Property("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
  p.Property("ParentBiDiMode", &TScrollBar::ParentBiDiMode, &TScrollBar::SetParentBiDiMode).Default(true);
  p.Property("ParentShowHint", &TScrollBar::ParentShowHint, &TScrollBar::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TScrollBar::PopupMenu, &TScrollBar::SetPopupMenu);
  p.Property("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
  p.Property("ShowHint", &TScrollBar::ShowHint, &TScrollBar::SetShowHint).Stored(&TScrollBar::IsShowHintStored);
  p.Property("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange).Default(1);
  p.Property("TabOrder", &TScrollBar::TabOrder, &TScrollBar::SetTabOrder).Default(-1);
  p.Property("TabStop", &TScrollBar::TabStop, &TScrollBar::SetTabStop).Default(true);
  p.Property("Visible", &TScrollBar::Visible, &TScrollBar::SetVisible).Default(true);
  p.Property("OnChange", &TScrollBar::OnChange, &TScrollBar::SetOnChange);
  p.Property("OnEnter", &TScrollBar::OnEnter, &TScrollBar::SetOnEnter);
  p.Property("OnExit", &TScrollBar::OnExit, &TScrollBar::SetOnExit);
  p.Property("OnKeyDown", &TScrollBar::OnKeyDown, &TScrollBar::SetOnKeyDown);
  p.Property("OnKeyPress", &TScrollBar::OnKeyPress, &TScrollBar::SetOnKeyPress);
  p.Property("OnScroll", &TScrollBar::OnScroll, &TScrollBar::SetOnScroll);
}

TScrollBar::TScrollBar(classes::TComponent* owner) : TWinControl(owner) {
  // The empty style set means that no click events or mouse capture are made from the raw mouse;
  // the window itself follows the mouse and reports through scroll messages.
  SetControlStyle({});
  SetBounds(0, 0, 121, win::kScrollBarSize);
  SetTabStop(true);
}

void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_SCROLLBAR;
  params.Style |= kind_ == sbVertical ? win::SBS_VERT : win::SBS_HORZ;
}

void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  // A fresh scroll bar window knows nothing of the range, page and position, so the fields are
  // sent to it at once.
  UpdateWindow();
}

// Sends range, page and position in one message, so the window never sees a new position together
// with an old range. The 1 asks for a redraw.
void TScrollBar::UpdateWindow() {
  if (!HandleAllocated()) return;
  win::SCROLLINFO info;
  info.fMask = win::SIF_ALL;
  info.nMin = min_;
  info.nMax = max_;
  info.nPage = static_cast<win::UINT>(pageSize_);
  info.nPos = position_;
  win::SendMessage(Handle(), win::SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
}

void TScrollBar::SetKind(TScrollBarKind k) {
  if (k == kind_) return;
  kind_ = k;
  // Turning the bar swaps its sides: 121 wide and 17 high becomes 17 wide and 121 high. This is
  // skipped during loading, because the form file already gives the size for its final direction
  // and a swap would spoil it.
  if (!ComponentState().Contains(classes::csLoading) && !ComponentState().Contains(classes::csReading))
    SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TScrollBar::SetPageSize(int32_t v) {
  if (v == pageSize_) return;
  // The page may cover at most the whole range, counted with both ends: with Min 0 and Max 100 the
  // limit is 101. While a form is read Max and Min may not be final yet, so the test is left to
  // Loaded.
  if (!ComponentState().Contains(classes::csReading) && (v < 0 || v > max_ - min_ + 1))
    throw rtl::EInvalidOperation("Scroll bar property out of range");
  pageSize_ = v;
  UpdateWindow();
}

// Sets all three values in one step, so that range and position are checked against each other. A
// reversed range raises an error before anything is stored, while a position outside the range is
// just moved to the nearest end.
void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  if (ComponentState().Contains(classes::csReading)) {
    // A form file sets Max, Min and Position one at a time: they are checked once read.
    min_ = min;
    max_ = max;
    position_ = position;
    return;
  }
  if (max < min) throw rtl::EInvalidOperation("Scroll bar property out of range");
  min_ = min;
  max_ = max;
  int32_t clamped = std::clamp(position, min_, LastPosition());
  // The position is compared after limiting, so OnChange comes only if it really moved, be it by
  // request or because the range shrank. It is raised last, when the fields and the window agree.
  bool changed = clamped != position_;
  position_ = clamped;
  UpdateWindow();
  if (changed) Change();
}

void TScrollBar::Loaded() {
  TWinControl::Loaded();
  // The order matters, since each step relies on the one before: first the range is made valid,
  // then the page is fitted to it, then the position to both. With Min 10 and Max 5, max_ becomes
  // 10 and the page at most 1. No OnChange is raised for these corrections.
  max_ = std::max(max_, min_);
  pageSize_ = std::clamp(pageSize_, 0, max_ - min_ + 1);
  position_ = std::clamp(position_, min_, LastPosition());
  UpdateWindow();
}

void TScrollBar::Change() {
  if (onChange_) onChange_(this);
}

void TScrollBar::Scroll(TScrollCode code, int& position) {
  // The position is passed by reference, so a handler can replace it, and Dispatch then applies
  // the replaced value.
  if (onScroll_) onScroll_(this, code, position);
}

// Works out the requested position, shows it to OnScroll and then sets it. The scroll bar window
// only asks for a move; the position changes in SetPosition, which Dispatch calls after the
// handler has had its say.
void TScrollBar::Dispatch(TMessage& m) {
  if (m.Msg == win::CN_HSCROLL || m.Msg == win::CN_VSCROLL) {
    unsigned request = win::LOWORD(m.WParam);
    int pos = position_;
    switch (request) {
      case win::SB_LINEUP:
        pos -= smallChange_;
        break;
      case win::SB_LINEDOWN:
        pos += smallChange_;
        break;
      case win::SB_PAGEUP:
        pos -= largeChange_;
        break;
      case win::SB_PAGEDOWN:
        pos += largeChange_;
        break;
      case win::SB_THUMBPOSITION:
      case win::SB_THUMBTRACK:
        // The thumb position comes as 16 bits. The cast to int16_t keeps its sign, so 0xFFFF is
        // read as -1 and not as 65535, which a bar with a negative Min needs.
        pos = static_cast<int16_t>(win::HIWORD(m.WParam));
        break;
      case win::SB_TOP:
        pos = min_;
        break;
      case win::SB_BOTTOM:
        pos = LastPosition();
        break;
      default:
        // Other requests, such as the end of scrolling, leave the position unchanged but are still
        // reported to OnScroll.
        break;
    }
    // Limited before the event, so a handler is offered a position the bar can really take; a line
    // step at the end of the range offers the end itself.
    pos = std::clamp(pos, min_, LastPosition());
    // The table is indexed by the request number and relies on the order of the SB_ codes from
    // SB_LINEUP = 0 to SB_ENDSCROLL = 8. The min below maps a larger number to scEndScroll, so the
    // index stays inside the table.
    static const TScrollCode kCodes[] = {scLineUp, scLineDown, scPageUp, scPageDown, scPosition,
                                         scTrack,  scTop,      scBottom, scEndScroll};
    Scroll(kCodes[std::min<unsigned>(request, 8)], pos);
    SetPosition(pos);
    return;
  }
  TWinControl::Dispatch(m);
}

}  // namespace vcl

namespace vcl {

// ---- TMemo ------------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TMemo)

void TMemo::Publish(classes::Published<TMemo>& p) {
  p.Property("Align", &TMemo::Align, &TMemo::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Alignment", &TMemo::Alignment, &TMemo::SetAlignment).Default(taLeftJustify);
  p.Property("Anchors", &TMemo::Anchors, &TMemo::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("BiDiMode", &TMemo::BiDiMode, &TMemo::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TMemo::BorderStyle, &TMemo::SetBorderStyle).Default(bsSingle);
  p.Property("Color", &TMemo::Color, &TMemo::SetColor).Default(clWindow);
  p.Property("Constraints", &TMemo::Constraints, &TMemo::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TMemo::DragCursor, &TMemo::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TMemo::DragMode, &TMemo::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TMemo::Enabled, &TMemo::SetEnabled).Default(true);
  p.Property("Font", &TMemo::Font, &TMemo::SetFont).Stored(&TMemo::IsFontStored);
  PublishMargins(p);
  p.Property("HideSelection", &TMemo::HideSelection, &TMemo::SetHideSelection).Default(true);
  p.Property("Lines", &TMemo::Lines, &TMemo::SetLines);
  p.Property("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength).Default(0);
  p.Property("ParentBiDiMode", &TMemo::ParentBiDiMode, &TMemo::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TMemo::ParentColor, &TMemo::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TMemo::ParentFont, &TMemo::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TMemo::ParentShowHint, &TMemo::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TMemo::PopupMenu, &TMemo::SetPopupMenu);
  p.Property("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(false);
  p.Property("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars).Default(ssNone);
  p.Property("ShowHint", &TMemo::ShowHint, &TMemo::SetShowHint).Stored(&TMemo::IsShowHintStored);
  p.Property("TabOrder", &TMemo::TabOrder, &TMemo::SetTabOrder).Default(-1);
  p.Property("TabStop", &TMemo::TabStop, &TMemo::SetTabStop).Default(true);
  p.Property("Visible", &TMemo::Visible, &TMemo::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns).Default(true);
  p.Property("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs).Default(false);
  p.Property("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true);
  p.Property("OnChange", &TMemo::OnChange, &TMemo::SetOnChange);
  p.Property("OnClick", &TMemo::OnClick, &TMemo::SetOnClick);
  p.Property("OnContextPopup", &TMemo::OnContextPopup, &TMemo::SetOnContextPopup);
  p.Property("OnDragDrop", &TMemo::OnDragDrop, &TMemo::SetOnDragDrop);
  p.Property("OnDragOver", &TMemo::OnDragOver, &TMemo::SetOnDragOver);
  p.Property("OnDblClick", &TMemo::OnDblClick, &TMemo::SetOnDblClick);
  p.Property("OnEnter", &TMemo::OnEnter, &TMemo::SetOnEnter);
  p.Property("OnExit", &TMemo::OnExit, &TMemo::SetOnExit);
  p.Property("OnKeyDown", &TMemo::OnKeyDown, &TMemo::SetOnKeyDown);
  p.Property("OnKeyPress", &TMemo::OnKeyPress, &TMemo::SetOnKeyPress);
  p.Property("OnMouseDown", &TMemo::OnMouseDown, &TMemo::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TMemo::OnMouseMove, &TMemo::SetOnMouseMove);
  p.Property("OnMouseUp", &TMemo::OnMouseUp, &TMemo::SetOnMouseUp);
}

TMemo::TMemo(classes::TComponent* owner) : TWinControl(owner), lines_(std::make_unique<classes::TStringList>()) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
  InitColor(clWindow);
  // The memo keeps its content twice, as lines_ and as the window text. This handler carries
  // changes of the lines to the text, TextToLines carries them back, and syncing_ keeps one from
  // setting off the other.
  lines_->SetOnChange([this](classes::TObject* sender) { LinesChanged(sender); });
}

TMemo::~TMemo() {
  // Removed first, so that a change reported while the strings are destroyed does not reach a memo
  // that is partly gone.
  lines_->SetOnChange({});
}

void TMemo::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_EDIT;
  params.Style |= win::ES_MULTILINE | win::ES_AUTOVSCROLL;
  static const win::DWORD kAlign[] = {win::ES_LEFT, win::ES_RIGHT, win::ES_CENTER};
  // The table is indexed by alignment_, so its order of left, right, center has to follow
  // TAlignment.
  params.Style |= kAlign[alignment_];
  // A multiline edit wraps its lines when it may not scroll sideways, so leaving this bit out is
  // what turns word wrap on.
  if (!wordWrap_) params.Style |= win::ES_AUTOHSCROLL;
  if (wantReturns_) params.Style |= win::ES_WANTRETURN;
  if (readOnly_) params.Style |= win::ES_READONLY;
  // The edit control hides its selection without the focus unless told otherwise, so the bit is
  // set for the opposite of the property.
  if (!hideSelection_) params.Style |= win::ES_NOHIDESEL;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= win::WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= win::WS_HSCROLL;
  if (borderStyle_ == bsSingle) params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TMemo::CreateWnd() {
  TWinControl::CreateWnd();
  win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

namespace {
// A memo's text: its lines joined by line breaks, with none after the last.
AnsiString JoinLines(const classes::TStrings& lines) {
  AnsiString text;
  for (int i = 0; i < lines.Count(); ++i) {
    // The break is put before every line but the first: the lines a and b give "a\r\nb". A list
    // with one empty line and a list with none both give an empty text.
    if (i) text += "\r\n";
    text += lines.Get(i);
  }
  return text;
}
}  // namespace

void TMemo::LinesChanged(classes::TObject*) {
  // Set while TextToLines is filling lines_. Writing the text back then would be pointless and
  // could start an endless exchange between the two copies.
  if (syncing_) return;
  syncing_ = true;
  SetText(JoinLines(*lines_));
  syncing_ = false;
}

std::u16string TMemo::DisplayedText(const AnsiString& windowText) const {
  // The lines as the form file wrote them, while the text still joins their images.
  if (!lines_->StreamedExtras()) return TWinControl::DisplayedText(windowText);
  std::u16string shown;
  for (int i = 0; i < lines_->Count(); ++i) {
    if (i) shown += u"\r\n";
    shown += DisplayItem(*lines_, i);
  }
  // The wide lines are used only if converting them back gives exactly the window's text. Once the
  // text has been edited the comparison fails and the inherited result is used, so old characters
  // from the form file cannot reappear.
  if (rtl::WideToAnsi(shown) == windowText) return shown;
  return TWinControl::DisplayedText(windowText);
}

// Rebuilds lines_ from the current text. The flag is up during SetText because the string list
// reports its change to LinesChanged, which would otherwise write the text again while it is being
// read.
void TMemo::TextToLines() {
  if (syncing_) return;
  syncing_ = true;
  lines_->SetText(Text());
  syncing_ = false;
}

void TMemo::TextChanged() {
  TWinControl::TextChanged();
  TextToLines();
}

void TMemo::Change() {
  if (onChange_) onChange_(this);
}

void TMemo::SetScrollBars(TScrollStyle s) {
  if (s == scrollBars_) return;
  scrollBars_ = s;
  // Scroll bars, like word wrap, return handling and the hidden selection, are window styles set
  // in CreateParams, so changing one of them builds the window anew.
  RecreateWnd();
}

void TMemo::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  RecreateWnd();
}

void TMemo::SetWantReturns(bool v) {
  if (v == wantReturns_) return;
  wantReturns_ = v;
  RecreateWnd();
}

void TMemo::SetReadOnly(bool v) {
  readOnly_ = v;
  // Read-only can be switched in a living edit control by a message, so the window, its selection
  // and its scroll position are kept.
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETREADONLY, v, 0);
}

void TMemo::SetHideSelection(bool v) {
  if (v == hideSelection_) return;
  hideSelection_ = v;
  RecreateWnd();
}

void TMemo::SetMaxLength(int32_t v) {
  // Negative values become 0, the edit control's sign for its largest limit.
  maxLength_ = std::max(v, 0);
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TMemo::SetBorderStyle(TBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  RecreateWnd();
}

int32_t TMemo::SelStart() const {
  if (!HandleAllocated()) return 0;
  win::DWORD lo = 0, hi = 0;
  // EM_GETSEL writes both ends through the two pointers, the lower one first, and so lo is the
  // start whichever way the user dragged. Its return value packs both ends into 16 bits each and
  // would be too small for long texts.
  win::SendMessage(const_cast<TMemo*>(this)->Handle(), win::EM_GETSEL, reinterpret_cast<WPARAM>(&lo),
                   reinterpret_cast<LPARAM>(&hi));
  return static_cast<int32_t>(lo);
}

void TMemo::SetSelStart(int32_t v) {
  // Start and end are the same, so this places the caret and removes any selection; SetSelLength
  // can then extend it from there.
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETSEL, static_cast<WPARAM>(v), v);
}

int32_t TMemo::SelLength() const {
  if (!HandleAllocated()) return 0;
  win::DWORD lo = 0, hi = 0;
  win::SendMessage(const_cast<TMemo*>(this)->Handle(), win::EM_GETSEL, reinterpret_cast<WPARAM>(&lo),
                   reinterpret_cast<LPARAM>(&hi));
  return static_cast<int32_t>(hi - lo);
}

void TMemo::SetSelLength(int32_t v) {
  if (!HandleAllocated()) return;
  // Keeps the present start and moves the end: with a start of 4 and a length of 3 the selection
  // runs from 4 to 7.
  int32_t start = SelStart();
  win::SendMessage(Handle(), win::EM_SETSEL, static_cast<WPARAM>(start), start + v);
}

void TMemo::SelectAll() {
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETSEL, 0, -1);
}

TPoint TMemo::CaretPos() const {
  if (!HandleAllocated()) return {0, 0};
  HWND h = const_cast<TMemo*>(this)->Handle();
  win::DWORD lo = 0, hi = 0;
  win::SendMessage(h, win::EM_GETSEL, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  // The caret is the end of the selection that moved last; with no selection both agree.
  int caret = static_cast<int>(hi);
  // Turns the character index into line and column, both counted from 0. In "ab\r\ncd" with the
  // caret at 5, the line is 1, it starts at index 4, and the column is 5 - 4 = 1. The break counts
  // as two characters.
  int line = static_cast<int>(win::SendMessage(h, win::EM_LINEFROMCHAR, static_cast<WPARAM>(caret), 0));
  int start = static_cast<int>(win::SendMessage(h, win::EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  return {caret - start, line};
}

void TMemo::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::CN_COMMAND:
      if (win::HIWORD(m.WParam) == win::EN_CHANGE) {
        // Lines is brought up to date before OnChange, so a handler that reads it sees the text as
        // it now is.
        TextToLines();
        Change();
      }
      return;
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(m);
      // The edit window reports a new text itself with EN_CHANGE; without a window this is the
      // only place to raise OnChange, and raising it in both cases would report the change twice.
      if (!HandleAllocated()) Change();
      return;
    case win::WM_GETDLGCODE:
      DefaultHandler(m);
      // Claims the Tab key from the dialog handling, so that it is typed into the text and does
      // not move the focus.
      if (wantTabs_) m.Result |= win::DLGC_WANTTAB;
      return;
    default:
      TWinControl::Dispatch(m);
  }
}

}  // namespace vcl

namespace vcl {

// ---- TComboBox --------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TComboBox)

void TComboBox::Publish(classes::Published<TComboBox>& p) {
  p.Property("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown);
  p.Property("AutoComplete", &TComboBox::AutoComplete, &TComboBox::SetAutoComplete).Default(true);
  p.Property("AutoDropDown", &TComboBox::AutoDropDown, &TComboBox::SetAutoDropDown).Default(false);
  p.Property("Align", &TComboBox::Align, &TComboBox::SetAlign).Default(alNone);
  PublishAlignWithMargins(p);
  p.Property("Anchors", &TComboBox::Anchors, &TComboBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  PublishBevels(p);
  p.Property("BiDiMode", &TComboBox::BiDiMode, &TComboBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("CharCase", &TComboBox::CharCase, &TComboBox::SetCharCase).Default(ecNormal);
  p.Property("Color", &TComboBox::Color, &TComboBox::SetColor).Default(clWindow);
  p.Property("Constraints", &TComboBox::Constraints, &TComboBox::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TComboBox::DragCursor, &TComboBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TComboBox::DragMode, &TComboBox::SetDragMode).Default(dmManual);
  p.Property("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount).Default(8);
  p.Property("Enabled", &TComboBox::Enabled, &TComboBox::SetEnabled).Default(true);
  p.Property("Font", &TComboBox::Font, &TComboBox::SetFont).Stored(&TComboBox::IsFontStored);
  PublishMargins(p);
  p.Property("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight).Stored(&TComboBox::ItemHeightStored);
  // ItemIndex comes before Items in a form file, so its setter keeps the number unchecked during
  // reading and Loaded checks it afterwards.
  p.Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1);
  p.Property("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength).Default(0);
  p.Property("ParentBiDiMode", &TComboBox::ParentBiDiMode, &TComboBox::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TComboBox::ParentColor, &TComboBox::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TComboBox::ParentFont, &TComboBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TComboBox::ParentShowHint, &TComboBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TComboBox::PopupMenu, &TComboBox::SetPopupMenu);
  p.Property("ShowHint", &TComboBox::ShowHint, &TComboBox::SetShowHint).Stored(&TComboBox::IsShowHintStored);
  p.Property("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted).Default(false);
  p.Property("TabOrder", &TComboBox::TabOrder, &TComboBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TComboBox::TabStop, &TComboBox::SetTabStop).Default(true);
  p.Property("Text", &TComboBox::Text, &TComboBox::SetText);
  p.Property("Visible", &TComboBox::Visible, &TComboBox::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnChange", &TComboBox::OnChange, &TComboBox::SetOnChange);
  p.Property("OnClick", &TComboBox::OnClick, &TComboBox::SetOnClick);
  p.Property("OnCloseUp", &TComboBox::OnCloseUp, &TComboBox::SetOnCloseUp);
  p.Property("OnContextPopup", &TComboBox::OnContextPopup, &TComboBox::SetOnContextPopup);
  p.Property("OnDragDrop", &TComboBox::OnDragDrop, &TComboBox::SetOnDragDrop);
  p.Property("OnDragOver", &TComboBox::OnDragOver, &TComboBox::SetOnDragOver);
  p.Property("OnDblClick", &TComboBox::OnDblClick, &TComboBox::SetOnDblClick);
  p.Property("OnDropDown", &TComboBox::OnDropDown, &TComboBox::SetOnDropDown);
  p.Property("OnEnter", &TComboBox::OnEnter, &TComboBox::SetOnEnter);
  p.Property("OnExit", &TComboBox::OnExit, &TComboBox::SetOnExit);
  p.Property("OnKeyDown", &TComboBox::OnKeyDown, &TComboBox::SetOnKeyDown);
  p.Property("OnKeyPress", &TComboBox::OnKeyPress, &TComboBox::SetOnKeyPress);
  p.Property("OnSelect", &TComboBox::OnSelect, &TComboBox::SetOnSelect);
  // The items come last, after the text, as the class library writes them.
  p.Property("Items", &TComboBox::Items, &TComboBox::SetItems);
  PublishMouseEnterLeave(p);
}

TComboBox::TComboBox(classes::TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<classes::TStringList>()) {
  SetControlStyle({csSetCaption});
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  InitColor(clWindow);
  // Calls ItemsChanged on each change to the strings, which refills the window's list. The
  // destructor takes the handler away again before items_ is destroyed.
  items_->SetOnChange([this](classes::TObject* sender) { ItemsChanged(sender); });
}

TComboBox::~TComboBox() {
  items_->SetOnChange({});
}

void TComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_COMBOBOX;
  params.Style |= win::CBS_HASSTRINGS | win::CBS_AUTOHSCROLL;
  // The drop-down list and the two owner-draw styles have no field to type in and share
  // CBS_DROPDOWNLIST; the remaining styles get CBS_DROPDOWN with its edit field.
  params.Style |= style_ == csDropDownList || style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable
                      ? win::CBS_DROPDOWNLIST
                      : win::CBS_DROPDOWN;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TComboBox::CreateWnd() {
  // Taken before the window exists, because filling the list and setting the selection can change
  // the field. It is put back below when no item is selected.
  AnsiString text = TWinControl::GetText();
  TWinControl::CreateWnd();
  HWND h = Handle();
  // Everything sent to the window until the flag is cleared is setup, so Dispatch ignores the
  // notifications it causes and no OnChange or OnClick is raised.
  syncing_ = true;
  for (int i = 0; i < items_->Count(); ++i)
    ShowItemAsWritten(h, win::SendMessage(h, win::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Get(i).c_str())),
                      *items_, i);
  win::SendMessage(h, win::CB_SETMINVISIBLE, static_cast<WPARAM>(dropDownCount_), 0);
  win::SendMessage(h, win::CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  // A valid index wins over the saved text, since selecting the item also fills the field. Without
  // one the text is restored, except for csDropDownList, which can show nothing but an item.
  if (itemIndex_ >= 0 && itemIndex_ < items_->Count())
    win::SendMessage(h, win::CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
  else if (style_ != csDropDownList)
    win::SetWindowText(h, text);
  // The field shows its text as the form file wrote it.
  if (style_ != csDropDownList && (itemIndex_ < 0 || itemIndex_ >= items_->Count())) ApplyDisplayText();
  syncing_ = false;
}

void TComboBox::DestroyWnd() {
  // Saves the window's choice for the next CreateWnd; after the window has gone, ItemIndex answers
  // from this field.
  if (HandleAllocated()) itemIndex_ = ItemIndex();
  TWinControl::DestroyWnd();
}

void TComboBox::ItemsChanged(classes::TObject*) {
  int count = items_->Count();
  if (!HandleAllocated()) {
    // While the form is read the items arrive one after another and after ItemIndex, so an index
    // that looks too large is kept until Loaded can judge it against the full list.
    if (itemIndex_ >= count && !ComponentState().Contains(classes::csReading)) itemIndex_ = -1;
    return;
  }
  // Index and text are read first because CB_RESETCONTENT clears the list, the selection and the
  // field.
  int32_t index = ItemIndex();
  AnsiString text = Text();
  HWND h = Handle();
  syncing_ = true;
  win::SendMessage(h, win::CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i)
    ShowItemAsWritten(h, win::SendMessage(h, win::CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Get(i).c_str())),
                      *items_, i);
  // The choice is restored by position, so the field shows whatever item now has that index. If
  // the index no longer exists, the text typed or shown before is put back where the style has an
  // edit field.
  if (index >= 0 && index < count)
    win::SendMessage(h, win::CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  else if (style_ != csDropDownList)
    win::SetWindowText(h, text);
  syncing_ = false;
}

int32_t TComboBox::ItemIndex() const {
  if (!HandleAllocated()) return itemIndex_;
  return static_cast<int32_t>(win::SendMessage(const_cast<TComboBox*>(this)->Handle(), win::CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int32_t index) {
  if (ComponentState().Contains(classes::csReading)) {
    itemIndex_ = index;  // the items are read after it
    return;
  }
  // Once the form is read, an index out of range means no selection and raises no error.
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  if (HandleAllocated()) {
    // A choice made by code raises neither OnSelect, OnClick nor OnChange; those are kept for the
    // user's own actions.
    syncing_ = true;
    win::SendMessage(Handle(), win::CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    syncing_ = false;
  } else if (index >= 0) {
    // There is no window to fill its field from the item, so the text is set by hand and Text
    // agrees with ItemIndex. With -1 the text stays as it was.
    SetText(items_->Get(index));
  }
}

void TComboBox::Loaded() {
  TWinControl::Loaded();
  // Now that all items are read, an index past the end can be recognized and dropped.
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
}

void TComboBox::SetStyle(TComboBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  RecreateWnd();
}

void TComboBox::SetDropDownCount(int32_t v) {
  dropDownCount_ = v;
  // The window is asked to show at least one item, while the property keeps the number it was
  // given.
  if (HandleAllocated()) win::SendMessage(Handle(), win::CB_SETMINVISIBLE, static_cast<WPARAM>(std::max(1, v)), 0);
}

bool TComboBox::DroppedDown() const {
  // A box without a window cannot be open, and the test keeps the question from touching a window
  // that does not exist.
  return HandleAllocated() &&
         win::SendMessage(const_cast<TComboBox*>(this)->Handle(), win::CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TComboBox::SetDroppedDown(bool v) {
  win::SendMessage(Handle(), win::CB_SHOWDROPDOWN, v, 0);
}

void TComboBox::SetSorted(bool v) {
  if (v == sorted_) return;
  sorted_ = v;
  // Sorting takes place in items_ alone; CreateParams sets no sort style, so an index means the
  // same item in the strings and in the window.
  items_->SetSorted(v);
}

void TComboBox::SetMaxLength(int32_t v) {
  maxLength_ = std::max(v, 0);
  if (HandleAllocated()) win::SendMessage(Handle(), win::CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

int32_t TComboBox::ItemHeight() const {
  // With the owner-draw styles the program chooses the height, so the stored value is returned
  // even if a window exists.
  if (HandleAllocated() && style_ != csOwnerDrawFixed && style_ != csOwnerDrawVariable)
    return static_cast<int32_t>(win::SendMessage(const_cast<TComboBox*>(this)->Handle(), win::CB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TComboBox::SetItemHeight(int32_t v) {
  if (v <= 0) return;
  itemHeight_ = v;
  itemHeightStored_ = true;
}

void TComboBox::Change() {
  if (onChange_) onChange_(this);
}

void TComboBox::Dispatch(TMessage& m) {
  if (m.Msg == win::CN_COMMAND) {
    // Drops every notification raised by the control's own updates in CreateWnd, ItemsChanged and
    // SetItemIndex.
    if (syncing_) return;
    switch (win::HIWORD(m.WParam)) {
      case win::CBN_SELCHANGE:
        // Picking an item raises three events in a fixed order: OnSelect, then the click, then
        // OnChange. Typing in the field raises only OnChange, so OnSelect is the event that tells
        // the two apart.
        if (onSelect_) onSelect_(this);
        Click();
        Change();
        break;
      case win::CBN_EDITCHANGE:
        Change();
        break;
      case win::CBN_DROPDOWN:
        if (onDropDown_) onDropDown_(this);
        break;
      case win::CBN_CLOSEUP:
        if (onCloseUp_) onCloseUp_(this);
        break;
      default:
        break;
    }
    return;
  }
  TWinControl::Dispatch(m);
}

}  // namespace vcl

namespace vcl {

// ---- TStaticText ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TStaticText)

void TStaticText::Publish(classes::Published<TStaticText>& p) {
  p.Property("Align", &TStaticText::Align, &TStaticText::SetAlign).Default(alNone);
  p.Property("Alignment", &TStaticText::Alignment, &TStaticText::SetAlignment).Default(taLeftJustify);
  p.Property("Anchors", &TStaticText::Anchors, &TStaticText::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TStaticText::AutoSize, &TStaticText::SetAutoSize).Default(true);
  p.Property("BiDiMode", &TStaticText::BiDiMode, &TStaticText::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TStaticText::BorderStyle, &TStaticText::SetBorderStyle).Default(sbsNone);
  p.Property("Caption", &TStaticText::Caption, &TStaticText::SetCaption);
  p.Property("Color", &TStaticText::Color, &TStaticText::SetColor).Stored(&TStaticText::IsColorStored);
  p.Property("Constraints", &TStaticText::Constraints, &TStaticText::SetConstraints);
  p.Property("DragCursor", &TStaticText::DragCursor, &TStaticText::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TStaticText::DragMode, &TStaticText::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TStaticText::Enabled, &TStaticText::SetEnabled).Default(true);
  p.Property("FocusControl", &TStaticText::FocusControl, &TStaticText::SetFocusControl);
  p.Property("Font", &TStaticText::Font, &TStaticText::SetFont).Stored(&TStaticText::IsFontStored);
  p.Property("ParentBiDiMode", &TStaticText::ParentBiDiMode, &TStaticText::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TStaticText::ParentColor, &TStaticText::SetParentColor).Default(true);
  p.Property("ParentFont", &TStaticText::ParentFont, &TStaticText::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TStaticText::ParentShowHint, &TStaticText::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TStaticText::PopupMenu, &TStaticText::SetPopupMenu);
  p.Property("ShowAccelChar", &TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar).Default(true);
  p.Property("ShowHint", &TStaticText::ShowHint, &TStaticText::SetShowHint).Stored(&TStaticText::IsShowHintStored);
  p.Property("TabOrder", &TStaticText::TabOrder, &TStaticText::SetTabOrder).Default(-1);
  p.Property("TabStop", &TStaticText::TabStop, &TStaticText::SetTabStop).Default(false);
  p.Property("Transparent", &TStaticText::Transparent, &TStaticText::SetTransparent).Default(true);
  p.Property("Visible", &TStaticText::Visible, &TStaticText::SetVisible).Default(true);
  p.Property("OnClick", &TStaticText::OnClick, &TStaticText::SetOnClick);
  p.Property("OnDblClick", &TStaticText::OnDblClick, &TStaticText::SetOnDblClick);
  p.Property("OnMouseDown", &TStaticText::OnMouseDown, &TStaticText::SetOnMouseDown);
  p.Property("OnMouseMove", &TStaticText::OnMouseMove, &TStaticText::SetOnMouseMove);
  p.Property("OnMouseUp", &TStaticText::OnMouseUp, &TStaticText::SetOnMouseUp);
}

TStaticText::TStaticText(classes::TComponent* owner) : TWinControl(owner) {
  // csClickEvents is included here, unlike for the buttons: the clicks are made from the mouse
  // messages and not from a notification of the static window.
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csReplicatable, csDoubleClicks});
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TStaticText::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_STATIC;
  // Looked up by alignment_, so the entries have to stay in the order left, right, center.
  static const win::DWORD kAlign[] = {win::SS_LEFT, win::SS_RIGHT, win::SS_CENTER};
  params.Style |= kAlign[alignment_];
  if (!showAccelChar_) params.Style |= win::SS_NOPREFIX;
  // A single border is an ordinary style and a sunken one an extended style, hence the two
  // different fields; sbsNone sets neither.
  if (borderStyle_ == sbsSingle) params.Style |= win::WS_BORDER;
  if (borderStyle_ == sbsSunken) params.ExStyle |= win::WS_EX_STATICEDGE;
}

void TStaticText::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  RecreateWnd();
}

void TStaticText::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  AdjustBounds();
}

void TStaticText::SetBorderStyle(TStaticBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  // The border is set when the window is created, so the window is built again; the size is then
  // fitted because the frame takes up space too. SetShowAccelChar follows the same pattern, as '&'
  // changes both style and width.
  RecreateWnd();
  AdjustBounds();
}

void TStaticText::SetShowAccelChar(bool v) {
  if (v == showAccelChar_) return;
  showAccelChar_ = v;
  RecreateWnd();
  AdjustBounds();
}

void TStaticText::SetFocusControl(TWinControl* c) {
  focusControl_ = c;
  // Makes the linked control announce its destruction, which Notification below uses to forget it.
  if (c) c->FreeNotification(this);
}

void TStaticText::Notification(classes::TComponent* component, classes::TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == classes::opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TStaticText::AdjustBounds() {
  // The size from the form file stands while the form is loading.
  if (!autoSize_ || ComponentState().Contains(classes::csLoading) || ComponentState().Contains(classes::csReading))
    return;
  gdi::Surface scratch(1, 1);
  gdi::DC dc(scratch);
  dc.SelectFont(gdi::Font(Font()->LogicalFont()));
  AnsiString text = Caption();
  // One space stands in for an empty caption, so the control keeps the height of a line.
  if (text.empty()) text = " ";
  TRect r{0, 0, 0, 0};
  // Always measured as a single line. DT_NOPREFIX is added when '&' is an ordinary character, in
  // step with the SS_NOPREFIX style of the window, so that the measured width fits what is drawn.
  dc.DrawText(text, r, gdi::DT_SINGLELINE | gdi::DT_CALCRECT | (showAccelChar_ ? 0u : unsigned(gdi::DT_NOPREFIX)));
  // Either border takes one pixel on each side, 2 in each direction: text of 40 by 13 gives a
  // control of 42 by 15, or 40 by 13 without a border. The top left corner stays where it is for
  // every alignment.
  int frame = borderStyle_ == sbsNone ? 0 : 2;
  SetBounds(Left(), Top(), r.right + frame, r.bottom + frame);
}

void TStaticText::TextChanged() {
  TWinControl::TextChanged();
  // Fitted after the inherited handling, so the measured caption is the new one.
  AdjustBounds();
}

void TStaticText::FontChanged() {
  TWinControl::FontChanged();
  AdjustBounds();
}

void TStaticText::Loaded() {
  // As with TLabel, no fitting takes place at the end of loading: the stored size remains until
  // the caption, the font, the border or the '&' setting changes.
  TWinControl::Loaded();
}

}  // namespace vcl
