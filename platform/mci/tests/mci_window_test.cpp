// The media control interface with real windows: notifications arrive in the callback window's
// queue, video frames appear in the display window's pixels and in the device's default window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "MediaFixtures.h"
#include "mci/Mmsystem.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

using namespace std::chrono_literals;

// Exercises MCI commands against a live window, on a headless display and a null audio device.
// Window messages are handled only while the test thread pumps them, so a test sends a command and
// then keeps pumping until a notification has been recorded or a pixel has the expected colour.
// The window procedure is a plain function and passes what it receives to the tests through a
// global vector, which is emptied before each test. Pictures are judged by reading pixels back
// from the window's surface.
struct Received {
  WPARAM Code;
  LPARAM Device;
};
std::vector<Received> g_received;

win::LRESULT SinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MM_MCINOTIFY) {
    g_received.push_back({wParam, lParam});
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs this thread's messages until `done` or the time is up.
template <typename F>
bool PumpUntil(F done, std::chrono::milliseconds limit = 5000ms) {
  // A steady clock keeps the limit right when the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    win::PumpMessages();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // Catches a condition that came true during the last sleep, and gives one check when the limit
  // is zero and the loop never runs.
  return done();
}

class MciWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the suite creates its first window or device; the final 1 replaces a value
    // already in the environment.
    setenv("KW_DISPLAY", "headless", 1);
    setenv("KW_AUDIO", "null", 1);
    win::WNDCLASS wc{};
    wc.lpfnWndProc = &SinkProc;
    wc.lpszClassName = "MciTestSink";
    // White doubles as the "no picture here" value that the tests compare pixels with.
    wc.hbrBackground = 0x00FFFFFF;
    win::RegisterClass(wc);
  }
  void SetUp() override {
    dir_ = fixtures::TempDir();
    // The vector outlives a test, so a notification left from an earlier one would satisfy the
    // next wait.
    g_received.clear();
    window_ = win::CreateWindowEx(0, "MciTestSink", "sink", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 200, 150,
                                  nullptr, 0, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // Devices are closed while the window still exists, because they may hold it as callback or
    // display window. The pump after the destruction handles the messages both steps left in the
    // queue.
    mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, 0);
    win::DestroyWindow(window_);
    win::PumpMessages();
  }
  // Names just the file, no device type, so the device is chosen from the element. The check is
  // EXPECT because ASSERT can't be used in a function that returns a value; after a failed open
  // the test carries on with the ID found in the structure.
  MCIDEVICEID Open(const std::string& element) {
    MCI_OPEN_PARMSA p{};
    p.lpstrElementName = element.c_str();
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, DWORD_PTR(&p)), 0u);
    return p.wDeviceID;
  }
  // The colour at a client point of the test window, as the display shows it.
  uint32_t ClientPixel(int x, int y) {
    const gdi::Surface* surface = win::GetWindowSurface(window_);
    const RECT client = win::GetClientAreaInSurface(window_);
    // Client coordinates are shifted to where the client area lies in the surface, and the mask
    // drops the top byte so that the result compares equal to a plain 24-bit colour.
    return surface ? surface->PixelAt(client.left + x, client.top + y) & 0xFFFFFF : 0xDEAD;
  }
  // Plays from the start and counts the changes of a pixel (read by `pixel`) during one second.
  template <typename F>
  size_t PicturesDuringASecondOfPlay(MCIDEVICEID id, F pixel) {
    MCI_PLAY_PARMS play{};
    // dwFrom is zero, hence the start of the clip. Without MCI_WAIT the call doesn't wait for the
    // end, which lets the loop sample the picture during play.
    EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM, DWORD_PTR(&play)), 0u);
    std::vector<uint32_t> seen;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
      win::PumpMessages();
      const uint32_t p = pixel();
      // Compares with the last sample only, so a picture that stays for several samples counts
      // once: A A B A gives 3. The first sample counts as well, so a result of 3 means two
      // changes.
      if (seen.empty() || seen.back() != p) seen.push_back(p);
      std::this_thread::sleep_for(10ms);
    }
    return seen.size();
  }
  std::string dir_;
  HWND window_ = nullptr;
};

TEST_F(MciWindowTest, PlayNotifiesTheCallbackWindow) {
  const std::string wav = dir_ + "/tone.wav";
  fixtures::WriteWav(wav, 33075, 22050);
  const MCIDEVICEID id = Open(wav);
  MCI_PLAY_PARMS play{};
  play.dwCallback = DWORD_PTR(window_);
  // 33075 samples at 22050 a second last 1.5 s, so starting at 1300 ms leaves about 200 ms to wait
  // for.
  play.dwFrom = 1300;
  ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY | MCI_FROM, DWORD_PTR(&play)), 0u);
  // ASSERT ends the test here on a timeout; the lines below index the first element and need it to
  // exist.
  ASSERT_TRUE(PumpUntil([] { return !g_received.empty(); }));
  EXPECT_EQ(g_received[0].Code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
  EXPECT_EQ(g_received[0].Device, LPARAM(id));
  // A condition that is never true pumps for the full 100 ms, time for a wrongly repeated
  // notification to show up.
  PumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(g_received.size(), 1u);
}

