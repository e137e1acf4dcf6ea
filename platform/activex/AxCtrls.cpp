// The ActiveX control framework: control objects, their factories, the font object, the
// connection points and active forms.
#include "activex/AxCtrls.h"

#include <algorithm>
#include <cstring>

#include "classes/Streaming.h"
#include "com/Bstr.h"
#include "com/ComObj.h"
#include "rtl/SysUtils.h"
#include "rtl/Resources.h"
#include "vcl/Buttons.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace activex {

using com::E_FAIL;
using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_POINTER;
using com::E_UNEXPECTED;
using com::S_FALSE;
using com::S_OK;
using rtl::AnsiString;

namespace {

// HIMETRIC (0.01 mm) and pixels at 96 dots per inch.
LONG PixelsToHimetric(int pixels) { return static_cast<LONG>((pixels * 2540 + 48) / 96); }
int HimetricToPixels(LONG himetric) { return static_cast<int>((himetric * 96 + 1270) / 2540); }


// Posted to the parking window: lParam is a control object whose last reference went while it
// was firing an event, released now that the message that fired it has been handled.
constexpr win::UINT kDeferredRelease = win::WM_APP + 0x3A1;

win::LRESULT ParkingWindowProc(HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == kDeferredRelease) {
    reinterpret_cast<TActiveXControl*>(lParam)->ObjRelease();
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The hidden top-level window that holds every control's reflector while no container has
// activated it.
HWND ParkingWindow() {
  static HWND parking = [] {
    win::WNDCLASS wc{};
    wc.lpfnWndProc = ParkingWindowProc;
    wc.lpszClassName = "KwOleParkingWindow";
    win::RegisterClass(wc);
    return win::CreateWindowEx(0, "KwOleParkingWindow", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr,
                               nullptr);
  }();
  if (!win::IsWindow(parking)) parking = nullptr;
  return parking;
}

// The window between the wrapped control and its parent window: a class-library container, so
// the control's notifications (commands, owner drawing) are reflected back to it.
class TReflectorWindow : public vcl::TWinControl {
 public:
  TReflectorWindow() : vcl::TWinControl(nullptr) { InitColor(vcl::clBtnFace); }
};

}  // namespace

// ---- the font object ------------------------------------------------------------------------

namespace {
// A class-library font as the font object shows it, and back.
com::FontAttributes AttributesOf(const vcl::TFont& font) {
  com::FontAttributes a;
  a.Name = font.Name();
  a.Size = int64_t(font.Size()) * 10000;
  a.Weight = font.Style().Contains(vcl::fsBold) ? 700 : 400;
  a.Italic = font.Style().Contains(vcl::fsItalic);
  a.Underline = font.Style().Contains(vcl::fsUnderline);
  a.Strikethrough = font.Style().Contains(vcl::fsStrikeOut);
  a.Charset = static_cast<int16_t>(font.Charset());
  return a;
}
// Sets what differs only, so the font tells of one change per put.
void ApplyAttributes(vcl::TFont& font, const com::FontAttributes& a) {
  if (font.Name() != a.Name) font.SetName(a.Name);
  const auto size = static_cast<int32_t>((a.Size + 5000) / 10000);
  if (font.Size() != size) font.SetSize(size);
  vcl::TFontStyles st;
  if (a.Bold()) st.Include(vcl::fsBold);
  if (a.Italic) st.Include(vcl::fsItalic);
  if (a.Underline) st.Include(vcl::fsUnderline);
  if (a.Strikethrough) st.Include(vcl::fsStrikeOut);
  if (!(font.Style() == st)) font.SetStyle(st);
  const auto charset = vcl::TFontCharset(static_cast<uint8_t>(a.Charset));
  if (font.Charset() != charset) font.SetCharset(charset);
}
}  // namespace

// The standard font object bound to a control's font: reading it reads that font, changing it
// changes that font (in whole points, bold or not). Unbound, it keeps the font's last
// attributes itself.
class TOleFont : public com::StdFont {
 public:
  explicit TOleFont(vcl::TFont* font) : font_(font) {}
  // The bound font is going away: keep its attributes from now on.
  void Unbind() {
    if (!font_) return;
    com::StdFont::SetAttributes(AttributesOf(*font_));
    font_ = nullptr;
  }

 protected:
  com::FontAttributes Attributes() const override {
    return font_ ? AttributesOf(*font_) : com::StdFont::Attributes();
  }
  void SetAttributes(const com::FontAttributes& a) override {
    if (font_)
      ApplyAttributes(*font_, a);
    else
      com::StdFont::SetAttributes(a);
  }
  HFONT FontHandle() override { return font_ ? static_cast<HFONT>(font_) : com::StdFont::FontHandle(); }

