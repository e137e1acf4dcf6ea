// The dialog keys: Tab order, the arrow keys, Enter, Escape and accelerators, asked of every
// control through WM_GETDLGCODE.
#include "win/DialogKeys.h"

#include <algorithm>
#include <cctype>

#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

LRESULT DialogCode(HWND hwnd, const MSG* msg = nullptr) {
  return SendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool Usable(HWND h) {
  return IsWindowVisible(h) && IsWindowEnabled(h);
}

// Children in tab order: those with a place first (by place), then the rest in z-order.
std::vector<HWND> TabSorted(HWND parent) {
  std::vector<HWND> kids = GetChildWindows(parent);
  std::stable_sort(kids.begin(), kids.end(), [](HWND a, HWND b) {
    int ta = GetTabOrder(a), tb = GetTabOrder(b);
    if (ta < 0) return false;
    if (tb < 0) return true;
    return ta < tb;
  });
  return kids;
}

// Every usable control of the dialog in tab order; a child with WS_EX_CONTROLPARENT, or one
// that is no tab stop itself but holds controls (a panel), takes part through its children,
// after itself when it is a tab stop too (a page control, then the controls of its page).
void Flatten(HWND parent, std::vector<HWND>& out) {
  for (HWND c : TabSorted(parent)) {
    if (!Usable(c)) continue;
    auto style = DWORD(GetWindowLongPtr(c, GWL_STYLE));
    auto ex = DWORD(GetWindowLongPtr(c, GWL_EXSTYLE));
    bool container = (ex & WS_EX_CONTROLPARENT) || (!(style & WS_TABSTOP) && GetWindow(c, GW_CHILD));
    if (!container || (style & WS_TABSTOP)) out.push_back(c);
    if (container) Flatten(c, out);
  }
}

HWND Cycle(const std::vector<HWND>& list, HWND from, bool previous) {
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), from);
  auto n = std::ptrdiff_t(list.size());
  if (it == list.end()) return previous ? list.back() : list.front();
  std::ptrdiff_t i = it - list.begin();
  return list[std::size_t(((i + (previous ? -1 : 1)) % n + n) % n)];
}

// The first usable control (any depth) that answers `flag` to WM_GETDLGCODE.
HWND FindByCode(HWND parent, LRESULT flag) {
  for (HWND c : GetChildWindows(parent)) {
    if (!Usable(c)) continue;
    if (DialogCode(c) & flag) return c;
    if (HWND inner = FindByCode(c, flag)) return inner;
  }
  return nullptr;
}

HWND FindAccelerator(HWND parent, char upper) {
  for (HWND c : TabSorted(parent)) {
    if (!Usable(c)) continue;
    if (!(DialogCode(c) & DLGC_HASSETSEL) && GetAcceleratorChar(GetWindowText(c)) == upper) return c;
    if (HWND inner = FindAccelerator(c, upper)) return inner;
  }
  return nullptr;
}

void FocusAndSelect(HWND h) {
  SetFocus(h);
  if (IsWindow(h) && (DialogCode(h) & DLGC_HASSETSEL)) SendMessage(h, EM_SETSEL, 0, -1);
}

