// The statistics server as its clients see it: the object's rules through IEstadistica, the
// interfaces it answers, the factory and DllCanUnloadNow, the type library, and registration
// with kwregsvr followed by activation from the registry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "com/ComClient.h"
#include "com/TypeLib.h"
#include "rtl/Resources.h"
#include "tallyhost/TallyHost_TLB.h"

namespace {

using namespace com;
using TallyHost_TLB::IEstadistica;
namespace fs = std::filesystem;

// KW_BIN_DIR comes from the build. The tests need the built module there and also kwregsvr and
// libkwactivex.so, so these have to be built before the test program runs.
const std::string kBin = KW_BIN_DIR;
const std::string kModule = kBin + "/TallyHost.so";

using GetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowProc = HRESULT (*)();

// The fixture owns the loaded module, while the test bodies own the interface pointers. GoogleTest
// calls TearDown after the body has returned, so pointers held in locals are released before the
// library goes; one kept in a field here would outlive it. Tests that work through the registry or
// the type library do not call Load() and leave module_ null.
class TallyHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. Tests within one process
    // share the name, which is why TearDown has to remove the folder.
    dir_ = fs::temp_directory_path() / ("tallyhost_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // This process and kwregsvr must use the same file: this one finds it through the environment,
    // and the child inherits that environment. It has to be set before a test makes its first
    // registry call.
    registry_ = (dir_ / "registry.reg").string();
    ::setenv("KW_REGISTRY", registry_.c_str(), 1);
  }
  void TearDown() override {
    if (module_) rtl::FreeLibrary(module_);
    fs::remove_all(dir_);
  }
  // Loads the module directly, as a client that knows only the exports would.
  void Load() {
    module_ = rtl::LoadLibrary(kModule);
    ASSERT_NE(module_, nullptr) << rtl::LastLoadError();
    getClassObject_ = reinterpret_cast<GetClassObjectProc>(rtl::GetProcAddress(module_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowProc>(rtl::GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject_ && canUnloadNow_);
  }
  // Asks DllGetClassObject again on each call. The reference in the returned pointer counts
  // against DllCanUnloadNow, so the unload tests reset it before they expect S_OK.
  ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(getClassObject_(TallyHost_TLB::CLASS_Estadistica, IClassFactory::Iid, f.PutVoid()), S_OK);
    return f;
  }
  // The temporary factory is released at the end of the statement that creates the object, so
  // afterwards only the object itself keeps the module in use.
  ComPtr<IEstadistica> NewObject() {
    ComPtr<IEstadistica> e;
    EXPECT_EQ(Factory()->CreateInstance(nullptr, IEstadistica::Iid, e.PutVoid()), S_OK);
    return e;
  }
  // The arguments pass through the shell, so callers put a path in single quotes to keep its
  // blanks together. The result is the exit code taken out of the wait status, for example 1 from
  // a status of 256, or -1 when the command did not end by a normal exit.
  int RegSvr(const std::string& args) {
    // A copy outside bin/ finds the platform libraries through the library path.
    int status =
        std::system(("LD_LIBRARY_PATH=" + kBin + " " + kBin + "/kwregsvr " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Reads the file afresh on each call, so it shows what another process has just written. A file
  // that does not exist gives an empty string.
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

// Reinicia takes no argument, so the value of an "R" step is ignored.
struct Step {
  const char* op;  // "I" Inserta, "R" Reinicia
  int32_t value;
};
// The expected values hold after the last step, not after each one. With no steps they describe an
// object nobody has used yet.
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  int32_t maximo, minimo;
  HRESULT mediaResult;
  int32_t media;  // when S_OK
};

// A copy of the server outside bin/ finds its platform libraries among those the process has
// loaded, as in a host that uses them itself (the copy's own search path is its folder).
struct PlatformLoaded {
  rtl::HMODULE activex = rtl::LoadLibrary(kBin + "/libkwactivex.so");
  ~PlatformLoaded() {
    if (activex) rtl::FreeLibrary(activex);
  }
};

// The description in the thread's error information, for failure messages.
std::string ErrorText() {
  ComPtr<IErrorInfo> info;
  Bstr description;
  // By COM's rule GetErrorInfo hands the thread's error object over and clears it, so a second
  // call after the same failure finds nothing.
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return "";
  info->GetDescription(description.Put());
  return description.Ansi();
}

TEST_F(TallyHostTest, StatisticsFollowTheRulesOfInserta) {
  Load();
  // The means are worked out as follows: 5 - 3 + 10 = 12, over 3 values is 4; -7 + 2 = -5, over 2
  // is -2 and not -3. In the last case the sum 2147483647 + 1 wraps to -2147483648, and half of
  // that is -1073741824; a 64-bit sum would give +1073741824. The single value -4 shows that the
  // maximum does not start from 0.
  const SequenceCase cases[] = {
      {"new object", {}, 0, 0, S_FALSE, 0},
      {"5 -3 10", {{"I", 5}, {"I", -3}, {"I", 10}}, 10, -3, S_OK, 4},
      {"mean truncates toward zero", {{"I", -7}, {"I", 2}}, 2, -7, S_OK, -2},
      {"first value is max and min", {{"I", -4}}, -4, -4, S_OK, -4},
      {"ties change nothing", {{"I", 3}, {"I", 3}}, 3, 3, S_OK, 3},
      {"reset", {{"I", 8}, {"I", -1}, {"R", 0}}, 0, 0, S_FALSE, 0},
      {"after reset", {{"I", 8}, {"R", 0}, {"I", 9}}, 9, 9, S_OK, 9},
      {"sum wraps", {{"I", 2147483647}, {"I", 1}}, 2147483647, 1, S_OK, -1073741824},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IEstadistica> e = NewObject();
    ASSERT_TRUE(e);
    for (const Step& s : c.steps) EXPECT_EQ(s.op[0] == 'I' ? e->Inserta(s.value) : e->Reinicia(), S_OK);
    // 12345 is none of the expected results, so a call that answers S_OK without writing is
    // noticed.
    int32_t v = 12345;
    EXPECT_EQ(e->Maximo(&v), S_OK);
    EXPECT_EQ(v, c.maximo);
    EXPECT_EQ(e->Minimo(&v), S_OK);
    EXPECT_EQ(v, c.minimo);
    // Maximo and Minimo have overwritten the marker. It is put back because Media on an empty
    // object must answer S_FALSE and write nothing, unlike the other two, which answer S_OK with
    // 0.
    v = 12345;
    EXPECT_EQ(e->Media(&v), c.mediaResult);
    EXPECT_EQ(v, c.mediaResult == S_OK ? c.media : 12345) << "S_FALSE leaves the variable alone";
  }
}

// A null result pointer is refused instead of written through.
TEST_F(TallyHostTest, NullResultPointersAreRefused) {
  Load();
  ComPtr<IEstadistica> e = NewObject();
  EXPECT_EQ(e->Maximo(nullptr), E_POINTER);
  EXPECT_EQ(e->Minimo(nullptr), E_POINTER);
  // The object is still empty here, so the null check has to come before the S_FALSE answer. The
  // call after Inserta covers the path that has a mean to write.
  EXPECT_EQ(e->Media(nullptr), E_POINTER);
  e->Inserta(1);
  EXPECT_EQ(e->Media(nullptr), E_POINTER);
}

TEST_F(TallyHostTest, TwoObjectsKeepSeparateStatistics) {
  Load();
  ComPtr<IClassFactory> f = Factory();
  ComPtr<IEstadistica> a, b;
  ASSERT_EQ(f->CreateInstance(nullptr, IEstadistica::Iid, a.PutVoid()), S_OK);
  ASSERT_EQ(f->CreateInstance(nullptr, IEstadistica::Iid, b.PutVoid()), S_OK);
  // Opposite signs make shared state visible: with a common maximum, b would answer 100 instead of
  // -100.
  a->Inserta(100);
  b->Inserta(-100);
  int32_t va = 0, vb = 0;
  a->Maximo(&va);
  b->Maximo(&vb);
  EXPECT_EQ(va, 100);
  EXPECT_EQ(vb, -100);
}

TEST_F(TallyHostTest, AnswersExactlyItsFourInterfaces) {
  Load();
  ComPtr<IEstadistica> e = NewObject();
  // COM compares objects by their IUnknown pointer, so a query for IUnknown must give this same
  // pointer whichever interface it starts from.
  ComPtr<IUnknown> identity = e.As<IUnknown>();
  ASSERT_TRUE(identity);
  for (const GUID& iid : {IUnknown::Iid, IEstadistica::Iid, IProvideClassInfo::Iid, ISupportErrorInfo::Iid}) {
    // An IUnknown pointer can hold any of the four results, because a COM interface's table begins
    // with the three IUnknown methods. The raw pointers may differ from one interface to another;
    // only the As<IUnknown>() results are compared.
    ComPtr<IUnknown> p;
    EXPECT_EQ(e->QueryInterface(iid, p.PutVoid()), S_OK) << GUIDToString(iid);
    EXPECT_EQ(p.As<IUnknown>(), identity) << "one identity for every interface";
  }
  for (const GUID& iid : {IDispatch::Iid, IClassFactory::Iid, ITypeInfo::Iid, IErrorInfo::Iid}) {
    // Starts from a non-null value, so the null check below proves that a refused query clears the
    // caller's pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(e->QueryInterface(iid, &p), E_NOINTERFACE) << GUIDToString(iid);
    EXPECT_EQ(p, nullptr);
  }
  ComPtr<ISupportErrorInfo> sei = e.As<ISupportErrorInfo>();
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IEstadistica::Iid), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IDispatch::Iid), S_FALSE);

  ComPtr<ITypeInfo> info;
  ASSERT_EQ(e.As<IProvideClassInfo>()->GetClassInfo(info.ReleaseAndGetAddressOf()), S_OK);
  Bstr name, doc;
  // MEMBERID_NIL asks for the name and description of the class itself rather than of a member.
  // The null arguments are the help context and help file, which are not wanted.
  info->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.Ansi(), "Estadistica");
  EXPECT_EQ(doc.Ansi(), "Estadistica Object");
}

