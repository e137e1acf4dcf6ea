// The ActiveX control framework: a class-library control offered to any control container.
//
// TActiveXControl is the COM object of one control: an automation object (its dual interface
// from the type library) that wraps one windowed control of the class library and answers the
// standard control interfaces — embedding, in-place activation in the container's window,
// drawing into a device context, persistence of the control's published properties in the
// component stream format (stream, storage and property bag), quick activation, property pages
// and browsing, safety options, data transfer and the connection points for events (one sink at
// a time) and property notifications. TActiveXControlFactory makes such objects and writes the
// control's registry keys. TActiveForm/TActiveFormControl/TActiveFormFactory do the same with a
// whole form as the control, the form implementing the dual interface.
//
// The wrapped control is created parked: inside a reflector window (which hands the control's
// notifications back to it, as a class-library parent does) that belongs to a hidden parking
// window until the container activates the control in place, when the reflector moves into the
// site's window.
//
// A class customises three hooks, called by the framework: EventSinkChanged (the container's
// event sink changed; the sink passed forwards Invoke and always reports success),
// DefinePropertyPages (the property pages ISpecifyPropertyPages lists) and InitializeControl
// (the wrapped control has just been created).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "activex/AutoObj.h"
#include "activex/OleCtl.h"
#include "com/RefObject.h"
#include "vcl/Forms.h"

namespace activex {

class TActiveXControlFactory;
class TConnectionPoint;

// A reference-counted helper object answering the interfaces Is (the first one's IUnknown is
// its identity); it deletes itself with its last reference.
template <class... Is>
class TRefObject : public com::RefObject<Is...> {
 public:
  using com::RefObject<Is...>::RefObject;
};

// The standard font object. A font made by a control's accessor is bound to the control's
// font: reading it reads that font, changing it changes that font; an unbound one (made by
// CreateOleFont, Clone, or left behind by a control that died) keeps a font of its own.
// Answers IUnknown, IFont, IFontDisp and IDispatch (DISPIDs of the standard).
class TOleFont;
// A new unbound font object with the attributes of `font` (the default font when null).
com::ComPtr<com::IFontDisp> CreateOleFont(const vcl::TFont* font = nullptr);
// Copies a font object's name, size, style and charset into `font`; the font object may be any
// implementation of IFont or, failing that, of IFontDisp through IDispatch. Raises EOleSysError
// when the object answers neither.
void SetOleFont(vcl::TFont* font, IUnknown* oleFont);

// The connection point container's points: the event point (one sink at a time; a second
// Advise is refused with CONNECT_E_CANNOTCONNECT) and the property-notification point.
class TConnectionPoint : public TRefObject<IConnectionPoint> {
 public:
  using TSinkChanged = std::function<void(IUnknown* sink)>;
  TConnectionPoint(IConnectionPointContainer* container, const GUID& iid, bool singleSink, TSinkChanged onChange);
  HRESULT KW_STDCALL GetConnectionInterface(GUID* iid) override;
  HRESULT KW_STDCALL GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT KW_STDCALL Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT KW_STDCALL Unadvise(DWORD cookie) override;
  HRESULT KW_STDCALL EnumConnections(IEnumConnections** out) override;

  const GUID& Iid() const { return iid_; }
  // The sinks connected now (queried for the point's interface).
  std::vector<IUnknown*> Sinks() const;
  // Drops every sink (the control is going away); the container pointer is no longer used.
  void Detach();

