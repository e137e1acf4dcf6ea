// kwdesign design, end to end on the headless display driven by input scripts: placing from
// the palette by keyboard and mouse, moving and sizing by mouse and keys, undo and redo, copy
// and paste, containers, saving in the format the form was opened in, and the palette's
// pictures.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "design_script.h"
#include "gdi/Bitmap.h"
#include "kwdesign_run.h"

namespace {

namespace fs = std::filesystem;
using design_script::Fill;
using design_script::kEndToEndSaved;
using design_script::PartCentre;
using kwdesign_run::kBin;
using kwdesign_run::Kwdesign;

// Goes into a command line as two words, the option and the library's path. It has no space at
// either end, so each caller puts one before and after it.
const std::string kWidgetKit = "--package " + kBin + "/WidgetKit.so";

// Gives each test an empty directory and one way to work: Design writes an input script, runs the
// designer on a form with it and returns the exit status and both outputs. The tests then look at
// three things: the text that the script's dump commands printed, the pictures its shot commands
// left in the directory, and the form file as Read returns it. A form need not exist beforehand; a
// test that names a missing file starts from a new, empty form.
class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the test's name keeps the
    // tests of one process apart, so no two share a script or a form.
    dir_ = fs::temp_directory_path() / ("kwdesign_design_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a directory of the same name. A form still
    // lying there would be opened instead of a new one being started.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode brings back the bytes as they are on disk, which the exact comparisons and the
  // check of a binary form's signature rely on. A file that cannot be opened reads as an empty
  // string, with no error.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the designer on FORM with the script; returns its result.
  kwdesign_run::Result Design(const std::string& form, const std::string& script, const std::string& env = "") {
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // on disk before the designer starts. Each call overwrites the script of the one before.
    std::ofstream(Path("script.txt")) << script;
    return Kwdesign("design " + kWidgetKit + " " + form, env + " KW_DISPLAY=headless KW_INPUT=" + Path("script.txt"));
  }

  fs::path dir_;
};

TEST_F(DesignTest, PlacesMovesSizesUndoesCopiesAndSavesWhatCatKeeps) {
  std::string form = Path("Unit1.dfm");
  // The palette is searched by running scripts on a separate form, Probe.dfm, so that Unit1.dfm
  // does not exist yet when the real run starts. What is found is then filled into the end-to-end
  // script in place of the two names.
  auto [tab, button] = design_script::FindOnPalette(
      [&](const std::string& script) { return Design(Path("Probe.dfm"), script).out; }, "TRoundButton");
  ASSERT_FALSE(button.empty());
  auto r = Design(form, Fill(Fill(design_script::kEndToEnd, "Kestrelworks", tab), "TRoundButton", button));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(form), kEndToEndSaved);
  // cat reads the saved form and writes it again. Equal text means that the designer saves in the
  // same layout and order as cat, so passing a form through either changes nothing.
  auto cat = Kwdesign("cat " + kWidgetKit + " " + form);
  ASSERT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, Read(form));
}

// Two buttons are placed, and the second is moved and widened. Tab then selects the first, which
// is deleted. The first Ctrl+Z brings it back, the second takes the widening away and Ctrl+Y
// applies it again, so the dump should show both buttons, with the second one wide.
TEST_F(DesignTest, KeysMoveSizeCycleDeleteUndoAndRedo) {
  std::string form = Path("Keys.dfm");
  auto r = Design(form,
                  "key Ctrl+P\ntype RoundButton\nkey Enter\n"
                  "key Ctrl+P\ntype TButton\nkey Enter\n"  // the exact name before TButtonedEdit…
                  "key Right\n"                            // a grid step
                  "key Ctrl+Down\n"                        // a pixel
                  "key Shift+Right\n"                      // wider by a step
                  "key Tab\n"                              // wraps round to RoundButton1
                  "key Delete\n"
                  "key Ctrl+Z\nkey Ctrl+Z\nkey Ctrl+Y\n"  // back, the width back, the width again
                  "key Ctrl+S\n"
                  "dump\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("TRoundButton \"RoundButton1\" (8,8)-(83,33)"), std::string::npos) << r.out;
  // A grid step is 8 pixels. Right takes the left edge from 88 to 96, Ctrl+Down the top from 8 to
  // 9, and Shift+Right the width from 75 to 83. That gives a right edge of 96 + 83 = 179 and, with
  // the height still 25, a bottom of 34.
  EXPECT_NE(r.out.find("TButton \"Button1\" (96,9)-(179,34)"), std::string::npos) << r.out;
  std::string saved = Read(form);
  EXPECT_NE(saved.find("  object Button1: TButton\n    Left = 96\n    Top = 9\n    Width = 83\n"), std::string::npos)
      << saved;
  // The title marked the changes, and saving cleared the mark.
  EXPECT_NE(r.out.find("\"kwdesign - Keys.dfm\""), std::string::npos) << r.out;
}

