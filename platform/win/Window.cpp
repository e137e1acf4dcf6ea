// The window manager: the handle table, window classes, creation and destruction, window data,
// hierarchy and z-order, geometry, visibility and state, focus, activation and capture, and the
// paint bookkeeping that turns invalidation into WM_PAINT.
#include "win/Window.h"

#include <algorithm>
#include <cstring>
#include <shared_mutex>

#include "rtl/LastError.h"
#include "rtl/SysUtils.h"
#include "win/Display.h"
#include "win/SystemControls.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

// Guards the map itself: FindQuiet holds it shared, CreateWindowEx and FreeTree hold it
// exclusively to insert and erase. It does not guard the fields of a Window, and the pointer
// FindQuiet returns is used after the lock is gone, so that pointer is good only until FreeTree
// removes the entry.
std::shared_mutex gTableLock;
// Allocated with new and not deleted, so the map can still be used while static objects are being
// destroyed at process exit.
std::unordered_map<std::uintptr_t, std::unique_ptr<Window>>& Table() {
  static auto* t = new std::unordered_map<std::uintptr_t, std::unique_ptr<Window>>();
  return *t;
}
// Handles are counter values, not addresses: 0x10000, then 0x10001 and so on. Since a value is not
// handed out again, a stale handle fails the table lookup instead of reaching a newer window.
std::uintptr_t gNextHandle = 0x10000;

std::mutex gClassLock;
std::vector<std::shared_ptr<ClassRecord>>& Classes() {
  static auto* c = new std::vector<std::shared_ptr<ClassRecord>>();
  return *c;
}

// Compares names without regard to case and returns a shared pointer, so the record outlives a
// later UnregisterClass. It takes gClassLock itself; calling it with that mutex held would
// deadlock, as std::mutex is not recursive.
std::shared_ptr<ClassRecord> FindClass(std::string_view name) {
  std::lock_guard<std::mutex> g(gClassLock);
  for (auto& c : Classes())
    if (rtl::SameText(c->name, name)) return c;
  return nullptr;
}

// These three are handles rather than Window pointers, so code that finds one set can look it up
// again and notice that the window is gone. FreeTree clears whichever still names the window it
// frees.
HWND gFocus = nullptr;
HWND gActive = nullptr;
HWND gCapture = nullptr;
int gCascade = 0;

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r;
  gdi::IntersectRect(r, a, b);
  return r;
}
RECT Union(const RECT& a, const RECT& b) {
  RECT r;
  gdi::UnionRect(r, a, b);
  return r;
}
// Whether `inner` (not empty) lies inside `outer`.
bool Covers(const RECT& outer, const RECT& inner) {
  return !gdi::IsRectEmpty(outer) && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Marks `rect` (client coordinates of w) for repainting in w and in the children under it.
void InvalidateTree(Window& w, const RECT& rect, bool erase) {
  // Derives the client size from the outer size less the frame: a 200x150 window with a thick
  // frame and a caption has insets 4, 23, 4, 4, which leaves 192x123. Parts of the rectangle
  // outside that are dropped here, so callers may pass too large an area.
  RECT client{0, 0, w.rect.Width(), w.rect.Height()};
  RECT ins = FrameInsets(w);
  client.right -= ins.left + ins.right;
  client.bottom -= ins.top + ins.bottom;
  RECT r = Intersect(rect, client);
  if (gdi::IsRectEmpty(r)) return;
  // An area already waiting to be painted has been passed to the children under it when it was
  // marked (windows created since marked themselves whole); skipping them keeps creating many
  // child windows linear. The parent paints before its children, so none has painted it since.
  bool covered = Covers(w.update, r) && (w.updateErase || !erase);
  // Must follow the test for covered, since after the union the area would seem covered and the
  // children would be skipped. The pending area is a single bounding rectangle: {0,0,10,10} joined
  // with {90,90,100,100} becomes {0,0,100,100}.
  w.update = Union(w.update, r);
  w.updateErase = w.updateErase || erase;
  UpdatePaintCount(w);
  if (covered) return;
  for (Window* c : w.children) {
    if (!c->Visible()) continue;
    RECT cr = c->rect;
    RECT part = Intersect(r, cr);
    if (gdi::IsRectEmpty(part)) continue;
    RECT cins = FrameInsets(*c);
    if (cins.left || cins.top || cins.right || cins.bottom) {
      c->frameDirty = true;
      UpdatePaintCount(*c);
    }
    // Turns the part from the parent's client coordinates into the child's. For a child at
    // {10,20,60,70} with a 1 pixel border, the part {10,20,30,40} becomes {-1,-1,19,19}, and the
    // recursive call clips it to {0,0,19,19}.
    gdi::OffsetRect(part, -cr.left - cins.left, -cr.top - cins.top);
    InvalidateTree(*c, part, erase);
  }
}

// Repaints the siblings above `w` (and above each of its ancestors) that overlap it, since a
// window paints straight into the shared surface.
void InvalidateAbove(Window& w, const RECT& rectInParent) {
  // Nothing shows of a window whose top-level window is hidden; showing it repaints it all.
  if (!IsVisibleChain(w)) return;
  // Climbs from the window to its root. At each level the list runs from the topmost sibling down,
  // so the loop stops at cur: what lies below it is not drawn over it. Top-level windows are not
  // compared with one another, because each has a surface of its own.
  Window* cur = &w;
  RECT r = rectInParent;
  while (cur->parent) {
    Window* p = cur->parent;
    // As in InvalidateTree: siblings over an area the parent still has to paint already have it.
    for (Window* s : p->children) {
      if (Covers(p->update, r)) break;
      if (s == cur) break;
      if (!s->Visible()) continue;
      RECT part = Intersect(r, s->rect);
      if (gdi::IsRectEmpty(part)) continue;
      RECT sins = FrameInsets(*s);
      if (sins.left || sins.top || sins.right || sins.bottom) {
        s->frameDirty = true;
        UpdatePaintCount(*s);
      }
      gdi::OffsetRect(part, -s->rect.left - sins.left, -s->rect.top - sins.top);
      InvalidateTree(*s, part, true);
    }
    RECT pins = FrameInsets(*p);
    // Moves the rectangle into the coordinates of the next level up, where p is the window whose
    // siblings are tested. It has to happen before cur becomes p.
    gdi::OffsetRect(r, p->rect.left + pins.left, p->rect.top + pins.top);
    cur = p;
  }
}

// Repaints the area a child covers (or covered) in its parent.
void InvalidateInParent(Window& w, const RECT& rectInParent) {
  // A top-level window has no parent surface to restore, so nothing happens for it. Erasing is
  // requested because the uncovered area needs the parent's background again.
  if (!w.parent) return;
  InvalidateTree(*w.parent, rectInParent, true);
}

// Passes the outer size as a client rectangle and lets InvalidateTree clip it. The count is
// updated once more afterwards because InvalidateTree returns early when the client area is empty,
// and a dirty frame would then go uncounted.
void InvalidateWhole(Window& w) {
  RECT ins = FrameInsets(w);
  if (ins.left || ins.top || ins.right || ins.bottom) w.frameDirty = true;
  InvalidateTree(w, RECT{0, 0, w.rect.Width(), w.rect.Height()}, true);
  UpdatePaintCount(w);
  if (w.parent) InvalidateAbove(w, w.rect);
}

void NotifyDisplay(Window& w) {
  if (!w.IsChild()) CurrentDisplay().WindowChanged(w.handle);
}

// Child windows draw into the surface of their root, so a surface is made for top-level windows
// alone. It is resized only when the size really differs, and negative sizes count as 0.
void EnsureSurface(Window& w) {
  if (w.IsChild()) return;
  int cx = std::max(0, w.rect.Width()), cy = std::max(0, w.rect.Height());
  if (!w.surface)
    w.surface = std::make_unique<gdi::Surface>(cx, cy, gdi::ColorToPixel(GetSysColor(COLOR_BTNFACE)));
  else if (w.surface->Width() != cx || w.surface->Height() != cy)
    w.surface->Resize(cx, cy, gdi::ColorToPixel(GetSysColor(COLOR_BTNFACE)));
}

// Moves a subtree's paint count into or out of its ancestors as it joins or leaves a parent.
void CarryTreePaint(Window& w, int sign) {
  // treePaint counts the windows waiting to be painted in a subtree, its root included. A subtree
  // with a count of 3 that leaves its parent lowers every ancestor by 3. The walk uses w.parent,
  // so call it with -1 before the link is changed and with +1 after the new link is set.
  for (Window* p = w.parent; p; p = p->parent) {
    p->treePaint += sign * w.treePaint;
    p->paintScan = SIZE_MAX;
  }
}

// Takes the window out of its sibling list but leaves w.parent as it is; the caller resets the
// link or frees the window. For a reverse iterator, next(it).base() is the forward iterator to the
// same element, which erase needs.
void RemoveFromParentList(Window& w) {
  if (w.parent) CarryTreePaint(w, -1);
  auto& list = w.parent ? w.parent->children : TopLevels();
  // Children mostly leave from the end (a parent frees its last child first).
  auto it = std::find(list.rbegin(), list.rend(), &w);
  if (it != list.rend()) list.erase(std::next(it).base());
}

// A window that can take the focus or be activated: visible (with its ancestors) and enabled.
bool CanFocus(const Window& w) {
  for (const Window* p = &w; p; p = p->parent)
    if (!p->Visible() || !p->Enabled()) return false;
  return true;
}

// Searches from the top of the z-order, so the candidate nearest the user wins. Null means that no
// other visible, enabled window is left.
HWND NextTopLevelToActivate(HWND except) {
  for (Window* t : TopLevels())
    if (t->handle != except && !t->destroying && t->Visible() && t->Enabled()) return t->handle;
  return nullptr;
}

// The active window hidden: it hears that it is no longer active (and which window will be,
// null when none of the process), before the next one is activated.
void Deactivate(HWND hwnd, HWND next) {
  // Cleared before the messages go out, so a handler that asks sees no active window. It also
  // makes a following SetActiveWindow find no old window, which keeps the deactivation messages
  // from being sent twice.
  gActive = nullptr;
  SendMessage(hwnd, WM_NCACTIVATE, 0, 0);
  SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, LPARAM(next));
}

}  // namespace

