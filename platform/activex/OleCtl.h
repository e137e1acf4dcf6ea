// The OLE control interfaces between a control and its container, in the standard's
// function-table order with the standard's structures and identifiers: embedding (IOleObject,
// IOleClientSite, IAdviseSink), in-place activation (IOleWindow, IOleInPlaceObject,
// IOleInPlaceActiveObject, IOleInPlaceSite, IOleInPlaceFrame, IOleInPlaceUIWindow), controls
// (IOleControl, IOleControlSite, IQuickActivate), drawing (IViewObject, IViewObject2),
// persistence (IPersist*, IStorage, IPropertyBag), connection points, property pages
// and browsing, safety, data transfer; streams and the standard font object (IFont) come from
// the runtime (com/ObjIdl.h, com/OleFont.h).
//
// Window handles, device contexts and messages are the window system's own (win::HWND,
// gdi::HDC, win::MSG), which is what the container and the control share in one process.
#pragma once

#include <cstdint>

#include "com/ObjIdl.h"
#include "com/OleAuto.h"
#include "com/OleFont.h"
#include "gdi/DC.h"
#include "win/Messages.h"

namespace activex {

using com::BOOL;
using com::BSTR;
using com::DISPID;
using com::DWORD;
using com::GUID;
using com::HRESULT;
using com::IDispatch;
using com::IUnknown;
using com::LCID;
using com::LPOLESTR;
using com::REFIID;
using com::ULONG;
using com::VARIANT;
using com::WORD;
using LONG = int32_t;
using OLE_COLOR = uint32_t;
using HDC = gdi::HDC;
using HWND = win::HWND;
using RECT = win::RECT;
using HACCEL = void*;
using HMENU = void*;
using HPALETTE = void*;
using HFONT = void*;
// Streams and the standard font object are the runtime's own.
using com::CY;
using com::DISPID_FONT_BOLD;
using com::DISPID_FONT_CHARSET;
using com::DISPID_FONT_ITALIC;
using com::DISPID_FONT_NAME;
using com::DISPID_FONT_SIZE;
using com::DISPID_FONT_STRIKE;
using com::DISPID_FONT_UNDER;
using com::DISPID_FONT_WEIGHT;
using com::FONTDESC;
using com::IFont;
using com::ISequentialStream;
using com::IStream;
using com::LARGE_INTEGER;
using com::STATSTG;
using com::STG_E_INVALIDFUNCTION;
using com::STREAM_SEEK_CUR;
using com::STREAM_SEEK_END;
using com::STREAM_SEEK_SET;
using com::ULARGE_INTEGER;

// LONG is fixed at 32 bits because a plain long is 64 bits on 64-bit Linux and would change this
// layout. Extents passed in a SIZEL are in HIMETRIC units of 0.01 mm, not pixels: at 96 dpi, 96
// pixels are one inch, or 2540 units.
struct SIZEL {
  LONG cx, cy;
};
struct POINTL {
  LONG x, y;
};
struct POINTF {
  float x, y;
};
// A counted array whose memory passes to the caller, who frees pElems with CoTaskMemFree after a
// successful call.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc'ed
};
// Ownership has two levels here: the caller frees each string and then the array that holds them,
// all with the COM task allocator.
struct CALPOLESTR {
  ULONG cElems;
  LPOLESTR* pElems;
};
struct CADWORD {
  ULONG cElems;
  DWORD* pElems;
};
struct OLEVERB {
  // Zero and positive numbers belong to the object's own verbs, while the negative ones are the
  // predefined OLEIVERB values.
  LONG lVerb;
  LPOLESTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
};
struct CONTROLINFO {
  // Filled in by the side that passes the structure, so that the callee can tell which layout it
  // was given.
  ULONG cb;
  HACCEL hAccel;
  WORD cAccel;
  DWORD dwFlags;
};
struct OLEINPLACEFRAMEINFO {
  com::UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  com::UINT cAccelEntries;
};
struct FORMATETC {
  uint16_t cfFormat;
  void* ptd;
  DWORD dwAspect;
  // -1 stands for the whole of the data, which is the usual value for content.
  LONG lindex;
  // A bit mask when asking, so several media can be offered at once; the STGMEDIUM that comes back
  // names just one.
  DWORD tymed;
};
// One advisory connection, as IEnumSTATDATA gives it (pAdvSink is the caller's to release).
struct IAdviseSink;
struct STATDATA {
  FORMATETC formatetc;
  DWORD advf;
  IAdviseSink* pAdvSink;
  DWORD dwConnection;
};
struct STGMEDIUM {
  DWORD tymed;
  void* handle;
  // Decides who frees the medium. When null, the receiver frees the handle in the way tymed
  // demands; otherwise the receiver leaves that to the provider by releasing this pointer.
  // ReleaseStgMedium follows the same rule.
  IUnknown* pUnkForRelease;
};
struct CONNECTDATA {
  // Handed out with a reference of its own, which the caller of IEnumConnections::Next has to
  // release.
  IUnknown* pUnk;
  DWORD dwCookie;
};

