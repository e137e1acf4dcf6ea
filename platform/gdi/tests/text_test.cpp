// Fonts and text: face lookup and fallback, metrics and extents, TextOut's box and background
// modes, DrawText's alignment and accelerator marks, the text log, and the caches under
// several threads.
#include <gtest/gtest.h>

#include <thread>

#include "Pictures.h"
#include "gdi/Gdi.h"

namespace gdi {
namespace {

using namespace gdi::testing;
using namespace rtl::literals;

// HeightFromPoints returns a negative height for ordinary sizes, which asks for a character height
// and not a cell height: 12 points become -16. Tests that need a cell height overwrite the field
// afterwards.
LogFont Face(const char* name, int points, int weight = FW_NORMAL, bool italic = false) {
  LogFont lf;
  lf.faceName = name;
  lf.height = HeightFromPoints(points);
  lf.weight = weight;
  lf.italic = italic;
  return lf;
}

// The smallest rectangle holding every pixel that is not `background`.
Rect InkBox(const Surface& s, COLORREF background) {
  // Starts inside out so that the first differing pixel replaces all four edges. Right and bottom
  // are exclusive, hence the x + 1 and y + 1; a surface of pure background returns {width, height,
  // 0, 0}.
  Rect box{s.Width(), s.Height(), 0, 0};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.ColorAt(x, y) != background)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  return box;
}

// Each requested name must resolve to the listed family, so the Liberation and DejaVu Serif faces
// have to be available where the test runs. Matching ignores case, and both an unknown and an
// empty name end at Liberation Sans.
TEST(FontLookup, StandInsAndFallbacks) {
  struct Case {
    const char* asked;
    const char* family;
  };
  const Case cases[] = {
      {"Arial", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"MS Sans Serif", "Liberation Sans"},
      {"Tahoma", "Liberation Sans"},
      {"System", "Liberation Sans"},
      {"DejaVu Serif", "DejaVu Serif"},
      {"No Such Face At All", "Liberation Sans"},
      {"", "Liberation Sans"},
  };
  for (const Case& c : cases) {
    Font f(Face(c.asked, 10));
    EXPECT_EQ(f.FamilyName(), c.family) << c.asked;
    EXPECT_GT(f.TextWidth("Hola"), 0) << c.asked;
  }
}

// The chosen face is judged by its file name, so this relies on font files that carry Bold or
// Italic in their names. The width comparison adds that the bold face is really the one measured.
TEST(FontLookup, BoldAndItalicPickTheirFaces) {
  EXPECT_NE(Font(Face("Arial", 10, FW_BOLD)).FileName().find("Bold"), std::string::npos);
  EXPECT_NE(Font(Face("Arial", 10, FW_NORMAL, true)).FileName().find("Italic"), std::string::npos);
  EXPECT_GT(Font(Face("Arial", 20, FW_BOLD)).TextWidth("Mmmm"), Font(Face("Arial", 20)).TextWidth("Mmmm"));
}

TEST(FontMetrics, HeightsFollowTheLogicalHeight) {
  // The expected values fit 96 pixels per inch and 72 points per inch: 8 * 96 / 72 = 10.67 rounds
  // to 11, and 12 * 96 / 72 is exactly 16. Going back, 11 * 72 / 96 = 8.25 rounds to 8.
  EXPECT_EQ(HeightFromPoints(8), -11);
  EXPECT_EQ(HeightFromPoints(12), -16);
  EXPECT_EQ(PointsFromHeight(-11), 8);
  // Sizes whose height leaves the 32-bit range keep their sign.
  EXPECT_EQ(HeightFromPoints(INT32_MAX), -INT32_MAX);
  // Negating INT32_MIN does not fit in 32 bits, so the result has to saturate at INT32_MAX.
  EXPECT_EQ(HeightFromPoints(INT32_MIN), INT32_MAX);

  Font em(Face("Arial", 12));  // character height 16 pixels
  EXPECT_EQ(em.PixelSize(), 16);
  const TextMetrics& m = em.Metrics();
  EXPECT_EQ(m.height, m.ascent + m.descent);
  // With a negative logical height the cell is taller than the requested 16 pixels, and
  // internalLeading is exactly that surplus.
  EXPECT_EQ(m.internalLeading, m.height - 16);
  EXPECT_GT(m.height, 16);

  LogFont cell = Face("Arial", 12);
  cell.height = 20;  // positive: the whole cell
  EXPECT_EQ(Font(cell).Metrics().height, 20);
  EXPECT_EQ(Font(cell).TextExtent("x").cy, 20);
}

// Neighbouring sizes are compared with >= because advances are whole pixels, so a width may stay
// the same from one size to the next.
TEST(FontMetrics, ExtentsGrowWithTheSizeAndAreSumsOfAdvances) {
  Size previous{0, 0};
  for (int points = 1; points <= 120; ++points) {
    Font f(Face("Arial", points));
    Size e = f.TextExtent("00042");
    EXPECT_GE(e.cx, previous.cx) << points;
    EXPECT_GE(e.cy, previous.cy) << points;
    EXPECT_EQ(e.cy, f.Metrics().height);
    // The extent must equal the plain sum of the advances, so kerning or overhang added in only
    // one of the two calls would break this. Code that places characters by summing CharWidths
    // depends on it.
    std::vector<int> widths;
    f.CharWidths("00042", widths);
    int sum = 0;
    for (int w : widths) sum += w;
    EXPECT_EQ(e.cx, sum);
    previous = e;
  }
  // The size grows tenfold, but only a factor above five is required, which leaves ample room for
  // rounding of the small advances.
  EXPECT_GT(Font(Face("Arial", 100)).TextWidth("00042"), 5 * Font(Face("Arial", 10)).TextWidth("00042"));
}

// Height 0 and extreme heights must still give a usable font: the pixel size stays within 1 to
// 4096, whichever sign the height has.
TEST(FontMetrics, DegenerateSizesStillMeasureAndDraw) {
  for (int height : {0, 1, -1, 2, 100000, -100000}) {
    LogFont lf = Face("Arial", 8);
    lf.height = height;
    Font f(lf);
    EXPECT_GE(f.PixelSize(), 1) << height;
    EXPECT_LE(f.PixelSize(), 4096) << height;
    EXPECT_GT(f.TextExtent("12345").cy, 0) << height;
    // The huge heights are measured but not drawn. For the small ones the drawing carries no
    // expectation of its own; it passes by returning.
    if (std::abs(height) < 1000) {
      Surface s(8, 8);
      DC dc(s);
      dc.SelectFont(f);
      dc.TextOut(0, 0, "12345");
    }
  }
  EXPECT_EQ(Font(LogFont{.height = 0}).PixelSize(), 1);
}

TEST(FontMetrics, WindowsCharactersAreMeasuredAsTheirCodePoints) {
  Font f(Face("Arial", 20));
  // The character is one byte above 0x7F, which is negative where char is signed; the cast keeps
  // it a code from 0 to 255.
  EXPECT_GT(f.CharWidth(static_cast<unsigned char>("ú"_ansi[0])), 0);
  EXPECT_EQ(f.TextWidth("Número"_ansi), f.TextWidth("N") + f.TextWidth("ú"_ansi) + f.TextWidth("mero"));
  Surface s(30, 30);
  DC dc(s);
  dc.SelectFont(f);
  dc.TextOut(0, 0, "€"_ansi);  // 0x80 in Windows-1252
  EXPECT_FALSE(PointsOf(s, kBlack).empty());
}

// The parameter is the background mode handed to SetBkMode.
class TextOutBox : public ::testing::TestWithParam<int> {};

// The text's top-left corner is the point given; OPAQUE fills exactly the text box, TRANSPARENT
// leaves the background and only sets ink.
TEST_P(TextOutBox, OpaqueFillsTheBoxTransparentLeavesTheBackground) {
  int mode = GetParam();
  // Blue differs from both the text colour and the background colour, so a pixel that was left
  // alone can be told from ink and from fill.
  Surface s(80, 40, ColorToPixel(kBlue));
  DC dc(s);
  // The Font is a temporary that dies with this statement, so the DC must keep what it needs from
  // it for the TextOut below.
  dc.SelectFont(Font(Face("Arial", 12)));
  dc.SetBkMode(mode);
  dc.SetBkColor(kWhite);
  dc.SetTextColor(kBlack);
  dc.TextOut(7, 5, "Hola");
  Size e = dc.GetTextExtentPoint("Hola");
  // Right and bottom are exclusive, as PtInRect treats them, so a box at x = 7 covers columns 7 to
  // 7 + e.cx - 1.
  Rect box{7, 5, 7 + e.cx, 5 + e.cy};
  int ink = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      COLORREF c = s.ColorAt(x, y);
      if (!PtInRect(box, {x, y})) {
        ASSERT_EQ(c, kBlue) << "outside the text box at " << x << "," << y;
        continue;
      }
      ink += c == kBlack;
      // A third colour fails here, so the default quality must give unblended ink. In OPAQUE mode
      // a blue pixel inside the box fails too, which proves the fill has no gaps.
      ASSERT_TRUE(c == kBlack || c == (mode == OPAQUE ? kWhite : kBlue)) << x << "," << y;
    }
  }
  EXPECT_GT(ink, 20);
  if (mode == OPAQUE) {
    EXPECT_EQ(InkBox(s, kBlue), box);
  }
}

