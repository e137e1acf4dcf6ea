// The platform's default message handling, and the non-client area it owns: the frame and the
// caption bar of top-level windows (and bordered children) drawn per border style, their hit
// testing, the close box, WM_CLOSE → DestroyWindow, text, erasing with the class background.
#include <algorithm>
#include <cstring>

#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

constexpr int kCloseBoxWidth = 16;
constexpr int kCloseBoxHeight = 14;

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
// plain non-zero test would also pass a window with just a border.
bool HasCloseBox(const Window& w) {
  return (w.style & WS_CAPTION) == WS_CAPTION && (w.style & WS_SYSMENU) != 0;
}

// The caption bar and its close box, in window coordinates.
RECT CaptionRect(const Window& w) {
  // The left inset stands for the frame's thickness on the top and both sides. With a frame of 4,
  // a width of 200 and SM_CYCAPTION of 19, the bar is (4, 4, 196, 22): 18 rows, as the 19th is the
  // separator row that DrawFrame fills below it.
  RECT ins = FrameInsets(w);
  int frame = ins.left;
  return RECT{frame, frame, w.rect.Width() - frame, frame + GetSystemMetrics(SM_CYCAPTION) - 1};
}
RECT CloseBoxRect(const Window& w) {
  RECT c = CaptionRect(w);
  // Centred vertically, 2 pixels in from the right: in a bar of (4, 4, 196, 22) the box is (178,
  // 6, 194, 20). Drawing and hit testing both take it from here, so they cannot drift apart.
  int top = c.top + (c.Height() - kCloseBoxHeight) / 2;
  return RECT{c.right - 2 - kCloseBoxWidth, top, c.right - 2, top + kCloseBoxHeight};
}

// Compares the root, not the window itself, so a captioned child shows the active colours while
// its top-level window is active.
bool IsActiveFrame(const Window& w) {
  Window* root = RootOf(const_cast<Window*>(&w));
  return root && GetActiveWindow() == root->handle;
}

}  // namespace

