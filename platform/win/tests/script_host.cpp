// A small program driven by KW_INPUT for the input-script tests: a window with a button, an
// edit field and a password field; prints every button click, then opens a modal window when
// its button is clicked. Ends when its loop ends.
#include <cstdio>

#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"

using namespace win;

namespace {
HWND gMain = nullptr;

LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
    std::printf("clicked %u\n", LOWORD(w));
    std::fflush(stdout);
    if (LOWORD(w) == 2) {
      HWND modal = CreateWindowEx(0, "Main", "Modal", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 150, 150, 120, 80, h, 0,
                                  nullptr, nullptr);
      auto others = DisableTaskWindows(modal);
      ModalEnd end = RunModalLoop(modal, {});
      EnableTaskWindows(others);
      std::printf("modal ended %d\n", int(end));
    }
    return 0;
  }
  if (m == WM_DESTROY && h == gMain) PostQuitMessage(0);
  return DefWindowProc(h, m, w, l);
}
}  // namespace

int main() {
  WNDCLASS wc;
  wc.lpfnWndProc = MainProc;
  wc.hbrBackground = 0x80000000u | COLOR_BTNFACE;
  wc.lpszClassName = "Main";
  RegisterClass(wc);
  gMain =
      CreateWindowEx(0, "Main", "Prueba", WS_CAPTION | WS_SYSMENU, 100, 100, 220, 120, nullptr, 0, nullptr, nullptr);
  CreateWindowEx(0, WC_BUTTON, "&Vale", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 75, 25, gMain,
                 HMENU(1), nullptr, nullptr);
  CreateWindowEx(0, WC_BUTTON, "&Modal", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 10, 75, 25, gMain, HMENU(2), nullptr,
                 nullptr);
  HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 45, 90, 21, gMain,
                             HMENU(3), nullptr, nullptr);
  CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, "secreto", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, 110, 45, 90,
                 21, gMain, HMENU(4), nullptr, nullptr);
  ShowWindow(gMain, SW_SHOW);
  SetFocus(edit);
  int code = RunMessageLoop();
  std::printf("loop ended %d\n", code);
  return 0;
}
