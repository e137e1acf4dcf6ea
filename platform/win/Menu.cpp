// Pop-up menus: menus made of items (text with its accelerator and a shortcut's text after a
// tab, an identifier, check and radio marks, disabled items, separators and sub-menus), shown
// by TrackPopupMenu in windows of the menu class until the user chooses or cancels.
//
// While a menu is shown it runs a loop of its own and takes all input: the pointer highlights
// the item under it and opens sub-menus, a click on an enabled item chooses it, a click outside
// every menu cancels; Up and Down move the highlight (past separators), Right opens a sub-menu
// and Left closes it, Enter or Space choose, Escape closes the innermost menu, and a letter
// chooses the item it is the accelerator of.
//
// A top-level window's menu (SetMenu) is a bar in its frame above the client area. A press on
// the bar, Alt alone, F10 or Alt+letter run the same loop with the bar as its first level:
// Left and Right move along the bar (opening the neighbour's drop-down when one is open), Down,
// Enter or the item's letter open a drop-down, Escape closes one level at a time, a click
// outside closes all. Before a drop-down opens its owner hears WM_INITMENUPOPUP, so that it can
// bring the entries up to date.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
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
  std::u16string wide;                        // AppendMenuW's text, of which `text` is the Windows-1252 image
  std::shared_ptr<const gdi::Surface> image;  // SetMenuItemImage's picture
  gdi::Pixel transparent = 0;                 // the colour of its pixels that are not drawn
  // What the entry shows: its text with the characters Windows-1252 lacks.
  std::u16string Shown() const { return wide.empty() ? rtl::AnsiToWide(text) : wide; }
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
  std::vector<RECT> rows;      // client coordinates
  std::vector<int> barBreaks;  // the x of each line between columns (MF_MENUBARBREAK)
  int checkColumn = 0;         // the width left of the texts: check marks and pictures
  int highlight = -1;
};

struct PopupState : ControlState {
  Level* level = nullptr;  // set while its tracking runs
};

// The menu bar being tracked (one at a time): its window, the item highlighted and whether
// that item's drop-down is open.
struct BarState {
  HWND hwnd = nullptr;
  int hot = -1;
  bool open = false;
} gBar;

constexpr int kBarItemPadding = 6;

std::u16string ShownText(const std::u16string& label) {
  std::u16string shown;
  for (std::size_t i = 0; i < label.size(); ++i)
    if (label[i] != '&' || (i + 1 < label.size() && label[i + 1] == '&' && (++i, true))) shown += label[i];
  return shown;
}

bool StartsNewColumn(const MenuEntry& e) {
  return (e.flags & (MF_MENUBREAK | MF_MENUBARBREAK)) != 0;
}

// The items of a bar laid out from its left end (window coordinates), an item with a break
// starting a line of its own below; separators take no room.
std::vector<RECT> BarLayout(const std::vector<MenuEntry>& entries, const RECT& bar) {
  const gdi::Font& font = GetDefaultGuiFont();
  const int line = GetSystemMetrics(SM_CYMENU);
  std::vector<RECT> items;
  int x = bar.left, top = bar.top;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    if (i > 0 && StartsNewColumn(e)) {
      x = bar.left;
      top += line;
    }
    int width = IsSeparator(e) ? 0 : font.TextWidth(std::u16string_view(ShownText(e.Shown()))) + 2 * kBarItemPadding;
    items.push_back(RECT{x, top, x + width, top + line});
    x += width;
  }
  return items;
}

const gdi::Font& BoldMenuFont() {
  static const gdi::Font* bold = [] {
    gdi::LogFont lf = GetDefaultGuiFont().Logical();
    lf.weight = gdi::FW_BOLD;
    return new gdi::Font(lf);
  }();
  return *bold;
}

int ItemHeight() {
  return GetDefaultGuiFont().Metrics().height + 6;
}

