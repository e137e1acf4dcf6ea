// The dialog components driven by input scripts as a user drives them: the file dialogs over a
// private folder (typed names, folders, filters, the list by mouse and keys, the questions
// their options ask), the font, colour, find and replace dialogs, the print dialogs without a
// printer; and a form file of all of them read and written back unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "classes/Streaming.h"
#include "vcl/DesignIntf.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtDlgs.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"

namespace fs = std::filesystem;
using namespace vcl;

namespace {

// Runs `body` (which shows a dialog) while `script` drives the headless display; message boxes
// are recorded and answered with `answer`. Answers what `dump` printed.
struct Scripted {
  // Grows over successive calls of Run and is not cleared by it, so a count covers every call made
  // on the same object. The cases below make a fresh Scripted for each dialog they count boxes
  // for.
  std::vector<win::MessageBoxRequest> boxes;
  // Read when a box is shown, not when Run starts. A test sets it before calling Run, as the
  // overwrite cases do with IDYES and IDNO.
  int answer = win::IDOK;
  template <class F>
  std::string Run(const std::string& script, F body) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    // A script that does not parse is recorded as a failure but does not stop the run: the body
    // still executes with whatever commands were filled in.
    EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << error.line << ": " << error.reason;
    // Declared before the display that writes to it through a pointer, and outlives it: the
    // scripted display is replaced, and so destroyed, before this function returns.
    std::ostringstream out;
    auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
    // The presenter captures `this`, so it must be taken out again before the object goes away.
    // Copying the request lets the test look at its text and buttons after the dialog has closed.
    auto previousBox = win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
    // A modal Execute returns only once the script has closed the dialog, so each script passed
    // here has to end in a key or click that does so, unless the body opens nothing that needs
    // input.
    body();
    win::SetMessageBoxPresenter(previousBox);
    win::SetDisplay(std::move(previous));
    // Handles what is still queued after the previous display is back, so that messages left by
    // this dialog do not wait for the next one.
    win::PumpMessages();
    return out.str();
  }
};

// A `shot` of the dialog where KW_TEST_SHOTS names a folder, to look at it; else nothing.
std::string Keep(const char* name) {
  const char* dir = std::getenv("KW_TEST_SHOTS");
  // The line ends with a newline, so the result can be put in front of any script. Where the
  // variable is not set the empty string leaves the script as it was.
  return dir ? std::string("shot ") + dir + "/" + name + ".png\n" : std::string();
}

