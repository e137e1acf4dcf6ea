// TButton, TCheckBox, TEdit and TLabel.
#include "vcl/StdCtrls.h"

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
  p.Property("Anchors", &TButton::Anchors, &TButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TButton::BiDiMode, &TButton::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
  p.Property("Caption", &TButton::Caption, &TButton::SetCaption);
  p.Property("Constraints", &TButton::Constraints, &TButton::SetConstraints);
  p.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
  p.Property("DragCursor", &TButton::DragCursor, &TButton::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TButton::DragMode, &TButton::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TButton::Enabled, &TButton::SetEnabled).Default(true);
  p.Property("Font", &TButton::Font, &TButton::SetFont).Stored(&TButton::IsFontStored);
  p.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(mrNone);
  p.Property("ParentBiDiMode", &TButton::ParentBiDiMode, &TButton::SetParentBiDiMode).Default(true);
  p.Property("ParentFont", &TButton::ParentFont, &TButton::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TButton::ParentShowHint, &TButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TButton::PopupMenu, &TButton::SetPopupMenu);
  p.Property("ShowHint", &TButton::ShowHint, &TButton::SetShowHint).Stored(&TButton::IsShowHintStored);
  p.Property("TabOrder", &TButton::TabOrder, &TButton::SetTabOrder).Default(-1);
  p.Property("TabStop", &TButton::TabStop, &TButton::SetTabStop).Default(true);
  p.Property("Visible", &TButton::Visible, &TButton::SetVisible).Default(true);
  p.Property("OnClick", &TButton::OnClick, &TButton::SetOnClick);
  p.Property("OnEnter", &TButton::OnEnter, &TButton::SetOnEnter);
  p.Property("OnExit", &TButton::OnExit, &TButton::SetOnExit);
  p.Property("OnKeyDown", &TButton::OnKeyDown, &TButton::SetOnKeyDown);
  p.Property("OnKeyPress", &TButton::OnKeyPress, &TButton::SetOnKeyPress);
  p.Property("OnMouseDown", &TButton::OnMouseDown, &TButton::SetOnMouseDown);
  p.Property("OnMouseMove", &TButton::OnMouseMove, &TButton::SetOnMouseMove);
  p.Property("OnMouseUp", &TButton::OnMouseUp, &TButton::SetOnMouseUp);
}

TButton::TButton(classes::TComponent* owner) : TButtonControl(owner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.SystemClass = win::WC_BUTTON;
  params.Style |= default_ ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
  TButtonControl::CreateWnd();
  active_ = default_;
}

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

void TButton::SetButtonStyle(bool isDefault) {
  if (!HandleAllocated()) return;
  auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(Handle(), win::GWL_STYLE)) & win::BS_TYPEMASK;
  win::DWORD wanted = isDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
  if (style != wanted) win::SendMessage(Handle(), win::BM_SETSTYLE, wanted, 1);
}

