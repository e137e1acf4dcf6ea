// The input script: a text file of commands that drives a program's windows as a user would,
// through the same input calls a display back end makes. KW_INPUT=FILE gives one to the
// program; each command runs when the program next waits for input (its message loop or a
// modal loop), after everything pending has been handled and painted.
//
//   # comment               blank lines and lines starting with # are skipped
//   click X Y               left button down and up at a client point of the active window
//   dblclick X Y            two clicks at once (a double click)
//   rclick X Y              the right button down and up (a pop-up menu's click)
//   down X Y / up X Y       the left button alone
//   move X Y                the mouse to a point (with the button as it is)
//   key NAME                Enter, Escape, Space, Tab, Backspace, Delete, Home, End, Left,
//                           Right, Up, Down, F1..F12, Alt (alone), a single character; prefixed
//                           by Shift+, Ctrl+ or Alt+ (Shift+Tab, Alt+V)
//   type TEXT               the characters of TEXT (the rest of the line, UTF-8) as typed
//   wait MS                 let the loop run for MS milliseconds (timers fire)
//   close                   close the active window through its frame, as the user would
//   shot FILE.png           write the active window's client area as a PNG image
//   dump                    print the window tree on standard output, with the clickable
//                           parts of each window (see WindowPart) indented under it
//   window CAPTION          activate the shown top-level window with that caption (the rest
//                           of the line; else the first whose caption begins with it), as a
//                           click on it would: it becomes the active window
//   drag X1 Y1 X2 Y2        left button down at X1 Y1, moves in steps to X2 Y2, up there
//
// "The active window" is the modal one while one runs, else the one last activated. An unknown or malformed command
// stops the program: "KW_INPUT FILE:LINE: reason" on standard error and exit status 2. When the script is used up, a
// modal loop ends as if its window were closed and a message loop ends.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/Messages.h"

namespace win {

struct ScriptCommand {
  enum Kind { Click, DoubleClick, RightClick, Down, Up, Move, Key, Type, Wait, Close, Shot, Dump, Window, Drag };
  Kind kind = Click;
  int line = 0;
  int x = 0, y = 0;        // mouse commands
  int x2 = 0, y2 = 0;      // drag: where it ends
  unsigned vk = 0;         // key: the key,
  unsigned modifiers = 0;  //      with these held (kShift | kCtrl | kAlt)
  unsigned char ch = 0;    //      and the character it types
  std::string text;        // type, window: cp1252 characters; shot: the file name (UTF-8)
  std::u16string typed;    // type: the characters as written, those cp1252 lacks included
  int ms = 0;              // wait
  static constexpr unsigned kShift = 1, kCtrl = 2, kAlt = 4;
};

// A parse failure: the 1-based line and a reason.
struct ScriptError {
  int line = 0;
  std::string reason;
};

// Reads a script; false with `error` set at the first bad line (nothing is run then).
bool ParseInputScript(std::string_view text, std::vector<ScriptCommand>& commands, ScriptError& error);
// The key a `key` argument names ("Shift+Tab", "Alt+V", "a"); false when it names none.
bool ParseKeyName(std::string_view name, ScriptCommand& command);

// Runs one command against the current windows (input is queued, not yet handled). `dump`
// and `shot` write now. Returns false with a reason when it could not run (no window to
// take it, an unwritable file); a reason is worth a line on standard error, not an exit.
bool RunScriptCommand(const ScriptCommand& command, std::ostream& out, std::string& reason);

// The window tree as `dump` prints it: one line per window, indented two spaces per level:
//   CLASS "text" (left,top)-(right,bottom) [enabled visible focused checked]
// the rectangle is the client area in the top-level window's client coordinates; the text of
// an edit field with a password character is that many stars. A list box adds its item count,
// the selected items and the first item shown: items=5 selected=1,3 top=0; a shown menu its
// entries and the highlighted one: items=4 highlight=2 "&Ver". Under each window, one level
// deeper, the parts it reports (WM_GETCLICKABLEPARTS):
//   part KIND "text" (left,top)-(right,bottom) [STATE]
std::string DumpWindowTree();

// `dump` sends WM_GETCLICKABLEPARTS to every window with lParam pointing at a
// std::vector<WindowPart>; a window with such parts appends them (a window that does not
// handle the message leaves the list alone).
std::vector<WindowPart> GetClickableParts(HWND hwnd);

class Display;
// A headless back end that runs `script` (as KW_INPUT would; `sourceName` names it in
// messages; `dump` writes to `out`, standard output when nullptr).
std::unique_ptr<Display> CreateScriptedHeadlessDisplay(std::vector<ScriptCommand> script, std::string sourceName,
                                                       std::ostream* out = nullptr);
// Reads the script file KW_INPUT names; on a bad line or an unreadable file it writes
// "KW_INPUT FILE:LINE: reason" on standard error and ends the process with status 2.
std::vector<ScriptCommand> LoadInputScriptOrExit(const std::string& fileName);

}  // namespace win
