// List boxes, radio buttons, group boxes and radio groups on a dialog driven by input scripts
// on the headless display: selection by mouse, keys and type-ahead, scrolling, the choice
// moving through a group with the arrow keys, what they look like, and their form files read
// and written back unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "gdi/Gdi.h"
#include "vcl/Buttons.h"
#include "vcl/CheckLst.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace fs = std::filesystem;
using namespace vcl;

namespace {

const char* const kAlphabet[] = {"Alfa",  "Bravo",   "Charlie", "Delta", "Echo", "Foxtrot",  "Golf",  "Hotel",
                                 "India", "Juliett", "Kilo",    "Lima",  "Mike", "November", "Oscar", "Papa"};

// A dialog of client size 300 × 200 shown modally while an input script runs; the script's
// `dump` output is kept.
class Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stdctrls_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBorderStyle(TFormBorderStyle::bsDialog);
    form_->SetClientWidth(300);
    form_->SetClientHeight(200);
  }
  void TearDown() override {
    form_.reset();
    win::PumpMessages();
    fs::remove_all(dir_);
  }
  template <class C>
  C* Add(TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new C(form_.get());
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
  }
  // Runs the script (closing the dialog at its end); answers what `dump` printed.
  std::string Run(const std::string& script) { return vcltest::RunModalScript(*form_, script); }
  std::string Shot() const { return "shot " + (dir_ / "shot.png").string() + "\n"; }
  gdi::Surface LoadShot() const { return gdi::LoadPngFile((dir_ / "shot.png").string()); }
  TListBox* AlphabetList() {
    auto* list = Add<TListBox>(form_.get(), 10, 10, 121, 97);
    for (const char* word : kAlphabet) list->Items()->Add(word);
    return list;
  }
  fs::path dir_;
  std::unique_ptr<TForm> form_;
};

using vcltest::Rgb;

}  // namespace

// Rows of the list are 13 pixels high from y = 12 (the form's 10 and the 2-pixel border); the
// scroll bar's arrows are the 16-pixel squares at the right of the list.
TEST_F(Scripted, ListBoxSelectsByMouseKeysAndTypeAheadAndScrolls) {
  struct Case {
    const char* script;
    int itemIndex;
    int clicks;  // OnClick: every change of the selection by the user
    bool scrolled;
  } cases[] = {
      {"click 30 15\n", 0, 1, false},
      {"click 30 30\nkey Down\nkey Down\n", 3, 3, false},
      {"click 30 15\nkey Up\n", 0, 1, false},  // already at the top: no change, no click
      {"click 30 15\nkey End\n", 15, 2, true},
      {"click 30 15\nkey End\nkey Home\n", 0, 3, false},
      {"click 30 15\nkey PageDown\n", 6, 2, false},              // to the foot of the page
      {"click 30 15\ntype ch\n", 2, 2, false},                   // a prefix: Charlie
      {"click 30 15\ntype m\ntype o\n", 12, 2, true},            // no "Mo": stays on Mike
      {"click 30 15\ntype m\nwait 1100\ntype e\n", 4, 3, true},  // after a pause a new search
      {"click 122 100\nclick 122 100\n", -1, 0, true},           // the down arrow scrolls, selects nothing
      {"down 122 35\nmove 122 100\nup 122 100\n", -1, 0, true},  // the thumb dragged down
  };
  for (const Case& c : cases) {
    SetUp();
    TListBox* list = AlphabetList();
    int clicks = 0;
    list->SetOnClick([&](classes::TObject*) { ++clicks; });
    Run(c.script);
    EXPECT_EQ(list->ItemIndex(), c.itemIndex) << c.script;
    EXPECT_EQ(clicks, c.clicks) << c.script;
    EXPECT_EQ(list->TopIndex() > 0, c.scrolled) << c.script;
    if (c.itemIndex >= 0) {  // the selection is always in view
      EXPECT_GE(c.itemIndex, list->TopIndex()) << c.script;
      EXPECT_LT(c.itemIndex, list->TopIndex() + 7) << c.script;
    }
    TearDown();
  }
}

TEST_F(Scripted, ListBoxMultiSelectionTogglesOrExtends) {
  struct Case {
    bool extended;
    const char* script;
    const char* selected;  // as dump shows it
  } cases[] = {
      {false, "click 30 15\nclick 30 40\n", "selected=0,2"},
      {false, "click 30 15\nclick 30 15\n", "selected=-"},
      {false, "click 30 15\nkey Down\nkey Space\n", "selected=0,1"},
      {true, "click 30 15\nclick 30 40\n", "selected=2"},
      {true, "click 30 15\nkey Shift+Down\nkey Shift+Down\n", "selected=0,1,2"},
      {true, "click 30 40\nkey Shift+Up\nkey Down\n", "selected=2"},
  };
  for (const Case& c : cases) {
    SetUp();
    TListBox* list = AlphabetList();
    list->SetMultiSelect(true);
    list->SetExtendedSelect(c.extended);
    std::string dump = Run(std::string(c.script) + "dump\n");
    EXPECT_NE(dump.find(std::string("TListBox \"\"")), std::string::npos) << dump;
    EXPECT_NE(dump.find(std::string("items=16 ") + c.selected + " "), std::string::npos) << c.script << dump;
    TearDown();
  }
}

