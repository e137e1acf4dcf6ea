// Queues, sending and posting, retrieval (sent → posted → paint → timers), timers, the clock,
// the key state and the application's and modal windows' loops.
#include "win/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>

#include "rtl/LastError.h"
#include "win/DialogKeys.h"
#include "win/Display.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

// Created on a thread's first use by ThisQueuePtr. Ownership is shared with windows and with
// callers that copy the pointer while they post or send.
thread_local std::shared_ptr<Queue> tQueue;

// Uses the steady clock, so setting the system time neither fires timers early nor holds them
// back.
class RealClock : public Clock {
 public:
  std::uint64_t NowMs() override {
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  // False tells IdleWait that time cannot be jumped and that it has to sleep for real.
  bool SkipTo(std::uint64_t) override { return false; }
};

RealClock gRealClock;
// Null means gRealClock, which CurrentClock then returns.
std::atomic<Clock*> gClock{nullptr};

// One entry per running RunModalLoop, the innermost at the back.
std::vector<HWND> gModalStack;
MessageFilter gMessageFilter;
IdleHandler gIdleHandler;
DWORD gMessageTime = 0;
POINT gMessagePos;

// The pair 0, 0 means no filter; otherwise both ends are included.
bool InRange(UINT msg, UINT lo, UINT hi) {
  return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

bool MatchesWindow(HWND filter, HWND hwnd) {
  return !filter || hwnd == filter || IsChild(filter, hwnd);
}

// Runs what other threads sent to this one. Each entry is popped under the lock but handled
// without it, since the window procedure may itself post or send. The result is set even when the
// window is gone (0), because the sender is blocked until it arrives.
void HandleSentMessages(Queue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> g(q.lock);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    Window* w = FindQuiet(s->hwnd);
    WNDPROC proc = w ? w->proc : nullptr;
    s->result.set_value(proc ? proc(s->hwnd, s->msg, s->wParam, s->lParam) : 0);
  }
}

// The largest 64-bit value means that no timer is set; IdleWait tests for exactly that.
std::uint64_t NextTimerDue(Queue& q) {
  std::lock_guard<std::mutex> g(q.lock);
  std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  return due;
}

// The next message for this thread, without waiting.
bool PeekInternal(MSG& msg, HWND filter, UINT lo, UINT hi, bool remove) {
  Queue& q = ThisQueue();
  // Sent messages go first and ignore the filters, as their senders are waiting.
  HandleSentMessages(q);
  for (;;) {
    std::unique_lock<std::mutex> g(q.lock);
    bool found = false, retry = false;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      // A marker holds the place of one entry in q.raw, so raw input keeps its order among posted
      // messages. Its final message and window are unknown until it is resolved, so the range is
      // not applied to it, and with a window filter it stays queued.
      bool raw = it->message == kRawInputMarker && !it->hwnd;
      if (!raw && !InRange(it->message, lo, hi)) continue;
      if (!raw && filter && it->hwnd && !MatchesWindow(filter, it->hwnd)) continue;
      if (raw && filter) continue;
      if (raw) {
        // Resolved outside the lock: hit testing and activation send messages.
        q.posted.erase(it);
        RawInput in = q.raw.front();
        q.raw.pop_front();
        g.unlock();
        MSG resolved;
        if (ResolveRawInput(in, resolved)) {
          // The resolved message returns to the front, where its marker was, and must then pass
          // the filters like any other.
          g.lock();
          q.posted.push_front(resolved);
        }
        // The lock was released, so the iterator may no longer be valid; the scan starts afresh.
        retry = true;
        break;
      }
      msg = *it;
      if (remove) q.posted.erase(it);
      found = true;
      break;
    }
    if (retry) continue;  // input was resolved: look again
    if (found) {
      // The key state changes when a message is taken out, not when the key moves, so GetKeyState
      // agrees with the message being handled. A mere peek leaves it alone.
      if (remove) NoteKeyMessage(msg);
      gMessageTime = msg.time;
      gMessagePos = msg.pt;
      return true;
    }
    // Reached only when no posted message matched, so quitting waits for those. A window filter
    // holds it back; the message range does not.
    if (q.quit && !filter) {
      msg = MSG{};
      msg.message = WM_QUIT;
      msg.wParam = WPARAM(q.quitCode);
      if (remove) q.quit = false;
      return true;
    }
    break;
  }
  if (InRange(WM_PAINT, lo, hi)) {
    // WM_PAINT is never queued: it is made from a window's update rectangle and comes again until
    // that is empty. A window may need only its frame painted, in which case the search goes on;
    // the bound stops it if frames keep becoming dirty.
    for (int guard = 0; guard < 10000; ++guard) {
      HWND h = FindWindowToPaint(filter);
      if (!h) break;
      PaintFrameIfDirty(h);
      Window* w = FindQuiet(h);
      if (w && !gdi::IsRectEmpty(w->update)) {
        msg = MSG{};
        msg.hwnd = h;
        msg.message = WM_PAINT;
        msg.time = GetTickCount();
        return true;
      }
    }
  }
  if (InRange(WM_TIMER, lo, hi)) {
    std::uint64_t now = CurrentClock().NowMs();
    std::lock_guard<std::mutex> g(q.lock);
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
      if (t.due > now || (filter && !MatchesWindow(filter, t.hwnd))) continue;
      // The timer longest overdue wins, so one with a short period cannot starve the others.
      if (!best || t.due < best->due) best = &t;
    }
    if (best) {
      msg = MSG{};
      msg.hwnd = best->hwnd;
      msg.message = WM_TIMER;
      msg.wParam = best->id;
      msg.lParam = reinterpret_cast<LPARAM>(best->proc);
      msg.time = DWORD(now);
      // Counted from now rather than from the old due time, so missed ticks merge. With a period
      // of 100 due at 1000 and seen at 1350, one WM_TIMER results and the next is due at 1450.
      if (remove) best->due = now + best->elapse;
      return true;
    }
  }
  return false;
}