 private:
  vcl::TFont* font_;
};

com::ComPtr<com::IFontDisp> CreateOleFont(const vcl::TFont* font) {
  vcl::TFont defaults;
  return com::ComPtr<com::IFontDisp>(
      static_cast<com::IFontDisp*>(new com::StdFont(AttributesOf(font ? *font : defaults))));
}

namespace {
// A property of a font object through IDispatch.
VARIANT GetDispProperty(IDispatch* d, DISPID id) {
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT v;
  com::VariantInit(&v);
  com::OleCheck(d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
  return v;
}
}  // namespace

void SetOleFont(vcl::TFont* font, IUnknown* oleFont) {
  if (!font || !oleFont) throw com::EOleSysError("No font object", E_POINTER);
  vcl::TFont result;
  result.Assign(font);
  if (ComPtr<IFont> f = ComPtr<IUnknown>(oleFont).As<IFont>()) {
    BSTR name = nullptr;
    CY size{};
    BOOL bold = 0, italic = 0, under = 0, strike = 0;
    int16_t charset = 0;
    com::OleCheck(f->get_Name(&name));
    result.SetName(com::BstrToAnsi(name));
    com::SysFreeString(name);
    com::OleCheck(f->get_Size(&size));
    result.SetSize(static_cast<int32_t>((size.int64 + 5000) / 10000));
    f->get_Bold(&bold);
    f->get_Italic(&italic);
    f->get_Underline(&under);
    f->get_Strikethrough(&strike);
    f->get_Charset(&charset);
    vcl::TFontStyles st;
    if (bold) st.Include(vcl::fsBold);
    if (italic) st.Include(vcl::fsItalic);
    if (under) st.Include(vcl::fsUnderline);
    if (strike) st.Include(vcl::fsStrikeOut);
    result.SetStyle(st);
    result.SetCharset(vcl::TFontCharset(static_cast<uint8_t>(charset)));
  } else if (ComPtr<IDispatch> d = ComPtr<IUnknown>(oleFont).As<IDispatch>()) {
    VARIANT v = GetDispProperty(d.Get(), DISPID_FONT_NAME);
    VARIANT t;
    com::VariantInit(&t);
    if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_BSTR))) result.SetName(com::BstrToAnsi(t.bstrVal));
    com::VariantClear(&t);
    com::VariantClear(&v);
    v = GetDispProperty(d.Get(), DISPID_FONT_SIZE);
    if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_CY)))
      result.SetSize(static_cast<int32_t>((t.cyVal.int64 + 5000) / 10000));
    com::VariantClear(&v);
    vcl::TFontStyles st;
    const std::pair<DISPID, vcl::TFontStyle> styles[] = {{DISPID_FONT_BOLD, vcl::fsBold},
                                                          {DISPID_FONT_ITALIC, vcl::fsItalic},
                                                          {DISPID_FONT_UNDER, vcl::fsUnderline},
                                                          {DISPID_FONT_STRIKE, vcl::fsStrikeOut}};
    for (auto [id, style] : styles) {
      v = GetDispProperty(d.Get(), id);
      if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_BOOL)) && t.boolVal) st.Include(style);
      com::VariantClear(&v);
    }
    result.SetStyle(st);
  } else {
    throw com::EOleSysError("The object is no font", E_NOINTERFACE);
  }
  font->Assign(&result);
}

// ---- connection points ----------------------------------------------------------------------

namespace {

// The standard enumerator over a snapshot: Next, Skip, Reset and Clone of any IEnumXxx whose
// items are made from the entries by MakeItem (which hands out what the item holds, AddRef'ed or
// copied, for the caller to free). Next and Skip answer S_OK when they gave or skipped all that
// was asked, S_FALSE when the end came first.
template <class Enum, class Item, class Entry, Item (*MakeItem)(const Entry&)>
class TSnapshotEnum : public TRefObject<Enum> {
 public:
  using TEntries = std::vector<Entry>;
  explicit TSnapshotEnum(TEntries entries) : entries_(std::move(entries)) {}
  HRESULT KW_STDCALL Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && pos_ < entries_.size(); ++n, ++pos_) out[n] = MakeItem(entries_[pos_]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT KW_STDCALL Skip(ULONG count) override {
    const std::size_t left = entries_.size() - pos_;
    pos_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT KW_STDCALL Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL Clone(Enum** out) override {
    if (!out) return E_POINTER;
    auto* c = new TSnapshotEnum(entries_);
    c->pos_ = pos_;
    *out = c;
    c->AddRef();
    return S_OK;
  }
  // A new enumerator with one reference, for an out parameter.
  static Enum* New(TEntries entries) {
    auto* e = new TSnapshotEnum(std::move(entries));
    e->AddRef();
    return e;
  }

 private:
  TEntries entries_;
  std::size_t pos_ = 0;
};

// A sink with its cookie, kept alive while an enumerator lives.
using TSinkEntry = std::pair<DWORD, ComPtr<IUnknown>>;

CONNECTDATA MakeConnectData(const TSinkEntry& entry) {
  IUnknown* sink = entry.second.Get();
  if (sink) sink->AddRef();
  return CONNECTDATA{sink, entry.first};
}

STATDATA MakeStatData(const TSinkEntry& entry) {
  IUnknown* sink = entry.second.Get();
  if (sink) sink->AddRef();
  // The object's advise sink is told of every aspect's changes, in no particular format.
  return STATDATA{FORMATETC{0, nullptr, DVASPECT_CONTENT, -1, 0}, 0, static_cast<IAdviseSink*>(sink), entry.first};
}

using TConnectionEnum = TSnapshotEnum<IEnumConnections, CONNECTDATA, TSinkEntry, MakeConnectData>;
using TStatDataEnum = TSnapshotEnum<IEnumSTATDATA, STATDATA, TSinkEntry, MakeStatData>;

}  // namespace

TConnectionPoint::TConnectionPoint(IConnectionPointContainer* container, const GUID& iid, bool singleSink,
                                   TSinkChanged onChange)
    : container_(container), iid_(iid), single_(singleSink), onChange_(std::move(onChange)) {}

HRESULT TConnectionPoint::GetConnectionInterface(GUID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  if (single_ && !sinks_.empty()) return CONNECT_E_CANNOTCONNECT;
  ComPtr<IUnknown> typed;
  if (com::FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(typed.ReleaseAndGetAddressOf()))) &&
      com::FAILED(sink->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(typed.ReleaseAndGetAddressOf()))))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  sinks_.emplace_back(*cookie, typed);
  if (onChange_) onChange_(typed.Get());
  return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](auto& s) { return s.first == cookie; });
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  ComPtr<IUnknown> keep = it->second;  // released after the hook has let go of it
  sinks_.erase(it);
  if (onChange_) onChange_(nullptr);
  return S_OK;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = TConnectionEnum::New(sinks_);
  return S_OK;
}

std::vector<IUnknown*> TConnectionPoint::Sinks() const {
  std::vector<IUnknown*> out;
  for (auto& s : sinks_) out.push_back(s.second.Get());
  return out;
}

void TConnectionPoint::Detach() {
  container_ = nullptr;
  onChange_ = nullptr;
  sinks_.clear();
}

