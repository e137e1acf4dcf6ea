// kwshowcase as a user runs it on a real X display (a private Xvfb): SIGINT and SIGTERM end it
// as closing its window does, a DISPLAY that reaches no server runs it headless, and one
// Alt+letter pressed through the X test extension (xdotool) clicks its button once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Xvfb.h"
#include "gdi/Gdi.h"

namespace fs = std::filesystem;

namespace {

fs::path TestDir() {
  fs::path dir = fs::temp_directory_path() / ("kwshowcase_x11_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// kwshowcase started with `env` on top of a clean environment for it; standard error goes to
// err.txt in the test's folder.
class Showcase {
 public:
  explicit Showcase(std::vector<std::string> env) {
    const fs::path dir = TestDir();
    err_ = dir / "err.txt";
    env.push_back("KW_REGISTRY=" + (dir / "empty.reg").string());
    env.push_back("KW_AUDIO=null");
    // The X client libraries keep allocations for the life of the process.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    pid_ = fork();
    if (pid_ == 0) {
      for (const char* name : {"KW_DISPLAY", "KW_INPUT", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "KW_MSGBOX"})
        unsetenv(name);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      if (!freopen(err_.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
      if (chdir(KW_SOURCE_DIR) != 0) _exit(126);
      execl(KW_BIN_DIR "/kwshowcase", "kwshowcase", "README.md", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Showcase() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the program has ended within `seconds`; -1 when it still runs, -2
  // when a signal ended it.
  int WaitForExit(int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
  }
  void Signal(int sig) { kill(pid_, sig); }
  std::string Err() const {
    std::ifstream in(err_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  fs::path err_;
};

// Runs an xdotool command on `display`; true when it succeeded.
bool XDoTool(const std::string& display, const std::string& args) {
  const std::string cmd = "DISPLAY=" + display + " timeout 60 xdotool " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Waits until kwshowcase's window is on the X display and gives it the keyboard; the message
// loop starts right after the window shows.
bool FocusShowcaseWindow(const std::string& display) {
  bool found = XDoTool(display, "search --sync --name escaparate windowfocus --sync");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return found;
}

// Waits until `file` exists (a script's shot: the loop runs).
bool WaitForFile(const fs::path& file) {
  for (int i = 0; i < 3000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(file);
}

std::string Script(const std::string& name, const std::string& text) {
  const fs::path file = TestDir() / name;
  std::ofstream(file) << text;
  return file.string();
}

TEST(ShowcaseOnX, SigintAndSigtermEndItAsClosingTheWindowDoes) {
  xtest::Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Showcase app({"DISPLAY=" + server.Display()});
    ASSERT_TRUE(FocusShowcaseWindow(server.Display()));
    app.Signal(sig);
    EXPECT_EQ(app.WaitForExit(30), 0) << app.Err();
  }
}

TEST(ShowcaseOnX, SigtermEndsItOnTheHeadlessDisplay) {
  const fs::path ready = TestDir() / "ready.png";
  Showcase app({"KW_DISPLAY=headless", "KW_INPUT=" + Script("long.txt", "shot " + ready.string() + "\nwait 600000\n")});
  ASSERT_TRUE(WaitForFile(ready));
  app.Signal(SIGTERM);
  EXPECT_EQ(app.WaitForExit(30), 0) << app.Err();
}

// A display number with no server behind it: kwshowcase says so in one line and runs headless,
// where with no script it ends as soon as nothing is left to do.
TEST(ShowcaseOnX, ADisplayThatReachesNoServerRunsHeadless) {
  int dead = 900 + ::getpid() % 5000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(dead)) ||
         fs::exists("/tmp/.X" + std::to_string(dead) + "-lock"))
    ++dead;
  Showcase app({"DISPLAY=:" + std::to_string(dead)});
  EXPECT_EQ(app.WaitForExit(60), 0) << app.Err();
  const std::string err = app.Err();
  EXPECT_NE(err.find("display: cannot open the display :" + std::to_string(dead)), std::string::npos) << err;
  EXPECT_NE(err.find("using the headless display\n"), std::string::npos) << err;
  // That line and the one about the ActiveX controls, nothing else.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// Alt+R pressed on the X display clicks "&Redondo" once and focuses it: the buttons' panel
// looks exactly as after the same key from an input script, and not as after two.
TEST(ShowcaseOnX, OneAltLetterIsOneClickAndFocusesTheButton) {
  xtest::Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const fs::path dir = TestDir();
  const std::string real = (dir / "real.png").string(), once = (dir / "once.png").string(),
                    twice = (dir / "twice.png").string();
  {
    // The script plays on the real window: it waits long enough for the key to come first.
    Showcase app({"DISPLAY=" + server.Display(), "KW_DISPLAY=sdl",
                  "KW_INPUT=" + Script("real.txt", "wait 6000\nshot " + real + "\n")});
    ASSERT_TRUE(FocusShowcaseWindow(server.Display()));
    ASSERT_TRUE(XDoTool(server.Display(), "key alt+r"));
    EXPECT_EQ(app.WaitForExit(60), 0) << app.Err();
  }
  for (auto [name, keys, shot] :
       {std::tuple{"once.txt", "key Alt+R\n", once}, {"twice.txt", "key Alt+R\nkey Alt+R\n", twice}}) {
    Showcase app({"KW_DISPLAY=headless", "KW_INPUT=" + Script(name, std::string(keys) + "shot " + shot + "\n")});
    EXPECT_EQ(app.WaitForExit(60), 0) << app.Err();
  }
  gdi::Surface a = gdi::LoadPngFile(real), b = gdi::LoadPngFile(once), c = gdi::LoadPngFile(twice);
  ASSERT_EQ(a.Width(), b.Width());
  // The buttons' panel: the round button with its focus mark and the "Clics: N" label.
  int differFromOnce = 0, differFromTwice = 0;
  for (int y = 230; y < 334; ++y)
    for (int x = 10; x < 630; ++x) {
      differFromOnce += a.PixelAt(x, y) != b.PixelAt(x, y);
      differFromTwice += a.PixelAt(x, y) != c.PixelAt(x, y);
    }
  EXPECT_EQ(differFromOnce, 0);
  EXPECT_GT(differFromTwice, 0);
  fs::remove_all(dir);
}

}  // namespace