template <class String>
std::pair<String, String> SplitTab(const String& text) {
  std::size_t tab = text.find('\t');
  if (tab == String::npos) return {text, String()};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// Lays out the rows and answers the window's outer size.
// An entry with MF_MENUBREAK or MF_MENUBARBREAK starts a new column to the right of the last;
// each column is as wide as its widest entry.
SIZE Layout(Level& level) {
  const gdi::Font& font = GetDefaultGuiFont();
  level.rows.clear();
  level.barBreaks.clear();
  level.checkColumn = kCheckColumn;
  for (const MenuEntry& e : level.entries)
    if (e.image) level.checkColumn = std::max(level.checkColumn, e.image->Width() + 4);
  int left = 2, bottom = 0, y = 2, textWidth = 0, shortcutWidth = 0;
  std::size_t first = 0;  // the first row of the column being laid out
  auto endColumn = [&](std::size_t end) {
    int width = level.checkColumn + textWidth + shortcutWidth + kArrowColumn;
    for (std::size_t i = first; i < end; ++i) level.rows[i].left = left, level.rows[i].right = left + width;
    left += width;
    bottom = std::max(bottom, y);
  };
  for (std::size_t i = 0; i < level.entries.size(); ++i) {
    const MenuEntry& e = level.entries[i];
    if (i > 0 && StartsNewColumn(e)) {
      endColumn(i);
      if (e.flags & MF_MENUBARBREAK) {
        level.barBreaks.push_back(left + 1);
        left += 4;
      }
      first = i;
      y = 2;
      textWidth = shortcutWidth = 0;
    }
    int h = IsSeparator(e) ? kSeparatorHeight : ItemHeight();
    if (e.image) h = std::max(h, e.image->Height() + 2);
    level.rows.push_back(RECT{0, y, 0, y + h});
    y += h;
    if (IsSeparator(e)) continue;
    auto [label, shortcut] = SplitTab(e.Shown());
    const gdi::Font& face = (e.flags & MF_DEFAULT) ? BoldMenuFont() : font;
    textWidth = std::max(textWidth, face.TextWidth(std::u16string_view(ShownText(label))));
    if (!shortcut.empty()) shortcutWidth = std::max(shortcutWidth, font.TextWidth(std::u16string_view(shortcut)) + 16);
  }
  endColumn(level.entries.size());
  return SIZE{left + 2, bottom + 2};
}

// Draws the picture of an entry at (x, y), its transparent pixels left alone.
void DrawEntryImage(gdi::DC& dc, const MenuEntry& e, int x, int y) {
  gdi::Surface& target = dc.Target();
  gdi::Point origin = dc.ViewportOrg();
  for (int py = 0; py < e.image->Height(); ++py)
    for (int px = 0; px < e.image->Width(); ++px) {
      gdi::Pixel p = e.image->PixelAt(px, py);
      int tx = x + px + origin.x, ty = y + py + origin.y;
      if ((p & 0x00FFFFFF) == (e.transparent & 0x00FFFFFF) || tx < 0 || ty < 0 || tx >= target.Width() ||
          ty >= target.Height())
        continue;
      target.SetPixelAt(tx, ty, p | 0xFF000000);
    }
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
  for (int x : level.barBreaks) {
    dc.FillRect(RECT{x, 2, x + 1, r.bottom - 2}, Solid(GetSysColor(COLOR_BTNSHADOW)));
    dc.FillRect(RECT{x + 1, 2, x + 2, r.bottom - 2}, Solid(GetSysColor(COLOR_BTNHIGHLIGHT)));
  }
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
    auto [label, shortcut] = SplitTab(entry.Shown());
    RECT text{row.left + level.checkColumn, row.top, row.right - kArrowColumn, row.bottom};
    // The default item (what a double click would choose) in bold.
    dc.SelectFont((entry.flags & MF_DEFAULT) ? BoldMenuFont() : GetDefaultGuiFont());
    // The bindings by init-capture: not every compiler of C++20 captures structured bindings.
    auto drawText = [&, &label = label, &shortcut = shortcut](COLORREF color, int dx) {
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
    if (entry.image && !(entry.flags & MF_CHECKED))
      DrawEntryImage(dc, entry, row.left + (level.checkColumn - entry.image->Width()) / 2,
                     row.top + (row.Height() - entry.image->Height()) / 2);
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

// The tracking of one TrackPopupMenu or menu bar: the open levels, innermost last, and for a
// bar the window that shows it.
class Tracker {
 public:
  explicit Tracker(HWND owner, HWND bar = nullptr) : owner_(owner), bar_(bar) {
    if (bar_) barMenu_ = GetMenu(bar_), barEntries_ = EntriesOf(barMenu_);
  }
  ~Tracker() {
    while (!levels_.empty()) CloseLevel();
    if (bar_) {
      gBar = BarState{};
      DrawMenuBar(bar_);
    }
  }

  bool Open(HMENU menu, POINT at, bool highlightFirst, int place = 0) {
    // The owner may bring the entries up to date first.
    if (owner_) SendMessage(owner_, WM_INITMENUPOPUP, WPARAM(menu), LPARAM(place & 0xFFFF));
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
    int first = highlightFirst ? Next(level->entries, -1, 1) : -1;
    if (Window* rec = FindQuiet(w))
      if (auto* st = dynamic_cast<PopupState*>(rec->control.get())) st->level = level.get();
    levels_.push_back(std::move(level));
    SetHighlight(*levels_.back(), first);
    ShowWindow(w, SW_SHOWNA);
    if (levels_.size() == 1 && !bar_) SetCapture(w);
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
    if (levels_.empty() && bar_) SetBarHot(gBar.hot, false);
  }

  // Starts a bar's tracking: the item under the mouse with its drop-down, or from the keyboard
  // the first item (letter 0) or the one of that accelerator with its drop-down. False when
  // there is nothing to track (no such item).
  bool StartBar(const POINT* mouse, char letter) {
    if (barEntries_.empty()) return false;
    gBar = BarState{bar_, -1, false};
    if (mouse) {
      int item = BarItemAt(*mouse);
      if (item < 0) return false;
      SetBarHot(item, false);
      OpenBarItem(item, false);
      return true;
    }
    if (letter) {
      int item = BarAccelerator(letter);
      if (item < 0) return false;
      SetBarHot(item, false);
      if (!OpenBarItem(item, true)) ChooseBarItem(item);
      return !done_;
    }
    SetBarHot(Next(barEntries_, -1, 1), false);
    return gBar.hot >= 0;
  }

  // Runs until the user chooses (the item's identifier) or cancels (0). The first menu is
  // the modal window meanwhile (a bar's window while no drop-down is open): an input script's
  // commands go to it, and when the script ends the menu closes as a cancelled one.
  UINT_PTR Chosen() const { return chosen_; }

  UINT_PTR Run() {
    HWND first = bar_ ? bar_ : levels_.front()->window;
    if (bar_) {
      SetCapture(bar_);
      SendMessage(bar_, WM_ENTERMENULOOP, 0, 0);
    }
    auto handle = [&](MSG& msg) {
      if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        Mouse(msg);
      } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        Key(msg.wParam);
        TranslateMessage(msg);
      } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
        Char(AnsiCharOf(msg.wParam));
      } else if (msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) {
        return false;
      }
      return true;
    };
    auto done = [&] {
      if (done_ || (!bar_ && levels_.empty()) || !IsWindow(first) || GetCapture() != first) return true;
      if (bar_) SetModalTarget(levels_.empty() ? bar_ : levels_.front()->window);
      return false;
    };
    RunModalLoop(first, done, handle);
    if (IsWindow(first) && GetCapture() == first) ReleaseCapture();
    while (!levels_.empty()) CloseLevel();
    if (owner_ && IsWindow(owner_)) SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (bar_ && IsWindow(bar_)) SendMessage(bar_, WM_EXITMENULOOP, 0, 0);
    return chosen_;
  }

 private:
  Level& Top() { return *levels_.back(); }

  void SetHighlight(Level& level, int index) {
    if (level.highlight == index) return;
    level.highlight = index;
    InvalidateRect(level.window, nullptr, false);
    if (owner_ && index >= 0) {
      // The owner hears what is highlighted: a command, or the place of a sub-menu's entry.
      const MenuEntry& e = level.entries[std::size_t(index)];
      WPARAM item = (e.flags & MF_POPUP) ? WPARAM(index) : WPARAM(e.id & 0xFFFF);
      SendMessage(owner_, WM_MENUSELECT, MAKEWPARAM(unsigned(item), e.flags & 0xFFFF), LPARAM(level.menu));
    }
  }

  // In a drop-down of several columns (breaks), moves the highlight to the entry beside it in
  // the next column that way, the nearest in height; false when there is none.
  bool MoveColumn(Level& level, int direction) {
    if (level.highlight < 0 || std::size_t(level.highlight) >= level.rows.size()) return false;
    const RECT& from = level.rows[std::size_t(level.highlight)];
    int best = -1, bestColumn = 0, bestDistance = 0;
    for (std::size_t i = 0; i < level.rows.size(); ++i) {
      const RECT& r = level.rows[i];
      if (IsSeparator(level.entries[i]) || (direction > 0 ? r.left < from.right : r.right > from.left)) continue;
      int column = direction > 0 ? r.left : -r.left, distance = std::abs(r.top - from.top);
      if (best < 0 || column < bestColumn || (column == bestColumn && distance < bestDistance)) {
        best = int(i);
        bestColumn = column;
        bestDistance = distance;
      }
    }
    if (best < 0) return false;
    SetHighlight(level, best);
    return true;
  }

  // ---- the bar
  // The bar's items on the screen.
  std::vector<RECT> BarItems() const {
    Window* w = FindQuiet(bar_);
    if (!w) return {};
    std::vector<RECT> items = BarLayout(barEntries_, MenuBarRect(*w));
    for (RECT& r : items) gdi::OffsetRect(r, w->rect.left, w->rect.top);
    return items;
  }
  int BarItemAt(POINT screen) const {
    std::vector<RECT> items = BarItems();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!IsSeparator(barEntries_[i]) && gdi::PtInRect(items[i], screen)) return int(i);
    return -1;
  }
  bool OnBar(POINT screen) const {
    Window* w = FindQuiet(bar_);
    if (!w) return false;
    RECT bar = MenuBarRect(*w);
    gdi::OffsetRect(bar, w->rect.left, w->rect.top);
    return gdi::PtInRect(bar, screen);
  }
  int BarAccelerator(char letter) const {
    char upper = char(std::toupper(static_cast<unsigned char>(letter)));
    for (std::size_t i = 0; i < barEntries_.size(); ++i)
      if (!IsSeparator(barEntries_[i]) && GetAcceleratorChar(barEntries_[i].text) == upper) return int(i);
    return -1;
  }
  void SetBarHot(int item, bool open) {
    if (gBar.hot == item && gBar.open == open) return;
    gBar.hot = item;
    gBar.open = open;
    DrawMenuBar(bar_);
  }
  // Opens the drop-down of a bar item below it; false when the item has none.
  bool OpenBarItem(int item, bool highlightFirst) {
    while (!levels_.empty()) CloseLevel();
    SetBarHot(item, false);
    if (item < 0) return false;
    const MenuEntry& e = barEntries_[std::size_t(item)];
    if (!(e.flags & MF_POPUP) || IsDisabled(e)) return false;
    RECT r = BarItems()[std::size_t(item)];
    if (!Open(HMENU(e.id), POINT{r.left, r.bottom + 1}, highlightFirst, item)) return false;
    SetBarHot(item, true);
    return true;
  }
  void ChooseBarItem(int item) {
    if (item < 0) return;
    const MenuEntry& e = barEntries_[std::size_t(item)];
    if (IsDisabled(e) || (e.flags & MF_POPUP)) return;
    chosen_ = e.id;
    done_ = true;
  }
  // Moves along the bar by `step`, keeping a drop-down open if one was.
  void MoveOnBar(int step) {
    bool wasOpen = !levels_.empty();
    int item = Next(barEntries_, gBar.hot, step);
    if (wasOpen)
      OpenBarItem(item, true);
    else
      SetBarHot(item, false);
  }

  // ---- the drop-downs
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

  // Opens the sub-menu of the highlighted row of the innermost level; false when it has none.
  bool OpenSub(bool highlightFirst) {
    Level& level = Top();
    if (level.highlight < 0) return false;
    const MenuEntry& e = level.entries[std::size_t(level.highlight)];
    if (!(e.flags & MF_POPUP) || IsDisabled(e)) return false;
    RECT wr;
    GetWindowRect(level.window, wr);
    RECT row = level.rows[std::size_t(level.highlight)];
    return Open(HMENU(e.id), POINT{wr.right - 3, wr.top + row.top - 2}, highlightFirst, level.highlight);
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
    if (!inside && bar_ && OnBar(screen)) {
      BarMouse(msg.message, BarItemAt(screen));
      return;
    }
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

  // The mouse on the bar: a press opens an item's drop-down (or closes the open one), moving
  // along the bar while one is open opens the neighbour's, a release on an item without one
  // chooses it.
  void BarMouse(UINT message, int item) {
    switch (message) {
      case WM_MOUSEMOVE:
        if (item >= 0 && item != gBar.hot && !levels_.empty()) OpenBarItem(item, false);
        return;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (item < 0) {
          done_ = true;
        } else if (item == gBar.hot && !levels_.empty()) {
          done_ = true;
        } else {
          OpenBarItem(item, false);
        }
        return;
      case WM_LBUTTONUP:
        if (item >= 0 && item == gBar.hot && levels_.empty()) ChooseBarItem(item);
        return;
      default:
        return;
    }
  }

  void Key(WPARAM vk) {
    if (bar_ && (vk == VK_MENU || vk == VK_F10)) {
      done_ = true;
      return;
    }
    if (bar_ && levels_.empty()) {
      switch (vk) {
        case VK_LEFT:
          MoveOnBar(-1);
          break;
        case VK_RIGHT:
          MoveOnBar(1);
          break;
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN:
        case VK_SPACE:
          if (!OpenBarItem(gBar.hot, true) && (vk == VK_RETURN || vk == VK_SPACE)) ChooseBarItem(gBar.hot);
          break;
        case VK_ESCAPE:
          done_ = true;
          break;
        default:
          break;
      }
      return;
    }
    Level& level = Top();
    switch (vk) {
      case VK_DOWN:
        SetHighlight(level, Next(level.entries, level.highlight, 1));
        break;
      case VK_UP:
        SetHighlight(level, Next(level.entries, level.highlight < 0 ? 0 : level.highlight, -1));
        break;
      case VK_HOME:
        SetHighlight(level, Next(level.entries, -1, 1));
        break;
      case VK_END:
        SetHighlight(level, Next(level.entries, 0, -1));
        break;
      case VK_RIGHT:
        if (!OpenSub(true) && !MoveColumn(level, 1) && bar_) MoveOnBar(1);
        break;
      case VK_LEFT:
        if (MoveColumn(level, -1)) break;
        if (levels_.size() > 1)
          CloseLevel();
        else if (bar_)
          MoveOnBar(-1);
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
    if (ch <= ' ') return;
    if (bar_ && levels_.empty()) {
      int item = BarAccelerator(char(ch));
      if (item < 0) return;
      if (!OpenBarItem(item, true)) ChooseBarItem(item);
      return;
    }
    if (levels_.empty()) return;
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
  HWND bar_;
  HMENU barMenu_ = 0;
  std::vector<MenuEntry> barEntries_;
  std::vector<std::unique_ptr<Level>> levels_;
  UINT_PTR chosen_ = 0;
  bool done_ = false;
};
}  // namespace

namespace detail {

void PaintMenuBar(HWND hwnd, gdi::DC& dc, const RECT& bar) {
  Window* w = FindQuiet(hwnd);
  if (!w || gdi::IsRectEmpty(bar)) return;
  dc.FillRect(bar, Solid(GetSysColor(COLOR_MENU)));
  std::vector<MenuEntry> entries = EntriesOf(w->menu);
  std::vector<RECT> items = BarLayout(entries, bar);
  dc.SelectFont(GetDefaultGuiFont());
  dc.SetBkMode(gdi::TRANSPARENT);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    if (IsSeparator(e)) continue;
    RECT r = items[i];
    if (r.left >= bar.right) break;
    bool lit = gBar.hwnd == hwnd && gBar.hot == int(i);
    if (lit) dc.FillRect(r, Solid(GetSysColor(COLOR_HIGHLIGHT)));
    auto draw = [&](COLORREF color, int dx) {
      RECT t = r;
      gdi::OffsetRect(t, dx, dx);
      dc.SetTextColor(color);
      dc.DrawText(e.Shown(), t, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    };
    if (IsDisabled(e)) {
      if (!lit) draw(GetSysColor(COLOR_BTNHIGHLIGHT), 1);
      draw(GetSysColor(COLOR_GRAYTEXT), 0);
    } else {
      draw(GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT), 0);
    }
  }
}

void TrackMenuBar(HWND hwnd, const POINT* mouse, char letter) {
  EnsureMenuClass();
  Window* w = FindQuiet(hwnd);
  if (!w || !w->menu || w->IsChild() || gBar.hwnd) return;
  UINT_PTR chosen = 0;
  {
    Tracker tracker(hwnd, hwnd);
    if (!tracker.StartBar(mouse, letter)) {
      // Alt+letter may have chosen a bar item that has no drop-down at once.
      chosen = tracker.Chosen();
    } else {
      chosen = tracker.Run();
    }
  }
  if (chosen && IsWindow(hwnd)) PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(unsigned(chosen), 0), 0);
}

