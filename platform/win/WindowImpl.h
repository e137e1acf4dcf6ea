// Inside the window manager: the window records, the handle table, the per-thread queues and
// the state shared by Window.cpp, MessageQueue.cpp, SystemControls.cpp, DialogKeys.cpp and the
// display back ends. Not part of the interface: nothing outside platform/win includes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gdi/DC.h"
#include "gdi/Surface.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace win::detail {

struct ClassRecord {
  WNDCLASS wc;
  std::string name;  // kept, so wc.lpszClassName stays valid
  bool system = false;
};

// A message sent from another thread, handled by the owner's loop.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT> result;
};

struct Timer {
  HWND hwnd;
  std::uintptr_t id;
  UINT elapse;
  std::uint64_t due;
  TIMERPROC proc;
};

// Input as a back end delivered it, turned into a window message only when the loop takes
// it: the window under the mouse, the capture and the focus are those of that moment, as the
// platform's system queue does it.
struct RawInput {
  bool mouse = true;
  HWND topLevel = nullptr;  // mouse
  int action = 0;           // MouseAction
  int button = 0;           // MouseButton
  POINT windowPt;
  WPARAM keys = 0;  // MK_* at the time of the event
  unsigned vk = 0;  // key
  bool down = false;
  unsigned char ch = 0;
  char16_t wide = 0;  // VK_PACKET: a UTF-16 unit of a character Windows-1252 lacks
  bool alt = false, ctrl = false;
  std::uint64_t time = 0;
};
// The posted message that stands for the next RawInput in the queue.
inline constexpr UINT kRawInputMarker = 0x03FF;
// Where a key message's lParam carries the UTF-16 unit of a character Windows-1252 lacks.
inline constexpr int kWideCharShift = 32;

// One UI thread's queue. `raw`, `posted` and `sent` are shared with posting threads (under
// `lock`); timers and the rest belong to the owner thread.
struct Queue {
  std::mutex lock;
  std::deque<RawInput> raw;
  std::condition_variable wake;
  bool woken = false;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  std::uintptr_t nextThreadTimerId = 0x7F00;
  bool quit = false;
  int quitCode = 0;
  std::thread::id thread;
  int paintPending = 0;  // windows of this thread with a pending update area or frame
};

// State a system control keeps beside its window (freed with the window).
struct ControlState {
  virtual ~ControlState() = default;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<ClassRecord> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::intptr_t userData = 0;
  std::intptr_t id = 0;
  HINSTANCE instance = nullptr;
  std::vector<std::intptr_t> extra;
  Window* parent = nullptr;       // children only
  Window* owner = nullptr;        // top-level windows only
  std::vector<Window*> children;  // z-order, topmost first
  RECT rect;                      // child: in the parent's client coordinates; top-level: screen
  std::string text;
  // The text as set by SetWindowTextW while `text` is still `wideImage`, its Windows-1252 image.
  std::u16string wideText;
  std::string wideImage;
  int tabOrder = -1;
  HMENU menu = 0;  // top-level: the menu bar's menu

  RECT update;  // pending client area to paint
  bool updateErase = false;
  bool frameDirty = false;  // non-client area to repaint (top-level windows and bordered children)
  bool countedPaint = false;
  // Windows of this subtree (itself included) counted as needing paint, so that finding the
  // next window to paint skips clean subtrees; and the child index below which the last search
  // found one (children after it were clean then and have not been invalidated since).
  int treePaint = 0;
  std::size_t paintScan = SIZE_MAX;

  std::unique_ptr<gdi::Surface> surface;  // top-level windows
  RECT presentDirty;                      // surface area painted but not yet presented
  HWND lastFocus = nullptr;               // top-level: the child focused when it was last active

  std::vector<std::unique_ptr<gdi::DC>> dcs;  // DCs handed out by BeginPaint / GetDC
  std::unique_ptr<ControlState> control;
  std::shared_ptr<Queue> queue;
  bool destroying = false;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style & WS_DISABLED) == 0; }
};

// The window behind a handle, or nullptr (last error set) for a stale or null one. The pointer
// is valid until the window is destroyed: callers look it up again after sending a message.
Window* Find(HWND hwnd);
Window* FindQuiet(HWND hwnd);  // without touching the last error
// Sends a message and gives back the window's record afresh, or nullptr when the handler
// destroyed the window. Any handler may destroy it (or its parent, or the whole form), so a
// Window* held across a send is never used again: write `if (!(w = SendAndRefind(...))) return`
// instead of a send and a second lookup. `result`, when given, receives the message's result.
Window* SendAndRefind(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);
// This thread's queue, created on first use.
Queue& ThisQueue();
std::shared_ptr<Queue> ThisQueuePtr();
// Top-level windows of the process, topmost first.
std::vector<Window*>& TopLevels();