// IOleObject::DoVerb verbs, GetMiscStatus bits, Close options.
inline constexpr LONG OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3,
                      OLEIVERB_UIACTIVATE = -4, OLEIVERB_INPLACEACTIVATE = -5, OLEIVERB_DISCARDUNDOSTATE = -6,
                      OLEIVERB_PROPERTIES = -7;
// These bits are combined in the status that GetMiscStatus returns. For example, a visual control
// that recomposes on resize, cannot be linked inside, is inside-out, activates when visible and
// wants its site first reports 0x1 + 0x10 + 0x80 + 0x100 + 0x20000 = 0x20191.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1, OLEMISC_CANTLINKINSIDE = 0x10, OLEMISC_INSIDEOUT = 0x80,
                       OLEMISC_ACTIVATEWHENVISIBLE = 0x100, OLEMISC_ACTSLIKELABEL = 0x2000,
                       OLEMISC_SIMPLEFRAME = 0x10000, OLEMISC_SETCLIENTSITEFIRST = 0x20000;
inline constexpr DWORD OLEVERBATTRIB_ONCONTAINERMENU = 2;
inline constexpr DWORD DVASPECT_CONTENT = 1;
// Consecutive values rather than bits, so Close must compare them for equality; SAVEIFDIRTY is 0
// and could not be found with a mask.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2;
// Separate bits that may be combined: 3 asks for both. They are used in the mask and in the
// enabled argument of IObjectSafety.
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1, INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;
// The access mode is a small number in the low bits, and STGM_READ is 0, so test it by masking and
// comparing, not with a single AND. The other flags are added to it: creating a stream for
// exclusive read and write takes 2 + 0x10 + 0x1000 = 0x1012.
inline constexpr DWORD STGM_READ = 0, STGM_WRITE = 1, STGM_READWRITE = 2, STGM_SHARE_EXCLUSIVE = 0x10,
                       STGM_CREATE = 0x1000;

// Ambient properties a site answers through its IDispatch.
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701, DISPID_AMBIENT_DISPLAYNAME = -702, DISPID_AMBIENT_FONT = -703,
                        DISPID_AMBIENT_FORECOLOR = -704, DISPID_AMBIENT_LOCALEID = -705, DISPID_AMBIENT_USERMODE = -709,
                        DISPID_AMBIENT_UIDEAD = -710;

// Failure codes of this layer.
inline constexpr HRESULT OLE_E_NOCONNECTION = HRESULT(0x80040004);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003);
inline constexpr HRESULT OLE_E_NOTRUNNING = HRESULT(0x80040005);
// A success code, since the top bit is clear: FAILED() is false for it. A caller of DoVerb that
// cares whether its verb was recognised must compare with this value explicitly.
inline constexpr HRESULT OLEOBJ_S_INVALIDVERB = HRESULT(0x00040180);
inline constexpr HRESULT OLEOBJ_E_NOVERBS = HRESULT(0x80040180);
inline constexpr HRESULT DV_E_DVASPECT = HRESULT(0x8004006B);
inline constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202);
// Has the same value as CONNECT_E_NOCONNECTION, so only the interface that was called tells them
// apart. Both cannot be case labels of one switch.
inline constexpr HRESULT PERPROP_E_NOPAGEAVAILABLE = HRESULT(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = HRESULT(0x80040201);
inline constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);

