// The system's LISTBOX class: a list of strings, each with a value of its own, shown one item
// a line with the selection in the highlight colours and a focus rectangle on the caret item.
//
// Selection follows the style: one item (the caret item is the selection), LBS_MULTIPLESEL (a
// click or Space toggles an item) or LBS_EXTENDEDSEL (a click selects one, Shift+click and
// Shift+arrows extend from the anchor, Ctrl+click toggles). The arrow keys, Page Up/Down, Home
// and End move the caret; typed characters find the next item that starts with what was typed
// within the last second (the same letter again steps through the items of that letter). The
// wheel and the vertical scroll bar (drawn inside the client area, on the right, once the items
// outgrow the list) scroll it.
#include <algorithm>
#include <cctype>

#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

// The pause after which typed characters start a new search.
constexpr DWORD kTypeAheadPause = 1000;

struct ListItem {
  std::string text;
  std::u16string wide;  // shown instead of text while text is its Windows-1252 image
  LPARAM data = 0;
  bool selected = false;
};

struct ListBoxState : ControlState {
  std::vector<ListItem> items;
  int top = 0;         // the first item shown
  int caret = -1;      // the item with the focus rectangle (the selection in a single-selection list)
  int anchor = -1;     // where a Shift extension starts
  int itemHeight = 0;  // 0: the font's line height
  bool focused = false;
  bool tracking = false;   // a press in the items, until the release
  int scrollTracking = 0;  // 1 thumb drag, 2 line/page repeat, 0 none
  int thumbGrab = 0;       // where in the thumb it was taken (pixels)
  std::string typed;       // type-ahead so far
  DWORD lastTyped = 0;
  FontHolder font;
};

ListBoxState* ListOf(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? dynamic_cast<ListBoxState*>(w->control.get()) : nullptr;
}

