// GUID text, BSTR layout and conversions, VARIANT conversion, per-thread error information,
// ComPtr counting, and activation failures (unregistered classes, other machines).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "com/ComClient.h"
#include "com/Registry.h"

namespace {

using namespace com;
using namespace rtl::literals;

// Exercises the base layer through its public functions, in tests that can run in any order
// because each builds its own values. The GUID and VARIANT tests walk tables, and SCOPED_TRACE
// names the row that fails. Counted plays the foreign COM object: it is born with one reference
// and reports its deletion through a flag, which the ComPtr and error information tests read after
// the last holder is gone. The activation tests share a fixture that points KW_REGISTRY at a
// directory of this process before the body runs.
TEST(Guid, ParseAndFormatTable) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"{04358C48-9CDD-11D3-924B-00C0DF803B5F}", true},
      {"{04358c48-9cdd-11d3-924b-00c0df803b5f}", true},
      {"{00000000-0000-0000-C000-000000000046}", true},
      {"04358C48-9CDD-11D3-924B-00C0DF803B5F", false},     // no braces
      {"{04358C48-9CDD-11D3-924B-00C0DF803B5F", false},    // no closing brace
      {"{04358C48-9CDD-11D3-924B-00C0DF803B5}", false},    // one digit short
      {"{04358C48-9CDD-11D3-924B-00C0DF803B5FF}", false},  // one digit more
      {"{04358C48-9CDD-11D3-924B00-C0DF803B5F}", false},   // dash misplaced
      {"{04358C4G-9CDD-11D3-924B-00C0DF803B5F}", false},   // not hex
      {"{04358C48-9CDD-11D3-924B-00C0DF803B5F} ", false},  // trailing blank
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = TryParseGUID(c.text);
    ASSERT_EQ(g.has_value(), c.valid);
    if (c.valid) {
      // The comparison has to ignore case: the second row is lower case, while the formatter
      // writes upper-case digits.
      EXPECT_TRUE(rtl::SameText(GUIDToString(*g), c.text));
    }
    if (!c.valid) {
      try {
        // The two parsers must agree on what is malformed: TryParseGUID answers with an empty
        // optional, StringToGUID with an exception. ADD_FAILURE is reached only if nothing was
        // thrown.
        StringToGUID(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
      }
    }
  }
  constexpr GUID g = ParseGUID("{04358C48-9CDD-11D3-924B-00C0DF803B5F}");
  // This is checked by the compiler, so ParseGUID must stay usable in constant expressions; a
  // change that breaks that stops the build here.
  static_assert(g.Data1 == 0x04358C48 && g.Data2 == 0x9CDD && g.Data3 == 0x11D3 && g.Data4[0] == 0x92 &&
                g.Data4[7] == 0x5F);
  // The binary layout is the standard's: Data1..3 little-endian, Data4 as bytes.
  const unsigned char expected[16] = {0x48, 0x8C, 0x35, 0x04, 0xDD, 0x9C, 0xD3, 0x11,
                                      0x92, 0x4B, 0x00, 0xC0, 0xDF, 0x80, 0x3B, 0x5F};
  EXPECT_EQ(std::memcmp(&g, expected, 16), 0);
  OLECHAR buf[39];
  // The count includes the terminator: 38 characters of text and one NUL make 39. A buffer of 38
  // is one short, and the answer is then 0 instead of a truncated text.
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(rtl::WideString(buf), u"{04358C48-9CDD-11D3-924B-00C0DF803B5F}");
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
}

TEST(Bstr, LengthPrefixAndTerminator) {
  // The length is passed explicitly because a scan for the terminator would stop after "ab" and
  // give 2 instead of 5.
  BSTR b = SysAllocStringLen(u"ab\0cd", 5);  // an embedded NUL is part of the text
  ASSERT_NE(b, nullptr);
  uint32_t prefix;
  // A BSTR points at its first character and the length lies in the four bytes before it. Five
  // characters of two bytes give 10.
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 10u) << "the prefix holds the length in bytes";
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  EXPECT_EQ(b[5], u'\0');
  // The string is replaced through the address of b, so the old pointer must not be used
  // afterwards; the checks below read b again.
  EXPECT_TRUE(SysReAllocString(&b, u"longer text"));
  EXPECT_EQ(SysStringLen(b), 11u);
  EXPECT_EQ(BstrToWide(b), u"longer text");
  SysFreeString(b);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A byte length may be odd. Three bytes hold one whole UTF-16 unit and a half, so the character
  // count is 3 / 2 = 1 while the byte count stays exact.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);
}