struct IOleClientSite;
struct IAdviseSink;
struct IEnumOLEVERB;
struct IStorage;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
// Only declared, never defined, in this header. Pointers to it can be passed through the methods
// below, but nothing can be called on them without a full definition.
struct IMoniker;

// The notification methods return void, so an object that notifies its sinks cannot learn that one
// of them failed. Declaration order matters here and in every interface below: it fixes the
// function-table slots that both sides call through, so inserting or reordering a method breaks
// callers built earlier.
struct IAdviseSink : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{0000010F-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  // The medium stays the property of the notifying object. A sink that needs the data later must
  // copy it before returning.
  virtual void KW_STDCALL OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void KW_STDCALL OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void KW_STDCALL OnRename(IMoniker* moniker) = 0;
  virtual void KW_STDCALL OnSave() = 0;
  virtual void KW_STDCALL OnClose() = 0;

 protected:
  // Protected and non-virtual on purpose in each interface: deleting through an interface pointer
  // does not compile, so lifetime goes through Release, and no destructor entries are added to the
  // function table.
  ~IAdviseSink() = default;
};

struct IEnumSTATDATA : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{00000105-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  // Returns S_OK only when all the requested items were delivered and S_FALSE when fewer were
  // left, so a loop testing SUCCEEDED alone would not end. The fetched pointer may be null only
  // when count is 1. The other enumerators follow the same protocol.
  virtual HRESULT KW_STDCALL Next(ULONG count, STATDATA* out, ULONG* fetched) = 0;
  virtual HRESULT KW_STDCALL Skip(ULONG count) = 0;
  virtual HRESULT KW_STDCALL Reset() = 0;
  // The copy starts at the current position of this enumerator, and from then on the two advance
  // independently.
  virtual HRESULT KW_STDCALL Clone(IEnumSTATDATA** out) = 0;

 protected:
  ~IEnumSTATDATA() = default;
};

struct IEnumOLEVERB : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{00000104-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL Next(ULONG count, OLEVERB* verbs, ULONG* fetched) = 0;
  virtual HRESULT KW_STDCALL Skip(ULONG count) = 0;
  virtual HRESULT KW_STDCALL Reset() = 0;
  virtual HRESULT KW_STDCALL Clone(IEnumOLEVERB** out) = 0;

 protected:
  ~IEnumOLEVERB() = default;
};

