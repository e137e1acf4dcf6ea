// The standard controls on real windows of the headless display: check box clicks from the
// user and from code, edit fields with a limit and a password character, labels aligned and
// clicked, panels, timers on the thread's loop, an exception from a handler shown in a message
// box, and form files of these controls read and written back unchanged.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/Display.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace vcl;

namespace {
// Each test runs on its own headless display with a clock that the test moves by hand, and on a
// borderless 300 by 200 form at the origin. The form starts hidden, so a test can set properties
// before any window exists and then call Show to check that they carry over.
class OnForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetDisplay and SetClock each hand back what was installed before. Both are kept so that
    // TearDown can restore them for the next test.
    previousDisplay_ = win::SetDisplay(win::CreateHeadlessDisplay());
    previousClock_ = win::SetClock(&clock_);
    form_ = std::make_unique<TForm>(nullptr);
    // Without a frame the client area starts at the form's corner, so control bounds, click points
    // and surface pixels all share one set of coordinates.
    form_->SetBorderStyle(TFormBorderStyle::bsNone);
    form_->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override {
    // The order matters: the form goes while its display and clock are still installed, the pump
    // then drains what its end left in the queue, and only after that are the clock and the
    // display put back.
    form_.reset();
    win::PumpMessages();
    win::SetClock(previousClock_);
    win::SetDisplay(std::move(previousDisplay_));
  }
  // The form passed to the constructor owns the control, so tests keep the raw pointer and never
  // delete it; it dies with form_. Parenting comes last, when the bounds are already set.
  template <class C>
  C* Add(int left, int top, int width, int height) {
    auto* c = new C(form_.get());
    c->SetBounds(left, top, width, height);
    c->SetParent(form_.get());
    return c;
  }
  void Show() {
    form_->Show();
    win::PumpMessages();
  }
  // Takes form coordinates. Press and release both go in through the form's handle even when a
  // child window lies at that point, so finding the target is part of what is tested. The pump
  // makes sure handlers have run before the caller checks anything.
  void Click(int x, int y) {
    win::InjectMouse(form_->Handle(), win::MouseAction::Down, {x, y});
    win::InjectMouse(form_->Handle(), win::MouseAction::Up, {x, y});
    win::PumpMessages();
  }
  win::ManualClock clock_;
  win::Clock* previousClock_ = nullptr;
  std::unique_ptr<win::Display> previousDisplay_;
  std::unique_ptr<TForm> form_;
};
}  // namespace

