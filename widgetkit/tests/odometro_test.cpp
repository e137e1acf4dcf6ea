// The odometers, rendered: lines on the platform's pixels, the texts drawn in their cells, the
// font fitted to the whole text, and repaints on every change that shows.
#include <gtest/gtest.h>

#include "widgetkit/Odometro.h"
#include "widgetkit/Odometro2.h"

using namespace Odometro2;
using vcl::clBlack;
using vcl::clRed;
using vcl::clWhite;

namespace {
// Paints a control into a white surface that records the texts drawn.
struct Rendered {
  gdi::Surface surface;
  std::vector<gdi::TextOutRecord> texts;
  gdi::COLORREF At(int x, int y) const { return surface.ColorAt(x, y); }
  std::string Chars() const {
    std::string s;
    for (const auto& t : texts) s += t.text;
    return s;
  }
};

Rendered Render(vcl::TControl& c) {
  Rendered r{gdi::Surface(c.Width(), c.Height()), {}};
  gdi::TextLog& log = r.surface.EnableTextLog();
  gdi::DC dc(r.surface);
  c.PaintTo(dc, 0, 0);
  r.texts = log.Entries();
  return r;
}

// A red pen tells lines apart from the black glyphs.
void RedPen(vcl::TPen* pen) {
  pen->SetColor(clRed);
}
const gdi::COLORREF kRed = gdi::RGB(255, 0, 0);

bool ColumnIs(const Rendered& r, int x, gdi::COLORREF c) {
  for (int y = 0; y < r.surface.Height(); ++y)
    if (r.At(x, y) != c) return false;
  return true;
}
bool RowIs(const Rendered& r, int y, gdi::COLORREF c) {
  for (int x = 0; x < r.surface.Width(); ++x)
    if (r.At(x, y) != c) return false;
  return true;
}
int CountColor(const Rendered& r, gdi::COLORREF c) {
  int n = 0;
  for (int y = 0; y < r.surface.Height(); ++y)
    for (int x = 0; x < r.surface.Width(); ++x) n += r.At(x, y) == c;
  return n;
}
}  // namespace

TEST(Odometro2, DefaultShowsFiveCellsWithFrameAndSeparators) {
  TOdometro2 o(nullptr);
  EXPECT_EQ(o.Width(), 96);
  EXPECT_EQ(o.Height(), 24);
  EXPECT_EQ(o.NumDigits(), 5);
  EXPECT_EQ(o.Style(), (TOdometroStyle{osBorder, osSeparator, osZeroes}));
  EXPECT_EQ(o.Style().Bits(), 7);
  o.SetValue(42);
  RedPen(o.Pen());
  Rendered r = Render(o);
  for (int x : {0, 19, 38, 57, 76, 95}) EXPECT_TRUE(ColumnIs(r, x, kRed)) << x;
  EXPECT_TRUE(RowIs(r, 0, kRed));
  EXPECT_TRUE(RowIs(r, 23, kRed));
  EXPECT_EQ(CountColor(r, kRed), 6 * 24 + 2 * 96 - 12);  // nothing else in the pen colour
  ASSERT_EQ(r.Chars(), "00042");
  // Each character is centred in its cell: x = round(19 i) + (19 - width) div 2.
  for (int i = 0; i < 5; ++i) {
    const auto& t = r.texts[static_cast<std::size_t>(i)];
    EXPECT_EQ(t.position.x, 19 * i + (19 - t.extent.cx) / 2) << i;
    EXPECT_EQ(t.position.y, (24 - t.extent.cy) / 2) << i;
  }
}

TEST(Odometro2, StyleSwitchesFrameSeparatorsAndPadding) {
  struct Case {
    TOdometroStyle style;
    int32_t value;
    const char* shown;
    bool columns, rows;
  } cases[] = {
      {{}, 42, "   42", false, false},
      {{osSeparator}, 42, "   42", true, false},
      {{osBorder}, 42, "   42", true, true},
      {{osZeroes}, -42, "00-42", false, false},
      {{osBorder, osSeparator}, -42, "  -42", true, true},
      {{osBorder, osSeparator, osZeroes}, 1234567, "12345", true, true},
  };
  for (const auto& c : cases) {
    TOdometro2 o(nullptr);
    RedPen(o.Pen());
    o.SetStyle(c.style);
    o.SetValue(c.value);
    Rendered r = Render(o);
    EXPECT_EQ(r.Chars(), c.shown) << c.shown;
    EXPECT_EQ(ColumnIs(r, 0, kRed) && ColumnIs(r, 95, kRed), c.columns) << c.shown;
    EXPECT_EQ(r.At(5, 0) == kRed && r.At(5, 23) == kRed, c.rows) << c.shown;
    if (!c.columns && !c.rows) {
      EXPECT_EQ(CountColor(r, kRed), 0) << c.shown;
    }
    // Inner separators only with osSeparator.
    EXPECT_EQ(ColumnIs(r, 19, kRed), c.style.Contains(osSeparator)) << c.shown;
  }
}