TEST_F(Scripted, ListBoxDrawsTheSelectionFocusAndScrollBar) {
  TListBox* list = AlphabetList();
  list->SetItemIndex(1);
  Run("click 30 30\n" + Shot());
  gdi::Surface s = LoadShot();
  // Row 1 (y 25..37) in the highlight colour, row 3 in the window colour, text in both.
  EXPECT_EQ(s.PixelAt(100, 31), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.PixelAt(100, 57), Rgb(win::COLOR_WINDOW));
  bool highlightText = false, windowText = false;
  for (int x = 12; x < 60; ++x) {
    for (int y = 26; y < 37; ++y) highlightText = highlightText || s.PixelAt(x, y) == Rgb(win::COLOR_HIGHLIGHTTEXT);
    for (int y = 52; y < 63; ++y) windowText = windowText || s.PixelAt(x, y) == Rgb(win::COLOR_WINDOWTEXT);
  }
  EXPECT_TRUE(highlightText);
  EXPECT_TRUE(windowText);
  // The scroll bar: raised arrow buttons in the button face with a dark arrow.
  EXPECT_EQ(s.PixelAt(116, 20), Rgb(win::COLOR_BTNFACE));
  bool arrow = false;
  for (int x = 116; x < 127; ++x)
    for (int y = 13; y < 26; ++y) arrow = arrow || s.PixelAt(x, y) == Rgb(win::COLOR_BTNTEXT);
  EXPECT_TRUE(arrow);
  // A list that fits shows no scroll bar.
  list->Items()->SetText("Uno\r\nDos\r\n");
  Run(Shot());
  EXPECT_EQ(LoadShot().PixelAt(121, 20), Rgb(win::COLOR_WINDOW));
}