namespace detail {

// Leaves the last error untouched, so it suits internal checks where a missing window is an
// ordinary outcome. A null handle gives null without taking the lock.
Window* FindQuiet(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::shared_lock<std::shared_mutex> g(gTableLock);
  auto it = Table().find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == Table().end() ? nullptr : it->second.get();
}

Window* Find(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Any handler may destroy the window it is called for, so a Window pointer taken before a message
// must not be used after it. This sends and looks the handle up again; null means the window is
// gone. The result is stored even then.
Window* SendAndRefind(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = SendMessage(hwnd, msg, wParam, lParam);
  if (result) *result = r;
  return FindQuiet(hwnd);
}

// Ordered from top to bottom, index 0 being the topmost window. SetActiveWindow and SetWindowPos
// reorder the list, so a loop that sends messages should run over a copy or over collected
// handles.
std::vector<Window*>& TopLevels() {
  static auto* v = new std::vector<Window*>();
  return *v;
}

// The one place where the border between window and client area is computed; hit testing, painting
// and coordinate mapping all rest on it. The styles are tried from the thickest down, so
// WS_THICKFRAME wins over the others. A child with WS_BORDER and WS_EX_CLIENTEDGE gets 1 + 2 = 3
// on every side.
RECT FrameInsets(const Window& w) {
  RECT r;
  int frame = 0;
  if (w.style & WS_THICKFRAME)
    frame = 4;
  else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME))
    frame = 3;
  else if (w.style & WS_BORDER)
    frame = 1;
  if (w.exStyle & WS_EX_CLIENTEDGE) frame += 2;
  if (w.exStyle & WS_EX_STATICEDGE) frame += 1;
  r.left = r.top = r.right = r.bottom = frame;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it has to be compared with the
  // whole mask; a plain non-zero test would give a caption to a window that has just a border.
  if ((w.style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (w.menu && !w.IsChild()) r.top += MenuBarHeight(w);
  return r;
}

int MenuBarHeight(const Window& w) {
  // Lines of 19 pixels plus one more pixel: one line makes 20, two lines make 39.
  return MenuBarLines(w.menu) * GetSystemMetrics(SM_CYMENU) + 1;
}

RECT MenuBarRect(const Window& w) {
  if (!w.menu || w.IsChild()) return RECT{0, 0, 0, 0};
  RECT client = ClientRectInWindow(w);
  return RECT{client.left, client.top - MenuBarHeight(w), client.right, client.top};
}

// Window coordinates, with 0,0 at the outer corner. A window smaller than its frame gets an empty
// client area instead of a negative one: width 5 with a 4 pixel frame gives left 4 and right 1,
// and right is then raised to 4.
RECT ClientRectInWindow(const Window& w) {
  RECT ins = FrameInsets(w);
  RECT r{ins.left, ins.top, w.rect.Width() - ins.right, w.rect.Height() - ins.bottom};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Follows parent links, not owner links, so an owned dialog is its own root. Null stays null.
Window* RootOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Sums insets and positions up to the root. A child at (10,20) with a 1 pixel border, in a
// top-level window with insets 4 and 23, starts at (1+10+4, 1+20+23) = (15,44). The position of
// the root is left out, since it is a screen position and the surface begins at the root's corner.
POINT ClientOriginInSurface(const Window& w) {
  RECT ins = FrameInsets(w);
  POINT p{ins.left, ins.top};
  const Window* cur = &w;
  while (cur->parent) {
    p.x += cur->rect.left;
    p.y += cur->rect.top;
    cur = cur->parent;
    RECT pins = FrameInsets(*cur);
    p.x += pins.left;
    p.y += pins.top;
  }
  return p;
}

// Clips the client area by the client area of every ancestor. Overlapping siblings are not cut
// out, which is why InvalidateAbove has those above painted again.
RECT VisibleClientInSurface(const Window& w) {
  POINT o = ClientOriginInSurface(w);
  RECT cw = ClientRectInWindow(w);
  RECT r{o.x, o.y, o.x + cw.Width(), o.y + cw.Height()};
  for (const Window* p = w.parent; p; p = p->parent) {
    POINT po = ClientOriginInSurface(*p);
    RECT pc = ClientRectInWindow(*p);
    r = Intersect(r, RECT{po.x, po.y, po.x + pc.Width(), po.y + pc.Height()});
  }
  return r;
}

bool IsVisibleChain(const Window& w) {
  for (const Window* p = &w; p; p = p->parent)
    if (!p->Visible()) return false;
  return true;
}

bool NeedsPaint(const Window& w) {
  return !gdi::IsRectEmpty(w.update) || w.frameDirty;
}

// Has to be called after every change to update, frameDirty or destroying. countedPaint remembers
// what was counted last, so repeated calls have no effect and the counters move only when the
// state flips. A window being destroyed stops counting, so the queue does not wait for a paint
// that will not come.
void UpdatePaintCount(Window& w) {
  bool needs = NeedsPaint(w) && !w.destroying;
  if (needs == w.countedPaint || !w.queue) return;
  w.countedPaint = needs;
  w.queue->paintPending += needs ? 1 : -1;
  for (Window* p = &w; p; p = p->parent) {
    p->treePaint += needs ? 1 : -1;
    // The remembered scan position assumes that the children behind it are clean. A newly dirty
    // window breaks that for each ancestor, so their next search starts from the end again.
    if (needs && p->parent) p->parent->paintScan = SIZE_MAX;
  }
}

namespace {
HWND FindPaintIn(Window& w) {
  // A count of zero lets the search skip a whole clean subtree. The window itself is tested before
  // its children, which gives the parent-first order that InvalidateTree relies on.
  if (!w.Visible() || w.treePaint <= 0) return nullptr;
  if (NeedsPaint(w)) return w.handle;
  // Bottom-most first; children after the last find were clean and have stayed so (a hidden
  // one waiting to paint is not clean: the next search looks at everything again).
  std::size_t i = std::min(w.paintScan, w.children.size());
  bool clean = true;
  while (i-- > 0) {
    Window& c = *w.children[i];
    if (HWND h = FindPaintIn(c)) {
      w.paintScan = clean ? i + 1 : SIZE_MAX;
      return h;
    }
    clean = clean && (c.Visible() || c.treePaint <= 0);
  }
  w.paintScan = SIZE_MAX;
  return nullptr;
}
}  // namespace

// Limited to windows of the calling thread's queue, and the pending counter ends the search at
// once when nothing waits. With a filter, just that window and its descendants are considered.
// Otherwise the top-level windows are tried from the bottom up.
HWND FindWindowToPaint(HWND filter) {
  Queue& q = ThisQueue();
  if (q.paintPending <= 0) return nullptr;
  if (filter) {
    Window* w = FindQuiet(filter);
    return w ? FindPaintIn(*w) : nullptr;
  }
  auto tops = TopLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if ((*it)->queue.get() != &q) continue;
    if (HWND h = FindPaintIn(**it)) return h;
  }
  return nullptr;
}

// The flag is cleared before WM_NCPAINT is sent, so a frame that becomes dirty again inside the
// handler is kept for another round. The window may be gone afterwards, so callers look it up
// again.
void PaintFrameIfDirty(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w || !w->frameDirty) return;
  w->frameDirty = false;
  UpdatePaintCount(*w);
  SendMessage(hwnd, WM_NCPAINT, 1, 0);
}

void MarkPresentDirty(Window& top, const RECT& surfaceRect) {
  if (gdi::IsRectEmpty(surfaceRect)) return;
  top.presentDirty = Union(top.presentDirty, surfaceRect);
}

// Sends the collected areas of this thread's windows to the display. The area is copied and reset
// before Present, so anything marked meanwhile is left for the next flush.
void FlushPresents() {
  Queue* q = &ThisQueue();
  auto tops = TopLevels();
  for (Window* t : tops) {
    if (t->queue.get() != q || gdi::IsRectEmpty(t->presentDirty) || !t->surface) continue;
    RECT d = t->presentDirty;
    t->presentDirty = RECT{};
    CurrentDisplay().Present(t->handle, *t->surface, d);
  }
}

// The context draws on the root's surface. Its origin is moved so that 0,0 is the client corner,
// or the outer corner for a whole-window context, while clips are kept in surface coordinates. The
// window owns the context in dcs until FreeDC is called with it.
HDC MakeDC(Window& w, bool wholeWindow, const RECT* clientClip) {
  Window* root = RootOf(&w);
  EnsureSurface(*root);
  auto dc = std::make_unique<gdi::DC>(*root->surface);
  RECT clip;
  if (wholeWindow) {
    POINT o = ClientOriginInSurface(w);
    RECT ins = FrameInsets(w);
    POINT wo{o.x - ins.left, o.y - ins.top};
    dc->SetViewportOrg(wo);
    clip = RECT{wo.x, wo.y, wo.x + w.rect.Width(), wo.y + w.rect.Height()};
    // A child's frame is cut off by the visible client area of its parent. A top-level window has
    // no such limit beyond its own size.
    if (w.parent) clip = Intersect(clip, VisibleClientInSurface(*w.parent));
  } else {
    POINT o = ClientOriginInSurface(w);
    dc->SetViewportOrg(o);
    clip = VisibleClientInSurface(w);
    if (clientClip) {
      RECT c = *clientClip;
      gdi::OffsetRect(c, o.x, o.y);
      clip = Intersect(clip, c);
    }
  }
  // A hidden window still gets a usable context, but one with an empty clip, so callers need no
  // special case and what they draw does not show.
  if (!IsVisibleChain(w)) clip = RECT{};
  if (gdi::IsRectEmpty(clip)) clip = RECT{};
  dc->SetClipRect(clip);
  dc->SelectFont(GetDefaultGuiFont());
  HDC h = dc.get();
  w.dcs.push_back(std::move(dc));
  return h;
}

// Marks the context's whole clip area for presenting, whatever was really drawn in it. That has to
// come before the erase, which destroys the context holding the clip. A handle that is not among
// the window's contexts is ignored.
void FreeDC(Window& w, HDC dc) {
  auto it = std::find_if(w.dcs.begin(), w.dcs.end(), [&](auto& p) { return p.get() == dc; });
  if (it == w.dcs.end()) return;
  Window* root = RootOf(&w);
  MarkPresentDirty(*root, (*it)->DeviceClip());
  w.dcs.erase(it);
}

}  // namespace detail