// A private folder: sub/ (with cuatro.txt), dos.txt, tres.dat, uno.txt and a hidden file.
class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder. The
    // tests of one process share the path, which is why it is wiped first and built anew for each
    // of them.
    dir_ = fs::temp_directory_path() / ("stddialogs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    // Each file holds its own name as text. The stream does not create folders, so sub/ has to
    // exist before sub/cuatro.txt is written. The order here is not that of the dialog's list,
    // which shows the folder first and then the files by name.
    for (const char* name : {"uno.txt", "dos.txt", "tres.dat", ".oculto.txt", "sub/cuatro.txt"})
      std::ofstream(dir_ / name) << name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Builds the full path the dialogs are expected to answer. It accepts a path with a folder in
  // it, such as "sub/cuatro.txt", and does not ask that the file exists.
  AnsiString In(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

}  // namespace

// The clicks rely on list rows 13 pixels apart, at y = 46, 59 and 72. With the first filter these
// are sub/, dos.txt and uno.txt; with the second, tres.dat comes before uno.txt, so the same click
// at 72 picks tres.dat. Inside sub/ the first row is cuatro.txt, so two double clicks at 46 enter
// the folder and then take the file.
TEST_F(FileDialogs, OpenTakesTypedAndPickedNames) {
  struct Case {
    const char* what;
    int filterIndex;
    // Added to the dialog's own default options, so a row names just what it needs on top of them.
    TOpenOptions options;
    const char* script;
    bool result;
    const char* file;  // below the folder; "" keeps the FileName given
    // Message boxes expected. A refused name shows one box and leaves the dialog open, which is
    // why those scripts go on with an Escape to end it.
    int boxes;
  } cases[] = {
      {"a typed name", 1, {}, "type uno.txt\nkey Enter\n", true, "uno.txt", 0},
      {"Escape", 1, {}, "type uno.txt\nkey Escape\n", false, "", 0},
      {"Cancelar", 1, {}, "type uno.txt\nclick 410 259\n", false, "", 0},
      {"the Abrir button", 1, {}, "type dos.txt\nclick 410 229\n", true, "dos.txt", 0},
      {"a typed folder, then a name",
       1,
       {},
       "type sub\nkey Enter\ntype cuatro.txt\nkey Enter\n",
       true,
       "sub/cuatro.txt",
       0},
      {"a relative path", 1, {}, "type sub/cuatro.txt\nkey Enter\n", true, "sub/cuatro.txt", 0},
      {"a row clicked", 1, {}, "click 30 59\nkey Enter\n", true, "dos.txt", 0},
      {"the filter hides tres.dat", 1, {}, "click 30 72\nkey Enter\n", true, "uno.txt", 0},
      {"the second filter shows it", 2, {}, "click 30 72\nkey Enter\n", true, "tres.dat", 0},
      {"a typed mask lists by it", 1, {}, "type *.dat\nkey Enter\nclick 30 59\nkey Enter\n", true, "tres.dat", 0},
      {"a folder entered by a double click", 1, {}, "dblclick 30 46\ndblclick 30 46\n", true, "sub/cuatro.txt", 0},
      {"a folder entered by Enter in the list",
       1,
       {},
       "click 30 46\nkey Enter\nkey Down\nkey Enter\n",
       true,
       "sub/cuatro.txt",
       0},
      {"into a folder and back up",
       1,
       {},
       "click 30 46\nkey Enter\nkey Backspace\nclick 30 59\nkey Enter\n",
       true,
       "dos.txt",
       0},
      {"the Subir button", 1, {}, "type sub\nkey Enter\nclick 420 19\nclick 30 72\nkey Enter\n", true, "uno.txt", 0},
      {"a missing file taken", 1, {}, "type nada.txt\nkey Enter\n", true, "nada.txt", 0},
      {"a missing file refused", 1, {ofFileMustExist}, "type nada.txt\nkey Enter\nkey Escape\n", false, "", 1},
      {"a missing folder refused", 1, {ofPathMustExist}, "type no/nada.txt\nkey Enter\nkey Escape\n", false, "", 1},
      {"an existing file passes the check", 1, {ofFileMustExist}, "type uno.txt\nkey Enter\n", true, "uno.txt", 0},
  };
  for (const Case& c : cases) {
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
    dialog.SetFilter("Texto (*.txt)|*.txt|Todos|*.*");
    dialog.SetFilterIndex(c.filterIndex);
    // A union with the defaults rather than a replacement. Passing c.options alone would switch
    // the defaults off in the rows that give an empty set.
    dialog.SetOptions(dialog.Options() + c.options);
    // A marker that no script types: after a cancel it must still be there. It has no folder, so
    // the dialog still opens in InitialDir, and the first typed name replaces it instead of being
    // appended.
    dialog.SetFileName("antes");
    Scripted s;
    bool result = false;
    s.Run(Keep("opendialog") + c.script, [&] { result = dialog.Execute(); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(dialog.FileName(), *c.file ? In(c.file) : AnsiString("antes")) << c.what;
    EXPECT_EQ(static_cast<int>(s.boxes.size()), c.boxes) << c.what;
    // After a cancel Files is not looked at. After an accept it must hold the one chosen name with
    // its full path, the same string as FileName.
    if (result) {
      ASSERT_EQ(dialog.Files()->Count(), 1) << c.what;
      EXPECT_EQ(dialog.Files()->Strings(0), dialog.FileName()) << c.what;
      // Typing a mask such as *.dat changes what is listed but not the chosen filter, so the index
      // must come back as it was given, in that row too.
      EXPECT_EQ(dialog.FilterIndex(), c.filterIndex) << c.what;
    }
  }
}

TEST_F(FileDialogs, OptionsExtensionsAndEvents) {
  {  // several files chosen in the list; the name field lists them quoted
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
    // Replaces the defaults with this one option. No filter is set either, so the rows are sub/,
    // dos.txt, tres.dat and uno.txt: the click at 59 takes dos.txt and Shift+Down extends the
    // choice to tres.dat.
    dialog.SetOptions({ofAllowMultiSelect});
    int selections = 0;
    dialog.SetOnSelectionChange([&](classes::TObject*) { ++selections; });
    Scripted s;
    bool result = false;
    s.Run("click 30 59\nkey Shift+Down\nkey Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    ASSERT_EQ(dialog.Files()->Count(), 2);
    EXPECT_EQ(dialog.Files()->Strings(0), In("dos.txt"));
    EXPECT_EQ(dialog.Files()->Strings(1), In("tres.dat"));
    // One report for the click and one for Shift+Down; accepting with Enter adds none.
    EXPECT_EQ(selections, 2);
  }
  {  // another filter chosen by the keyboard lists by it and is reported
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
    dialog.SetFilter("Texto (*.txt)|*.txt|Todos|*.*");
    int typeChanges = 0;
    dialog.SetOnTypeChange([&](classes::TObject*) { ++typeChanges; });
    Scripted s;
    bool result = false;
    // Alt+T goes to the filter box and Down moves it to the second filter. The list is filled
    // again at once, so the click at 72 finds tres.dat there, where the first filter would show
    // uno.txt.
    s.Run("key Alt+T\nkey Down\nclick 30 72\nkey Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), In("tres.dat"));
    EXPECT_EQ(dialog.FilterIndex(), 2);
    // The filter in force when the dialog opens is not reported as a change; the one report is for
    // the Down key.
    EXPECT_EQ(typeChanges, 1);
  }
  {  // DefaultExt: added to a bare name that does not exist, when saving always
    // The folder has uno.txt but no file called plain "uno", so typing "uno" gives "uno.txt". A
    // name with an extension of its own, "nuevo.dat", keeps it. In "sub/cuatro" the extension goes
    // on the last part of the path.
    struct Case {
      bool save;
      const char* typed;
      const char* file;
    } cases[] = {{false, "uno", "uno.txt"},
                 {false, "nuevo", "nuevo.txt"},
                 {true, "nuevo", "nuevo.txt"},
                 {true, "nuevo.dat", "nuevo.dat"},
                 {false, "sub/cuatro", "sub/cuatro.txt"}};
    for (const Case& c : cases) {
      // Both kinds are held by the base pointer, so one loop drives the open and the save rows in
      // the same way.
      std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
      dialog->SetInitialDir(dir_.string());
      dialog->SetDefaultExt("txt");
      Scripted s;
      bool result = false;
      s.Run(std::string("type ") + c.typed + "\nkey Enter\n", [&] { result = dialog->Execute(); });
      EXPECT_TRUE(result) << c.typed;
      EXPECT_EQ(dialog->FileName(), In(c.file)) << c.typed;
    }
  }
  {  // the save dialog asks before overwriting; No keeps it open
    struct Case {
      int answer;
      bool result;
    } cases[] = {{win::IDYES, true}, {win::IDNO, false}};
    for (const Case& c : cases) {
      TSaveDialog dialog(nullptr);
      dialog.SetInitialDir(dir_.string());
      dialog.SetOptions(dialog.Options() + TOpenOptions{ofOverwritePrompt});
      Scripted s;
      // Must be set before Run, since the box comes up while Run is inside Execute.
      s.answer = c.answer;
      bool result = false;
      // The dump comes before Enter, so it shows the dialog itself. With IDYES the Enter closes
      // the dialog and the Escape is left over; with IDNO the dialog is still open and the Escape
      // is what ends it, with result false.
      std::string dump = s.Run("type uno.txt\ndump\nkey Enter\nkey Escape\n", [&] { result = dialog.Execute(); });
      EXPECT_EQ(result, c.result);
      ASSERT_EQ(s.boxes.size(), 1u);
      // Box texts are in a single-byte code page, where \xBF is the inverted question mark. The
      // literal is split after it because the D and e of "Desea" are hexadecimal digits and would
      // be read as part of the escape.
      EXPECT_EQ(s.boxes[0].Text, In("uno.txt") +
                                     " ya existe.\n\xBF"
                                     "Desea reemplazarlo?");
      EXPECT_EQ(s.boxes[0].Caption, "Guardar como");
      // No is the default button, so a hasty Enter in the question does not accept the overwrite.
      EXPECT_EQ(s.boxes[0].DefaultButton(), win::IDNO);
      EXPECT_NE(dump.find("\"Guardar como\""), std::string::npos) << dump;
      EXPECT_NE(dump.find("\"&Guardar\""), std::string::npos) << dump;
    }
  }
  {  // OnCanClose may refuse; the read-only box shows without ofHideReadOnly
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
    // An empty set takes away the default options as well, ofHideReadOnly among them, which the
    // read-only box needs in order to show.
    dialog.SetOptions({});
    dialog.SetTitle("Elegir");
    int asked = 0;
    std::vector<std::string> events;
    dialog.SetOnShow([&](classes::TObject*) { events.push_back("show"); });
    dialog.SetOnClose([&](classes::TObject*) { events.push_back("close"); });
    dialog.SetOnFolderChange([&](classes::TObject*) { events.push_back("folder"); });
    // FileName already holds the candidate while the question is asked, so a handler can judge it.
    // Just the last part is recorded, because the folder's path differs from one process to the
    // next.
    dialog.SetOnCanClose([&](classes::TObject*, bool& ok) {
      events.push_back("canclose " + fs::path(dialog.FileName()).filename().string());
      // The first request is refused (asked becomes 1) and the second allowed (asked becomes 2),
      // so the dialog has to survive one refusal with the typed name still in place.
      ok = ++asked > 1;
    });
    Scripted s;
    bool result = false;
    // Entering sub/ raises no OnCanClose, as it does not close the dialog. The first Enter on
    // cuatro.txt is refused, Alt+L then ticks the read-only box, and the last Enter asks again and
    // is accepted.
    std::string dump = s.Run("dump\ntype sub\nkey Enter\ntype cuatro.txt\nkey Enter\nkey Alt+L\nkey Enter\n",
                             [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), In("sub/cuatro.txt"));
    // The tick made by the user comes back as an option of the dialog; the test did not set it.
    EXPECT_TRUE(dialog.Options().Contains(ofReadOnly));
    // There is one "folder" event, for the step into sub/. The folder the dialog opens in is not
    // reported as a change.
    EXPECT_EQ(events,
              (std::vector<std::string>{"show", "folder", "canclose cuatro.txt", "canclose cuatro.txt", "close"}));
    EXPECT_NE(dump.find("\"Elegir\""), std::string::npos) << dump;
    // The dump is in UTF-8, so the accented letter takes two bytes here, unlike in the box texts.
    EXPECT_NE(dump.find("\"Abrir como s\xC3\xB3lo &lectura\""), std::string::npos) << dump;
  }
  {  // FileName with a folder starts there; hidden files show only when asked for
    TOpenDialog dialog(nullptr);
    // sub/otro.txt does not exist. The default options do not demand that it does, so a plain
    // Enter accepts the name as given.
    dialog.SetFileName(In("sub/otro.txt"));
    Scripted s;
    bool result = false;
    s.Run("key Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), In("sub/otro.txt"));
    // Cleared because a FileName with a folder decides where the dialog starts; left in place it
    // would keep the second run in sub/ instead of InitialDir.
    dialog.SetFileName("");
    dialog.SetInitialDir(dir_.string());
    dialog.SetOptions({ofForceShowHidden});
    // With hidden files listed, .oculto.txt sorts before dos.txt and takes the second row, so the
    // click at 59 that picks dos.txt elsewhere picks it here.
    s.Run("click 30 59\nkey Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_EQ(dialog.FileName(), In(".oculto.txt"));
  }
}

// ---- font and colour -----------------------------------------------------------------------

namespace {
// Pixels of `color` in a rectangle of a picture.
int Count(const gdi::Surface& s, int left, int top, int right, int bottom, gdi::COLORREF color) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += s.ColorAt(x, y) == color;
  return n;
}
// Selects the whole text of the focused field, so that the `type` after it replaces the old text
// instead of adding to it.
const char kSelectAll[] = "key End\nkey Shift+Home\n";
}  // namespace

TEST(FontDialog, ListsTheFacesFontconfigFinds) {
  std::vector<AnsiString> faces = FontFaceNames();
  // Needs the Liberation fonts installed on the machine that runs the tests.
  EXPECT_NE(std::find(faces.begin(), faces.end(), AnsiString("Liberation Sans")), faces.end());
  // The order ignores case, as CompareText does. Two equal neighbours would still pass, so this
  // does not show that the names are unique.
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(),
                             [](const AnsiString& a, const AnsiString& b) { return rtl::CompareText(a, b) < 0; }));
}

TEST(FontDialog, TakesFaceSizeStyleAndEffects) {
  // The face field at (8, 24), the style list's rows from y = 26, the size field at (294, 24).
  const std::string face = std::string("click 60 34\n") + kSelectAll + "type Liberation Serif\n";
  // Stops with the old size selected and nothing typed; each case adds its own `type` line, such
  // as 14, 20 or the invalid x.
  const std::string size = std::string("click 310 34\n") + kSelectAll;
  struct Case {
    const char* what;
    TFontDialogOptions options;
    std::string script;
    bool result;
    const char* name;
    int size;
    // The style list is clicked at y = 58 for bold and y = 71 for bold italic, two neighbouring
    // rows 13 pixels apart.
    TFontStyles style;
    TColor color;
    int boxes;
  } cases[] = {
      {"unchanged", {fdEffects}, "key Enter\n", true, "MS Sans Serif", 8, {}, clRed, 0},
      {"Escape", {fdEffects}, face + "key Escape\n", false, "MS Sans Serif", 8, {}, clRed, 0},
      {"a face typed", {fdEffects}, face + "key Enter\n", true, "Liberation Serif", 8, {}, clRed, 0},
      {"style and size",
       {fdEffects},
       "click 200 58\n" + size + "type 14\nkey Enter\n",
       true,
       "MS Sans Serif",
       14,
       {fsBold},
       clRed,
       0},
      {"a size picked",
       {fdEffects},
       "click 310 83\nclick 200 71\nkey Enter\n",
       true,
       "MS Sans Serif",
       10,
       {fsBold, fsItalic},
       clRed,
       0},
      {"effects and colour",
       {fdEffects},
       "key Alt+S\nkey Alt+T\nkey Alt+C\nkey Down\nkey Enter\n",
       true,
       "MS Sans Serif",
       8,
       {fsUnderline, fsStrikeOut},
       clLime,
       0},
      {"no size", {fdEffects}, size + "type x\nkey Enter\nkey Escape\n", false, "MS Sans Serif", 8, {}, clRed, 1},
      {"a face that must exist",
       {fdForceFontExist},
       face + "type x\nkey Enter\nkey Escape\n",
       false,
       "MS Sans Serif",
       8,
       {},
       clRed,
       1},
      {"a size out of the limits",
       {fdLimitSize},
       size + "type 20\nkey Enter\nkey Escape\n",
       false,
       "MS Sans Serif",
       8,
       {},
       clRed,
       1},
      {"a size within them", {fdLimitSize}, size + "type 11\nkey Enter\n", true, "MS Sans Serif", 11, {}, clRed, 0},
  };
  for (const Case& c : cases) {
    TFontDialog dialog(nullptr);
    dialog.SetOptions(c.options);
    // The limits 8 to 12 are set in each case but count only with fdLimitSize. Without it 14 is
    // accepted; with it 20 is refused with a box and 11 passes.
    dialog.SetMinFontSize(8);
    dialog.SetMaxFontSize(12);
    // A new font has the face and size the unchanged case expects, MS Sans Serif 8. Red is set on
    // top so that both a kept colour and a changed one can be told apart from the default.
    TFont given;
    given.SetColor(clRed);
    dialog.Font()->Assign(&given);
    Scripted s;
    bool result = false;
    s.Run(Keep("fontdialog") + c.script, [&] { result = dialog.Execute(); });
    EXPECT_EQ(result, c.result) << c.what;
    // These fields are checked after a cancel as well: edits made in a dialog that is then left by
    // Escape must not reach Font.
    EXPECT_EQ(dialog.Font()->Name(), c.name) << c.what;
    EXPECT_EQ(dialog.Font()->Size(), c.size) << c.what;
    EXPECT_EQ(dialog.Font()->Style(), c.style) << c.what;
    EXPECT_EQ(dialog.Font()->Color(), c.color) << c.what;
    EXPECT_EQ(static_cast<int>(s.boxes.size()), c.boxes) << c.what;
  }
}

TEST(FontDialog, TheSampleShowsTheFontAndApplyReportsIt) {
  fs::path shot = fs::temp_directory_path() / ("fontdialog_" + std::to_string(::getpid()) + ".png");
  TFontDialog dialog(nullptr);
  // fdApplyButton puts up the button that the script clicks at (387, 98); OnApply is raised from
  // there while the dialog stays open.
  dialog.SetOptions({fdEffects, fdApplyButton});
  dialog.Font()->SetName("Liberation Sans");
  dialog.Font()->SetSize(20);
  std::vector<std::pair<AnsiString, TColor>> applied;
  dialog.SetOnApply([&](classes::TObject*, void* wnd) {
    EXPECT_NE(wnd, nullptr);
    // During OnApply the dialog's Font already holds the current edits, so a handler reads the new
    // face and colour from it and needs no other argument.
    applied.emplace_back(dialog.Font()->Name(), dialog.Font()->Color());
  });
  Scripted s;
  bool result = false;
  // Black first, then red (the tenth colour) and applied; then cancelled.
  s.Run("shot " + shot.string() +
            ".0\nkey Alt+C\nkey Home\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
            "key Down\nkey Down\nkey Down\nclick 387 98\nshot " +
            shot.string() + "\nkey Escape\n",
        [&] { result = dialog.Execute(); });
  // The dialog ends by Escape, so Execute answers false although the font was applied once before.
  EXPECT_FALSE(result);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].first, "Liberation Sans");
  EXPECT_EQ(applied[0].second, clRed);
  // Both pictures are read into memory before the files are removed below.
  gdi::Surface before = gdi::LoadPngFile(shot.string() + ".0"), after = gdi::LoadPngFile(shot.string());
  // The sample: the panel in the "Muestra" box, at (184, 176) 232 x 80.
  EXPECT_EQ(Count(before, 184, 176, 416, 256, 0x0000FF), 0);
  // A lower bound rather than an exact count, as the number of pure red pixels depends on how the
  // letters are drawn.
  EXPECT_GT(Count(after, 184, 176, 416, 256, 0x0000FF), 100);
  fs::remove(shot.string() + ".0");
  fs::remove(shot);
}

// A click's cell is its distance from the grid's corner over 24. For (142, 60), (142 - 10) / 24
// gives column 5 and (60 - 24) / 24 gives row 1, counted from 0: blue. The custom cells share the
// columns, so x = 46 is column 1, the second one, ColorB.
TEST(ColorDialog, PicksByMouseKeysAndFields) {
  // The basic grid at (10, 24), 8 cells of 24 pixels a row: red is the first of the second row.
  struct Case {
    const char* what;
    TColorDialogOptions options;
    const char* script;
    bool result;
    // Written blue, green, red from the high byte down, as are the custom colour strings. Typing
    // red 10 and green 20 over clRed leaves blue at 0 and gives 0x00140A, which is also the text
    // of ColorA.
    TColor color;
    // Null means the dialog was cancelled and the list of custom colours must stay as it was
    // given.
    const char* customA;
  } cases[] = {
      {"unchanged", {}, "key Enter\n", true, clRed, "ColorA=FFFFFF"},
      {"Escape", {}, "click 142 60\nkey Escape\n", false, clRed, nullptr},
      {"blue clicked", {}, "click 142 60\nkey Enter\n", true, clBlue, "ColorA=FFFFFF"},
      {"the next by a key", {}, "key Right\nkey Enter\n", true, TColor(0x0080FF), "ColorA=FFFFFF"},
      {"a custom colour clicked", {}, "click 46 206\nkey Enter\n", true, clLime, "ColorA=FFFFFF"},
      {"red, green and blue typed",
       {cdFullOpen},
       "click 300 126\nkey End\nkey Shift+Home\ntype 10\nclick 300 154\nkey End\nkey Shift+Home\ntype 20\nclick 315 "
       "216\n"
       "click 47 296\n",
       true,
       TColor(0x00140A),
       "ColorA=00140A"},
      {"opened in full by the button",
       {},
       "click 100 262\nkey End\nkey Shift+Home\ntype 0\nkey Enter\n",
       true,
       clBlack,
       "ColorA=FFFFFF"},
  };
  for (const Case& c : cases) {
    TColorDialog dialog(nullptr);
    dialog.SetOptions(c.options);
    dialog.SetColor(clRed);
    // Only the second custom colour is given. On accept the list is filled up to sixteen entries,
    // ColorA to ColorP, with FFFFFF for the cells not set; ColorB has to keep its value and its
    // place.
    dialog.CustomColors()->Add("ColorB=00FF00");
    Scripted s;
    bool result = false;
    s.Run(c.script, [&] { result = dialog.Execute(); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(dialog.Color(), c.color) << c.what;
    if (c.customA) {
      ASSERT_EQ(dialog.CustomColors()->Count(), 16) << c.what;
      EXPECT_EQ(dialog.CustomColors()->Strings(0), c.customA) << c.what;
      EXPECT_EQ(dialog.CustomColors()->Strings(1), "ColorB=00FF00") << c.what;
      EXPECT_EQ(dialog.CustomColors()->Strings(15), "ColorP=FFFFFF") << c.what;
    } else {
      EXPECT_EQ(dialog.CustomColors()->Count(), 1) << c.what;
    }
  }
}

TEST(ColorDialog, DrawsTheCellsAndTheChoice) {
  fs::path shot = fs::temp_directory_path() / ("colordialog_" + std::to_string(::getpid()) + ".png");
  TColorDialog dialog(nullptr);
  dialog.SetColor(clBlue);
  // The sample is read at (300, 60), to the right of the basic grid, which ends at x = 10 + 8 * 24
  // = 202.
  dialog.SetOptions({cdFullOpen});
  Scripted s;
  s.Run(Keep("colordialog") + "shot " + shot.string() + "\nkey Escape\n", [&] { dialog.Execute(); });
  gdi::Surface p = gdi::LoadPngFile(shot.string());
  fs::remove(shot);
  // Adding 12 to a cell's corner gives the middle of its 24 pixels, clear of any frame; adding 1
  // gives the place where the frame of the chosen cell is drawn.
  EXPECT_EQ(p.ColorAt(10 + 12, 24 + 12), 0x8080FFu);                // pale red, the first cell
  EXPECT_EQ(p.ColorAt(10 + 5 * 24 + 12, 24 + 24 + 12), 0xFF0000u);  // blue
  EXPECT_EQ(p.ColorAt(10 + 5 * 24 + 1, 24 + 24 + 12), 0x000000u);   // framed as the choice
  EXPECT_NE(p.ColorAt(10 + 4 * 24 + 1, 24 + 24 + 12), 0x000000u);   // its neighbour is not
  EXPECT_EQ(p.ColorAt(300, 60), 0xFF0000u);                         // the sample
}

// ---- find and replace ----------------------------------------------------------------------

namespace {
// Runs script commands one by one against whatever windows are shown, each handled before the
// next (for the modeless dialogs). Answers what `dump` printed.
std::string Drive(const std::string& text) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  EXPECT_TRUE(win::ParseInputScript(text, commands, error)) << error.line << ": " << error.reason;
  std::ostringstream out;
  for (const auto& c : commands) {
    std::string reason;
    // A command that fails is reported with its reason and the rest still run, so one wrong step
    // may bring further failures after it.
    EXPECT_TRUE(win::RunScriptCommand(c, out, reason)) << reason;
    // A modeless dialog has no loop of its own here. Without this the effects of a key or click
    // would not be complete when the next command looks at the windows.
    win::PumpMessages();
  }
  return out.str();
}

class FindDialogs : public ::testing::Test {
 protected:
  // This display has no script of its own, as Execute returns at once for these dialogs; Drive
  // supplies the input afterwards.
  void SetUp() override { previous_ = win::SetDisplay(win::CreateHeadlessDisplay()); }
  void TearDown() override {
    // Pending messages are handled while the headless display is still in place, before the
    // previous one returns.
    win::PumpMessages();
    win::SetDisplay(std::move(previous_));
  }
  std::unique_ptr<win::Display> previous_;
};

std::string Flags(TFindOptions o) {
  std::string out;
  // Indexed by the value of TFindOption, so the order here must follow that enumeration. Options
  // with an empty name are left out of the text: frHideWholeWord is set in the replace test and
  // does not appear in its events.
  const char* names[] = {"Down", "FindNext", "", "", "", "MatchCase", "", "", "", "Replace", "ReplaceAll", "WholeWord"};
  for (int i = 0; i < 12; ++i)
    if (*names[i] && o.Contains(static_cast<TFindOption>(i))) out += std::string(out.empty() ? "" : " ") + names[i];
  return out;
}
}  // namespace

TEST_F(FindDialogs, FindReportsEachRequestAndStaysOpen) {
  TFindDialog dialog(nullptr);
  std::vector<std::string> events;
  dialog.SetOnFind(
      [&](classes::TObject*) { events.push_back("find " + dialog.FindText() + ": " + Flags(dialog.Options())); });
  dialog.SetOnShow([&](classes::TObject*) { events.push_back("show"); });
  dialog.SetOnClose([&](classes::TObject*) { events.push_back("close"); });
  EXPECT_TRUE(dialog.Execute());
  // Execute has returned already; pumping lets the dialog come up fully before it is looked at.
  win::PumpMessages();
  ASSERT_NE(dialog.DialogForm(), nullptr);
  EXPECT_TRUE(dialog.DialogForm()->Visible());
  std::string dump = Drive(Keep("finddialog") + "dump\n");
  EXPECT_NE(dump.find("\"Buscar\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Buscar &siguiente\" (292,8)-(392,33) disabled"), std::string::npos) << dump;  // no text yet
  // Enter reports the default search, downwards. Alt+M and Alt+A together turn MatchCase on and
  // Down off for the second report; Alt+C and Alt+J add WholeWord and bring Down back for the
  // third. The click at (328, 20) falls inside the find button, whose rectangle is in the dump
  // above.
  Drive("type hola\nkey Enter\nkey Alt+M\nkey Alt+A\nkey Enter\nkey Alt+C\nkey Alt+J\nclick 328 20\nkey Escape\n");
  // Escape hides the form without destroying it, so DialogForm may still be used here.
  EXPECT_FALSE(dialog.DialogForm()->Visible());
  EXPECT_EQ(events, (std::vector<std::string>{"show", "find hola: Down FindNext", "find hola: FindNext MatchCase",
                                              "find hola: Down FindNext MatchCase WholeWord", "close"}));
  // Shown again with what it had.
  events.clear();
  // Set while the dialog is hidden, and taken up when it is shown again. The options were not
  // touched, so MatchCase and WholeWord from the first showing are reported again.
  dialog.SetFindText("adios");
  dialog.Execute();
  win::PumpMessages();
  Drive("key Enter\n");
  // Closing by code raises OnClose just as Escape did.
  dialog.CloseDialog();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "find adios: Down FindNext MatchCase WholeWord", "close"}));
}