struct IOleObject : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{00000112-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  // A null site detaches the object from its container. If the object reports
  // OLEMISC_SETCLIENTSITEFIRST, the container calls this before loading or initializing its state,
  // so that ambient properties are already available then.
  virtual HRESULT KW_STDCALL SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT KW_STDCALL GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT KW_STDCALL SetHostNames(LPOLESTR containerApp, LPOLESTR containerObj) = 0;
  virtual HRESULT KW_STDCALL Close(DWORD saveOption) = 0;
  virtual HRESULT KW_STDCALL SetMoniker(DWORD which, IMoniker* moniker) = 0;
  virtual HRESULT KW_STDCALL GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT KW_STDCALL InitFromData(void* dataObject, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT KW_STDCALL GetClipboardData(DWORD reserved, void** dataObject) = 0;
  // The parent window and posRect describe where in-place activation happens; posRect is in client
  // coordinates of that parent. The message is the one that triggered the verb and may be null
  // when code started it.
  virtual HRESULT KW_STDCALL DoVerb(LONG verb, win::MSG* msg, IOleClientSite* site, LONG index, HWND parent,
                                    const RECT* posRect) = 0;
  virtual HRESULT KW_STDCALL EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT KW_STDCALL Update() = 0;
  virtual HRESULT KW_STDCALL IsUpToDate() = 0;
  virtual HRESULT KW_STDCALL GetUserClassID(GUID* clsid) = 0;
  // The returned string is allocated with the COM task allocator and is the caller's to free.
  virtual HRESULT KW_STDCALL GetUserType(DWORD form, LPOLESTR* userType) = 0;
  // The size is in HIMETRIC units, so a control that keeps its bounds in pixels has to convert
  // here and convert back in GetExtent.
  virtual HRESULT KW_STDCALL SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT KW_STDCALL GetExtent(DWORD aspect, SIZEL* size) = 0;
  // The connection number returned is what Unadvise expects. It is meaningful only to this object
  // and is not interchangeable with connection point cookies or IDataObject connections.
  virtual HRESULT KW_STDCALL Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT KW_STDCALL Unadvise(DWORD connection) = 0;
  virtual HRESULT KW_STDCALL EnumAdvise(IEnumSTATDATA** enumAdvise) = 0;
  virtual HRESULT KW_STDCALL GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT KW_STDCALL SetColorScheme(void* palette) = 0;

 protected:
  ~IOleObject() = default;
};

struct IOleWindow : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{00000114-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetWindow(HWND* hwnd) = 0;
  virtual HRESULT KW_STDCALL ContextSensitiveHelp(BOOL enterMode) = 0;

 protected:
  ~IOleWindow() = default;
};

// Together with IOleInPlaceActiveObject this derives from IOleWindow without virtual inheritance.
// A class implementing both holds two IOleWindow and two IUnknown bases, so a conversion to either
// must name the path; one GetWindow override still serves both.
struct IOleInPlaceObject : IOleWindow {
  static constexpr GUID Iid = com::ParseGUID("{00000113-0000-0000-C000-000000000046}");
  using InterfaceBase = IOleWindow;
  // Also ends UI activation when the object is UI active, so the UIDeactivate work has to come
  // first. UIDeactivate alone leaves the object active in place.
  virtual HRESULT KW_STDCALL InPlaceDeactivate() = 0;
  virtual HRESULT KW_STDCALL UIDeactivate() = 0;
  // Both rectangles are in client coordinates of the parent window. The position gives the full,
  // unclipped size, and the visible part is its intersection with the clip rectangle; shrinking
  // the object to the clip would distort it when scrolled.
  virtual HRESULT KW_STDCALL SetObjectRects(const RECT* posRect, const RECT* clipRect) = 0;
  virtual HRESULT KW_STDCALL ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
  static constexpr GUID Iid = com::ParseGUID("{00000117-0000-0000-C000-000000000046}");
  using InterfaceBase = IOleWindow;
  // S_OK means the key was consumed and S_FALSE that the container should go on processing it.
  // Both are success codes, so the caller has to compare for the exact value.
  virtual HRESULT KW_STDCALL TranslateAccelerator(win::MSG* msg) = 0;
  virtual HRESULT KW_STDCALL OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT KW_STDCALL OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT KW_STDCALL ResizeBorder(const RECT* border, IOleInPlaceUIWindow* window, BOOL frame) = 0;
  virtual HRESULT KW_STDCALL EnableModeless(BOOL enable) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
  static constexpr GUID Iid = com::ParseGUID("{00000115-0000-0000-C000-000000000046}");
  using InterfaceBase = IOleWindow;
  virtual HRESULT KW_STDCALL GetBorder(RECT* border) = 0;
  // Only asks whether the space could be granted and reserves nothing; SetBorderSpace makes the
  // actual claim. The widths are thicknesses for the four sides, not a rectangle's corners.
  virtual HRESULT KW_STDCALL RequestBorderSpace(const RECT* widths) = 0;
  virtual HRESULT KW_STDCALL SetBorderSpace(const RECT* widths) = 0;
  // Passing a null object clears the active object, which a control does when it leaves UI
  // activation so that the frame stops sending it keys.
  virtual HRESULT KW_STDCALL SetActiveObject(IOleInPlaceActiveObject* object, LPOLESTR name) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};

// The table continues that of its bases: three IUnknown entries, two from IOleWindow and four from
// IOleInPlaceUIWindow come first, so InsertMenus is at zero-based slot 9.
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  static constexpr GUID Iid = com::ParseGUID("{00000116-0000-0000-C000-000000000046}");
  using InterfaceBase = IOleInPlaceUIWindow;
  // First step of menu merging: the container adds its groups to the shared menu, SetMenu then
  // installs the result, and RemoveMenus takes the container's groups out again before the object
  // destroys the menu.
  virtual HRESULT KW_STDCALL InsertMenus(HMENU shared, void* widths) = 0;
  virtual HRESULT KW_STDCALL SetMenu(HMENU shared, void* oleMenu, HWND activeObject) = 0;
  virtual HRESULT KW_STDCALL RemoveMenus(HMENU shared) = 0;
  virtual HRESULT KW_STDCALL SetStatusText(LPOLESTR text) = 0;
  virtual HRESULT KW_STDCALL EnableModeless(BOOL enable) = 0;
  virtual HRESULT KW_STDCALL TranslateAccelerator(win::MSG* msg, WORD id) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};

