// TOleControl: the site of a hosted ActiveX control, its activation, properties, events and
// persistence; the memory stream.
#include "activex/OleCtrls.h"

#include <algorithm>
#include <cstring>

#include "activex/AxCtrls.h"
#include "classes/Streaming.h"
#include "com/Bstr.h"
#include "win/Window.h"

namespace activex {

using com::E_FAIL;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;
using rtl::AnsiString;

// ---- memory stream --------------------------------------------------------------------------

com::ComPtr<IStream> CreateMemoryStream(std::string bytes) {
  // The block has to be movable because CreateStreamOnHGlobal requires a handle from GlobalAlloc
  // with GMEM_MOVEABLE. With no bytes the size is zero, so there is nothing to lock and the copy
  // below is skipped.
  com::HGLOBAL block = com::GlobalAlloc(com::GMEM_MOVEABLE, bytes.size());
  if (!block) throw std::bad_alloc();
  if (!bytes.empty()) {
    std::memcpy(com::GlobalLock(block), bytes.data(), bytes.size());
    com::GlobalUnlock(block);
  }
  com::ComPtr<IStream> stream;
  // The 1 makes the stream free the block on its last release. Until this call succeeds the block
  // still belongs to this function, so the failure path frees it before OleCheck throws.
  HRESULT hr = com::CreateStreamOnHGlobal(block, 1, stream.ReleaseAndGetAddressOf());
  if (com::FAILED(hr)) {
    com::GlobalFree(block);
    com::OleCheck(hr);
  }
  return stream;
}

// Reads the block behind the stream directly, so the stream's seek position neither matters nor
// moves. A null stream, or one not built on a global block, gives an empty string. Flag 1 tells
// Stat to leave out the name, which would otherwise have to be freed.
std::string MemoryStreamBytes(IStream* stream) {
  com::HGLOBAL block = nullptr;
  STATSTG stat{};
  if (!stream || com::FAILED(com::GetHGlobalFromStream(stream, &block)) || com::FAILED(stream->Stat(&stat, 1)))
    return std::string();
  const auto* data = static_cast<const char*>(com::GlobalLock(block));
  // GlobalSize may report more than was asked for, so the stream's own length sets the limit: a
  // stream of 100 bytes in a block of 104 yields 100. A zero-size block locks to null and gives an
  // empty string.
  std::string bytes =
      data ? std::string(data, std::min<std::size_t>(stat.cbSize.QuadPart, com::GlobalSize(block))) : std::string();
  if (data) com::GlobalUnlock(block);
  return bytes;
}

// ---- the site ---------------------------------------------------------------------------------

// The container's side of one hosted control: client site, in-place site, control site, the
// ambient properties (IDispatch) and, as a separate object, the event sink.
class TOleControl::TSite : public TRefObject<IOleClientSite, IOleInPlaceSite, IOleControlSite, IDispatch> {
 public:
  explicit TSite(TOleControl* owner) : owner_(owner) {}
  // The control may hold references to the site after the wrapper is gone. Clearing owner_ makes
  // the methods that need the wrapper fail instead of reaching a destroyed object, so each use of
  // owner_ must test it first.
  void Detach() { owner_ = nullptr; }