namespace {

// The sink the framework hands to EventSinkChanged: it forwards Invoke to the container's sink
// and always reports success, so a failing handler in the container never reaches the control.
class TEventDispatch : public TRefObject<IDispatch> {
 public:
  TEventDispatch(IUnknown* sink, const GUID& eventIID) : eventIID_(eventIID) {
    sink->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(sink_.ReleaseAndGetAddressOf()));
  }
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (iid == eventIID_) return TRefObject::QueryInterface(IDispatch::Iid, out);
    return TRefObject::QueryInterface(iid, out);
  }
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT, LCID, com::ITypeInfo**) override { return com::DISP_E_BADINDEX; }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID iid, LPOLESTR* names, com::UINT count, LCID lcid, DISPID* ids) override {
    return sink_ ? sink_->GetIDsOfNames(iid, names, count, lcid, ids) : E_NOTIMPL;
  }
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, com::DISPPARAMS* params, VARIANT* result,
                            com::EXCEPINFO* excep, com::UINT* argErr) override {
    // The container may disconnect (and so release this wrapper and its sink) inside the call.
    ComPtr<IDispatch> self(this), sink = sink_;
    if (sink) {
      com::EXCEPINFO ignored{};
      sink->Invoke(id, iid, lcid, flags, params, result, excep ? excep : &ignored, argErr);
      if (!excep) {
        com::SysFreeString(ignored.bstrSource);
        com::SysFreeString(ignored.bstrDescription);
        com::SysFreeString(ignored.bstrHelpFile);
      }
    }
    return S_OK;
  }

 private:
  ComPtr<IDispatch> sink_;
  GUID eventIID_;
};

