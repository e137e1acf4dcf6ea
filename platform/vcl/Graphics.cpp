// TColor, the attribute objects, TBitmap and TCanvas over the drawing layer.
#include "vcl/Graphics.h"

#include <cstring>

#include "classes/Streaming.h"
#include "win/Window.h"

namespace vcl {

using rtl::Format;

// ---- colours ---------------------------------------------------------------------------

namespace {
struct NamedColor {
  int32_t value;
  const char* name;
};
// The order matters in two ways: GetColorValues reports the names in it, and if two rows shared a
// value, ColorToIdent would give the earlier name.
const NamedColor kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

// A set top bit marks a system colour whose index is the low byte: 0x8000000F asks GetSysColor for
// index 15. That test must come first; of what remains, clDefault becomes the window colour and
// the rest white.
gdi::COLORREF ResolveSystemColor(gdi::COLORREF c) {
  if (c & 0x80000000u) {
    return win::GetSysColor(static_cast<int>(c & 0xFF));
  }
  if (c == static_cast<gdi::COLORREF>(clDefault)) return win::GetSysColor(win::COLOR_WINDOW);
  return gdi::RGB(255, 255, 255);  // clNone and other non-colours
}

// A static local is initialised once, even with several threads, so repeated calls cost almost
// nothing. ColorToRGB and the TCanvas constructor both call this, so the resolver is in place
// before either goes on.
void InstallColorResolver() {
  static const bool installed = [] {
    gdi::SetColorResolver(&ResolveSystemColor);
    return true;
  }();
  (void)installed;
}
}  // namespace

// The table's 32-bit values are widened with their sign, so a system colour must arrive
// sign-extended: 0xFF00000F matches as -16777201, not as a positive number. On false, ident is
// left untouched and the caller has to write the number itself.
bool ColorToIdent(int64_t color, AnsiString& ident) {
  for (const NamedColor& n : kColorNames)
    if (n.value == color) {
      ident = n.name;
      return true;
    }
  return false;
}

// Names match without regard to case. On false, color keeps its old value.
bool IdentToColor(const AnsiString& ident, int64_t& color) {
  for (const NamedColor& n : kColorNames)
    if (rtl::SameText(n.name, ident)) {
      color = n.value;
      return true;
    }
  return false;
}

// Declared with the designer's services (DesignIntf.h), its only user.
void GetColorValues(const std::function<void(const AnsiString&)>& proc);
void GetColorValues(const std::function<void(const AnsiString&)>& proc) {
  for (const NamedColor& n : kColorNames) proc(n.name);
}

gdi::COLORREF ColorToRGB(TColor color) {
  InstallColorResolver();
  return gdi::ResolveColor(static_cast<gdi::COLORREF>(color));
}

namespace {
struct NamedCharset {
  int value;
  const char* name;
};
const NamedCharset kCharsets[] = {
    {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},   {2, "SYMBOL_CHARSET"},    {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"},    {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"}, {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"},      {186, "BALTIC_CHARSET"},  {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},
    {238, "EASTEUROPE_CHARSET"},  {255, "OEM_CHARSET"},
};
}  // namespace

// Works like ColorToIdent: a linear search, with ident unchanged when the number has no name.
bool CharsetToIdent(int64_t charset, AnsiString& ident) {
  for (const NamedCharset& n : kCharsets)
    if (n.value == charset) {
      ident = n.name;
      return true;
    }
  return false;
}

bool IdentToCharset(const AnsiString& ident, int64_t& charset) {
  for (const NamedCharset& n : kCharsets)
    if (rtl::SameText(n.name, ident)) {
      charset = n.value;
      return true;
    }
  return false;
}

// ---- attribute objects -----------------------------------------------------------------

KW_IMPLEMENT_CLASS(TGraphicsObject)

void TGraphicsObject::Changed() {
  // A handler is optional. The object passes itself as the sender; TCanvas hooks in here to learn
  // that a selected attribute is out of date.
  if (onChange_) onChange_(this);
}

KW_IMPLEMENT_CLASS(TPen)
TPen::TPen() = default;

void TPen::Publish(classes::Published<TPen>& p) {
  p.Property("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
  p.Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  p.Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  p.Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

// This setter and those that follow notify only on a real change, so setting the same value again
// does not make a canvas select the pen anew.
void TPen::SetColor(TColor c) {
  if (c != color_) {
    color_ = c;
    Changed();
  }
}
void TPen::SetMode(TPenMode m) {
  if (m != mode_) {
    mode_ = m;
    Changed();
  }
}
void TPen::SetStyle(TPenStyle s) {
  if (s != style_) {
    style_ = s;
    Changed();
  }
}
// Negative widths are silently ignored and the old width stays; 0 is accepted.
void TPen::SetWidth(int32_t w) {
  if (w >= 0 && w != width_) {
    width_ = w;
    Changed();
  }
}

// Fields are copied directly so that listeners get one notification instead of up to four, and get
// it even if nothing differs. onChange_ is not copied: each pen keeps its own listener. A source
// of another type goes to the inherited Assign.
void TPen::Assign(const classes::TPersistent* source) {
  if (auto* p = dynamic_cast<const TPen*>(source)) {
    color_ = p->color_;
    mode_ = p->mode_;
    style_ = p->style_;
    width_ = p->width_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

KW_IMPLEMENT_CLASS(TBrush)
TBrush::TBrush() = default;

void TBrush::Publish(classes::Published<TBrush>& p) {
  // Color comes before Style. Applied the other way round, a stored bsClear could be turned solid
  // by SetColor.
  p.Property("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  p.Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

void TBrush::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  // The field is written directly, not through SetStyle, so that both changes share one
  // notification.
  if (style_ == bsClear) style_ = bsSolid;  // a colour makes a clear brush solid, as the platform does
  Changed();
}
void TBrush::SetStyle(TBrushStyle s) {
  if (s != style_) {
    style_ = s;
    Changed();
  }
}

// Writing the fields, not calling the setters, also lets a copied bsClear survive next to a new
// colour.
void TBrush::Assign(const classes::TPersistent* source) {
  if (auto* b = dynamic_cast<const TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

KW_IMPLEMENT_CLASS(TFont)
TFont::TFont() = default;

void TFont::Publish(classes::Published<TFont>& p) {
  p.Property("Charset", &TFont::Charset, &TFont::SetCharset);
  p.Property("Color", &TFont::Color, &TFont::SetColor);
  p.Property("Height", &TFont::Height, &TFont::SetHeight);
  p.Property("Name", &TFont::Name, &TFont::SetName);
  p.Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  // Size is never stored because it is worked out from Height, which is streamed instead.
  p.Property("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.Property("Style", &TFont::Style, &TFont::SetStyle);
}

void TFont::SetCharset(TFontCharset c) {
  if (c != charset_) {
    charset_ = c;
    Changed();
  }
}
void TFont::SetColor(TColor c) {
  if (c != color_) {
    color_ = c;
    Changed();
  }
}
void TFont::SetHeight(int32_t h) {
  if (h != height_) {
    height_ = h;
    Changed();
  }
}
void TFont::SetName(const AnsiString& n) {
  // An empty name is ignored, so the font keeps its last face name.
  if (!n.empty() && n != name_) {
    name_ = n;
    Changed();
  }
}
void TFont::SetPitch(TFontPitch p) {
  if (p != pitch_) {
    pitch_ = p;
    Changed();
  }
}
void TFont::SetStyle(TFontStyles s) {
  if (!(s == style_)) {
    style_ = s;
    Changed();
  }
}
// There is no field for the size. It is computed from height_ at each call, so it depends on
// PixelsPerInch as well.
int32_t TFont::Size() const {
  return gdi::PointsFromHeight(height_, PixelsPerInch());
}
// Going through SetHeight means that no notification is sent if the points convert to the height
// already set.
void TFont::SetSize(int32_t points) {
  SetHeight(gdi::HeightFromPoints(points, PixelsPerInch()));
}

// Describes the font without its colour, which the canvas sets separately as the text colour.
// TCanvas compares these descriptions, so a change of colour alone does not build a new font.
gdi::LogFont TFont::LogicalFont() const {
  gdi::LogFont lf;
  lf.faceName = name_;
  lf.height = height_;
  lf.weight = style_.Contains(fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
  lf.italic = style_.Contains(fsItalic);
  lf.underline = style_.Contains(fsUnderline);
  lf.strikeOut = style_.Contains(fsStrikeOut);
  lf.charset = static_cast<std::uint8_t>(charset_);
  return lf;
}

void TFont::Assign(const classes::TPersistent* source) {
  if (auto* f = dynamic_cast<const TFont*>(source)) {
    charset_ = f->charset_;
    color_ = f->color_;
    height_ = f->height_;
    name_ = f->name_;
    pitch_ = f->pitch_;
    style_ = f->style_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// ---- bitmaps ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TBitmap)
TBitmap::TBitmap() = default;
TBitmap::~TBitmap() {
  // The canvas holds a plain pointer to the DC, and the DC is bound to surface_, so they are
  // released in that order, users first.
  canvas_.reset();
  dc_.reset();
}

void TBitmap::SetWidth(int32_t w) {
  if (w == Width()) return;
  surface_.Resize(w, Height());
  // The DC exists only after Canvas() has been called. It is bound again after each change of
  // surface_, so that drawing goes to the new pixels; new code that replaces surface_ has to do
  // the same.
  if (dc_) dc_->Bind(surface_);
  Changed();
}

void TBitmap::SetHeight(int32_t h) {
  if (h == Height()) return;
  surface_.Resize(Width(), h);
  if (dc_) dc_->Bind(surface_);
  Changed();
}

// The DC and canvas are created on first use and then kept, so repeated calls return the same
// canvas. The bitmap owns both, and the pointer is valid only as long as the bitmap lives.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) {
    dc_ = std::make_unique<gdi::DC>(surface_);
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(dc_.get());
  }
  return canvas_.get();
}

void TBitmap::LoadFromResourceName(rtl::HMODULE module, const AnsiString& name) {
  rtl::ResourceData r = rtl::LoadResource(module, "BITMAP", name);
  surface_ = gdi::ReadBmp(r.Data, r.Size);
  if (dc_) dc_->Bind(surface_);
  Changed();
}

void TBitmap::LoadFromFile(const AnsiString& fileName) {
  // The name alone picks the format, ignoring case: "Logo.PNG" is read as PNG, anything without
  // that ending as BMP. The length test comes first because size() - 4 would wrap around for a
  // shorter name.
  bool png = fileName.size() > 4 && rtl::SameText(fileName.substr(fileName.size() - 4), ".png");
  surface_ = png ? gdi::LoadPngFile(fileName) : gdi::LoadBmpFile(fileName);
  if (dc_) dc_->Bind(surface_);
  Changed();
}

void TBitmap::SaveToFile(const AnsiString& fileName) const {
  // Uses the same rule as LoadFromFile, so a saved file is read back in the format it was written
  // in.
  bool png = fileName.size() > 4 && rtl::SameText(fileName.substr(fileName.size() - 4), ".png");
  if (png)
    gdi::SavePng(surface_, fileName);
  else
    gdi::SaveBmpFile(surface_, fileName);
}

void TBitmap::Assign(const classes::TPersistent* source) {
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    surface_ = b->surface_;
    // dc_ belongs to this bitmap and not to the source, so it is bound to the newly assigned
    // surface_. Pen, brush and font of the canvas are not copied.
    if (dc_) dc_->Bind(surface_);
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

// Registers a reader and a writer for "Data", and passes whether there are pixels to write, so
// that an empty bitmap can be left out.
void TBitmap::DefineProperties(classes::TFiler& filer) {
  // The pixels as the platform streams a bitmap: a 4-byte length, then a BMP file image.
  filer.DefineProperty(
      "Data",
      [this](const classes::TDfmValue& v) {
        // Thrown before surface_ is touched, so a value of the wrong kind leaves the old picture
        // in place.
        if (v.kind != classes::TDfmValue::vaBinary) throw rtl::EConvertError("Invalid property value");
        std::string_view bytes = v.Bytes;
        // Data starting with "BM" is taken as a bare BMP image; otherwise the four length bytes
        // are skipped. The length itself is not compared with the data.
        if (bytes.size() >= 4 && bytes.substr(0, 2) != "BM") bytes.remove_prefix(4);
        surface_ = gdi::ReadBmp(bytes);
        if (dc_) dc_->Bind(surface_);
        Changed();
      },
      [this] {
        std::vector<std::uint8_t> bmp = gdi::EncodeBmp(surface_);
        std::string data(4, '\0');
        uint32_t n = static_cast<uint32_t>(bmp.size());
        // The length is written lowest byte first and does not count itself: 822 bytes of BMP
        // (0x336) give 36 03 00 00.
        for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
        data.append(bmp.begin(), bmp.end());
        return classes::TDfmValue::Binary(std::move(data));
      },
      !surface_.Empty());
}

// ---- canvas ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCanvas)

TCanvas::TCanvas() : font_(new TFont()), pen_(new TPen()), brush_(new TBrush()) {
  InstallColorResolver();
  // A change only marks the attribute as stale; RequireState selects it at the next drawing call
  // that needs it. Several changes in a row thus cost one selection.
  font_->SetOnChange([this](classes::TObject*) {
    fontValid_ = false;
    Changed();
  });
  pen_->SetOnChange([this](classes::TObject*) {
    penValid_ = false;
    Changed();
  });
  brush_->SetOnChange([this](classes::TObject*) {
    brushValid_ = false;
    Changed();
  });
}

TCanvas::~TCanvas() = default;

// The canvas does not own the DC. A different DC has none of the current attributes selected, so
// all three must be selected again.
void TCanvas::SetHandle(gdi::DC* dc) {
  dc_ = dc;
  fontValid_ = penValid_ = brushValid_ = false;
}

void TCanvas::Changed() {
  if (onChange_) onChange_(this);
}

namespace {
// The table is indexed by the pen mode, so its order has to follow TPenMode, and m must lie
// between 0 and 15. R2_COPYPEN, for instance, has to sit at the position of pmCopy.
int Rop2Of(TPenMode m) {
  static const int kModes[] = {gdi::R2_BLACK,       gdi::R2_WHITE,      gdi::R2_NOP,         gdi::R2_NOT,
                               gdi::R2_COPYPEN,     gdi::R2_NOTCOPYPEN, gdi::R2_MERGEPENNOT, gdi::R2_MASKPENNOT,
                               gdi::R2_MERGENOTPEN, gdi::R2_MASKNOTPEN, gdi::R2_MERGEPEN,    gdi::R2_NOTMERGEPEN,
                               gdi::R2_MASKPEN,     gdi::R2_NOTMASKPEN, gdi::R2_XORPEN,      gdi::R2_NOTXORPEN};
  return kModes[m];
}
}  // namespace

// Drawing methods go through here to get the DC. The flags name the attributes the call depends
// on, and only those that are both needed and stale are selected.
gdi::DC& TCanvas::RequireState(bool pen, bool brush, bool font) {
  if (!dc_) CreateHandle();
  // CreateHandle gets a chance to supply a DC; if there is still none, drawing fails with an
  // exception, not silently.
  if (!dc_) throw EInvalidGraphicOperation("Canvas does not allow drawing");
  if (pen && !penValid_) {
    dc_->SelectPen({static_cast<gdi::PenStyle>(pen_->Style()), pen_->Width(), ColorToRGB(pen_->Color())});
    dc_->SetROP2(Rop2Of(pen_->Mode()));
    penValid_ = true;
  }
  if (brush && !brushValid_) {
    gdi::COLORREF color = ColorToRGB(brush_->Color());
    dc_->SelectBrush({static_cast<gdi::BrushStyle>(brush_->Style()), color});
    // The brush also decides what lies behind text and in the gaps of broken lines: a solid brush
    // fills them with its colour, any other style leaves the background visible.
    if (brush_->Style() == bsSolid) {
      dc_->SetBkColor(color);
      dc_->SetBkMode(gdi::OPAQUE);
    } else {
      dc_->SetBkMode(gdi::TRANSPARENT);
    }
    brushValid_ = true;
  }
  if (font && !fontValid_) {
    gdi::LogFont lf = font_->LogicalFont();
    // The font object is kept and rebuilt only if its description differs. A new colour or a new
    // DC therefore just selects the existing font again.
    if (!selectedFont_ || !(lf == selectedLogFont_)) {
      selectedFont_.emplace(lf);
      selectedLogFont_ = lf;
    }
    dc_->SelectFont(*selectedFont_);
    dc_->SetTextColor(ColorToRGB(font_->Color()));
    fontValid_ = true;
  }
  return *dc_;
}

void TCanvas::FillRect(const TRect& r) {
  RequireState(false, true, false).FillRect(r);
}

void TCanvas::FrameRect(const TRect& r) {
  gdi::DC& dc = RequireState(false, true, false);
  // The frame is drawn with the brush, so the pen has no influence on it.
  dc.FrameRect(r, dc.CurrentBrush());
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  RequireState(true, true, false).Rectangle(l, t, r, b);
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  RequireState(true, true, false).RoundRect(l, t, r, b, cw, ch);
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  RequireState(true, true, false).Ellipse(l, t, r, b);
}
void TCanvas::MoveTo(int x, int y) {
  RequireState(false, false, false).MoveTo(x, y);
}
void TCanvas::LineTo(int x, int y) {
  // The brush is needed for a line too, because it sets the background colour and mode used
  // between the dashes of a styled pen.
  RequireState(true, true, false).LineTo(x, y);
}

TPoint TCanvas::PenPos() const {
  // Being const, this cannot create a handle as RequireState does, so it throws if no DC has been
  // set yet.
  if (!dc_) throw EInvalidGraphicOperation("Canvas does not allow drawing");
  return dc_->CurrentPosition();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  RequireState(false, true, false).DrawFocusRect(r);
}
void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  RequireState(false, true, true).TextOut(x, y, text);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  // Text is always clipped to r. Only a solid brush also fills r first; with other styles, what
  // was there before stays visible around the letters.
  unsigned options = gdi::ETO_CLIPPED | (brush_->Style() == bsSolid ? gdi::ETO_OPAQUE : 0u);
  RequireState(false, true, true).ExtTextOut(x, y, options, &r, text);
}

void TCanvas::TextOut(int x, int y, std::u16string_view text) {
  RequireState(false, true, true).TextOut(x, y, text);
}

void TCanvas::TextRect(const TRect& r, int x, int y, std::u16string_view text) {
  unsigned options = gdi::ETO_CLIPPED | (brush_->Style() == bsSolid ? gdi::ETO_OPAQUE : 0u);
  RequireState(false, true, true).ExtTextOut(x, y, options, &r, text);
}

gdi::Size TCanvas::TextExtent(const AnsiString& text) {
  // Measuring needs a DC with the font selected, so it throws on a canvas that cannot get one,
  // just as drawing does.
  return RequireState(false, false, true).GetTextExtentPoint(text);
}
gdi::Size TCanvas::TextExtent(std::u16string_view text) {
  return RequireState(false, false, true).GetTextExtentPoint(text);
}
int TCanvas::TextWidth(const AnsiString& text) {
  return TextExtent(text).cx;
}
int TCanvas::TextHeight(const AnsiString& text) {
  return TextExtent(text).cy;
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  // Copies the bitmap at its own size. No attribute is involved, so stale ones stay stale until a
  // later call needs them.
  RequireState(false, false, false).BitBlt(x, y, bitmap.Width(), bitmap.Height(), bitmap.Surface(), 0, 0);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
  RequireState(false, false, false)
      .StretchBlt(r.left, r.top, r.Width(), r.Height(), bitmap.Surface(), 0, 0, bitmap.Width(), bitmap.Height());
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source, TColor replaced) {
  // The colour to replace is resolved first, so a system colour stands for the RGB value it has at
  // present.
  RequireState(false, true, false).BrushCopy(dest, bitmap.Surface(), source, ColorToRGB(replaced));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  gdi::DC& dc = RequireState(false, true, false);
  gdi::DC& src = source.RequireState(false, false, false);
  // Target() is the whole surface, while sourceRect is relative to the source's viewport origin,
  // so the origin is added. With an origin of 10,20, a rectangle at 5,5 is read from 15,25.
  gdi::Point o = src.ViewportOrg();
  dc.StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), src.Target(), sourceRect.left + o.x,
                sourceRect.top + o.y, sourceRect.Width(), sourceRect.Height());
}

TColor TCanvas::Pixels(int x, int y) {
  // The result is a plain RGB value. After a pixel is set to clBtnFace, reading it does not give
  // clBtnFace back but the colour it resolved to.
  return static_cast<TColor>(RequireState(false, false, false).GetPixel(x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  RequireState(false, false, false).SetPixel(x, y, ColorToRGB(color));
}

}  // namespace vcl
