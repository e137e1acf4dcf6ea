// TRoundButton: the face it draws for a draw request (rims, focus ellipse, caption place and
// colour, nothing outside the outer ellipse), and the button on a real form on the headless
// display: pressed and released by the mouse, kept owner-drawn when it becomes the default
// button, clicked by Enter as the default button and by Escape as the cancel one.
#include <gtest/gtest.h>

#include "vcl/Forms.h"
#include "widgetkit/RoundButton.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"

using RoundButton::TRoundButton;

namespace {

const gdi::COLORREF kSentinel = gdi::RGB(255, 0, 255);
const gdi::COLORREF kDark = vcl::ColorToRGB(vcl::clWindowFrame);
const gdi::COLORREF kLight = vcl::ColorToRGB(vcl::clBtnHighlight);
const gdi::COLORREF kShadow = vcl::ColorToRGB(vcl::clBtnShadow);
const gdi::COLORREF kFace = vcl::ColorToRGB(vcl::clBtnFace);

// One draw request on a surface filled with a colour the button never uses.
struct Drawn {
  gdi::Surface surface;
  std::vector<gdi::TextOutRecord> texts;
  gdi::COLORREF At(int x, int y) const { return surface.ColorAt(x, y); }
  int Count(gdi::COLORREF c) const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += At(x, y) == c;
    return n;
  }
};

Drawn Draw(TRoundButton& b, unsigned state) {
  Drawn d{gdi::Surface(b.Width(), b.Height(), gdi::ColorToPixel(kSentinel)), {}};
  gdi::TextLog& log = d.surface.EnableTextLog();
  gdi::DC dc(d.surface);
  win::DRAWITEMSTRUCT dis;
  dis.CtlType = win::ODT_BUTTON;
  dis.itemAction = win::ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hDC = &dc;
  dis.rcItem = {0, 0, b.Width(), b.Height()};
  b.Perform(win::CN_DRAWITEM, 0, reinterpret_cast<win::LPARAM>(&dis));
  d.texts = log.Entries();
  return d;
}

// The pixels of a row that the button painted, as [first, last] (first > last: none).
std::pair<int, int> PaintedSpan(const Drawn& d, int y) {
  int first = d.surface.Width(), last = -1;
  for (int x = 0; x < d.surface.Width(); ++x)
    if (d.At(x, y) != kSentinel) first = std::min(first, x), last = x;
  return {first, last};
}

}  // namespace

TEST(RoundButtonFace, SquareDrawsCirclesWideDrawsAnEllipseTouchingAllSides) {
  TRoundButton square(nullptr), wide(nullptr);
  square.SetBounds(0, 0, 75, 75);
  wide.SetBounds(0, 0, 150, 40);
  for (TRoundButton* b : {&square, &wide}) {
    b->SetCaption("Ok");
    Drawn d = Draw(*b, 0);
    int w = b->Width(), h = b->Height();
    // Touches all four sides, leaves the four corners alone.
    EXPECT_NE(d.At(w / 2, 0), kSentinel) << w;
    EXPECT_NE(d.At(w / 2, h - 1), kSentinel) << w;
    EXPECT_NE(d.At(0, h / 2), kSentinel) << w;
    EXPECT_NE(d.At(w - 1, h / 2), kSentinel) << w;
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) EXPECT_EQ(d.At(x, y), kSentinel) << w;
    // Every row painted and centred (the inner rim, one pixel smaller to the right, may stick
    // out by one on the left).
    for (int y = 0; y < h; ++y) {
      auto [first, last] = PaintedSpan(d, y);
      ASSERT_LE(first, last) << w << " row " << y;
      EXPECT_LE(std::abs(first - (w - 1 - last)), 1) << w << " row " << y;
    }
    EXPECT_EQ(d.At(w / 2, h / 2 - 12), kFace) << w;  // filled with the face colour
  }
  // A circle: as many pixels painted in each column as in the row of the same index.
  Drawn d = Draw(square, 0);
  for (int i = 0; i < 75; ++i) {
    auto [first, last] = PaintedSpan(d, i);
    int column = 0;
    for (int y = 0; y < 75; ++y) column += d.At(i, y) != kSentinel;
    EXPECT_EQ(last - first + 1, column) << i;
  }
}

TEST(RoundButtonFace, PaintsNothingOutsideTheOuterEllipse) {
  for (auto [w, h] : {std::pair{75, 75}, {150, 40}, {31, 90}}) {
    // The outer ellipse alone, as the drawing layer rasterizes it.
    gdi::Surface mask(w, h, gdi::ColorToPixel(kSentinel));
    gdi::DC dc(mask);
    dc.RoundRect(0, 0, w, h, 2 * w, 2 * h);
    TRoundButton b(nullptr);
    b.SetBounds(0, 0, w, h);
    b.SetCaption("Un texto largo que no cabe");
    for (unsigned state : {0u, unsigned(win::ODS_SELECTED | win::ODS_FOCUS)}) {
      Drawn d = Draw(b, state);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (mask.ColorAt(x, y) == kSentinel) {
            ASSERT_EQ(d.At(x, y), kSentinel) << w << "x" << h << " " << x << "," << y;
          }
        }
    }
  }
}

