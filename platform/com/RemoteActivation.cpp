// Activation on another machine: the machine name parsed into host and port, the transport
// library loaded from beside this one, the service asked for the object, and a proxy made from
// the interface's type information on this machine.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "com/Registry.h"
#include "com/Remote.h"
#include "com/TypeLib.h"
#include "rtl/Resources.h"

namespace com::remote {

namespace {

// Best effort: when no error object can be created, the thread keeps the error information it had
// and the caller's HRESULT stands alone.
void SetErrorText(const std::string& utf8) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  rtl::WideString w = rtl::Utf8ToWide(utf8);
  create->SetDescription(w.data());
  SetErrorInfo(0, create.As<IErrorInfo>().Get());
}

std::string Setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// "host", "host:port", "[v6]" or "[v6]:port"; false when the port is not a number in range.
bool SplitMachine(const std::string& machine, std::string& host, uint16_t& port) {
  // rest keeps the colon in front of the port until it is checked, so that a bare "host:" is
  // refused instead of getting the default port.
  std::string rest;
  port = kDefaultPort;
  if (!machine.empty() && machine[0] == '[') {
    auto close = machine.find(']');
    if (close == std::string::npos) return false;
    host = machine.substr(1, close - 1);
    rest = machine.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    // Without brackets the first colon ends the host, so an unbracketed IPv6 form is refused:
    // "a::1" gives host "a" and port text ":1", which is not all digits.
    auto colon = machine.find(':');
    host = machine.substr(0, colon);
    if (colon != std::string::npos) rest = machine.substr(colon);
  }
  if (host.empty()) return false;
  if (!rest.empty()) {
    rest.erase(0, 1);
    // Five digits at most keep strtoul far from overflow; the range check then refuses 0 and, for
    // example, 70000.
    if (rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long p = std::strtoul(rest.c_str(), nullptr, 10);
    if (p == 0 || p > 65535) return false;
    port = static_cast<uint16_t>(p);
  }
  return true;
}

// The transport's entry point, from libkwcomrpc.so in the directory of this library.
ConnectProc Transport(std::string* why) {
  static std::once_flag once;
  static ConnectProc proc = nullptr;
  static std::string failure;
  // The load is tried once per process. Its outcome, the entry point or the failure text, serves
  // every later call, so a library that was absent at first is not looked for again.
  std::call_once(once, [] {
    Dl_info info{};
    std::string dir;
    if (dladdr(reinterpret_cast<void*>(&Transport), &info) && info.dli_fname) {
      dir = info.dli_fname;
      auto slash = dir.rfind('/');
      dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    }
    rtl::HMODULE module = rtl::LoadLibrary(dir + "libkwcomrpc.so");
    if (!module) {
      failure = "the remote transport cannot be loaded: " + rtl::LastLoadError();
      return;
    }
    proc = reinterpret_cast<ConnectProc>(rtl::GetProcAddress(module, "KwComRpcConnect"));
    if (!proc) failure = "the remote transport has no entry point KwComRpcConnect";
  });
  if (!proc && why) *why = failure;
  return proc;
}

// The interface to marshal when the caller asks for IUnknown or IDispatch: the coclass's default.
bool DefaultInterface(REFCLSID clsid, IID& iid) {
  ComPtr<ITypeLib> lib;
  if (FAILED(LoadClassTypeLib(clsid, lib.ReleaseAndGetAddressOf()))) return false;
  auto model = TypeLibModel(lib.Get());
  if (!model) return false;
  for (const IdlTypeInfo& t : model->Types) {
    if (t.Kind != TKIND_COCLASS || t.Guid != clsid) continue;
    for (const IdlImplType& impl : t.ImplTypes) {
      // Source interfaces are the events that the object calls, not ones it implements, so a
      // default source is passed over.
      if (!(impl.Flags & IMPLTYPEFLAG_FDEFAULT) || (impl.Flags & IMPLTYPEFLAG_FSOURCE)) continue;
      const IdlLibrary& owner = model->RefLibrary(impl.RefLibrary);
      if (impl.RefIndex < 0 || static_cast<std::size_t>(impl.RefIndex) >= owner.Types.size()) return false;
      iid = owner.Types[impl.RefIndex].Guid;
      return true;
    }
  }
  return false;
}

}  // namespace

HRESULT CreateRemoteInstance(std::u16string_view machine, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::string host;
  uint16_t port = 0;
  std::string name = rtl::WideToUtf8(rtl::WideString(machine));
  // A name in UNC form loses its two leading backslashes: \\srv:5000 becomes srv:5000.
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') name.erase(0, 2);
  if (!SplitMachine(name, host, port)) {
    SetErrorText("\"" + name + "\" is not a machine name (host or host:port)");
    return E_INVALIDARG;
  }
  // marshalled is the interface asked for on the wire; the caller's iid is asked of the finished
  // proxy at the end. They differ only when the coclass's default interface stands in for IUnknown
  // or IDispatch.
  IID marshalled = iid;
  if ((iid == IUnknown::Iid || iid == IDispatch::Iid) && !DefaultInterface(clsid, marshalled)) {
    SetErrorText("The class " + GUIDToString(clsid) + " has no type library here that names its default interface");
    return REGDB_E_CLASSNOTREG;
  }
  ComPtr<ITypeInfo> info;
  // Type information is looked up before any connection, so an interface that cannot be marshalled
  // here costs no object on the other machine.
  if (HRESULT hr = FindMarshalTypeInfo(clsid, marshalled, info.ReleaseAndGetAddressOf()); hr != S_OK) return hr;
  std::string why;
  ConnectProc connect = Transport(&why);
  if (!connect) {
    SetErrorText(why);
    return RPC_S_SERVER_UNAVAILABLE_HR;
  }
  ClientTls tls{Setting("KW_COM_CLIENT_CA"), Setting("KW_COM_CLIENT_CERT"), Setting("KW_COM_CLIENT_KEY")};
  std::shared_ptr<RemoteRef> ref;
  HRESULT hr = connect(host, port, tls, clsid, marshalled, &ref, &why);
  // A success that brings no reference counts as a failure too, and is then reported as
  // E_UNEXPECTED.
  if (FAILED(hr) || !ref) {
    SetErrorText("Remote activation on " + name + " failed" + (why.empty() ? "" : ": " + why));
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  ComPtr<IUnknown> proxy;
  if (HRESULT p = CreateProxy(std::move(ref), clsid, marshalled, info.Get(), proxy.PutVoid()); FAILED(p)) return p;
  // QueryInterface takes the caller's own reference and the one in proxy is dropped on return, so
  // when the query fails the proxy goes away with its hold on the remote object.
  return proxy->QueryInterface(iid, out);
}

}  // namespace com::remote