 private:
  IConnectionPointContainer* container_;
  GUID iid_;
  bool single_;
  TSinkChanged onChange_;
  DWORD nextCookie_ = 1;
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
};

// A property-page definition callback: DefinePropertyPages calls it once per page.
using TDefinePropertyPage = std::function<void(const GUID& page)>;

class TActiveXControl
    : public Implements<TAutoObject, IOleObject, IOleControl, IOleInPlaceObject, IOleInPlaceActiveObject, IViewObject2,
                        IPersistStreamInit, IPersistStorage, IPersistPropertyBag, IQuickActivate, ISpecifyPropertyPages,
                        IPerPropertyBrowsing, IObjectSafety, IDataObject, IConnectionPointContainer> {
 public:
  TActiveXControl();
  // Restores the control's routing and frees it (and the reflector), drops the sinks.
  ~TActiveXControl() override;

  // Creates the wrapped control through the factory, parks it and calls InitializeControl.
  void Initialize() override;

  // The wrapped control.
  vcl::TWinControl* Control() const { return control_; }
  TActiveXControlFactory* ControlFactory() const;
  // The font object bound to `font` (one per font, kept while the control lives).
  com::ComPtr<com::IFontDisp> FontAdapter(vcl::TFont* font);
  // The container's site, or null.
  IOleClientSite* ClientSite() const { return clientSite_.Get(); }
  bool InPlaceActive() const { return inPlaceActive_; }
  // Tells the property-notification sinks that a property changed.
  void PropChanged(DISPID id);

  // Held while the control fires an event to the container and for the rest of the handler that
  // fires it: a container may unadvise, deactivate, close and release the control from inside
  // its event handler, and the object (with the wrapped control whose code is still running)
  // must outlive that. When the scope ends holding the last reference, the object is released
  // from the message loop instead of at once. Does nothing for an object not handed out yet or
  // being destroyed.
  class TEventScope {
   public:
    explicit TEventScope(TActiveXControl* control);
    ~TEventScope();
    TEventScope(const TEventScope&) = delete;
    TEventScope& operator=(const TEventScope&) = delete;

   private:
    TActiveXControl* control_;
  };

  // IOleObject
  HRESULT KW_STDCALL SetClientSite(IOleClientSite* site) override;
  HRESULT KW_STDCALL GetClientSite(IOleClientSite** site) override;
  HRESULT KW_STDCALL SetHostNames(LPOLESTR app, LPOLESTR obj) override;
  HRESULT KW_STDCALL Close(DWORD saveOption) override;
  HRESULT KW_STDCALL SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT KW_STDCALL GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT KW_STDCALL InitFromData(void* data, BOOL creation, DWORD reserved) override;
  HRESULT KW_STDCALL GetClipboardData(DWORD reserved, void** data) override;
  HRESULT KW_STDCALL DoVerb(LONG verb, win::MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                            const RECT* posRect) override;
  HRESULT KW_STDCALL EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT KW_STDCALL Update() override;
  HRESULT KW_STDCALL IsUpToDate() override;
  HRESULT KW_STDCALL GetUserClassID(GUID* clsid) override;
  HRESULT KW_STDCALL GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT KW_STDCALL SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT KW_STDCALL GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT KW_STDCALL Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT KW_STDCALL Unadvise(DWORD connection) override;
  HRESULT KW_STDCALL EnumAdvise(IEnumSTATDATA** enumAdvise) override;
  HRESULT KW_STDCALL GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT KW_STDCALL SetColorScheme(void* palette) override;
  // IOleControl
  HRESULT KW_STDCALL GetControlInfo(CONTROLINFO* info) override;
  HRESULT KW_STDCALL OnMnemonic(win::MSG* msg) override;
  HRESULT KW_STDCALL OnAmbientPropertyChange(DISPID id) override;
  HRESULT KW_STDCALL FreezeEvents(BOOL freeze) override;
  // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
  HRESULT KW_STDCALL GetWindow(HWND* hwnd) override;
  HRESULT KW_STDCALL ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT KW_STDCALL InPlaceDeactivate() override;
  HRESULT KW_STDCALL UIDeactivate() override;
  HRESULT KW_STDCALL SetObjectRects(const RECT* posRect, const RECT* clipRect) override;
  HRESULT KW_STDCALL ReactivateAndUndo() override;
  HRESULT KW_STDCALL TranslateAccelerator(win::MSG* msg) override;
  HRESULT KW_STDCALL OnFrameWindowActivate(BOOL activate) override;
  HRESULT KW_STDCALL OnDocWindowActivate(BOOL activate) override;
  HRESULT KW_STDCALL ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT KW_STDCALL EnableModeless(BOOL enable) override;
  // IViewObject, IViewObject2
  HRESULT KW_STDCALL Draw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC targetDC, HDC drawDC,
                          const RECT* bounds, const RECT* wBounds, BOOL(KW_STDCALL* cont)(uintptr_t),
                          uintptr_t contArg) override;
  HRESULT KW_STDCALL GetColorSet(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC dc,
                                 void** colorSet) override;
  HRESULT KW_STDCALL Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  HRESULT KW_STDCALL Unfreeze(DWORD freeze) override;
  HRESULT KW_STDCALL SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT KW_STDCALL GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT KW_STDCALL GetExtent(DWORD aspect, LONG index, void* targetDevice, SIZEL* size) override;
  // IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag
  HRESULT KW_STDCALL GetClassID(GUID* clsid) override;
  HRESULT KW_STDCALL IsDirty() override;
  HRESULT KW_STDCALL Load(IStream* stream) override;
  HRESULT KW_STDCALL Save(IStream* stream, BOOL clearDirty) override;
  HRESULT KW_STDCALL GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT KW_STDCALL InitNew() override;
  HRESULT KW_STDCALL InitNew(IStorage* storage) override;
  HRESULT KW_STDCALL Load(IStorage* storage) override;
  HRESULT KW_STDCALL Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT KW_STDCALL SaveCompleted(IStorage* storage) override;
  HRESULT KW_STDCALL HandsOffStorage() override;
  HRESULT KW_STDCALL Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT KW_STDCALL Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  // IQuickActivate
  HRESULT KW_STDCALL QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT KW_STDCALL SetContentExtent(SIZEL* size) override;
  HRESULT KW_STDCALL GetContentExtent(SIZEL* size) override;
  // ISpecifyPropertyPages
  HRESULT KW_STDCALL GetPages(CAUUID* pages) override;
  // IPerPropertyBrowsing
  HRESULT KW_STDCALL GetDisplayString(DISPID id, BSTR* text) override;
  HRESULT KW_STDCALL MapPropertyToPage(DISPID id, GUID* page) override;
  HRESULT KW_STDCALL GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) override;
  HRESULT KW_STDCALL GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) override;
  // IObjectSafety
  HRESULT KW_STDCALL GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT KW_STDCALL SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;
  // IDataObject
  HRESULT KW_STDCALL GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT KW_STDCALL GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT KW_STDCALL QueryGetData(FORMATETC* format) override;
  HRESULT KW_STDCALL GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT KW_STDCALL SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT KW_STDCALL EnumFormatEtc(DWORD direction, void** out) override;
  HRESULT KW_STDCALL DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT KW_STDCALL DUnadvise(DWORD connection) override;
  HRESULT KW_STDCALL EnumDAdvise(void** out) override;
  // IConnectionPointContainer
  HRESULT KW_STDCALL EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT KW_STDCALL FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

  // The control's state in the component stream format (what the persistence interfaces write).
  rtl::AnsiString SaveState() const;
  // Reads a state written by SaveState into the control, whole or not at all. Raises
  // EParserError / EReadError (whose message names the property) and leaves the control as it
  // was.
  void LoadState(const rtl::AnsiString& state);

 protected:
  // The hooks (in this slot order): the event sink changed (null: disconnected); define the
  // property pages; the wrapped control has just been created.
  virtual void EventSinkChanged(IUnknown* sink);
  virtual void DefinePropertyPages(const TDefinePropertyPage& define);
  virtual void InitializeControl() {}
  // The component whose published properties persist (the control by default).
  virtual classes::TComponent* PersistedComponent() const { return control_; }

 private:
  void InPlaceActivate(bool uiActivate, HWND parent, const RECT* posRect);
  void ShowPropertyPages();
  void ViewChanged();
  vcl::TWinControl* control_ = nullptr;
  std::unique_ptr<vcl::TWinControl> reflector_;
  ComPtr<IOleClientSite> clientSite_;
  ComPtr<IOleInPlaceSite> inPlaceSite_;
  ComPtr<IAdviseSink> oleAdviseSink_, viewAdviseSink_;
  ComPtr<TConnectionPoint> eventPoint_, propertyPoint_;
  std::vector<std::pair<vcl::TFont*, ComPtr<TOleFont>>> fonts_;
  SIZEL extent_{0, 0};  // HIMETRIC
  // The stored properties of the control itself (its children left out), as text.
  rtl::AnsiString StoredProperties() const;
  // What is stored now is what the container has: IsDirty compares with it.
  void MarkClean();
  // A load failed with the exception being handled: the thread's error information from it
  // (naming the interface), and its failure code (E_FAIL for a state that cannot be read).
  HRESULT LoadFailed(REFIID iid);
  rtl::AnsiString cleanState_;
  bool destroying_ = false;
  bool inPlaceActive_ = false, uiActive_ = false, eventsFrozen_ = false;
  DWORD safety_ = 0;
  friend class TActiveFormControl;
};

