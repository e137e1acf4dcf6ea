// Device contexts: the drawing state (pen, brush, font, colours, modes, origin, clip) bound to
// a Surface, and every drawing operation, with the platform's pixel rules:
//
//  - Rectangles name the pixels left ≤ x < right, top ≤ y < bottom. FillRect fills exactly
//    those; Rectangle, RoundRect and Ellipse outline them with the pen (a one-pixel pen lies on
//    the columns left and right − 1 and the rows top and bottom − 1) and fill the inside with
//    the brush. With a psClear pen the filled figure is one pixel smaller on the right and at
//    the bottom, as the platform draws it.
//  - LineTo draws from the current position up to, but not including, the end point. One-pixel
//    lines follow Bresenham's rule: one pixel per step along the longer axis, the shorter
//    coordinate rounded to the nearest integer, halves toward the start point. Wider pens draw
//    round-capped strokes centred on the line (end point included) and are always solid.
//  - Styled one-pixel pens: psDot is 3 pixels on, 3 off; psDash 18/6; psDashDot 9/6/3/6;
//    psDashDotDot 9/3/3/3/3/3. The pattern runs on across connected LineTo calls and restarts
//    at MoveTo; in OPAQUE background mode the gaps are painted with the background colour.
//  - RoundRect with corner ellipses at least as large as the box (and Ellipse) draws the
//    ellipse inscribed in the box: the pixels whose centres lie inside it, mirror-symmetric
//    about both axes, touching all four sides; the outline is the rim of that set.
//  - The pen mode (SetROP2) applies to lines and to the outline and fill of figures; FillRect,
//    FrameRect and text always copy. DrawFocusRect inverts every other pixel of the frame
//    (a checkerboard in surface coordinates), so a second call restores the pixels.
//  - Text is placed by its top-left corner (the default text alignment); in OPAQUE mode the
//    text box (width = sum of advances, height = line height) is first filled with the
//    background colour.
//
// Coordinates are logical: device = logical + viewport origin. The clip rectangle is kept in
// device coordinates and is always inside the surface.
//
// A DC does not own its surface: the surface must outlive it (or be rebound with Bind).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "gdi/Types.h"

namespace gdi {

// Pen styles, in the class library's TPenStyle order (ordinal = the platform's PS_ value).
enum PenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Brush styles, in the class library's TBrushStyle order. Hatched brushes draw their 8 × 8
// pattern in the brush colour over the background colour (OPAQUE) or over what is there.
enum BrushStyle : std::uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

struct Pen {
  PenStyle style = psSolid;
  int width = 1;  // 0 counts as 1
  COLORREF color = RGB(0, 0, 0);
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
  BrushStyle style = bsSolid;
  COLORREF color = RGB(255, 255, 255);
  friend bool operator==(const Brush&, const Brush&) = default;
};

// Pen modes (binary raster operations of pen P over destination D).
enum : int {
  R2_BLACK = 1,
  R2_NOTMERGEPEN,
  R2_MASKNOTPEN,
  R2_NOTCOPYPEN,
  R2_MASKPENNOT,
  R2_NOT,
  R2_XORPEN,
  R2_NOTMASKPEN,
  R2_MASKPEN,
  R2_NOTXORPEN,
  R2_NOP,
  R2_MERGENOTPEN,
  R2_COPYPEN,
  R2_MERGEPENNOT,
  R2_MERGEPEN,
  R2_WHITE
};

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Text alignment (SetTextAlign).
enum : unsigned {
  TA_NOUPDATECP = 0,
  TA_UPDATECP = 1,
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24
};

// ExtTextOut options.
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// DrawText formats.
enum : unsigned {
  DT_TOP = 0x0,
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
  DT_HIDEPREFIX = 0x100000,
  DT_PREFIXONLY = 0x200000
};

// Ternary raster operations for BitBlt, StretchBlt and PatBlt (pattern = the brush colour).
enum : std::uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
  SRCERASE = 0x00440328,
  NOTSRCCOPY = 0x00330008,
  NOTSRCERASE = 0x001100A6,
  MERGECOPY = 0x00C000CA,
  MERGEPAINT = 0x00BB0226,
  PATCOPY = 0x00F00021,
  PATPAINT = 0x00FB0A09,
  PATINVERT = 0x005A0049,
  DSTINVERT = 0x00550009,
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062
};