// The verbs of a control for IOleObject::EnumVerbs; each verb's name is the caller's to free.
OLEVERB MakeOleVerb(const TActiveXControlFactory::TVerb& v) {
  rtl::WideString w = rtl::AnsiToWide(v.Name);
  auto* text = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((w.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(w.begin(), w.end(), text);
  text[w.size()] = 0;
  return OLEVERB{v.Id, text, 0, OLEVERBATTRIB_ONCONTAINERMENU};
}
using TVerbEnum = TSnapshotEnum<IEnumOLEVERB, OLEVERB, TActiveXControlFactory::TVerb, MakeOleVerb>;

// Turns an exception of the control into a failure code (as SafeCall would, without error
// information for the standard interfaces).
template <class Body>
HRESULT Guard(Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const com::EOleSysError& e) {
    return e.ErrorCode();
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

// ---- the control object ----------------------------------------------------------------------

TActiveXControl::TActiveXControl() = default;

TActiveXControl::~TActiveXControl() {
  destroying_ = true;
  for (auto& [font, ole] : fonts_) ole->Unbind();
  if (eventPoint_) eventPoint_->Detach();
  if (propertyPoint_) propertyPoint_->Detach();
  if (control_) {
    // A form's OnDestroy runs while the whole form still exists (its handlers are members of
    // the derived class), not from the base destructor.
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(control_)) {
      classes::TNotifyEvent onDestroy = form->OnDestroy();
      form->SetOnDestroy({});
      if (onDestroy) onDestroy(form);
    }
    if (control_->Parent() == reflector_.get()) control_->SetParent(nullptr);
    delete control_;
    control_ = nullptr;
  }
  reflector_.reset();
}

TActiveXControlFactory* TActiveXControl::ControlFactory() const {
  return dynamic_cast<TActiveXControlFactory*>(Factory());
}

void TActiveXControl::Initialize() {
  TActiveXControlFactory* factory = ControlFactory();
  if (!factory) throw com::EOleError("A control object needs its control factory");
  eventPoint_ = ComPtr<TConnectionPoint>(new TConnectionPoint(
      this, factory->EventIID(), true, [this](IUnknown* sink) {
        if (!sink) {
          EventSinkChanged(nullptr);
          return;
        }
        ComPtr<IDispatch> wrapper(new TEventDispatch(sink, ControlFactory()->EventIID()));
        EventSinkChanged(wrapper.Get());
      }));
  propertyPoint_ = ComPtr<TConnectionPoint>(new TConnectionPoint(this, IPropertyNotifySink::Iid, false, nullptr));
  reflector_ = std::make_unique<TReflectorWindow>();
  reflector_->SetParentWindow(ParkingWindow());
  control_ = factory->CreateWinControl();
  reflector_->SetBounds(0, 0, control_->Width(), control_->Height());
  if (!dynamic_cast<TCustomActiveForm*>(control_)) control_->SetParent(reflector_.get());
  extent_ = {PixelsToHimetric(control_->Width()), PixelsToHimetric(control_->Height())};
  InitializeControl();
  MarkClean();
}

TActiveXControl::TEventScope::TEventScope(TActiveXControl* control)
    : control_(control && !control->destroying_ && control->RefCount() > 0 ? control : nullptr) {
  if (control_) control_->ObjAddRef();
}

TActiveXControl::TEventScope::~TEventScope() {
  if (!control_) return;
  // The container let go of the control inside the event: the code that fired it (the wrapped
  // control's message handling, a paint) is still running, so the object goes once the message
  // loop comes back to the parking window.
  if (control_->RefCount() == 1) {
    HWND parking = ParkingWindow();
    if (parking && win::PostMessage(parking, kDeferredRelease, 0, reinterpret_cast<win::LPARAM>(control_))) return;
  }
  control_->ObjRelease();
}

void TActiveXControl::EventSinkChanged(IUnknown*) {}
void TActiveXControl::DefinePropertyPages(const TDefinePropertyPage&) {}

com::ComPtr<com::IFontDisp> TActiveXControl::FontAdapter(vcl::TFont* font) {
  for (auto& [f, ole] : fonts_)
    if (f == font) return com::ComPtr<com::IFontDisp>(static_cast<com::IFontDisp*>(ole.Get()));
  ComPtr<TOleFont> ole(new TOleFont(font));
  fonts_.emplace_back(font, ole);
  return com::ComPtr<com::IFontDisp>(static_cast<com::IFontDisp*>(ole.Get()));
}

// The sinks are held while they are told: one may disconnect itself, or another, meanwhile.
void TActiveXControl::PropChanged(DISPID id) {
  if (!propertyPoint_) return;
  TEventScope alive(this);
  std::vector<ComPtr<IPropertyNotifySink>> sinks;
  for (IUnknown* sink : propertyPoint_->Sinks())
    if (auto s = ComPtr<IUnknown>(sink).As<IPropertyNotifySink>()) sinks.push_back(s);
  for (auto& s : sinks) s->OnChanged(id);
}

void TActiveXControl::ViewChanged() {
  if (ComPtr<IAdviseSink> sink = viewAdviseSink_) sink->OnViewChange(DVASPECT_CONTENT, -1);
}

AnsiString TActiveXControl::SaveState() const {
  classes::TComponent* c = PersistedComponent();
  return c ? classes::WriteComponent(c) : AnsiString();
}

void TActiveXControl::LoadState(const AnsiString& state) {
  classes::TComponent* c = PersistedComponent();
  if (!c || state.empty()) return;
  classes::TDfmObject tree = classes::ParseDfm(state);
  tree.Children.clear();  // the control's own children come from its class, not the container
  // A state that cannot be read whole must not leave the control half loaded: it is read into a
  // scratch control of the same class first, and into the control only when that succeeded.
  if (c == control_) {
    std::unique_ptr<vcl::TWinControl> probe(ControlFactory()->CreateWinControl());
    classes::ReadComponent(probe.get(), tree);
  }
  classes::ReadComponent(c, tree);
  if (control_) control_->Invalidate();
  ViewChanged();
}

AnsiString TActiveXControl::StoredProperties() const {
  classes::TComponent* c = PersistedComponent();
  if (!c) return AnsiString();
  classes::TDfmObject tree = classes::WriteComponentTree(c);
  tree.Children.clear();  // what the children show (the clock's time) is no stored state
  return classes::PrintDfm(tree);
}

void TActiveXControl::MarkClean() { cleanState_ = StoredProperties(); }

HRESULT TActiveXControl::LoadFailed(REFIID iid) {
  const HRESULT hr = SafeCallException(std::current_exception(), iid);
  return hr == E_UNEXPECTED ? E_FAIL : hr;
}

// IOleObject

HRESULT TActiveXControl::SetClientSite(IOleClientSite* site) {
  clientSite_ = ComPtr<IOleClientSite>(site);
  inPlaceSite_ = site ? ComPtr<IUnknown>(site).As<IOleInPlaceSite>() : ComPtr<IOleInPlaceSite>();
  return S_OK;
}

HRESULT TActiveXControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = clientSite_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

HRESULT TActiveXControl::SetHostNames(LPOLESTR, LPOLESTR) { return S_OK; }

HRESULT TActiveXControl::Close(DWORD saveOption) {
  if (inPlaceActive_) InPlaceDeactivate();
  if (saveOption == OLECLOSE_SAVEIFDIRTY && IsDirty() == S_OK && clientSite_) clientSite_->SaveObject();
  if (ComPtr<IAdviseSink> sink = oleAdviseSink_) sink->OnClose();
  return S_OK;
}

HRESULT TActiveXControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT TActiveXControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::InitFromData(void*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT TActiveXControl::GetClipboardData(DWORD, void** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

void TActiveXControl::InPlaceActivate(bool uiActivate, HWND parent, const RECT* posRect) {
  if (!inPlaceActive_) {
    HWND site = parent;
    RECT pos = posRect ? *posRect : RECT{0, 0, control_->Width(), control_->Height()};
    if (inPlaceSite_) {
      if (inPlaceSite_->CanInPlaceActivate() != S_OK) throw com::EOleSysError("In-place activation refused", E_FAIL);
      inPlaceSite_->OnInPlaceActivate();
      HWND w = nullptr;
      if (com::SUCCEEDED(inPlaceSite_->GetWindow(&w)) && w) site = w;
      ComPtr<IOleInPlaceFrame> frame;
      ComPtr<IOleInPlaceUIWindow> doc;
      RECT clip{};
      OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), 0, nullptr, nullptr, 0};
      // The site's rectangle, unless DoVerb gave one.
      inPlaceSite_->GetWindowContext(frame.ReleaseAndGetAddressOf(), doc.ReleaseAndGetAddressOf(), &pos, &clip, &info);
      if (posRect) pos = *posRect;
    }
    if (!site) throw com::EOleSysError("No window to activate the control in", E_INVALIDARG);
    inPlaceActive_ = true;
    reflector_->SetParentWindow(site);
    reflector_->SetBounds(pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top);
    control_->SetBounds(0, 0, pos.right - pos.left, pos.bottom - pos.top);
    if (dynamic_cast<TCustomActiveForm*>(control_)) {
      control_->SetParentWindow(reflector_->Handle());
      control_->Show();
    }
    control_->HandleNeeded();
    win::ShowWindow(reflector_->Handle(), win::SW_SHOWNA);
  }
  if (uiActivate && !uiActive_) {
    uiActive_ = true;
    if (inPlaceSite_) inPlaceSite_->OnUIActivate();
    if (control_->CanFocus()) control_->SetFocus();
  }
}

HRESULT TActiveXControl::DoVerb(LONG verb, win::MSG*, IOleClientSite* site, LONG, HWND parent, const RECT* posRect) {
  return Guard([&]() -> HRESULT {
    if (site && site != clientSite_.Get()) SetClientSite(site);
    switch (verb) {
      case OLEIVERB_SHOW:
      case OLEIVERB_INPLACEACTIVATE:
        InPlaceActivate(false, parent, posRect);
        return S_OK;
      case OLEIVERB_UIACTIVATE:
        InPlaceActivate(true, parent, posRect);
        return S_OK;
      case OLEIVERB_HIDE:
        if (reflector_->HandleAllocated()) win::ShowWindow(reflector_->Handle(), win::SW_HIDE);
        return S_OK;
      case OLEIVERB_PRIMARY:
      case OLEIVERB_PROPERTIES:
        ShowPropertyPages();
        return S_OK;
      default:
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
  });
}

void TActiveXControl::ShowPropertyPages() {
  // The container shows the frame with the pages the control lists; with none there is nothing
  // to show.
  if (auto site = clientSite_ ? clientSite_.As<IOleControlSite>() : ComPtr<IOleControlSite>())
    site->ShowPropertyFrame();
}

HRESULT TActiveXControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (!verbs) return E_POINTER;
  *verbs = TVerbEnum::New(ControlFactory()->Verbs());
  return S_OK;
}

HRESULT TActiveXControl::Update() { return S_OK; }
HRESULT TActiveXControl::IsUpToDate() { return S_OK; }

HRESULT TActiveXControl::GetUserClassID(GUID* clsid) { return GetClassID(clsid); }

HRESULT TActiveXControl::GetUserType(DWORD, LPOLESTR* userType) {
  if (!userType) return E_POINTER;
  rtl::WideString w = rtl::AnsiToWide(Factory()->Description());
  *userType = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((w.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(w.begin(), w.end(), *userType);
  (*userType)[w.size()] = 0;
  return S_OK;
}

HRESULT TActiveXControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  return Guard([&] {
    extent_ = *size;
    control_->SetBounds(control_->Left(), control_->Top(), HimetricToPixels(size->cx), HimetricToPixels(size->cy));
  });
}

HRESULT TActiveXControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *size = {PixelsToHimetric(control_->Width()), PixelsToHimetric(control_->Height())};
  return S_OK;
}

HRESULT TActiveXControl::Advise(IAdviseSink* sink, DWORD* connection) {
  if (!sink || !connection) return E_POINTER;
  oleAdviseSink_ = ComPtr<IAdviseSink>(sink);
  *connection = 1;
  return S_OK;
}

HRESULT TActiveXControl::Unadvise(DWORD connection) {
  if (connection != 1 || !oleAdviseSink_) return OLE_E_NOCONNECTION;
  oleAdviseSink_ = nullptr;
  return S_OK;
}

HRESULT TActiveXControl::EnumAdvise(IEnumSTATDATA** out) {
  if (!out) return E_POINTER;
  TStatDataEnum::TEntries entries;
  if (oleAdviseSink_) entries.emplace_back(1, ComPtr<IUnknown>(static_cast<IUnknown*>(oleAdviseSink_.Get())));
  *out = TStatDataEnum::New(std::move(entries));
  return S_OK;
}

HRESULT TActiveXControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = ControlFactory()->MiscStatus();
  return S_OK;
}

HRESULT TActiveXControl::SetColorScheme(void*) { return E_NOTIMPL; }

// IOleControl

HRESULT TActiveXControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT TActiveXControl::OnMnemonic(win::MSG* msg) {
  if (!msg) return E_POINTER;
  return Guard([&] {
    vcl::TMessage m{win::WM_SYSCHAR, msg->wParam, msg->lParam, 0};
    control_->WndProc(m);
  });
}

HRESULT TActiveXControl::OnAmbientPropertyChange(DISPID) {
  if (control_) control_->Invalidate();
  return S_OK;
}

HRESULT TActiveXControl::FreezeEvents(BOOL freeze) {
  eventsFrozen_ = freeze != 0;
  return S_OK;
}

// IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject

HRESULT TActiveXControl::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = nullptr;
  if (!inPlaceActive_) return E_FAIL;
  *hwnd = reflector_->Handle();
  return S_OK;
}