INSTANTIATE_TEST_SUITE_P(BackgroundModes, TextOutBox, ::testing::Values(OPAQUE, TRANSPARENT),
                         [](const auto& mode) { return mode.param == OPAQUE ? "Opaque" : "Transparent"; });

TEST(TextOut, AlignmentMovesTheBox) {
  Font f(Face("Arial", 12));
  Size e = f.TextExtent("Hola");
  struct Case {
    unsigned align;
    Point topLeft;
  };
  // The reference point is (40, 20) throughout, and topLeft is where the box must land. For
  // TA_BASELINE the point lies on the baseline, so the top is one ascent higher; TA_CENTER halves
  // the width with integer division.
  const Case cases[] = {
      {TA_TOP | TA_LEFT, {40, 20}},
      {TA_TOP | TA_RIGHT, {40 - e.cx, 20}},
      {TA_TOP | TA_CENTER, {40 - e.cx / 2, 20}},
      {TA_BOTTOM | TA_LEFT, {40, 20 - e.cy}},
      {TA_BASELINE | TA_LEFT, {40, 20 - f.Metrics().ascent}},
  };
  for (const Case& c : cases) {
    Surface s(100, 50);
    // The log's device position is the top-left corner after alignment, so placement is checked
    // without searching for pixels. A fresh surface per case keeps the count at one.
    TextLog& log = s.EnableTextLog();
    DC dc(s);
    dc.SelectFont(f);
    dc.SetTextAlign(c.align);
    dc.TextOut(40, 20, "Hola");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].device, c.topLeft) << c.align;
  }
}

