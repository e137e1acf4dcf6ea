// The odometers' paint algorithm.
#include "widgetkit/detail/OdometerPaint.h"

#include <cmath>

namespace widgetkit_detail {

double RoundHalfEven(double x) {
  double r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

void PaintOdometer(vcl::TCanvas& canvas, const vcl::TBrush& brush, const vcl::TPen& pen, const vcl::TFont& font, int W,
                   int H, int N, int32_t value, const OdometerLook& look) {
  canvas.Brush()->Assign(&brush);
  canvas.Pen()->Assign(&pen);
  canvas.Font()->Assign(&font);
  canvas.FillRect(vcl::Rect(0, 0, W, H));

  rtl::AnsiString s = rtl::IntToStr(value);
  if (static_cast<int>(s.size()) < N) s.insert(0, static_cast<std::size_t>(N) - s.size(), look.padding);

  vcl::TFont& f = *canvas.Font();
  f.SetSize(1);
  for (;;) {
    gdi::Size extent = canvas.TextExtent(s);
    if (!(extent.cx < W && extent.cy < H)) break;
    f.SetSize(f.Size() + 1);
    // Sizes past the renderer's largest draw as that size, so the text would fit for ever: the
    // fit ends at the first of them, and the step back returns to the largest size drawn.
    if (-f.Height() > gdi::kMaxPixelSize) break;
  }
  f.SetSize(f.Size() - 1);

  double w = (W - 1) / static_cast<double>(N);
  int cell = static_cast<int>(RoundHalfEven(w));
  for (int i = 0; i < N && i < static_cast<int>(s.size()); ++i) {
    rtl::AnsiString c = s.substr(static_cast<std::size_t>(i), 1);
    gdi::Size extent = canvas.TextExtent(c);
    int y = (H - extent.cy) / 2;
    int x = static_cast<int>(RoundHalfEven(w * i)) + (cell - extent.cx) / 2;
    canvas.TextOut(x, y, c);
  }

  if (look.topAndBottom) {
    canvas.MoveTo(0, 0);
    canvas.LineTo(W, 0);
    canvas.MoveTo(0, H - 1);
    canvas.LineTo(W, H - 1);
  }
  if (look.leftAndRight) {
    canvas.MoveTo(0, 0);
    canvas.LineTo(0, H);
    canvas.MoveTo(W - 1, 0);
    canvas.LineTo(W - 1, H);
  }
  if (look.separators)
    for (int i = 0; i <= N; ++i) {
      int x = static_cast<int>(RoundHalfEven(w * i));
      canvas.MoveTo(x, 0);
      canvas.LineTo(x, H);
    }
}

}  // namespace widgetkit_detail