// What the window shows of its text (see GetWindowTextW).
std::u16string ShownWindowText(const Window& w);

// Geometry helpers (see Window.cpp).
RECT FrameInsets(const Window& w);         // frame + caption widths on each side
RECT ClientRectInWindow(const Window& w);  // client area in window coordinates
int MenuBarHeight(const Window& w);        // a top-level window's menu bar, its line below included
int MenuBarLines(HMENU menu);              // the lines of a menu bar: one, and one per break (Menu.cpp)
RECT MenuBarRect(const Window& w);         // in window coordinates; empty without a menu
Window* RootOf(Window* w);
// The client origin of `w` in its top-level surface, and the visible part of its client area
// there (cut by every ancestor's client area).
POINT ClientOriginInSurface(const Window& w);
RECT VisibleClientInSurface(const Window& w);
bool IsVisibleChain(const Window& w);

// Painting state: marks and unmarks a window as needing WM_PAINT in its queue's counter.
void UpdatePaintCount(Window& w);
bool NeedsPaint(const Window& w);
// The first window of this thread (parents before children, lower siblings first) that
// needs painting; nullptr when none.
HWND FindWindowToPaint(HWND filter);
// Sends WM_NCPAINT when the frame is dirty, then answers whether a client paint is pending.
void PaintFrameIfDirty(HWND hwnd);
// Hands the painted areas of this thread's top-level windows to the display.
void FlushPresents();
void MarkPresentDirty(Window& top, const RECT& surfaceRect);

// The mouse position (screen) and button state as input last left them.
struct InputState {
  POINT cursor;
  bool buttons[3] = {false, false, false};
  unsigned char asyncKeys[256] = {};
  unsigned char keys[256] = {};  // as of the last retrieved message
  unsigned lastKeyDown = 0;      // the last key retrieved going down (Alt alone opens the menu bar)
  // double-click tracking
  HWND lastDownWindow = nullptr;
  UINT lastDownMessage = 0;
  std::uint64_t lastDownTime = 0;
  POINT lastDownPoint;
  bool lastDownWasDouble = false;
};
InputState& Input();
// Turns input into the message it means now; false when it goes nowhere (outside every
// window, a disabled top-level window, no focus).
bool ResolveRawInput(const RawInput& in, MSG& out);
void NoteKeyMessage(const MSG& msg);

// Timers of a window are dropped when it is destroyed.
void DropWindowTimers(HWND hwnd);

// The display thread serves the display's WaitForInput; other threads wait on their queue.
bool IsDisplayThread();
// Whether some thread has claimed the display yet.
bool DisplayThreadClaimed();
void WakeQueue(Queue& q);
// Wakes the display thread's wait, if a display runs (never starts one).
void WakeDisplay();

// System control helpers shared with the dialog keys.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);

// A scroll bar's state as its drawing sees it: the position 0..maxPos and the page in view.
struct ScrollRange {
  int pos = 0, maxPos = 0, page = 1;
};
// Where its parts lie along the bar (client coordinates): the arrow buttons' length, the
// track, and the thumb (thumbSize 0 while there is nothing to scroll).
struct ScrollGeometry {
  int arrow = 0, trackStart = 0, trackSize = 0, thumbStart = 0, thumbSize = 0;
};
ScrollGeometry MeasureScrollBar(const RECT& bar, bool vertical, const ScrollRange& range);
void PaintScrollBar(gdi::DC& dc, const RECT& bar, bool vertical, const ScrollRange& range, bool enabled);
// The request a press at `p` makes: SB_LINEUP / SB_LINEDOWN (the arrows), SB_PAGEUP /
// SB_PAGEDOWN (the track), SB_THUMBTRACK (the thumb), SB_ENDSCROLL (nothing to scroll).
unsigned HitScrollBar(const RECT& bar, bool vertical, const ScrollRange& range, POINT p);
// The position for a thumb dragged to start at `thumbStart`.
int ThumbPosition(const RECT& bar, bool vertical, const ScrollRange& range, int thumbStart);
// The position a request leads to, within 0..maxPos.
int ApplyScrollRequest(unsigned request, int position, const ScrollRange& range);

// What `dump` adds for a list box (" items=N selected=I,J top=T"); empty for other windows.
std::string ListBoxDumpState(HWND hwnd);
// What `dump` adds for a shown menu (" items=N highlight=I "&Caption""); empty for other windows.
std::string MenuDumpState(HWND hwnd);