HRESULT TActiveXControl::ContextSensitiveHelp(BOOL) { return S_OK; }

HRESULT TActiveXControl::InPlaceDeactivate() {
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  inPlaceActive_ = false;
  return Guard([&] {
    if (reflector_->HandleAllocated()) win::ShowWindow(reflector_->Handle(), win::SW_HIDE);
    reflector_->SetParentWindow(ParkingWindow());
    if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
  });
}

HRESULT TActiveXControl::UIDeactivate() {
  if (!uiActive_) return S_OK;
  uiActive_ = false;
  if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(0);
  return S_OK;
}

HRESULT TActiveXControl::SetObjectRects(const RECT* posRect, const RECT*) {
  if (!posRect) return E_POINTER;
  return Guard([&] {
    const int w = posRect->right - posRect->left, h = posRect->bottom - posRect->top;
    reflector_->SetBounds(posRect->left, posRect->top, w, h);
    control_->SetBounds(0, 0, w, h);
    extent_ = {PixelsToHimetric(w), PixelsToHimetric(h)};
  });
}

HRESULT TActiveXControl::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT TActiveXControl::TranslateAccelerator(win::MSG* msg) {
  if (!msg) return E_POINTER;
  // Keys the control wants (arrows, tab within a form) are its own; everything else goes back
  // to the container's site.
  if (auto site = clientSite_ ? clientSite_.As<IOleControlSite>() : ComPtr<IOleControlSite>())
    return site->TranslateAccelerator(msg, 0);
  return S_FALSE;
}

HRESULT TActiveXControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT TActiveXControl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT TActiveXControl::ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT TActiveXControl::EnableModeless(BOOL) { return S_OK; }

// IViewObject, IViewObject2

HRESULT TActiveXControl::Draw(DWORD aspect, LONG, void*, void*, HDC, HDC drawDC, const RECT* bounds, const RECT*,
                              BOOL(KW_STDCALL*)(uintptr_t), uintptr_t) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!drawDC || !bounds) return E_INVALIDARG;
  return Guard([&] { control_->PaintTo(*drawDC, bounds->left, bounds->top); });
}

HRESULT TActiveXControl::GetColorSet(DWORD, LONG, void*, void*, HDC, void** colorSet) {
  if (colorSet) *colorSet = nullptr;
  return S_FALSE;
}

HRESULT TActiveXControl::Freeze(DWORD, LONG, void*, DWORD* freeze) {
  if (freeze) *freeze = 0;
  return E_NOTIMPL;
}

HRESULT TActiveXControl::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT TActiveXControl::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) {
  if (sink && !(aspects & DVASPECT_CONTENT)) return OLE_E_ADVISENOTSUPPORTED;
  viewAdviseSink_ = ComPtr<IAdviseSink>(sink);
  return S_OK;
}

HRESULT TActiveXControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = DVASPECT_CONTENT;
  if (flags) *flags = 0;
  if (sink) {
    *sink = viewAdviseSink_.Get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

HRESULT TActiveXControl::GetExtent(DWORD aspect, LONG, void*, SIZEL* size) { return GetExtent(aspect, size); }

// Persistence: the state is the component stream text of the control, in a stream as its
// 32-bit length and its bytes.

HRESULT TActiveXControl::GetClassID(GUID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = Factory()->ClassID();
  return S_OK;
}

// Dirty: a stored property differs from what was last loaded, saved or initialised.
HRESULT TActiveXControl::IsDirty() {
  try {
    return StoredProperties() != cleanState_ ? S_OK : S_FALSE;
  } catch (...) {
    return S_OK;  // a state that cannot even be written is not known to be saved
  }
}

HRESULT TActiveXControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  uint32_t size = 0;
  ULONG read = 0;
  if (com::FAILED(stream->Read(&size, sizeof size, &read)) || read != sizeof size) return STG_E_READFAULT;
  std::string text;
  try {
    text.resize(size);
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
  if (size && (com::FAILED(stream->Read(text.data(), size, &read)) || read != size)) return STG_E_READFAULT;
  try {
    LoadState(AnsiString(text));
    MarkClean();
    return S_OK;
  } catch (...) {
    return LoadFailed(IPersistStreamInit::Iid);
  }
}

HRESULT TActiveXControl::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  return Guard([&]() -> HRESULT {
    AnsiString state = SaveState();
    const uint32_t size = static_cast<uint32_t>(state.size());
    ULONG written = 0;
    HRESULT hr = stream->Write(&size, sizeof size, &written);
    if (com::SUCCEEDED(hr) && size) hr = stream->Write(state.data(), size, &written);
    if (com::FAILED(hr)) return hr;
    if (clearDirty) MarkClean();
    return S_OK;
  });
}

