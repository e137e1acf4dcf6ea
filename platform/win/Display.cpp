// The display back end in use (chosen from KW_DISPLAY and the environment), the headless back
// end, and input delivery: mouse and keys turned into the platform's queued messages.
#include "win/Display.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>

#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

// Stands for "no deadline"; as the largest value it loses every std::min against a real due time.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Surfaces stay in the window manager; this back end shows nothing and takes its input from
// an input script when it has one.
class HeadlessDisplay : public Display {
 public:
  HeadlessDisplay(std::unique_ptr<ScriptRunner> runner, bool inputCanCome)
      : runner_(std::move(runner)), inputCanCome_(inputCanCome) {}
  const char* Name() const override { return "headless"; }
  void WindowChanged(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void Present(HWND, const gdi::Surface&, const RECT&) override {}

  // Lets the script run one step first and returns at once if it did, so that the caller can
  // handle what was queued. Otherwise it waits for the timeout or the script's next due time,
  // whichever is earlier.
  void WaitForInput(int timeoutMs) override {
    Clock& clock = CurrentClock();
    std::uint64_t now = clock.NowMs();
    std::uint64_t due = kNever;
    if (runner_ && runner_->Poll(now, due)) return;
    std::uint64_t deadline = timeoutMs < 0 ? kNever : now + std::uint64_t(timeoutMs);
    deadline = std::min(deadline, due);
    // A clock that can skip ahead ends the wait here without blocking the thread.
    if (deadline != kNever && clock.SkipTo(deadline)) return;
    std::unique_lock<std::mutex> g(lock_);
    // kNever is a marker, not a length of time, so the open-ended wait needs a call of its own.
    if (deadline == kNever)
      wake_.wait(g, [&] { return woken_; });
    else
      wake_.wait_for(g, std::chrono::milliseconds(deadline - now), [&] { return woken_; });
    // Cleared under the lock once the wake is used up. A Wake that came before the wait left the
    // flag set, so that wait returned at once instead of losing it.
    woken_ = false;
  }
  void Wake() override {
    {
      // Setting the flag under the lock keeps a wake from falling between the waiter's check of
      // woken_ and its going to sleep.
      std::lock_guard<std::mutex> g(lock_);
      woken_ = true;
    }
    wake_.notify_all();
  }
  // With a script the runner alone decides, and its last wait must have run out too; inputCanCome_
  // counts just when there is no script.
  bool InputExhausted() const override {
    if (runner_) return runner_->Exhausted(CurrentClock().NowMs());
    return !inputCanCome_;
  }
  bool TakesUserInput() const override { return runner_ && !runner_->Exhausted(CurrentClock().NowMs()); }
  bool HasInputScript() const override { return runner_ != nullptr; }

 private:
  std::unique_ptr<ScriptRunner> runner_;
  bool inputCanCome_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
};

std::mutex gDisplayLock;
// The slot is allocated once and not freed, so it stays usable while other static objects are
// destroyed at exit.
std::unique_ptr<Display>& DisplaySlot() {
  static auto* d = new std::unique_ptr<Display>();
  return *d;
}
std::atomic<bool> gDisplayThreadSet{false};
std::thread::id gDisplayThread;

// The back end the environment asks for, with the input script of KW_INPUT.
std::unique_ptr<Display> DisplayFromEnvironment() {
  std::string name = ChooseDisplayName();
  const char* input = std::getenv("KW_INPUT");
  std::unique_ptr<ScriptRunner> runner;
  // An empty KW_INPUT counts as unset. A script that cannot be read or parsed ends the process
  // here, before a back end is made. The null stream sends dumps to standard output.
  if (input && *input) runner = std::make_unique<ScriptRunner>(LoadInputScriptOrExit(input), input, nullptr);
  if (name == "sdl") {
    std::string error;
    // When SDL cannot start, the runner has to be still in place, because the headless display
    // below takes it over.
    if (auto d = CreateSdlDisplayWithScript(runner, &error)) return d;
    const char* asked = std::getenv("KW_DISPLAY");
    // A KW_DISPLAY that is set can only be "sdl" at this point; if it is not, the choice came from
    // DISPLAY or WAYLAND_DISPLAY and the message names no variable.
    std::fprintf(stderr, "%s: %s; using the headless display\n", asked && *asked ? "KW_DISPLAY=sdl" : "display",
                 error.c_str());
  }
  // Without a script no input can ever come to a headless display: loops end when idle.
  return std::make_unique<HeadlessDisplay>(std::move(runner), false);
}

}  // namespace

