// Automation objects: TAutoObject is a TTypedComObject whose IDispatch is driven by the type
// library. GetTypeInfoCount reports 1, GetTypeInfo(0) gives the type information of the class's
// dispatch interface (the coclass's default interface, found by TAutoObjectFactory),
// GetIDsOfNames maps names through it and Invoke calls the member of the dual interface through
// ITypeInfo::Invoke, so a class only implements its interface's methods.
//
// A class lists its dual interfaces with AutoImplements, the automation form of Implements,
// which also completes the IDispatch slots of those interfaces:
//
//   class TAutoEstadistica : public activex::AutoImplements<activex::TAutoObject, IAutoEstadistica> {
//     HRESULT KW_STDCALL Inserta(int32_t Dato) override;  …
//   };
//
// Methods run their body in SafeCall(iid, …): an exception becomes E_UNEXPECTED (or an
// EOleSysError's code) with the thread's error information, source the ProgID, GUID the
// interface.
#pragma once

#include "activex/ComObj.h"
#include "com/OleAuto.h"

namespace activex {

class TAutoObjectFactory;

class TAutoObject : public TTypedComObject {
 public:
  // The IDispatch members, which AutoImplements forwards to.
  HRESULT DispGetTypeInfoCount(com::UINT* count);
  HRESULT DispGetTypeInfo(com::UINT index, com::LCID lcid, com::ITypeInfo** info);
  HRESULT DispGetIDsOfNames(REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID lcid, com::DISPID* ids);
  HRESULT DispInvoke(com::DISPID id, REFIID iid, com::LCID lcid, com::WORD flags, com::DISPPARAMS* params,
                     com::VARIANT* result, com::EXCEPINFO* excep, com::UINT* argErr);

  // The factory as an automation factory (nullptr for an object made otherwise).
  TAutoObjectFactory* AutoFactory() const;

 private:
  // The dispatch interface's type information and the object's pointer to that interface,
  // looked up once.
  bool BindDispatch();
  com::ITypeInfo* dispInfo_ = nullptr;
  void* dispInstance_ = nullptr;
};

// Adds the dual interfaces Is to Base (TAutoObject or a class derived from it): QueryInterface
// answers them and IDispatch, and their IDispatch slots go to Base's type-library dispatch.
template <class Base, class... Is>
class AutoImplements : public Implements<Base, Is...> {
  static_assert(std::is_base_of_v<TAutoObject, Base>, "AutoImplements needs a TAutoObject base");

 public:
  using Implements<Base, Is...>::Implements;
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* count) override { return this->DispGetTypeInfoCount(count); }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT index, com::LCID lcid, com::ITypeInfo** info) override {
    return this->DispGetTypeInfo(index, lcid, info);
  }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID lcid,
                                   com::DISPID* ids) override {
    return this->DispGetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT KW_STDCALL Invoke(com::DISPID id, REFIID iid, com::LCID lcid, com::WORD flags, com::DISPPARAMS* params,
                            com::VARIANT* result, com::EXCEPINFO* excep, com::UINT* argErr) override {
    return this->DispInvoke(id, iid, lcid, flags, params, result, excep, argErr);
  }
};

// The factory of an automation class: a TTypedComObjectFactory that also finds the class's
// dispatch interface, the coclass's default (non-source) interface in the type library. Its IID
// names the interface in the error information of the class's methods. The registry entries are
// those of TTypedComObjectFactory; the interface's own keys (Interface\{IID} with
// ProxyStubClsid32 and TypeLib) come with the type library's registration.
class TAutoObjectFactory : public TTypedComObjectFactory {
 public:
  // Raises EOleError when the coclass is missing or has no dispatchable default interface.
  TAutoObjectFactory(TComServer& server, TComClass comClass, const GUID& classID, TClassInstancing instancing,
                     TThreadingModel threadingModel = tmSingle);
  ~TAutoObjectFactory() override;

  // The dispatch interface's type information and IID.
  com::ITypeInfo* DispTypeInfo() const { return dispTypeInfo_.Get(); }
  const GUID& DispIntfEntry() const { return dispIID_; }

 private:
  ComPtr<com::ITypeInfo> dispTypeInfo_;
  GUID dispIID_ = com::GUID_NULL;
};

}  // namespace activex
