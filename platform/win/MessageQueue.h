// Message queues and loops: one queue per UI thread, SendMessage / PostMessage, GetMessage /
// PeekMessage / DispatchMessage, timers and the one clock everything measures time by, the
// key state, and the loops a class library runs (the application's and a modal window's).
//
// What GetMessage hands out, in order: messages sent from other threads are handled first,
// then posted messages (input included, in arrival order), then WM_PAINT for windows with a
// pending update area (parents before children), then WM_TIMER for timers that are due. When
// there is nothing, the thread waits for input through the display back end (which is when an
// input script runs its next command), for a post from another thread, or for the next timer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "win/Messages.h"

namespace win {

// ---- sending and posting -----------------------------------------------------------------
// Calls the window's procedure and returns its answer; 0 for a stale handle. From another
// thread it waits for the owner's loop to handle the message.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message for the window's thread and returns at once; any thread may post. A null
// window posts to the calling thread's queue. False for a stale handle.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT: GetMessage then answers false with wParam = exitCode.
void PostQuitMessage(int exitCode);

// ---- retrieving -----------------------------------------------------------------------------
// Waits for the next message for this thread (filter: a window and its children, or nullptr
// for all; a message range, 0/0 for all). False for WM_QUIT. False also once the input script
// has ended and nothing is left to do, so that a program driven by a script exits.
bool GetMessage(MSG& msg, HWND hwnd = nullptr, UINT filterMin = 0, UINT filterMax = 0);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
// The next message without waiting; false when there is none.
bool PeekMessage(MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Posts WM_CHAR (WM_SYSCHAR with Alt) for a WM_KEYDOWN (WM_SYSKEYDOWN) that produces a
// character; true when it did.
bool TranslateMessage(const MSG& msg);
// Hands the message to its window's procedure (WM_TIMER with a callback calls the callback).
LRESULT DispatchMessage(const MSG& msg);
// Waits until the queue holds something (or the input script ran a command).
void WaitMessage();
// Handles everything that is pending now — posted messages, paint, due timers — without
// waiting; returns how many messages were dispatched. Tests call it after synthetic input.
int PumpMessages();

// ---- timers ------------------------------------------------------------------------------------
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);
// Starts or restarts a timer: every `elapse` ms (at least 10) a WM_TIMER for the window with
// wParam = id (or a call of `proc`). Without a window the id is chosen and returned. 0 on
// failure.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc = nullptr);
bool KillTimer(HWND hwnd, std::uintptr_t id);

// ---- the clock -------------------------------------------------------------------------------------
// Where time comes from for timers, message times, double clicks and the input script's `wait`.
// The real clock follows the steady clock; a manual clock stands still until told, and when a
// loop has nothing to do but wait for a timer it jumps straight to the timer's time (so tests
// and scripted runs need not sleep).
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start.
  virtual std::uint64_t NowMs() = 0;
  // Called by a loop that would wait until `deadline`; returns true when the clock moved there
  // itself (a manual clock), false when the caller must really wait.
  virtual bool SkipTo(std::uint64_t deadline) = 0;
};
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 1000) : now_(start) {}
  std::uint64_t NowMs() override { return now_; }
  bool SkipTo(std::uint64_t deadline) override {
    if (deadline > now_) now_ = deadline;
    return true;
  }
  void Advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_;
};
// Installs a clock for the process (nullptr: the real clock again); the caller keeps it alive.
// Returns the previous one (nullptr when it was the real clock).
Clock* SetClock(Clock* clock);
Clock& CurrentClock();
DWORD GetTickCount();
// The time and mouse position of the message GetMessage last returned.
DWORD GetMessageTime();
POINT GetMessagePos();
POINT GetCursorPos();

// ---- key state -----------------------------------------------------------------------------------
// The state of a key as of the last message retrieved: negative when down, bit 0 toggled.
short GetKeyState(int vk);
// The state now (input seen by the window system, retrieved or not): negative when down.
short GetAsyncKeyState(int vk);

// ---- loops ---------------------------------------------------------------------------------------------
// The application's loop: GetMessage, the dialog keys (IsDialogMessage) for the active
// top-level window, TranslateMessage, DispatchMessage, until WM_QUIT or the end of the input
// script. Returns WM_QUIT's exit code (0 at the end of the script). `beforeDispatch` may take a
// message (answer true) before the loop handles it, as a class library's application does.
int RunMessageLoop(const std::function<bool(MSG&)>& beforeDispatch = {});

// A look at every message a loop (the application's, a modal one, PumpMessages) is about to
// handle, after the loop's own `beforeDispatch` and before the dialog keys: a class library's
// shortcuts and its application's OnMessage. Answering true takes the message. One per
// process; nullptr removes it.
using MessageFilter = std::function<bool(MSG&)>;
void SetMessageFilter(MessageFilter filter);
// Runs when a loop of the display's thread has nothing left to handle, before it waits;
// answering false asks to be called again without waiting for input (there is more idle
// work). One per process; nullptr removes it.
using IdleHandler = std::function<bool()>;
void SetIdleHandler(IdleHandler handler);

// How a modal loop ended.
enum class ModalEnd {
  Done,            // `done` answered true
  Destroyed,       // the modal window was destroyed
  Quit,            // WM_QUIT came (it is posted again for the outer loop)
  InputExhausted,  // the input script ended: WM_CLOSE was sent to the window, as its frame would
};
// A nested loop for a modal window: handles messages (dialog keys for `modal`) until `done`
// answers true, the window is destroyed, WM_QUIT comes or the input script has ended. When the
// script ends the window receives WM_SYSCOMMAND SC_CLOSE as if its close box was clicked and
// one line goes to standard error; the loop ends then whatever the window did with it.
ModalEnd RunModalLoop(HWND modal, const std::function<bool()>& done,
                      const std::function<bool(MSG&)>& beforeDispatch = {});

// SIGINT and SIGTERM while a loop above runs ask the program to end: between two messages the
// loop's thread calls the termination handler, which the class library sets to close its main
// form as the user would; without one, the request posts WM_QUIT (exit code 0). Outside the
// loops the signals keep the program's own dispositions.
using TerminationHandler = std::function<void()>;
void SetTerminationHandler(TerminationHandler handler);

// Disables every enabled top-level window of this thread except `except` and returns them, so
// that EnableTaskWindows can give them back their state after a modal window closes.
std::vector<HWND> DisableTaskWindows(HWND except);
void EnableTaskWindows(const std::vector<HWND>& windows);
// The modal window the input goes to while one runs (innermost RunModalLoop), or nullptr.
HWND GetModalWindow();

}  // namespace win