TEST(RoundButtonFace, PressSwapsTheRimsAndMovesTheCaption) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 75, 75);
  b.SetCaption("&Ok");
  Drawn up = Draw(b, 0), down = Draw(b, win::ODS_SELECTED), again = Draw(b, 0);
  // Released: light over the top and the left, dark along the bottom and the right.
  EXPECT_EQ(up.At(37, 0), kLight);
  EXPECT_EQ(up.At(0, 37), kLight);
  EXPECT_EQ(up.At(37, 74), kDark);
  EXPECT_EQ(up.At(74, 37), kDark);
  // Pressed: the other way round.
  EXPECT_EQ(down.At(37, 0), kDark);
  EXPECT_EQ(down.At(0, 37), kDark);
  EXPECT_EQ(down.At(37, 74), kLight);
  EXPECT_EQ(down.At(74, 37), kLight);
  ASSERT_EQ(up.texts.size(), 1u);
  ASSERT_EQ(down.texts.size(), 1u);
  EXPECT_EQ(up.texts[0].text, "Ok");  // the accelerator mark is not drawn
  EXPECT_EQ(down.texts[0].device.x, up.texts[0].device.x + 1);
  EXPECT_EQ(down.texts[0].device.y, up.texts[0].device.y + 1);
  // Releasing restores every pixel.
  for (int y = 0; y < 75; ++y)
    for (int x = 0; x < 75; ++x) ASSERT_EQ(again.At(x, y), up.At(x, y)) << x << "," << y;
}

TEST(RoundButtonFace, FocusDrawsADottedEllipseFourPixelsInside) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 75, 75);
  struct Case {
    unsigned state;
    gdi::COLORREF ring;  // expected colour of the dots, kFace: no ring
  } cases[] = {
      {0, kFace},
      {win::ODS_FOCUS, kDark},
      {win::ODS_FOCUS | win::ODS_SELECTED, kShadow},
  };
  for (const Case& c : cases) {
    Drawn d = Draw(b, c.state);
    // Along row 4 (the top of the shrunk ellipse) and column 4 (its left side).
    int dots = 0, gaps = 0;
    for (int x = 30; x <= 44; ++x) {
      gdi::COLORREF p = d.At(x, 4);
      dots += p == c.ring && c.ring != kFace;
      gaps += p == kFace;
      EXPECT_TRUE(p == kFace || p == c.ring) << c.state << " x " << x;
    }
    if (c.ring == kFace) {
      EXPECT_EQ(gaps, 15) << c.state;
    } else {
      EXPECT_GT(dots, 3) << c.state;  // dotted: some on,
      EXPECT_GT(gaps, 3) << c.state;  // some off
    }
    bool leftSide = false;
    for (int y = 30; y <= 44; ++y) leftSide = leftSide || d.At(4, y) != kFace;
    EXPECT_EQ(leftSide, c.ring != kFace) << c.state;
    EXPECT_EQ(d.At(37, 5), kFace) << c.state;  // just inside the ring
  }
}

TEST(RoundButtonFace, DisabledCaptionIsShadowAtRunTimeOnly) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 150, 40);
  b.SetCaption("Vale");
  b.Font()->SetColor(vcl::clRed);
  EXPECT_EQ(Draw(b, 0).texts.at(0).color, gdi::RGB(255, 0, 0));
  b.SetEnabled(false);
  EXPECT_EQ(Draw(b, win::ODS_DISABLED).texts.at(0).color, kShadow);
  b.SetDesigning(true);
  EXPECT_EQ(Draw(b, win::ODS_DISABLED).texts.at(0).color, gdi::RGB(255, 0, 0));
  EXPECT_EQ(b.Font()->Color(), vcl::clRed);  // the button's own font is left alone
}

TEST(RoundButtonFace, EmptyCaptionDrawsOnlyTheEllipses) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 75, 75);
  Drawn d = Draw(b, 0);
  EXPECT_TRUE(d.texts.empty() || d.texts[0].text.empty());
  // Only rim, face and untouched corners: no caption pixels inside.
  for (int y = 5; y < 70; ++y)
    for (int x = 5; x < 70; ++x) {
      gdi::COLORREF p = d.At(x, y);
      ASSERT_TRUE(p == kFace || p == kSentinel || p == kDark || p == kLight) << x << "," << y;
    }
  EXPECT_EQ(d.At(37, 37), kFace);
}

TEST(RoundButtonFace, MeasureAnswersTheControlsSize) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 150, 40);
  win::MEASUREITEMSTRUCT mis;
  b.Perform(win::CN_MEASUREITEM, 0, reinterpret_cast<win::LPARAM>(&mis));
  EXPECT_EQ(mis.itemWidth, 150u);
  EXPECT_EQ(mis.itemHeight, 40u);
}

TEST(RoundButtonFace, LongCaptionIsCutAt255Characters) {
  TRoundButton b(nullptr);
  b.SetBounds(0, 0, 75, 75);
  b.SetCaption(std::string(300, 'x'));
  Drawn d = Draw(b, 0);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_LE(d.texts[0].text.size(), 255u);
}

