// The system controls: the owner-drawn button's protocol with its parent, push buttons and
// check boxes, the edit field, and the dialog keys over them.
#include "WinTest.h"
#include "win/DialogKeys.h"

namespace wintest {
namespace {

// The fields of a WM_DRAWITEM copied by value, so a test can look at them after the message has
// returned.
struct Drawn {
  UINT action, state, id;
  HWND item;
  RECT rc;
};
// Both lists are globals because a window procedure has no way to the fixture; ControlsTest::SetUp
// empties them before each test.
std::vector<Drawn> gDrawn;
std::vector<MEASUREITEMSTRUCT> gMeasured;

// A parent that draws its owner-drawn buttons: red while selected, green otherwise.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // WM_DRAWITEM and WM_MEASUREITEM return here and never reach RecorderProc, so Log() does not
  // show them; look in gDrawn and gMeasured instead.
  if (m == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    gDrawn.push_back({dis->itemAction, dis->itemState, dis->CtlID, dis->hwndItem, dis->rcItem});
    // Only the ODS_SELECTED bit picks the colour, so a focused or disabled button that is not
    // pressed is still green.
    dis->hDC->FillRect(dis->rcItem, gdi::Brush{gdi::bsSolid, (dis->itemState & ODS_SELECTED) ? gdi::RGB(255, 0, 0)
                                                                                             : gdi::RGB(0, 255, 0)});
    return 1;
  }
  if (m == WM_MEASUREITEM) {
    gMeasured.push_back(*reinterpret_cast<MEASUREITEMSTRUCT*>(l));
    return 1;
  }
  // RecorderProc logs WM_COMMAND, which Commands() relies on, and paints the background from
  // GWLP_USERDATA.
  return RecorderProc(h, m, w, l);
}

// Adds the "Owner" window class and a filter for WM_COMMAND to the base fixture. DialogKeysTest
// builds on it in turn.
class ControlsTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // The static's initializer runs once per process, so the class is registered a single time
    // however many tests use the fixture.
    static bool once = [] {
      WNDCLASS wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "Owner";
      return RegisterClass(wc);
    }();
    (void)once;
    gDrawn.clear();
    gMeasured.clear();
  }
  // Like TopLevel, but of the class that answers WM_DRAWITEM. The rectangle is grown by the frame
  // first, so the client area comes out as cx × cy at screen (100, 100).
  HWND OwnerTop(int cx, int cy) {
    RECT r{100, 100, 100 + cx, 100 + cy};
    AdjustWindowRectEx(r, WS_CAPTION, false, 0);
    HWND h = CreateWindowEx(0, "Owner", "Owner", WS_CAPTION | WS_VISIBLE, r.left, r.top, r.Width(), r.Height(), nullptr,
                            0, nullptr, nullptr);
    // The colour is stored only after creation, so a test must pump messages after this call
    // before it reads background pixels.
    SetWindowLongPtr(h, GWLP_USERDATA, std::intptr_t(gdi::RGB(0, 0, 255)));
    return h;
  }
  // The wParam of each WM_COMMAND logged for `parent`, oldest first: the control id in the low
  // word, the notification code in the high word. Focus and change notifications are included, so
  // callers that want clicks must filter.
  std::vector<WPARAM> Commands(HWND parent) {
    std::vector<WPARAM> out;
    for (auto& r : Log())
      if (r.hwnd == parent && r.msg == WM_COMMAND) out.push_back(r.wParam);
    return out;
  }
};

