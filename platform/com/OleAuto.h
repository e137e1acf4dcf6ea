// The automation interfaces in the standard's function-table order, with the standard's
// structures: IDispatch with DISPPARAMS and EXCEPINFO; the type information interfaces ITypeLib
// and ITypeInfo with TYPEATTR, FUNCDESC, VARDESC, ELEMDESC, TYPEDESC and TLIBATTR; the error
// information interfaces and their per-thread slot; IProvideClassInfo.
#pragma once

#include <cstdint>

#include "com/Unknown.h"
#include "com/Variant.h"

namespace com {

// These forward declarations let IDispatch, ITypeInfo and ITypeLib refer to one another through
// pointers whatever the order of definition. ITypeComp stays an incomplete type in this header, so
// a pointer to it can be passed on but not called through.
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;

using MEMBERID = DISPID;
using HREFTYPE = DWORD;
using ULONG_PTR = uintptr_t;

// Shares the value -1 with DISPID_UNKNOWN. Given to ITypeInfo::GetDocumentation in place of a
// member, it asks about the type itself.
inline constexpr MEMBERID MEMBERID_NIL = -1;
inline constexpr DISPID DISPID_UNKNOWN = -1;
// The default member, used when a client names the object without a member. The font's Name has
// this id too.
inline constexpr DISPID DISPID_VALUE = 0;
// In a property put this id names the new value: rgdispidNamedArgs[0] holds it and rgvarg[0] holds
// the value.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Bits, not an enumeration: a client that cannot tell a call from a read may pass METHOD and
// PROPERTYGET together, which is 3. Test them with a mask.
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

// For a call f(a, b, c), cArgs is 3, rgvarg[0] is c and rgvarg[2] is a. Named arguments come first
// in rgvarg and are included in cArgs, so the positional ones number cArgs - cNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled by the callee when Invoke returns DISP_E_EXCEPTION. The caller then owns the three
// strings and frees them. When pfnDeferredFillIn is set, the caller runs it first to have the
// remaining fields filled. The error is in either wCode or scode, with the other zero.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT(KW_STDCALL* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// The order of the functions is the binary contract: they take the four slots after IUnknown's
// three, so adding, moving or overloading one breaks clients built elsewhere.
struct IDispatch : IUnknown {
  static constexpr GUID Iid = ParseGUID("{00020400-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT KW_STDCALL GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  // names[0] is the member and the names after it are parameters of that member; ids receives one
  // entry for each of the `count` names.
  virtual HRESULT KW_STDCALL GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  // argErr receives an index into rgvarg, so it counts in the reversed order: for f(a, b, c) a bad
  // c is reported as 0.
  virtual HRESULT KW_STDCALL Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO* excep, UINT* argErr) = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, so lifetime
  // goes through Release, and the function table gets no destructor slot.
  ~IDispatch() = default;
};

// ---- type information ------------------------------------------------------------------

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  // The number of kinds, 8, usable as a bound but not itself a kind.
  TKIND_MAX
};
// Combined in TYPEATTR::wTypeFlags: a dual, automation-compatible, dispatchable interface has 0x40
// + 0x100 + 0x1000 = 0x1140.
enum TYPEFLAGS : WORD {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000
};
// The kind decides how a function is reached: FUNC_DISPATCH goes through IDispatch::Invoke only,
// so FUNCDESC::oVft has no use for it.
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
// The values equal the DISPATCH_ flags, so an INVOKEKIND can be masked directly against the flags
// of an Invoke call. Keep the two sets in step.
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
};
enum CALLCONV : int32_t { CC_FASTCALL = 0, CC_CDECL = 1, CC_PASCAL = 2, CC_MACPASCAL = 3, CC_STDCALL = 4 };
enum FUNCFLAGS : WORD {
  FUNCFLAG_FRESTRICTED = 0x1,
  FUNCFLAG_FSOURCE = 0x2,
  FUNCFLAG_FBINDABLE = 0x4,
  FUNCFLAG_FREQUESTEDIT = 0x8,
  FUNCFLAG_FDISPLAYBIND = 0x10,
  FUNCFLAG_FDEFAULTBIND = 0x20,
  FUNCFLAG_FHIDDEN = 0x40,
  FUNCFLAG_FUSESGETLASTERROR = 0x80,
  FUNCFLAG_FDEFAULTCOLLELEM = 0x100,
  FUNCFLAG_FUIDEFAULT = 0x200,
  FUNCFLAG_FNONBROWSABLE = 0x400,
  FUNCFLAG_FREPLACEABLE = 0x800,
  FUNCFLAG_FIMMEDIATEBIND = 0x1000
};
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum VARFLAGS : WORD {
  VARFLAG_FREADONLY = 0x1,
  VARFLAG_FSOURCE = 0x2,
  VARFLAG_FBINDABLE = 0x4,
  VARFLAG_FREQUESTEDIT = 0x8,
  VARFLAG_FDISPLAYBIND = 0x10,
  VARFLAG_FDEFAULTBIND = 0x20,
  VARFLAG_FHIDDEN = 0x40,
  VARFLAG_FRESTRICTED = 0x80
};
// Combined in PARAMDESC::wParamFlags: a result parameter marked out and retval has 0x2 + 0x8 =
// 0xA.
inline constexpr USHORT PARAMFLAG_NONE = 0, PARAMFLAG_FIN = 0x1, PARAMFLAG_FOUT = 0x2, PARAMFLAG_FLCID = 0x4,
                        PARAMFLAG_FRETVAL = 0x8, PARAMFLAG_FOPT = 0x10, PARAMFLAG_FHASDEFAULT = 0x20;
