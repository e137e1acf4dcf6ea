// The form designer in process: form-file text on the clipboard both ways (as a text editor
// would hold it), fresh names on paste, undo and redo of each step, the classic names, and
// non-visual components shown as icons with their names.
#include <gtest/gtest.h>

#include "ComponentIcons.h"
#include "FormDesigner.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"
#include "win/Clipboard.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

using designer::TFormDesigner;

class FormDesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetDisplay(win::CreateHeadlessDisplay());
    vcl::RegisterStandardClasses();
    d.NewForm();
  }
  classes::TComponent* Find(const char* name) { return d.Root()->FindComponent(name); }
  TFormDesigner d;
};

TEST_F(FormDesignerTest, CopyPutsFormTextOnTheClipboardAndPasteTakesItBackWithFreshNames) {
  auto* button = d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{16, 24});
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Name(), "Button1");
  d.CopySelection();
  EXPECT_EQ(win::GetClipboardText(),
            "object Button1: TButton\n  Left = 16\n  Top = 24\n  Width = 75\n  Height = 25\n"
            "  Caption = 'Button1'\n  TabOrder = 0\nend\n");
  // Text written elsewhere: a button whose name is taken, a timer whose name is free.
  win::SetClipboardText(
      "object Button1: TButton\r\n  Left = 100\r\n  Top = 50\r\n  Caption = 'Otro'\r\n  TabOrder = 0\r\nend\r\n"
      "object Timer7: TTimer\r\n  Interval = 250\r\n  Left = 300\r\n  Top = 8\r\nend\r\n");
  ASSERT_TRUE(d.Paste());
  auto* pasted = dynamic_cast<vcl::TButton*>(Find("Button2"));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Caption(), "Otro");
  EXPECT_EQ(pasted->Left(), 100);
  EXPECT_EQ(pasted->TabOrder(), 1);
  auto* timer = dynamic_cast<vcl::TTimer*>(Find("Timer7"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 250u);
  EXPECT_EQ(d.Selection().size(), 2u);
  EXPECT_TRUE(d.Modified());

  // Garbage is refused and changes nothing.
  std::string before = d.FormText();
  win::SetClipboardText("hola");
  std::string error;
  EXPECT_FALSE(d.Paste(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(d.FormText(), before);

  // Each step undoes alone, and redoes.
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(Find("Button2"), nullptr);
  ASSERT_NE(Find("Button1"), nullptr);
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(Find("Button1"), nullptr);
  EXPECT_FALSE(d.Undo());
  ASSERT_TRUE(d.Redo());
  ASSERT_TRUE(d.Redo());
  EXPECT_NE(Find("Timer7"), nullptr);
  EXPECT_FALSE(d.Redo());
}

TEST_F(FormDesignerTest, NamesHandlersAndNonVisualIcons) {
  d.Place(vcl::TButton::ClassInfo());
  d.Place(vcl::TButton::ClassInfo());
  d.Place(vcl::TButton::ClassInfo());
  d.Select({Find("Button2")});
  d.DeleteSelection();
  // The first free number, as the classic designer counts.
  EXPECT_EQ(d.UniqueName("TButton"), "Button2");
  EXPECT_EQ(d.NewHandlerName(Find("Button1"), "OnClick"), "Button1Click");
  EXPECT_EQ(d.NewHandlerName(d.Root(), "OnCreate"), "FormCreate");

  auto* timer = d.Place(vcl::TTimer::ClassInfo(), nullptr, vcl::TPoint{200, 160});
  EXPECT_EQ(timer->DesignLeft(), 200);
  EXPECT_EQ(timer->DesignTop(), 160);
  EXPECT_NE(d.FormText().find("  object Timer1: TTimer\n    Left = 200\n    Top = 160\n  end\n"), std::string::npos)
      << d.FormText();
  win::PumpMessages();
  const gdi::Surface* pixels = win::GetWindowSurface(d.Surface()->Handle());
  ASSERT_NE(pixels, nullptr);
  win::RECT client = win::GetClientAreaInSurface(d.Surface()->Handle());
  // The icon's face and its picture (the default one: the timer's package has no bitmap).
  EXPECT_FALSE(designer::HasOwnPaletteBitmap(vcl::TTimer::ClassInfo()));
  const gdi::Surface& picture = designer::DefaultPaletteBitmap();
  int px = 200 + (TFormDesigner::kIconSize - picture.Width()) / 2,
      py = 160 + (TFormDesigner::kIconSize - picture.Height()) / 2;
  EXPECT_EQ(pixels->ColorAt(client.left + px + 12, client.top + py + 12), picture.ColorAt(12, 12));
  EXPECT_EQ(pixels->ColorAt(client.left + px + 4, client.top + py + 6), picture.ColorAt(4, 6));
  // Its name under it: some dark text pixels in the label's band.
  int dark = 0;
  for (int y = 160 + TFormDesigner::kIconSize + 1; y < 160 + TFormDesigner::kIconSize + 15; ++y)
    for (int x = 180; x < 250; ++x) dark += pixels->ColorAt(client.left + x, client.top + y) == gdi::RGB(0, 0, 0);
  EXPECT_GT(dark, 20);
}

TEST_F(FormDesignerTest, OrderAndGridCommandsAreStepsOfTheirOwn) {
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{8, 8});
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{8, 40});
  auto order = [&] { return d.FormText().find("Button2") < d.FormText().find("Button1"); };
  EXPECT_FALSE(order());
  d.SendToBack();  // Button2, selected, goes first
  EXPECT_TRUE(order());
  d.BringToFront();
  EXPECT_FALSE(order());
  d.Nudge(3, 1, false);
  auto* button = static_cast<vcl::TControl*>(Find("Button2"));
  EXPECT_EQ(button->Left(), 11);
  d.AlignToGrid();
  EXPECT_EQ(button->Left(), 8);
  EXPECT_EQ(button->Top(), 40);
  ASSERT_TRUE(d.Undo());  // the form is read anew from the step before
  button = static_cast<vcl::TControl*>(Find("Button2"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Left(), 11);
  d.SelectAll();
  EXPECT_EQ(d.Selection().size(), 2u);
}

TEST_F(FormDesignerTest, HandlesAreBlackOnOneSelectedAndGreyOnSeveral) {
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{40, 40});
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{40, 120});
  auto handle = [&](int left, int top) {
    win::PumpMessages();
    const gdi::Surface* pixels = win::GetWindowSurface(d.Surface()->Handle());
    win::RECT client = win::GetClientAreaInSurface(d.Surface()->Handle());
    // The outer half of the top left handle, outside the button's own window.
    return pixels->ColorAt(client.left + left - 2, client.top + top - 2);
  };
  EXPECT_EQ(handle(40, 120), gdi::RGB(0, 0, 0));
  EXPECT_NE(handle(40, 40), gdi::RGB(0, 0, 0));  // not selected: no handle
  d.SelectAll();
  EXPECT_EQ(handle(40, 40), gdi::RGB(128, 128, 128));
  EXPECT_EQ(handle(40, 120), gdi::RGB(128, 128, 128));
  d.Select({});
  EXPECT_NE(handle(40, 120), gdi::RGB(0, 0, 0));
  EXPECT_NE(handle(40, 120), gdi::RGB(128, 128, 128));
}

