// Type libraries written as IDL text, and the parsed form that ITypeLib/ITypeInfo, the
// registration code and the kwtlb header generator read.
//
// The IDL is a readable subset of the standard interface definition language:
//
//   [uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F), version(1.0), helpstring("Servidor …")]
//   library TallyHost
//   {
//     importlib("stdole2.tlb");          // the only library that can be imported
//     interface IEstadistica;             // forward declarations are allowed
//
//     [uuid(…), version(1.0), helpstring("…"), oleautomation | dual | hidden | nonextensible]
//     interface IEstadistica : IUnknown   // or IDispatch, or an interface declared before
//     {
//       [id(0x00000001), helpstring("…")] HRESULT _stdcall Inserta([in] long Dato);
//       [id(0x00000002)] HRESULT _stdcall Maximo([out, retval] long* Resultado);
//       [propget, id(-518)] HRESULT Caption([out, retval] BSTR* Value);
//       [propput, id(-518)] HRESULT Caption([in] BSTR Value);
//     };
//
//     [uuid(…), helpstring("…")]
//     dispinterface IFooEvents { properties: [id(9)] long Count; methods: [id(1)] void OnClick(void); };
//
//     [uuid(…), version(1.0), helpstring("…"), control, noncreatable]
//     coclass Foo { [default] interface IFoo; [default, source] dispinterface IFooEvents; };
//
//     typedef [uuid(…), version(1.0)] enum TxMouseButton { mbLeft = 0, mbRight, mbMiddle } TxMouseButton;
//     typedef [uuid(…), public] unsigned long OLE_COLOR;   // an alias
//   };
//
// Comments are // and /* */. Library attributes: uuid, version, helpstring, helpfile,
// helpcontext, lcid, control, hidden, restricted. Type attributes: uuid, version, helpstring,
// helpcontext, odl, public, oleautomation, dual, hidden, restricted, nonextensible,
// noncreatable, appobject, licensed, control, aggregatable, predeclid, replaceable. Member
// attributes: id, propget, propput, propputref, helpstring, helpcontext, hidden, restricted,
// source, bindable, requestedit, displaybind, defaultbind, defaultcollelem, uidefault,
// nonbrowsable, immediatebind, vararg, readonly. Parameter attributes: in, out, retval, lcid,
// optional, defaultvalue(constant). Coclass members: default, source, restricted,
// defaultvtable.
//
// Types: void, HRESULT, long (32 bits), int, short, char, unsigned char/short/long/int, byte,
// hyper, float, double, BSTR, VARIANT_BOOL, VARIANT, DATE, CURRENCY, SCODE, GUID, LPSTR,
// LPWSTR, IUnknown*, IDispatch*, any interface, enumeration or alias of the library or of
// stdole2 (IFontDisp, OLE_COLOR), with any number of '*'. Members without id() are numbered
// 0x60000000 + their position. Strings are UTF-8 in the file and Windows-1252 after parsing.
// A mistake raises EIdlError "<file>, line N: <what>".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/OleAuto.h"
#include "rtl/SysUtils.h"

namespace com {

using Exception = rtl::Exception;
KW_DECLARE_EXCEPTION(EIdlError, Exception);

// A parameter, result, property or alias type.
struct IdlType {
  VARTYPE Vt = VT_EMPTY;             // VT_PTR: Pointee is the pointed-to type
  std::shared_ptr<IdlType> Pointee;  // for VT_PTR and VT_SAFEARRAY
  rtl::AnsiString UserName;          // VT_USERDEFINED: the type's name
  int RefLibrary = 0;                // VT_USERDEFINED: 0 this library, n the n-th import
  int RefIndex = -1;                 //   and the index of the type in it
};

struct IdlParam {
  rtl::AnsiString Name;
  IdlType Type;
  USHORT Flags = 0;                   // PARAMFLAG_*
  std::optional<int64_t> DefaultInt;  // defaultvalue(…) when it is a number
  std::optional<rtl::AnsiString> DefaultText;
};

struct IdlFunc {
  rtl::AnsiString Name;
  MEMBERID Id = 0;
  INVOKEKIND InvokeKind = INVOKE_FUNC;
  WORD Flags = 0;  // FUNCFLAG_*
  IdlType Result;
  std::vector<IdlParam> Params;
  rtl::AnsiString HelpString;
  DWORD HelpContext = 0;
  int VtableSlot = -1;  // slot in the function table (interfaces only)
  int Line = 0;
};

struct IdlVar {
  rtl::AnsiString Name;
  MEMBERID Id = 0;
  IdlType Type;
  WORD Flags = 0;               // VARFLAG_*
  VARKIND Kind = VAR_DISPATCH;  // VAR_CONST for enumeration members
  int64_t Value = 0;            // VAR_CONST
  rtl::AnsiString HelpString;
  DWORD HelpContext = 0;
};

struct IdlImplType {
  rtl::AnsiString Name;
  INT Flags = 0;  // IMPLTYPEFLAG_*
  int RefLibrary = 0;
  int RefIndex = -1;
};

struct IdlTypeInfo {
  rtl::AnsiString Name;
  TYPEKIND Kind = TKIND_INTERFACE;
  GUID Guid = GUID_NULL;
  WORD MajorVersion = 0, MinorVersion = 0;
  WORD Flags = 0;  // TYPEFLAG_*
  rtl::AnsiString HelpString;
  DWORD HelpContext = 0;
  std::vector<IdlFunc> Funcs;
  std::vector<IdlVar> Vars;
  std::vector<IdlImplType> ImplTypes;  // base interface, or the coclass's interfaces
  IdlType AliasOf;                     // TKIND_ALIAS
  int VtableSlots = 0;                 // interfaces: slots including the inherited ones
  int Line = 0;
  bool Defined = false;  // false while only forward-declared
};

struct IdlLibrary {
  rtl::AnsiString Name;
  GUID Libid = GUID_NULL;
  WORD MajorVersion = 0, MinorVersion = 0;
  LCID Lcid = 0;
  WORD Flags = 0;  // LIBFLAG_*
  rtl::AnsiString HelpString, HelpFile;
  DWORD HelpContext = 0;
  std::vector<rtl::AnsiString> ImportNames;                // as written in importlib(…)
  std::vector<std::shared_ptr<const IdlLibrary>> Imports;  // resolved, same order
  std::vector<IdlTypeInfo> Types;

  // The index of the named type (names compare without case), or -1.
  int FindType(std::string_view name) const;
  // The library (this or an import) that holds a reference.
  const IdlLibrary& RefLibrary(int refLibrary) const { return refLibrary == 0 ? *this : *Imports[refLibrary - 1]; }
};

// Parses IDL text; `fileName` names the text in error messages. Raises EIdlError.
std::shared_ptr<const IdlLibrary> ParseIdl(std::string_view text, const std::string& fileName);

// The standard OLE library that other libraries import ("stdole2.tlb"): IUnknown, IDispatch,
// IFontDisp, OLE_COLOR and the other OLE_* aliases.
std::shared_ptr<const IdlLibrary> StdOleLibrary();

// The C++ spelling of a type in generated declarations ("int32_t", "com::BSTR*" …).
std::string CppTypeName(const IdlLibrary& lib, const IdlType& type);

}  // namespace com