TEST_F(ControlsTest, OwnerDrawnButtonAsksItsParentToMeasureAndDrawEachState) {
  HWND top = OwnerTop(100, 100);
  HWND b = Child(top, WC_BUTTON, "Go", BS_OWNERDRAW | WS_TABSTOP, 10, 10, 40, 30, 11);
  // Nothing has been pumped yet, so the measure request has to come during the button's creation,
  // and just once.
  ASSERT_EQ(gMeasured.size(), 1u);
  EXPECT_EQ(gMeasured[0].CtlType, UINT(ODT_BUTTON));
  EXPECT_EQ(gMeasured[0].CtlID, 11u);
  EXPECT_EQ(gMeasured[0].hwndItem, b);
  PumpMessages();
  ASSERT_FALSE(gDrawn.empty());
  EXPECT_EQ(gDrawn.back().action, UINT(ODA_DRAWENTIRE));
  EXPECT_EQ(gDrawn.back().state, 0u);
  // The item rectangle is in the button's own coordinates: it starts at 0,0 although the button
  // stands at 10,10 in its parent.
  EXPECT_EQ(gDrawn.back().rc, (RECT{0, 0, 40, 30}));
  // The button covers x 10 to 50 and y 10 to 40 of the client area, so 12,12 is inside it and 5,5
  // is background.
  EXPECT_EQ(ClientPixel(top, 12, 12), gdi::RGB(0, 255, 0));
  EXPECT_EQ(ClientPixel(top, 5, 5), gdi::RGB(0, 0, 255));  // the button paints only its own rect

  // Pressing draws at once: focus first, then the selection.
  gDrawn.clear();
  // The press gives two separate draws, and the state adds up: ODS_FOCUS alone, then ODS_SELECTED
  // with ODS_FOCUS.
  InjectMouse(top, MouseAction::Down, POINT{20, 20});
  PumpMessages();
  ASSERT_GE(gDrawn.size(), 2u);
  EXPECT_EQ(gDrawn[0].action, UINT(ODA_FOCUS));
  EXPECT_EQ(gDrawn[0].state, UINT(ODS_FOCUS));
  EXPECT_EQ(gDrawn[1].action, UINT(ODA_SELECT));
  EXPECT_EQ(gDrawn[1].state, UINT(ODS_SELECTED | ODS_FOCUS));
  EXPECT_EQ(ClientPixel(top, 12, 12), gdi::RGB(255, 0, 0));
  // Dragging out releases the look, back in presses it again; releasing inside clicks.
  InjectMouse(top, MouseAction::Move, POINT{80, 80});
  // 80,80 lies outside the button, yet the button must still follow the mouse while it is held
  // down. It loses the pressed look but keeps the focus.
  PumpMessages();
  EXPECT_EQ(gDrawn.back().state, UINT(ODS_FOCUS));
  InjectMouse(top, MouseAction::Move, POINT{21, 21});
  PumpMessages();
  EXPECT_EQ(gDrawn.back().state, UINT(ODS_SELECTED | ODS_FOCUS));
  // Cleared so that the commands checked below can only come from the release.
  Log().clear();
  InjectMouse(top, MouseAction::Up, POINT{21, 21});
  PumpMessages();
  EXPECT_EQ(gDrawn.back().state, UINT(ODS_FOCUS));
  EXPECT_EQ(ClientPixel(top, 12, 12), gdi::RGB(0, 255, 0));
  // Comparing the whole vector also proves that there was one click and no other notification.
  EXPECT_EQ(Commands(top), std::vector<WPARAM>{MAKEWPARAM(11, BN_CLICKED)});
  // The last message logged must be that WM_COMMAND, with the button's handle in lParam.
  EXPECT_EQ(HWND(Log().back().lParam), b);
  // Released outside: no click.
  Log().clear();
  InjectMouse(top, MouseAction::Down, POINT{20, 20});
  InjectMouse(top, MouseAction::Up, POINT{90, 90});
  PumpMessages();
  EXPECT_TRUE(Commands(top).empty());
  // Space presses and clicks on release; BM_CLICK clicks; disabled: no click, ODS_DISABLED.
  InjectKey(VK_SPACE, true, ' ');
  // Pumped between key down and key up, so the pressed state can be seen before the release
  // clicks.
  PumpMessages();
  EXPECT_EQ(gDrawn.back().state, UINT(ODS_SELECTED | ODS_FOCUS));
  InjectKey(VK_SPACE, false);
  PumpMessages();
  SendMessage(b, BM_CLICK, 0, 0);
  // The log was last cleared before the release outside, which gave no command, so the two are one
  // from Space and one from BM_CLICK.
  EXPECT_EQ(Commands(top).size(), 2u);
  EnableWindow(b, false);
  PumpMessages();
  // The state is compared exactly, so disabling must also take the focus look away.
  EXPECT_EQ(gDrawn.back().state, UINT(ODS_DISABLED));
  SendMessage(b, BM_CLICK, 0, 0);
  Click(top, 20, 20);
  // Still two: neither BM_CLICK nor a real mouse click gets through a disabled button.
  EXPECT_EQ(Commands(top).size(), 2u);
  // BM_SETSTYLE keeps or changes the button type as asked.
  SendMessage(b, BM_SETSTYLE, BS_OWNERDRAW, 1);
  EXPECT_EQ(GetWindowLongPtr(b, GWL_STYLE) & BS_TYPEMASK, std::intptr_t(BS_OWNERDRAW));
  SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
  EXPECT_EQ(GetWindowLongPtr(b, GWL_STYLE) & BS_TYPEMASK, std::intptr_t(BS_DEFPUSHBUTTON));
  // Only the type bits under BS_TYPEMASK are replaced; other style bits such as WS_TABSTOP must
  // survive.
  EXPECT_TRUE(GetWindowLongPtr(b, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ControlsTest, PushButtonsAndCheckBoxesDrawAndNotify) {
  HWND top = TopLevel(200, 100, GetSysColor(COLOR_BTNFACE));
  HWND push = Child(top, WC_BUTTON, "&Vale", BS_DEFPUSHBUTTON, 10, 10, 75, 25, 1);
  HWND check = Child(top, WC_BUTTON, "Borde", BS_AUTOCHECKBOX, 10, 50, 80, 17, 2);
  HWND manual = Child(top, WC_BUTTON, "Manual", BS_CHECKBOX, 100, 50, 80, 17, 3);
  PumpMessages();
  EXPECT_EQ(SendMessage(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(ClientPixel(top, 10, 10), GetSysColor(COLOR_WINDOWFRAME));  // the default's black frame
  // One pixel further in, inside the frame, the raised edge begins with its highlight colour.
  EXPECT_EQ(ClientPixel(top, 11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
  Log().clear();
  // 15,58 falls in "Borde" (x 10 to 90, y 50 to 67); 105,58 further down falls in "Manual", which
  // starts at x 100.
  Click(top, 15, 58);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  Click(top, 15, 58);
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
  Click(top, 105, 58);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));  // the owner decides
  // The manual box notifies its parent although its check mark did not change; that is how the
  // parent gets the chance to set it.
  EXPECT_EQ(Commands(top),
            (std::vector<WPARAM>{MAKEWPARAM(2, BN_CLICKED), MAKEWPARAM(2, BN_CLICKED), MAKEWPARAM(3, BN_CLICKED)}));
  SendMessage(manual, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
  EXPECT_EQ(GetAcceleratorChar("&Vale"), 'V');
  // A doubled ampersand stands for a literal one and marks no accelerator. In "Fin && &salir" the
  // pair is skipped, and the 's' after the single one comes back in upper case.
  EXPECT_EQ(GetAcceleratorChar("A && B"), 0);
  EXPECT_EQ(GetAcceleratorChar("Fin && &salir"), 'S');
}

TEST_F(ControlsTest, EditFieldTypesWithinItsLimitSelectsByKeysAndHidesPasswords) {
  HWND top = TopLevel(200, 60);
  HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 120, 21, top,
                             HMENU(5), nullptr, nullptr);
  SetFocus(edit);
  // Cleared after SetFocus so that the focus notification is not among the commands looked at
  // below.
  Log().clear();
  for (char c : std::string("hola")) InjectChar(static_cast<unsigned char>(c));
  PumpMessages();
  EXPECT_EQ(GetWindowText(edit), "hola");
  int changes = 0;
  for (WPARAM w : Commands(top)) changes += HIWORD(w) == EN_CHANGE;
  // One EN_CHANGE for each letter of "hola", not one for the whole run.
  EXPECT_EQ(changes, 4);
  // Home, Shift+Right twice selects "ho"; typing replaces the selection.
  Key(VK_HOME);
  InjectKey(VK_SHIFT, true);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  InjectKey(VK_SHIFT, false);
  PumpMessages();
  // Both start at 9, a value the selection cannot have here, so a message that fills in nothing
  // makes the checks fail.
  DWORD lo = 9, hi = 9;
  SendMessage(edit, EM_GETSEL, WPARAM(&lo), LPARAM(&hi));
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 2u);
  InjectChar('X');
  PumpMessages();
  EXPECT_EQ(GetWindowText(edit), "Xla");
  // From "Xla", End and Backspace leave "Xl"; Home and Delete then leave "l".
  Key(VK_END);
  Key(VK_BACK, 8);
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(GetWindowText(edit), "l");
  // The limit stops typing and says so.
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  Log().clear();
  for (char c : std::string("abcd")) InjectChar(static_cast<unsigned char>(c));
  PumpMessages();
  // One character was there and the limit is 3, so two of the four letters fit and the rest must
  // raise EN_MAXTEXT.
  EXPECT_EQ(GetWindowText(edit).size(), 3u);
  bool maxText = false;
  for (WPARAM w : Commands(top)) maxText |= HIWORD(w) == EN_MAXTEXT;
  EXPECT_TRUE(maxText);
  // A password field draws stars, never the text, and does not copy it out.
  SetWindowText(edit, "pw1");
  SendMessage(edit, EM_SETPASSWORDCHAR, '*', 0);
  // GetWindowSurface hands out a const surface, and switching on its text log changes it, hence
  // the cast.
  gdi::TextLog& log = const_cast<gdi::Surface*>(GetWindowSurface(top))->EnableTextLog();
  log.Clear();
  // Forces a full repaint after the log is cleared, so its entries come from drawing with the
  // password character set.
  InvalidateRect(edit, nullptr, true);
  PumpMessages();
  int stars = 0;  // one star per character, each in a cell of its own
  for (auto& e : log.Entries()) {
    EXPECT_EQ(e.text.find("pw"), std::string::npos);
    stars += e.text == "*";
  }
  EXPECT_EQ(stars, 3);
  EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  // Selects all and tries to copy, then turns the stars off, puts the caret at the end and pastes.
  // Had the copy worked, "pw1" would have become "pw1pw1".
  SendMessage(edit, EM_SETSEL, 0, -1);
  SendMessage(edit, WM_COPY, 0, 0);
  SendMessage(edit, EM_SETPASSWORDCHAR, 0, 0);
  SendMessage(edit, EM_SETSEL, 3, 3);
  SendMessage(edit, WM_PASTE, 0, 0);
  EXPECT_NE(GetWindowText(edit), "pw1pw1");
  // Read-only fields take no typing.
  SendMessage(edit, EM_SETREADONLY, 1, 0);
  InjectChar('z');
  PumpMessages();
  EXPECT_EQ(GetWindowText(edit).find('z'), std::string::npos);
}

// A button that says it is the default (or the cancel button) whatever its style, as a class
// library's buttons answer from their properties.
WNDPROC gButtonProc = nullptr;
LRESULT RoleProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETDLGCODE) {
    // The button's own answer is kept except for the two default bits. Those are cleared first, or
    // the style's answer could mix with the role from GWLP_USERDATA.
    LRESULT code = CallWindowProc(gButtonProc, h, m, w, l) & ~(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    LRESULT role = GetWindowLongPtr(h, GWLP_USERDATA);
    return code | role;
  }
  return CallWindowProc(gButtonProc, h, m, w, l);
}

class DialogKeysTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    WNDCLASS wc;
    // Fetches the system button's procedure, which must be known before RoleProc is installed
    // below, since RoleProc passes every message on to it.
    GetClassInfo(nullptr, WC_BUTTON, wc);
    gButtonProc = wc.lpfnWndProc;
    top = OwnerTop(300, 100);
    // Creation order matters here, as it is the initial tab order: edit, round, cancel, vale,
    // name.
    edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 20, top, HMENU(1), nullptr,
                          nullptr);
    round = Child(top, WC_BUTTON, "&Redondo", BS_OWNERDRAW | WS_TABSTOP, 120, 10, 60, 60, 2);
    cancel = Child(top, WC_BUTTON, "Cancelar", BS_PUSHBUTTON | WS_TABSTOP, 190, 10, 75, 25, 3);
    vale = Child(top, WC_BUTTON, "&Vale", BS_PUSHBUTTON | WS_TABSTOP, 190, 40, 75, 25, 4);
    // The label has no WS_TABSTOP and is created just before `name`, so its accelerator must lead
    // there.
    Child(top, WC_STATIC, "&Nombre", 0, 10, 40, 50, 15, 5);
    name = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 60, 100, 20, top, HMENU(6), nullptr,
                          nullptr);
    for (HWND b : {round, cancel}) SetWindowLongPtr(b, GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(RoleProc));
    // The role contradicts the style on purpose: an owner-drawn button says it is the default.
    // `vale` keeps the plain procedure and answers from its style.
    SetWindowLongPtr(round, GWLP_USERDATA, DLGC_DEFPUSHBUTTON);
    SetWindowLongPtr(cancel, GWLP_USERDATA, DLGC_CANCELBUTTON | DLGC_UNDEFPUSHBUTTON);
    SetFocus(edit);
    // Delivers what creation and focus have queued before the log is cleared, so tests start with
    // an empty one.
    PumpMessages();
    Log().clear();
  }
  HWND top, edit, round, cancel, vale, name;
};

