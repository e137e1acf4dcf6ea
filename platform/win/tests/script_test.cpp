// The input script: parsing (with its errors), each command against live windows, the dump,
// the end of a script in a message loop and in a modal loop, and KW_INPUT from outside.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "WinTest.h"
#include "gdi/Bitmap.h"
#include "win/InputScript.h"

namespace wintest {
namespace {

TEST(InputScriptParse, BadLinesAreRefusedWithTheirLineNumber) {
  // A script with one bad line, and the line number and exact reason expected for it.
  struct Case {
    const char* script;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"jump 1 2", 1, "unknown command 'jump'"},
      {"# ok\n\nclick 1", 3, "click: missing the coordinates X Y"},
      {"click a 2", 1, "not a number 'a'"},
      {"click 2147483647 5", 1, "coordinate outside ±32767 '2147483647'"},
      {"move 5 -32768", 1, "coordinate outside ±32767 '-32768'"},
      {"down 99999999999 1", 1, "not a number '99999999999'"},
      {"move 1 2 3", 1, "too many words: '3'"},
      {"key Hyper", 1, "unknown key 'Hyper'"},
      {"key", 1, "key: missing the key's name"},
      {"type", 1, "type: missing the text"},
      {"wait -5", 1, "not a number of milliseconds (0 to 3600000) '-5'"},
      {"wait", 1, "wait: missing the milliseconds"},
      {"close now", 1, "too many words: 'now'"},
      {"shot", 1, "shot: missing the file name"},
      {"dump\r\nCLICK 1 2", 2, "unknown command 'CLICK'"},
      {"window", 1, "window: missing the caption"},
      {"drag 1 2 3", 1, "drag: missing the coordinates X1 Y1 X2 Y2"},
      {"drag 1 2 3 x", 1, "not a number 'x'"},
      {"drag 1 2 3 40000", 1, "coordinate outside ±32767 '40000'"},
      {"drag 1 2 3 4 5", 1, "too many words: '5'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    EXPECT_FALSE(ParseInputScript(c.script, cmds, err));
    EXPECT_EQ(err.line, c.line);
    EXPECT_EQ(err.reason, c.reason);
    // A failure leaves no commands behind, not even the valid "dump" that stands before the bad
    // line in one case.
    EXPECT_TRUE(cmds.empty());
  }
}

TEST(InputScriptParse, CommandsAndKeyNames) {
  // Each line of the script below gives one command, so cmds[i] comes from line i + 1.
  std::vector<ScriptCommand> cmds;
  ScriptError err;
  ASSERT_TRUE(ParseInputScript(
      "click 10 -2 # comment\n  key Shift+Tab\nkey Alt+V\nkey a\nkey A\nkey ñ\n"
      "type hola # no comment\nwait 250\nshot out dir/x.png\ndblclick 1 1\nkey Enter\nup 32767 -32767\n",
      cmds, err))
      << err.reason;
  ASSERT_EQ(cmds.size(), 12u);
  EXPECT_EQ(cmds[0].kind, ScriptCommand::Click);
  // The trailing comment after the coordinates is dropped, whereas "type" takes the rest of its
  // line as it is, '#' included.
  EXPECT_EQ(cmds[0].y, -2);
  EXPECT_EQ(cmds[1].vk, VK_TAB);
  EXPECT_EQ(cmds[1].modifiers, ScriptCommand::kShift);
  // The virtual key is the upper-case letter, but the character stays 'v' because Shift is not
  // among the modifiers.
  EXPECT_EQ(cmds[2].vk, unsigned('V'));
  EXPECT_EQ(cmds[2].modifiers, ScriptCommand::kAlt);
  EXPECT_EQ(cmds[2].ch, 'v');
  EXPECT_EQ(cmds[3].ch, 'a');
  EXPECT_EQ(cmds[4].ch, 'A');
  // An upper-case letter implies Shift without the script saying so.
  EXPECT_EQ(cmds[4].modifiers, ScriptCommand::kShift);
  // A character without a virtual key of its own here travels as VK_PACKET, and `ch` alone says
  // which one it is.
  EXPECT_EQ(cmds[5].vk, VK_PACKET);
  EXPECT_EQ(cmds[5].ch, 241);  // cp1252, unsigned
  EXPECT_EQ(cmds[6].text, "hola # no comment");
  EXPECT_EQ(cmds[7].ms, 250);
  // The file name runs to the end of the line, so it may contain spaces.
  EXPECT_EQ(cmds[8].text, "out dir/x.png");
  EXPECT_EQ(cmds[9].kind, ScriptCommand::DoubleClick);
  EXPECT_EQ(cmds[10].ch, '\r');
  EXPECT_EQ(cmds[11].x, 32767);  // the largest coordinates a mouse message carries
  EXPECT_EQ(cmds[11].y, -32767);
  // Lines are numbered from 1: "key A" is the fifth.
  EXPECT_EQ(cmds[4].line, 5);
}

class ScriptTest : public WinTest {
 protected:
  // Runs `script` to its end against the current windows through a message loop.
  std::string Run(const std::string& script) {
    // The check is an EXPECT, since an ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    EXPECT_TRUE(ParseInputScript(script, cmds, err)) << err.reason;
    std::ostringstream out;
    // The windows already exist and stay; only the display that feeds them input is exchanged. It
    // gets a pointer to the local `out`, which receives the dump.
    SetDisplay(CreateScriptedHeadlessDisplay(cmds, "test", &out));
    // Returns once the script has ended, so no quit message is needed from the test.
    RunMessageLoop();
    // Puts a plain display back before `out` goes out of scope, and so that later input does not
    // come from the script.
    SetDisplay(CreateHeadlessDisplay());
    return out.str();
  }
};

TEST_F(ScriptTest, CommandsDriveTheActiveWindowAndDumpShowsTheTree) {
  HWND top = TopLevel(220, 100, GetSysColor(COLOR_BTNFACE));
  HWND button = Child(top, WC_BUTTON, "&Vale", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 75, 25, 1);
  HWND check = Child(top, WC_BUTTON, "Borde", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 40, 80, 17, 2);
  HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 10, 100, 20, top, HMENU(3),
                             nullptr, nullptr);
  HWND pw = CreateWindowEx(0, WC_EDIT, "abc", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 100, 40, 100, 20, top, HMENU(4),
                           nullptr, nullptr);
  (void)button;
  (void)pw;
  // The timer measures "wait": 1000 ms at a period of 100 ms should give about 10 ticks, and the
  // checks below allow one more or less.
  SetTimer(top, 9, 100);
  SetFocus(edit);
  std::string png = testing::TempDir() + "win_script_shot.png";
  // Types into the focused edit, ticks "Borde" (20,45 is inside its 10,40 to 90,57), presses the
  // button by its accelerator, lets time pass, then takes the picture and the dump.
  std::string out = Run("type hé\nclick 20 45\nkey Alt+V\nwait 1000\nshot " + png + "\ndump\n");
  // The script's text is UTF-8, but the window holds a single cp1252 byte for é; the dump turns it
  // back into UTF-8.
  EXPECT_EQ(GetWindowText(edit), "h\xE9");
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  int clicks = 0;
  for (auto& r : Log()) clicks += r.hwnd == top && r.msg == WM_COMMAND && HIWORD(r.wParam) == BN_CLICKED;
  // One click from the check box and one from Alt+V.
  EXPECT_EQ(clicks, 2);
  int ticks = CountOf(top, WM_TIMER);
  EXPECT_GE(ticks, 9);
  EXPECT_LE(ticks, 11);
  // The rectangles are those of client areas and children, without the frame, and each level is
  // indented by two spaces. The password "abc" shows only as three stars.
  EXPECT_EQ(out,
            "Recorder \"Top\" (0,0)-(220,100) enabled visible\n"
            "  BUTTON \"&Vale\" (10,10)-(85,35) enabled visible focused\n"  // Alt+V focused it, as Tab would
            "  BUTTON \"Borde\" (10,40)-(90,57) enabled visible checked\n"
            "  EDIT \"hé\" (100,10)-(200,30) enabled visible\n"
            "  EDIT \"***\" (100,40)-(200,60) enabled visible\n");
  gdi::Surface shot = gdi::LoadPngFile(png);
  // The picture has the size of the client area, 220 × 100, with no caption or frame.
  EXPECT_EQ(shot.Width(), 220);
  EXPECT_EQ(shot.Height(), 100);
  EXPECT_EQ(shot.ColorAt(5, 5), GetSysColor(COLOR_BTNFACE));
}

// Reports two clickable parts ("row" items), for the dump.
LRESULT PartsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETCLICKABLEPARTS) {
    // lParam points to a vector that belongs to the sender; the window only appends to it. The
    // rectangles are in the window's own coordinates.
    auto* parts = reinterpret_cast<std::vector<WindowPart>*>(l);
    parts->push_back({"row", "Caption = Uno", RECT{0, 0, 50, 16}, "selected"});
    parts->push_back({"row", "Tag = 2", RECT{0, 16, 50, 32}, ""});
    return 0;
  }
  return RecorderProc(h, m, w, l);
}