TEST_F(TallyHostTest, FactoryAndUnloadRules) {
  Load();
  EXPECT_EQ(canUnloadNow_(), S_OK);
  void* p = reinterpret_cast<void*>(1);
  // An interface id is passed where a class id belongs, so the module is asked for a class it does
  // not have.
  EXPECT_EQ(getClassObject_(IEstadistica::Iid, IClassFactory::Iid, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  ComPtr<IClassFactory> f = Factory();
  // Aggregation needs a controlling object, so a real one is made. It counts as a live object and
  // has to be reset below before the module can answer S_OK.
  ComPtr<IUnknown> outer = NewObject().As<IUnknown>();
  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(f->CreateInstance(outer.Get(), IUnknown::Iid, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(f->CreateInstance(nullptr, IDispatch::Iid, aggregated.PutVoid()), E_NOINTERFACE);
  ComPtr<IEstadistica> first = NewObject(), second = NewObject();
  // From here only first and second keep the module in use, so the answers below depend on the
  // object count alone. The S_OK at its end also shows that the two refused creations left nothing
  // counted.
  f.Reset();
  outer.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  first.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  second.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK) << "the last object is gone";
  f = Factory();
  EXPECT_EQ(f->LockServer(1), S_OK);
  f.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a locked factory keeps the module";
  // The lock belongs to the module's state and not to the pointer it was taken through, so a
  // factory obtained later can undo it.
  f = Factory();
  EXPECT_EQ(f->LockServer(0), S_OK);
  f.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// What a client written in C can do wrong: null GUID pointers are refused with E_INVALIDARG (a
// null result pointer with E_POINTER), and unbalanced Release or LockServer(FALSE) calls leave
// the counts at zero, so DllCanUnloadNow keeps answering truly.
TEST_F(TallyHostTest, NullGuidsAndUnbalancedCallsAreRefused) {
  Load();
  using CGetClassObject = HRESULT (*)(const GUID*, const GUID*, void**);
  // A C++ reference cannot be null, but it is passed as a pointer. Declaring the export with
  // pointers makes the same call as a C client and allows the null arguments.
  auto get = reinterpret_cast<CGetClassObject>(rtl::GetProcAddress(module_, "DllGetClassObject"));
  const GUID* clsid = &TallyHost_TLB::CLASS_Estadistica;
  const GUID* iid = &IClassFactory::Iid;
  // When out is false the result pointer itself is null, and there is then no variable to check
  // afterwards.
  struct Case {
    const GUID *clsid, *iid;
    bool out;
    HRESULT expected;
  } cases[] = {
      {nullptr, iid, true, E_INVALIDARG},
      {clsid, nullptr, true, E_INVALIDARG},
      {nullptr, nullptr, true, E_INVALIDARG},
      {clsid, iid, false, E_POINTER},
  };
  for (const Case& c : cases) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(c.clsid, c.iid, c.out ? &p : nullptr), c.expected);
    if (c.out) {
      EXPECT_EQ(p, nullptr);
    }
  }

  ComPtr<IClassFactory> f = Factory();
  using CQueryInterface = HRESULT(KW_STDCALL*)(IUnknown*, const GUID*, void**);
  using CCreateInstance = HRESULT(KW_STDCALL*)(IClassFactory*, IUnknown*, const GUID*, void**);
  // The first word of a COM object points to its method table. Slots 0 to 2 are QueryInterface,
  // AddRef and Release; for a class factory slot 3 is CreateInstance. The calls below pass the
  // object explicitly as the first argument, as C does.
  void** vtable = *reinterpret_cast<void***>(f.Get());
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(reinterpret_cast<CQueryInterface>(vtable[0])(f.Get(), nullptr, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void*>(1);
  EXPECT_EQ(reinterpret_cast<CCreateInstance>(vtable[3])(f.Get(), nullptr, nullptr, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  ComPtr<IEstadistica> e = NewObject();
  void** objectTable = *reinterpret_cast<void***>(e.Get());
  EXPECT_EQ(reinterpret_cast<CQueryInterface>(objectTable[0])(e.Get(), nullptr, &p), E_INVALIDARG);
  // The object must go before the counts are tested, or DllCanUnloadNow would answer S_FALSE
  // because of it.
  e.Reset();

  EXPECT_EQ(f->LockServer(0), E_UNEXPECTED) << "no lock to undo";
  // Detach gives up the pointer without releasing it. The first Release then returns that
  // reference properly, and only the second is surplus.
  IClassFactory* raw = f.Detach();
  raw->Release();
  raw->Release();  // one too many: the factory lives on in the module, uncounted
  EXPECT_EQ(canUnloadNow_(), S_OK);
  // If the surplus Release had taken the count to -1, this reference would bring it only to 0 and
  // the module would say it can be unloaded while a client holds its factory.
  f = Factory();
  EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a new reference still counts";
  // A lock followed by two unlocks shows that the earlier refused unlock changed nothing: from -1
  // this lock would reach only 0, and the first unlock would be refused too.
  EXPECT_EQ(f->LockServer(1), S_OK);
  EXPECT_EQ(f->LockServer(0), S_OK);
  EXPECT_EQ(f->LockServer(0), E_UNEXPECTED);
  f.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// Reads the type library out of the module file by its path, without Load() and without a registry
// entry.
TEST_F(TallyHostTest, TypeLibraryDescribesTheServer) {
  ComPtr<ITypeLib> lib;
  rtl::WideString path = rtl::AnsiToWide(kModule);
  ASSERT_EQ(LoadTypeLib(path.c_str(), lib.ReleaseAndGetAddressOf()), S_OK);
  // The attribute block belongs to the library object and goes back through ReleaseTLibAttr. The
  // same pairing holds for the TYPEATTR and FUNCDESC blocks below, and ta is reused only after its
  // release.
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->guid, TallyHost_TLB::LIBID_TallyHost);
  EXPECT_EQ(la->wMajorVerNum, 1);
  EXPECT_EQ(la->wMinorVerNum, 0);
  EXPECT_EQ(la->lcid, 0u);
  EXPECT_EQ(la->wLibFlags, 0);
  lib->ReleaseTLibAttr(la);
  Bstr name, doc;
  lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr);
  EXPECT_EQ(name.Ansi(), "TallyHost");
  using namespace rtl::literals;
  // The description has an accented letter, so the expected text goes through the _ansi literal to
  // match what Ansi() returns. The plain ASCII names need no such step.
  EXPECT_EQ(doc.Ansi(), "Servidor con funciones estadísticas 5.0"_ansi);

  ComPtr<ITypeInfo> intf;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IEstadistica::Iid, intf.ReleaseAndGetAddressOf()), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(intf->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
  EXPECT_EQ(ta->wTypeFlags, 0) << "neither dual nor oleautomation";
  EXPECT_EQ(ta->cFuncs, 5);
  // Eight slots are the three of IUnknown plus the five methods, while cFuncs counts only the
  // five.
  EXPECT_EQ(ta->cbSizeVft, 8 * sizeof(void*));
  intf->ReleaseTypeAttr(ta);
  const char* names[] = {"Inserta", "Maximo", "Minimo", "Media", "Reinicia"};
  for (UINT i = 0; i < 5; ++i) {
    FUNCDESC* fd = nullptr;
    ASSERT_EQ(intf->GetFuncDesc(i, &fd), S_OK);
    EXPECT_EQ(fd->memid, static_cast<MEMBERID>(i + 1));
    // Offsets are in bytes and start after IUnknown's three slots. With 8-byte pointers Maximo, at
    // i = 1, has member id 2 and offset 4 * 8 = 32. Reordering the methods would break clients
    // already built against this table.
    EXPECT_EQ(fd->oVft, static_cast<SHORT>((3 + i) * sizeof(void*)));
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
    Bstr n;
    intf->GetDocumentation(fd->memid, n.Put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(n.Ansi(), names[i]);
    // Indexes 1 to 3 are Maximo, Minimo and Media. Their one parameter is a pointer to a 32-bit
    // integer, marked as the return value.
    if (i >= 1 && i <= 3) {
      ASSERT_EQ(fd->cParams, 1);
      EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_PTR);
      EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I4);
      EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
    }
    intf->ReleaseFuncDesc(fd);
  }
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(TallyHost_TLB::CLASS_Estadistica, coclass.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(coclass->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_COCLASS);
  EXPECT_EQ(ta->wTypeFlags, TYPEFLAG_FCANCREATE);
  EXPECT_EQ(ta->cImplTypes, 1);
  coclass->ReleaseTypeAttr(ta);
  INT flags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
}

// Gives the complete registry file and not just the server's keys, so the comparison also catches
// additional entries and a changed order. The unrelated key is there because the test writes it
// first. Both paths are inserted without escaping, so they must not contain quotes or backslashes.
std::string ExpectedRegistration(const std::string& path, const std::string& dir) {
  return "REGEDIT4\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}]\n@=\"Estadistica Object\"\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\InprocServer32]\n@=\"" +
         path +
         "\"\n\"ThreadingModel\"=\"Apartment\"\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\ProgID]\n@=\"TallyHost.Estadistica\"\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\TypeLib]\n@=\"{04358C45-9CDD-11D3-924B-"
         "00C0DF803B5F}\"\n\n"
         "[HKEY_CLASSES_ROOT\\CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\Version]\n@=\"1.0\"\n\n"
         "[HKEY_CLASSES_ROOT\\Kestrelworks.Unrelated]\n@=\"keep me\"\n\n"
         "[HKEY_CLASSES_ROOT\\TallyHost.Estadistica]\n@=\"Estadistica Object\"\n\n"
         "[HKEY_CLASSES_ROOT\\TallyHost.Estadistica\\Clsid]\n@=\"{04358C48-9CDD-11D3-924B-00C0DF803B5F}\"\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib]\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}]\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0]\n"
         "@=\"Servidor con funciones estadísticas 5.0\"\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0\\0]\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0\\0\\win32]\n@=\"" +
         path +
         "\"\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0\\FLAGS]\n@=\"0\"\n\n"
         "[HKEY_CLASSES_ROOT\\TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0\\HELPDIR]\n@=\"" +
         dir + "\"\n\n";
}

// Registration from a copy in a folder with a blank: the path is registered as it is, and
// activation by CLSID and by ProgID then works in this process, which registered nothing itself.
TEST_F(TallyHostTest, KwregsvrRegistersExactlyTheEntriesAndActivationWorks) {
  fs::path folder = dir_ / "con blancos";
  fs::create_directories(folder);
  fs::path copy = folder / "TallyHost.so";
  fs::copy_file(kModule, copy);
  // An entry of someone else's, written before kwregsvr runs, shows that registering and
  // unregistering leave other keys alone.
  RegSetValue("Kestrelworks.Unrelated", "", "keep me");
  // Declared before the interface pointers, so it is destroyed after them and the platform library
  // stays loaded as long as they do.
  PlatformLoaded platform;

  ASSERT_EQ(RegSvr("'" + copy.string() + "'"), 0);
  EXPECT_EQ(RegistryText(), ExpectedRegistration(copy.string(), folder.string()));

  ComPtr<IEstadistica> byClsid;
  ASSERT_EQ(CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER, IEstadistica::Iid,
                             byClsid.PutVoid()),
            S_OK)
      << ErrorText();
  byClsid->Inserta(42);
  int32_t v = 0;
  byClsid->Maximo(&v);
  EXPECT_EQ(v, 42);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"TallyHost.Estadistica", &clsid), S_OK);
  EXPECT_EQ(clsid, TallyHost_TLB::CLASS_Estadistica);
  EXPECT_EQ(ClassIDToProgID(clsid), "TallyHost.Estadistica");
  ComPtr<IEstadistica> created = TallyHost_TLB::CoEstadistica::Create();
  // S_FALSE means that nothing has been inserted, so this is not the object that was given 42
  // above.
  EXPECT_EQ(created->Media(&v), S_FALSE) << "a new object";
  ComPtr<IEstadistica> remoteHere = TallyHost_TLB::CoEstadistica::CreateRemote("localhost");
  EXPECT_TRUE(remoteHere);
  // The pointers have to be released first: CoFreeUnusedLibraries unloads only modules whose
  // DllCanUnloadNow agrees.
  byClsid.Reset();
  created.Reset();
  remoteHere.Reset();
  CoFreeUnusedLibraries();

  ASSERT_EQ(RegSvr("-u '" + copy.string() + "'"), 0);
  // Unregistering removes the server's own keys but leaves the parents CLSID and TypeLib, now
  // empty, since other servers may share them.
  EXPECT_EQ(RegistryText(),
            "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n[HKEY_CLASSES_ROOT\\Kestrelworks.Unrelated]\n@=\"keep me\"\n\n"
            "[HKEY_CLASSES_ROOT\\TypeLib]\n\n");
  // The module file still exists, so the failure comes from the registry entry being gone, a
  // change that another process made.
  ComPtr<IUnknown> none;
  EXPECT_EQ(
      CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, none.PutVoid()),
      REGDB_E_CLASSNOTREG);
}

// A module path is registered exactly as Linux has it, whatever its characters; a path that the
// registry's UTF-8 text cannot hold fails the registration instead of registering another path.
TEST_F(TallyHostTest, ModulePathsAreRegisteredAsGivenOrNotAtAll) {
  struct Case {
    std::string folder;
    bool registers;
  } cases[] = {
      {"Сервер ünï 日本 😀", true}, {"caf\xE9", false},  // a Windows-1252 byte: not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    fs::path copy = folder / "TallyHost.so";
    fs::copy_file(kModule, copy, fs::copy_options::overwrite_existing);
    RegSetValue("Kestrelworks.Unrelated", "", "keep me");
    PlatformLoaded platform;
    // Taken after the unrelated value is written, so a refused registration is compared with a
    // file that has content. Equal text means that not even some of the entries were written.
    const std::string before = RegistryText();
    EXPECT_EQ(RegSvr("'" + copy.string() + "'"), c.registers ? 0 : 1);
    if (!c.registers) {
      EXPECT_EQ(RegistryText(), before);
      continue;
    }
    EXPECT_EQ(RegGetValue("CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\InprocServer32", ""), copy.string());
    EXPECT_EQ(RegGetValue("TypeLib\\{04358C45-9CDD-11D3-924B-00C0DF803B5F}\\1.0\\0\\win32", ""), copy.string());
    BSTR path = nullptr;
    ASSERT_EQ(QueryPathOfRegTypeLib(TallyHost_TLB::LIBID_TallyHost, 1, 0, 0, &path), S_OK);
    // The length comes from SysStringLen and the comparison is made in UTF-8. The emoji in the
    // folder name takes two UTF-16 units but four UTF-8 bytes, so a conversion that treated the
    // units one by one would fail here.
    EXPECT_EQ(rtl::WideToUtf8(rtl::WideString(path, SysStringLen(path))), copy.string());
    SysFreeString(path);
    ComPtr<IEstadistica> e;
    EXPECT_EQ(CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER, IEstadistica::Iid,
                               e.PutVoid()),
              S_OK);
    e.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(RegSvr("-u '" + copy.string() + "'"), 0);
  }
}

