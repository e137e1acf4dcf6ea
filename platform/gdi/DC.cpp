// The device context's state and its rasterizer: pixels, lines (thin Bresenham lines with
// styles, wide round-capped strokes), filled figures (rectangles, rounded rectangles,
// ellipses, polygons), rectangle fills and frames, the focus rectangle and the blits. The
// pixel rules are listed at the top of DC.h.
#include "gdi/DC.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

namespace gdi {

// ---- rectangles and colours --------------------------------------------------------------

bool IntersectRect(Rect& out, const Rect& a, const Rect& b) {
  // The result is built in a local before out is written, so out may be the same object as a or b,
  // as in IntersectRect(d, d, clip). Rectangles that do not overlap leave out as all zeros rather
  // than with crossed edges.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) {
    out = {};
    return false;
  }
  out = r;
  return true;
}

bool UnionRect(Rect& out, const Rect& a, const Rect& b) {
  // An empty rectangle adds nothing to the union. Taking the minimum and maximum with its
  // coordinates would stretch the result towards a place that covers no pixels.
  if (IsRectEmpty(a))
    out = IsRectEmpty(b) ? Rect{} : b;
  else if (IsRectEmpty(b))
    out = a;
  else
    out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  return !IsRectEmpty(out);
}

namespace {
// Guards the pointer below, not the call through it: ResolveColor copies the pointer under the
// lock and runs the resolver after releasing it.
std::mutex resolverMutex;
std::shared_ptr<const ColorResolver> resolver;
}  // namespace

void SetColorResolver(ColorResolver r) {
  std::lock_guard lock(resolverMutex);
  // An empty function clears the resolver. A call already running in ResolveColor keeps its own
  // reference, so the old resolver is destroyed only after that call is done with it.
  resolver = r ? std::make_shared<const ColorResolver>(std::move(r)) : nullptr;
}

COLORREF ResolveColor(COLORREF color) {
  // A zero top byte marks a plain RGB value, which returns without taking the lock. Only values
  // with something in the top byte go to the resolver.
  if ((color >> 24) == 0) return color;
  std::shared_ptr<const ColorResolver> r;
  {
    // Copying the shared pointer keeps the resolver alive while it runs, and calling it outside
    // the lock lets it use ResolveColor itself without deadlock.
    std::lock_guard lock(resolverMutex);
    r = resolver;
  }
  // With no resolver set, the top byte is simply dropped. The mask also applies to the resolver's
  // answer, so the result is plain RGB in either case.
  return (r ? (*r)(color) : color) & 0x00FFFFFF;
}

namespace {

// A binary raster operation: code − 1 is the truth table of (pen, destination).
inline Pixel ApplyRop2(int rop2, Pixel pen, Pixel dst) {
  if (rop2 == R2_COPYPEN) return pen;
  // Example: R2_XORPEN is 7, so t is 6 (binary 0110). That selects pen & ~dst and ~pen & dst,
  // whose union is the exclusive or.
  unsigned t = unsigned(rop2 - 1) & 15;
  Pixel r = 0;
  if (t & 8) r |= pen & dst;
  if (t & 4) r |= pen & ~dst;
  if (t & 2) r |= ~pen & dst;
  if (t & 1) r |= ~pen & ~dst;
  // The complements above set bits in the top byte as well; the mask keeps stored pixels at
  // 0x00RRGGBB size, with that byte zero.
  return r & 0x00FFFFFF;
}

// A ternary raster operation: bit (P·4 + S·2 + D) of the code's index byte.
inline Pixel ApplyRop3(unsigned code, Pixel p, Pixel s, Pixel d) {
  if (code == 0xCC) return s & 0x00FFFFFF;
  Pixel r = 0;
  // Each set bit of the code contributes one combination of the three inputs. For SRCINVERT the
  // code is 0x66, bits 1, 2, 5 and 6: exactly the cases where source and destination differ,
  // whatever the pattern is.
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (((code >> bit) & 1) == 0) continue;
    r |= ((bit & 4) ? p : ~p) & ((bit & 2) ? s : ~s) & ((bit & 1) ? d : ~d);
  }
  return r & 0x00FFFFFF;
}

// Dash patterns of one-pixel styled pens, as run lengths on, off, on, off…
struct DashPattern {
  int count;
  int runs[6];
  int period;
};
// Returns nullptr for psSolid, psClear and psInsideFrame; callers take that as an unbroken line.
const DashPattern* PatternOf(PenStyle style) {
  static const DashPattern dash{2, {18, 6}, 24};
  static const DashPattern dot{2, {3, 3}, 6};
  static const DashPattern dashDot{4, {9, 6, 3, 6}, 24};
  static const DashPattern dashDotDot{6, {9, 3, 3, 3, 3, 3}, 24};
  switch (style) {
    case psDash:
      return &dash;
    case psDot:
      return &dot;
    case psDashDot:
      return &dashDot;
    case psDashDotDot:
      return &dashDotDot;
    default:
      return nullptr;
  }
}
bool PatternOn(const DashPattern& p, std::int64_t step) {
  // The second addition and remainder bring negative steps into 0..period − 1 too, as C++
  // remainders take the sign of the dividend.
  int k = int(((step % p.period) + p.period) % p.period);
  for (int i = 0; i < p.count; ++i) {
    // Runs at even indices are drawn, odd ones are gaps. Example with psDashDot (9, 6, 3, 6): step
    // 16 loses 9 and then 6, leaving 1, which is below 3 in run 2, so the pixel is on.
    if (k < p.runs[i]) return (i & 1) == 0;
    k -= p.runs[i];
  }
  return false;
}