TEST_F(ScriptTest, WindowChoosesTheTargetDragMovesInStepsAndDumpShowsParts) {
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = PartsProc;
    wc.lpszClassName = "Parts";
    return RegisterClass(wc);
  }();
  (void)registered;
  // Both windows have the same size and place, so only the "window" command can decide which of
  // them gets the mouse.
  HWND first = TopLevel(200, 100);
  SetWindowText(first, "Primera ventana");
  HWND second = TopLevel(200, 100);
  // The script names this window without the trailing " *", and must find it all the same.
  SetWindowText(second, "Segunda ventana *");
  Child(second, "Parts", "", 0, 120, 50, 50, 32, 1);
  // Makes the other window active first, so the drag reaches `second` only if "window" really
  // switches.
  SetActiveWindow(first);
  std::string out = Run("window Segunda ventana\ndrag 10 20 30 40\nwindow Primera ventana\nclick 5 5\ndump\n");
  std::vector<UINT> toSecond = MessagesTo(second, WM_MOUSEFIRST, WM_MOUSELAST), buttons;
  // The moves are left out here, because their number depends on the step; what remains must be
  // one press and one release.
  std::copy_if(toSecond.begin(), toSecond.end(), std::back_inserter(buttons), [](UINT m) { return m != WM_MOUSEMOVE; });
  EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_GE(std::count(toSecond.begin(), toSecond.end(), WM_MOUSEMOVE), 5);  // 20 pixels, 4 at a time
  // The release lands where the drag ends.
  for (auto& r : Log())
    if (r.hwnd == second && r.msg == WM_LBUTTONUP) {
      EXPECT_EQ(GET_X_LPARAM(r.lParam), 30);
      EXPECT_EQ(GET_Y_LPARAM(r.lParam), 40);
    }
  // After switching back, the click goes to the first window, which has seen no other press.
  EXPECT_EQ(CountOf(first, WM_LBUTTONDOWN), 1);
  // The dump adds the child's position to each part: the child stands at 120,50, so the part at
  // 0,16 to 50,32 is printed as 120,66 to 170,82.
  EXPECT_NE(out.find("  Parts \"\" (120,50)-(170,82) enabled visible\n"
                     "    part row \"Caption = Uno\" (120,50)-(170,66) selected\n"
                     "    part row \"Tag = 2\" (120,66)-(170,82)\n"),
            std::string::npos)
      << out;
}

