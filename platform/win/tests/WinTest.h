// A fixture for window-system tests: a headless display, a manual clock, a recording window
// class, and every top-level window destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Messages.h"
#include "win/SystemControls.h"
#include "win/Window.h"

namespace wintest {

using namespace win;

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Every message a "Recorder" window gets, in order (cleared by the fixture).
inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

// Fills its background with the colour kept in GWLP_USERDATA on WM_PAINT, records the rest.
inline LRESULT RecorderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Log().push_back({h, m, w, l});
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, ps);
    RECT r;
    GetClientRect(h, r);
    dc->FillRect(r, gdi::Brush{gdi::bsSolid, COLORREF(GetWindowLongPtr(h, GWLP_USERDATA))});
    EndPaint(h, ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

inline std::vector<UINT> MessagesTo(HWND h, UINT lo = 0, UINT hi = 0xFFFFFFFF) {
  std::vector<UINT> out;
  for (auto& r : Log())
    if (r.hwnd == h && r.msg >= lo && r.msg <= hi) out.push_back(r.msg);
  return out;
}
inline int CountOf(HWND h, UINT msg) {
  int n = 0;
  for (auto& r : Log())
    if (r.hwnd == h && r.msg == msg) ++n;
  return n;
}

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousClock_ = SetClock(&clock_);
    SetDisplay(CreateHeadlessDisplay());
    static bool registered = [] {
      WNDCLASS wc;
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = RecorderProc;
      wc.lpszClassName = "Recorder";
      return RegisterClass(wc);
    }();
    (void)registered;
    Log().clear();
  }
  void TearDown() override {
    for (HWND h : GetChildWindows(nullptr)) DestroyWindow(h);
    PumpMessages();
    MSG m;
    while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetClock(previousClock_);
    Log().clear();
  }

  // A visible top-level window with a caption; client area `cx` × `cy` at screen (100, 100).
  HWND TopLevel(int cx, int cy, COLORREF fill = gdi::RGB(0, 0, 255), DWORD style = WS_CAPTION | WS_SYSMENU) {
    RECT r{100, 100, 100 + cx, 100 + cy};
    AdjustWindowRectEx(r, style, false, 0);
    HWND h =
        CreateWindowEx(0, "Recorder", "Top", style, r.left, r.top, r.Width(), r.Height(), nullptr, 0, nullptr, nullptr);
    SetWindowLongPtr(h, GWLP_USERDATA, std::intptr_t(fill));
    ShowWindow(h, SW_SHOW);
    return h;
  }
  HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id) {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent, HMENU(id), nullptr,
                          nullptr);
  }
  // The colour of a client pixel of a top-level window.
  COLORREF ClientPixel(HWND top, int x, int y) {
    RECT c = GetClientAreaInSurface(top);
    return GetWindowSurface(top)->ColorAt(c.left + x, c.top + y);
  }
  void Click(HWND top, int x, int y) {
    InjectMouse(top, MouseAction::Down, POINT{x, y});
    InjectMouse(top, MouseAction::Up, POINT{x, y});
    PumpMessages();
  }
  void Key(unsigned vk, unsigned char ch = 0) {
    InjectKey(vk, true, ch);
    InjectKey(vk, false);
    PumpMessages();
  }

  ManualClock clock_;
  Clock* previousClock_ = nullptr;
};

}  // namespace wintest