TEST_F(MciWindowTest, FramesAppearInTheDisplayWindow) {
  const std::string avi = dir_ + "/clip.avi";
  ASSERT_TRUE(fixtures::WriteVideo(avi, 6, 16, 12, 10));
  const MCIDEVICEID id = Open(avi);
  MCI_ANIM_WINDOW_PARMSA window{};
  window.hWnd = window_;
  ASSERT_EQ(mciSendCommandA(id, MCI_WINDOW, MCI_ANIM_WINDOW_HWND | MCI_WAIT, DWORD_PTR(&window)), 0u);
  MCI_ANIM_RECT_PARMS put{};
  put.rc = RECT{10, 10, 42, 34};  // twice the natural size
  ASSERT_EQ(mciSendCommandA(id, MCI_PUT, MCI_ANIM_RECT | MCI_ANIM_PUT_DESTINATION, DWORD_PTR(&put)), 0u);
  // Frame 0 has to show before any play or step, which also fixes the starting point for the step
  // below.
  ASSERT_TRUE(PumpUntil([&] { return ClientPixel(20, 20) == fixtures::FrameColour(0); }));
  EXPECT_EQ(ClientPixel(5, 5), 0xFFFFFFu);  // outside the destination: the window's own background
  MCI_ANIM_STEP_PARMS step{};
  step.dwFrames = 3;
  ASSERT_EQ(mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_WAIT, DWORD_PTR(&step)), 0u);
  // Three steps from frame 0 lead to frame 3. The point (41, 33) is the last one inside the
  // destination, whose right and bottom edges 42 and 34 are exclusive; an unstretched 16 by 12
  // picture would end at (25, 21).
  EXPECT_TRUE(PumpUntil([&] { return ClientPixel(41, 33) == fixtures::FrameColour(3); }));
}

// While a video plays its frames follow one another in the display window, in every encoding
// the drivers read: at least three different pictures in a second of a 25 frames a second clip.
TEST_F(MciWindowTest, PlayingShowsTheFramesOnTime) {
  struct Case {
    const char* Name;
    fixtures::VideoCodec Codec;
    const char* File;
  } cases[] = {{"lossless AVI", fixtures::VideoCodec::Lossless, "clip.avi"},
               {"uncompressed AVI", fixtures::VideoCodec::Raw, "raw.avi"},
               {"Motion JPEG AVI", fixtures::VideoCodec::Mjpeg, "mjpeg.avi"},
               {"MPEG-4", fixtures::VideoCodec::Mpeg4, "clip.mp4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir_ + "/" + c.File;
    // 50 frames at 25 a second last two seconds, so the clip can't run out during the one second
    // of counting.
    ASSERT_TRUE(fixtures::WriteVideoAs(path, c.Codec, 50, 32, 24, 25));
    const MCIDEVICEID id = Open(path);
    MCI_ANIM_WINDOW_PARMSA window{};
    window.hWnd = window_;
    ASSERT_EQ(mciSendCommandA(id, MCI_WINDOW, MCI_ANIM_WINDOW_HWND | MCI_WAIT, DWORD_PTR(&window)), 0u);
    // Waits for the first picture, as the change from white to it would otherwise count as one of
    // the three.
    ASSERT_TRUE(PumpUntil([&] { return ClientPixel(16, 12) != 0xFFFFFFu; }));
    EXPECT_GE(PicturesDuringASecondOfPlay(id, [&] { return ClientPixel(16, 12); }), 3u);
    // The cases share one window, so each device is closed before the next one draws there.
    ASSERT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
    win::PumpMessages();
  }
  // The same in the device's own window.
  const MCIDEVICEID id = Open(dir_ + "/clip.mp4");
  auto ownPixel = [&] {
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_ANIM_STATUS_HWND;
    // The handle is asked for again at each sample, since it can still be null at the first ones.
    mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status));
    const HWND own = reinterpret_cast<HWND>(status.dwReturn);  // made when the play starts
    const gdi::Surface* surface = own ? win::GetWindowSurface(own) : nullptr;
    const RECT client = win::GetClientAreaInSurface(own);
    return surface ? surface->PixelAt(client.left + 16, client.top + 12) & 0xFFFFFF : 0xDEAD;
  };
  EXPECT_GE(PicturesDuringASecondOfPlay(id, ownPixel), 3u);
}

TEST_F(MciWindowTest, WithoutADisplayWindowTheDeviceShowsItsOwn) {
  const std::string avi = dir_ + "/clip.avi";
  ASSERT_TRUE(fixtures::WriteVideo(avi, 4, 16, 12, 10));
  const MCIDEVICEID id = Open(avi);
  MCI_PLAY_PARMS play{};
  // Neither a range nor MCI_WAIT: the status below is asked without waiting for the clip to end.
  ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, 0, DWORD_PTR(&play)), 0u);
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_ANIM_STATUS_HWND;
  ASSERT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status)), 0u);
  const HWND own = reinterpret_cast<HWND>(status.dwReturn);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(win::IsWindow(own));
  EXPECT_TRUE(win::IsWindowVisible(own));
  ASSERT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
  // The handle is kept from before the close, and the window must disappear with its device.
  // Pumping gives a destruction that depends on this thread's messages the chance to finish.
  EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(own); }));
}

}  // namespace