TEST(Bstr, Cp1252Conversions) {
  Bstr b = Bstr::FromAnsi("Número € œ"_ansi);
  // One unit per character: six letters, two blanks, the euro sign and the ligature. Text taken as
  // UTF-8 bytes would count 14.
  EXPECT_EQ(b.Length(), 10u);
  EXPECT_EQ(b.Wide(), u"Número € œ");
  EXPECT_EQ(b.Ansi(), "Número € œ"_ansi);
  Bstr outside(u"\u4E2D x");
  EXPECT_EQ(outside.Ansi(), "? x") << "characters outside cp1252 become '?'";
}

TEST(Variant, ChangeTypeTable) {
  struct Case {
    const char* name;
    Variant src;
    VARTYPE to;
    HRESULT hr;
    const char16_t* asText;  // the result converted to text, when hr is S_OK
  };
  // The constructor already leaves VT_EMPTY. VT_NULL and VT_ERROR have no factory, so their tags
  // are set by hand; neither owns anything that the destructor would have to release.
  Variant empty, null;
  null.vt = VT_NULL;
  Variant error;
  error.vt = VT_ERROR;
  error.scode = E_FAIL;
  // The two rounding rows are exact halves, where the rule shows: 2.5 goes to the even 2 and -3.5
  // to the even -4. 40000 fails as VT_I2 because the largest value there is 32767.
  const Case cases[] = {
      {"I4 to BSTR", Variant::FromI4(-42), VT_BSTR, S_OK, u"-42"},
      {"R8 to I4 rounds half to even", Variant::FromR8(2.5), VT_I4, S_OK, u"2"},
      {"R8 to I4 rounds", Variant::FromR8(-3.5), VT_I4, S_OK, u"-4"},
      {"I4 to I2 overflow", Variant::FromI4(40000), VT_I2, DISP_E_OVERFLOW, nullptr},
      {"BSTR to I4", Variant::FromWide(u" 123 "), VT_I4, S_OK, u"123"},
      {"BSTR to R8", Variant::FromWide(u"1.5"), VT_R8, S_OK, u"1.5"},
      {"bad BSTR to I4", Variant::FromWide(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"BSTR to BOOL", Variant::FromWide(u"true"), VT_BOOL, S_OK, u"-1"},
      {"BOOL to I2", Variant::FromBool(true), VT_I2, S_OK, u"-1"},
      {"I2 to BOOL", Variant::FromI2(7), VT_BOOL, S_OK, u"-1"},
      {"EMPTY to I4", empty, VT_I4, S_OK, u"0"},
      {"EMPTY to BSTR", empty, VT_BSTR, S_OK, u""},
      {"NULL to I4", null, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"ERROR to I4", error, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {"I4 to UNKNOWN", Variant::FromI4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, nullptr},
      {"to a bad type", Variant::FromI4(1), VT_RECORD, DISP_E_BADVARTYPE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from VT_I4 lets the tag check after a failure tell an untouched destination from
    // one that was cleared first.
    Variant out = Variant::FromI4(99);
    EXPECT_EQ(VariantChangeType(&out, &c.src, 0, c.to), c.hr);
    if (c.hr != S_OK) {
      EXPECT_EQ(out.vt, VT_I4) << "the destination is untouched on failure";
      // Failing rows carry a null asText, so they must not reach the text comparison.
      continue;
    }
    EXPECT_EQ(out.vt, c.to);
    Variant text;
    // A second conversion, to text, lets one comparison serve all target types. Without
    // VARIANT_ALPHABOOL a true VT_BOOL reads "-1" here.
    ASSERT_EQ(VariantChangeType(&text, &out, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToWide(text.bstrVal), c.asText);
  }
  Variant alpha;
  Variant t = Variant::FromBool(true);
  EXPECT_EQ(VariantChangeType(&alpha, &t, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToWide(alpha.bstrVal), u"True");
}

TEST(Variant, ByReferenceAndCopies) {
  LONG target = 5;
  Variant ref;
  ref.vt = VT_I4 | VT_BYREF;
  // The variant borrows target, which lives on the stack. Its destructor leaves the LONG alone
  // because VT_BYREF variants own nothing.
  ref.plVal = &target;
  Variant text;
  ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(BstrToWide(text.bstrVal), u"5");
  Variant value;
  ASSERT_EQ(VariantCopyInd(&value, &ref), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  // Changing the original after the copy shows that value holds its own 5 and no longer refers to
  // target.
  target = 6;
  EXPECT_EQ(value.lVal, 5);
  Variant copy(text);
  EXPECT_NE(copy.bstrVal, text.bstrVal) << "a copy owns its own BSTR";
  EXPECT_EQ(BstrToWide(copy.bstrVal), u"5");
  Variant self = Variant::FromWide(u"9");
  // With source and destination the same, the text must be read before its BSTR is released, and
  // released before the number takes its place, since both share the union.
  ASSERT_EQ(VariantChangeType(&self, &self, 0, VT_I4), S_OK) << "in place";
  EXPECT_EQ(self.lVal, 9);
}

// A tiny object that counts its references, to watch ComPtr and error information.
class Counted final : public IErrorInfo {
 public:
  // The count starts at the creator's own reference, so a new object is handed over with Attach; a
  // holder that added another would keep it alive for ever.
  std::atomic<int> refs{1};
  // Points at a flag of the test, which must outlive the object because the last Release writes to
  // it.
  bool* freed;
  explicit Counted(bool* f) : freed(f) {}
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (iid == IUnknown::Iid || iid == IErrorInfo::Iid) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KW_STDCALL AddRef() override { return ++refs; }
  ULONG KW_STDCALL Release() override {
    // The new count is kept in a local because refs no longer exists once the object has deleted
    // itself.
    int n = --refs;
    if (n == 0) {
      *freed = true;
      delete this;
    }
    return n;
  }
  // This getter and the four below complete the interface. They write nothing to their out
  // parameter, and the tests here do not call them on a Counted.
  HRESULT KW_STDCALL GetGUID(GUID*) override { return S_OK; }
  HRESULT KW_STDCALL GetSource(BSTR*) override { return S_OK; }
  HRESULT KW_STDCALL GetDescription(BSTR*) override { return S_OK; }
  HRESULT KW_STDCALL GetHelpFile(BSTR*) override { return S_OK; }
  HRESULT KW_STDCALL GetHelpContext(DWORD*) override { return S_OK; }
};

TEST(ComPtr, CountsExactly) {
  bool freed = false;
  auto* raw = new Counted(&freed);
  {
    // Attach adopts the reference that new gave, so the count stays 1. Copying then adds one, and
    // moving hands one over without touching the count.
    ComPtr<IErrorInfo> a = ComPtr<IErrorInfo>::Attach(raw);
    EXPECT_EQ(raw->refs, 1);
    ComPtr<IErrorInfo> b = a;
    EXPECT_EQ(raw->refs, 2);
    ComPtr<IErrorInfo> c = std::move(b);
    EXPECT_EQ(raw->refs, 2);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): a moved-from pointer is empty
    ComPtr<IUnknown> u = a.As<IUnknown>();
    EXPECT_EQ(raw->refs, 3);
    // A refused QueryInterface must yield an empty pointer and leave the count alone.
    EXPECT_FALSE(a.As<IDispatch>());
    EXPECT_EQ(raw->refs, 3);
    // Both already hold the same object, so the added and the released reference cancel out and
    // the count stays 3.
    a = c;
    EXPECT_EQ(raw->refs, 3);
  }
  // At the end of the block a, c and u give back one reference each, and b is empty: 3 - 3 = 0
  // deletes the object.
  EXPECT_TRUE(freed);
}

TEST(ErrorInfo, PerThreadAndTakenOnce) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.ReleaseAndGetAddressOf()), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"Division by zero"));
  create->SetSource(const_cast<LPOLESTR>(u"TallyDispatch.AutoEstadistica"));
  create->SetGUID(IDispatch::Iid);
  ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
  std::thread other([] {
    // A non-null starting value proves that GetErrorInfo writes null even when it has nothing to
    // give.
    IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE) << "another thread has its own slot";
    EXPECT_EQ(none, nullptr);
  });
  other.join();
  ComPtr<IErrorInfo> got;
  // Still present after the other thread asked, so a read there did not empty this thread's slot.
  ASSERT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_OK);
  Bstr d, s;
  GUID g{};
  got->GetDescription(d.Put());
  got->GetSource(s.Put());
  got->GetGUID(&g);
  EXPECT_EQ(d.Wide(), u"Division by zero");
  EXPECT_EQ(s.Wide(), u"TallyDispatch.AutoEstadistica");
  EXPECT_EQ(g, IDispatch::Iid);
  // The marker value shows that the getter really writes null; it is never a string to free.
  BSTR helpFile = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(got->GetHelpFile(&helpFile), S_OK);
  EXPECT_EQ(helpFile, nullptr) << "no help file is a null string";
  // Setting a field through create shows up in got: the slot handed back the same object, not a
  // snapshot of it.
  create->SetHelpFile(const_cast<LPOLESTR>(u"ayuda.hlp"));
  Bstr named;
  got->GetHelpFile(named.Put());
  EXPECT_EQ(named.Wide(), u"ayuda.hlp");
  EXPECT_EQ(GetErrorInfo(0, got.ReleaseAndGetAddressOf()), S_FALSE) << "taking it empties the slot";
  // Error information left in a thread's slot is released when the thread ends.
  bool freed = false;
  // The temporary ComPtr lasts until the end of the statement and then drops its reference,
  // leaving the slot as the last holder. The thread's end must release that one, and join makes
  // the flag readable here.
  std::thread([&] { SetErrorInfo(0, ComPtr<IErrorInfo>::Attach(new Counted(&freed)).Get()); }).join();
  EXPECT_TRUE(freed);
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // registry.
    dir_ = std::filesystem::temp_directory_path() / ("com_activation_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("KW_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Activation, UnknownClassesAndMissingLibraries) {
  const GUID clsid = ParseGUID("{11111111-2222-3333-4444-555555555555}");
  ComPtr<IUnknown> p;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, p.PutVoid()), REGDB_E_CLASSNOTREG);
  // The path is registered but no such file was made, so the same call now gets past the class
  // lookup and fails at loading the library instead.
  RegSetValue("CLSID\\" + GUIDToString(clsid) + "\\InprocServer32", "", (dir_ / "missing.so").string());
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, p.PutVoid()), CO_E_DLLNOTFOUND);
  try {
    CreateComObject(clsid);
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), CO_E_DLLNOTFOUND);
    EXPECT_EQ(e.Message(), "DLL for class not found");
  }
  CLSID out{};
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &out), CO_E_CLASSSTRING);
}