// FDEFAULT with FSOURCE, value 3, marks the default event interface of a coclass; FDEFAULT alone
// marks its default incoming interface.
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2, IMPLTYPEFLAG_FRESTRICTED = 0x4,
                     IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;
enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum LIBFLAGS : WORD {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8
};

struct ARRAYDESC;
// vt selects the valid union member, and for simple types none is. The description nests: a
// pointer to a BSTR is VT_PTR whose lptdesc has vt VT_BSTR. An hreftype has to go through
// ITypeInfo::GetRefTypeInfo before it can be used.
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY: the pointed-to type
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};
// The default value of an optional parameter; look at it only when wParamFlags has
// PARAMFLAG_FHASDEFAULT.
struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
};
struct PARAMDESC {
  PARAMDESCEX* pparamdescex;
  USHORT wParamFlags;
};
struct IDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
};
// Both union members are a pointer-sized field followed by a USHORT, so wIDLFlags and wParamFlags
// share their place. Changing the layout of one breaks that.
struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};
// lprgelemdescParam holds cParams entries in declaration order, the reverse of DISPPARAMS::rgvarg.
// A property that can be read and written has two of these, with the same memid and different
// invkind.
struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  // The first function after IDispatch's seven slots is at 7 * 8 = 56 with 8-byte pointers and at
  // 28 with 4-byte ones.
  SHORT oVft;  // byte offset of the function's slot in the function table
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};
// varkind selects the union member: oInst is a field's offset within a record, lpvarValue the
// value of a constant such as an enum member.
struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;  // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};
// The counts bound the indexes of ITypeInfo: GetFuncDesc takes 0 to cFuncs - 1, GetVarDesc 0 to
// cVars - 1, and GetRefTypeOfImplType 0 to cImplTypes - 1.
struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  // Has a meaning for TKIND_ALIAS only, where it is the type being renamed.
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
};
struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