// The text contains a blank, so both lines must also run across a character that has no ink of its
// own.
TEST(TextOut, UnderlineAndStrikeOutSpanTheText) {
  LogFont lf = Face("Arial", 16);
  lf.underline = true;
  lf.strikeOut = true;
  Font f(lf);
  Surface s(100, 40);
  DC dc(s);
  dc.SelectFont(f);
  dc.TextOut(2, 2, "o o");
  int width = f.TextWidth("o o");
  int baseline = 2 + f.Metrics().ascent;
  // Both offsets are positive distances from the baseline: the underline offset is added to go
  // down, the strike-out offset subtracted to go up.
  int under = baseline + f.DecorationMetrics().underlineOffset;
  int strike = baseline - f.DecorationMetrics().strikeOutOffset;
  for (int x = 2; x < 2 + width; ++x) {
    EXPECT_EQ(s.ColorAt(x, under), kBlack) << x;
    EXPECT_EQ(s.ColorAt(x, strike), kBlack) << x;
  }
  // The first column past the advance width stays white, so the underline ends exactly with the
  // text.
  EXPECT_EQ(s.ColorAt(2 + width, under), kWhite);
}

TEST(TextOut, AntialiasedTextBlendsGreyEdges) {
  LogFont lf = Face("Arial", 16);
  Surface mono(60, 30), grey(60, 30);
  for (Surface* s : {&mono, &grey}) {
    DC dc(*s);
    // Only the quality differs between the two passes, so any grey comes from antialiasing and not
    // from the face or size.
    lf.quality = s == &grey ? ANTIALIASED_QUALITY : DEFAULT_QUALITY;
    dc.SelectFont(Font(lf));
    dc.TextOut(2, 2, "Rosa");
  }
  auto onlyBlackAndWhite = [](const Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x)
        if (s.ColorAt(x, y) != kBlack && s.ColorAt(x, y) != kWhite) return false;
    return true;
  };
  EXPECT_TRUE(onlyBlackAndWhite(mono));
  EXPECT_FALSE(onlyBlackAndWhite(grey));
}

