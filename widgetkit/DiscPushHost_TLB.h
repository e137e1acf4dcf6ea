// Unit DiscPushHost_TLB: the client side of the ActiveX round button. The identities and
// IRoundButtonX come from the control's type library; TRoundButtonX is the wrapper that hosts
// the control RoundButtonX on a form (palette page "ActiveX"): its properties go to the
// control's IDispatch by DISPID, AboutBox through the dual interface, and the control's events
// come back to OnClick (Sender the wrapper) and OnKeyPress (the key by reference).
//
// The control's properties are the wrapper's under their own names, where they take the place
// of the window's (Caption, Enabled, Font, Visible, Cursor, DragCursor, DragMode): they read and
// write the hosted control at once and are not stored in form files, since the hosted control's
// own state is (as binary ControlData).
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
  bool Cancel() const { return Self()->GetWordBoolProp(2) != 0; }
  void SetCancel(bool v) { SetWordBoolProp(2, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  AnsiString Caption() const;
  void SetCaption(const AnsiString& caption);
  bool Default() const { return Self()->GetWordBoolProp(3) != 0; }
  void SetDefault(bool v) { SetWordBoolProp(3, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  int16_t DragCursor() const { return Self()->GetSmallintProp(4); }
  void SetDragCursor(int16_t v) { SetSmallintProp(4, v); }
  TxDragMode DragMode() const { return Self()->GetTOleEnumProp(5); }
  void SetDragMode(TxDragMode v) { SetTOleEnumProp(5, v); }
  bool Enabled() const { return Self()->GetWordBoolProp(-514) != 0; }
  // Enables or disables the hosted control (the wrapper's window stays as it is).
  void SetEnabled(bool v) override { SetWordBoolProp(-514, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  // The control's font, kept in step with it: a change to it changes the control's font.
  vcl::TFont* Font() const { return Self()->GetTFontProp(-512); }
  // Copies `font` into the control's font.
  void SetFont(vcl::TFont* font) { SetTFontProp(-512, font); }
  bool Visible() const { return Self()->GetWordBoolProp(6) != 0; }
  void SetVisible(bool v) { SetWordBoolProp(6, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  bool DoubleBuffered() const { return Self()->GetWordBoolProp(7) != 0; }
  void SetDoubleBuffered(bool v) { SetWordBoolProp(7, v ? com::VARIANT_TRUE : com::VARIANT_FALSE); }
  int32_t VisibleDockClientCount() const { return Self()->GetIntegerProp(8); }
  int16_t Cursor() const { return Self()->GetSmallintProp(17); }
  void SetCursor(int16_t v) { SetSmallintProp(17, v); }

  const TRoundButtonXOnKeyPress& OnKeyPress() const { return FOnKeyPress; }
  void SetOnKeyPress(TRoundButtonXOnKeyPress e) { FOnKeyPress = std::move(e); }

  // The window's own Enabled, Visible and Cursor, when changed as a TControl's, go on to the
  // control (DISPIDs -514, 6 and 17).
  void Dispatch(vcl::TMessage& message) override;

  static void Publish(classes::Published<TRoundButtonX>& p);

 protected:
  void InitControlData(activex::TControlData& data) override;
  // OnClick (1) and OnKeyPress (8, its by-reference key written back).
  void InvokeEvent(com::DISPID id, com::DISPPARAMS& params) override;

 private:
  // The property accessors read the control, which the class library's accessors do not
  // count as changing the wrapper.
  TRoundButtonX* Self() const { return const_cast<TRoundButtonX*>(this); }
  bool TabStopProp() const { return TabStop(); }
  void SetTabStopProp(bool v) { SetTabStop(v); }
  TRoundButtonXOnKeyPress FOnKeyPress;
};

WIDGETKIT_API void Register();

}  // namespace DiscPushHost_TLB