// ---- classes ----------------------------------------------------------------------------------

bool RegisterClass(const WNDCLASS& wc) {
  if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (FindClass(wc.lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return false;
  }
  auto rec = std::make_shared<ClassRecord>();
  rec->wc = wc;
  rec->name = wc.lpszClassName;
  // Points the copied structure at the record's own string, so the caller's name buffer need not
  // outlive the call.
  rec->wc.lpszClassName = rec->name.c_str();
  // Locked only here, because the FindClass call above takes the same mutex.
  std::lock_guard<std::mutex> g(gClassLock);
  Classes().push_back(rec);
  return true;
}

// A class of the system's own gives the same error as one that does not exist.
bool UnregisterClass(std::string_view className, HINSTANCE) {
  std::lock_guard<std::mutex> g(gClassLock);
  auto& c = Classes();
  auto it = std::find_if(c.begin(), c.end(), [&](auto& r) { return rtl::SameText(r->name, className); });
  if (it == c.end() || (*it)->system) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return false;
  }
  c.erase(it);  // windows of the class keep their record alive
  return true;
}

// Registers the system classes first, so that BUTTON or EDIT can be read for subclassing before
// any window has been created. The class name pointer in the result refers to the string in the
// class record.
bool GetClassInfo(HINSTANCE, std::string_view className, WNDCLASS& wc) {
  RegisterSystemClasses();
  auto rec = FindClass(className);
  if (!rec) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return false;
  }
  wc = rec->wc;
  return true;
}

namespace detail {
// Registers a class of the system's own (never unregistered).
void RegisterSystemClass(const WNDCLASS& wc) {
  // Repeated calls are harmless: a name already registered is left as it is. The system flag set
  // afterwards is what makes UnregisterClass refuse the class.
  if (FindClass(wc.lpszClassName)) return;
  RegisterClass(wc);
  if (auto rec = FindClass(wc.lpszClassName)) rec->system = true;
}
}  // namespace detail

// Gives the name as it was registered, not as the creator spelled it: a window created as "button"
// reports "BUTTON".
AnsiString GetClassName(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->cls->name : AnsiString();
}

