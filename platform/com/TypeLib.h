// Type libraries at run time: ITypeLib and ITypeInfo over a parsed IDL library, loading from a
// module's TYPELIB resource or from a file, and registration under HKEY_CLASSES_ROOT\TypeLib.
// Every interface they describe is also late-bound through them: GetIDsOfNames and Invoke work
// from the type information alone (DispatchTable.h, Invoke.cpp).
//
// RegisterTypeLib writes, for library L with version M.m (hexadecimal, as the registry writes
// versions) and file P:
//   TypeLib\{L}\M.m                 @ = the library's help string
//   TypeLib\{L}\M.m\0\win32         @ = P
//   TypeLib\{L}\M.m\FLAGS           @ = the library flags in decimal ("0")
//   TypeLib\{L}\M.m\HELPDIR         @ = the help directory (the directory of P when none is given)
// and for every interface marked oleautomation or dual, and every dispinterface, with IID I:
//   Interface\{I}                   @ = the interface's name
//   Interface\{I}\ProxyStubClsid    @ = {00020424-0000-0000-C000-000000000046} (an interface)
//   Interface\{I}\ProxyStubClsid32       or {00020420-0000-0000-C000-000000000046} (a dispinterface)
//   Interface\{I}\TypeLib           @ = {L}, "Version" = "M.m"
// Plain custom interfaces (neither oleautomation nor dual) get no Interface key: nothing could
// marshal them. UnRegisterTypeLib removes exactly these keys, and TypeLib\{L} itself once no
// version of it is left.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "com/OleAuto.h"
#include "com/Registry.h"
#include "com/TypeLibModel.h"
#include "rtl/Resources.h"

namespace com {

inline constexpr HRESULT TYPE_E_WRONGTYPEKIND = static_cast<HRESULT>(0x8002802Au);
inline constexpr HRESULT TYPE_E_NAMECONFLICT = static_cast<HRESULT>(0x8002802Cu);

// Loads a type library: "stdole2.tlb" is built in; a shared library (.so, .ocx…) gives its
// TYPELIB resource 1; any other file is read as IDL text. TYPE_E_CANTLOADLIBRARY when the file
// cannot be read or has no type library, TYPE_E_INVDATAREAD when the IDL does not parse (the
// parser's message is left as the thread's error information).
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** out);
// The library registered for libid and version (TypeLib\{…}\M.m\<lcid>\win32).
// TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, ITypeLib** out);
HRESULT QueryPathOfRegTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, BSTR* path);
// Writes the keys above; TYPE_E_REGISTRYACCESS when the registry cannot be written.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
HRESULT UnRegisterTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
// DispGetIDsOfNames: ITypeInfo::GetIDsOfNames: names compare without case; names[1…] name the
// member's parameters, whose ids are their positions. DISP_E_UNKNOWNNAME (with DISPID_UNKNOWN in
// the slot) for a name that is not there.
HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);
// DispInvoke: ITypeInfo::Invoke on `instance`, a pointer to the interface that `info`
// describes. For an interface of one of our libraries the member's function-table slot is
// called with the arguments converted from DISPPARAMS (rules in Invoke.cpp); a member that fails
// gives DISP_E_EXCEPTION with EXCEPINFO from the thread's error information.
HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr);

// ---- for C++ code of the platform ----

// A library over parsed IDL (raises EIdlError), from a module's TYPELIB resource `name`
// (nullptr when the module has none; raises EIdlError when it does not parse).
ComPtr<ITypeLib> TypeLibFromIdl(std::string_view idlText, const std::string& fileName);
ComPtr<ITypeLib> TypeLibFromModule(rtl::HMODULE module, std::string_view name = "1");
// The parsed form behind one of our ITypeLib objects (nullptr for a foreign one).
std::shared_ptr<const IdlLibrary> TypeLibModel(ITypeLib* lib);
// The keys that RegisterTypeLib writes, and their removal, inside a registry update. `path` and
// `helpDir` are file names as Linux has them (UTF-8, as the registry holds them).
void RegisterTypeLibIn(RegistryTree& tree, const IdlLibrary& lib, const rtl::AnsiString& path,
                       const rtl::AnsiString& helpDir);
void UnRegisterTypeLibIn(RegistryTree& tree, const IdlLibrary& lib);
// "M.m" as the registry writes a version (hexadecimal parts).
rtl::AnsiString VersionKeyName(WORD major, WORD minor);

}  // namespace com
