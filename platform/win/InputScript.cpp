// The input script: parsing, running one command through the input calls, the window tree
// dump, and the runner a display calls each time the program waits for input.
#include "win/InputScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "gdi/Bitmap.h"
#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

namespace {

// Types one UTF-16 unit of a script's text: a Windows-1252 character as its key, any other as
// a character without a key.
void TypeUnit(char16_t unit) {
  // A surrogate half has no code page byte, so it goes to InjectWideChar unit by unit. Characters
  // with a byte go through InjectChar, which gives letters, digits and a few others their real
  // key, and capitals their Shift.
  int ansi = unit >= 0xD800 && unit <= 0xDFFF ? -1 : rtl::CodePointToAnsiChar(unit);
  if (ansi >= 0)
    InjectChar(static_cast<unsigned char>(ansi));
  else
    InjectWideChar(unit);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
  // What is left of the line starts with the blank right after the word; "type" counts on that to
  // remove exactly one. At the end of the line the word is empty.
  rest = Trim(rest);
  std::size_t n = 0;
  while (n < rest.size() && !std::isspace(static_cast<unsigned char>(rest[n]))) ++n;
  std::string_view w = rest.substr(0, n);
  rest.remove_prefix(n);
  return w;
}

// The whole word must be a number that fits an int: "-5" passes, while "12px", "+5" and an empty
// word fail.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The largest signed 16-bit value. The same bound is used for negative values, so -32768 is
// refused.
constexpr int kMaxCoordinate = 32767;

std::string Quote(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// Arguments after which a '#' starts a comment.
std::string_view StripComment(std::string_view s) {
  // Cuts at the first '#', even inside a word. "type", "window" and "shot" do not use it, so their
  // text may contain one.
  std::size_t p = s.find('#');
  return p == std::string_view::npos ? s : s.substr(0, p);
}

struct NamedKey {
  const char* name;
  unsigned vk;
  unsigned char ch;
};
constexpr NamedKey kKeys[] = {
    {"Enter", VK_RETURN, '\r'}, {"Return", VK_RETURN, '\r'}, {"Escape", VK_ESCAPE, 27}, {"Esc", VK_ESCAPE, 27},
    {"Space", VK_SPACE, ' '},   {"Tab", VK_TAB, '\t'},       {"Backspace", VK_BACK, 8}, {"Delete", VK_DELETE, 0},
    {"Del", VK_DELETE, 0},      {"Insert", VK_INSERT, 0},    {"Home", VK_HOME, 0},      {"End", VK_END, 0},
    {"Left", VK_LEFT, 0},       {"Right", VK_RIGHT, 0},      {"Up", VK_UP, 0},          {"Down", VK_DOWN, 0},
    {"PageUp", VK_PRIOR, 0},    {"PageDown", VK_NEXT, 0},    {"Alt", VK_MENU, 0},
};

}  // namespace

// Takes off the modifiers, then tries the named keys, F1 to F12, and last a single character. The
// order matters for "F", which is too short for a function key and so is the letter.
bool ParseKeyName(std::string_view name, ScriptCommand& command) {
  command.modifiers = 0;
  static const std::pair<const char*, unsigned> kMods[] = {
      {"Shift+", ScriptCommand::kShift}, {"Ctrl+", ScriptCommand::kCtrl}, {"Alt+", ScriptCommand::kAlt}};
  // Goes round until a pass removes nothing, so the modifiers may come in any order:
  // "Ctrl+Shift+A" loses "Ctrl+" in the first pass and "Shift+" in the second.
  for (bool again = true; again;) {
    again = false;
    for (auto& [prefix, bit] : kMods) {
      std::string_view p(prefix);
      // Something must remain after the prefix. "Ctrl+" alone is therefore left whole and fails as
      // unknown, while "Ctrl++" becomes Ctrl with the '+' character.
      if (name.size() > p.size() && rtl::SameText(name.substr(0, p.size()), p)) {
        command.modifiers |= bit;
        name.remove_prefix(p.size());
        again = true;
      }
    }
  }
  for (const NamedKey& k : kKeys)
    if (rtl::SameText(name, k.name)) {
      command.vk = k.vk;
      command.ch = k.ch;
      // With Ctrl or Alt held, a named key types nothing, except that Enter, Escape and Space keep
      // their character: Ctrl+Tab has none, Alt+Space has a blank.
      if ((command.modifiers & (ScriptCommand::kCtrl | ScriptCommand::kAlt)) && k.vk != VK_RETURN && k.vk != VK_ESCAPE)
        command.ch = k.vk == VK_SPACE ? ' ' : 0;
      return true;
    }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    // "F0" and "F13" fall through to the single-character case and fail there for their length.
    if (ParseInt(name.substr(1), n) && n >= 1 && n <= 12) {
      command.vk = VK_F1 + unsigned(n - 1);
      command.ch = 0;
      return true;
    }
  }
  rtl::AnsiString ansi = rtl::Utf8ToAnsi(name);
  if (ansi.size() != 1) return false;
  unsigned char c = static_cast<unsigned char>(ansi[0]);
  bool shift = command.modifiers & ScriptCommand::kShift;
  // The bound keeps accented letters out whatever the locale says; they go out through VK_PACKET
  // below.
  if (std::isalpha(c) && c < 0x80) {
    command.vk = unsigned(std::toupper(c));
    // Ctrl turns a letter into its control code: 'C' is 0x43, and 0x43 & 0x1F is 3. Without Ctrl
    // or Alt a capital brings its own Shift, so "A" equals "Shift+a". With Alt the case follows
    // Shift alone, so "Alt+F" carries 'f'.
    if (command.modifiers & ScriptCommand::kCtrl)
      command.ch = static_cast<unsigned char>(command.vk & 0x1F);
    else if (std::isupper(c) && !(command.modifiers & ScriptCommand::kAlt))
      command.ch = c, command.modifiers |= ScriptCommand::kShift;
    else
      command.ch = static_cast<unsigned char>(shift ? std::toupper(c) : std::tolower(c));
  } else if (c >= '0' && c <= '9') {
    // A digit's key code is the digit's own character code.
    command.vk = c;
    command.ch = (command.modifiers & ScriptCommand::kCtrl) ? 0 : c;
  } else {
    command.vk = VK_PACKET;
    command.ch = c;
  }
  return true;
}

