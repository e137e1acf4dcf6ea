// IDL type libraries: parse errors with their line, and a library with every kind of type read
// back through ITypeLib/ITypeInfo.
#include <gtest/gtest.h>

#include "com/TypeLib.h"

namespace {

using namespace com;

// Each case feeds one broken IDL text to ParseIdl and expects an EIdlError whose message carries
// both the position and a fragment naming the problem. The checks inside the loop are non-fatal,
// so one failing case does not hide the ones after it.
TEST(Idl, ErrorsNameTheLine) {
  struct Case {
    const char* idl;
    int line;
    const char* what;
  } cases[] = {
      {"library L {};", 1, "uuid"},
      {"[uuid(1-2-3)] library L {};", 1, "malformed uuid"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L\n{\n  importlib(\"stdole2.tlb\");\n"
       "  [uuid(04358C46-9CDD-11D3-924B-00C0DF803B5F)]\n  interface I : IUnknown\n  {\n    HRESULT F([in] long a)\n  "
       "};\n};",
       9, "expected ';'"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n importlib(\"stdole2.tlb\");\n"
       " [uuid(04358C46-9CDD-11D3-924B-00C0DF803B5F)] interface I : IUnknown {\n  HRESULT F([in] Widget a);\n };\n};",
       5, "unknown type 'Widget'"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n importlib(\"stdole2.tlb\");\n"
       " [uuid(04358C46-9CDD-11D3-924B-00C0DF803B5F)]\n interface I : INothing { };\n};",
       5, "unknown interface 'INothing'"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n importlib(\"stdole2.tlb\");\n"
       " [uuid(04358C46-9CDD-11D3-924B-00C0DF803B5F)] interface I : IUnknown {\n  HRESULT F([out] long a);\n };\n};",
       5, "must be a pointer"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n importlib(\"stdole2.tlb\");\n  [colour(red)] "
       "interface I : IUnknown {};\n};",
       4, "unknown attribute"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n  /* never closed\n};", 3, "unterminated comment"},
      {"[uuid(04358C45-9CDD-11D3-924B-00C0DF803B5F)]\nlibrary L {\n importlib(\"other.tlb\");\n};", 3, "cannot import"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idl);
    try {
      ParseIdl(c.idl, "test.idl");
      ADD_FAILURE() << "no error";
    } catch (const EIdlError& e) {
      EXPECT_NE(e.Message().find("test.idl, line " + std::to_string(c.line) + ":"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.what), std::string::npos) << e.Message();
    }
  }
}

// Shared by both TypeLib tests, which address its contents by position, so the order of members
// matters. In IRoundButtonX, function 0 is the Caption getter, 1 its setter, 2 DragMode, 4 the
// hidden property and 5 AboutBox. Inserting or reordering members means updating those indexes and
// the expected counts.
const char* const kControlIdl = R"IDL(
[uuid(5E70E82A-9D3D-11D3-A0A9-0000B0DF8189), version(1.0), helpstring("DiscPushHost (Corvid 5.0)"), control]
library DiscPushHost
{
  importlib("stdole2.tlb");
  interface IRoundButtonX;
  dispinterface IRoundButtonXEvents;

  typedef [uuid(5E70E831-9D3D-11D3-A0A9-0000B0DF8189), version(1.0)]
  enum TxDragMode { dmManual = 0, dmAutomatic = 1 } TxDragMode;

  [uuid(5E70E82B-9D3D-11D3-A0A9-0000B0DF8189), version(1.0), dual, oleautomation,
   helpstring("Dispatch interface for RoundButtonX Control")]
  interface IRoundButtonX : IDispatch
  {
    [propget, id(0xFFFFFDFA)] HRESULT Caption([out, retval] BSTR* Value);
    [propput, id(0xFFFFFDFA)] HRESULT Caption([in] BSTR Value);
    [propget, id(0x00000005)] HRESULT DragMode([out, retval] TxDragMode* Value);
    [propget, id(0xFFFFFE00)] HRESULT Font([out, retval] IFontDisp** Value);
    [propget, id(0x00000008), hidden] HRESULT VisibleDockClientCount([out, retval] long* Value);
    [id(0xFFFFFDD8)] HRESULT AboutBox(void);
  };

  [uuid(5E70E82D-9D3D-11D3-A0A9-0000B0DF8189), version(1.0), helpstring("Events interface for RoundButtonX Control")]
  dispinterface IRoundButtonXEvents
  {
    properties:
    methods:
      [id(0x00000001)] void OnClick(void);
      [id(0x00000008)] void OnKeyPress([in, out] short* Key);
  };

  [uuid(5E70E82F-9D3D-11D3-A0A9-0000B0DF8189), version(1.0), helpstring("RoundButtonX Control"), control]
  coclass RoundButtonX
  {
    [default] interface IRoundButtonX;
    [default, source] dispinterface IRoundButtonXEvents;
  };
};
)IDL";

TEST(TypeLib, EveryKindOfTypeReadsBack) {
  ComPtr<ITypeLib> lib = TypeLibFromIdl(kControlIdl, "DiscPushHost.idl");
  // The enumeration, the dual interface, the event dispinterface and the coclass. The two forward
  // declarations add no entries, and the dual interface counts once although it has two halves.
  ASSERT_EQ(lib->GetTypeInfoCount(), 4u);
  TLIBATTR* la = nullptr;
  lib->GetLibAttr(&la);
  EXPECT_EQ(la->wLibFlags, LIBFLAG_FCONTROL);
  lib->ReleaseTLibAttr(la);

  // By its GUID a dual interface is its dispatch half: the members as IDispatch sees them (no
  // HRESULT, the retval as the result), and -1 leads to the function-table half.
  ComPtr<ITypeInfo> dispatchHalf;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGUID("{5E70E82B-9D3D-11D3-A0A9-0000B0DF8189}"),
                                   dispatchHalf.ReleaseAndGetAddressOf()),
            S_OK);
  TYPEATTR* ta = nullptr;
  dispatchHalf->GetTypeAttr(&ta);
  EXPECT_EQ(ta->typekind, TKIND_DISPATCH);
  // A property's getter and setter are separate functions, so Caption contributes two of the six.
  EXPECT_EQ(ta->cFuncs, 6);
  // Seven slots are the three of IUnknown plus the four of IDispatch, 56 bytes with 8-byte
  // pointers. The interface's own six functions are not part of this half's table.
  EXPECT_EQ(ta->cbSizeVft, static_cast<WORD>(7 * sizeof(void*)));
  dispatchHalf->ReleaseTypeAttr(ta);
  FUNCDESC* fd = nullptr;
  ASSERT_EQ(dispatchHalf->GetFuncDesc(0, &fd), S_OK);
  EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
  // Caption's only parameter is the retval BSTR*. In this view it moves out of the parameter list
  // and becomes a plain BSTR result.
  EXPECT_EQ(fd->cParams, 0);
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_BSTR);
  dispatchHalf->ReleaseFuncDesc(fd);
  ASSERT_EQ(dispatchHalf->GetFuncDesc(5, &fd), S_OK);  // AboutBox: nothing to return
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_VOID);
  dispatchHalf->ReleaseFuncDesc(fd);
  HREFTYPE vtableHalf = 0;
  ASSERT_EQ(dispatchHalf->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf), S_OK);
  ComPtr<ITypeInfo> dual;
  ASSERT_EQ(dispatchHalf->GetRefTypeInfo(vtableHalf, dual.ReleaseAndGetAddressOf()), S_OK);
  // Starts outside the library's four entries, so an index that was never filled in cannot pass
  // for a valid one.
  UINT index = 99;
  dispatchHalf->GetContainingTypeLib(nullptr, &index);
  ComPtr<ITypeInfo> listed;
  ASSERT_EQ(lib->GetTypeInfo(index, listed.ReleaseAndGetAddressOf()), S_OK);
  // Compares object identity, not just equal contents: both routes must lead to the same
  // ITypeInfo.
  EXPECT_EQ(dual.Get(), listed.Get()) << "the library lists the function-table half";
  dual->GetTypeAttr(&ta);
  EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
  EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(ta->cFuncs, 6);
  dual->ReleaseTypeAttr(ta);
  ASSERT_EQ(dual->GetFuncDesc(0, &fd), S_OK);
  // The IDL writes the id as 0xFFFFFDFA; read as a signed 32-bit MEMBERID that is -518.
  EXPECT_EQ(fd->memid, -518);
  EXPECT_EQ(fd->invkind, INVOKE_PROPERTYGET);
  EXPECT_EQ(fd->oVft, static_cast<SHORT>(7 * sizeof(void*))) << "after the seven slots of IDispatch";
  dual->ReleaseFuncDesc(fd);
  ASSERT_EQ(dual->GetFuncDesc(2, &fd), S_OK);  // DragMode: a pointer to the enumeration
  // The parameter itself is a pointer, so the enumeration is found one level down, through
  // lptdesc. The hreftype there has meaning only to the type info that issued it, and it must be
  // read before the FUNCDESC is released.
  ASSERT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> enumInfo;
  ASSERT_EQ(dual->GetRefTypeInfo(fd->lprgelemdescParam[0].tdesc.lptdesc->hreftype, enumInfo.ReleaseAndGetAddressOf()),
            S_OK);
  dual->ReleaseFuncDesc(fd);
  VARDESC* vd = nullptr;
  // Enumeration members are read as constant variables; index 1 is dmAutomatic, whose value is
  // also 1.
  ASSERT_EQ(enumInfo->GetVarDesc(1, &vd), S_OK);
  EXPECT_EQ(vd->varkind, VAR_CONST);
  EXPECT_EQ(vd->lpvarValue->lVal, 1);
  enumInfo->ReleaseVarDesc(vd);
  ASSERT_EQ(dual->GetFuncDesc(4, &fd), S_OK);
  EXPECT_EQ(fd->wFuncFlags, FUNCFLAG_FHIDDEN);
  dual->ReleaseFuncDesc(fd);

  // Names to ids, through the interface and the ones it derives from.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"caption")};
  MEMBERID id = 0;
  // The lower-case spelling finds Caption, so lookup ignores case. Getter and setter share the
  // name and the id, which leaves one answer.
  EXPECT_EQ(dual->GetIDsOfNames(names, 1, &id), S_OK);
  EXPECT_EQ(id, -518);
  names[0] = const_cast<LPOLESTR>(u"QueryInterface");
  // QueryInterface is declared two levels up, in IUnknown, so this succeeds only if the lookup
  // climbs through IDispatch to its base.
  EXPECT_EQ(dual->GetIDsOfNames(names, 1, &id), S_OK);
  names[0] = const_cast<LPOLESTR>(u"Nothing");
  EXPECT_EQ(DispGetIDsOfNames(dual.Get(), names, 1, &id), DISP_E_UNKNOWNNAME);
  // The id left by the previous lookup must be overwritten on failure, so a caller cannot mistake
  // it for a match.
  EXPECT_EQ(id, DISPID_UNKNOWN);

  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(
      lib->GetTypeInfoOfGuid(ParseGUID("{5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"), coclass.ReleaseAndGetAddressOf()),
      S_OK);
  coclass->GetTypeAttr(&ta);
  // The IDL gives only the control attribute; a coclass counts as creatable without asking for it.
  EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
  coclass->ReleaseTypeAttr(ta);
  INT flags = 0;
  coclass->GetImplTypeFlags(1, &flags);
  // Entry 1 is the second interface listed in the coclass, the event interface marked both default
  // and source.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE ref = 0;
  coclass->GetRefTypeOfImplType(1, &ref);
  ComPtr<ITypeInfo> events;
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, events.ReleaseAndGetAddressOf()), S_OK);
  events->GetTypeAttr(&ta);
  EXPECT_EQ(ta->typekind, TKIND_DISPATCH);
  events->ReleaseTypeAttr(ta);
  ASSERT_EQ(events->GetFuncDesc(1, &fd), S_OK);
  EXPECT_EQ(fd->memid, 8);
  EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
  EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  events->ReleaseFuncDesc(fd);
}

// Registration runs against a local RegistryTree, so the keys can be inspected directly and then
// removed again with the same model.
TEST(TypeLib, RegistrationWritesInterfaceKeysForAutomationOnly) {
  auto model = ParseIdl(kControlIdl, "DiscPushHost.idl");
  RegistryTree tree;
  RegisterTypeLibIn(tree, *model, "/opt/dir/DiscPushHost.ocx", "");
  // The library flags as decimal text: the control attribute gives LIBFLAG_FCONTROL, which is 2.
  EXPECT_EQ(tree.GetValue("TypeLib\\{5E70E82A-9D3D-11D3-A0A9-0000B0DF8189}\\1.0\\FLAGS", ""), "2");
  EXPECT_EQ(tree.GetValue("TypeLib\\{5E70E82A-9D3D-11D3-A0A9-0000B0DF8189}\\1.0\\HELPDIR", ""), "/opt/dir");
  // The dual oleautomation interface gets the marshaler that works from the type library, while
  // the dispinterface below gets the plain IDispatch one.
  EXPECT_EQ(tree.GetValue("Interface\\{5E70E82B-9D3D-11D3-A0A9-0000B0DF8189}\\ProxyStubClsid32", ""),
            "{00020424-0000-0000-C000-000000000046}");
  EXPECT_EQ(tree.GetValue("Interface\\{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}\\ProxyStubClsid32", ""),
            "{00020420-0000-0000-C000-000000000046}");
  EXPECT_EQ(tree.GetValue("Interface\\{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}\\TypeLib", "Version"), "1.0");
  UnRegisterTypeLibIn(tree, *model);
  // Looks up the GUID key itself, above the version, so an emptied key left behind would fail too.
  EXPECT_FALSE(tree.Find("TypeLib\\{5E70E82A-9D3D-11D3-A0A9-0000B0DF8189}"));
  EXPECT_FALSE(tree.Find("Interface\\{5E70E82B-9D3D-11D3-A0A9-0000B0DF8189}"));
}

}  // namespace
