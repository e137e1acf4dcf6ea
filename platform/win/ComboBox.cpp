// The system's COMBOBOX class: a field with a button that drops a list down.
//
// CBS_DROPDOWN has an edit field of its own (a child EDIT window) where the user may type any
// text; CBS_DROPDOWNLIST shows the selected item and nothing else, and typed letters choose
// the next item that starts with them. The list is a LISTBOX in a pop-up top-level window
// below the field, made when it drops and destroyed when it closes; while it is down the
// combo box holds the mouse, so the list follows the pointer, a click in it chooses and a
// click anywhere else closes it. F4 or Alt+Down drop and close it; Up and Down choose the
// previous or next item, dropped or not; Enter takes the item under the list's highlight and
// Escape closes the list leaving the choice as it was.
//
// The parent hears CBN_SELCHANGE when the user changes the choice, CBN_EDITCHANGE after typing,
// CBN_DROPDOWN and CBN_CLOSEUP around the list, CBN_SELENDOK / CBN_SELENDCANCEL as it closes.
#include <algorithm>
#include <cctype>

#include "rtl/SysUtils.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

constexpr int kEditId = 1001;
constexpr int kDefaultDropDownCount = 8;

// One entry of the list. wide is either empty or a text whose Windows-1252 image equals text;
// WM_SETITEMWIDETEXT refuses anything else, and searching and sorting go by text.
struct ComboItem {
  std::string text;
  std::u16string wide;  // shown instead of text while text is its Windows-1252 image
  LPARAM data = 0;
  std::u16string Shown() const { return wide.empty() ? rtl::AnsiToWide(text) : wide; }
};

// The combo box's state, owned by its window and gone with it. Notifications and messages to other
// windows can run code that destroys the combo box, so many callers look the state up again with
// ComboOf afterwards.
struct ComboState : ControlState {
  std::vector<ComboItem> items;
  // Index into items, -1 for none. Inserting or deleting an entry at or before it moves it along,
  // so it keeps naming the same item.
  int selected = -1;
  int dropCount = kDefaultDropDownCount;
  HWND edit = nullptr;  // CBS_DROPDOWN
  HWND list = nullptr;  // while dropped
  // The choice when the list dropped. Keys change selected while the list is down, so a cancelled
  // list needs this to go back.
  int selectedBeforeDrop = -1;
  bool pressedButton = false;  // the press that dropped the list is still held
  bool trackedInList = false;  // the pointer was in the list with the button down
  bool focused = false;
  bool settingEdit = false;  // the field's text changes by the choice, not by typing
  // The letters typed so far for the search, started again after a pause of more than a second.
  std::string typed;
  DWORD lastTyped = 0;
  FontHolder font;
};

// Gives null when the window is gone or its control is of another class, so the result also tells
// whether the combo box still exists.
ComboState* ComboOf(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? dynamic_cast<ComboState*>(w->control.get()) : nullptr;
}

DWORD ComboType(HWND hwnd) {
  // The low two bits of the style hold the type: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
  // CBS_DROPDOWNLIST 3. They are values to compare, not flags to test one by one.
  return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE)) & 3;
}

bool HasEdit(HWND hwnd) {
  return ComboType(hwnd) == CBS_DROPDOWN || ComboType(hwnd) == CBS_SIMPLE;
}

int Count(const ComboState& s) {
  return int(s.items.size());
}

int ItemHeight(const ComboState& s) {
  // At least 1, so the height computed for the drop-down list cannot collapse.
  return std::max(1, s.font.Get().Metrics().height);
}

RECT ButtonRect(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, r);
  // The button takes the rightmost kScrollBarSize pixels, or the whole width when the window is
  // narrower than that.
  return RECT{std::max(r.left, r.right - kScrollBarSize), r.top, r.right, r.bottom};
}

// The combo box's own text follows what it shows (the edit field's text, or the item chosen).
void SyncText(HWND hwnd, const std::string& text) {
  // Writes the window's text directly. Going through WM_SETTEXT would make ComboBoxProc set the
  // field or choose an item again.
  if (Window* w = FindQuiet(hwnd)) w->text = text;
}

void Notify(HWND hwnd, unsigned code) {
  NotifyParent(hwnd, code);
}