bool HatchOn(BrushStyle style, int x, int y) {
  // Coordinates are device ones, so hatching is anchored to the surface and adjoining figures
  // share one continuous pattern. Masking with 7 also wraps negative values correctly.
  int hx = x & 7, hy = y & 7;
  switch (style) {
    case bsHorizontal:
      return hy == 0;
    case bsVertical:
      return hx == 0;
    case bsFDiagonal:
      return ((hx - hy) & 7) == 0;
    case bsBDiagonal:
      return ((hx + hy) & 7) == 7;
    case bsCross:
      return hx == 0 || hy == 0;
    case bsDiagCross:
      return ((hx - hy) & 7) == 0 || ((hx + hy) & 7) == 7;
    default:
      return true;
  }
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates toward zero, so an inexact quotient with operands of opposite sign must
  // go one lower: −7 / 2 gives −3, corrected to −4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

// A rounded rectangle over the pixels [l, r) × [t, b) whose corners are quarters of an
// ellipse ew × eh (0 for square corners). Pixel centres are tested in doubled coordinates, so
// the figure is exactly symmetric and an ellipse as large as the box is the inscribed one.
struct RoundShape {
  int l = 0, t = 0, r = 0, b = 0;
  std::int64_t ew = 0, eh = 0;

  RoundShape(int left, int top, int right, int bottom, std::int64_t cornerW, std::int64_t cornerH)
      : l(left), t(top), r(right), b(bottom) {
    // An empty box or a corner size of zero or less leaves ew and eh at 0, which Span reads as
    // square corners. Otherwise each size is limited to the box, so opposite corners can meet but
    // not overlap.
    if (r <= l || b <= t || cornerW <= 0 || cornerH <= 0) return;
    ew = std::min<std::int64_t>(cornerW, r - l);
    eh = std::min<std::int64_t>(cornerH, b - t);
  }
  bool Empty() const { return r <= l || b <= t; }

  // The pixels of row y inside the figure, x0..x1 inclusive; false when there are none.
  bool Span(int y, int& x0, int& x1) const {
    if (Empty() || y < t || y >= b) return false;
    x0 = l;
    x1 = r - 1;
    if (ew == 0 || eh == 0) return true;
    // Doubling turns the pixel centre y + 0.5 into the integer 2y + 1. On the same scale the half
    // axes of the corner ellipse are simply ew and eh.
    std::int64_t y2 = 2 * std::int64_t(y) + 1;
    std::int64_t top = 2 * std::int64_t(t) + eh, bottom = 2 * std::int64_t(b) - eh;
    // Vertical distance from the row's centre to the nearer line of corner centres. It is 0 in the
    // straight band between the corners, where the row spans the full width.
    std::int64_t dy = y2 < top ? top - y2 : (y2 > bottom ? y2 - bottom : 0);
    if (dy == 0) return true;
    // Largest d with d²·eh² + dy²·ew² ≤ ew²·eh².
    using Wide = __int128;
    // The products are of fourth degree and outgrow 64 bits: with both axes at 100000 they reach
    // 10^20.
    Wide rhs = Wide(ew) * ew * (Wide(eh) * eh - Wide(dy) * dy);
    if (rhs < 0) return false;
    // The floating-point root is only an estimate; the two loops then move d to the exact integer
    // limit, so rounding cannot make the figure lopsided.
    std::int64_t d = std::int64_t(std::sqrt(double(rhs)) / double(eh));
    while (d > 0 && Wide(d) * d * eh * eh > rhs) --d;
    while (Wide(d + 1) * (d + 1) * eh * eh <= rhs) ++d;
    std::int64_t leftCentre = 2 * std::int64_t(l) + ew, rightCentre = 2 * std::int64_t(r) - ew;
    // A pixel belongs when its doubled centre 2x + 1 lies within d of the corner centre. Example,
    // a 4 × 4 ellipse at (0, 0), row 0: dy is 3, d is 2 and both centres are at 4, giving a = 1
    // and z = 2.
    std::int64_t a = CeilDiv(leftCentre - d - 1, 2), z = FloorDiv(rightCentre + d - 1, 2);
    a = std::max<std::int64_t>(a, l);
    z = std::min<std::int64_t>(z, r - 1);
    if (a > z) return false;
    x0 = int(a);
    x1 = int(z);
    return true;
  }

  // The pixels of row y that lie inside with all four neighbours inside too.
  bool InteriorSpan(int y, int& x0, int& x1) const {
    // The row's span is shortened by one pixel at each end and cut to the spans of the rows above
    // and below. The first and last rows therefore have no interior, and what remains outside it
    // is a closed rim one pixel thick.
    int a, z, pa, pz, na, nz;
    if (!Span(y, a, z) || !Span(y - 1, pa, pz) || !Span(y + 1, na, nz)) return false;
    x0 = std::max({a + 1, pa, na});
    x1 = std::min({z - 1, pz, nz});
    return x0 <= x1;
  }
};

Rect Normalized(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return {left, top, right, bottom};
}

}  // namespace