TEST_F(Scripted, RadioButtonsChooseOneOfTheirParentsAndMoveByArrows) {
  auto* first = Add<TGroupBox>(form_.get(), 10, 10, 130, 100);
  first->SetCaption("Primero");
  auto* second = Add<TGroupBox>(form_.get(), 150, 10, 130, 100);
  std::vector<TRadioButton*> radios;
  std::string clicks;
  for (int i = 0; i < 3; ++i) {
    auto* r = Add<TRadioButton>(first, 8, 20 + i * 24, 100, 17);
    r->SetCaption(std::array<const char*, 3>{"Uno", "Dos", "Tres"}[static_cast<std::size_t>(i)]);
    r->SetOnClick([&clicks, i](classes::TObject*) { clicks += char('0' + i); });
    radios.push_back(r);
  }
  auto* other = Add<TRadioButton>(second, 8, 20, 100, 17);
  other->SetChecked(true);
  Add<TButton>(form_.get(), 10, 150, 75, 25);
  radios[0]->SetChecked(true);
  EXPECT_EQ(clicks, "0");
  // Only the checked radio buttons are tab stops.
  EXPECT_TRUE(radios[0]->TabStop());
  EXPECT_FALSE(radios[1]->TabStop());

  std::string dump =
      Run("click 30 54\n"  // the second: checked, the first not
          "key Down\n"     // to the third
          "key Down\n"     // round to the first
          "key Up\n"       // back to the third
          "dump\n"
          "key Tab\n"  // to the checked one of the other group
          "dump\n"
          "key Tab\n"  // to the button
          "dump\n");
  EXPECT_EQ(clicks, "01202");
  EXPECT_TRUE(radios[2]->Checked());
  EXPECT_FALSE(radios[0]->Checked() || radios[1]->Checked());
  EXPECT_TRUE(other->Checked());  // another parent: another group
  EXPECT_NE(dump.find("TRadioButton \"Tres\" (18,78)-(118,95) enabled visible focused checked"), std::string::npos)
      << dump;
  // After each Tab: the checked one of the other group, then the button.
  std::size_t afterTab = dump.find("TForm", 1), third = dump.find("TForm", afterTab + 1);
  ASSERT_NE(third, std::string::npos) << dump;
  EXPECT_NE(dump.substr(afterTab, third - afterTab).find("(158,30)-(258,47) enabled visible focused checked"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("TButton \"\" (10,150)-(85,175) enabled visible focused", third), std::string::npos) << dump;
}

TEST_F(Scripted, RadioGroupItemsAreButtonsAndItemIndexIsTheChoice) {
  auto* group = Add<TRadioGroup>(form_.get(), 10, 10, 185, 105);
  group->SetCaption("Tamano");
  group->Items()->SetText("Chico\r\nMediano\r\nGrande\r\n");
  int clicks = 0;
  group->SetOnClick([&](classes::TObject*) { ++clicks; });
  ASSERT_NE(group->Buttons(2), nullptr);
  EXPECT_EQ(group->Buttons(1)->Caption(), "Mediano");
  group->SetItemIndex(2);  // from code, too
  EXPECT_TRUE(group->Buttons(2)->Checked());
  EXPECT_EQ(clicks, 1);
  TRect middle = group->Buttons(1)->BoundsRect();
  std::string at = std::to_string(10 + middle.left + 20) + " " + std::to_string(10 + (middle.top + middle.bottom) / 2);
  Run("click " + at + "\nkey Down\nkey Down\n");
  EXPECT_EQ(group->ItemIndex(), 0);  // middle, last, round to the first
  EXPECT_EQ(clicks, 4);
  // Two columns: the first two items on the left, the last beside the first.
  group->SetColumns(2);
  EXPECT_EQ(group->Buttons(2)->Top(), group->Buttons(0)->Top());
  EXPECT_GT(group->Buttons(2)->Left(), group->Buttons(1)->Left());
}

TEST_F(Scripted, GroupBoxDrawsAnEtchedFrameBehindItsCaption) {
  auto* box = Add<TGroupBox>(form_.get(), 10, 10, 150, 100);
  box->SetCaption("Opciones");
  Run(Shot());
  gdi::Surface s = LoadShot();
  // The frame runs through the middle of the caption's line: shadow above highlight.
  int shadowY = -1;
  for (int y = 10; y < 30 && shadowY < 0; ++y)
    if (s.PixelAt(120, y) == Rgb(win::COLOR_BTNSHADOW)) shadowY = y;
  ASSERT_GT(shadowY, 10);
  EXPECT_EQ(s.PixelAt(120, shadowY + 1), Rgb(win::COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(s.PixelAt(120, 109), Rgb(win::COLOR_BTNHIGHLIGHT));  // the bottom edge
  EXPECT_EQ(s.PixelAt(10, 60), Rgb(win::COLOR_BTNSHADOW));       // the left edge
  // The caption interrupts the frame's top line.
  bool text = false;
  for (int x = 19; x < 60; ++x) text = text || s.PixelAt(x, shadowY) != Rgb(win::COLOR_BTNSHADOW);
  EXPECT_TRUE(text);
  // The client area lies inside the frame, below the caption.
  EXPECT_GT(box->ClientRect().bottom, 0);
}

// A bar 200 pixels wide at (10, 150): arrows of 16 pixels at each end, the thumb between.
TEST_F(Scripted, ScrollBarMovesByArrowsTrackThumbAndKeys) {
  struct Case {
    const char* script;
    int position;
    int changes;
    bool capAt50;  // an OnScroll handler that stops the bar at 50
  } cases[] = {
      {"click 202 158\n", 1, 1, false},                            // the right arrow: SmallChange
      {"click 202 158\nclick 18 158\n", 0, 2, false},              // and back with the left one
      {"click 18 158\n", 0, 0, false},                             // already at Min
      {"click 150 158\n", 10, 1, false},                           // the track: LargeChange
      {"click 150 158\nkey Right\nkey PageDown\n", 21, 3, false},  // the keys once focused
      {"click 150 158\nkey End\n", 100, 2, false},
      {"click 150 158\nkey End\n", 50, 2, true},
      {"down 30 158\nmove 210 158\nup 210 158\n", 100, 1, false},  // the thumb dragged to the end
  };
  for (const Case& c : cases) {
    SetUp();
    auto* bar = Add<TScrollBar>(form_.get(), 10, 150, 200, 16);
    bar->SetLargeChange(10);
    int changes = 0;
    bar->SetOnChange([&](classes::TObject*) { ++changes; });
    if (c.capAt50) bar->SetOnScroll([](classes::TObject*, TScrollCode, int& pos) { pos = std::min(pos, 50); });
    Run(c.script);
    EXPECT_EQ(bar->Position(), c.position) << c.script;
    EXPECT_EQ(changes, c.changes) << c.script;
    TearDown();
  }
  // Position stays within Min..Max less the page.
  SetUp();
  auto* bar = Add<TScrollBar>(form_.get(), 10, 10, 16, 150);
  bar->SetKind(sbVertical);
  EXPECT_EQ(bar->Width(), 150);  // turning the bar swaps its sides
  bar->SetPageSize(20);
  bar->SetPosition(500);
  EXPECT_EQ(bar->Position(), 81);
  EXPECT_THROW(bar->SetMax(-1), rtl::EInvalidOperation);
}

// A memo at (10, 10) of 185 × 89 (lines 13 pixels high from y = 12) and a default button after
// it in tab order.
TEST_F(Scripted, MemoEditsLinesWithKeysMouseAndTheClipboard) {
  struct Case {
    const char* script;
    const char* lines;  // Lines.CommaText afterwards
    const char* focused;
    bool wantReturns = true, wantTabs = false;
  } cases[] = {
      {"click 20 20\nkey Ctrl+End\nkey Enter\ntype cuatro\n", "uno,dos,tres,cuatro", "Memo"},
      {"click 20 20\nkey Down\nkey End\ntype !\n", "uno,dos!,tres", "Memo"},
      {"click 20 33\nkey Home\nkey Backspace\n", "unodos,tres", "Memo"},           // joins the lines
      {"click 20 20\nkey End\nkey Delete\n", "unodos,tres", "Memo"},               // from the other side
      {"click 20 46\nkey Up\nkey Up\nkey Up\ntype X\n", "uXno,dos,tres", "Memo"},  // stops at the top
      {"click 20 20\nkey Home\nkey Shift+Down\nkey Ctrl+X\nkey Ctrl+End\nkey Enter\nkey Ctrl+V\n", "dos,tres,uno",
       "Memo"},
      {"click 20 20\nkey Enter\n", "uno,dos,tres", "Memo", false},  // Enter is the default button's
      {"click 20 20\nkey Tab\n", "uno,dos,tres", "Button"},         // the next in tab order
      {"click 20 20\nkey Home\nkey Tab\n", "\"\tuno\",dos,tres", "Memo", true, true},
  };
  for (const Case& c : cases) {
    SetUp();
    auto* memo = Add<TMemo>(form_.get(), 10, 10, 185, 89);
    memo->SetName("Memo");
    memo->Lines()->SetText("uno\r\ndos\r\ntres\r\n");
    memo->SetWantReturns(c.wantReturns);
    memo->SetWantTabs(c.wantTabs);
    auto* button = Add<TButton>(form_.get(), 210, 10, 75, 25);
    button->SetDefault(true);
    int pressed = 0;
    button->SetOnClick([&](classes::TObject*) { ++pressed; });
    std::string dump = Run(std::string(c.script) + "dump\n");
    EXPECT_EQ(memo->Lines()->CommaText(), c.lines) << c.script;
    // The window with the focus, as dump shows it.
    std::size_t at = dump.find(" focused");
    ASSERT_NE(at, std::string::npos) << dump;
    std::size_t lineStart = dump.rfind('\n', at) + 1;
    EXPECT_EQ(dump.substr(lineStart + 2, std::string(c.focused).size() + 1), std::string("T") + c.focused)
        << c.script << dump;
    EXPECT_EQ(pressed, c.wantReturns ? 0 : 1) << c.script;
    TearDown();
  }
}

TEST_F(Scripted, MemoWrapsScrollsAndDrawsItsLines) {
  auto* memo = Add<TMemo>(form_.get(), 10, 10, 185, 89);
  int changes = 0;
  memo->SetOnChange([&](classes::TObject*) { ++changes; });
  memo->Lines()->Add("uno dos tres cuatro cinco seis siete ocho nueve diez once doce");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(memo->Lines()->Count(), 1);
  ASSERT_TRUE(memo->HandleAllocated() || (memo->HandleNeeded(), true));
  auto lineCount = [&] { return win::SendMessage(memo->Handle(), win::EM_GETLINECOUNT, 0, 0); };
  EXPECT_GT(lineCount(), 1);  // wrapped at the width
  memo->SetWordWrap(false);
  EXPECT_EQ(lineCount(), 1);

  // Twenty lines and a vertical bar: Ctrl+End scrolls to the last line, the bar's up arrow back.
  memo->SetWordWrap(true);
  memo->SetScrollBars(ssVertical);
  memo->Lines()->Clear();
  for (int i = 0; i < 20; ++i) memo->Lines()->Add("linea " + std::to_string(i));
  auto firstVisible = [&] { return win::SendMessage(memo->Handle(), win::EM_GETFIRSTVISIBLELINE, 0, 0); };
  Run("click 20 20\nkey Ctrl+End\n" + Shot());
  EXPECT_EQ(firstVisible(), 20 - 6);
  EXPECT_EQ(memo->CaretPos().y, 19);
  gdi::Surface s = LoadShot();
  // The last line shown is "linea 19": text in the bottom row, and the bar at the right edge.
  bool text = false;
  for (int x = 12; x < 60; ++x)
    for (int y = 12 + 5 * 13; y < 12 + 6 * 13; ++y) text = text || s.PixelAt(x, y) == Rgb(win::COLOR_WINDOWTEXT);
  EXPECT_TRUE(text);
  EXPECT_EQ(s.PixelAt(180, 20), Rgb(win::COLOR_BTNFACE));
  Run("click 185 16\nclick 185 16\n");
  EXPECT_EQ(firstVisible(), 20 - 6 - 2);
}

// A combo box at (10, 10) of 145 × 21 (the button is the last 16 pixels of its client area,
// x 135..151) with Uno, Dos, Tres; the dropped list lies below it, an item 13 pixels high
// from y = 32.
TEST_F(Scripted, ComboBoxDropsChoosesAndTypes) {
  struct Case {
    TComboBoxStyle style;
    const char* script;
    int itemIndex;
    const char* text;
    const char* events;  // d dropped, u closed up, s selected, c changed
  } cases[] = {
      {csDropDownList, "click 143 20\nclick 60 60\n", 2, "Tres", "dscu"},           // drop, click Tres
      {csDropDownList, "click 60 20\nmove 60 47\nkey Enter\n", 1, "Dos", "dscu"},   // the highlight, Enter
      {csDropDownList, "click 60 20\nkey Down\nkey Escape\n", 0, "Uno", "dscscu"},  // Escape undoes it
      {csDropDownList, "click 60 20\nclick 250 150\n", 0, "Uno", "du"},             // a click elsewhere closes it
      {csDropDownList, "key Down\nkey Down\n", 2, "Tres", "scsc"},                  // closed: the keys choose
      {csDropDownList, "key F4\nkey Up\nkey Enter\n", 0, "Uno", "du"},              // already the first
      {csDropDownList, "type t\n", 2, "Tres", "sc"},                                // the first letter
      {csDropDown, "type Azul\n", -1, "Azul", "cccc"},                              // any text
      {csDropDown, "key Alt+Down\nkey Down\nkey Enter\n", 1, "Dos", "dscu"},
      {csDropDown, "click 60 20\n", 0, "Uno", ""},  // the field itself does not drop the list
  };
  for (const Case& c : cases) {
    SetUp();
    auto* combo = Add<TComboBox>(form_.get(), 10, 10, 145, 21);
    combo->SetStyle(c.style);
    combo->Items()->SetText("Uno\r\nDos\r\nTres\r\n");
    combo->SetItemIndex(0);
    if (c.style == csDropDown) combo->SetText(std::string(c.script).starts_with("type") ? "" : "Uno");
    std::string events;
    combo->SetOnDropDown([&](classes::TObject*) { events += 'd'; });
    combo->SetOnCloseUp([&](classes::TObject*) { events += 'u'; });
    combo->SetOnSelect([&](classes::TObject*) { events += 's'; });
    combo->SetOnChange([&](classes::TObject*) { events += 'c'; });
    std::string dump = Run(c.script);
    EXPECT_EQ(combo->ItemIndex(), c.itemIndex) << c.script;
    EXPECT_EQ(combo->Text(), c.text) << c.script;
    EXPECT_EQ(events, c.events) << c.script;
    EXPECT_FALSE(combo->DroppedDown()) << c.script;
    TearDown();
  }
}

TEST_F(Scripted, ComboBoxShowsItsChoiceAndButton) {
  auto* combo = Add<TComboBox>(form_.get(), 10, 10, 145, 21);
  combo->SetStyle(csDropDownList);
  combo->Items()->SetText("Uno\r\nDos\r\n");
  combo->SetItemIndex(1);
  std::string dump = Run("key F4\ndump\nkey Escape\n" + Shot());
  // While dropped the list is a window of its own with the choice highlighted.
  EXPECT_NE(dump.find("LISTBOX \"\" (0,0)-(143,26) enabled visible items=2 selected=1 top=0"), std::string::npos)
      << dump;
  gdi::Surface s = LoadShot();
  // Focused and closed: the choice in the highlight colours, the button raised with its arrow.
  EXPECT_EQ(s.PixelAt(100, 18), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.PixelAt(140, 16), Rgb(win::COLOR_BTNFACE));
  EXPECT_EQ(s.PixelAt(143, 18), Rgb(win::COLOR_BTNTEXT));
  bool text = false;
  for (int x = 14; x < 40; ++x)
    for (int y = 12; y < 26; ++y) text = text || s.PixelAt(x, y) == Rgb(win::COLOR_HIGHLIGHTTEXT);
  EXPECT_TRUE(text);
}

TEST_F(Scripted, BevelsShapesAndPaintBoxesDraw) {
  Add<TBevel>(form_.get(), 10, 10, 50, 50);  // a lowered box
  auto* line = Add<TBevel>(form_.get(), 70, 10, 50, 10);
  line->SetShape(bsTopLine);
  line->SetStyle(bsRaised);
  auto* circle = Add<TShape>(form_.get(), 140, 10, 65, 40);
  circle->SetShape(stCircle);
  circle->Brush()->SetColor(clRed);
  circle->Pen()->SetColor(clBlue);
  circle->Pen()->SetWidth(3);
  Add<TShape>(form_.get(), 10, 100, 40, 40);  // a plain rectangle: black pen, white brush
  auto* box = Add<TPaintBox>(form_.get(), 220, 100, 60, 60);
  int paints = 0;
  box->SetOnPaint([&](classes::TObject*) {
    ++paints;
    box->Canvas()->Brush()->SetColor(clLime);
    box->Canvas()->FillRect({10, 10, 30, 30});
  });
  Run(Shot());
  gdi::Surface s = LoadShot();
  auto rgb = [](TColor c) {
    gdi::COLORREF v = ColorToRGB(c);
    return gdi::Pixel((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));
  };
  EXPECT_EQ(s.PixelAt(10, 30), rgb(clBtnShadow));     // lowered: shadow on the left
  EXPECT_EQ(s.PixelAt(59, 30), rgb(clBtnHighlight));  // and light on the right
  EXPECT_EQ(s.PixelAt(35, 35), rgb(clBtnFace));       // an empty middle
  EXPECT_EQ(s.PixelAt(90, 10), rgb(clBtnHighlight));  // a raised top line
  EXPECT_EQ(s.PixelAt(90, 11), rgb(clBtnShadow));
  EXPECT_EQ(s.PixelAt(172, 30), rgb(clRed));  // the circle is centred in the wider box
  EXPECT_EQ(s.PixelAt(172, 11), rgb(clBlue));
  EXPECT_EQ(s.PixelAt(145, 30), rgb(clBtnFace));  // left of the circle
  EXPECT_EQ(s.PixelAt(10, 120), rgb(clBlack));
  EXPECT_EQ(s.PixelAt(30, 120), rgb(clWhite));
  EXPECT_EQ(s.PixelAt(240, 120), rgb(clLime));
  EXPECT_EQ(s.PixelAt(225, 105), rgb(clBtnFace));
  EXPECT_GE(paints, 1);
}

TEST_F(Scripted, StaticTextSizesToItsCaptionAndProgressBarsFillInBlocks) {
  auto* text = Add<TStaticText>(form_.get(), 10, 10, 65, 17);
  text->SetCaption("Una etiqueta larga");
  text->SetBorderStyle(sbsSunken);
  EXPECT_GT(text->Width(), 80);  // sized to the caption and its border
  int width = text->Width();
  text->SetAutoSize(false);
  text->SetCaption("X");
  EXPECT_EQ(text->Width(), width);

  auto* bar = Add<TProgressBar>(form_.get(), 10, 50, 150, 16);
  bar->SetPosition(50);
  auto* smooth = Add<TProgressBar>(form_.get(), 10, 80, 150, 16);
  smooth->SetSmooth(true);
  smooth->SetPosition(25);
  Run(Shot());
  gdi::Surface s = LoadShot();
  // The bar inside its frame (x 12..157): half of it in blocks with gaps, the rest empty.
  std::string row;
  for (int x = 12; x < 158; ++x) row += s.PixelAt(x, 58) == Rgb(win::COLOR_HIGHLIGHT) ? '#' : '.';
  EXPECT_EQ(row.substr(0, 12), "########..##");
  EXPECT_EQ(row.find_last_of('#') < 80, true) << row;
  EXPECT_EQ(row.substr(80).find('#'), std::string::npos) << row;
  EXPECT_EQ(s.PixelAt(10, 58), Rgb(win::COLOR_BTNSHADOW));
  // The smooth one: a quarter, without gaps.
  EXPECT_EQ(s.PixelAt(20, 88), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.PixelAt(40, 88), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.PixelAt(60, 88), Rgb(win::COLOR_BTNFACE));
  // Stepping past Max starts again from Min.
  bar->SetStep(30);
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 80);
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 10);
  bar->SetPosition(500);
  EXPECT_EQ(bar->Position(), 100);
}

// Items 16 pixels high from y = 12; the check box of a row is the square at x 14..27.
TEST_F(Scripted, CheckListBoxTogglesByItsBoxAndSpace) {
  struct Case {
    const char* script;
    const char* states;  // one letter per item: - unchecked, x checked, g grayed
    int checks;
    bool allowGrayed = false;
  } cases[] = {
      {"click 18 36\n", "-x--", 1},  // the box of the second item
      {"click 80 36\n", "----", 0},  // its text only selects it
      {"click 80 36\nkey Space\n", "-x--", 1},
      {"click 18 52\n", "----", 0},                     // the third is disabled
      {"click 18 20\nclick 18 20\n", "x---", 2, true},  // a double click is two: grayed, then checked
      {"click 18 20\nkey Space\nkey Space\nkey Space\n", "g---", 4, true},  // and round again
  };
  for (const Case& c : cases) {
    SetUp();
    auto* list = Add<TCheckListBox>(form_.get(), 10, 10, 121, 97);
    list->Items()->SetText("Uno\r\nDos\r\nTres\r\nCuatro\r\n");
    list->SetItemHeight(16);
    list->SetItemEnabled(2, false);
    list->SetAllowGrayed(c.allowGrayed);
    int checks = 0;
    list->SetOnClickCheck([&](classes::TObject*) { ++checks; });
    Run(c.script);
    std::string states;
    for (int i = 0; i < 4; ++i) states += "-xg"[list->State(i)];
    EXPECT_EQ(states, c.states) << c.script;
    EXPECT_EQ(checks, c.checks) << c.script;
    TearDown();
  }
  // The tick of a checked item, and an owner-drawn list drawing its items itself.
  SetUp();
  auto* list = Add<TCheckListBox>(form_.get(), 10, 10, 121, 97);
  list->Items()->SetText("Uno\r\nDos\r\n");
  list->SetItemHeight(16);
  list->SetChecked(0, true);
  auto* drawn = Add<TListBox>(form_.get(), 150, 10, 121, 97);
  drawn->Items()->SetText("Uno\r\nDos\r\n");
  drawn->SetStyle(lbOwnerDrawFixed);
  drawn->SetItemHeight(20);
  std::vector<int> indexes;
  drawn->SetOnDrawItem([&](TWinControl*, int index, TRect rect, TOwnerDrawState) {
    indexes.push_back(index);
    drawn->Canvas()->Brush()->SetColor(index == 0 ? clYellow : clAqua);
    drawn->Canvas()->FillRect(rect);
  });
  Run(Shot());
  gdi::Surface s = LoadShot();
  bool tick = false;
  for (int x = 14; x < 27; ++x)
    for (int y = 13; y < 27; ++y) tick = tick || s.PixelAt(x, y) == Rgb(win::COLOR_WINDOWTEXT);
  EXPECT_TRUE(tick);
  EXPECT_EQ(s.PixelAt(200, 20), 0xFFFF00u);  // row 0 (y 12..31) yellow
  EXPECT_EQ(s.PixelAt(200, 40), 0x00FFFFu);  // row 1 aqua
  EXPECT_EQ(s.PixelAt(200, 60), Rgb(win::COLOR_WINDOW));
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), 1), indexes.end());
}

