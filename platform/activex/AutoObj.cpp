// TAutoObject's type-library dispatch and TAutoObjectFactory.
#include "activex/AutoObj.h"

#include "com/TypeLib.h"

namespace activex {

using com::DISP_E_BADINDEX;
using com::DISP_E_UNKNOWNINTERFACE;
using com::E_INVALIDARG;
using com::E_UNEXPECTED;
using com::S_OK;

// Gives nullptr both for an object without a factory and for one whose factory is of another kind;
// BindDispatch relies on that.
TAutoObjectFactory* TAutoObject::AutoFactory() const {
  return dynamic_cast<TAutoObjectFactory*>(Factory());
}

// Sets both cached pointers together, with dispInfo_ doubling as the "already bound" mark. A
// failure stores nothing, so the next call tries again.
bool TAutoObject::BindDispatch() {
  if (dispInfo_) return true;
  TAutoObjectFactory* factory = AutoFactory();
  if (!factory || !factory->DispTypeInfo()) return false;
  // Invoke calls through the function table of the dual interface, so it needs the object's
  // pointer to that interface and not the TAutoObject pointer.
  void* instance = GetInterfaceEntry(factory->DispIntfEntry());
  if (!instance) return false;
  dispInstance_ = instance;
  dispInfo_ = factory->DispTypeInfo();  // the factory outlives its objects
  return true;
}

HRESULT TAutoObject::DispGetTypeInfoCount(com::UINT* count) {
  if (!count) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

HRESULT TAutoObject::DispGetTypeInfo(com::UINT index, com::LCID, com::ITypeInfo** info) {
  // The result is cleared before the other checks, so a caller sees null on each later failure.
  // Only index 0 exists, matching the count of 1.
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  if (!BindDispatch()) return E_UNEXPECTED;
  *info = dispInfo_;
  // The caller receives its own reference and must release it; the cached pointer holds none.
  dispInfo_->AddRef();
  return S_OK;
}

HRESULT TAutoObject::DispGetIDsOfNames(REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID, com::DISPID* ids) {
  // IDispatch reserves this parameter, which must be GUID_NULL; the same holds in DispInvoke.
  if (iid != com::GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!BindDispatch()) return E_UNEXPECTED;
  return com::DispGetIDsOfNames(dispInfo_, names, count, ids);
}

HRESULT TAutoObject::DispInvoke(com::DISPID id, REFIID iid, com::LCID, com::WORD flags, com::DISPPARAMS* params,
                                com::VARIANT* result, com::EXCEPINFO* excep, com::UINT* argErr) {
  if (iid != com::GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!BindDispatch()) return E_UNEXPECTED;
  return dispInfo_->Invoke(dispInstance_, id, flags, params, result, excep, argErr);
}

// Walks the coclass's implemented interfaces, picks the one to dispatch through and keeps its type
// information and IID. Each failure raises EOleError, so a constructed factory has both.
TAutoObjectFactory::TAutoObjectFactory(TComServer& server, TComClass comClass, const GUID& classID,
                                       TClassInstancing instancing, TThreadingModel threadingModel)
    : TTypedComObjectFactory(server, comClass, classID, instancing, threadingModel) {
  com::ITypeInfo* coclass = ClassInfo();
  com::TYPEATTR* attr = nullptr;
  if (com::FAILED(coclass->GetTypeAttr(&attr)))
    throw com::EOleError("Cannot read the class " + ClassName() + " in its type library");
  // Copied out because the attributes belong to the type information and may not be read after
  // ReleaseTypeAttr.
  com::WORD implTypes = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  // The default interface, else the first one that is not a source of events.
  ComPtr<com::ITypeInfo> chosen;
  // With a plain interface at 0, an event source at 1 and the default at 2, the loop takes 0 for
  // the time being, skips 1, then replaces 0 with 2 and stops.
  for (com::UINT i = 0; i < implTypes; ++i) {
    com::INT flags = 0;
    com::HREFTYPE ref = 0;
    ComPtr<com::ITypeInfo> info;
    // The source test comes before the default test because a coclass can also mark a default
    // among its event interfaces, and that one must not be chosen.
    if (com::FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & com::IMPLTYPEFLAG_FSOURCE)) continue;
    if (com::FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
        com::FAILED(coclass->GetRefTypeInfo(ref, info.ReleaseAndGetAddressOf())))
      continue;
    if (!chosen || (flags & com::IMPLTYPEFLAG_FDEFAULT)) chosen = info;
    if (flags & com::IMPLTYPEFLAG_FDEFAULT) break;
  }
  if (!chosen || com::FAILED(chosen->GetTypeAttr(&attr)))
    throw com::EOleError("The class " + ClassName() + " has no dispatch interface in its type library");
  // A dual interface: Invoke calls its function table (a pure dispinterface has none).
  bool dispatchable = attr->typekind == com::TKIND_INTERFACE && (attr->wTypeFlags & com::TYPEFLAG_FDISPATCHABLE);
  // The kind, flags and GUID are all read before the release, and the release comes before the
  // throw below so that the error path does not leak the attributes.
  dispIID_ = attr->guid;
  chosen->ReleaseTypeAttr(attr);
  if (!dispatchable) throw com::EOleError("The default interface of " + ClassName() + " is not a dual interface");
  dispTypeInfo_ = chosen;
  // Errors raised in the class's methods then name this interface as their origin.
  SetErrorIID(dispIID_);
}

TAutoObjectFactory::~TAutoObjectFactory() = default;

}  // namespace activex