// Makes the wrapped control of a new control object: unowned, its lifetime the object's.
using TWinControlClass = std::function<vcl::TWinControl*()>;
template <class C>
TWinControlClass WinControlClass() {
  return [] { return new C(nullptr); };
}

// The factory of an ActiveX control class: an automation factory that also makes the wrapped
// control, knows the event interface (the coclass's default source), the verbs and the OLE
// status, and writes the control's keys: Control, MiscStatus "0" with MiscStatus\1 the status
// (the given bits plus the fixed 0x20191), ToolboxBitmap32 "path,id", Verb with Verb\0
// "Properties,0,2", besides those of TTypedComObjectFactory (Version, TypeLib …).
class TActiveXControlFactory : public TAutoObjectFactory {
 public:
  static constexpr DWORD kStandardMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                               OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  TActiveXControlFactory(TComServer& server, TComClass controlClass, TWinControlClass winControlClass,
                         const GUID& classID, int toolboxBitmapID, rtl::AnsiString licStr, DWORD miscStatus,
                         TThreadingModel threadingModel = tmSingle);
  ~TActiveXControlFactory() override;

  void UpdateRegistry(com::RegistryTree& tree, bool doRegister) override;
  // A new wrapped control.
  virtual vcl::TWinControl* CreateWinControl() const { return winControlClass_(); }