DWORD StyleOf(HWND hwnd) {
  return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool MultiSelect(HWND hwnd) {
  return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

int ItemHeight(const ListBoxState& s) {
  return s.itemHeight > 0 ? s.itemHeight : std::max(1, s.font.Get().Metrics().height);
}

// Items that fit whole in the client area (at least one).
int PageSize(HWND hwnd, const ListBoxState& s) {
  RECT r;
  GetClientRect(hwnd, r);
  return std::max(1, r.Height() / ItemHeight(s));
}

int MaxTop(HWND hwnd, const ListBoxState& s) {
  return std::max(0, int(s.items.size()) - PageSize(hwnd, s));
}

bool HasScrollBar(HWND hwnd, const ListBoxState& s) {
  DWORD style = StyleOf(hwnd);
  if (!(style & WS_VSCROLL)) return false;
  return (style & LBS_DISABLENOSCROLL) || int(s.items.size()) > PageSize(hwnd, s);
}

// The area the items are drawn in: the client area less the scroll bar.
RECT ItemArea(HWND hwnd, const ListBoxState& s) {
  RECT r;
  GetClientRect(hwnd, r);
  if (HasScrollBar(hwnd, s)) r.right = std::max(r.left, r.right - kScrollBarSize);
  return r;
}

RECT ScrollBarRect(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, r);
  r.left = std::max(r.left, r.right - kScrollBarSize);
  return r;
}

ScrollRange RangeOf(HWND hwnd, const ListBoxState& s) {
  return ScrollRange{s.top, MaxTop(hwnd, s), PageSize(hwnd, s)};
}

void PaintList(HWND hwnd, gdi::DC& dc) {
  ListBoxState* s = ListOf(hwnd);
  if (!s) return;
  RECT area = ItemArea(hwnd, *s);
  bool enabled = IsWindowEnabled(hwnd);
  dc.SetTextColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  COLORREF bg = ResolveSysColor(ParentColors(hwnd, WM_CTLCOLORLISTBOX, &dc, GetSysColor(COLOR_WINDOW)));
  COLORREF fg = dc.GetTextColor();
  dc.FillRect(area, Solid(bg));
  dc.SelectFont(s->font.Get());
  dc.SetBkMode(gdi::TRANSPARENT);
  int h = ItemHeight(*s);
  for (int i = s->top; i < int(s->items.size()); ++i) {
    int y = area.top + (i - s->top) * h;
    if (y >= area.bottom) break;
    RECT row{area.left, y, area.right, y + h};
    const ListItem& item = s->items[std::size_t(i)];
    if (StyleOf(hwnd) & LBS_OWNERDRAWFIXED) {
      if (HWND parent = GetParent(hwnd)) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemID = UINT(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (item.selected ? ODS_SELECTED : 0u) | (s->focused && i == s->caret ? ODS_FOCUS : 0u) |
                        (enabled ? 0u : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = &dc;
        dis.rcItem = row;
        dis.itemData = std::uintptr_t(item.data);
        dc.SaveDC();
        dc.IntersectClipRect(row);
        SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        dc.RestoreDC();
        if (!(s = ListOf(hwnd))) return;
      }
      continue;
    }
    if (item.selected) {
      dc.FillRect(row, Solid(GetSysColor(COLOR_HIGHLIGHT)));
      dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      dc.SetTextColor(fg);
    }
    RECT text{row.left + 2, row.top, row.right, row.bottom};
    dc.DrawText(item.wide.empty() ? rtl::AnsiToWide(item.text) : item.wide, text,
                gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    if (s->focused && i == s->caret) dc.DrawFocusRect(row);
  }
  if (s->focused && s->items.empty()) dc.DrawFocusRect(RECT{area.left, area.top, area.right, area.top + h});
  if (HasScrollBar(hwnd, *s)) PaintScrollBar(dc, ScrollBarRect(hwnd), true, RangeOf(hwnd, *s), enabled);
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, false);
}

void SetTop(HWND hwnd, ListBoxState& s, int top) {
  top = std::clamp(top, 0, MaxTop(hwnd, s));
  if (top == s.top) return;
  s.top = top;
  Redraw(hwnd);
}

void KeepVisible(HWND hwnd, ListBoxState& s, int index) {
  if (index < 0) return;
  int page = PageSize(hwnd, s);
  if (index < s.top)
    SetTop(hwnd, s, index);
  else if (index >= s.top + page)
    SetTop(hwnd, s, index - page + 1);
}

int Count(const ListBoxState& s) {
  return int(s.items.size());
}

bool SelectOnly(ListBoxState& s, int index) {
  bool changed = false;
  for (int i = 0; i < Count(s); ++i) {
    bool want = i == index;
    if (s.items[std::size_t(i)].selected != want) {
      s.items[std::size_t(i)].selected = want;
      changed = true;
    }
  }
  return changed;
}

bool SelectRange(ListBoxState& s, int from, int to) {
  int lo = std::min(from, to), hi = std::max(from, to);
  bool changed = false;
  for (int i = 0; i < Count(s); ++i) {
    bool want = i >= lo && i <= hi;
    if (s.items[std::size_t(i)].selected != want) {
      s.items[std::size_t(i)].selected = want;
      changed = true;
    }
  }
  return changed;
}

void Notify(HWND hwnd, unsigned code) {
  if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

// Moves the caret to `index` as the user did it (keys or a press), selecting as the style
// says; tells the parent when the selection changed.
void UserMoveTo(HWND hwnd, ListBoxState& s, int index, bool shift, bool ctrl) {
  if (s.items.empty()) return;
  index = std::clamp(index, 0, Count(s) - 1);
  DWORD style = StyleOf(hwnd);
  bool changed = false;
  if (style & LBS_EXTENDEDSEL) {
    if (shift && s.anchor >= 0) {
      changed = SelectRange(s, s.anchor, index);
    } else if (!ctrl) {
      changed = SelectOnly(s, index);
      s.anchor = index;
    } else {
      s.anchor = index;
    }
  } else if (!(style & LBS_MULTIPLESEL)) {
    changed = SelectOnly(s, index);
  }
  s.caret = index;
  KeepVisible(hwnd, s, index);
  Redraw(hwnd);
  if (changed) Notify(hwnd, LBN_SELCHANGE);
}

void Toggle(HWND hwnd, ListBoxState& s, int index) {
  if (index < 0 || index >= Count(s)) return;
  s.items[std::size_t(index)].selected = !s.items[std::size_t(index)].selected;
  s.caret = s.anchor = index;
  Redraw(hwnd);
  Notify(hwnd, LBN_SELCHANGE);
}

// The item under a client point, or -1 below the last.
int ItemAt(HWND hwnd, const ListBoxState& s, int y) {
  RECT area = ItemArea(hwnd, s);
  if (y < area.top) return s.top > 0 ? s.top - 1 : 0;
  int i = s.top + (y - area.top) / ItemHeight(s);
  return i < Count(s) ? i : -1;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The first item after `after` (wrapping round) that starts with / equals `text`, or LB_ERR.
LRESULT FindItem(const ListBoxState& s, int after, const std::string& text, bool exact) {
  int n = Count(s);
  if (n == 0) return LB_ERR;
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const std::string& t = s.items[std::size_t(i)].text;
    if (exact ? EqualsNoCase(t, text) : StartsWithNoCase(t, text)) return i;
  }
  return LB_ERR;
}

void TypeAhead(HWND hwnd, ListBoxState& s, char ch) {
  DWORD now = GetTickCount();
  if (now - s.lastTyped > kTypeAheadPause) s.typed.clear();
  s.lastTyped = now;
  bool repeat = !s.typed.empty() && std::all_of(s.typed.begin(), s.typed.end(), [&](char c) {
    return std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(ch));
  });
  s.typed += ch;
  // The same letter again steps to the next item of that letter; a longer prefix stays on the
  // caret item while it still fits.
  LRESULT found = repeat ? FindItem(s, s.caret, std::string(1, ch), false) : FindItem(s, s.caret - 1, s.typed, false);
  if (found == LB_ERR) return;
  UserMoveTo(hwnd, s, int(found), false, false);
}

// Inserts an item; sorted lists find its place. Answers its index.
int InsertItem(HWND hwnd, ListBoxState& s, int index, std::string text) {
  if (index < 0 || index > Count(s)) index = Count(s);
  if (StyleOf(hwnd) & LBS_SORT) {
    index = 0;
    auto lower = [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    };
    while (index < Count(s) && !lower(text, s.items[std::size_t(index)].text)) ++index;
  }
  s.items.insert(s.items.begin() + index, ListItem{std::move(text), {}, 0, false});
  if (s.caret >= index) ++s.caret;
  if (s.anchor >= index) ++s.anchor;
  Redraw(hwnd);
  return index;
}

void ScrollRequest(HWND hwnd, ListBoxState& s, unsigned request, int position) {
  SetTop(hwnd, s, ApplyScrollRequest(request, position, RangeOf(hwnd, s)));
}

// A press on the scroll bar: arrows scroll a line, the track a page, the thumb is taken.
void PressScrollBar(HWND hwnd, ListBoxState& s, POINT p) {
  RECT bar = ScrollBarRect(hwnd);
  unsigned hit = HitScrollBar(bar, true, RangeOf(hwnd, s), p);
  if (hit == SB_ENDSCROLL) return;
  if (hit == SB_THUMBTRACK) {
    s.scrollTracking = 1;
    s.thumbGrab = p.y - MeasureScrollBar(bar, true, RangeOf(hwnd, s)).thumbStart;
  } else {
    ScrollRequest(hwnd, s, hit, 0);
    s.scrollTracking = 2;
  }
  SetCapture(hwnd);
}

void DragThumb(HWND hwnd, ListBoxState& s, int y) {
  ScrollRequest(hwnd, s, SB_THUMBTRACK, ThumbPosition(ScrollBarRect(hwnd), true, RangeOf(hwnd, s), y - s.thumbGrab));
}

}  // namespace

namespace detail {

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListBoxState* s = msg == WM_CREATE ? nullptr : ListOf(hwnd);
  if (msg != WM_CREATE && !s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      w->control = std::make_unique<ListBoxState>();
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintList(hwnd, *dc);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_SIZE:
      SetTop(hwnd, *s, s->top);
      Redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      if (s->caret < 0 && !s->items.empty() && MultiSelect(hwnd)) s->caret = 0;
      Redraw(hwnd);
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      Redraw(hwnd);
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    case WM_SETFONT:
      s->font.Set(reinterpret_cast<HFONT>(wParam));
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return s->font.Handle();
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!(s = ListOf(hwnd))) return 0;
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (HasScrollBar(hwnd, *s) && x >= ScrollBarRect(hwnd).left) {
        PressScrollBar(hwnd, *s, POINT{x, y});
        return 0;
      }
      int i = ItemAt(hwnd, *s, y);
      if (i < 0) return 0;
      // A double click is a press as well (a second toggle in a multiple-selection list),
      // then told to the parent.
      if (msg == WM_LBUTTONDBLCLK) {
        DWORD style = StyleOf(hwnd);
        if (style & LBS_MULTIPLESEL) Toggle(hwnd, *s, i);
        if (IsWindow(hwnd)) Notify(hwnd, LBN_DBLCLK);
        return 0;
      }
      DWORD style = StyleOf(hwnd);
      if ((style & LBS_MULTIPLESEL) || ((style & LBS_EXTENDEDSEL) && (wParam & MK_CONTROL))) {
        Toggle(hwnd, *s, i);
      } else {
        UserMoveTo(hwnd, *s, i, (wParam & MK_SHIFT) != 0, false);
        if ((s = ListOf(hwnd))) {
          s->tracking = true;
          SetCapture(hwnd);
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      int y = GET_Y_LPARAM(lParam);
      if (s->scrollTracking == 1) {
        DragThumb(hwnd, *s, y);
      } else if (s->tracking) {
        RECT area = ItemArea(hwnd, *s);
        int i = y >= area.bottom ? std::min(Count(*s) - 1, s->top + PageSize(hwnd, *s)) : ItemAt(hwnd, *s, y);
        if (i < 0) i = Count(*s) - 1;
        if (i != s->caret) UserMoveTo(hwnd, *s, i, (StyleOf(hwnd) & LBS_EXTENDEDSEL) != 0, false);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->tracking || s->scrollTracking) {
        s->tracking = false;
        s->scrollTracking = 0;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->tracking = false;
      s->scrollTracking = 0;
      return 0;
    case WM_MOUSEWHEEL: {
      int delta = short(HIWORD(wParam));
      SetTop(hwnd, *s, s->top - delta / 120 * 3);
      return 0;
    }
    case WM_VSCROLL:
      ScrollRequest(hwnd, *s, LOWORD(wParam), int(HIWORD(wParam)));
      return 0;
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
      int page = PageSize(hwnd, *s);
      int caret = std::max(s->caret, 0);
      int to;
      switch (wParam) {
        case VK_UP:
          to = s->caret < 0 ? 0 : caret - 1;
          break;
        case VK_LEFT:
          to = s->caret < 0 ? 0 : caret - 1;
          break;
        case VK_DOWN:
          to = s->caret < 0 ? 0 : caret + 1;
          break;
        case VK_RIGHT:
          to = s->caret < 0 ? 0 : caret + 1;
          break;
        case VK_PRIOR:
          to = caret - (page - 1 > 0 ? page - 1 : 1);
          break;
        case VK_NEXT:
          to = caret + (page - 1 > 0 ? page - 1 : 1);
          break;
        case VK_HOME:
          to = 0;
          break;
        case VK_END:
          to = Count(*s) - 1;
          break;
        case VK_SPACE:
          if (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) Toggle(hwnd, *s, caret);
          return 0;
        default:
          return 0;
      }
      UserMoveTo(hwnd, *s, to, shift, ctrl);
      return 0;
    }
    case WM_CHAR: {
      unsigned char ch = AnsiCharOf(wParam);
      if (ch > ' ') TypeAhead(hwnd, *s, char(ch));
      return 0;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      int index = msg == LB_ADDSTRING ? -1 : int(std::intptr_t(wParam));
      return InsertItem(hwnd, *s, index, text ? text : "");
    }
    case LB_DELETESTRING: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      s->items.erase(s->items.begin() + i);
      if (s->caret == i)
        s->caret = -1;
      else if (s->caret > i)
        --s->caret;
      if (s->anchor == i)
        s->anchor = -1;
      else if (s->anchor > i)
        --s->anchor;
      SetTop(hwnd, *s, s->top);
      Redraw(hwnd);
      return Count(*s);
    }
    case WM_SETITEMWIDETEXT: {
      int i = int(std::intptr_t(wParam));
      const auto* text = reinterpret_cast<const std::u16string_view*>(lParam);
      if (i < 0 || i >= Count(*s) || !text) return LB_ERR;
      ListItem& item = s->items[std::size_t(i)];
      if (rtl::WideToAnsi(*text) != item.text) return LB_ERR;
      item.wide.assign(*text);
      Redraw(hwnd);
      return 0;
    }
    case LB_RESETCONTENT:
      s->items.clear();
      s->top = 0;
      s->caret = s->anchor = -1;
      Redraw(hwnd);
      return 0;
    case LB_GETCOUNT:
      return Count(*s);
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      const std::string& t = s->items[std::size_t(i)].text;
      if (msg == LB_GETTEXT && lParam) {
        char* out = reinterpret_cast<char*>(lParam);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = '\0';
      }
      return LRESULT(t.size());
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      if (msg == LB_GETITEMDATA) return s->items[std::size_t(i)].data;
      s->items[std::size_t(i)].data = lParam;
      return 0;
    }
    case LB_SETCURSEL: {
      if (MultiSelect(hwnd)) return LB_ERR;
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) {
        SelectOnly(*s, -1);
        s->caret = -1;
        Redraw(hwnd);
        return i == -1 ? 0 : LB_ERR;
      }
      SelectOnly(*s, i);
      s->caret = s->anchor = i;
      KeepVisible(hwnd, *s, i);
      Redraw(hwnd);
      return i;
    }
    case LB_GETCURSEL: {
      if (MultiSelect(hwnd)) return s->caret;
      for (int i = 0; i < Count(*s); ++i)
        if (s->items[std::size_t(i)].selected) return i;
      return LB_ERR;
    }
    case LB_SETSEL: {  // wParam: select or not; lParam: the item, -1 for all
      if (!MultiSelect(hwnd)) return LB_ERR;
      int i = int(lParam);
      if (i == -1) {
        for (ListItem& item : s->items) item.selected = wParam != 0;
      } else {
        if (i < 0 || i >= Count(*s)) return LB_ERR;
        s->items[std::size_t(i)].selected = wParam != 0;
      }
      Redraw(hwnd);
      return 0;
    }
    case LB_GETSEL: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      return s->items[std::size_t(i)].selected ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSelect(hwnd)) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const ListItem& item) { return item.selected; });
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETTOPINDEX: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || (i >= Count(*s) && i != 0)) return LB_ERR;
      SetTop(hwnd, *s, i);
      return 0;
    }
    case LB_GETCARETINDEX:
      return s->caret;
    case LB_SETCARETINDEX: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      s->caret = i;
      KeepVisible(hwnd, *s, i);
      Redraw(hwnd);
      return 0;
    }
    case LB_GETITEMHEIGHT:
      return ItemHeight(*s);
    case LB_SETITEMHEIGHT:
      s->itemHeight = std::clamp(int(lParam & 0xFFFF), 0, 255);
      SetTop(hwnd, *s, s->top);
      Redraw(hwnd);
      return 0;
    case LB_GETITEMRECT: {
      int i = int(std::intptr_t(wParam));
      if (i < 0 || i >= Count(*s) || !lParam) return LB_ERR;
      RECT area = ItemArea(hwnd, *s);
      int y = area.top + (i - s->top) * ItemHeight(*s);
      *reinterpret_cast<RECT*>(lParam) = RECT{area.left, y, area.right, y + ItemHeight(*s)};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int i = ItemAt(hwnd, *s, GET_Y_LPARAM(lParam));
      return i < 0 ? MAKELPARAM(std::max(0, Count(*s) - 1), 1) : MAKELPARAM(i, 0);
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      LRESULT found = FindItem(*s, int(std::intptr_t(wParam)), text ? text : "", msg == LB_FINDSTRINGEXACT);
      if (msg == LB_SELECTSTRING && found != LB_ERR) {
        if (MultiSelect(hwnd)) {
          s->items[std::size_t(found)].selected = true;
          s->caret = int(found);
        } else {
          SelectOnly(*s, int(found));
          s->caret = int(found);
        }
        KeepVisible(hwnd, *s, int(found));
        Redraw(hwnd);
      }
      return found;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

std::string ListBoxDumpState(HWND hwnd) {
  ListBoxState* s = ListOf(hwnd);
  if (!s) return std::string();
  std::string selected;
  for (int i = 0; i < Count(*s); ++i)
    if (s->items[std::size_t(i)].selected) selected += (selected.empty() ? "" : ",") + std::to_string(i);
  return " items=" + std::to_string(Count(*s)) + " selected=" + (selected.empty() ? "-" : selected) +
         " top=" + std::to_string(s->top);
}

}  // namespace detail

}  // namespace win