// The handler records Checked() as it runs, so the list shows both how many clicks were raised and
// that the state had already changed by then.
TEST_F(OnForm, CheckBoxClicksOnEveryChangeOfState) {
  auto* box = Add<TCheckBox>(10, 10, 97, 17);
  box->SetCaption("&Borde");
  std::vector<bool> clicks;
  box->SetOnClick([&](classes::TObject*) { clicks.push_back(box->Checked()); });
  box->SetChecked(true);  // before the window exists
  Show();
  box->SetChecked(true);  // no change: no click
  box->SetChecked(false);
  Click(15, 18);  // the user
  // true comes from the first SetChecked, nothing from the repeated one, false from the next, and
  // true from the mouse click that turns the box on again.
  EXPECT_EQ(clicks, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(box->Checked());
  // Asks the window itself, so the control's state and the window's cannot drift apart unnoticed.
  EXPECT_EQ(win::SendMessage(box->Handle(), win::BM_GETCHECK, 0, 0), win::BST_CHECKED);
  box->SetAllowGrayed(true);
  // From checked, the first click clears the box and the second reaches the grayed state, which
  // the cycle includes only while AllowGrayed is on.
  Click(15, 18);
  Click(15, 18);
  EXPECT_EQ(box->State(), cbGrayed);
}

TEST_F(OnForm, EditFieldKeepsItsLimitAndHidesAPassword) {
  auto* edit = Add<TEdit>(10, 10, 121, 21);
  // Limit and password character are set while there is no window yet; the checks below show that
  // they reach the window once it is created.
  edit->SetMaxLength(5);
  edit->SetPasswordChar('*');
  int changes = 0;
  edit->SetOnChange([&](classes::TObject*) { ++changes; });
  std::vector<unsigned char> pressed;
  // The key comes by reference, and a handler that sets it to 0 drops the character. It is
  // recorded first, so a swallowed key still appears in pressed.
  edit->SetOnKeyPress([&](classes::TObject*, unsigned char& key) {
    pressed.push_back(key);
    if (key == 'x') key = 0;  // swallowed
  });
  Show();
  edit->SetFocus();
  // Nine characters are typed. 'x' is dropped by the handler, a, b, ñ, c and d fill the five
  // places, and e, f and g find the field full. Looping with unsigned char keeps 0xF1 at 241 where
  // a signed char would be negative.
  for (unsigned char ch : std::string("ab\xF1xcdefg")) win::InjectChar(ch);
  win::PumpMessages();
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the c and d would become part of the escape.
  EXPECT_EQ(edit->Text(),
            "ab\xF1"
            "cd");  // five characters; 'x' never reached the field
  EXPECT_GT(changes, 0);
  // An ASSERT, since the next check indexes the third element.
  ASSERT_GE(pressed.size(), 3u);
  EXPECT_EQ(pressed[2], 241);  // a typed 'ñ' arrives as its code, unsigned
  EXPECT_EQ(win::SendMessage(edit->Handle(), win::EM_GETPASSWORDCHAR, 0, 0), '*');
  // "nuevo" has exactly five characters, so it fits the limit; text set from code must show up in
  // the window too.
  edit->SetText("nuevo");
  EXPECT_EQ(win::GetWindowText(edit->Handle()), "nuevo");
}

// A numbers-only field takes typed digits and refuses other characters after its OnKeyPress
// has seen them (a handler may still turn a letter into a digit).
TEST_F(OnForm, NumbersOnlyEditTakesOnlyTypedDigits) {
  auto* edit = Add<TEdit>(10, 10, 121, 21);
  edit->SetNumbersOnly(true);
  std::string seen;
  // The key is logged before it is changed, so seen holds the 'o' as typed while the field gets
  // '0'.
  edit->SetOnKeyPress([&](classes::TObject*, unsigned char& key) {
    seen += static_cast<char>(key);
    if (key == 'o') key = '0';
  });
  Show();
  edit->SetFocus();
  for (unsigned char ch : std::string("1a2 -o3.\xF1")) win::InjectChar(ch);
  win::PumpMessages();
  // 1, 2 and 3 pass as typed and the 'o' arrives as 0, which gives 1203. The a, the space, the
  // minus, the point and the ñ are refused, so signs and decimal points do not count as numeric
  // here.
  EXPECT_EQ(edit->Text(), "1203");
  EXPECT_EQ(seen, "1a2 -o3.\xF1");
  // Turning the setting off must work on a live window: the next character is a letter and is
  // appended.
  edit->SetNumbersOnly(false);
  win::InjectChar('x');
  win::PumpMessages();
  EXPECT_EQ(edit->Text(), "1203x");
}

TEST_F(OnForm, LabelFillsItsParentAndTakesClicks) {
  auto* panel = Add<TPanel>(20, 20, 200, 100);
  // Not made with Add, which would parent it to the form: the form owns this label, but the panel
  // is its parent and so decides its alignment.
  auto* label = new TLabel(form_.get());
  label->SetParent(panel);
  label->SetCaption("Muestra");
  label->SetAlign(alClient);
  EXPECT_EQ(label->BoundsRect(), (TRect{1, 1, 199, 99}));  // inside the panel's bevel
  panel->SetBounds(20, 20, 150, 60);
  // Resizing the parent realigns the label at once, before any window exists. A panel of 150 by 60
  // less one pixel of bevel on each side leaves 1..149 by 1..59.
  EXPECT_EQ(label->BoundsRect(), (TRect{1, 1, 149, 59}));
  int clicks = 0;
  label->SetOnClick([&](classes::TObject*) { ++clicks; });
  label->SetAlignment(taCenter);
  label->SetTransparent(true);
  Show();
  // The panel starts at (20, 20), so this is (70, 30) inside it, well within the label. The
  // panel's window receives the mouse and has to pass the click on.
  Click(90, 50);  // on the label, a windowless control inside the panel's window
  EXPECT_EQ(clicks, 1);
  Click(250, 150);  // elsewhere on the form
  EXPECT_EQ(clicks, 1);

  auto* sized = Add<TLabel>(10, 150, 10, 10);
  sized->SetCaption("Un texto algo mas largo");
  // The label was given a width of 10, so anything above 60 can only come from measuring the
  // caption. The bound is loose to keep the test free of exact font metrics.
  EXPECT_GT(sized->Width(), 60);  // AutoSize follows the caption
  EXPECT_GT(sized->Height(), 5);
}

TEST_F(OnForm, TimerTicksOnTheLoop) {
  auto* timer = new TTimer(form_.get());
  int ticks = 0;
  timer->SetInterval(100);
  timer->SetOnTimer([&](classes::TObject*) { ++ticks; });
  Show();
  // Three whole intervals of 100 pass in one step. The check asks for at least one tick rather
  // than three, so it holds whether or not overdue ticks are merged.
  clock_.Advance(350);
  win::PumpMessages();
  EXPECT_GE(ticks, 1);
  timer->SetEnabled(false);
  // Five more intervals go by after the timer is disabled, and the count must stay where it was.
  int stopped = ticks;
  clock_.Advance(500);
  win::PumpMessages();
  EXPECT_EQ(ticks, stopped);
}

TEST_F(OnForm, AnExceptionFromAHandlerIsShownInAMessageBox) {
  std::vector<std::string> boxes;
  // Stands in for the real box: it notes the text and answers OK at once, so nothing waits for a
  // user. It captures the local list by reference and must therefore be replaced before the test
  // ends.
  auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
    boxes.push_back(r.Text);
    return win::IDOK;
  });
  Application();  // the application shows what handlers let escape
  auto* button = Add<TButton>(10, 10, 75, 25);
  button->SetOnClick([](classes::TObject*) { throw rtl::Exception("Algo fue mal"); });
  Show();
  Click(20, 20);
  win::SetMessageBoxPresenter(previous);
  // Exactly one box is shown, and the text gains a closing full stop that the exception's message
  // did not have.
  EXPECT_EQ(boxes, std::vector<std::string>{"Algo fue mal."});
}

