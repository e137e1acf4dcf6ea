// The runtime's API with C linkage under the standard names, for clients in any language
// (Python ctypes, C, anything that can call a C function) that know the COM binary standard and
// none of our headers. Identifiers are passed by pointer (REFCLSID is `const CLSID*` in C),
// strings are 16-bit OLECHAR text, and every function forwards to the C++ function of the same
// name in namespace com. A null identifier pointer is refused with E_INVALIDARG before anything
// is read.
#include <cstddef>

#include "com/Activation.h"
#include "com/ObjIdl.h"
#include "com/OleAuto.h"
#include "com/OleFont.h"
#include "com/TypeLib.h"
#include "com/Variant.h"

// extern "C" keeps the plain, unmangled name that a lookup by string needs, and default visibility
// keeps the symbol exported even when the library is built with hidden visibility.
#define KW_C_EXPORT extern "C" __attribute__((visibility("default")))

using namespace com;

// ---- initialization and activation -------------------------------------------------------

KW_C_EXPORT HRESULT CoInitialize(void* reserved) {
  // The com:: qualifier is needed: the using directive makes this function and its namesake both
  // visible here, and with the same parameters an unqualified call would be ambiguous.
  return com::CoInitialize(reserved);
}
KW_C_EXPORT HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  return com::CoInitializeEx(reserved, coInit);
}
KW_C_EXPORT void CoUninitialize() {
  com::CoUninitialize();
}

KW_C_EXPORT HRESULT CoGetClassObject(const CLSID* clsid, DWORD context, COSERVERINFO* server, const IID* iid,
                                     void** out) {
  // Both pointers are dereferenced below to form the references the C++ function takes, so null
  // has to be caught here. The output is cleared on refusal, so a client that releases whatever it
  // finds there does not use a stale pointer.
  if (!clsid || !iid) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return com::CoGetClassObject(*clsid, context, server, *iid, out);
}

KW_C_EXPORT HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid, void** out) {
  // Same rule as in CoGetClassObject: the two identifiers are checked here, while outer and a null
  // out are passed on for the C++ function to judge.
  if (!clsid || !iid) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return com::CoCreateInstance(*clsid, outer, context, *iid, out);
}

KW_C_EXPORT HRESULT CoCreateInstanceEx(const CLSID* clsid, IUnknown* outer, DWORD context, COSERVERINFO* server,
                                       DWORD count, MULTI_QI* results) {
  if (!clsid) return E_INVALIDARG;
  // Every pIID is checked before anything is activated, so a null in the third of three entries
  // refuses the whole call instead of leaving two objects created. A null results array skips the
  // loop and goes on to the C++ function.
  for (DWORD i = 0; results && i < count; ++i)
    if (!results[i].pIID) return E_INVALIDARG;
  return com::CoCreateInstanceEx(*clsid, outer, context, server, count, results);
}

KW_C_EXPORT void CoFreeUnusedLibraries() {
  com::CoFreeUnusedLibraries();
}

KW_C_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR progID, CLSID* clsid) {
  return com::CLSIDFromProgID(progID, clsid);
}

KW_C_EXPORT HRESULT ProgIDFromCLSID(const CLSID* clsid, LPOLESTR* progID) {
  if (!clsid) {
    // The string pointer is cleared so that a client can pass it to CoTaskMemFree whatever the
    // result was.
    if (progID) *progID = nullptr;
    return E_INVALIDARG;
  }
  return com::ProgIDFromCLSID(*clsid, progID);
}

KW_C_EXPORT HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  return com::CLSIDFromString(text, clsid);
}

KW_C_EXPORT int StringFromGUID2(const GUID* guid, LPOLESTR buffer, int size) {
  // The result is a character count, not an HRESULT, so a null identifier is reported as 0
  // characters written.
  return guid ? com::StringFromGUID2(*guid, buffer, size) : 0;
}

KW_C_EXPORT void* CoTaskMemAlloc(std::size_t size) {
  return com::CoTaskMemAlloc(size);
}
KW_C_EXPORT void* CoTaskMemRealloc(void* p, std::size_t size) {
  return com::CoTaskMemRealloc(p, size);
}
KW_C_EXPORT void CoTaskMemFree(void* p) {
  com::CoTaskMemFree(p);
}

// ---- strings ------------------------------------------------------------------------------