// ---- creation and destruction ---------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // Class and parent are checked before anything is allocated, so these failures leave no trace.
  // From then on the window is in the table and linked to its parent or the top-level list before
  // its first message, so handlers can use its handle normally.
  RegisterSystemClasses();
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parentWindow = nullptr;
  if (parent) {
    parentWindow = Find(parent);
    if (!parentWindow) return nullptr;
  }
  if ((style & WS_CHILD) && !parentWindow) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  {
    std::unique_lock<std::shared_mutex> g(gTableLock);
    w->handle = reinterpret_cast<HWND>(gNextHandle++);
    Table().emplace(reinterpret_cast<std::uintptr_t>(w->handle), std::move(owned));
  }
  HWND hwnd = w->handle;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // The window starts hidden even if WS_VISIBLE was asked for. ShowWindow at the end turns it on,
  // so the window is set up before it is shown and also hears WM_SHOWWINDOW.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->instance = instance;
  // Extra bytes are kept in 8-byte slots, rounded up: 0 bytes need (0+7)/8 = 0 slots, 4 bytes need
  // 1 and 12 bytes need 2. Negative sizes count as 0.
  w->extra.assign(std::size_t(std::max(0, cls->wc.cbWndExtra) + 7) / 8, 0);
  w->text = std::string(windowName);
  w->queue = ThisQueuePtr();
  if (style & WS_CHILD) {
    w->parent = parentWindow;
    // For a child the menu argument carries the control id, which GetDlgItem and GetDlgCtrlID read
    // later.
    w->id = std::intptr_t(menu);
    parentWindow->children.push_back(w);  // new children go to the bottom: tab order = creation
  } else {
    w->owner = parentWindow ? RootOf(parentWindow) : nullptr;
    if (x == CW_USEDEFAULT) {
      // A default x replaces y too. The positions step by 24 from 40 up to 208, and the ninth
      // window starts again at 40.
      x = y = 40 + 24 * (gCascade++ % 8);
    }
    if (width == CW_USEDEFAULT) {
      width = 400;
      height = 300;
    }
    TopLevels().insert(TopLevels().begin(), w);
    ClaimDisplayThread();
  }
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  EnsureSurface(*w);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = style;
  cs.dwExStyle = exStyle;
  // A string_view need not end in a zero byte, but the structure holds C strings, so both names
  // are copied. The copies live until this function returns, which covers both creation messages.
  std::string nameCopy(windowName), classCopy(className);
  cs.lpszName = nameCopy.c_str();
  cs.lpszClass = classCopy.c_str();
  // If WM_NCCREATE is refused, WM_CREATE is not sent. Either refusal destroys the window again,
  // and the error is set after that, so the handlers run by the cleanup cannot replace it.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!FindQuiet(hwnd)) return nullptr;
  w = FindQuiet(hwnd);
  if (!w->IsChild()) NotifyDisplay(*w);
  // The first size and position are announced even though nothing has changed since creation, so a
  // window can lay itself out in one place. WM_SIZE carries the client size, not the outer one.
  if (!(w = SendAndRefind(hwnd, WM_SIZE, SIZE_RESTORED,
                          MAKELPARAM(ClientRectInWindow(*w).Width(), ClientRectInWindow(*w).Height()))))
    return nullptr;
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return FindQuiet(hwnd) ? hwnd : nullptr;
}

namespace {
// Sends WM_DESTROY from the parent down while the whole tree still exists. The children's handles
// are collected first because handlers may destroy or move them. Setting destroying makes a
// DestroyWindow call on such a child return at once.
void SendDestroy(HWND hwnd) {
  Window* w = SendAndRefind(hwnd, WM_DESTROY, 0, 0);
  if (!w) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids) {
    Window* kw = FindQuiet(k);
    if (!kw) continue;
    kw->destroying = true;
    UpdatePaintCount(*kw);
    SendDestroy(k);
  }
}

// Second pass of the destruction, from the leaves up, so WM_NCDESTROY reaches a parent after its
// children are freed. Running the children backwards suits RemoveFromParentList, which searches
// from the end.
void FreeTree(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (auto k = kids.rbegin(); k != kids.rend(); ++k) FreeTree(*k);
  if (!(w = SendAndRefind(hwnd, WM_NCDESTROY, 0, 0))) return;
  DropWindowTimers(hwnd);
  if (gFocus == hwnd) gFocus = nullptr;
  if (gCapture == hwnd) gCapture = nullptr;
  if (gActive == hwnd) gActive = nullptr;
  for (Window* t : TopLevels())
    if (t->lastFocus == hwnd) t->lastFocus = nullptr;
  RemoveFromParentList(*w);
  bool top = !w->IsChild();
  // Holds the window past the locked block, so its destructor runs without gTableLock and its
  // queue can still be used for the last counter correction.
  std::unique_ptr<Window> gone;
  {
    std::unique_lock<std::shared_mutex> g(gTableLock);
    auto it = Table().find(reinterpret_cast<std::uintptr_t>(hwnd));
    gone = std::move(it->second);
    Table().erase(it);
  }
  if (gone->countedPaint && gone->queue) gone->queue->paintPending--;
  if (top) CurrentDisplay().WindowDestroyed(hwnd);
}
}  // namespace

// Runs in a fixed order: owned windows, then capture, focus and activation, then WM_DESTROY down
// the tree, and finally the freeing up the tree. Nearly every step can run handlers, so the window
// is looked up repeatedly and a missing one counts as success.
bool DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (w->destroying) return true;
  // Owned top-level windows go first.
  if (!w->IsChild()) {
    std::vector<HWND> owned;
    for (Window* t : TopLevels())
      if (t->owner == w) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindow(o);
    if (!(w = FindQuiet(hwnd))) return true;
  }
  // Set before any message of this window's own destruction, so a handler that calls DestroyWindow
  // again returns at once, and SetFocus and SetActiveWindow refuse the window from here on.
  w->destroying = true;
  UpdatePaintCount(*w);
  // Focus, capture and activation leave the window first.
  if (gCapture && (gCapture == hwnd || IsChild(hwnd, gCapture))) ReleaseCapture();
  if (gFocus && (gFocus == hwnd || IsChild(hwnd, gFocus))) {
    w = FindQuiet(hwnd);
    HWND to = (w && w->parent && !w->parent->destroying) ? w->parent->handle : nullptr;
    SetFocus(nullptr);
    // Focus passes to the parent unless that is being destroyed as well, and only while some
    // window is active; otherwise SetFocus would activate a window as a side effect.
    if (to && gActive) SetFocus(to);
  }
  if (!(w = FindQuiet(hwnd))) return true;
  if (w->Visible()) {
    // Made invisible before the parent is invalidated, so InvalidateTree passes over this window
    // and the parent paints the area it leaves.
    w->style &= ~WS_VISIBLE;
    if (w->parent) InvalidateInParent(*w, w->rect);
  }
  if (gActive == hwnd) {
    // A visible, enabled owner is preferred, so closing a dialog leads back to the window it
    // belongs to; otherwise the next one in z-order is taken.
    HWND next =
        w->owner && w->owner->Visible() && w->owner->Enabled() ? w->owner->handle : NextTopLevelToActivate(hwnd);
    Deactivate(hwnd, next);
    if (next) SetActiveWindow(next);
  }
  SendDestroy(hwnd);
  FreeTree(hwnd);
  return true;
}

bool IsWindow(HWND hwnd) {
  return FindQuiet(hwnd) != nullptr;
}

// ---- window data ------------------------------------------------------------------------------