// ---- state ---------------------------------------------------------------------------------

DC::DC(Surface& target) : surface_(&target) {
  state_.clip = target.Bounds();
}

void DC::Bind(Surface& target) {
  surface_ = &target;
  // Only the current clip is reset. States already on the save stack keep the clips they were
  // saved with, and RestoreDC cuts those to whatever surface is bound then.
  state_.clip = target.Bounds();
}

Point DC::SetViewportOrg(Point origin) {
  Point old = state_.origin;
  // The clip is held in device coordinates, so moving the origin leaves the visible area in place
  // and changes only its logical position, as ClipBox reports it.
  state_.origin = origin;
  return old;
}

Point DC::OffsetViewportOrg(int dx, int dy) {
  Point old = state_.origin;
  state_.origin.x += dx;
  state_.origin.y += dy;
  return old;
}

void DC::SetClipRect(const Rect& deviceRect) {
  IntersectRect(state_.clip, deviceRect, surface_->Bounds());
}

void DC::ResetClip() {
  state_.clip = surface_->Bounds();
}

bool DC::IntersectClipRect(const Rect& logicalRect) {
  // Edges given in reverse order are swapped first; without that the rectangle would count as
  // empty and the clip would close completely.
  Rect device = Normalized(logicalRect.left, logicalRect.top, logicalRect.right, logicalRect.bottom);
  OffsetRect(device, state_.origin.x, state_.origin.y);
  return IntersectRect(state_.clip, state_.clip, device);
}

Rect DC::ClipBox() const {
  Rect r = state_.clip;
  OffsetRect(r, -state_.origin.x, -state_.origin.y);
  return r;
}

bool DC::PtVisible(int x, int y) const {
  Rect clip;
  // The surface may have become smaller since the clip was set. Cutting again here is what keeps
  // GetPixel and SetPixel, which rely on this test, inside the pixel rows.
  IntersectRect(clip, state_.clip, surface_->Bounds());
  return PtInRect(clip, {x + state_.origin.x, y + state_.origin.y});
}

int DC::SaveDC() {
  saved_.push_back(state_);
  return int(saved_.size());
}

bool DC::RestoreDC(int level) {
  int depth = int(saved_.size());
  // Turns both kinds of level into a depth counted from 1. With three saved states, −1 gives 3 and
  // −3 gives 1; level 0 and anything outside 1..depth are refused with the state unchanged.
  int target = level > 0 ? level : depth + level + 1;
  if (level == 0 || target < 1 || target > depth) return false;
  state_ = saved_[std::size_t(target - 1)];
  // Drops the restored state along with the newer ones, so each saved level can be restored once.
  saved_.resize(std::size_t(target - 1));
  Rect clip;
  // The saved clip may belong to a larger surface, bound or sized differently at the time, and
  // must be cut to the present one.
  IntersectRect(clip, state_.clip, surface_->Bounds());
  state_.clip = clip;
  return true;
}

Pen DC::SelectPen(const Pen& pen) {
  return std::exchange(state_.pen, pen);
}
Brush DC::SelectBrush(const Brush& brush) {
  return std::exchange(state_.brush, brush);
}
Font DC::SelectFont(const Font& font) {
  return std::exchange(state_.font, font);
}
COLORREF DC::SetTextColor(COLORREF c) {
  return std::exchange(state_.textColor, c);
}
COLORREF DC::SetBkColor(COLORREF c) {
  return std::exchange(state_.bkColor, c);
}
int DC::SetBkMode(int mode) {
  // An unknown mode changes nothing and returns 0, which is neither of the two valid modes and so
  // cannot be mistaken for a previous value.
  return mode == OPAQUE || mode == TRANSPARENT ? std::exchange(state_.bkMode, mode) : 0;
}
int DC::SetROP2(int mode) {
  return mode >= R2_BLACK && mode <= R2_WHITE ? std::exchange(state_.rop2, mode) : 0;
}
unsigned DC::SetTextAlign(unsigned align) {
  return std::exchange(state_.textAlign, align);
}

// ---- pixels --------------------------------------------------------------------------------

namespace {
// The clip cut to the surface (a surface may have been resized under the context).
Rect EffectiveClip(const Rect& clip, const Surface& s) {
  Rect r;
  IntersectRect(r, clip, s.Bounds());
  return r;
}
}  // namespace

void DC::Plot(int dx, int dy, Pixel color) {
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!PtInRect(clip, {dx, dy})) return;
  Pixel& p = surface_->Row(dy)[dx];
  p = ApplyRop2(state_.rop2, color, p);
}