HRESULT TActiveXControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  return Guard([&] { size->QuadPart = SaveState().size() + sizeof(uint32_t); });
}

HRESULT TActiveXControl::InitNew() {
  return Guard([&] { MarkClean(); });
}

HRESULT TActiveXControl::InitNew(IStorage*) { return InitNew(); }

HRESULT TActiveXControl::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   stream.ReleaseAndGetAddressOf());
  return com::FAILED(hr) ? hr : Load(stream.Get());
}

HRESULT TActiveXControl::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                     stream.ReleaseAndGetAddressOf());
  return com::FAILED(hr) ? hr : Save(stream.Get(), true);
}

HRESULT TActiveXControl::SaveCompleted(IStorage*) { return S_OK; }
HRESULT TActiveXControl::HandsOffStorage() { return S_OK; }

// A property bag holds one value per stored property: its text in the component stream format.
HRESULT TActiveXControl::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  try {
    classes::TComponent* c = PersistedComponent();
    AnsiString text = AnsiString("object ") + "Control" + ": " + c->ClassName() + "\n";
    for (const classes::TPropInfo* p : c->ClassType().Properties()) {
      VARIANT v;
      com::VariantInit(&v);
      rtl::WideString name = rtl::AnsiToWide(p->Name);
      if (com::SUCCEEDED(bag->Read(name.c_str(), &v, nullptr)) && v.vt == com::VT_BSTR)
        text += "  " + p->Name + " = " + com::BstrToAnsi(v.bstrVal) + "\n";
      com::VariantClear(&v);
    }
    LoadState(text + "end\n");
    MarkClean();
    return S_OK;
  } catch (...) {
    return LoadFailed(IPersistPropertyBag::Iid);
  }
}

HRESULT TActiveXControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  return Guard([&] {
    classes::TDfmObject tree = classes::WriteComponentTree(PersistedComponent());
    for (const classes::TDfmProperty& p : tree.Properties) {
      classes::TDfmObject one;
      one.Name = "X";
      one.ClassName = "T";
      one.Properties.push_back(p);
      AnsiString printed = classes::PrintDfm(one);
      // "object X: T\n  Name = value\nend\n": the value's text.
      std::size_t eq = printed.find(" = ");
      std::size_t end = printed.rfind("\nend");
      if (eq == AnsiString::npos || end == AnsiString::npos || end < eq) continue;
      AnsiString value = printed.substr(eq + 3, end - eq - 3);
      VARIANT v;
      com::VariantInit(&v);
      v.vt = com::VT_BSTR;
      v.bstrVal = com::AnsiToBstr(value);
      rtl::WideString name = rtl::AnsiToWide(p.Name);
      HRESULT hr = bag->Write(name.c_str(), &v);
      com::VariantClear(&v);
      com::OleCheck(hr);
    }
    if (clearDirty) MarkClean();
  });
}

// IQuickActivate

HRESULT TActiveXControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  return Guard([&] {
    SetClientSite(container->pClientSite);
    if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    control->cbSize = sizeof(QACONTROL);
    control->dwMiscStatus = ControlFactory()->MiscStatus();
    control->dwViewStatus = 0;
    control->dwEventCookie = 0;
    control->dwPropNotifyCookie = 0;
    control->dwPointerActivationPolicy = 0;
    if (container->pUnkEventSink) eventPoint_->Advise(container->pUnkEventSink, &control->dwEventCookie);
    if (container->pPropertyNotifySink)
      propertyPoint_->Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  });
}

HRESULT TActiveXControl::SetContentExtent(SIZEL* size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT TActiveXControl::GetContentExtent(SIZEL* size) { return GetExtent(DVASPECT_CONTENT, size); }

// ISpecifyPropertyPages

HRESULT TActiveXControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  return Guard([&] {
    std::vector<GUID> list;
    DefinePropertyPages([&](const GUID& page) { list.push_back(page); });
    pages->cElems = static_cast<ULONG>(list.size());
    pages->pElems = nullptr;
    if (!list.empty()) {
      pages->pElems = static_cast<GUID*>(com::CoTaskMemAlloc(list.size() * sizeof(GUID)));
      std::copy(list.begin(), list.end(), pages->pElems);
    }
  });
}

// IPerPropertyBrowsing, from the dual interface's type information: a property declared with an
// enumeration of the type library offers its members as predefined strings (the member's value
// is its cookie) and shows its value by the member's name; any other property shows its value
// as text ("True"/"False" for a flag, a font's name for a font) and has no predefined strings (E_NOTIMPL, as for a control without them). No property
// has a page of its own. A DISPID that names no property gives DISP_E_MEMBERNOTFOUND.

