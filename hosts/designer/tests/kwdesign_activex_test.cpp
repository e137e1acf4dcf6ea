// kwdesign run with a form that hosts the ActiveX round button: the control live inside the
// wrapper once DiscPushHost is registered, and a clear message naming the class when it is not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // Runs the command with the test's registry; returns the exit status, standard error in err.
  int Run(const std::string& command, std::string& err) {
    const fs::path errFile = dir_ / "err.txt";
    const std::string env = "KW_REGISTRY=" + (dir_ / "registry.reg").string() + " KW_DISPLAY=headless KW_INPUT=" +
                            (dir_ / "script.txt").string() + " ";
    int status = std::system((env + command + " >/dev/null 2>" + errFile.string()).c_str());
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