TEST(StandardControlsFormFile, ReadAndWrittenBackUnchanged) {
  // Class names in a form text are looked up among the registered classes, so this has to come
  // before loading.
  RegisterStandardClasses();
  // Serves as both input and expected output, compared character for character. Any edit must keep
  // the order, spacing and choice of properties that the writer produces, or the comparison below
  // fails.
  const std::string text =
      "object Dialogo: TForm\n"
      "  Left = 274\n  Top = 129\n"
      "  BorderIcons = [biMinimize, biMaximize]\n  BorderStyle = bsDialog\n"
      "  Caption = 'Estilo de TOdometro'\n  ClientHeight = 132\n  ClientWidth = 241\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -10\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Label1: TLabel\n    Left = 111\n    Top = 72\n    Width = 38\n    Height = 13\n"
      "    Caption = 'Muestra'\n  end\n"
      "  object Borde: TCheckBox\n    Left = 13\n    Top = 13\n    Width = 79\n    Height = 14\n"
      "    Caption = '&Borde'\n    Checked = True\n    State = cbChecked\n    TabOrder = 0\n  end\n"
      "  object Vale: TButton\n    Left = 11\n    Top = 98\n    Width = 61\n    Height = 20\n"
      "    Caption = '&Vale'\n    Default = True\n    ModalResult = 1\n    TabOrder = 1\n  end\n"
      "  object Clave: TEdit\n    Left = 8\n    Top = 40\n    Width = 121\n    Height = 21\n"
      "    MaxLength = 8\n    PasswordChar = '*'\n    TabOrder = 2\n    Text = 'x'\n  end\n"
      "  object Panel1: TPanel\n    Left = 111\n    Top = 85\n    Width = 114\n    Height = 40\n"
      "    TabOrder = 3\n  end\n"
      "  object Timer1: TTimer\n    Interval = 500\n    Left = 8\n    Top = 8\n  end\n"
      "end\n";
  auto form = classes::LoadComponent(text);
  auto* f = dynamic_cast<TForm*>(form.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ClientWidth(), 241);
  EXPECT_EQ(f->ClientHeight(), 132);
  // The text does not mention AutoScroll, yet this dialog form must load with it off and must not
  // write it out. The next test's form, which names no border style, does write the property.
  EXPECT_FALSE(f->AutoScroll());
  EXPECT_EQ(classes::WriteComponent(form.get()), text);
  auto* vale = dynamic_cast<TButton*>(form->FindComponent("Vale"));
  EXPECT_TRUE(vale->Default());
  EXPECT_EQ(vale->TabOrder(), 1);
}