std::intptr_t GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<std::intptr_t>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<std::intptr_t>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<std::intptr_t>(w->parent ? w->parent->handle : w->owner ? w->owner->handle : nullptr);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return std::intptr_t(w->style);
    case GWL_EXSTYLE:
      return std::intptr_t(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      // The index is a byte offset that selects an 8-byte slot: 0 is the first and 8 the second,
      // while 4 falls into the first again.
      if (index >= 0 && std::size_t(index) / 8 < w->extra.size()) return w->extra[std::size_t(index) / 8];
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

std::intptr_t SetWindowLongPtr(HWND hwnd, int index, std::intptr_t value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  std::intptr_t old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      if (!w->IsChild()) {
        Window* o = FindQuiet(reinterpret_cast<HWND>(value));
        w->owner = o ? RootOf(o) : nullptr;
      }
      break;
    case GWLP_ID:
      w->id = value;
      break;
    case GWL_STYLE: {
      // These three bits keep their present values whatever the caller passes. They are changed by
      // ShowWindow, EnableWindow and SetParent, which also send the messages and keep the lists in
      // order.
      DWORD keep = WS_VISIBLE | WS_DISABLED | WS_CHILD;
      RECT before = FrameInsets(*w);
      w->style = (DWORD(value) & ~keep) | (w->style & keep);
      RECT after = FrameInsets(*w);
      // Different insets move the client area, so everything has to be repainted. With equal
      // insets a repaint of the frame is enough.
      if (!(before == after))
        InvalidateWhole(*w);
      else if (after.left || after.top) {
        w->frameDirty = true;
        UpdatePaintCount(*w);
      }
      break;
    }
    case GWL_EXSTYLE: {
      RECT before = FrameInsets(*w);
      w->exStyle = DWORD(value);
      if (!(before == FrameInsets(*w))) InvalidateWhole(*w);
      break;
    }
    case GWLP_USERDATA:
      w->userData = value;
      break;
    default:
      if (index >= 0 && std::size_t(index) / 8 < w->extra.size()) {
        w->extra[std::size_t(index) / 8] = value;
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- text ----------------------------------------------------------------------------------------

bool SetWindowText(HWND hwnd, std::string_view text) {
  // The text is copied to get the ending zero byte that a WM_SETTEXT handler expects and a
  // string_view does not promise.
  if (!Find(hwnd)) return false;
  std::string copy(text);
  LRESULT set = 0;
  // A text set anew is shown as it is, even where it equals the image of a wide one.
  if (Window* w = SendAndRefind(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()), &set)) {
    w->wideText.clear();
    w->wideImage.clear();
  }
  return set != 0;
}

AnsiString GetWindowText(HWND hwnd) {
  if (!Find(hwnd)) return {};
  LRESULT n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
  if (n <= 0) return {};
  // One byte more than the reported length leaves room for the ending zero: length 5 gives a
  // buffer of 6. The count the class returns is then clamped to 0..5, so a wrong answer cannot
  // make the string grow.
  std::string buf(std::size_t(n) + 1, '\0');
  LRESULT got = SendMessage(hwnd, WM_GETTEXT, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(std::size_t(std::clamp<LRESULT>(got, 0, n)));
  return buf;
}

std::u16string detail::ShownWindowText(const Window& w) {
  // The wide text counts only while the narrow text still equals the image made from it. If the
  // text was changed by another path, the two differ and the narrow text is converted instead.
  if (!w.wideText.empty() && w.text == w.wideImage) return w.wideText;
  return rtl::AnsiToWide(w.text);
}

bool SetWindowTextW(HWND hwnd, std::u16string_view text) {
  if (!Find(hwnd)) return false;
  // A class that keeps a UTF-16 text of its own takes it whole.
  if (SendMessage(hwnd, WM_SETWIDETEXT, 0, reinterpret_cast<LPARAM>(&text))) {
    if (Window* w = FindQuiet(hwnd)) {
      w->wideText.clear();
      w->wideImage.clear();
    }
    return true;
  }
  std::string image = rtl::WideToAnsi(text);
  if (!SetWindowText(hwnd, image)) return false;
  Window* w = Find(hwnd);
  if (!w) return false;
  // Stored after SetWindowText, which clears both fields. The image must be the very string that
  // was set, since later reads compare against it.
  w->wideText.assign(text);
  w->wideImage = std::move(image);
  // Drawn anew with the kept text: the WM_SETTEXT before may have found the image unchanged.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    w->frameDirty = true;
    UpdatePaintCount(*w);
  }
  if (!w->IsChild()) CurrentDisplay().WindowChanged(hwnd);
  InvalidateRect(hwnd, nullptr, true);
  return true;
}

std::u16string GetWindowTextW(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return {};
  std::u16string own;
  // The return value decides, not the string, so a class with a UTF-16 text of its own can report
  // an empty one.
  if (SendMessage(hwnd, WM_GETWIDETEXT, 0, reinterpret_cast<LPARAM>(&own))) return own;
  // Classes that keep their own text answer WM_GETTEXT; the kept wide text goes with the image.
  AnsiString text = GetWindowText(hwnd);
  if (!w->wideText.empty() && text == w->wideImage) return w->wideText;
  return rtl::AnsiToWide(text);
}

int GetWindowTextLength(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- hierarchy -----------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  return w->owner ? w->owner->handle : nullptr;
}

// Returns the old parent, which is null for a former top-level window as well as on failure. A
// window cannot be moved under itself or one of its descendants, since that would close the parent
// chain into a loop.
HWND SetParent(HWND hwnd, HWND newParent) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  Window* np = nullptr;
  if (newParent) {
    np = Find(newParent);
    if (!np || np == w || IsChild(hwnd, newParent)) return nullptr;
  }
  HWND old = w->parent ? w->parent->handle : nullptr;
  // The old place is invalidated and the list entry removed while w->parent still names the old
  // parent; both steps work through that link.
  if (w->Visible() && w->parent) InvalidateInParent(*w, w->rect);
  RemoveFromParentList(*w);
  if (np) {
    w->parent = np;
    w->owner = nullptr;
    w->style |= WS_CHILD;
    // As a child it draws into its new root's surface, so its own is dropped. It goes to the top
    // of its siblings, unlike a newly created child, which goes to the bottom.
    w->surface.reset();
    np->children.insert(np->children.begin(), w);
    CarryTreePaint(*w, +1);
  } else {
    w->parent = nullptr;
    w->style &= ~WS_CHILD;
    TopLevels().insert(TopLevels().begin(), w);
    EnsureSurface(*w);
    NotifyDisplay(*w);
  }
  if (w->Visible()) InvalidateWhole(*w);
  return old;
}

// GA_PARENT does not fall back to the owner, unlike GetParent. GA_ROOTOWNER continues from the
// root through the owners to the last one.
HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT:
      return RootOf(w)->handle;
    case GA_ROOTOWNER: {
      Window* r = RootOf(w);
      while (r->owner) r = r->owner;
      return r->handle;
    }
  }
  return nullptr;
}

// True at any depth, but not for the window itself nor for owned windows. That is why callers test
// for the window itself separately.
bool IsChild(HWND parent, HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w || !parent) return false;
  for (Window* p = w->parent; p; p = p->parent)
    if (p->handle == parent) return true;
  return false;
}

// Siblings are ordered from top to bottom, so next means the one below and previous the one above.
// At either end the result is null.
HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (cmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
  auto& list = w->parent ? w->parent->children : TopLevels();
  auto it = std::find(list.begin(), list.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST:
      return list.front()->handle;
    case GW_HWNDLAST:
      return list.back()->handle;
    case GW_HWNDNEXT:
      return (it + 1) != list.end() ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV:
      return it != list.begin() ? (*(it - 1))->handle : nullptr;
  }
  return nullptr;
}

HWND GetTopWindow(HWND parent) {
  if (!parent) {
    for (Window* t : TopLevels())
      if (t->queue.get() == &ThisQueue()) return t->handle;
    return nullptr;
  }
  return GetWindow(parent, GW_CHILD);
}

