// Windows and messages: creation and destruction, sending, posting and the queue's order,
// timers on the manual clock, the paint pipeline, the frame, mouse, capture, keyboard and focus.
#include <atomic>
#include <thread>

#include "WinTest.h"
#include "rtl/LastError.h"

namespace wintest {
namespace {

using WindowTest = WinTest;

// Answers one message itself and leaves the rest to DefWindowProc, so a reply of 42 proves that
// this procedure ran.
LRESULT AnswerFortyTwo(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return 42;
  return DefWindowProc(h, m, w, l);
}

// The procedure that Subclass replaced, as returned by SetWindowLongPtr. Subclass hands it each
// message it does not answer itself, so it has to be set before such a message arrives.
WNDPROC gSavedProc = nullptr;
LRESULT Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return 7;
  return CallWindowProc(gSavedProc, h, m, w, l);
}

TEST_F(WindowTest, SendMessageReachesTheProcedureAndSubclassesChainToIt) {
  WNDCLASS wc;
  wc.lpfnWndProc = AnswerFortyTwo;
  wc.lpszClassName = "FortyTwo";
  RegisterClass(wc);
  EXPECT_FALSE(RegisterClass(wc));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // The class was registered as "FortyTwo"; finding it under this spelling shows that class names
  // are compared without regard to case.
  HWND h = CreateWindowEx(0, "fortytwo", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 42);
  gSavedProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(Subclass)));
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 7);
  // This one passes through Subclass to gSavedProc, which still answers 42.
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 42);
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(h));
  // Cleared so that the error read below can only come from the SendMessage to the destroyed
  // window.
  SetLastError(0);
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreationSendsCreateSizeMoveAndDestructionGoesParentFirst) {
  HWND top = TopLevel(200, 100);
  HWND child = Child(top, "Recorder", "c", 0, 5, 6, 50, 40, 3);
  std::vector<UINT> created = MessagesTo(child, WM_CREATE, WM_NCCREATE);
  EXPECT_EQ(MessagesTo(child)[0], UINT(WM_NCCREATE));
  EXPECT_EQ(CountOf(child, WM_CREATE), 1);
  EXPECT_EQ(CountOf(child, WM_SIZE), 1);
  EXPECT_EQ(GetDlgCtrlID(child), 3);
  EXPECT_EQ(GetDlgItem(top, 3), child);
  RECT r;
  GetClientRect(top, r);
  // TopLevel takes the size of the client area, not of the whole window with its frame.
  EXPECT_EQ(r, (RECT{0, 0, 200, 100}));
  GetWindowRect(child, r);
  POINT p{0, 0};
  ClientToScreen(top, p);
  // Window rectangles are in screen coordinates: the child's place (5, 6) is added to the parent's
  // client origin, and its size of 50 by 40 puts the far corner at 5 + 50 = 55 and 6 + 40 = 46.
  EXPECT_EQ(r, (RECT{p.x + 5, p.y + 6, p.x + 55, p.y + 46}));
  Log().clear();
  DestroyWindow(top);
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& m : Log())
    if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) order.push_back({m.hwnd, m.msg});
  ASSERT_EQ(order.size(), 4u);
  // The parent hears WM_DESTROY before its child does, while the child still exists, and gets its
  // own WM_NCDESTROY last of the four, once the child is finished.
  EXPECT_EQ(order[0], std::make_pair(top, UINT(WM_DESTROY)));
  EXPECT_EQ(order[1], std::make_pair(child, UINT(WM_DESTROY)));
  EXPECT_EQ(order[3], std::make_pair(top, UINT(WM_NCDESTROY)));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, PostedMessagesComeInOrderBeforePaintAndQuitEndsTheLoop) {
  HWND top = TopLevel(50, 50);
  // Handles what creation left pending, the first paint included, so that the queue holds just
  // what the test puts there.
  PumpMessages();
  Log().clear();
  // The paint is asked for first and still arrives last: it is not queued in order but produced
  // once posted messages and the quit are out of the way.
  InvalidateRect(top, nullptr, true);
  PostMessage(top, WM_USER, 1, 0);
  PostMessage(top, WM_USER, 2, 0);
  PostQuitMessage(5);
  MSG m;
  ASSERT_TRUE(GetMessage(m));
  EXPECT_EQ(m.message, UINT(WM_USER));
  EXPECT_EQ(m.wParam, 1u);
  // PM_NOREMOVE leaves the message in the queue, so the next GetMessage returns the same one.
  ASSERT_TRUE(PeekMessage(m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(GetMessage(m));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_FALSE(GetMessage(m));  // quit after the posted messages, before paint
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 5u);
  // The quit is reported once; after it the queue can be read again.
  ASSERT_TRUE(GetMessage(m));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  EXPECT_EQ(m.hwnd, top);
}

TEST_F(WindowTest, AnotherThreadsPostWakesAWaitingLoop) {
  HWND top = TopLevel(50, 50);
  PumpMessages();
  SetClock(nullptr);  // the real clock: the loop really waits
  std::thread poster([top] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(top, WM_USER + 5, 9, 0);
  });
  MSG m;
  ASSERT_TRUE(GetMessage(m));
  poster.join();
  EXPECT_EQ(m.message, UINT(WM_USER + 5));
  EXPECT_EQ(m.wParam, 9u);
  // SendMessage from another thread waits for this thread's loop.
  std::atomic<LRESULT> answer{0};
  std::thread sender([&] { answer = SendMessage(top, WM_GETTEXTLENGTH, 0, 0); });
  // A sent message is handled inside PeekMessage and not returned by it, so this thread keeps
  // polling until the sender has stored its answer. Without the polling, the sender would stay
  // blocked and the join below would never return.
  while (IsWindow(top) && PeekMessage(m, nullptr, 0, 0, PM_REMOVE) == false && answer == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (answer) break;
  }
  sender.join();
  // The answer is the length of the window text that TopLevel gives its windows.
  EXPECT_EQ(answer, 3);
}

