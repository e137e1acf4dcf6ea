// VARIANT life cycle and type conversion.
#include "com/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "com/OleAuto.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

namespace com {

namespace {

// Clears, copies and converts VARIANT values, including the strings and interface references they
// own. VariantChangeType follows a by-reference source to a borrowed plain value, lets Convert
// build the result in a separate variant, and stores it in the destination only once that has
// worked. Convert picks a path by target type: integers go through a 128-bit value, while
// floating-point, currency and boolean targets take their number from NumberOf. Destinations must
// be initialised before the call, because their old content is released. KnownScalar sets which
// by-value types are handled; arrays and records are refused.
bool KnownScalar(VARTYPE t) {
  switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// Booleans, currency and error codes are left out although they are stored as integers: each has
// its own conversion rule, and IntegerOf would return 0 for them.
bool IsInteger(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// VT_DATE counts as floating point because its value is a double, held in the same storage as
// dblVal.
bool IsFloat(VARTYPE t) {
  return t == VT_R4 || t == VT_R8 || t == VT_DATE;
}

// The value of a by-reference variant as a plain (non-owning) variant. A VT_BYREF|VT_VARIANT
// is followed one level only, as the standard says: a reference that leads to another
// VT_BYREF|VT_VARIANT (itself, say) is refused rather than walked.
bool Dereference(const VARIANT* src, VARIANT& out) {
  // A plain variant is copied bit for bit, with no new string or reference, so out must never be
  // cleared. Its type is not checked here; callers do that.
  if (!(src->vt & VT_BYREF)) {
    out = *src;
    return true;
  }
  VARTYPE t = src->vt & ~VT_BYREF;
  // A null pointer is refused before anything reads through it; callers report DISP_E_BADVARTYPE.
  if (!src->byref) return false;
  VariantInit(&out);
  out.vt = t;
  // Values are copied by width, not by meaning: a VT_R4 travels as the 32 bits of lVal and a
  // VT_DATE as the 64 bits of llVal, and the union gives them back under their own type.
  switch (t) {
    case VT_I1:
    case VT_UI1:
      out.bVal = *src->pbVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      out.iVal = *src->piVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      out.lVal = *src->plVal;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      out.llVal = *src->pllVal;
      break;
    case VT_BSTR:
      out.bstrVal = *src->pbstrVal;
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      out.punkVal = *src->ppunkVal;
      break;
    case VT_VARIANT:
      if (src->pvarVal->vt == (VT_BYREF | VT_VARIANT)) return false;
      return Dereference(src->pvarVal, out);
    default:
      return false;
  }
  return true;
}

// The 128-bit result holds the full signed and unsigned 64-bit ranges, so later range checks can
// compare values without wrapping. Callers test IsInteger first, so the 0 for other types is not
// mistaken for a value.
__int128 IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return static_cast<signed char>(v.cVal);
    case VT_UI1:
      return v.bVal;
    case VT_I2:
      return v.iVal;
    case VT_UI2:
      return v.uiVal;
    case VT_I4:
    case VT_INT:
      return v.lVal;
    case VT_UI4:
    case VT_UINT:
      return v.ulVal;
    case VT_I8:
      return v.llVal;
    case VT_UI8:
      return v.ullVal;
    default:
      return 0;
  }
}

// Both bounds are inclusive. VT_INT and VT_UINT are 32 bits wide here, like VT_I4 and VT_UI4.
bool IntegerRange(VARTYPE t, __int128& lo, __int128& hi) {
  switch (t) {
    case VT_I1:
      lo = -128;
      hi = 127;
      return true;
    case VT_UI1:
      lo = 0;
      hi = 255;
      return true;
    case VT_I2:
      lo = -32768;
      hi = 32767;
      return true;
    case VT_UI2:
      lo = 0;
      hi = 65535;
      return true;
    case VT_I4:
    case VT_INT:
      lo = std::numeric_limits<int32_t>::min();
      hi = std::numeric_limits<int32_t>::max();
      return true;
    case VT_UI4:
    case VT_UINT:
      lo = 0;
      hi = std::numeric_limits<uint32_t>::max();
      return true;
    case VT_I8:
      lo = std::numeric_limits<int64_t>::min();
      hi = std::numeric_limits<int64_t>::max();
      return true;
    case VT_UI8:
      lo = 0;
      hi = std::numeric_limits<uint64_t>::max();
      return true;
    default:
      return false;
  }
}

void StoreInteger(VARIANT& out, VARTYPE t, __int128 value) {
  // The whole 64-bit field is zeroed first, so a narrow value leaves no stale bytes beside it. The
  // casts below do not check the range; ToInteger has done so.
  out.vt = t;
  out.llVal = 0;
  switch (t) {
    case VT_I1:
      out.cVal = static_cast<char>(value);
      break;
    case VT_UI1:
      out.bVal = static_cast<BYTE>(value);
      break;
    case VT_I2:
      out.iVal = static_cast<SHORT>(value);
      break;
    case VT_UI2:
      out.uiVal = static_cast<USHORT>(value);
      break;
    case VT_I4:
    case VT_INT:
      out.lVal = static_cast<LONG>(value);
      break;
    case VT_UI4:
    case VT_UINT:
      out.ulVal = static_cast<ULONG>(value);
      break;
    case VT_I8:
      out.llVal = static_cast<int64_t>(value);
      break;
    case VT_UI8:
      out.ullVal = static_cast<uint64_t>(value);
      break;
    default:
      break;
  }
}

// Text to a number: blanks around, a sign, digits, a decimal point and an exponent.
bool ParseNumber(BSTR text, double& value) {
  rtl::AnsiString s = rtl::Trim(BstrToAnsi(text));
  if (s.empty()) return false;
  // The filter keeps out forms that strtod would accept, such as "inf", "nan" and hexadecimal.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The number must reach the end of the text: "1.2.3" stops at the second point and is refused,
  // as is a lone "+".
  return end && *end == 0;
}

// The numeric value of a scalar source as double; false when it has none.
HRESULT NumberOf(const VARIANT& v, double& d) {
  // Currency is scaled down, so 125000 gives 12.5, and any nonzero boolean gives -1. A double
  // cannot hold every integer above 2^53, so callers that need exact integers use IntegerOf
  // instead.
  if (IsInteger(v.vt))
    d = static_cast<double>(IntegerOf(v));
  else if (v.vt == VT_R4)
    d = v.fltVal;
  else if (v.vt == VT_R8 || v.vt == VT_DATE)
    d = v.dblVal;
  else if (v.vt == VT_CY)
    d = static_cast<double>(v.cyVal.int64) / 10000.0;
  else if (v.vt == VT_BOOL)
    d = v.boolVal ? -1 : 0;
  else if (v.vt == VT_EMPTY)
    d = 0;
  else if (v.vt == VT_BSTR) {
    if (!ParseNumber(v.bstrVal, d)) return DISP_E_TYPEMISMATCH;
  } else
    return DISP_E_TYPEMISMATCH;
  return S_OK;
}

// Integer sources stay exact, and other numbers are rounded through a double. Text "2.5" gives 2
// and "3.5" gives 4; 300 to VT_UI1 gives DISP_E_OVERFLOW. True gives -1 for VT_I2 but 255 for
// VT_UI1.
HRESULT ToInteger(const VARIANT& v, VARTYPE t, VARIANT& out) {
  __int128 lo = 0, hi = 0;
  IntegerRange(t, lo, hi);
  __int128 value;
  if (IsInteger(v.vt))
    value = IntegerOf(v);
  else if (v.vt == VT_BOOL) {
    // True is all bits set in the target, as the platform's conversion truncates -1.
    value = v.boolVal ? (lo < 0 ? -1 : hi) : 0;
  } else {
    double d;
    if (HRESULT hr = NumberOf(v, d); FAILED(hr)) return hr;
    if (!std::isfinite(d)) return DISP_E_OVERFLOW;
    d = std::nearbyint(d);  // round half to even
    // This coarse limit keeps the cast to __int128 defined for values such as 1e300. It lies
    // outside every target range; the exact check follows below.
    if (d < -1.8e19 || d > 1.9e19) return DISP_E_OVERFLOW;
    value = static_cast<__int128>(d);
  }
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  StoreInteger(out, t, value);
  return S_OK;
}

// "-12.5" for -125000: the shortest decimal text of a currency value.
rtl::AnsiString CurrencyText(int64_t ten_thousandths) {
  // Widening first lets the most negative 64-bit amount be negated without overflow.
  __int128 v = ten_thousandths;
  bool negative = v < 0;
  if (negative) v = -v;
  rtl::AnsiString s = std::to_string(static_cast<uint64_t>(v / 10000));
  int fraction = static_cast<int>(v % 10000);
  // The four-digit format keeps leading zeros: 10500 splits into 1 and 500, giving ".0500" and
  // then "1.05". A nonzero fraction guarantees that the stripping loop stops at a digit.
  if (fraction) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04d", fraction);
    rtl::AnsiString f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return negative ? "-" + s : s;
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT& out) {
  rtl::AnsiString s;
  if (IsInteger(v.vt)) {
    __int128 n = IntegerOf(v);
    // Non-negative values print as unsigned, so VT_UI8 values above the signed 64-bit maximum come
    // out right.
    s = n < 0 ? rtl::IntToStr(static_cast<int64_t>(n)) : std::to_string(static_cast<uint64_t>(n));
  } else if (v.vt == VT_R4)
    s = rtl::FloatToStr(v.fltVal);
  else if (v.vt == VT_R8)
    s = rtl::FloatToStr(v.dblVal);
  else if (v.vt == VT_DATE)
    s = rtl::DateTimeToStr(v.date);
  else if (v.vt == VT_CY)
    s = CurrencyText(v.cyVal.int64);
  else if (v.vt == VT_BOOL)
    s = (flags & VARIANT_ALPHABOOL) ? (v.boolVal ? "True" : "False") : (v.boolVal ? "-1" : "0");
  else if (v.vt == VT_EMPTY)
    s.clear();
  else
    return DISP_E_TYPEMISMATCH;
  out.vt = VT_BSTR;
  out.bstrVal = AnsiToBstr(s);
  return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT Convert(const VARIANT& v, USHORT flags, VARTYPE t, VARIANT& out) {
  VariantInit(&out);
  // An equal type is a plain copy, with its own string or reference. This must come before the
  // VT_NULL and VT_ERROR refusal, which would otherwise reject null to null.
  if (v.vt == t) return VariantCopy(&out, &v);
  if (t == VT_EMPTY) return S_OK;
  if (v.vt == VT_NULL || t == VT_NULL || v.vt == VT_ERROR || t == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (t == VT_UNKNOWN || t == VT_DISPATCH) {
    if (v.vt == VT_EMPTY) {
      out.vt = t;
      out.punkVal = nullptr;
      return S_OK;
    }
    if (v.vt != VT_UNKNOWN && v.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    if (!v.punkVal) {
      out.vt = t;
      out.punkVal = nullptr;
      return S_OK;
    }
    // The reference that QueryInterface returns passes straight to out, so no AddRef follows.
    void* p = nullptr;
    if (FAILED(v.punkVal->QueryInterface(t == VT_UNKNOWN ? IUnknown::Iid : IDispatch::Iid, &p)))
      return t == VT_UNKNOWN ? E_NOINTERFACE : DISP_E_TYPEMISMATCH;
    out.vt = t;
    out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }
  if (v.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (v.vt == VT_DISPATCH) {
    // An object converts through its value property.
    if ((flags & VARIANT_NOVALUEPROP) || !v.pdispVal) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant value;
    HRESULT hr = v.pdispVal->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    // Refusing an object as the value limits the recursion below to one step.
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    return Convert(value, flags, t, out);
  }
  if (IsInteger(t)) return ToInteger(v, t, out);
  if (IsFloat(t)) {
    double d;
    if (HRESULT hr = NumberOf(v, d); FAILED(hr)) return hr;
    if (t == VT_R4) {
      // Only finite values can overflow, such as 1e39; infinities and NaN pass through to the
      // float.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out.vt = VT_R4;
      out.fltVal = static_cast<float>(d);
    } else {
      out.vt = t;
      out.dblVal = d;
    }
    return S_OK;
  }
  if (t == VT_CY) {
    double d;
    if (HRESULT hr = NumberOf(v, d); FAILED(hr)) return hr;
    // Integers are scaled in 128 bits to stay exact: 922337203685477 still fits, while
    // 922337203685478 overflows.
    if (IsInteger(v.vt)) {
      __int128 n = IntegerOf(v) * 10000;
      if (n < std::numeric_limits<int64_t>::min() || n > std::numeric_limits<int64_t>::max()) return DISP_E_OVERFLOW;
      out.vt = VT_CY;
      out.cyVal.int64 = static_cast<int64_t>(n);
      return S_OK;
    }
    // Currency keeps four decimals, so 12.34567 becomes 123457, that is 12.3457. The limit sits
    // just inside the 64-bit range, which keeps the cast valid.
    d = std::nearbyint(d * 10000.0);
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return DISP_E_OVERFLOW;
    out.vt = VT_CY;
    out.cyVal.int64 = static_cast<int64_t>(d);
    return S_OK;
  }
  if (t == VT_BOOL) {
    // The words are tried first; other text must parse as a number, so "0" is false and "yes" is a
    // type mismatch.
    if (v.vt == VT_BSTR) {
      rtl::AnsiString s = rtl::Trim(BstrToAnsi(v.bstrVal));
      if (rtl::SameText(s, "True") || rtl::SameText(s, "#TRUE#")) {
        out.vt = VT_BOOL;
        out.boolVal = VARIANT_TRUE;
        return S_OK;
      }
      if (rtl::SameText(s, "False") || rtl::SameText(s, "#FALSE#")) {
        out.vt = VT_BOOL;
        out.boolVal = VARIANT_FALSE;
        return S_OK;
      }
    }
    double d;
    if (HRESULT hr = NumberOf(v, d); FAILED(hr)) return hr;
    out.vt = VT_BOOL;
    // No rounding takes place, so 0.5 is true.
    out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (t == VT_BSTR) return ToText(v, flags, out);
  return DISP_E_BADVARTYPE;
}

}  // namespace

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  // The two pointers of brecVal cover sixteen bytes on x86-64, more than the eight of llVal.
  v->brecVal.pvRecord = nullptr;
  v->brecVal.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant owns nothing, so its pointer is simply dropped. An unknown by-value
  // type is refused and the variant stays as it was.
  if (!(v->vt & VT_BYREF)) {
    if (!KnownScalar(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR)
      SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
      v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!(src->vt & VT_BYREF) && !KnownScalar(src->vt)) return DISP_E_BADVARTYPE;
  // The copy is completed before dest is touched, so a failure leaves dest unchanged, and src may
  // borrow a string that dest owns. A by-reference source copies only its pointer.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    // Passing the length keeps embedded null characters.
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
    src->punkVal->AddRef();
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // When dest cannot be cleared, the new string or reference is given back here.
    VARIANT undo = copy;
    VariantClear(&undo);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT value;
  if (!Dereference(src, value)) return DISP_E_BADVARTYPE;
  if (dest == src) {
    VARIANT tmp;
    VariantInit(&tmp);
    if (HRESULT hr = VariantCopy(&tmp, &value); FAILED(hr)) return hr;
    *dest = tmp;  // by-reference variants own nothing, so nothing is lost
    return S_OK;
  }
  return VariantCopy(dest, &value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if ((vt & VT_BYREF) || (vt & VT_ARRAY) || !KnownScalar(vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  if (!Dereference(src, value)) return DISP_E_BADVARTYPE;
  // Needed because Dereference passes by-value types through unchecked.
  if (!KnownScalar(value.vt)) return DISP_E_BADVARTYPE;
  VARIANT out;
  // Converting into a local allows dest to be src: for "42" to VT_I4 in place, the number is read
  // before the string is freed. A failed conversion leaves dest unchanged.
  HRESULT hr = Convert(value, flags, vt, out);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  if (dest != src || !(src->vt & VT_BYREF)) {
    if (HRESULT c = VariantClear(dest); FAILED(c)) {
      VariantClear(&out);
      return c;
    }
  }
  *dest = out;
  return S_OK;
}

// The locale is ignored, so results match VariantChangeType.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags, VARTYPE vt) {
  return VariantChangeType(dest, src, flags, vt);
}

}  // namespace com
