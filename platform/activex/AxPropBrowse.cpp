// Property browsing of a control object: its property pages (ISpecifyPropertyPages) and the
// display strings and predefined values of its properties (IPerPropertyBrowsing), both read
// from the control's type information.
#include "activex/AxCtrlsParts.h"
#include "com/Bstr.h"
#include "rtl/SysUtils.h"

namespace activex {

using detail::Guard;

// ISpecifyPropertyPages

HRESULT TActiveXControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  return Guard([&] {
    std::vector<GUID> list;
    DefinePropertyPages([&](const GUID& page) { list.push_back(page); });
    pages->cElems = static_cast<ULONG>(list.size());
    pages->pElems = nullptr;
    if (!list.empty()) {
      pages->pElems = static_cast<GUID*>(com::CoTaskMemAlloc(list.size() * sizeof(GUID)));
      std::copy(list.begin(), list.end(), pages->pElems);
    }
  });
}

// IPerPropertyBrowsing, from the dual interface's type information: a property declared with an
// enumeration of the type library offers its members as predefined strings (the member's value
// is its cookie) and shows its value by the member's name; any other property shows its value
// as text ("True"/"False" for a flag, a font's name for a font) and has no predefined strings (E_NOTIMPL, as for a
// control without them). No property has a page of its own. A DISPID that names no property gives
// DISP_E_MEMBERNOTFOUND.

namespace {

// The type a property getter returns: its result, or for a function-table getter its
// [out, retval] parameter.
const com::TYPEDESC* PropertyType(const com::FUNCDESC& f) {
  const com::TYPEDESC* t = &f.elemdescFunc.tdesc;
  if (t->vt == com::VT_HRESULT && f.cParams > 0) {
    t = &f.lprgelemdescParam[f.cParams - 1].tdesc;
    if (t->vt == com::VT_PTR && t->lptdesc) t = t->lptdesc;
  }
  return t;
}

struct TPropertyBrowse {
  bool Found = false;                                        // the interface has a property `id`
  std::vector<std::pair<rtl::WideString, int32_t>> Members;  // its enumeration's, if any
};

// What the type information says of property `id`.
TPropertyBrowse BrowseProperty(com::ITypeInfo* info, DISPID id) {
  TPropertyBrowse out;
  com::TYPEATTR* attr = nullptr;
  if (!info || com::FAILED(info->GetTypeAttr(&attr))) return out;
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  com::ComPtr<com::ITypeInfo> enumInfo;
  for (WORD i = 0; i < count && !out.Found; ++i) {
    com::FUNCDESC* f = nullptr;
    if (com::FAILED(info->GetFuncDesc(i, &f))) continue;
    if (f->memid == id && f->invkind == com::INVOKE_PROPERTYGET) {
      out.Found = true;
      const com::TYPEDESC* t = PropertyType(*f);
      if (t->vt == com::VT_USERDEFINED) info->GetRefTypeInfo(t->hreftype, enumInfo.ReleaseAndGetAddressOf());
    }
    info->ReleaseFuncDesc(f);
  }
  // An alias of an enumeration counts as the enumeration.
  for (int depth = 0; enumInfo && depth < 4; ++depth) {
    if (com::FAILED(enumInfo->GetTypeAttr(&attr))) break;
    const com::TYPEKIND kind = attr->typekind;
    const WORD vars = attr->cVars;
    const com::TYPEDESC alias = attr->tdescAlias;
    enumInfo->ReleaseTypeAttr(attr);
    if (kind == com::TKIND_ALIAS && alias.vt == com::VT_USERDEFINED) {
      com::ComPtr<com::ITypeInfo> next;
      enumInfo->GetRefTypeInfo(alias.hreftype, next.ReleaseAndGetAddressOf());
      enumInfo = next;
      continue;
    }
    if (kind != com::TKIND_ENUM) break;
    for (WORD v = 0; v < vars; ++v) {
      com::VARDESC* d = nullptr;
      if (com::FAILED(enumInfo->GetVarDesc(v, &d))) continue;
      com::VARIANT value;
      com::VariantInit(&value);
      com::BSTR name = nullptr;
      if (d->lpvarValue && com::SUCCEEDED(com::VariantChangeType(&value, d->lpvarValue, 0, com::VT_I4)) &&
          com::SUCCEEDED(enumInfo->GetDocumentation(d->memid, &name, nullptr, nullptr, nullptr)) && name)
        out.Members.emplace_back(rtl::WideString(name, com::SysStringLen(name)), value.lVal);
      com::SysFreeString(name);
      enumInfo->ReleaseVarDesc(d);
    }
    break;
  }
  return out;
}

com::LPOLESTR TaskMemString(const rtl::WideString& text) {
  auto* p = static_cast<com::OLECHAR*>(com::CoTaskMemAlloc((text.size() + 1) * sizeof(com::OLECHAR)));
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = 0;
  return p;
}

// Property `id` of `control`'s dual interface.
TPropertyBrowse BrowseProperty(TActiveXControl& control, DISPID id) {
  com::ComPtr<com::ITypeInfo> info;
  if (com::FAILED(control.DispGetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()))) return {};
  return BrowseProperty(info.Get(), id);
}

}  // namespace