TEST(TextLog, RecordsPositionsTextsAndFontsOnSurfaceAndContext) {
  Surface s(100, 50);
  TextLog& surfaceLog = s.EnableTextLog();
  // Declared before the DC, which receives its address, so the log is destroyed after the DC.
  TextLog contextLog;
  DC dc(s);
  dc.SetTextLog(&contextLog);
  // The origin shifts device positions but not the recorded logical ones: (3, 4) becomes (13, 9).
  dc.SetViewportOrg({10, 5});
  dc.SelectFont(Font(Face("Times New Roman", 14)));
  dc.SetTextColor(kRed);
  dc.TextOut(3, 4, "1");
  dc.TextOut(-2, 0, "22");
  for (const TextLog* log : {&surfaceLog, &contextLog}) {
    ASSERT_EQ(log->Count(), 2u);
    const TextOutRecord& first = log->Entries()[0];
    EXPECT_EQ(first.text, "1");
    EXPECT_EQ(first.position, (Point{3, 4}));
    EXPECT_EQ(first.device, (Point{13, 9}));
    EXPECT_EQ(first.fontHeight, HeightFromPoints(14));
    // The log keeps the name that was asked for, not the family that stands in for it.
    EXPECT_EQ(first.faceName, "Times New Roman");
    EXPECT_EQ(first.color, kRed);
    EXPECT_EQ(first.extent, dc.GetTextExtentPoint("1"));
    EXPECT_EQ(log->Entries()[1].position, (Point{-2, 0}));
  }
  // The surface's log is not read after this point. The context's log is independent of it and
  // must still receive the third text.
  s.DisableTextLog();
  dc.TextOut(0, 0, "3");
  EXPECT_EQ(contextLog.Count(), 3u);
}

// ---- DrawText ------------------------------------------------------------------------------

struct DrawTextRun {
  // The member order matters: log and dc are both initialised from surface, and font must exist
  // before the constructor body selects it.
  Surface surface{120, 40};
  TextLog& log = surface.EnableTextLog();
  DC dc{surface};
  Font font{Face("MS Sans Serif", 8)};
  DrawTextRun() { dc.SelectFont(font); }
};

TEST(DrawText, CentresOneLineInTheRectangle) {
  DrawTextRun run;
  Rect r{10, 4, 110, 34};
  int height = run.dc.DrawText("Aceptar", r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  Size e = run.font.TextExtent("Aceptar");
  ASSERT_EQ(run.log.Count(), 1u);
  EXPECT_EQ(run.log.Entries()[0].device, (Point{(10 + 110 - e.cx) / 2, (4 + 34 - e.cy) / 2}));
  // With DT_VCENTER the returned height runs from the top of the rectangle to the bottom of the
  // text, not just over the line. If e.cy were 14, the text would start at 12 and the result would
  // be 12 + 14 - 4 = 22.
  EXPECT_EQ(height, (4 + 34 - e.cy) / 2 + e.cy - 4);
  EXPECT_EQ(r, (Rect{10, 4, 110, 34}));
}

TEST(DrawText, AlignsLeftRightAndBottom) {
  struct Case {
    unsigned format;
    bool right, bottom;
  };
  for (Case c : {Case{DT_SINGLELINE | DT_LEFT, false, false}, Case{DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, true, true}}) {
    DrawTextRun run;
    Rect r{10, 4, 110, 34};
    run.dc.DrawText("Ok", r, c.format);
    Size e = run.font.TextExtent("Ok");
    EXPECT_EQ(run.log.Entries()[0].device, (Point{c.right ? 110 - e.cx : 10, c.bottom ? 34 - e.cy : 4}));
  }
}

TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
  DrawTextRun run;
  // The rectangle is deliberately smaller than the text: DT_CALCRECT keeps left and top and
  // replaces right and bottom. The mark's ampersand takes no width, hence the comparison with
  // "Guardar".
  Rect r{5, 6, 7, 8};
  int height = run.dc.DrawText("&Guardar", r, DT_SINGLELINE | DT_CALCRECT);
  Size e = run.font.TextExtent("Guardar");
  EXPECT_EQ(r, (Rect{5, 6, 5 + e.cx, 6 + e.cy}));
  EXPECT_EQ(height, e.cy);
  EXPECT_EQ(run.log.Count(), 0u);
  EXPECT_TRUE(PointsOf(run.surface, kBlack).empty());

  // "\r\n" and "\n" each count as one line break, giving three lines. The width shrinks from 1000
  // to that of the widest line.
  Rect lines{0, 0, 1000, 0};
  EXPECT_EQ(run.dc.DrawText("uno\r\ndos\ntres", lines, DT_CALCRECT), 3 * e.cy);
  EXPECT_EQ(lines.right, run.font.TextWidth("tres"));
}

