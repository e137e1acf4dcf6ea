// The class library's COM object framework.
//
// TComObject implements IUnknown (reference counting, identity) and ISupportErrorInfo;
// TTypedComObject adds IProvideClassInfo from the type library. A class lists the interfaces it
// implements with Implements<Base, I…>, which answers QueryInterface for each I and for the
// interfaces each I derives from, and gives the class its IUnknown methods:
//
//   class TEstadistica : public activex::Implements<activex::TTypedComObject, IEstadistica> {
//     HRESULT KW_STDCALL Inserta(int32_t Dato) override;  …
//   };
//
// Objects are made by their class factory (TComObjectFactory and TTypedComObjectFactory), created
// once in a unit initialization with the module's ComServer(); the factory counts its objects
// in the server, writes the class's registry entries and hands objects out through
// IClassFactory::CreateInstance. A COM method never lets a C++ exception out: wrap its body in
// SafeCall, which turns an exception into E_UNEXPECTED (or the EOleSysError's code) and the
// thread's error information.
#pragma once

#include <atomic>
#include <exception>
#include <type_traits>

#include "activex/ComServ.h"
#include "com/ComClient.h"
#include "com/RefObject.h"

namespace activex {

using com::ComPtr;
using com::HRESULT;
using com::REFIID;
using com::ULONG;

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };
// The registry's name of a threading model ("Apartment" …); empty for tmSingle.
rtl::AnsiString ThreadingModelName(TThreadingModel model);

class TComObject : public com::ISupportErrorInfo {
 public:
  TComObject();
  virtual ~TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  // Runs once the factory has made the object, before it is handed out. Nothing by default.
  virtual void Initialize() {}

  // The object's IUnknown: the final class's QueryInterface/AddRef/Release forward here.
  HRESULT ObjQueryInterface(REFIID iid, void** out);
  ULONG ObjAddRef();
  ULONG ObjRelease();
  ULONG RefCount() const { return refs_; }
  // The identity pointer, the same for every interface of the object.
  com::IUnknown* Identity() { return static_cast<com::ISupportErrorInfo*>(this); }

  // S_OK for an interface the object implements, S_FALSE for any other.
  HRESULT KW_STDCALL InterfaceSupportsErrorInfo(REFIID iid) override;

  // Turns the exception being handled into a failure code and the thread's error information
  // (description from the exception, source the class's ProgID, GUID `iid`).
  virtual HRESULT SafeCallException(std::exception_ptr error, REFIID iid);
  // Runs body (returning HRESULT or void) and turns an exception into SafeCallException's result.
  template <class Body>
  HRESULT SafeCall(REFIID iid, Body&& body) noexcept {
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        return com::S_OK;
      } else {
        return body();
      }
    } catch (...) {
      return SafeCallException(std::current_exception(), iid);
    }
  }

  TComObjectFactory* Factory() const { return factory_; }
  // Called by the factory right after construction: ties the object to it and counts it.
  void AttachFactory(TComObjectFactory* factory);

  // The interface pointer for iid, or nullptr. Implements<> adds its interfaces in front.
  virtual void* GetInterfaceEntry(REFIID iid);

 private:
  std::atomic<ULONG> refs_{0};
  TComObjectFactory* factory_ = nullptr;
};

namespace detail {
using com::detail::InterfaceChainHas;
}  // namespace detail

// Adds the interfaces Is to Base (TComObject or a class derived from it) and completes IUnknown.
template <class Base, class... Is>
class Implements : public Base, public Is... {
 public:
  using Base::Base;
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override { return this->ObjQueryInterface(iid, out); }
  ULONG KW_STDCALL AddRef() override { return this->ObjAddRef(); }
  ULONG KW_STDCALL Release() override { return this->ObjRelease(); }

  void* GetInterfaceEntry(REFIID iid) override {
    void* found = nullptr;
    ((found || !detail::InterfaceChainHas<Is>(iid) ? void() : void(found = static_cast<Is*>(this))), ...);
    return found ? found : Base::GetInterfaceEntry(iid);
  }
};

class TTypedComObject : public Implements<TComObject, com::IProvideClassInfo> {
 public:
  // The coclass's type information from the type library of the object's factory.
  HRESULT KW_STDCALL GetClassInfo(com::ITypeInfo** info) override;
};

// The function that makes a new object of a class (see ComClass).
using TComClass = TComObject* (*)();
template <class T>
TComClass ComClass() {
  static_assert(std::is_base_of_v<TComObject, T>, "a COM class derives from TComObject");
  return []() -> TComObject* { return new T(); };
}

class TComObjectFactory : public com::IClassFactory {
 public:
  // Registers itself with the server, which owns it from then on.
  TComObjectFactory(TComServer& server, TComClass comClass, const GUID& classID, rtl::AnsiString className,
                    rtl::AnsiString description, TClassInstancing instancing,
                    TThreadingModel threadingModel = tmSingle);
  virtual ~TComObjectFactory();

  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override;
  ULONG KW_STDCALL AddRef() override;
  ULONG KW_STDCALL Release() override;
  HRESULT KW_STDCALL CreateInstance(com::IUnknown* outer, REFIID iid, void** out) override;
  HRESULT KW_STDCALL LockServer(com::BOOL lock) override;

  // A new object with no reference yet (Initialize has run). Raises what construction raises.
  virtual TComObject* CreateComObject();
  // Adds (or removes) the class's registry entries.
  virtual void UpdateRegistry(com::RegistryTree& tree, bool doRegister);

  TComServer& ComServer() const { return server_; }
  const GUID& ClassID() const { return classID_; }
  const rtl::AnsiString& ClassName() const { return className_; }
  const rtl::AnsiString& Description() const { return description_; }
  // ServerName "." ClassName; empty when the class has no name.
  rtl::AnsiString ProgID() const;
  TClassInstancing Instancing() const { return instancing_; }
  TThreadingModel ThreadingModel() const { return threadingModel_; }
  // The interface named in the error information of SafeCallException (IUnknown by default).
  const GUID& ErrorIID() const { return errorIID_; }
  void SetErrorIID(const GUID& iid) { errorIID_ = iid; }

 protected:
  void SetClassName(rtl::AnsiString name) { className_ = std::move(name); }
  void SetDescription(rtl::AnsiString text) { description_ = std::move(text); }
  rtl::AnsiString ClassKey() const;

 private:
  TComServer& server_;
  TComClass comClass_;
  GUID classID_;
  rtl::AnsiString className_, description_;
  TClassInstancing instancing_;
  TThreadingModel threadingModel_;
  GUID errorIID_ = com::IUnknown::Iid;
  std::atomic<ULONG> refs_{0};
  std::atomic<long> locks_{0};  // LockServer(TRUE) calls not yet undone
};

// A factory whose class is described in the module's type library: class name and description
// come from the coclass; the registry entries add the class's Version and TypeLib.
class TTypedComObjectFactory : public TComObjectFactory {
 public:
  // Raises EOleError when the type library has no coclass with this CLSID.
  TTypedComObjectFactory(TComServer& server, TComClass comClass, const GUID& classID, TClassInstancing instancing,
                         TThreadingModel threadingModel = tmSingle);
  ~TTypedComObjectFactory() override;

  com::ITypeInfo* ClassInfo() const { return classInfo_.Get(); }
  void UpdateRegistry(com::RegistryTree& tree, bool doRegister) override;

 private:
  ComPtr<com::ITypeInfo> classInfo_;
};

}  // namespace activex
