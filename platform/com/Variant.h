// VARIANT, the tagged value of automation, with the standard's 24-byte layout on x86-64: a
// 16-bit type tag (VARTYPE), three reserved words, and a 16-byte union. VT_BYREF combined with
// a type means the union holds a pointer to a value of that type, owned by someone else.
//
// VariantInit/Clear/Copy/CopyInd/ChangeType cover the common types: VT_EMPTY, VT_NULL, VT_I1,
// VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY,
// VT_DATE, VT_BSTR, VT_BOOL, VT_ERROR, VT_DISPATCH, VT_UNKNOWN and VT_VARIANT by reference.
// Others (decimal, arrays, records) are refused with DISP_E_BADVARTYPE.
#pragma once

#include <cstdint>

#include "com/Bstr.h"
#include "com/Unknown.h"

namespace com {

struct IDispatch;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;
using DISPID = int32_t;

// Currency: a 64-bit integer counting ten-thousandths (12.5 is 125000).
struct CY {
  int64_t int64;
};

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int64_t llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    CY cyVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    CY* pcyVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
    char cVal;
    USHORT uiVal;
    ULONG ulVal;
    uint64_t ullVal;
    INT intVal;
    UINT uintVal;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;
  };
};
static_assert(sizeof(VARIANT) == 24);
using VARIANTARG = VARIANT;

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;  // VT_BOOL → "True"/"False" instead of "-1"/"0"

// Sets the variant to VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* v);
// Releases what the variant owns (BSTR, interface) and sets it to VT_EMPTY. By-reference
// variants own nothing. DISP_E_BADVARTYPE for a type this runtime does not know (unchanged).
HRESULT VariantClear(VARIANT* v);
// Clears dest and makes it a copy of src: BSTRs are duplicated, interfaces AddRef'ed, by-reference
// variants copied as references. dest == src is a no-op.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference src is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src (by reference or not) to type vt into dest (which may be src). Results:
// DISP_E_TYPEMISMATCH when the value has no form in that type (VT_NULL to a number, text that is
// no number), DISP_E_OVERFLOW when it does not fit, DISP_E_BADVARTYPE for unsupported types.
// dest is unchanged on failure. Floating values round half to even when made integers.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

// Owns one VARIANT (cleared on destruction); for C++ callers.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
  Variant& operator=(const Variant& o) {
    VariantCopy(this, &o);
    return *this;
  }
  ~Variant() { VariantClear(this); }
  static Variant FromI4(LONG v) {
    Variant r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
  }
  static Variant FromI2(SHORT v) {
    Variant r;
    r.vt = VT_I2;
    r.iVal = v;
    return r;
  }
  static Variant FromR8(double v) {
    Variant r;
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
  }
  static Variant FromBool(bool v) {
    Variant r;
    r.vt = VT_BOOL;
    r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
  }
  static Variant FromAnsi(std::string_view s) {
    Variant r;
    r.vt = VT_BSTR;
    r.bstrVal = AnsiToBstr(s);
    return r;
  }
  static Variant FromWide(std::u16string_view s) {
    Variant r;
    r.vt = VT_BSTR;
    r.bstrVal = WideToBstr(s);
    return r;
  }
};

}  // namespace com
