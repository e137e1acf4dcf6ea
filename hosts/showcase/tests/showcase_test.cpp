// kwshowcase driven by an input script: the form with every component comes up, the odometers
// count on the timer, the probe measures the file named in its edit field, a button click
// counts, the picture is written; a bad script line stops it with its line number.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Showcase.h"
#include "StandardPage.h"
#include "gdi/Gdi.h"
#include "vcl/DesignIntf.h"
#include "vcl/StdCtrls.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace fs = std::filesystem;

namespace {
struct Result {
  int status;
  std::string out, err;
};

fs::path TestDir() {
  return fs::temp_directory_path() / ("kwshowcase_" + std::to_string(::getpid()));
}

// Runs kwshowcase with `registry` as its registry file (by default one with nothing registered).
Result RunShowcase(const std::string& script, const std::string& args, fs::path registry = {}) {
  fs::path dir = TestDir();
  fs::create_directories(dir);
  if (registry.empty()) registry = dir / "empty.reg";
  std::ofstream(dir / "script.txt") << script;
  std::string cmd = "cd " + std::string(KW_SOURCE_DIR) + " && KW_REGISTRY=" + registry.string() +
                    " KW_DISPLAY=headless KW_AUDIO=null KW_INPUT=" + (dir / "script.txt").string() + " " + KW_BIN_DIR +
                    "/kwshowcase " + args + " 2>" + (dir / "err.txt").string();
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(dir / "err.txt");
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  return r;
}
}  // namespace