// ---- on a form -------------------------------------------------------------------------------

namespace {
class RoundButtonOnForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDisplay_ = win::SetDisplay(win::CreateHeadlessDisplay());
    previousClock_ = win::SetClock(&clock_);
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    form_->SetBounds(0, 0, 240, 120);
    form_->SetColor(vcl::clAqua);
    button_ = new TRoundButton(form_.get());
    button_->SetBounds(10, 10, 75, 75);
    button_->SetCaption("&Redondo");
    button_->SetOnClick([this](classes::TObject*) { ++clicks_; });
    button_->SetParent(form_.get());
    other_ = new vcl::TButton(form_.get());
    other_->SetBounds(120, 10, 75, 25);
    other_->SetCaption("&Otro");
    other_->SetParent(form_.get());
    form_->Show();
    win::PumpMessages();
  }
  void TearDown() override {
    form_.reset();
    win::PumpMessages();
    win::SetClock(previousClock_);
    win::SetDisplay(std::move(previousDisplay_));
  }
  gdi::COLORREF Pixel(int x, int y) const {
    const gdi::Surface* s = win::GetWindowSurface(form_->Handle());
    win::RECT client = win::GetClientAreaInSurface(form_->Handle());
    return s->ColorAt(client.left + x, client.top + y);
  }
  void Mouse(win::MouseAction action, int x, int y) {
    win::InjectMouse(form_->Handle(), action, {x, y});
    win::PumpMessages();
  }
  win::ManualClock clock_;
  win::Clock* previousClock_ = nullptr;
  std::unique_ptr<win::Display> previousDisplay_;
  std::unique_ptr<vcl::TForm> form_;
  TRoundButton* button_ = nullptr;
  vcl::TButton* other_ = nullptr;
  int clicks_ = 0;
};
}  // namespace

TEST_F(RoundButtonOnForm, MousePressAndReleaseRepaintTheFace) {
  // Button at (10, 10): its top centre is (47, 10), its bottom centre (47, 84).
  EXPECT_EQ(Pixel(47, 10), kLight);
  EXPECT_EQ(Pixel(47, 84), kDark);
  Mouse(win::MouseAction::Down, 47, 47);
  EXPECT_EQ(Pixel(47, 10), kDark);
  EXPECT_EQ(Pixel(47, 84), kLight);
  EXPECT_EQ(clicks_, 0);
  Mouse(win::MouseAction::Up, 47, 47);
  EXPECT_EQ(Pixel(47, 10), kLight);
  EXPECT_EQ(Pixel(47, 84), kDark);
  EXPECT_EQ(clicks_, 1);
  // The form's face around the button is the form's.
  EXPECT_EQ(Pixel(5, 5), gdi::RGB(0, 255, 255));
}

TEST_F(RoundButtonOnForm, DefaultRepaintsAndStaysOwnerDrawnAndEnterOrEscapeClicksIt) {
  auto style = [&] {
    return static_cast<win::DWORD>(win::GetWindowLongPtr(button_->Handle(), win::GWL_STYLE)) & win::BS_TYPEMASK;
  };
  EXPECT_EQ(style(), win::BS_OWNERDRAW);
  other_->SetFocus();
  win::PumpMessages();
  // Repainting the button: the draw requests are counted through the surface's text log.
  gdi::TextLog& log = const_cast<gdi::Surface*>(win::GetWindowSurface(form_->Handle()))->EnableTextLog();
  std::size_t before = log.Count();
  button_->SetDefault(true);
  win::PumpMessages();
  EXPECT_GT(log.Count(), before);
  EXPECT_EQ(style(), win::BS_OWNERDRAW);
  before = log.Count();
  button_->SetDefault(false);
  win::PumpMessages();
  EXPECT_GT(log.Count(), before);
  EXPECT_EQ(style(), win::BS_OWNERDRAW);

  // Enter clicks the default button even from an edit field.
  button_->SetDefault(true);
  auto* edit = new vcl::TEdit(form_.get());
  edit->SetBounds(120, 60, 100, 21);
  edit->SetParent(form_.get());
  edit->SetFocus();
  win::PumpMessages();
  win::InjectKey(win::VK_RETURN, true);
  win::InjectKey(win::VK_RETURN, false);
  win::PumpMessages();
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(style(), win::BS_OWNERDRAW);
  // And Escape the cancel one.
  button_->SetDefault(false);
  button_->SetCancel(true);
  win::InjectKey(win::VK_ESCAPE, true);
  win::InjectKey(win::VK_ESCAPE, false);
  win::PumpMessages();
  EXPECT_EQ(clicks_, 2);
}

TEST_F(RoundButtonOnForm, AClickOutsideEveryWindowIsIgnored) {
  Mouse(win::MouseAction::Down, 1000, 1000);
  Mouse(win::MouseAction::Up, 1000, 1000);
  Mouse(win::MouseAction::Down, -5, 40);
  Mouse(win::MouseAction::Up, -5, 40);
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(Pixel(47, 10), kLight);
}