struct IOleClientSite : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{00000118-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL SaveObject() = 0;
  virtual HRESULT KW_STDCALL GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  // The container comes back as an untyped pointer, so the caller has to cast it to the interface
  // it stands for. It carries a reference that the caller releases.
  virtual HRESULT KW_STDCALL GetContainer(void** container) = 0;
  virtual HRESULT KW_STDCALL ShowObject() = 0;
  virtual HRESULT KW_STDCALL OnShowWindow(BOOL show) = 0;
  virtual HRESULT KW_STDCALL RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

struct IOleInPlaceSite : IOleWindow {
  static constexpr GUID Iid = com::ParseGUID("{00000119-0000-0000-C000-000000000046}");
  using InterfaceBase = IOleWindow;
  virtual HRESULT KW_STDCALL CanInPlaceActivate() = 0;
  virtual HRESULT KW_STDCALL OnInPlaceActivate() = 0;
  virtual HRESULT KW_STDCALL OnUIActivate() = 0;
  // The frame and document pointers come back with references for the caller to release. The
  // document pointer is null when the document window is the frame itself, so test it before use.
  // The caller sets cb in frameInfo before the call.
  virtual HRESULT KW_STDCALL GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* posRect,
                                              RECT* clipRect, OLEINPLACEFRAMEINFO* frameInfo) = 0;
  virtual HRESULT KW_STDCALL Scroll(SIZEL extent) = 0;
  virtual HRESULT KW_STDCALL OnUIDeactivate(BOOL undoable) = 0;
  // Comes after OnUIDeactivate when the object was UI active, mirroring the order of
  // OnInPlaceActivate and OnUIActivate.
  virtual HRESULT KW_STDCALL OnInPlaceDeactivate() = 0;
  virtual HRESULT KW_STDCALL DiscardUndoState() = 0;
  virtual HRESULT KW_STDCALL DeactivateAndUndo() = 0;
  // A request, not a report of a finished move: the container decides, and answers by calling
  // SetObjectRects with the rectangle it grants, possibly before this call returns.
  virtual HRESULT KW_STDCALL OnPosRectChange(const RECT* posRect) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

struct IOleControl : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B288-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT KW_STDCALL OnMnemonic(win::MSG* msg) = 0;
  // DISPID_UNKNOWN (-1) means that several ambient properties may have changed, so the control
  // then has to reread all those it uses.
  virtual HRESULT KW_STDCALL OnAmbientPropertyChange(DISPID id) = 0;
  // Calls come in pairs: TRUE holds events back until the matching FALSE.
  virtual HRESULT KW_STDCALL FreezeEvents(BOOL freeze) = 0;

 protected:
  ~IOleControl() = default;
};