TEST_F(ScriptTest, TheEndOfTheScriptClosesAModalWindowAndEndsTheLoop) {
  HWND main = TopLevel(100, 100);
  HWND dialog = TopLevel(50, 50);
  // Returns the windows it disabled, to be handed to EnableTaskWindows after the modal loop.
  auto others = DisableTaskWindows(dialog);
  std::vector<ScriptCommand> cmds;
  ScriptError err;
  ASSERT_TRUE(ParseInputScript("click 500 500\nclick 10 10\n", cmds, err));  // outside: reported, no-op
  SetDisplay(CreateScriptedHeadlessDisplay(cmds, "test"));
  // Captures standard error, where the scripted display writes its reports, from before the loop
  // starts.
  testing::internal::CaptureStderr();
  ModalEnd end = RunModalLoop(dialog, {});
  std::string err2 = testing::internal::GetCapturedStderr();
  EnableTaskWindows(others);
  EXPECT_EQ(end, ModalEnd::InputExhausted);
  // The window is asked to close once, through WM_CLOSE, and is then destroyed by the default
  // handling.
  EXPECT_EQ(CountOf(dialog, WM_CLOSE), 1);
  EXPECT_FALSE(IsWindow(dialog));
  // The first click misses the 50 × 50 dialog and is reported with its script line; the second
  // hits and is silent. The caption is "Top" because TopLevel gives every window that name.
  EXPECT_EQ(err2,
            "KW_INPUT test:1: no window at 500 500\n"
            "KW_INPUT: the script has ended; closing the window \"Top\"\n");
  MSG m;
  // The count stops the test from hanging if GetMessage never reports the end.
  int handled = 0;
  while (GetMessage(m) && ++handled < 1000) DispatchMessage(m);  // the outer loop ends too
  EXPECT_LT(handled, 1000);
  // Only the modal window is closed by the end of the script; the main one is left alone.
  EXPECT_TRUE(IsWindow(main));
  SetDisplay(CreateHeadlessDisplay());
}