TEST_F(DialogKeysTest, TabAndShiftTabFollowTheTabOrder) {
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), round);
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), cancel);
  // Shift stays down over the three Tabs, which go from cancel to round, to edit, and then around
  // to name.
  InjectKey(VK_SHIFT, true);
  Key(VK_TAB, '\t');
  Key(VK_TAB, '\t');
  Key(VK_TAB, '\t');  // wraps around to the last control
  InjectKey(VK_SHIFT, false);
  PumpMessages();
  EXPECT_EQ(GetFocus(), name);
  // An explicit order wins over creation order.
  SetTabOrder(vale, 0);
  // The order is now vale, edit, round, cancel, name, so Tab from name wraps around to vale.
  SetTabOrder(edit, 1);
  SetFocus(name);
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), vale);
  Key(VK_TAB, '\t');
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(Commands(top).size() <= 6u);  // focus notifications only, no clicks
  for (WPARAM w : Commands(top)) EXPECT_NE(HIWORD(w), unsigned(BN_CLICKED));
}

// One key stroke with the virtual key and the character given apart, since a test may make them
// disagree.
struct KeyCase {
  const char* name;
  unsigned vk;
  unsigned char ch;
  bool alt;
  int focus;    // 0 edit, 1 vale
  int clicked;  // control id clicked, 0 none
};