class DC {
 public:
  // A context drawing on `target`, clipped to the whole surface, origin (0, 0), with the
  // platform's defaults: black one-pixel solid pen, white solid brush, the default Font,
  // black text on a white OPAQUE background, pen mode R2_COPYPEN, current position (0, 0).
  explicit DC(Surface& target);
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  Surface& Target() const { return *surface_; }
  // Rebinds the context to another surface (or the same one after a resize); the clip is
  // reset to the whole surface, everything else kept.
  void Bind(Surface& target);

  // ---- coordinates and clipping ------------------------------------------------------
  Point ViewportOrg() const { return state_.origin; }
  // Sets the origin (device position of logical (0, 0)); returns the previous one.
  Point SetViewportOrg(Point origin);
  Point OffsetViewportOrg(int dx, int dy);
  // Replaces the clip by a device rectangle (cut to the surface).
  void SetClipRect(const Rect& deviceRect);
  // The clip back to the whole surface.
  void ResetClip();
  // Cuts the clip to a logical rectangle; true when anything remains visible.
  bool IntersectClipRect(const Rect& logicalRect);
  // The clip in logical coordinates.
  Rect ClipBox() const;
  // The clip in device coordinates.
  Rect DeviceClip() const { return state_.clip; }
  bool PtVisible(int x, int y) const;

  // Saves the whole drawing state; returns the new depth (≥ 1).
  int SaveDC();
  // Restores a saved state: a positive level is a depth SaveDC returned, a negative one
  // counts back from the newest (−1 = the last saved). False when there is no such state.
  bool RestoreDC(int level = -1);