// The eight handles of a control, in the form's client coordinates: squares centred on its
// corners and the middles of its sides.
std::vector<vcl::TRect> HandleSquares(const vcl::TRect& b) {
  int h = TFormDesigner::kHandle / 2, cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  std::vector<vcl::TRect> out;
  for (vcl::TPoint c : {vcl::TPoint{b.left, b.top},
                        {cx, b.top},
                        {b.right - 1, b.top},
                        {b.right - 1, cy},
                        {b.right - 1, b.bottom - 1},
                        {cx, b.bottom - 1},
                        {b.left, b.bottom - 1},
                        {b.left, cy}})
    out.push_back({c.x - h, c.y - h, c.x - h + TFormDesigner::kHandle, c.y - h + TFormDesigner::kHandle});
  return out;
}

// Windowed controls (one inside another), a system-class edit with its sunken frame, and
// windowless ones: each selection shows all its handles whole, over the control's own window
// and over the windows of its children and siblings.
class FormDesignerHandlesTest : public FormDesignerTest {
 protected:
  void SetUp() override {
    FormDesignerTest::SetUp();
    auto* form = dynamic_cast<vcl::TWinControl*>(d.Root());
    panel = static_cast<vcl::TWinControl*>(
        d.Place(vcl::TPanel::ClassInfo(), form, vcl::TPoint{40, 40}, vcl::TPoint{160, 120}));
    // In the panel's corner: the panel's top left handle falls on the edit's window.
    d.Place(vcl::TEdit::ClassInfo(), panel, vcl::TPoint{0, 0}, vcl::TPoint{80, 21});
    d.Place(vcl::TGroupBox::ClassInfo(), form, vcl::TPoint{240, 160}, vcl::TPoint{120, 80});
    d.Place(vcl::TEdit::ClassInfo(), form, vcl::TPoint{40, 200}, vcl::TPoint{120, 21});
    d.Place(vcl::TImage::ClassInfo(), form, vcl::TPoint{240, 40}, vcl::TPoint{64, 64});
    d.Place(vcl::TLabel::ClassInfo(), form, vcl::TPoint{40, 260});
  }
  vcl::TRect OnForm(const char* name) {
    auto* control = static_cast<vcl::TControl*>(Find(name));
    vcl::TPoint tl = d.Surface()->ScreenToClient(control->Parent()->ClientToScreen({control->Left(), control->Top()}));
    return {tl.x, tl.y, tl.x + control->Width(), tl.y + control->Height()};
  }
  gdi::COLORREF At(int x, int y) {
    const gdi::Surface* pixels = win::GetWindowSurface(d.Surface()->Handle());
    win::RECT client = win::GetClientAreaInSurface(d.Surface()->Handle());
    return pixels->ColorAt(client.left + x, client.top + y);
  }
  // The pixels of the control's eight handles that are not `face`, as "handle x y" lines.
  std::string MissingHandlePixels(const char* name, gdi::COLORREF face) {
    std::string missing;
    int index = 0;
    for (const vcl::TRect& h : HandleSquares(OnForm(name))) {
      for (int y = h.top; y < h.bottom; ++y)
        for (int x = h.left; x < h.right; ++x)
          if (At(x, y) != face)
            missing += std::to_string(index) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
      ++index;
    }
    return missing;
  }
  vcl::TWinControl* panel = nullptr;
  const gdi::COLORREF black = gdi::RGB(0, 0, 0), grey = gdi::RGB(128, 128, 128);
};