struct IOleControlSite : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B289-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL OnControlInfoChanged() = 0;
  virtual HRESULT KW_STDCALL LockInPlaceActive(BOOL lock) = 0;
  virtual HRESULT KW_STDCALL GetExtendedControl(IDispatch** control) = 0;
  // Converts in either direction, as the flags choose, so each pointer is input in one case and
  // output in the other. Flags also tell positions from sizes, which matters because only a
  // position takes an origin into account.
  virtual HRESULT KW_STDCALL TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) = 0;
  virtual HRESULT KW_STDCALL TranslateAccelerator(win::MSG* msg, DWORD modifiers) = 0;
  virtual HRESULT KW_STDCALL OnFocus(BOOL gotFocus) = 0;
  virtual HRESULT KW_STDCALL ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

struct IViewObject : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{0000010D-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  // Bounds are in the logical coordinates of drawDC. The wBounds rectangle is given only when
  // drawDC is a metafile and is null otherwise. The cont callback may be null; when present, it is
  // called with contArg during long drawing, and a zero result asks the control to stop.
  virtual HRESULT KW_STDCALL Draw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC targetDC,
                                  HDC drawDC, const RECT* bounds, const RECT* wBounds,
                                  BOOL(KW_STDCALL* cont)(uintptr_t), uintptr_t contArg) = 0;
  virtual HRESULT KW_STDCALL GetColorSet(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC dc,
                                         void** colorSet) = 0;
  virtual HRESULT KW_STDCALL Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
  virtual HRESULT KW_STDCALL Unfreeze(DWORD freeze) = 0;
  // Holds a single sink: a new call replaces the previous one and null removes it. There is
  // therefore no connection number, unlike IOleObject::Advise.
  virtual HRESULT KW_STDCALL SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
  virtual HRESULT KW_STDCALL GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;

 protected:
  ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
  static constexpr GUID Iid = com::ParseGUID("{00000127-0000-0000-C000-000000000046}");
  using InterfaceBase = IViewObject;
  // Has the same name as IOleObject::GetExtent but other parameters, so a class implementing both
  // interfaces must override each overload.
  virtual HRESULT KW_STDCALL GetExtent(DWORD aspect, LONG index, void* targetDevice, SIZEL* size) = 0;

 protected:
  ~IViewObject2() = default;
};

struct IStorage : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{0000000B-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL CreateStream(const com::OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                          IStream** out) = 0;
  virtual HRESULT KW_STDCALL OpenStream(const com::OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                                        IStream** out) = 0;
  virtual HRESULT KW_STDCALL CreateStorage(const com::OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                           IStorage** out) = 0;
  virtual HRESULT KW_STDCALL OpenStorage(const com::OLECHAR* name, IStorage* priority, DWORD mode, void* exclude,
                                         DWORD reserved, IStorage** out) = 0;
  // Adds to what the target already holds instead of emptying it first; elements with equal names
  // are replaced, or merged when they are storages.
  virtual HRESULT KW_STDCALL CopyTo(DWORD excludeCount, const GUID* exclude, void* snbExclude, IStorage* target) = 0;
  virtual HRESULT KW_STDCALL MoveElementTo(const com::OLECHAR* name, IStorage* target, const com::OLECHAR* newName,
                                           DWORD flags) = 0;
  virtual HRESULT KW_STDCALL Commit(DWORD flags) = 0;
  virtual HRESULT KW_STDCALL Revert() = 0;
  virtual HRESULT KW_STDCALL EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, void** out) = 0;
  virtual HRESULT KW_STDCALL DestroyElement(const com::OLECHAR* name) = 0;
  virtual HRESULT KW_STDCALL RenameElement(const com::OLECHAR* oldName, const com::OLECHAR* newName) = 0;
  virtual HRESULT KW_STDCALL SetElementTimes(const com::OLECHAR* name, const void* c, const void* a, const void* m) = 0;
  virtual HRESULT KW_STDCALL SetClass(const GUID& clsid) = 0;
  virtual HRESULT KW_STDCALL SetStateBits(DWORD bits, DWORD mask) = 0;
  virtual HRESULT KW_STDCALL Stat(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~IStorage() = default;
};

