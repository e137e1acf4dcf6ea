// The SDL2 back end: one borderless SDL window per top-level window (the frame is ours, drawn
// into the surface), pixels copied into the window's surface on Present, SDL's mouse, keyboard,
// text and window events turned into the input calls.
#include <SDL.h>

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "rtl/AnsiString.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

namespace {

// Letters and digits have their upper-case ASCII codes as virtual keys, so SDLK_a becomes 'A'.
// Left and right Shift, Ctrl and Alt each fold into one key, as does the keypad's Enter. 0 means
// the key has no counterpart here, and Handle then drops the key event; punctuation arrives as
// text input alone.
unsigned VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return unsigned('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return unsigned('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + unsigned(k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

// Owns one SDL window for each entry of windows_. byId_ is the way back, since SDL's events carry
// a window id and not a handle; the two maps are filled and emptied together. Control runs from
// WaitForInput through Handle to the Inject calls, while the window code calls WindowChanged,
// Present and WindowDestroyed.
class SdlDisplay : public Display {
 public:
  // Reserves an event type for Wake and turns on text input, without which SDL sends no
  // SDL_TEXTINPUT.
  explicit SdlDisplay(std::unique_ptr<detail::ScriptRunner> runner)
      : wakeEvent_(SDL_RegisterEvents(1)), runner_(std::move(runner)) {
    SDL_StartTextInput();
  }
  ~SdlDisplay() override {
    // The SDL windows must go before the video subsystem they live in.
    for (auto& [h, w] : windows_) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  const char* Name() const override { return "sdl"; }

  void SetClipboardText(const std::string& text) override { SDL_SetClipboardText(rtl::AnsiToUtf8(text).c_str()); }
  bool GetClipboardText(std::string& text) override {
    if (!SDL_HasClipboardText()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    text = rtl::Utf8ToAnsi(utf8);
    // SDL allocates the text, and the caller has to free it with SDL_free.
    SDL_free(utf8);
    return true;
  }

  // Creates the SDL window on the first call and brings it into line with the window's state on
  // later ones. Position, size, visibility and title are each compared first, so a call that finds
  // nothing changed alters nothing in SDL.
  void WindowChanged(HWND h) override {
    if (!IsWindow(h)) return;
    RECT r;
    GetWindowRect(h, r);
    // A window may have no width or height, but its SDL window is kept at 1 pixel or more.
    int cx = std::max(1, r.Width()), cy = std::max(1, r.Height());
    bool visible = IsWindowVisible(h);
    std::string title = rtl::WideToUtf8(GetWindowTextW(h));
    auto it = windows_.find(h);
    if (it == windows_.end()) {
      SDL_Window* w = SDL_CreateWindow(title.c_str(), r.left, r.top, cx, cy,
                                       SDL_WINDOW_BORDERLESS | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
      // Nothing is recorded on failure, so the next WindowChanged or Present tries again.
      if (!w) return;
      windows_[h] = w;
      byId_[SDL_GetWindowID(w)] = h;
      return;
    }
    SDL_Window* w = it->second;
    int x, y, ow, oh;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &ow, &oh);
    if (x != r.left || y != r.top) SDL_SetWindowPosition(w, r.left, r.top);
    if (ow != cx || oh != cy) SDL_SetWindowSize(w, cx, cy);
    bool shown = (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
    if (visible && !shown) SDL_ShowWindow(w);
    if (!visible && shown) SDL_HideWindow(w);
    if (title != SDL_GetWindowTitle(w)) SDL_SetWindowTitle(w, title.c_str());
  }

  void WindowDestroyed(HWND h) override {
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    // The id is read from the SDL window, so this has to come before the window is destroyed.
    byId_.erase(SDL_GetWindowID(it->second));
    SDL_DestroyWindow(it->second);
    windows_.erase(it);
  }

  void Present(HWND h, const gdi::Surface& surface, const RECT& dirty) override {
    auto it = windows_.find(h);
    // Painting may come before any WindowChanged; the window is then created here.
    if (it == windows_.end()) {
      WindowChanged(h);
      it = windows_.find(h);
      if (it == windows_.end()) return;
    }
    // Fetched on each call and not kept, because SDL invalidates a window's surface when the
    // window is resized.
    SDL_Surface* s = SDL_GetWindowSurface(it->second);
    if (!s) return;
    RECT d;
    // The two surfaces can differ in size, so only the part inside both is copied.
    RECT bounds{0, 0, std::min(s->w, surface.Width()), std::min(s->h, surface.Height())};
    if (!gdi::IntersectRect(d, dirty, bounds)) return;
    SDL_LockSurface(s);
    // Our pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. If SDL's surface
    // has the same masks in 4 bytes, whole rows are copied; otherwise each pixel is converted with
    // SDL_MapRGB.
    bool sameLayout = s->format->BytesPerPixel == 4 && s->format->Rmask == 0x00FF0000 &&
                      s->format->Gmask == 0x0000FF00 && s->format->Bmask == 0x000000FF;
    for (int y = d.top; y < d.bottom; ++y) {
      const gdi::Pixel* src = surface.Row(y) + d.left;
      // Rows are `pitch` bytes apart, which can be more than the width times the pixel size.
      auto* dst = static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
      if (sameLayout) {
        std::memcpy(dst + std::size_t(d.left) * 4, src, std::size_t(d.Width()) * 4);
      } else {
        for (int x = 0; x < d.Width(); ++x) {
          gdi::Pixel p = src[x];
          Uint32 v = SDL_MapRGB(s->format, Uint8(p >> 16), Uint8(p >> 8), Uint8(p));
          std::memcpy(dst + std::size_t(d.left + x) * s->format->BytesPerPixel, &v, s->format->BytesPerPixel);
        }
      }
    }
    SDL_UnlockSurface(s);
    SDL_Rect rect{d.left, d.top, d.Width(), d.Height()};
    SDL_UpdateWindowSurfaceRects(it->second, &rect, 1);
  }

  // A negative timeout waits without limit. The wait ends at the first event, at the timeout or
  // when the script's next command is due, whichever comes first, and the events already queued
  // are then handled in one go.
  void WaitForInput(int timeoutMs) override {
    SDL_Event e;
    Clock& clock = CurrentClock();
    if (runner_) {
      // A script runs on real windows too: its commands come before the user's input.
      std::uint64_t now = clock.NowMs(), due = 0;
      // When Poll returns true this does not wait: it handles what is queued and goes back to the
      // caller at once.
      if (runner_->Poll(now, due)) {
        while (SDL_PollEvent(&e)) Handle(e);
        return;
      }
      // The largest value means the script has no time to wait for. Otherwise the wait is
      // shortened: a timeout of 500 with a command due in 200 ms becomes 200, and so does a wait
      // without limit. The cap of 2^30 keeps the difference within an int.
      if (due != std::uint64_t(-1)) {
        int untilDue = int(std::min<std::uint64_t>(due - now, 1u << 30));
        timeoutMs = timeoutMs < 0 ? untilDue : std::min(timeoutMs, untilDue);
      }
    }
    bool got;
    // If the clock can skip ahead by the timeout, no real time is spent and the queue is only
    // polled.
    if (timeoutMs >= 0 && clock.SkipTo(clock.NowMs() + std::uint64_t(timeoutMs)))
      got = SDL_PollEvent(&e) != 0;
    else if (timeoutMs < 0)
      got = SDL_WaitEvent(&e) != 0;
    else
      got = SDL_WaitEventTimeout(&e, timeoutMs) != 0;
    if (!got) return;
    Handle(e);
    while (SDL_PollEvent(&e)) Handle(e);
  }

  // Without a script the input never counts as exhausted.
  bool InputExhausted() const override { return runner_ && runner_->Exhausted(CurrentClock().NowMs()); }
  bool HasInputScript() const override { return runner_ != nullptr; }

  // Handle has no case for this event type, so it does nothing but end the wait in WaitForInput.
  void Wake() override {
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
  }

 private:
  // Null for an id that is not in the map, as when events of a destroyed window are still queued;
  // the callers skip those.
  HWND WindowOf(Uint32 id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        // SDL counts from the corner of its own window, which has no border and takes its place
        // and size from GetWindowRect, so the point is relative to the whole window with its
        // frame, not to the client area.
        if (HWND h = WindowOf(e.motion.windowID))
          InjectMouseInWindow(h, MouseAction::Move, POINT{e.motion.x, e.motion.y});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWND h = WindowOf(e.button.windowID);
        if (!h) break;
        MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                        : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                               : MouseButton::Left;
        InjectMouseInWindow(h, e.type == SDL_MOUSEBUTTONDOWN ? MouseAction::Down : MouseAction::Up,
                            POINT{e.button.x, e.button.y}, b);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        unsigned vk = VirtualKey(e.key.keysym.sym);
        if (!vk) break;
        bool down = e.type == SDL_KEYDOWN;
        unsigned char ch = 0;
        if (down) {
          // Characters come as text input, except those of keys that type control codes and
          // letters typed with Alt or Ctrl, which SDL does not send as text.
          switch (vk) {
            case VK_RETURN:
              ch = '\r';
              break;
            case VK_ESCAPE:
              ch = 27;
              break;
            case VK_TAB:
              ch = '\t';
              break;
            case VK_BACK:
              ch = 8;
              break;
            default:
              // Ctrl with a letter gives the control code: 'C' is 0x43, and 0x43 & 0x1F is 3. Alt
              // with a letter gives the lower-case one, 'F' becoming 'f', and with a digit the
              // digit itself. Ctrl is tested first, so Ctrl+Alt with a letter gives the control
              // code.
              if ((e.key.keysym.mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z')
                ch = static_cast<unsigned char>(vk & 0x1F);
              else if ((e.key.keysym.mod & KMOD_ALT) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
                ch = static_cast<unsigned char>(vk >= 'A' ? vk + 32 : vk);
          }
        }
        // SDL may also send the character of an Alt or Ctrl key as text; the key has typed it.
        if (down) typedWithModifier_ = (e.key.keysym.mod & (KMOD_ALT | KMOD_CTRL)) && ch >= ' ' ? ch : 0;
        InjectKey(vk, down, ch);
        break;
      }
      case SDL_TEXTINPUT: {
        rtl::AnsiString text = rtl::Utf8ToAnsi(e.text.text);
        // After Alt+F has typed 'f', a text of "f" or "F" is its echo and is dropped. The mark is
        // cleared whatever the text was, so at most one text is dropped for a key.
        bool echo = typedWithModifier_ && text.size() == 1 &&
                    std::tolower(static_cast<unsigned char>(text[0])) == typedWithModifier_;
        typedWithModifier_ = 0;
        if (echo) break;
        // Typed from the UTF-8 text and not from the ANSI copy, which may lack the character. One
        // outside the basic plane goes in as two units, its surrogate pair.
        for (char16_t unit : rtl::Utf8ToWide(e.text.text)) InjectWideChar(unit);
        break;
      }
      case SDL_WINDOWEVENT: {
        HWND h = WindowOf(e.window.windowID);
        if (!h) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            // This only passes the request on; the SDL window stays until WindowDestroyed is
            // called.
            InjectClose(h);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            // The pixels are still in our surface, so they are copied again whole, with no repaint
            // by the window.
            if (const gdi::Surface* s = GetWindowSurface(h)) Present(h, *s, s->Bounds());
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A disabled window is not made active by SDL's focus, and one that is active already
            // is not activated again.
            if (IsWindowEnabled(h) && GetActiveWindow() != h) SetActiveWindow(h);
            break;
          default:
            break;
        }
        break;
      }
      default:
        break;
    }
  }

  Uint32 wakeEvent_;
  unsigned char typedWithModifier_ = 0;  // the character the last key typed with Alt or Ctrl
  std::unique_ptr<detail::ScriptRunner> runner_;
  std::unordered_map<HWND, SDL_Window*> windows_;
  std::unordered_map<Uint32, HWND> byId_;
};

}  // namespace

namespace detail {
// `runner` is moved from only on success. On failure it stays with the caller, null is returned
// and `error`, if given, says why. The hints have to be set before SDL_InitSubSystem, which reads
// them when it picks a driver.
std::unique_ptr<Display> CreateSdlDisplayWithScript(std::unique_ptr<ScriptRunner>& runner, std::string* error) {
  // SIGINT and SIGTERM are the message loop's business (Termination.cpp), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only the display servers the environment names are tried (SDL_VIDEODRIVER still wins).
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as absent. With both present the list is
  // "wayland,x11", so Wayland is tried first; with neither, no hint is set and the choice is left
  // to SDL.
  std::string servers = std::string(wayland && *wayland ? "wayland," : "") + (x && *x ? "x11" : "");
  if (!SDL_getenv("SDL_VIDEODRIVER") && !servers.empty())
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, servers.c_str(), SDL_HINT_DEFAULT);
  std::string where = std::string("cannot open the display") + (wayland && *wayland ? std::string(" ") + wayland : "") +
                      (x && *x ? std::string(" ") + x : "");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = where + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // When no real display answers, SDL settles for a driver that shows nothing: windows nobody
  // can see and input that never comes. Those run only when SDL_VIDEODRIVER names them.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool invisible = driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
                              SDL_strcasecmp(driver, "evdev") == 0);
  // The driver's name has to occur in SDL_VIDEODRIVER, so a list such as "x11,dummy" also permits
  // "dummy".
  if (invisible && !(asked && SDL_strcasestr(asked, driver))) {
    if (error) *error = where + " (SDL offers only its driver " + std::string(driver) + ")";
    // The subsystems did start in this case, so they are shut down again before the failure is
    // reported.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  return std::make_unique<SdlDisplay>(std::move(runner));
}
}  // namespace detail

std::unique_ptr<Display> CreateSdlDisplay(std::string* error) {
  // The other function takes its runner by reference, so an empty one needs a variable; the
  // display then runs on the user's input alone.
  std::unique_ptr<detail::ScriptRunner> none;
  return detail::CreateSdlDisplayWithScript(none, error);
}

}  // namespace win
