// The standard font object: IFont for early binding and IFontDisp (com/OleAuto.h) for late
// binding, with the standard's DISPIDs (Name 0, Size 2, Bold 3, Italic 4, Underline 5,
// Strikethrough 6, Weight 7, Charset 8) and the standard library's IFontDisp as its type
// information, so a late-bound client sees its members as properties.
//
// StdFont keeps its attributes itself; a class that binds the object to a font of its own (the
// class library's, for a control's Font property) overrides Attributes and SetAttributes.
// OleCreateFontIndirect makes one from a FONTDESC.
#pragma once

#include <atomic>
#include <cstdint>

#include "com/OleAuto.h"
#include "com/Variant.h"
#include "rtl/SysUtils.h"

namespace com {

using HFONT = void*;

struct FONTDESC {
  UINT cbSizeofstruct;
  LPOLESTR lpstrName;
  CY cySize;
  int16_t sWeight;
  int16_t sCharset;
  BOOL fItalic, fUnderline, fStrikethrough;
};

struct IFont : IUnknown {
  static constexpr GUID Iid = ParseGUID("{BEF6E002-A874-101A-8BBA-00AA00300CAB}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL get_Name(BSTR* name) = 0;
  virtual HRESULT KW_STDCALL put_Name(BSTR name) = 0;
  virtual HRESULT KW_STDCALL get_Size(CY* size) = 0;
  virtual HRESULT KW_STDCALL put_Size(CY size) = 0;
  virtual HRESULT KW_STDCALL get_Bold(BOOL* bold) = 0;
  virtual HRESULT KW_STDCALL put_Bold(BOOL bold) = 0;
  virtual HRESULT KW_STDCALL get_Italic(BOOL* italic) = 0;
  virtual HRESULT KW_STDCALL put_Italic(BOOL italic) = 0;
  virtual HRESULT KW_STDCALL get_Underline(BOOL* underline) = 0;
  virtual HRESULT KW_STDCALL put_Underline(BOOL underline) = 0;
  virtual HRESULT KW_STDCALL get_Strikethrough(BOOL* strikethrough) = 0;
  virtual HRESULT KW_STDCALL put_Strikethrough(BOOL strikethrough) = 0;
  virtual HRESULT KW_STDCALL get_Weight(int16_t* weight) = 0;
  virtual HRESULT KW_STDCALL put_Weight(int16_t weight) = 0;
  virtual HRESULT KW_STDCALL get_Charset(int16_t* charset) = 0;
  virtual HRESULT KW_STDCALL put_Charset(int16_t charset) = 0;
  virtual HRESULT KW_STDCALL get_hFont(HFONT* font) = 0;
  virtual HRESULT KW_STDCALL Clone(IFont** out) = 0;
  virtual HRESULT KW_STDCALL IsEqual(IFont* other) = 0;
  virtual HRESULT KW_STDCALL SetRatio(int32_t logical, int32_t himetric) = 0;
  virtual HRESULT KW_STDCALL QueryTextMetrics(void* metrics) = 0;
  virtual HRESULT KW_STDCALL AddRefHfont(HFONT font) = 0;
  virtual HRESULT KW_STDCALL ReleaseHfont(HFONT font) = 0;
  virtual HRESULT KW_STDCALL SetHdc(void* dc) = 0;

 protected:
  ~IFont() = default;
};

inline constexpr DISPID DISPID_FONT_NAME = 0, DISPID_FONT_SIZE = 2, DISPID_FONT_BOLD = 3, DISPID_FONT_ITALIC = 4,
                        DISPID_FONT_UNDER = 5, DISPID_FONT_STRIKE = 6, DISPID_FONT_WEIGHT = 7, DISPID_FONT_CHARSET = 8;

// What a font object shows. Bold is a weight of 600 or more.
struct FontAttributes {
  rtl::AnsiString Name = "MS Sans Serif";
  int64_t Size = 80000;  // currency units: points times 10000
  int16_t Weight = 400;
  bool Italic = false, Underline = false, Strikethrough = false;
  int16_t Charset = 1;  // DEFAULT_CHARSET
  bool Bold() const { return Weight >= 600; }
  bool operator==(const FontAttributes&) const = default;
};

class StdFont : public IFont, public IFontDisp {
 public:
  explicit StdFont(FontAttributes attributes = {}) : attributes_(std::move(attributes)) {}
  StdFont(const StdFont&) = delete;
  StdFont& operator=(const StdFont&) = delete;

  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override;
  ULONG KW_STDCALL AddRef() override { return ++refs_; }
  ULONG KW_STDCALL Release() override;

  // IFont. A put of Bold sets the weight to 700 or 400.
  HRESULT KW_STDCALL get_Name(BSTR* name) override;
  HRESULT KW_STDCALL put_Name(BSTR name) override;
  HRESULT KW_STDCALL get_Size(CY* size) override;
  HRESULT KW_STDCALL put_Size(CY size) override;
  HRESULT KW_STDCALL get_Bold(BOOL* bold) override;
  HRESULT KW_STDCALL put_Bold(BOOL bold) override;
  HRESULT KW_STDCALL get_Italic(BOOL* italic) override;
  HRESULT KW_STDCALL put_Italic(BOOL italic) override;
  HRESULT KW_STDCALL get_Underline(BOOL* underline) override;
  HRESULT KW_STDCALL put_Underline(BOOL underline) override;
  HRESULT KW_STDCALL get_Strikethrough(BOOL* strikethrough) override;
  HRESULT KW_STDCALL put_Strikethrough(BOOL strikethrough) override;
  HRESULT KW_STDCALL get_Weight(int16_t* weight) override;
  HRESULT KW_STDCALL put_Weight(int16_t weight) override;
  HRESULT KW_STDCALL get_Charset(int16_t* charset) override;
  HRESULT KW_STDCALL put_Charset(int16_t charset) override;
  HRESULT KW_STDCALL get_hFont(HFONT* font) override;
  // A new font object of its own with these attributes.
  HRESULT KW_STDCALL Clone(IFont** out) override;
  // S_OK when the other font shows the same attributes, S_FALSE otherwise.
  HRESULT KW_STDCALL IsEqual(IFont* other) override;
  HRESULT KW_STDCALL SetRatio(int32_t logical, int32_t himetric) override;
  HRESULT KW_STDCALL QueryTextMetrics(void* metrics) override;
  HRESULT KW_STDCALL AddRefHfont(HFONT font) override;
  HRESULT KW_STDCALL ReleaseHfont(HFONT font) override;
  HRESULT KW_STDCALL SetHdc(void* dc) override;

  // IDispatch of IFontDisp: one type information, the standard library's IFontDisp.
  HRESULT KW_STDCALL GetTypeInfoCount(UINT* count) override;
  HRESULT KW_STDCALL GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT KW_STDCALL GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* argErr) override;

 protected:
  virtual ~StdFont() = default;
  // The attributes shown now, and a change of them (the font a derived class binds to).
  virtual FontAttributes Attributes() const { return attributes_; }
  virtual void SetAttributes(const FontAttributes& attributes) { attributes_ = attributes; }
  // What get_hFont gives: an identity of the font shown, valid while it lives.
  virtual HFONT FontHandle() { return &attributes_; }

 private:
  template <class Change>
  HRESULT Changed(Change&& change);
  std::atomic<ULONG> refs_{0};
  FontAttributes attributes_;
};

// A new font object with the attributes of `desc` (no name: "MS Sans Serif"), queried for iid.
// E_POINTER for a null `out`, E_INVALIDARG for a null `desc`, E_NOINTERFACE.
HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** out);

}  // namespace com