namespace detail {

// The first caller becomes the display thread and later calls change nothing. The id is written
// before the flag is set, so a thread that sees the flag also sees the id.
void ClaimDisplayThread() {
  bool expected = false;
  static std::mutex once;
  std::lock_guard<std::mutex> g(once);
  if (!gDisplayThreadSet.load()) {
    gDisplayThread = std::this_thread::get_id();
    gDisplayThreadSet.store(true);
  }
  (void)expected;
}

bool DisplayThreadClaimed() {
  return gDisplayThreadSet.load();
}

// False for every thread until one has claimed the role; the flag is tested first because the id
// means nothing before that.
bool IsDisplayThread() {
  return gDisplayThreadSet.load() && gDisplayThread == std::this_thread::get_id();
}

}  // namespace detail

namespace detail {
// Does not start a back end when there is none. The lock is held during Wake so that SetDisplay
// cannot swap the display out meanwhile, which means a Wake must not call CurrentDisplay.
void WakeDisplay() {
  std::lock_guard<std::mutex> g(gDisplayLock);
  if (auto& slot = DisplaySlot()) slot->Wake();
}
}  // namespace detail

// The back end is built with the lock held, so its construction must not come back here. The
// reference holds until SetDisplay replaces the display.
Display& CurrentDisplay() {
  std::lock_guard<std::mutex> g(gDisplayLock);
  auto& slot = DisplaySlot();
  if (!slot) slot = DisplayFromEnvironment();
  return *slot;
}

// The caller owns the returned display. Passing nullptr empties the slot, and the next
// CurrentDisplay then builds one from the environment again.
std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display) {
  std::unique_ptr<Display> old;
  {
    std::lock_guard<std::mutex> g(gDisplayLock);
    old = std::move(DisplaySlot());
    DisplaySlot() = std::move(display);
  }
  if (DisplaySlot()) {
    // The new back end has seen none of the existing windows, so each top-level one is announced
    // and its whole surface presented.
    for (HWND h : GetChildWindows(nullptr)) {
      DisplaySlot()->WindowChanged(h);
      if (const gdi::Surface* s = GetWindowSurface(h)) DisplaySlot()->Present(h, *s, s->Bounds());
    }
  }
  return old;
}

// The first setting that applies wins: KW_DISPLAY, then KW_INPUT, then a display server. The value
// must match exactly, so "SDL" is reported as unknown and gives headless.
std::string ChooseDisplayName() {
  const char* v = std::getenv("KW_DISPLAY");
  if (v && *v) {
    std::string s(v);
    if (s == "headless" || s == "sdl") return s;
    std::fprintf(stderr, "KW_DISPLAY=%s: unknown value (headless or sdl); using headless\n", v);
    return "headless";
  }
  const char* input = std::getenv("KW_INPUT");
  if (input && *input) return "headless";  // a script is the headless display's input
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl) ? "sdl" : "headless";
}

std::unique_ptr<Display> CreateDisplay(std::string_view name, std::string* error) {
  if (name == "headless") return CreateHeadlessDisplay();
  if (name == "sdl") return CreateSdlDisplay(error);
  if (error) *error = "unknown display back end";
  return nullptr;
}

// Without a script but with input still possible, through the Inject calls: InputExhausted stays
// false, unlike for the headless display the environment gives.
std::unique_ptr<Display> CreateHeadlessDisplay() {
  return std::make_unique<HeadlessDisplay>(nullptr, true);
}

