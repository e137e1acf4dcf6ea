// Unit DiscPushHost_TLB: the wrapper of the ActiveX round button.
#include "widgetkit/DiscPushHost_TLB.h"

#include "com/Bstr.h"
#include "vcl/DesignIntf.h"

namespace DiscPushHost_TLB {

KW_IMPLEMENT_CLASS(TRoundButtonX)

TRoundButtonX::TRoundButtonX(classes::TComponent* owner) : TOleControl(owner) {
  SetParentFont(true);
  SetTabStop(true);
  CreateControl();
}

TRoundButtonX::~TRoundButtonX() = default;

void TRoundButtonX::InitControlData(activex::TControlData& data) {
  data.ClassID = CLASS_RoundButtonX;
  data.EventIID = DIID_IRoundButtonXEvents;
  data.EventDispIDs = {1, 8};
}

com::ComPtr<IRoundButtonX> TRoundButtonX::ControlInterface() {
  com::ComPtr<IRoundButtonX> intf = DefaultInterface<IRoundButtonX>();
  if (!intf) throw com::EIntfCastError("Interface not supported");
  return intf;
}

void TRoundButtonX::AboutBox() {
  com::ComPtr<IRoundButtonX> intf = ControlInterface();
  com::HRESULT hr = intf->AboutBox();
  if (com::FAILED(hr)) com::OleErrorFromObject(hr, intf.Get(), IID_IRoundButtonX);
}

AnsiString TRoundButtonX::OleCaption() { return rtl::WideToAnsi(GetWideStringProp(-518)); }

void TRoundButtonX::SetOleCaption(const AnsiString& caption) { SetWideStringProp(-518, rtl::AnsiToWide(caption)); }

AnsiString TRoundButtonX::CaptionProp() const { return const_cast<TRoundButtonX*>(this)->OleCaption(); }

void TRoundButtonX::InvokeEvent(com::DISPID id, com::DISPPARAMS& params) {
  switch (id) {
    case 1:
      if (OnClick()) OnClick()(this);
      break;
    case 8: {
      if (params.cArgs < 1 || !FOnKeyPress) break;
      com::VARIANT& arg = params.rgvarg[0];
      int16_t key = 0;
      if (arg.vt == (com::VT_I2 | com::VT_BYREF) && arg.piVal) key = *arg.piVal;
      FOnKeyPress(this, key);
      if (arg.vt == (com::VT_I2 | com::VT_BYREF) && arg.piVal) *arg.piVal = key;
      break;
    }
  }
}

void TRoundButtonX::Dispatch(vcl::TMessage& message) {
  TOleControl::Dispatch(message);
  if (!ControlDispatch()) return;
  if (message.Msg == vcl::CM_ENABLEDCHANGED) SetOleEnabled(Enabled());
  if (message.Msg == vcl::CM_VISIBLECHANGED) SetOleVisible(Visible());
  if (message.Msg == vcl::CM_CURSORCHANGED) SetOleCursor(static_cast<int16_t>(Cursor()));
}

void TRoundButtonX::Publish(classes::Published<TRoundButtonX>& p) {
  p.Property("Caption", &TRoundButtonX::CaptionProp, &TRoundButtonX::SetCaptionProp).Stored(false);
  p.Property("ParentFont", &TRoundButtonX::ParentFont, &TRoundButtonX::SetParentFont).Default(true);
  p.Property("TabStop", &TRoundButtonX::TabStopProp, &TRoundButtonX::SetTabStopProp).Default(true);
  p.Property("TabOrder", &TRoundButtonX::TabOrder, &TRoundButtonX::SetTabOrder).Default(-1);
  p.Property("OnClick", &TRoundButtonX::OnClick, &TRoundButtonX::SetOnClick);
  p.Property("OnKeyPress", &TRoundButtonX::OnKeyPress, &TRoundButtonX::SetOnKeyPress);
}

void Register() {
  vcl::RegisterComponents("ActiveX", {&TRoundButtonX::ClassInfo()});
}

}  // namespace DiscPushHost_TLB
