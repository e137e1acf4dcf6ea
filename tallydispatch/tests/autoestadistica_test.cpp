// The automation statistics server as its clients see it: the statistics rules early-bound
// through IAutoEstadistica and late-bound through IDispatch, Media's error information both
// ways, the interfaces the object answers, the type library's content, and registration.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "com/ComClient.h"
#include "com/TypeLib.h"
#include "rtl/Resources.h"
#include "tallydispatch/TallyDispatch_TLB.h"

namespace {

using namespace com;
using namespace rtl::literals;
using TallyDispatch_TLB::IAutoEstadistica;
namespace fs = std::filesystem;

const std::string kBin = KW_BIN_DIR;
const std::string kModule = kBin + "/TallyDispatch.so";

using GetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowProc = HRESULT (*)();

// Gives each test its own load of the module and an initially empty registry file in a temporary
// directory. NewObject goes through the module's exported DllGetClassObject, so tests that use it
// need no registration; only the registration test writes entries, through RegSvr.
class TallyDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // share the name, which works because TearDown removes the directory before the next SetUp.
    dir_ = fs::temp_directory_path() / ("tallydispatch_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    registry_ = (dir_ / "registry.reg").string();
    ::setenv("KW_REGISTRY", registry_.c_str(), 1);
    module_ = rtl::LoadLibrary(kModule);
    // A failed assertion here ends SetUp, but TearDown still runs, which is why it checks module_
    // before freeing it.
    ASSERT_NE(module_, nullptr) << rtl::LastLoadError();
    getClassObject_ = reinterpret_cast<GetClassObjectProc>(rtl::GetProcAddress(module_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowProc>(rtl::GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject_ && canUnloadNow_);
  }
  void TearDown() override {
    // The smart pointers local to a test body are destroyed before TearDown starts, so their
    // Release calls still find the module's code loaded. An object kept in a fixture field would
    // outlive this call.
    if (module_) rtl::FreeLibrary(module_);
    fs::remove_all(dir_);
  }
  // Fetches the class factory, then asks it for one instance; the factory reference is dropped on
  // return. EXPECT is used because the ASSERT macros return without a value and so cannot stand in
  // a function that returns one.
  ComPtr<IAutoEstadistica> NewObject() {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(getClassObject_(TallyDispatch_TLB::CLASS_AutoEstadistica, IClassFactory::Iid, f.PutVoid()), S_OK);
    ComPtr<IAutoEstadistica> e;
    EXPECT_EQ(f->CreateInstance(nullptr, IAutoEstadistica::Iid, e.PutVoid()), S_OK);
    return e;
  }
  int RegSvr(const std::string& args) {
    // The child process inherits KW_REGISTRY from SetUp, so the tool writes to this test's
    // registry file. LD_LIBRARY_PATH lets it find shared libraries in the same directory, and its
    // output is discarded.
    int status =
        std::system(("LD_LIBRARY_PATH=" + kBin + " " + kBin + "/kwregsvr " + args + " >/dev/null 2>&1").c_str());
    // A child that did not exit normally, for instance one ended by a signal, gives -1, which no
    // exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string RegistryText() {
    std::ifstream in(registry_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string registry_;
  rtl::HMODULE module_ = nullptr;
  GetClassObjectProc getClassObject_ = nullptr;
  CanUnloadNowProc canUnloadNow_ = nullptr;
};

// One member called by name through IDispatch with the arguments given (first to last).
struct LateResult {
  HRESULT hr;
  Variant value;
  EXCEPINFO excep{};
  // A marker value: if it is still there after the call, Invoke reported no argument index.
  UINT argErr = 12345;
  // The caller of Invoke owns the EXCEPINFO strings. SysFreeString accepts null, so the zeroed
  // excep of a successful call needs no special case. Copying a LateResult would free the same
  // strings twice, so it is passed by reference.
  ~LateResult() {
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
};
// Looks the name up first and then invokes the DISPID found. It returns void because ASSERT_EQ
// requires that, and the outcome goes into r.
void CallByName(IDispatch* d, const char16_t* name, std::vector<Variant> args, LateResult& r,
                WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  // DISPPARAMS holds arguments last to first, so {1, 2} is passed as {2, 1}. These are plain
  // VARIANT copies; args keeps the originals alive until Invoke has returned.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // the callee never frees them
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  r.hr = d->Invoke(id, GUID_NULL, 0, flags, &params, &r.value, &r.excep, &r.argErr);
}

// For 'R' the value is ignored.
struct Step {
  char op;  // 'I' Inserta, 'R' Reinicia
  int32_t value;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  int32_t maximo, minimo;
  std::optional<int32_t> media;  // none: Media fails with "Division by zero"
};
// Both binding tests run this table. The means follow integer division: 5 - 3 + 10 = 12 over 3 is
// 4, and -7 + 2 = -5 over 2 is -2, not -3. In the last case 2147483647 + 1 wraps to -2147483648,
// and half of that is -1073741824, although both inserted values are positive.
const Case kCases[] = {
    {"new object", {}, 0, 0, std::nullopt},
    {"5 -3 10", {{'I', 5}, {'I', -3}, {'I', 10}}, 10, -3, 4},
    {"mean truncates toward zero", {{'I', -7}, {'I', 2}}, 2, -7, -2},
    {"first value is max and min", {{'I', -4}}, -4, -4, -4},
    {"ties change nothing", {{'I', 3}, {'I', 3}}, 3, 3, 3},
    {"reset", {{'I', 8}, {'I', -1}, {'R', 0}}, 0, 0, std::nullopt},
    {"after reset", {{'I', 8}, {'R', 0}, {'I', 9}}, 9, 9, 9},
    {"sum wraps", {{'I', 2147483647}, {'I', 1}}, 2147483647, 1, -1073741824},
};

TEST_F(TallyDispatchTest, EarlyBoundFollowsTheStatisticsRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<IAutoEstadistica> e = NewObject();
    ASSERT_TRUE(e);
    for (const Step& s : c.steps) EXPECT_EQ(s.op == 'I' ? e->Inserta(s.value) : e->Reinicia(), S_OK);
    int32_t v = 12345;
    EXPECT_EQ(e->Maximo(&v), S_OK);
    EXPECT_EQ(v, c.maximo);
    EXPECT_EQ(e->Minimo(&v), S_OK);
    EXPECT_EQ(v, c.minimo);
    // The marker is set again because Maximo and Minimo have overwritten it; without it, a failing
    // Media that wrote to v could go unnoticed.
    v = 12345;
    if (c.media) {
      EXPECT_EQ(e->Media(&v), S_OK);
      EXPECT_EQ(v, *c.media);
    } else {
      EXPECT_EQ(e->Media(&v), E_UNEXPECTED);
      EXPECT_EQ(v, 12345) << "the caller's variable is unchanged";
      ComPtr<IErrorInfo> info;
      // GetErrorInfo hands over the thread's current error object and clears it, so it has to
      // follow the failing call before another one can replace or reset it.
      ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
      Bstr description, source;
      GUID guid{};
      // Starts away from zero so that the check for 0 proves GetHelpContext wrote it.
      DWORD context = 99;
      info->GetDescription(description.Put());
      info->GetSource(source.Put());
      info->GetGUID(&guid);
      info->GetHelpContext(&context);
      EXPECT_EQ(description.Ansi(), "Division by zero");
      EXPECT_EQ(source.Ansi(), "TallyDispatch.AutoEstadistica");
      // This is the identifier that Media passes to SafeCall.
      EXPECT_EQ(guid, IAutoEstadistica::Iid);
      EXPECT_EQ(context, 0u);
    }
  }
}

// Replays the table through IDispatch by name. The spellings vary in case on purpose, as with
// REINICIA and minimo, because Automation name lookup ignores case.
TEST_F(TallyDispatchTest, LateBoundGivesTheSameValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<IDispatch> d = NewObject().As<IDispatch>();
    ASSERT_TRUE(d);
    for (const Step& s : c.steps) {
      LateResult r;
      if (s.op == 'I')
        CallByName(d.Get(), u"Inserta", {Variant::FromI4(s.value)}, r, DISPATCH_METHOD);
      else
        CallByName(d.Get(), u"REINICIA", {}, r);
      EXPECT_EQ(r.hr, S_OK);
      // Inserta and Reinicia have no return value parameter, so the result variant stays empty.
      EXPECT_EQ(r.value.vt, VT_EMPTY);
    }
    LateResult maximo, minimo, media;
    CallByName(d.Get(), u"Maximo", {}, maximo);
    // Called with the method flag alone, while the calls beside it use the default of method and
    // property get together; both forms have to reach the member.
    CallByName(d.Get(), u"minimo", {}, minimo, DISPATCH_METHOD);
    CallByName(d.Get(), u"Media", {}, media);
    ASSERT_EQ(maximo.hr, S_OK);
    EXPECT_EQ(maximo.value.vt, VT_I4);
    EXPECT_EQ(maximo.value.lVal, c.maximo);
    ASSERT_EQ(minimo.hr, S_OK);
    EXPECT_EQ(minimo.value.lVal, c.minimo);
    if (c.media) {
      ASSERT_EQ(media.hr, S_OK);
      EXPECT_EQ(media.value.vt, VT_I4);
      EXPECT_EQ(media.value.lVal, *c.media);
    } else {
      // Invoke reports a member's own failure as DISP_E_EXCEPTION. The E_UNEXPECTED that an
      // early-bound caller gets directly is in scode here, and the error object's texts arrive in
      // the EXCEPINFO.
      ASSERT_EQ(media.hr, DISP_E_EXCEPTION);
      EXPECT_EQ(media.value.vt, VT_EMPTY);
      EXPECT_EQ(media.excep.scode, E_UNEXPECTED);
      EXPECT_EQ(BstrToAnsi(media.excep.bstrDescription), "Division by zero");
      EXPECT_EQ(BstrToAnsi(media.excep.bstrSource), "TallyDispatch.AutoEstadistica");
      EXPECT_EQ(media.excep.bstrHelpFile, nullptr);
      EXPECT_EQ(media.excep.dwHelpContext, 0u);
    }
  }
}

// Text arguments convert to the parameter's type; refused calls change nothing.
TEST_F(TallyDispatchTest, LateBoundArgumentsAreConvertedOrRefused) {
  // Both pointers refer to one object: values go in through d, and the totals are read back
  // through e.
  ComPtr<IAutoEstadistica> e = NewObject();
  ComPtr<IDispatch> d = e.As<IDispatch>();
  LateResult four, six;
  CallByName(d.Get(), u"Inserta", {Variant::FromI4(4)}, four);
  CallByName(d.Get(), u"Inserta", {Variant::FromAnsi("6")}, six);
  EXPECT_EQ(four.hr, S_OK);
  EXPECT_EQ(six.hr, S_OK);
  struct Refused {
    const char* what;
    std::vector<Variant> args;
    HRESULT hr;
    UINT argErr;
  };
  // An error variant with this code is Automation's way of saying that an optional argument was
  // left out. Dato is not optional, so the call has to be refused.
  Variant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  // A wrong argument count leaves argErr at its marker 12345, since no single argument is to
  // blame. A conversion failure reports index 0, the only argument. The value 1e12 is a valid
  // number but lies above 2147483647.
  const Refused refused[] = {
      {"no argument", {}, DISP_E_BADPARAMCOUNT, 12345},
      {"two arguments", {Variant::FromI4(1), Variant::FromI4(2)}, DISP_E_BADPARAMCOUNT, 12345},
      {"text that is no number", {Variant::FromAnsi("seis")}, DISP_E_TYPEMISMATCH, 0},
      {"too large for 32 bits", {Variant::FromR8(1e12)}, DISP_E_OVERFLOW, 0},
      {"the missing-argument marker", {missing}, DISP_E_PARAMNOTOPTIONAL, 0},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    LateResult out;
    CallByName(d.Get(), u"Inserta", r.args, out);
    EXPECT_EQ(out.hr, r.hr);
    EXPECT_EQ(out.argErr, r.argErr);
  }
  LateResult extra;
  // Maximo's one native parameter is its return value, so a late-bound caller passes no arguments
  // and even one is too many.
  CallByName(d.Get(), u"Maximo", {Variant::FromI4(1)}, extra);
  EXPECT_EQ(extra.hr, DISP_E_BADPARAMCOUNT);
  // The accepted values 4 and 6 give maximum 6, minimum 4 and mean 10 / 2 = 5. Had a refused call
  // slipped through with the value 1, the minimum would show it.
  int32_t v = 0;
  e->Maximo(&v);
  EXPECT_EQ(v, 6);
  e->Minimo(&v);
  EXPECT_EQ(v, 4);
  e->Media(&v);
  EXPECT_EQ(v, 5) << "only the two accepted calls counted";

  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  // Three refusals made before any member runs: a DISPID that does not exist, a property put on
  // the method Media, and an interface identifier where Invoke's reserved parameter requires
  // GUID_NULL.
  EXPECT_EQ(d->Invoke(99, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(d->Invoke(4, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(d->Invoke(4, IAutoEstadistica::Iid, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(TallyDispatchTest, DispatchDescribesTheInterface) {
  ComPtr<IDispatch> d = NewObject().As<IDispatch>();
  UINT count = 0;
  EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  // The count of 1 makes index 0 the only valid one.
  EXPECT_EQ(d->GetTypeInfo(1, 0, info.ReleaseAndGetAddressOf()), DISP_E_BADINDEX);
  ASSERT_EQ(d->GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->guid, IAutoEstadistica::Iid);
  EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  EXPECT_EQ(ta->wMajorVerNum, 1);
  EXPECT_EQ(ta->wMinorVerNum, 0);
  EXPECT_EQ(ta->lcid, 0u);
  EXPECT_EQ(ta->cFuncs, 5);
  // Twelve slots: three of IUnknown, four of IDispatch and the five members of this interface.
  EXPECT_EQ(ta->cbSizeVft, 12 * sizeof(void*));
  // The structure belongs to the type information and must be given back to it, so its fields are
  // read before this call. The same holds for the FUNCDESC and TLIBATTR below.
  info->ReleaseTypeAttr(ta);
  Bstr name, doc;
  info->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.Ansi(), "IAutoEstadistica");
  EXPECT_EQ(doc.Ansi(), "Dispatch interface for AutoEstadistica Object");

  const struct {
    const char16_t* name;
    HRESULT hr;
    DISPID id;
  } names[] = {{u"Inserta", S_OK, 1}, {u"maximo", S_OK, 2},   {u"MINIMO", S_OK, 3},
               {u"media", S_OK, 4},   {u"Reinicia", S_OK, 5}, {u"Nada", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
  for (const auto& n : names) {
    LPOLESTR one[] = {const_cast<LPOLESTR>(n.name)};
    // A marker that matches no expected id, so the unknown name must be seen to overwrite it with
    // DISPID_UNKNOWN.
    DISPID id = 777;
    EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, one, 1, 0, &id), n.hr);
    EXPECT_EQ(id, n.id);
  }
  // GetNames returns the member's name followed by its parameter names. The array has room for one
  // more than expected, so a surplus name would show in found. The caller frees the strings.
  BSTR memberNames[3] = {};
  UINT found = 0;
  ASSERT_EQ(info->GetNames(1, memberNames, 3, &found), S_OK);
  ASSERT_EQ(found, 2u);
  EXPECT_EQ(BstrToAnsi(memberNames[0]), "Inserta");
  EXPECT_EQ(BstrToAnsi(memberNames[1]), "Dato");
  for (UINT i = 0; i < found; ++i) SysFreeString(memberNames[i]);
  FUNCDESC* fd = nullptr;
  // The index counts functions from 0 while the member ids start at 1, so index 3 is the member
  // with id 4.
  ASSERT_EQ(info->GetFuncDesc(3, &fd), S_OK);
  EXPECT_EQ(fd->memid, 4);
  EXPECT_EQ(fd->invkind, INVOKE_FUNC);
  // Three members precede Media after the seven inherited slots, which puts it in slot 10, or byte
  // 80 with 8-byte pointers.
  EXPECT_EQ(fd->oVft, static_cast<SHORT>(10 * sizeof(void*))) << "Media follows the seven slots of IDispatch";
  ASSERT_EQ(fd->cParams, 1);
  EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  info->ReleaseFuncDesc(fd);
  // The first name is the member and the ones after it are its parameters, so ids[0] receives a
  // DISPID and ids[1] a position.
  LPOLESTR withParam[] = {const_cast<LPOLESTR>(u"Inserta"), const_cast<LPOLESTR>(u"dato")};
  DISPID ids[2] = {};
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, withParam, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[1], 0) << "a parameter's id is its position";

  ComPtr<ITypeLib> lib;
  UINT index = 99;
  ASSERT_EQ(info->GetContainingTypeLib(lib.ReleaseAndGetAddressOf(), &index), S_OK);
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.Ansi(), "TallyDispatch");
  EXPECT_EQ(doc.Ansi(), "Servidor con componente estadístico automatizable 5.0"_ansi);
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->guid, TallyDispatch_TLB::LIBID_TallyDispatch);
  EXPECT_EQ(la->lcid, 0u);
  EXPECT_EQ(la->wLibFlags, 0);
  lib->ReleaseTLibAttr(la);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(TallyDispatch_TLB::CLASS_AutoEstadistica, coclass.ReleaseAndGetAddressOf()), S_OK);
  coclass->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(doc.Ansi(), "AutoEstadistica Object");
  HREFTYPE ref = 0;
  ComPtr<ITypeInfo> defaultIntf;
  // A coclass names its interfaces through reference handles; the handle for entry 0 is resolved
  // to type information in the next step.
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, defaultIntf.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(defaultIntf, info) << "the coclass's default interface is the dispatch interface";
}

TEST_F(TallyDispatchTest, AnswersExactlyItsFiveInterfaces) {
  ComPtr<IAutoEstadistica> e = NewObject();
  // COM requires every interface of an object to return the same IUnknown pointer, so this one
  // serves as the object's identity in the loop below.
  ComPtr<IUnknown> identity = e.As<IUnknown>();
  for (const GUID& iid :
       {IUnknown::Iid, IDispatch::Iid, IAutoEstadistica::Iid, IProvideClassInfo::Iid, ISupportErrorInfo::Iid}) {
    ComPtr<IUnknown> p;
    EXPECT_EQ(e->QueryInterface(iid, p.PutVoid()), S_OK) << GUIDToString(iid);
    EXPECT_EQ(p.As<IUnknown>(), identity);
  }
  // Compared as raw addresses, because equal addresses show that both interfaces share one
  // function table pointer.
  EXPECT_EQ(static_cast<void*>(e.As<IDispatch>().Get()), static_cast<void*>(e.Get()))
      << "IDispatch is the dual interface";
  for (const GUID& iid :
       {IClassFactory::Iid, ITypeInfo::Iid, IErrorInfo::Iid, TallyDispatch_TLB::LIBID_TallyDispatch}) {
    // Starts as a non-null dummy to prove that a refused QueryInterface sets the result to null.
    // The last identifier in the list names a type library, not an interface.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(e->QueryInterface(iid, &p), E_NOINTERFACE) << GUIDToString(iid);
    EXPECT_EQ(p, nullptr);
  }
  ComPtr<ISupportErrorInfo> sei = e.As<ISupportErrorInfo>();
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IAutoEstadistica::Iid), S_OK);
  // S_FALSE is a success code, so a test for failure alone would not tell this answer from a yes.
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IClassFactory::Iid), S_FALSE);
  ComPtr<ITypeInfo> info;
  // IProvideClassInfo describes the coclass, not the interface, hence the name without the leading
  // I.
  ASSERT_EQ(e.As<IProvideClassInfo>()->GetClassInfo(info.ReleaseAndGetAddressOf()), S_OK);
  Bstr name;
  info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.Ansi(), "AutoEstadistica");
  // Null results are refused, as the custom server does.
  EXPECT_EQ(e->Maximo(nullptr), E_POINTER);
  EXPECT_EQ(e->Minimo(nullptr), E_POINTER);
  EXPECT_EQ(e->Media(nullptr), E_POINTER);
  // Every reference held here must go before the last check, because a live object keeps the
  // server from agreeing to unload.
  e.Reset();
  identity.Reset();
  sei.Reset();
  info.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// Builds the complete text of the registry file after registration; path is the module's file and
// dir the help directory. The prefixes k, i and t leave the key's bracket open so that subkeys can
// be appended before it is closed. Key order and blank lines matter, since the caller compares the
// whole text.
std::string ExpectedRegistration(const std::string& path, const std::string& dir) {
  const std::string k = "[HKEY_CLASSES_ROOT\\CLSID\\{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}";
  const std::string i = "[HKEY_CLASSES_ROOT\\Interface\\{5E70E826-9D3D-11D3-A0A9-0000B0DF8189}";
  const std::string t = "[HKEY_CLASSES_ROOT\\TypeLib\\{5E70E825-9D3D-11D3-A0A9-0000B0DF8189}";
  return "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n" + k + "]\n@=\"AutoEstadistica Object\"\n\n" + k +
         "\\InprocServer32]\n@=\"" + path + "\"\n\"ThreadingModel\"=\"Apartment\"\n\n" + k +
         "\\ProgID]\n@=\"TallyDispatch.AutoEstadistica\"\n\n" + k +
         "\\TypeLib]\n@=\"{5E70E825-9D3D-11D3-A0A9-0000B0DF8189}\"\n\n" + k +
         "\\Version]\n@=\"1.0\"\n\n"
         "[HKEY_CLASSES_ROOT\\Interface]\n\n" +
         i + "]\n@=\"IAutoEstadistica\"\n\n" + i +
         "\\ProxyStubClsid]\n@=\"{00020424-0000-0000-C000-000000000046}\"\n\n" + i +
         "\\ProxyStubClsid32]\n@=\"{00020424-0000-0000-C000-000000000046}\"\n\n" + i +
         "\\TypeLib]\n@=\"{5E70E825-9D3D-11D3-A0A9-0000B0DF8189}\"\n\"Version\"=\"1.0\"\n\n"
         "[HKEY_CLASSES_ROOT\\TallyDispatch.AutoEstadistica]\n@=\"AutoEstadistica Object\"\n\n"
         "[HKEY_CLASSES_ROOT\\TallyDispatch.AutoEstadistica\\Clsid]\n@=\"{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}\"\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib]\n\n" +
         t + "]\n\n" + t + "\\1.0]\n@=\"Servidor con componente estadístico automatizable 5.0\"\n\n" + t +
         "\\1.0\\0]\n\n" + t + "\\1.0\\0\\win32]\n@=\"" + path + "\"\n\n" + t + "\\1.0\\FLAGS]\n@=\"0\"\n\n" + t +
         "\\1.0\\HELPDIR]\n@=\"" + dir + "\"\n\n";
}

TEST_F(TallyDispatchTest, KwregsvrWritesTheEntriesAndLateBindingWorksFromTheRegistry) {
  // Registering a copy in the test's own directory makes both the module path and HELPDIR
  // predictable, and keeps it apart from the module that SetUp loaded.
  fs::path copy = dir_ / "TallyDispatch.so";
  fs::copy_file(kModule, copy);
  ASSERT_EQ(RegSvr(copy.string()), 0);
  // Comparing the whole file also catches entries that should not have been written.
  EXPECT_EQ(RegistryText(), ExpectedRegistration(copy.string(), dir_.string()));

  CLSID clsid{};
  // From here the object is reached through the registry alone: ProgID to CLSID, then CLSID to the
  // module's path. The fixture's module_ plays no part.
  ASSERT_EQ(CLSIDFromProgID(u"TallyDispatch.AutoEstadistica", &clsid), S_OK);
  ComPtr<IDispatch> d;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::Iid, d.PutVoid()), S_OK);
  LateResult a, b, media;
  CallByName(d.Get(), u"Inserta", {Variant::FromI4(4)}, a);
  CallByName(d.Get(), u"Inserta", {Variant::FromI4(6)}, b);
  CallByName(d.Get(), u"Media", {}, media);
  // (4 + 6) / 2 = 5.
  EXPECT_EQ(media.value.lVal, 5);
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadRegTypeLib(TallyDispatch_TLB::LIBID_TallyDispatch, 1, 0, 0, lib.ReleaseAndGetAddressOf()), S_OK);
  // Only version 1.0 is registered, so asking for major version 2 has to fail.
  EXPECT_EQ(LoadRegTypeLib(TallyDispatch_TLB::LIBID_TallyDispatch, 2, 0, 0, lib.ReleaseAndGetAddressOf()),
            TYPE_E_LIBNOTREGISTERED);
  // The object is released first, since a server with a live object cannot be unloaded by
  // CoFreeUnusedLibraries.
  d.Reset();
  CoFreeUnusedLibraries();

  ASSERT_EQ(RegSvr("-u " + copy.string()), 0);
  // Unregistering removes the server's own keys, including the ProgID, but leaves the three shared
  // parent keys behind, now empty.
  EXPECT_EQ(RegistryText(),
            "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n[HKEY_CLASSES_ROOT\\Interface]\n\n"
            "[HKEY_CLASSES_ROOT\\TypeLib]\n\n");
}

}  // namespace