// A track bar at (8, 8) of 150 × 45 from 0 to 10 at 3: its thumb is centred at x = 58, y 16..37.
TEST_F(Scripted, TrackBarMovesByKeysClicksAndItsThumb) {
  struct Case {
    const char* script;
    int position;
    int changes;
  } cases[] = {
      {"click 120 26\n", 5, 1},  // beside the thumb: a page that way
      {"click 20 26\n", 1, 1},
      {"key Right\nkey Right\nkey Up\n", 4, 3},  // focused first: the arrows by a line
      {"key End\nkey PageUp\n", 8, 2},
      {"key Home\nkey Left\n", 0, 1},                   // no change at the end
      {"down 58 26\nmove 150 26\nup 150 26\n", 10, 1},  // the thumb dragged to the end
  };
  for (const Case& c : cases) {
    SetUp();
    auto* bar = Add<TTrackBar>(form_.get(), 8, 8, 150, 45);
    bar->SetPosition(3);
    int changes = 0;
    bar->SetOnChange([&](classes::TObject*) { ++changes; });
    Run(c.script);
    EXPECT_EQ(bar->Position(), c.position) << c.script;
    EXPECT_EQ(changes, c.changes) << c.script;
    TearDown();
  }
}

TEST_F(Scripted, BitBtnKindsAreTheStandardDialogButtons) {
  struct Case {
    TBitBtnKind kind;
    const char* caption;
    TModalResult result;
    bool isDefault, isCancel;
  } kinds[] = {
      {bkOK, "OK", mrOk, true, false},         {bkCancel, "Cancel", mrCancel, false, true},
      {bkYes, "&Yes", mrYes, true, false},     {bkNo, "&No", mrNo, false, true},
      {bkHelp, "&Help", mrNone, false, false}, {bkRetry, "&Retry", mrRetry, false, false},
  };
  for (const Case& c : kinds) {
    TBitBtn button(nullptr);
    button.SetKind(c.kind);
    EXPECT_EQ(button.Caption(), c.caption);
    EXPECT_EQ(button.ModalResult(), c.result);
    EXPECT_EQ(button.Default(), c.isDefault);
    EXPECT_EQ(button.Cancel(), c.isCancel);
    EXPECT_EQ(button.Glyph()->Width(), 16);
  }
  // On a dialog: Enter is OK's, Escape Cancel's, and the Close kind closes the form.
  struct Press {
    const char* script;
    TModalResult result;
  } presses[] = {{"key Enter\n", mrOk}, {"key Escape\n", mrCancel}, {"click 40 56\n", mrCancel}};
  for (const Press& r : presses) {
    SetUp();
    Add<TBitBtn>(form_.get(), 8, 8, 75, 25)->SetKind(bkOK);
    Add<TBitBtn>(form_.get(), 96, 8, 75, 25)->SetKind(bkCancel);
    Add<TBitBtn>(form_.get(), 8, 44, 75, 25)->SetKind(bkClose);
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    ASSERT_TRUE(win::ParseInputScript(std::string(r.script) + Shot(), commands, error));
    auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", nullptr));
    testing::internal::CaptureStderr();
    EXPECT_EQ(form_->ShowModal(), r.result) << r.script;
    testing::internal::GetCapturedStderr();
    win::SetDisplay(std::move(previous));
    TearDown();
  }
  // The OK button's tick is drawn in green left of its caption.
  SetUp();
  Add<TBitBtn>(form_.get(), 8, 8, 75, 25)->SetKind(bkOK);
  Run(Shot());
  gdi::Surface s = LoadShot();
  bool green = false;
  for (int x = 8; x < 40; ++x)
    for (int y = 8; y < 33; ++y) green = green || s.PixelAt(x, y) == 0x008000u;
  EXPECT_TRUE(green);
}