  // IOleClientSite
  HRESULT KW_STDCALL SaveObject() override { return S_OK; }
  // Out pointers are set to null even when the call fails, as COM callers expect. GetContainer and
  // GetExtendedControl do the same.
  HRESULT KW_STDCALL GetMoniker(DWORD, DWORD, IMoniker** m) override {
    if (m) *m = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KW_STDCALL GetContainer(void** c) override {
    if (c) *c = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT KW_STDCALL ShowObject() override { return S_OK; }
  HRESULT KW_STDCALL OnShowWindow(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow, IOleInPlaceSite
  HRESULT KW_STDCALL GetWindow(HWND* hwnd) override {
    if (!hwnd) return E_POINTER;
    *hwnd = owner_ && owner_->HandleAllocated() ? owner_->Handle() : nullptr;
    return *hwnd ? S_OK : E_FAIL;
  }
  HRESULT KW_STDCALL ContextSensitiveHelp(BOOL) override { return S_OK; }
  // A control asks this while DoVerb is activating it. S_FALSE refuses activation, since without a
  // window handle GetWindow could not name a parent.
  HRESULT KW_STDCALL CanInPlaceActivate() override { return owner_ && owner_->HandleAllocated() ? S_OK : S_FALSE; }
  HRESULT KW_STDCALL OnInPlaceActivate() override { return S_OK; }
  HRESULT KW_STDCALL OnUIActivate() override { return S_OK; }
  // Gives the control the whole area of the wrapper's window, in that window's own coordinates, so
  // the rectangle starts at 0,0 and not at Left and Top. The null frame and document tell the
  // control that there is no place for shared menus or toolbars.
  HRESULT KW_STDCALL GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* clip,
                                      OLEINPLACEFRAMEINFO* info) override {
    if (frame) *frame = nullptr;
    if (doc) *doc = nullptr;
    if (!owner_) return E_FAIL;
    const RECT r{0, 0, owner_->Width(), owner_->Height()};
    if (pos) *pos = r;
    if (clip) *clip = r;
    if (info) {
      info->fMDIApp = 0;
      info->hwndFrame = owner_->HandleAllocated() ? owner_->Handle() : nullptr;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT KW_STDCALL Scroll(SIZEL) override { return E_NOTIMPL; }
  HRESULT KW_STDCALL OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL OnInPlaceDeactivate() override { return S_OK; }
  HRESULT KW_STDCALL DiscardUndoState() override { return S_OK; }
  HRESULT KW_STDCALL DeactivateAndUndo() override { return S_OK; }
  HRESULT KW_STDCALL OnPosRectChange(const RECT*) override { return S_OK; }
  // IOleControlSite
  HRESULT KW_STDCALL OnControlInfoChanged() override { return S_OK; }
  HRESULT KW_STDCALL LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL GetExtendedControl(IDispatch** d) override {
    if (d) *d = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KW_STDCALL TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  // S_FALSE says that the keystroke was not used here, so the control goes on to handle it itself.
  HRESULT KW_STDCALL TranslateAccelerator(win::MSG*, DWORD) override { return S_FALSE; }
  HRESULT KW_STDCALL OnFocus(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL ShowPropertyFrame() override { return E_NOTIMPL; }
  // IDispatch: the ambient properties.
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* n) override {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT, LCID, com::ITypeInfo**) override { return com::DISP_E_BADINDEX; }
  // Ambient properties have fixed DISPIDs that controls pass straight to Invoke, so no names need
  // resolving.
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR*, com::UINT, LCID, DISPID*) override {
    return com::DISP_E_UNKNOWNNAME;
  }
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD flags, com::DISPPARAMS*, VARIANT* result, com::EXCEPINFO*,
                            com::UINT*) override {
    // Only property reads are answered. After Detach the site still exists but has no values to
    // give, and it reports each ambient as not found.
    if (!(flags & com::DISPATCH_PROPERTYGET) || !result || !owner_) return com::DISP_E_MEMBERNOTFOUND;
    // The result is initialised, not cleared: the caller may pass raw memory, and VariantClear
    // would then try to free whatever its bytes seem to hold.
    com::VariantInit(result);
    switch (id) {
      case DISPID_AMBIENT_BACKCOLOR:
        result->vt = com::VT_I4;
        result->lVal = static_cast<int32_t>(owner_->Color());
        return S_OK;
      case DISPID_AMBIENT_FORECOLOR:
        result->vt = com::VT_I4;
        result->lVal = static_cast<int32_t>(owner_->Font()->Color());
        return S_OK;
      case DISPID_AMBIENT_DISPLAYNAME:
        result->vt = com::VT_BSTR;
        // The string is newly allocated and belongs to the caller, who frees it by clearing the
        // VARIANT.
        result->bstrVal = com::AnsiToBstr(owner_->Name());
        return S_OK;
      case DISPID_AMBIENT_FONT:
        result->vt = com::VT_DISPATCH;
        // Detach hands the font's reference over to the VARIANT. Without it the ComPtr would
        // release the font at the end of the statement and leave the caller a dangling pointer.
        result->pdispVal = CreateOleFont(owner_->Font()).Detach();
        return S_OK;
      case DISPID_AMBIENT_LOCALEID:
        result->vt = com::VT_I4;
        result->lVal = 0x0C0A;
        return S_OK;
      case DISPID_AMBIENT_USERMODE:
        result->vt = com::VT_BOOL;
        // User mode and UIDead are opposites here: in the designer the control sees user mode
        // false and UIDead true, and in a running form the reverse.
        result->boolVal = owner_->Designing() ? com::VARIANT_FALSE : com::VARIANT_TRUE;
        return S_OK;
      case DISPID_AMBIENT_UIDEAD:
        result->vt = com::VT_BOOL;
        result->boolVal = owner_->Designing() ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
      default:
        return com::DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  TOleControl* owner_;
};

namespace {
// The container's event sink: the control's events by DISPID, to the wrapper.
class TEventSink : public TRefObject<IDispatch> {
 public:
  TEventSink(const GUID& iid, std::function<void(DISPID, com::DISPPARAMS&)> handler)
      : iid_(iid), handler_(std::move(handler)) {}
  // A control commonly asks the sink for its own event interface during Advise. That IID is
  // answered with IDispatch, because the events arrive through Invoke; without the mapping such a
  // control would refuse the connection.
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    return TRefObject::QueryInterface(iid == iid_ ? IDispatch::Iid : iid, out);
  }
  void Detach() { handler_ = nullptr; }
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* n) override {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT, LCID, com::ITypeInfo**) override { return com::DISP_E_BADINDEX; }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR*, com::UINT, LCID, DISPID*) override {
    return com::DISP_E_UNKNOWNNAME;
  }
  // Passes the control's own DISPPARAMS by reference, so what a handler writes to by-reference
  // arguments reaches the control. A null params becomes an empty list, which lets handlers read
  // cArgs without a null test.
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD, com::DISPPARAMS* params, VARIANT*, com::EXCEPINFO*,
                            com::UINT*) override {
    com::DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!handler_) return S_OK;
    // A C++ exception must not travel through the control's COM code. One derived from
    // std::exception is reported here, and the control still receives S_OK.
    try {
      handler_(id, params ? *params : none);
    } catch (const std::exception& e) {
      vcl::HandleMessageException(e);
    }
    return S_OK;
  }

 private:
  GUID iid_;
  std::function<void(DISPID, com::DISPPARAMS&)> handler_;
};
}  // namespace

// ---- TOleControl ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TOleControl)

TOleControl::TOleControl(classes::TComponent* owner) : vcl::TWinControl(owner) {
  SetTabStop(true);
  // A starting size, used until CreateControl learns the control's own extent. oleObject_ is still
  // null here, so SetBounds changes only the wrapper.
  SetBounds(Left(), Top(), 75, 25);
}

// The order matters. The fonts' change handlers capture this and write through dispatch_, so they
// go while it is still held. Events are cut off before deactivation and closing, which could
// otherwise fire them into a half-destroyed wrapper. The site goes last, because the control may
// call it until it has been closed and released.
TOleControl::~TOleControl() {
  fonts_.clear();
  if (eventPoint_) {
    eventPoint_->Unadvise(eventCookie_);
    eventPoint_ = nullptr;
  }
  Deactivate();
  if (ole_) {
    ole_->Close(OLECLOSE_NOSAVE);
    ole_->SetClientSite(nullptr);
  }
  ole_ = nullptr;
  dispatch_ = nullptr;
  oleObject_ = nullptr;
  if (site_) {
    site_->Detach();
    site_->Release();
    site_ = nullptr;
  }
}

// Meant to run from the wrapper's constructor, where InitControlData already resolves to the
// wrapper's version; called from TOleControl's own constructor it would hit the pure virtual. Once
// a control exists, further calls do nothing.
void TOleControl::CreateControl() {
  if (oleObject_) return;
  InitControlData(data_);
  HRESULT hr =
      com::CoCreateInstance(data_.ClassID, nullptr, com::CLSCTX_INPROC_SERVER, IUnknown::Iid, oleObject_.PutVoid());
  if (hr == com::REGDB_E_CLASSNOTREG)
    throw com::EOleSysError("Clase no registrada: " + com::GUIDToString(data_.ClassID), hr);
  com::OleCheck(hr);
  // Both queries may give null. Without IDispatch the property accessors throw; without IOleObject
  // the control is not sited, sized or activated.
  dispatch_ = oleObject_.As<IDispatch>();
  ole_ = oleObject_.As<IOleObject>();
  site_ = new TSite(this);
  site_->AddRef();
  if (ole_) {
    ole_->SetClientSite(static_cast<IOleClientSite*>(site_));
    // Extents are in hundredths of a millimetre, 2540 to the inch, and are turned into pixels at
    // 96 per inch with rounding: 1984 gives (190464 + 1270) / 2540 = 75. The base SetBounds is
    // called so that the size just read is not sent back to the control.
    SIZEL extent{};
    if (com::SUCCEEDED(ole_->GetExtent(DVASPECT_CONTENT, &extent)) && extent.cx > 0)
      vcl::TWinControl::SetBounds(Left(), Top(), static_cast<int>((extent.cx * 96 + 1270) / 2540),
                                  static_cast<int>((extent.cy * 96 + 1270) / 2540));
  }
  if (auto cpc = oleObject_.As<IConnectionPointContainer>()) {
    if (com::SUCCEEDED(cpc->FindConnectionPoint(data_.EventIID, eventPoint_.ReleaseAndGetAddressOf()))) {
      com::ComPtr<IDispatch> sink(
          new TEventSink(data_.EventIID, [this](DISPID id, com::DISPPARAMS& p) { InvokeEvent(id, p); }));
      // A failed Advise is not an error: the control simply works without events. Clearing
      // eventPoint_ keeps the destructor from calling Unadvise with a cookie that was not issued.
      if (com::FAILED(eventPoint_->Advise(sink.Get(), &eventCookie_))) eventPoint_ = nullptr;
    }
  }
}

void TOleControl::InvokeEvent(DISPID, com::DISPPARAMS&) {}

// The base call comes first because Activate needs the window handle; DestroyWnd mirrors it by
// deactivating while the window still exists.
void TOleControl::CreateWnd() {
  vcl::TWinControl::CreateWnd();
  Activate();
}

void TOleControl::DestroyWnd() {
  Deactivate();
  vcl::TWinControl::DestroyWnd();
}

void TOleControl::Activate() {
  if (active_ || !ole_ || !HandleAllocated()) return;
  const RECT r{0, 0, Width(), Height()};
  // The control calls back into the site during DoVerb, for its parent window and rectangle.
  // active_ is set only after success, so a failure throws and leaves a later Activate free to try
  // again.
  com::OleCheck(ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0, Handle(), &r));
  active_ = true;
}