// The settings that hosted controls and active forms lean on: anchors, limits, cursors, drag
// settings, a pop-up menu by name and the form's scrolling, scaling, printing and reading order.
TEST(StandardControlsFormFile, LayoutCursorDragAndMenuSettingsRoundTrip) {
  RegisterStandardClasses();
  // PopupMenu names Menu1 on the form and on the button before the Menu1 object appears, so the
  // reader has to hold such references until the named component has been read.
  const std::string text =
      "object Ficha: TForm\n"
      "  Left = 0\n  Top = 0\n"
      "  AutoScroll = False\n  AutoSize = True\n  BiDiMode = bdRightToLeft\n"
      "  Caption = 'Ficha'\n  ClientHeight = 109\n  ClientWidth = 306\n  Color = clBtnFace\n"
      "  Constraints.MinHeight = 50\n  Constraints.MinWidth = 100\n  DragMode = dmAutomatic\n  DropTarget = True\n"
      "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n"
      "  HelpFile = 'ayuda.hlp'\n  OldCreateOrder = False\n  ParentBiDiMode = False\n"
      "  PopupMenu = Menu1\n  PrintScale = poNone\n  Scaled = False\n  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Boton: TButton\n    Left = 8\n    Top = 8\n    Width = 75\n    Height = 25\n"
      "    Cursor = crHandPoint\n    Anchors = [akRight, akBottom]\n    Caption = 'Uno'\n    Constraints.MaxWidth = "
      "90\n"
      "    DragCursor = crDefault\n    DragMode = dmAutomatic\n    PopupMenu = Menu1\n"
      "    TabOrder = 0\n  end\n"
      "  object Menu1: TPopupMenu\n    AutoPopup = False\n    Left = 8\n    Top = 40\n  end\n"
      "end\n";
  auto form = classes::LoadComponent(text);
  auto* f = dynamic_cast<TForm*>(form.get());
  ASSERT_NE(f, nullptr);
  auto* boton = dynamic_cast<TButton*>(form->FindComponent("Boton"));
  auto* menu = dynamic_cast<TPopupMenu*>(form->FindComponent("Menu1"));
  ASSERT_TRUE(boton && menu);
  EXPECT_EQ(f->PopupMenu(), menu);
  EXPECT_EQ(boton->PopupMenu(), menu);
  EXPECT_EQ(boton->Anchors(), (TAnchors{akRight, akBottom}));
  EXPECT_EQ(boton->Constraints()->MaxWidth(), 90);
  EXPECT_EQ(boton->DragMode(), dmAutomatic);
  EXPECT_EQ(f->Constraints()->MinWidth(), 100);
  EXPECT_FALSE(f->Scaled());
  // Has to come before the menu is freed, since the expected text contains both the Menu1 object
  // and the references to it.
  EXPECT_EQ(classes::WriteComponent(form.get()), text);
  // Freeing the menu clears the references to it.
  delete menu;
  EXPECT_EQ(f->PopupMenu(), nullptr);
  EXPECT_EQ(boton->PopupMenu(), nullptr);
}

