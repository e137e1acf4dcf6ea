// Pixel rules of the rasterizer: which pixels rectangles, lines, styled pens, ellipses, the
// focus rectangle, BrushCopy, blits and clipping touch.
#include <gtest/gtest.h>

#include <functional>

#include "Pictures.h"
#include "gdi/Gdi.h"

namespace gdi {
namespace {

using namespace gdi::testing;

// A drawing and the full picture it must leave on a white surface of the given size.
struct PictureCase {
  const char* name;
  int width, height;
  // Gets a DC that already has a solid black pen of width 1 and a solid red brush; a case selects
  // only what it needs to be different.
  std::function<void(DC&)> draw;
  std::string expected;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.name;
}

class Figures : public ::testing::TestWithParam<PictureCase> {};

// The whole surface is compared, so a pixel drawn where none belongs fails the test just as a
// missing one does.
TEST_P(Figures, DrawExactlyTheseRows) {
  const PictureCase& c = GetParam();
  Surface s(c.width, c.height);
  DC dc(s);
  // Selected before the case draws, so that its own pen or brush replaces these.
  dc.SelectPen({psSolid, 1, kBlack});
  dc.SelectBrush({bsSolid, kRed});
  c.draw(dc);
  EXPECT_EQ(Picture(s), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    RectanglesAndLines, Figures,
    ::testing::Values(
        PictureCase{"FillRectExcludesRightAndBottom", 7, 6,
                    [](DC& dc) { dc.FillRect({1, 1, 6, 5}); },
                    Rows({".......", ".rrrrr.", ".rrrrr.", ".rrrrr.", ".rrrrr.", "......."})},
        PictureCase{"RectangleOutlinesInsideTheBox", 7, 6,
                    [](DC& dc) { dc.Rectangle(1, 1, 6, 5); },
                    Rows({".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#####.", "......."})},
        PictureCase{"RectangleWithClearPenIsOnePixelSmaller", 7, 6,
                    [](DC& dc) {
                      // Without an outline the fill still stops one pixel short on the right and
                      // at the bottom: columns 1 to 4 and rows 1 to 3, where the outlined box
                      // reaches column 5 and row 4.
                      dc.SelectPen({psClear, 1, kBlack});
                      dc.Rectangle(1, 1, 6, 5);
                    },
                    Rows({".......", ".rrrr..", ".rrrr..", ".rrrr..", ".......", "......."})},
        PictureCase{"RectangleWithReversedCorners", 7, 6,
                    [](DC& dc) { dc.Rectangle(6, 5, 1, 1); },
                    Rows({".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#####.", "......."})},
        PictureCase{"FrameRect", 7, 6,
                    [](DC& dc) { dc.FrameRect({1, 1, 6, 5}, Brush{bsSolid, kBlue}); },
                    Rows({".......", ".bbbbb.", ".b...b.", ".b...b.", ".bbbbb.", "......."})},
        PictureCase{"WidePenRectangleIsCentredOnTheOutline", 11, 10,
                    [](DC& dc) {
                      // The outline runs through columns 2 and 8 and rows 2 and 7, and a pen of 3
                      // adds one pixel on either side. It covers columns 1 to 3 and 7 to 9, which
                      // leaves columns 4 to 6 of rows 4 and 5 for the fill.
                      dc.SelectPen({psSolid, 3, kBlack});
                      dc.Rectangle(2, 2, 9, 8);
                    },
                    Rows({"...........", ".#########.", ".#########.", ".#########.",
                          ".###rrr###.", ".###rrr###.", ".#########.", ".#########.",
                          ".#########.", "..........."})},
        PictureCase{"PolygonSquareMatchesRectangle", 7, 7,
                    [](DC& dc) { dc.Polygon({{1, 1}, {5, 1}, {5, 5}, {1, 5}}); },
                    Rows({".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#rrr#.", ".#####.",
                          "......."})},
        PictureCase{"XorPolylineDrawsTheCornerOnce", 6, 6,
                    [](DC& dc) {
                      dc.SetROP2(R2_XORPEN);
                      // White XORed onto the white ground gives black, and a pixel drawn twice
                      // would turn white again. The corner (4, 1) stays black because the first
                      // line leaves out its end point and the second begins there.
                      dc.SelectPen({psSolid, 1, kWhite});
                      dc.MoveTo(1, 1);
                      dc.LineTo(4, 1);
                      dc.LineTo(4, 4);
                    },
                    Rows({"......", ".####.", "....#.", "....#.", "......", "......"})},
        PictureCase{"WidePenLineHasRoundCapsAndItsEndPoint", 10, 7,
                    [](DC& dc) {
                      // Unlike a thin line, a wide one includes its end point: x from 2 to 6
                      // widened by one pixel each way gives columns 1 to 7, and y = 3 gives rows 2
                      // to 4.
                      dc.SelectPen({psSolid, 3, kBlack});
                      dc.MoveTo(2, 3);
                      dc.LineTo(6, 3);
                    },
                    Rows({"..........", "..........", ".#######..", ".#######..", ".#######..",
                          "..........", ".........."})},
        PictureCase{"DottedLineOpaqueGapsTakeTheBackground", 14, 3,
                    [](DC& dc) {
                      // The pattern is three pixels on, three off, so 13 pixels are 3 + 3 + 3 + 3
                      // + 1. The case sets no background mode and so relies on a new DC painting
                      // the gaps.
                      dc.SelectPen({psDot, 1, kBlack});
                      dc.SetBkColor(kRed);
                      dc.MoveTo(0, 1);
                      dc.LineTo(13, 1);
                    },
                    Rows({"..............", "###rrr###rrr#.", ".............."})},
        PictureCase{"DottedLineTransparentGapsStay", 14, 3,
                    [](DC& dc) {
                      dc.SelectPen({psDot, 1, kBlack});
                      // Now the gaps are left alone and show the white ground, with the same
                      // pattern as before.
                      dc.SetBkMode(TRANSPARENT);
                      dc.MoveTo(0, 1);
                      dc.LineTo(13, 1);
                    },
                    Rows({"..............", "###...###...#.", ".............."})},
        PictureCase{"DotPatternRunsOnAcrossLineTo", 14, 3,
                    [](DC& dc) {
                      dc.SelectPen({psDot, 1, kBlack});
                      dc.SetBkMode(TRANSPARENT);
                      dc.MoveTo(0, 1);
                      // The first piece uses up four steps of the pattern and the second goes on
                      // with the fifth, so the result equals one line from 0 to 13.
                      dc.LineTo(4, 1);
                      dc.LineTo(13, 1);
                    },
                    Rows({"..............", "###...###...#.", ".............."})},
        PictureCase{"DotPatternRestartsAtMoveTo", 14, 3,
                    [](DC& dc) {
                      dc.SelectPen({psDot, 1, kBlack});
                      dc.SetBkMode(TRANSPARENT);
                      dc.MoveTo(0, 1);
                      dc.LineTo(4, 1);
                      // Moves to where the position already is, and still the pattern starts
                      // again: three dots from x = 4, a gap, three dots from x = 10.
                      dc.MoveTo(4, 1);
                      dc.LineTo(13, 1);
                    },
                    Rows({"..............", "###.###...###.", ".............."})},
        PictureCase{"FocusRectInvertsEveryOtherFramePixel", 10, 8,
                    [](DC& dc) { dc.DrawFocusRect({1, 1, 9, 7}); },
                    Rows({"..........", ".#.#.#.#..", "........#.", ".#........", "........#.",
                          ".#........", "..#.#.#.#.", ".........."})},
        PictureCase{"BrushCopyReplacesExactlyOneColour", 6, 3,
                    [](DC& dc) {
                      Surface glyph(4, 1);
                      glyph.SetPixelAt(0, 0, ColorToPixel(kOlive));
                      glyph.SetPixelAt(1, 0, ColorToPixel(kBlack));
                      // One step of blue away from olive, which must not count as a match; it is
                      // copied as it is and prints as '?'.
                      glyph.SetPixelAt(2, 0, ColorToPixel(RGB(128, 128, 1)));
                      glyph.SetPixelAt(3, 0, ColorToPixel(kOlive));
                      dc.SelectBrush({bsSolid, kGrey});
                      dc.BrushCopy({1, 1, 5, 2}, glyph, {0, 0, 4, 1}, kOlive);
                    },
                    Rows({"......", ".g#?g.", "......"})},
        PictureCase{"BrushCopyScalesToTheDestination", 4, 2,
                    [](DC& dc) {
                      Surface glyph(2, 1);
                      glyph.SetPixelAt(0, 0, ColorToPixel(kOlive));
                      glyph.SetPixelAt(1, 0, ColorToPixel(kBlue));
                      dc.SelectBrush({bsSolid, kGrey});
                      // The 2 x 1 source is stretched to 4 x 2, so each source pixel covers a 2 x
                      // 2 block, and the olive one arrives as the brush's grey.
                      dc.BrushCopy({0, 0, 4, 2}, glyph, {0, 0, 2, 1}, kOlive);
                    },
                    Rows({"ggbb", "ggbb"})},
        PictureCase{"OriginMovesAndClipCutsAndRestoreDCUndoesBoth", 8, 8,
                    [](DC& dc) {
                      // The level names this saved state and is the argument RestoreDC needs to
                      // return to it.
                      int level = dc.SaveDC();
                      dc.SetViewportOrg({2, 2});
                      // The clip is given in coordinates relative to the new origin, so it covers
                      // device pixels 2 to 4 both ways; ClipBox answers in the same coordinates.
                      dc.IntersectClipRect({0, 0, 3, 3});
                      EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 3, 3}));
                      // Reaches past the clip on all four sides, so each edge of the clip is seen
                      // to cut.
                      dc.FillRect({-5, -5, 10, 10}, Brush{bsSolid, kBlack});
                      EXPECT_TRUE(dc.RestoreDC(level));
                      // The first call has used up the saved level, so a second one with the same
                      // number finds nothing to restore.
                      EXPECT_FALSE(dc.RestoreDC(level));
                      // Lands on device pixel (0, 0), which it can do only if both the origin and
                      // the clip are back.
                      dc.FillRect({0, 0, 1, 1});
                    },
                    Rows({"r.......", "........", "..###...", "..###...", "..###...",
                          "........", "........", "........"})},
        PictureCase{"BlitWithinOneSurfaceReadsTheOldPixels", 6, 1,
                    [](DC& dc) {
                      dc.SetPixel(0, 0, kBlack);
                      dc.SetPixel(1, 0, kRed);
                      dc.SetPixel(2, 0, kBlue);
                      // Source and destination overlap. Copying from left to right in place would
                      // read pixels already overwritten and smear black over all four columns; the
                      // result must be as if the source had been read first.
                      dc.BitBlt(1, 0, 3, 1, dc.Target(), 0, 0);
                    },
                    Rows({"##rb.."})},
        PictureCase{"StretchBltDoublesAndMirrors", 4, 2,
                    [](DC& dc) {
                      Surface src(2, 1);
                      src.SetPixelAt(0, 0, ColorToPixel(kBlack));
                      src.SetPixelAt(1, 0, ColorToPixel(kRed));
                      dc.StretchBlt(0, 0, 4, 1, src, 0, 0, 2, 1);
                      // A negative width runs leftwards from x = 4, over columns 3 down to 0, so
                      // the first source pixel ends up on the right.
                      dc.StretchBlt(4, 1, -4, 1, src, 0, 0, 2, 1);
                    },
                    Rows({"##rr", "rr##"})}),
    [](const ::testing::TestParamInfo<PictureCase>& c) { return c.param.name; });