TEST(Showcase, RunsUnderAnInputScriptAndWritesItsPicture) {
  fs::path png = fs::temp_directory_path() / ("kwshowcase_" + std::to_string(::getpid())) / "shot.png";
  Result r = RunShowcase("wait 500\nclick 580 385\nkey Enter\ndump\nshot " + png.string() + "\n", "README.md");
  EXPECT_EQ(r.status, 0) << r.err;
  // Every windowed control is there, the edit field with the file name.
  for (const char* line :
       {"TForm \"WidgetKit: escaparate de componentes\"", "TButton \"M&edir\"", "TRoundButton \"&Redondo\"",
        "TRoundButton \"&Aceptar\"", "TBeepButton \"&Pitido\"", "TEdit \"README.md\"", "TCheckBox", "checked"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  gdi::Surface shot = gdi::LoadPngFile(png.string());
  EXPECT_EQ(shot.Width(), 640);
  EXPECT_EQ(shot.Height(), 528);
  // Without their servers the hosted controls are left out, told in one line.
  EXPECT_EQ(r.out.find("TRoundButtonX"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("Clase no registrada: {5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ClockPane.RelojX"), std::string::npos) << r.err;
}

// With DiscPushHost and ClockPane registered, a panel below holds the hosted round button and
// the clock, both live: a click on the round button counts, the clock shows the time.
TEST(Showcase, HostsTheActiveXControlsOnceTheirServersAreRegistered) {
  const fs::path dir = TestDir(), registry = dir / "registry.reg", png = dir / "hosted.png";
  fs::create_directories(dir);
  for (const char* server : {"DiscPushHost.ocx", "ClockPane.ocx"}) {
    const std::string cmd = "KW_REGISTRY=" + registry.string() + " " + KW_BIN_DIR + "/kwregsvr " + KW_BIN_DIR + "/" +
                            server + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << server;
  }
  Result r = RunShowcase("wait 1200\nclick 61 600\nwait 50\ndump\nshot " + png.string() + "\n", "README.md", registry);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("TRoundButtonX"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("TRoundButton \"&ActiveX\""), std::string::npos) << r.out;
  gdi::Surface shot = gdi::LoadPngFile(png.string());
  EXPECT_EQ(shot.Height(), 660);
  int ink = 0;  // the clock's digits, black on the panel
  for (int y = 560; y < 630; ++y)
    for (int x = 210; x < 500; ++x) ink += (shot.PixelAt(x, y) & 0xFFFFFF) == 0;
  EXPECT_GT(ink, 500);
  fs::remove(registry);
}

TEST(Showcase, ABadScriptLineStopsWithItsLine) {
  Result r = RunShowcase("wait 10\nfly away\n", "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(":2:"), std::string::npos) << r.err;
}

// In process: the timer counts, the probe measures, clicks are counted.
TEST(Showcase, OdometersCountAndTheProbeMeasures) {
  setenv("KW_REGISTRY", (TestDir() / "empty.reg").c_str(), 1);
  auto previous = win::SetDisplay(win::CreateHeadlessDisplay());
  win::ManualClock clock;
  win::SetClock(&clock);
  fs::path file = fs::temp_directory_path() / ("probe_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(file) << "primera\nsegunda\n";
  {
    auto form = std::make_unique<showcase::TShowcase>(nullptr, rtl::Utf8ToAnsi(file.string()));
    form->Show();
    win::PumpMessages();
    win::HWND h = form->Handle();
    clock.Advance(1000);
    win::PumpMessages();
    // Medir, in the probe's panel.
    win::InjectMouse(h, win::MouseAction::Down, {580, 385});
    win::InjectMouse(h, win::MouseAction::Up, {580, 385});
    win::PumpMessages();
    const gdi::Surface* pixels = win::GetWindowSurface(h);
    ASSERT_NE(pixels, nullptr);
    gdi::TextLog& log = const_cast<gdi::Surface*>(pixels)->EnableTextLog();
    win::RedrawWindow(h, nullptr, win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    std::string all;
    for (const auto& t : log.Entries()) all += t.text + "|";
    EXPECT_NE(all.find(rtl::Utf8ToAnsi("Tamaño: 16 bytes")), std::string::npos) << all;
    EXPECT_NE(all.find(rtl::Utf8ToAnsi("Primera línea: primera")), std::string::npos) << all;
    EXPECT_EQ(all.find("|0|0|0|0|0|0|"), std::string::npos);  // the odometers have counted
  }
  fs::remove(file);
  win::SetClock(nullptr);
  win::SetDisplay(std::move(previous));
}

// The media player opens the sample sound built beside the program: Play is enabled, and a
// press of it plays (Stop enabled, Play disabled while the sound lasts).
TEST(Showcase, TheMediaPlayerPlaysTheSampleSound) {
  fs::path dir = fs::temp_directory_path() / ("kwshowcase_mp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Result r = RunShowcase("wait 100\nshot " + (dir / "open.png").string() + "\nclick 142 500\nwait 100\nshot " +
                             (dir / "playing.png").string() + "\n",
                         "README.md");
  EXPECT_EQ(r.status, 0) << r.err;
  const int playX = 142, stopX = 128 + 2 * 28 + 14, y = 500;
  gdi::Surface open = gdi::LoadPngFile((dir / "open.png").string());
  gdi::Surface playing = gdi::LoadPngFile((dir / "playing.png").string());
  EXPECT_EQ(open.PixelAt(playX, y) & 0xFFFFFF, 0x00FF00u);     // Play: green
  EXPECT_EQ(playing.PixelAt(playX, y) & 0xFFFFFF, 0xC0C0C0u);  // disabled while playing
  EXPECT_EQ(playing.PixelAt(stopX, y) & 0xFFFFFF, 0xFF0000u);  // Stop: red
  fs::remove_all(dir);
}

// The page of the standard controls: a tab per standard palette page, each with an instance of
// every class registered there; choosing a tab shows that page and its controls' texts.
TEST(Showcase, TheStandardPageHasATabPerPaletteStandardPageWithItsClasses) {
  auto previous = win::SetDisplay(win::CreateHeadlessDisplay());
  {
    auto form = std::make_unique<showcase::TStandardControls>(nullptr);
    form->Show();
    win::PumpMessages();
    vcl::TPageControl* pages = form->Pages();
    std::vector<rtl::AnsiString> palette = vcl::PalettePages();
    ASSERT_EQ(pages->PageCount(), static_cast<int>(palette.size()));
    for (int i = 0; i < pages->PageCount(); ++i) {
      vcl::TTabSheet* sheet = pages->Pages(i);
      EXPECT_EQ(sheet->Caption(), palette[static_cast<std::size_t>(i)]);
      // Every class of the page is there, under its class name.
      std::vector<std::string> names;
      for (int j = 0; j < sheet->ControlCount(); ++j)
        if (auto* label = dynamic_cast<vcl::TLabel*>(sheet->Controls(j))) names.push_back(label->Caption());
      for (const classes::TClassInfo* cls : vcl::PaletteClasses(palette[static_cast<std::size_t>(i)])) {
        EXPECT_NE(std::find(names.begin(), names.end(), cls->ClassName), names.end()) << cls->ClassName;
        bool instance = false;
        for (int j = 0; j < form->ComponentCount(); ++j)
          instance = instance || &form->Components(j)->ClassType() == cls;
        EXPECT_TRUE(instance) << cls->ClassName;
      }
      // Chosen, the page shows and is painted with its controls' texts.
      pages->SetActivePage(sheet);
      win::PumpMessages();
      EXPECT_TRUE(sheet->Showing()) << sheet->Caption();
      const gdi::Surface* pixels = win::GetWindowSurface(form->Handle());
      ASSERT_NE(pixels, nullptr);
      gdi::TextLog& log = const_cast<gdi::Surface*>(pixels)->EnableTextLog();
      win::RedrawWindow(form->Handle(), nullptr,
                        win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
      std::string all;
      for (const auto& t : log.Entries()) all += t.text + "|";
      EXPECT_NE(all.find(vcl::PaletteClasses(sheet->Caption()).front()->ClassName), std::string::npos) << all;
    }
  }
  win::SetDisplay(std::move(previous));
}