TEST(StandardControlsFormFile, UnknownClassOrPropertyIsAClearError) {
  RegisterStandardClasses();
  // Returns the error text, or an empty string when loading succeeds. An empty string contains
  // neither phrase, so a load that wrongly succeeds fails the checks too.
  auto message = [](const std::string& text) -> std::string {
    try {
      classes::LoadComponent(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  // The first text has an unknown class inside a known form; the second has a known class with an
  // unknown property. Only part of the message is compared, so it may say more.
  EXPECT_NE(message("object F: TForm\n  object B: TBotonRaro\n  end\nend\n").find("Class TBotonRaro not found"),
            std::string::npos);
  EXPECT_NE(message("object F: TForm\n  object B: TButton\n    Colorido = 3\n  end\nend\n")
                .find("Property Colorido does not exist"),
            std::string::npos);
}

TEST_F(OnForm, SpeedButtonsOfAGroupStayDownOneAtATime) {
  auto* a = Add<TSpeedButton>(10, 10, 60, 22);
  auto* b = Add<TSpeedButton>(80, 10, 60, 22);
  a->SetCaption("&Uno");
  b->SetCaption("&Dos");
  // Sharing one non-zero group index is what ties the two buttons together.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetFlat(true);
  // A glyph whose bottom-left colour (red) is transparent: the face shows through it.
  TBitmap glyph;
  glyph.SetWidth(8);
  glyph.SetHeight(8);
  glyph.Canvas()->Brush()->SetColor(clRed);
  glyph.Canvas()->FillRect(Rect(0, 0, 8, 8));
  glyph.Canvas()->Brush()->SetColor(clBlue);
  // A blue square of 4 by 4, or 16 pixels, on a red ground of 8 by 8.
  glyph.Canvas()->FillRect(Rect(2, 2, 6, 6));
  b->SetGlyph(&glyph);
  int clicks = 0;
  b->SetOnClick([&](classes::TObject*) { ++clicks; });
  Show();
  Click(100, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b->Down());
  // Pressing one from code releases the other, just as a click does.
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(b->Down());
  a->SetDown(false);  // the last one down of a group stays down unless AllowAllUp
  EXPECT_TRUE(a->Down());

  // Speed buttons have no window of their own, so their pixels are found on the form's surface.
  const gdi::Surface* s = win::GetWindowSurface(form_->Handle());
  int blue = 0, red = 0;
  for (int y = 10; y < 32; ++y)
    for (int x = 80; x < 140; ++x) {
      blue += s->ColorAt(x, y) == gdi::RGB(0, 0, 255);
      red += s->ColorAt(x, y) == gdi::RGB(255, 0, 0);
    }
  // The loops cover exactly the second button, 60 by 22 from (80, 10). All 16 blue pixels must be
  // there, so the glyph is drawn unscaled and uncut, wherever on the face it is placed, and none
  // of its red ground may show.
  EXPECT_EQ(blue, 16);
  EXPECT_EQ(red, 0);
}

TEST_F(OnForm, ALaterSiblingCoversAnEarlierOneWhereItIsPaintedAndClicked) {
  // The ways in which the order of window creation can differ from the order of the controls in
  // their parent; stacking has to follow the latter in each case.
  struct Case {
    const char* what;
    bool tabOrderReversed;  // windows made in the other order
    bool addedWhenShown;    // the later one's window made once the form is up
  };
  for (const Case& c : {Case{"in order", false, false}, Case{"tab order reversed", true, false},
                        Case{"added to a shown form", false, true}}) {
    SCOPED_TRACE(c.what);
    // Each case needs a form that has not been shown. The assignment also destroys the previous
    // form together with its panels.
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBorderStyle(TFormBorderStyle::bsNone);
    form_->SetBounds(0, 0, 300, 200);
    std::string clicked;
    // Both panels report into one string, so the check on it shows which was clicked and also that
    // the other was not.
    auto panel = [&](const char* name, TColor color, int left, int top) {
      auto* p = Add<TPanel>(left, top, 100, 60);
      p->SetName(name);
      p->SetColor(color);
      p->SetOnClick([&clicked, name](classes::TObject*) { clicked += name; });
      return p;
    };
    TPanel* earlier = panel("Earlier", clRed, 10, 10);
    if (c.addedWhenShown) Show();
    TPanel* later = panel("Later", clBlue, 60, 30);
    if (c.tabOrderReversed) later->SetTabOrder(0);
    Show();
    const gdi::Surface* s = win::GetWindowSurface(form_->Handle());
    // The first panel covers 10..110 by 10..70 and the second 60..160 by 30..90. (85, 55) lies in
    // both, while (30, 30) lies in the first alone.
    EXPECT_EQ(s->ColorAt(85, 55), gdi::RGB(0, 0, 255));  // the overlap
    EXPECT_EQ(s->ColorAt(30, 30), gdi::RGB(255, 0, 0));
    Click(85, 55);
    EXPECT_EQ(clicked, "Later");
    // The window after the later panel in stacking order, directly beneath it, is the earlier one.
    EXPECT_EQ(win::GetWindow(later->Handle(), win::GW_HWNDNEXT), earlier->Handle());
  }
}

// A windowless form read from its file is painted whole once loaded, and so is one whose read
// failed half-way: the paint requests held back while it was read are not lost.
TEST(StandardControlsFormFile, AFormReadOrHalfReadIsPaintedWhole) {
  RegisterStandardClasses();
  // Leaves the form's closing end off, so the test can either finish it or append a child that
  // fails to read.
  const std::string head =
      "object Hoja: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsNone\n  ClientHeight = 60\n"
      "  ClientWidth = 80\n  Color = clWhite\n"
      "  object Marco: TPanel\n    Left = 40\n    Top = 20\n    Width = 30\n    Height = 30\n"
      "    BevelOuter = bvNone\n    Color = clBlue\n    ParentBackground = False\n    TabOrder = 0\n  end\n";
  // Needs no shown window: the form paints onto its own surface when told to. (55, 35) is the
  // middle of the panel, which covers 40..70 by 20..50, and (10, 10) is bare form.
  auto painted = [](TForm& form) {
    EXPECT_TRUE(form.PaintPending());
    form.UpdateNow();
    EXPECT_FALSE(form.PaintPending());
    const gdi::Surface& s = form.Surface();
    EXPECT_EQ(s.ColorAt(10, 10), ColorToRGB(clWhite));
    EXPECT_EQ(s.ColorAt(55, 35), ColorToRGB(clBlue));
  };
  std::unique_ptr<classes::TComponent> loaded = classes::LoadComponent(head + "end\n");
  painted(*static_cast<TForm*>(loaded.get()));

  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 80, 60);
  // Uses up the paint still due from building the form, so a paint pending after the failed read
  // can only come from the read itself.
  form.UpdateNow();
  // The form's colour and the panel stand before the faulty button in the text, so they are
  // already in place when the error is thrown and must still be painted.
  EXPECT_THROW(classes::ReadComponent(&form, classes::ParseDfm(head + "  object Roto: TButton\n    Colorido = 3\n"
                                                                      "  end\nend\n")),
               classes::EReadError);
  painted(form);
}

TEST_F(OnForm, ALabelRepaintRaisesTheFormsOnPaint) {
  auto* label = Add<TLabel>(10, 10, 80, 13);
  label->SetCaption("00:00:00");
  int paints = 0;
  form_->SetOnPaint([&](classes::TObject*) { ++paints; });
  Show();
  // The first showing may paint more than once, so the count so far is kept and only a rise above
  // it is tested.
  int shown = paints;
  EXPECT_GE(shown, 1);
  label->SetCaption("12:34:56");
  win::PumpMessages();
  EXPECT_GT(paints, shown);
}

namespace {
// Draws on its canvas at once when clicked, outside any paint.
class TMarker : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Does not call the inherited method, so the click does nothing but draw, and no repaint is
  // requested.
  void Click() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(0, 0, 10, 10));
  }
};
// The same without a window: it draws on its parent's window, so its (0, 0) has to be shifted to
// its own position there.
class TGraphicMarker : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  void Click() override {
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(Rect(0, 0, 10, 10));
  }
};
}  // namespace

