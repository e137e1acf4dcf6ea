// kwdesign run with a form that hosts the ActiveX round button: the control live inside the
// wrapper once DiscPushHost is registered, and a clear message naming the class when it is not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gdi/Gdi.h"

namespace fs = std::filesystem;

namespace {
const std::string kBin = KW_BIN_DIR;

class KwdesignActiveX : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwdesign_ax_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "form.dfm") << "object Form1: TForm\n  Left = 0\n  Top = 0\n  Caption = 'Anfitrion'\n"
                                        "  ClientHeight = 100\n  ClientWidth = 200\n"
                                        "  object RoundButtonX1: TRoundButtonX\n    Left = 20\n    Top = 20\n"
                                        "    Width = 80\n    Height = 40\n  end\nend\n";
    std::ofstream(dir_ / "script.txt") << "wait 20\nshot " << (dir_ / "run.png").string() << "\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the command with the test's registry; returns the exit status, standard error in err
  // and standard output in the file `out`.
  int Run(const std::string& command, std::string& err, const fs::path& out = "/dev/null") {
    const fs::path errFile = dir_ / "err.txt";
    const std::string env = "KW_REGISTRY=" + (dir_ / "registry.reg").string() +
                            " KW_DISPLAY=headless KW_INPUT=" + (dir_ / "script.txt").string() + " ";
    int status = std::system((env + command + " >" + out.string() + " 2>" + errFile.string()).c_str());
    std::ifstream e(errFile);
    err.assign(std::istreambuf_iterator<char>(e), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int RunForm(std::string& err) {
    return Run(kBin + "/kwdesign run --package " + kBin + "/WidgetKit.so " + (dir_ / "form.dfm").string(), err);
  }
  fs::path dir_;
};

TEST_F(KwdesignActiveX, WithoutRegistrationTheMessageNamesTheClass) {
  std::string err;
  EXPECT_EQ(RunForm(err), 1);
  EXPECT_NE(err.find("Clase no registrada: {5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"), std::string::npos) << err;
}

TEST_F(KwdesignActiveX, TheRegisteredControlDrawsInsideTheWrapper) {
  std::string err;
  ASSERT_EQ(Run(kBin + "/kwregsvr " + kBin + "/DiscPushHost.ocx", err), 0) << err;
  ASSERT_EQ(RunForm(err), 0) << err;
  gdi::Surface shot = gdi::LoadPngFile((dir_ / "run.png").string());
  // The button's rim is dark at the bottom of its ellipse, and nothing is drawn outside it.
  int dark = 0;
  for (int y = 50; y < 62; ++y) dark += (shot.PixelAt(60, y) & 0xFFFFFF) < 0x404040;
  EXPECT_GT(dark, 0);
  EXPECT_EQ(shot.PixelAt(150, 80) & 0xFFFFFF, shot.PixelAt(5, 5) & 0xFFFFFF);
}

// The hosted control's state as the form holds it: the text in its ControlData (a 32-bit length,
// then the text), or "" when there is none.
std::string ControlDataText(const std::string& form) {
  std::size_t start = form.find("ControlData = {"), end = form.find('}', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  std::string hex, bytes;
  for (std::size_t i = start + 15; i < end; ++i)
    if (std::isxdigit(static_cast<unsigned char>(form[i]))) hex.push_back(form[i]);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes.size() > 4 ? bytes.substr(4) : "";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every property and event that the wrapper publishes, set in a form file: the window's own
// properties are written back as they were, the control's reach the control and come back
// with its state, and the form runs.
TEST_F(KwdesignActiveX, AFormWithEveryPropertyReadsRunsAndWritesBackUnchanged) {
  std::string err;
  ASSERT_EQ(Run(kBin + "/kwregsvr " + kBin + "/DiscPushHost.ocx", err), 0) << err;
  const std::string window =
      "    ParentFont = False\n    TabStop = False\n    Align = alLeft\n    ParentShowHint = False\n"
      "    PopupMenu = PopupMenu1\n    ShowHint = True\n    TabOrder = 0\n"
      "    OnDragDrop = RoundButtonX1DragDrop\n    OnDragOver = RoundButtonX1DragOver\n"
      "    OnEndDrag = RoundButtonX1EndDrag\n    OnEnter = RoundButtonX1Enter\n    OnExit = RoundButtonX1Exit\n"
      "    OnStartDrag = RoundButtonX1StartDrag\n";
  const std::string control =
      "    Cancel = True\n    Caption = 'Pulsa'\n    Default = True\n    DragCursor = -13\n    DragMode = 1\n"
      "    Enabled = False\n    Font.Name = 'Arial'\n    Font.Style = [fsBold]\n    Visible = True\n"
      "    Cursor = -21\n";
  const std::string events = "    OnClick = RoundButtonX1Click\n    OnKeyPress = RoundButtonX1KeyPress\n";
  std::ofstream(dir_ / "every.dfm") << "object Form1: TForm1\n  Caption = 'Anfitrion'\n  ClientHeight = 100\n"
                                       "  ClientWidth = 200\n  object RoundButtonX1: TRoundButtonX\n    Left = 0\n"
                                       "    Top = 0\n    Width = 80\n    Height = 100\n"
                                    << window << control << events << "  end\n"
                                    << "  object PopupMenu1: TPopupMenu\n  end\nend\n";
  const std::string cat = kBin + "/kwdesign cat --package " + kBin + "/WidgetKit.so ";
  ASSERT_EQ(Run(cat + (dir_ / "every.dfm").string(), err, dir_ / "once.dfm"), 0) << err;
  const std::string once = ReadFile(dir_ / "once.dfm");
  EXPECT_NE(once.find(window + events + "    ControlData = {"), std::string::npos) << once;
  EXPECT_EQ(once.find("Cancel = True"), std::string::npos) << "the control's properties are not stored\n" << once;
  const std::string state = ControlDataText(once);
  for (const char* expected :
       {"Cursor = crHandPoint", "Cancel = True", "Caption = 'Pulsa'", "Default = True", "DragCursor = crNoDrop",
        "DragMode = dmAutomatic", "Enabled = False", "Font.Name = 'Arial'", "Font.Style = [fsBold]"})
    EXPECT_NE(state.find(expected), std::string::npos) << expected << "\n" << state;
  // Written back unchanged.
  ASSERT_EQ(Run(cat + (dir_ / "once.dfm").string(), err, dir_ / "twice.dfm"), 0) << err;
  EXPECT_EQ(ReadFile(dir_ / "twice.dfm"), once);
  // The property list shows the control's values under the wrapper's names.
  const std::string props = kBin + "/kwdesign props --package " + kBin + "/WidgetKit.so ";
  ASSERT_EQ(Run(props + (dir_ / "once.dfm").string() + " RoundButtonX1", err, dir_ / "props.txt"), 0) << err;
  const std::string shown = ReadFile(dir_ / "props.txt");
  for (const char* expected : {"\nCancel\tTrue\n", "\nCaption\tPulsa\n", "\nCursor\t-21\n", "\nDragMode\t1\n",
                               "\nEnabled\tFalse\n", "\nVisible\tTrue\n", "\nOnStartDrag\tRoundButtonX1StartDrag\n"})
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
  // And it runs: the hosted button shows the state it was given.
  std::ofstream(dir_ / "script.txt") << "wait 20\ndump\n";
  ASSERT_EQ(Run(kBin + "/kwdesign run --package " + kBin + "/WidgetKit.so " + (dir_ / "once.dfm").string(), err,
                dir_ / "dump.txt"),
            0)
      << err;
  const std::string dump = ReadFile(dir_ / "dump.txt");
  EXPECT_NE(dump.find("TRoundButton \"Pulsa\" (0,0)-(80,100) disabled visible default cancel"), std::string::npos)
      << dump;
}

TEST_F(KwdesignActiveX, RenderDrawsTheInactiveControlThroughItsView) {
  std::string err;
  ASSERT_EQ(Run(kBin + "/kwregsvr " + kBin + "/DiscPushHost.ocx", err), 0) << err;
  std::ofstream(dir_ / "empty.dfm") << "object Form1: TForm\n  Left = 0\n  Top = 0\n  Caption = 'Anfitrion'\n"
                                       "  ClientHeight = 100\n  ClientWidth = 200\nend\n";
  const std::string render = kBin + "/kwdesign render --package " + kBin + "/WidgetKit.so ";
  ASSERT_EQ(Run(render + (dir_ / "form.dfm").string() + " " + (dir_ / "with.png").string(), err), 0) << err;
  ASSERT_EQ(Run(render + (dir_ / "empty.dfm").string() + " " + (dir_ / "without.png").string(), err), 0) << err;
  gdi::Surface with = gdi::LoadPngFile((dir_ / "with.png").string());
  gdi::Surface without = gdi::LoadPngFile((dir_ / "without.png").string());
  ASSERT_EQ(with.Width(), without.Width());
  int differ = 0;
  for (int y = 0; y < with.Height(); ++y)
    for (int x = 0; x < with.Width(); ++x) differ += with.PixelAt(x, y) != without.PixelAt(x, y);
  EXPECT_GT(differ, 100);  // the button's rim
}

}  // namespace
