// Pop-up menus: menus made of items (text with its accelerator and a shortcut's text after a
// tab, an identifier, check and radio marks, disabled items, separators and sub-menus), shown
// by TrackPopupMenu in windows of the menu class until the user chooses or cancels.
//
// While a menu is shown it runs a loop of its own and takes all input: the pointer highlights
// the item under it and opens sub-menus, a click on an enabled item chooses it, a click outside
// every menu cancels; Up and Down move the highlight (past separators), Right opens a sub-menu
// and Left closes it, Enter or Space choose, Escape closes the innermost menu, and a letter
// chooses the item it is the accelerator of.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "win/Menu.h"
#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

struct MenuEntry {
  UINT flags = 0;
  UINT_PTR id = 0;  // the command, or the sub-menu for MF_POPUP
  std::string text;
};

struct MenuRecord {
  std::vector<MenuEntry> entries;
};

std::mutex gMenuLock;
std::map<HMENU, MenuRecord>& Menus() {
  static std::map<HMENU, MenuRecord> menus;
  return menus;
}
HMENU gNextMenu = 0x4D000000;

// A copy of a menu's entries (menus may change while one is shown).
std::vector<MenuEntry> EntriesOf(HMENU menu) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  return it == Menus().end() ? std::vector<MenuEntry>() : it->second.entries;
}

constexpr int kSeparatorHeight = 8;
constexpr int kCheckColumn = 18;  // left of the text: the check mark
constexpr int kArrowColumn = 18;  // right of the text: the sub-menu arrow