TEST_F(Activation, RemoteMachinesFailWithAClearError) {
  const GUID clsid = ParseGUID("{04358C48-9CDD-11D3-924B-00C0DF803B5F}");
  // Without a type library for the class here nothing could be marshalled: the activation fails
  // before any connection is tried.
  for (const char16_t* name : {u"otherhost.example.org", u"\\\\fileserver", u"10.1.2.3:4135"}) {
    try {
      // Each spelling (host name, leading backslashes, address with port) must be accepted as a
      // name; a rejected one would raise E_INVALIDARG instead.
      CreateRemoteComObject(name, clsid);
      ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG) << rtl::WideToAnsi(name);
    }
  }
  for (const char16_t* bad : {u"host:", u"host:0", u"host:65536", u"host:4x", u"[::1"}) {
    try {
      // The class is unregistered here too, so E_INVALIDARG shows that the name is checked first.
      // Ports run from 1 to 65535, and 0 and 65536 lie just outside.
      CreateRemoteComObject(bad, clsid);
      ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.ErrorCode(), E_INVALIDARG) << rtl::WideToAnsi(bad);
    }
  }
  char host[256] = {};
  // The last byte is kept back and stays zero, so the name is terminated even if gethostname had
  // to cut it.
  gethostname(host, sizeof host - 1);
  rtl::WideString hostName = rtl::AnsiToWide(host);
  for (const rtl::WideString& local :
       {rtl::WideString(u""), rtl::WideString(u"localhost"), rtl::WideString(u"127.0.0.1"),
        rtl::WideString(u"LOCALHOST"), hostName, u"\\\\" + hostName})
    EXPECT_TRUE(IsLocalMachineName(local)) << rtl::WideToAnsi(local);
  // The local machine activates in process: an unregistered class fails as it would locally.
  try {
    CreateRemoteComObject(u"localhost", clsid);
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
  }
}

}  // namespace