TEST(Odometro2, FontIsFittedToTheWholeText) {
  TOdometro2 seven(nullptr), five(nullptr);
  seven.SetHeight(200);  // tall: the width limits the fit
  five.SetHeight(200);
  seven.SetValue(1234567);
  five.SetValue(12345);
  Rendered a = Render(seven), b = Render(five);
  EXPECT_EQ(a.Chars(), "12345");
  EXPECT_LT(a.texts[0].pixelSize, b.texts[0].pixelSize);
  EXPECT_EQ(seven.Font()->Size(), 8);  // painting leaves the control's own font alone
  EXPECT_EQ(seven.Font()->Name(), "MS Sans Serif");
}

TEST(Odometro2, TextTooLargeForTheControlStillPaints) {
  TOdometro2 o(nullptr);
  o.SetBounds(0, 0, 4, 3);  // not even 1 point fits: the size ends at 0
  o.SetValue(99999);
  Rendered r = Render(o);
  ASSERT_EQ(r.texts.size(), 5u);
  EXPECT_GE(r.texts[0].pixelSize, 1);  // the smallest size the renderer accepts
}

// Controls taller than the renderer's largest characters: the fit ends at that size instead of
// raising the size for ever, and a text that stops fitting just below it keeps its own fit.
TEST(Odometro2, FitEndsAtTheRenderersLargestSize) {
  struct Case {
    int width, height;
    bool atCap;  // the text still fits at the largest size
  } cases[] = {{2400, 4000, false}, {2400, 4800, true}, {2400, 9000, true}, {3000, 3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TOdometro2 o(nullptr);
    o.SetNumDigits(1);
    o.SetValue(7);
    o.SetBounds(0, 0, c.width, c.height);
    Rendered r = Render(o);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_LE(r.texts[0].pixelSize, gdi::kMaxPixelSize);
    if (c.atCap)
      EXPECT_EQ(r.texts[0].pixelSize, gdi::kMaxPixelSize);
    else
      EXPECT_LT(r.texts[0].pixelSize, gdi::kMaxPixelSize);
  }
}

TEST(Odometro, BorderStyleSwitchesAllLines) {
  Odometro::TOdometro o(nullptr);
  EXPECT_EQ(o.BorderStyle(), vcl::bsSingle);
  o.SetValue(-42);
  RedPen(o.Pen());
  Rendered r = Render(o);
  EXPECT_EQ(r.Chars(), "00-42");
  for (int x : {0, 19, 38, 57, 76, 95}) EXPECT_TRUE(ColumnIs(r, x, kRed)) << x;
  EXPECT_TRUE(RowIs(r, 0, kRed));
  EXPECT_TRUE(RowIs(r, 23, kRed));
  o.SetBorderStyle(vcl::bsNone);
  Rendered none = Render(o);
  EXPECT_EQ(CountColor(none, kRed), 0);
  EXPECT_EQ(none.Chars(), "00-42");
}

namespace {
// An odometer on a container, counting its paints.
class CountingOdometer : public TOdometro2 {
 public:
  using TOdometro2::TOdometro2;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    TOdometro2::Paint();
  }
};
}  // namespace

TEST(Odometro2, EveryVisibleChangeRepaints) {
  vcl::TWinControl form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* o = new CountingOdometer(&form);
  o->SetParent(&form);
  form.UpdateNow();
  ASSERT_EQ(o->paints, 1);
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool repaints;
  } changes[] = {
      {"Brush.Color", [&] { o->Brush()->SetColor(vcl::clYellow); }, true},
      {"Pen.Width", [&] { o->Pen()->SetWidth(2); }, true},
      {"Font.Name", [&] { o->Font()->SetName("Arial"); }, true},
      {"Value", [&] { o->SetValue(7); }, true},
      {"Style", [&] { o->SetStyle({osZeroes}); }, true},
      {"NumDigits 1", [&] { o->SetNumDigits(1); }, true},
      {"NumDigits 10", [&] { o->SetNumDigits(10); }, true},
      {"NumDigits 0", [&] { o->SetNumDigits(0); }, false},
      {"NumDigits 11", [&] { o->SetNumDigits(11); }, false},
      {"NumDigits -1", [&] { o->SetNumDigits(-1); }, false},
      {"SetFont",
       [&] {
         vcl::TFont f;
         f.SetSize(20);
         o->SetFont(&f);
       },
       true},
  };
  for (const auto& c : changes) {
    int before = o->paints;
    c.apply();
    EXPECT_EQ(form.PaintPending(), c.repaints) << c.what;
    form.UpdateNow();
    EXPECT_EQ(o->paints - before, c.repaints ? 1 : 0) << c.what;
  }
  EXPECT_EQ(o->NumDigits(), 10);
  EXPECT_EQ(o->Font()->Size(), 20);
  // The container's surface shows the odometer at its place, on the container's face.
  EXPECT_EQ(form.Surface().ColorAt(0, 0), gdi::RGB(255, 255, 0));
  EXPECT_EQ(form.Surface().ColorAt(150, 50), vcl::ColorToRGB(vcl::clBtnFace));
}