bool IsSeparator(const MenuEntry& e) {
  return (e.flags & MF_SEPARATOR) != 0;
}
bool IsDisabled(const MenuEntry& e) {
  return (e.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

// One shown menu: its window, its entries and the highlighted one.
struct Level {
  HMENU menu = 0;
  HWND window = nullptr;
  std::vector<MenuEntry> entries;
  std::vector<RECT> rows;  // client coordinates
  int highlight = -1;
};

struct PopupState : ControlState {
  Level* level = nullptr;  // set while its tracking runs
};

int ItemHeight() {
  return GetDefaultGuiFont().Metrics().height + 6;
}

std::pair<std::string, std::string> SplitTab(const std::string& text) {
  std::size_t tab = text.find('\t');
  if (tab == std::string::npos) return {text, std::string()};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// Lays out the rows and answers the window's outer size.
SIZE Layout(Level& level) {
  const gdi::Font& font = GetDefaultGuiFont();
  int textWidth = 0, shortcutWidth = 0, y = 2;
  level.rows.clear();
  for (const MenuEntry& e : level.entries) {
    int h = IsSeparator(e) ? kSeparatorHeight : ItemHeight();
    level.rows.push_back(RECT{2, y, 0, y + h});
    y += h;
    if (IsSeparator(e)) continue;
    auto [label, shortcut] = SplitTab(e.text);
    std::string shown;
    for (std::size_t i = 0; i < label.size(); ++i)
      if (label[i] != '&' || (i + 1 < label.size() && label[i + 1] == '&' && (++i, true))) shown += label[i];
    textWidth = std::max(textWidth, font.TextWidth(shown));
    if (!shortcut.empty()) shortcutWidth = std::max(shortcutWidth, font.TextWidth(shortcut) + 16);
  }
  int width = kCheckColumn + textWidth + shortcutWidth + kArrowColumn + 4;
  for (RECT& r : level.rows) r.right = width - 2;
  return SIZE{width, y + 2};
}

void PaintMenu(HWND hwnd, gdi::DC& dc) {
  Window* w = FindQuiet(hwnd);
  auto* st = w ? dynamic_cast<PopupState*>(w->control.get()) : nullptr;
  RECT r;
  GetClientRect(hwnd, r);
  RECT e = r;
  Edge(dc, e, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  Edge(dc, e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  dc.FillRect(e, Solid(GetSysColor(COLOR_MENU)));
  if (!st || !st->level) return;
  const Level& level = *st->level;
  dc.SelectFont(GetDefaultGuiFont());
  dc.SetBkMode(gdi::TRANSPARENT);
  for (std::size_t i = 0; i < level.entries.size() && i < level.rows.size(); ++i) {
    const MenuEntry& entry = level.entries[i];
    RECT row = level.rows[i];
    if (IsSeparator(entry)) {
      int mid = row.top + row.Height() / 2 - 1;
      dc.FillRect(RECT{row.left + 1, mid, row.right - 1, mid + 1}, Solid(GetSysColor(COLOR_BTNSHADOW)));
      dc.FillRect(RECT{row.left + 1, mid + 1, row.right - 1, mid + 2}, Solid(GetSysColor(COLOR_BTNHIGHLIGHT)));
      continue;
    }
    bool lit = int(i) == level.highlight;
    bool disabled = IsDisabled(entry);
    if (lit) dc.FillRect(row, Solid(GetSysColor(COLOR_HIGHLIGHT)));
    COLORREF fg = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    auto [label, shortcut] = SplitTab(entry.text);
    RECT text{row.left + kCheckColumn, row.top, row.right - kArrowColumn, row.bottom};
    auto drawText = [&](COLORREF color, int dx) {
      dc.SetTextColor(color);
      RECT t = text, s = text;
      gdi::OffsetRect(t, dx, dx);
      gdi::OffsetRect(s, dx, dx);
      dc.DrawText(label, t, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
      if (!shortcut.empty()) dc.DrawText(shortcut, s, gdi::DT_RIGHT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    };
    if (disabled && !lit) drawText(GetSysColor(COLOR_BTNHIGHLIGHT), 1);
    drawText(disabled ? GetSysColor(COLOR_GRAYTEXT) : fg, 0);
    COLORREF mark = disabled ? GetSysColor(COLOR_GRAYTEXT) : fg;
    int cy = row.top + row.Height() / 2;
    if (entry.flags & MF_CHECKED) {
      int x0 = row.left + 5;
      if (entry.flags & MF_RADIOCHECK) {
        dc.SelectPen(gdi::Pen{gdi::psSolid, 1, mark});
        dc.SelectBrush(Solid(mark));
        dc.Ellipse(x0 + 1, cy - 3, x0 + 7, cy + 3);
      } else {
        // The tick: seven columns, three pixels tall, down then up.
        for (int k = 0; k < 7; ++k) {
          int x = x0 + k;
          int y = k < 3 ? cy - 2 + k : cy - (k - 2);
          dc.FillRect(RECT{x, y, x + 1, y + 3}, Solid(mark));
        }
      }
    }
    if (entry.flags & MF_POPUP) {
      int x = row.right - 10;
      for (int k = 0; k < 4; ++k) dc.FillRect(RECT{x + k, cy - 3 + k, x + k + 1, cy + 4 - k}, Solid(mark));
    }
  }
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      w->control = std::make_unique<PopupState>();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintMenu(hwnd, *dc);
      EndPaint(hwnd, ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void EnsureMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = MenuWindowProc;
    wc.hbrBackground = CLR_NONE;
    wc.lpszClassName = WC_MENU;
    RegisterSystemClass(wc);
  });
}

// The tracking of one TrackPopupMenu: the open levels, innermost last.
class Tracker {
 public:
  explicit Tracker(HWND owner) : owner_(owner) {}
  ~Tracker() {
    while (!levels_.empty()) CloseLevel();
  }

  bool Open(HMENU menu, POINT at, int highlight) {
    auto level = std::make_unique<Level>();
    level->menu = menu;
    level->entries = EntriesOf(menu);
    if (level->entries.empty()) return false;
    SIZE size = Layout(*level);
    // Kept on the screen: moved left or up when it would run off.
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (at.x + size.cx > sw) at.x = std::max(0, sw - size.cx);
    if (at.y + size.cy > sh) at.y = std::max(0, sh - size.cy);
    HWND w = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_MENU, "", WS_POPUP, at.x, at.y, size.cx, size.cy,
                            owner_, 0, nullptr, nullptr);
    if (!w) return false;
    level->window = w;
    level->highlight = highlight;
    if (Window* rec = FindQuiet(w))
      if (auto* st = dynamic_cast<PopupState*>(rec->control.get())) st->level = level.get();
    levels_.push_back(std::move(level));
    ShowWindow(w, SW_SHOWNA);
    if (levels_.size() == 1) SetCapture(w);
    return true;
  }

  void CloseLevel() {
    if (levels_.empty()) return;
    HWND w = levels_.back()->window;
    if (Window* rec = FindQuiet(w))
      if (auto* st = dynamic_cast<PopupState*>(rec->control.get())) st->level = nullptr;
    levels_.pop_back();
    DestroyWindow(w);
    if (!levels_.empty()) InvalidateRect(levels_.back()->window, nullptr, false);
  }

  // Runs until the user chooses (the item's identifier) or cancels (0). The first menu is
  // the modal window meanwhile: an input script's commands go to it, and when the script
  // ends the menu closes as a cancelled one.
  UINT_PTR Run() {
    HWND first = levels_.front()->window;
    RunModalLoop(
        first,
        [&] { return done_ || levels_.empty() || !IsWindow(first) || GetCapture() != first; },
        [&](MSG& msg) {
          if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            Mouse(msg);
          } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            Key(msg.wParam);
            TranslateMessage(msg);
          } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            Char(static_cast<unsigned char>(msg.wParam));
          } else if (msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) {
            return false;
          }
          return true;
        });
    if (IsWindow(first) && GetCapture() == first) ReleaseCapture();
    while (!levels_.empty()) CloseLevel();
    return chosen_;
  }

 private:
  Level& Top() { return *levels_.back(); }

  void SetHighlight(Level& level, int index) {
    if (level.highlight == index) return;
    level.highlight = index;
    InvalidateRect(level.window, nullptr, false);
  }

  // The level and row under a screen point; false outside every menu.
  bool HitTest(POINT screen, std::size_t& levelIndex, int& row) {
    for (std::size_t k = levels_.size(); k-- > 0;) {
      RECT wr;
      GetWindowRect(levels_[k]->window, wr);
      if (!gdi::PtInRect(wr, screen)) continue;
      POINT p = screen;
      ScreenToClient(levels_[k]->window, p);
      levelIndex = k;
      row = -1;
      for (std::size_t i = 0; i < levels_[k]->rows.size(); ++i)
        if (gdi::PtInRect(levels_[k]->rows[i], p) && !IsSeparator(levels_[k]->entries[i])) row = int(i);
      return true;
    }
    return false;
  }

  // Opens the sub-menu of the highlighted row of the innermost level.
  void OpenSub(bool highlightFirst) {
    Level& level = Top();
    if (level.highlight < 0) return;
    const MenuEntry& e = level.entries[std::size_t(level.highlight)];
    if (!(e.flags & MF_POPUP) || IsDisabled(e)) return;
    RECT wr;
    GetWindowRect(level.window, wr);
    RECT row = level.rows[std::size_t(level.highlight)];
    Open(HMENU(e.id), POINT{wr.right - 3, wr.top + row.top - 2}, highlightFirst ? Next(EntriesOf(HMENU(e.id)), -1, 1) : -1);
  }

  static int Next(const std::vector<MenuEntry>& entries, int from, int step) {
    int n = int(entries.size());
    for (int k = 1; k <= n; ++k) {
      int i = ((from + step * k) % n + n) % n;
      if (!IsSeparator(entries[std::size_t(i)])) return i;
    }
    return -1;
  }

  void Choose(const MenuEntry& e) {
    if (IsDisabled(e) || IsSeparator(e)) return;
    if (e.flags & MF_POPUP) {
      OpenSub(true);
      return;
    }
    chosen_ = e.id;
    done_ = true;
  }

  void Mouse(const MSG& msg) {
    POINT screen = msg.pt;
    std::size_t k;
    int row;
    bool inside = HitTest(screen, k, row);
    switch (msg.message) {
      case WM_MOUSEMOVE:
        if (!inside) return;
        while (levels_.size() > k + 1) {
          // Moving onto a menu closes the sub-menus beyond it, unless onto the row that opened them.
          const Level& parent = *levels_[k];
          if (row >= 0 && row == parent.highlight) return;
          CloseLevel();
        }
        SetHighlight(*levels_[k], row);
        if (row >= 0 && (levels_[k]->entries[std::size_t(row)].flags & MF_POPUP)) OpenSub(false);
        return;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (!inside) done_ = true;  // a press outside every menu cancels
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        if (inside && row >= 0) {
          while (levels_.size() > k + 1) CloseLevel();
          SetHighlight(*levels_[k], row);
          Choose(levels_[k]->entries[std::size_t(row)]);
        }
        return;
      default:
        return;
    }
  }

  void Key(WPARAM vk) {
    Level& level = Top();
    switch (vk) {
      case VK_DOWN: SetHighlight(level, Next(level.entries, level.highlight, 1)); break;
      case VK_UP: SetHighlight(level, Next(level.entries, level.highlight < 0 ? 0 : level.highlight, -1)); break;
      case VK_HOME: SetHighlight(level, Next(level.entries, -1, 1)); break;
      case VK_END: SetHighlight(level, Next(level.entries, 0, -1)); break;
      case VK_RIGHT: OpenSub(true); break;
      case VK_LEFT:
        if (levels_.size() > 1) CloseLevel();
        break;
      case VK_ESCAPE:
        CloseLevel();
        break;
      case VK_MENU:
      case VK_F10:
        done_ = true;
        break;
      case VK_RETURN:
      case VK_SPACE:
        if (level.highlight >= 0) Choose(level.entries[std::size_t(level.highlight)]);
        break;
      default:
        break;
    }
  }

  void Char(unsigned char ch) {
    if (ch <= ' ' || levels_.empty()) return;
    Level& level = Top();
    char upper = char(std::toupper(ch));
    for (std::size_t i = 0; i < level.entries.size(); ++i) {
      const MenuEntry& e = level.entries[i];
      if (IsSeparator(e) || GetAcceleratorChar(SplitTab(e.text).first) != upper) continue;
      SetHighlight(level, int(i));
      Choose(e);
      return;
    }
  }

  HWND owner_;
  std::vector<std::unique_ptr<Level>> levels_;
  UINT_PTR chosen_ = 0;
  bool done_ = false;
};

}  // namespace

namespace detail {

std::string MenuDumpState(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  auto* st = w ? dynamic_cast<PopupState*>(w->control.get()) : nullptr;
  if (!st || !st->level) return std::string();
  const Level& level = *st->level;
  std::string out = " items=" + std::to_string(level.entries.size()) + " highlight=" + std::to_string(level.highlight);
  if (level.highlight >= 0) out += " \"" + SplitTab(level.entries[std::size_t(level.highlight)].text).first + "\"";
  return out;
}

}  // namespace detail

HMENU CreatePopupMenu() {
  std::lock_guard<std::mutex> g(gMenuLock);
  HMENU h = ++gNextMenu;
  Menus()[h];
  return h;
}

bool DestroyMenu(HMENU menu) {
  std::vector<HMENU> subs;
  {
    std::lock_guard<std::mutex> g(gMenuLock);
    auto it = Menus().find(menu);
    if (it == Menus().end()) return false;
    for (const MenuEntry& e : it->second.entries)
      if (e.flags & MF_POPUP) subs.push_back(HMENU(e.id));
    Menus().erase(it);
  }
  for (HMENU sub : subs) DestroyMenu(sub);
  return true;
}

bool IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> g(gMenuLock);
  return Menus().count(menu) != 0;
}

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::string_view text) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  if (it == Menus().end()) return false;
  it->second.entries.push_back(MenuEntry{flags, idOrSubMenu, std::string(text)});
  return true;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  return it == Menus().end() ? -1 : int(it->second.entries.size());
}

UINT_PTR TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  EnsureMenuClass();
  if (!IsMenu(menu)) return 0;
  Tracker tracker(owner);
  if (!tracker.Open(menu, POINT{x, y}, -1)) return 0;
  UINT_PTR chosen = tracker.Run();
  if (chosen && !(flags & TPM_RETURNCMD) && owner && IsWindow(owner))
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(unsigned(chosen), 0), 0);
  return chosen;
}

}  // namespace win
