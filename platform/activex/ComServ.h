// TComServer: the in-process server support of one module. Each COM server module (TallyHost.so
// …) has exactly one TComServer, found through the module's handle: ComServer() called from
// code of the module returns that module's server. It keeps the module's class factories, the
// counts of live objects, factory references and locks that DllCanUnloadNow reports, and the
// module's type library (resource TYPELIB 1), and it implements the four exports.
//
// A server module lists its units in an explicit table in its main file and exports the entry
// points with KW_COM_SERVER_EXPORTS(table): the unit initializations (which create the
// factories) run once, in table order, on the first call of any export; the finalizations run
// in reverse order when the module is unloaded, after which the factories are freed.
//
//   const KwUnitInfo kUnits[] = {{"ImplEstadistica", ImplEstadistica::Initialization, …}};
//   const KwPackageInfoTable kTable = {pfPackageModule, 0, nullptr, 1, kUnits};
//   KW_COM_SERVER_EXPORTS(kTable)
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "com/OleAuto.h"
#include "com/Registry.h"
#include "rtl/Packages.h"
#include "rtl/Resources.h"

namespace activex {

using com::GUID;
using com::HRESULT;
class TComObjectFactory;

class TComServer {
 public:
  explicit TComServer(rtl::HMODULE module);
  ~TComServer();
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;

  // The server of the module (created on first use).
  static TComServer& ForModule(rtl::HMODULE module);
  // The server of the module if it has been created, else nullptr.
  static TComServer* FindForModule(rtl::HMODULE module);

  rtl::HMODULE Module() const { return module_; }
  // The module's type library (resource TYPELIB 1), loaded on first use; nullptr when the module
  // has none. Raises EIdlError when the resource does not parse.
  com::ITypeLib* TypeLib();
  // The type library's name, or the module's file name without extension when there is none.
  rtl::AnsiString ServerName();
  // The module's full path as Linux has it (UTF-8 bytes, whatever its characters), as registered
  // under InprocServer32 and for the type library.
  std::string ServerPath() const;
  // The same path as system text, for messages.
  rtl::AnsiString ServerFileName() const;

  // Live objects of the module's classes (objects count themselves in and out). No count goes
  // below zero, whatever a client's unbalanced calls.
  void CountObject(bool created);
  // References handed out to the module's factories, and IClassFactory::LockServer locks.
  void CountFactory(bool added);
  void CountLock(bool locked);
  long ObjectCount() const { return objects_; }
  long FactoryCount() const { return factoryRefs_ + locks_; }
  bool CanUnloadNow() const { return objects_ == 0 && factoryRefs_ == 0 && locks_ == 0; }

  // Takes ownership of a factory; the module's unit initializations call this through the
  // factory's constructor.
  void AddFactory(TComObjectFactory* factory);
  TComObjectFactory* FindFactory(const GUID& clsid) const;
  const std::vector<std::unique_ptr<TComObjectFactory>>& Factories() const { return factories_; }

  // Writes (or removes) the type library's and every factory's registry entries in one
  // registry update. Raises ERegistryException or EIdlError on failure; nothing is written then.
  void UpdateRegistry(bool doRegister);

  // The four exports. They run the module's unit table first and never raise.
  HRESULT DllGetClassObject(const KwPackageInfoTable& units, const GUID& clsid, const GUID& iid, void** out);
  HRESULT DllCanUnloadNow();
  HRESULT DllRegisterServer(const KwPackageInfoTable& units);
  HRESULT DllUnregisterServer(const KwPackageInfoTable& units);
  // Runs the unit initializations once; raises what a unit raises (and runs them again next time).
  void Initialize(const KwPackageInfoTable& units);
  // Called when the module unloads: finalizes the units and frees the server of the module.
  static void Unload(rtl::HMODULE module, const KwPackageInfoTable& units);

 private:
  rtl::HMODULE module_;
  std::mutex lock_;
  bool initialized_ = false;
  std::atomic<long> objects_{0}, factoryRefs_{0}, locks_{0};
  com::ComPtr<com::ITypeLib> typeLib_;
  bool typeLibLoaded_ = false;
  std::vector<std::unique_ptr<TComObjectFactory>> factories_;
};

// The server of the module whose code calls it. Each module compiles its own copy of this
// function, so the handle found is the caller's module.
[[maybe_unused]] static inline TComServer& ComServer() {
  return TComServer::ForModule(rtl::ThisModule());
}

}  // namespace activex

// Defines the module's four exports (extern "C", default visibility) over its unit table, and
// the unload hook that finalizes the units.
#define KW_COM_SERVER_EXPORTS(unitTable)                                                   \
  extern "C" __attribute__((visibility("default"))) ::com::HRESULT DllGetClassObject(      \
      const ::com::GUID* clsid, const ::com::GUID* iid, void** out) {                      \
    if (!out) return ::com::E_POINTER;                                                     \
    *out = nullptr;                                                                        \
    if (!clsid || !iid) return ::com::E_INVALIDARG;                                        \
    return ::activex::ComServer().DllGetClassObject(unitTable, *clsid, *iid, out);         \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) ::com::HRESULT DllCanUnloadNow() {     \
    ::activex::TComServer* s = ::activex::TComServer::FindForModule(::rtl::ThisModule());  \
    return s ? s->DllCanUnloadNow() : ::com::S_OK;                                         \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) ::com::HRESULT DllRegisterServer() {   \
    return ::activex::ComServer().DllRegisterServer(unitTable);                            \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) ::com::HRESULT DllUnregisterServer() { \
    return ::activex::ComServer().DllUnregisterServer(unitTable);                          \
  }                                                                                        \
  __attribute__((destructor)) static void KwComServerUnload() {                            \
    ::activex::TComServer::Unload(::rtl::ThisModule(), unitTable);                         \
  }
