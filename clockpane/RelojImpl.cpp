// Unit RelojImpl: the clock's handlers, its IRelojX accessors, event forwarders and factory.
#include "clockpane/RelojImpl.h"

#include "com/Bstr.h"
#include "rtl/DateUtils.h"
#include "rtl/Resources.h"

namespace RelojImpl {

using com::E_POINTER;

namespace {
// A bare cast would hand out 1 for true, and a Basic client's bitwise Not turns 1 into -2, which
// still counts as true; with -1, Not gives 0.
VARIANT_BOOL ToVariantBool(bool v) {
  return v ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}

// A value for a property whose setter acts on it must be one of its enumeration's members:
// anything else is refused before the form sees it.
void CheckMember(const char* property, int32_t value, int32_t last) {
  // Both ends are inclusive: `last` passes, while last + 1 and -1 throw. Call it from inside a
  // Guarded body, because the exception must become an HRESULT before it reaches the COM caller.
  if (value < 0 || value > last)
    throw com::EOleSysError(rtl::Format("Valor de %s fuera de rango: %d", property, value), com::E_INVALIDARG);
}
}  // namespace

KW_IMPLEMENT_CLASS(TRelojX)

TRelojX::TRelojX(classes::TComponent* owner) : AxFormImplements(owner) {
  // The stored form has to be read before DoCreate: Hora and Timer1 are null until it fills them,
  // and creation code may already use them.
  activex::ReadStoredForm(this, rtl::ThisModule());
  DoCreate();
}

// The strings are the names by which the stored form refers to these members. A C++ member can be
// renamed freely, but its string must keep matching the form resource.
void TRelojX::Publish(classes::Published<TRelojX>& p) {
  p.Field("Hora", &TRelojX::Hora);
  p.Field("Timer1", &TRelojX::Timer1);
  p.Method("Timer1Timer", &TRelojX::Timer1Timer);
  p.Method("HoraClick", &TRelojX::HoraClick);
}

// The text is taken from the system time at each tick and nothing is counted, so late or missed
// ticks cause no drift, and a restarted clock is right again at its first tick.
void TRelojX::Timer1Timer(classes::TObject*) {
  Hora->SetCaption(rtl::TimeToStr(rtl::Now()));
}

// Timer1's Enabled flag is the clock's whole running state. While it is off the caption keeps the
// last time shown; get_Enabled reports the form's own flag, not this one.
void TRelojX::HoraClick(classes::TObject*) {
  Timer1->SetEnabled(!Timer1->Enabled());
}

// ---- IRelojX ----

HRESULT TRelojX::get_Visible(VARIANT_BOOL* Value) {
  // The null test stays outside Guarded, so E_POINTER comes back without touching the form. The
  // getters below follow the same pattern, and a body that throws leaves the caller's Boolean
  // unwritten.
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(Visible()); });
}
HRESULT TRelojX::set_Visible(VARIANT_BOOL Value) {
  return Guarded([&] { SetVisible(Value != 0); });
}
HRESULT TRelojX::get_AutoScroll(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(AutoScroll()); });
}
HRESULT TRelojX::set_AutoScroll(VARIANT_BOOL Value) {
  return Guarded([&] { SetAutoScroll(Value != 0); });
}
HRESULT TRelojX::get_AutoSize(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(AutoSize()); });
}
HRESULT TRelojX::set_AutoSize(VARIANT_BOOL Value) {
  return Guarded([&] { SetAutoSize(Value != 0); });
}
HRESULT TRelojX::get_AxBorderStyle(TLB::TxActiveFormBorderStyle* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = static_cast<TLB::TxActiveFormBorderStyle>(AxBorderStyle()); });
}
HRESULT TRelojX::set_AxBorderStyle(TLB::TxActiveFormBorderStyle Value) {
  return Guarded([&] {
    // The full 32-bit value is tested before the cast, so -1 or afbRaised + 1 ends in the
    // exception and SetAxBorderStyle is not reached.
    CheckMember("AxBorderStyle", Value, TLB::afbRaised);
    SetAxBorderStyle(static_cast<activex::TActiveFormBorderStyle>(Value));
  });
}
HRESULT TRelojX::get_Caption(BSTR* Value) {
  if (!Value) return E_POINTER;
  // The new BSTR belongs to the caller, who frees it with SysFreeString, as COM requires for out
  // parameters.
  return Guarded([&] { *Value = com::AnsiToBstr(Caption()); });
}
HRESULT TRelojX::set_Caption(BSTR Value) {
  return Guarded([&] { SetCaption(com::BstrToAnsi(Value)); });
}
HRESULT TRelojX::get_Color(uint32_t* Value) {
  if (!Value) return E_POINTER;
  // The cast keeps the bit pattern. A system colour such as 0x80000005, negative where TColor is
  // signed, crosses as 2147483653, and set_Color's cast turns it back.
  return Guarded([&] { *Value = static_cast<uint32_t>(Color()); });
}
HRESULT TRelojX::set_Color(uint32_t Value) {
  return Guarded([&] { SetColor(static_cast<vcl::TColor>(Value)); });
}
HRESULT TRelojX::get_Font(com::IFontDisp** Value) {
  // Unlike the Boolean getters, the result is cleared before the body runs, so a caller that
  // releases it after a failure finds null and not a stray pointer.
  if (!Value) return E_POINTER;
  *Value = nullptr;
  // Detach gives up the smart pointer's reference without releasing it; the caller receives that
  // reference and must release it.
  return Guarded([&] { *Value = ActiveFormControl()->FontAdapter(Font()).Detach(); });
}
HRESULT TRelojX::set_Font(com::IFontDisp* Value) {
  return Guarded([&] { activex::SetOleFont(Font(), Value); });
}
HRESULT TRelojX::_set_Font(com::IFontDisp** Value) {
  // This differs from set_Font just in the extra indirection: the outer pointer is tested here,
  // the inner one goes to SetOleFont exactly as set_Font's argument does.
  if (!Value) return E_POINTER;
  return Guarded([&] { activex::SetOleFont(Font(), *Value); });
}
HRESULT TRelojX::get_KeyPreview(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(KeyPreview()); });
}
HRESULT TRelojX::set_KeyPreview(VARIANT_BOOL Value) {
  return Guarded([&] { SetKeyPreview(Value != 0); });
}
HRESULT TRelojX::get_PixelsPerInch(int32_t* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = PixelsPerInch(); });
}
HRESULT TRelojX::set_PixelsPerInch(int32_t Value) {
  return Guarded([&] { SetPixelsPerInch(Value); });
}
HRESULT TRelojX::get_PrintScale(TLB::TxPrintScale* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = static_cast<TLB::TxPrintScale>(PrintScale()); });
}
HRESULT TRelojX::set_PrintScale(TLB::TxPrintScale Value) {
  // The low byte alone is used, with no CheckMember call: 258 arrives as 2 and 256 as 0.
  return Guarded([&] { SetPrintScale(static_cast<vcl::TPrintScale>(static_cast<uint8_t>(Value))); });
}
HRESULT TRelojX::get_Scaled(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(Scaled()); });
}
HRESULT TRelojX::set_Scaled(VARIANT_BOOL Value) {
  return Guarded([&] { SetScaled(Value != 0); });
}
HRESULT TRelojX::get_Active(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(Active()); });
}
HRESULT TRelojX::get_DropTarget(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(DropTarget()); });
}
HRESULT TRelojX::set_DropTarget(VARIANT_BOOL Value) {
  return Guarded([&] { SetDropTarget(Value != 0); });
}
HRESULT TRelojX::get_HelpFile(BSTR* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = com::AnsiToBstr(HelpFile()); });
}
HRESULT TRelojX::set_HelpFile(BSTR Value) {
  return Guarded([&] { SetHelpFile(com::BstrToAnsi(Value)); });
}
HRESULT TRelojX::get_DoubleBuffered(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(DoubleBuffered()); });
}
HRESULT TRelojX::set_DoubleBuffered(VARIANT_BOOL Value) {
  return Guarded([&] { SetDoubleBuffered(Value != 0); });
}
HRESULT TRelojX::get_Enabled(VARIANT_BOOL* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = ToVariantBool(Enabled()); });
}
HRESULT TRelojX::set_Enabled(VARIANT_BOOL Value) {
  return Guarded([&] { SetEnabled(Value != 0); });
}
HRESULT TRelojX::get_BiDiMode(TLB::TxBiDiMode* Value) {
  if (!Value) return E_POINTER;
  return Guarded([&] { *Value = static_cast<TLB::TxBiDiMode>(BiDiMode()); });
}
HRESULT TRelojX::set_BiDiMode(TLB::TxBiDiMode Value) {
  return Guarded([&] {
    // bdRightToLeftReadingOnly is the highest value let through; a refused value leaves the form's
    // mode as it was.
    CheckMember("BiDiMode", Value, TLB::bdRightToLeftReadingOnly);
    SetBiDiMode(static_cast<vcl::TBiDiMode>(Value));
  });
}
HRESULT TRelojX::get_Cursor(int16_t* Value) {
  if (!Value) return E_POINTER;
  // Built-in cursors have negative numbers, and the signed 16-bit type preserves them:
  // crHourGlass, -11, reads as -11 and can be written back through set_Cursor.
  return Guarded([&] { *Value = static_cast<int16_t>(Cursor()); });
}
HRESULT TRelojX::set_Cursor(int16_t Value) {
  return Guarded([&] { SetCursor(vcl::TCursor(Value)); });
}