// All or nothing: the first bad line ends the parse with its number and reason in error, and
// commands is left empty.
bool ParseInputScript(std::string_view text, std::vector<ScriptCommand>& commands, ScriptError& error) {
  commands.clear();
  int lineNo = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; then everything left is used up, which ends the loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = Trim(line);
    // Blank and comment lines are skipped after being counted, so line numbers in messages match
    // the script.
    if (rest.empty() || rest.front() == '#') continue;
    ScriptCommand c;
    // Kept with the command because the runner names the line when the command fails at run time.
    c.line = lineNo;
    std::string_view word = NextWord(rest);
    // Returns false so that a failing branch can end the parse with one return statement.
    auto fail = [&](std::string reason) {
      error.line = lineNo;
      error.reason = std::move(reason);
      commands.clear();
      return false;
    };
    // Has already reported the error when it answers false, so callers just return. A comment
    // after the arguments is allowed, as in "click 10 20 # OK button".
    auto noMore = [&](std::string_view args) -> bool {
      std::string_view extra = Trim(StripComment(args));
      if (!extra.empty()) {
        fail("too many words: " + Quote(extra));
        return false;
      }
      return true;
    };
    static const std::pair<const char*, ScriptCommand::Kind> kMouse[] = {{"click", ScriptCommand::Click},
                                                                         {"dblclick", ScriptCommand::DoubleClick},
                                                                         {"rclick", ScriptCommand::RightClick},
                                                                         {"down", ScriptCommand::Down},
                                                                         {"up", ScriptCommand::Up},
                                                                         {"move", ScriptCommand::Move}};
    bool mouse = false;
    for (auto& [name, kind] : kMouse)
      if (word == name) {
        mouse = true;
        c.kind = kind;
      }
    if (mouse) {
      std::string_view args = StripComment(rest);
      // The declaration runs left to right, so the first word is X and the second Y.
      std::string_view xs = NextWord(args), ys = NextWord(args);
      if (xs.empty() || ys.empty()) return fail(std::string(word) + ": missing the coordinates X Y");
      if (!ParseInt(xs, c.x)) return fail("not a number " + Quote(xs));
      if (!ParseInt(ys, c.y)) return fail("not a number " + Quote(ys));
      // Mouse messages carry 16-bit coordinates, and the window arithmetic must not overflow.
      for (auto [value, written] : {std::pair{c.x, xs}, std::pair{c.y, ys}})
        if (value < -kMaxCoordinate || value > kMaxCoordinate)
          return fail("coordinate outside ±" + std::to_string(kMaxCoordinate) + " " + Quote(written));
      if (!noMore(args)) return false;
    } else if (word == "key") {
      c.kind = ScriptCommand::Key;
      std::string_view args = StripComment(rest);
      std::string_view name = NextWord(args);
      if (name.empty()) {
        // "key #" names the character '#'
        std::string_view raw = Trim(rest);
        // Stripping the comment has emptied the argument; a lone '#' is taken as the key, and
        // anything longer counts as a comment with the name missing.
        if (raw == "#")
          name = raw;
        else
          return fail("key: missing the key's name");
      } else if (!noMore(args)) {
        return false;
      }
      if (!ParseKeyName(name, c)) return fail("unknown key " + Quote(name));
    } else if (word == "type") {
      c.kind = ScriptCommand::Type;
      // One blank separates the command from its text and further ones are typed: three blanks and
      // "a" after "type" give two blanks and "a". Blanks at the end of the line were trimmed
      // earlier.
      if (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
      if (rest.empty()) return fail("type: missing the text");
      c.text = rtl::Utf8ToAnsi(rest);
      // Typing uses the UTF-16 units, which keep characters that the code page of c.text lacks.
      c.typed = rtl::Utf8ToWide(rest);
    } else if (word == "wait") {
      c.kind = ScriptCommand::Wait;
      std::string_view args = StripComment(rest);
      std::string_view ms = NextWord(args);
      if (ms.empty()) return fail("wait: missing the milliseconds");
      // The upper bound is one hour.
      if (!ParseInt(ms, c.ms) || c.ms < 0 || c.ms > 3600000)
        return fail("not a number of milliseconds (0 to 3600000) " + Quote(ms));
      if (!noMore(args)) return false;
    } else if (word == "close" || word == "dump") {
      c.kind = word == "close" ? ScriptCommand::Close : ScriptCommand::Dump;
      if (!noMore(rest)) return false;
    } else if (word == "window") {
      c.kind = ScriptCommand::Window;
      // The rest of the line is the caption, blanks and '#' included. It is converted to the code
      // page because it is compared with GetWindowText.
      std::string_view caption = Trim(rest);
      if (caption.empty()) return fail("window: missing the caption");
      c.text = rtl::Utf8ToAnsi(caption);
    } else if (word == "drag") {
      c.kind = ScriptCommand::Drag;
      std::string_view args = StripComment(rest);
      // The words fill these in order: the start point, then the end point.
      int* values[] = {&c.x, &c.y, &c.x2, &c.y2};
      for (int* v : values) {
        std::string_view w = NextWord(args);
        if (w.empty()) return fail("drag: missing the coordinates X1 Y1 X2 Y2");
        if (!ParseInt(w, *v)) return fail("not a number " + Quote(w));
        if (*v < -kMaxCoordinate || *v > kMaxCoordinate)
          return fail("coordinate outside ±" + std::to_string(kMaxCoordinate) + " " + Quote(w));
      }
      if (!noMore(args)) return false;
    } else if (word == "shot") {
      c.kind = ScriptCommand::Shot;
      std::string_view file = Trim(rest);
      if (file.empty()) return fail("shot: missing the file name");
      // Stays UTF-8 here, for use in error messages, and is converted when the picture is saved.
      c.text = std::string(file);
    } else {
      return fail("unknown command " + Quote(word));
    }
    commands.push_back(std::move(c));
  }
  return true;
}