// A snapshot of handles from top to bottom, so a caller can send messages or destroy windows while
// going through it. For a null parent it lists the top-level windows of the calling thread.
std::vector<HWND> GetChildWindows(HWND parent) {
  std::vector<HWND> out;
  if (!parent) {
    for (Window* t : TopLevels())
      if (t->queue.get() == &ThisQueue()) out.push_back(t->handle);
    return out;
  }
  Window* w = Find(parent);
  if (!w) return out;
  for (Window* c : w->children) out.push_back(c->handle);
  return out;
}

namespace {
void CollectDescendants(Window& w, std::vector<HWND>& out) {
  for (Window* c : w.children) {
    out.push_back(c->handle);
    CollectDescendants(*c, out);
  }
}
}  // namespace

std::vector<HWND> GetDescendantWindows(HWND parent) {
  std::vector<HWND> out;
  if (Window* w = Find(parent)) CollectDescendants(*w, out);
  return out;
}

// Searches every level, not just direct children, and goes down into each child before its next
// sibling. With duplicate ids the first in that order wins.
HWND GetDlgItem(HWND parent, int id) {
  for (HWND h : GetDescendantWindows(parent)) {
    Window* w = FindQuiet(h);
    if (w && w->id == id) return h;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->IsChild() ? int(w->id) : 0;
}

// ---- geometry ----------------------------------------------------------------------------------------

bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  // All changes of place, size, order and visibility made here follow one path: ask with
  // WM_WINDOWPOSCHANGING, change the fields, mark repaints, tell the display, fix focus and
  // activation, then report with WM_WINDOWPOSCHANGED.
  Window* w = Find(hwnd);
  if (!w) return false;
  WINDOWPOS pos;
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = insertAfter;
  pos.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
  pos.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
  pos.cx = (flags & SWP_NOSIZE) ? w->rect.Width() : std::max(0, width);
  pos.cy = (flags & SWP_NOSIZE) ? w->rect.Height() : std::max(0, height);
  pos.flags = flags;
  if (!(w = SendAndRefind(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos)))) return false;
  // Position and size are taken from pos, which the handler may have altered. The stacking order
  // and the flags still come from the arguments, so changes to those in the structure have no
  // effect.
  RECT old = w->rect;
  RECT now{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
  bool moved = now.left != old.left || now.top != old.top;
  bool sized = now.Width() != old.Width() || now.Height() != old.Height();
  bool restacked = false;
  if (!(flags & SWP_NOZORDER)) {
    auto& list = w->parent ? w->parent->children : TopLevels();
    auto it = std::find(list.begin(), list.end(), w);
    std::size_t before = std::size_t(it - list.begin());
    list.erase(it);
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      list.insert(list.begin(), w);
    } else if (insertAfter == HWND_BOTTOM) {
      list.push_back(w);
    } else {
      // The window goes directly below insertAfter, or to the top if that is not a sibling. Moving
      // A after B in A, B, C first leaves B, C and then gives B, A, C; the index changes from 0 to
      // 1, which counts as restacked.
      Window* a = FindQuiet(insertAfter);
      auto at = std::find(list.begin(), list.end(), a);
      list.insert(at == list.end() ? list.begin() : at + 1, w);
    }
    restacked = std::size_t(std::find(list.begin(), list.end(), w) - list.begin()) != before;
    // paintScan is a position in this list, so it means nothing once the order has changed.
    if (w->parent) w->parent->paintScan = SIZE_MAX;
  }
  bool wasVisible = w->Visible();
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool visibilityChanged = wasVisible != w->Visible();
  w->rect = now;
  if (!w->IsChild()) EnsureSurface(*w);
  // SWP_NOREDRAW is honoured for child windows only. The old area in the parent is repainted if
  // the window was visible there, the new one if it is visible now.
  if (!(flags & SWP_NOREDRAW) || !w->IsChild()) {
    if (w->parent && (moved || sized || restacked || visibilityChanged) && wasVisible) InvalidateInParent(*w, old);
    if (w->Visible() && (moved || sized || restacked || visibilityChanged || (flags & SWP_FRAMECHANGED)))
      InvalidateWhole(*w);
  }
  if (!w->IsChild() && (moved || sized || visibilityChanged)) NotifyDisplay(*w);
  if (visibilityChanged && !w->Visible()) {
    if (gFocus && (gFocus == hwnd || IsChild(hwnd, gFocus))) SetFocus(nullptr);
    if (gActive == hwnd) {
      HWND next = NextTopLevelToActivate(hwnd);
      Deactivate(hwnd, next);
      if (next) SetActiveWindow(next);
    }
  }
  if (!(w = FindQuiet(hwnd))) return true;
  pos.x = w->rect.left;
  pos.y = w->rect.top;
  pos.cx = w->rect.Width();
  pos.cy = w->rect.Height();
  // The flags are rewritten to say what really happened. A call that passes a size equal to the
  // present one is reported with SWP_NOSIZE, so the receiver need not compare.
  if (moved)
    pos.flags &= ~SWP_NOMOVE;
  else
    pos.flags |= SWP_NOMOVE;
  if (sized)
    pos.flags &= ~SWP_NOSIZE;
  else
    pos.flags |= SWP_NOSIZE;
  if (moved || sized || restacked || visibilityChanged || (flags & SWP_FRAMECHANGED))
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

bool BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// A child's rect is relative to its parent's client area, so the screen position of that area is
// added. A top-level rect is already in screen coordinates.
bool GetWindowRect(HWND hwnd, RECT& rect) {
  Window* w = Find(hwnd);
  if (!w) return false;
  rect = w->rect;
  if (w->parent) {
    POINT p{0, 0};
    ClientToScreen(w->parent->handle, p);
    gdi::OffsetRect(rect, p.x, p.y);
  }
  return true;
}

bool GetClientRect(HWND hwnd, RECT& rect) {
  Window* w = Find(hwnd);
  if (!w) return false;
  RECT c = ClientRectInWindow(*w);
  rect = RECT{0, 0, c.Width(), c.Height()};
  return true;
}

// With the client origin at (15,44) in the surface and the root at (100,200), the client point
// (5,5) becomes (120,249).
bool ClientToScreen(HWND hwnd, POINT& pt) {
  Window* w = Find(hwnd);
  if (!w) return false;
  POINT o = ClientOriginInSurface(*w);
  Window* r = RootOf(w);
  pt.x += o.x + r->rect.left;
  pt.y += o.y + r->rect.top;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT& pt) {
  Window* w = Find(hwnd);
  if (!w) return false;
  POINT o = ClientOriginInSurface(*w);
  Window* r = RootOf(w);
  pt.x -= o.x + r->rect.left;
  pt.y -= o.y + r->rect.top;
  return true;
}

// Goes through screen coordinates; a null window on either side stands for the screen, and that
// half of the conversion is skipped.
void MapWindowPoints(HWND from, HWND to, POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (from) ClientToScreen(from, points[i]);
    if (to) ScreenToClient(to, points[i]);
  }
}

bool AdjustWindowRectEx(RECT& rect, DWORD style, bool menu, DWORD exStyle) {
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  probe.menu = menu ? HMENU(1) : HMENU(0);
  RECT ins = FrameInsets(probe);
  rect.left -= ins.left;
  rect.top -= ins.top;
  rect.right += ins.right;
  rect.bottom += ins.bottom;
  return true;
}

namespace {
// The point is in w's client coordinates. The first visible child from the top that contains it
// decides, and siblings below are not tried. A point on that child's frame gives the child itself,
// since its own children lie within its client area.
Window* DeepestAt(Window& w, POINT clientPt, bool skipDisabled) {
  for (Window* c : w.children) {
    if (!c->Visible() || !gdi::PtInRect(c->rect, clientPt)) continue;
    if (skipDisabled && !c->Enabled()) return &w;
    RECT ins = FrameInsets(*c);
    POINT inner{clientPt.x - c->rect.left - ins.left, clientPt.y - c->rect.top - ins.top};
    RECT cc = ClientRectInWindow(*c);
    if (!gdi::PtInRect(RECT{0, 0, cc.Width(), cc.Height()}, inner)) return c;
    return DeepestAt(*c, inner, skipDisabled);
  }
  return &w;
}
}  // namespace