namespace {

// The type a property getter returns: its result, or for a function-table getter its
// [out, retval] parameter.
const com::TYPEDESC* PropertyType(const com::FUNCDESC& f) {
  const com::TYPEDESC* t = &f.elemdescFunc.tdesc;
  if (t->vt == com::VT_HRESULT && f.cParams > 0) {
    t = &f.lprgelemdescParam[f.cParams - 1].tdesc;
    if (t->vt == com::VT_PTR && t->lptdesc) t = t->lptdesc;
  }
  return t;
}

struct TPropertyBrowse {
  bool Found = false;                                // the interface has a property `id`
  std::vector<std::pair<rtl::WideString, int32_t>> Members;  // its enumeration's, if any
};

// What the type information says of property `id`.
TPropertyBrowse BrowseProperty(com::ITypeInfo* info, DISPID id) {
  TPropertyBrowse out;
  com::TYPEATTR* attr = nullptr;
  if (!info || com::FAILED(info->GetTypeAttr(&attr))) return out;
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  com::ComPtr<com::ITypeInfo> enumInfo;
  for (WORD i = 0; i < count && !out.Found; ++i) {
    com::FUNCDESC* f = nullptr;
    if (com::FAILED(info->GetFuncDesc(i, &f))) continue;
    if (f->memid == id && f->invkind == com::INVOKE_PROPERTYGET) {
      out.Found = true;
      const com::TYPEDESC* t = PropertyType(*f);
      if (t->vt == com::VT_USERDEFINED) info->GetRefTypeInfo(t->hreftype, enumInfo.ReleaseAndGetAddressOf());
    }
    info->ReleaseFuncDesc(f);
  }
  // An alias of an enumeration counts as the enumeration.
  for (int depth = 0; enumInfo && depth < 4; ++depth) {
    if (com::FAILED(enumInfo->GetTypeAttr(&attr))) break;
    const com::TYPEKIND kind = attr->typekind;
    const WORD vars = attr->cVars;
    const com::TYPEDESC alias = attr->tdescAlias;
    enumInfo->ReleaseTypeAttr(attr);
    if (kind == com::TKIND_ALIAS && alias.vt == com::VT_USERDEFINED) {
      com::ComPtr<com::ITypeInfo> next;
      enumInfo->GetRefTypeInfo(alias.hreftype, next.ReleaseAndGetAddressOf());
      enumInfo = next;
      continue;
    }
    if (kind != com::TKIND_ENUM) break;
    for (WORD v = 0; v < vars; ++v) {
      com::VARDESC* d = nullptr;
      if (com::FAILED(enumInfo->GetVarDesc(v, &d))) continue;
      com::VARIANT value;
      com::VariantInit(&value);
      com::BSTR name = nullptr;
      if (d->lpvarValue && com::SUCCEEDED(com::VariantChangeType(&value, d->lpvarValue, 0, com::VT_I4)) &&
          com::SUCCEEDED(enumInfo->GetDocumentation(d->memid, &name, nullptr, nullptr, nullptr)) && name)
        out.Members.emplace_back(rtl::WideString(name, com::SysStringLen(name)), value.lVal);
      com::SysFreeString(name);
      enumInfo->ReleaseVarDesc(d);
    }
    break;
  }
  return out;
}

com::LPOLESTR TaskMemString(const rtl::WideString& text) {
  auto* p = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((text.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = 0;
  return p;
}

// Property `id` of `control`'s dual interface.
TPropertyBrowse BrowseProperty(TActiveXControl& control, DISPID id) {
  com::ComPtr<com::ITypeInfo> info;
  if (com::FAILED(control.DispGetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()))) return {};
  return BrowseProperty(info.Get(), id);
}

}  // namespace

HRESULT TActiveXControl::GetDisplayString(DISPID id, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    com::DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    com::VariantInit(&value);
    HRESULT hr = DispInvoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (com::FAILED(hr)) return hr;
    if (!property.Members.empty()) {
      VARIANT number;
      com::VariantInit(&number);
      if (com::SUCCEEDED(com::VariantChangeType(&number, &value, 0, com::VT_I4)))
        for (const auto& [name, member] : property.Members)
          if (member == number.lVal) {
            com::VariantClear(&value);
            *text = com::SysAllocStringLen(name.data(), static_cast<com::UINT>(name.size()));
            return S_OK;
          }
    }
    VARIANT shown;
    com::VariantInit(&shown);
    hr = com::VariantChangeType(&shown, &value, com::VARIANT_ALPHABOOL, com::VT_BSTR);
    com::VariantClear(&value);
    if (com::FAILED(hr)) return E_NOTIMPL;  // no text of its own (a font, say): the caller shows it
    *text = shown.bstrVal;
    return S_OK;
  });
}

HRESULT TActiveXControl::MapPropertyToPage(DISPID, GUID* page) {
  if (!page) return E_POINTER;
  *page = com::GUID_NULL;
  return PERPROP_E_NOPAGEAVAILABLE;
}

HRESULT TActiveXControl::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) {
  if (!strings || !cookies) return E_POINTER;
  *strings = {0, nullptr};
  *cookies = {0, nullptr};
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    if (property.Members.empty()) return E_NOTIMPL;
    const std::size_t n = property.Members.size();
    strings->pElems = static_cast<com::LPOLESTR*>(com::CoTaskMemAlloc(n * sizeof(com::LPOLESTR)));
    cookies->pElems = static_cast<DWORD*>(com::CoTaskMemAlloc(n * sizeof(DWORD)));
    for (std::size_t i = 0; i < n; ++i) {
      strings->pElems[i] = TaskMemString(property.Members[i].first);
      cookies->pElems[i] = static_cast<DWORD>(property.Members[i].second);
    }
    strings->cElems = cookies->cElems = static_cast<ULONG>(n);
    return S_OK;
  });
}

HRESULT TActiveXControl::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) {
  if (!value) return E_POINTER;
  com::VariantInit(value);
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    if (property.Members.empty()) return E_NOTIMPL;
    for (const auto& member : property.Members)
      if (static_cast<DWORD>(member.second) == cookie) {
        value->vt = com::VT_I4;
        value->lVal = member.second;
        return S_OK;
      }
    return E_INVALIDARG;
  });
}

// IObjectSafety: the control is safe for scripting through IDispatch and its dual interface,
// and for initialization from persisted data.

HRESULT TActiveXControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  void* entry = GetInterfaceEntry(iid);
  if (!entry && iid != IUnknown::Iid) return E_NOINTERFACE;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  *enabled = safety_;
  return S_OK;
}

HRESULT TActiveXControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if (!GetInterfaceEntry(iid) && iid != IUnknown::Iid) return E_NOINTERFACE;
  const DWORD known = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  if (mask & ~known) return E_FAIL;
  safety_ = (safety_ & ~mask) | (enabled & mask);
  return S_OK;
}

// IDataObject: the control offers no clipboard formats.