void TOleControl::Deactivate() {
  if (!active_) return;
  // Cleared before the call, so that a nested Deactivate coming from the control's callbacks
  // returns at once.
  active_ = false;
  if (auto ip = oleObject_.As<IOleInPlaceObject>()) ip->InPlaceDeactivate();
}

// An active control is moved by rectangle, relative to the wrapper's window, so left and top do
// not appear. An inactive one is given its extent in hundredths of a millimetre: 75 pixels become
// (190500 + 48) / 96 = 1984, which CreateControl's formula turns back into 75.
void TOleControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  vcl::TWinControl::SetBounds(left, top, width, height);
  if (!oleObject_) return;
  if (active_) {
    if (auto ip = oleObject_.As<IOleInPlaceObject>()) {
      const RECT r{0, 0, width, height};
      ip->SetObjectRects(&r, &r);
    }
  } else if (ole_) {
    SIZEL extent{static_cast<LONG>((width * 2540 + 48) / 96), static_cast<LONG>((height * 2540 + 48) / 96)};
    ole_->SetExtent(DVASPECT_CONTENT, &extent);
  }
}

void TOleControl::PaintTo(gdi::DC& dc, int x, int y) {
  // Without a window (a designer's render) the control draws itself through IViewObject.
  if (!active_) {
    if (auto view = oleObject_ ? oleObject_.As<IViewObject>() : com::ComPtr<IViewObject>()) {
      // The rectangle is in the target's coordinates: a 75 by 25 control painted at 10,20 gets
      // 10,20,85,45. If Draw fails, the base class paints instead.
      const RECT bounds{x, y, x + Width(), y + Height()};
      if (com::SUCCEEDED(
              view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, &bounds, nullptr, nullptr, 0)))
        return;
    }
  }
  vcl::TWinControl::PaintTo(dc, x, y);
}