// Structures obtained from GetTypeAttr, GetFuncDesc and GetVarDesc belong to the type information:
// give each back to the matching Release function of the same object, and do not free its parts.
struct ITypeInfo : IUnknown {
  static constexpr GUID Iid = ParseGUID("{00020401-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetTypeAttr(TYPEATTR** attr) = 0;
  virtual HRESULT KW_STDCALL GetTypeComp(ITypeComp** comp) = 0;
  virtual HRESULT KW_STDCALL GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  virtual HRESULT KW_STDCALL GetVarDesc(UINT index, VARDESC** desc) = 0;
  // names[0] receives the member's name and the following entries its parameters' names. maxNames
  // is the capacity of the array, count the number filled in; the caller frees those strings.
  virtual HRESULT KW_STDCALL GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) = 0;
  // The reference is meaningful only to the type information that gave it. To walk to a base
  // interface, pass it to GetRefTypeInfo of the same object.
  virtual HRESULT KW_STDCALL GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT KW_STDCALL GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT KW_STDCALL GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  virtual HRESULT KW_STDCALL Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO* excep, UINT* argErr) = 0;
  virtual HRESULT KW_STDCALL GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                                              BSTR* helpFile) = 0;
  virtual HRESULT KW_STDCALL GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name, WORD* ordinal) = 0;
  virtual HRESULT KW_STDCALL GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT KW_STDCALL AddressOfMember(MEMBERID id, INVOKEKIND kind, void** address) = 0;
  virtual HRESULT KW_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT KW_STDCALL GetMops(MEMBERID id, BSTR* mops) = 0;
  virtual HRESULT KW_STDCALL GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  virtual void KW_STDCALL ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void KW_STDCALL ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void KW_STDCALL ReleaseVarDesc(VARDESC* desc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  static constexpr GUID Iid = ParseGUID("{00020402-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  // Returns the count itself, unlike IDispatch::GetTypeInfoCount, which returns an HRESULT and
  // writes the count through a pointer.
  virtual UINT KW_STDCALL GetTypeInfoCount() = 0;
  virtual HRESULT KW_STDCALL GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT KW_STDCALL GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT KW_STDCALL GetTypeInfoOfGuid(REFIID guid, ITypeInfo** info) = 0;
  virtual HRESULT KW_STDCALL GetLibAttr(TLIBATTR** attr) = 0;
  virtual HRESULT KW_STDCALL GetTypeComp(ITypeComp** comp) = 0;
  // index -1 documents the library itself.
  virtual HRESULT KW_STDCALL GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT KW_STDCALL IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  // `found` works both ways: on entry the capacity of infos and ids, on return the number of
  // matches written.
  virtual HRESULT KW_STDCALL FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
  virtual void KW_STDCALL ReleaseTLibAttr(TLIBATTR* attr) = 0;

 protected:
  ~ITypeLib() = default;
};

// Gives the type information of the object's coclass, from which a container can find the default
// event interface through GetImplTypeFlags.
struct IProvideClassInfo : IUnknown {
  static constexpr GUID Iid = ParseGUID("{B196B283-BAB4-101A-B69C-00AA00341D07}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetClassInfo(ITypeInfo** info) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

// ---- error information -----------------------------------------------------------------

struct IErrorInfo : IUnknown {
  static constexpr GUID Iid = ParseGUID("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL GetGUID(GUID* guid) = 0;
  virtual HRESULT KW_STDCALL GetSource(BSTR* source) = 0;
  virtual HRESULT KW_STDCALL GetDescription(BSTR* description) = 0;
  virtual HRESULT KW_STDCALL GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT KW_STDCALL GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

// The writing side of an error object. To raise an error, fill the object through this interface,
// query it for IErrorInfo and pass that to SetErrorInfo.
struct ICreateErrorInfo : IUnknown {
  static constexpr GUID Iid = ParseGUID("{22F03340-547D-101B-8E65-08002B2BD119}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL SetGUID(REFIID guid) = 0;
  virtual HRESULT KW_STDCALL SetSource(LPOLESTR source) = 0;
  virtual HRESULT KW_STDCALL SetDescription(LPOLESTR description) = 0;
  virtual HRESULT KW_STDCALL SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT KW_STDCALL SetHelpContext(DWORD helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

// A client asks this before it uses GetErrorInfo, because the thread's slot may still hold
// information left by an unrelated call.
struct ISupportErrorInfo : IUnknown {
  static constexpr GUID Iid = ParseGUID("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  using InterfaceBase = IUnknown;
  // S_OK when errors raised through the interface come with error information, S_FALSE if not.
  virtual HRESULT KW_STDCALL InterfaceSupportsErrorInfo(REFIID iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// A new, empty error object; answers ICreateErrorInfo and IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Makes `info` the calling thread's error information (null clears it); reserved must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's error information (the slot is empty afterwards): S_OK with it,
// or S_FALSE with *out null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);

// The standard font object of OLE as its dispatch interface (the methods go through IDispatch).
struct IFontDisp : IDispatch {
  // The interface adds no functions, so its table is the same as IDispatch's. The separate
  // identifier lets a client ask for a font in particular.
  static constexpr GUID Iid = ParseGUID("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
  using InterfaceBase = IDispatch;

 protected:
  ~IFontDisp() = default;
};

}  // namespace com