void DC::FillSpan(int dy, int dx0, int dx1, Pixel color, int rop2) {
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (dy < clip.top || dy >= clip.bottom) return;
  dx0 = std::max(dx0, clip.left);
  // dx1 is inclusive while clip.right is exclusive, hence the − 1 here and the + 1 in the fill
  // below.
  dx1 = std::min(dx1, clip.right - 1);
  if (dx0 > dx1) return;
  Pixel* row = surface_->Row(dy);
  if (rop2 == R2_COPYPEN) {
    std::fill(row + dx0, row + dx1 + 1, color);
    return;
  }
  for (int x = dx0; x <= dx1; ++x) row[x] = ApplyRop2(rop2, color, row[x]);
}

void DC::FillSpanBrush(int dy, int dx0, int dx1, const Brush& brush, int rop2) {
  if (brush.style == bsClear) return;
  Pixel color = ColorToPixel(ResolveColor(brush.color));
  if (brush.style == bsSolid) {
    FillSpan(dy, dx0, dx1, color, rop2);
    return;
  }
  // FillSpan clips for itself, but the hatched path writes to the row directly and must cut the
  // span first. A span wholly outside leaves dx0 above dx1, and the loop does not run.
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (dy < clip.top || dy >= clip.bottom) return;
  dx0 = std::max(dx0, clip.left);
  dx1 = std::min(dx1, clip.right - 1);
  Pixel bk = ColorToPixel(ResolveColor(state_.bkColor));
  bool opaque = state_.bkMode == OPAQUE;
  Pixel* row = surface_->Row(dy);
  for (int x = dx0; x <= dx1; ++x) {
    if (HatchOn(brush.style, x, dy))
      row[x] = ApplyRop2(rop2, color, row[x]);
    else if (opaque)
      row[x] = ApplyRop2(rop2, bk, row[x]);
  }
}

COLORREF DC::GetPixel(int x, int y) const {
  if (!PtVisible(x, y)) return CLR_INVALID;
  return surface_->ColorAt(x + state_.origin.x, y + state_.origin.y);
}

COLORREF DC::SetPixel(int x, int y, COLORREF color) {
  if (!PtVisible(x, y)) return CLR_INVALID;
  COLORREF c = ResolveColor(color);
  surface_->SetPixelAt(x + state_.origin.x, y + state_.origin.y, ColorToPixel(c));
  // Returns the colour after resolving, which can differ from the argument when that carried a top
  // byte.
  return c;
}

// ---- lines ---------------------------------------------------------------------------------

Point DC::MoveTo(int x, int y) {
  Point old = state_.position;
  state_.position = {x, y};
  state_.styleStep = 0;
  return old;
}

void DC::LineTo(int x, int y) {
  Point a{state_.position.x + state_.origin.x, state_.position.y + state_.origin.y};
  Point b{x + state_.origin.x, y + state_.origin.y};
  // The position moves before the pen is looked at, so a psClear pen draws nothing but still
  // advances.
  state_.position = {x, y};
  const Pen& pen = state_.pen;
  if (pen.style == psClear) return;
  if (pen.width > 1)
    DrawWideLine(a, b, pen.width);
  else
    DrawThinLine(a, b, true);
}

void DC::Polyline(const std::vector<Point>& points) {
  if (points.size() < 2) return;
  // Only the position and the dash phase are put back, as MoveTo and LineTo change nothing else in
  // the state. MoveTo restarts the dashes at the first point, and they then run on through the
  // corners.
  State keep = state_;
  MoveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
  state_.position = keep.position;
  state_.styleStep = keep.styleStep;
}

void DC::DrawThinLine(Point a, Point b, bool continueStyle) {
  std::int64_t dx = std::int64_t(b.x) - a.x, dy = std::int64_t(b.y) - a.y;
  std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  std::int64_t n = std::max(adx, ady);
  if (n == 0) return;
  const DashPattern* pattern = PatternOf(state_.pen.style);
  std::int64_t step0 = continueStyle ? state_.styleStep : 0;
  // 24 is a multiple of every pattern period (24 and 6), so the remainder keeps the phase: step 20
  // plus a line of 10 gives 6. It is stored before the clipping exits so that an invisible segment
  // still advances the dashes.
  if (continueStyle) state_.styleStep = int((step0 + n) % 24);

  Pixel pen = ColorToPixel(ResolveColor(state_.pen.color));
  Pixel bk = ColorToPixel(ResolveColor(state_.bkColor));
  bool opaque = state_.bkMode == OPAQUE;
  bool xMajor = adx >= ady;
  std::int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  int sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  std::int64_t majorStart = xMajor ? a.x : a.y, minorStart = xMajor ? a.y : a.x;

  // Only the steps whose major coordinate lies in the clip.
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (IsRectEmpty(clip)) return;
  std::int64_t lo = xMajor ? clip.left : clip.top, hi = xMajor ? clip.right : clip.bottom;
  std::int64_t first, last;  // [first, last)
  // Converts the clip's range on the longer axis into step numbers. Example running left from 10
  // with the clip at 0..8: the steps are 3 to 10, covering pixels 7 down to 0.
  if (sMajor > 0) {
    first = lo - majorStart;
    last = hi - majorStart;
  } else {
    first = majorStart - hi + 1;
    last = majorStart - lo + 1;
  }
  first = std::max<std::int64_t>(first, 0);
  // The limit n leaves out the end point, so connected segments do not draw their common point
  // twice, which would show in modes such as R2_XORPEN.
  last = std::min(last, n);
  if (first >= last) return;

  // minor(i) = floor((2·i·minor + major − 1) / (2·major)): nearest, halves toward the start.
  std::int64_t twoMajor = 2 * major, twoMinor = 2 * minor;
  // Starts the error term directly at the first visible step, giving the same pixels as an
  // unclipped line. Example (0, 0) to (4, 2): steps 0 to 3 yield (0 + 3) / 8, 7 / 8, 11 / 8 and 15
  // / 8, so y runs 0, 0, 1, 1.
  __int128 num = __int128(2) * first * minor + major - 1;
  std::int64_t m = std::int64_t(num / twoMajor), rem = std::int64_t(num % twoMajor);
  for (std::int64_t i = first; i < last; ++i) {
    std::int64_t pmaj = majorStart + sMajor * i, pmin = minorStart + sMinor * m;
    std::int64_t px = xMajor ? pmaj : pmin, py = xMajor ? pmin : pmaj;
    // The step range limits only the longer axis; the other coordinate can still leave the clip
    // and needs this test before the row is accessed.
    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) {
      bool on = pattern == nullptr || PatternOn(*pattern, step0 + i);
      if (on || opaque) {
        Pixel& p = surface_->Row(int(py))[px];
        p = ApplyRop2(state_.rop2, on ? pen : bk, p);
      }
    }
    rem += twoMinor;
    // One subtraction is enough, because minor is at most major and a step therefore never moves
    // more than one pixel sideways.
    if (rem >= twoMajor) {
      rem -= twoMajor;
      ++m;
    }
  }
}