TEST_F(FindDialogs, ReplaceReportsReplaceAndReplaceAll) {
  TReplaceDialog dialog(nullptr);
  dialog.SetOptions({frDown, frHideWholeWord});
  std::vector<std::string> events;
  dialog.SetOnFind(
      [&](classes::TObject*) { events.push_back("find " + dialog.FindText() + ": " + Flags(dialog.Options())); });
  dialog.SetOnReplace([&](classes::TObject*) {
    events.push_back("replace " + dialog.FindText() + " " + dialog.ReplaceText() + ": " + Flags(dialog.Options()));
  });
  dialog.Execute();
  win::PumpMessages();
  std::string dump =
      Drive("type uno\nkey Tab\ntype dos\n" + Keep("replacedialog") + "dump\nkey Alt+R\nkey Alt+T\nclick 328 20\n");
  EXPECT_NE(dump.find("\"Reemplazar\""), std::string::npos) << dump;
  EXPECT_EQ(dump.find("completas"), std::string::npos) << dump;  // hidden by frHideWholeWord
  // Each report carries the flag of its own button alone: Replace, ReplaceAll and FindNext do not
  // pile up from one request to the next.
  EXPECT_EQ(events, (std::vector<std::string>{"replace uno dos: Down Replace", "replace uno dos: Down ReplaceAll",
                                              "find uno: Down FindNext"}));
  dialog.CloseDialog();
}

