// The monthly odometers TOdometro3 and TOdometro4: the selected month's value on screen, a
// repaint for every monthly change, months out of range refused without touching memory, and
// form files that hold Index (when it is not 1) but never a monthly value.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "widgetkit/Odometro3.h"
#include "widgetkit/Odometro4.h"

namespace {

// Paints the control onto a surface of its own size and joins the logged texts in the order they
// were drawn, so the digits of separate cells read as one string and blank padding shows up as
// spaces.
std::string Shown(vcl::TControl& c) {
  gdi::Surface surface(c.Width(), c.Height());
  gdi::TextLog& log = surface.EnableTextLog();
  gdi::DC dc(surface);
  c.PaintTo(dc, 0, 0);
  std::string s;
  for (const auto& t : log.Entries()) s += t.text;
  return s;
}

template <class T>
class MonthlyOdometer : public ::testing::Test {};
using Classes = ::testing::Types<Odometro3::TOdometro3, Odometro4::TOdometro4>;
// Every test body below is compiled and run once for each class, so both must offer the same
// members.
TYPED_TEST_SUITE(MonthlyOdometer, Classes);

// Keeps the form's pending paint area observable.
struct Form {
  vcl::TWinControl form{nullptr};
  Form() { form.SetBounds(0, 0, 200, 100); }
  // Reading the state also uses it up: UpdateNow runs after the flag is saved, so each call
  // reports only changes made since the previous one.
  bool Repainted() {
    bool pending = form.PaintPending();
    form.UpdateNow();
    return pending;
  }
};

}  // namespace

TYPED_TEST(MonthlyOdometer, ShowsTheSelectedMonth) {
  Form f;
  auto* o = new TypeParam(&f.form);
  o->SetParent(&f.form);
  // Drops the paint left pending by the setup; otherwise the first check after SetValue could pass
  // without a repaint.
  f.Repainted();
  EXPECT_EQ(o->Width(), 96);
  EXPECT_EQ(o->Height(), 24);
  EXPECT_EQ(o->NumDigits(), 5);
  EXPECT_EQ(o->Style().Bits(), 7);
  EXPECT_EQ(o->Index(), 1);
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(o->Value(m), 0) << m;
  EXPECT_EQ(Shown(*o), "00000");

  o->SetValue(3, 123);
  EXPECT_TRUE(f.Repainted());  // another month than the one shown still repaints
  EXPECT_EQ(Shown(*o), "00000");
  // The cast takes the index type from the getter, so the same body compiles whatever type each
  // class uses.
  o->SetIndex(decltype(o->Index())(3));
  EXPECT_TRUE(f.Repainted());
  EXPECT_EQ(Shown(*o), "00123");
  EXPECT_EQ(o->GetValue(3), 123);

  o->SetStyle({});
  EXPECT_EQ(Shown(*o), "  123");  // blank padding, as TOdometro2
  o->SetValue(12, -7);
  o->SetIndex(decltype(o->Index())(12));
  EXPECT_EQ(Shown(*o), "   -7");
}

TYPED_TEST(MonthlyOdometer, MonthsOutsideTheYearAreIgnored) {
  Form f;
  auto* o = new TypeParam(&f.form);
  o->SetParent(&f.form);
  o->SetValue(1, 11);
  o->SetValue(12, 1212);
  f.Repainted();
  using Month = decltype(o->Index());
  // 0 and 13 sit just outside the range. 256 + 3 would turn into month 3 if it were cut to a byte,
  // and the stray 999 would then show in the final loop.
  for (int month : {0, 13, -1, 255, 256 + 3, INT32_MIN, INT32_MAX}) {
    o->SetValue(month, 999);
    o->SetIndex(Month(month));
    EXPECT_FALSE(f.Repainted()) << month;
    EXPECT_EQ(o->GetValue(month), 0) << month;
  }
  EXPECT_EQ(o->Index(), 1);
  // Months 1 and 12 were given distinct non-zero values, so a write spilling over from month 0 or
  // 13 would be noticed here.
  EXPECT_EQ(o->Value(1), 11);
  EXPECT_EQ(o->Value(12), 1212);
  for (int m = 2; m <= 11; ++m) EXPECT_EQ(o->Value(m), 0) << m;
}

TYPED_TEST(MonthlyOdometer, FormFileHoldsIndexButNoMonthlyValue) {
  std::string cls = TypeParam::ClassInfo().ClassName;
  classes::RegisterClass(TypeParam::ClassInfo());
  TypeParam o(nullptr);
  o.SetName("Odometro1");
  // Fills each month with a non-zero value, 100 to 1200, so a missing Value cannot be put down to
  // a zero default.
  for (int m = 1; m <= 12; ++m) o.SetValue(m, m * 100);
  std::string plain = classes::WriteComponent(&o);
  EXPECT_EQ(plain.find("Index"), std::string::npos) << plain;  // 1 is the default
  EXPECT_EQ(plain.find("Value"), std::string::npos) << plain;

  o.SetIndex(decltype(o.Index())(7));
  using Style = decltype(o.Style());
  o.SetStyle(Style{Style::Element::osBorder});
  o.SetNumDigits(8);
  o.Font()->SetName("Arial");
  std::string text = classes::WriteComponent(&o);
  // Comparing the whole text also fixes the order of the properties, with Index last.
  EXPECT_EQ(text, "object Odometro1: " + cls +
                      "\n  Left = 0\n  Top = 0\n  Style = [osBorder]\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = "
                      "clWindowText\n"
                      "  Font.Height = -11\n  Font.Name = 'Arial'\n  Font.Style = []\n  NumDigits = 8\n"
                      "  Index = 7\nend\n");
  EXPECT_EQ(text.find("Value"), std::string::npos);

  auto back = classes::LoadComponent(text);
  // The pointer is only borrowed from back, which must outlive it.
  auto* read = dynamic_cast<TypeParam*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Index(), 7);
  EXPECT_EQ(read->NumDigits(), 8);
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(read->Value(m), 0) << m;
  EXPECT_EQ(classes::WriteComponent(read), text);

  // A form naming a month outside the year keeps month 1.
  auto odd = classes::LoadComponent("object O: " + cls + "\n  Index = 13\nend\n");
  EXPECT_EQ(dynamic_cast<TypeParam*>(odd.get())->Index(), 1);
}