void DC::DrawWideLine(Point a, Point b, int width) {
  double radius = width / 2.0, r2 = radius * radius;
  // Even widths have no middle pixel, so sample points shift by half a pixel. On a horizontal line
  // at y = 0, width 2 covers rows −1 and 0, while width 3 covers −1, 0 and 1.
  double e = (width % 2 == 0) ? 0.5 : 0.0;
  int reach = width / 2 + 1;
  Rect box{std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::max(a.x, b.x) + reach + 1,
           std::max(a.y, b.y) + reach + 1};
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!IntersectRect(box, box, clip)) return;
  Pixel pen = ColorToPixel(ResolveColor(state_.pen.color));
  double vx = double(b.x) - a.x, vy = double(b.y) - a.y, len2 = vx * vx + vy * vy;
  for (int y = box.top; y < box.bottom; ++y) {
    Pixel* row = surface_->Row(y);
    for (int x = box.left; x < box.right; ++x) {
      double qx = x + e - a.x, qy = y + e - a.y;
      // Projects the pixel onto the segment and clamps to its ends, which is what rounds the caps.
      // A segment of zero length uses its start point and so draws a round dot, where a thin line
      // would draw nothing.
      double t = len2 > 0 ? std::clamp((qx * vx + qy * vy) / len2, 0.0, 1.0) : 0.0;
      double ox = qx - t * vx, oy = qy - t * vy;
      // The small margin keeps points exactly on the circle out, despite rounding. Each pixel is
      // visited once per stroke, so the pen mode is applied to it once.
      if (ox * ox + oy * oy < r2 - 1e-9) row[x] = ApplyRop2(state_.rop2, pen, row[x]);
    }
  }
}

// ---- figures -------------------------------------------------------------------------------

void DC::Rectangle(int left, int top, int right, int bottom) {
  DrawShape(left, top, right, bottom, 0, 0);
}

void DC::RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  DrawShape(left, top, right, bottom, std::abs(cornerWidth), std::abs(cornerHeight));
}

void DC::Ellipse(int left, int top, int right, int bottom) {
  Rect r = Normalized(left, top, right, bottom);
  // Corners as large as the whole box leave no straight edge, turning the rounded rectangle into
  // an ellipse. The box is normalized beforehand because the sizes passed on must be positive.
  DrawShape(r.left, r.top, r.right, r.bottom, r.Width(), r.Height());
}

