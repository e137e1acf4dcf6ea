// Geometry and colour types of the drawing layer, and the platform's rectangle helpers.
//
// Colours are COLORREFs laid out 0x00BBGGRR, the class library's TColor layout. A colour whose
// top byte is not 0 is not an RGB value (the class library uses 0x80000000 | index for system
// colours); the drawing layer hands such a value to the colour resolver (SetColorResolver),
// and without one uses its low 24 bits.
//
// Pixels of a Surface are 32-bit values 0x00RRGGBB (in memory on this little-endian machine:
// blue, green, red, 0 — the byte order of a 32-bit device-independent bitmap). The top byte is
// 0 and is ignored when reading.
#pragma once

#include <cstdint>
#include <functional>

namespace gdi {

using COLORREF = std::uint32_t;
using Pixel = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) {
  return int(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
  return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
  return int((c >> 16) & 0xFF);
}
// What GetPixel answers for a point outside the surface or the clip.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// COLORREF (0x00BBGGRR) ↔ pixel (0x00RRGGBB): the same three bytes in the other order.
constexpr Pixel ColorToPixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF PixelToColor(Pixel p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

// The resolver turns a colour with a non-zero top byte (a system colour) into RGB. It is
// process-wide; the class library installs its system-colour table here. Passing an empty
// function removes it. Must be safe to call from any thread that draws.
using ColorResolver = std::function<COLORREF(COLORREF)>;
void SetColorResolver(ColorResolver resolver);
// The RGB value of a colour: itself when its top byte is 0, else the resolver's answer (or the
// low 24 bits when no resolver is installed).
COLORREF ResolveColor(COLORREF color);

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle that holds the pixels left ≤ x < right and top ≤ y < bottom: the right column
// and the bottom row are outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline void SetRect(Rect& r, int left, int top, int right, int bottom) {
  r = {left, top, right, bottom};
}
// Empty when it holds no pixel: right ≤ left or bottom ≤ top.
inline bool IsRectEmpty(const Rect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
inline bool EqualRect(const Rect& a, const Rect& b) {
  return a == b;
}
// Moves the left and right edges dx outwards and the top and bottom edges dy outwards
// (negative values shrink the rectangle).
inline bool InflateRect(Rect& r, int dx, int dy) {
  r.left -= dx;
  r.top -= dy;
  r.right += dx;
  r.bottom += dy;
  return true;
}
inline bool OffsetRect(Rect& r, int dx, int dy) {
  r.left += dx;
  r.top += dy;
  r.right += dx;
  r.bottom += dy;
  return true;
}
// The common part of a and b in `out`; false (and `out` all zero) when they do not overlap.
bool IntersectRect(Rect& out, const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty rectangle does not count.
bool UnionRect(Rect& out, const Rect& a, const Rect& b);
// Whether the point lies inside: the right column and bottom row do not count.
inline bool PtInRect(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace gdi