TEST(DrawText, WordBreakWrapsAtBlanks) {
  DrawTextRun run;
  // The rectangle is exactly as wide as the first two words, so a line that just fits must not
  // wrap. The blank at the break belongs to neither line.
  int width = run.font.TextWidth("uno dos");
  Rect r{0, 0, width, 40};
  run.dc.DrawText("uno dos tres", r, DT_WORDBREAK);
  ASSERT_EQ(run.log.Count(), 2u);
  EXPECT_EQ(run.log.Entries()[0].text, "uno dos");
  EXPECT_EQ(run.log.Entries()[1].text, "tres");
  EXPECT_EQ(run.log.Entries()[1].device.y, run.font.Metrics().height);
}

TEST(DrawText, AcceleratorMarks) {
  struct Case {
    const char* caption;
    unsigned extra;
    const char* drawn;
    int underlined;  // index of the underlined character in `drawn`, or -1
  };
  // A single ampersand vanishes and marks the next character, while a double one draws one
  // ampersand. In "&&&Salir" the first two draw "&" at index 0 and the third marks the S at index
  // 1. A trailing ampersand vanishes and marks nothing.
  const Case cases[] = {
      {"&Abrir", 0, "Abrir", 0},
      {"Ca&ncelar", 0, "Cancelar", 2},
      {"A && B", 0, "A & B", -1},
      {"&&&Salir", 0, "&Salir", 1},
      {"Fin&", 0, "Fin", -1},
      {"&Abrir", DT_NOPREFIX, "&Abrir", -1},
      {"&Abrir", DT_HIDEPREFIX, "Abrir", -1},
  };
  for (const Case& c : cases) {
    DrawTextRun run;
    Rect r{0, 0, 120, 40};
    run.dc.DrawText(c.caption, r, DT_SINGLELINE | DT_LEFT | DT_TOP | c.extra);
    ASSERT_EQ(run.log.Count(), 1u) << c.caption;
    EXPECT_EQ(run.log.Entries()[0].text, c.drawn) << c.caption;
    // The underline row: below the baseline, where no glyph of these captions has ink.
    int row = run.font.Metrics().ascent + run.font.DecorationMetrics().underlineOffset;
    std::vector<int> advances;
    run.font.CharWidths(c.drawn, advances);
    int x = 0;
    // Walks the row one advance at a time: the marked character must be underlined across its full
    // advance, and its neighbours must have no black pixel there.
    for (int i = 0; i < int(advances.size()); ++i) {
      int inked = 0;
      for (int k = 0; k < advances[std::size_t(i)]; ++k) inked += run.surface.ColorAt(x + k, row) == kBlack;
      int expected = i == c.underlined ? advances[std::size_t(i)] : 0;
      EXPECT_EQ(inked, expected) << c.caption << " char " << i;
      x += advances[std::size_t(i)];
    }
  }
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  for (unsigned noclip : {0u, unsigned(DT_NOCLIP)}) {
    Surface s(60, 30);
    DC dc(s);
    dc.SelectFont(Font(Face("Arial", 14)));
    // Ten pixels wide, far less than "WWWW" needs at 14 points. InkBox's right edge is exclusive,
    // so 12 still means the last inked column is 11.
    Rect r{2, 2, 12, 28};
    dc.DrawText("WWWW", r, DT_SINGLELINE | DT_LEFT | noclip);
    Rect ink = InkBox(s, kWhite);
    if (noclip) {
      EXPECT_GT(ink.right, 12);
    } else {
      EXPECT_LE(ink.right, 12);
    }
  }
}