std::unique_ptr<Display> CreateScriptedHeadlessDisplay(std::vector<ScriptCommand> script, std::string sourceName,
                                                       std::ostream* out) {
  return std::make_unique<HeadlessDisplay>(
      std::make_unique<ScriptRunner>(std::move(script), std::move(sourceName), out), false);
}

// ---- input -------------------------------------------------------------------------------------

namespace {

// The index is used for the message tables, the button states and RawInput::button.
// ResolveRawInput casts it back to MouseButton, so it must keep the enum's order.
int ButtonIndex(MouseButton b) {
  return b == MouseButton::Left ? 0 : b == MouseButton::Right ? 1 : 2;
}

UINT ClientMessage(MouseAction a, MouseButton b, bool dbl) {
  static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static const UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  int i = ButtonIndex(b);
  if (a == MouseAction::Move) return WM_MOUSEMOVE;
  if (a == MouseAction::Up) return kUp[i];
  return dbl ? kDbl[i] : kDown[i];
}

// Read after the button state has been updated, so a left press carries MK_LBUTTON and its release
// does not.
WPARAM MouseKeys() {
  InputState& in = Input();
  WPARAM k = 0;
  if (in.buttons[0]) k |= MK_LBUTTON;
  if (in.buttons[1]) k |= MK_RBUTTON;
  if (in.buttons[2]) k |= MK_MBUTTON;
  if (in.asyncKeys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (in.asyncKeys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

}  // namespace

namespace {
// The input and its marker go in under one lock, one marker for each input, so that the marker
// holds the input's place among the posted messages.
void QueueRaw(const RawInput& in) {
  Queue& q = ThisQueue();
  std::lock_guard<std::mutex> g(q.lock);
  q.raw.push_back(in);
  MSG marker;
  marker.message = kRawInputMarker;
  marker.time = DWORD(in.time);
  q.posted.push_back(marker);
}
}  // namespace

void InjectMouseInWindow(HWND topLevel, MouseAction action, POINT windowPt, MouseButton button) {
  Window* t = FindQuiet(topLevel);
  if (!t || t->IsChild()) return;
  InputState& in = Input();
  POINT screen{t->rect.left + windowPt.x, t->rect.top + windowPt.y};
  // A press or release away from the cursor is preceded by a move to that point, as with a real
  // mouse. The inner call is a Move, so it goes no deeper.
  if (action != MouseAction::Move && !(screen == in.cursor))
    InjectMouseInWindow(topLevel, MouseAction::Move, windowPt, button);
  in.cursor = screen;
  int bi = ButtonIndex(button);
  static const unsigned kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  if (action == MouseAction::Down) {
    in.buttons[bi] = true;
    in.asyncKeys[kVk[bi]] |= 0x80;
  } else if (action == MouseAction::Up) {
    in.buttons[bi] = false;
    in.asyncKeys[kVk[bi]] &= ~0x80;
  }
  RawInput raw;
  raw.mouse = true;
  raw.topLevel = topLevel;
  raw.action = int(action);
  raw.button = bi;
  // The point is kept relative to the window; ResolveRawInput adds the window's position again
  // when the input is handled, so a window moved in between still gets it in the same spot.
  raw.windowPt = windowPt;
  raw.keys = MouseKeys();
  raw.time = CurrentClock().NowMs();
  QueueRaw(raw);
}

void InjectMouse(HWND topLevel, MouseAction action, POINT clientPt, MouseButton button) {
  Window* t = FindQuiet(topLevel);
  if (!t || t->IsChild()) return;
  // Shifts the point by the client area's offset in the window: with the client area at (4, 24),
  // client point (10, 10) becomes (14, 34).
  RECT c = ClientRectInWindow(*t);
  InjectMouseInWindow(topLevel, action, POINT{clientPt.x + c.left, clientPt.y + c.top}, button);
}

namespace {
void QueueKey(unsigned vk, bool down, unsigned char ch, char16_t wide) {
  vk &= 0xFF;
  InputState& in = Input();
  if (down)
    in.asyncKeys[vk] |= 0x80;
  else
    in.asyncKeys[vk] &= ~0x80;
  RawInput raw;
  raw.mouse = false;
  raw.vk = vk;
  raw.down = down;
  raw.ch = ch;
  raw.wide = wide;
  // When Alt itself goes up its bit is already cleared above, so the key is tested as well;
  // otherwise the release would not count as a system key.
  raw.alt = (in.asyncKeys[VK_MENU] & 0x80) != 0 || vk == VK_MENU;
  raw.ctrl = (in.asyncKeys[VK_CONTROL] & 0x80) != 0;
  raw.time = CurrentClock().NowMs();
  QueueRaw(raw);
}
}  // namespace

void InjectKey(unsigned vk, bool down, unsigned char ch) {
  QueueKey(vk, down, ch, 0);
}

void InjectWideChar(char16_t unit) {
  // Half of a surrogate pair is no character by itself, so it skips the code page lookup and
  // travels as a wide unit.
  int ansi = unit >= 0xD800 && unit <= 0xDFFF ? -1 : rtl::CodePointToAnsiChar(unit);
  if (ansi >= 0)
    QueueKey(VK_PACKET, true, static_cast<unsigned char>(ansi), 0);
  else
    QueueKey(VK_PACKET, true, 0, unit);
  QueueKey(VK_PACKET, false, 0, 0);
}

namespace detail {

// Picks the target when the input is handled, not when it was injected, so focus, capture and
// window changes made by earlier input count. False means the input is dropped.
bool ResolveRawInput(const RawInput& raw, MSG& out) {
  out = MSG{};
  out.time = DWORD(raw.time);
  InputState& in = Input();
  if (!raw.mouse) {
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow();
    if (!target) return false;
    HWND root = GetAncestor(target, GA_ROOT);
    if (root && !IsWindowEnabled(root)) return false;
    // F10 is a system key as Alt is: it belongs to the menu bar.
    bool sys = (raw.alt || raw.vk == VK_F10) && !raw.ctrl;
    out.hwnd = target;
    out.message = sys ? (raw.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (raw.down ? WM_KEYDOWN : WM_KEYUP);
    out.wParam = WPARAM(raw.vk);
    // Bit 0 is a repeat count of one, and the typed character sits from bit 16 on: 'A' (0x41)
    // gives 0x410001. A release carries no character.
    out.lParam = 1 | (LPARAM(raw.down ? raw.ch : 0) << 16);
    // A character beyond the code page rides above the platform's 32 bits of lParam.
    if (raw.down && raw.wide) out.lParam |= LPARAM(raw.wide) << kWideCharShift;
    if (raw.alt) out.lParam |= KF_ALTDOWN_LPARAM;
    // The platform's marks of a release: the key was down before, and it is now going up.
    if (!raw.down) out.lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    out.pt = in.cursor;
    return true;
  }
  Window* t = FindQuiet(raw.topLevel);
  if (!t) return false;
  POINT screen{t->rect.left + raw.windowPt.x, t->rect.top + raw.windowPt.y};
  auto action = MouseAction(raw.action);
  auto button = MouseButton(raw.button);
  HWND topLevel = raw.topLevel;
  // A captured mouse skips the hit test and the checks for a disabled window. The hit stays
  // HTCLIENT, so the capturing window gets client messages even for points outside it.
  HWND target = GetCapture();
  LRESULT hit = HTCLIENT;
  if (!target) {
    target = InputWindowFromPoint(topLevel, screen);
    if (!target) return false;                     // outside the window
    if (!IsWindowEnabled(topLevel)) return false;  // behind a modal window
    hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) return false;
    if (action == MouseAction::Down && GetActiveWindow() != topLevel) SetActiveWindow(topLevel);
    // The hit test and the activation run window procedures, which may have destroyed the target.
    if (!IsWindow(target)) return false;
  }
  bool dbl = false;
  if (action == MouseAction::Down) {
    Window* tw = FindQuiet(target);
    bool classDbl = tw && (tw->cls->wc.style & CS_DBLCLKS);
    int dx = std::abs(screen.x - in.lastDownPoint.x), dy = std::abs(screen.y - in.lastDownPoint.y);
    // The added 0x10000 sets frame presses apart from client presses, so one of each cannot pair
    // up as a double click.
    UINT kind = ClientMessage(action, button, false) + (hit == HTCLIENT ? 0 : 0x10000);
    // A press that was itself a double cannot start another, so four quick presses give down,
    // double, down, double. A client press also needs CS_DBLCLKS on the class; a press on the
    // frame does not.
    if (in.lastDownWindow == target && in.lastDownMessage == kind && !in.lastDownWasDouble &&
        raw.time - in.lastDownTime <= GetDoubleClickTime() && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
        dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 && (classDbl || hit != HTCLIENT)) {
      dbl = true;
      in.lastDownWasDouble = true;
    } else {
      in.lastDownWasDouble = false;
    }
    in.lastDownWindow = target;
    in.lastDownMessage = kind;
    in.lastDownTime = raw.time;
    in.lastDownPoint = screen;
  }
  out.pt = screen;
  out.hwnd = target;
  if (hit == HTCLIENT) {
    POINT pt = screen;
    ScreenToClient(target, pt);
    out.message = ClientMessage(action, button, dbl);
    // The keys and buttons as they were at injection; by now later input may have changed the
    // state.
    out.wParam = raw.keys;
    out.lParam = MAKELPARAM(pt.x, pt.y);
    return true;
  }
  // On the frame, right and middle button input is dropped. A press there has already activated
  // the window by now.
  if (button != MouseButton::Left) return false;
  out.message = action == MouseAction::Move ? WM_NCMOUSEMOVE
                : action == MouseAction::Up ? WM_NCLBUTTONUP
                : dbl                       ? WM_NCLBUTTONDBLCLK
                                            : WM_NCLBUTTONDOWN;
  // Frame messages carry the hit code and screen coordinates, where client messages carry the key
  // flags and client coordinates.
  out.wParam = WPARAM(hit);
  out.lParam = MAKELPARAM(screen.x, screen.y);
  return true;
}

}  // namespace detail

void InjectChar(unsigned char ch) {
  // Characters without a case below, such as '!', go out as a key press without a key of their
  // own.
  unsigned vk = VK_PACKET;
  bool shift = false;
  if (ch >= 'a' && ch <= 'z') {
    vk = ch - 'a' + 'A';
  } else if (ch >= 'A' && ch <= 'Z') {
    vk = ch;
    shift = true;
  } else if (ch >= '0' && ch <= '9') {
    vk = ch;
  } else if (ch == ' ') {
    vk = VK_SPACE;
  } else if (ch == '\r' || ch == '\n') {
    vk = VK_RETURN;
    ch = '\r';
  } else if (ch == '\t') {
    vk = VK_TAB;
  } else if (ch == '\b') {
    vk = VK_BACK;
  }
  // Shift is pressed and released here only if it was up, so a Shift the caller holds down stays
  // down.
  bool wasShift = (Input().asyncKeys[VK_SHIFT] & 0x80) != 0;
  if (shift && !wasShift) InjectKey(VK_SHIFT, true);
  InjectKey(vk, true, ch);
  InjectKey(vk, false);
  if (shift && !wasShift) InjectKey(VK_SHIFT, false);
}

void InjectClose(HWND topLevel) {
  // Posted like the input markers, so it takes its turn after input injected before it.
  if (IsWindow(topLevel)) PostMessage(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0);
}

HWND GetInputTarget() {
  // A hidden modal or active window is passed over in favour of the next choice.
  HWND modal = GetModalWindow();
  if (modal && IsWindowVisible(modal)) return modal;
  HWND active = GetActiveWindow();
  if (active && IsWindowVisible(active)) return active;
  for (HWND h : GetChildWindows(nullptr))
    if (IsWindowVisible(h)) return h;
  return nullptr;
}

}  // namespace win
