// Unit RelojImpl: TRelojX, the clock active form. Its label Hora shows the time of day in the
// long time format, refreshed by Timer1 once a second; a click on the time stops the clock and
// the next starts it again. IRelojX reads and writes the form's properties; the form's eight
// events go to the container's sink.
#pragma once

#include "activex/AxCtrls.h"
#include "clockpane/ClockPane_TLB.h"
#include "vcl/ExtCtrls.h"

namespace RelojImpl {

using com::BSTR;
using com::HRESULT;
using com::VARIANT_BOOL;
namespace TLB = ClockPane_TLB;

class TRelojX : public activex::AxFormImplements<activex::TActiveForm, TLB::IRelojX> {
  KW_CLASS(TRelojX, activex::TActiveForm)
  // Reads the stored form (the time "00:00:00", the timer enabled) and runs OnCreate, before
  // any sink can be connected.
  explicit TRelojX(classes::TComponent* owner);

  vcl::TLabel* Hora = nullptr;
  vcl::TTimer* Timer1 = nullptr;

  // Shows the current time in the long time format.
  void Timer1Timer(classes::TObject* Sender);
  // Stops a running clock, starts a stopped one (a full interval later).
  void HoraClick(classes::TObject* Sender);

  // IRelojX. Booleans cross as VARIANT_BOOL (-1/0; non-zero is true); each returns S_OK,
  // E_POINTER for a null result, or E_UNEXPECTED with the thread's error information.
  HRESULT KW_STDCALL get_Visible(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Visible(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_AutoScroll(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_AutoScroll(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_AutoSize(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_AutoSize(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_AxBorderStyle(TLB::TxActiveFormBorderStyle* Value) override;
  HRESULT KW_STDCALL set_AxBorderStyle(TLB::TxActiveFormBorderStyle Value) override;
  HRESULT KW_STDCALL get_Caption(BSTR* Value) override;
  HRESULT KW_STDCALL set_Caption(BSTR Value) override;
  HRESULT KW_STDCALL get_Color(uint32_t* Value) override;
  HRESULT KW_STDCALL set_Color(uint32_t Value) override;
  HRESULT KW_STDCALL get_Font(com::IFontDisp** Value) override;
  HRESULT KW_STDCALL set_Font(com::IFontDisp* Value) override;
  HRESULT KW_STDCALL _set_Font(com::IFontDisp** Value) override;
  HRESULT KW_STDCALL get_KeyPreview(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_KeyPreview(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_PixelsPerInch(int32_t* Value) override;
  HRESULT KW_STDCALL set_PixelsPerInch(int32_t Value) override;
  HRESULT KW_STDCALL get_PrintScale(TLB::TxPrintScale* Value) override;
  HRESULT KW_STDCALL set_PrintScale(TLB::TxPrintScale Value) override;
  HRESULT KW_STDCALL get_Scaled(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Scaled(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_Active(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL get_DropTarget(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_DropTarget(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_HelpFile(BSTR* Value) override;
  HRESULT KW_STDCALL set_HelpFile(BSTR Value) override;
  HRESULT KW_STDCALL get_DoubleBuffered(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_DoubleBuffered(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_Enabled(VARIANT_BOOL* Value) override;
  HRESULT KW_STDCALL set_Enabled(VARIANT_BOOL Value) override;
  HRESULT KW_STDCALL get_BiDiMode(TLB::TxBiDiMode* Value) override;
  HRESULT KW_STDCALL set_BiDiMode(TLB::TxBiDiMode Value) override;
  HRESULT KW_STDCALL get_Cursor(int16_t* Value) override;
  HRESULT KW_STDCALL set_Cursor(int16_t Value) override;

  void DefinePropertyPages(const activex::TDefinePropertyPage& define) override;
  void EventSinkChanged(com::IUnknown* sink) override;
  // Connects the form's eight events to the forwarders.
  void Initialize() override;

  static void Publish(classes::Published<TRelojX>& p);

 private:
  // Calls the sink's member `id` with no arguments (nothing without a sink).
  void Fire(com::DISPID id);
  void KeyPressEvent(classes::TObject* Sender, unsigned char& Key);
  template <class Body>
  HRESULT Guarded(Body&& body) {
    return SafeCall(TLB::IID_IRelojX, std::forward<Body>(body));
  }
  com::ComPtr<com::IDispatch> FEvents;
};

// Unit initialization: creates the active form's factory.
void Initialization();

}  // namespace RelojImpl