void DC::DrawShape(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  Rect box = Normalized(left, top, right, bottom);
  OffsetRect(box, state_.origin.x, state_.origin.y);
  if (IsRectEmpty(box)) return;
  const Pen& pen = state_.pen;
  const Brush& brush = state_.brush;
  bool rounded = cornerWidth > 0 && cornerHeight > 0;
  int rop2 = state_.rop2;

  if (pen.style == psClear) {
    // RoundShape takes exclusive right and bottom edges, so a box from 0 to 10 fills pixels 0 to 8
    // here.
    RoundShape fill(box.left, box.top, box.right - 1, box.bottom - 1, rounded ? cornerWidth : 0,
                    rounded ? cornerHeight : 0);
    for (int y = fill.t; y < fill.b; ++y) {
      int x0, x1;
      if (fill.Span(y, x0, x1)) FillSpanBrush(y, x0, x1, brush, rop2);
    }
    return;
  }

  int width = std::max(1, pen.width);
  // Shares the stroke's width between the two sides of the box edge, whose own pixel is the
  // remaining one. Width 4 gives 1 outward and 2 inward; psInsideFrame puts all of the extra 3
  // inward.
  int outward = pen.style == psInsideFrame ? 0 : (width - 1) / 2;
  int inward = width - 1 - outward;
  // Each side moves by the given amount, so the corner ellipse changes by twice that and the outer
  // and inner curves keep the same centres.
  auto grow = [&](int by) {
    return RoundShape(box.left - by, box.top - by, box.right + by, box.bottom + by,
                      rounded ? std::max(0, cornerWidth + 2 * by) : 0,
                      rounded ? std::max(0, cornerHeight + 2 * by) : 0);
  };
  RoundShape outer = grow(outward), inner = grow(-inward);
  const DashPattern* pattern = width == 1 ? PatternOf(pen.style) : nullptr;
  Pixel penColor = ColorToPixel(ResolveColor(pen.color));

  Rect clip = EffectiveClip(state_.clip, *surface_);
  std::vector<Point> ring;  // styled outlines: collected, then dashed in path order
  // Dashes are counted along the entire outline, so a styled pen must collect rows outside the
  // clip too. Other pens can skip those rows.
  int yFrom = pattern ? outer.t : std::max(outer.t, clip.top);
  int yTo = pattern ? outer.b : std::min(outer.b, clip.bottom);
  for (int y = yFrom; y < yTo; ++y) {
    int a, z;
    if (!outer.Span(y, a, z)) continue;
    int ia, iz;
    bool hasInterior = inner.InteriorSpan(y, ia, iz);
    if (hasInterior) {
      ia = std::max(ia, a);
      iz = std::min(iz, z);
      hasInterior = ia <= iz;
    }
    auto rim = [&](int x0, int x1) {
      if (x0 > x1) return;
      if (pattern) {
        for (int x = x0; x <= x1; ++x) ring.push_back({x, y});
      } else {
        FillSpan(y, x0, x1, penColor, rop2);
      }
    };
    if (hasInterior) {
      if (y >= clip.top && y < clip.bottom) FillSpanBrush(y, ia, iz, brush, rop2);
      // Whatever the interior does not take goes to the pen. No pixel of a row is handled by both
      // brush and pen, which matters when the raster operation reads the destination.
      rim(a, ia - 1);
      rim(iz + 1, z);
    } else {
      rim(a, z);
    }
  }
  if (!pattern) return;

  // Path order: by angle around the centre, starting at the right and running
  // counter-clockwise as seen on the screen.
  double cx = (outer.l + outer.r) / 2.0, cy = (outer.t + outer.b) / 2.0;
  // Dividing by the box size makes the angles those of a circle, whatever the proportions of the
  // figure.
  double sx = std::max(1, outer.r - outer.l), sy = std::max(1, outer.b - outer.t);
  struct Ordered {
    double angle, distance;
    Point p;
  };
  std::vector<Ordered> order;
  order.reserve(ring.size());
  for (Point p : ring) {
    double ux = (p.x + 0.5 - cx) / sx, uy = (p.y + 0.5 - cy) / sy;
    // Screen y grows downward, so it is negated to run counter-clockwise. Negative angles are then
    // moved up a full turn, making the order start at the right.
    double angle = std::atan2(-uy, ux);
    if (angle < 0) angle += 2 * std::numbers::pi;
    order.push_back({angle, ux * ux + uy * uy, p});
  }
  std::sort(order.begin(), order.end(), [](const Ordered& l, const Ordered& r) {
    return l.angle != r.angle ? l.angle < r.angle : l.distance < r.distance;
  });
  Pixel bk = ColorToPixel(ResolveColor(state_.bkColor));
  bool opaque = state_.bkMode == OPAQUE;
  for (std::size_t i = 0; i < order.size(); ++i) {
    bool on = PatternOn(*pattern, std::int64_t(i));
    if (!on && !opaque) continue;
    Point p = order[i].p;
    // The clip is tested only after the dash position has been taken from the index, so a partly
    // hidden outline keeps the same dashes as a fully visible one.
    if (!PtInRect(clip, p)) continue;
    Pixel& px = surface_->Row(p.y)[p.x];
    px = ApplyRop2(rop2, on ? penColor : bk, px);
  }
}