TEST_F(DesignTest, ControlsDroppedOnAPanelBecomeItsChildrenAndABandSelects) {
  std::string form = Path("Panel.dfm");
  // Typing in the palette's search changes which buttons it shows and where. The probe therefore
  // types the same text as the real script below, so the centre it finds is still right when the
  // script clicks there.
  std::string panelButton =
      PartCentre(Design(Path("Probe.dfm"), "key Ctrl+P\ntype TPanel\nwindow kwdesign\ndump\n").out, "button", "TPanel");
  ASSERT_FALSE(panelButton.empty());
  // The last band runs from 400, 300 back to 2, 2, so it also tests dragging up and to the left.
  // Deleting the panel takes the controls inside it along, and the one undo before saving has to
  // bring back the panel with its children.
  auto r = Design(form,
                  "key Ctrl+P\ntype TPanel\n"
                  "window kwdesign\nclick " +
                      panelButton +
                      "\n"                                       // the first match's button
                      "window Form1\ndrag 100 100 300 200\n"     // the panel drawn as a rectangle
                      "key Ctrl+P\ntype TButton\nkey Enter\n"    // placed into the selected panel
                      "key Escape\nkey Escape\n"                 // the panel, then the form
                      "key Ctrl+P\ntype TCheckBox\nkey Enter\n"  // on the form
                      "drag 20 20 150 150\n"                     // dragged onto the panel
                      "drag 400 300 2 2\n"                       // a band over the panel selects it
                      "key Delete\nkey Ctrl+Z\n"
                      "key Ctrl+S\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string saved = Read(form);
  // Indentation in the file shows the parent: two spaces for a component directly on the form,
  // four for one inside the panel.
  std::size_t panel = saved.find("  object Panel1: TPanel\n");
  std::size_t button = saved.find("    object Button1: TButton\n");
  std::size_t check = saved.find("    object CheckBox1: TCheckBox\n");
  ASSERT_NE(panel, std::string::npos) << saved;
  // The drawn corners snap to the grid of 8: 100 goes to 104, 300 to 304, and 200 is on the grid
  // already. The width is 304 - 104 = 200 and the height 200 - 104 = 96.
  EXPECT_NE(saved.find("    Left = 104\n    Top = 104\n    Width = 200\n    Height = 96\n"), std::string::npos)
      << saved;
  EXPECT_GT(button, panel) << saved;
  EXPECT_GT(check, panel) << saved;
}

TEST_F(DesignTest, ABinaryFormIsSavedBinaryAndABadOneIsRefusedWithItsPlace) {
  std::string text = Path("Text.dfm"), binary = Path("Binary.dfm");
  std::ofstream(text) << "object Form2: TForm2\n  Caption = 'Dos'\n  object Button1: TButton\n    Left = 16\n"
                         "    Top = 16\n    Width = 75\n    Height = 25\n    TabOrder = 0\n  end\nend\n";
  ASSERT_EQ(Kwdesign("convert " + text + " " + binary).status, 0);
  // The click at 20, 20 falls inside the button, whose corner is at 16, 16, and selects it. One
  // step to the right makes its Left 24, the value looked for below.
  auto r = Design(binary, "window Form2\nclick 20 20\nkey Right\nkey Ctrl+S\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // These four characters open a form in the binary format; a form saved as text would begin with
  // the word object.
  EXPECT_EQ(Read(binary).substr(0, 4), "TPF0");
  auto tree = Kwdesign("cat " + binary);
  EXPECT_NE(tree.out.find("    Left = 24\n"), std::string::npos) << tree.out << tree.err;

  std::string bad = Path("Bad.dfm");
  std::ofstream(bad) << "object Form3: TForm3\n  Left = \nend\n";
  auto refused = Design(bad, "dump\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Bad.dfm:4:1: 'end' expected"), std::string::npos) << refused.err;
}

TEST_F(DesignTest, FramesAndDataModulesAreDesignedInAWindowOfTheirOwn) {
  struct Case {
    const char* file;
    const char* script;
    const char* moved;  // what the saved file holds afterwards
  };
  // In the frame, the click selects the button and the key moves it one grid step, from 16 to 24.
  // In the data module, the timer is dragged from 30, 20 to 70, 60, which is 40 each way, so it
  // goes from 24, 16 to 64, 56.
  const Case cases[] = {
      {"object Frame1: TFrame1\n  Left = 0\n  Top = 0\n  Width = 320\n  Height = 240\n  TabOrder = 0\n"
       "  object Button1: TButton\n    Left = 16\n    Top = 16\n    Width = 75\n    Height = 25\n"
       "    TabOrder = 0\n  end\nend\n",
       "window Frame1\nclick 20 20\nkey Right\nkey Ctrl+S\n",
       "  object Button1: TButton\n    Left = 24\n    Top = 16\n"},
      {"object DataModule2: TDataModule2\n  Height = 150\n  Width = 215\n  object Timer1: TTimer\n"
       "    Left = 24\n    Top = 16\n  end\nend\n",
       "window DataModule2\ndrag 30 20 70 60\nkey Ctrl+S\n", "  object Timer1: TTimer\n    Left = 64\n    Top = 56\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both cases use the same file name; opening the stream below empties the file, so nothing of
    // the first case is left for the second.
    std::string form = Path("Module.dfm");
    std::ofstream(form) << c.file;
    auto r = Design(form, c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Read(form).find(c.moved), std::string::npos) << Read(form);
    EXPECT_EQ(Kwdesign("cat " + form).out, Read(form));
  }
}

// The script dumps three times: with one Odometro4 selected, with both, and with the message box
// open after 1x was entered for Left. The checks cut the output at landmarks to tell the dumps
// apart, so adding or moving a dump in the script means looking at the searches again.
TEST_F(DesignTest, TheInspectorListsItsRowsAndRefusesABadIntegerKeepingTheValue) {
  std::string form = Path("Two.dfm");
  auto r = Design(form,
                  "key Ctrl+P\ntype Odometro4\nkey Enter\n"
                  "dump\n"  // one selected: Style has its dialog
                  "key Ctrl+P\ntype Odometro4\nkey Enter\n"
                  "window Form1\nkey Ctrl+A\n"  // both selected
                  "window kwdesign\ndump\n"
                  "key Escape\nwindow Form1\nclick 12 12\n"  // Odometro41 alone again
                  "key F11\ntype Left\nkey Enter\ntype 1x\nkey Enter\n"
                  "dump\n"
                  "key Enter\n"  // the message box goes
                  "key Ctrl+S\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // This finds the Left row of the first dump, with one component selected. The next designer
  // window after it therefore belongs to the second dump, where both are selected.
  std::size_t both = r.out.find("part row \"Left = ");
  ASSERT_NE(both, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("part row \"Style = (TStyleProperty)\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("part tab \"Properties\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("part tab \"Events\""), std::string::npos) << r.out;
  // Both selected: their common rows, without the style dialog that serves one component.
  std::size_t second = r.out.find("TDesignerWindow", both);
  std::size_t box = r.out.find("TForm \"kwdesign\"", second);
  ASSERT_NE(box, std::string::npos) << r.out;  // the class library's message, over the designer
  // The message box is listed ahead of the designer's rows in the third dump, so this piece ends
  // before the rows of the single selection. Otherwise the Style row found there would spoil the
  // check that it is absent.
  std::string selectedTwo = r.out.substr(second, box - second);
  EXPECT_NE(selectedTwo.find("part row \"NumDigits = 5\""), std::string::npos) << selectedTwo;
  EXPECT_EQ(selectedTwo.find("part row \"Style = "), std::string::npos) << selectedTwo;
  EXPECT_NE(r.out.find("  part text \"'1x' is not a valid integer value.\"", box), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  TButton \"Aceptar\"", box), std::string::npos) << r.out;
  // Searching from the message box on reaches the rows of the third dump. Left still shows 8 while
  // the message is up, so the refused text never became the value, and the saved form confirms it.
  EXPECT_NE(r.out.find("part row \"Left = 8\" (0,170)-(492,187) selected", box), std::string::npos) << r.out;
  EXPECT_NE(Read(form).find("  object Odometro41: TOdometro4\n    Left = 8\n"), std::string::npos) << Read(form);
}

TEST_F(DesignTest, ThePictureEditorLoadsBitmapsAndPngsRefusesOtherFilesAndClears) {
  std::string form = Path("Pic.dfm"), red = Path("red.bmp"), blue = Path("blue.png"), damaged = Path("damaged.bmp"),
              note = Path("note.txt");
  gdi::Surface square(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) square.SetPixelAt(x, y, gdi::ColorToPixel(gdi::RGB(255, 0, 0)));
  gdi::SaveBmpFile(square, red);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) square.SetPixelAt(x, y, gdi::ColorToPixel(gdi::RGB(0, 0, 255)));
  gdi::SavePng(square, blue);
  std::string bmp = Read(red);
  // The name still ends in .bmp, so this file gets past the check of the extension and fails on
  // its contents. The text file fails on its extension, and the two refusals have different
  // messages.
  std::ofstream(damaged, std::ios::binary) << bmp.substr(0, 30);
  std::ofstream(note) << "no picture\n";
  // Leaves the designer's inspector on the Picture row, opens the row's editor with Ctrl+Enter and
  // types the file name into the dialog. When the file is refused, a message box stays open, and
  // the script needs one more Enter to close it.
  auto load = [](const std::string& file) {
    return "key F11\ntype Picture\nkey Ctrl+Enter\ntype " + file + "\nkey Enter\n";
  };
  // Switches to the form for the picture and back to the designer, because the keys that follow
  // are meant for the inspector.
  auto shot = [&](const std::string& name) { return "window Form1\nshot " + Path(name) + "\nwindow kwdesign\n"; };
  // The order matters for the check of the saved file: Ctrl+S comes after the two refusals and the
  // cancelled dialog but before the blue picture, so the file must hold the red bitmap, untouched
  // by the failed attempts.
  auto r = Design(form, "key Ctrl+P\ntype TImage\nkey Enter\n" + shot("none.png") + load(red) + shot("red.png") +
                            load(damaged) + "dump\nkey Enter\n" + load(note) + "dump\nkey Enter\n" +
                            "key F11\ntype Picture\nkey Ctrl+Enter\nkey Escape\n"  // cancelled
                            "key Ctrl+S\n" +
                            load(blue) + shot("blue.png") + "dump\n" +
                            "key Ctrl+Z\ndump\n"                                                    // the bitmap again
                            "key F11\ntype Picture\nkey Enter\nkey Backspace\nkey Enter\ndump\n");  // cleared
  ASSERT_EQ(r.status, 0) << r.err;
  // Each dump in turn: the refusals with their messages over the old picture, the PNG, the
  // bitmap back by one undo, nothing after the clearing.
  std::size_t at = 0;
  // Each search starts where the last one matched, so the texts have to appear in this order.
  // Neighbouring entries differ, which matters because a repeated text would match again at the
  // same place.
  for (const std::string& expected :
       {"part text \"Invalid picture file (" + damaged + ")\"", std::string("part row \"Picture = (TBitmap)\""),
        "part text \"Unknown picture file extension (" + note + ")\"", std::string("part row \"Picture = (TBitmap)\""),
        std::string("part row \"Picture = (TPngImage)\""), std::string("part row \"Picture = (TBitmap)\""),
        std::string("part row \"Picture = (None)\"")}) {
    at = r.out.find(expected, at);
    ASSERT_NE(at, std::string::npos) << expected << "\n" << r.out;
  }
  // The image at 8, 8 shows the picture at once, in its top left corner.
  EXPECT_EQ(gdi::LoadPngFile(Path("none.png")).ColorAt(14, 19), gdi::RGB(192, 192, 192));
  // The point 14, 19 is 6 across and 11 down inside the image, well within the 16 by 16 square
  // that covers 8 to 23 each way.
  EXPECT_EQ(gdi::LoadPngFile(Path("red.png")).ColorAt(14, 19), gdi::RGB(255, 0, 0));
  EXPECT_EQ(gdi::LoadPngFile(Path("blue.png")).ColorAt(14, 19), gdi::RGB(0, 0, 255));
  // Saved as the class library stores a bitmap: its class name, the file's length, the file.
  std::string saved = Read(form);
  std::size_t open = saved.find("    Picture.Data = {\n"), close = saved.find("}", open);
  ASSERT_NE(open, std::string::npos) << saved;
  std::string hex;
  // 21 is the length of the opening text searched for above, including its line break. The line
  // breaks and indentation between the digits are dropped, so the comparison does not depend on
  // how the hex is wrapped.
  for (char ch : saved.substr(open + 21, close - open - 21))
    if (!std::isspace(static_cast<unsigned char>(ch))) hex += ch;
  // The name is preceded by its length, 7, in one byte. The file's length follows in four bytes,
  // lowest first: a file of 822 bytes, 0x336, would give 36 03 00 00.
  std::string stored = std::string("\x07TBitmap") + char(bmp.size()) + char(bmp.size() >> 8) + char(bmp.size() >> 16) +
                       char(bmp.size() >> 24) + bmp;
  std::string expected;
  // The bytes must be unsigned here: where char is signed, a byte of 0x80 or more would shift to a
  // negative index into the digits.
  for (unsigned char ch : stored) {
    const char digits[] = "0123456789ABCDEF";
    expected += digits[ch >> 4];
    expected += digits[ch & 15];
  }
  EXPECT_EQ(hex, expected);
  EXPECT_EQ(Kwdesign("cat " + form).out, saved);
}

TEST_F(DesignTest, APastedCopyLiesAboveItsOriginal) {
  // Sets the Color of whatever is selected. Used after the paste it colours the copy, because
  // pasting selects the new component.
  auto color = [](const char* name) {
    return "key F11\ntype Color\nkey Enter\ntype " + std::string(name) + "\nkey Enter\n";
  };
  auto r =
      Design(Path("Copy.dfm"), "key Ctrl+P\ntype TPanel\nkey Enter\n" + color("clRed") +
                                   "window Form1\nkey Ctrl+C\nkey Ctrl+V\n" + color("clBlue") +  // the copy, at 16, 16
                                   "window Form1\nshot " + Path("copy.png") + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  gdi::Surface shot = gdi::LoadPngFile(Path("copy.png"));
  // The original starts at 8 and the copy at 16, so x = 12 lies on the original alone, while 60,
  // 30 lies on both and shows which is on top.
  EXPECT_EQ(shot.ColorAt(12, 30), gdi::RGB(255, 0, 0));  // the original, where the copy is not
  EXPECT_EQ(shot.ColorAt(60, 30), gdi::RGB(0, 0, 255));  // where both are
}

TEST_F(DesignTest, TheFormsCloseBoxHidesItAndViewFormShowsItAgain) {
  for (const char* closing : {"close", "key Alt+F4"}) {
    SCOPED_TRACE(closing);
    std::string form = Path("Closed.dfm");
    auto r = Design(form,
                    "key Ctrl+P\ntype TButton\nkey Enter\n"
                    "window Form1\n" +
                        std::string(closing) +
                        "\ndump\n"
                        "key F12\ndump\n"
                        "key Right\nkey Ctrl+S\n");  // the form has the keyboard again
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t hidden = r.out.find("TForm \"Form1\" (0,0)-(640,480) enabled hidden\n");
    ASSERT_NE(hidden, std::string::npos) << r.out;
    // The search starts at the hidden line, so the match comes from the dump made after F12 and
    // not from an earlier state. The word focused also shows that the form gets the keyboard back.
    EXPECT_NE(r.out.find("TForm \"Form1\" (0,0)-(640,480) enabled visible focused\n", hidden), std::string::npos)
        << r.out;
    EXPECT_NE(Read(form).find("  object Button1: TButton\n    Left = 16\n"), std::string::npos) << Read(form);
  }
}

TEST_F(DesignTest, MenuShortcutsRunOnceAndTheFileDialogsOpenAndSave) {
  std::string form = Path("Menu.dfm"), other = Path("Other.dfm");
  // Two steps, then Ctrl+Z with the keyboard in the inspector: one step undone.
  auto r = Design(form,
                  "key Ctrl+P\ntype TButton\nkey Enter\n"
                  "key Ctrl+P\ntype TCheckBox\nkey Enter\n"
                  "key F11\nkey Ctrl+Z\n"
                  "window kwdesign\ndump\n"
                  "key Shift+Ctrl+S\ntype " +
                      other + "\nkey Enter\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The star in the title marks changes not yet saved.
  EXPECT_NE(r.out.find("TDesignerWindow \"kwdesign - Menu.dfm *\" (0,0)-(492,593) enabled visible bar=4\n"),
            std::string::npos)
      << r.out;  // File, Edit, View, Run
  std::string saved = Read(other);
  EXPECT_NE(saved.find("object Button1: TButton"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("object CheckBox1: TCheckBox"), std::string::npos) << saved;
  // Saving under another name must write just that file; the name given on the command line is
  // never created.
  EXPECT_FALSE(fs::exists(form));

  // Open by the dialog; saving over an existing file asks first (Yes).
  auto opened = Design(form, "key Ctrl+O\ntype " + other +
                                 "\nkey Enter\nwindow Form1\nclick 20 20\nkey Right\nkey Shift+Ctrl+S\ntype " + other +
                                 "\nkey Enter\ndump\nkey Alt+S\n");
  ASSERT_EQ(opened.status, 0) << opened.err;
  // No has the focus and is the default, so pressing Enter out of habit does not overwrite the
  // file. The script has to answer with Alt+S.
  EXPECT_NE(opened.out.find("TButton \"&No\" (259,58)-(334,83) enabled visible focused default"), std::string::npos)
      << opened.out;
  EXPECT_NE(Read(other).find("  object Button1: TButton\n    Left = 16\n"), std::string::npos) << Read(other);
}

TEST_F(DesignTest, SavingUpdatesTheUnitBesideTheForm) {
  std::string form = Path("Unit2.dfm");
  std::ofstream(form) << "object Form2: TForm2\n  Caption = 'Dos'\nend\n";
  ASSERT_EQ(Kwdesign("unit " + kWidgetKit + " " + form + " -o " + dir_.string()).status, 0);
  // The header must not declare the button before the designer runs, so that finding it afterwards
  // is the work of the save.
  ASSERT_EQ(Read(Path("Unit2.h")).find("Button1"), std::string::npos);
  auto r = Design(form, "key Ctrl+P\ntype TButton\nkey Enter\nkey Ctrl+S\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Read(Path("Unit2.h")).find("  vcl::TButton* Button1 = nullptr;"), std::string::npos)
      << Read(Path("Unit2.h"));
}

TEST_F(DesignTest, ThePaletteShowsThePackagesBitmapsAndTheDefaultPicture) {
  std::string shot = Path("palette.png");
  // The first run finds where the tab is; the second clicks it, which brings that page's buttons
  // into both the dump and the picture.
  std::string tab = PartCentre(Design(Path("P.dfm"), "window kwdesign\ndump\n").out, "tab", "Kestrelworks");
  ASSERT_FALSE(tab.empty());
  auto r = Design(Path("P.dfm"), "window kwdesign\nclick " + tab + "\ndump\nshot " + shot + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Checked before the positions are used: for a missing button, origin would read no numbers and
  // compare pixels at a meaningless place.
  for (const char* cls : {"TOdometro", "TOdometro4"}) ASSERT_FALSE(PartCentre(r.out, "button", cls).empty()) << cls;
  gdi::Surface palette = gdi::LoadPngFile(shot);
  gdi::Surface own = gdi::LoadBmpFile(std::string(KW_SOURCE_DIR) + "/widgetkit/res/BITMAP/TODOMETRO.bmp");
  // A button's picture lies centred in it, 2 pixels inside its 28-pixel square: TOdometro has a
  // bitmap of its own, TOdometro4 none.
  auto origin = [&](const char* cls) {
    // PartCentre gives the centre as two numbers in one text. The centre is 14 from the square's
    // edge and the picture starts 2 inside it, so its corner is 12 back: a centre of 100 60 gives
    // 88, 48.
    std::istringstream centre(PartCentre(r.out, "button", cls));
    int x = 0, y = 0;
    centre >> x >> y;
    return std::pair{x - 12, y - 12};
  };
  auto [ox, oy] = origin("TOdometro");
  int differing = 0;
  // Compares the whole bitmap pixel by pixel, background included, so a picture that is shifted,
  // scaled or drawn with a transparent colour would be noticed.
  for (int y = 0; y < own.Height(); ++y)
    for (int x = 0; x < own.Width(); ++x) differing += palette.ColorAt(ox + x, oy + y) != own.ColorAt(x, y);
  EXPECT_EQ(differing, 0);
  // With no bitmap of its own, this class must get the default picture. Three points with
  // different colours are enough to recognise it and to show that it is in the right place.
  auto [dx, dy] = origin("TOdometro4");
  EXPECT_EQ(palette.ColorAt(dx + 1, dy + 1), gdi::RGB(192, 192, 192));    // the default picture's face
  EXPECT_EQ(palette.ColorAt(dx + 4, dy + 6), gdi::RGB(0, 0, 128));        // its title bar
  EXPECT_EQ(palette.ColorAt(dx + 15, dy + 11), gdi::RGB(255, 255, 255));  // its window
}

}  // namespace