// Activation that fails in the loader says why in the thread's error information.
TEST_F(TallyHostTest, ActivationFailuresKeepTheLoadersMessage) {
  // The folder "gone" is never created, so the load has to fail on a missing file.
  const std::string missing = (dir_ / "gone" / "TallyHost.so").string();
  RegSetValue("CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\InprocServer32", "", missing);
  ComPtr<IUnknown> none;
  // Clears what an earlier call may have left on this thread, so the message read below can only
  // come from this activation.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(
      CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, none.PutVoid()),
      CO_E_DLLNOTFOUND);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
  Bstr description;
  info->GetDescription(description.Put());
  EXPECT_NE(description.Ansi().find("Cannot load " + missing + ": "), std::string::npos) << description.Ansi();
  EXPECT_NE(description.Ansi().find("No such file or directory"), std::string::npos) << description.Ansi();

  // A registry file broken by another program: seen as soon as the directory's watcher has.
  std::ofstream(registry_) << "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\n";
  // The change is noticed with a delay, and until then activation still answers from the old
  // contents. The loop tries up to 2000 times with pauses of 500 microseconds, about one second of
  // waiting, and stops at the first REGDB_E_READREGDB. If that never comes, the check after the
  // loop shows the last result.
  HRESULT hr = S_OK;
  for (int i = 0; i < 2000 && (hr = CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER,
                                                     IUnknown::Iid, none.PutVoid())) != REGDB_E_READREGDB;
       ++i)
    ::usleep(500);
  EXPECT_EQ(hr, REGDB_E_READREGDB);
  ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
  info->GetDescription(description.Put());
  EXPECT_NE(description.Ansi().find("line 3, column "), std::string::npos) << description.Ansi();
}

}  // namespace