void DC::Polygon(const std::vector<Point>& points) {
  if (points.size() < 2) return;
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (state_.brush.style != bsClear && points.size() >= 3) {
    int minY = points[0].y, maxY = points[0].y;
    for (Point p : points) {
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // The origin is added to compare with the device clip and taken off again, since the loop and
    // the points are logical.
    minY = std::max(minY + state_.origin.y, clip.top) - state_.origin.y;
    maxY = std::min(maxY + state_.origin.y, clip.bottom) - state_.origin.y;
    std::vector<double> xs;
    for (int y = minY; y < maxY; ++y) {
      double cyl = y + 0.5;
      xs.clear();
      for (std::size_t i = 0; i < points.size(); ++i) {
        Point p = points[i], q = points[(i + 1) % points.size()];
        // Sample rows lie at y + 0.5 and vertices at integers, so a vertex is never exactly on a
        // row. Horizontal edges have both ends on one side and are skipped, which also keeps the
        // division below from a zero divisor.
        if ((p.y <= cyl) == (q.y <= cyl)) continue;
        xs.push_back(p.x + (cyl - p.y) * double(q.x - p.x) / double(q.y - p.y));
      }
      std::sort(xs.begin(), xs.end());
      // Sorted crossings pair up as entry and exit, which gives the alternate rule. Crossings at
      // 2.0 and 5.0 give pixels 2 to 4, so polygons sharing an edge do not both fill the pixels
      // along it.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Pixels whose centre x + 0.5 lies in [xs[i], xs[i+1]).
        int x0 = int(std::ceil(xs[i] - 0.5)), x1 = int(std::ceil(xs[i + 1] - 0.5)) - 1;
        if (x0 <= x1)
          FillSpanBrush(y + state_.origin.y, x0 + state_.origin.x, x1 + state_.origin.x, state_.brush, state_.rop2);
      }
    }
  }
  std::vector<Point> closed = points;
  // Repeating the first point closes the outline. With only two points there is no fill, and the
  // line is drawn there and back.
  closed.push_back(points[0]);
  Point keep = state_.position;
  Polyline(closed);
  state_.position = keep;
}

// ---- rectangle fills -------------------------------------------------------------------------

void DC::FillRect(const Rect& r, const Brush& brush) {
  if (IsRectEmpty(r) || brush.style == bsClear) return;
  Rect d = r;
  OffsetRect(d, state_.origin.x, state_.origin.y);
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!IntersectRect(d, d, clip)) return;
  for (int y = d.top; y < d.bottom; ++y) FillSpanBrush(y, d.left, d.right - 1, brush, R2_COPYPEN);
}

void DC::FrameRect(const Rect& r, const Brush& brush) {
  if (IsRectEmpty(r)) return;
  // The top and bottom rows take the corners and the side columns only the rows between. The
  // conditions cover frames one pixel high or wide, where opposite edges coincide.
  FillRect({r.left, r.top, r.right, r.top + 1}, brush);
  if (r.bottom - 1 > r.top) FillRect({r.left, r.bottom - 1, r.right, r.bottom}, brush);
  FillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush);
  if (r.right - 1 > r.left) FillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush);
}

void DC::InvertRect(const Rect& r) {
  Rect d = r;
  OffsetRect(d, state_.origin.x, state_.origin.y);
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!IntersectRect(d, d, clip)) return;
  for (int y = d.top; y < d.bottom; ++y) {
    Pixel* row = surface_->Row(y);
    for (int x = d.left; x < d.right; ++x) row[x] = ~row[x] & 0x00FFFFFF;
  }
}

void DC::DrawFocusRect(const Rect& r) {
  if (IsRectEmpty(r)) return;
  Rect d = r;
  OffsetRect(d, state_.origin.x, state_.origin.y);
  Rect clip = EffectiveClip(state_.clip, *surface_);
  auto invert = [&](int x, int y) {
    // Parity is taken from device coordinates, so a second call removes the frame only if the
    // rectangle lands on the same surface pixels.
    if (((x + y) & 1) != 0 || !PtInRect(clip, {x, y})) return;
    Pixel& p = surface_->Row(y)[x];
    p = ~p & 0x00FFFFFF;
  };
  for (int x = d.left; x < d.right; ++x) {
    invert(x, d.top);
    // Inverting a pixel twice would cancel it, so a frame one pixel high skips its second row; the
    // side loop likewise leaves out the corners and a coinciding column.
    if (d.bottom - 1 > d.top) invert(x, d.bottom - 1);
  }
  for (int y = d.top + 1; y < d.bottom - 1; ++y) {
    invert(d.left, y);
    if (d.right - 1 > d.left) invert(d.right - 1, y);
  }
}

// ---- blits ---------------------------------------------------------------------------------

void DC::BitBlt(int x, int y, int width, int height, const Surface& source, int sx, int sy, std::uint32_t rop) {
  // Passing the same width and height for both blocks gives them equal signs, so a negative size
  // moves both blocks but does not mirror.
  StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

void DC::BitBlt(int x, int y, int width, int height, const DC& source, int sx, int sy, std::uint32_t rop) {
  // Source coordinates are logical in the other context and become surface pixels by adding its
  // origin.
  BitBlt(x, y, width, height, source.Target(), sx + source.state_.origin.x, sy + source.state_.origin.y, rop);
}

void DC::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  Rect d = Normalized(x, y, x + width, y + height);
  OffsetRect(d, state_.origin.x, state_.origin.y);
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!IntersectRect(d, d, clip)) return;
  unsigned code = (rop >> 16) & 0xFF;
  // Only the brush's colour is used as the pattern; its style is not consulted, so a hatched brush
  // acts as a solid one here.
  Pixel pattern = ColorToPixel(ResolveColor(state_.brush.color));
  for (int yy = d.top; yy < d.bottom; ++yy) {
    Pixel* row = surface_->Row(yy);
    for (int xx = d.left; xx < d.right; ++xx) row[xx] = ApplyRop3(code, pattern, 0, row[xx]);
  }
}

