// The class library's graphics: TColor with the system colours, the drawing attribute objects
// TPen, TBrush and TFont (persistent, streamed as sub-properties, with OnChange), TBitmap, and
// TCanvas, which draws with them on a device context of the drawing layer.
//
// A canvas owns its pen, brush and font; changing any of them (directly or by Assign) takes
// effect at the next drawing call. Text is drawn in the font's colour; behind it the text box is
// filled with the brush colour when the brush style is bsSolid and left alone otherwise.
#pragma once

#include <memory>
#include <optional>

#include "classes/Classes.h"
#include "gdi/Gdi.h"

namespace vcl {

using rtl::AnsiString;

// ---- colours ---------------------------------------------------------------------------

// 0x00BBGGRR, or a system colour: the top bit set and the system colour index in the low byte.
enum TColor : int32_t {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clOlive = 0x008080,
  clNavy = 0x800000,
  clPurple = 0x800080,
  clTeal = 0x808000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clLime = 0x00FF00,
  clYellow = 0x00FFFF,
  clBlue = 0xFF0000,
  clFuchsia = 0xFF00FF,
  clAqua = 0xFFFF00,
  clLtGray = 0xC0C0C0,
  clDkGray = 0x808080,
  clWhite = 0xFFFFFF,
  clMoneyGreen = 0xC0DCC0,
  clSkyBlue = 0xF0CAA6,
  clCream = 0xF0FBFF,
  clMedGray = 0xA4A0A0,
  clNone = 0x1FFFFFFF,
  clDefault = 0x20000000,
  clScrollBar = INT32_MIN + 0,
  clBackground = INT32_MIN + 1,
  clActiveCaption = INT32_MIN + 2,
  clInactiveCaption = INT32_MIN + 3,
  clMenu = INT32_MIN + 4,
  clWindow = INT32_MIN + 5,
  clWindowFrame = INT32_MIN + 6,
  clMenuText = INT32_MIN + 7,
  clWindowText = INT32_MIN + 8,
  clCaptionText = INT32_MIN + 9,
  clActiveBorder = INT32_MIN + 10,
  clInactiveBorder = INT32_MIN + 11,
  clAppWorkSpace = INT32_MIN + 12,
  clHighlight = INT32_MIN + 13,
  clHighlightText = INT32_MIN + 14,
  clBtnFace = INT32_MIN + 15,
  clBtnShadow = INT32_MIN + 16,
  clGrayText = INT32_MIN + 17,
  clBtnText = INT32_MIN + 18,
  clInactiveCaptionText = INT32_MIN + 19,
  clBtnHighlight = INT32_MIN + 20,
  cl3DDkShadow = INT32_MIN + 21,
  cl3DLight = INT32_MIN + 22,
  clInfoText = INT32_MIN + 23,
  clInfoBk = INT32_MIN + 24,
  clHotLight = INT32_MIN + 26,
  clGradientActiveCaption = INT32_MIN + 27,
  clGradientInactiveCaption = INT32_MIN + 28,
  clMenuHighlight = INT32_MIN + 29,
  clMenuBar = INT32_MIN + 30,
};
bool ColorToIdent(int64_t color, AnsiString& ident);
bool IdentToColor(const AnsiString& ident, int64_t& color);
KW_INTEGER_TYPE(TColor, ColorToIdent, IdentToColor)

// The RGB value of a colour (system colours resolved through the system colour table).
gdi::COLORREF ColorToRGB(TColor color);

// ---- pens, brushes, fonts --------------------------------------------------------------

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
KW_ENUM_TYPE(TPenStyle, "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame")
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
KW_ENUM_TYPE(TPenMode, "pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
             "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor")
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
KW_ENUM_TYPE(TBrushStyle, "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
             "bsDiagCross")
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
KW_ENUM_TYPE(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = classes::TSet<TFontStyle, uint8_t>;
KW_SET_TYPE(TFontStyles, TFontStyle)
enum TFontPitch { fpDefault, fpVariable, fpFixed };
KW_ENUM_TYPE(TFontPitch, "fpDefault", "fpVariable", "fpFixed")
enum TFontCharset : uint8_t {};
bool CharsetToIdent(int64_t charset, AnsiString& ident);
bool IdentToCharset(const AnsiString& ident, int64_t& charset);
KW_INTEGER_TYPE(TFontCharset, CharsetToIdent, IdentToCharset)
constexpr TFontCharset DEFAULT_CHARSET = TFontCharset(1);

// Base of the attribute objects: OnChange after every change, once per Assign.
class TGraphicsObject : public classes::TPersistent {
  KW_CLASS(TGraphicsObject, classes::TPersistent)
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

 protected:
  void Changed();

 private:
  classes::TNotifyEvent onChange_;
};

class TPen : public TGraphicsObject {
  KW_CLASS(TPen, TGraphicsObject)
  TPen();
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode m);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle s);
  int32_t Width() const { return width_; }
  void SetWidth(int32_t w);
  void Assign(const classes::TPersistent* source) override;
  static void Publish(classes::Published<TPen>& p);