// A text longer than a slice of key strokes arrives whole and in order, at the caret, and the
// run of typed characters undoes as one step; the caret's place is measured as for a field
// given the same text at once.
TEST_F(ScriptTest, ALongTextIsTypedWholeAndUndoesAsOneStep) {
  HWND top = TopLevel(220, 100);
  HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 20, top, HMENU(3),
                             nullptr, nullptr);
  // A field of the same size 30 pixels lower, used to compare the pictures.
  HWND same = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, top, HMENU(4), nullptr, nullptr);
  // A limit of 0 lifts the default one, which could otherwise cut the 10000 characters short.
  SendMessage(edit, EM_LIMITTEXT, 0, 0);
  std::string text;
  // The letters run from a to z over and over, so a lost or swapped piece shows up as a
  // difference.
  for (int i = 0; i < 10000; ++i) text += char('a' + i % 26);
  SetFocus(edit);
  // Home and End between the two texts end the first run of typing, so the undo below takes back
  // only the long text.
  Run("type previo\nkey Home\nkey End\ntype " + text + "\n");
  // Compared inside EXPECT_TRUE so that a failure prints the length and not 10000 characters.
  EXPECT_TRUE(GetWindowText(edit) == "previo" + text) << GetWindowText(edit).size() << " characters";
  SendMessage(same, EM_LIMITTEXT, 0, 0);
  SetWindowText(same, "previo" + text);
  // Sent straight to the window, because the focus, and with it real key strokes, still belongs to
  // `edit`.
  SendMessage(same, WM_KEYDOWN, VK_END, 0);  // the caret at the end, as after typing
  // A copy, taken while `edit` has the focus and shows its caret; the painting that follows must
  // not change it.
  gdi::Surface shot = *GetWindowSurface(top);
  PumpMessages();
  SetFocus(same);
  PumpMessages();
  const gdi::Surface& after = *GetWindowSurface(top);
  RECT client = GetClientAreaInSurface(top);
  int differ = 0;  // the typed field then, the other field now: the same picture (caret included)
  // Compares the two 100 × 20 fields pixel by pixel, one at y 10 in the copy and the other at y 40
  // in the live surface.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      differ += shot.PixelAt(client.left + 10 + x, client.top + 10 + y) !=
                after.PixelAt(client.left + 10 + x, client.top + 40 + y);
  EXPECT_EQ(differ, 0);
  SendMessage(edit, EM_UNDO, 0, 0);
  // Cut to 40 characters to keep a failure readable; "previo" must remain, as it belongs to an
  // earlier undo step.
  EXPECT_EQ(GetWindowText(edit).substr(0, 40), "previo");
}

// The same language from outside, through KW_INPUT.
std::string RunHost(const std::string& script, int& status) {
  // Writes the script to a file, runs the host program on it and returns everything it prints;
  // `status` becomes its exit code.
  std::string file = testing::TempDir() + "win_host_script.txt";
  std::ofstream(file) << script;
  // KW_DISPLAY is emptied for the child so that a value set in the caller's environment has no
  // effect. Standard error is joined to the output, since reports and clicks are checked in one
  // string.
  std::string cmd = "env KW_DISPLAY= KW_INPUT=" + file + " " KW_BIN_DIR "/../tests/win_script_host 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf;
  while (p && fgets(buf.data(), buf.size(), p)) out += buf.data();
  status = p ? pclose(p) : -1;
  // A child killed by a signal, or a pipe that never opened, gives -1, which no normal exit code
  // equals.
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(InputScriptHost, ScriptsDriveAProgramAndBadLinesStopIt) {
  int status = 0;
  // Enter in the edit clicks the default button, id 1; 130,20 is inside the "Modal" button, id 2,
  // whose handler opens a modal window that the end of the script then closes.
  std::string out = RunHost("key Enter\nclick 130 20\nkey Escape\ndump\n", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("clicked 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("clicked 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("closing the window \"Modal\""), std::string::npos) << out;
  // Seven stars for the seven letters of the password, and the next check makes sure the text
  // itself appears nowhere.
  EXPECT_NE(out.find("EDIT \"*******\""), std::string::npos) << out;
  EXPECT_EQ(out.find("secreto"), std::string::npos) << out;
  EXPECT_NE(out.find("loop ended 0"), std::string::npos) << out;

  out = RunHost("click 1 1\nfly away\n", status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("win_host_script.txt:2: unknown command 'fly'"), std::string::npos) << out;
  EXPECT_EQ(out.find("clicked"), std::string::npos);

  out = RunHost("close\n", status);
  EXPECT_EQ(status, 0);
  // "close" destroys the main window, whose WM_DESTROY posts a quit message with code 0, and the
  // loop returns it.
  EXPECT_NE(out.find("loop ended 0"), std::string::npos) << out;
}

}  // namespace
}  // namespace wintest