// ---- hooks and events ----

void TRelojX::DefinePropertyPages(const activex::TDefinePropertyPage&) {}

// The old sink is dropped first, so a disconnect (null) or a refused sink both end with FEvents
// null and the forwarders silent.
void TRelojX::EventSinkChanged(com::IUnknown* sink) {
  FEvents = nullptr;
  if (sink) {
    com::ComPtr<com::IDispatch> events;
    // The query goes into a local pointer, and FEvents is set after it succeeds, so the forwarders
    // can rely on a non-null FEvents answering the event interface.
    if (com::FAILED(
            sink->QueryInterface(TLB::DIID_IRelojXEvents, reinterpret_cast<void**>(events.ReleaseAndGetAddressOf()))))
      throw com::EIntfCastError("Interface not supported");
    FEvents = events;
  }
}

void TRelojX::Initialize() {
  // The base class sets itself up before the handlers are attached. The numbers passed to Fire are
  // DISPIDs of the event interface, not positions in this list: OnDeactivate is 6 and OnDestroy 5.
  // They must stay equal to the type library's.
  activex::TActiveForm::Initialize();
  SetOnActivate([this](classes::TObject*) { Fire(1); });
  SetOnClick([this](classes::TObject*) { Fire(2); });
  SetOnCreate([this](classes::TObject*) { Fire(3); });
  SetOnDblClick([this](classes::TObject*) { Fire(4); });
  SetOnDeactivate([this](classes::TObject*) { Fire(6); });
  SetOnDestroy([this](classes::TObject*) { Fire(5); });
  SetOnKeyPress([this](classes::TObject* Sender, unsigned char& Key) { KeyPressEvent(Sender, Key); });
  SetOnPaint([this](classes::TObject*) { Fire(15); });
}

