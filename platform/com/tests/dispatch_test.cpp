// ITypeInfo::Invoke over a dual interface whose members take every kind of automation value:
// scalars exact, by reference and converted; in/out and out parameters; optional and default
// parameters and named arguments; property get/put/putref with DISPID_PROPERTYPUT; VARIANT and
// interface values; failures with error information and C++ exceptions. Run under the
// sanitizers, the ownership rules show as leaks or double frees.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "com/TypeLib.h"
#include "kwtest/DispatchTest_TLB.h"

namespace {

using namespace com;
using DispatchTest_TLB::ITester;

// Runs an object written against the generated ITester header through a type library built at run
// time from the IDL, so the two have to describe the same interface. An argument goes from
// DispatchTest::Invoke, which lays out DISPPARAMS, to Tester::Invoke and on to DispInvoke, which
// converts it by the type information and calls the ITester method on the same object. Those
// methods mostly echo what they received, so a test judges the conversion by the result. Each test
// gets a new Tester, which lives as long as the fixture's d_ or another reference holds it.
ComPtr<ITypeInfo> TesterInfo() {
  std::ifstream in(KW_SOURCE_DIR "/platform/com/tests/res/dispatch_test.idl");
  std::ostringstream text;
  text << in.rdbuf();
  ComPtr<ITypeLib> lib = TypeLibFromIdl(text.str(), "dispatch_test.idl");
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(ITester::Iid, info.ReleaseAndGetAddressOf()), S_OK);
  return info;
}

// The object under test: its IDispatch is nothing but the type information.
class Tester final : public ITester {
 public:
  explicit Tester(ComPtr<ITypeInfo> info) : info_(std::move(info)) {}

  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    // The three interfaces share one pointer because ITester derives from the others in a single
    // line; equal IUnknown pointers are also how COM tells that two references mean one object.
    if (iid == IUnknown::Iid || iid == IDispatch::Iid || iid == ITester::Iid) {
      *out = static_cast<ITester*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG KW_STDCALL AddRef() override { return ++refs; }
  ULONG KW_STDCALL Release() override {
    // The local copy is needed because the object may be gone by the return.
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT KW_STDCALL GetTypeInfoCount(UINT* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = info_.Get();
    // The caller receives a reference of its own and must release it; without this AddRef, that
    // release would take away the one info_ holds.
    info_->AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_.Get(), names, count, ids);
  }
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                            UINT* argErr) override {
    // The pointer passed must be the ITester one, since the type information describes that
    // interface's methods and the call is made on it.
    return DispInvoke(static_cast<ITester*>(this), info_.Get(), id, flags, params, result, excep, argErr);
  }