// What an accelerator does to its control: a label passes the focus to the next control, a
// button is focused (as Tab would) and clicked, anything else focused.
void Activate(HWND dialog, HWND ctrl) {
  LRESULT code = DialogCode(ctrl);
  if (code & DLGC_STATIC) {
    std::vector<HWND> all;
    Flatten(dialog, all);
    auto it = std::find(all.begin(), all.end(), ctrl);
    for (it = it == all.end() ? all.end() : it + 1; it != all.end(); ++it)
      if ((GetWindowLongPtr(*it, GWL_STYLE) & WS_TABSTOP) && !(DialogCode(*it) & DLGC_STATIC)) {
        FocusAndSelect(*it);
        return;
      }
    return;
  }
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_BUTTON)) {
    SetFocus(ctrl);
    if (IsWindow(ctrl)) SendMessage(ctrl, BM_CLICK, 0, 0);
  } else {
    FocusAndSelect(ctrl);
  }
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND from, bool previous) {
  std::vector<HWND> all, stops;
  Flatten(dialog, all);
  for (HWND h : all)
    if ((GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) || h == from) stops.push_back(h);
  HWND next = Cycle(stops, from, previous);
  if (next == from && !(GetWindowLongPtr(from, GWL_STYLE) & WS_TABSTOP)) return nullptr;
  return next;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND from, bool previous) {
  std::vector<HWND> all;
  Flatten(dialog, all);
  auto it = std::find(all.begin(), all.end(), from);
  if (it == all.end()) return Cycle(all, from, previous);
  // The group: from the nearest WS_GROUP at or before `from` to the next one.
  std::size_t i = std::size_t(it - all.begin()), start = i, end = i + 1;
  while (start > 0 && !(GetWindowLongPtr(all[start], GWL_STYLE) & WS_GROUP)) --start;
  while (end < all.size() && !(GetWindowLongPtr(all[end], GWL_STYLE) & WS_GROUP)) ++end;
  std::vector<HWND> group(all.begin() + std::ptrdiff_t(start), all.begin() + std::ptrdiff_t(end));
  return Cycle(group, from, previous);
}

void SetTabOrder(HWND hwnd, int order) {
  if (Window* w = Find(hwnd)) w->tabOrder = order < 0 ? -1 : order;
}

int GetTabOrder(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? w->tabOrder : -1;
}

HWND FindAcceleratorControl(HWND dialog, char ch) {
  if (!ch) return nullptr;
  return FindAccelerator(dialog, char(std::toupper(static_cast<unsigned char>(ch))));
}

bool IsDialogMessage(HWND dialog, const MSG& msg) {
  if (!msg.hwnd || !IsWindow(dialog) || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd))) return false;
  switch (msg.message) {
    case WM_KEYDOWN: {
      LRESULT code = DialogCode(msg.hwnd, &msg);
      if (code & DLGC_WANTALLKEYS) return false;
      if ((GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) && msg.wParam != VK_TAB) return false;
      HWND focus = GetFocus();
      switch (msg.wParam) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) return false;
          if (GetKeyState(VK_CONTROL) < 0) return false;
          HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0);
          if (next) FocusAndSelect(next);
          return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return false;
          bool back = msg.wParam == VK_LEFT || msg.wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, focus, back);
          if (next && next != focus) {
            SetFocus(next);
            if (IsWindow(next) && (DialogCode(next) & DLGC_RADIOBUTTON)) SendMessage(next, BM_CLICK, 0, 0);
          }
          return true;
        }
        case VK_RETURN: {
          HWND target = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && Usable(msg.hwnd)
                            ? msg.hwnd
                            : FindByCode(dialog, DLGC_DEFPUSHBUTTON);
          if (!target) return false;
          SendMessage(target, BM_CLICK, 0, 0);
          return true;
        }
        case VK_ESCAPE: {
          HWND target = FindByCode(dialog, DLGC_CANCELBUTTON);
          if (!target) return false;
          SendMessage(target, BM_CLICK, 0, 0);
          return true;
        }
        default:
          return false;
      }
    }
    case WM_CHAR: {
      unsigned char ch = AnsiCharOf(msg.wParam);
      if (ch <= ' ') return false;
      LRESULT code = DialogCode(msg.hwnd, &msg);
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_HASSETSEL)) return false;
      HWND ctrl = FindAcceleratorControl(dialog, char(ch));
      if (!ctrl) return false;
      Activate(dialog, ctrl);
      return true;
    }
    case WM_SYSCHAR: {
      HWND ctrl = FindAcceleratorControl(dialog, char(AnsiCharOf(msg.wParam)));
      if (!ctrl) return false;
      Activate(dialog, ctrl);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace win