TEST_F(DialogKeysTest, EnterEscapeAndAcceleratorsClickTheRightControl) {
  // The cases run in order on the same windows, so text typed in one is still there in the next.
  // In the sixth, key 'C' carries the character 'v': the accelerator is matched by character, not
  // by virtual key.
  const KeyCase cases[] = {
      {"Enter in an edit clicks the default, an owner-drawn button", VK_RETURN, '\r', false, 0, 2},
      {"Enter on a focused push button clicks that button", VK_RETURN, '\r', false, 1, 4},
      {"Escape clicks the cancel button", VK_ESCAPE, 27, false, 0, 3},
      {"Alt+V clicks the button with that accelerator", 'V', 'v', true, 0, 4},
      {"Alt+R clicks the owner-drawn one", 'R', 'r', true, 0, 2},
      {"a letter on a focused button is its accelerator", 'C', 'v', false, 1, 4},
      {"a letter in an edit is typed, not an accelerator", 'V', 'v', false, 0, 0},
      {"Alt with no such accelerator does nothing", 'Q', 'q', true, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(c.focus ? vale : edit);
    // The focus change is delivered and then cleared from the log, leaving only what the key
    // causes.
    PumpMessages();
    Log().clear();
    // Alt goes down before the key and up after it, and all of it is queued before one pump, so
    // the key is handled with Alt held.
    if (c.alt) InjectKey(VK_MENU, true);
    InjectKey(c.vk, true, c.ch);
    InjectKey(c.vk, false);
    if (c.alt) InjectKey(VK_MENU, false);
    PumpMessages();
    std::vector<WPARAM> clicks;
    for (WPARAM w : Commands(top))
      if (HIWORD(w) == BN_CLICKED) clicks.push_back(LOWORD(w));
    // The exact list means the expected control is clicked once and no other is clicked at all.
    if (c.clicked)
      EXPECT_EQ(clicks, std::vector<WPARAM>{WPARAM(c.clicked)});
    else
      EXPECT_TRUE(clicks.empty());
  }
  // Only the seventh case may type: Enter, Escape and the Alt combinations must leave nothing in
  // the field.
  EXPECT_EQ(GetWindowText(edit), "v");
  // Alt+N on a label gives the focus to the control after it.
  InjectKey(VK_MENU, true);
  InjectKey('N', true, 'n');
  InjectKey('N', false);
  InjectKey(VK_MENU, false);
  PumpMessages();
  // A label cannot take the focus itself, so it passes to the next control, created right after
  // it.
  EXPECT_EQ(GetFocus(), name);
  // Without a cancel button Escape reaches the focused control.
  SetWindowLongPtr(cancel, GWLP_USERDATA, DLGC_UNDEFPUSHBUTTON);
  Log().clear();
  Key(VK_ESCAPE, 27);
  // Other notifications are allowed, but the last command must not be a click.
  EXPECT_TRUE(Commands(top).empty() || HIWORD(Commands(top).back()) != BN_CLICKED);
}

}  // namespace
}  // namespace wintest