// ---- printing, the palette and form files ----------------------------------------------------

TEST(PrintDialogs, SayThereIsNoPrinter) {
  TPrintDialog print(nullptr);
  TPrinterSetupDialog setup(nullptr);
  Scripted s;
  // Both start as true, so the false checked below must have come from Execute.
  bool printed = true, setUp = true;
  // No input is needed: the message box is answered by the presenter and neither dialog waits for
  // the user.
  s.Run("", [&] {
    printed = print.Execute();
    setUp = setup.Execute();
  });
  EXPECT_FALSE(printed);
  EXPECT_FALSE(setUp);
  ASSERT_EQ(s.boxes.size(), 2u);
  EXPECT_EQ(s.boxes[0].Text, "No hay ninguna impresora instalada.");
  EXPECT_EQ(s.boxes[0].Caption, "Imprimir");
  EXPECT_EQ(s.boxes[1].Caption, "Configurar impresi\xF3n");
}

TEST(DialogsPalette, TheDialogsPage) {
  RegisterStandardPalette();
  std::vector<std::string> names;
  // Just the presence of the names is checked, so the page may hold further components and in any
  // order.
  for (const classes::TClassInfo* c : PaletteClasses("Dialogs")) names.push_back(c->ClassName);
  for (const char* name : {"TOpenDialog", "TSaveDialog", "TFontDialog", "TColorDialog", "TPrintDialog",
                           "TPrinterSetupDialog", "TFindDialog", "TReplaceDialog", "TOpenPictureDialog"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(DialogsFormFile, EveryDialogRoundTrips) {
  // This text is both the input and the expected output, so its properties must stand in the order
  // the writer uses, and a property the writer leaves out must be missing here too. Antiguo shows
  // that font size limits of 0 are written, and Antigua that Ctl3D = True is.
  const std::string text =
      "object Editor: TForm\n"
      "  Left = 0\n  Top = 0\n  AutoScroll = False\n  Caption = 'Editor'\n  ClientHeight = 200\n  ClientWidth = 300\n"
      "  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Abrir: TOpenDialog\n    DefaultExt = 'txt'\n    Filter = 'Texto (*.txt)|*.txt|Todos|*.*'\n"
      "    FilterIndex = 2\n    InitialDir = '/tmp'\n"
      "    Options = [ofHideReadOnly, ofAllowMultiSelect, ofFileMustExist, ofEnableSizing]\n"
      "    Title = 'Abrir un texto'\n    Left = 8\n    Top = 8\n  end\n"
      "  object Guardar: TSaveDialog\n    Options = [ofOverwritePrompt, ofHideReadOnly, ofEnableSizing]\n"
      "    Left = 40\n    Top = 8\n  end\n"
      "  object Imagen: TOpenPictureDialog\n    Left = 72\n    Top = 8\n  end\n"
      "  object Otra: TOpenPictureDialog\n    Filter = 'PNG|*.png'\n    Left = 104\n    Top = 8\n  end\n"
      "  object Fuente: TFontDialog\n    Font.Charset = DEFAULT_CHARSET\n    Font.Color = clWindowText\n"
      "    Font.Height = -11\n    Font.Name = 'MS Sans Serif'\n    Font.Style = []\n"
      "    MinFontSize = 6\n    MaxFontSize = 24\n    Options = [fdEffects, fdLimitSize]\n    Left = 8\n    Top = 40\n "
      " end\n"
      "  object Colores: TColorDialog\n    Ctl3D = False\n    Color = clRed\n"
      "    CustomColors.Strings = (\n      'ColorA=FFFFFF'\n      'ColorB=00FF00')\n"
      "    Options = [cdFullOpen]\n    Left = 40\n    Top = 40\n  end\n"
      "  object Buscar: TFindDialog\n    FindText = 'hola'\n    Options = [frDown, frMatchCase]\n"
      "    Left = 72\n    Top = 40\n  end\n"
      "  object Reemplazar: TReplaceDialog\n    Options = [frDown, frHideUpDown]\n    ReplaceText = 'adios'\n"
      "    Left = 104\n    Top = 40\n  end\n"
      "  object Antiguo: TFontDialog\n    Font.Charset = DEFAULT_CHARSET\n    Font.Color = clWindowText\n"
      "    Font.Height = -11\n    Font.Name = 'MS Sans Serif'\n    Font.Style = []\n"
      "    MinFontSize = 0\n    MaxFontSize = 0\n    Left = 136\n    Top = 40\n  end\n"
      "  object Antigua: TColorDialog\n    Ctl3D = True\n    Left = 168\n    Top = 40\n  end\n"
      "  object Imprimir: TPrintDialog\n    Collate = True\n    Copies = 2\n    MaxPage = 10\n"
      "    Options = [poPageNums]\n    PrintRange = prPageNums\n    ToPage = 3\n    Left = 8\n    Top = 72\n  end\n"
      "  object Impresora: TPrinterSetupDialog\n    Left = 40\n    Top = 72\n  end\n"
      "end\n";
  auto root = classes::LoadComponent(text);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);
  // The component belongs to root, so the pointer is good only while root lives.
  auto* picture = dynamic_cast<TOpenPictureDialog*>(root->FindComponent("Imagen"));
  ASSERT_NE(picture, nullptr);
  // Imagen has no Filter line in the text, yet has the default picture filter after loading. As
  // that value is not written back, the text stays unchanged; Otra, with a filter of its own,
  // keeps its line.
  EXPECT_EQ(picture->Filter(), TOpenPictureDialog::DefaultPictureFilter());
}

TEST_F(FileDialogs, PictureDialogPreviewsTheSelectedPicture) {
  // A picture of one plain colour and known size, so that the preview can be checked by counting
  // pixels.
  TBitmap red;
  red.SetWidth(40);
  red.SetHeight(20);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(Rect(0, 0, 40, 20));
  red.SaveToFile(In("rojo.png"));
  // Lies in the private folder, so TearDown removes it. It is written after the click, when the
  // dialog has already listed the folder.
  fs::path shot = dir_ / "shot.png";
  TOpenPictureDialog dialog(nullptr);
  dialog.SetInitialDir(dir_.string());
  std::vector<std::string> sizes;
  dialog.SetOnSelectionChange([&](classes::TObject*) {
    // The preview is already loaded when OnSelectionChange is raised, so the size read here is
    // that of the newly selected picture.
    sizes.push_back(std::to_string(dialog.PreviewPicture().Width()) + "x" +
                    std::to_string(dialog.PreviewPicture().Height()));
  });
  Scripted s;
  bool result = false;
  // sub/ and rojo.png: the only picture.
  s.Run("click 30 59\nshot " + shot.string() + "\n" + Keep("picturedialog") + "key Enter\n",
        [&] { result = dialog.Execute(); });
  EXPECT_TRUE(result);
  EXPECT_EQ(dialog.FileName(), In("rojo.png"));
  EXPECT_EQ(sizes, (std::vector<std::string>{"40x20"}));
  gdi::Surface p = gdi::LoadPngFile(shot.string());
  // The preview at the right of the dialog (from x = 460): the picture centred in its box.
  EXPECT_EQ(Count(p, 460, 8, 620, 172, 0x0000FF), 40 * 20);
  EXPECT_TRUE(dialog.PreviewPicture().Empty());  // let go once the dialog is gone
}
