// The dialog components driven by input scripts as a user drives them: the file dialogs over a
// private folder (typed names, folders, filters, the list by mouse and keys, the questions
// their options ask), the font, colour, find and replace dialogs, the print dialogs without a
// printer; and a form file of all of them read and written back unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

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
  std::vector<win::MessageBoxRequest> boxes;
  int answer = win::IDOK;
  template <class F>
  std::string Run(const std::string& script, F body) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << error.line << ": " << error.reason;
    std::ostringstream out;
    auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
    auto previousBox = win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
    body();
    win::SetMessageBoxPresenter(previousBox);
    win::SetDisplay(std::move(previous));
    win::PumpMessages();
    return out.str();
  }
};

// A private folder: sub/ (with cuatro.txt), dos.txt, tres.dat, uno.txt and a hidden file.
class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stddialogs_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    for (const char* name : {"uno.txt", "dos.txt", "tres.dat", ".oculto.txt", "sub/cuatro.txt"})
      std::ofstream(dir_ / name) << name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  AnsiString In(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// The list's rows are 13 pixels high from y = 40; its first rows are sub/, dos.txt, then
// uno.txt (with the filter "*.txt") or tres.dat (with "*.*").
constexpr int kRow0 = 46, kRow1 = 59, kRow2 = 72;

}  // namespace

TEST_F(FileDialogs, OpenTakesTypedAndPickedNames) {
  struct Case {
    const char* what;
    int filterIndex;
    TOpenOptions options;
    const char* script;
    bool result;
    const char* file;  // below the folder; "" keeps the FileName given
    int boxes;
  } cases[] = {
      {"a typed name", 1, {}, "type uno.txt\nkey Enter\n", true, "uno.txt", 0},
      {"Escape", 1, {}, "type uno.txt\nkey Escape\n", false, "", 0},
      {"Cancelar", 1, {}, "type uno.txt\nclick 410 259\n", false, "", 0},
      {"the Abrir button", 1, {}, "type dos.txt\nclick 410 229\n", true, "dos.txt", 0},
      {"a typed folder, then a name", 1, {}, "type sub\nkey Enter\ntype cuatro.txt\nkey Enter\n", true,
       "sub/cuatro.txt", 0},
      {"a relative path", 1, {}, "type sub/cuatro.txt\nkey Enter\n", true, "sub/cuatro.txt", 0},
      {"a row clicked", 1, {}, "click 30 59\nkey Enter\n", true, "dos.txt", 0},
      {"the filter hides tres.dat", 1, {}, "click 30 72\nkey Enter\n", true, "uno.txt", 0},
      {"the second filter shows it", 2, {}, "click 30 72\nkey Enter\n", true, "tres.dat", 0},
      {"a typed mask lists by it", 1, {}, "type *.dat\nkey Enter\nclick 30 59\nkey Enter\n", true, "tres.dat", 0},
      {"a folder entered by a double click", 1, {}, "dblclick 30 46\ndblclick 30 46\n", true, "sub/cuatro.txt", 0},
      {"a folder entered by Enter in the list", 1, {}, "click 30 46\nkey Enter\nkey Down\nkey Enter\n", true,
       "sub/cuatro.txt", 0},
      {"into a folder and back up", 1, {}, "click 30 46\nkey Enter\nkey Backspace\nclick 30 59\nkey Enter\n", true,
       "dos.txt", 0},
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
    dialog.SetOptions(dialog.Options() + c.options);
    dialog.SetFileName("antes");
    Scripted s;
    bool result = false;
    s.Run(c.script, [&] { result = dialog.Execute(); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(dialog.FileName(), *c.file ? In(c.file) : AnsiString("antes")) << c.what;
    EXPECT_EQ(static_cast<int>(s.boxes.size()), c.boxes) << c.what;
    if (result) {
      ASSERT_EQ(dialog.Files()->Count(), 1) << c.what;
      EXPECT_EQ(dialog.Files()->Strings(0), dialog.FileName()) << c.what;
      EXPECT_EQ(dialog.FilterIndex(), c.filterIndex) << c.what;
    }
  }
}

TEST_F(FileDialogs, OptionsExtensionsAndEvents) {
  {  // several files chosen in the list; the name field lists them quoted
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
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
    EXPECT_EQ(selections, 2);
  }
  {  // DefaultExt: added to a bare name that does not exist, when saving always
    struct Case {
      bool save;
      const char* typed;
      const char* file;
    } cases[] = {{false, "uno", "uno.txt"}, {false, "nuevo", "nuevo.txt"}, {true, "nuevo", "nuevo.txt"},
                 {true, "nuevo.dat", "nuevo.dat"}, {false, "sub/cuatro", "sub/cuatro.txt"}};
    for (const Case& c : cases) {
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
      s.answer = c.answer;
      bool result = false;
      std::string dump = s.Run("type uno.txt\ndump\nkey Enter\nkey Escape\n", [&] { result = dialog.Execute(); });
      EXPECT_EQ(result, c.result);
      ASSERT_EQ(s.boxes.size(), 1u);
      EXPECT_EQ(s.boxes[0].Text, In("uno.txt") + " ya existe.\n\xBF" "Desea reemplazarlo?");
      EXPECT_EQ(s.boxes[0].Caption, "Guardar como");
      EXPECT_EQ(s.boxes[0].DefaultButton(), win::IDNO);
      EXPECT_NE(dump.find("\"Guardar como\""), std::string::npos) << dump;
      EXPECT_NE(dump.find("\"&Guardar\""), std::string::npos) << dump;
    }
  }
  {  // OnCanClose may refuse; the read-only box shows without ofHideReadOnly
    TOpenDialog dialog(nullptr);
    dialog.SetInitialDir(dir_.string());
    dialog.SetOptions({});
    dialog.SetTitle("Elegir");
    int asked = 0;
    std::vector<std::string> events;
    dialog.SetOnShow([&](classes::TObject*) { events.push_back("show"); });
    dialog.SetOnClose([&](classes::TObject*) { events.push_back("close"); });
    dialog.SetOnFolderChange([&](classes::TObject*) { events.push_back("folder"); });
    dialog.SetOnCanClose([&](classes::TObject*, bool& ok) {
      events.push_back("canclose " + fs::path(dialog.FileName()).filename().string());
      ok = ++asked > 1;
    });
    Scripted s;
    bool result = false;
    std::string dump = s.Run("dump\ntype sub\nkey Enter\ntype cuatro.txt\nkey Enter\nkey Alt+L\nkey Enter\n",
                             [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), In("sub/cuatro.txt"));
    EXPECT_TRUE(dialog.Options().Contains(ofReadOnly));
    EXPECT_EQ(events, (std::vector<std::string>{"show", "folder", "canclose cuatro.txt", "canclose cuatro.txt",
                                                "close"}));
    EXPECT_NE(dump.find("\"Elegir\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Abrir como s\xC3\xB3lo &lectura\""), std::string::npos) << dump;
  }
  {  // FileName with a folder starts there; hidden files show only when asked for
    TOpenDialog dialog(nullptr);
    dialog.SetFileName(In("sub/otro.txt"));
    Scripted s;
    bool result = false;
    s.Run("key Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), In("sub/otro.txt"));
    dialog.SetFileName("");
    dialog.SetInitialDir(dir_.string());
    dialog.SetOptions({ofForceShowHidden});
    s.Run("click 30 59\nkey Enter\n", [&] { result = dialog.Execute(); });
    EXPECT_EQ(dialog.FileName(), In(".oculto.txt"));
  }
}