KW_C_EXPORT BSTR SysAllocString(const OLECHAR* text) {
  return com::SysAllocString(text);
}
KW_C_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The length counts 16-bit characters here, but bytes in SysAllocStringByteLen: the text "abc"
  // is 3 in the one and 6 in the other.
  return com::SysAllocStringLen(text, length);
}
KW_C_EXPORT BSTR SysAllocStringByteLen(const char* text, UINT length) {
  return com::SysAllocStringByteLen(text, length);
}
KW_C_EXPORT BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  return com::SysReAllocString(bstr, text);
}
KW_C_EXPORT void SysFreeString(BSTR bstr) {
  com::SysFreeString(bstr);
}
KW_C_EXPORT UINT SysStringLen(BSTR bstr) {
  return com::SysStringLen(bstr);
}
KW_C_EXPORT UINT SysStringByteLen(BSTR bstr) {
  return com::SysStringByteLen(bstr);
}

// ---- variants -----------------------------------------------------------------------------

KW_C_EXPORT void VariantInit(VARIANT* v) {
  // There is no result to report a null pointer with, so it is ignored.
  if (v) com::VariantInit(v);
}
KW_C_EXPORT HRESULT VariantClear(VARIANT* v) {
  return com::VariantClear(v);
}
KW_C_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  return com::VariantCopy(dest, src);
}
KW_C_EXPORT HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  return com::VariantCopyInd(dest, src);
}
KW_C_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  return com::VariantChangeType(dest, src, flags, vt);
}
KW_C_EXPORT HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt) {
  return com::VariantChangeTypeEx(dest, src, lcid, flags, vt);
}

// ---- error information --------------------------------------------------------------------

KW_C_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  return com::CreateErrorInfo(out);
}
KW_C_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  return com::SetErrorInfo(reserved, info);
}
KW_C_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out) {
  return com::GetErrorInfo(reserved, out);
}

// ---- type libraries and dispatch ------------------------------------------------------------

KW_C_EXPORT HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** out) {
  // A null file or out is refused by com::LoadTypeLib, so no check is repeated here.
  return com::LoadTypeLib(file, out);
}

KW_C_EXPORT HRESULT LoadRegTypeLib(const GUID* libid, WORD major, WORD minor, LCID lcid, ITypeLib** out) {
  // Only libid needs a check, because it is the one pointer turned into a reference. Null out is
  // refused by the C++ function.
  if (!libid) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return com::LoadRegTypeLib(*libid, major, minor, lcid, out);
}

KW_C_EXPORT HRESULT QueryPathOfRegTypeLib(const GUID* libid, WORD major, WORD minor, LCID lcid, BSTR* path) {
  if (!libid) return E_INVALIDARG;
  return com::QueryPathOfRegTypeLib(*libid, major, minor, lcid, path);
}

KW_C_EXPORT HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  // The C++ function finds the parsed model behind lib and answers E_INVALIDARG when there is
  // none, so an ITypeLib that the client implements itself cannot be registered this way.
  return com::RegisterTypeLib(lib, fullPath, helpDir);
}

KW_C_EXPORT HRESULT UnRegisterTypeLib(const GUID* libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
  if (!libid) return E_INVALIDARG;
  // The syskind is part of the standard signature, but com::UnRegisterTypeLib does not use it.
  return com::UnRegisterTypeLib(*libid, major, minor, lcid, syskind);
}

KW_C_EXPORT HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids) {
  return com::DispGetIDsOfNames(info, names, count, ids);
}

KW_C_EXPORT HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
  // No identifier is passed by pointer here, so the arguments go through unchanged. The C++
  // function refuses a null info and hands the rest to ITypeInfo::Invoke.
  return com::DispInvoke(instance, info, id, flags, params, result, excep, argErr);
}

// ---- global memory, streams and fonts -------------------------------------------------------

KW_C_EXPORT HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  return com::GlobalAlloc(flags, bytes);
}
KW_C_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  return com::GlobalReAlloc(block, bytes, flags);
}
KW_C_EXPORT void* GlobalLock(HGLOBAL block) {
  return com::GlobalLock(block);
}
KW_C_EXPORT BOOL GlobalUnlock(HGLOBAL block) {
  return com::GlobalUnlock(block);
}
KW_C_EXPORT std::size_t GlobalSize(HGLOBAL block) {
  return com::GlobalSize(block);
}
KW_C_EXPORT HGLOBAL GlobalFree(HGLOBAL block) {
  return com::GlobalFree(block);
}

KW_C_EXPORT HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** out) {
  return com::CreateStreamOnHGlobal(block, deleteOnRelease, out);
}
KW_C_EXPORT HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  return com::GetHGlobalFromStream(stream, block);
}

KW_C_EXPORT HRESULT OleCreateFontIndirect(FONTDESC* desc, const IID* iid, void** out) {
  // Only the identifier is checked here, since it becomes a reference. The font description goes
  // on as it came, null included.
  if (!iid) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return com::OleCreateFontIndirect(desc, *iid, out);
}