  // ---- drawing objects and attributes (each setter returns the previous value) --------
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  const Pen& CurrentPen() const { return state_.pen; }
  const Brush& CurrentBrush() const { return state_.brush; }
  const Font& CurrentFont() const { return state_.font; }
  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return state_.bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return state_.bkMode; }
  int SetROP2(int mode);
  int GetROP2() const { return state_.rop2; }
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const { return state_.textAlign; }

  // ---- pixels, lines and figures -------------------------------------------------------
  // The colour at a logical point; CLR_INVALID outside the clip.
  COLORREF GetPixel(int x, int y) const;
  // Sets one pixel (pen mode not applied); returns the colour set or CLR_INVALID.
  COLORREF SetPixel(int x, int y, COLORREF color);
  // Moves the current position; returns the previous one.
  Point MoveTo(int x, int y);
  Point CurrentPosition() const { return state_.position; }
  // Draws from the current position to (x, y), end point excluded, and moves there.
  void LineTo(int x, int y);
  // Connected lines through the points (the last point excluded); the current position is
  // neither used nor changed.
  void Polyline(const std::vector<Point>& points);
  // Fills the polygon with the brush (alternate rule: a pixel is inside when its centre is)
  // and outlines it with the pen, closing it.
  void Polygon(const std::vector<Point>& points);
  void Rectangle(int left, int top, int right, int bottom);
  // Rounded rectangle: the corners are quarters of an ellipse cornerWidth × cornerHeight.
  void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
  void Ellipse(int left, int top, int right, int bottom);

  // Fills the rectangle with a brush (the selected one when none is given); pen mode and
  // pen not used.
  void FillRect(const Rect& r, const Brush& brush);
  void FillRect(const Rect& r) { FillRect(r, state_.brush); }
  // A one-pixel frame along the inside of the rectangle, in the brush colour.
  void FrameRect(const Rect& r, const Brush& brush);
  // Inverts every pixel of the rectangle.
  void InvertRect(const Rect& r);
  void DrawFocusRect(const Rect& r);

  // ---- bitmaps -------------------------------------------------------------------------
  // Copies a width × height block of `source` at (sx, sy) (source pixels) to (x, y) with a
  // ternary raster operation. Pixels outside the source are left alone.
  void BitBlt(int x, int y, int width, int height, const Surface& source, int sx, int sy, std::uint32_t rop = SRCCOPY);
  // As BitBlt from another context's surface, with (sx, sy) in that context's logical
  // coordinates.
  void BitBlt(int x, int y, int width, int height, const DC& source, int sx, int sy, std::uint32_t rop = SRCCOPY);
  // Scales the source block to the destination block by nearest neighbour; a negative
  // width or height mirrors.
  void StretchBlt(int x, int y, int width, int height, const Surface& source, int sx, int sy, int sourceWidth,
                  int sourceHeight, std::uint32_t rop = SRCCOPY);
  // A raster operation with the brush colour as pattern and no source.
  void PatBlt(int x, int y, int width, int height, std::uint32_t rop);
  // Copies `source` block `sourceRect` to `destRect` (scaled when the sizes differ),
  // replacing every pixel of colour `replaced` by the brush colour.
  void BrushCopy(const Rect& destRect, const Surface& source, const Rect& sourceRect, COLORREF replaced);

  // ---- text ----------------------------------------------------------------------------
  // Draws a Windows-1252 text at (x, y) as the text alignment says (default: top-left).
  void TextOut(int x, int y, std::string_view ansi);
  // TextOut with an optional rectangle: ETO_OPAQUE fills it with the background colour,
  // ETO_CLIPPED clips the text to it.
  void ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view ansi);
  Size GetTextExtentPoint(std::string_view ansi) const;
  TextMetrics GetTextMetrics() const { return state_.font.Metrics(); }
  // Draws text formatted in a rectangle (see the DT_ flags). A single & marks the next
  // character as the accelerator: it is underlined and the & not drawn; && draws one &;
  // DT_NOPREFIX draws every & as it is, DT_HIDEPREFIX removes the marks without underlining.
  // With DT_CALCRECT nothing is drawn and `rect` gets the right and bottom the text needs.
  // Returns the text height (with DT_VCENTER or DT_BOTTOM: the offset from rect.top to the
  // bottom of the text).
  int DrawText(std::string_view ansi, Rect& rect, unsigned format);
  // The same for UTF-16 text (the text as a form file gave it, with characters Windows-1252
  // lacks); the text log records its Windows-1252 image.
  void TextOut(int x, int y, std::u16string_view text);
  void ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text);
  Size GetTextExtentPoint(std::u16string_view text) const;
  int DrawText(std::u16string_view text, Rect& rect, unsigned format);

  // Texts drawn through this context are recorded in `log` too (besides the surface's own
  // log); nullptr stops it. The log must outlive the recording.
  void SetTextLog(TextLog* log) { log_ = log; }

 private:
  struct State {
    Point origin;
    Rect clip;
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    unsigned textAlign = TA_TOP | TA_LEFT;
    Point position;
    int styleStep = 0;
  };

  // Helpers of the rasterizer (DC.cpp) and the text code (Text.cpp).
  void Plot(int dx, int dy, Pixel color);                          // device point, clipped, pen mode
  void FillSpan(int dy, int dx0, int dx1, Pixel color, int rop2);  // device, inclusive
  void FillSpanBrush(int dy, int dx0, int dx1, const Brush& brush, int rop2);
  void DrawThinLine(Point a, Point b, bool continueStyle);
  void DrawWideLine(Point a, Point b, int width);
  void DrawShape(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
  // Draws one line of text with its box's top-left corner at logical (left, top); records it
  // with `reference` as the caller's point. `clipRect` (logical) further limits the pixels;
  // `accelerators` are indices of characters to underline.
  template <class CharT>
  void DrawTextLine(Point reference, int left, int top, std::basic_string_view<CharT> text, const Rect* clipRect,
                    bool opaqueBox, const std::vector<int>* accelerators);
  template <class CharT>
  void ExtTextOutImpl(int x, int y, unsigned options, const Rect* rect, std::basic_string_view<CharT> text);
  template <class CharT>
  int DrawTextImpl(std::basic_string_view<CharT> text, Rect& rect, unsigned format);

  Surface* surface_;
  State state_;
  std::vector<State> saved_;
  TextLog* log_ = nullptr;
};

// The platform's handle to a device context is a plain pointer here: the class library's
// canvas holds one (nullptr when unbound), and draw-item requests carry one.
using HDC = DC*;

// The platform's functions of the same names, for code written against them.
inline int DrawText(DC& dc, std::string_view ansi, Rect& rect, unsigned format) {
  return dc.DrawText(ansi, rect, format);
}
inline void DrawFocusRect(DC& dc, const Rect& r) {
  dc.DrawFocusRect(r);
}
inline void FillRect(DC& dc, const Rect& r, const Brush& brush) {
  dc.FillRect(r, brush);
}
inline void FrameRect(DC& dc, const Rect& r, const Brush& brush) {
  dc.FrameRect(r, brush);
}

}  // namespace gdi