// ---- properties -------------------------------------------------------------------------------

VARIANT TOleControl::GetProperty(DISPID id) {
  if (!dispatch_) throw com::EOleError("No hay control");
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT v;
  com::VariantInit(&v);
  com::EXCEPINFO excep{};
  HRESULT hr = dispatch_->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &v, &excep, nullptr);
  // The strings in EXCEPINFO belong to the caller. They are copied first and then freed, before
  // the throw leaves the function.
  if (hr == com::DISP_E_EXCEPTION) {
    AnsiString text = com::BstrToAnsi(excep.bstrDescription), source = com::BstrToAnsi(excep.bstrSource);
    HRESULT code = excep.scode;
    com::SysFreeString(excep.bstrDescription);
    com::SysFreeString(excep.bstrSource);
    com::SysFreeString(excep.bstrHelpFile);
    throw com::EOleException(text, code, source, "", 0);
  }
  com::OleCheck(hr);
  return v;
}

void TOleControl::SetProperty(DISPID id, const VARIANT& value) {
  if (!dispatch_) throw com::EOleError("No hay control");
  // A shallow copy, needed because DISPPARAMS takes a non-const pointer. Any string or object
  // inside stays the property of the caller, so arg must not be cleared here.
  VARIANT arg = value;
  DISPID named = com::DISPID_PROPERTYPUT;
  com::DISPPARAMS params{&arg, &named, 1, 1};
  // Objects are assigned by reference and everything else by value. Either way the single argument
  // must carry the name DISPID_PROPERTYPUT, which IDispatch requires for an assignment.
  const WORD flags = value.vt == com::VT_DISPATCH ? com::DISPATCH_PROPERTYPUTREF : com::DISPATCH_PROPERTYPUT;
  com::EXCEPINFO excep{};
  HRESULT hr = dispatch_->Invoke(id, com::GUID_NULL, 0, flags, &params, nullptr, &excep, nullptr);
  if (hr == com::DISP_E_EXCEPTION) {
    AnsiString text = com::BstrToAnsi(excep.bstrDescription), source = com::BstrToAnsi(excep.bstrSource);
    HRESULT code = excep.scode;
    com::SysFreeString(excep.bstrDescription);
    com::SysFreeString(excep.bstrSource);
    com::SysFreeString(excep.bstrHelpFile);
    throw com::EOleException(text, code, source, "", 0);
  }
  com::OleCheck(hr);
}

