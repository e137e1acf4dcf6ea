// The ActiveX control framework: control objects, their factories, the font object, the
// connection points and active forms.
//
// The control object itself lives here: creation and destruction, the parking window that holds
// a control no container has activated, OLE object, in-place and view protocols, the control
// factory. The font object, the connection points, persistence, property browsing and active
// forms have files of their own (AxFont, AxConnections, AxPersist, AxPropBrowse, AxActiveForm).
#include "activex/AxCtrls.h"

#include <algorithm>
#include <cstring>

#include "activex/AxCtrlsParts.h"
#include "com/Bstr.h"
#include "rtl/SysUtils.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace activex {

using detail::Guard;
using detail::TSnapshotEnum;
using detail::TStatDataEnum;

namespace {

// HIMETRIC (0.01 mm) and pixels at 96 dots per inch.
LONG PixelsToHimetric(int pixels) {
  // Adding 48, half the divisor, rounds to the nearest unit: 100 pixels give 254048 / 96 = 2646.
  return static_cast<LONG>((pixels * 2540 + 48) / 96);
}
int HimetricToPixels(LONG himetric) {
  // Adding 1270 rounds in the same way, so 2646 comes back as 255286 / 2540 = 100 pixels.
  return static_cast<int>((himetric * 96 + 1270) / 2540);
}

// Posted to the parking window: lParam is a control object whose last reference went while it
// was firing an event, released now that the message that fired it has been handled.
constexpr win::UINT kDeferredRelease = win::WM_APP + 0x3A1;

win::LRESULT ParkingWindowProc(HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  if (msg == kDeferredRelease) {
    // This gives back the reference that the ending TEventScope left with the message, and
    // normally destroys the control object.
    reinterpret_cast<TActiveXControl*>(lParam)->ObjRelease();
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The hidden top-level window that holds every control's reflector while no container has
// activated it.
HWND ParkingWindow() {
  // The window is made once, on the first call. When it no longer exists the function returns null
  // from then on, and TEventScope then releases its object directly.
  static HWND parking = [] {
    win::WNDCLASS wc{};
    wc.lpfnWndProc = ParkingWindowProc;
    wc.lpszClassName = "KwOleParkingWindow";
    win::RegisterClass(wc);
    return win::CreateWindowEx(0, "KwOleParkingWindow", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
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

namespace {

// The sink the framework hands to EventSinkChanged: it forwards Invoke to the container's sink
// and always reports success, so a failing handler in the container never reaches the control.
class TEventDispatch : public TRefObject<IDispatch> {
 public:
  // When the sink has no IDispatch, sink_ stays empty: Invoke then does nothing and still reports
  // success.
  TEventDispatch(IUnknown* sink, const GUID& eventIID) : eventIID_(eventIID) {
    sink->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(sink_.ReleaseAndGetAddressOf()));
  }
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    // A request for the event interface is answered with the IDispatch pointer, since a dispatch
    // event interface is called through Invoke alone.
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
      // When the caller passes no exception record, a local one receives the details. Its strings
      // would then have no other owner, so they are freed right after the call.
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
  // The text is allocated with the COM task allocator because the enumerator's client frees it.
  // The extra element holds the terminator: "Properties" takes 11 characters.
  rtl::WideString w = rtl::AnsiToWide(v.Name);
  auto* text = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((w.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(w.begin(), w.end(), text);
  text[w.size()] = 0;
  return OLEVERB{v.Id, text, 0, OLEVERBATTRIB_ONCONTAINERMENU};
}
using TVerbEnum = TSnapshotEnum<IEnumOLEVERB, OLEVERB, TActiveXControlFactory::TVerb, MakeOleVerb>;

}  // namespace

// ---- the control object ----------------------------------------------------------------------

TActiveXControl::TActiveXControl() = default;

TActiveXControl::~TActiveXControl() {
  // Set first, so that a TEventScope opened by a handler during destruction does nothing.
  // Otherwise its AddRef and Release would bring the count back to zero and start a second
  // destruction.
  destroying_ = true;
  // A container may hold a font object longer than the control, so each one is cut loose while the
  // font it reads still exists.
  for (auto& [font, ole] : fonts_) ole->Unbind();
  // Detaching drops the hook that captured this object, and does so without a last
  // EventSinkChanged call.
  if (eventPoint_) eventPoint_->Detach();
  if (propertyPoint_) propertyPoint_->Detach();
  if (control_) {
    // A form's OnDestroy runs while the whole form still exists (its handlers are members of
    // the derived class), not from the base destructor.
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(control_)) {
      classes::TNotifyEvent onDestroy = form->OnDestroy();
      // The handler is taken off the form before it is called, so the form's own destructor does
      // not find it and run it again.
      form->SetOnDestroy({});
      if (onDestroy) onDestroy(form);
    }
    // The control is taken out of the reflector before it is deleted, so the reflector no longer
    // lists it as a child. An active form has no such Parent and skips this.
    if (control_->Parent() == reflector_.get()) control_->SetParent(nullptr);
    delete control_;
    control_ = nullptr;
  }
  // The reflector goes last because the wrapped control's window lies inside it.
  reflector_.reset();
}

// The result is null when the object was made by some other kind of factory. Initialize rejects
// that case, which is why the later callers use the result without a test.
TActiveXControlFactory* TActiveXControl::ControlFactory() const {
  return dynamic_cast<TActiveXControlFactory*>(Factory());
}

// The connection points and the parked reflector are built before the control, so both are in
// place when InitializeControl runs. The factory must be a TActiveXControlFactory, or the call
// raises before anything is created.
void TActiveXControl::Initialize() {
  TActiveXControlFactory* factory = ControlFactory();
  if (!factory) throw com::EOleError("A control object needs its control factory");
  eventPoint_ = ComPtr<TConnectionPoint>(new TConnectionPoint(this, factory->EventIID(), true, [this](IUnknown* sink) {
    if (!sink) {
      EventSinkChanged(nullptr);
      return;
    }
    // The container's sink reaches the hook inside a wrapper whose local reference ends with this
    // function. An override that keeps the sink must hold a reference of its own.
    ComPtr<IDispatch> wrapper(new TEventDispatch(sink, ControlFactory()->EventIID()));
    EventSinkChanged(wrapper.Get());
  }));
  // This point accepts several sinks at once and has no hook, as PropChanged asks for the sinks
  // each time it needs them.
  propertyPoint_ = ComPtr<TConnectionPoint>(new TConnectionPoint(this, IPropertyNotifySink::Iid, false, nullptr));
  reflector_ = std::make_unique<TReflectorWindow>();
  reflector_->SetParentWindow(ParkingWindow());
  control_ = factory->CreateWinControl();
  reflector_->SetBounds(0, 0, control_->Width(), control_->Height());
  // An active form is left without a Parent here; its InitializeControl gives it the reflector's
  // window handle instead.
  if (!dynamic_cast<TCustomActiveForm*>(control_)) control_->SetParent(reflector_.get());
  extent_ = {PixelsToHimetric(control_->Width()), PixelsToHimetric(control_->Height())};
  InitializeControl();
  // The clean state is recorded after InitializeControl, so property values set by that hook do
  // not make a new object look modified.
  MarkClean();
}

// An object with a count of zero has not been handed out yet. Taking and dropping a reference on
// it would destroy it, so the scope stays empty in that case.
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
    // Returning without a release hands the scope's reference to the posted message, and
    // ParkingWindowProc gives it up later. If there is no window or the post fails, the release
    // below happens at once.
    if (parking && win::PostMessage(parking, kDeferredRelease, 0, reinterpret_cast<win::LPARAM>(control_))) return;
  }
  control_->ObjRelease();
}

void TActiveXControl::EventSinkChanged(IUnknown*) {}
void TActiveXControl::DefinePropertyPages(const TDefinePropertyPage&) {}

// The sinks are held while they are told: one may disconnect itself, or another, meanwhile.
void TActiveXControl::PropChanged(DISPID id) {
  // The point does not exist before Initialize has run.
  if (!propertyPoint_) return;
  // A sink may release the control from inside OnChanged; the scope keeps the object alive until
  // the loop is over.
  TEventScope alive(this);
  std::vector<ComPtr<IPropertyNotifySink>> sinks;
  for (IUnknown* sink : propertyPoint_->Sinks())
    if (auto s = ComPtr<IUnknown>(sink).As<IPropertyNotifySink>()) sinks.push_back(s);
  for (auto& s : sinks) s->OnChanged(id);
}

void TActiveXControl::ViewChanged() {
  // The local copy holds the sink while it is called, even if it replaces or removes itself
  // through SetAdvise. The index -1 stands for the whole view.
  if (ComPtr<IAdviseSink> sink = viewAdviseSink_) sink->OnViewChange(DVASPECT_CONTENT, -1);
}

// IOleObject

HRESULT TActiveXControl::SetClientSite(IOleClientSite* site) {
  // The site stays referenced until another one, or null, is set. A site without IOleInPlaceSite
  // leaves inPlaceSite_ null, and InPlaceActivate then relies on the parent window passed to it.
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

HRESULT TActiveXControl::SetHostNames(LPOLESTR, LPOLESTR) {
  return S_OK;
}

// Deactivation comes first, then the save, and OnClose last, so the container can still store the
// object before it learns of the close. IsDirty answers S_OK for a changed object. Other save
// options close without saving.
HRESULT TActiveXControl::Close(DWORD saveOption) {
  if (inPlaceActive_) InPlaceDeactivate();
  if (saveOption == OLECLOSE_SAVEIFDIRTY && IsDirty() == S_OK && clientSite_) clientSite_->SaveObject();
  if (ComPtr<IAdviseSink> sink = oleAdviseSink_) sink->OnClose();
  return S_OK;
}

HRESULT TActiveXControl::SetMoniker(DWORD, IMoniker*) {
  return E_NOTIMPL;
}
HRESULT TActiveXControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::InitFromData(void*, BOOL, DWORD) {
  return E_NOTIMPL;
}
HRESULT TActiveXControl::GetClipboardData(DWORD, void** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

// Activation has two levels with a flag each. The first moves the reflector from the parking
// window into the site's window; the second tells the site and takes the focus. A control already
// in place can therefore still become UI active, and repeating a level does nothing.
void TActiveXControl::InPlaceActivate(bool uiActivate, HWND parent, const RECT* posRect) {
  if (!inPlaceActive_) {
    // The caller's parent window serves only as a fallback: a window reported by the in-place site
    // replaces it.
    HWND site = parent;
    RECT pos = posRect ? *posRect : RECT{0, 0, control_->Width(), control_->Height()};
    if (inPlaceSite_) {
      // The refusal is raised before any flag or window has changed, so the control stays parked
      // as it was.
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
      // GetWindowContext has written the site's rectangle into pos, so the caller's rectangle is
      // put back here and takes precedence.
      if (posRect) pos = *posRect;
    }
    if (!site) throw com::EOleSysError("No window to activate the control in", E_INVALIDARG);
    // The flag is set before the windows move, so a nested activation during the move skips this
    // block and GetWindow already answers with the reflector.
    inPlaceActive_ = true;
    reflector_->SetParentWindow(site);
    // The reflector takes the position and the control fills it from its origin. For a rectangle
    // 10, 20, 110, 70 the reflector goes to 10, 20 and both become 100 by 50.
    reflector_->SetBounds(pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top);
    control_->SetBounds(0, 0, pos.right - pos.left, pos.bottom - pos.top);
    // A form is tied to the reflector by window handle, not through Parent, so the handle is
    // passed again after the reflector has moved to another window.
    if (dynamic_cast<TCustomActiveForm*>(control_)) {
      control_->SetParentWindow(reflector_->Handle());
      control_->Show();
    }
    control_->HandleNeeded();
    // SW_SHOWNA shows the window without activating it, because plain in-place activation must not
    // take the focus.
    win::ShowWindow(reflector_->Handle(), win::SW_SHOWNA);
  }
  if (uiActivate && !uiActive_) {
    uiActive_ = true;
    if (inPlaceSite_) inPlaceSite_->OnUIActivate();
    if (control_->CanFocus()) control_->SetFocus();
  }
}

HRESULT TActiveXControl::DoVerb(LONG verb, win::MSG*, IOleClientSite* site, LONG, HWND parent, const RECT* posRect) {
  // InPlaceActivate reports refusal by raising, and an exception must not leave a COM method, so
  // the verbs run inside Guard.
  return Guard([&]() -> HRESULT {
    // A site given with the verb replaces the stored one before the verb runs, so activation
    // already talks to the new site.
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
        // Hiding leaves the activation flags alone: the control stays in place, only without a
        // visible window. HandleAllocated avoids creating a window just to hide it.
        if (reflector_->HandleAllocated()) win::ShowWindow(reflector_->Handle(), win::SW_HIDE);
        return S_OK;
      // The primary verb opens the property pages, in line with the "Properties" verb that the
      // factory adds under the same number.
      case OLEIVERB_PRIMARY:
      case OLEIVERB_PROPERTIES:
        ShowPropertyPages();
        return S_OK;
      default:
        // An unhandled standard verb, such as OLEIVERB_OPEN with its negative number, is not
        // implemented. An unknown positive number gets the answer for an invalid verb.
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

HRESULT TActiveXControl::Update() {
  return S_OK;
}
HRESULT TActiveXControl::IsUpToDate() {
  return S_OK;
}

HRESULT TActiveXControl::GetUserClassID(GUID* clsid) {
  return GetClassID(clsid);
}

// The factory's description is copied into task memory with a terminator, and the caller frees it.
HRESULT TActiveXControl::GetUserType(DWORD, LPOLESTR* userType) {
  if (!userType) return E_POINTER;
  rtl::WideString w = rtl::AnsiToWide(Factory()->Description());
  *userType = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((w.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(w.begin(), w.end(), *userType);
  (*userType)[w.size()] = 0;
  return S_OK;
}

// The requested size is kept as given, while the control is sized in whole pixels. A width of 2640
// becomes 100 pixels, for which GetExtent then reports 2646.
HRESULT TActiveXControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  return Guard([&] {
    extent_ = *size;
    control_->SetBounds(control_->Left(), control_->Top(), HimetricToPixels(size->cx), HimetricToPixels(size->cy));
  });
}

// The answer is computed from the control's present size, so it also follows a resize that did not
// come through SetExtent.
HRESULT TActiveXControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return E_FAIL;
  *size = {PixelsToHimetric(control_->Width()), PixelsToHimetric(control_->Height())};
  return S_OK;
}

// There is room for one sink, and its connection number is always 1. A further Advise takes the
// place of the earlier sink.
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
  // The list holds at most one entry, under the same number 1 that Advise returned, so a client
  // can pass it on to Unadvise.
  if (oleAdviseSink_) entries.emplace_back(1, ComPtr<IUnknown>(static_cast<IUnknown*>(oleAdviseSink_.Get())));
  *out = TStatDataEnum::New(std::move(entries));
  return S_OK;
}

HRESULT TActiveXControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = ControlFactory()->MiscStatus();
  return S_OK;
}

HRESULT TActiveXControl::SetColorScheme(void*) {
  return E_NOTIMPL;
}

// IOleControl

HRESULT TActiveXControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

// The key goes straight to the wrapped control's window procedure as WM_SYSCHAR, whichever message
// the container passed. That is the form in which a window receives an Alt key combination.
HRESULT TActiveXControl::OnMnemonic(win::MSG* msg) {
  if (!msg) return E_POINTER;
  return Guard([&] {
    vcl::TMessage m{win::WM_SYSCHAR, msg->wParam, msg->lParam, 0};
    control_->WndProc(m);
  });
}

// The control repaints for whichever ambient property changed, since the identifier is not looked
// at. Before Initialize there is no control to repaint.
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
  // While the control is parked the call fails, so a container does not get a window that lies
  // under the hidden parking window.
  if (!inPlaceActive_) return E_FAIL;
  *hwnd = reflector_->Handle();
  return S_OK;
}

HRESULT TActiveXControl::ContextSensitiveHelp(BOOL) {
  return S_OK;
}

// This undoes InPlaceActivate in reverse, UI state first. The flag is cleared before the windows
// move, so a site that calls back in finds the control inactive and gets S_OK.
HRESULT TActiveXControl::InPlaceDeactivate() {
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  inPlaceActive_ = false;
  return Guard([&] {
    if (reflector_->HandleAllocated()) win::ShowWindow(reflector_->Handle(), win::SW_HIDE);
    // Moving the reflector back to the parking window keeps the control's window from being
    // destroyed along with the container's.
    reflector_->SetParentWindow(ParkingWindow());
    if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
  });
}

HRESULT TActiveXControl::UIDeactivate() {
  if (!uiActive_) return S_OK;
  // Clearing the flag before the site is told stops a nested call from notifying it twice.
  uiActive_ = false;
  if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(0);
  return S_OK;
}

// The rectangle is in the coordinates of the site's window, so only the reflector takes its
// position. A size of 100 by 50 pixels also sets the extent to 2646 by 1323.
HRESULT TActiveXControl::SetObjectRects(const RECT* posRect, const RECT*) {
  if (!posRect) return E_POINTER;
  return Guard([&] {
    const int w = posRect->right - posRect->left, h = posRect->bottom - posRect->top;
    reflector_->SetBounds(posRect->left, posRect->top, w, h);
    control_->SetBounds(0, 0, w, h);
    extent_ = {PixelsToHimetric(w), PixelsToHimetric(h)};
  });
}

HRESULT TActiveXControl::ReactivateAndUndo() {
  return E_NOTIMPL;
}

HRESULT TActiveXControl::TranslateAccelerator(win::MSG* msg) {
  if (!msg) return E_POINTER;
  // Keys the control wants (arrows, tab within a form) are its own; everything else goes back
  // to the container's site.
  if (auto site = clientSite_ ? clientSite_.As<IOleControlSite>() : ComPtr<IOleControlSite>())
    return site->TranslateAccelerator(msg, 0);
  // S_FALSE says the key was not translated, so the caller goes on handling the message itself.
  return S_FALSE;
}

HRESULT TActiveXControl::OnFrameWindowActivate(BOOL) {
  return S_OK;
}
HRESULT TActiveXControl::OnDocWindowActivate(BOOL) {
  return S_OK;
}
HRESULT TActiveXControl::ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) {
  return S_OK;
}
HRESULT TActiveXControl::EnableModeless(BOOL) {
  return S_OK;
}

// IViewObject, IViewObject2

HRESULT TActiveXControl::Draw(DWORD aspect, LONG, void*, void*, HDC, HDC drawDC, const RECT* bounds, const RECT*,
                              BOOL(KW_STDCALL*)(uintptr_t), uintptr_t) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!drawDC || !bounds) return E_INVALIDARG;
  // Only the left and top of the bounds are passed on; they say where the drawing starts.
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

HRESULT TActiveXControl::Unfreeze(DWORD) {
  return E_NOTIMPL;
}

// One view sink is held at a time, and a null sink removes it whatever aspects are given.
// ViewChanged reports content changes alone, so a sink that asks only for other aspects is
// refused.
HRESULT TActiveXControl::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) {
  if (sink && !(aspects & DVASPECT_CONTENT)) return OLE_E_ADVISENOTSUPPORTED;
  viewAdviseSink_ = ComPtr<IAdviseSink>(sink);
  return S_OK;
}

// Each output is optional, as a container may want just one of them. A sink handed out carries a
// reference that the caller must release.
HRESULT TActiveXControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = DVASPECT_CONTENT;
  if (flags) *flags = 0;
  if (sink) {
    *sink = viewAdviseSink_.Get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

HRESULT TActiveXControl::GetExtent(DWORD aspect, LONG, void*, SIZEL* size) {
  return GetExtent(aspect, size);
}

// IQuickActivate

HRESULT TActiveXControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  // One call stands in for the separate site, advise and connection calls. Each sink is optional,
  // and a null one leaves the present connection as it is.
  if (!container || !control) return E_POINTER;
  return Guard([&] {
    SetClientSite(container->pClientSite);
    if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    control->cbSize = sizeof(QACONTROL);
    control->dwMiscStatus = ControlFactory()->MiscStatus();
    control->dwViewStatus = 0;
    // Both cookies start at 0, a value the connection points do not give to a connected sink. If
    // an Advise below is refused, the 0 that remains shows the container that no connection was
    // made.
    control->dwEventCookie = 0;
    control->dwPropNotifyCookie = 0;
    control->dwPointerActivationPolicy = 0;
    if (container->pUnkEventSink) eventPoint_->Advise(container->pUnkEventSink, &control->dwEventCookie);
    if (container->pPropertyNotifySink)
      propertyPoint_->Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  });
}

HRESULT TActiveXControl::SetContentExtent(SIZEL* size) {
  return SetExtent(DVASPECT_CONTENT, size);
}
HRESULT TActiveXControl::GetContentExtent(SIZEL* size) {
  return GetExtent(DVASPECT_CONTENT, size);
}

// IObjectSafety: the control is safe for scripting through IDispatch and its dual interface,
// and for initialization from persisted data.

HRESULT TActiveXControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  void* entry = GetInterfaceEntry(iid);
  // IUnknown is accepted by name as well, so the check does not depend on GetInterfaceEntry having
  // an entry for it.
  if (!entry && iid != IUnknown::Iid) return E_NOINTERFACE;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  *enabled = safety_;
  return S_OK;
}

// The options are stored once for the whole object. The identifier only decides whether the call
// is accepted, and a change made through one interface shows through the others.
HRESULT TActiveXControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if (!GetInterfaceEntry(iid) && iid != IUnknown::Iid) return E_NOINTERFACE;
  const DWORD known = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  if (mask & ~known) return E_FAIL;
  // Only the bits in the mask change. With 1 stored, mask 2 and enabled 3, the stored bit 1 stays,
  // bit 2 is added, and the result is 3.
  safety_ = (safety_ & ~mask) | (enabled & mask);
  return S_OK;
}

// IDataObject: the control offers no clipboard formats.

HRESULT TActiveXControl::GetData(FORMATETC*, STGMEDIUM*) {
  return DV_E_FORMATETC;
}
HRESULT TActiveXControl::GetDataHere(FORMATETC*, STGMEDIUM*) {
  return DV_E_FORMATETC;
}
HRESULT TActiveXControl::QueryGetData(FORMATETC*) {
  return DV_E_FORMATETC;
}
HRESULT TActiveXControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  // COM expects the target device pointer to be null even when the call is not implemented.
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
  return E_NOTIMPL;
}
HRESULT TActiveXControl::EnumFormatEtc(DWORD, void** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT TActiveXControl::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT TActiveXControl::DUnadvise(DWORD) {
  return OLE_E_NOCONNECTION;
}
HRESULT TActiveXControl::EnumDAdvise(void** out) {
  if (out) *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// IConnectionPointContainer

namespace {
// The enumerator's client releases each point it receives, so a reference is added for it here.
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
  // Either pointer is null before Initialize, which the test in the loop allows for. A match is
  // handed out with a reference for the caller.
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
  // Without type information the loop is skipped, and the event interface keeps its initial
  // GUID_NULL.
  if (info && com::SUCCEEDED(info->GetTypeAttr(&attr))) {
    for (com::UINT i = 0; i < attr->cImplTypes; ++i) {
      com::INT flags = 0;
      com::HREFTYPE ref = 0;
      ComPtr<com::ITypeInfo> impl;
      com::TYPEATTR* implAttr = nullptr;
      // Both flags must be set together. The coclass's default incoming interface has only the
      // default flag, 1 out of the required 3, and is passed over.
      if (com::FAILED(info->GetImplTypeFlags(i, &flags)) ||
          (flags & (com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE)) !=
              (com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE))
        continue;
      if (com::SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) &&
          com::SUCCEEDED(info->GetRefTypeInfo(ref, impl.ReleaseAndGetAddressOf())) &&
          com::SUCCEEDED(impl->GetTypeAttr(&implAttr))) {
        // The identifier is copied before the attributes are released, because they belong to the
        // type information that handed them out and must go back to that same object.
        eventIID_ = implAttr->guid;
        impl->ReleaseTypeAttr(implAttr);
      }
    }
    info->ReleaseTypeAttr(attr);
  }
  // The verb is added here so that every control lists it in EnumVerbs and in the registry, where
  // it appears under number 0.
  AddVerb(OLEIVERB_PRIMARY, "Properties");
  SetErrorIID(DispIntfEntry());
}

TActiveXControlFactory::~TActiveXControlFactory() = default;

// The base class writes its keys first. When unregistering, its work is all that is done, as the
// entries below are written only on registration.
void TActiveXControlFactory::UpdateRegistry(com::RegistryTree& tree, bool doRegister) {
  TAutoObjectFactory::UpdateRegistry(tree, doRegister);
  if (!doRegister) return;
  const AnsiString key = ClassKey();
  tree.SetValue(key + "\\MiscStatus", "", "0");
  // The subkey 1 is the number of the content aspect. With no extra bits from the caller the value
  // is 0x20191, written in decimal as 131473.
  tree.SetValue(key + "\\MiscStatus\\1", "", rtl::IntToStr(static_cast<int64_t>(miscStatus_)));
  tree.SetValue(key + "\\ToolboxBitmap32", "", ComServer().ServerFileName() + "," + rtl::IntToStr(toolboxBitmapID_));
  tree.SetValue(key + "\\Control", "", "");
  tree.SetValue(key + "\\Verb", "", "");
  // After the name come the menu flags 0 and the attribute 2, which is
  // OLEVERBATTRIB_ONCONTAINERMENU. They must agree with what MakeOleVerb returns, since a
  // container may read the verbs from either place.
  for (const TVerb& v : verbs_) tree.SetValue(key + "\\Verb\\" + rtl::IntToStr(v.Id), "", v.Name + ",0,2");
}

}  // namespace activex
