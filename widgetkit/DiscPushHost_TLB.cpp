// Unit DiscPushHost_TLB: the wrapper of the ActiveX round button.
#include "widgetkit/DiscPushHost_TLB.h"

#include "com/Bstr.h"
#include "vcl/DesignIntf.h"
#include "vcl/Menus.h"

namespace DiscPushHost_TLB {

// Hosts the ActiveX round button and carries traffic both ways. InitControlData describes the
// control and the events wanted from it, and the constructor starts its creation. From then on the
// property accessors go to the control by DISPID, Dispatch passes on changes made to the wrapper's
// own window, and InvokeEvent turns the control's events into OnClick and OnKeyPress. The wrapper
// keeps no copy of the control's properties.
KW_IMPLEMENT_CLASS(TRoundButtonX)

TRoundButtonX::TRoundButtonX(classes::TComponent* owner) : TOleControl(owner) {
  SetParentFont(true);
  SetTabStop(true);
  // A virtual call made during TOleControl's constructor would not reach this class's
  // InitControlData; creation starts here, where the override is in force.
  CreateControl();
}

TRoundButtonX::~TRoundButtonX() = default;

void TRoundButtonX::InitControlData(activex::TControlData& data) {
  data.ClassID = CLASS_RoundButtonX;
  data.EventIID = DIID_IRoundButtonXEvents;
  // These ids pair with the cases in InvokeEvent: an event added to one needs adding to the other,
  // as ids without a case there are ignored.
  data.EventDispIDs = {1, 8};
}

com::ComPtr<IRoundButtonX> TRoundButtonX::ControlInterface() {
  com::ComPtr<IRoundButtonX> intf = DefaultInterface<IRoundButtonX>();
  // Turns a missing interface into an exception, so callers such as AboutBox can use the result
  // without a null test.
  if (!intf) throw com::EIntfCastError("Interface not supported");
  return intf;
}

void TRoundButtonX::AboutBox() {
  com::ComPtr<IRoundButtonX> intf = ControlInterface();
  com::HRESULT hr = intf->AboutBox();
  if (com::FAILED(hr)) com::OleErrorFromObject(hr, intf.Get(), IID_IRoundButtonX);
}

AnsiString TRoundButtonX::Caption() const {
  // The control holds wide text; characters that the ANSI code page lacks may not survive this
  // conversion.
  return rtl::WideToAnsi(Self()->GetWideStringProp(-518));
}

void TRoundButtonX::SetCaption(const AnsiString& caption) {
  SetWideStringProp(-518, rtl::AnsiToWide(caption));
}

void TRoundButtonX::InvokeEvent(com::DISPID id, com::DISPPARAMS& params) {
  switch (id) {
    case 1:
      if (OnClick()) OnClick()(this);
      break;
    case 8: {
      // The count is tested before rgvarg[0] is touched. With no handler assigned, the control's
      // key stays as it was.
      if (params.cArgs < 1 || !FOnKeyPress) break;
      com::VARIANT& arg = params.rgvarg[0];
      int16_t key = 0;
      // Only a by-reference 16-bit integer with a real address is read; with an argument of
      // another kind the handler still runs, but sees 0.
      if (arg.vt == (com::VT_I2 | com::VT_BYREF) && arg.piVal) key = *arg.piVal;
      FOnKeyPress(this, key);
      // Hands the handler's change back under the same test as the read. If the control sends 65
      // and the handler sets Key to 0, the control finds 0.
      if (arg.vt == (com::VT_I2 | com::VT_BYREF) && arg.piVal) *arg.piVal = key;
      break;
    }
  }
}

void TRoundButtonX::Dispatch(vcl::TMessage& message) {
  // The base class goes first, so the window has dealt with the change before it is forwarded.
  TOleControl::Dispatch(message);
  if (!ControlDispatch()) return;
  // The vcl::TControl:: prefix matters in these three lines: plain Enabled(), Visible() or
  // Cursor() would read the hosted control and write its own value back to it.
  if (message.Msg == vcl::CM_ENABLEDCHANGED) SetEnabled(vcl::TControl::Enabled());
  if (message.Msg == vcl::CM_VISIBLECHANGED) SetVisible(vcl::TControl::Visible());
  if (message.Msg == vcl::CM_CURSORCHANGED) SetCursor(static_cast<int16_t>(vcl::TControl::Cursor()));
}

void TRoundButtonX::Publish(classes::Published<TRoundButtonX>& p) {
  // The class library's own, republished with their usual defaults.
  p.Property("ParentFont", &TRoundButtonX::ParentFont, &TRoundButtonX::SetParentFont).Default(true);
  p.Property("TabStop", &TRoundButtonX::TabStopProp, &TRoundButtonX::SetTabStopProp).Default(true);
  p.Property("Align", &TRoundButtonX::Align, &TRoundButtonX::SetAlign).Default(vcl::alNone);
  p.Property("ParentShowHint", &TRoundButtonX::ParentShowHint, &TRoundButtonX::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TRoundButtonX::PopupMenu, &TRoundButtonX::SetPopupMenu);
  p.Property("ShowHint", &TRoundButtonX::ShowHint, &TRoundButtonX::SetShowHint)
      .Stored(&TRoundButtonX::IsShowHintStored);
  p.Property("TabOrder", &TRoundButtonX::TabOrder, &TRoundButtonX::SetTabOrder).Default(-1);
  p.Property("OnDragDrop", &TRoundButtonX::OnDragDrop, &TRoundButtonX::SetOnDragDrop);
  p.Property("OnDragOver", &TRoundButtonX::OnDragOver, &TRoundButtonX::SetOnDragOver);
  p.Property("OnEndDrag", &TRoundButtonX::OnEndDrag, &TRoundButtonX::SetOnEndDrag);
  p.Property("OnEnter", &TRoundButtonX::OnEnter, &TRoundButtonX::SetOnEnter);
  p.Property("OnExit", &TRoundButtonX::OnExit, &TRoundButtonX::SetOnExit);
  p.Property("OnStartDrag", &TRoundButtonX::OnStartDrag, &TRoundButtonX::SetOnStartDrag);
  // The control's, by DISPID; its state is saved as ControlData instead.
  p.Property("Cancel", &TRoundButtonX::Cancel, &TRoundButtonX::SetCancel).Stored(false);
  p.Property("Caption", &TRoundButtonX::Caption, &TRoundButtonX::SetCaption).Stored(false);
  p.Property("Default", &TRoundButtonX::Default, &TRoundButtonX::SetDefault).Stored(false);
  p.Property("DragCursor", &TRoundButtonX::DragCursor, &TRoundButtonX::SetDragCursor).Stored(false);
  p.Property("DragMode", &TRoundButtonX::DragMode, &TRoundButtonX::SetDragMode).Stored(false);
  p.Property("Enabled", &TRoundButtonX::Enabled, &TRoundButtonX::SetEnabled).Stored(false);
  p.Property("Font", &TRoundButtonX::Font, &TRoundButtonX::SetFont).Stored(false);
  p.Property("Visible", &TRoundButtonX::Visible, &TRoundButtonX::SetVisible).Stored(false);
  p.Property("Cursor", &TRoundButtonX::Cursor, &TRoundButtonX::SetCursor).Stored(false);
  // Handlers are the wrapper's and no part of the control's saved state, so the events carry no
  // Stored(false).
  p.Property("OnClick", &TRoundButtonX::OnClick, &TRoundButtonX::SetOnClick);
  p.Property("OnKeyPress", &TRoundButtonX::OnKeyPress, &TRoundButtonX::SetOnKeyPress);
}

void Register() {
  vcl::RegisterComponents("ActiveX", {&TRoundButtonX::ClassInfo()});
}

}  // namespace DiscPushHost_TLB