 private:
  TColor color_ = clBlack;
  TPenMode mode_ = pmCopy;
  TPenStyle style_ = psSolid;
  int32_t width_ = 1;
};

class TBrush : public TGraphicsObject {
  KW_CLASS(TBrush, TGraphicsObject)
  TBrush();
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle s);
  void Assign(const classes::TPersistent* source) override;
  static void Publish(classes::Published<TBrush>& p);

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

class TFont : public TGraphicsObject {
  KW_CLASS(TFont, TGraphicsObject)
  // The platform's default font: "MS Sans Serif", 8 points, DEFAULT_CHARSET, no style, clWindowText.
  TFont();
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset c);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // Height in pixels: negative for the character height (as Size sets it), positive for the
  // cell height.
  int32_t Height() const { return height_; }
  void SetHeight(int32_t h);
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& n);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch p);
  // Size in points at 96 pixels per inch; Height = -MulDiv(Size, 96, 72). A size of 0 renders
  // at the smallest size the text renderer accepts.
  int32_t Size() const;
  void SetSize(int32_t points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s);
  int32_t PixelsPerInch() const { return 96; }
  // The drawing layer's logical font for these attributes.
  gdi::LogFont LogicalFont() const;
  void Assign(const classes::TPersistent* source) override;
  static void Publish(classes::Published<TFont>& p);

 private:
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  int32_t height_ = -11;
  AnsiString name_ = "MS Sans Serif";
  TFontPitch pitch_ = fpDefault;
  TFontStyles style_;
};

class TCanvas;

// A device-independent bitmap; streams its pixels as the binary property Data (a BMP image).
class TBitmap : public TGraphicsObject {
  KW_CLASS(TBitmap, TGraphicsObject)
  TBitmap();
  ~TBitmap() override;
  int32_t Width() const { return surface_.Width(); }
  int32_t Height() const { return surface_.Height(); }
  void SetWidth(int32_t w);
  void SetHeight(int32_t h);
  bool Empty() const { return surface_.Empty(); }
  // A canvas drawing on the bitmap's pixels.
  TCanvas* Canvas();
  const gdi::Surface& Surface() const { return surface_; }
  gdi::Surface& Surface() { return surface_; }
  // Loads the BITMAP resource of a module; raises EResNotFound when there is none and
  // EInvalidGraphic when it is not a bitmap.
  void LoadFromResourceName(rtl::HMODULE module, const AnsiString& name);
  void LoadFromFile(const AnsiString& fileName);      // BMP or PNG
  void SaveToFile(const AnsiString& fileName) const;  // BMP, or PNG for a .png name
  void Assign(const classes::TPersistent* source) override;
  void DefineProperties(classes::TFiler& filer) override;

 private:
  gdi::Surface surface_;
  std::unique_ptr<gdi::DC> dc_;
  std::unique_ptr<TCanvas> canvas_;
};

// ---- canvas ----------------------------------------------------------------------------

using TRect = gdi::Rect;
using TPoint = gdi::Point;
inline TRect Rect(int left, int top, int right, int bottom) {
  return {left, top, right, bottom};
}
inline TPoint Point(int x, int y) {
  return {x, y};
}

class TCanvas : public classes::TPersistent {
  KW_CLASS(TCanvas, classes::TPersistent)
  TCanvas();
  ~TCanvas() override;