namespace {
template <class T>
T Converted(VARIANT v, com::VARTYPE type, T VARIANT::*field) {
  VARIANT out;
  com::VariantInit(&out);
  HRESULT hr = com::VariantChangeType(&out, &v, 0, type);
  com::VariantClear(&v);
  com::OleCheck(hr);
  return out.*field;
}
}  // namespace

com::VARIANT_BOOL TOleControl::GetWordBoolProp(DISPID id) {
  return Converted(GetProperty(id), com::VT_BOOL, &VARIANT::boolVal);
}
void TOleControl::SetWordBoolProp(DISPID id, com::VARIANT_BOOL value) {
  VARIANT v;
  com::VariantInit(&v);
  v.vt = com::VT_BOOL;
  // Any nonzero value is sent as VARIANT_TRUE, which is -1: a plain 1 would fail in code that
  // compares with VARIANT_TRUE.
  v.boolVal = value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  SetProperty(id, v);
}
int16_t TOleControl::GetSmallintProp(DISPID id) {
  return Converted(GetProperty(id), com::VT_I2, &VARIANT::iVal);
}
void TOleControl::SetSmallintProp(DISPID id, int16_t value) {
  VARIANT v;
  com::VariantInit(&v);
  v.vt = com::VT_I2;
  v.iVal = value;
  SetProperty(id, v);
}
int32_t TOleControl::GetIntegerProp(DISPID id) {
  return Converted(GetProperty(id), com::VT_I4, &VARIANT::lVal);
}
void TOleControl::SetIntegerProp(DISPID id, int32_t value) {
  VARIANT v;
  com::VariantInit(&v);
  v.vt = com::VT_I4;
  v.lVal = value;
  SetProperty(id, v);
}
rtl::WideString TOleControl::GetWideStringProp(DISPID id) {
  VARIANT v = GetProperty(id);
  VARIANT out;
  com::VariantInit(&out);
  HRESULT hr = com::VariantChangeType(&out, &v, 0, com::VT_BSTR);
  com::VariantClear(&v);
  com::OleCheck(hr);
  // A null BSTR is a valid empty string. The length comes from the BSTR itself, so embedded null
  // characters survive.
  rtl::WideString text(out.bstrVal ? out.bstrVal : u"", out.bstrVal ? com::SysStringLen(out.bstrVal) : 0);
  com::VariantClear(&out);
  return text;
}
void TOleControl::SetWideStringProp(DISPID id, const rtl::WideString& value) {
  VARIANT v;
  com::VariantInit(&v);
  v.vt = com::VT_BSTR;
  v.bstrVal = com::SysAllocStringLen(value.data(), static_cast<com::UINT>(value.size()));
  // The BSTR stays ours after the call, so it is freed both on success and when SetProperty
  // throws.
  try {
    SetProperty(id, v);
  } catch (...) {
    com::VariantClear(&v);
    throw;
  }
  com::VariantClear(&v);
}
com::ComPtr<com::IFontDisp> TOleControl::GetIFontDispProp(DISPID id) {
  VARIANT v = GetProperty(id);
  com::ComPtr<com::IFontDisp> font;
  if ((v.vt == com::VT_DISPATCH || v.vt == com::VT_UNKNOWN) && v.punkVal)
    v.punkVal->QueryInterface(com::IFontDisp::Iid, font.PutVoid());
  com::VariantClear(&v);
  using namespace rtl::literals;
  if (!font) throw com::EOleSysError("El control no devolvió un tipo de letra"_ansi, com::E_NOINTERFACE);
  return font;
}
void TOleControl::GetTFontProp(DISPID id, vcl::TFont* font) {
  SetOleFont(font, GetIFontDispProp(id).Get());
}
// The returned pointer stays valid until the destructor, because the map keeps one font per DISPID
// and refills it in place. Refilling therefore also overwrites a font that a caller kept from an
// earlier call.
vcl::TFont* TOleControl::GetTFontProp(DISPID id) {
  std::unique_ptr<vcl::TFont>& font = fonts_[id];
  if (!font) {
    font = std::make_unique<vcl::TFont>();
    font->SetOnChange([this, id](classes::TObject* sender) {
      if (!readingFont_) SetTFontProp(id, static_cast<vcl::TFont*>(sender));
    });
  }
  com::ComPtr<com::IFontDisp> current = GetIFontDispProp(id);
  // Filling the font raises its change event, whose handler would write a half-read font back to
  // the control. The flag blocks that, and it is reset on an exception too, or later edits would
  // no longer reach the control.
  readingFont_ = true;
  try {
    SetOleFont(font.get(), current.Get());
  } catch (...) {
    readingFont_ = false;
    throw;
  }
  readingFont_ = false;
  return font.get();
}
void TOleControl::SetTFontProp(DISPID id, vcl::TFont* font) {
  com::ComPtr<com::IFontDisp> ole = CreateOleFont(font);
  VARIANT v;
  com::VariantInit(&v);
  v.vt = com::VT_DISPATCH;
  v.pdispVal = ole.Get();
  // v only borrows the pointer that ole owns. Clearing it here would release the font twice.
  SetProperty(id, v);
}