// Only the display thread receives input, so other threads never count as ended.
bool InputEnded() {
  return IsDisplayThread() && CurrentDisplay().InputExhausted();
}

// Waits for input, a post from another thread or the next timer.
void IdleWait() {
  Queue& q = ThisQueue();
  // Pending drawing must reach the screen before the thread sleeps.
  FlushPresents();
  bool moreIdleWork = false;
  if (gIdleHandler && IsDisplayThread()) {
    // Called through a copy, so the handler may replace itself while it runs. Its answer true
    // means that it has no more work; false makes the wait below return at once.
    IdleHandler handler = gIdleHandler;
    moreIdleWork = !handler();
  }
  std::uint64_t due = NextTimerDue(q);
  Clock& clock = CurrentClock();
  std::uint64_t now = clock.NowMs();
  // -1 waits without limit. With a timer due at 1500 and now at 1200 the timeout is 300; the cap
  // keeps it within an int, and waking early merely makes the caller look again.
  int timeout = -1;
  if (due != std::numeric_limits<std::uint64_t>::max())
    timeout = due <= now ? 0 : int(std::min<std::uint64_t>(due - now, 1u << 30));
  if (moreIdleWork) timeout = 0;
  if (IsDisplayThread()) {
    CurrentDisplay().WaitForInput(timeout);
    return;
  }
  // A clock that can skip moves straight to the due time, so no real time passes.
  if (timeout >= 0 && clock.SkipTo(now + std::uint64_t(timeout))) return;
  std::unique_lock<std::mutex> g(q.lock);
  // The woken flag remembers a wake that came before the wait began. Checking the queues too
  // covers work added before its sender got to WakeQueue.
  auto ready = [&] { return q.woken || !q.posted.empty() || !q.sent.empty(); };
  if (timeout < 0)
    q.wake.wait(g, ready);
  else
    q.wake.wait_for(g, std::chrono::milliseconds(timeout), ready);
  q.woken = false;
}

// Offers the message in turn to the loop's own hook, the global filter and the dialog keys. The
// first to take it ends the handling, so a consumed key yields no WM_CHAR.
void DispatchWithDialogKeys(MSG& m, HWND dialog, const std::function<bool(MSG&)>& before) {
  if (before && before(m)) return;
  if (gMessageFilter) {
    MessageFilter filter = gMessageFilter;
    if (filter(m)) return;
  }
  HWND root = dialog;
  // Outside a modal window, the top-level window of the message's target serves as the dialog.
  if (!root && m.hwnd) root = GetAncestor(m.hwnd, GA_ROOT);
  if (root && IsDialogMessage(root, m)) return;
  TranslateMessage(m);
  DispatchMessage(m);
}

}  // namespace