  // The device context the canvas draws on (null: none; drawing then raises EInvalidOperation
  // "Canvas does not allow drawing").
  gdi::DC* Handle() const { return dc_; }
  void SetHandle(gdi::DC* dc);
  bool HandleAllocated() const { return dc_ != nullptr; }
  // The device context with the canvas's pen, brush and font selected into it, for calling the
  // platform's drawing functions directly (DrawText). Raises as drawing does without one.
  gdi::DC& DrawingContext() { return RequireState(true, true, true); }

  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* b) { brush_->Assign(b); }
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* p) { pen_->Assign(p); }
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* f) { font_->Assign(f); }

  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
  void Ellipse(int left, int top, int right, int bottom);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() const;
  void DrawFocusRect(const TRect& r);
  void TextOut(int x, int y, const AnsiString& text);
  void TextRect(const TRect& r, int x, int y, const AnsiString& text);
  // The same with UTF-16 text, characters Windows-1252 lacks included.
  void TextOut(int x, int y, std::u16string_view text);
  void TextRect(const TRect& r, int x, int y, std::u16string_view text);
  gdi::Size TextExtent(const AnsiString& text);
  gdi::Size TextExtent(std::u16string_view text);  // UTF-16 text, characters Windows-1252 lacks included
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);
  void Draw(int x, int y, const TBitmap& bitmap);
  void StretchDraw(const TRect& r, const TBitmap& bitmap);
  // Copies `source` rectangle of the bitmap to `dest`, the colour `replaced` becoming the brush colour.
  void BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source, TColor replaced);
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

 protected:
  // Called by a drawing call when the canvas has no device context: a canvas that can find
  // one for itself (a control's) binds it here.
  virtual void CreateHandle() {}

 private:
  gdi::DC& RequireState(bool pen, bool brush, bool font);
  void Changed();
  gdi::DC* dc_ = nullptr;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  bool fontValid_ = false, penValid_ = false, brushValid_ = false;
  std::optional<gdi::Font> selectedFont_;
  gdi::LogFont selectedLogFont_;
  classes::TNotifyEvent onChange_;
};

KW_DECLARE_EXCEPTION(EInvalidGraphicOperation, rtl::Exception);

// A window's icon as form files store it: the bytes of an icon file in the binary property
// Data, kept as they were read and written back unchanged.
class TIcon : public classes::TPersistent {
  KW_CLASS(TIcon, classes::TPersistent)
  TIcon() = default;
  static void Publish(classes::Published<TIcon>&) {}
  void Assign(const classes::TPersistent* source) override;
  void DefineProperties(classes::TFiler& filer) override;
  // The icon file's bytes; empty for no icon.
  const std::string& Data() const { return data_; }
  void SetData(std::string data) { data_ = std::move(data); }
  bool Empty() const { return data_.empty(); }

 private:
  std::string data_;
};

// ---- pictures ----------------------------------------------------------------------------

// A picture as a form file holds it (Picture.Data): the graphic's class name ("TBitmap",
// "TPngImage" …) and then that graphic's own bytes. The bytes read are written back as they
// were; the pixels of a bitmap or PNG are decoded for drawing, other graphics (icons,
// metafiles, JPEG) are kept but not shown.
class TPicture : public TGraphicsObject {
  KW_CLASS(TPicture, TGraphicsObject)
  TPicture();
  ~TPicture() override;
  // The stored graphic's class name; empty when there is none.
  const AnsiString& GraphicClassName() const { return className_; }
  bool Empty() const { return className_.empty(); }
  int32_t Width() const { return Pixels().Width(); }
  int32_t Height() const { return Pixels().Height(); }
  // Whether the pixels carry their own opacity (a PNG's alpha) in the top byte.
  bool HasAlpha() const { return alpha_; }
  // The decoded pixels (empty for a graphic that is not decoded).
  const gdi::Surface& Pixels() const { return bitmap_ ? bitmap_->Surface() : pixels_; }
  // The picture as a bitmap to draw on: from then on the picture is that bitmap, and is
  // written as one.
  TBitmap* Bitmap();
  void SetBitmap(const TBitmap* b);
  // Loads a BMP or PNG file (by its signature); raises EInvalidGraphic for anything else.
  void LoadFromFile(const AnsiString& fileName);
  // Takes a stored graphic as a form file holds it; raises EInvalidGraphic when it is cut short.
  void LoadFromData(std::string data);
  const std::string& Data() const;
  void Clear();
  void Assign(const classes::TPersistent* source) override;
  void DefineProperties(classes::TFiler& filer) override;

 private:
  void Decode();
  AnsiString className_;
  mutable std::string data_;  // as stored: class name then the graphic's bytes
  gdi::Surface pixels_;
  bool alpha_ = false;
  std::unique_ptr<TBitmap> bitmap_;  // handed out: the picture is this bitmap now
};

// Draws `source` into `dest` (stretched when the sizes differ): its alpha blended when
// `alpha`, the colour `transparent` left out when given, copied as it is otherwise.
void DrawPicturePixels(gdi::DC& dc, const TRect& dest, const gdi::Surface& source, bool alpha,
                       std::optional<gdi::COLORREF> transparent);

}  // namespace vcl