std::vector<ScriptCommand> LoadInputScriptOrExit(const std::string& fileName) {
  // Opened as binary so that the bytes arrive as they are; ParseInputScript removes the carriage
  // returns itself.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "KW_INPUT %s: cannot read the file\n", fileName.c_str());
    std::exit(2);
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::vector<ScriptCommand> commands;
  ScriptError error;
  if (!ParseInputScript(buf.str(), commands, error)) {
    std::fprintf(stderr, "KW_INPUT %s:%d: %s\n", fileName.c_str(), error.line, error.reason.c_str());
    std::exit(2);
  }
  return commands;
}

// Whether a point in the client coordinates of the active top-level window falls on a window
// of the screen (that one, frame and caption included, or another: a menu's open sub-menu): a
// press anywhere else would reach nothing a user could click.
static bool OnSomeWindow(HWND topLevel, POINT pt) {
  if (const gdi::Surface* surface = GetWindowSurface(topLevel)) {
    // Moves the point from client to surface coordinates, so a negative one can land on the
    // caption: with the client area at (4, 24), point (10, -10) becomes (14, 14), inside the
    // surface.
    RECT client = GetClientAreaInSurface(topLevel);
    int x = pt.x + client.left, y = pt.y + client.top;
    if (x >= 0 && y >= 0 && x < surface->Width() && y < surface->Height()) return true;
  }
  POINT screen = pt;
  // Off this window's surface, any window at that screen point will do.
  return ClientToScreen(topLevel, screen) && WindowFromPoint(screen) != nullptr;
}