struct IPersist : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{0000010C-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetClassID(GUID* clsid) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
  static constexpr GUID Iid = com::ParseGUID("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
  using InterfaceBase = IPersist;
  // S_OK means changed and S_FALSE unchanged. Both are success codes, so SUCCEEDED cannot tell
  // them apart.
  virtual HRESULT KW_STDCALL IsDirty() = 0;
  virtual HRESULT KW_STDCALL Load(IStream* stream) = 0;
  virtual HRESULT KW_STDCALL Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT KW_STDCALL GetSizeMax(ULARGE_INTEGER* size) = 0;
  // The alternative to Load for a new object: the container calls one or the other, not both,
  // before using the control.
  virtual HRESULT KW_STDCALL InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

struct IPersistStorage : IPersist {
  static constexpr GUID Iid = com::ParseGUID("{0000010A-0000-0000-C000-000000000046}");
  using InterfaceBase = IPersist;
  virtual HRESULT KW_STDCALL IsDirty() = 0;
  virtual HRESULT KW_STDCALL InitNew(IStorage* storage) = 0;
  virtual HRESULT KW_STDCALL Load(IStorage* storage) = 0;
  // After a successful Save the object must not write to its storage until SaveCompleted arrives.
  // With sameAsLoad true, the storage is the one it was loaded from or created in.
  virtual HRESULT KW_STDCALL Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT KW_STDCALL SaveCompleted(IStorage* storage) = 0;
  // The object must release every pointer it holds into its storage, including open streams, and
  // touches storage again only after SaveCompleted supplies one.
  virtual HRESULT KW_STDCALL HandsOffStorage() = 0;

 protected:
  ~IPersistStorage() = default;
};

struct IErrorLog : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{3127CA40-446E-11CE-8135-00AA004BB851}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL AddError(const com::OLECHAR* property, com::EXCEPINFO* info) = 0;

 protected:
  ~IErrorLog() = default;
};

struct IPropertyBag : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{55272A00-42CB-11CE-8135-00AA004BB851}");
  using InterfaceBase = IUnknown;
  // The value is input as well as output: its type tells the bag which type the caller wants, so
  // the VARIANT must be initialized before the call.
  virtual HRESULT KW_STDCALL Read(const com::OLECHAR* name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT KW_STDCALL Write(const com::OLECHAR* name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};

struct IPersistPropertyBag : IPersist {
  static constexpr GUID Iid = com::ParseGUID("{37D84F60-42CB-11CE-8135-00AA004BB851}");
  using InterfaceBase = IPersist;
  virtual HRESULT KW_STDCALL InitNew() = 0;
  virtual HRESULT KW_STDCALL Load(IPropertyBag* bag, IErrorLog* log) = 0;
  // With saveAll false, properties still at their default may be left out, so Load has to start
  // from those defaults and accept missing names.
  virtual HRESULT KW_STDCALL Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

 protected:
  ~IPersistPropertyBag() = default;
};

struct IPropertyNotifySink : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL OnChanged(DISPID id) = 0;
  // Asked before the change is made: S_FALSE forbids it, and the control then keeps the old value.
  // OnChanged is sent afterwards, once the new value is in place.
  virtual HRESULT KW_STDCALL OnRequestEdit(DISPID id) = 0;

 protected:
  ~IPropertyNotifySink() = default;
};

struct IConnectionPointContainer;
struct IEnumConnections : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B287-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
  virtual HRESULT KW_STDCALL Skip(ULONG count) = 0;
  virtual HRESULT KW_STDCALL Reset() = 0;
  virtual HRESULT KW_STDCALL Clone(IEnumConnections** out) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B286-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetConnectionInterface(GUID* iid) = 0;
  virtual HRESULT KW_STDCALL GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // The point queries the sink for its own connection interface and answers
  // CONNECT_E_CANNOTCONNECT if that is not supported. The cookie is needed for Unadvise; until
  // then the point's reference keeps the sink alive, which can form a cycle between control and
  // container.
  virtual HRESULT KW_STDCALL Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT KW_STDCALL Unadvise(DWORD cookie) = 0;
  virtual HRESULT KW_STDCALL EnumConnections(IEnumConnections** out) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B285-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
  virtual HRESULT KW_STDCALL Skip(ULONG count) = 0;
  virtual HRESULT KW_STDCALL Reset() = 0;
  virtual HRESULT KW_STDCALL Clone(IEnumConnectionPoints** out) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B284-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  virtual HRESULT KW_STDCALL FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// Gathers in one block what a container would otherwise pass through separate calls for the site,
// the sinks and the ambient properties. The control must take its own reference on each pointer it
// keeps.
struct QACONTAINER {
  ULONG cbSize;
  IOleClientSite* pClientSite;
  IAdviseSink* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  IUnknown* pUnkEventSink;
  DWORD dwAmbientFlags;
  OLE_COLOR colorFore, colorBack;
  void* pFont;
  void* pUndoMgr;
  DWORD dwAppearance;
  LONG lcid;
  HPALETTE hpal;
  void* pBindHost;
  void* pOleControlSite;
  void* pServiceProvider;
};
struct QACONTROL {
  ULONG cbSize;
  DWORD dwMiscStatus, dwViewStatus, dwEventCookie, dwPropNotifyCookie, dwPointerActivationPolicy;
};

struct IQuickActivate : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{CF51ED10-62FE-11CF-BF86-00A0C9034836}");
  using InterfaceBase = IUnknown;
  // The caller sets cbSize in both structures first. The cookies returned in QACONTROL serve for
  // the later Unadvise calls on the event and property-notification connection points.
  virtual HRESULT KW_STDCALL QuickActivate(QACONTAINER* container, QACONTROL* control) = 0;
  virtual HRESULT KW_STDCALL SetContentExtent(SIZEL* size) = 0;
  virtual HRESULT KW_STDCALL GetContentExtent(SIZEL* size) = 0;

