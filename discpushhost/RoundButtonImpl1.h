// Unit RoundButtonImpl1: TRoundButtonX, the round button offered to control containers as the
// ActiveX control RoundButtonX. Every IRoundButtonX accessor acts on the wrapped button at
// once (the control keeps no copy of any property); clicks and typed keys go to the
// container's event sink as OnClick and OnKeyPress.
#pragma once

#include "activex/AxCtrls.h"
#include "discpushhost/DiscPushHost_TLB.h"
#include "widgetkit/RoundButton.h"

namespace RoundButtonImpl1 {

using com::BSTR;
using com::HRESULT;
using com::VARIANT_BOOL;
using DiscPushHost_TLB::TxDragMode;

class TRoundButtonX : public activex::AutoImplements<activex::TActiveXControl, DiscPushHost_TLB::IRoundButtonX> {
 public:
  // VARIANT_BOOL results are -1 or 0; a VARIANT_BOOL argument counts as true when not 0. Each
  // returns S_OK, E_POINTER for a null result, or E_UNEXPECTED (an OLE error's own code) with
  // the thread's error information when the button raises.
  HRESULT KW_STDCALL get_Cancel(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Cancel(VARIANT_BOOL Value) override;
  // The caption between the BSTR and the button's cp1252 text.
  HRESULT KW_STDCALL get_Caption(BSTR* Value) override;
  HRESULT KW_STDCALL set_Caption(BSTR Value) override;
  HRESULT KW_STDCALL get_Default(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Default(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_DragCursor(int16_t* Value) override;
  HRESULT KW_STDCALL set_DragCursor(int16_t Value) override;
  HRESULT KW_STDCALL get_DragMode(TxDragMode* Value) override;
  // The low byte of the value becomes the button's DragMode, unchecked.
  HRESULT KW_STDCALL set_DragMode(TxDragMode Value) override;
  HRESULT KW_STDCALL get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Enabled(VARIANT_BOOL Value) override;
  // A font object bound to the button's font: changing it changes the button.
  HRESULT KW_STDCALL get_Font(com::IFontDisp** Value) override;
  // Both copy the given font's attributes; no reference to it is kept.
  HRESULT KW_STDCALL set_Font(com::IFontDisp* Value) override;
  HRESULT KW_STDCALL _set_Font(com::IFontDisp** Value) override;
  HRESULT KW_STDCALL get_Visible(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Visible(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_DoubleBuffered(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_DoubleBuffered(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_VisibleDockClientCount(int32_t* Value) override;
  HRESULT KW_STDCALL get_Cursor(int16_t* Value) override;
  HRESULT KW_STDCALL set_Cursor(int16_t Value) override;
  // Shows the about box modally; S_OK once it is closed.
  HRESULT KW_STDCALL AboutBox() override;

 protected:
  void EventSinkChanged(com::IUnknown* sink) override;
  void DefinePropertyPages(const activex::TDefinePropertyPage& define) override;
  void InitializeControl() override;

 private:
  // OnClick (DISPID 1) to the sink, if any.
  void ClickHandler(classes::TObject* Sender);
  // OnKeyPress (DISPID 8) with the key's code as a 16-bit value by reference; the low byte of
  // what the container leaves becomes the key (0 swallows it).
  void KeyPressHandler(classes::TObject* Sender, unsigned char& Key);
  // Runs an accessor's body with the interface's error conventions.
  template <class Body>
  HRESULT Guarded(Body&& body) {
    return SafeCall(DiscPushHost_TLB::IID_IRoundButtonX, std::forward<Body>(body));
  }

  RoundButton::TRoundButton* FRoundButton = nullptr;
  com::ComPtr<com::IDispatch> FEventTarget;
};

// Unit initialization: creates the control's factory.
void Initialization();

}  // namespace RoundButtonImpl1
