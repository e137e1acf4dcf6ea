// Scroll bars: the drawing and hit testing that the list box and the multi-line edit use for
// the bar at their right edge, and the system's SCROLLBAR class built on them.
//
// A bar shows a range 0..maxPos of which `page` units are in view: two arrow buttons, the
// track in the classic checker of face and highlight, and a raised thumb whose length is the
// page's share of the whole (never shorter than 8 pixels) and whose place is the position's.
// The SCROLLBAR window tells its parent every request (WM_HSCROLL / WM_VSCROLL with the request
// in the low word, the position in the high word for SB_THUMBTRACK / SB_THUMBPOSITION, itself
// in lParam) and moves only when told (SBM_SETPOS), as the platform's does.
#include <algorithm>

#include "win/MessageQueue.h"
#include "win/SystemControls.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace detail {

namespace {

// Lengths along the bar and across it.
int Along(const RECT& r, bool vertical) {
  return vertical ? r.Height() : r.Width();
}
int Start(const RECT& r, bool vertical) {
  return vertical ? r.top : r.left;
}
// A rectangle from positions along the bar (the full width across).
RECT Span(const RECT& bar, bool vertical, int from, int to) {
  return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
}

// An empty rectangle draws nothing, which happens with the arrows of a bar of no length. The
// colours run from the outer edge to the inner one and then the face, each call working on the
// local copy of `r`, so the caller's rectangle stays as it was.
void Raised(gdi::DC& dc, RECT r) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  Edge(dc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
  Edge(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  dc.FillRect(r, Solid(GetSysColor(COLOR_BTNFACE)));
}

// A solid arrow of four rows in the middle of `r`, pointing towards the start (up or left) or
// the end of the bar.
void Arrow(gdi::DC& dc, const RECT& r, bool vertical, bool towardsStart, COLORREF color) {
  // Row i is 2i + 1 pixels wide, so the four rows measure 1, 3, 5 and 7 from tip to base. Towards
  // the start they lie at offsets -2, -1, 0, 1 from the centre, towards the end at 1, 0, -1, -2.
  // Both arrows thus cover the same four rows and look mirrored.
  int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
  for (int i = 0; i < 4; ++i) {
    int row = towardsStart ? i - 2 : 1 - i;
    if (vertical)
      dc.FillRect(RECT{cx - i, cy + row, cx + i + 1, cy + row + 1}, Solid(color));
    else
      dc.FillRect(RECT{cx + row, cy - i, cx + row + 1, cy + i + 1}, Solid(color));
  }
}

}  // namespace

// Painting, hit testing and dragging all take their numbers from here, so what is drawn is what
// the mouse hits. With a track of 100, maxPos 30, page 10 and pos 15, the total is 40, the thumb
// 100 * 10 / 40 = 25 long, and it starts 75 * 15 / 30 = 37 into the track. A thumbSize of 0 means
// there is nothing to scroll, and the callers test for it.
ScrollGeometry MeasureScrollBar(const RECT& bar, bool vertical, const ScrollRange& range) {
  ScrollGeometry g;
  int length = Along(bar, vertical);
  // A bar too short for two full arrows gives each of them half its length, which leaves a track
  // of 0 or 1 pixel.
  g.arrow = std::min(kScrollBarSize, length / 2);
  g.trackStart = Start(bar, vertical) + g.arrow;
  g.trackSize = std::max(0, length - 2 * g.arrow);
  int total = std::max(1, range.maxPos + range.page);
  int page = std::max(1, range.page);
  // The lower bound is itself limited to the track, because std::clamp needs its bounds in order
  // and a track may be shorter than 8 pixels.
  g.thumbSize = range.maxPos > 0 ? std::clamp(g.trackSize * page / total, std::min(8, g.trackSize), g.trackSize) : 0;
  // The thumb travels over the part of the track it does not cover, so pos 0 puts it at the start
  // and pos equal to maxPos puts its end at the track's end. The test on maxPos also guards the
  // division.
  g.thumbStart = g.trackStart + (range.maxPos > 0 ? (g.trackSize - g.thumbSize) * range.pos / range.maxPos : 0);
  return g;
}

void PaintScrollBar(gdi::DC& dc, const RECT& bar, bool vertical, const ScrollRange& range, bool enabled) {
  ScrollGeometry g = MeasureScrollBar(bar, vertical, range);
  int start = Start(bar, vertical), end = start + Along(bar, vertical);
  // A bar with nothing to scroll looks disabled: grey arrows and no thumb, even if the window is
  // enabled.
  bool active = enabled && range.maxPos > 0;
  COLORREF arrowColor = GetSysColor(active ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  RECT first = Span(bar, vertical, start, start + g.arrow), last = Span(bar, vertical, end - g.arrow, end);
  Raised(dc, first);
  Raised(dc, last);
  Arrow(dc, first, vertical, true, arrowColor);
  Arrow(dc, last, vertical, false, arrowColor);
  RECT track = Span(bar, vertical, g.trackStart, g.trackStart + g.trackSize);
  dc.FillRect(track, Solid(GetSysColor(COLOR_BTNHIGHLIGHT)));
  // Face pixels fall where the distances from the bar's left and top add up to an odd number. With
  // the track at the bar's left edge, row 16 starts at x offset 1 and row 17 at 0. Counting from
  // the bar keeps the pattern fixed when the bar moves.
  for (int y = track.top; y < track.bottom; ++y)
    for (int x = track.left + ((y - bar.top + track.left - bar.left + 1) & 1); x < track.right; x += 2)
      dc.FillRect(RECT{x, y, x + 1, y + 1}, Solid(GetSysColor(COLOR_BTNFACE)));
  if (active && g.thumbSize > 0) Raised(dc, Span(bar, vertical, g.thumbStart, g.thumbStart + g.thumbSize));
}

// Only the coordinate along the bar counts, so a point before the bar's start is taken as the
// first arrow and one past its end as the last. The arrows are tested first and answer even when
// there is no thumb; SB_ENDSCROLL then stands for a track where a press does nothing.
unsigned HitScrollBar(const RECT& bar, bool vertical, const ScrollRange& range, POINT p) {
  ScrollGeometry g = MeasureScrollBar(bar, vertical, range);
  int at = vertical ? p.y : p.x;
  int start = Start(bar, vertical), end = start + Along(bar, vertical);
  if (at < start + g.arrow) return SB_LINEUP;
  if (at >= end - g.arrow) return SB_LINEDOWN;
  if (g.thumbSize == 0) return SB_ENDSCROLL;
  if (at < g.thumbStart) return SB_PAGEUP;
  if (at >= g.thumbStart + g.thumbSize) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

// The inverse of the thumbStart formula in MeasureScrollBar, with half of `free` added to round to
// the nearest position. With 75 pixels free and maxPos 30, an offset of 37 gives (1110 + 37) / 75
// = 15, the position that was drawn there. A thumb that fills the track cannot move, so the
// current position is returned.
int ThumbPosition(const RECT& bar, bool vertical, const ScrollRange& range, int thumbStart) {
  ScrollGeometry g = MeasureScrollBar(bar, vertical, range);
  int free = g.trackSize - g.thumbSize;
  if (free <= 0) return range.pos;
  int offset = std::clamp(thumbStart - g.trackStart, 0, free);
  return (offset * range.maxPos + free / 2) / free;
}

// Turns a request into a new position counted from 0, without storing it. With maxPos 30, page 10
// and pos 25, SB_PAGEDOWN reaches 35 and is cut to 30. Requests without a case, SB_ENDSCROLL among
// them, keep the position but still bring it into the range.
int ApplyScrollRequest(unsigned request, int position, const ScrollRange& range) {
  int page = std::max(1, range.page);
  int to = range.pos;
  switch (request) {
    case SB_LINEUP:
      to = range.pos - 1;
      break;
    case SB_LINEDOWN:
      to = range.pos + 1;
      break;
    case SB_PAGEUP:
      to = range.pos - page;
      break;
    case SB_PAGEDOWN:
      to = range.pos + page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      to = position;
      break;
    case SB_TOP:
      to = 0;
      break;
    case SB_BOTTOM:
      to = range.maxPos;
      break;
    default:
      break;
  }
  return std::clamp(to, 0, std::max(0, range.maxPos));
}

}  // namespace detail

// ---- SCROLLBAR ------------------------------------------------------------------------------------

namespace {

// The messages that change `pos`, the range or the page clamp `pos` to min..MaxPos afterwards.
// `tracking` is SB_ENDSCROLL while no press is held; `grab` and `trackPos` have a meaning only
// while it is SB_THUMBTRACK.
struct ScrollBarState : ControlState {
  int min = 0, max = 100, pos = 0, page = 0;
  unsigned tracking = SB_ENDSCROLL;  // the request a held press repeats, or SB_THUMBTRACK
  int grab = 0;                      // where in the thumb the press took it
  int trackPos = 0;                  // the thumb's position while dragged
  bool focused = false;
};

// The state belongs to the window and goes with it. Null comes back for a window that is gone, has
// no state yet or carries another control's, so look it up again after a call that may run other
// handlers.
ScrollBarState* BarOf(HWND hwnd) {
  Window* w = FindQuiet(hwnd);
  return w ? dynamic_cast<ScrollBarState*>(w->control.get()) : nullptr;
}

bool IsVertical(HWND hwnd) {
  return (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// The range as the drawing sees it: positions from 0, the page in view.
ScrollRange RangeOf(const ScrollBarState& s, int pos) {
  int page = std::max(0, s.page);
  // Agrees with MaxPos once `min` is taken off: for 0..100 a page of 11 leaves 90 positions past
  // the first, and a page of 0 counts as 1 and leaves 100.
  int span = std::max(0, s.max - s.min + 1 - std::max(page, 1));
  return ScrollRange{std::clamp(pos - s.min, 0, span), span, std::max(page, 1)};
}

// The largest position: with a page, the last page ends at Max.
int MaxPos(const ScrollBarState& s) {
  // Never below `min`, so it can serve as the upper bound of a clamp.
  return s.page > 0 ? std::max(s.min, s.max - s.page + 1) : s.max;
}

// The position is cut to 16 bits here; a parent with a larger range can read the full one with
// SBM_GETSCROLLINFO. The parent's handler runs before this returns and may destroy the bar, so
// callers must not touch the state afterwards without checking.
void Tell(HWND hwnd, unsigned request, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, IsVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(request, unsigned(pos & 0xFFFF)),
              reinterpret_cast<LPARAM>(hwnd));
}

void PaintBar(HWND hwnd, gdi::DC& dc) {
  ScrollBarState* s = BarOf(hwnd);
  if (!s) return;
  RECT r;
  GetClientRect(hwnd, r);
  // During a drag the thumb follows the mouse, although `pos` changes only when the parent sets
  // it.
  int pos = s->tracking == SB_THUMBTRACK ? s->trackPos : s->pos;
  PaintScrollBar(dc, r, IsVertical(hwnd), RangeOf(*s, pos), IsWindowEnabled(hwnd));
  if (s->focused) {
    ScrollGeometry g = MeasureScrollBar(r, IsVertical(hwnd), RangeOf(*s, pos));
    if (g.thumbSize > 0) {
      RECT thumb = IsVertical(hwnd) ? RECT{r.left, g.thumbStart, r.right, g.thumbStart + g.thumbSize}
                                    : RECT{g.thumbStart, r.top, g.thumbStart + g.thumbSize, r.bottom};
      gdi::InflateRect(thumb, -3, -3);
      dc.DrawFocusRect(thumb);
    }
  }
}

}  // namespace

namespace detail {

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_CREATE makes the state, so there is none to look up yet. Other messages that arrive before
  // it, or after the state is gone, get the default handling, and the cases below can use `s`
  // without a test.
  ScrollBarState* s = msg == WM_CREATE ? nullptr : BarOf(hwnd);
  if (msg != WM_CREATE && !s) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      Window* w = FindQuiet(hwnd);
      if (!w) return -1;
      w->control = std::make_unique<ScrollBarState>();
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, ps);
      if (dc) PaintBar(hwnd, *dc);
      EndPaint(hwnd, ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_TABSTOP)) SetFocus(hwnd);
      // SetFocus sends messages whose handlers may destroy the bar, so the state is looked up
      // again.
      if (!(s = BarOf(hwnd))) return 0;
      RECT r;
      GetClientRect(hwnd, r);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      bool vertical = IsVertical(hwnd);
      unsigned hit = HitScrollBar(r, vertical, RangeOf(*s, s->pos), p);
      if (hit == SB_ENDSCROLL) return 0;
      s->tracking = hit;
      SetCapture(hwnd);
      if (hit == SB_THUMBTRACK) {
        ScrollGeometry g = MeasureScrollBar(r, vertical, RangeOf(*s, s->pos));
        // Remembering where the thumb was taken keeps it from jumping: taken at 55 with its start
        // at 50, it has a grab of 5, and a move to 65 asks for a start of 60.
        s->grab = (vertical ? p.y : p.x) - g.thumbStart;
        s->trackPos = s->pos;
      } else {
        Tell(hwnd, hit, s->pos);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (s->tracking != SB_THUMBTRACK) return 0;
      RECT r;
      GetClientRect(hwnd, r);
      bool vertical = IsVertical(hwnd);
      int along = (vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam)) - s->grab;
      // ThumbPosition counts from 0, so `min` is added back.
      int pos = s->min + ThumbPosition(r, vertical, RangeOf(*s, s->pos), along);
      // Several pixels can fall on one position; the parent hears only of a change.
      if (pos != s->trackPos) {
        s->trackPos = pos;
        InvalidateRect(hwnd, nullptr, false);
        Tell(hwnd, SB_THUMBTRACK, pos);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (s->tracking == SB_ENDSCROLL) return 0;
      unsigned was = s->tracking;
      int pos = s->trackPos;
      // The press is over before the capture goes, and what the messages below need has been
      // copied, because WM_CAPTURECHANGED resets `tracking` and the parent's handler may destroy
      // the state.
      s->tracking = SB_ENDSCROLL;
      ReleaseCapture();
      if (was == SB_THUMBTRACK) Tell(hwnd, SB_THUMBPOSITION, pos);
      if (IsWindow(hwnd)) Tell(hwnd, SB_ENDSCROLL, 0);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case WM_CAPTURECHANGED:
      s->tracking = SB_ENDSCROLL;
      return 0;
    case WM_KEYDOWN: {
      unsigned request;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT:
          request = SB_LINEUP;
          break;
        case VK_DOWN:
        case VK_RIGHT:
          request = SB_LINEDOWN;
          break;
        case VK_PRIOR:
          request = SB_PAGEUP;
          break;
        case VK_NEXT:
          request = SB_PAGEDOWN;
          break;
        case VK_HOME:
          request = SB_TOP;
          break;
        case VK_END:
          request = SB_BOTTOM;
          break;
        default:
          return 0;
      }
      // The keys only send requests; the parent works out the new position. SB_ENDSCROLL follows
      // each one, so a key press is a complete scroll by itself.
      Tell(hwnd, request, s->pos);
      if (IsWindow(hwnd)) Tell(hwnd, SB_ENDSCROLL, 0);
      return 0;
    }
    case SBM_SETPOS: {
      int old = s->pos;
      // Returns the old position, and repaints only if lParam asks for it and the position moved.
      s->pos = std::clamp(int(std::intptr_t(wParam)), s->min, MaxPos(*s));
      if (lParam && s->pos != old) InvalidateRect(hwnd, nullptr, false);
      return old;
    }
    case SBM_GETPOS:
      return s->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      s->min = int(std::intptr_t(wParam));
      // A maximum below the minimum is raised to it: 10 and 5 become 10..10.
      s->max = std::max(s->min, int(lParam));
      s->pos = std::clamp(s->pos, s->min, MaxPos(*s));
      InvalidateRect(hwnd, nullptr, false);
      return s->pos;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->min;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->max;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!info) return s->pos;
      // The order matters: the page is limited to the length of the new range, and the position is
      // clamped last, against both. A range of 0..9 with a page of 20 gets a page of 10 and the
      // single position 0. The clamp runs without SIF_POS too, since a smaller range may leave the
      // old position outside.
      if (info->fMask & SIF_RANGE) {
        s->min = info->nMin;
        s->max = std::max(info->nMin, info->nMax);
      }
      if (info->fMask & SIF_PAGE) s->page = int(std::min<UINT>(info->nPage, UINT(s->max - s->min + 1)));
      if (info->fMask & SIF_POS) s->pos = info->nPos;
      s->pos = std::clamp(s->pos, s->min, MaxPos(*s));
      if (wParam) InvalidateRect(hwnd, nullptr, false);
      return s->pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!info) return 0;
      if (info->fMask & SIF_RANGE) {
        info->nMin = s->min;
        info->nMax = s->max;
      }
      if (info->fMask & SIF_PAGE) info->nPage = UINT(s->page);
      if (info->fMask & SIF_POS) info->nPos = s->pos;
      // The full position of a drag, which Tell can pass on only in 16 bits.
      if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->tracking == SB_THUMBTRACK ? s->trackPos : s->pos;
      return 1;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace detail

}  // namespace win