std::string MenuDumpState(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (w && w->menu && !w->IsChild()) {
    std::vector<MenuEntry> entries = EntriesOf(w->menu);
    std::string out = " bar=" + std::to_string(entries.size());
    if (gBar.hwnd == hwnd) {
      out += " hot=" + std::to_string(gBar.hot);
      if (gBar.hot >= 0 && std::size_t(gBar.hot) < entries.size())
        out += " \"" + entries[std::size_t(gBar.hot)].text + "\"";
    }
    return out;
  }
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

HMENU CreateMenu() {
  return CreatePopupMenu();
}

HMENU GetMenu(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w && !w->IsChild() ? w->menu : 0;
}

bool SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Find(hwnd);
  if (!w || w->IsChild()) return false;
  if (menu && !IsMenu(menu)) return false;
  bool resized = bool(w->menu) != bool(menu);
  w->menu = menu;
  w->frameDirty = true;
  UpdatePaintCount(*w);
  if (resized) {
    // The client area moved and changed its height: everything in it is drawn again, and the
    // window hears its new client size.
    InvalidateRect(hwnd, nullptr, true);
    RECT cr;
    if (GetClientRect(hwnd, cr)) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.Width(), cr.Height()));
  }
  return true;
}

bool DrawMenuBar(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w || w->IsChild() || !w->menu) return false;
  w->frameDirty = true;
  UpdatePaintCount(*w);
  return true;
}