TEST_F(FormDesignerHandlesTest, AllEightHandlesShowOnEverySelection) {
  struct Case {
    std::vector<const char*> selected;
    gdi::COLORREF face;
  } cases[] = {
      {{"Panel1"}, black},                      // windowed, with a child window under a handle
      {{"GroupBox1"}, black},                   // windowed
      {{"Edit2"}, black},                       // a system class with a frame
      {{"Image1"}, black},                      // windowless
      {{"Label1"}, black},                      // windowless
      {{"Edit1"}, black},                       // windowed, inside a panel
      {{"Panel1", "Image1", "Edit1"}, grey},    // several
      {{"GroupBox1", "Edit2", "Label1"}, grey}  // several
  };
  for (const Case& c : cases) {
    std::vector<classes::TComponent*> selection;
    for (const char* name : c.selected) selection.push_back(Find(name));
    d.Select(selection);
    win::PumpMessages();
    for (const char* name : c.selected) EXPECT_EQ(MissingHandlePixels(name, c.face), "") << name;
  }
  // Unselected, they are gone from every window.
  d.Select({});
  win::PumpMessages();
  for (const char* name : {"Panel1", "Edit1", "Edit2", "Image1"}) {
    vcl::TRect b = OnForm(name);
    EXPECT_NE(At(b.left - 2, b.top - 2), grey) << name;
    EXPECT_NE(At(b.left - 2, b.top - 2), black) << name;
  }
}