  const GUID& EventIID() const { return eventIID_; }
  DWORD MiscStatus() const { return miscStatus_; }
  int ToolboxBitmapID() const { return toolboxBitmapID_; }
  struct TVerb {
    LONG Id;
    rtl::AnsiString Name;
  };
  const std::vector<TVerb>& Verbs() const { return verbs_; }
  void AddVerb(LONG id, rtl::AnsiString name) { verbs_.push_back({id, std::move(name)}); }

 private:
  TWinControlClass winControlClass_;
  GUID eventIID_ = com::GUID_NULL;
  int toolboxBitmapID_;
  DWORD miscStatus_;
  std::vector<TVerb> verbs_;
};

// Reads a form's stored form, the module's resource RCDATA named after the form's class (in
// capitals, "TRELOJX"), into the form: properties, child controls (by registered class name,
// the standard controls and TSpeedButton registered first), fields and handlers. Raises
// EResNotFound without the resource, EParserError / EReadError for a bad one.
void ReadStoredForm(classes::TComponent* form, rtl::HMODULE module);

// ---- active forms ------------------------------------------------------------------------

class TActiveFormControl;

enum TActiveFormBorderStyle : uint8_t { afbNone, afbSingle, afbSunken, afbRaised };
KW_ENUM_TYPE(TActiveFormBorderStyle, "afbNone", "afbSingle", "afbSunken", "afbRaised")

// A form that is an ActiveX control. The form class implements the dual interface (with
// AxFormImplements); its IUnknown and IDispatch are those of the control object.
class TCustomActiveForm : public vcl::TForm {
  KW_CLASS(TCustomActiveForm, vcl::TForm)
  explicit TCustomActiveForm(classes::TComponent* owner);

  // The control object that offers the form (set before Initialize runs).
  TActiveFormControl* ActiveFormControl() const { return control_; }
  void SetActiveFormControl(TActiveFormControl* c) { control_ = c; }

  // The form's border inside the container.
  TActiveFormBorderStyle AxBorderStyle() const { return axBorderStyle_; }
  void SetAxBorderStyle(TActiveFormBorderStyle s);