namespace detail {
// The window input at a screen point goes to: the deepest visible child, a disabled child's
// input going to its parent, as the platform's does.
HWND InputWindowFromPoint(HWND top, POINT screenPt) {
  Window* t = FindQuiet(top);
  if (!t || !t->Visible() || !gdi::PtInRect(t->rect, screenPt)) return nullptr;
  RECT ins = FrameInsets(*t);
  POINT inner{screenPt.x - t->rect.left - ins.left, screenPt.y - t->rect.top - ins.top};
  RECT cc = ClientRectInWindow(*t);
  if (!gdi::PtInRect(RECT{0, 0, cc.Width(), cc.Height()}, inner)) return t->handle;
  return DeepestAt(*t, inner, true)->handle;
}
}  // namespace detail

// Unlike InputWindowFromPoint, this searches the top-level windows itself and returns disabled
// children too.
HWND WindowFromPoint(POINT screenPt) {
  for (Window* t : TopLevels()) {
    if (!t->Visible() || !gdi::PtInRect(t->rect, screenPt)) continue;
    RECT ins = FrameInsets(*t);
    POINT inner{screenPt.x - t->rect.left - ins.left, screenPt.y - t->rect.top - ins.top};
    RECT cc = ClientRectInWindow(*t);
    if (!gdi::PtInRect(RECT{0, 0, cc.Width(), cc.Height()}, inner)) return t->handle;
    return DeepestAt(*t, inner, false)->handle;
  }
  return nullptr;
}

// Looks at direct children only. Hidden and disabled ones count unless the flags exclude them. The
// parent itself is the answer when no child matches, and null when the point lies outside its
// client area.
HWND ChildWindowFromPointEx(HWND parent, POINT clientPt, UINT flags) {
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT cc = ClientRectInWindow(*w);
  if (!gdi::PtInRect(RECT{0, 0, cc.Width(), cc.Height()}, clientPt)) return nullptr;
  for (Window* c : w->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !c->Visible()) continue;
    if ((flags & CWP_SKIPDISABLED) && !c->Enabled()) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (gdi::PtInRect(c->rect, clientPt)) return c->handle;
  }
  return parent;
}

// ---- visibility, state ---------------------------------------------------------------------------------

bool ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool was = w->Visible();
  bool show = cmd != SW_HIDE;
  if (show != was) {
    // WM_SHOWWINDOW goes out before the style changes, so a handler still sees the old state. The
    // change itself is left to SetWindowPos, which also handles repainting and the loss of focus.
    if (!(w = SendAndRefind(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0))) return was;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
  }
  if (!(w = FindQuiet(hwnd))) return was;
  // Reached even when the window was visible already, so showing it again still activates it. The
  // result tells whether it was visible before the call.
  if (show && !w->IsChild() && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && w->Enabled()) SetActiveWindow(hwnd);
  return was;
}

bool IsWindowVisible(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w && IsVisibleChain(*w);
}

bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (!w) return false;
  bool wasDisabled = !w->Enabled();
  // Asking for the state the window already has sends no WM_ENABLE. The result is true if the
  // window was disabled before the call.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  if (!enable) {
    // The disabled bit is already set here, so a WM_KILLFOCUS handler that tries to give the focus
    // back is refused by CanFocus.
    if (gFocus && (gFocus == hwnd || IsChild(hwnd, gFocus))) SetFocus(nullptr);
    if (gCapture && (gCapture == hwnd || IsChild(hwnd, gCapture))) ReleaseCapture();
  }
  if ((w = SendAndRefind(hwnd, WM_ENABLE, enable ? 1 : 0, 0)) && w->Visible()) InvalidateWhole(*w);
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  // Tests this window's own flag alone, whereas IsWindowVisible takes the ancestors into account.
  Window* w = FindQuiet(hwnd);
  return w && w->Enabled();
}