// Makes `index` the choice (-1: none) and shows it; answers whether it changed.
bool Choose(HWND hwnd, ComboState& s, int index) {
  if (index < -1 || index >= Count(s)) index = -1;
  bool changed = index != s.selected;
  s.selected = index;
  std::string text = index >= 0 ? s.items[std::size_t(index)].text : std::string();
  if (s.edit) {
    if (index >= 0 || !changed) {
      // The field answers a change of text with EN_CHANGE. While this flag is set, WM_COMMAND does
      // not take the change for typing, which would reset the choice to -1 and send
      // CBN_EDITCHANGE.
      s.settingEdit = true;
      if (index >= 0)
        SetWindowTextW(s.edit, s.items[std::size_t(index)].Shown());
      else
        SetWindowText(s.edit, text);
      SendMessage(s.edit, EM_SETSEL, 0, -1);
      s.settingEdit = false;
    }
    SyncText(hwnd, GetWindowText(s.edit));
  } else {
    SyncText(hwnd, text);
  }
  // Keeps the highlight of an open list on the choice, which is how the arrow keys move it.
  if (s.list && index >= 0) SendMessage(s.list, LB_SETCURSEL, WPARAM(index), 0);
  InvalidateRect(hwnd, nullptr, false);
  return changed;
}

// The user chose `index`: shown, and told when it changed.
void UserChoose(HWND hwnd, ComboState& s, int index) {
  // CB_SETCURSEL and the other messages from the program call Choose directly, so the parent gets
  // CBN_SELCHANGE for the user's changes and not for its own.
  if (Choose(hwnd, s, index)) Notify(hwnd, CBN_SELCHANGE);
}

// Closes the list, keeping the highlighted item when accept is true and going back to the earlier
// choice when it is false. Without an open list it does nothing, so callers need not check.
void CloseUp(HWND hwnd, bool accept) {
  ComboState* s = ComboOf(hwnd);
  if (!s || !s->list) return;
  HWND list = s->list;
  // Read while the list still exists; its window is destroyed a few lines below.
  int highlighted = int(SendMessage(list, LB_GETCURSEL, 0, 0));
  // Cleared before the window is destroyed and the mouse released. Releasing the capture brings
  // WM_CAPTURECHANGED, which would otherwise find the list still open and close it a second time
  // as cancelled.
  s->list = nullptr;
  s->pressedButton = s->trackedInList = false;
  DestroyWindow(list);
  if (GetCapture() == hwnd) ReleaseCapture();
  if (!(s = ComboOf(hwnd))) return;
  InvalidateRect(hwnd, nullptr, false);
  if (accept) {
    Notify(hwnd, CBN_SELENDOK);
    // The pointer moves the highlight without touching selected. With item 2 chosen and the
    // pointer on 5, the parent hears CBN_SELENDOK, CBN_SELCHANGE and then CBN_CLOSEUP.
    if ((s = ComboOf(hwnd)) && highlighted >= 0 && highlighted != s->selected) UserChoose(hwnd, *s, highlighted);
  } else {
    Notify(hwnd, CBN_SELENDCANCEL);
    // Keys used while the list was down have already changed the choice and told the parent, so
    // going back is reported with another CBN_SELCHANGE.
    if ((s = ComboOf(hwnd)) && s->selected != s->selectedBeforeDrop) UserChoose(hwnd, *s, s->selectedBeforeDrop);
  }
  if (IsWindow(hwnd)) Notify(hwnd, CBN_CLOSEUP);
}