namespace {
// Nearest-neighbour mapping of destination offsets 0..n−1 onto source offsets 0..m−1.
inline int MapNearest(int i, int n, int m, bool mirror) {
  // Scales the centre of destination pixel i, and n must be positive. Shrinking 4 pixels to 2
  // picks source pixels 1 and 3, enlarging 2 to 4 gives 0, 0, 1, 1, and mirroring counts from the
  // far end.
  int s = int((std::int64_t(2 * i + 1) * m) / (2 * std::int64_t(n)));
  return mirror ? m - 1 - s : s;
}
}  // namespace

void DC::StretchBlt(int x, int y, int width, int height, const Surface& source, int sx, int sy, int sourceWidth,
                    int sourceHeight, std::uint32_t rop) {
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  // Must be worked out before the signs are removed below. Two negative sizes on one axis cancel
  // out, and only differing signs mirror.
  bool mirrorX = (width < 0) != (sourceWidth < 0), mirrorY = (height < 0) != (sourceHeight < 0);
  // A negative size extends back from the given point: x = 10 with width −4 becomes x = 6 with
  // width 4.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  if (sourceWidth < 0) {
    sx += sourceWidth;
    sourceWidth = -sourceWidth;
  }
  if (sourceHeight < 0) {
    sy += sourceHeight;
    sourceHeight = -sourceHeight;
  }

  Rect d{x + state_.origin.x, y + state_.origin.y, 0, 0};
  d.right = d.left + width;
  d.bottom = d.top + height;
  Rect clipped;
  Rect clip = EffectiveClip(state_.clip, *surface_);
  if (!IntersectRect(clipped, d, clip)) return;

  // Copying within one surface reads from a snapshot of the source block.
  const Surface* src = &source;
  Surface snapshot;
  int ox = 0, oy = 0;
  // Where the blocks overlap, direct copying would read pixels this call has already overwritten.
  // Only the part of the block inside the surface is copied.
  if (&source == surface_) {
    Rect block{sx, sy, sx + sourceWidth, sy + sourceHeight};
    if (!IntersectRect(block, block, source.Bounds())) return;
    snapshot = Surface(block.Width(), block.Height());
    for (int yy = 0; yy < block.Height(); ++yy)
      std::copy_n(source.Row(block.top + yy) + block.left, block.Width(), snapshot.Row(yy));
    src = &snapshot;
    // The snapshot starts at the cut block's corner, so source coordinates are reduced by it. With
    // sx = −2 the block starts at 0, and destination offset 2 reads snapshot column 0.
    ox = block.left;
    oy = block.top;
  }

  unsigned code = (rop >> 16) & 0xFF;
  Pixel pattern = ColorToPixel(ResolveColor(state_.brush.color));
  bool same = width == sourceWidth && height == sourceHeight && !mirrorX && !mirrorY;
  for (int yy = clipped.top; yy < clipped.bottom; ++yy) {
    // Offsets count from the unclipped destination, so clipping hides pixels without altering the
    // scaling.
    int j = yy - d.top;
    int srcY = sy + (same ? j : MapNearest(j, height, sourceHeight, mirrorY)) - oy;
    if (srcY < 0 || srcY >= src->Height()) continue;
    const Pixel* srow = src->Row(srcY);
    Pixel* drow = surface_->Row(yy);
    for (int xx = clipped.left; xx < clipped.right; ++xx) {
      int i = xx - d.left;
      int srcX = sx + (same ? i : MapNearest(i, width, sourceWidth, mirrorX)) - ox;
      if (srcX < 0 || srcX >= src->Width()) continue;
      drow[xx] = ApplyRop3(code, pattern, srow[srcX], drow[xx]);
    }
  }
}

void DC::BrushCopy(const Rect& destRect, const Surface& source, const Rect& sourceRect, COLORREF replaced) {
  int w = destRect.Width(), h = destRect.Height();
  int sw = sourceRect.Width(), shh = sourceRect.Height();
  if (w <= 0 || h <= 0 || sw <= 0 || shh <= 0) return;
  // Work on a copy of the source block with the colour replaced, then copy it over.
  Surface block(sw, shh, 0);
  // The colour to replace passes through the same resolving as drawing colours, so both sides of
  // the comparison are plain RGB pixels.
  Pixel key = ColorToPixel(ResolveColor(replaced));
  Pixel brush = ColorToPixel(ResolveColor(state_.brush.color));
  for (int y = 0; y < shh; ++y) {
    for (int x = 0; x < sw; ++x) {
      int srcX = sourceRect.left + x, srcY = sourceRect.top + y;
      if (srcX < 0 || srcY < 0 || srcX >= source.Width() || srcY >= source.Height()) continue;
      Pixel p = source.Row(srcY)[srcX] & 0x00FFFFFF;
      block.Row(y)[x] = p == key ? brush : p;
    }
  }
  // The block is a separate surface, so the source may be this context's own surface without being
  // disturbed by the copy. Replacement comes before scaling, so the brush colour is stretched like
  // any other pixel.
  StretchBlt(destRect.left, destRect.top, w, h, block, 0, 0, sw, shh, SRCCOPY);
}

}  // namespace gdi
