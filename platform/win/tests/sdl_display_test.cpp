// The SDL2 back end against a real X server (Xvfb, started here on a free display): a window's
// pixels reach the X window, and a click made through the X server reaches a button.
#include "WinTest.h"
#include "Xvfb.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The X client libraries SDL loads keep allocations for the life of the process, some from
// modules loaded and unloaded again that a suppression cannot name; leak checking is off in
// this one program (the headless tests check our own code for leaks).
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace wintest {
namespace {

using xtest::Xvfb;

class SdlDisplayTest : public WinTest {};

// Runs the loop for a while so that SDL and the X server catch up.
void Settle(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages();
    CurrentDisplay().WaitForInput(10);
  }
  PumpMessages();
}

TEST_F(SdlDisplayTest, PixelsReachTheXWindowAndAClickThroughXReachesTheButton) {
  Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_VIDEO_ALLOW_SCREENSAVER", "1", 1);  // no session bus needed
  SetClock(nullptr);
  std::string error;
  std::unique_ptr<win::Display> sdl = CreateSdlDisplay(&error);
  ASSERT_NE(sdl, nullptr) << error;
  SetDisplay(std::move(sdl));
  EXPECT_STREQ(CurrentDisplay().Name(), "sdl");

  HWND top = TopLevel(200, 100, gdi::RGB(200, 30, 40));
  HWND button = Child(top, WC_BUTTON, "&Vale", BS_PUSHBUTTON, 20, 20, 80, 30, 7);
  ASSERT_NE(button, nullptr);
  Settle(100);

  // The X window of the top-level window holds our pixels: the frame, the client, the button.
  // A loaded machine may take a while to map and present the window, so look until they show.
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
  ::Display* x = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(x, nullptr);
  RECT client = GetClientAreaInSurface(top);
  RECT whole;
  GetWindowRect(top, whole);
  COLORREF clientPixel = 0, buttonPixel = 0, captionPixel = 0;
  const COLORREF wantClient = gdi::RGB(200, 30, 40), wantButton = GetSysColor(COLOR_BTNFACE),
                 wantCaption = GetSysColor(COLOR_ACTIVECAPTION);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do {
    Settle(50);
    XImage* image =
        XGetImage(x, info.info.x11.window, 0, 0, unsigned(whole.Width()), unsigned(whole.Height()), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto rgb = [&](int px, int py) {
      unsigned long p = XGetPixel(image, px, py);
      return gdi::RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
    };
    clientPixel = rgb(client.left + 5, client.top + 5);
    buttonPixel = rgb(client.left + 60, client.top + 25);
    captionPixel = rgb(20, 8);
    XDestroyImage(image);
  } while ((clientPixel != wantClient || buttonPixel != wantButton || captionPixel != wantCaption) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(clientPixel, wantClient);
  EXPECT_EQ(buttonPixel, wantButton);
  EXPECT_EQ(captionPixel, wantCaption);

  // The title carries the characters of a wide window text, not their Windows-1252 image.
  ASSERT_TRUE(SetWindowTextW(top, u"\u0418\u043C\u044F \u2192"));
  Settle(50);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "\xD0\x98\xD0\xBC\xD1\x8F \xE2\x86\x92");

  // A click made by the X server's test extension at the button's place on the screen.
  Log().clear();
  RECT wr;
  GetWindowRect(button, wr);
  int sx = 0, sy = 0;
  SDL_GetWindowPosition(window, &sx, &sy);
  RECT topRect;
  GetWindowRect(top, topRect);
  XTestFakeMotionEvent(x, 0, sx + (wr.left - topRect.left) + 10, sy + (wr.top - topRect.top) + 10, CurrentTime);
  XSync(x, False);
  Settle(50);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XSync(x, False);
  // The press has arrived when the button holds the mouse.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do Settle(20);
  while (GetCapture() != button && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(GetCapture(), button);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XSync(x, False);
  int clicks = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (clicks == 0 && std::chrono::steady_clock::now() < deadline) {
    Settle(20);
    for (auto& r : Log()) clicks += r.hwnd == top && r.msg == WM_COMMAND && r.wParam == MAKEWPARAM(7, BN_CLICKED);
  }
  EXPECT_EQ(clicks, 1);

  // Keys typed through the X server whose characters Windows-1252 lacks enter an edit field as
  // those characters: two spare key codes become Cyrillic Zhe and a right arrow.
  HWND edit = Child(top, WC_EDIT, "", ES_AUTOHSCROLL, 20, 60, 150, 24, 8);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(x, &minCode, &maxCode);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(x, KeyCode(minCode), maxCode - minCode + 1, &perCode);
  std::vector<KeyCode> spare;
  for (int code = maxCode; code >= minCode && spare.size() < 2; --code) {
    bool unused = true;
    for (int k = 0; k < perCode; ++k) unused = unused && map[(code - minCode) * perCode + k] == NoSymbol;
    if (unused) spare.push_back(KeyCode(code));
  }
  XFree(map);
  ASSERT_EQ(spare.size(), 2u);
  KeySym zhe = XK_Cyrillic_zhe, arrow = 0x1000000 | 0x2192;  // a key symbol named by its code point
  XChangeKeyboardMapping(x, spare[0], 1, &zhe, 1);
  XChangeKeyboardMapping(x, spare[1], 1, &arrow, 1);
  XSync(x, False);
  Settle(200);
  for (KeyCode code : spare) {
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
  }
  XSync(x, False);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  do Settle(20);
  while (GetWindowTextW(edit).size() < 2 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(GetWindowTextW(edit), u"\u0436\u2192");
  EXPECT_EQ(GetWindowText(edit), "??");
  XCloseDisplay(x);
  DestroyWindow(top);
  SetDisplay(CreateHeadlessDisplay());
}

}  // namespace
}  // namespace wintest