void DropDown(HWND hwnd) {
  ComboState* s = ComboOf(hwnd);
  if (!s || s->list) return;
  Notify(hwnd, CBN_DROPDOWN);  // the parent may fill the list now
  if (!(s = ComboOf(hwnd))) return;
  RECT frame;
  GetWindowRect(hwnd, frame);
  // Counted after CBN_DROPDOWN, since the parent may have just filled the list. With a limit of 8,
  // 25 items give 8 rows and a scroll bar, 3 items give 3 rows, and an empty list still gets one.
  int shown = std::clamp(Count(*s), 1, std::max(1, s->dropCount));
  // The 2 extra pixels are for the border above and below.
  int height = shown * ItemHeight(*s) + 2;
  DWORD style = WS_POPUP | WS_BORDER | LBS_NOINTEGRALHEIGHT;
  if (Count(*s) > shown) style |= WS_VSCROLL;
  // Placed at the lower left corner of the combo box in screen coordinates and owned by the
  // top-level window, so it can reach beyond the parent's edges.
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_LISTBOX, "", style, frame.left, frame.bottom,
                             frame.Width(), height, GetAncestor(hwnd, GA_ROOT), 0, nullptr, nullptr);
  if (!list || !(s = ComboOf(hwnd))) return;
  SendMessage(list, WM_SETFONT, WPARAM(s->font.Handle()), 0);
  for (const ComboItem& item : s->items) {
    LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    if (!item.wide.empty()) {
      // LB_ADDSTRING takes the Windows-1252 text, so the UTF-16 form follows in a second message.
      // The view is a local whose address is passed, good for the length of this SendMessage.
      std::u16string_view wide = item.wide;
      SendMessage(list, WM_SETITEMWIDETEXT, WPARAM(at), reinterpret_cast<LPARAM>(&wide));
    }
  }
  if (s->selected >= 0) SendMessage(list, LB_SETCURSEL, WPARAM(s->selected), 0);
  s->list = list;
  s->selectedBeforeDrop = s->selected;
  // Shown without being activated, so the focus and the keys stay with the combo box or its field.
  ShowWindow(list, SW_SHOWNA);
  // From here on mouse messages come to the combo box even when the pointer is over the list or
  // elsewhere, and ComboBoxProc sorts them out with InList.
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, false);
}

// A point of the combo box's client area in the list's, and whether it lies in the list.
bool InList(HWND hwnd, const ComboState& s, POINT p, POINT& inList) {
  if (!s.list) return false;
  ClientToScreen(hwnd, p);
  RECT r;
  GetWindowRect(s.list, r);
  inList = p;
  ScreenToClient(s.list, inList);
  // Tested in screen coordinates against the whole window, border included. Without a list the
  // function returns earlier and leaves inList unset.
  return gdi::PtInRect(r, p);
}

void Highlight(ComboState& s, POINT inList) {
  // The low word of the answer is the item, and a high word other than 0 means the point is
  // outside the client area; the highlight then stays where it was. s.selected does not change
  // until the list closes.
  LRESULT hit = SendMessage(s.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
  if (HIWORD(hit) == 0) SendMessage(s.list, LB_SETCURSEL, LOWORD(hit), 0);
}

void TypeAhead(HWND hwnd, ComboState& s, char ch) {
  DWORD now = GetTickCount();
  if (now - s.lastTyped > 1000) s.typed.clear();
  s.lastTyped = now;
  s.typed += ch;
  // Repeating one letter steps through the items that start with it; different letters typed in
  // quick succession form a prefix.
  bool same = std::all_of(s.typed.begin(), s.typed.end(), [&](char c) {
    return std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(ch));
  });
  std::string prefix = same ? std::string(1, ch) : s.typed;
  int n = Count(s);
  // With Ana, Luis, Lucas and no choice, "l" picks Luis. A quick "u" makes "lu" and starts at the
  // current item, so Luis stays. A second "l" instead starts one further and picks Lucas.
  int start = same ? s.selected + 1 : std::max(s.selected, 0);
  for (int k = 0; k < n; ++k) {
    // Wraps around to the top. With no items the loop does not run, so there is no division by
    // zero.
    int i = (start + k) % n;
    const std::string& t = s.items[std::size_t(i)].text;
    if (t.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), t.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      UserChoose(hwnd, s, i);
      return;
    }
  }
}

// The keys of the combo box, from itself or from its edit field; true when they were its.
bool ComboKey(HWND hwnd, WPARAM vk, bool alt) {
  ComboState* s = ComboOf(hwnd);
  if (!s) return false;
  bool dropped = s->list != nullptr;
  // The same keys open and close the list, and closing it this way accepts the highlighted item.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (dropped)
      CloseUp(hwnd, true);
    else
      DropDown(hwnd);
    return true;
  }
  // With the list closed these two keys are not taken, so Enter and Escape keep their usual
  // meaning for the field or the dialog.
  if (dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CloseUp(hwnd, vk == VK_RETURN);
    return true;
  }
  // With the list down the keys start from its highlight, which the pointer may have moved away
  // from the choice.
  int current = dropped ? int(SendMessage(s->list, LB_GETCURSEL, 0, 0)) : s->selected;
  int to;
  switch (vk) {
    case VK_UP:
      to = current < 0 ? 0 : current - 1;
      break;
    case VK_DOWN:
      to = current + 1;
      break;
    case VK_PRIOR:
      // A page is one row less than the list shows, so one row stays in view: 7 with the default
      // of 8. From item 3 this gives -4, which the clamp below turns into 0.
      to = current - std::max(1, s->dropCount - 1);
      break;
    case VK_NEXT:
      to = current + std::max(1, s->dropCount - 1);
      break;
    case VK_HOME:
      // With a field, Home and End belong to its caret.
      if (s->edit) return false;
      to = 0;
      break;
    case VK_END:
      if (s->edit) return false;
      to = Count(*s) - 1;
      break;
    default:
      return false;
  }
  // The key still counts as handled. The clamp below also needs an upper bound of at least 0.
  if (Count(*s) == 0) return true;
  to = std::clamp(to, 0, Count(*s) - 1);
  // Dropped or not, the choice follows the keys (the list only shows it).
  UserChoose(hwnd, *s, to);
  return true;
}