bool DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU sub = 0;
  {
    std::lock_guard<std::mutex> g(gMenuLock);
    auto it = Menus().find(menu);
    if (it == Menus().end() || !(flags & MF_BYPOSITION) || position >= it->second.entries.size()) return false;
    auto entry = it->second.entries.begin() + std::ptrdiff_t(position);
    if (entry->flags & MF_POPUP) sub = HMENU(entry->id);
    it->second.entries.erase(entry);
  }
  if (sub) DestroyMenu(sub);
  return true;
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

namespace {
// Appends an entry of `text` (and `wide`, its UTF-16 form, or empty); false for no such menu.
bool AppendEntry(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::string text, std::u16string wide) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  if (it == Menus().end()) return false;
  MenuEntry e;
  e.flags = flags;
  e.id = idOrSubMenu;
  e.text = std::move(text);
  e.wide = std::move(wide);
  it->second.entries.push_back(std::move(e));
  return true;
}
}  // namespace

namespace detail {
int MenuBarLines(HMENU menu) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  if (it == Menus().end()) return 1;
  const std::vector<MenuEntry>& entries = it->second.entries;
  return 1 + int(std::count_if(entries.begin() + (entries.empty() ? 0 : 1), entries.end(), StartsNewColumn));
}
}  // namespace detail

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::string_view text) {
  return AppendEntry(menu, flags, idOrSubMenu, std::string(text), {});
}

bool SetMenuItemImage(HMENU menu, UINT position, const gdi::Surface& image, COLORREF transparent) {
  std::lock_guard<std::mutex> g(gMenuLock);
  auto it = Menus().find(menu);
  if (it == Menus().end() || position >= it->second.entries.size()) return false;
  MenuEntry& e = it->second.entries[position];
  e.image = std::make_shared<const gdi::Surface>(image);
  e.transparent = gdi::ColorToPixel(transparent);
  return true;
}

bool AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::u16string_view text) {
  return AppendEntry(menu, flags, idOrSubMenu, rtl::WideToAnsi(text), std::u16string(text));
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
  if (!tracker.Open(menu, POINT{x, y}, false)) return 0;
  UINT_PTR chosen = tracker.Run();
  if (chosen && !(flags & TPM_RETURNCMD) && owner && IsWindow(owner))
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(unsigned(chosen), 0), 0);
  return chosen;
}

}  // namespace win
