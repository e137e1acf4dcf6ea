// The class library's graphics: font size and height, change events, colour names, the canvas
// text rules, and attribute objects and bitmaps streamed in form files.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "vcl/Controls.h"

using namespace vcl;

// At 96 pixels per inch the height is minus size * 96 / 72, rounded to nearest: 8 points give
// 10.67, so -11, and 10 give 13.33, so -13. Reading the size back rounds again, 11 * 72 / 96 =
// 8.25 to 8, and each size listed survives the trip.
TEST(Fonts, SizeInPointsAndHeightInPixels) {
  struct Case {
    int size, height;
  } cases[] = {{8, -11}, {10, -13}, {12, -16}, {1, -1}, {2, -3}, {0, 0}, {72, -96}};
  for (const Case& c : cases) {
    TFont f;
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.size;
    EXPECT_EQ(f.Size(), c.size) << c.size;
  }
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
}

TEST(GraphicsObjects, ChangesAndAssignFireOnChangeOnce) {
  TPen pen;
  int changes = 0;
  pen.SetOnChange([&](classes::TObject*) { ++changes; });
  pen.SetWidth(3);
  pen.SetWidth(3);  // no change, no event
  EXPECT_EQ(changes, 1);
  TPen other;
  other.SetColor(clRed);
  other.SetStyle(psDot);
  // Colour, style and width all differ here, yet the count goes up by one only: an assignment
  // reports once, not per attribute.
  pen.Assign(&other);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(pen.Color(), clRed);
  // Assign copies the attributes left at their defaults too, so the width of 3 set above gives way
  // to the other pen's 1.
  EXPECT_EQ(pen.Width(), 1);
  TBrush brush;
  EXPECT_THROW(brush.Assign(&pen), rtl::EConvertError);
}

TEST(Colors, NamesAndSystemColours) {
  AnsiString name;
  ASSERT_TRUE(ColorToIdent(clBtnFace, name));
  EXPECT_EQ(name, "clBtnFace");
  int64_t v = 0;
  // Names are looked up without regard to case.
  ASSERT_TRUE(IdentToColor("clyellow", v));
  EXPECT_EQ(v, clYellow);
  EXPECT_FALSE(ColorToIdent(0x123456, name));
  EXPECT_EQ(ColorToRGB(clBtnFace), gdi::RGB(192, 192, 192));
  EXPECT_EQ(ColorToRGB(clWindowText), gdi::RGB(0, 0, 0));
  EXPECT_EQ(ColorToRGB(clRed), gdi::RGB(255, 0, 0));
}

TEST(Canvas, TextBoxFilledOnlyWithASolidBrush) {
  gdi::Surface s(60, 20, 0x00FF00);  // green
  gdi::DC dc(s);
  TCanvas c;
  // A canvas has nothing to draw on until SetHandle gives it a device context, and drawing before
  // that throws.
  EXPECT_THROW(c.TextOut(0, 0, "x"), EInvalidGraphicOperation);
  c.SetHandle(&dc);
  c.Brush()->SetColor(clBlue);
  // A blank has no ink, so a pixel that changes can only come from the box behind the text.
  c.TextOut(0, 0, " ");
  EXPECT_EQ(s.ColorAt(1, 1), gdi::RGB(0, 0, 255));
  c.Brush()->SetStyle(bsClear);
  // Drawn at x = 30, clear of the blue box, where the surface still has its green.
  c.TextOut(30, 0, " ");
  EXPECT_EQ(s.ColorAt(31, 1), gdi::RGB(0, 255, 0));
  EXPECT_GT(c.TextWidth("MMM"), c.TextWidth("M"));
  int small = c.TextHeight("M");
  c.Font()->SetSize(20);
  EXPECT_GT(c.TextHeight("M"), small);
  c.Pen()->SetColor(clRed);
  c.MoveTo(0, 19);
  c.LineTo(10, 19);
  EXPECT_EQ(c.Pixels(9, 19), static_cast<TColor>(gdi::RGB(255, 0, 0)));
  EXPECT_NE(c.Pixels(10, 19), static_cast<TColor>(gdi::RGB(255, 0, 0)));  // the end point is not drawn
}

namespace {
class TSwatch : public TGraphicControl {
  KW_CLASS(TSwatch, TGraphicControl)
  explicit TSwatch(classes::TComponent* owner) : TGraphicControl(owner) {}
  TFont* Font() const { return font_.get(); }
  // Copies the attributes into the font the control owns; the pointer passed in is not kept, and
  // Font() goes on returning the same object.
  void SetFont(TFont* f) { font_->Assign(f); }
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* b) { glyph_->Assign(b); }
  static void Publish(classes::Published<TSwatch>& p) {
    p.Property("Font", &TSwatch::Font, &TSwatch::SetFont);
    p.Property("Glyph", &TSwatch::Glyph, &TSwatch::SetGlyph);
  }

 private:
  std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
  std::unique_ptr<TBitmap> glyph_ = std::make_unique<TBitmap>();
};
KW_IMPLEMENT_CLASS(TSwatch)
}  // namespace

TEST(Streaming, AttributeObjectsAndBitmapsRoundTrip) {
  // The loader finds the class by the name in the text, so it has to be registered before
  // LoadComponent runs.
  classes::RegisterClass(TSwatch::ClassInfo());
  TSwatch s(nullptr);
  s.SetName("Swatch1");
  s.SetBounds(4, 5, 30, 20);
  s.Font()->SetName("Arial");
  s.Font()->SetStyle({fsBold, fsItalic});
  s.Font()->SetColor(clBtnText);
  s.Glyph()->SetWidth(2);
  s.Glyph()->SetHeight(2);
  // One red pixel off the diagonal's start: a bitmap read back with its rows or its columns
  // reversed would have it elsewhere and fail the check on (1, 0).
  s.Glyph()->Canvas()->SetPixels(1, 0, clRed);
  AnsiString text = classes::WriteComponent(&s);
  EXPECT_NE(text.find("  Font.Color = clBtnText\n  Font.Height = -11\n  Font.Name = 'Arial'\n"
                      "  Font.Style = [fsBold, fsItalic]\n"),
            AnsiString::npos)
      << text;
  EXPECT_NE(text.find("Glyph.Data = {"), AnsiString::npos);
  auto back = classes::LoadComponent(text);
  // Only borrowed: `back` owns the loaded component and must outlive this pointer.
  auto* copy = static_cast<TSwatch*>(back.get());
  EXPECT_EQ(copy->Font()->Name(), "Arial");
  EXPECT_EQ(copy->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(copy->Glyph()->Surface().ColorAt(1, 0), gdi::RGB(255, 0, 0));
  EXPECT_EQ(copy->Left(), 4);
  // Writing the copy again compares all the stored properties at once, including those not checked
  // one by one above.
  EXPECT_EQ(classes::WriteComponent(copy), text);
}
