// Unit DiscPushHost_TLB: the client side of the ActiveX round button. The identities and
// IRoundButtonX come from the control's type library; TRoundButtonX is the wrapper that hosts
// the control RoundButtonX on a form (palette page "ActiveX"): its properties go to the
// control's IDispatch by DISPID, AboutBox through the dual interface, and the control's events
// come back to OnClick (Sender the wrapper) and OnKeyPress (the key by reference).
//
// Only the hosted control's own state is stored in form files (as binary ControlData); the
// wrapper's ActiveX properties are not.
#pragma once

#include "activex/OleCtrls.h"
#include "widgetkit/DiscPushHost_TLB_Intf.h"
#include "widgetkit/WidgetKitApi.h"

namespace DiscPushHost_TLB {

using rtl::AnsiString;

// The key by reference, as the control passes it (a character code 0-255; 0 swallows it).
using TRoundButtonXOnKeyPress = classes::TEvent<void(classes::TObject* Sender, int16_t& Key)>;

class WIDGETKIT_API TRoundButtonX : public activex::TOleControl {
  KW_CLASS(TRoundButtonX, activex::TOleControl)
  // Creates the hosted control. Raises EOleSysError "Clase no registrada: {CLSID}" when
  // DiscPushHost is not registered.
  explicit TRoundButtonX(classes::TComponent* owner);
  ~TRoundButtonX() override;

  // The control's dual interface.
  com::ComPtr<IRoundButtonX> ControlInterface();
  // Shows the control's about box; raises the control's OLE exception when it fails.
  void AboutBox();

  // Properties of the hosted control, by DISPID.
  bool Cancel() { return GetWordBoolProp(2) != 0; }
  void SetCancel(bool v) { SetWordBoolProp(2, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  AnsiString OleCaption();
  void SetOleCaption(const AnsiString& caption);
  bool Default() { return GetWordBoolProp(3) != 0; }
  void SetDefault(bool v) { SetWordBoolProp(3, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  int16_t DragCursor() { return GetSmallintProp(4); }
  void SetDragCursor(int16_t v) { SetSmallintProp(4, v); }
  TxDragMode DragMode() { return GetIntegerProp(5); }
  void SetDragMode(TxDragMode v) { SetIntegerProp(5, v); }
  bool OleEnabled() { return GetWordBoolProp(-514) != 0; }
  void SetOleEnabled(bool v) { SetWordBoolProp(-514, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  // The control's own font object (changes reach the control) / a copy of `font` set on it.
  com::ComPtr<com::IFontDisp> OleFont() { return GetIFontDispProp(-512); }
  void SetOleFont(vcl::TFont* font) { SetTFontProp(-512, font); }
  bool OleVisible() { return GetWordBoolProp(6) != 0; }
  void SetOleVisible(bool v) { SetWordBoolProp(6, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  bool DoubleBuffered() { return GetWordBoolProp(7) != 0; }
  void SetDoubleBuffered(bool v) { SetWordBoolProp(7, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  int32_t VisibleDockClientCount() { return GetIntegerProp(8); }
  int16_t OleCursor() { return GetSmallintProp(17); }
  void SetOleCursor(int16_t v) { SetSmallintProp(17, v); }

  const TRoundButtonXOnKeyPress& OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TRoundButtonXOnKeyPress e) { FOnKeyPress = std::move(e); }

  // The wrapper's Enabled, Visible and Cursor go on to the control (DISPIDs -514, 6 and 17).
  void Dispatch(vcl::TMessage& message) override;

  static void Publish(classes::Published<TRoundButtonX>& p);

 protected:
  void InitControlData(activex::TControlData& data) override;
  // OnClick (1) and OnKeyPress (8, its by-reference key written back).
  void InvokeEvent(com::DISPID id, com::DISPPARAMS& params) override;

 private:
  // The published Caption: the control's caption (not stored; the control's state is).
  AnsiString CaptionProp() const;
  void SetCaptionProp(const AnsiString& caption) { SetOleCaption(caption); }
  bool TabStopProp() const { return TabStop(); }
  void SetTabStopProp(bool v) { SetTabStop(v); }
  TRoundButtonXOnKeyPress FOnKeyPress;
};

WIDGETKIT_API void Register();

}  // namespace DiscPushHost_TLB