TEST_F(Scripted, AltAndALabelsAcceleratorFocusItsFocusControl) {
  struct Case {
    const char* script;
    const char* focused;
    bool disabled = false;
  } cases[] = {
      {"key Alt+N\n", "Nombre"},
      {"key Alt+x\n", "Boton"},        // no label of that letter
      {"key Alt+N\n", "Boton", true},  // the control cannot take the focus
  };
  for (const Case& c : cases) {
    SetUp();
    auto* button = Add<TButton>(form_.get(), 10, 10, 75, 25);
    button->SetName("Boton");
    auto* label = Add<TLabel>(form_.get(), 10, 50, 60, 13);
    label->SetCaption("&Nombre:");
    auto* edit = Add<TEdit>(form_.get(), 80, 46, 121, 21);
    edit->SetName("Nombre");
    edit->SetText("Juan");
    edit->SetEnabled(!c.disabled);
    label->SetFocusControl(edit);
    std::string dump = Run(std::string(c.script) + "dump\n");
    std::size_t at = dump.find(" focused");
    ASSERT_NE(at, std::string::npos) << dump;
    std::string line = dump.substr(dump.rfind('\n', at) + 1, at - dump.rfind('\n', at));
    EXPECT_NE(line.find(std::string(c.focused) == "Boton" ? "TButton" : "TEdit \"Juan\""), std::string::npos)
        << c.script << dump;
    TearDown();
  }
}

