// The system's BUTTON, EDIT and STATIC classes: their state, input handling, notifications and
// classic three-dimensional drawing.
#include "win/SystemControls.h"
#include "win/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

#include "win/MessageQueue.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace detail {

// Implements the window procedures of buttons, edit fields and static text, and registers them
// along with those of list boxes, scroll bars and combo boxes. Each control's state is created in
// WM_CREATE, hangs on its Window, and is looked up again for each message. Input changes that
// state, the control is redrawn or invalidated, and the parent then hears of it through
// WM_COMMAND. Since the parent's handler may destroy the control, code running after a
// notification must look the window up again. An edit field keeps its text in UTF-16 and refreshes
// the window text from it after a change.
void NotifyParent(HWND hwnd, unsigned code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  int id = GetDlgCtrlID(hwnd);
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(unsigned(id), code), reinterpret_cast<LPARAM>(hwnd));
}

// Lets the parent choose the background by answering a WM_CTLCOLOR message; a zero answer, or a
// window without WS_CHILD, gives fallback. The parent may also set the text colour on dc while
// handling it, so callers set their default text colour beforehand.
COLORREF ParentColors(HWND hwnd, UINT msg, HDC dc, COLORREF fallback) {
  HWND parent = GetParent(hwnd);
  if (!parent || !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) return fallback;
  LRESULT brush = SendMessage(parent, msg, WPARAM(dc), reinterpret_cast<LPARAM>(hwnd));
  return brush ? BrushColor(brush) : fallback;
}

}  // namespace detail

