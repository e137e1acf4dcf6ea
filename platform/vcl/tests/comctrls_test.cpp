// The common controls on real windows of the headless display, driven by input scripts as a
// user drives them (clicks, drags, keys), with their pixels read back where the drawing is the
// point; and form files of them read and written back unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/ComCtrls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"
#include "vcl/tests/ScriptedForm.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace vcl;

namespace {

// Adds nothing to ShownForm; it gives the tests below the name of their suite.
class CommonControls : public vcltest::ShownForm {};

// The text of a form after a read and a write: the same text when everything round-trips.
std::string RoundTrip(const std::string& text) {
  // The classes have to be registered before the load, which creates objects from the class names
  // in the text. Some tests load the same text again after this call and rely on the registration
  // made here.
  RegisterStandardClasses();
  auto root = classes::LoadComponent(text);
  return classes::WriteComponent(root.get());
}

}  // namespace

// ---- tab controls ------------------------------------------------------------------------

TEST_F(CommonControls, PageControlShowsOnlyTheChosenPageAndAsksBeforeChanging) {
  auto* pages = Add<TPageControl>(form_.get(), 10, 10, 300, 200);
  std::vector<TTabSheet*> sheets;
  std::vector<TButton*> buttons;
  // The sheets are owned by the form but belong to the page control through SetPageControl, in the
  // order of these calls, so their indices are 0, 1 and 2. Each button lets the test see whether
  // its page is really shown.
  for (const char* caption : {"Uno", "Dos", "Tres"}) {
    auto* sheet = new TTabSheet(form_.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    sheets.push_back(sheet);
    buttons.push_back(Add<TButton>(sheet, 10, 10, 75, 25));
  }
  pages->SetActivePage(sheets[0]);
  std::vector<std::string> events;
  bool allow = true;
  // This runs while the old page is still active, so it logs the page being left; OnChange below
  // logs the one arrived at. The variable allow is captured by reference, so the test can turn
  // refusal on later.
  pages->SetOnChanging([&](classes::TObject*, bool& ok) {
    events.push_back("changing " + pages->ActivePage()->Caption());
    ok = allow;
  });
  pages->SetOnChange([&](classes::TObject*) { events.push_back("change " + pages->ActivePage()->Caption()); });
  Show();
  Keep("pages_first");

  // The pages fill the area under the tabs; only the first one's button shows.
  TRect display = pages->DisplayRect();
  EXPECT_EQ(sheets[1]->BoundsRect(), display);
  EXPECT_TRUE(buttons[0]->Showing());
  EXPECT_FALSE(buttons[1]->Showing());
  EXPECT_EQ(pages->TabIndex(), 0);

  // A click on the second tab: asked, changed, told.
  TRect second = pages->TabRect(1);
  // TabRect is in the page control's coordinates: 10 is the control's place on the form and 5 a
  // point inside the tab.
  Script("click " + std::to_string(10 + second.left + 5) + " " + std::to_string(10 + second.top + 5));
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_TRUE(pages->Focused());
  EXPECT_FALSE(buttons[0]->Showing());
  EXPECT_TRUE(buttons[1]->Showing());
  EXPECT_EQ(events, (std::vector<std::string>{"changing Uno", "change Dos"}));

  // Keys while the page control has the focus: arrows stop at the ends, Ctrl+Tab wraps round.
  struct Step {
    // The walk starts on page 1. Right leads to 2 and a second Right stays there, Left goes back
    // to 1, Ctrl+Tab goes to 2 and then round to 0, and Ctrl+Shift+Tab goes round the other way to
    // 2.
    const char* key;
    int page;
  } steps[] = {{"Right", 2}, {"Right", 2}, {"Left", 1}, {"Ctrl+Tab", 2}, {"Ctrl+Tab", 0}, {"Ctrl+Shift+Tab", 2}};
  for (const Step& s : steps) {
    Script(std::string("key ") + s.key);
    EXPECT_EQ(pages->ActivePageIndex(), s.page) << s.key;
  }

  // OnChanging can refuse; code changes the page without events.
  allow = false;
  // The steps above have logged their own events, so the log is emptied to show the refused key
  // alone.
  events.clear();
  Script("key Left");
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(events, std::vector<std::string>{"changing Tres"});
  events.clear();
  pages->SetActivePage(sheets[0]);
  EXPECT_TRUE(events.empty());

  // A page whose tab is hidden has no tab; freeing the active page shows the next one.
  sheets[1]->SetTabVisible(false);
  // TabIndex counts the tabs that can be seen. With Dos hidden, Tres moves from tab 1 + 1 to tab
  // 1, while its place among the pages does not change.
  EXPECT_EQ(pages->TabIndex(), 0);
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  // The freed page takes itself out of the page control. The next page, Dos, has its tab hidden
  // and is passed over, so Tres becomes active, but PageCount still includes Dos.
  delete sheets[0];
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(pages->PageCount(), 2);
}

TEST_F(CommonControls, TabsAreDrawnWithTheChosenOneRaised) {
  // At (0, 0) the control's coordinates are the same as the form's, so the rectangles of the tabs
  // can be used for reading pixels as they are.
  auto* tabs = Add<TTabControl>(form_.get(), 0, 0, 300, 120);
  tabs->Tabs()->SetCommaText("Primero,Segundo");
  tabs->SetTabIndex(0);
  Show();
  Keep("tabs");
  TRect first = tabs->TabRect(0), second = tabs->TabRect(1);
  const gdi::COLORREF face = ColorToRGB(clBtnFace), light = ColorToRGB(clBtnHighlight);
  // The chosen tab reaches the top row and hides the body's top edge below it; the other
  // starts two rows lower and stands on that edge.
  EXPECT_EQ(At(first.left + 10, 0), light);
  EXPECT_EQ(At(second.left + 10, 0), face);
  EXPECT_EQ(At(second.left + 10, 2), light);
  EXPECT_EQ(At(first.left + 10, first.bottom), face);
  EXPECT_EQ(At(second.left + 10, second.bottom - 1), light);
  // Captions are drawn in the font's colour inside their tab.
  int ink = 0;
  // Counts the pixels in the text colour inside the second tab. Ten is a low bar: it tells a drawn
  // caption from an empty tab without fixing the shape of the letters.
  for (int y = second.top; y < second.bottom; ++y)
    for (int x = second.left; x < second.right; ++x) ink += At(x, y) == ColorToRGB(clWindowText);
  EXPECT_GT(ink, 10);

  int changes = 0;
  tabs->SetOnChange([&](classes::TObject*) { ++changes; });
  // The click and the first Left each change the tab. The second Left finds tab 0 already chosen,
  // so it adds no event and the count is 2.
  Script("click " + std::to_string(second.left + 8) + " 8\nkey Left\nkey Left");
  EXPECT_EQ(tabs->TabIndex(), 0);
  EXPECT_EQ(changes, 2);
  // Fewer tabs than the index: the index follows.
  tabs->SetTabIndex(1);
  tabs->Tabs()->Delete(1);
  EXPECT_EQ(tabs->TabIndex(), 0);
  // With one tab left, 5 is out of range and gives -1, no tab chosen, instead of the last tab.
  tabs->SetTabIndex(5);
  EXPECT_EQ(tabs->TabIndex(), -1);
}

TEST(CommonControlsFormFile, TabControlsRoundTrip) {
  // ActivePage names a sheet that is described further down, so the reference can be settled once
  // the sheets have been read. In the same way TabIndex comes after Tabs.Strings, since an index
  // of 1 needs two tabs.
  const std::string text =
      "object Ficha: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Ficha'\n  ClientHeight = 300\n  ClientWidth = 400\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Paginas: TPageControl\n    Left = 8\n    Top = 8\n    Width = 289\n    Height = 193\n"
      "    ActivePage = Segunda\n    HotTrack = True\n    MultiLine = True\n    TabOrder = 0\n    TabWidth = 80\n"
      "    object Primera: TTabSheet\n      Caption = 'Primera'\n"
      "      object Nombre: TEdit\n        Left = 8\n        Top = 8\n        Width = 121\n        Height = 21\n"
      "        TabOrder = 0\n        Text = 'x'\n      end\n    end\n"
      "    object Segunda: TTabSheet\n      Caption = 'Segunda'\n      ImageIndex = 1\n      TabVisible = False\n    "
      "end\n"
      "  end\n"
      "  object Pestanas: TTabControl\n    Left = 8\n    Top = 208\n    Width = 289\n    Height = 81\n"
      "    Style = tsButtons\n    TabOrder = 1\n    Tabs.Strings = (\n      'Uno'\n      'Dos')\n    TabIndex = 1\n  "
      "end\n"
      "end\n";
  // Has to come before the load below, as it registers the classes.
  EXPECT_EQ(RoundTrip(text), text);
  auto root = classes::LoadComponent(text);
  auto* pages = dynamic_cast<TPageControl*>(root->FindComponent("Paginas"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), root->FindComponent("Segunda"));
  // Primera is not the active page, so it is not visible, although its tab is.
  EXPECT_FALSE(pages->Pages(0)->Visible());
  EXPECT_EQ(dynamic_cast<TTabControl*>(root->FindComponent("Pestanas"))->TabIndex(), 1);
}

// ---- bars and buttons ----------------------------------------------------------------------

TEST_F(CommonControls, ProgressBarFillsItsShareWithBlocks) {
  // A width of 202 leaves 200 pixels inside a frame of one pixel on each side, so each percent of
  // the range is two pixels.
  auto* bar = Add<TProgressBar>(form_.get(), 10, 10, 202, 18);
  auto* smooth = Add<TProgressBar>(form_.get(), 10, 40, 202, 18);
  bar->SetPosition(50);
  smooth->SetSmooth(true);
  smooth->SetPosition(25);
  Show();
  Keep("progress");
  const gdi::COLORREF highlight = ColorToRGB(clHighlight), face = ColorToRGB(clBtnFace);
  // Half of 200 is 100, and the frame moves the run to 1 up to 101.
  EXPECT_EQ(bar->FilledRect(), (TRect{1, 1, 101, 17}));
  // Blocks of ten pixels (two thirds of sixteen) two pixels apart, up to half way.
  EXPECT_EQ(At(11, 20), highlight);
  EXPECT_EQ(At(20, 20), highlight);
  // In form coordinates the first block covers x 11 to 20, the gap 21 and 22, and the next block
  // starts at 23.
  EXPECT_EQ(At(21, 20), face);
  EXPECT_EQ(At(23, 20), highlight);
  EXPECT_EQ(At(10 + 120, 20), face);
  // The smooth bar is one run to a quarter.
  for (int x = 11; x < 61; ++x) ASSERT_EQ(At(x, 50), highlight) << x;
  // A quarter of 200 is 50 pixels, x 11 to 60, so 61 is the first one left empty.
  EXPECT_EQ(At(61, 50), face);
  // Positions stay within the range; StepIt wraps past Max.
  struct Case {
    // Values outside 0 to 100 go to the nearer end. The last case leaves the bar at 95 for the
    // step that follows.
    int32_t set;
    int32_t expect;
  } cases[] = {{-5, 0}, {150, 100}, {95, 95}};
  for (const Case& c : cases) {
    bar->SetPosition(c.set);
    EXPECT_EQ(bar->Position(), c.expect);
  }
  // A step of 10 from 95 makes 105, and what goes past 100 is counted from the start: 5.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 5);
}

TEST_F(CommonControls, TrackBarFollowsKeysClicksAndTheDraggedThumb) {
  auto* track = Add<TTrackBar>(form_.get(), 10, 10, 200, 45);
  track->SetMax(20);
  track->SetPageSize(5);
  std::vector<int32_t> changes;
  track->SetOnChange([&](classes::TObject*) { changes.push_back(track->Position()); });
  Show();
  track->SetFocus();
  // Handles the pending focus and paint messages, so that the pixels read below are up to date.
  win::PumpMessages();
  Keep("track_start");
  // The thumb is drawn at Min: raised, with the channel's white well beside it.
  TRect thumb = track->ThumbRect();
  EXPECT_EQ(At(10 + thumb.left, 10 + thumb.top), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(10 + thumb.right + 20, 10 + (thumb.top + thumb.bottom) / 2), ColorToRGB(clWindow));

  struct Step {
    // PageDown and PageUp move by the page size of 5, from 1 to 6 and back. The second Right and
    // the last Up meet an end and change nothing, so the nine keys give seven entries in changes.
    const char* key;
    int32_t position;
  } steps[] = {{"Right", 1}, {"Down", 2},   {"Left", 1}, {"PageDown", 6}, {"PageUp", 1},
               {"End", 20},  {"Right", 20}, {"Home", 0}, {"Up", 0}};
  for (const Step& s : steps) {
    Script(std::string("key ") + s.key);
    EXPECT_EQ(track->Position(), s.position) << s.key;
  }
  EXPECT_EQ(changes, (std::vector<int32_t>{1, 2, 1, 6, 1, 20, 0}));

  // A click beside the thumb pages towards the click.
  int y = 10 + (thumb.top + thumb.bottom) / 2;
  // The thumb is back at 0, far to the left of x 180, so the click adds one page of 5. The
  // position does not jump to the place clicked.
  Script("click 180 " + std::to_string(y));
  EXPECT_EQ(track->Position(), 5);
  // Dragging the thumb: it follows the mouse, also outside the control, and stays in range.
  thumb = track->ThumbRect();
  int x = 10 + (thumb.left + thumb.right) / 2;
  // The first move goes 200 pixels to the right, past the end of the control at 210, and gives the
  // maximum of 20. The second comes back to 110, which is 100 in a control 200 wide and so the
  // middle, with the mouse 30 pixels lower.
  Script("down " + std::to_string(x) + " " + std::to_string(y) + "\nmove " + std::to_string(x + 200) + " " +
         std::to_string(y) + "\nmove 110 " + std::to_string(y + 30) + "\nup 110 " + std::to_string(y + 30));
  EXPECT_EQ(track->Position(), 10);  // the channel's middle
  EXPECT_EQ(changes.back(), 10);
  // The entry before the last comes from the move past the end and shows that the drag reports
  // each move, not just its result.
  EXPECT_EQ(changes[changes.size() - 2], 20);
  Keep("track_dragged");
  thumb = track->ThumbRect();
  const int thumbCentre = (thumb.left + thumb.right) / 2;
  // The centre may be one pixel off, since the thumb is placed in whole pixels.
  EXPECT_NEAR(thumbCentre, 100, 1);
}

TEST_F(CommonControls, UpDownStepsItsAssociatedEdit) {
  auto* edit = Add<TEdit>(form_.get(), 10, 10, 121, 21);
  auto* up = Add<TUpDown>(form_.get(), 0, 0, 16, 21);
  up->SetMax(1200);
  up->SetIncrement(500);
  up->SetPosition(100);
  // Joining the two resizes the edit, moves the buttons beside it and writes the position into the
  // edit as text.
  up->SetAssociate(edit);
  std::vector<std::string> events;
  bool allow = true;
  // Position still holds the old value when this runs, so the log shows where each step started.
  up->SetOnChanging([&](classes::TObject*, bool& ok) {
    events.push_back("changing " + std::to_string(up->Position()));
    ok = allow;
  });
  up->SetOnClick([&](classes::TObject*, TUDBtnType b) { events.push_back(b == btNext ? "next" : "prev"); });
  Show();
  Keep("updown");
  // The buttons sit at the edit's right edge and the edit makes room.
  EXPECT_EQ(edit->Width(), 105);
  EXPECT_EQ(up->BoundsRect(), (TRect{115, 10, 131, 31}));
  EXPECT_EQ(edit->Text(), "100");

  // The buttons are 21 high from y 10, so y 13 falls in the upper half and y 28 in the lower one.
  // Each step is 500: from 100 to 600.
  Script("click 122 13");  // the upper button
  EXPECT_EQ(up->Position(), 600);
  Script("click 122 13");
  // The edit shows the position with a thousands separator.
  EXPECT_EQ(edit->Text(), "1,100");
  Script("click 122 13");  // held at Max
  EXPECT_EQ(up->Position(), 1200);
  EXPECT_EQ(edit->Text(), "1,200");
  // The third click would go from 1100 to 1600 and is held at 1200, but it still asks first and
  // reports its direction afterwards.
  EXPECT_EQ(events,
            (std::vector<std::string>{"changing 100", "next", "changing 600", "next", "changing 1100", "next"}));
  // The lower button, and the arrow keys in the edit; typed text is the starting point.
  Script("click 122 28");
  // One step down from 1200.
  EXPECT_EQ(up->Position(), 700);
  edit->SetFocus();
  // The text set here replaces 700 as the starting point, so Up gives 20 + 500 = 520.
  edit->SetText("20");
  Script("key Up");
  EXPECT_EQ(up->Position(), 520);
  EXPECT_EQ(edit->Text(), "520");
  // The first Down goes from 520 to 20. The second would reach -480 and stops at 0.
  Script("key Down\nkey Down");
  EXPECT_EQ(up->Position(), 0);
  // Refused changes leave everything as it was; Wrap goes round.
  allow = false;
  Script("key Up");
  EXPECT_EQ(up->Position(), 0);
  allow = true;
  up->SetWrap(true);
  // With Wrap on, going below 0 leads to the maximum.
  Script("key Down");
  EXPECT_EQ(up->Position(), 1200);
  // The associate freed: the buttons keep working on their own.
  delete edit;
  // The buttons have let go of the freed edit, and the position lives on in them: from 1200 one
  // step up wraps round to 0.
  Script("click 122 13");
  EXPECT_EQ(up->Associate(), nullptr);
  EXPECT_EQ(up->Position(), 0);
}

TEST(CommonControlsFormFile, BarsAndButtonsRoundTrip) {
  // Associate refers to another component by name. The edit's 1,000 agrees with the Position of
  // 1000, and the buttons' Left of 113 is the edit's right edge, 8 + 105, so joining them while
  // reading leaves the written text the same.
  const std::string text =
      "object Ajustes: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Ajustes'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Avance: TProgressBar\n    Left = 8\n    Top = 8\n    Width = 150\n    Height = 16\n"
      "    Min = 10\n    Max = 50\n    Position = 30\n    Smooth = True\n    Step = 5\n    TabOrder = 0\n  end\n"
      "  object Volumen: TTrackBar\n    Left = 8\n    Top = 32\n    Width = 150\n    Height = 45\n"
      "    Frequency = 5\n    Max = 100\n    Orientation = trVertical\n    PageSize = 10\n    Position = 40\n"
      "    SelEnd = 60\n    SelStart = 20\n    TabOrder = 1\n    ThumbLength = 16\n    TickMarks = tmBoth\n"
      "    TickStyle = tsNone\n  end\n"
      "  object Cantidad: TEdit\n    Left = 8\n    Top = 88\n    Width = 105\n    Height = 21\n"
      "    TabOrder = 2\n    Text = '1,000'\n  end\n"
      "  object Pasos: TUpDown\n    Left = 113\n    Top = 88\n    Width = 16\n    Height = 21\n"
      "    Associate = Cantidad\n    Increment = 50\n    Max = 2000\n    Position = 1000\n    TabOrder = 3\n"
      "    Wrap = True\n  end\n"
      "end\n";
  // Read as the designer reads it, so that the handler's name is kept without a method.
  RegisterStandardClasses();
  classes::TReadOptions options;
  options.Designing = true;
  auto root = classes::LoadComponent(classes::ParseDfm(text), options);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);
  auto* up = dynamic_cast<TUpDown*>(root->FindComponent("Pasos"));
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->Associate(), root->FindComponent("Cantidad"));
  EXPECT_EQ(dynamic_cast<TTrackBar*>(root->FindComponent("Volumen"))->Position(), 40);
}

