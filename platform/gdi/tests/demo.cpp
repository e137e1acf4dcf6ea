// gdi_demo: draws a sample of every kind of figure and text into a PNG, for looking at.
//
//   gdi_demo OUT.png [ZOOM [X Y WIDTH HEIGHT]]
//
// ZOOM (default 1) enlarges the picture pixel by pixel, to inspect the pixel rules; the
// rectangle, when given, picks the part of the picture to write.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gdi/Gdi.h"

using namespace gdi;
using namespace rtl::literals;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gdi_demo OUT.png [ZOOM [X Y WIDTH HEIGHT]]\n");
    return 2;
  }
  int zoom = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const COLORREF face = RGB(192, 192, 192), shadow = RGB(128, 128, 128);
  Surface s(320, 200, ColorToPixel(face));
  DC dc(s);

  // An odometer-like row: frame, separators, digits centred in their cells.
  {
    dc.SaveDC();
    dc.SetViewportOrg({8, 8});
    const int W = 96, H = 24, N = 5;
    dc.FillRect({0, 0, W, H}, Brush{bsSolid, RGB(255, 255, 255)});
    LogFont lf;
    lf.faceName = "Arial";
    int size = 1;
    for (;; ++size) {
      lf.height = HeightFromPoints(size);
      Size e = Font(lf).TextExtent("00042");
      if (!(e.cx < W && e.cy < H)) break;
    }
    lf.height = HeightFromPoints(size - 1);
    dc.SelectFont(Font(lf));
    double w = (W - 1) / double(N);
    for (int i = 0; i < N; ++i) {
      char c[2] = {"00042"[i], 0};
      Size e = dc.GetTextExtentPoint(c);
      dc.TextOut(int(std::nearbyint(w * i)) + (int(std::nearbyint(w)) - e.cx) / 2, (H - e.cy) / 2, c);
    }
    dc.MoveTo(0, 0);
    dc.LineTo(W, 0);
    dc.MoveTo(0, H - 1);
    dc.LineTo(W, H - 1);
    for (int i = 0; i <= N; ++i) {
      dc.MoveTo(int(std::nearbyint(w * i)), 0);
      dc.LineTo(int(std::nearbyint(w * i)), H);
    }
    dc.RestoreDC();
  }

  // A round button: raised rims, dotted focus ellipse, centred caption with an accelerator.
  {
    Rect r{120, 8, 220, 48};
    dc.SelectBrush({bsSolid, face});
    dc.SelectPen({psSolid, 1, RGB(0, 0, 0)});
    dc.RoundRect(r.left, r.top, r.right, r.bottom, 2 * r.Width(), 2 * r.Height());
    dc.SelectPen({psSolid, 1, RGB(255, 255, 255)});
    dc.RoundRect(r.left, r.top, r.right - 1, r.bottom - 1, 2 * r.Width() - 2, 2 * r.Height() - 2);
    Rect f = r;
    InflateRect(f, -4, -4);
    dc.SelectPen({psDot, 1, RGB(0, 0, 0)});
    dc.SelectBrush({bsClear, face});
    dc.SetBkMode(TRANSPARENT);
    dc.RoundRect(f.left, f.top, f.right, f.bottom, 2 * f.Width(), 2 * f.Height());
    InflateRect(f, -1, -1);
    dc.SelectFont(Font());
    dc.DrawText("&Aceptar", f, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    dc.SetBkMode(OPAQUE);
  }

  // Figures: a filled rectangle, a wide line, an ellipse, a polygon, a focus rectangle.
  dc.SelectBrush({bsSolid, RGB(255, 255, 0)});
  dc.SelectPen({psSolid, 1, RGB(0, 0, 128)});
  dc.Rectangle(8, 48, 48, 80);
  dc.SelectPen({psSolid, 3, RGB(200, 0, 0)});
  dc.MoveTo(60, 50);
  dc.LineTo(100, 78);
  dc.SelectPen({psSolid, 1, RGB(0, 0, 0)});
  dc.SelectBrush({bsSolid, RGB(0, 160, 0)});
  dc.Ellipse(110, 56, 150, 80);
  dc.SelectBrush({bsDiagCross, RGB(0, 0, 200)});
  dc.Polygon({{160, 80}, {180, 52}, {200, 80}});
  dc.DrawFocusRect({210, 52, 250, 80});
  dc.SelectPen({psDot, 1, RGB(0, 0, 0)});
  dc.MoveTo(260, 52);
  dc.LineTo(310, 52);

  // Texts: faces and styles.
  struct Sample {
    const char* face;
    int weight;
    bool italic, underline;
    COLORREF color;
  };
  const Sample samples[] = {
      {"Arial", FW_NORMAL, false, false, RGB(0, 0, 0)},
      {"Times New Roman", FW_BOLD, false, false, RGB(128, 0, 0)},
      {"Courier New", FW_NORMAL, true, false, RGB(0, 0, 128)},
      {"MS Sans Serif", FW_NORMAL, false, true, RGB(0, 0, 0)},
  };
  int y = 90;
  for (const Sample& smp : samples) {
    LogFont lf;
    lf.faceName = smp.face;
    lf.height = HeightFromPoints(12);
    lf.weight = smp.weight;
    lf.italic = smp.italic;
    lf.underline = smp.underline;
    dc.SelectFont(Font(lf));
    dc.SetTextColor(smp.color);
    dc.SetBkColor(RGB(255, 255, 255));
    dc.TextOut(8, y, rtl::AnsiString(smp.face) + ": " + "Número 0123"_ansi);
    y += dc.GetTextMetrics().height + 2;
  }
  LogFont aa;
  aa.faceName = "Arial";
  aa.height = HeightFromPoints(14);
  aa.quality = ANTIALIASED_QUALITY;
  dc.SelectFont(Font(aa));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(shadow);
  dc.TextOut(9, y + 1, "Grey-rendered text");
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(8, y, "Grey-rendered text");

  Rect part = s.Bounds();
  if (argc > 6)
    part = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[3]) + std::atoi(argv[5]),
            std::atoi(argv[4]) + std::atoi(argv[6])};
  if (!IntersectRect(part, part, s.Bounds())) part = s.Bounds();
  Surface out(part.Width() * zoom, part.Height() * zoom);
  DC big(out);
  big.StretchBlt(0, 0, out.Width(), out.Height(), s, part.left, part.top, part.Width(), part.Height());
  SavePng(out, argv[1]);
  return 0;
}
