// Display back ends and the input they deliver. The window manager keeps every top-level
// window's pixels in a surface; a back end shows those surfaces (or not: the headless one
// keeps them in memory) and turns the user's mouse and keyboard into the input calls below.
// Controls never know which back end runs.
//
// Choice: KW_DISPLAY=headless|sdl. Unset, it is sdl when a display server is reachable and
// SDL2 can open it, else headless; KW_INPUT (an input script) implies headless unless
// KW_DISPLAY says sdl. The back end starts when the first top-level window is created.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gdi/Surface.h"
#include "win/Messages.h"

namespace win {

class Display {
 public:
  virtual ~Display() = default;
  virtual const char* Name() const = 0;

  // A top-level window appeared, changed size, position, caption or visibility, or went away.
  virtual void WindowChanged(HWND topLevel) = 0;
  virtual void WindowDestroyed(HWND topLevel) = 0;
  // The area `dirty` (surface coordinates) of a top-level window's surface has new pixels.
  virtual void Present(HWND topLevel, const gdi::Surface& surface, const RECT& dirty) = 0;

  // Delivers the input that is there (through the input calls below) and, when there is
  // none, waits up to timeoutMs (−1: without limit) for some, or for Wake. The input script
  // runs one command here each time it is called.
  virtual void WaitForInput(int timeoutMs) = 0;
  // Makes a WaitForInput on another thread return soon (a message was posted).
  virtual void Wake() = 0;
  // True once no more input can come (the input script has ended).
  virtual bool InputExhausted() const { return false; }
  // True when an input script drives this display.
  virtual bool HasInputScript() const { return false; }
  // True while a user or an input script can answer a window (a modal message box is worth
  // showing); false for a headless display without a script.
  virtual bool TakesUserInput() const { return true; }
  // The desktop's clipboard, for back ends that share one (see Clipboard.h): Set is told every
  // new text; Get answers false when the back end keeps none, and the process's own is used.
  virtual void SetClipboardText(const std::string& /*cp1252*/) {}
  virtual bool GetClipboardText(std::string& /*cp1252*/) { return false; }
};

// The running back end (started on first use), never nullptr.
Display& CurrentDisplay();
// Replaces the back end (tests); returns the previous one. Windows keep their surfaces.
std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display);
// What KW_DISPLAY / the environment choose: "headless" or "sdl".
std::string ChooseDisplayName();
// A back end by name; nullptr (and a reason) when it cannot start (SDL without a display).
std::unique_ptr<Display> CreateDisplay(std::string_view name, std::string* error = nullptr);
std::unique_ptr<Display> CreateHeadlessDisplay();
std::unique_ptr<Display> CreateSdlDisplay(std::string* error = nullptr);

// ---- input, as a back end (or a test) delivers it -------------------------------------------
// Input is queued as the platform's messages for the window under the point or with the focus;
// it is handled when the loop runs (PumpMessages in tests). Coordinates are the client
// coordinates of a top-level window.
enum class MouseAction { Move, Down, Up };
enum class MouseButton { Left, Right, Middle };
// Mouse input at a client point of `topLevel`: hit-tested down to the deepest enabled visible
// child (or the capture window), WM_NC* on the frame. A second Down within the double-click
// time and distance on a CS_DBLCLKS window becomes WM_LBUTTONDBLCLK. A disabled child's input
// goes to its parent, as the platform's does; a disabled top-level window (one behind a modal
// window) takes no input at all. A point outside the window is dropped.
void InjectMouse(HWND topLevel, MouseAction action, POINT clientPt, MouseButton button = MouseButton::Left);
// Mouse input at a point in the top-level window's coordinates (frame included), for back ends
// that see the whole window.
void InjectMouseInWindow(HWND topLevel, MouseAction action, POINT windowPt, MouseButton button = MouseButton::Left);
// A key going down or up (WM_KEYDOWN / WM_KEYUP to the focus, or WM_SYSKEYDOWN / WM_SYSKEYUP
// while Alt is down or for Alt itself); `ch` is the character it types (0 for none), which
// TranslateMessage turns into WM_CHAR. vk may be VK_PACKET for a character without a key.
void InjectKey(unsigned vk, bool down, unsigned char ch = 0);
// A character typed as one key press (down with the character, up), with Shift around it for
// capitals.
void InjectChar(unsigned char ch);
// A UTF-16 unit of typed text as a VK_PACKET key press: a character of Windows-1252 types as
// its byte; for a character the code page lacks, TranslateMessage gives a WM_CHAR whose wParam
// is the unit (at or above 0x100, so apart from the code page's bytes).
void InjectWideChar(char16_t unit);
// The user asked to close the window through its frame (WM_SYSCOMMAND SC_CLOSE).
void InjectClose(HWND topLevel);

// The top-level window input goes to: the modal window while one runs, else the active one,
// else the topmost visible one; nullptr when none is shown.
HWND GetInputTarget();

}  // namespace win