namespace detail {

Queue& ThisQueue() {
  return *ThisQueuePtr();
}

// Swaps the innermost entry without changing the depth. The running loop still watches the window
// it was started with.
void SetModalTarget(HWND hwnd) {
  if (!gModalStack.empty() && hwnd) gModalStack.back() = hwnd;
}

// The thread id recorded here is how SendMessage and PostMessage tell a direct call from a
// cross-thread one.
std::shared_ptr<Queue> ThisQueuePtr() {
  if (!tQueue) {
    tQueue = std::make_shared<Queue>();
    tQueue->thread = std::this_thread::get_id();
  }
  return tQueue;
}

void WakeQueue(Queue& q) {
  {
    // Set under the lock so that a waiter cannot test the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard<std::mutex> g(q.lock);
    q.woken = true;
  }
  q.wake.notify_all();
}

InputState& Input() {
  static InputState state;
  return state;
}

void NoteKeyMessage(const MSG& msg) {
  InputState& in = Input();
  // Bit 0x80 is "down", bit 0x01 the toggle. The toggle flips only on a real press, not on
  // auto-repeat: from 0x00, down gives 0x81, up 0x01, the next down 0x80, up 0x00.
  auto set = [&](unsigned vk, bool down) {
    vk &= 0xFF;
    if (down) {
      if (!(in.keys[vk] & 0x80)) in.keys[vk] ^= 0x01;
      in.keys[vk] |= 0x80;
    } else {
      in.keys[vk] &= ~0x80;
    }
  };
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      set(unsigned(msg.wParam), true);
      in.lastKeyDown = unsigned(msg.wParam) & 0xFF;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      set(unsigned(msg.wParam), false);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      set(VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
      set(VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
      set(VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      set(VK_RBUTTON, false);
      break;
    default:
      break;
  }
}

void DropWindowTimers(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  // When the window can no longer be found, its timers are looked for in the calling thread's
  // queue.
  Queue& q = w && w->queue ? *w->queue : ThisQueue();
  std::lock_guard<std::mutex> g(q.lock);
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

}  // namespace detail

// ---- sending and posting --------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = FindQuiet(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the window's own thread this is a plain nested call that passes by the queue.
  if (w->queue->thread == std::this_thread::get_id()) {
    WNDPROC proc = w->proc;
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
  }
  std::shared_ptr<Queue> q = w->queue;
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  auto result = s->result.get_future();
  {
    std::lock_guard<std::mutex> g(q->lock);
    q->sent.push_back(s);
  }
  // The target may be sleeping on its condition variable or inside the display's wait, so both are
  // woken.
  WakeQueue(*q);
  WakeDisplay();
  // Blocks until the other thread retrieves messages and runs HandleSentMessages.
  return result.get();
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  if (!hwnd) {
    // Without a window the message goes to the calling thread's own queue.
    q = ThisQueuePtr();
  } else {
    Window* w = FindQuiet(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    q = w->queue;
  }
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  bool sameThread = q->thread == std::this_thread::get_id();
  // The cursor position is filled in only for posts within one thread; others keep the default
  // point.
  if (sameThread) m.pt = Input().cursor;
  {
    std::lock_guard<std::mutex> g(q->lock);
    q->posted.push_back(m);
  }
  if (!sameThread) {
    WakeQueue(*q);
    WakeDisplay();
  }
  return true;
}

void PostQuitMessage(int exitCode) {
  Queue& q = ThisQueue();
  std::lock_guard<std::mutex> g(q.lock);
  // Quitting is a flag, not a queue entry, so messages already posted are still delivered first. A
  // second call just replaces the exit code.
  q.quit = true;
  q.quitCode = exitCode;
}

// ---- retrieving ----------------------------------------------------------------------------------

bool GetMessage(MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  for (;;) {
    ServeTerminationRequest();
    msg = MSG{};
    if (PeekInternal(msg, hwnd, filterMin, filterMax, true)) return msg.message != WM_QUIT;
    // With nothing ready and no more input to come, the loop ends as if by WM_QUIT, even if timers
    // are still pending.
    if (InputEnded()) {
      msg = MSG{};
      msg.message = WM_QUIT;
      return false;
    }
    IdleWait();
  }
}

bool PeekMessage(MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  msg = MSG{};
  return PeekInternal(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

bool TranslateMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // The character travels in the key message's lParam: a byte at bits 16 to 23, overridden by the
  // 16-bit field at kWideCharShift when that is not zero. Keys without a character carry 0 and
  // produce nothing.
  unsigned ch = unsigned((msg.lParam >> 16) & 0xFF);
  if (unsigned wide = unsigned((msg.lParam >> kWideCharShift) & 0xFFFF)) ch = wide;
  if (!ch) return false;
  MSG c = msg;
  c.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = ch;
  Window* w = FindQuiet(msg.hwnd);
  Queue& q = w ? *w->queue : ThisQueue();
  std::lock_guard<std::mutex> g(q.lock);
  q.posted.push_front(c);  // the character comes next, ahead of later input
  return true;
}

LRESULT DispatchMessage(const MSG& msg) {
  // A timer with a callback goes straight to it, and the window procedure does not see it.
  if (msg.message == WM_TIMER && msg.lParam) {
    reinterpret_cast<TIMERPROC>(msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
    return 0;
  }
  if (!msg.hwnd) return 0;
  Window* w = FindQuiet(msg.hwnd);
  if (!w) return 0;
  WNDPROC proc = w->proc;
  LRESULT r = proc ? proc(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0;
  if (msg.message == WM_PAINT) {
    // A window that does not paint on WM_PAINT would get it for ever: validate it.
    if (Window* again = FindQuiet(msg.hwnd); again && !gdi::IsRectEmpty(again->update)) {
      // The window was looked up again because its procedure may have destroyed it.
      again->update = RECT{};
      UpdatePaintCount(*again);
    }
  }
  return r;
}

void WaitMessage() {
  MSG m;
  // Peeks without removing, so the caller still finds the message afterwards.
  if (PeekInternal(m, nullptr, 0, 0, false)) return;
  if (InputEnded()) return;
  IdleWait();
}

int PumpMessages() {
  int count = 0;
  MSG m;
  // The bound ends the pump even if handlers keep posting new messages.
  for (int guard = 0; guard < 1000000; ++guard) {
    m = MSG{};
    if (!PeekInternal(m, nullptr, 0, 0, true)) break;
    if (m.message == WM_QUIT) {
      // Taking WM_QUIT cleared the flag; it is set again so that the enclosing loop ends too.
      PostQuitMessage(int(m.wParam));
      break;
    }
    HWND modal = GetModalWindow();
    DispatchWithDialogKeys(
        m, modal && IsWindow(modal) && m.hwnd && (m.hwnd == modal || IsChild(modal, m.hwnd)) ? modal : nullptr, {});
    ++count;
  }
  FlushPresents();
  return count;
}

// ---- timers ------------------------------------------------------------------------------------------

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<Queue> q = ThisQueuePtr();
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    q = w->queue;
  }
  // Periods below 10 ms are raised to 10, so a period of 0 cannot keep the loop permanently busy.
  elapse = std::max<UINT>(elapse, 10);
  std::uint64_t due = CurrentClock().NowMs() + elapse;
  std::lock_guard<std::mutex> g(q->lock);
  // Without a window a nonzero id is kept and 0 takes the next number from the queue's counter.
  // With a window 0 becomes 1, so the returned 0 can mean failure.
  if (!hwnd) {
    if (id == 0 ||
        std::none_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }))
      id = id ? id : ++q->nextThreadTimerId;
  } else if (id == 0) {
    id = 1;
  }
  // Setting an existing window and id pair again restarts that timer instead of adding a second.
  for (Timer& t : q->timers)
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      return id;
    }
  q->timers.push_back(Timer{hwnd, id, elapse, due, proc});
  return id;
}

bool KillTimer(HWND hwnd, std::uintptr_t id) {
  std::shared_ptr<Queue> q = ThisQueuePtr();
  if (hwnd) {
    Window* w = FindQuiet(hwnd);
    // For a window that is gone, the search stays in the calling thread's queue.
    if (w) q = w->queue;
  }
  std::lock_guard<std::mutex> g(q->lock);
  auto it =
      std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return false;
  q->timers.erase(it);
  // A WM_TIMER already queued is not removed (it is never posted: timers are checked live).
  return true;
}

// ---- the clock ----------------------------------------------------------------------------------------

Clock* SetClock(Clock* clock) {
  // Returns the clock installed before, or null for the real one. Only the pointer is kept, so the
  // caller must keep the clock alive while it is installed.
  return gClock.exchange(clock);
}

Clock& CurrentClock() {
  Clock* c = gClock.load();
  return c ? *c : gRealClock;
}

DWORD GetTickCount() {
  // Keeps the low 32 bits, so it wraps after about 49.7 days; compare times by unsigned
  // subtraction.
  return DWORD(CurrentClock().NowMs());
}
DWORD GetMessageTime() {
  // Set by posted messages, peeked ones included; WM_PAINT, WM_TIMER and WM_QUIT leave it
  // unchanged.
  return gMessageTime;
}
POINT GetMessagePos() {
  return gMessagePos;
}
POINT GetCursorPos() {
  // The current position, which may be ahead of GetMessagePos while input is still queued.
  return Input().cursor;
}

short GetKeyState(int vk) {
  unsigned char s = Input().keys[vk & 0xFF];
  // The down bit becomes the sign bit, so a pressed key tests as negative; 0x81 answers 0x8001.
  return short(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

short GetAsyncKeyState(int vk) {
  // Reads a separate table that NoteKeyMessage does not touch, and reports no toggle bit.
  return short((Input().asyncKeys[vk & 0xFF] & 0x80) ? 0x8000 : 0);
}

// ---- loops ---------------------------------------------------------------------------------------------------

int RunMessageLoop(const std::function<bool(MSG&)>& beforeDispatch) {
  TerminationSignalScope signals;
  MSG m;
  while (GetMessage(m)) DispatchWithDialogKeys(m, nullptr, beforeDispatch);
  // GetMessage leaves WM_QUIT in m, so this is the exit code.
  return int(m.wParam);
}

ModalEnd RunModalLoop(HWND modal, const std::function<bool()>& done, const std::function<bool(MSG&)>& beforeDispatch) {
  TerminationSignalScope signals;
  gModalStack.push_back(modal);
  ModalEnd end = ModalEnd::Done;
  for (;;) {
    ServeTerminationRequest();
    // Tested before the window's existence, so a window that sets its answer and is then destroyed
    // still ends as Done.
    if (done && done()) break;
    if (!IsWindow(modal)) {
      end = ModalEnd::Destroyed;
      break;
    }
    MSG m;
    if (PeekInternal(m, nullptr, 0, 0, true)) {
      if (m.message == WM_QUIT) {
        // Posted again for the outer loop, which would otherwise run on after this one ends.
        PostQuitMessage(int(m.wParam));
        end = ModalEnd::Quit;
        break;
      }
      bool ours = m.hwnd && (m.hwnd == modal || IsChild(modal, m.hwnd));
      // Messages for other windows are still dispatched, but the modal window's dialog keys do not
      // apply to them.
      DispatchWithDialogKeys(m, ours ? modal : nullptr, beforeDispatch);
      continue;
    }
    if (InputEnded()) {
      // Without a script a modal window closes at once, as nothing could ever answer it; that
      // needs no word. A script that ran out before the window was answered is worth one.
      if (CurrentDisplay().HasInputScript())
        std::fprintf(stderr, "KW_INPUT: the script has ended; closing the window \"%s\"\n",
                     rtl::AnsiToUtf8(GetWindowText(modal)).c_str());
      SendMessage(modal, WM_SYSCOMMAND, SC_CLOSE, 0);
      // If the window survived the close request, messages posted while handling it get their
      // chance to run before the loop returns.
      if (IsWindow(modal)) PumpMessages();
      end = ModalEnd::InputExhausted;
      break;
    }
    IdleWait();
  }
  // Every break above leads here, which keeps the stack matched to the nesting of loops.
  gModalStack.pop_back();
  return end;
}

std::vector<HWND> DisableTaskWindows(HWND except) {
  std::vector<HWND> out;
  for (HWND h : GetChildWindows(nullptr)) {
    // Windows already disabled are left out of the list, so EnableTaskWindows does not enable them
    // by mistake. With nested modal loops each level thus undoes only its own work.
    if (h == except || !IsWindowEnabled(h) || !IsWindowVisible(h)) continue;
    EnableWindow(h, false);
    out.push_back(h);
  }
  return out;
}

void EnableTaskWindows(const std::vector<HWND>& windows) {
  // A window may have been destroyed in the meantime, so each handle is checked first.
  for (HWND h : windows)
    if (IsWindow(h)) EnableWindow(h, true);
}

void SetMessageFilter(MessageFilter filter) {
  gMessageFilter = std::move(filter);
}

void SetIdleHandler(IdleHandler handler) {
  gIdleHandler = std::move(handler);
}

HWND GetModalWindow() {
  return gModalStack.empty() ? nullptr : gModalStack.back();
}

}  // namespace win