// ---- focus, activation, capture ----------------------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  // Returns the window that had the focus before, or null if the new one cannot take it, in which
  // case the focus stays where it was. Null as the argument takes the focus away without giving it
  // to another window.
  HWND old = gFocus;
  if (!hwnd) {
    if (old) {
      gFocus = nullptr;
      SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  Window* w = Find(hwnd);
  if (!w || w->destroying || !CanFocus(*w)) return nullptr;
  if (hwnd == old) return old;
  Window* root = RootOf(w);
  if (gActive != root->handle) {
    SetActiveWindow(root->handle);
    if (!(w = FindQuiet(hwnd))) return old;
    // Activation may already have moved the focus, even to this very window, so the old focus is
    // read again. Otherwise WM_KILLFOCUS could go to a window that has lost the focus already.
    old = gFocus;
    if (hwnd == old) return old;
  }
  gFocus = hwnd;
  root->lastFocus = hwnd;
  if (old && FindQuiet(old)) SendMessage(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
  // The WM_KILLFOCUS handler may have set the focus elsewhere or destroyed the window, so
  // WM_SETFOCUS is sent only if the focus is still here.
  if (gFocus == hwnd && FindQuiet(hwnd)) SendMessage(hwnd, WM_SETFOCUS, WPARAM(old), 0);
  return old;
}

HWND GetFocus() {
  return gFocus;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = gActive;
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  // Activation concerns top-level windows, so a child's handle activates its root. The old active
  // window is returned even if the request is refused, so the result does not show success.
  w = RootOf(w);
  hwnd = w->handle;
  if (hwnd == old) return old;
  if (!w->Visible() || !w->Enabled() || w->destroying) return old;
  // The old window's focus leaves with it.
  if (gFocus && old && (gFocus == old || IsChild(old, gFocus))) {
    HWND f = gFocus;
    gFocus = nullptr;
    SendMessage(f, WM_KILLFOCUS, 0, 0);
  }
  gActive = hwnd;
  auto& tops = TopLevels();
  // Activation also raises the window to the front of the list, which WindowFromPoint and
  // NextTopLevelToActivate search from the top.
  tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
  tops.insert(tops.begin(), w);
  if (old && FindQuiet(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(hwnd));
  }
  // A handler of the old window may have activated another one or destroyed this one. Going on
  // would then announce an activation that no longer holds.
  if (gActive != hwnd || !FindQuiet(hwnd)) return old;
  SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
  w = SendAndRefind(hwnd, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
  if (gActive != hwnd || !w) return old;
  NotifyDisplay(*w);
  if (!gFocus) {
    // The focus goes back to the window that last had it under this root, or to the root itself.
    // gActive is already set, so SetFocus does not call back into this function.
    HWND want = w->lastFocus && FindQuiet(w->lastFocus) ? w->lastFocus : hwnd;
    SetFocus(want);
  }
  return old;
}

HWND GetActiveWindow() {
  return gActive;
}

bool SetForegroundWindow(HWND hwnd) {
  SetActiveWindow(hwnd);
  return IsWindow(hwnd);
}

HWND SetCapture(HWND hwnd) {
  HWND old = gCapture;
  if (!Find(hwnd)) return old;
  if (old == hwnd) return old;
  // The new capture is in place before the old window hears of it, so GetCapture in that handler
  // gives the new one.
  gCapture = hwnd;
  if (old && FindQuiet(old)) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  return old;
}

bool ReleaseCapture() {
  HWND old = gCapture;
  if (!old) return true;
  gCapture = nullptr;
  if (FindQuiet(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HWND GetCapture() {
  return gCapture;
}

// ---- painting ----------------------------------------------------------------------------------------------

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
  Window* w = Find(hwnd);
  if (!w) return false;
  RECT cc = ClientRectInWindow(*w);
  RECT r = rect ? *rect : RECT{0, 0, cc.Width(), cc.Height()};
  InvalidateTree(*w, r, erase);
  if (w->parent) {
    RECT inParent = r;
    RECT ins = FrameInsets(*w);
    // The rectangle is moved from client into parent coordinates, as InvalidateAbove expects, so
    // that siblings lying over it are painted again on top.
    gdi::OffsetRect(inParent, w->rect.left + ins.left, w->rect.top + ins.top);
    InvalidateAbove(*w, inParent);
  }
  return true;
}

bool ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (!rect) {
    w->update = RECT{};
    w->updateErase = false;
  } else {
    // One rectangle keeps the pending area: it shrinks only when an edge is covered whole.
    RECT u = w->update;
    // With {0,0,100,100} pending, validating {0,0,100,30} leaves {0,30,100,100}, while validating
    // {20,20,40,40} changes nothing, since the remainder would not be a rectangle. Painting too
    // much is accepted; losing an area is not.
    if (rect->left <= u.left && rect->right >= u.right) {
      if (rect->top <= u.top && rect->bottom > u.top) u.top = std::min(u.bottom, rect->bottom);
      if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = std::max(u.top, rect->top);
    }
    if (rect->top <= u.top && rect->bottom >= u.bottom) {
      if (rect->left <= u.left && rect->right > u.left) u.left = std::min(u.right, rect->right);
      if (rect->right >= u.right && rect->left < u.right) u.right = std::max(u.left, rect->left);
    }
    w->update = gdi::IsRectEmpty(u) ? RECT{} : u;
  }
  UpdatePaintCount(*w);
  return true;
}

bool GetUpdateRect(HWND hwnd, RECT* rect, bool) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (rect) *rect = w->update;
  return !gdi::IsRectEmpty(w->update);
}

namespace {
// Paints the window first and then its children from the bottom up, so those on top are drawn
// last. Handles are collected beforehand because paint handlers may change the list.
void UpdateTree(HWND hwnd) {
  PaintFrameIfDirty(hwnd);
  Window* w = FindQuiet(hwnd);
  if (!w || !IsVisibleChain(*w)) return;
  if (!gdi::IsRectEmpty(w->update) && !(w = SendAndRefind(hwnd, WM_PAINT, 0, 0))) return;
  std::vector<HWND> kids;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) kids.push_back((*it)->handle);
  for (HWND k : kids) UpdateTree(k);
}
}  // namespace

bool UpdateWindow(HWND hwnd) {
  if (!Find(hwnd)) return false;
  UpdateTree(hwnd);
  FlushPresents();
  return true;
}

bool RedrawWindow(HWND hwnd, const RECT* rect, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return false;
  if (flags & RDW_FRAME) {
    w->frameDirty = true;
    UpdatePaintCount(*w);
  }
  // The order matters when flags are combined: marking comes first, then validation, and the
  // immediate update paints what is left.
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT& ps) {
  Window* w = Find(hwnd);
  ps = PAINTSTRUCT{};
  if (!w) return nullptr;
  if (w->frameDirty) {
    PaintFrameIfDirty(hwnd);
    if (!(w = FindQuiet(hwnd))) return nullptr;
  }
  RECT update = w->update;
  bool erase = w->updateErase;
  // The pending area is taken and cleared before anything is drawn, so an invalidation made during
  // painting is kept for the next WM_PAINT. A paint handler that does not call BeginPaint or
  // validate leaves the window waiting.
  w->update = RECT{};
  w->updateErase = false;
  UpdatePaintCount(*w);
  HDC dc = MakeDC(*w, false, &update);
  ps.hdc = dc;
  ps.rcPaint = update;
  // fErase is set when the handler returned 0, which tells the painter that the background has not
  // been erased.
  if (erase) ps.fErase = SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
  return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT& ps) {
  Window* w = Find(hwnd);
  if (!w) return false;
  // Freeing the context is what marks the painted area for the display; FlushPresents sends it
  // later.
  FreeDC(*w, ps.hdc);
  return true;
}

HDC GetDC(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? MakeDC(*w, false, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? MakeDC(*w, true, nullptr) : nullptr;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  FreeDC(*w, dc);
  return 1;
}

// The surface stays the property of the window, so the pointer must not be kept beyond it.
// SetParent also drops the surface when the window becomes a child. Children give null, as they
// have none.
const gdi::Surface* GetWindowSurface(HWND topLevel) {
  Window* w = Find(topLevel);
  if (!w || w->IsChild()) return nullptr;
  EnsureSurface(*w);
  return w->surface.get();
}

RECT GetClientAreaInSurface(HWND topLevel) {
  Window* w = Find(topLevel);
  return w && !w->IsChild() ? ClientRectInWindow(*w) : RECT{};
}

// ---- system metrics and colours -----------------------------------------------------------------------------

// The classic system colour scheme, by system colour index; black past its end.
COLORREF GetSysColor(int index) {
  static const COLORREF kColors[] = {
      gdi::RGB(192, 192, 192), gdi::RGB(0, 128, 128),   gdi::RGB(0, 0, 128),     gdi::RGB(128, 128, 128),
      gdi::RGB(192, 192, 192), gdi::RGB(255, 255, 255), gdi::RGB(0, 0, 0),       gdi::RGB(0, 0, 0),
      gdi::RGB(0, 0, 0),       gdi::RGB(255, 255, 255), gdi::RGB(192, 192, 192), gdi::RGB(192, 192, 192),
      gdi::RGB(128, 128, 128), gdi::RGB(0, 0, 128),     gdi::RGB(255, 255, 255), gdi::RGB(192, 192, 192),
      gdi::RGB(128, 128, 128), gdi::RGB(128, 128, 128), gdi::RGB(0, 0, 0),       gdi::RGB(192, 192, 192),
      gdi::RGB(255, 255, 255), gdi::RGB(0, 0, 0),       gdi::RGB(192, 192, 192), gdi::RGB(0, 0, 0),
      gdi::RGB(255, 255, 225), gdi::RGB(0, 0, 0),       gdi::RGB(0, 0, 255),     gdi::RGB(166, 202, 240),
      gdi::RGB(192, 192, 192), gdi::RGB(49, 106, 197),  gdi::RGB(192, 192, 192),
  };
  if (index < 0 || index >= int(std::size(kColors))) return gdi::RGB(0, 0, 0);
  return kColors[index];
}

COLORREF ResolveSysColor(COLORREF color) {
  // A colour with 0x80 in its top byte carries a system colour index in its low byte: 0x80000005
  // gives entry 5, which is white. Other values go to the drawing library unchanged.
  if ((color & 0xFF000000u) == 0x80000000u) return GetSysColor(int(color & 0xFF));
  return gdi::ResolveColor(color);
}

// Fixed values, with 0 for an index not listed. FrameInsets takes the caption and menu heights
// from here but has its frame widths 4, 3, 1 and 2 written out, so a change to the frame or edge
// metrics must be made there too.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return 1024;
    case SM_CYSCREEN:
      return 768;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXSIZE:
      return 18;
    case SM_CYSIZE:
      return 18;
  }
  return 0;
}

UINT GetDoubleClickTime() {
  return 500;
}

// Made on first use and kept for the life of the process, so the reference stays valid for every
// context that selects it.
const gdi::Font& GetDefaultGuiFont() {
  static const gdi::Font* font = new gdi::Font();
  return *font;
}

}  // namespace win