TEST_F(FormDesignerHandlesTest, TheBandAndAMovedControlsHandlesShowOverWindows) {
  auto mouse = [&](win::MouseAction action, int x, int y) {
    win::InjectMouse(d.Surface()->Handle(), action, win::POINT{x, y});
    win::PumpMessages();
  };
  // A band from the background across the panel: its right edge, dotted, over the panel's face.
  mouse(win::MouseAction::Down, 20, 20);
  mouse(win::MouseAction::Move, 80, 70);
  mouse(win::MouseAction::Move, 186, 150);
  int inverted = 0;
  for (int y = 64; y < 145; ++y) inverted += At(185, y) == (~At(190, y) & 0xFFFFFF);
  EXPECT_GE(inverted, 30);
  mouse(win::MouseAction::Up, 186, 150);
  EXPECT_EQ(d.Selection(), std::vector<classes::TComponent*>{panel});
  for (int y = 64; y < 145; ++y) EXPECT_EQ(At(185, y), At(190, y)) << y;  // and gone with the band

  // The image dragged partly over the panel: its handles lie on top of the panel's window.
  mouse(win::MouseAction::Down, 270, 70);
  for (int i = 1; i <= 4; ++i) mouse(win::MouseAction::Move, 270 - 20 * i, 70 + 10 * i);
  mouse(win::MouseAction::Up, 190, 110);
  ASSERT_EQ(OnForm("Image1").left, 160);
  EXPECT_EQ(MissingHandlePixels("Image1", black), "");
}

// Mouse input on the designed form, with keys held as a hand holds them.
class FormDesignerMouseTest : public FormDesignerTest {
 protected:
  void Press(win::MouseAction action, int x, int y) {
    win::InjectMouse(d.Surface()->Handle(), action, win::POINT{x, y});
    win::PumpMessages();
  }
  void Click(int x, int y) {
    Press(win::MouseAction::Down, x, y);
    Press(win::MouseAction::Up, x, y);
  }
  void Drag(int x1, int y1, int x2, int y2) {
    Press(win::MouseAction::Down, x1, y1);
    for (int i = 1; i <= 4; ++i) Press(win::MouseAction::Move, x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
    Press(win::MouseAction::Up, x2, y2);
  }
  void Hold(unsigned vk, bool down) {
    win::InjectKey(vk, down);
    win::PumpMessages();
  }
};

TEST_F(FormDesignerMouseTest, ShiftClickAddsAndTakesABandSelectsAndAltDoesNotSnap) {
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{40, 40});
  d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{40, 120});
  Click(50, 50);
  ASSERT_EQ(d.Selection(), std::vector<classes::TComponent*>{Find("Button1")});
  Hold(win::VK_SHIFT, true);
  Click(50, 130);
  EXPECT_EQ(d.Selection().size(), 2u);
  Click(50, 50);
  Hold(win::VK_SHIFT, false);
  EXPECT_EQ(d.Selection(), std::vector<classes::TComponent*>{Find("Button2")});
  // A click on the background selects the form; a band over both selects both.
  Click(400, 400);
  EXPECT_EQ(d.Selection(), std::vector<classes::TComponent*>{d.Root()});
  Drag(300, 300, 20, 20);
  EXPECT_EQ(d.Selection().size(), 2u);
  // Dragged with Alt held, a control lands where the mouse put it, off the grid.
  Click(50, 50);
  Hold(win::VK_MENU, true);
  Drag(50, 50, 63, 55);
  Hold(win::VK_MENU, false);
  auto* button = static_cast<vcl::TControl*>(Find("Button1"));
  EXPECT_EQ(button->Left(), 53);
  EXPECT_EQ(button->Top(), 45);
  Drag(60, 50, 73, 55);  // without: on the grid
  EXPECT_EQ(button->Left() % TFormDesigner::kGrid, 0);
  EXPECT_EQ(button->Top() % TFormDesigner::kGrid, 0);
}

}  // namespace