// A line and the exact pixels it covers on an 8 x 8 surface.
struct LineCase {
  const char* name;
  Point from, to;
  // In the order PointsOf scans the surface, not the order of drawing, so the leftward and upward
  // lines are listed from their far end.
  std::vector<Point> pixels;  // row by row
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class Lines : public ::testing::TestWithParam<LineCase> {};

// One pixel per step along the longer axis, the end point left out.
TEST_P(Lines, CoverTheseDevicePixels) {
  const LineCase& c = GetParam();
  Surface s(8, 8);
  DC dc(s);
  dc.MoveTo(c.from.x, c.from.y);
  dc.LineTo(c.to.x, c.to.y);
  EXPECT_EQ(PointsOf(s, kBlack), c.pixels);
  // The position moves to the end point although that pixel is not drawn, which is what lets the
  // next LineTo join on without a gap.
  EXPECT_EQ(dc.CurrentPosition(), c.to);
}

// Where the line passes exactly between two pixels, the one nearer the start wins. From (0, 0) to
// (4, 1), x = 2 gives y = 0.5 and takes row 0; drawn backwards, the same point takes row 1. The
// two directions therefore cover different pixels. In the steep case x = 1 + 0.4 * y, so rows 1 to
// 4 give 1.4, 1.8, 2.2 and 2.6, rounded to 1, 2, 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    EndPointExcluded, Lines,
    ::testing::Values(LineCase{"Rightwards", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                      LineCase{"Leftwards", {5, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
                      LineCase{"Downwards", {2, 1}, {2, 5}, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
                      LineCase{"Upwards", {2, 5}, {2, 1}, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
                      LineCase{"Diagonal", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
                      LineCase{"AntiDiagonal", {5, 1}, {1, 5}, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
                      LineCase{"ShallowHalfwayGoesTowardTheStart", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
                      LineCase{"ShallowReversed", {4, 1}, {0, 0}, {{1, 0}, {2, 1}, {3, 1}, {4, 1}}},
                      LineCase{"Steep", {1, 0}, {3, 5}, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 4}}},
                      LineCase{"ZeroLength", {3, 3}, {3, 3}, {}}),
    [](const ::testing::TestParamInfo<LineCase>& c) { return c.param.name; });

// Cutting a line to the clip must change neither its slope nor the phase of its dots. If the
// drawing began afresh at the clip's edge, the rounding or the pattern would shift against the
// unclipped line.
TEST(Lines, ClippingKeepsTheSamePixelsInsideTheClip) {
  Surface whole(40, 12), clipped(40, 12);
  DC a(whole), b(clipped);
  b.IntersectClipRect({10, 0, 25, 12});
  for (DC* dc : {&a, &b}) {
    dc->SelectPen({psDot, 1, kBlack});
    // Gaps painted red make the phase visible in every pixel of the line, not only where the dots
    // fall.
    dc->SetBkColor(kRed);
    dc->MoveTo(0, 0);
    dc->LineTo(37, 11);
  }
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(clipped.ColorAt(x, y), x >= 10 && x < 25 ? whole.ColorAt(x, y) : kWhite) << x << "," << y;
}

// The ends are 4,000,000,000 apart, more than a 32-bit int can hold, so differences need a wider
// type. Walking the line pixel by pixel from its start would also take billions of steps for 16
// visible pixels.
TEST(Lines, HugeCoordinatesDrawOnlyWhatIsVisible) {
  Surface s(16, 4);
  DC dc(s);
  dc.MoveTo(-2000000000, 1);
  dc.LineTo(2000000000, 1);
  // A pen wider than one pixel gets the same extreme coordinates, this time vertically.
  dc.SelectPen({psSolid, 4, kRed});
  dc.MoveTo(3, -2000000000);
  dc.LineTo(3, 2000000000);
  // The outermost columns are checked because they lie clear of the red line drawn over the middle
  // part.
  EXPECT_EQ(s.ColorAt(0, 1), kBlack);
  EXPECT_EQ(s.ColorAt(15, 1), kBlack);
  EXPECT_EQ(s.ColorAt(3, 3), kRed);
  EXPECT_EQ(s.ColorAt(3, 0), kRed);
}

struct RopCase {
  int rop2;
  COLORREF result;  // of a blue pen over a red pixel
};

void PrintTo(const RopCase& c, std::ostream* os) {
  *os << "R2 mode " << c.rop2;
}

class PenModes : public ::testing::TestWithParam<RopCase> {};

// Draws over one pixel only and keeps its neighbour as a control.
TEST_P(PenModes, CombinePenAndDestination) {
  Surface s(2, 1, ColorToPixel(kRed));
  DC dc(s);
  dc.SelectPen({psSolid, 1, kBlue});
  dc.SetROP2(GetParam().rop2);
  dc.MoveTo(0, 0);
  // The end point is left out, so the line covers just pixel 0.
  dc.LineTo(1, 0);
  EXPECT_EQ(s.ColorAt(0, 0), GetParam().result);
  EXPECT_EQ(s.ColorAt(1, 0), kRed);
}

// Red and blue share no bits, so XOR and OR both give magenta and AND gives black. R2_NOT inverts
// the destination and ignores the pen, turning red into cyan; R2_NOTCOPYPEN inverts the pen,
// turning blue into yellow.
INSTANTIATE_TEST_SUITE_P(Binary, PenModes,
                         ::testing::Values(RopCase{R2_COPYPEN, kBlue}, RopCase{R2_XORPEN, RGB(255, 0, 255)},
                                           RopCase{R2_NOT, RGB(0, 255, 255)}, RopCase{R2_MERGEPEN, RGB(255, 0, 255)},
                                           RopCase{R2_MASKPEN, kBlack}, RopCase{R2_NOTCOPYPEN, RGB(255, 255, 0)},
                                           RopCase{R2_NOP, kRed}, RopCase{R2_BLACK, kBlack},
                                           RopCase{R2_WHITE, kWhite}));

TEST(RasterOps, BlitOperationsCombineSourceAndDestination) {
  struct Case {
    std::uint32_t rop;
    COLORREF source, dest, result;
  };
  // The last three ignore the source. DSTINVERT, for one, turns the black destination white
  // whatever the red source holds. SRCINVERT with equal colours gives black, since a value XORed
  // with itself is 0.
  const Case cases[] = {
      {SRCCOPY, kRed, kBlue, kRed},     {SRCAND, kRed, kWhite, kRed},        {SRCPAINT, kRed, kBlue, RGB(255, 0, 255)},
      {SRCINVERT, kRed, kRed, kBlack},  {NOTSRCCOPY, kBlack, kBlue, kWhite}, {BLACKNESS, kRed, kBlue, kBlack},
      {WHITENESS, kRed, kBlue, kWhite}, {DSTINVERT, kRed, kBlack, kWhite},
  };
  for (const Case& c : cases) {
    // New surfaces for each case, so no result depends on the one before.
    Surface src(1, 1, ColorToPixel(c.source)), dst(1, 1, ColorToPixel(c.dest));
    DC dc(dst);
    dc.BitBlt(0, 0, 1, 1, src, 0, 0, c.rop);
    EXPECT_EQ(dst.ColorAt(0, 0), c.result) << std::hex << c.rop;
  }
}

TEST(FocusRect, SecondCallRestoresEveryPixel) {
  Surface s(12, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) s.SetPixelAt(x, y, Pixel(x * 20 + y * 7 + (x * y) * 65536));
  Surface before = s;
  DC dc(s);
  // The frame is 10 wide and 6 high, which makes 2 * 10 + 2 * 6 - 4 = 28 pixels with the corners
  // counted once.
  dc.DrawFocusRect({1, 2, 11, 8});
  int changed = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) changed += s.PixelAt(x, y) != before.PixelAt(x, y);
  EXPECT_EQ(changed, 14);  // every other pixel of the 28 on the frame
  // Inverting the same pixels twice gives the old values, which works only if both calls choose
  // the same half of the frame.
  dc.DrawFocusRect({1, 2, 11, 8});
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(s.PixelAt(x, y), before.PixelAt(x, y)) << x << "," << y;
}

// ---- ellipses ------------------------------------------------------------------------------

class Ellipses : public ::testing::TestWithParam<Rect> {};

// The surface goes two pixels past the right and bottom edges of the box, so drawing that spills
// over there is caught and not cut off by the surface. `draw` runs after the pen and brush are set
// and may replace them.
Surface DrawEllipse(const Rect& box, const std::function<void(DC&)>& draw) {
  Surface s(box.right + 2, box.bottom + 2);
  DC dc(s);
  dc.SelectPen({psSolid, 1, kBlack});
  dc.SelectBrush({bsSolid, kRed});
  draw(dc);
  return s;
}

// Compares RoundRect with Ellipse first, and then checks the ellipse itself; together they
// establish the same properties for both.
TEST_P(Ellipses, LargeCornersDrawTheSymmetricInscribedEllipse) {
  const Rect b = GetParam();
  int w = b.Width(), h = b.Height();
  Surface ellipse = DrawEllipse(b, [&](DC& dc) { dc.Ellipse(b.left, b.top, b.right, b.bottom); });
  // Corners as large as the box already leave no straight sides; twice that size must be cut down
  // to the box and change nothing.
  for (int factor : {1, 2}) {
    Surface round =
        DrawEllipse(b, [&](DC& dc) { dc.RoundRect(b.left, b.top, b.right, b.bottom, factor * w, factor * h); });
    EXPECT_EQ(Picture(round), Picture(ellipse)) << "corners " << factor << " x the box";
  }
  bool touchesTop = false, touchesBottom = false, touchesLeft = false, touchesRight = false;
  for (int y = 0; y < ellipse.Height(); ++y) {
    for (int x = 0; x < ellipse.Width(); ++x) {
      COLORREF c = ellipse.ColorAt(x, y);
      if (!PtInRect(b, {x, y})) {
        EXPECT_EQ(c, kWhite) << "outside the box at " << x << "," << y;
        continue;
      }
      // The right edge is outside the box, so column x mirrors to left + right - 1 - x: in a box
      // from 1 to 12, column 1 pairs with column 11.
      EXPECT_EQ(c, ellipse.ColorAt(b.left + b.right - 1 - x, y)) << "mirror x at " << x << "," << y;
      EXPECT_EQ(c, ellipse.ColorAt(x, b.top + b.bottom - 1 - y)) << "mirror y at " << x << "," << y;
      if (c == kRed) {  // the fill is closed in by the outline
        // A white direct neighbour of a filled pixel would mean a hole in the outline. Diagonal
        // neighbours are not looked at, as an outline may step diagonally.
        for (Point n : {Point{x - 1, y}, Point{x + 1, y}, Point{x, y - 1}, Point{x, y + 1}})
          EXPECT_NE(ellipse.ColorAt(n.x, n.y), kWhite) << "leak at " << x << "," << y;
      }
      if (c == kBlack) {
        touchesTop |= y == b.top;
        touchesBottom |= y == b.bottom - 1;
        touchesLeft |= x == b.left;
        touchesRight |= x == b.right - 1;
      }
    }
  }
  // Reaching all four sides shows that the ellipse fills its box; a smaller, centred one would
  // pass the symmetry checks.
  EXPECT_TRUE(touchesTop && touchesBottom && touchesLeft && touchesRight);
  // A box less than three pixels wide or high is all outline. At 3 x 3 the one inner pixel is (1,
  // 1) from the corner, which is where w / 2 and h / 2 point.
  if (w >= 3 && h >= 3) {
    EXPECT_EQ(ellipse.ColorAt(b.left + w / 2, b.top + h / 2), kRed);
  }
}

// Even and odd sides are mixed, because the centre falls between two pixels for the one and on a
// pixel for the other. Some boxes lie away from the origin, and wide, tall and very small ones are
// included.
INSTANTIATE_TEST_SUITE_P(Boxes, Ellipses,
                         ::testing::Values(Rect{0, 0, 10, 10}, Rect{1, 2, 12, 9}, Rect{0, 0, 40, 12}, Rect{2, 1, 9, 25},
                                           Rect{0, 0, 3, 3}, Rect{3, 3, 60, 31}));

TEST(Ellipses, DottedUnfilledOutlineDrawsPartOfTheSolidRim) {
  Rect b{0, 0, 40, 24};
  Surface solid = DrawEllipse(b, [&](DC& dc) { dc.Ellipse(0, 0, 40, 24); });
  Surface dotted = DrawEllipse(b, [&](DC& dc) {
    dc.SelectPen({psDot, 1, kBlack});
    dc.SelectBrush({bsClear, kRed});
    // Keeps the gaps unpainted; in opaque mode they would take the background colour.
    dc.SetBkMode(TRANSPARENT);
    dc.RoundRect(0, 0, 40, 24, 80, 48);
  });
  auto rim = PointsOf(solid, kBlack), dots = PointsOf(dotted, kBlack);
  EXPECT_TRUE(PointsOf(dotted, kRed).empty());
  // Each dot must lie on the solid outline, so the pen style may leave pixels out but not move
  // any.
  for (Point p : dots) EXPECT_EQ(solid.ColorAt(p.x, p.y), kBlack) << p.x << "," << p.y;
  // Three on and three off should leave about half of the rim. The bounds of 35 and 65 percent
  // allow for where the pattern starts and ends.
  EXPECT_GT(dots.size(), rim.size() * 35 / 100);
  EXPECT_LT(dots.size(), rim.size() * 65 / 100);
}

TEST(Ellipses, SmallCornersRoundOnlyTheCorners) {
  // Corner ellipses of 6 x 6 have a radius of 3, so in the 12 x 12 box the sides are straight
  // between about 3 and 8. The points checked lie in that part, (0, 4) near its beginning.
  Surface s = DrawEllipse({0, 0, 12, 12}, [](DC& dc) { dc.RoundRect(0, 0, 12, 12, 6, 6); });
  EXPECT_EQ(s.ColorAt(0, 0), kWhite);
  EXPECT_EQ(s.ColorAt(11, 11), kWhite);
  for (Point p : {Point{0, 6}, Point{11, 6}, Point{6, 0}, Point{6, 11}, Point{0, 4}})
    EXPECT_EQ(s.ColorAt(p.x, p.y), kBlack) << p.x << "," << p.y;
  EXPECT_EQ(s.ColorAt(6, 6), kRed);
}

TEST(Rects, HelpersFollowThePlatform) {
  Rect r{10, 10, 20, 30};
  InflateRect(r, -4, -4);
  // Each side moves in by 4, so the width goes from 10 to 2 and the height from 20 to 12.
  EXPECT_EQ(r, (Rect{14, 14, 16, 26}));
  OffsetRect(r, 1, 1);
  EXPECT_EQ(r, (Rect{15, 15, 17, 27}));
  Rect out;
  EXPECT_TRUE(IntersectRect(out, {0, 0, 10, 10}, {5, 5, 20, 20}));
  EXPECT_EQ(out, (Rect{5, 5, 10, 10}));
  // The two share only the line x = 5, which belongs to the second but not to the first, so they
  // have no pixel in common. `out` still holds the previous result, so the zeros below show that a
  // failed call writes it too.
  EXPECT_FALSE(IntersectRect(out, {0, 0, 5, 5}, {5, 0, 10, 5}));
  EXPECT_EQ(out, Rect{});
  EXPECT_TRUE(PtInRect({0, 0, 5, 5}, {4, 4}));
  EXPECT_FALSE(PtInRect({0, 0, 5, 5}, {5, 4}));
}

TEST(Colours, SystemColoursGoThroughTheResolver) {
  Surface s(2, 1);
  DC dc(s);
  const COLORREF clBtnFace = 0x8000000F;
  // Any other colour comes back black, so a value altered on its way to the resolver would not
  // give the expected grey.
  SetColorResolver([](COLORREF c) { return c == 0x8000000F ? RGB(192, 192, 192) : RGB(0, 0, 0); });
  dc.FillRect({0, 0, 1, 1}, Brush{bsSolid, clBtnFace});
  // The resolver is process-wide. Taking it out prepares the second half of this test and also
  // keeps it from affecting tests that run later.
  SetColorResolver(nullptr);
  // The low 24 bits are 0xFF0000, which is blue in the 0x00BBGGRR layout.
  dc.FillRect({1, 0, 2, 1}, Brush{bsSolid, 0x80FF0000});
  EXPECT_EQ(s.ColorAt(0, 0), kGrey);
  EXPECT_EQ(s.ColorAt(1, 0), kBlue);  // without a resolver: the low 24 bits
}

}  // namespace
}  // namespace gdi
