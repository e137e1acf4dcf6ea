// Unit RoundButtonImpl1: the accessors, events and factory of RoundButtonX.
#include "discpushhost/RoundButtonImpl1.h"

#include "com/Bstr.h"
#include "discpushhost/About1.h"

namespace RoundButtonImpl1 {

using com::E_POINTER;
using com::S_OK;
namespace TLB = DiscPushHost_TLB;

namespace {
// Containers may compare with VARIANT_TRUE itself, so true has to go out as -1 and not as the 1 a
// cast would give.
VARIANT_BOOL ToVariantBool(bool v) {
  return v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}
}  // namespace

HRESULT TRoundButtonX::get_Cancel(VARIANT_BOOL* Value) {
  // A null result pointer is answered before FRoundButton is used. The setters have no such test,
  // since their values arrive directly.
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(FRoundButton->Cancel()); });
}
HRESULT TRoundButtonX::set_Cancel(VARIANT_BOOL Value) {
  return Guarded([&] { FRoundButton->SetCancel(Value != 0); });
}

HRESULT TRoundButtonX::get_Caption(BSTR* Value) {
  if (!Value) return E_POINTER;
  // Ownership of the new BSTR passes to the caller, who releases it with SysFreeString.
  return Guarded([&] { *Value = com::AnsiToBstr(FRoundButton->Caption()); });
}
HRESULT TRoundButtonX::set_Caption(BSTR Value) {
  return Guarded([&] { FRoundButton->SetCaption(com::BstrToAnsi(Value)); });
}

HRESULT TRoundButtonX::get_Default(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(FRoundButton->Default()); });
}
HRESULT TRoundButtonX::set_Default(VARIANT_BOOL Value) {
  return Guarded([&] { FRoundButton->SetDefault(Value != 0); });
}

HRESULT TRoundButtonX::get_DragCursor(int16_t* Value) {
  if (!Value) return E_POINTER;
  // Cursor numbers fit 16 bits and the built-in ones are negative, so the signed type matters: -12
  // must come back as -12.
  return Guarded([&] { *Value = static_cast<int16_t>(FRoundButton->DragCursor()); });
}
HRESULT TRoundButtonX::set_DragCursor(int16_t Value) {
  return Guarded([&] { FRoundButton->SetDragCursor(vcl::TCursor(Value)); });
}

HRESULT TRoundButtonX::get_DragMode(TxDragMode* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = static_cast<TxDragMode>(FRoundButton->DragMode()); });
}
HRESULT TRoundButtonX::set_DragMode(TxDragMode Value) {
  // Going through uint8_t drops the upper bits: 257 reaches the button as 1.
  return Guarded([&] { FRoundButton->SetDragMode(static_cast<vcl::TDragMode>(static_cast<uint8_t>(Value))); });
}

HRESULT TRoundButtonX::get_Enabled(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(FRoundButton->Enabled()); });
}
HRESULT TRoundButtonX::set_Enabled(VARIANT_BOOL Value) {
  return Guarded([&] { FRoundButton->SetEnabled(Value != 0); });
}

HRESULT TRoundButtonX::get_Font(com::IFontDisp** Value) {
  // Cleared ahead of the body, so a failure leaves the caller with null.
  if (!Value) return E_POINTER;
  *Value = nullptr;
  // The adapter's reference moves to the caller, who must release it; without Detach the temporary
  // would release it at the end of the statement.
  return Guarded([&] { *Value = FontAdapter(FRoundButton->Font()).Detach(); });
}
HRESULT TRoundButtonX::set_Font(com::IFontDisp* Value) {
  return Guarded([&] { activex::SetOleFont(FRoundButton->Font(), Value); });
}
HRESULT TRoundButtonX::_set_Font(com::IFontDisp** Value) {
  // Tests the outer pointer; the font pointer inside it is handed on as set_Font hands on its
  // argument.
  if (!Value) return E_POINTER;
  return Guarded([&] { activex::SetOleFont(FRoundButton->Font(), *Value); });
}

HRESULT TRoundButtonX::get_Visible(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(FRoundButton->Visible()); });
}
HRESULT TRoundButtonX::set_Visible(VARIANT_BOOL Value) {
  return Guarded([&] { FRoundButton->SetVisible(Value != 0); });
}

