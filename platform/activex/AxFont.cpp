// The font object of the control framework: the standard font object bound to a control's
// font (TOleFont, made by TActiveXControl::FontAdapter), a free-standing copy of a font
// (CreateOleFont) and the way back from any font object to a class-library font (SetOleFont).
#include <cstdint>

#include "activex/AxCtrlsParts.h"
#include "com/Bstr.h"

namespace activex {

namespace detail {

// A class-library font as the font object shows it, and back.
com::FontAttributes AttributesOf(const vcl::TFont& font) {
  com::FontAttributes a;
  a.Name = font.Name();
  a.Size = int64_t(font.Size()) * 10000;
  a.Weight = font.Style().Contains(vcl::fsBold) ? 700 : 400;
  a.Italic = font.Style().Contains(vcl::fsItalic);
  a.Underline = font.Style().Contains(vcl::fsUnderline);
  a.Strikethrough = font.Style().Contains(vcl::fsStrikeOut);
  a.Charset = static_cast<int16_t>(font.Charset());
  return a;
}
// Sets what differs only, so the font tells of one change per put.
void ApplyAttributes(vcl::TFont& font, const com::FontAttributes& a) {
  if (font.Name() != a.Name) font.SetName(a.Name);
  const auto size = static_cast<int32_t>((a.Size + 5000) / 10000);
  if (font.Size() != size) font.SetSize(size);
  vcl::TFontStyles st;
  if (a.Bold()) st.Include(vcl::fsBold);
  if (a.Italic) st.Include(vcl::fsItalic);
  if (a.Underline) st.Include(vcl::fsUnderline);
  if (a.Strikethrough) st.Include(vcl::fsStrikeOut);
  if (!(font.Style() == st)) font.SetStyle(st);
  const auto charset = vcl::TFontCharset(static_cast<uint8_t>(a.Charset));
  if (font.Charset() != charset) font.SetCharset(charset);
}

}  // namespace detail

using detail::AttributesOf;

com::ComPtr<com::IFontDisp> CreateOleFont(const vcl::TFont* font) {
  vcl::TFont defaults;
  return com::ComPtr<com::IFontDisp>(
      static_cast<com::IFontDisp*>(new com::StdFont(AttributesOf(font ? *font : defaults))));
}

namespace {
// A property of a font object through IDispatch.
VARIANT GetDispProperty(IDispatch* d, DISPID id) {
  com::DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT v;
  com::VariantInit(&v);
  com::OleCheck(d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr));
  return v;
}
}  // namespace

void SetOleFont(vcl::TFont* font, IUnknown* oleFont) {
  if (!font || !oleFont) throw com::EOleSysError("No font object", E_POINTER);
  vcl::TFont result;
  result.Assign(font);
  if (ComPtr<IFont> f = ComPtr<IUnknown>(oleFont).As<IFont>()) {
    BSTR name = nullptr;
    CY size{};
    BOOL bold = 0, italic = 0, under = 0, strike = 0;
    int16_t charset = 0;
    com::OleCheck(f->get_Name(&name));
    result.SetName(com::BstrToAnsi(name));
    com::SysFreeString(name);
    com::OleCheck(f->get_Size(&size));
    result.SetSize(static_cast<int32_t>((size.int64 + 5000) / 10000));
    f->get_Bold(&bold);
    f->get_Italic(&italic);
    f->get_Underline(&under);
    f->get_Strikethrough(&strike);
    f->get_Charset(&charset);
    vcl::TFontStyles st;
    if (bold) st.Include(vcl::fsBold);
    if (italic) st.Include(vcl::fsItalic);
    if (under) st.Include(vcl::fsUnderline);
    if (strike) st.Include(vcl::fsStrikeOut);
    result.SetStyle(st);
    result.SetCharset(vcl::TFontCharset(static_cast<uint8_t>(charset)));
  } else if (ComPtr<IDispatch> d = ComPtr<IUnknown>(oleFont).As<IDispatch>()) {
    VARIANT v = GetDispProperty(d.Get(), DISPID_FONT_NAME);
    VARIANT t;
    com::VariantInit(&t);
    if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_BSTR))) result.SetName(com::BstrToAnsi(t.bstrVal));
    com::VariantClear(&t);
    com::VariantClear(&v);
    v = GetDispProperty(d.Get(), DISPID_FONT_SIZE);
    if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_CY)))
      result.SetSize(static_cast<int32_t>((t.cyVal.int64 + 5000) / 10000));
    com::VariantClear(&v);
    vcl::TFontStyles st;
    const std::pair<DISPID, vcl::TFontStyle> styles[] = {{DISPID_FONT_BOLD, vcl::fsBold},
                                                         {DISPID_FONT_ITALIC, vcl::fsItalic},
                                                         {DISPID_FONT_UNDER, vcl::fsUnderline},
                                                         {DISPID_FONT_STRIKE, vcl::fsStrikeOut}};
    for (auto [id, style] : styles) {
      v = GetDispProperty(d.Get(), id);
      if (com::SUCCEEDED(com::VariantChangeType(&t, &v, 0, com::VT_BOOL)) && t.boolVal) st.Include(style);
      com::VariantClear(&v);
    }
    result.SetStyle(st);
  } else {
    throw com::EOleSysError("The object is no font", E_NOINTERFACE);
  }
  font->Assign(&result);
}

com::ComPtr<com::IFontDisp> TActiveXControl::FontAdapter(vcl::TFont* font) {
  for (auto& [f, ole] : fonts_)
    if (f == font) return com::ComPtr<com::IFontDisp>(static_cast<com::IFontDisp*>(ole.Get()));
  ComPtr<TOleFont> ole(new TOleFont(font));
  fonts_.emplace_back(font, ole);
  return com::ComPtr<com::IFontDisp>(static_cast<com::IFontDisp*>(ole.Get()));
}

}  // namespace activex