// Mouse and key commands only queue input, so true means it was delivered, not that a window has
// acted on it. On false, reason says why. A wait does nothing here, because Poll keeps the time.
bool RunScriptCommand(const ScriptCommand& c, std::ostream& out, std::string& reason) {
  if (c.kind == ScriptCommand::Wait) return true;
  if (c.kind == ScriptCommand::Dump) {
    out << DumpWindowTree();
    out.flush();
    return true;
  }
  if (c.kind == ScriptCommand::Window) {
    // The caption as given, else the first whose caption begins with it (a title that marks
    // unsaved changes).
    HWND found = nullptr;
    // All windows are tried for the exact caption before any is tried for a beginning, so "Notes"
    // finds the window "Notes" even when "Notes 2" comes first. Within a pass the first match
    // stays.
    for (bool prefix : {false, true})
      for (HWND h : GetChildWindows(nullptr)) {
        if (found || !IsWindowVisible(h)) continue;
        std::string caption = GetWindowText(h);
        if (prefix ? caption.rfind(c.text, 0) == 0 : caption == c.text) found = h;
      }
    if (HWND h = found) {
      // Refused because ResolveRawInput drops keys and uncaptured mouse input for a disabled
      // top-level window.
      if (!IsWindowEnabled(h)) {
        reason = "the window " + Quote(rtl::AnsiToUtf8(c.text)) + " is disabled (behind a modal one)";
        return false;
      }
      BringWindowToTop(h);
      SetActiveWindow(h);
      return true;
    }
    reason = "no window is shown with the caption " + Quote(rtl::AnsiToUtf8(c.text));
    return false;
  }
  // Chosen once, so all the input of one command goes to the same top-level window.
  HWND target = GetInputTarget();
  if (!target) {
    reason = "no window is shown";
    return false;
  }
  POINT pt{c.x, c.y};
  // A plain move is not checked and may point at nothing. For a drag just the start is checked, so
  // it may end outside the windows.
  bool mouse = c.kind == ScriptCommand::Click || c.kind == ScriptCommand::DoubleClick ||
               c.kind == ScriptCommand::Down || c.kind == ScriptCommand::Up || c.kind == ScriptCommand::Drag;
  if (mouse && !OnSomeWindow(target, pt)) {
    reason = "no window at " + std::to_string(c.x) + " " + std::to_string(c.y);
    return false;
  }
  switch (c.kind) {
    case ScriptCommand::Click:
      InjectMouse(target, MouseAction::Down, pt);
      InjectMouse(target, MouseAction::Up, pt);
      break;
    case ScriptCommand::RightClick:
      InjectMouse(target, MouseAction::Down, pt, MouseButton::Right);
      InjectMouse(target, MouseAction::Up, pt, MouseButton::Right);
      break;
    case ScriptCommand::DoubleClick:
      // Sends two ordinary clicks; ResolveRawInput makes the second press a double click when
      // time, distance and window class allow it.
      for (int i = 0; i < 2; ++i) {
        InjectMouse(target, MouseAction::Down, pt);
        InjectMouse(target, MouseAction::Up, pt);
      }
      break;
    case ScriptCommand::Down:
      InjectMouse(target, MouseAction::Down, pt);
      break;
    case ScriptCommand::Up:
      InjectMouse(target, MouseAction::Up, pt);
      break;
    case ScriptCommand::Move:
      InjectMouse(target, MouseAction::Move, pt);
      break;
    case ScriptCommand::Drag: {
      // As a hand moves it: a press, moves a few pixels apart (at least one), the release.
      constexpr int kStep = 4;
      // The longer axis sets the number of moves: from (0, 0) to (10, 3) it is 10 / 4 = 2, which
      // gives moves to (5, 1) and (10, 3).
      int steps = std::max({1, std::abs(c.x2 - c.x) / kStep, std::abs(c.y2 - c.y) / kStep});
      InjectMouse(target, MouseAction::Down, pt);
      // The coordinate limit keeps the product within an int: at most 65534 * 16383, about 1.07
      // billion. The last move lands exactly on the end point.
      for (int i = 1; i <= steps; ++i)
        InjectMouse(target, MouseAction::Move, POINT{c.x + (c.x2 - c.x) * i / steps, c.y + (c.y2 - c.y) * i / steps});
      InjectMouse(target, MouseAction::Up, POINT{c.x2, c.y2});
      break;
    }
    case ScriptCommand::Key: {
      bool shift = c.modifiers & ScriptCommand::kShift, ctrl = c.modifiers & ScriptCommand::kCtrl,
           alt = c.modifiers & ScriptCommand::kAlt;
      // Modifiers go down before the key and come up after it, in reverse order, since QueueKey
      // notes Alt and Ctrl as they are when the key is queued.
      if (shift) InjectKey(VK_SHIFT, true);
      if (ctrl) InjectKey(VK_CONTROL, true);
      if (alt) InjectKey(VK_MENU, true);
      InjectKey(c.vk, true, c.ch);
      InjectKey(c.vk, false);
      if (alt) InjectKey(VK_MENU, false);
      if (ctrl) InjectKey(VK_CONTROL, false);
      if (shift) InjectKey(VK_SHIFT, false);
      break;
    }
    case ScriptCommand::Type:
      // Queues the whole text at once. Poll types in slices instead and gets here for a Type
      // command just when no window is shown, which the check above then reports.
      for (char16_t unit : c.typed) TypeUnit(unit);
      break;
    case ScriptCommand::Close:
      InjectClose(target);
      break;
    case ScriptCommand::Shot: {
      const gdi::Surface* s = GetWindowSurface(target);
      RECT client = GetClientAreaInSurface(target);
      if (!s) {
        reason = "the window has no picture";
        return false;
      }
      // The picture holds the client area alone, so its pixels have the same coordinates as the
      // script's mouse commands.
      gdi::Surface shot(client.Width(), client.Height());
      for (int y = 0; y < client.Height(); ++y)
        for (int x = 0; x < client.Width(); ++x) shot.SetPixelAt(x, y, s->PixelAt(client.left + x, client.top + y));
      // A failed save becomes a reason like any other, so the script goes on after it.
      try {
        gdi::SavePng(shot, rtl::Utf8ToAnsi(c.text));
      } catch (const std::exception& e) {
        reason = "cannot write " + Quote(c.text) + ": " + e.what();
        return false;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

namespace {

// Escaped line breaks and quotes keep each window on one line of the dump and its caption easy to
// delimit. Other characters pass through as UTF-8.
std::string EscapeText(std::string_view ansi) {
  std::string out;
  for (char ch : rtl::AnsiToUtf8(ansi)) {
    if (ch == '"' || ch == '\\')
      out += '\\', out += ch;
    else if (ch == '\n')
      out += "\\n";
    else if (ch == '\r')
      out += "\\r";
    else if (ch == '\t')
      out += "\\t";
    else
      out += ch;
  }
  return out;
}

// Writes a window, its clickable parts and then its children, two blanks deeper at each level.
// Rectangles are in the client coordinates of the top-level window, so they can be used directly
// in mouse commands.
void DumpWindow(HWND h, HWND top, int depth, std::string& out) {
  LRESULT code = SendMessage(h, WM_GETDLGCODE, 0, 0);
  std::string text = GetWindowText(h);
  if (code & DLGC_HASSETSEL) {
    // A password field shows its mask instead of its text, at the same length: "abc" masked with
    // '*' is dumped as "***".
    LRESULT pw = SendMessage(h, EM_GETPASSWORDCHAR, 0, 0);
    if (pw) text = std::string(text.size(), char(pw));
  }
  RECT r;
  GetClientRect(h, r);
  // The client rectangle of a child starts at its own origin and has to be shifted; that of the
  // top-level window is already in the right coordinates.
  if (h != top) {
    POINT p{0, 0};
    MapWindowPoints(h, top, &p, 1);
    gdi::OffsetRect(r, p.x, p.y);
  }
  out.append(std::size_t(depth) * 2, ' ');
  out += GetClassName(h) + " \"" + EscapeText(text) + "\" (" + std::to_string(r.left) + "," + std::to_string(r.top) +
         ")-(" + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  out += IsWindowEnabled(h) ? " enabled" : " disabled";
  out += IsWindowVisible(h) ? " visible" : " hidden";
  if (GetFocus() == h) out += " focused";
  // Push buttons are left out, so the check state is asked of the other kinds of button, such as
  // check boxes.
  if ((code & DLGC_BUTTON) && !(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
      SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
    out += " checked";
  if (code & DLGC_DEFPUSHBUTTON) out += " default";
  if (code & DLGC_CANCELBUTTON) out += " cancel";
  out += detail::ListBoxDumpState(h);
  out += detail::MenuDumpState(h);
  out += '\n';
  POINT origin{0, 0};
  // Parts come in the window's own client coordinates; this is the shift that brings them to those
  // of the top-level window.
  if (h != top) MapWindowPoints(h, top, &origin, 1);
  for (const WindowPart& part : GetClickableParts(h)) {
    out.append(std::size_t(depth + 1) * 2, ' ');
    out += "part " + part.kind + " \"" + EscapeText(part.text) + "\" (" + std::to_string(part.rect.left + origin.x) +
           "," + std::to_string(part.rect.top + origin.y) + ")-(" + std::to_string(part.rect.right + origin.x) + "," +
           std::to_string(part.rect.bottom + origin.y) + ")";
    if (!part.state.empty()) out += " " + part.state;
    out += '\n';
  }
  for (HWND c : GetChildWindows(h)) DumpWindow(c, top, depth + 1, out);
}

}  // namespace

std::vector<WindowPart> GetClickableParts(HWND hwnd) {
  std::vector<WindowPart> parts;
  // The window fills the vector through the pointer while SendMessage runs, so it must not keep
  // the pointer. One that ignores the message leaves the list empty.
  SendMessage(hwnd, WM_GETCLICKABLEPARTS, 0, reinterpret_cast<LPARAM>(&parts));
  return parts;
}

std::string DumpWindowTree() {
  std::string out;
  for (HWND top : GetChildWindows(nullptr)) DumpWindow(top, top, 0, out);
  return out;
}

// ---- the runner ------------------------------------------------------------------------------

namespace detail {

// The stream is not owned and must outlive the runner; with nullptr, output goes to standard
// output.
ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, std::string sourceName, std::ostream* out)
    : commands_(std::move(commands)), source_(std::move(sourceName)), out_(out) {}

ScriptRunner::~ScriptRunner() = default;

// Runs at most one command, or one slice of a long text, and returns true if it did. On false, due
// holds the time to ask again.
bool ScriptRunner::Poll(std::uint64_t now, std::uint64_t& due) {
  if (now < waitUntil_) {
    due = waitUntil_;
    return false;
  }
  if (next_ >= commands_.size()) {
    // The largest value tells the caller that the script has nothing more to wait for.
    due = std::numeric_limits<std::uint64_t>::max();
    return false;
  }
  const ScriptCommand& c = commands_[next_];
  // Without a window to type into, the command goes on to RunScriptCommand, which reports it, and
  // the script moves on.
  if (c.kind == ScriptCommand::Type && GetInputTarget()) {
    // A long text is typed a slice at a time, each handled before the next comes, so that the
    // queue never holds more than a slice of key strokes.
    constexpr std::size_t kSlice = 4096;
    // 10000 units take three calls, of 4096, 4096 and 1808.
    std::size_t end = std::min(c.typed.size(), typed_ + kSlice);
    for (; typed_ < end; ++typed_) {
      TypeUnit(c.typed[typed_]);
    }
    // The command counts as done when its last slice is out; typed_ starts again from zero for the
    // next text.
    if (typed_ == c.typed.size()) {
      typed_ = 0;
      ++next_;
    }
    return true;
  }
  // Moves on before the command runs, so a failed one is reported once and not tried again.
  ++next_;
  if (c.kind == ScriptCommand::Wait) {
    // Counted from the moment the command is reached: at 1000 ms, "wait 250" holds the script
    // until 1250.
    waitUntil_ = now + std::uint64_t(c.ms);
    return true;
  }
  std::string reason;
  // A failure is reported with its line, and the script continues with the next command.
  if (!RunScriptCommand(c, out_ ? *out_ : std::cout, reason))
    std::fprintf(stderr, "KW_INPUT %s:%d: %s\n", source_.c_str(), c.line, reason.c_str());
  return true;
}

bool ScriptRunner::Exhausted(std::uint64_t now) const {
  // A wait at the end of the script still counts, which gives the program that time before input
  // is taken to be over.
  return next_ >= commands_.size() && now >= waitUntil_;
}

}  // namespace detail

}  // namespace win