// ---- caches under threads ------------------------------------------------------------------

TEST(FontCache, ManyThreadsMeasureAndDrawAlike) {
  // Each run has its own fonts, DC, surface and results, so what the threads share is the caches
  // beneath. The single-threaded run supplies the expected widths and picture.
  auto work = [](std::vector<int>& widths, Surface& s) {
    DC dc(s);
    for (int points = 1; points <= 60; ++points) {
      Font f(Face(points % 2 ? "Arial" : "Courier New", points));
      widths.push_back(f.TextWidth("00042"));
      dc.SelectFont(f);
      dc.TextOut(0, 0, "42");
    }
  };
  std::vector<int> expected;
  Surface reference(200, 100);
  work(expected, reference);
  std::vector<std::vector<int>> results(6);
  // Both vectors have their full size before the first thread starts, so the references passed
  // through std::ref stay valid.
  std::vector<Surface> surfaces(6, Surface(200, 100));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t)
    threads.emplace_back(work, std::ref(results[t]), std::ref(surfaces[t]));
  // The results may be read only after the joins; before that the threads are still writing to
  // them.
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < results.size(); ++t) {
    EXPECT_EQ(results[t], expected);
    EXPECT_EQ(Picture(surfaces[t]), Picture(reference));
  }
  EXPECT_GT(FontCacheStrikeCount(), 0u);
}

TEST(FontCache, DropsUnusedStrikesAndKeepsThoseInUse) {
  Font kept(Face("Liberation Sans", 9));
  int width = kept.TextWidth("00042");
  // Asks for 1300 different sizes, more than the 1024 strikes allowed below. Each temporary Font
  // is gone after its statement, so its strike may be dropped, while kept stays alive and must go
  // on measuring and drawing.
  for (int pixels = 1; pixels <= 1300; ++pixels) {
    LogFont lf = Face("Liberation Sans", 9);
    lf.height = -pixels;
    Font(lf).TextWidth("42");
  }
  EXPECT_LE(FontCacheStrikeCount(), 1024u);
  EXPECT_EQ(kept.TextWidth("00042"), width);
  Surface s(60, 20);
  DC dc(s);
  dc.SelectFont(kept);
  dc.TextOut(0, 0, "00042");
  EXPECT_FALSE(PointsOf(s, kBlack).empty());
}

// UTF-16 text draws the characters themselves: each of a Cyrillic letter, an arrow and a symbol
// (from a face that has it, when the chosen one lacks it) differs from the '?' that Windows-1252
// would have made of it; text Windows-1252 has draws as its ANSI form does.
TEST(DrawText, UnicodeTextDrawsItsOwnCharacters) {
  // The argument's type selects the ANSI or the UTF-16 overload of DrawText. Returning the whole
  // 120 by 40 surface lets two texts be compared pixel by pixel, position included.
  auto pixels = [](auto text) {
    DrawTextRun run;
    Rect r{0, 0, 120, 40};
    run.dc.DrawText(text, r, DT_SINGLELINE | DT_NOPREFIX);
    std::vector<Pixel> all;
    for (int y = 0; y < 40; ++y) all.insert(all.end(), run.surface.Row(y), run.surface.Row(y) + 120);
    return all;
  };
  auto question = pixels(std::string_view("?"));
  for (std::u16string_view c :
       {std::u16string_view(u"\u0418"), std::u16string_view(u"\u2192"), std::u16string_view(u"\u23F7")}) {
    auto drawn = pixels(c);
    EXPECT_NE(drawn, question) << static_cast<int>(c[0]);
    EXPECT_NE(drawn, pixels(std::string_view(" "))) << static_cast<int>(c[0]);  // some ink
  }
  // The narrow literal is split after \xF1 because a hexadecimal escape takes every hex digit that
  // follows, and the "a" of "ana" would be read as part of it.
  EXPECT_EQ(pixels(std::u16string_view(u"Ma\u00F1ana &Ok")), pixels(std::string_view("Ma\xF1"
                                                                                     "ana &Ok")));
  DrawTextRun run;
  EXPECT_EQ(run.font.TextWidth(std::u16string_view(u"Ma\u00F1ana")), run.font.TextWidth("Ma\xF1"
                                                                                        "ana"));
}

}  // namespace
}  // namespace gdi