HRESULT TActiveXControl::GetData(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }
HRESULT TActiveXControl::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }
HRESULT TActiveXControl::QueryGetData(FORMATETC*) { return DV_E_FORMATETC; }
HRESULT TActiveXControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT TActiveXControl::EnumFormatEtc(DWORD, void** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TActiveXControl::DUnadvise(DWORD) { return OLE_E_NOCONNECTION; }
HRESULT TActiveXControl::EnumDAdvise(void** out) {
  if (out) *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// IConnectionPointContainer

namespace {
IConnectionPoint* MakeConnectionPoint(const ComPtr<TConnectionPoint>& point) {
  point->AddRef();
  return point.Get();
}
using TPointEnum =
    TSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, ComPtr<TConnectionPoint>, MakeConnectionPoint>;
}  // namespace

HRESULT TActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = TPointEnum::New({eventPoint_, propertyPoint_});
  return S_OK;
}

HRESULT TActiveXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (TConnectionPoint* p : {eventPoint_.Get(), propertyPoint_.Get()}) {
    if (p && p->Iid() == iid) {
      *out = p;
      p->AddRef();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// ---- the control factory ------------------------------------------------------------------

TActiveXControlFactory::TActiveXControlFactory(TComServer& server, TComClass controlClass,
                                               TWinControlClass winControlClass, const GUID& classID,
                                               int toolboxBitmapID, AnsiString, DWORD miscStatus,
                                               TThreadingModel threadingModel)
    : TAutoObjectFactory(server, controlClass, classID, ciMultiInstance, threadingModel),
      winControlClass_(std::move(winControlClass)),
      toolboxBitmapID_(toolboxBitmapID),
      miscStatus_(miscStatus | kStandardMiscStatus) {
  // The event interface: the coclass's default source interface.
  com::ITypeInfo* info = ClassInfo();
  com::TYPEATTR* attr = nullptr;
  if (info && com::SUCCEEDED(info->GetTypeAttr(&attr))) {
    for (com::UINT i = 0; i < attr->cImplTypes; ++i) {
      com::INT flags = 0;
      com::HREFTYPE ref = 0;
      ComPtr<com::ITypeInfo> impl;
      com::TYPEATTR* implAttr = nullptr;
      if (com::FAILED(info->GetImplTypeFlags(i, &flags)) ||
          (flags & (com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE)) !=
              (com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE))
        continue;
      if (com::SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) &&
          com::SUCCEEDED(info->GetRefTypeInfo(ref, impl.ReleaseAndGetAddressOf())) &&
          com::SUCCEEDED(impl->GetTypeAttr(&implAttr))) {
        eventIID_ = implAttr->guid;
        impl->ReleaseTypeAttr(implAttr);
      }
    }
    info->ReleaseTypeAttr(attr);
  }
  AddVerb(OLEIVERB_PRIMARY, "Properties");
  SetErrorIID(DispIntfEntry());
}

TActiveXControlFactory::~TActiveXControlFactory() = default;

void TActiveXControlFactory::UpdateRegistry(com::RegistryTree& tree, bool doRegister) {
  TAutoObjectFactory::UpdateRegistry(tree, doRegister);
  if (!doRegister) return;
  const AnsiString key = ClassKey();
  tree.SetValue(key + "\\MiscStatus", "", "0");
  tree.SetValue(key + "\\MiscStatus\\1", "", rtl::IntToStr(static_cast<int64_t>(miscStatus_)));
  tree.SetValue(key + "\\ToolboxBitmap32", "", ComServer().ServerFileName() + "," + rtl::IntToStr(toolboxBitmapID_));
  tree.SetValue(key + "\\Control", "", "");
  tree.SetValue(key + "\\Verb", "", "");
  for (const TVerb& v : verbs_)
    tree.SetValue(key + "\\Verb\\" + rtl::IntToStr(v.Id), "", v.Name + ",0,2");
}

void ReadStoredForm(classes::TComponent* form, rtl::HMODULE module) {
  vcl::RegisterStandardClasses();
  if (!classes::GetClass("TSpeedButton")) classes::RegisterClass(vcl::TSpeedButton::ClassInfo());
  const AnsiString name = rtl::UpperCase(form->ClassName());
  rtl::ResourceData data = rtl::LoadResource(module, "RCDATA", std::string_view(name.data(), name.size()));
  classes::ReadComponent(form, classes::ParseDfm(data.View()));
}

// ---- active forms -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomActiveForm)
KW_IMPLEMENT_CLASS(TActiveForm)

TCustomActiveForm::TCustomActiveForm(classes::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::TFormBorderStyle::bsNone);
}

void TCustomActiveForm::SetAxBorderStyle(TActiveFormBorderStyle s) {
  if (s == axBorderStyle_) return;
  axBorderStyle_ = s;
  Invalidate();
}

void TCustomActiveForm::CreateParams(vcl::TCreateParams& params) {
  vcl::TForm::CreateParams(params);
  params.Style = win::WS_CHILD | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS | (Visible() ? win::WS_VISIBLE : 0);
  if (axBorderStyle_ == afbSingle) params.Style |= win::WS_BORDER;
  params.ExStyle = 0;
  params.X = Left();
  params.Y = Top();
  params.WndParent = ParentWindow();
}

void TCustomActiveForm::Publish(classes::Published<TCustomActiveForm>& p) {
  p.Property("AxBorderStyle", &TCustomActiveForm::AxBorderStyle, &TCustomActiveForm::SetAxBorderStyle)
      .Default(afbNone);
}

void* TActiveFormControl::GetInterfaceEntry(REFIID iid) {
  if (Form()) {
    if (auto* f = dynamic_cast<TActiveFormFactory*>(Factory()))
      if (void* entry = f->FormInterface(Form(), iid)) return entry;
  }
  return TActiveXControl::GetInterfaceEntry(iid);
}

void TActiveFormControl::EventSinkChanged(IUnknown* sink) {
  if (Form()) Form()->EventSinkChanged(sink);
}

void TActiveFormControl::DefinePropertyPages(const TDefinePropertyPage& define) {
  if (Form()) Form()->DefinePropertyPages(define);
}

void TActiveFormControl::InitializeControl() {
  Form()->SetActiveFormControl(this);
  Form()->SetParentWindow(reflector_->Handle());
  Form()->Initialize();
}

TActiveFormFactory::TActiveFormFactory(TComServer& server, TComClass controlClass, TWinControlClass formClass,
                                       TFormInterface intf, const GUID& classID, int toolboxBitmapID,
                                       AnsiString licStr, DWORD miscStatus, TThreadingModel threadingModel)
    : TActiveXControlFactory(server, controlClass, std::move(formClass), classID, toolboxBitmapID, std::move(licStr),
                             miscStatus, threadingModel),
      intf_(std::move(intf)) {}

}  // namespace activex