namespace detail {

void DrawFrame(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  if (!w) return;
  RECT ins = FrameInsets(*w);
  // The early returns come before GetWindowDC, so every path that takes the DC reaches the
  // ReleaseDC at the end.
  if (!ins.left && !ins.top && !ins.right && !ins.bottom) return;
  HDC dc = GetWindowDC(hwnd);
  RECT r{0, 0, w->rect.Width(), w->rect.Height()};
  int frame = 0;
  // The order decides: a captioned window has both the WS_DLGFRAME and WS_BORDER bits, so testing
  // WS_BORDER first would give it a frame of 1 instead of 3.
  if (w->style & WS_THICKFRAME)
    frame = 4;
  else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME))
    frame = 3;
  else if (w->style & WS_BORDER)
    frame = 1;
  if (frame == 1) {
    Edge(*dc, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
  } else if (frame >= 3) {
    Edge(*dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    Edge(*dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // The two bevels above account for 2 pixels and face-coloured rings for the rest: two for a
    // frame of 4, one for a frame of 3.
    for (int i = 2; i < frame; ++i) Edge(*dc, r, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    bool active = IsActiveFrame(*w);
    RECT cap = CaptionRect(*w);
    dc->FillRect(cap, Solid(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
    dc->FillRect(RECT{cap.left, cap.bottom, cap.right, cap.bottom + 1}, Solid(GetSysColor(COLOR_BTNFACE)));
    gdi::LogFont lf = GetDefaultGuiFont().Logical();
    lf.weight = gdi::FW_BOLD;
    dc->SelectFont(gdi::Font(lf));
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // The close box starts 18 pixels from the bar's right end (its 16 plus a margin of 2), so
    // stopping at 20 leaves a gap of 2 after the text.
    RECT text{cap.left + 3, cap.top, cap.right - (HasCloseBox(*w) ? kCloseBoxWidth + 4 : 2), cap.bottom};
    dc->DrawText(ShownWindowText(*w), text, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_LEFT | gdi::DT_NOPREFIX);
    if (HasCloseBox(*w)) {
      RECT b = CloseBoxRect(*w);
      dc->FillRect(b, Solid(GetSysColor(COLOR_BTNFACE)));
      // The edges work on a copy, because b still places the cross.
      RECT e = b;
      Edge(*dc, e, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
      Edge(*dc, e, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
      // The cross: two strokes two pixels thick, 8 × 7 pixels, centred.
      dc->SelectPen(gdi::Pen{gdi::psSolid, 1, GetSysColor(COLOR_BTNTEXT)});
      // LineTo leaves out its end point, so each stroke covers 7 rows, and the pair, one pixel
      // apart, 8 columns. Margins of 4 left and right and 3 above centre that in the 16 × 14 box.
      int cx = b.left + 4, cy = b.top + 3;
      for (int i = 0; i < 2; ++i) {
        dc->MoveTo(cx + i, cy);
        dc->LineTo(cx + i + 7, cy + 7);
        dc->MoveTo(cx + i + 6, cy);
        dc->LineTo(cx + i - 1, cy + 7);
      }
    }
    // Caption, then menu bar, each push r.top down, so the client edge below goes round only what
    // remains. The order of these blocks matters.
    r.top = cap.bottom + 1;
  }
  if (w->menu && !w->IsChild()) {
    RECT bar = MenuBarRect(*w);
    PaintMenuBar(hwnd, *dc, bar);
    r.top = bar.bottom;
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    Edge(*dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    Edge(*dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  }
  if (w->exStyle & WS_EX_STATICEDGE) Edge(*dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  ReleaseDC(hwnd, dc);
}

// Goes from the most specific area to the least, and the first match wins. The point is made
// relative to the window's corner because the helper rectangles are in window coordinates.
LRESULT HitTestFrame(HWND hwnd, POINT screenPt) {
  Window* w = FindQuiet(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr;
  GetWindowRect(hwnd, wr);
  if (!gdi::PtInRect(wr, screenPt)) return HTNOWHERE;
  POINT p{screenPt.x - wr.left, screenPt.y - wr.top};
  RECT client = ClientRectInWindow(*w);
  if (gdi::PtInRect(client, p)) return HTCLIENT;
  if ((w->style & WS_THICKFRAME) && !w->IsChild()) {
    // A sizing frame: its edges size the window, the ends of each edge both ways.
    int frame = GetSystemMetrics(SM_CXFRAME), corner = GetSystemMetrics(SM_CXSIZE);
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    bool left = p.x < frame, right = p.x >= width - frame, top = p.y < frame, bottom = p.y >= height - frame;
    if (left || right || top || bottom) {
      // A corner reaches further along the edge than the frame is thick. With a frame of 4 and a
      // corner of 18, the point (10, 2) is on the top edge and near the left, so it gives
      // HTTOPLEFT; (50, 2) gives HTTOP in a wide window.
      bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
      bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      return left ? HTLEFT : right ? HTRIGHT : top ? HTTOP : HTBOTTOM;
    }
  }
  if (gdi::PtInRect(MenuBarRect(*w), p)) return HTMENU;
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    // The close box lies inside the caption rectangle, so it has to be tested first.
    if (HasCloseBox(*w) && gdi::PtInRect(CloseBoxRect(*w), p)) return HTCLOSE;
    if (gdi::PtInRect(CaptionRect(*w), p)) return HTCAPTION;
  }
  // Whatever is left: a frame that does not size, including a child's WS_THICKFRAME, and the
  // separator row under the caption.
  return HTBORDER;
}

}  // namespace detail

namespace {
// Set on a non-client press and checked on release, so that closing takes both on the same
// window's close box.
HWND gCloseBoxPressed = nullptr;

// Moving a window by its caption, or sizing it by an edge of its sizing frame: the part of
// the frame held, where the drag started and where the window was.
struct CaptionDrag {
  // Non-null while a drag is under way. There is one drag for all windows, so each mouse handler
  // compares this with its own window first.
  HWND hwnd = nullptr;
  POINT start;
  RECT origin;
  LRESULT part = HTCAPTION;
} gDrag;

// Relies on the eight edge and corner codes being consecutive.
bool IsSizingPart(WPARAM hit) {
  return hit >= WPARAM(HTLEFT) && hit <= WPARAM(HTBOTTOMRIGHT);
}

void DragTo(HWND hwnd, LPARAM clientPt) {
  POINT p{GET_X_LPARAM(clientPt), GET_Y_LPARAM(clientPt)};
  // Mouse messages carry client coordinates, which shift as the window moves; the start point is
  // in screen coordinates, so the two can be subtracted only after this.
  ClientToScreen(hwnd, p);
  int dx = p.x - gDrag.start.x, dy = p.y - gDrag.start.y;
  // Works from the original rectangle and the total distance, not the last step, so rounding or
  // clamping never builds up. From start (100, 50) to (130, 45), a window at (200, 80) goes to
  // (230, 75).
  RECT r = gDrag.origin;
  if (gDrag.part == HTCAPTION) {
    SetWindowPos(hwnd, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  LRESULT part = gDrag.part;
  bool left = part == HTLEFT || part == HTTOPLEFT || part == HTBOTTOMLEFT;
  bool right = part == HTRIGHT || part == HTTOPRIGHT || part == HTBOTTOMRIGHT;
  bool top = part == HTTOP || part == HTTOPLEFT || part == HTTOPRIGHT;
  bool bottom = part == HTBOTTOM || part == HTBOTTOMLEFT || part == HTBOTTOMRIGHT;
  // Never smaller than the frame with its caption and a little room.
  int minWidth = 2 * GetSystemMetrics(SM_CXFRAME) + 3 * GetSystemMetrics(SM_CXSIZE);
  int minHeight = 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  // Only the held edge moves, and it stops at the minimum distance from the opposite one. With
  // left 100, right 300, a minimum of 62 and dx 250, left becomes min(350, 238) = 238; the right
  // edge stays put.
  if (left) r.left = std::min(r.left + dx, r.right - minWidth);
  if (right) r.right = std::max(r.right + dx, r.left + minWidth);
  if (top) r.top = std::min(r.top + dy, r.bottom - minHeight);
  if (bottom) r.bottom = std::max(r.bottom + dy, r.top + minHeight);
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // SendMessage and DestroyWindow can end with the window gone, so no branch reads w after calling
  // them. New branches should keep to that.
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return 1;
    case WM_CREATE:
      return 0;
    case WM_NCHITTEST:
      return HitTestFrame(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      DrawFrame(hwnd);
      return 0;
    case WM_NCACTIVATE:
      if (!w->IsChild()) {
        // Nothing is drawn here; DrawFrame picks the caption colours from the active window when
        // the frame is painted.
        w->frameDirty = true;
        UpdatePaintCount(*w);
      }
      return 1;
    case WM_NCLBUTTONDOWN:
      if (wParam == WPARAM(HTMENU)) {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        TrackMenuBar(hwnd, &at, 0);
        return 0;
      }
      gCloseBoxPressed = wParam == WPARAM(HTCLOSE) ? hwnd : nullptr;
      if ((wParam == WPARAM(HTCAPTION) || IsSizingPart(wParam)) && !w->IsChild()) {
        gDrag = CaptionDrag{hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, w->rect, LRESULT(wParam)};
        // Capture keeps the moves and the release coming to this window when the pointer is
        // outside it.
        SetCapture(hwnd);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (gDrag.hwnd == hwnd) DragTo(hwnd, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (gDrag.hwnd == hwnd) {
        DragTo(hwnd, lParam);
        // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows finds no
        // drag to end.
        gDrag.hwnd = nullptr;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture lost midway ends the drag and leaves the window where the last move put it.
      if (gDrag.hwnd == hwnd) gDrag.hwnd = nullptr;
      return 0;
    case WM_NCLBUTTONUP:
      if (wParam == WPARAM(HTCLOSE) && gCloseBoxPressed == hwnd) {
        // Reset before sending, since the window may no longer exist when SendMessage returns.
        gCloseBoxPressed = nullptr;
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system, so they are masked off
      // before comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        if (!(w->cls->wc.style & CS_NOCLOSE)) SendMessage(hwnd, WM_CLOSE, 0, 0);
      } else if ((wParam & 0xFFF0) == SC_KEYMENU && w->menu && !w->IsChild()) {
        // The low byte of lParam is the accelerator letter; F10 and a lone Alt send 0, meaning no
        // letter.
        TrackMenuBar(hwnd, nullptr, char(lParam & 0xFF));
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        // Posted rather than sent, so the window is closed from the message queue and not in the
        // middle of this key message. hwnd may be a child, hence the root.
        PostMessage(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0) {
        SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt pressed and let go with no other key between puts the menu bar in keyboard mode.
      if (wParam == VK_MENU && Input().lastKeyDown == VK_MENU) {
        Input().lastKeyDown = 0;
        SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    // The unsigned cast keeps characters above 127 from comparing as negative; space and control
    // characters are ignored.
    case WM_SYSCHAR:
      // Alt+letter that no control took: the menu bar item it is the accelerator of.
      if (static_cast<unsigned char>(wParam) > ' ')
        SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam & 0xFF));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";
      if ((w->style & WS_CAPTION) == WS_CAPTION) {
        w->frameDirty = true;
        UpdatePaintCount(*w);
      }
      // Told of every top-level text change, with or without a caption to repaint.
      if (!w->IsChild()) CurrentDisplay().WindowChanged(hwnd);
      return 1;
    }
    case WM_GETTEXT: {
      // Zero is ruled out first because the subtraction below would wrap round to a huge size.
      if (wParam == 0 || !lParam) return 0;
      char* out = reinterpret_cast<char*>(lParam);
      // wParam counts the terminator: a buffer of 5 and the text "Window" give n = 4, so "Wind"
      // plus the zero is written and 4 returned.
      std::size_t n = std::min(w->text.size(), std::size_t(wParam) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(w->text.size());
    case WM_ERASEBKGND: {
      COLORREF bg = w->cls->wc.hbrBackground;
      // Returning 0 reports that the background was not erased.
      if (bg == CLR_NONE) return 0;
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT cr;
      GetClientRect(hwnd, cr);
      dc->FillRect(cr, Solid(ResolveSysColor(bg)));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair marks the area as painted; without it WM_PAINT would keep coming back.
      BeginPaint(hwnd, ps);
      EndPaint(hwnd, ps);
      return 0;
    }
    // WM_MOVE and WM_SIZE are derived here, so a window that handles this message without passing
    // it on gets neither from it.
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      if (!(pos->flags & SWP_NOSIZE)) {
        RECT cr;
        // The result is checked because the WM_MOVE handler may have destroyed the window.
        if (GetClientRect(hwnd, cr)) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.Width(), cr.Height()));
      }
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR:
      return 0;
    case WM_GETDLGCODE:
      return 0;
    case WM_GETFONT:
      return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return 0;
    default:
      return 0;
  }
}

}  // namespace win
