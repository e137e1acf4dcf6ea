// Activation: from a class identifier to a running object. CoGetClassObject reads
// CLSID\{…}\InprocServer32 from the registry, loads that library once, and asks its
// DllGetClassObject for the class factory; CoCreateInstance then asks the factory for an
// object. CoFreeUnusedLibraries unloads libraries whose DllCanUnloadNow says S_OK.
//
// COM need not be initialized before these calls; CoInitialize/CoUninitialize keep a per-thread
// count and report S_FALSE for a nested initialization, as clients expect.
#pragma once

#include <cstddef>
#include <string_view>

#include "com/Bstr.h"
#include "com/Unknown.h"

namespace com {

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = 0x3,
  CLSCTX_SERVER = 0x15,
  CLSCTX_ALL = 0x17,
};

enum COINIT : DWORD { COINIT_APARTMENTTHREADED = 0x2, COINIT_MULTITHREADED = 0x0 };

struct COAUTHINFO;
struct COSERVERINFO {
  DWORD dwReserved1;
  LPOLESTR pwszName;  // the machine; null or a name of this machine means here
  COAUTHINFO* pAuthInfo;
  DWORD dwReserved2;
};
struct MULTI_QI {
  const IID* pIID;
  IUnknown* pItf;
  HRESULT hr;
};

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// The class factory (or the interface asked of it). REGDB_E_CLASSNOTREG when the class has no
// in-process server registered, CO_E_DLLNOTFOUND when its library does not load,
// CO_E_ERRORINDLL when it lacks DllGetClassObject, REGDB_E_READREGDB when the registry file
// cannot be read, RPC_S_SERVER_UNAVAILABLE_HR for another machine.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// Creates one object and asks it for each interface in `results`; S_OK when all were found,
// CO_S_NOTALLINTERFACES (0x00080012) when some, E_NOINTERFACE when none.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);
// Unloads every library loaded by activation whose DllCanUnloadNow reports S_OK.
void CoFreeUnusedLibraries();

HRESULT CLSIDFromProgID(LPCOLESTR progID, CLSID* clsid);
// *progID is allocated with CoTaskMemAlloc. REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progID);
// "{…}" text (or a ProgID) to a CLSID; CO_E_CLASSSTRING when it is neither.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Writes the 38-character text and its NUL into buffer; the count written, or 0 when too small.
int StringFromGUID2(REFIID guid, LPOLESTR buffer, int size);

void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* p, std::size_t size);
void CoTaskMemFree(void* p);

inline constexpr HRESULT CO_S_NOTALLINTERFACES = 0x00080012;

// True when the name designates this machine: empty, "localhost", "127.0.0.1", "::1", "." or
// the host name (with or without its domain), optionally preceded by "\\", in any case.
bool IsLocalMachineName(std::u16string_view name);

}  // namespace com
