// Activation of in-process servers through the registry, and the libraries it has loaded.
#include "com/Activation.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "com/OleAuto.h"
#include "com/Registry.h"
#include "com/Remote.h"
#include "rtl/Resources.h"

namespace com {

namespace {

using DllGetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowProc = HRESULT (*)();

// An entry is added only once the library has loaded and its class-object entry point was found,
// so `module` and `getClassObject` are not null here.
struct LoadedServer {
  // Compared byte for byte, so two spellings of one file give two entries, each with its own
  // LoadLibrary call.
  std::string path;  // as registered
  rtl::HMODULE module;
  DllGetClassObjectProc getClassObject;
  // Null when the library does not export it; CoFreeUnusedLibraries then keeps the library loaded.
  DllCanUnloadNowProc canUnloadNow;
};

// Guards both Servers() and Resolved(). It is not recursive, so code holding it must not call
// ServerEntry, which takes it itself.
std::mutex gServersLock;
std::vector<LoadedServer>& Servers() {
  static std::vector<LoadedServer> v;
  return v;
}

// The entry point found for a class, valid while the registry is the tree it was read from (the
// registry hands out the same tree until the file changes) and the library stays loaded.
struct ResolvedClass {
  // Holding the tree keeps its address from being reused, so comparing pointers is enough to tell
  // whether the entry is still current.
  std::shared_ptr<const RegistryTree> tree;
  DllGetClassObjectProc entry;
};
std::map<CLSID, ResolvedClass>& Resolved() {
  static std::map<CLSID, ResolvedClass> m;
  return m;
}

// The reason for a failure, in the thread's error information, as the caller's next
// GetErrorInfo reads it.
void SetErrorText(const rtl::AnsiString& text) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  rtl::WideString description = rtl::AnsiToWide(text);
  create->SetDescription(description.data());
  ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
  SetErrorInfo(0, info.Get());
}

thread_local int tInitCount = 0;
// Has meaning only while tInitCount is above zero; the first initialization after that sets it
// afresh.
thread_local DWORD tInitMode = 0;

rtl::AnsiString ClassKey(REFCLSID clsid) {
  return "CLSID\\" + GUIDToString(clsid);
}

std::string Lower(std::u16string_view s) {
  std::string out;
  // Only ASCII survives: any other UTF-16 unit becomes '?', so a name containing one equals none
  // of the literal names it is compared with.
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?');
  return out;
}

// The entry point of the library registered at `path` (UTF-8, as Linux names it), loading it on
// first use. A failure leaves the loader's reason in the thread's error information.
HRESULT ServerEntry(const std::string& path, DllGetClassObjectProc& entry) {
  // Held across the load as well as the search, so two threads asking for the same path cannot
  // both load it.
  std::lock_guard<std::mutex> lock(gServersLock);
  for (const LoadedServer& s : Servers())
    if (s.path == path) {
      entry = s.getClassObject;
      return S_OK;
    }
  rtl::HMODULE module = rtl::LoadLibrary(path);
  if (!module) {
    SetErrorText(rtl::Utf8ToAnsi("Cannot load " + path + ": " + rtl::LastLoadError()));
    return CO_E_DLLNOTFOUND;
  }
  auto get = reinterpret_cast<DllGetClassObjectProc>(rtl::GetProcAddress(module, "DllGetClassObject"));
  if (!get) {
    // Gives back the reference just taken. Nothing was recorded, so the next request for this path
    // tries the load again.
    rtl::FreeLibrary(module);
    SetErrorText(rtl::Utf8ToAnsi(path + " has no DllGetClassObject entry point"));
    return CO_E_ERRORINDLL;
  }
  auto canUnload = reinterpret_cast<DllCanUnloadNowProc>(rtl::GetProcAddress(module, "DllCanUnloadNow"));
  Servers().push_back({path, module, get, canUnload});
  entry = get;
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void* reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD coInit) {
  DWORD mode = coInit & COINIT_APARTMENTTHREADED;
  // Refused before the count changes, so the caller must not balance this failure with
  // CoUninitialize.
  if (tInitCount > 0 && tInitMode != mode) return RPC_E_CHANGED_MODE;
  tInitMode = mode;
  // The test sees the count before the increment: the first call compares 0 and returns S_OK, the
  // second compares 1 and returns S_FALSE.
  return tInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls leave the count at zero. Reaching zero unloads nothing; it only lets the thread
  // choose another mode.
  if (tInitCount > 0) --tInitCount;
}

bool IsLocalMachineName(std::u16string_view name) {
  if (name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\') name.remove_prefix(2);
  std::string n = Lower(name);
  if (n.empty() || n == "." || n == "localhost" || n == "localhost.localdomain" || n == "127.0.0.1" || n == "::1")
    return true;
  // Zero-filled and offered one byte short, so the name is terminated even if gethostname
  // truncates it.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::string h;
  for (const char* p = host; *p; ++p) h.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  // With a host name of "pc1.example.org", both that and "pc1" match. Without a dot, find gives
  // npos and substr returns the whole name.
  return n == h || n == h.substr(0, h.find('.'));
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (IsNullRef(&clsid) || IsNullRef(&iid)) return E_INVALIDARG;
  if (server && server->pwszName && !IsLocalMachineName(server->pwszName)) return RPC_S_SERVER_UNAVAILABLE_HR;
  // One in-process bit is enough: CLSCTX_ALL (0x17) passes, CLSCTX_LOCAL_SERVER alone (0x4) does
  // not.
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  std::shared_ptr<const RegistryTree> tree;
  try {
    tree = ReadRegistry();
  } catch (const ERegistryException& e) {
    SetErrorText(e.Message());
    return REGDB_E_READREGDB;
  }
  DllGetClassObjectProc entry = nullptr;
  {
    // The lock ends with this block because ServerEntry below locks the same mutex. An entry from
    // an older tree is ignored here and overwritten after the new lookup.
    std::lock_guard<std::mutex> lock(gServersLock);
    auto it = Resolved().find(clsid);
    if (it != Resolved().end() && it->second.tree == tree) entry = it->second.entry;
  }
  if (!entry) {
    std::optional<rtl::AnsiString> path = tree->GetValue(ClassKey(clsid) + "\\InprocServer32", "");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    if (HRESULT hr = ServerEntry(*path, entry); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(gServersLock);
    Resolved()[clsid] = {tree, entry};
  }
  // Called without the lock, so the library may itself activate other classes from its entry
  // point.
  return entry(clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsNullRef(&clsid) || IsNullRef(&iid)) return E_INVALIDARG;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::Iid, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, out);
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results) {
  if (count == 0 || !results) return E_INVALIDARG;
  // Filled in before anything can fail, so after a later error the caller finds null pointers
  // rather than leftovers.
  for (DWORD i = 0; i < count; ++i) {
    results[i].pItf = nullptr;
    results[i].hr = E_NOINTERFACE;
  }
  ComPtr<IUnknown> object;
  if (server && server->pwszName && !IsLocalMachineName(server->pwszName)) {
    // Another machine: its activation service creates the object, we hold a proxy.
    if (!(context & CLSCTX_REMOTE_SERVER) || outer) return outer ? CLASS_E_NOAGGREGATION : REGDB_E_CLASSNOTREG;
    // The remote side is asked for the first interface only; the loop below queries the object for
    // all of them, this one included.
    HRESULT hr = remote::CreateRemoteInstance(server->pwszName, clsid, *results[0].pIID, object.PutVoid());
    if (FAILED(hr)) return hr;
  } else {
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, server, IClassFactory::Iid, factory.PutVoid());
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, IUnknown::Iid, object.PutVoid());
    if (FAILED(hr)) return hr;
  }
  DWORD found = 0;
  for (DWORD i = 0; i < count; ++i) {
    // Each success carries its own reference, which the caller must release; `object` drops only
    // the one held here.
    results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
    if (SUCCEEDED(results[i].hr)) ++found;
  }
  // With three requested and two found the result is CO_S_NOTALLINTERFACES, a success code, so
  // callers must check each `hr` too.
  return found == count ? S_OK : found ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

void CoFreeUnusedLibraries() {
  // Modules are collected first and freed after the lock is released, so a library's own unload
  // code does not run under it.
  std::vector<rtl::HMODULE> unload;
  {
    std::lock_guard<std::mutex> lock(gServersLock);
    auto& v = Servers();
    for (auto it = v.begin(); it != v.end();) {
      if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
        // The whole cache goes because an entry does not record its library; classes of libraries
        // still loaded are resolved again on their next request.
        Resolved().clear();  // entries may point into the library
        unload.push_back(it->module);
        it = v.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (rtl::HMODULE m : unload) rtl::FreeLibrary(m);
}

HRESULT CLSIDFromProgID(LPCOLESTR progID, CLSID* clsid) {
  if (!progID || !clsid) return E_INVALIDARG;
  std::string name = rtl::WideToUtf8(progID);  // the registry holds UTF-8
  // A backslash would make the name a path to some deeper key instead of a single ProgID.
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  std::optional<rtl::AnsiString> text;
  try {
    text = ReadRegistry()->GetValue(name + "\\Clsid", "");
  } catch (const ERegistryException& e) {
    SetErrorText(e.Message());
    return REGDB_E_READREGDB;
  }
  if (!text) return CO_E_CLASSSTRING;
  auto g = TryParseGUID(*text);
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progID) {
  if (!progID) return E_INVALIDARG;
  *progID = nullptr;
  std::optional<rtl::AnsiString> text;
  try {
    text = ReadRegistry()->GetValue(ClassKey(clsid) + "\\ProgID", "");
  } catch (const ERegistryException& e) {
    SetErrorText(e.Message());
    return REGDB_E_READREGDB;
  }
  if (!text) return REGDB_E_CLASSNOTREG;
  rtl::WideString w = rtl::Utf8ToWide(*text);
  // Sized in bytes with room for the NUL: "A.B" takes 4 characters. The caller frees it with
  // CoTaskMemFree.
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
  *progID = p;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  rtl::AnsiString s = rtl::WideToAnsi(text);
  // An opening brace settles the choice: malformed GUID text fails at once and is not tried as a
  // ProgID.
  if (!s.empty() && s[0] == '{') {
    auto g = TryParseGUID(s);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  HRESULT hr = CLSIDFromProgID(text, clsid);
  // Every failure becomes CO_E_CLASSSTRING, even an unreadable registry, though the error text set
  // for that remains.
  return FAILED(hr) ? CO_E_CLASSSTRING : hr;
}

int StringFromGUID2(REFIID guid, LPOLESTR buffer, int size) {
  rtl::AnsiString s = GUIDToString(guid);
  // The 38 characters need a size of at least 39; with 38 the buffer is left untouched.
  if (!buffer || size < static_cast<int>(s.size()) + 1) return 0;
  for (std::size_t i = 0; i < s.size(); ++i) buffer[i] = static_cast<OLECHAR>(s[i]);
  buffer[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}

void* CoTaskMemAlloc(std::size_t size) {
  // malloc(0) may return null, which callers would take for lack of memory, so an empty request
  // gets one byte.
  return std::malloc(size ? size : 1);
}
void* CoTaskMemRealloc(void* p, std::size_t size) {
  // A size of zero must not reach realloc, which could free the block. On failure the old block
  // stays valid and still belongs to the caller.
  return std::realloc(p, size ? size : 1);
}
void CoTaskMemFree(void* p) {
  // Null is accepted. A BSTR must not come here, since its pointer lies past the start of its
  // block; SysFreeString handles those.
  std::free(p);
}

}  // namespace com