// ---- status bar and header ---------------------------------------------------------------

TEST_F(CommonControls, StatusBarLaysOutItsPanelsOrItsSimpleText) {
  // No bounds are given: the bar places itself along the bottom edge as soon as it has a parent
  // and the form its size.
  auto* bar = new TStatusBar(form_.get());
  bar->SetParent(form_.get());
  // The first entry spells out std::tuple, which settles the element type; the plain braces after
  // it are converted to that.
  for (auto [text, width, alignment] :
       {std::tuple{"Listo", 100, taLeftJustify}, {"12", 60, taRightJustify}, {"fin", 50, taCenter}}) {
    auto* panel = static_cast<TStatusPanel*>(bar->Panels()->Add());
    panel->SetText(text);
    panel->SetWidth(width);
    panel->SetAlignment(alignment);
  }
  Show();
  Keep("status");
  // Along the form's bottom; the last panel reaches the end.
  EXPECT_EQ(bar->BoundsRect(), (TRect{0, 221, 320, 240}));
  // Two pixels between the panels come off the width: the panel starts at 100 and ends at 100 + 60
  // - 2. The third ignores its width of 50 and runs to two pixels before the bar's end.
  EXPECT_EQ(bar->PanelRect(1), (TRect{100, 2, 158, 19}));
  EXPECT_EQ(bar->PanelRect(2).right, 318);
  const gdi::COLORREF ink = ColorToRGB(clWindowText);
  // Where each text's ink lies within its panel: left, right, centred.
  auto inkSpan = [&](const TRect& r) {
    // Scans the columns from left to right and keeps the first and the last one with text colour,
    // leaving out the top and bottom rows, where the frame is. The result is the empty space to
    // the left and to the right of the text. Without any ink both stay at -1, and the first number
    // becomes -1 - r.left, below zero.
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; ++x)
      for (int y = 221 + r.top + 1; y < 221 + r.bottom - 1; ++y)
        if (At(x, y) == ink) {
          if (first < 0) first = x;
          last = x;
        }
    return std::pair{first - r.left, r.right - 1 - last};
  };
  auto [l0, r0] = inkSpan(bar->PanelRect(0));
  // Text on the left has a small gap before it and a large one after; for panel 1, on the right,
  // it is the other way round.
  EXPECT_LT(l0, 8);
  EXPECT_GT(r0, 40);
  auto [l1, r1] = inkSpan(bar->PanelRect(1));
  EXPECT_GT(l1, 30);
  EXPECT_LT(r1, 8);
  // The panels' sunken frames: shadow above, light below.
  EXPECT_EQ(At(120, 223), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(120, 239), ColorToRGB(clBtnHighlight));
  // Simple text covers the bar without the panels' frames; a panel's text repaints.
  bar->SetSimplePanel(true);
  bar->SetSimpleText("Guardando");
  // The two settings ask for a repaint, which happens when the messages are handled; without this
  // the old panels would still be in the pixels.
  win::PumpMessages();
  EXPECT_EQ(At(120, 223), ColorToRGB(clBtnFace));
  EXPECT_LT(inkSpan({0, 2, 60, 19}).first, 8);
  bar->SetSimplePanel(false);
  bar->Panel(0)->SetText("");
  win::PumpMessages();
  // The value inkSpan gives for a panel without ink: the old Listo has been wiped out, not just
  // left unpainted.
  EXPECT_EQ(inkSpan(bar->PanelRect(0)).first, -1 - bar->PanelRect(0).left);
}

