// The standard font object and OleCreateFontIndirect.
#include "com/OleFont.h"

#include <new>

#include "com/Bstr.h"
#include "com/TypeLib.h"

namespace com {

namespace {
// VARIANT_TRUE is -1, not 1, so Invoke's results need this conversion, whereas the IFont getters
// return a BOOL of 1.
VARIANT_BOOL ToVariantBool(bool v) {
  return v ? VARIANT_TRUE : VARIANT_FALSE;
}
}  // namespace

// The object contains two IUnknown bases, one under IFont and one under IFontDisp. IUnknown is
// answered through IFont each time, because COM compares IUnknown pointers to decide whether two
// interfaces belong to one object.
HRESULT StdFont::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Checked before the comparisons, which would read through the reference; a binary caller can
  // pass a null pointer where C++ sees a reference.
  if (IsNullRef(&iid)) return E_INVALIDARG;
  if (iid == IUnknown::Iid || iid == IFont::Iid)
    *out = static_cast<IFont*>(this);
  else if (iid == IFontDisp::Iid || iid == IDispatch::Iid)
    *out = static_cast<IFontDisp*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The count after the decrement is kept in a local, since refs_ is gone once the object is
// deleted. The decrement is atomic, so just one caller sees zero.
ULONG StdFont::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// The common path of the put methods: it copies the attributes, edits the copy and hands the whole
// set to SetAttributes, so a derived class has one place to apply changes. If the edit throws,
// SetAttributes is not reached. Exceptions become E_UNEXPECTED because they must not cross a COM
// boundary.
template <class Change>
HRESULT StdFont::Changed(Change&& change) {
  try {
    FontAttributes a = Attributes();
    change(a);
    SetAttributes(a);
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The caller receives a new string and frees it, as IsEqual does below.
HRESULT StdFont::get_Name(BSTR* name) {
  if (!name) return E_POINTER;
  *name = AnsiToBstr(Attributes().Name);
  return S_OK;
}
HRESULT StdFont::put_Name(BSTR name) {
  if (!name) return E_INVALIDARG;
  return Changed([&](FontAttributes& a) { a.Name = BstrToAnsi(name); });
}
// CY counts ten-thousandths, the same unit as FontAttributes::Size, so the value passes unscaled:
// 12 points is 120000.
HRESULT StdFont::get_Size(CY* size) {
  if (!size) return E_POINTER;
  size->int64 = Attributes().Size;
  return S_OK;
}
HRESULT StdFont::put_Size(CY size) {
  return Changed([&](FontAttributes& a) { a.Size = size.int64; });
}

// Generates the get and put pair of a flag stored as a bool. A put takes any nonzero value as true
// and a get then returns exactly 1. Bold is written by hand because it is derived from the weight.
#define KW_FONT_FLAG(Name, field)                                 \
  HRESULT StdFont::get_##Name(BOOL* v) {                          \
    if (!v) return E_POINTER;                                     \
    *v = Attributes().field ? 1 : 0;                              \
    return S_OK;                                                  \
  }                                                               \
  HRESULT StdFont::put_##Name(BOOL v) {                           \
    return Changed([&](FontAttributes& a) { a.field = v != 0; }); \
  }
KW_FONT_FLAG(Italic, Italic)
KW_FONT_FLAG(Underline, Underline)
KW_FONT_FLAG(Strikethrough, Strikethrough)
#undef KW_FONT_FLAG

HRESULT StdFont::get_Bold(BOOL* v) {
  if (!v) return E_POINTER;
  *v = Attributes().Bold() ? 1 : 0;
  return S_OK;
}
// Replaces the weight, whatever it was: a font of weight 900 has 700 after a put of TRUE.
HRESULT StdFont::put_Bold(BOOL v) {
  return Changed([&](FontAttributes& a) { a.Weight = v ? 700 : 400; });
}
HRESULT StdFont::get_Weight(int16_t* w) {
  if (!w) return E_POINTER;
  *w = Attributes().Weight;
  return S_OK;
}
// Changes what get_Bold reports as well: 600 reads as bold, 599 does not.
HRESULT StdFont::put_Weight(int16_t w) {
  return Changed([&](FontAttributes& a) { a.Weight = w; });
}
HRESULT StdFont::get_Charset(int16_t* c) {
  if (!c) return E_POINTER;
  *c = Attributes().Charset;
  return S_OK;
}
HRESULT StdFont::put_Charset(int16_t c) {
  return Changed([&](FontAttributes& a) { a.Charset = c; });
}
// Hands out FontHandle's identity without counting a reference; AddRefHfont and ReleaseHfont keep
// no count either.
HRESULT StdFont::get_hFont(HFONT* f) {
  if (!f) return E_POINTER;
  *f = FontHandle();
  return S_OK;
}

// Reads through the virtual Attributes, so cloning a derived object gives a plain StdFont holding
// a snapshot, no longer bound to the other font. A new object starts at zero references, hence the
// AddRef.
HRESULT StdFont::Clone(IFont** out) {
  if (!out) return E_POINTER;
  auto* copy = new (std::nothrow) StdFont(Attributes());
  *out = copy;
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  return S_OK;
}

// Reads the other font through IFont only, so it may be any implementation and not just a StdFont.
HRESULT StdFont::IsEqual(IFont* other) {
  if (!other) return E_POINTER;
  FontAttributes theirs;
  BSTR name = nullptr;
  CY size{};
  BOOL italic = 0, under = 0, strike = 0;
  // Without a name or a size there is nothing to compare, and the fonts count as different. name
  // starts null, so the cleanup also holds when get_Name itself failed.
  if (FAILED(other->get_Name(&name)) || FAILED(other->get_Size(&size))) {
    SysFreeString(name);
    return S_FALSE;
  }
  theirs.Name = BstrToAnsi(name);
  SysFreeString(name);
  theirs.Size = size.int64;
  other->get_Weight(&theirs.Weight);
  other->get_Italic(&italic);
  other->get_Underline(&under);
  other->get_Strikethrough(&strike);
  other->get_Charset(&theirs.Charset);
  theirs.Italic = italic != 0;
  theirs.Underline = under != 0;
  theirs.Strikethrough = strike != 0;
  // Bold is compared through the weight: 600 and 700 are both bold but not equal.
  return theirs == Attributes() ? S_OK : S_FALSE;
}

// Accepted without effect: sizes are kept in points and no scaling is applied.
HRESULT StdFont::SetRatio(int32_t, int32_t) {
  return S_OK;
}
HRESULT StdFont::QueryTextMetrics(void*) {
  return E_NOTIMPL;
}
HRESULT StdFont::AddRefHfont(HFONT) {
  return S_OK;
}
HRESULT StdFont::ReleaseHfont(HFONT) {
  return S_OK;
}
HRESULT StdFont::SetHdc(void*) {
  return S_OK;
}

HRESULT StdFont::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

// Index 0 is the single valid one, matching GetTypeInfoCount. The ComPtr releases the library on
// return, and a load failure goes back to the caller unchanged.
HRESULT StdFont::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ComPtr<ITypeLib> stdole;
  if (HRESULT hr = LoadTypeLib(u"stdole2.tlb", stdole.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  return stdole->GetTypeInfoOfGuid(IFontDisp::Iid, info);
}

// Only names[0] can match, since the names after it would be parameters and these properties have
// none. For "Size" and "x" the ids are 2 and -1 and the result is DISP_E_UNKNOWNNAME; the loop
// still fills every entry.
HRESULT StdFont::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_INVALIDARG;
  static const std::pair<const char*, DISPID> kNames[] = {
      {"Name", DISPID_FONT_NAME},     {"Size", DISPID_FONT_SIZE},       {"Bold", DISPID_FONT_BOLD},
      {"Italic", DISPID_FONT_ITALIC}, {"Underline", DISPID_FONT_UNDER}, {"Strikethrough", DISPID_FONT_STRIKE},
      {"Weight", DISPID_FONT_WEIGHT}, {"Charset", DISPID_FONT_CHARSET}};
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    rtl::AnsiString n = names[i] ? rtl::WideToAnsi(names[i]) : rtl::AnsiString();
    for (auto& [text, id] : kNames)
      if (i == 0 && rtl::SameText(n, text)) ids[i] = id;
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

// Late-bound access to the same attributes: a put converts its argument and calls the matching put
// method, so it ends in SetAttributes like an early-bound one. Without a put flag the call is
// treated as a read.
HRESULT StdFont::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argErr) {
  if (!params) return E_INVALIDARG;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT v;
    VariantInit(&v);
    // The type each property needs; an integer 12 given for Size becomes the currency value
    // 120000. Unknown ids fall to VT_BOOL here and are turned down by the switch, which leaves hr
    // at DISP_E_MEMBERNOTFOUND.
    const VARTYPE want = id == DISPID_FONT_NAME                                  ? VT_BSTR
                         : id == DISPID_FONT_SIZE                                ? VT_CY
                         : id == DISPID_FONT_WEIGHT || id == DISPID_FONT_CHARSET ? VT_I2
                                                                                 : VT_BOOL;
    if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, want))) {
      // The value is the sole argument, so its index in rgvarg is 0.
      if (argErr) *argErr = 0;
      return DISP_E_TYPEMISMATCH;
    }
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    switch (id) {
      case DISPID_FONT_NAME:
        hr = put_Name(v.bstrVal);
        break;
      case DISPID_FONT_SIZE:
        hr = put_Size(CY{v.cyVal.int64});
        break;
      case DISPID_FONT_BOLD:
        hr = put_Bold(v.boolVal != 0);
        break;
      case DISPID_FONT_ITALIC:
        hr = put_Italic(v.boolVal != 0);
        break;
      case DISPID_FONT_UNDER:
        hr = put_Underline(v.boolVal != 0);
        break;
      case DISPID_FONT_STRIKE:
        hr = put_Strikethrough(v.boolVal != 0);
        break;
      case DISPID_FONT_WEIGHT:
        hr = put_Weight(v.iVal);
        break;
      case DISPID_FONT_CHARSET:
        hr = put_Charset(v.iVal);
        break;
    }
    // The converted copy belongs to this method. put_Name has made its own string from it by now,
    // so it can be freed whether the put succeeded or not.
    VariantClear(&v);
    return hr;
  }
  if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  // One snapshot serves the whole read.
  const FontAttributes a = Attributes();
  VARIANT v;
  VariantInit(&v);
  switch (id) {
    case DISPID_FONT_NAME:
      v.vt = VT_BSTR;
      v.bstrVal = AnsiToBstr(a.Name);
      break;
    case DISPID_FONT_SIZE:
      v.vt = VT_CY;
      v.cyVal.int64 = a.Size;
      break;
    case DISPID_FONT_BOLD:
      v.vt = VT_BOOL;
      v.boolVal = ToVariantBool(a.Bold());
      break;
    case DISPID_FONT_ITALIC:
      v.vt = VT_BOOL;
      v.boolVal = ToVariantBool(a.Italic);
      break;
    case DISPID_FONT_UNDER:
      v.vt = VT_BOOL;
      v.boolVal = ToVariantBool(a.Underline);
      break;
    case DISPID_FONT_STRIKE:
      v.vt = VT_BOOL;
      v.boolVal = ToVariantBool(a.Strikethrough);
      break;
    case DISPID_FONT_WEIGHT:
      v.vt = VT_I2;
      v.iVal = a.Weight;
      break;
    case DISPID_FONT_CHARSET:
      v.vt = VT_I2;
      v.iVal = a.Charset;
      break;
    default:
      // v is still empty here, so there is nothing to clear.
      return DISP_E_MEMBERNOTFOUND;
  }
  // A plain copy hands the name string over to the caller; without a result the string is freed
  // here. What *result held before is overwritten, not cleared.
  if (result)
    *result = v;
  else
    VariantClear(&v);
  return S_OK;
}

HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!desc) return E_INVALIDARG;
  FontAttributes a;
  // A null name keeps the default from FontAttributes; the other fields are taken over from the
  // description.
  if (desc->lpstrName) a.Name = rtl::WideToAnsi(desc->lpstrName);
  a.Size = desc->cySize.int64;
  a.Weight = desc->sWeight;
  a.Charset = desc->sCharset;
  a.Italic = desc->fItalic != 0;
  a.Underline = desc->fUnderline != 0;
  a.Strikethrough = desc->fStrikethrough != 0;
  auto* font = new (std::nothrow) StdFont(std::move(a));
  if (!font) return E_OUTOFMEMORY;
  // Holds the object during the query. On success the count goes 1, 2, 1 and the caller has the
  // one reference; when the interface is not supported, Release brings it to 0 and deletes the
  // font.
  font->AddRef();
  HRESULT hr = font->QueryInterface(iid, out);
  font->Release();
  return hr;
}

}  // namespace com