 protected:
  ~IQuickActivate() = default;
};

struct ISpecifyPropertyPages : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

struct IPerPropertyBrowsing : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{376BD3AA-3845-101B-84ED-08002B2EC713}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetDisplayString(DISPID id, BSTR* text) = 0;
  virtual HRESULT KW_STDCALL MapPropertyToPage(DISPID id, GUID* page) = 0;
  // The two arrays run in parallel: the cookie at index i belongs to the string at index i, and
  // GetPredefinedValue turns that cookie into the real value. Both are the caller's to free.
  virtual HRESULT KW_STDCALL GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) = 0;
  virtual HRESULT KW_STDCALL GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) = 0;

 protected:
  ~IPerPropertyBrowsing() = default;
};

struct IObjectSafety : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
  // Only bits set in the mask change, each taking its value from enabled. For example, mask 3 with
  // enabled 1 turns the caller option on and the data option off, while mask 1 leaves the data
  // option as it was.
  virtual HRESULT KW_STDCALL SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) = 0;

 protected:
  ~IObjectSafety() = default;
};

struct IDataObject : IUnknown {
  static constexpr GUID Iid = com::ParseGUID("{0000010E-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // Unlike GetData, the caller supplies the medium and keeps ownership of it; the object only
  // fills it.
  virtual HRESULT KW_STDCALL GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT KW_STDCALL QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT KW_STDCALL GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  // If release is true, a successful call hands the medium to the object, which then frees it; on
  // failure or with false, it remains the caller's.
  virtual HRESULT KW_STDCALL SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT KW_STDCALL EnumFormatEtc(DWORD direction, void** out) = 0;
  virtual HRESULT KW_STDCALL DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT KW_STDCALL DUnadvise(DWORD connection) = 0;
  virtual HRESULT KW_STDCALL EnumDAdvise(void** out) = 0;

 protected:
  ~IDataObject() = default;
};

}  // namespace activex