// The forwarders hold the control (and the sink) while they fire: the container may release
// the control from inside its event handler.
void TRelojX::Fire(com::DISPID id) {
  if (!FEvents) return;
  // Declared before `events`, so it is destroyed after it: the sink reference is dropped while the
  // control is still held.
  activex::TActiveXControl::TEventScope alive(ActiveFormControl());
  // If the handler disconnects the sink, EventSinkChanged clears FEvents during the call; this
  // copy keeps the sink alive until Invoke returns.
  com::ComPtr<com::IDispatch> events = FEvents;
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  events->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

void TRelojX::KeyPressEvent(classes::TObject*, unsigned char& Key) {
  if (!FEvents) return;
  activex::TActiveXControl::TEventScope alive(ActiveFormControl());
  com::ComPtr<com::IDispatch> events = FEvents;
  int16_t code = static_cast<int16_t>(Key);  // 0-255: no sign extension
  com::VARIANT arg;
  com::VariantInit(&arg);
  // By reference, so the container can write the key back into `code`. The VARIANT owns nothing
  // and needs no VariantClear.
  arg.vt = com::VT_I2 | com::VT_BYREF;
  arg.piVal = &code;
  com::DISPPARAMS params{&arg, nullptr, 1, 0};
  events->Invoke(10, com::GUID_NULL, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  // Taken after Invoke, to pick up the container's change: 0x0141 becomes 0x41, and 0 swallows the
  // key.
  Key = static_cast<unsigned char>(code & 0xFF);
}

void Initialization() {
  // Apartment threading ties each clock to the thread that created it, which the form's window
  // needs, since its messages arrive on that thread.
  new activex::TActiveFormFactory(activex::ComServer(), activex::ComClass<activex::TActiveFormControl>(),
                                  activex::WinControlClass<TRelojX>(), activex::FormInterfaceOf<TRelojX>(),
                                  TLB::CLASS_RelojX, 1, "",
                                  activex::OLEMISC_SIMPLEFRAME | activex::OLEMISC_ACTSLIKELABEL, activex::tmApartment);
}

}  // namespace RelojImpl