  // The hooks, in slot order: property pages, the event sink, initialization (after the
  // stored form has been read).
  virtual void DefinePropertyPages(const TDefinePropertyPage&) {}
  virtual void EventSinkChanged(IUnknown*) {}
  virtual void Initialize() {}

  static void Publish(classes::Published<TCustomActiveForm>& p);

 protected:
  // A child window of the reflector instead of a top-level one.
  void CreateParams(vcl::TCreateParams& params) override;

 private:
  TActiveFormControl* control_ = nullptr;
  TActiveFormBorderStyle axBorderStyle_ = afbNone;
};
class TActiveForm : public TCustomActiveForm {
  KW_CLASS(TActiveForm, TCustomActiveForm)
  using TCustomActiveForm::TCustomActiveForm;
};

// The control object of an active form: the form is its wrapped control, and the dual
// interface is the form's. The sink and property-page hooks go to the form.
class TActiveFormControl : public TActiveXControl {
 public:
  TCustomActiveForm* Form() const { return static_cast<TCustomActiveForm*>(Control()); }
  void* GetInterfaceEntry(REFIID iid) override;

 protected:
  void EventSinkChanged(IUnknown* sink) override;
  void DefinePropertyPages(const TDefinePropertyPage& define) override;
  void InitializeControl() override;
};

// Adds the dual interfaces Is to an active form class: IUnknown and IDispatch of those
// interfaces go to the form's control object.
template <class Form, class... Is>
class AxFormImplements : public Form, public Is... {
 public:
  using Form::Form;
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override { return Ctl()->ObjQueryInterface(iid, out); }
  ULONG KW_STDCALL AddRef() override { return Ctl()->ObjAddRef(); }
  ULONG KW_STDCALL Release() override { return Ctl()->ObjRelease(); }
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* count) override { return Ctl()->DispGetTypeInfoCount(count); }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT index, com::LCID lcid, com::ITypeInfo** info) override {
    return Ctl()->DispGetTypeInfo(index, lcid, info);
  }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID lcid,
                                   com::DISPID* ids) override {
    return Ctl()->DispGetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT KW_STDCALL Invoke(com::DISPID id, REFIID iid, com::LCID lcid, com::WORD flags, com::DISPPARAMS* params,
                            com::VARIANT* result, com::EXCEPINFO* excep, com::UINT* argErr) override {
    return Ctl()->DispInvoke(id, iid, lcid, flags, params, result, excep, argErr);
  }
  // The interface of the form for iid, or null.
  void* FormInterface(REFIID iid) {
    void* found = nullptr;
    ((found || !detail::InterfaceChainHas<Is>(iid) ? void() : void(found = static_cast<Is*>(this))), ...);
    return found;
  }

 protected:
  // Runs body like the control object's SafeCall: exceptions become failure codes with error
  // information.
  template <class Body>
  HRESULT SafeCall(REFIID iid, Body&& body) noexcept {
    return Ctl()->SafeCall(iid, std::forward<Body>(body));
  }

 private:
  TActiveFormControl* Ctl() const { return this->ActiveFormControl(); }
};

// The factory of an active form: the wrapped control is a new form of formClass, read from its
// stored form; ActiveFormInterface finds the form's dual interface.
class TActiveFormFactory : public TActiveXControlFactory {
 public:
  using TFormInterface = std::function<void*(TCustomActiveForm* form, REFIID iid)>;
  TActiveFormFactory(TComServer& server, TComClass controlClass, TWinControlClass formClass, TFormInterface intf,
                     const GUID& classID, int toolboxBitmapID, rtl::AnsiString licStr, DWORD miscStatus,
                     TThreadingModel threadingModel = tmSingle);
  void* FormInterface(TCustomActiveForm* form, REFIID iid) const { return intf_(form, iid); }

 private:
  TFormInterface intf_;
};

// The TFormInterface of a form class made with AxFormImplements.
template <class F>
TActiveFormFactory::TFormInterface FormInterfaceOf() {
  return [](TCustomActiveForm* form, REFIID iid) -> void* { return static_cast<F*>(form)->FormInterface(iid); };
}

}  // namespace activex