namespace {

void Notify(HWND hwnd, unsigned code) {
  NotifyParent(hwnd, code);
}

// ---- BUTTON ------------------------------------------------------------------------------------

struct ButtonState : ControlState {
  // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, that is 0, 1 or 2; BM_GETSTATE puts it in the
  // low bits of its answer.
  unsigned check = BST_UNCHECKED;
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // the left button went down on it and it has the capture
  // True from the space key going down until it comes up or the focus leaves. It filters out key
  // repeats and makes key-up click only after a matching key-down.
  bool spaceDown = false;
  bool focused = false;
  FontHolder font;
};

// Null when the window is gone or does not carry a button's state. Handlers call it again after
// anything that can send messages, since a pointer from before may be stale.
ButtonState* StateOf(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? dynamic_cast<ButtonState*>(w->control.get()) : nullptr;
}

DWORD ButtonType(HWND hwnd) {
  return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// Includes owner-drawn buttons, so PaintButton must test for BS_OWNERDRAW first.
bool IsPushType(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadioType(DWORD type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Offers the parent the current client size as the starting measurements. Sent on creation and
// when BM_SETSTYLE turns another type into an owner-drawn button.
void SendMeasureItem(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  RECT r;
  GetClientRect(hwnd, r);
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_BUTTON;
  mis.CtlID = UINT(GetDlgCtrlID(hwnd));
  mis.itemWidth = UINT(r.Width());
  mis.itemHeight = UINT(r.Height());
  mis.hwndItem = hwnd;
  SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
}

void DrawPushButton(HWND hwnd, gdi::DC& dc, const ButtonState& s, DWORD style) {
  RECT r;
  GetClientRect(hwnd, r);
  bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  bool enabled = IsWindowEnabled(hwnd);
  dc.FillRect(r, Solid(GetSysColor(COLOR_BTNFACE)));
  // The border rings are drawn through this copy, leaving r whole for the caption and the focus
  // rectangle.
  RECT e = r;
  if (isDefault) Edge(dc, e, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
  // A pressed default button gets a flat shadow ring inside its dark frame; other pressed buttons
  // swap light and dark edges to look sunken.
  if (s.pushed) {
    if (isDefault)
      Edge(dc, e, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    else {
      Edge(dc, e, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
      Edge(dc, e, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
  } else {
    Edge(dc, e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    Edge(dc, e, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  RECT text = r;
  // The caption moves one pixel right and down with the press.
  if (s.pushed) gdi::OffsetRect(text, 1, 1);
  dc.SelectFont(s.font.Get());
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  Window* w = FindQuiet(hwnd);
  dc.DrawText(w ? ShownWindowText(*w) : std::u16string(), text, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  if (s.focused) {
    RECT f = r;
    gdi::InflateRect(f, -4, -4);
    dc.DrawFocusRect(f);
  }
}

void DrawCheckOrRadio(HWND hwnd, gdi::DC& dc, const ButtonState& s, DWORD type) {
  RECT r;
  GetClientRect(hwnd, r);
  bool enabled = IsWindowEnabled(hwnd);
  // Set before ParentColors so that the parent's WM_CTLCOLORSTATIC handler can replace it; a
  // disabled control goes back to grey further down, whatever the parent chose.
  dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  COLORREF bg = ParentColors(hwnd, WM_CTLCOLORSTATIC, &dc, GetSysColor(COLOR_BTNFACE));
  dc.FillRect(r, Solid(ResolveSysColor(bg)));
  int box = 13;
  // Centres the 13-pixel box vertically: in a control 20 pixels high it starts 3 pixels down.
  int top = r.top + (r.Height() - box) / 2;
  RECT b{r.left, top, r.left + box, top + box};
  if (IsRadioType(type)) {
    dc.SelectPen(gdi::Pen{gdi::psSolid, 1, GetSysColor(COLOR_BTNSHADOW)});
    // The inside turns to the face colour while pressed or disabled, which is the only sign of a
    // press on these types.
    dc.SelectBrush(Solid(GetSysColor(s.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW)));
    dc.Ellipse(b.left, b.top, b.right - 1, b.bottom - 1);
    if (s.check) {
      dc.SelectPen(gdi::Pen{gdi::psSolid, 1, GetSysColor(COLOR_WINDOWTEXT)});
      dc.SelectBrush(Solid(GetSysColor(COLOR_WINDOWTEXT)));
      dc.Ellipse(b.left + 4, b.top + 4, b.left + 8, b.top + 8);
    }
  } else {
    RECT e = b;
    Edge(dc, e, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    Edge(dc, e, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    dc.FillRect(e, Solid(GetSysColor(s.pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW)));
    if (s.check) {
      COLORREF mark = GetSysColor(s.check == BST_INDETERMINATE || !enabled ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
      // The tick: seven columns, three pixels tall, from (e.left+1, mid) down then up.
      for (int i = 0; i < 7; ++i) {
        int x = e.left + 1 + i;
        // From the top of the inner box the columns start at 3, 4, 5, 4, 3, 2, 1: down for three
        // columns, then up for four.
        int y = i < 3 ? e.top + 3 + i : e.top + 5 - (i - 2);
        dc.FillRect(RECT{x, y, x + 1, y + 3}, Solid(mark));
      }
    }
  }
  RECT text{b.right + 4, r.top, r.right, r.bottom};
  dc.SelectFont(s.font.Get());
  dc.SetBkMode(gdi::TRANSPARENT);
  if (!enabled) dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
  Window* w = FindQuiet(hwnd);
  std::u16string caption = w ? ShownWindowText(*w) : std::u16string();
  dc.DrawText(caption, text, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  if (s.focused && !caption.empty()) {
    // DT_CALCRECT measures the caption into this copy without drawing, so the focus rectangle fits
    // the words and not the whole control.
    RECT calc = text;
    dc.DrawText(caption, calc, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_CALCRECT);
    int h = calc.Height();
    RECT f{text.left - 1, r.top + (r.Height() - h) / 2 - 1, calc.right + 1, r.top + (r.Height() - h) / 2 + h + 1};
    // Clipped to the client area: a tall font would otherwise push the rectangle past the top or
    // bottom, and a long caption past the right edge.
    f = RECT{f.left, std::max(r.top, f.top), std::min(r.right, f.right), std::min(r.bottom, f.bottom)};
    dc.DrawFocusRect(f);
  }
}

// Only the frame and the caption are painted. The inside is not filled, so what is already drawn
// there stays.
void DrawGroupBox(HWND hwnd, gdi::DC& dc, const ButtonState& s) {
  RECT r;
  GetClientRect(hwnd, r);
  dc.SelectFont(s.font.Get());
  int th = dc.GetTextMetrics().height;
  // The frame starts half a text height down so that the caption straddles its top line: with text
  // 16 high, at 8.
  RECT frame{r.left, r.top + th / 2, r.right, r.bottom};
  RECT e = frame;
  Edge(dc, e, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  // The second ring uses the two colours the other way round, which gives an etched groove.
  Edge(dc, e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  Window* w = FindQuiet(hwnd);
  if (w && !w->text.empty()) {
    // The opaque text background interrupts the frame's top line behind the caption.
    dc.SetBkMode(gdi::OPAQUE);
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    dc.SetTextColor(GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT t{r.left + 8, r.top, r.right - 8, r.top + th};
    dc.DrawText(ShownWindowText(*w), t, gdi::DT_LEFT | gdi::DT_SINGLELINE);
  }
}

// Draws the button on `dc` (its client area); owner-drawn ones ask the parent.
void PaintButton(HWND hwnd, gdi::DC& dc, UINT action) {
  ButtonState* s = StateOf(hwnd);
  if (!s) return;
  DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
  DWORD type = style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = UINT(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    // The flags combine: a pressed button with the focus sends ODS_SELECTED and ODS_FOCUS
    // together.
    dis.itemState = (s->pushed ? UINT(ODS_SELECTED) : 0u) | (s->focused ? UINT(ODS_FOCUS) : 0u) |
                    (IsWindowEnabled(hwnd) ? 0u : UINT(ODS_DISABLED));
    dis.hwndItem = hwnd;
    dis.hDC = &dc;
    GetClientRect(hwnd, dis.rcItem);
    // The parent draws straight onto dc during this call. Its handler may destroy the button, so s
    // is not touched afterwards.
    SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  } else if (IsPushType(type)) {
    DrawPushButton(hwnd, dc, *s, style);
  } else if (type == BS_GROUPBOX) {
    DrawGroupBox(hwnd, dc, *s);
  } else {
    DrawCheckOrRadio(hwnd, dc, *s, type);
  }
}

// Redraws at once, as the platform's buttons do on a press or a focus change.
void DrawNow(HWND hwnd, UINT action) {
  // A hidden button keeps its new state and shows it when it is next painted.
  if (!IsWindowVisible(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  PaintButton(hwnd, *dc, action);
  ReleaseDC(hwnd, dc);
}

void SetPushed(HWND hwnd, bool pushed) {
  ButtonState* s = StateOf(hwnd);
  // Acting only on a change keeps mouse moves inside a pressed button from redrawing it each time.
  if (!s || s->pushed == pushed) return;
  s->pushed = pushed;
  DrawNow(hwnd, ODA_SELECT);
}

// The click: auto check boxes and radio buttons change first, then the parent hears of it.
void Click(HWND hwnd) {
  ButtonState* s = StateOf(hwnd);
  if (!s) return;
  // A plain BS_CHECKBOX, BS_3STATE or BS_RADIOBUTTON matches none of the branches below: its mark
  // stays as it is and the parent decides on BN_CLICKED.
  DWORD type = ButtonType(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    DrawNow(hwnd, ODA_DRAWENTIRE);
  } else if (type == BS_AUTO3STATE) {
    // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0.
    s->check = (s->check + 1) % 3;
    DrawNow(hwnd, ODA_DRAWENTIRE);
  } else if (type == BS_AUTORADIOBUTTON) {
    // The group is made up of the BS_AUTORADIOBUTTON windows of the same class under this parent.
    // The others are cleared before this one is set, so two are not marked at once.
    if (HWND parent = GetParent(hwnd))
      for (HWND sib : GetChildWindows(parent))
        if (sib != hwnd && GetClassName(sib) == GetClassName(hwnd) && ButtonType(sib) == BS_AUTORADIOBUTTON)
          SendMessage(sib, BM_SETCHECK, BST_UNCHECKED, 0);
    // Looked up again because the messages to the siblings may have run code that destroyed this
    // button.
    if ((s = StateOf(hwnd))) {
      s->check = BST_CHECKED;
      DrawNow(hwnd, ODA_DRAWENTIRE);
    }
  }
  // Comes last, with the new check state already in place for a parent that asks; the handler may
  // destroy the button.
  Notify(hwnd, BN_CLICKED);
}

}  // namespace

namespace detail {

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      // -1 from WM_CREATE makes the creation fail.
      if (!w) return -1;
      w->control = std::make_unique<ButtonState>();
      // Sent once the state exists, so a parent that queries the button while answering gets
      // proper replies.
      if (ButtonType(hwnd) == BS_OWNERDRAW) SendMeasureItem(hwnd);
      return 0;
    }
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(hwnd);
      // Tells the dialog code which button is the default, so it can move the default look as the
      // focus moves.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_ERASEBKGND:
      // Claims the erasing is done: push, check and radio drawing fill the whole client area, and
      // erasing first would only flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintButton(hwnd, *dc, ODA_DRAWENTIRE);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as an ordinary press, so fast clicking loses no
    // clicks.
    case WM_LBUTTONDBLCLK: {
      if (ButtonType(hwnd) == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      ButtonState* s = StateOf(hwnd);
      if (!s) return 0;
      SetCapture(hwnd);
      // SetFocus and SetCapture can run other handlers, so the state is fetched again before it is
      // written.
      if ((s = StateOf(hwnd))) s->tracking = true;
      SetPushed(hwnd, true);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ButtonState* s = StateOf(hwnd);
      if (!s || !s->tracking) return 0;
      RECT r;
      GetClientRect(hwnd, r);
      // With the capture held, moves outside arrive too: the button pops up when the mouse leaves
      // and goes down again when it returns.
      SetPushed(hwnd, gdi::PtInRect(r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    }
    case WM_LBUTTONUP: {
      ButtonState* s = StateOf(hwnd);
      if (!s || !s->tracking) return 0;
      RECT r;
      GetClientRect(hwnd, r);
      bool inside = gdi::PtInRect(r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED that follows is not treated as a
      // cancelled press.
      s->tracking = false;
      ReleaseCapture();
      SetPushed(hwnd, false);
      // Releasing outside the button cancels the click.
      if (inside && IsWindowEnabled(hwnd)) Click(hwnd);
      return 0;
    }
    // Another window took the capture in mid-press: the button pops up and no click is sent.
    case WM_CAPTURECHANGED: {
      ButtonState* s = StateOf(hwnd);
      if (s && s->tracking) {
        s->tracking = false;
        SetPushed(hwnd, false);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      ButtonState* s = StateOf(hwnd);
      // A held key repeats WM_KEYDOWN, and only the first counts. The space bar is also ignored
      // while the mouse holds the button down.
      if (s && wParam == VK_SPACE && !s->spaceDown && !s->tracking) {
        s->spaceDown = true;
        SetPushed(hwnd, true);
      }
      return 0;
    }
    case WM_KEYUP: {
      ButtonState* s = StateOf(hwnd);
      if (s && wParam == VK_SPACE && s->spaceDown) {
        s->spaceDown = false;
        SetPushed(hwnd, false);
        if (IsWindowEnabled(hwnd)) Click(hwnd);
      }
      return 0;
    }
    // The space bar has been dealt with in the key messages, so its character is swallowed here.
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS: {
      if (ButtonState* s = StateOf(hwnd)) s->focused = true;
      DrawNow(hwnd, ODA_FOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      ButtonState* s = StateOf(hwnd);
      if (!s) return 0;
      s->focused = false;
      if (s->spaceDown) {
        s->spaceDown = false;
        // pushed is cleared directly, not through SetPushed, because the DrawNow below shows the
        // released button and the lost focus in one drawing. No click is sent.
        s->pushed = false;
      }
      if (s->tracking) {
        s->tracking = false;
        s->pushed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      DrawNow(hwnd, ODA_FOCUS);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the caption; the repaint must come after it to show the new
      // one.
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return r;
    }
    case WM_SETFONT: {
      if (ButtonState* s = StateOf(hwnd)) s->font.Set(reinterpret_cast<HFONT>(wParam));
      // lParam tells whether the caller wants an immediate repaint; without it the new font shows
      // at the next one.
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case WM_GETFONT: {
      ButtonState* s = StateOf(hwnd);
      return s ? s->font.Handle() : 0;
    }
    case BM_GETCHECK: {
      ButtonState* s = StateOf(hwnd);
      return s ? LRESULT(s->check) : 0;
    }
    case BM_SETCHECK: {
      ButtonState* s = StateOf(hwnd);
      DWORD type = ButtonType(hwnd);
      if (!s || !(IsCheckType(type) || IsRadioType(type))) return 0;
      unsigned v = unsigned(wParam) & 3;
      // Values outside the type's states become checked: 3 always does, and 2 does on a two-state
      // box or a radio button.
      if (v > 2 || (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)) v = BST_CHECKED;
      if (s->check != v) {
        s->check = v;
        InvalidateRect(hwnd, nullptr, true);
      }
      return 0;
    }
    case BM_GETSTATE: {
      ButtonState* s = StateOf(hwnd);
      if (!s) return 0;
      // The check state fills the low two bits and the flags sit above it: checked, 1, with the
      // focus, 8, gives 9.
      return LRESULT(s->check | (s->pushed ? unsigned(BST_PUSHED) : 0u) | (s->focused ? unsigned(BST_FOCUS) : 0u));
    }
    case BM_SETSTATE:
      SetPushed(hwnd, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
      DWORD old = style & BS_TYPEMASK;
      // Only the low 16 bits, the button's own styles, are replaced: 0x50010000 with wParam 1
      // becomes 0x50010001, keeping the general window styles.
      DWORD now = (style & ~DWORD(0xFFFF)) | (DWORD(wParam) & 0xFFFF);
      SetWindowLongPtr(hwnd, GWL_STYLE, std::intptr_t(now));
      if ((now & BS_TYPEMASK) == BS_OWNERDRAW && old != BS_OWNERDRAW) SendMeasureItem(hwnd);
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case BM_CLICK:
      // Goes through the same Click as the mouse, without drawing a press; a disabled or hidden
      // button ignores it.
      if (IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) Click(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace detail

// ---- EDIT ----------------------------------------------------------------------------------------

namespace {

struct EditState : ControlState {
  int anchor = 0;  // selection: from anchor to caret
  int caret = 0;
  // Counted in UTF-16 units. It restrains what ReplaceSelection inserts; ResetText does not apply
  // it.
  int limit = kDefaultEditLimit;
  // 0 means the text is shown as it is.
  char passwordChar = 0;
  bool modified = false;
  bool focused = false;
  bool selecting = false;  // mouse selection in progress
  int scroll = 0;          // pixels of text scrolled out on the left
  int topLine = 0;         // multi-line: the first line shown
  int thumbGrab = -1;      // multi-line: where a dragged scroll bar thumb was taken, -1 for none
  // The text as UTF-16, characters Windows-1252 lacks included; the window text is its
  // Windows-1252 image. Indexes (caret, selection, lines) count its UTF-16 units.
  std::u16string text;
  // One saved text, not a history. EM_UNDO exchanges it with the current text, so a further undo
  // can bring the newer text back; an empty one counts as nothing to undo.
  std::u16string undo;
  // Characters typed one after another are one step to undo: the caret after the last typed
  // one, -1 when the next change starts a new step.
  int typingEnd = -1;
  // The width of the first widthIndex shown characters (-1: not known), so that measuring the
  // caret's place while typing costs the new characters only.
  mutable int widthIndex = -1;
  // Valid only while widthIndex is 0 or more. Both are mutable because measuring through a const
  // state fills them in.
  mutable int widthOfPrefix = 0;
  FontHolder font;
};

EditState* EditOf(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? dynamic_cast<EditState*>(w->control.get()) : nullptr;
}

// Needs an existing edit state, so callers check EditOf first. The reference goes straight to the
// stored text, and after writing through it StoreImage must follow.
std::u16string& EditText(HWND hwnd) {
  return EditOf(hwnd)->text;
}

// The window text follows the field's own: its Windows-1252 image.
void StoreImage(HWND hwnd, const EditState& s) {
  // Code that asks for the window text reads this copy, so skipping the call after a change would
  // leave them disagreeing.
  if (Window* w = FindQuiet(hwnd)) w->text = rtl::WideToAnsi(s.text);
}

// What the field shows: the text, or a password character per character.
std::u16string Shown(HWND hwnd, const EditState& s) {
  const std::u16string& t = EditText(hwnd);
  // One password character stands for each UTF-16 unit, so that an index means the same place in
  // the shown and the stored text.
  return s.passwordChar
             ? std::u16string(t.size(), char16_t(rtl::AnsiCharToCodePoint(static_cast<unsigned char>(s.passwordChar))))
             : t;
}

bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// An index that does not split a surrogate pair: one inside a pair moves to its start.
int WholeCharacter(const std::u16string& t, int index) {
  // With a pair at 4 and 5, index 5 becomes 4, while 4 and 6 stay. The ends of the text are
  // returned unchanged.
  if (index > 0 && index < int(t.size()) && IsLowSurrogate(t[std::size_t(index)]) &&
      t[std::size_t(index) - 1] >= 0xD800 && t[std::size_t(index) - 1] < 0xDC00)
    return index - 1;
  return index;
}

// Pixels kept free on either side of the text. XOfIndex and IndexOnLine both include it, so their
// coordinates match.
constexpr int kMargin = 1;

bool IsMultiLine(HWND hwnd) {
  return (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_MULTILINE) != 0;
}

// A line as the field shows it: characters [start, end) of the text, the line break after it
// not counted. A single-line field is one line.
struct EditLine {
  // end is exclusive: "ab", CR LF, "cd" gives {0, 2} and {4, 6}. Where a line is merely wrapped,
  // the end of one equals the start of the next.
  int start = 0, end = 0;
};

// The area text is drawn in: the client area less the margins and a vertical scroll bar.
RECT TextArea(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, r);
  if (IsMultiLine(hwnd) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL))
    r.right = std::max(r.left, r.right - kScrollBarSize);
  r.left += kMargin;
  // Clamped so that a window narrower than its margins and scroll bar gives an empty area, not a
  // negative width.
  r.right = std::max(r.left, r.right - kMargin);
  return r;
}

// The lines of the text: split at line breaks (CR LF, or a lone LF or CR), and in a multi-line
// field without ES_AUTOHSCROLL wrapped at the last space that fits (or inside a word longer
// than the line).
std::vector<EditLine> Lines(HWND hwnd, const EditState& s) {
  // The result holds at least one line, {0, 0} for an empty text, and callers index into it
  // relying on that. Nothing is cached, so each call measures the text again when wrapping.
  const std::u16string& t = EditText(hwnd);
  std::vector<EditLine> lines;
  if (!IsMultiLine(hwnd)) {
    lines.push_back({0, int(t.size())});
    return lines;
  }
  bool wrap = !(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOHSCROLL);
  int width = TextArea(hwnd).Width();
  const gdi::Font& font = s.font.Get();
  std::vector<int> widths;
  int n = int(t.size()), start = 0;
  for (;;) {
    int end = start;
    while (end < n && t[std::size_t(end)] != '\r' && t[std::size_t(end)] != '\n') ++end;
    // An empty line, or an area without width, is not wrapped.
    if (!wrap || width <= 0 || start == end) {
      lines.push_back({start, end});
    } else {
      // widths begins at start, the head of the whole unwrapped line, hence the i - start below
      // even after several cuts.
      font.CharWidths(std::u16string_view(t).substr(std::size_t(start), std::size_t(end - start)), widths);
      for (int from = start; from < end;) {
        int x = 0, i = from, lastSpace = -1;
        while (i < end && x + widths[std::size_t(i - start)] <= width) {
          if (t[std::size_t(i)] == ' ') lastSpace = i;
          x += widths[std::size_t(i - start)];
          ++i;
        }
        // The space stays at the end of its line: with characters 10 wide and 60 pixels, "hello
        // big" is cut at 6, giving "hello " and "big". Taking at least one character keeps the
        // loop moving when even that is too wide.
        int cut = i >= end ? end : lastSpace >= from ? lastSpace + 1 : std::max(i, from + 1);
        lines.push_back({from, cut});
        from = cut;
      }
    }
    if (end >= n) break;
    // CR LF is one break of two units; a lone CR or LF is one of a single unit.
    start = end + ((t[std::size_t(end)] == '\r' && end + 1 < n && t[std::size_t(end) + 1] == '\n') ? 2 : 1);
    if (start >= n) {
      lines.push_back({n, n});  // after a final line break the caret has an empty line
      break;
    }
  }
  return lines;
}

// The line an index stands on: the last one starting at or before it.
int LineOf(const std::vector<EditLine>& lines, int index) {
  // At a wrap the index belongs to the lower line: with {0, 6} and {6, 9}, index 6 is on the
  // second. An index inside a CR LF stays with the line before it.
  int line = 0;
  for (int i = 0; i < int(lines.size()); ++i)
    if (lines[std::size_t(i)].start <= index) line = i;
  return line;
}

int LineHeight(const EditState& s) {
  // At least 1, because other methods divide by it.
  return std::max(1, s.font.Get().Metrics().height);
}

// Whole lines in view (at least one).
int VisibleLines(HWND hwnd, const EditState& s) {
  RECT r;
  GetClientRect(hwnd, r);
  return std::max(1, r.Height() / LineHeight(s));
}

// The top of the first line shown: centred in a single-line field, at the top otherwise.
int TextTop(HWND hwnd, const EditState& s) {
  RECT r;
  GetClientRect(hwnd, r);
  if (IsMultiLine(hwnd)) return 0;
  // In a field 20 high with lines of 16 the text starts at 2; text taller than the field starts at
  // 0.
  return std::max(0, (r.Height() - LineHeight(s)) / 2);
}

// A password field shows the password character of its font once per character, each centred
// in a cell wide enough to stand apart from the next: a star's own advance lets the points of
// neighbours touch. Returns the cell's width.
int PasswordCell(const EditState& s) {
  const gdi::Font& font = s.font.Get();
  std::vector<const gdi::detail::Glyph*> glyphs;
  std::vector<int> advances;
  font.Glyphs(std::string(1, s.passwordChar), glyphs, advances);
  int advance = advances.empty() ? 0 : advances[0];
  int ink = !glyphs.empty() && glyphs[0] ? glyphs[0]->width : advance;
  // With an advance of 8, ink 7 wide and a 16-pixel font, the gap is 3 and the cell 10. The final
  // 1 keeps the cell usable as a divisor in PaintEdit.
  return std::max({advance, ink + std::max(2, font.PixelSize() / 5), 1});
}

// The width of the shown characters [from, to): advances add up (fonts are not kerned).
int ShownWidth(HWND hwnd, const EditState& s, int from, int to) {
  if (to <= from) return 0;
  // Cells are equally wide, so a password needs no measuring character by character.
  if (s.passwordChar) return (to - from) * PasswordCell(s);
  return s.font.Get().TextWidth(std::u16string_view(EditText(hwnd)).substr(std::size_t(from), std::size_t(to - from)));
}

// Forgets the measured prefix from character `index` on (its text or the font changed).
void ForgetWidthsFrom(const EditState& s, int index) {
  // A prefix that ends at or before the change is still right: one of 5 characters survives a
  // change at 5 but not one at 3.
  if (s.widthIndex > index) s.widthIndex = -1;
}

// Gives a client coordinate, with the margin added and the scrolling taken off, so it can be
// negative or beyond the right edge. An index out of range is clamped to the text.
int XOfIndex(HWND hwnd, const EditState& s, int index) {
  index = std::clamp(index, 0, int(EditText(hwnd).size()));
  if (IsMultiLine(hwnd)) {
    // Each line of a multi-line field is measured from its start.
    std::u16string shown = Shown(hwnd, s);
    std::vector<EditLine> lines = Lines(hwnd, s);
    int from = lines[std::size_t(LineOf(lines, index))].start;
    return kMargin +
           s.font.Get().TextWidth(std::u16string_view(shown).substr(std::size_t(from), std::size_t(index - from))) -
           s.scroll;
  }
  if (s.widthIndex < 0 || index >= s.widthIndex) {
    // Measured on from the known prefix, which then reaches this far.
    int known = s.widthIndex < 0 ? 0 : s.widthIndex;
    // Adds only the new part: with 10 characters known, index 12 measures two more and the prefix
    // becomes 12.
    s.widthOfPrefix = (s.widthIndex < 0 ? 0 : s.widthOfPrefix) + ShownWidth(hwnd, s, known, index);
    s.widthIndex = index;
    return kMargin + s.widthOfPrefix - s.scroll;
  }
  // An index before the known prefix is measured from the start and the prefix is kept, so moving
  // the caret back does not throw it away.
  return kMargin + ShownWidth(hwnd, s, 0, index) - s.scroll;
}

// The index nearest to x on a line.
int IndexOnLine(HWND hwnd, const EditState& s, const EditLine& line, int x) {
  std::u16string shown = Shown(hwnd, s);
  std::vector<int> widths;
  if (s.passwordChar)
    widths.assign(std::size_t(line.end - line.start), PasswordCell(s));
  else
    s.font.Get().CharWidths(
        std::u16string_view(shown).substr(std::size_t(line.start), std::size_t(line.end - line.start)), widths);
  int pos = kMargin - s.scroll;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // Each character splits at its middle: unscrolled and 10 wide, the first covers 1 to 11, so x
    // 5 gives index 0 and x 6 gives index 1. WholeCharacter keeps the result out of a surrogate
    // pair.
    if (x < pos + widths[i] / 2) return WholeCharacter(s.text, line.start + int(i));
    pos += widths[i];
  }
  // Anything right of the last character's middle means the end of the line.
  return line.end;
}

int IndexAtX(HWND hwnd, const EditState& s, int x) {
  return IndexOnLine(hwnd, s, EditLine{0, int(EditText(hwnd).size())}, x);
}

int IndexAtPoint(HWND hwnd, const EditState& s, int x, int y) {
  if (!IsMultiLine(hwnd)) return IndexAtX(hwnd, s, x);
  std::vector<EditLine> lines = Lines(hwnd, s);
  // Above the field counts as the line before the first one shown, so dragging a selection upwards
  // scrolls by a line. Below it y simply leads to later lines, and the clamp stops at the last.
  int line = s.topLine + (y < 0 ? -1 : y / LineHeight(s));
  line = std::clamp(line, 0, int(lines.size()) - 1);
  return IndexOnLine(hwnd, s, lines[std::size_t(line)], x);
}

ScrollRange VerticalRange(HWND hwnd, const EditState& s) {
  int count = int(Lines(hwnd, s).size()), page = VisibleLines(hwnd, s);
  // The last position leaves a full page in view: 30 lines with 10 visible scroll from 0 to 20.
  return ScrollRange{s.topLine, std::max(0, count - page), page};
}

// Moves the view without moving the caret, which may end up out of sight. Any top is accepted and
// clamped to the range.
void SetTopLine(HWND hwnd, EditState& s, int top) {
  top = std::clamp(top, 0, VerticalRange(hwnd, s).maxPos);
  if (top == s.topLine) return;
  s.topLine = top;
  InvalidateRect(hwnd, nullptr, false);
}

// Adjusts scroll and topLine just enough to show the caret. It does not repaint, so callers
// invalidate the window afterwards.
void KeepCaretVisible(HWND hwnd, EditState& s) {
  RECT area = TextArea(hwnd);
  int x = XOfIndex(hwnd, s, s.caret) + s.scroll;  // unscrolled position
  int width = std::max(1, area.Width());
  bool wraps = IsMultiLine(hwnd) && !(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOHSCROLL);
  if (wraps) {
    // Wrapped lines fit the width, so there is nothing to scroll sideways.
    s.scroll = 0;
  } else {
    // With an area 100 wide and the caret at 131, the text scrolls by 31 and the caret stands at
    // the right edge.
    if (x - s.scroll > width) s.scroll = x - width;
    // Going left, a third of the width is shown before the caret, so that each further step does
    // not scroll: caret at 120, scrolled by 200, width 90 gives 89.
    if (x - kMargin < s.scroll) s.scroll = std::max(0, x - kMargin - width / 3);
    if (s.scroll < 0) s.scroll = 0;
  }
  if (IsMultiLine(hwnd)) {
    int line = LineOf(Lines(hwnd, s), s.caret), page = VisibleLines(hwnd, s);
    if (line < s.topLine) s.topLine = line;
    if (line >= s.topLine + page) s.topLine = line - page + 1;
    // Pulls the view back when the text has become shorter and would leave blank lines below.
    s.topLine = std::clamp(s.topLine, 0, VerticalRange(hwnd, s).maxPos);
  }
}

void PaintEdit(HWND hwnd, gdi::DC& dc) {
  EditState* s = EditOf(hwnd);
  if (!s) return;
  RECT r;
  GetClientRect(hwnd, r);
  bool enabled = IsWindowEnabled(hwnd);
  DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
  bool readOnly = (style & ES_READONLY) != 0;
  // The default colour goes in before the parent is asked and is read back after, so a WM_CTLCOLOR
  // handler can change it; a disabled field ends up grey all the same.
  dc.SetTextColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  COLORREF fallback = GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE);
  COLORREF bg =
      ResolveSysColor(ParentColors(hwnd, readOnly || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, &dc, fallback));
  COLORREF fg = dc.GetTextColor();
  if (!enabled) fg = GetSysColor(COLOR_GRAYTEXT);
  dc.FillRect(r, Solid(bg));
  dc.SelectFont(s->font.Get());
  std::u16string shown = Shown(hwnd, *s);
  int h = LineHeight(*s);
  int lo = std::min(s->anchor, s->caret), hi = std::max(s->anchor, s->caret);
  // Without the focus the selection is hidden unless ES_NOHIDESEL is set.
  bool showSel = (s->focused || (style & ES_NOHIDESEL)) && lo != hi;
  dc.SetBkMode(gdi::TRANSPARENT);
  RECT area = TextArea(hwnd);
  RECT clip{area.left, 0, area.right, r.bottom};
  std::vector<EditLine> lines = Lines(hwnd, *s);
  bool multi = IsMultiLine(hwnd);
  int first = multi ? s->topLine : 0;
  for (int li = first; li < int(lines.size()); ++li) {
    // In a multi-line field lines are placed from the first one shown, and the loop ends with the
    // first that begins below the client area.
    int top = multi ? (li - first) * h : TextTop(hwnd, *s);
    if (top >= r.bottom) break;
    const EditLine& line = lines[std::size_t(li)];
    int base = kMargin - s->scroll;
    // A single line is measured as XOfIndex does (password cells, the known prefix); each line
    // of a multi-line field from its start.
    auto xAt = [&](int index) {
      if (!multi) return XOfIndex(hwnd, *s, index);
      return base + s->font.Get().TextWidth(
                        std::u16string_view(shown).substr(std::size_t(line.start), std::size_t(index - line.start)));
    };
    auto draw = [&](int from, int to, COLORREF color) {
      if (from >= to) return;
      dc.SetTextColor(color);
      if (!s->passwordChar) {
        dc.ExtTextOut(xAt(from), top, gdi::ETO_CLIPPED, &clip,
                      std::u16string_view(shown).substr(std::size_t(from), std::size_t(to - from)));
        return;
      }
      // One character per cell, only those in sight.
      const int cell = PasswordCell(*s), x0 = xAt(0);
      // Centres the character in its cell: 7 pixels in a cell of 10 start 1 pixel in.
      const int inset = (cell - s->font.Get().CharWidth(static_cast<unsigned char>(s->passwordChar))) / 2;
      const char one[1] = {s->passwordChar};
      // Skips cells outside the clip, with one spare on either side: with x0 at -199, cells of 10
      // and a clip from 1 to 101, cells 19 to 30 are drawn.
      from = std::max(from, (clip.left - x0) / cell - 1);
      to = std::min(to, (clip.right - x0) / cell + 1);
      for (int i = from; i < to; ++i)
        dc.ExtTextOut(x0 + i * cell + inset, top, gdi::ETO_CLIPPED, &clip, std::string_view(one, 1));
    };
    // Limits the selection to this line; a line it does not touch gives a equal to b and is drawn
    // in one piece.
    int a = std::clamp(lo, line.start, line.end), b = std::clamp(hi, line.start, line.end);
    if (showSel && a < b) {
      draw(line.start, a, fg);
      // Unlike the text, the highlight has no clip rectangle of its own, so its sides are cut to
      // the text area here.
      RECT sel{std::max(xAt(a), clip.left), top, std::min(xAt(b), clip.right), top + h};
      dc.FillRect(sel, Solid(GetSysColor(COLOR_HIGHLIGHT)));
      draw(a, b, GetSysColor(COLOR_HIGHLIGHTTEXT));
      draw(b, line.end, fg);
    } else {
      draw(line.start, line.end, fg);
    }
    // Asking LineOf puts the caret on a single line at a wrap, where the index fits both the end
    // of one line and the start of the next.
    if (s->focused && !showSel && li == LineOf(lines, s->caret)) {
      // The caret: one column the height of a line, just left of the character it stands at.
      int x = xAt(std::clamp(s->caret, line.start, line.end));
      if (x >= clip.left - 1 && x < clip.right + 1) {
        // Keeps the one-pixel caret inside the client area when it falls just past the edge.
        x = std::clamp(x, 0, std::max(0, r.right - 1));
        dc.FillRect(RECT{x, top, x + 1, top + h}, Solid(GetSysColor(COLOR_WINDOWTEXT)));
      }
    }
  }
  if (multi && (style & WS_VSCROLL))
    PaintScrollBar(dc, RECT{area.right + kMargin, r.top, r.right, r.bottom}, true, VerticalRange(hwnd, *s), enabled);
}

// The caret's next place to the left / right: a line break (CR LF) and a character of two
// UTF-16 units are one step.
int StepLeft(const std::u16string& t, int caret) {
  if (caret <= 0) return 0;
  // In "a", CR LF, "b" the caret goes from 3 straight to 1.
  if (caret >= 2 && t[std::size_t(caret) - 1] == '\n' && t[std::size_t(caret) - 2] == '\r') return caret - 2;
  return WholeCharacter(t, caret - 1);
}
int StepRight(const std::u16string& t, int caret) {
  int len = int(t.size());
  if (caret >= len) return len;
  if (caret + 1 < len && t[std::size_t(caret)] == '\r' && t[std::size_t(caret) + 1] == '\n') return caret + 2;
  // If the next index lies inside a surrogate pair, WholeCharacter moves it back to caret, which
  // shows that the character takes two units.
  if (caret + 1 < len && WholeCharacter(t, caret + 1) == caret) return caret + 2;
  return caret + 1;
}

// Call it after the text and the caret are set. Scrolling is settled first, then the parent gets
// EN_UPDATE and EN_CHANGE; the window is tested between them because the first handler may destroy
// it.
void Changed(HWND hwnd) {
  if (EditState* s = EditOf(hwnd)) {
    s->modified = true;
    KeepCaretVisible(hwnd, *s);
  }
  InvalidateRect(hwnd, nullptr, false);
  Notify(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

void Moved(HWND hwnd) {
  if (EditState* s = EditOf(hwnd)) {
    // Moving the caret closes the typing step, so what is typed next can be undone by itself.
    s->typingEnd = -1;
    KeepCaretVisible(hwnd, *s);
  }
  InvalidateRect(hwnd, nullptr, false);
}

// Replaces the selection with `text` as typed (limit and style rules apply); true when the
// text changed. Stops at the limit with EN_MAXTEXT.
bool ReplaceSelection(HWND hwnd, std::u16string text, bool typed) {
  // ES_READONLY is not looked at here: the keyboard, cut, paste and clear handlers check it, while
  // EM_REPLACESEL goes through regardless.
  EditState* s = EditOf(hwnd);
  if (!s) return false;
  DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
  for (char16_t& ch : text) {
    // Changes the letters A to Z only; accented ones stay as they are.
    if ((style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z') ch = char16_t(ch - 'a' + 'A');
    if ((style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z') ch = char16_t(ch - 'A' + 'a');
  }
  if (style & ES_NUMBER) {
    // A single character other than a digit refuses the whole typed text. Pasted text and
    // EM_REPLACESEL are not filtered.
    if (typed && !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= '0' && c <= '9'; })) return false;
  }
  if (!(style & ES_MULTILINE))
    text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c == '\r' || c == '\n'; }), text.end());
  std::u16string& t = EditText(hwnd);
  int lo = std::min(s->anchor, s->caret), hi = std::max(s->anchor, s->caret);
  // The selection makes room for its replacement: limit 10, 9 units of text and 3 selected leave
  // room for 4. A text already over the limit leaves 0, not a negative number.
  std::size_t room = std::size_t(std::max(0, s->limit - (int(t.size()) - (hi - lo))));
  bool cut = text.size() > room;
  if (cut) text.resize(room);
  // Nothing to insert and nothing to delete: the undo text and the modified flag stay untouched.
  // The parent still hears when the limit was the cause.
  if (text.empty() && lo == hi) {
    if (cut) Notify(hwnd, EN_MAXTEXT);
    return false;
  }
  // Typing "abc" saves the text once, before the "a", since each later character starts where the
  // last ended. A selection, a moved caret or untyped text begins a new step.
  if (!(typed && lo == hi && lo == s->typingEnd)) s->undo = t;
  t.replace(std::size_t(lo), std::size_t(hi - lo), text);
  StoreImage(hwnd, *s);
  // Characters before lo are unchanged, so a prefix measured up to there stays valid, which keeps
  // typing at the end cheap.
  ForgetWidthsFrom(*s, lo);
  s->anchor = s->caret = lo + int(text.size());
  s->typingEnd = typed ? s->caret : -1;
  Changed(hwnd);
  // Changed has notified the parent, so s may be gone; only hwnd is used from here on.
  if (cut && IsWindow(hwnd)) Notify(hwnd, EN_MAXTEXT);
  return true;
}

// The whole text set anew: caret, scrolling and undo start over. `notify`: EN_UPDATE and EN_CHANGE.
void ResetText(HWND hwnd, EditState& s, std::u16string text, bool notify) {
  // Length limit and style rules are not applied. The text and its image are replaced before any
  // notification, so a handler reading the field sees the new contents.
  s.text = std::move(text);
  StoreImage(hwnd, s);
  s.anchor = s.caret = 0;
  s.scroll = 0;
  s.topLine = 0;
  s.modified = false;
  s.undo.clear();
  s.typingEnd = s.widthIndex = -1;
  InvalidateRect(hwnd, nullptr, false);
  if (!notify) return;
  Notify(hwnd, EN_UPDATE);
  if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

void SetSel(EditState& s, int len, WPARAM start, LPARAM end) {
  int a = int(std::intptr_t(start)), b = int(end);
  // A start of -1 removes the selection whatever end is.
  if (a == -1) {  // remove the selection, caret stays
    s.anchor = s.caret;
    return;
  }
  // A negative or too large end means the end of the text, so 0 and -1 select everything. A start
  // after the end is allowed and leaves the caret on the left.
  if (b < 0 || b > len) b = len;
  a = std::clamp(a, 0, len);
  s.anchor = a;
  s.caret = b;
}

}  // namespace

namespace detail {

// Changes to the text by key, paste, cut or EM_REPLACESEL all go through ReplaceSelection, and
// whole-text messages through ResetText; caret moves end in Moved. These keep image, widths, undo
// and scrolling in step.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      auto s = std::make_unique<EditState>();
      if (w->style & ES_PASSWORD) s->passwordChar = '*';
      // The initial text is cut before it is converted, so the window text and the field's own
      // text agree from the start.
      if (int(w->text.size()) > s->limit) w->text.resize(std::size_t(s->limit));
      s->text = rtl::AnsiToWide(w->text);
      w->control = std::move(s);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
      if (style & ES_MULTILINE) {
        // Every key but those that leave the field: Tab and Escape, and Enter unless it
        // starts a new line (ES_WANTRETURN).
        code |= DLGC_WANTALLKEYS;
        // lParam carries the key message being asked about and may be null, in which case the
        // general answer stands.
        if (const MSG* m = reinterpret_cast<const MSG*>(lParam); m && m->message == WM_KEYDOWN) {
          if (m->wParam == VK_TAB || m->wParam == VK_ESCAPE || (m->wParam == VK_RETURN && !(style & ES_WANTRETURN)))
            code &= ~DLGC_WANTALLKEYS;
        }
      }
      return code;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintEdit(hwnd, *dc);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_SETTEXT: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      const char* text = reinterpret_cast<const char*>(lParam);
      // A null pointer clears the field. EN_UPDATE and EN_CHANGE are sent even when the text is
      // the same as before.
      ResetText(hwnd, *s, rtl::AnsiToWide(text ? text : ""), true);
      return 1;
    }
    case WM_SETWIDETEXT: {
      // The same text seen with the characters its image lacks changes nothing a program sees:
      // no notification then.
      EditState* s = EditOf(hwnd);
      const auto* text = reinterpret_cast<const std::u16string_view*>(lParam);
      if (!s || !text) return 0;
      Window* w = FindQuiet(hwnd);
      // Compared before ResetText, which overwrites the window text.
      bool sameImage = w && w->text == rtl::WideToAnsi(*text);
      ResetText(hwnd, *s, std::u16string(*text), !sameImage);
      return 1;
    }
    case WM_GETWIDETEXT: {
      EditState* s = EditOf(hwnd);
      auto* out = reinterpret_cast<std::u16string*>(lParam);
      if (!s || !out) return 0;
      *out = s->text;
      return 1;
    }
    case WM_CHAR: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      bool readOnly = (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY) != 0;
      if (wParam >= 0x100) {  // a UTF-16 unit of a character Windows-1252 lacks
        if (!readOnly) ReplaceSelection(hwnd, std::u16string(1, char16_t(wParam)), true);
        return 0;
      }
      unsigned char ch = static_cast<unsigned char>(wParam);
      // Control characters carry the letter's place in the alphabet: 1 is Ctrl+A, 3 Ctrl+C, 22
      // Ctrl+V, 24 Ctrl+X and 26 Ctrl+Z. The last four are sent on as messages and handled by the
      // cases below.
      if (ch == 1) {  // Ctrl+A
        s->anchor = 0;
        s->caret = int(EditText(hwnd).size());
        Moved(hwnd);
      } else if (ch == 3) {
        SendMessage(hwnd, WM_COPY, 0, 0);
      } else if (ch == 22) {
        SendMessage(hwnd, WM_PASTE, 0, 0);
      } else if (ch == 24) {
        SendMessage(hwnd, WM_CUT, 0, 0);
      } else if (ch == 26) {
        SendMessage(hwnd, EM_UNDO, 0, 0);
      } else if (ch == 8) {
        if (readOnly) return 0;
        // Without a selection the character before the caret is selected and then deleted like any
        // other selection; at the start of the text there is nothing to do. StepLeft removes a CR
        // LF or a pair as a whole.
        if (s->anchor == s->caret && s->caret > 0) s->anchor = StepLeft(EditText(hwnd), s->caret);
        ReplaceSelection(hwnd, std::u16string(), false);
      } else if ((ch == '\r' || ch == '\t') && IsMultiLine(hwnd)) {
        if (!readOnly) ReplaceSelection(hwnd, ch == '\r' ? u"\r\n" : u"\t", true);
      } else if (ch >= 32 && ch != 127 && !readOnly) {
        ReplaceSelection(hwnd, std::u16string(1, char16_t(rtl::AnsiCharToCodePoint(ch))), true);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      const std::u16string& text = EditText(hwnd);
      int len = int(text.size());
      bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
      bool multi = IsMultiLine(hwnd);
      int to = s->caret;
      // Up and down keep the caret's column as near as the other line allows.
      auto verticalMove = [&](int lines) {
        // Both x values include the same scrolling, so it cancels out and the caret lands under or
        // over its old column. On the first or last line the caret stays where it is.
        std::vector<EditLine> all = Lines(hwnd, *s);
        int line = LineOf(all, s->caret);
        int target = std::clamp(line + lines, 0, int(all.size()) - 1);
        if (target == line) return s->caret;
        int x = XOfIndex(hwnd, *s, s->caret);
        return IndexOnLine(hwnd, *s, all[std::size_t(target)], x);
      };
      switch (wParam) {
        case VK_LEFT:
          // Without Shift, an arrow first collapses the selection to its side: with 2 to 7
          // selected, Left goes to 2 and Right to 7.
          to = (!shift && s->anchor != s->caret) ? std::min(s->anchor, s->caret) : StepLeft(text, s->caret);
          break;
        case VK_RIGHT:
          to = (!shift && s->anchor != s->caret) ? std::max(s->anchor, s->caret) : StepRight(text, s->caret);
          break;
        case VK_UP:
          if (!multi) return 0;
          to = verticalMove(-1);
          break;
        case VK_DOWN:
          if (!multi) return 0;
          to = verticalMove(1);
          break;
        case VK_PRIOR:
          if (!multi) return 0;
          // The view moves a page first and the caret follows by as many lines, so it keeps about
          // the same height in the window.
          SetTopLine(hwnd, *s, s->topLine - VisibleLines(hwnd, *s));
          to = verticalMove(-VisibleLines(hwnd, *s));
          break;
        case VK_NEXT:
          if (!multi) return 0;
          SetTopLine(hwnd, *s, s->topLine + VisibleLines(hwnd, *s));
          to = verticalMove(VisibleLines(hwnd, *s));
          break;
        case VK_HOME:
          if (multi && !ctrl) {
            std::vector<EditLine> all = Lines(hwnd, *s);
            to = all[std::size_t(LineOf(all, s->caret))].start;
          } else {
            to = 0;
          }
          break;
        case VK_END:
          if (multi && !ctrl) {
            std::vector<EditLine> all = Lines(hwnd, *s);
            to = all[std::size_t(LineOf(all, s->caret))].end;
          } else {
            to = len;
          }
          break;
        case VK_DELETE:
          if (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY) return 0;
          // Shift+Delete is the older key for cutting.
          if (shift) return SendMessage(hwnd, WM_CUT, 0, 0);
          // As with backspace, the next character is selected first and then removed.
          if (s->anchor == s->caret && s->caret < len) s->anchor = StepRight(text, s->caret);
          ReplaceSelection(hwnd, std::u16string(), false);
          return 0;
        default:
          return 0;
      }
      s->caret = to;
      // With Shift the anchor stays behind and the selection stretches to the new caret.
      if (!shift) s->anchor = to;
      Moved(hwnd);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (IsMultiLine(hwnd) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) &&
          x >= TextArea(hwnd).right + kMargin) {
        RECT r;
        GetClientRect(hwnd, r);
        RECT bar{TextArea(hwnd).right + kMargin, r.top, r.right, r.bottom};
        unsigned hit = HitScrollBar(bar, true, VerticalRange(hwnd, *s), POINT{x, y});
        if (hit == SB_THUMBTRACK) {
          // Keeps where inside the thumb it was taken: y 57 on a thumb starting at 50 stores 7,
          // and a later y of 80 asks for a thumb at 73, so it does not jump under the mouse.
          s->thumbGrab = y - MeasureScrollBar(bar, true, VerticalRange(hwnd, *s)).thumbStart;
          SetCapture(hwnd);
        } else if (hit != SB_ENDSCROLL) {
          SetTopLine(hwnd, *s, ApplyScrollRequest(hit, 0, VerticalRange(hwnd, *s)));
        }
        return 0;
      }
      int i = IndexAtPoint(hwnd, *s, x, y);
      s->caret = i;
      // Shift with a click extends the existing selection.
      if (!(wParam & MK_SHIFT)) s->anchor = i;
      s->selecting = true;
      SetCapture(hwnd);
      Moved(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      EditState* s = EditOf(hwnd);
      // A thumb drag comes first; it scrolls without touching the caret or the selection.
      if (s && s->thumbGrab >= 0) {
        RECT r;
        GetClientRect(hwnd, r);
        RECT bar{TextArea(hwnd).right + kMargin, r.top, r.right, r.bottom};
        SetTopLine(hwnd, *s, ThumbPosition(bar, true, VerticalRange(hwnd, *s), GET_Y_LPARAM(lParam) - s->thumbGrab));
        return 0;
      }
      if (!s || !s->selecting) return 0;
      int i = IndexAtPoint(hwnd, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Moves within the same character cause no repaint.
      if (i != s->caret) {
        s->caret = i;
        Moved(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      EditState* s = EditOf(hwnd);
      if (s && (s->selecting || s->thumbGrab >= 0)) {
        // Cleared before the capture goes, so the WM_CAPTURECHANGED handler finds nothing left to
        // end.
        s->selecting = false;
        s->thumbGrab = -1;
        ReleaseCapture();
      }
      return 0;
    }
    // Losing the capture ends the drag; the selection made so far remains.
    case WM_CAPTURECHANGED:
      if (EditState* s = EditOf(hwnd)) {
        s->selecting = false;
        s->thumbGrab = -1;
      }
      return 0;
    case WM_MOUSEWHEEL:
    case WM_VSCROLL: {
      EditState* s = EditOf(hwnd);
      if (!s || !IsMultiLine(hwnd)) return 0;
      // A wheel notch is 120 and scrolls three lines; the cast to short keeps the sign, so -240
      // moves the view 6 lines down.
      if (msg == WM_MOUSEWHEEL)
        SetTopLine(hwnd, *s, s->topLine - short(HIWORD(wParam)) / 120 * 3);
      else
        SetTopLine(hwnd, *s, ApplyScrollRequest(LOWORD(wParam), int(HIWORD(wParam)), VerticalRange(hwnd, *s)));
      return 0;
    }
    case WM_SIZE:
      // A new size changes the wrapping and the lines in view, so scrolling is settled again
      // before the repaint.
      if (EditState* s = EditOf(hwnd)) KeepCaretVisible(hwnd, *s);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case EM_GETLINECOUNT: {
      EditState* s = EditOf(hwnd);
      return s ? LRESULT(Lines(hwnd, *s).size()) : 1;
    }
    case EM_LINEINDEX: {  // wParam: a line, -1 for the caret's
      EditState* s = EditOf(hwnd);
      if (!s) return -1;
      std::vector<EditLine> all = Lines(hwnd, *s);
      int line = int(std::intptr_t(wParam));
      if (line == -1) line = LineOf(all, s->caret);
      // A line outside the text gives -1, not the nearest line.
      return line >= 0 && line < int(all.size()) ? all[std::size_t(line)].start : -1;
    }
    case EM_LINEFROMCHAR: {  // wParam: an index, -1 for the caret's
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      int index = int(std::intptr_t(wParam));
      return LineOf(Lines(hwnd, *s), index < 0 ? s->caret : index);
    }
    case EM_GETFIRSTVISIBLELINE: {
      EditState* s = EditOf(hwnd);
      return s && IsMultiLine(hwnd) ? s->topLine : 0;
    }
    case EM_LINESCROLL: {
      EditState* s = EditOf(hwnd);
      // lParam is a number of lines relative to the present top, positive for down.
      if (s && IsMultiLine(hwnd)) SetTopLine(hwnd, *s, s->topLine + int(lParam));
      return 1;
    }
    case EM_SCROLLCARET:
      if (EditState* s = EditOf(hwnd)) KeepCaretVisible(hwnd, *s);
      InvalidateRect(hwnd, nullptr, false);
      return 1;
    case WM_LBUTTONDBLCLK: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      // On a memo's scroll bar a second click scrolls again.
      if (IsMultiLine(hwnd) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL) &&
          GET_X_LPARAM(lParam) >= TextArea(hwnd).right + kMargin)
        return EditProc(hwnd, WM_LBUTTONDOWN, wParam, lParam);
      // A double click selects the whole text, not the word under the mouse.
      s->anchor = 0;
      s->caret = int(EditText(hwnd).size());
      Moved(hwnd);
      return 0;
    }
    case WM_SETFOCUS: {
      if (EditState* s = EditOf(hwnd)) s->focused = true;
      InvalidateRect(hwnd, nullptr, false);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      if (EditState* s = EditOf(hwnd)) s->focused = false;
      InvalidateRect(hwnd, nullptr, false);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETFONT: {
      if (EditState* s = EditOf(hwnd)) {
        s->font.Set(reinterpret_cast<HFONT>(wParam));
        // Widths measured in the old font no longer hold.
        s->widthIndex = -1;
      }
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    }
    case WM_GETFONT: {
      EditState* s = EditOf(hwnd);
      return s ? s->font.Handle() : 0;
    }
    case EM_GETSEL: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      DWORD lo = DWORD(std::min(s->anchor, s->caret)), hi = DWORD(std::max(s->anchor, s->caret));
      // Either pointer may be null. They receive full 32-bit positions, while the returned pair
      // has only 16 bits for each and is capped: 70000 comes back as 65535.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = lo;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = hi;
      return LRESULT(MAKELPARAM(int(std::min<DWORD>(lo, 0xFFFF)), int(std::min<DWORD>(hi, 0xFFFF))) & 0xFFFFFFFF);
    }
    case EM_SETSEL: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      SetSel(*s, int(EditText(hwnd).size()), wParam, lParam);
      Moved(hwnd);
      return 0;
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      ReplaceSelection(hwnd, rtl::AnsiToWide(text ? text : ""), false);
      return 0;
    }
    case EM_LIMITTEXT: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      // 0 asks for the largest limit. Text already longer than a new limit is left alone.
      s->limit = wParam == 0 ? 0x7FFFFFFE : int(std::min<WPARAM>(wParam, 0x7FFFFFFE));
      return 0;
    }
    case EM_GETLIMITTEXT: {
      EditState* s = EditOf(hwnd);
      return s ? s->limit : 0;
    }
    case EM_SETPASSWORDCHAR: {
      EditState* s = EditOf(hwnd);
      if (!s) return 0;
      // 0 shows the text again. The known prefix was measured with the old look and is dropped,
      // and the ES_PASSWORD bit follows so that the style tells the same.
      s->passwordChar = char(wParam & 0xFF);
      s->widthIndex = -1;
      std::intptr_t style = GetWindowLongPtr(hwnd, GWL_STYLE);
      SetWindowLongPtr(hwnd, GWL_STYLE,
                       s->passwordChar ? (style | ES_PASSWORD) : (style & ~std::intptr_t(ES_PASSWORD)));
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case EM_GETPASSWORDCHAR: {
      EditState* s = EditOf(hwnd);
      return s ? LRESULT(static_cast<unsigned char>(s->passwordChar)) : 0;
    }
    case EM_SETREADONLY: {
      std::intptr_t style = GetWindowLongPtr(hwnd, GWL_STYLE);
      SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~std::intptr_t(ES_READONLY)));
      InvalidateRect(hwnd, nullptr, false);
      return 1;
    }
    case EM_GETMODIFY: {
      EditState* s = EditOf(hwnd);
      return s && s->modified;
    }
    case EM_SETMODIFY:
      if (EditState* s = EditOf(hwnd)) s->modified = wParam != 0;
      return 0;
    case EM_CANUNDO: {
      EditState* s = EditOf(hwnd);
      return s && !s->undo.empty();
    }
    case EM_EMPTYUNDOBUFFER:
      if (EditState* s = EditOf(hwnd)) {
        s->undo.clear();
        // Without this, the next typed character would count as continuing a step and save no text
        // to go back to.
        s->typingEnd = -1;
      }
      return 0;
    case EM_UNDO:
    case WM_UNDO: {
      EditState* s = EditOf(hwnd);
      if (!s || s->undo.empty()) return 0;
      // The current text is set aside before it is overwritten and becomes the next undo text. The
      // caret goes to the end because its old place may not exist in the restored text.
      std::u16string before = EditText(hwnd);
      EditText(hwnd) = s->undo;
      StoreImage(hwnd, *s);
      s->undo = before;
      s->typingEnd = s->widthIndex = -1;
      s->anchor = s->caret = int(EditText(hwnd).size());
      Changed(hwnd);
      return 1;
    }
    case EM_GETRECT: {
      RECT r;
      GetClientRect(hwnd, r);
      if (lParam) *reinterpret_cast<RECT*>(lParam) = RECT{kMargin, 0, r.right - kMargin, r.bottom};
      return 0;
    }
    case WM_COPY:
    case WM_CUT: {
      EditState* s = EditOf(hwnd);
      if (!s || s->passwordChar) return 0;  // a password is never copied out
      int lo = std::min(s->anchor, s->caret), hi = std::max(s->anchor, s->caret);
      if (lo == hi) return 0;
      SetClipboardTextW(std::u16string_view(EditText(hwnd)).substr(std::size_t(lo), std::size_t(hi - lo)));
      // In a read-only field a cut only copies.
      if (msg == WM_CUT && !(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY))
        ReplaceSelection(hwnd, std::u16string(), false);
      return 0;
    }
    case WM_PASTE: {
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY) return 0;
      // Passed as not typed: it is an undo step of its own, and ES_NUMBER does not filter it.
      ReplaceSelection(hwnd, GetClipboardTextW(), false);
      return 0;
    }
    case WM_CLEAR:
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY)) ReplaceSelection(hwnd, std::u16string(), false);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// ---- STATIC ------------------------------------------------------------------------------------------

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The font is all that is kept; the caption is read from the window when painting.
  struct StaticState : ControlState {
    FontHolder font;
  };
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      w->control = std::make_unique<StaticState>();
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      // A missing window or a null dc skips the drawing, but EndPaint still runs to close what
      // BeginPaint opened.
      Window* w = FindQuiet(hwnd);
      if (dc && w) {
        auto* s = dynamic_cast<StaticState*>(w->control.get());
        RECT r;
        GetClientRect(hwnd, r);
        dc->SetTextColor(GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        COLORREF bg = ResolveSysColor(ParentColors(hwnd, WM_CTLCOLORSTATIC, dc, GetSysColor(COLOR_BTNFACE)));
        dc->FillRect(r, Solid(bg));
        // Without a state of its own the label is drawn in the default interface font.
        dc->SelectFont(s ? s->font.Get() : GetDefaultGuiFont());
        dc->SetBkMode(gdi::TRANSPARENT);
        // The low two style bits choose the alignment; values other than centre and right are
        // drawn to the left.
        unsigned align = (w->style & 3) == SS_CENTER  ? gdi::DT_CENTER
                         : (w->style & 3) == SS_RIGHT ? gdi::DT_RIGHT
                                                      : gdi::DT_LEFT;
        if (w->style & SS_NOPREFIX) align |= gdi::DT_NOPREFIX;
        std::u16string text = ShownWindowText(*w);
        // Long text wraps at words to the width of the label, and r limits it to the client area.
        dc->DrawText(text, r, align | gdi::DT_WORDBREAK);
      }
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_SETFONT: {
      Window* w = FindQuiet(hwnd);
      if (auto* s = w ? dynamic_cast<StaticState*>(w->control.get()) : nullptr)
        s->font.Set(reinterpret_cast<HFONT>(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace detail

void RegisterSystemClasses() {
  static std::once_flag once;
  // Repeated or simultaneous calls register the classes once, and a call returns only when the
  // registration is complete. It has to happen before the first window of these classes is
  // created.
  std::call_once(once, [] {
    WNDCLASS button;
    // CS_DBLCLKS makes the second press of a quick pair arrive as WM_LBUTTONDBLCLK, which
    // ButtonProc treats as a press and EditProc as a request to select all.
    button.style = CS_DBLCLKS | CS_PARENTDC;
    button.lpfnWndProc = ButtonProc;
    // No class background: these procedures answer WM_ERASEBKGND themselves and paint their own.
    button.hbrBackground = CLR_NONE;
    button.lpszClassName = WC_BUTTON;
    RegisterSystemClass(button);
    WNDCLASS edit;
    edit.style = CS_DBLCLKS;
    edit.lpfnWndProc = EditProc;
    edit.hbrBackground = CLR_NONE;
    edit.lpszClassName = WC_EDIT;
    RegisterSystemClass(edit);
    WNDCLASS label;
    // Without CS_DBLCLKS, since a label does nothing with clicks.
    label.style = CS_PARENTDC;
    label.lpfnWndProc = StaticProc;
    label.hbrBackground = CLR_NONE;
    label.lpszClassName = WC_STATIC;
    RegisterSystemClass(label);
    WNDCLASS list;
    list.style = CS_DBLCLKS;
    list.lpfnWndProc = ListBoxProc;
    list.hbrBackground = CLR_NONE;
    list.lpszClassName = WC_LISTBOX;
    RegisterSystemClass(list);
    WNDCLASS bar;
    bar.style = CS_DBLCLKS;
    bar.lpfnWndProc = ScrollBarProc;
    bar.hbrBackground = CLR_NONE;
    bar.lpszClassName = WC_SCROLLBAR;
    RegisterSystemClass(bar);
    WNDCLASS combo;
    combo.style = CS_DBLCLKS;
    combo.lpfnWndProc = ComboBoxProc;
    combo.hbrBackground = CLR_NONE;
    combo.lpszClassName = WC_COMBOBOX;
    RegisterSystemClass(combo);
  });
}

// Returns the upper-case letter after the first single "&", or 0 if there is none: "&File" gives
// F, and "A && &b" gives B. An "&" at the very end marks nothing, because the loop stops one
// character early.
char GetAcceleratorChar(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      // A doubled "&" stands for a literal one. Its second half is skipped too, or it would be
      // taken for a marker of the character after it.
      ++i;
      continue;
    }
    return char(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

}  // namespace win