HRESULT TActiveXControl::GetDisplayString(DISPID id, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    com::DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    com::VariantInit(&value);
    HRESULT hr = DispInvoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (com::FAILED(hr)) return hr;
    if (!property.Members.empty()) {
      VARIANT number;
      com::VariantInit(&number);
      if (com::SUCCEEDED(com::VariantChangeType(&number, &value, 0, com::VT_I4)))
        for (const auto& [name, member] : property.Members)
          if (member == number.lVal) {
            com::VariantClear(&value);
            *text = com::SysAllocStringLen(name.data(), static_cast<com::UINT>(name.size()));
            return S_OK;
          }
    }
    VARIANT shown;
    com::VariantInit(&shown);
    hr = com::VariantChangeType(&shown, &value, com::VARIANT_ALPHABOOL, com::VT_BSTR);
    com::VariantClear(&value);
    if (com::FAILED(hr)) return E_NOTIMPL;  // no text of its own (a font, say): the caller shows it
    *text = shown.bstrVal;
    return S_OK;
  });
}

HRESULT TActiveXControl::MapPropertyToPage(DISPID, GUID* page) {
  if (!page) return E_POINTER;
  *page = com::GUID_NULL;
  return PERPROP_E_NOPAGEAVAILABLE;
}

HRESULT TActiveXControl::GetPredefinedStrings(DISPID id, CALPOLESTR* strings, CADWORD* cookies) {
  if (!strings || !cookies) return E_POINTER;
  *strings = {0, nullptr};
  *cookies = {0, nullptr};
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    if (property.Members.empty()) return E_NOTIMPL;
    const std::size_t n = property.Members.size();
    strings->pElems = static_cast<com::LPOLESTR*>(com::CoTaskMemAlloc(n * sizeof(com::LPOLESTR)));
    cookies->pElems = static_cast<DWORD*>(com::CoTaskMemAlloc(n * sizeof(DWORD)));
    for (std::size_t i = 0; i < n; ++i) {
      strings->pElems[i] = TaskMemString(property.Members[i].first);
      cookies->pElems[i] = static_cast<DWORD>(property.Members[i].second);
    }
    strings->cElems = cookies->cElems = static_cast<ULONG>(n);
    return S_OK;
  });
}

HRESULT TActiveXControl::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) {
  if (!value) return E_POINTER;
  com::VariantInit(value);
  return Guard([&]() -> HRESULT {
    const TPropertyBrowse property = BrowseProperty(*this, id);
    if (!property.Found) return com::DISP_E_MEMBERNOTFOUND;
    if (property.Members.empty()) return E_NOTIMPL;
    for (const auto& member : property.Members)
      if (static_cast<DWORD>(member.second) == cookie) {
        value->vt = com::VT_I4;
        value->lVal = member.second;
        return S_OK;
      }
    return E_INVALIDARG;
  });
}

}  // namespace activex