TEST_F(OnForm, ControlsDrawAtOnceOutsideAPaint) {
  auto* marker = Add<TMarker>(10, 10, 40, 40);
  Add<TGraphicMarker>(100, 10, 40, 40);
  // csClickEvents is what makes a press and release call Click. The assignment replaces the whole
  // style set.
  marker->SetControlStyle({csCaptureMouse, csClickEvents});
  Show();
  const gdi::Surface* s = win::GetWindowSurface(form_->Handle());
  EXPECT_NE(s->ColorAt(15, 15), gdi::RGB(255, 0, 0));
  // Inside the control but outside the square it draws, which covers 10..20 each way on the form.
  Click(30, 30);
  EXPECT_EQ(s->ColorAt(15, 15), gdi::RGB(255, 0, 0));    // drawn by the click, no paint asked for
  EXPECT_EQ(s->ColorAt(25, 25), ColorToRGB(clBtnFace));  // only where it drew
  Click(120, 30);
  // Local (5, 5) of a control placed at (100, 10): the drawing was shifted by the control's
  // position.
  EXPECT_EQ(s->ColorAt(105, 15), gdi::RGB(0, 0, 255));
  EXPECT_NE(s->ColorAt(95, 15), gdi::RGB(0, 0, 255));  // clipped to the control
  // Without a window there is nothing to draw on.
  TGraphicMarker alone(nullptr);
  EXPECT_THROW(alone.Click(), EInvalidGraphicOperation);
}