  HRESULT KW_STDCALL Scalars(int8_t i1, uint8_t ui1, int16_t i2, uint16_t ui2, int32_t i4, uint32_t ui4, float r4,
                             double r8, VARIANT_BOOL b, DATE d, int64_t cy, SCODE e, BSTR* summary) override {
    char buf[256];
    // The small integers are promoted to int and the float to double, which is what %d, %u and %g
    // read. The currency is printed as its raw 64-bit count, so 12.5 shows as 125000.
    std::snprintf(buf, sizeof buf, "%d %u %d %u %d %u %g %g %d %g %lld %d", i1, ui1, i2, ui2, i4, ui4, r4, r8, b, d,
                  static_cast<long long>(cy), e);
    *summary = AnsiToBstr(buf);
    return S_OK;
  }
  HRESULT KW_STDCALL Swap(int32_t* a, BSTR* s) override {
    *a = -*a;
    // The text is copied out before the incoming BSTR is freed. For an [in, out] string the callee
    // releases the old value and stores a new one, which then belongs to the caller.
    rtl::AnsiString text = BstrToAnsi(*s) + "!";
    SysFreeString(*s);
    *s = AnsiToBstr(text);
    return S_OK;
  }
  HRESULT KW_STDCALL Optional(int32_t a, VARIANT b, int32_t c, BSTR* r) override {
    Variant text;
    // An omitted optional VARIANT arrives as VT_ERROR with DISP_E_PARAMNOTFOUND, so that pair must
    // be tested before converting. Called with 1 alone, the result reads "1 missing 7", the 7
    // being the default of c.
    rtl::AnsiString middle = b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND   ? "missing"
                             : SUCCEEDED(VariantChangeType(&text, &b, 0, VT_BSTR)) ? BstrToAnsi(text.bstrVal)
                                                                                   : "?";
    *r = AnsiToBstr(rtl::IntToStr(a) + " " + middle + " " + rtl::IntToStr(c));
    return S_OK;
  }
  // Hands out a fresh copy that the caller frees; an unset name stays a null string.
  HRESULT KW_STDCALL get_Name(BSTR* v) override {
    *v = name.Get() ? SysAllocString(name.Get()) : nullptr;
    return S_OK;
  }
  HRESULT KW_STDCALL set_Name(BSTR v) override {
    // Takes a copy, because an incoming BSTR still belongs to the caller after the call.
    name = Bstr(BstrToWide(v));
    return S_OK;
  }
  // Valid indexes are 0 to 3. VariantCopy clears its destination first, so v must hold an
  // initialised variant on entry.
  HRESULT KW_STDCALL get_Item(int32_t index, VARIANT* v) override {
    if (index < 0 || index >= 4) return E_INVALIDARG;
    return VariantCopy(v, &items[index]);
  }
  HRESULT KW_STDCALL set_Item(int32_t index, VARIANT v) override {
    if (index < 0 || index >= 4) return E_INVALIDARG;
    // Copying gives the slot its own string or reference; the parameter remains the caller's to
    // clear.
    return VariantCopy(&items[index], &v);
  }
  HRESULT KW_STDCALL get_Peer(IDispatch** v) override {
    *v = peer.Get();
    // A returned interface carries a reference for the caller, and an unset peer is returned as
    // null.
    if (*v) (*v)->AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL _set_Peer(IDispatch* v) override {
    // Constructing the ComPtr from the raw pointer adds a reference, and the assignment releases
    // the peer held before.
    peer = ComPtr<IDispatch>(v);
    return S_OK;
  }
  HRESULT KW_STDCALL Fail(int32_t code) override {
    ComPtr<ICreateErrorInfo> create;
    CreateErrorInfo(create.ReleaseAndGetAddressOf());
    create->SetSource(const_cast<LPOLESTR>(u"Tester"));
    create->SetDescription(const_cast<LPOLESTR>(u"Fallo pedido"));
    // The error information goes into the thread's slot before the code is returned, and does so
    // even for a success code; whether it is used depends on the HRESULT.
    SetErrorInfo(0, create.As<IErrorInfo>().Get());
    return code;
  }
  HRESULT KW_STDCALL Paint(int32_t c, uint32_t rgb, int32_t* sum) override {
    *sum = c * 1000 + static_cast<int32_t>(rgb & 0xFF);
    return S_OK;
  }
  HRESULT KW_STDCALL Echo(VARIANT v, VARIANT* r) override { return VariantCopy(r, &v); }
  HRESULT KW_STDCALL Throws() override {
    using namespace rtl::literals;
    // Leaves the method as a C++ exception on purpose: DispInvoke has to turn it into an HRESULT,
    // since a caller of IDispatch cannot catch it.
    throw rtl::Exception("Se rompió"_ansi);
  }
  HRESULT KW_STDCALL Out(int32_t* a, BSTR* s) override {
    *a = 42;
    *s = AnsiToBstr("salida");
    return S_OK;
  }
  HRESULT KW_STDCALL Wide(int64_t i8, IUnknown* unk, int64_t* r) override {
    *r = i8 * 2 + (unk ? 1 : 0);
    return S_OK;
  }

  // Starts at 0, unlike an object born with a reference, so the first ComPtr built from the raw
  // pointer brings it to 1. It is public so that tests can compare counts.
  ULONG refs = 0;
  Bstr name;
  Variant items[4];
  // May refer to the object itself. Such a cycle keeps the count above zero until a test resets
  // it.
  ComPtr<IDispatch> peer;

 private:
  // Private, so that nothing but Release can destroy the object; a Tester on the stack does not
  // compile.
  ~Tester() = default;
  ComPtr<ITypeInfo> info_;
};

// One Invoke: arguments first to last (positional), then named ones.
struct Call {
  HRESULT hr = S_OK;
  Variant result;
  // Zeroed at the start, so the destructor frees null strings, which is harmless, when the call
  // filled nothing in.
  EXCEPINFO excep{};
  // No call here has that many arguments, so 999 left in place means the index was never written.
  UINT argErr = 999;
  // The strings of a filled EXCEPINFO belong to the caller. A Call must therefore not be copied,
  // or two destructors would free the same strings.
  ~Call() {
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tester_ = new Tester(TesterInfo());
    // This is the reference that keeps the object alive; tester_ is a plain pointer, valid while
    // d_ holds on.
    d_ = ComPtr<IDispatch>(static_cast<ITester*>(tester_));
  }
  DISPID Id(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(d_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }
  void Invoke(Call& c, const char16_t* member, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD,
              std::vector<std::pair<DISPID, VARIANT>> named = {}) {
    // Elements are bitwise VARIANT copies, even when the test passed a Variant, so nothing here is
    // cleared. The strings stay with the test's own objects, which outlive the call.
    std::vector<VARIANT> rg;
    std::vector<DISPID> ids;
    for (auto& [id, v] : named) {
      rg.push_back(v);
      ids.push_back(id);
    }
    // Automation wants the named values first, in the order of their ids, then the positional ones
    // from last to first. Positional 1, 2 with c = 9 by name become 9, 2, 1.
    rg.insert(rg.end(), args.rbegin(), args.rend());
    DISPPARAMS p{rg.data(), ids.data(), static_cast<UINT>(rg.size()), static_cast<UINT>(ids.size())};
    c.hr = d_->Invoke(Id(member), GUID_NULL, 0, flags, &p, &c.result, &c.excep, &c.argErr);
  }
  static VARIANT V(VARTYPE vt, int64_t bits) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // Filling all 64 bits also sets the narrower members, because on a little-endian machine they
    // share the low bytes: -5 reads as -5 through cVal, iVal and lVal.
    v.llVal = bits;
    return v;
  }
  static VARIANT Ref(VARTYPE vt, void* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | vt;
    // Only the address is stored, so the target must outlive the call and really have the type
    // that vt names.
    v.byref = p;
    return v;
  }
  static VARIANT Real(double d) {
    VARIANT v = V(VT_R8, 0);
    v.dblVal = d;
    return v;
  }

