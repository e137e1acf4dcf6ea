// kwdesign design on a real X display (a private Xvfb) through SDL2: the same session as the
// headless test, driven by the same input script, saves the same form file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Xvfb.h"
#include "design_script.h"
#include "kwdesign_run.h"

namespace {

namespace fs = std::filesystem;

TEST(DesignOnX, TheScriptedSessionSavesTheSameFormAsHeadless) {
  xtest::Xvfb x("1280x800x24");
  if (x.Display().empty()) GTEST_SKIP() << "Xvfb did not start";
  fs::path dir = fs::temp_directory_path() / ("kwdesign_x11_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The palette's tab and button, where the headless designer shows them.
  const std::string package = "--package " + kwdesign_run::kBin + "/WidgetKit.so ";
  auto [tab, button] = design_script::FindOnPalette(
      [&](const std::string& script) {
        std::ofstream(dir / "probe.txt") << script;
        return kwdesign_run::Kwdesign("design " + package + (dir / "Probe.dfm").string(),
                                      "KW_DISPLAY=headless KW_INPUT=" + (dir / "probe.txt").string())
            .out;
      },
      "TRoundButton");
  ASSERT_FALSE(button.empty());
  std::ofstream(dir / "script.txt") << design_script::Fill(
      design_script::Fill(design_script::kEndToEnd, "Kestrelworks", tab), "TRoundButton", button);
  fs::path form = dir / "Unit1.dfm";
  // The X client libraries keep allocations for the life of the process.
  auto r = kwdesign_run::Kwdesign(
      "design " + package + form.string(),
      "DISPLAY=" + x.Display() +
          " KW_DISPLAY=sdl SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 KW_INPUT=" + (dir / "script.txt").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(form, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), design_script::kEndToEndSaved);
  fs::remove_all(dir);
}

}  // namespace