TEST(StandardControlsFormFile, ListsRadioButtonsAndGroupsRoundTrip) {
  RegisterStandardControls();
  const std::string text =
      "object Opciones: TForm\n"
      "  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Opciones'\n"
      "  ClientHeight = 220\n  ClientWidth = 320\n  Color = clBtnFace\n"
      "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Lista: TListBox\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 97\n"
      "    ExtendedSelect = False\n    ItemHeight = 13\n"
      "    Items.Strings = (\n      'Dos'\n      'Tres'\n      'Uno')\n"
      "    MultiSelect = True\n    Sorted = True\n    TabOrder = 0\n  end\n"
      "  object Marco: TGroupBox\n    Left = 136\n    Top = 8\n    Width = 177\n    Height = 73\n"
      "    Caption = '&Marco'\n    TabOrder = 1\n"
      "    object Si: TRadioButton\n      Left = 8\n      Top = 16\n      Width = 113\n      Height = 17\n"
      "      Caption = 'S'#237\n      Checked = True\n      TabOrder = 0\n      TabStop = True\n    end\n"
      "    object No: TRadioButton\n      Left = 8\n      Top = 40\n      Width = 113\n      Height = 17\n"
      "      Alignment = taLeftJustify\n      Caption = 'No'\n      TabOrder = 1\n    end\n"
      "  end\n"
      "  object Tamano: TRadioGroup\n    Left = 8\n    Top = 112\n    Width = 305\n    Height = 65\n"
      "    Caption = 'Tama'#241'o'\n    Columns = 3\n    ItemIndex = 1\n"
      "    Items.Strings = (\n      'Chico'\n      'Mediano'\n      'Grande')\n    TabOrder = 2\n  end\n"
      "  object Sencilla: TListBox\n    Left = 136\n    Top = 88\n    Width = 177\n    Height = 17\n"
      "    Style = lbOwnerDrawFixed\n    BorderStyle = bsNone\n    Color = clBtnFace\n    IntegralHeight = True\n"
      "    ItemHeight = 16\n    TabOrder = 3\n    TabStop = False\n  end\n"
      "  object Barra: TScrollBar\n    Left = 8\n    Top = 184\n    Width = 16\n    Height = 30\n"
      "    Kind = sbVertical\n    LargeChange = 20\n    Max = -10\n    Min = -50\n    PageSize = 5\n"
      "    Position = -20\n    TabOrder = 4\n  end\n"
      "  object Notas: TMemo\n    Left = 136\n    Top = 184\n    Width = 177\n    Height = 30\n"
      "    Lines.Strings = (\n      'Primera l'#237'nea'\n      ''\n      'Tercera')\n"
      "    ReadOnly = True\n    ScrollBars = ssVertical\n    TabOrder = 5\n    WantReturns = False\n"
      "    WantTabs = True\n    WordWrap = False\n  end\n"
      "  object Color: TComboBox\n    Left = 136\n    Top = 220\n    Width = 145\n    Height = 21\n"
      "    Style = csDropDownList\n    DropDownCount = 12\n    ItemHeight = 13\n    ItemIndex = 1\n"
      "    Sorted = True\n    TabOrder = 6\n    Text = 'Rojo'\n"
      "    Items.Strings = (\n      'Azul'\n      'Rojo')\n  end\n"
      "  object Linea: TBevel\n    Left = 8\n    Top = 180\n    Width = 305\n    Height = 2\n"
      "    Shape = bsTopLine\n    Style = bsRaised\n  end\n"
      "  object Marca: TShape\n    Left = 290\n    Top = 8\n    Width = 20\n    Height = 20\n"
      "    Brush.Color = clRed\n    Pen.Color = clBlue\n    Pen.Width = 2\n    Shape = stRoundSquare\n  end\n"
      "  object Lienzo: TPaintBox\n    Left = 290\n    Top = 40\n    Width = 20\n    Height = 20\n"
      "    Color = clWhite\n    ParentColor = False\n  end\n"
      "  object Nota: TStaticText\n    Left = 8\n    Top = 190\n    Width = 40\n    Height = 17\n"
      "    AutoSize = False\n    BorderStyle = sbsSingle\n    Caption = '&Nota'\n    FocusControl = Notas\n"
      "    TabOrder = 7\n  end\n"
      "  object Avance: TProgressBar\n    Left = 60\n    Top = 190\n    Width = 16\n    Height = 100\n"
      "    Max = 20\n    Orientation = pbVertical\n    Position = 15\n    Smooth = True\n    Step = 1\n"
      "    TabOrder = 8\n  end\n"
      "  object Opciones2: TCheckListBox\n    Left = 100\n    Top = 190\n    Width = 121\n    Height = 40\n"
      "    ItemHeight = 16\n    Items.Strings = (\n      'Una'\n      'Otra')\n    TabOrder = 9\n"
      "    AllowGrayed = True\n    Flat = False\n  end\n"
      "  object Pista: TTrackBar\n    Left = 230\n    Top = 190\n    Width = 45\n    Height = 100\n"
      "    Frequency = 5\n    Max = 50\n    Min = 10\n    Orientation = trVertical\n    PageSize = 10\n"
      "    Position = 20\n    TabOrder = 10\n    TickMarks = tmBoth\n  end\n"
      "  object Vale: TBitBtn\n    Left = 8\n    Top = 240\n    Width = 75\n    Height = 25\n"
      "    TabOrder = 11\n    Kind = bkOK\n  end\n"
      "  object Anular: TBitBtn\n    Left = 96\n    Top = 240\n    Width = 75\n    Height = 25\n"
      "    Caption = '&Anular'\n    TabOrder = 12\n    Kind = bkCancel\n    Layout = blGlyphRight\n"
      "    Margin = 4\n    Spacing = 2\n  end\n"
      "end\n";
  auto form = classes::LoadComponent(text);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(classes::WriteComponent(form.get()), text);
  auto* lista = dynamic_cast<TListBox*>(form->FindComponent("Lista"));
  auto* si = dynamic_cast<TRadioButton*>(form->FindComponent("Si"));
  auto* no = dynamic_cast<TRadioButton*>(form->FindComponent("No"));
  auto* tamano = dynamic_cast<TRadioGroup*>(form->FindComponent("Tamano"));
  ASSERT_TRUE(lista && si && no && tamano);
  EXPECT_EQ(lista->Items()->CommaText(), "Dos,Tres,Uno");
  EXPECT_TRUE(lista->MultiSelect());
  EXPECT_TRUE(si->Checked());
  EXPECT_FALSE(no->Checked());
  EXPECT_EQ(tamano->ItemIndex(), 1);
  ASSERT_NE(tamano->Buttons(1), nullptr);
  EXPECT_TRUE(tamano->Buttons(1)->Checked());
  EXPECT_EQ(tamano->Buttons(2)->Caption(), "Grande");
  auto* barra = dynamic_cast<TScrollBar*>(form->FindComponent("Barra"));
  ASSERT_NE(barra, nullptr);
  EXPECT_EQ(barra->Position(), -20);
  EXPECT_EQ(barra->Height(), 30);  // a kind read from a file does not turn the bar
  auto* notas = dynamic_cast<TMemo*>(form->FindComponent("Notas"));
  ASSERT_NE(notas, nullptr);
  EXPECT_EQ(notas->Text(), "Primera l\xEDnea\r\n\r\nTercera");
  auto* color = dynamic_cast<TComboBox*>(form->FindComponent("Color"));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->ItemIndex(), 1);
  EXPECT_EQ(color->Text(), "Rojo");
}