  Tester* tester_ = nullptr;
  ComPtr<IDispatch> d_;
};

TEST_F(DispatchTest, ScalarsExactByReferenceAndConverted) {
  Bstr twelve = Bstr::FromAnsi("12");
  VARIANT text12 = V(VT_BSTR, 0);
  // Borrowed from twelve and reused for several arguments; being a plain VARIANT, it is never
  // cleared, and the string is freed once.
  text12.bstrVal = twelve.Get();
  VARIANT r4 = V(VT_R4, 0);
  r4.fltVal = 1.5f;
  VARIANT date = Real(2.25);
  // Retagging is enough, since a DATE is a double in the same place of the union.
  date.vt = VT_DATE;
  int8_t i1 = -5;
  int16_t i2 = -300;
  int32_t i4 = -70000;
  double r8 = 0.125;
  VARIANT_BOOL yes = VARIANT_TRUE;
  CY cy{125000};
  // The last row shows real conversions: the long 12 becomes the currency count 12 * 10000 =
  // 120000, and the long 1 becomes the boolean -1.
  struct Case {
    const char* what;
    std::vector<VARIANT> args;
    const char* summary;
  } cases[] = {
      {"exact types",
       {V(VT_I1, -5), V(VT_UI1, 200), V(VT_I2, -300), V(VT_UI2, 60000), V(VT_I4, -70000), V(VT_UI4, 4000000000), r4,
        Real(0.125), V(VT_BOOL, VARIANT_TRUE), date, V(VT_CY, 125000), V(VT_ERROR, 5)},
       "-5 200 -300 60000 -70000 4000000000 1.5 0.125 -1 2.25 125000 5"},
      {"by reference",
       {Ref(VT_I1, &i1), V(VT_UI1, 200), Ref(VT_I2, &i2), V(VT_UI2, 60000), Ref(VT_I4, &i4), V(VT_UI4, 1), r4,
        Ref(VT_R8, &r8), Ref(VT_BOOL, &yes), date, Ref(VT_CY, &cy), V(VT_ERROR, 5)},
       "-5 200 -300 60000 -70000 1 1.5 0.125 -1 2.25 125000 5"},
      {"converted from long and text",
       {V(VT_I4, 7), text12, text12, text12, text12, text12, text12, V(VT_I4, 3), V(VT_I4, 1), V(VT_I4, 2),
        V(VT_I4, 12), V(VT_ERROR, 9)},
       "7 12 12 12 12 12 12 3 -1 2 120000 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    Invoke(call, u"Scalars", c.args);
    ASSERT_EQ(call.hr, S_OK);
    ASSERT_EQ(call.result.vt, VT_BSTR);
    EXPECT_EQ(BstrToAnsi(call.result.bstrVal), c.summary);
  }
  // A value out of the parameter's range, or of no numeric form, is refused at its argument.
  std::vector<VARIANT> args = cases[0].args;
  args[1] = V(VT_I4, 300);  // 300 does not fit an unsigned char
  Call overflow;
  Invoke(overflow, u"Scalars", args);
  EXPECT_EQ(overflow.hr, DISP_E_OVERFLOW);
  // With twelve arguments stored last to first, the second one sits at 12 - 1 - 1 = 10.
  EXPECT_EQ(overflow.argErr, 10u) << "rgvarg index of the second argument";
  args[1] = V(VT_UNKNOWN, 0);
  Call mismatch;
  Invoke(mismatch, u"Scalars", args);
  EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
  args[1] = V(VT_DECIMAL, 0);
  Call badType;
  Invoke(badType, u"Scalars", args);
  EXPECT_EQ(badType.hr, DISP_E_BADVARTYPE);
}

TEST_F(DispatchTest, InOutAndOutParameters) {
  int32_t a = 5;
  BSTR s = AnsiToBstr("hola");
  Call swap;
  Invoke(swap, u"Swap", {Ref(VT_I4, &a), Ref(VT_BSTR, &s)});
  EXPECT_EQ(swap.hr, S_OK);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(BstrToAnsi(s), "hola!");
  // Swap has already freed "hola"; what s holds now is the replacement, which belongs to the test.
  SysFreeString(s);

  Variant inner;  // a VT_BYREF|VT_VARIANT of the right type is written in place
  inner.vt = VT_I4;
  inner.lVal = 8;
  Variant text = Variant::FromAnsi("x");
  Call viaVariant;
  Invoke(viaVariant, u"Swap", {Ref(VT_VARIANT, &inner), Ref(VT_VARIANT, &text)});
  EXPECT_EQ(viaVariant.hr, S_OK);
  EXPECT_EQ(inner.lVal, -8);
  EXPECT_EQ(BstrToAnsi(text.bstrVal), "x!");

  Call byValue;
  Invoke(byValue, u"Swap", {V(VT_I4, 1), Ref(VT_VARIANT, &text)});
  EXPECT_EQ(byValue.hr, DISP_E_TYPEMISMATCH) << "an [in, out] parameter needs a reference";
  // The first of two arguments has index 1 in the reversed array.
  EXPECT_EQ(byValue.argErr, 1u);
  // Had Swap run, the text would have gained a second exclamation mark.
  EXPECT_EQ(BstrToAnsi(text.bstrVal), "x!") << "a refused call changes nothing";

  Variant outLong, outText;  // empty variants receive the [out] values
  Call out;
  Invoke(out, u"Out", {Ref(VT_VARIANT, &outLong), Ref(VT_VARIANT, &outText)});
  EXPECT_EQ(out.hr, S_OK);
  EXPECT_EQ(outLong.vt, VT_I4);
  EXPECT_EQ(outLong.lVal, 42);
  ASSERT_EQ(outText.vt, VT_BSTR);
  EXPECT_EQ(BstrToAnsi(outText.bstrVal), "salida");
}

// A VT_BYREF|VT_VARIANT is dereferenced one level; one that points to itself, or to another
// such reference, is refused at its argument whatever the parameter's shape (by value, a
// VARIANT, a reference) instead of being followed for ever.
TEST_F(DispatchTest, ByReferenceVariantsAreFollowedOneLevel) {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_BYREF | VT_VARIANT;
  // The copies placed in the table still point at this variable, so following the reference always
  // leads back here.
  self.pvarVal = &self;
  Variant target;
  target.vt = VT_I4;
  target.lVal = 6;
  // A chain of two: first leads to second, which leads to target. Passing second takes one step to
  // the value, passing first would take two.
  VARIANT second = Ref(VT_VARIANT, &target), first = Ref(VT_VARIANT, &second);
  BSTR s = AnsiToBstr("x");
  struct Case {
    const char* what;
    const char16_t* member;
    std::vector<VARIANT> args;
    UINT argErr;
  } cases[] = {
      {"itself, to a long", u"Echo", {self}, 0},
      {"itself, to a VARIANT", u"Optional", {V(VT_I4, 1), self}, 0},
      {"itself, to a long reference", u"Swap", {self, Ref(VT_BSTR, &s)}, 1},
      {"a chain of two, to a long", u"Paint", {V(VT_I4, 0), first}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    Invoke(call, c.member, c.args);
    EXPECT_EQ(call.hr, DISP_E_TYPEMISMATCH);
    // Swap gets the loop as the first of two arguments, index 1; in the other rows the bad
    // argument is the last, index 0.
    EXPECT_EQ(call.argErr, c.argErr);
  }
  Variant converted;
  // Called directly, the conversion functions report the unsupported type itself, whereas Invoke
  // reports a mismatch at the argument.
  EXPECT_EQ(VariantChangeType(&converted, &self, 0, VT_I4), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopyInd(&converted, &first), DISP_E_BADVARTYPE);
  Call oneLevel;  // the level the standard follows still works
  Invoke(oneLevel, u"Paint", {V(VT_I4, 0), second});
  EXPECT_EQ(oneLevel.hr, S_OK);
  EXPECT_EQ(oneLevel.result.lVal, 6);
  SysFreeString(s);
}

TEST_F(DispatchTest, OptionalDefaultAndNamedArguments) {
  VARIANT missing = V(VT_ERROR, 0);
  missing.scode = DISP_E_PARAMNOTFOUND;
  // The first name is the member and the rest are its parameters. One unknown name fails the whole
  // lookup, yet the ids of the known ones are still filled in.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Optional"), const_cast<LPOLESTR>(u"C"), const_cast<LPOLESTR>(u"zz")};
  DISPID ids[3];
  EXPECT_EQ(d_->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 2) << "a parameter's DISPID is its position";
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  struct Case {
    const char* what;
    std::vector<VARIANT> args;
    // Pairs of a parameter's position and its value: {2, 9} sets the third parameter, and {0, 9}
    // collides with the one already given by position.
    std::vector<std::pair<DISPID, VARIANT>> named;
    HRESULT hr;
    const char* text;
  } cases[] = {
      {"only the required one", {V(VT_I4, 1)}, {}, S_OK, "1 missing 7"},
      {"all three", {V(VT_I4, 1), V(VT_I4, 2), V(VT_I4, 3)}, {}, S_OK, "1 2 3"},
      {"the marker for the optional VARIANT", {V(VT_I4, 1), missing, V(VT_I4, 3)}, {}, S_OK, "1 missing 3"},
      {"c by name", {V(VT_I4, 1)}, {{2, V(VT_I4, 9)}}, S_OK, "1 missing 9"},
      {"the marker for the required one", {missing}, {}, DISP_E_PARAMNOTOPTIONAL, nullptr},
      {"none at all", {}, {}, DISP_E_BADPARAMCOUNT, nullptr},
      {"one too many", {V(VT_I4, 1), V(VT_I4, 2), V(VT_I4, 3), V(VT_I4, 4)}, {}, DISP_E_BADPARAMCOUNT, nullptr},
      {"a named argument already given by position", {V(VT_I4, 1)}, {{0, V(VT_I4, 9)}}, DISP_E_PARAMNOTFOUND, nullptr},
      {"a named argument of no parameter", {V(VT_I4, 1)}, {{7, V(VT_I4, 9)}}, DISP_E_PARAMNOTFOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call;
    Invoke(call, u"Optional", c.args, DISPATCH_METHOD, c.named);
    EXPECT_EQ(call.hr, c.hr);
    // Rows that must fail have no text, and their result is not looked at.
    if (c.text) {
      EXPECT_EQ(BstrToAnsi(call.result.bstrVal), c.text);
    }
  }
}

TEST_F(DispatchTest, PropertiesGetPutAndPutRef) {
  Variant hola = Variant::FromAnsi("hola");
  Call put, get, putAsRef;
  Invoke(put, u"Name", {}, DISPATCH_PROPERTYPUT, {{DISPID_PROPERTYPUT, hola}});
  EXPECT_EQ(put.hr, S_OK);
  EXPECT_EQ(put.result.vt, VT_EMPTY);
  // The lower-case spelling finds the same member, as names are matched without regard to case.
  Invoke(get, u"name", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(BstrToAnsi(get.result.bstrVal), "hola");
  Invoke(putAsRef, u"Name", {}, DISPATCH_PROPERTYPUTREF, {{DISPID_PROPERTYPUT, hola}});
  EXPECT_EQ(putAsRef.hr, DISP_E_MEMBERNOTFOUND) << "Name has no by-reference writer";
  Call asMethod;
  Invoke(asMethod, u"Name", {}, DISPATCH_METHOD);
  EXPECT_EQ(asMethod.hr, DISP_E_MEMBERNOTFOUND) << "a property reader is no method";

  // An indexed property: the index by position, the value by DISPID_PROPERTYPUT.
  Call itemPut, itemGet, itemOut;
  Invoke(itemPut, u"Item", {V(VT_I4, 2)}, DISPATCH_PROPERTYPUT, {{DISPID_PROPERTYPUT, hola}});
  EXPECT_EQ(itemPut.hr, S_OK);
  // The index arrives as text and is converted to the long 2 before the getter runs.
  Invoke(itemGet, u"Item", {Variant::FromAnsi("2")}, DISPATCH_PROPERTYGET);
  ASSERT_EQ(itemGet.result.vt, VT_BSTR);
  EXPECT_EQ(BstrToAnsi(itemGet.result.bstrVal), "hola");
  Invoke(itemOut, u"Item", {V(VT_I4, 9)}, DISPATCH_PROPERTYGET);
  // A failure of the method itself comes back as DISP_E_EXCEPTION with its code in scode; a bad
  // argument is reported directly in hr.
  EXPECT_EQ(itemOut.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(itemOut.excep.scode, E_INVALIDARG);

  // An object by reference: counted once while held, released with the holder.
  VARIANT self = V(VT_DISPATCH, 0);
  self.pdispVal = d_.Get();
  // Counts are compared with this starting value, so the check does not depend on how many
  // references the fixture holds.
  ULONG before = tester_->refs;
  Call putRef, getRef;
  Invoke(putRef, u"Peer", {}, DISPATCH_PROPERTYPUTREF, {{DISPID_PROPERTYPUT, self}});
  EXPECT_EQ(putRef.hr, S_OK);
  EXPECT_EQ(tester_->refs, before + 1);
  Invoke(getRef, u"Peer", {}, DISPATCH_PROPERTYGET);
  ASSERT_EQ(getRef.result.vt, VT_DISPATCH);
  EXPECT_EQ(getRef.result.pdispVal, d_.Get());
  // The result holds a reference of its own, which must be given back before the count can return
  // to before + 1.
  VariantClear(&getRef.result);
  EXPECT_EQ(tester_->refs, before + 1);
  // The object is its own peer here; without this reset it would keep itself alive after d_ lets
  // go.
  tester_->peer.Reset();
  EXPECT_EQ(tester_->refs, before);
}

TEST_F(DispatchTest, FailuresComeBackAsExceptions) {
  Call failed;
  Invoke(failed, u"Fail", {V(VT_I4, E_ACCESSDENIED)});
  EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(failed.excep.scode, E_ACCESSDENIED);
  EXPECT_EQ(BstrToAnsi(failed.excep.bstrSource), "Tester");
  EXPECT_EQ(BstrToAnsi(failed.excep.bstrDescription), "Fallo pedido");
  EXPECT_EQ(failed.excep.bstrHelpFile, nullptr);

  // Without EXCEPINFO the error information stays for the caller.
  VARIANT code = V(VT_I4, E_FAIL);
  DISPPARAMS p{&code, nullptr, 1, 0};
  // Called without the helper so that EXCEPINFO can be null; 7 is the DISPID of Fail.
  EXPECT_EQ(d_->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.ReleaseAndGetAddressOf()), S_OK);
  Bstr description;
  info->GetDescription(description.Put());
  EXPECT_EQ(description.Ansi(), "Fallo pedido");

  using namespace rtl::literals;
  Call thrown;
  Invoke(thrown, u"Throws", {});
  EXPECT_EQ(thrown.hr, DISP_E_EXCEPTION);
  // A C++ exception carries no HRESULT, so it is reported as E_UNEXPECTED with its message as the
  // description.
  EXPECT_EQ(thrown.excep.scode, E_UNEXPECTED);
  EXPECT_EQ(BstrToAnsi(thrown.excep.bstrDescription), "Se rompió"_ansi);

  Call succeeded;
  Invoke(succeeded, u"Fail", {V(VT_I4, S_FALSE)});
  EXPECT_EQ(succeeded.hr, S_OK) << "a success code is success";

  DISPPARAMS bad{&code, nullptr, 0, 1};
  // One named argument out of zero in total contradicts itself, and the next call passes no
  // DISPPARAMS at all; both are refused before Fail is called.
  EXPECT_EQ(d_->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(d_->Invoke(7, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(DispatchTest, EnumerationsAliasesVariantsAndInterfaces) {
  Call paint;
  Invoke(paint, u"Paint", {V(VT_I4, 2), Variant::FromAnsi("255")});
  // Paint computes 2 * 1000 + 255, where the 255 came in as text.
  EXPECT_EQ(paint.result.lVal, 2255) << "an enumeration is a long, OLE_COLOR an unsigned long";

  Variant text = Variant::FromAnsi("eco");
  Call echo;
  Invoke(echo, u"Echo", {text});
  ASSERT_EQ(echo.result.vt, VT_BSTR);
  EXPECT_NE(echo.result.bstrVal, text.bstrVal) << "the result is the caller's own copy";
  EXPECT_EQ(BstrToAnsi(echo.result.bstrVal), "eco");
  Call echoRef;
  Invoke(echoRef, u"Echo", {Ref(VT_VARIANT, &text)});
  EXPECT_EQ(BstrToAnsi(echoRef.result.bstrVal), "eco");

  VARIANT self = V(VT_DISPATCH, 0);
  self.pdispVal = d_.Get();
  Call wide, wideNull;
  Invoke(wide, u"Wide", {V(VT_I8, int64_t{1} << 40), self});
  EXPECT_EQ(wide.result.vt, VT_I8);
  // The input needs more than 32 bits, so a truncated argument or result would show: 2^40 doubled
  // is 2^41, plus 1 for the non-null interface.
  EXPECT_EQ(wide.result.llVal, (int64_t{1} << 41) + 1);
  Invoke(wideNull, u"Wide", {Variant::FromAnsi("3"), V(VT_EMPTY, 0)});
  // VT_EMPTY reaches an interface parameter as null, so nothing is added to 3 * 2.
  EXPECT_EQ(wideNull.result.llVal, 6);
}

}  // namespace