void PaintCombo(HWND hwnd, gdi::DC& dc) {
  ComboState* s = ComboOf(hwnd);
  if (!s) return;
  RECT r;
  GetClientRect(hwnd, r);
  bool enabled = IsWindowEnabled(hwnd);
  // The parent may change the text colour of dc while answering, so the colour is read from dc
  // after this call. A disabled box then overrides both colours.
  COLORREF bg = ResolveSysColor(ParentColors(hwnd, WM_CTLCOLOREDIT, &dc, GetSysColor(COLOR_WINDOW)));
  COLORREF fg = enabled ? dc.GetTextColor() : GetSysColor(COLOR_GRAYTEXT);
  if (!enabled) bg = GetSysColor(COLOR_BTNFACE);
  RECT button = ButtonRect(hwnd);
  RECT field{r.left, r.top, button.left, r.bottom};
  dc.FillRect(field, Solid(bg));
  // With a field, the child window paints its own text over this background.
  if (!s->edit) {
    RECT text = field;
    gdi::InflateRect(text, -1, -1);
    if (s->focused && !s->list) {
      dc.FillRect(text, Solid(GetSysColor(COLOR_HIGHLIGHT)));
      fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    if (s->selected >= 0) {
      dc.SelectFont(s->font.Get());
      dc.SetBkMode(gdi::TRANSPARENT);
      dc.SetTextColor(fg);
      RECT t{text.left + 2, text.top, text.right, text.bottom};
      dc.DrawText(s->items[std::size_t(s->selected)].Shown(), t,
                  gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    }
    if (s->focused && !s->list) dc.DrawFocusRect(text);
  }
  // The button: raised, or flat and pressed while the list is down.
  RECT e = button;
  if (s->list) {
    Edge(dc, e, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
  } else {
    Edge(dc, e, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    Edge(dc, e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  dc.FillRect(e, Solid(GetSysColor(COLOR_BTNFACE)));
  // The arrow moves one pixel right and down while the list is out, to look pressed.
  int cx = button.left + button.Width() / 2 + (s->list ? 1 : 0),
      cy = button.top + button.Height() / 2 - 1 + (s->list ? 1 : 0);
  COLORREF arrow = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Four rows, each one pixel high and 7, 5, 3 and 1 pixels wide, make a triangle pointing down.
  for (int i = 0; i < 4; ++i) dc.FillRect(RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, Solid(arrow));
}

// The edit field of a CBS_DROPDOWN box: the list keys and the focus belong to the combo box.
LRESULT ComboEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND combo = GetParent(edit);
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = EditProc(edit, msg, wParam, lParam);
      ComboState* s = ComboOf(combo);
      // While the list is down the field asks for all keys, so that a dialog does not take Enter
      // or Escape before the list can be closed.
      if (s && s->list) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool alt = msg == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0;
      if (ComboKey(combo, wParam, alt)) return 0;
      break;
    }
    case WM_CHAR:
      if (ComboState* s = ComboOf(combo); s && s->list && (wParam == '\r' || wParam == 27)) return 0;
      break;
    case WM_SETFOCUS:
      if (ComboState* s = ComboOf(combo)) s->focused = true;
      NotifyParent(combo, CBN_SETFOCUS);
      break;
    case WM_KILLFOCUS:
      if (ComboState* s = ComboOf(combo)) s->focused = false;
      // Leaving the field cancels an open list. CBN_KILLFOCUS goes out after the closing
      // notifications.
      CloseUp(combo, false);
      NotifyParent(combo, CBN_KILLFOCUS);
      break;
    default:
      break;
  }
  return EditProc(edit, msg, wParam, lParam);
}

}  // namespace

namespace detail {

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // During WM_CREATE there is no state yet. Other messages that arrive without one go to the
  // default procedure.
  ComboState* s = msg == WM_CREATE ? nullptr : ComboOf(hwnd);
  if (msg != WM_CREATE && !s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      w->control = std::make_unique<ComboState>();
      if (HasEdit(hwnd)) {
        RECT r;
        GetClientRect(hwnd, r);
        // The field takes over the window's initial text and sits one pixel inside the frame,
        // leaving the right side to the button. WM_SIZE repeats the same arithmetic.
        HWND edit = CreateWindowEx(0, WC_EDIT, w->text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1,
                                   std::max(0, r.Width() - kScrollBarSize - 2), std::max(0, r.Height() - 2), hwnd,
                                   HMENU(std::intptr_t(kEditId)), nullptr, nullptr);
        if (!edit) return -1;
        // Routes the field's messages through ComboEditProc, which tries the combo box's keys
        // first and passes the rest on to EditProc.
        SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<std::intptr_t>(&ComboEditProc));
        if (ComboState* st = ComboOf(hwnd)) st->edit = edit;
      } else {
        // A box without a field shows an item or nothing, so the text it was created with is not
        // kept.
        w->text.clear();
      }
      return 0;
    }
    case WM_DESTROY:
      // The list is a top-level window and not a child, so it has to be destroyed here by hand.
      if (s->list) {
        DestroyWindow(s->list);
        if ((s = ComboOf(hwnd))) s->list = nullptr;
      }
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | (s->edit ? 0 : DLGC_WANTCHARS);
      if (s->list) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_ERASEBKGND:
      // PaintCombo fills the field and the button, which together cover the client area; erasing
      // first would just flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintCombo(hwnd, *dc);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_SIZE:
      if (s->edit) {
        RECT r;
        GetClientRect(hwnd, r);
        MoveWindow(s->edit, 1, 1, std::max(0, r.Width() - kScrollBarSize - 2), std::max(0, r.Height() - 2));
      }
      return 0;
    case WM_SETFONT:
      s->font.Set(reinterpret_cast<HFONT>(wParam));
      if (s->edit) SendMessage(s->edit, WM_SETFONT, wParam, lParam);
      if (lParam) InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_GETFONT:
      return s->font.Handle();
    case WM_SETFOCUS:
      if (s->edit) {
        // The field takes the focus, and ComboEditProc then records it and sends CBN_SETFOCUS. For
        // the same reason WM_KILLFOCUS below does nothing when there is a field.
        SetFocus(s->edit);
        SendMessage(s->edit, EM_SETSEL, 0, -1);
        return 0;
      }
      s->focused = true;
      InvalidateRect(hwnd, nullptr, false);
      Notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s->edit) return 0;
      s->focused = false;
      CloseUp(hwnd, false);
      InvalidateRect(hwnd, nullptr, false);
      Notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, wParam != 0);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string t = text ? text : "";
      if (s->edit) {
        s->settingEdit = true;
        SetWindowText(s->edit, t);
        if ((s = ComboOf(hwnd))) {
          s->settingEdit = false;
          SyncText(hwnd, t);
        }
        return 1;
      }
      // A list without a field shows only its items: the text chooses one, or none.
      int found = -1;
      for (int i = 0; i < Count(*s) && found < 0; ++i)
        if (s->items[std::size_t(i)].text == t) found = i;
      Choose(hwnd, *s, found);
      // Succeeds when an item matched or when an empty text cleared the choice. An unknown text
      // also clears the choice but answers 0.
      return found >= 0 || t.empty();
    }
    case WM_SETITEMWIDETEXT: {
      int i = int(std::intptr_t(wParam));
      const auto* text = reinterpret_cast<const std::u16string_view*>(lParam);
      if (i < 0 || i >= Count(*s) || !text) return CB_ERR;
      ComboItem& item = s->items[std::size_t(i)];
      // Refuses a wide text that is not this item's text, so what is shown and what is searched
      // cannot drift apart.
      if (rtl::WideToAnsi(*text) != item.text) return CB_ERR;
      item.wide.assign(*text);
      if (s->list) SendMessage(s->list, WM_SETITEMWIDETEXT, wParam, lParam);
      // The field shows the chosen item as written.
      if (i == s->selected && s->edit && GetWindowText(s->edit) == item.text) {
        s->settingEdit = true;
        SetWindowTextW(s->edit, item.wide);
        if ((s = ComboOf(hwnd))) s->settingEdit = false;
      }
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case WM_SETWIDETEXT:
    case WM_GETWIDETEXT: {
      // The field keeps the text as written; a list without one shows its items.
      if (!s->edit) return 0;
      s->settingEdit = msg == WM_SETWIDETEXT;
      LRESULT done = SendMessage(s->edit, msg, wParam, lParam);
      if ((s = ComboOf(hwnd)) && msg == WM_SETWIDETEXT) {
        s->settingEdit = false;
        SyncText(hwnd, GetWindowText(s->edit));
      }
      return done;
    }
    case WM_COMMAND:
      if (s->edit && reinterpret_cast<HWND>(lParam) == s->edit && HIWORD(wParam) == EN_CHANGE) {
        SyncText(hwnd, GetWindowText(s->edit));
        // A change made by the program ends here: the window's text has been brought up to date,
        // but the choice stays and the parent is not told.
        if (s->settingEdit) return 0;
        // Typed text is a choice of no item until one is chosen again.
        s->selected = -1;
        if (s->list) SendMessage(s->list, LB_SETCURSEL, WPARAM(-1), 0);
        Notify(hwnd, CBN_EDITCHANGE);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, inList;
      if (s->list) {
        if (InList(hwnd, *s, p, inList)) {
          s->trackedInList = true;
          // Pressing just moves the highlight; the item is taken when the button is released over
          // the list.
          Highlight(*s, inList);
          return 0;
        }
        RECT r;
        GetClientRect(hwnd, r);
        // A click on the combo box itself accepts the highlighted item, one anywhere else cancels.
        CloseUp(hwnd, gdi::PtInRect(r, p) ? true : false);
        return 0;
      }
      RECT button = ButtonRect(hwnd);
      if (s->edit && !gdi::PtInRect(button, p)) return 0;
      if (GetFocus() != hwnd && !(s->edit && GetFocus() == s->edit)) SetFocus(hwnd);
      // Moving the focus notifies the parent, which may have destroyed the combo box by now.
      if (!(s = ComboOf(hwnd))) return 0;
      DropDown(hwnd);
      if ((s = ComboOf(hwnd))) s->pressedButton = true;
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, inList;
      if (s->list && InList(hwnd, *s, p, inList)) Highlight(*s, inList);
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, inList;
      if (!s->list) return 0;
      // A press on the button can be dragged into the list and released on an item to choose it.
      // Released elsewhere, that first press leaves the list open; a later release outside it
      // closes the list as cancelled.
      bool wasPress = s->pressedButton;
      s->pressedButton = false;
      if (InList(hwnd, *s, p, inList)) {
        Highlight(*s, inList);
        CloseUp(hwnd, true);  // released on an item: chosen
      } else if (!wasPress) {
        CloseUp(hwnd, false);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window has taken the mouse, so the list could no longer follow the pointer and is
      // closed as cancelled.
      if (s->list && reinterpret_cast<HWND>(lParam) != hwnd) CloseUp(hwnd, false);
      return 0;
    case WM_MOUSEWHEEL:
      // The high word is signed and positive when the wheel turns away from the user, which counts
      // as Up. An open list ignores the wheel here.
      if (!s->list) ComboKey(hwnd, short(HIWORD(wParam)) > 0 ? VK_UP : VK_DOWN, false);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (ComboKey(hwnd, wParam, msg == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0)) return 0;
      return msg == WM_SYSKEYDOWN ? DefWindowProc(hwnd, msg, wParam, lParam) : 0;
    case WM_CHAR: {
      unsigned char ch = AnsiCharOf(wParam);
      // Space and control characters such as Enter do not take part in the search.
      if (!s->edit && ch > ' ') TypeAhead(hwnd, *s, char(ch));
      return 0;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string t = text ? text : "";
      int index = msg == CB_ADDSTRING ? Count(*s) : int(std::intptr_t(wParam));
      // An index out of range, -1 included, appends the item.
      if (index < 0 || index > Count(*s)) index = Count(*s);
      // CBS_SORT applies to CB_ADDSTRING alone; CB_INSERTSTRING keeps the position asked for. The
      // item goes after those that compare equal, so duplicates stay in the order they were added.
      if (msg == CB_ADDSTRING && (GetWindowLongPtr(hwnd, GWL_STYLE) & CBS_SORT)) {
        index = 0;
        while (index < Count(*s) && rtl::CompareText(s->items[std::size_t(index)].text, t) <= 0) ++index;
      }
      s->items.insert(s->items.begin() + index, ComboItem{t, {}, 0});
      // With item 2 chosen, an insertion at 0, 1 or 2 moves the choice to 3 so that it still names
      // the same item.
      if (s->selected >= index) ++s->selected;
      if (s->list) SendMessage(s->list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(t.c_str()));
      InvalidateRect(hwnd, nullptr, false);
      return index;
    }
    case CB_DELETESTRING: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return CB_ERR;
      s->items.erase(s->items.begin() + i);
      if (s->list) SendMessage(s->list, LB_DELETESTRING, WPARAM(i), 0);
      if (s->selected == i)
        Choose(hwnd, *s, -1);
      else if (s->selected > i)
        --s->selected;
      InvalidateRect(hwnd, nullptr, false);
      return Count(*s);
    }
    case CB_RESETCONTENT:
      s->items.clear();
      s->selected = -1;
      if (s->list) SendMessage(s->list, LB_RESETCONTENT, 0, 0);
      // With a field, its text stays after the items are gone.
      if (!s->edit) SyncText(hwnd, std::string());
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case CB_GETCOUNT:
      return Count(*s);
    case CB_GETCURSEL:
      return s->selected;
    case CB_SETCURSEL: {
      int i = int(std::intptr_t(wParam));
      Choose(hwnd, *s, i);
      return i >= 0 && i < Count(*s) ? i : CB_ERR;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return CB_ERR;
      const std::string& t = s->items[std::size_t(i)].text;
      if (msg == CB_GETLBTEXT && lParam) {
        char* out = reinterpret_cast<char*>(lParam);
        // The caller's buffer has to hold the text and its NUL. CB_GETLBTEXTLEN gives the length
        // without the NUL, so one more byte is needed.
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = '\0';
      }
      return LRESULT(t.size());
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return CB_ERR;
      if (msg == CB_GETITEMDATA) return s->items[std::size_t(i)].data;
      s->items[std::size_t(i)].data = lParam;
      return 0;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      std::string t = text ? text : "";
      int n = Count(*s), after = int(std::intptr_t(wParam));
      // The search starts after the given item and comes to that item last. Of 5 items, 3 gives
      // the order 4, 0, 1, 2, 3; -1 starts at the top.
      int start = after < 0 || after >= n ? 0 : after + 1;
      for (int k = 0; k < n; ++k) {
        int i = (start + k) % n;
        const std::string& item = s->items[std::size_t(i)].text;
        bool match = msg == CB_FINDSTRINGEXACT ? rtl::SameText(item, t)
                                               : item.size() >= t.size() && rtl::SameText(item.substr(0, t.size()), t);
        if (match) {
          // Chosen by the program, so no CBN_SELCHANGE goes out.
          if (msg == CB_SELECTSTRING) Choose(hwnd, *s, i);
          return i;
        }
      }
      return CB_ERR;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        DropDown(hwnd);
      else
        CloseUp(hwnd, false);
      return 1;
    case CB_GETDROPPEDSTATE:
      return s->list != nullptr;
    case CB_GETITEMHEIGHT:
      return ItemHeight(*s);
    case CB_SETMINVISIBLE:
      s->dropCount = std::max(1, int(std::intptr_t(wParam)));
      return 1;
    case CB_GETMINVISIBLE:
      return s->dropCount;
    case CB_LIMITTEXT:
      if (s->edit) SendMessage(s->edit, EM_LIMITTEXT, wParam, 0);
      return 1;
    case CB_GETEDITSEL:
      return s->edit ? SendMessage(s->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      // The two halves go through short to keep their sign, so that 0xFFFF reaches the field as -1
      // and not as 65535.
      return s->edit ? SendMessage(s->edit, EM_SETSEL, WPARAM(std::intptr_t(short(LOWORD(lParam)))),
                                   LPARAM(short(HIWORD(lParam))))
                     : CB_ERR;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace detail

}  // namespace win