void TButton::Click() {
  if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this))) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::CN_COMMAND:
      if (win::HIWORD(m.WParam) == win::BN_CLICKED) Click();
      return;
    case win::WM_GETDLGCODE:
      DefaultHandler(m);
      m.Result &= ~(win::DLGC_DEFPUSHBUTTON | win::DLGC_UNDEFPUSHBUTTON | win::DLGC_CANCELBUTTON);
      m.Result |= win::DLGC_BUTTON | (default_ ? win::DLGC_DEFPUSHBUTTON : win::DLGC_UNDEFPUSHBUTTON);
      if (cancel_) m.Result |= win::DLGC_CANCELBUTTON;
      return;
    case CM_FOCUSCHANGED: {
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
  p.Property("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify);
  p.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
  p.Property("Anchors", &TCheckBox::Anchors, &TCheckBox::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("BiDiMode", &TCheckBox::BiDiMode, &TCheckBox::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
  p.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
  p.Property("Color", &TCheckBox::Color, &TCheckBox::SetColor).Stored(&TCheckBox::IsColorStored);
  p.Property("Constraints", &TCheckBox::Constraints, &TCheckBox::SetConstraints);
  p.Property("DragCursor", &TCheckBox::DragCursor, &TCheckBox::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TCheckBox::DragMode, &TCheckBox::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TCheckBox::Enabled, &TCheckBox::SetEnabled).Default(true);
  p.Property("Font", &TCheckBox::Font, &TCheckBox::SetFont).Stored(&TCheckBox::IsFontStored);
  p.Property("ParentBiDiMode", &TCheckBox::ParentBiDiMode, &TCheckBox::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TCheckBox::ParentColor, &TCheckBox::SetParentColor).Default(true);
  p.Property("ParentFont", &TCheckBox::ParentFont, &TCheckBox::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TCheckBox::ParentShowHint, &TCheckBox::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TCheckBox::PopupMenu, &TCheckBox::SetPopupMenu);
  p.Property("ShowHint", &TCheckBox::ShowHint, &TCheckBox::SetShowHint).Stored(&TCheckBox::IsShowHintStored);
  p.Property("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
  p.Property("TabOrder", &TCheckBox::TabOrder, &TCheckBox::SetTabOrder).Default(-1);
  p.Property("TabStop", &TCheckBox::TabStop, &TCheckBox::SetTabStop).Default(true);
  p.Property("Visible", &TCheckBox::Visible, &TCheckBox::SetVisible).Default(true);
  p.Property("OnClick", &TCheckBox::OnClick, &TCheckBox::SetOnClick);
  p.Property("OnEnter", &TCheckBox::OnEnter, &TCheckBox::SetOnEnter);
  p.Property("OnExit", &TCheckBox::OnExit, &TCheckBox::SetOnExit);
  p.Property("OnKeyPress", &TCheckBox::OnKeyPress, &TCheckBox::SetOnKeyPress);
}

TCheckBox::TCheckBox(classes::TComponent* owner) : TButtonControl(owner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  params.SystemClass = win::WC_BUTTON;
  params.Style |= win::BS_3STATE;
  if (alignment_ == taLeftJustify) params.Style |= win::BS_LEFTTEXT;
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  win::SendMessage(Handle(), win::BM_SETCHECK, state_, 0);
}

void TCheckBox::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  RecreateWnd();
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  if (HandleAllocated()) win::SendMessage(Handle(), win::BM_SETCHECK, s, 0);
  if (!ClicksDisabled()) Click();
}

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
    if (win::HIWORD(m.WParam) == win::BN_CLICKED) Toggle();
    return;
  }
  TButtonControl::Dispatch(m);
}

// ---- TEdit ---------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TEdit)

void TEdit::Publish(classes::Published<TEdit>& p) {
  p.Property("Anchors", &TEdit::Anchors, &TEdit::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(true);
  p.Property("BiDiMode", &TEdit::BiDiMode, &TEdit::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderStyle", &TEdit::BorderStyle, &TEdit::SetBorderStyle).Default(bsSingle);
  p.Property("CharCase", &TEdit::CharCase, &TEdit::SetCharCase).Default(ecNormal);
  p.Property("Color", &TEdit::Color, &TEdit::SetColor).Default(clWindow);
  p.Property("Constraints", &TEdit::Constraints, &TEdit::SetConstraints);
  p.Property("DragCursor", &TEdit::DragCursor, &TEdit::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TEdit::DragMode, &TEdit::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TEdit::Enabled, &TEdit::SetEnabled).Default(true);
  p.Property("Font", &TEdit::Font, &TEdit::SetFont).Stored(&TEdit::IsFontStored);
  p.Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
  p.Property("ParentBiDiMode", &TEdit::ParentBiDiMode, &TEdit::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TEdit::ParentColor, &TEdit::SetParentColor).Default(false);
  p.Property("ParentFont", &TEdit::ParentFont, &TEdit::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TEdit::ParentShowHint, &TEdit::SetParentShowHint).Default(true);
  p.Property("PasswordChar", &TEdit::PasswordCharText, &TEdit::SetPasswordCharText).Stored(&TEdit::PasswordCharStored);
  p.Property("PopupMenu", &TEdit::PopupMenu, &TEdit::SetPopupMenu);
  p.Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false);
  p.Property("ShowHint", &TEdit::ShowHint, &TEdit::SetShowHint).Stored(&TEdit::IsShowHintStored);
  p.Property("TabOrder", &TEdit::TabOrder, &TEdit::SetTabOrder).Default(-1);
  p.Property("TabStop", &TEdit::TabStop, &TEdit::SetTabStop).Default(true);
  p.Property("Text", &TEdit::Text, &TEdit::SetText);
  p.Property("Visible", &TEdit::Visible, &TEdit::SetVisible).Default(true);
  p.Property("OnChange", &TEdit::OnChange, &TEdit::SetOnChange);
  p.Property("OnClick", &TEdit::OnClick, &TEdit::SetOnClick);
  p.Property("OnEnter", &TEdit::OnEnter, &TEdit::SetOnEnter);
  p.Property("OnExit", &TEdit::OnExit, &TEdit::SetOnExit);
  p.Property("OnKeyDown", &TEdit::OnKeyDown, &TEdit::SetOnKeyDown);
  p.Property("OnKeyPress", &TEdit::OnKeyPress, &TEdit::SetOnKeyPress);
}

TEdit::TEdit(classes::TComponent* owner) : TWinControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  InitColor(clWindow);
}

void TEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_EDIT;
  params.Style |= win::ES_AUTOHSCROLL | win::ES_LEFT;
  if (readOnly_) params.Style |= win::ES_READONLY;
  if (passwordChar_) params.Style |= win::ES_PASSWORD;
  if (borderStyle_ == bsSingle) params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TEdit::CreateWnd() {
  TWinControl::CreateWnd();
  win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  if (passwordChar_) win::SendMessage(Handle(), win::EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
}

void TEdit::SetMaxLength(int32_t v) {
  maxLength_ = std::max(v, 0);
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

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
  RecreateWnd();
}

void TEdit::SelectAll() {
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
  p.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
  p.Property("OnClick", &TLabel::OnClick, &TLabel::SetOnClick);
  p.Property("OnDblClick", &TLabel::OnDblClick, &TLabel::SetOnDblClick);
  p.Property("OnMouseDown", &TLabel::OnMouseDown, &TLabel::SetOnMouseDown);
  p.Property("OnMouseMove", &TLabel::OnMouseMove, &TLabel::SetOnMouseMove);
  p.Property("OnMouseUp", &TLabel::OnMouseUp, &TLabel::SetOnMouseUp);
}

TLabel::TLabel(classes::TComponent* owner) : TGraphicControl(owner) {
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
  AdjustBounds();
}

void TLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  SetControlStyle(v ? ControlStyle() - TControlStyle{csOpaque} : ControlStyle() + TControlStyle{csOpaque});
  Invalidate();
}

void TLabel::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetShowAccelChar(bool v) {
  if (v == showAccelChar_) return;
  showAccelChar_ = v;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* c) {
  focusControl_ = c;
  if (c) c->FreeNotification(this);
}

void TLabel::Notification(classes::TComponent* component, classes::TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == classes::opRemove && component == focusControl_) focusControl_ = nullptr;
}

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
  if (layout_ != tlTop) {
    TRect measured = r;
    c.TextHeight("0");  // selects the font
    dc.DrawText(text.empty() ? " " : text, measured, flags | gdi::DT_CALCRECT);
    int free = (r.bottom - r.top) - (measured.bottom - measured.top);
    r.top += layout_ == tlCenter ? free / 2 : free;
  }
  c.TextHeight("0");
  dc.SetBkMode(gdi::TRANSPARENT);
  if (!Enabled()) {
    // The engraved look of disabled text: a light copy one pixel down and right, then shadow.
    TRect light = r;
    gdi::OffsetRect(light, 1, 1);
    dc.SetTextColor(ColorToRGB(clBtnHighlight));
    dc.DrawText(text, light, flags);
    dc.SetTextColor(ColorToRGB(clBtnShadow));
  } else {
    dc.SetTextColor(ColorToRGB(Font()->Color()));
  }
  dc.DrawText(text, r, flags);
}

void TLabel::AdjustBounds() {
  if (!autoSize_ || ComponentState().Contains(classes::csLoading) || ComponentState().Contains(classes::csReading))
    return;
  if (Align() == alClient) return;
  gdi::Surface scratch(1, 1);
  gdi::DC dc(scratch);
  dc.SelectFont(gdi::Font(Font()->LogicalFont()));
  AnsiString text = Caption();
  if (text.empty() || (showAccelChar_ && text == "&")) text += ' ';
  TRect r{0, 0, wordWrap_ ? Width() : 0, 0};
  dc.DrawText(text, r, TextFlags() | gdi::DT_CALCRECT);
  int32_t width = Align() == alTop || Align() == alBottom ? Width() : r.right - r.left;
  int32_t height = Align() == alLeft || Align() == alRight ? Height() : r.bottom - r.top;
  int32_t left = Left();
  if (alignment_ == taRightJustify) left += Width() - width;
  SetBounds(left, Top(), width, height);
}

void TLabel::TextChanged() {
  AdjustBounds();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TLabel::Loaded() {
  TGraphicControl::Loaded();
}

}  // namespace vcl