TEST_F(CommonControls, HeaderSectionsAreClickedAndResizedByDragging) {
  auto* header = new THeaderControl(form_.get());
  header->SetParent(form_.get());
  // The sections take x 0 to 120 and 120 to 200, and the scripts below aim at these edges.
  for (auto [text, width] : {std::pair{"Nombre", 120}, {"Fecha", 80}}) {
    auto* s = static_cast<THeaderSection*>(header->Sections()->Add());
    s->SetText(text);
    s->SetWidth(width);
  }
  header->Section(1)->SetMinWidth(40);
  std::vector<std::string> events;
  header->SetOnSectionClick([&](THeaderControl*, THeaderSection* s) { events.push_back("click " + s->Text()); });
  header->SetOnSectionResize([&](THeaderControl*, THeaderSection* s) {
    events.push_back("resize " + s->Text() + " " + std::to_string(s->Width()));
  });
  Show();
  Keep("header");
  EXPECT_EQ(header->BoundsRect(), (TRect{0, 0, 320, 17}));
  // Each section is a raised button face: light on its left edge, dark shadow on its right.
  EXPECT_EQ(At(120, 8), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(At(119, 8), ColorToRGB(cl3DDkShadow));
  // First a plain click inside Fecha. Then the edge at 120 is dragged to 150, which widens Nombre
  // and moves Fecha to 150 up to 230. Last, Fecha's right edge is dragged from 230 to 150, which
  // would leave it no width, and the minimum of 40 holds.
  Script("click 150 8\ndown 120 8\nmove 150 8\nup 150 8\ndown 230 8\nmove 150 8\nup 150 8");
  EXPECT_EQ(header->Section(0)->Width(), 150);
  EXPECT_EQ(header->Section(1)->Left(), 150);
  EXPECT_EQ(header->Section(1)->Width(), 40);  // held at its minimum
  EXPECT_EQ(events, (std::vector<std::string>{"click Fecha", "resize Nombre 150", "resize Fecha 40"}));
  // A section that does not allow clicks, and a press that leaves before its release.
  header->Section(0)->SetAllowClick(false);
  events.clear();
  // Fecha now covers x 150 to 190, so the press at 160 is on it. The release at y 40 lies below
  // the header, which is 17 high, and so the press does not count as a click.
  Script("click 20 8\ndown 160 8\nup 160 40");
  EXPECT_TRUE(events.empty());
}

TEST(CommonControlsFormFile, StatusBarAndHeaderRoundTrip) {
  // The non-ASCII letter in the second title is written as #241 between the quoted parts, and the
  // writer has to produce the same form. The sections and panels stand as nested items between
  // angle brackets.
  const std::string text =
      "object Principal: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Principal'\n  ClientHeight = 200\n  ClientWidth = "
      "300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Titulos: THeaderControl\n    Left = 0\n    Top = 0\n    Width = 300\n    Height = 17\n"
      "    Sections = <\n      item\n        ImageIndex = -1\n        Text = 'Nombre'\n        Width = 120\n      end\n"
      "      item\n        Alignment = taCenter\n        AllowClick = False\n        ImageIndex = -1\n        MinWidth "
      "= 20\n        Text = 'Tama'#241'o'\n"
      "        Width = 70\n      end>\n    Style = hsFlat\n  end\n"
      "  object Estado: TStatusBar\n    Left = 0\n    Top = 181\n    Width = 300\n    Height = 19\n"
      "    Panels = <\n      item\n        Text = 'Listo'\n        Width = 200\n      end\n"
      "      item\n        Alignment = taRightJustify\n        Bevel = pbRaised\n        Width = 50\n      end>\n"
      "    SizeGrip = False\n  end\n"
      "end\n";
  std::string written = RoundTrip(text);
  EXPECT_EQ(written, text);
  // Loaded once more, because RoundTrip keeps its own copy of the form to itself and returns text
  // alone.
  auto root = classes::LoadComponent(text);
  auto* bar = dynamic_cast<TStatusBar*>(root->FindComponent("Estado"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Panels()->Count(), 2);
  EXPECT_EQ(bar->Panel(0)->Text(), "Listo");
  EXPECT_EQ(dynamic_cast<THeaderControl*>(root->FindComponent("Titulos"))->Section(1)->Width(), 70);
}

// ---- list view ---------------------------------------------------------------------------

namespace {
// A report of `rows` rows (Archivo N, N kB) under two columns.
TListView* Report(TForm* form, int rows) {
  // The form owns the view, so callers need not free it. It sits at (0, 0), which lets the tests
  // use the view's coordinates for clicks and pixels directly.
  auto* view = new TListView(form);
  view->SetBounds(0, 0, 300, 200);
  view->SetParent(form);
  view->SetViewStyle(vsReport);
  for (auto [caption, width, alignment] :
       {std::tuple{"Nombre", 150, taLeftJustify}, {"Tama\xF1o", 80, taRightJustify}}) {
    // Add gives back the general item type of a collection; in this collection the items are
    // columns.
    auto* column = static_cast<TListColumn*>(view->Columns()->Add());
    column->SetCaption(caption);
    column->SetWidth(width);
    column->SetAlignment(alignment);
  }
  // Filling the rows between BeginUpdate and EndUpdate treats them as one change. The two calls
  // have to come in pairs.
  view->Items()->BeginUpdate();
  for (int i = 0; i < rows; ++i) {
    TListItem* item = view->Items()->Add();
    item->SetCaption("Archivo " + rtl::IntToStr(i));
    // The caption is the first column, so the first sub-item shows up in the second.
    item->SubItems()->Add(rtl::IntToStr(i) + " kB");
  }
  view->Items()->EndUpdate();
  return view;
}
}  // namespace

TEST_F(CommonControls, ListViewReportSelectsAndScrollsByMouseAndKeys) {
  TListView* view = Report(form_.get(), 100);
  std::vector<std::string> selections;
  view->SetOnSelectItem([&](classes::TObject*, TListItem* item, bool selected) {
    if (selected) selections.push_back(item->Caption());
  });
  Show();
  int h = view->RowHeight(), top = view->RowArea().top, rows = view->VisibleRowCount();
  // From the height of 200 come off a border of two pixels on each side and the header. The
  // integer division leaves out a row that fits in part.
  EXPECT_EQ(rows, (200 - 4 - view->HeaderHeight()) / h);
  // A click on the third row selects it (its caption cell is highlighted) and focuses the view.
  Script("click 40 " + std::to_string(top + 2 * h + h / 2));
  Keep("listview_report");
  EXPECT_EQ(view->ItemIndex(), 2);
  EXPECT_TRUE(view->Focused());
  // Rows count from 0, so the third is at top + 2 * h. The x of 5 is in the caption cell, near its
  // left edge.
  EXPECT_EQ(At(5, top + 2 * h + 1), ColorToRGB(clHighlight));
  EXPECT_EQ(At(5, top + 3 * h + 1), ColorToRGB(clWindow));
  EXPECT_EQ(At(200, top + 2 * h + 1), ColorToRGB(clWindow));  // the size column, without RowSelect

  struct Step {
    // PageDown moves by one row less than a page: the row that was selected, 2, becomes the top
    // one, and the new one is last in view. End shows the last page, with 100 - rows on top. The
    // final Up at row 0 changes nothing, and the selection stays a single row all through.
    const char* key;
    int index, topIndex;
  } steps[] = {{"Down", 3, 0},          {"Up", 2, 0},   {"PageDown", 2 + rows - 1, 2},
               {"End", 99, 100 - rows}, {"Home", 0, 0}, {"Up", 0, 0}};
  for (const Step& s : steps) {
    Script(std::string("key ") + s.key);
    EXPECT_EQ(view->ItemIndex(), s.index) << s.key;
    EXPECT_EQ(view->TopIndex(), s.topIndex) << s.key;
    EXPECT_EQ(view->SelCount(), 1) << s.key;
  }
  EXPECT_EQ(selections.front(), "Archivo 2");
  EXPECT_EQ(selections.back(), "Archivo 0");
  // The scroll bar: its lower arrow scrolls a row, its track below the thumb a page.
  Script("click 290 190");
  EXPECT_EQ(view->TopIndex(), 1);
  Script("click 290 150");
  // A page on the scroll bar is the full number of visible rows, added to the one row of the click
  // before. The selection plays no part in this.
  EXPECT_EQ(view->TopIndex(), 1 + rows);
  // The right size column's text is drawn against its right edge.
  int rightmost = 0;
  // Looks through the second column, x 150 to 230, in the top visible row, and ends with the last
  // column of pixels that has text. More than 220 means that the text ends within ten pixels of
  // the edge.
  for (int x = 150; x < 230; ++x)
    for (int y = top; y < top + h; ++y)
      if (At(x, y) == ColorToRGB(clWindowText)) rightmost = x;
  EXPECT_GT(rightmost, 220);
  // With MultiSelect a Ctrl+click adds to the selection.
  view->SetMultiSelect(true);
  Script("click 40 " + std::to_string(top + h / 2) + "\nkey Ctrl+Home");
  // Ctrl has to be down while the mouse button goes down and up, so the four events are put in by
  // hand in this order. They wait in the queue until PumpMessages handles them.
  win::InjectKey(win::VK_CONTROL, true);
  win::InjectMouse(form_->Handle(), win::MouseAction::Down, {40, top + h + h / 2});
  win::InjectMouse(form_->Handle(), win::MouseAction::Up, {40, top + h + h / 2});
  win::InjectKey(win::VK_CONTROL, false);
  win::PumpMessages();
  EXPECT_EQ(view->SelCount(), 2);
}

TEST_F(CommonControls, ListViewListAndIconStylesLayOutCells) {
  auto* view = new TListView(form_.get());
  view->SetBounds(0, 0, 300, 200);
  view->SetParent(form_.get());
  // No view style is set, so these checks run on the one a new list view has, with large cells.
  for (int i = 0; i < 12; ++i) view->Items()->Add()->SetCaption("Elemento " + rtl::IntToStr(i));
  Show();
  Keep("listview_icons");
  // Icons: a line of three cells across 300 pixels, the fourth starting the next line.
  int perLine = (300 - 4) / 75;
  // With 296 usable pixels and cells of 75, three fit in a line. Item 3 therefore lies under item
  // 0.
  EXPECT_EQ(view->ItemRect(perLine).left, view->ItemRect(0).left);
  EXPECT_GT(view->ItemRect(perLine).top, view->ItemRect(0).top);
  Script("key Down\nkey Down\nkey Right");
  // Nothing is selected at first: the first Down takes item 0, the second goes a line down to 3,
  // and Right moves on to 4.
  EXPECT_EQ(view->ItemIndex(), perLine + 1);
  // List: captions down the first column, then on in the next.
  view->SetViewStyle(vsList);
  win::PumpMessages();
  Keep("listview_list");
  int perColumn = view->VisibleRowCount();
  EXPECT_EQ(view->ItemRect(1).left, view->ItemRect(0).left);
  EXPECT_EQ(view->ItemRect(1).top, view->ItemRect(0).bottom);
  // Takes a point just inside the cell of item 5 and asks which item is there, so ItemRect and
  // GetItemAt are checked against each other.
  EXPECT_EQ(view->GetItemAt(view->ItemRect(5).left + 3, view->ItemRect(5).top + 3), view->Items()->Item(5));
  Script("key Home\nkey Right");
  // Right keeps the row and goes one column on, from item 0 to item perColumn. If all twelve fit
  // in the first column, the last one, 11, is the limit.
  EXPECT_EQ(view->ItemIndex(), std::min(perColumn, 11));
}

TEST(CommonControlsFormFile, ListViewRoundTrip) {
  // The second column gives no Width, and the writer must not add one. A value is left out when it
  // is the default, so a changed default would show up here.
  const std::string text =
      "object Archivos: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Archivos'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Lista: TListView\n    Left = 8\n    Top = 8\n    Width = 250\n    Height = 150\n"
      "    Columns = <\n      item\n        Caption = 'Nombre'\n        Width = 120\n      end\n"
      "      item\n        Alignment = taRightJustify\n        Caption = 'Tama'#241'o'\n      end>\n"
      "    GridLines = True\n    HideSelection = False\n    MultiSelect = True\n    ReadOnly = True\n"
      "    RowSelect = True\n    TabOrder = 0\n    ViewStyle = vsReport\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- tree view ---------------------------------------------------------------------------

TEST_F(CommonControls, TreeViewExpandsCollapsesAndSelectsByMouseAndKeys) {
  auto* tree = Add<TTreeView>(form_.get(), 0, 0, 200, 200);
  TTreeNodes* nodes = tree->Items();
  // AddChild with no parent makes a root node. Add further down takes docs as a neighbour, not a
  // parent, so Fotos is a second root beside Documentos.
  TTreeNode* docs = nodes->AddChild(nullptr, "Documentos");
  TTreeNode* cartas = nodes->AddChild(docs, "Cartas");
  nodes->AddChild(cartas, "Enero");
  nodes->AddChild(docs, "Facturas");
  TTreeNode* fotos = nodes->Add(docs, "Fotos");
  std::vector<std::string> events;
  bool allowCollapse = true;
  tree->SetOnChange([&](classes::TObject*, TTreeNode* n) { events.push_back("change " + n->Text()); });
  tree->SetOnExpanded([&](classes::TObject*, TTreeNode* n) { events.push_back("expanded " + n->Text()); });
  tree->SetOnCollapsing([&](classes::TObject*, TTreeNode* n, bool& ok) {
    events.push_back("collapsing " + n->Text());
    ok = allowCollapse;
  });
  Show();
  int h = tree->RowHeight();
  // Gives the y of the middle of a visible row, counted from 0: two pixels of border, then the
  // rows above. Which node is there depends on what is expanded at that moment.
  auto rowY = [&](int row) { return std::to_string(2 + row * h + h / 2); };
  // Two rows at first; a click on the first node's button opens it.
  EXPECT_EQ(tree->GetNodeAt(40, 2 + h + 2), fotos);
  // The x of 11 is on the button in front of the first node, left of its caption, which is why the
  // click opens the node and selects nothing.
  Script("click 11 " + rowY(0));
  EXPECT_TRUE(docs->Expanded());
  EXPECT_EQ(tree->GetNodeAt(40, 2 + h + 2), cartas);
  EXPECT_EQ(tree->Selected(), nullptr);
  // A click on a caption selects it; the keys walk the rows.
  Script("click 60 " + rowY(1));
  Keep("tree");
  EXPECT_EQ(tree->Selected(), cartas);
  EXPECT_EQ(At(44, 2 + h + h / 2), ColorToRGB(clHighlight));
  struct Step {
    // Right on a closed node opens it and keeps the selection; on an open one it goes to the first
    // child. Left from Facturas goes to the parent. After minus has closed Documentos, Down skips
    // the hidden rows and lands on Fotos, and plus does nothing there, as it has no children.
    const char* key;
    const char* selected;
  } steps[] = {{"Right", "Cartas"},    {"Right", "Enero"}, {"Down", "Facturas"},
               {"Left", "Documentos"}, {"End", "Fotos"},   {"Home", "Documentos"},
               {"-", "Documentos"},    {"Down", "Fotos"},  {"+", "Fotos"}};
  for (const Step& s : steps) {
    Script(std::string("key ") + s.key);
    ASSERT_NE(tree->Selected(), nullptr) << s.key;
    EXPECT_EQ(tree->Selected()->Text(), s.selected) << s.key;
  }
  // The first Right gives an expanded event and no change, and the minus a collapsing event and no
  // change. The plus on Fotos leaves no entry.
  EXPECT_EQ(events, (std::vector<std::string>{"expanded Documentos", "change Cartas", "expanded Cartas", "change Enero",
                                              "change Facturas", "change Documentos", "change Fotos",
                                              "change Documentos", "collapsing Documentos", "change Fotos"}));
  // Collapsing a branch with the selection inside moves it up; OnCollapsing can refuse.
  tree->SetSelected(cartas);
  // Documentos had been closed by the minus key; selecting a node inside it from code opens it
  // again.
  EXPECT_TRUE(docs->Expanded());
  allowCollapse = false;
  // The double click on the open node asks to close it, and the handler answers no.
  Script("dblclick 40 " + rowY(0));
  EXPECT_TRUE(docs->Expanded());
  allowCollapse = true;
  // Collapsed from code, with the handler now agreeing. The selected node would be hidden, so its
  // ancestor takes over the selection.
  docs->Collapse(false);
  EXPECT_EQ(tree->Selected(), docs);
  // Deleting the selected branch clears the selection.
  nodes->Delete(docs);
  EXPECT_EQ(tree->Selected(), nullptr);
  // The children went with the branch, which leaves Fotos. The pointers docs and cartas must not
  // be used from here on.
  EXPECT_EQ(nodes->Count(), 1);
}

TEST(CommonControlsFormFile, TreeViewRoundTrip) {
  // The tree has no nodes, so no items property may appear in the written text.
  const std::string text =
      "object Carpetas: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Carpetas'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Arbol: TTreeView\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 97\n"
      "    AutoExpand = True\n    HideSelection = False\n    Indent = 21\n    ReadOnly = True\n    RowSelect = True\n"
      "    ShowLines = False\n    ShowRoot = False\n    TabOrder = 0\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// The stored items of tree and list views in each form their designers write: the texts show
// as items, and the bytes come back as they were until the items change.
TEST(CommonControlsFormFile, StoredTreeAndListItemsReadAndWriteBackAsTheyWere) {
  // Shared by the cases, each of which adds one tree or list view and the final end.
  const std::string header =
      "object Datos: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Datos'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n";
  // Hex as the printer lays it out under a property of a child: 32 bytes a line.
  auto hex = [](const std::string& h) {
    // Two digits make a byte, so 64 digits fill one line. The line breaks have to match the
    // writer's exactly, since the texts are compared as a whole.
    std::string out;
    for (std::size_t i = 0; i < h.size(); i += 64) out += "\n      " + h.substr(i, 64);
    return out + "}";
  };
  struct Case {
    // The property name is part of the case, because the same texts can be stored under different
    // names and layouts.
    const char* property;
    const char* bytes;
    std::vector<std::string> texts;  // items in order (tree: depth first), sub-items after a tab
  };
  const Case cases[] = {
      {"Items.Data",
       "020000001C0000000000000000000000FFFFFFFFFFFFFFFF000000000100000003556E6F1D0000000000000000000000FFFFFFFF"
       "FFFFFFFF00000000000000000448696A6F1C0000000000000000000000FFFFFFFFFFFFFFFF000000000000000003446F73",
       {"Uno", " Hijo", "Dos"}},
      {"Items.NodeData",
       "0301000000260000000000000000000000FFFFFFFFFFFFFFFF000000000100000000000000010452006100ED007A0026000000"
       "0000000000000000FFFFFFFFFFFFFFFF000000000000000000000000010448006F006A006100",
       {"Ra\xEDz", " Hoja"}},
      {"Items.ItemData",
       "032A0000000100000000000000FFFFFFFFFFFFFFFF01000000FFFFFFFF000000000355006E006F000344006F007300",
       {"Uno\tDos"}},
      {"Items.Data", "240000000100000000000000FFFFFFFFFFFFFFFF010000000000000003556E6F03446F73", {"Uno\tDos"}},
  };
  RegisterStandardClasses();
  for (const Case& c : cases) {
    // A tab in the first text marks a list view, the rest are trees. A new list case therefore
    // needs a sub-item in its first row.
    bool list = c.texts[0].find('\t') != std::string::npos;
    std::string value = std::string("    ") + c.property + " = {" + hex(c.bytes) + "\n";
    std::string text =
        header +
        (list ? "  object Vista: TListView\n    Left = 8\n    Top = 8\n    Width = 250\n    Height = 150\n"
                "    Columns = <>\n" +
                    value + "    TabOrder = 0\n    ViewStyle = vsReport\n  end\n"
              : "  object Vista: TTreeView\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 97\n"
                "    TabOrder = 0\n" +
                    value + "  end\n") +
        "end\n";
    SCOPED_TRACE(c.property + std::string(" ") + c.texts[0]);
    auto root = classes::LoadComponent(text);
    // Nothing has been changed yet, so the items must come back under the property they were read
    // from, in the same bytes.
    EXPECT_EQ(classes::WriteComponent(root.get()), text);
    std::vector<std::string> shown;
    if (auto* tree = dynamic_cast<TTreeView*>(root->FindComponent("Vista"))) {
      // The lambda is held in a std::function because it calls itself. One space for each level
      // goes in front of the text, which is how an expected text such as a space and Hijo says
      // that it is a child.
      std::function<void(TTreeNode*)> walk = [&](TTreeNode* n) {
        shown.push_back(std::string(static_cast<std::size_t>(n->Level()), ' ') + n->Text());
        for (int i = 0; i < n->Count(); ++i) walk(n->Item(i));
      };
      for (int i = 0; i < tree->Items()->RootCount(); ++i) walk(tree->Items()->Root(i));
      // A node added since is written in the Unicode form, and reads back with the rest.
      tree->Items()->Add(nullptr, "Nuevo");
      std::string changed = classes::WriteComponent(root.get());
      // A changed tree is written as NodeData, also when it was read from Items.Data.
      EXPECT_NE(changed.find("Items.NodeData = {"), std::string::npos) << changed;
      auto again = classes::LoadComponent(changed);
      auto* tree2 = dynamic_cast<TTreeView*>(again->FindComponent("Vista"));
      EXPECT_EQ(tree2->Items()->Count(), tree->Items()->Count());
      EXPECT_EQ(tree2->Items()->Root(tree2->Items()->RootCount() - 1)->Text(), "Nuevo");
      // Once in the new form the text is stable: reading and writing it again alters nothing.
      EXPECT_EQ(classes::WriteComponent(again.get()), changed);
    } else {
      auto* view = dynamic_cast<TListView*>(root->FindComponent("Vista"));
      for (int i = 0; i < view->Items()->Count(); ++i) {
        std::string row = view->Items()->Item(i)->Caption();
        for (int j = 0; j < view->Items()->Item(i)->SubItems()->Count(); ++j)
          row += "\t" + view->Items()->Item(i)->SubItems()->Strings(j);
        shown.push_back(row);
      }
      // A new caption on one item is enough to have the whole list written afresh, and the
      // sub-item has to survive that.
      view->Items()->Item(0)->SetCaption("Cambiado");
      std::string changed = classes::WriteComponent(root.get());
      EXPECT_NE(changed.find("Items.ItemData = {"), std::string::npos) << changed;
      auto again = classes::LoadComponent(changed);
      auto* view2 = dynamic_cast<TListView*>(again->FindComponent("Vista"));
      ASSERT_EQ(view2->Items()->Count(), 1);
      EXPECT_EQ(view2->Items()->Item(0)->Caption(), "Cambiado");
      EXPECT_EQ(view2->Items()->Item(0)->SubItems()->Strings(0), "Dos");
    }
    // The texts were gathered before the change made above, so they are compared with what was
    // stored.
    EXPECT_EQ(shown, c.texts);
  }
}

// ---- spin controls -----------------------------------------------------------------------

TEST_F(CommonControls, SpinEditStepsWithinItsLimitsByButtonsAndKeys) {
  auto* spin = Add<TSpinEdit>(form_.get(), 10, 10, 121, 22);
  spin->SetMinValue(-5);
  spin->SetMaxValue(20);
  spin->SetIncrement(10);
  int changes = 0;
  spin->SetOnChange([&](classes::TObject*) { ++changes; });
  Show();
  Keep("spin");
  EXPECT_EQ(spin->Value(), 0);
  // The buttons sit inside the field's right edge.
  TRect buttons = spin->Button()->BoundsRect();
  // The rectangle is measured inside the field's border, two pixels on each side, so the inner
  // right edge is 117.
  EXPECT_EQ(buttons.right, 121 - 4);
  // Turns the buttons' coordinates into the form's: 10 for the field's place, 2 for its border.
  // The two heights lie three pixels from the top and from the bottom, well inside the upper and
  // the lower button.
  int x = 10 + 2 + (buttons.left + buttons.right) / 2, upY = 10 + 2 + 3, downY = 10 + 2 + buttons.bottom - 3;
  // From 0 two clicks lead to 20 and Up stays there. After the step down to 10, the two Down keys
  // give 0 and then -5, because -10 lies below the minimum.
  struct Step {
    std::string script;
    int32_t value;
  } steps[] = {{"click " + std::to_string(x) + " " + std::to_string(upY), 10},
               {"click " + std::to_string(x) + " " + std::to_string(upY), 20},
               {"key Up", 20},  // held at MaxValue
               {"click " + std::to_string(x) + " " + std::to_string(downY), 10},
               {"key Down\nkey Down", -5}};
  for (const Step& s : steps) {
    Script(s.script);
    EXPECT_EQ(spin->Value(), s.value) << s.script;
  }
  EXPECT_TRUE(spin->Focused());  // a press on the buttons focuses the field
  EXPECT_GE(changes, 4);
  // Typed digits and a value outside the limits from code; letters are refused.
  spin->SetValue(100);
  // A value set from code is brought to the limit at once.
  EXPECT_EQ(spin->Text(), "20");
  // End puts the caret behind the 20. The x is refused and the 7 accepted, and 207 may stand in
  // the field although the maximum is 20.
  Script("key End\ntype x7");
  EXPECT_EQ(spin->Text(), "207");
  spin->SetText("abc");
  // Text that is not a number counts as the minimum.
  EXPECT_EQ(spin->Value(), -5);
  // Equal limits mean none; a read-only field does not step.
  spin->SetMinValue(0);
  // Minimum and maximum are now both 0. If that were taken as a range, 5000 would be cut to 0.
  spin->SetMaxValue(0);
  spin->SetValue(5000);
  EXPECT_EQ(spin->Value(), 5000);
  spin->SetReadOnly(true);
  Script("key Up");
  EXPECT_EQ(spin->Value(), 5000);
}

TEST_F(CommonControls, SpinButtonReportsItsClicks) {
  auto* button = Add<TSpinButton>(form_.get(), 10, 10, 20, 26);
  std::vector<std::string> clicks;
  button->SetOnUpClick([&](classes::TObject*) { clicks.push_back("up"); });
  button->SetOnDownClick([&](classes::TObject*) { clicks.push_back("down"); });
  Show();
  // The control is 26 high from y 10, so its halves meet at y 23: 14 and 12 are on the upper
  // button, 32 on the lower one.
  Script("click 20 14\nclick 20 32\nclick 20 12");
  EXPECT_EQ(clicks, (std::vector<std::string>{"up", "down", "up"}));
  // Raised arrow buttons: light on the top-left, the arrow's ink in the middle of each half.
  EXPECT_EQ(At(10, 10), ColorToRGB(clBtnHighlight));
  int ink = 0;
  // Looks at the upper half alone, so the ink found is that of the up arrow.
  for (int y = 10; y < 23; ++y)
    for (int x = 10; x < 30; ++x) ink += At(x, y) == ColorToRGB(clBtnText);
  EXPECT_GT(ink, 5);
}

TEST(CommonControlsFormFile, SpinControlsRoundTrip) {
  // In Vacio the zeros are written out, unlike the Increment, which is missing there because it
  // has its default. Copias is named by the button's FocusControl.
  const std::string text =
      "object Opciones: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Opciones'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Copias: TSpinEdit\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 22\n"
      "    Increment = 2\n    MaxValue = 99\n    MinValue = 1\n    TabOrder = 0\n    Value = 3\n  end\n"
      "  object Vacio: TSpinEdit\n    Left = 8\n    Top = 40\n    Width = 121\n    Height = 22\n"
      "    MaxValue = 0\n    MinValue = 0\n    TabOrder = 1\n    Value = 0\n  end\n"
      "  object Flechas: TSpinButton\n    Left = 140\n    Top = 8\n    Width = 20\n    Height = 25\n"
      "    FocusControl = Copias\n    TabOrder = 2\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
  auto root = classes::LoadComponent(text);
  EXPECT_EQ(dynamic_cast<TSpinEdit*>(root->FindComponent("Copias"))->Value(), 3);
}

// ---- hot key and the palette -------------------------------------------------------------

TEST_F(CommonControls, HotKeyTakesTheCombinationPressed) {
  auto* field = Add<THotKey>(form_.get(), 10, 10, 121, 19);
  int changes = 0;
  field->SetOnChange([&](classes::TObject*) { ++changes; });
  Show();
  // A new field already holds a combination, before any key is pressed.
  EXPECT_EQ(field->HotKeyText(), "Alt + A");
  struct Case {
    // The low byte of hotKey is the key and the high bits are the modifiers: 0x2000 Shift, 0x4000
    // Ctrl, 0x8000 Alt. So 0x6000 with K is Ctrl + Shift + K. Backspace clears the field to 0 and
    // is not taken as a key itself.
    const char* key;
    uint16_t hotKey;
    const char* text;
  } cases[] = {{"Ctrl+F5", 0x4000 | win::VK_F5, "Ctrl + F5"},
               {"Ctrl+Shift+K", 0x6000 | 'K', "Ctrl + Shift + K"},
               {"q", 0x8000 | 'Q', "Alt + Q"},                       // no modifier is invalid: Alt instead
               {"Shift+Home", 0x8000 | win::VK_HOME, "Alt + Home"},  // Shift alone too
               {"Backspace", 0, "None"}};
  // The click gives the field the focus, which the keys below need.
  Script("click 20 15");
  for (const Case& c : cases) {
    Script(std::string("key ") + c.key);
    EXPECT_EQ(field->HotKey(), c.hotKey) << c.key;
    EXPECT_EQ(field->HotKeyText(), c.text) << c.key;
  }
  // Each of the five cases differs from the one before, so each counts as a change.
  EXPECT_EQ(changes, 5);
  Keep("hotkey");
  int ink = 0;
  for (int y = 10; y < 29; ++y)
    for (int x = 10; x < 60; ++x) ink += At(x, y) == ColorToRGB(clWindowText);
  EXPECT_GT(ink, 10);  // "None"
}

TEST(CommonControlsPalette, TheUnitsRegisterTheirPages) {
  RegisterComCtrls();
  RegisterSpin();
  // Lists the class names of a palette page in the order in which the page gives them.
  auto names = [](const AnsiString& page) {
    std::vector<std::string> out;
    for (const classes::TClassInfo* c : PaletteClasses(page)) out.push_back(c->ClassName);
    return out;
  };
  // Contents and order both have to match, so a control added to the page needs its name here too.
  // The comparison holds as long as nothing else has put classes on the page.
  EXPECT_EQ(names("Win32"), (std::vector<std::string>{"TTabControl", "TPageControl", "TTrackBar", "TProgressBar",
                                                      "TUpDown", "THotKey", "TTreeView", "TListView", "THeaderControl",
                                                      "TStatusBar", "TToolBar", "TRichEdit"}));
  EXPECT_EQ(names("Samples"), (std::vector<std::string>{"TSpinButton", "TSpinEdit"}));
}

TEST(CommonControlsFormFile, HotKeyRoundTrip) {
  // HotKey is the number form of the same bits: 32833 is 32768 + 65, Alt and A; 16500 is 16384 +
  // 116, Ctrl and F5.
  const std::string text =
      "object Atajos: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Atajos'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Predeterminado: THotKey\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 19\n"
      "    HotKey = 32833\n    InvalidKeys = [hcNone, hcShift]\n    Modifiers = [hkAlt]\n    TabOrder = 0\n  end\n"
      "  object Otro: THotKey\n    Left = 8\n    Top = 32\n    Width = 121\n    Height = 19\n"
      "    HotKey = 16500\n    InvalidKeys = [hcNone]\n    Modifiers = [hkCtrl]\n    TabOrder = 1\n  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// ---- tool bar ----------------------------------------------------------------------------

TEST_F(CommonControls, ToolBarPlacesItsButtonsAndChecksThemByGroup) {
  auto* bar = new TToolBar(form_.get());
  bar->SetParent(form_.get());
  bar->SetShowCaptions(true);
  bar->SetButtonWidth(40);
  std::vector<TToolButton*> buttons;
  std::vector<std::string> clicks;
  // The first entry fixes the pair's type for the others. The separator has no caption, so a click
  // reported by it would show up as an empty entry in the log.
  for (auto [caption, style] :
       {std::pair{"Abrir", tbsButton}, {"", tbsSeparator}, {"Izq", tbsCheck}, {"Der", tbsCheck}}) {
    auto* b = new TToolButton(form_.get());
    b->SetStyle(style);
    b->SetCaption(caption);
    // The bar puts each button behind the earlier ones, so the order of the loop is the order from
    // left to right.
    b->SetParent(bar);
    // Just the two check buttons are grouped. They stand side by side, and pressing one lets the
    // other up.
    b->SetGrouped(style == tbsCheck);
    b->SetOnClick([&clicks, b](classes::TObject*) { clicks.push_back(b->Caption()); });
    buttons.push_back(b);
  }
  Show();
  // Left to right below the top edge; the separator takes eight pixels.
  struct Place {
    // Abrir takes 40 pixels, the separator 8 and Izq another 40, which gives the left edges 0, 40,
    // 48 and 88.
    int index, left;
  } places[] = {{0, 0}, {1, 40}, {2, 48}, {3, 88}};
  for (const Place& p : places) {
    EXPECT_EQ(buttons[p.index]->Left(), p.left) << p.index;
    EXPECT_EQ(buttons[p.index]->Top(), 2) << p.index;
  }
  Script("click 20 12\nclick 44 12\nclick 60 12\nclick 100 12\nclick 100 12");
  Keep("toolbar");
  // Five clicks give four entries, as the one at x 44 falls on the separator. The second click on
  // Der is reported too, although it does not change the button.
  EXPECT_EQ(clicks, (std::vector<std::string>{"Abrir", "Izq", "Der", "Der"}));
  EXPECT_FALSE(buttons[2]->Down());
  EXPECT_TRUE(buttons[3]->Down());  // the last one down of a group stays down
  // A down button is sunken: shadow along its top.
  EXPECT_EQ(At(100, 2), ColorToRGB(clBtnShadow));
  EXPECT_EQ(At(60, 2), ColorToRGB(clBtnHighlight));
}

TEST(CommonControlsFormFile, ToolBarRoundTrip) {
  // The buttons keep the places the bar gives them: Nuevo writes no Width and takes 23 pixels, the
  // separator 8 more, and so Negrita starts at 31. Other widths would change these numbers when
  // the text is written back.
  const std::string text =
      "object Editor: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Editor'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Barra: TToolBar\n    Left = 0\n    Top = 0\n    Width = 300\n    Height = 29\n"
      "    Caption = 'Barra'\n    Flat = True\n    TabOrder = 0\n"
      "    object Nuevo: TToolButton\n      Left = 0\n      Top = 2\n      Caption = 'Nuevo'\n      ImageIndex = 0\n   "
      " end\n"
      "    object Separador: TToolButton\n      Left = 23\n      Top = 2\n      Width = 8\n      Caption = "
      "'Separador'\n"
      "      ImageIndex = 1\n      Style = tbsSeparator\n    end\n"
      "    object Negrita: TToolButton\n      Left = 31\n      Top = 2\n      Caption = 'Negrita'\n      Down = True\n"
      "      ImageIndex = 1\n      Style = tbsCheck\n    end\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(RoundTrip(text), text);
}