// ---- persistence ------------------------------------------------------------------------------

std::string TOleControl::SaveControlState() {
  auto persist = oleObject_ ? oleObject_.As<IPersistStreamInit>() : com::ComPtr<IPersistStreamInit>();
  if (!persist) return {};
  com::ComPtr<IStream> stream = CreateMemoryStream();
  com::OleCheck(persist->Save(stream.Get(), 1));
  return MemoryStreamBytes(stream.Get());
}

void TOleControl::LoadControlState(const std::string& bytes) {
  auto persist = oleObject_ ? oleObject_.As<IPersistStreamInit>() : com::ComPtr<IPersistStreamInit>();
  // Empty data is what SaveControlState yields for a control without persistence, so it is skipped
  // and the control keeps its present state.
  if (!persist || bytes.empty()) return;
  com::ComPtr<IStream> stream = CreateMemoryStream(bytes);
  com::OleCheck(persist->Load(stream.Get()));
}

// The binary value goes through LoadControlState and SaveControlState. The last argument is
// computed at this call, so the control must have been created beforehand.
void TOleControl::DefineProperties(classes::TFiler& filer) {
  vcl::TWinControl::DefineProperties(filer);
  filer.DefineProperty(
      "ControlData", [this](const classes::TDfmValue& v) { LoadControlState(v.Bytes); },
      [this] { return classes::TDfmValue::Binary(SaveControlState()); }, oleObject_ != nullptr);
}

}  // namespace activex