TEST_F(WindowTest, TimersFireOnTheClockAndALoopSkipsAheadOnAManualOne) {
  HWND top = TopLevel(50, 50);
  PumpMessages();
  Log().clear();
  EXPECT_EQ(SetTimer(top, 7, 100), 7u);
  PumpMessages();
  EXPECT_EQ(CountOf(top, WM_TIMER), 0);
  clock_.Advance(100);
  PumpMessages();
  EXPECT_EQ(CountOf(top, WM_TIMER), 1);
  clock_.Advance(350);  // late timers fire once, not three times
  PumpMessages();
  // At an interval of 100 ms, three periods have passed in these 350, yet the count rises only
  // from 1 to 2.
  EXPECT_EQ(CountOf(top, WM_TIMER), 2);
  std::uint64_t before = clock_.NowMs();
  MSG m;
  ASSERT_TRUE(GetMessage(m));  // nothing to do but wait: the clock jumps to the timer
  EXPECT_EQ(m.message, UINT(WM_TIMER));
  EXPECT_EQ(m.wParam, 7u);
  // After a late firing the next period runs from the moment the timer was handled. Counted from
  // the first SetTimer, it fired at 100 and 450, so it is due at 550, which is before + 100;
  // keeping to the original grid would give 500.
  EXPECT_EQ(clock_.NowMs(), before + 100);
  EXPECT_TRUE(KillTimer(top, 7));
  EXPECT_FALSE(KillTimer(top, 7));
  // Static because the callback is a plain function pointer, and a lambda that captures cannot be
  // converted to one.
  static int calls = 0;
  // With no window the id passed in is not used; the one returned is what KillTimer needs.
  std::uintptr_t id = SetTimer(nullptr, 0, 20, [](HWND, UINT, std::uintptr_t, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  clock_.Advance(20);
  PumpMessages();
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

TEST_F(WindowTest, InvalidationPaintsParentThenChildrenOnlyInsideTheUpdateArea) {
  HWND top = TopLevel(100, 60, gdi::RGB(0, 0, 255));
  HWND child = Child(top, "Recorder", "", 0, 10, 10, 20, 20, 1);
  // The test window paints itself in the colour kept in its user data. Storing a new colour
  // repaints nothing, which is why an InvalidateRect follows.
  SetWindowLongPtr(child, GWLP_USERDATA, std::intptr_t(gdi::RGB(255, 0, 0)));
  InvalidateRect(child, nullptr, true);
  PumpMessages();
  EXPECT_EQ(ClientPixel(top, 5, 5), gdi::RGB(0, 0, 255));
  EXPECT_EQ(ClientPixel(top, 15, 15), gdi::RGB(255, 0, 0));
  EXPECT_EQ(ClientPixel(top, 30, 30), gdi::RGB(0, 0, 255));  // right/bottom edge excluded

  // A repaint of part of the parent: the child under it repaints after it; nothing outside.
  SetWindowLongPtr(top, GWLP_USERDATA, std::intptr_t(gdi::RGB(0, 255, 0)));
  SetWindowLongPtr(child, GWLP_USERDATA, std::intptr_t(gdi::RGB(255, 255, 0)));
  Log().clear();
  // The area covers pixels 0 to 14. The child starts at 10, so only its first five rows and
  // columns fall inside: (12, 12) turns yellow while (20, 20) keeps the old red.
  RECT part{0, 0, 15, 15};
  InvalidateRect(top, &part, true);
  PumpMessages();
  EXPECT_EQ(ClientPixel(top, 2, 2), gdi::RGB(0, 255, 0));
  EXPECT_EQ(ClientPixel(top, 40, 40), gdi::RGB(0, 0, 255));  // outside: untouched
  EXPECT_EQ(ClientPixel(top, 12, 12), gdi::RGB(255, 255, 0));
  EXPECT_EQ(ClientPixel(top, 20, 20), gdi::RGB(255, 0, 0));  // child outside the area
  std::vector<HWND> painted;
  for (auto& m : Log())
    if (m.msg == WM_PAINT) painted.push_back(m.hwnd);
  // The parent paints first, since its background would otherwise cover what the child has drawn.
  EXPECT_EQ(painted, (std::vector<HWND>{top, child}));
  EXPECT_EQ(CountOf(top, WM_ERASEBKGND), 1);

  // Hidden, moved and resized children repaint what they uncover and send WM_SIZE.
  Log().clear();
  // Both place and size change, from 20 by 20 at (10, 10) to 30 by 20 at (50, 10), so one WM_MOVE
  // and one WM_SIZE are due. Point (15, 15) is uncovered and shows the parent's new green.
  MoveWindow(child, 50, 10, 30, 20, true);
  PumpMessages();
  EXPECT_EQ(ClientPixel(top, 15, 15), gdi::RGB(0, 255, 0));
  EXPECT_EQ(ClientPixel(top, 60, 15), gdi::RGB(255, 255, 0));
  EXPECT_EQ(CountOf(child, WM_SIZE), 1);
  EXPECT_EQ(CountOf(child, WM_MOVE), 1);
  ShowWindow(child, SW_HIDE);
  PumpMessages();
  EXPECT_EQ(ClientPixel(top, 60, 15), gdi::RGB(0, 255, 0));
}

TEST_F(WindowTest, TheFrameHasACaptionPerActivationAndItsCloseBoxCloses) {
  HWND a = TopLevel(120, 50);
  PumpMessages();
  RECT wr;
  GetWindowRect(a, wr);
  // The frame takes 3 pixels on each side and the caption 19 more in height: 120 + 6 = 126 wide
  // and 50 + 6 + 19 = 75 high.
  EXPECT_EQ(wr.Width(), 120 + 6);
  EXPECT_EQ(wr.Height(), 50 + 6 + 19);
  const gdi::Surface* s = GetWindowSurface(a);
  // Surface coordinates start at the outer corner of the frame, so the caption fills rows 3 to 21
  // and (20, 8) lies in it; (0, 40) is on the left border.
  EXPECT_EQ(s->ColorAt(20, 8), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(s->ColorAt(0, 40), GetSysColor(COLOR_3DLIGHT));
  HWND b = TopLevel(40, 40);
  PumpMessages();
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetWindowSurface(a)->ColorAt(20, 8), GetSysColor(COLOR_INACTIVECAPTION));
  // The close box sits at the right of the caption.
  Log().clear();
  // For a window 126 wide this is (113, 12), counted from the corner of the frame and not of the
  // client area.
  POINT close{wr.Width() - 3 - 2 - 8, 3 + 9};
  InjectMouseInWindow(a, MouseAction::Down, close);
  InjectMouseInWindow(a, MouseAction::Up, close);
  PumpMessages();
  EXPECT_EQ(CountOf(a, WM_CLOSE), 1);
  // The default handling of WM_CLOSE destroys the window.
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetActiveWindow(), b);
  // Dragging the caption moves the window.
  RECT before;
  GetWindowRect(b, before);
  InjectMouseInWindow(b, MouseAction::Down, POINT{10, 8});
  InjectMouseInWindow(b, MouseAction::Move, POINT{40, 28});
  PumpMessages();
  InjectMouseInWindow(b, MouseAction::Up, POINT{10, 8});  // the window has followed the mouse
  PumpMessages();
  RECT after;
  GetWindowRect(b, after);
  // The mouse went from (10, 8) to (40, 28), so the window moves by 30 and 20.
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  // The drag holds the mouse capture, and releasing the button has to give it back.
  EXPECT_EQ(GetCapture(), nullptr);
  // A window without a frame has its client area where the window is.
  HWND bare = CreateWindowEx(0, "Recorder", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(GetClientAreaInSurface(bare), (RECT{0, 0, 30, 30}));
}

// A UTF-16 window text keeps its Windows-1252 image as the window text and is what the title
// bar draws, until the window text is set anew.
TEST_F(WindowTest, AWideWindowTextShowsUntilTheTextChanges) {
  // Pumps first so that a pending repaint of the caption is done, then copies the caption's rows 3
  // to 21 up to column 99. Comparing two such copies tells whether the drawn title changed,
  // without knowing any glyph.
  auto title = [&](HWND h) {
    PumpMessages();
    const gdi::Surface* s = GetWindowSurface(h);
    std::vector<gdi::COLORREF> pixels;
    for (int y = 3; y < 3 + 19; ++y)
      for (int x = 3; x < 100; ++x) pixels.push_back(s->ColorAt(x, y));
    return pixels;
  };
  HWND h = TopLevel(120, 50);
  // This is what Windows-1252 leaves of the wide text set below: three Cyrillic letters, a space
  // and an arrow, with a question mark for each character it lacks.
  ASSERT_TRUE(SetWindowText(h, "??? ?"));
  std::vector<gdi::COLORREF> image = title(h);
  ASSERT_TRUE(SetWindowTextW(h, u"\u0418\u043C\u044F \u2192"));
  EXPECT_EQ(GetWindowText(h), "??? ?");
  EXPECT_EQ(GetWindowTextW(h), u"\u0418\u043C\u044F \u2192");
  EXPECT_TRUE(title(h) != image);
  // A narrow text replaces the wide one, and the wide getter then returns the narrow text
  // converted.
  ASSERT_TRUE(SetWindowText(h, "Otro"));
  EXPECT_EQ(GetWindowTextW(h), u"Otro");
  ASSERT_TRUE(SetWindowText(h, "??? ?"));  // the image again, but set as such
  EXPECT_EQ(GetWindowTextW(h), u"??? ?");
  EXPECT_TRUE(title(h) == image);
}

TEST_F(WindowTest, MouseGoesToTheDeepestEnabledChildAndCaptureKeepsIt) {
  HWND top = TopLevel(100, 100);
  HWND child = Child(top, "Recorder", "", 0, 10, 10, 30, 30, 1);
  HWND off = Child(top, "Recorder", "", WS_DISABLED, 50, 50, 20, 20, 2);
  PumpMessages();
  Log().clear();
  Click(top, 15, 20);
  ASSERT_EQ(CountOf(child, WM_LBUTTONDOWN), 1);
  for (auto& m : Log())
    if (m.hwnd == child && m.msg == WM_LBUTTONDOWN) {
      // Mouse positions arrive in the receiver's client coordinates: (15, 20) in the parent, less
      // the child's origin (10, 10), gives (5, 10).
      EXPECT_EQ(GET_X_LPARAM(m.lParam), 5);
      EXPECT_EQ(GET_Y_LPARAM(m.lParam), 10);
      EXPECT_EQ(m.wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
    }
  // A disabled child's input goes to its parent.
  Click(top, 55, 55);
  EXPECT_EQ(CountOf(off, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(CountOf(top, WM_LBUTTONDOWN), 1);
  // With the capture, moves outside still come to the child, in its coordinates.
  SetCapture(child);
  Log().clear();
  InjectMouse(top, MouseAction::Move, POINT{90, 90});
  PumpMessages();
  ASSERT_EQ(CountOf(child, WM_MOUSEMOVE), 1);
  // Likewise 90 - 10 = 80, which is beyond the child's width of 30.
  EXPECT_EQ(GET_X_LPARAM(Log().back().lParam), 80);
  ReleaseCapture();
  EXPECT_EQ(CountOf(child, WM_CAPTURECHANGED), 1);
  // Two clicks in the double-click time on a CS_DBLCLKS class make a double click; later ones
  // do not.
  Log().clear();
  Click(top, 15, 15);
  clock_.Advance(100);
  Click(top, 16, 15);
  // The second press comes as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, so the count of plain
  // presses stays at 1 until the click 600 ms later makes it 2.
  EXPECT_EQ(CountOf(child, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(CountOf(child, WM_LBUTTONDBLCLK), 1);
  clock_.Advance(600);
  Click(top, 16, 15);
  EXPECT_EQ(CountOf(child, WM_LBUTTONDOWN), 2);
  // Outside every window, or on a disabled top-level window: nothing.
  Log().clear();
  Click(top, 500, 500);
  // The child itself stays enabled, but a disabled top-level window keeps input from its children
  // too.
  EnableWindow(top, false);
  Click(top, 15, 15);
  EXPECT_EQ(CountOf(child, WM_LBUTTONDOWN) + CountOf(top, WM_LBUTTONDOWN), 0);
}

TEST_F(WindowTest, FocusMovesWithKillAndSetAndKeysGoToIt) {
  HWND top = TopLevel(100, 100);
  HWND a = Child(top, "Recorder", "", 0, 0, 0, 10, 10, 1);
  HWND b = Child(top, "Recorder", "", 0, 20, 0, 10, 10, 2);
  // Created without WS_VISIBLE, so it can serve as a target that must refuse the focus. For a
  // child window the menu argument carries the control id.
  HWND hidden = CreateWindowEx(0, "Recorder", "", WS_CHILD, 0, 0, 5, 5, top, HMENU(3), nullptr, nullptr);
  SetFocus(a);
  Log().clear();
  // SetFocus returns the window that had the focus. The loser is told first, and each message
  // names the other window in wParam.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0].hwnd, a);
  EXPECT_EQ(Log()[0].msg, UINT(WM_KILLFOCUS));
  EXPECT_EQ(HWND(Log()[0].wParam), b);
  EXPECT_EQ(Log()[1].msg, UINT(WM_SETFOCUS));
  EXPECT_EQ(HWND(Log()[1].wParam), a);
  // A refused SetFocus returns null and leaves the focus where it was.
  EXPECT_EQ(SetFocus(hidden), nullptr);
  EXPECT_EQ(GetFocus(), b);
  Log().clear();
  Key('X', 'x');
  EXPECT_EQ(CountOf(b, WM_KEYDOWN), 1);
  EXPECT_EQ(CountOf(b, WM_KEYUP), 1);
  ASSERT_EQ(CountOf(b, WM_CHAR), 1);
  for (auto& m : Log()) {
    if (m.msg == WM_CHAR) {
      EXPECT_EQ(m.wParam, WPARAM('x'));
    }
  }
  // Alt turns keys into system keys.
  Log().clear();
  InjectKey(VK_MENU, true);
  InjectKey('V', true, 'v');
  InjectKey('V', false);
  InjectKey(VK_MENU, false);
  PumpMessages();
  // Two, because the Alt key itself counts as a system key as well as the V pressed while it is
  // down.
  EXPECT_EQ(CountOf(b, WM_SYSKEYDOWN), 2);
  EXPECT_EQ(CountOf(b, WM_SYSCHAR), 1);
  // Disabling the focused window takes the focus away.
  EnableWindow(b, false);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, ModalLoopEndsWhenDoneAndDisablesTheOtherWindows) {
  HWND main = TopLevel(100, 100);
  HWND dialog = TopLevel(50, 50);
  // Returns just the windows it disabled, so that EnableTaskWindows can later restore those and
  // leave alone any that were disabled before.
  std::vector<HWND> disabled = DisableTaskWindows(dialog);
  EXPECT_EQ(disabled, std::vector<HWND>{main});
  EXPECT_FALSE(IsWindowEnabled(main));
  int ticks = 0;
  // On the manual clock the waiting loop jumps from one timer to the next, so the three ticks need
  // no real waiting.
  SetTimer(dialog, 1, 10);
  // The condition is what ends this loop: it turns true once the dialog has logged its third
  // WM_TIMER.
  ModalEnd end = RunModalLoop(dialog, [&] {
    MSG m;
    (void)m;
    ticks = CountOf(dialog, WM_TIMER);
    return ticks >= 3;
  });
  EXPECT_EQ(end, ModalEnd::Done);
  EXPECT_EQ(GetModalWindow(), nullptr);
  EnableTaskWindows(disabled);
  EXPECT_TRUE(IsWindowEnabled(main));
  PostMessage(dialog, WM_CLOSE, 0, 0);
  // With an empty condition it is the destruction of the dialog, brought about by the posted
  // WM_CLOSE, that ends the loop, and the result tells the two endings apart.
  EXPECT_EQ(RunModalLoop(dialog, {}), ModalEnd::Destroyed);
}

}  // namespace
}  // namespace wintest