// The menu bar of a top-level window: drawn into its frame (`bar` in window coordinates), and
// run as a menu from a press on it (`mouse`: the screen point) or from the keyboard (Alt or F10:
// `letter` 0, the first item highlighted; Alt+letter: the item it is the accelerator of).
// Chosen commands go to the window as a posted WM_COMMAND.
void PaintMenuBar(HWND hwnd, gdi::DC& dc, const RECT& bar);
void TrackMenuBar(HWND hwnd, const POINT* mouse, char letter);
// Lets a menu loop say which of its windows the input script speaks to meanwhile.
void SetModalTarget(HWND hwnd);

// Tells a control's parent of a notification: WM_COMMAND with the control's id in the low
// word, `code` in the high word and the control in lParam.
void NotifyParent(HWND hwnd, unsigned code);
// Asks the parent for the colours to draw with (WM_CTLCOLOR*); `dc` gets the text colour
// the parent sets. Answers the background colour (`fallback` when the parent sets none).
COLORREF ParentColors(HWND hwnd, UINT msg, HDC dc, COLORREF fallback);

// The font a system control draws with (WM_SETFONT / WM_GETFONT).
struct FontHolder {
  std::optional<gdi::Font> font;
  const gdi::Font& Get() const { return font ? *font : GetDefaultGuiFont(); }
  // WM_SETFONT: keeps a copy of the font; null goes back to the default GUI font.
  void Set(HFONT f) {
    if (f)
      font = *f;
    else
      font.reset();
  }
  // WM_GETFONT: the font set, or 0 while the default is in use.
  LRESULT Handle() const { return font ? reinterpret_cast<LRESULT>(&*font) : 0; }
};

// Frame drawing and hit testing for DefWindowProc.
void DrawFrame(HWND hwnd);
LRESULT HitTestFrame(HWND hwnd, POINT screenPt);

// Drawing helpers of the frame and the system controls: a solid brush, and a one-pixel edge
// (top and left in `tl`, bottom and right in `br`) after which `r` has shrunk by one pixel.
inline gdi::Brush Solid(COLORREF c) {
  return gdi::Brush{gdi::bsSolid, c};
}
inline void Edge(gdi::DC& dc, RECT& r, COLORREF tl, COLORREF br) {
  dc.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, Solid(tl));
  dc.FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, Solid(tl));
  dc.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, Solid(br));
  dc.FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, Solid(br));
  gdi::InflateRect(r, -1, -1);
}

// A DC on the window's surface with origin and clip set (client area, or the whole window).
HDC MakeDC(Window& w, bool wholeWindow, const RECT* clientClip);
void FreeDC(Window& w, HDC dc);

}  // namespace win::detail

namespace win {
struct ScriptCommand;
class Display;
}  // namespace win

namespace win::detail {

// Runs an input script's commands one at a time as the display thread waits for input.
class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptCommand> commands, std::string sourceName, std::ostream* out);
  ~ScriptRunner();
  // Runs the next command when it is due and answers true; otherwise false with `due` set to
  // when one will be (UINT64_MAX: never again).
  bool Poll(std::uint64_t now, std::uint64_t& due);
  bool Exhausted(std::uint64_t now) const;

 private:
  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  std::size_t typed_ = 0;  // characters of the `type` command at next_ already typed
  std::uint64_t waitUntil_ = 0;
  std::string source_;
  std::ostream* out_;
};

// The SDL2 back end, following an input script as well when `runner` holds one (taken only
// when SDL2 starts); nullptr with `error` set when it cannot.
std::unique_ptr<Display> CreateSdlDisplayWithScript(std::unique_ptr<ScriptRunner>& runner, std::string* error);

// While one lives, SIGINT and SIGTERM become termination requests for this thread's loops
// (the outermost loop installs the handlers, the previous dispositions come back with it).
class TerminationSignalScope {
 public:
  TerminationSignalScope();
  ~TerminationSignalScope();
  TerminationSignalScope(const TerminationSignalScope&) = delete;
  TerminationSignalScope& operator=(const TerminationSignalScope&) = delete;

 private:
  bool active_ = false;
};
// Calls the termination handler when a signal asked for it and this thread's loop serves
// the signals; loops call it between two messages.
void ServeTerminationRequest();

// The display thread is the first thread that creates a top-level window.
void ClaimDisplayThread();
// The window input at a screen point goes to (see Window.cpp).
HWND InputWindowFromPoint(HWND topLevel, POINT screenPt);
void RegisterSystemClass(const WNDCLASS& wc);

}  // namespace win::detail