HRESULT TRoundButtonX::get_DoubleBuffered(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(FRoundButton->DoubleBuffered()); });
}
HRESULT TRoundButtonX::set_DoubleBuffered(VARIANT_BOOL Value) {
  return Guarded([&] { FRoundButton->SetDoubleBuffered(Value != 0); });
}

HRESULT TRoundButtonX::get_VisibleDockClientCount(int32_t* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = FRoundButton->VisibleDockClientCount(); });
}

HRESULT TRoundButtonX::get_Cursor(int16_t* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = static_cast<int16_t>(FRoundButton->Cursor()); });
}
HRESULT TRoundButtonX::set_Cursor(int16_t Value) {
  return Guarded([&] { FRoundButton->SetCursor(vcl::TCursor(Value)); });
}

HRESULT TRoundButtonX::AboutBox() {
  // The call does not return until the box is closed. Its modal loop dispatches messages
  // meanwhile, so the container can call back into the control before AboutBox ends.
  return Guarded([&] { About1::ShowAboutDialog(); });
}

void TRoundButtonX::EventSinkChanged(com::IUnknown* sink) {
  // Clearing first means a disconnect, which arrives as null, stops events at once.
  FEventTarget = nullptr;
  // The query asks for the event interface, not plain IDispatch. A sink that lacks it leaves the
  // target null, and both handlers then fire nothing.
  if (sink)
    sink->QueryInterface(TLB::DIID_IRoundButtonXEvents,
                         reinterpret_cast<void**>(FEventTarget.ReleaseAndGetAddressOf()));
}

void TRoundButtonX::DefinePropertyPages(const activex::TDefinePropertyPage&) {}

void TRoundButtonX::InitializeControl() {
  // The unchecked cast is valid because Initialization registers TRoundButton as this control's
  // window class; change the two together. The accessors use FRoundButton without a null test, so
  // it has to be set here before any of them runs.
  FRoundButton = static_cast<RoundButton::TRoundButton*>(Control());
  // The lambdas capture the control by plain pointer and hold no reference. That is why the
  // handlers take their own while an event is running.
  FRoundButton->SetOnClick([this](classes::TObject* Sender) { ClickHandler(Sender); });
  FRoundButton->SetOnKeyPress([this](classes::TObject* Sender, unsigned char& Key) { KeyPressHandler(Sender, Key); });
}

// Both handlers hold the control (and the sink) while they fire: the container may release
// the control from inside its event handler.
void TRoundButtonX::ClickHandler(classes::TObject*) {
  if (!FEventTarget) return;
  // Constructed ahead of the sink copy, hence destroyed after it: the control outlives the release
  // of the sink.
  TEventScope alive(this);
  // Disconnecting inside the event clears FEventTarget, so the call runs on a reference of its
  // own.
  com::ComPtr<com::IDispatch> target = FEventTarget;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  target->Invoke(1, com::GUID_NULL, 0, com::DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

void TRoundButtonX::KeyPressHandler(classes::TObject*, unsigned char& Key) {
  // Set before the sink test, so that without a sink the last line writes the same key back: 'a'
  // goes in as 97 and comes out as 97.
  int16_t code = static_cast<int16_t>(Key);  // 0-255: no sign extension
  if (FEventTarget) {
    TEventScope alive(this);
    com::ComPtr<com::IDispatch> target = FEventTarget;
    com::VARIANT arg;
    com::VariantInit(&arg);
    arg.vt = com::VT_I2 | com::VT_BYREF;
    // The container writes through this pointer into the local, which stays valid for the whole
    // synchronous call.
    arg.piVal = &code;
    com::DISPPARAMS params{&arg, nullptr, 1, 0};
    target->Invoke(8, com::GUID_NULL, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  // Keeps the low byte of the container's answer: 0x0162 gives 0x62, 'b'.
  Key = static_cast<unsigned char>(code & 0xFF);
}

void Initialization() {
  // The control class and the wrapped button class are paired here; InitializeControl's cast
  // depends on the second.
  new activex::TActiveXControlFactory(activex::ComServer(), activex::ComClass<TRoundButtonX>(),
                                      activex::WinControlClass<RoundButton::TRoundButton>(), TLB::CLASS_RoundButtonX, 1,
                                      "", 0, activex::tmApartment);
}

}  // namespace RoundButtonImpl1
