// The per-module server objects and the four in-process server exports.
#include "activex/ComServ.h"

#include <filesystem>
#include <map>

#include "activex/ComObj.h"
#include "com/TypeLib.h"

namespace activex {

namespace {
std::mutex gServersLock;
// Never destroyed: modules unload (and look here) after the process's static objects are gone.
std::map<rtl::HMODULE, TComServer*>& Servers() {
  static auto* m = new std::map<rtl::HMODULE, TComServer*>();
  return *m;
}
}  // namespace

TComServer::TComServer(rtl::HMODULE module) : module_(module) {}

TComServer::~TComServer() = default;

TComServer& TComServer::ForModule(rtl::HMODULE module) {
  std::lock_guard<std::mutex> lock(gServersLock);
  TComServer*& s = Servers()[module];
  if (!s) s = new TComServer(module);
  return *s;
}

TComServer* TComServer::FindForModule(rtl::HMODULE module) {
  std::lock_guard<std::mutex> lock(gServersLock);
  auto it = Servers().find(module);
  return it == Servers().end() ? nullptr : it->second;
}

com::ITypeLib* TComServer::TypeLib() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!typeLibLoaded_) {
    typeLib_ = com::TypeLibFromModule(module_);
    typeLibLoaded_ = true;
  }
  return typeLib_.Get();
}

rtl::AnsiString TComServer::ServerName() {
  if (com::ITypeLib* lib = TypeLib()) {
    com::Bstr name;
    if (com::SUCCEEDED(lib->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr))) return name.Ansi();
  }
  std::string file = std::filesystem::path(rtl::ModuleFileName(module_)).stem().string();
  return rtl::Utf8ToAnsi(file);
}

std::string TComServer::ServerPath() const {
  std::filesystem::path p = rtl::ModuleFileName(module_);
  std::error_code ec;
  if (p.is_relative()) p = std::filesystem::absolute(p, ec);
  return p.lexically_normal().string();
}

rtl::AnsiString TComServer::ServerFileName() const {
  return rtl::Utf8ToAnsi(ServerPath());
}

namespace {
// The reason for a failed export, in the thread's error information, where the caller (kwregsvr,
// a client) reads it with GetErrorInfo.
void KeepReason(std::exception_ptr error) {
  rtl::AnsiString text;
  try {
    std::rethrow_exception(error);
  } catch (const rtl::Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = rtl::Utf8ToAnsi(e.what());
  } catch (...) {
    text = "Unknown exception";
  }
  com::ComPtr<com::ICreateErrorInfo> create;
  if (com::FAILED(com::CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  rtl::WideString description = rtl::AnsiToWide(text);
  create->SetDescription(description.data());
  com::SetErrorInfo(0, create.As<com::IErrorInfo>().Get());
}

void Count(std::atomic<long>& counter, bool up) {
  if (up) {
    ++counter;
    return;
  }
  long n = counter.load();
  while (n > 0 && !counter.compare_exchange_weak(n, n - 1)) {
  }
}
}  // namespace

void TComServer::CountObject(bool created) {
  Count(objects_, created);
}
void TComServer::CountFactory(bool added) {
  Count(factoryRefs_, added);
}
void TComServer::CountLock(bool locked) {
  Count(locks_, locked);
}

void TComServer::AddFactory(TComObjectFactory* factory) {
  std::lock_guard<std::mutex> lock(lock_);
  factories_.emplace_back(factory);
}

TComObjectFactory* TComServer::FindFactory(const GUID& clsid) const {
  for (const auto& f : factories_)
    if (f->ClassID() == clsid) return f.get();
  return nullptr;
}

void TComServer::UpdateRegistry(bool doRegister) {
  com::ITypeLib* lib = TypeLib();
  std::shared_ptr<const com::IdlLibrary> model = com::TypeLibModel(lib);
  // The registry holds UTF-8: the path goes in as Linux has it, and registering fails (rather
  // than store another path) when it is not valid UTF-8.
  const std::string path = ServerPath();
  com::UpdateRegistry([&](com::RegistryTree& tree) {
    // The type library goes in first: the class entries refer to it.
    if (model) {
      if (doRegister)
        com::RegisterTypeLibIn(tree, *model, path, "");
      else
        com::UnRegisterTypeLibIn(tree, *model);
    }
    for (const auto& f : factories_) f->UpdateRegistry(tree, doRegister);
  });
}

void TComServer::Initialize(const KwPackageInfoTable& units) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (initialized_) return;
  }
  // Units create factories, which call back into AddFactory: no lock held here. Apartment
  // servers are entered from one thread at a time, so the flag needs no more than that.
  rtl::InitializePackage(units);
  std::lock_guard<std::mutex> lock(lock_);
  initialized_ = true;
}

void TComServer::Unload(rtl::HMODULE module, const KwPackageInfoTable& units) {
  TComServer* server = nullptr;
  {
    std::lock_guard<std::mutex> lock(gServersLock);
    auto it = Servers().find(module);
    if (it == Servers().end()) return;
    server = it->second;
    Servers().erase(it);
  }
  if (server->initialized_) {
    try {
      rtl::FinalizePackage(units);
    } catch (...) {
      // Nothing can report it from a module being unloaded.
    }
  }
  delete server;
}

HRESULT TComServer::DllGetClassObject(const KwPackageInfoTable& units, const GUID& clsid, const GUID& iid, void** out) {
  if (!out) return com::E_POINTER;
  *out = nullptr;
  if (com::IsNullRef(&clsid) || com::IsNullRef(&iid)) return com::E_INVALIDARG;
  try {
    Initialize(units);
    TComObjectFactory* factory = FindFactory(clsid);
    if (!factory) return com::CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(iid, out);
  } catch (...) {
    KeepReason(std::current_exception());
    return com::E_UNEXPECTED;
  }
}

HRESULT TComServer::DllCanUnloadNow() {
  return CanUnloadNow() ? com::S_OK : com::S_FALSE;
}

HRESULT TComServer::DllRegisterServer(const KwPackageInfoTable& units) {
  try {
    Initialize(units);
    UpdateRegistry(true);
    return com::S_OK;
  } catch (...) {
    KeepReason(std::current_exception());
    return com::E_FAIL;
  }
}

HRESULT TComServer::DllUnregisterServer(const KwPackageInfoTable& units) {
  try {
    Initialize(units);
    UpdateRegistry(false);
    return com::S_OK;
  } catch (...) {
    KeepReason(std::current_exception());
    return com::E_FAIL;
  }
}

}  // namespace activex
