// Windows: handles with a window procedure, a class, style bits, a parent (or an owner, for
// top-level windows), window and client rectangles, text, enabled and visible state, and a
// place in their siblings' z-order. Painting goes invalidation → WM_PAINT → BeginPaint /
// EndPaint into the surface of the window's top-level window, which the display back end
// shows.
//
// Coordinates: a child's window rectangle is kept relative to its parent's client area; a
// top-level window's in screen coordinates. GetWindowRect answers screen coordinates for both,
// as the platform does. A top-level window with WS_CAPTION, WS_DLGFRAME, WS_THICKFRAME or
// WS_BORDER gets a non-client frame (and caption bar) drawn by DefWindowProc; children get a
// border for WS_BORDER (1 pixel) and WS_EX_CLIENTEDGE (2 pixels, sunken).
//
// Threads: a window belongs to the thread that created it and is used on that thread.
// PostMessage and IsWindow work from any thread; SendMessage from another thread waits until
// the owner's message loop has handled the message.
//
// Failures follow the platform: a stale or null handle makes a function return 0/false/
// nullptr and sets the thread's last error (ERROR_INVALID_WINDOW_HANDLE); nothing throws.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "gdi/Surface.h"
#include "rtl/AnsiString.h"
#include "win/Messages.h"

namespace win {

using rtl::AnsiString;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// ---- styles ----------------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;  // the dialog keys look into this window's children
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;

constexpr int CW_USEDEFAULT = int(0x80000000);

// ---- classes -----------------------------------------------------------------------------
// The background is a colour: an RGB COLORREF, a system colour as 0x80000000 | COLOR_* (the
// class library's TColor form), or CLR_NONE for no background (WM_ERASEBKGND then erases
// nothing).
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  COLORREF hbrBackground = CLR_NONE;
  const char* lpszClassName = "";
};

// Registers a class for the process; false (ERROR_CLASS_ALREADY_EXISTS) when the name is
// taken. Names compare without case.
bool RegisterClass(const WNDCLASS& wc);
bool UnregisterClass(std::string_view className, HINSTANCE instance = nullptr);
// Fills `wc` with a registered class (system classes included); false when unknown.
bool GetClassInfo(HINSTANCE instance, std::string_view className, WNDCLASS& wc);
AnsiString GetClassName(HWND hwnd);

// ---- creation and destruction --------------------------------------------------------------
// Creates a window: WM_NCCREATE and WM_CREATE are sent before it returns (either answering
// false / -1 makes creation fail: the window is destroyed and nullptr returned). A child
// (WS_CHILD) needs a parent and takes `menu` as its control identifier; a top-level window
// takes `parent` as its owner. WS_VISIBLE shows it at once (WM_SHOWWINDOW, invalidation).
// CW_USEDEFAULT for x or width places or sizes a top-level window by the system's choice.
// Fails with nullptr and the last error set for an unknown class or a stale parent.
HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
inline HWND CreateWindow(std::string_view className, std::string_view windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Destroys the window, its children and the top-level windows it owns: WM_DESTROY to the
// window then its children, WM_NCDESTROY last; focus, capture and activation move away
// first. The handle is stale afterwards (never reused). False for a stale handle.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// ---- the window procedure and its data -----------------------------------------------------
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// Reads a window value (GWLP_*/GWL_*) or, for index ≥ 0, the window's extra bytes (cbWndExtra)
// as pointer-sized slots at that byte offset. 0 for a stale handle or a bad index.
std::intptr_t GetWindowLongPtr(HWND hwnd, int index);
// Sets one and returns the previous value. GWL_STYLE changes the frame (as SWP_FRAMECHANGED
// would) but neither visibility nor enabled state; use ShowWindow and EnableWindow for those.
std::intptr_t SetWindowLongPtr(HWND hwnd, int index, std::intptr_t value);

// The platform's default handling of every message (see Window.cpp for what it does: frame
// painting and hit testing, WM_CLOSE → DestroyWindow, WM_SYSCOMMAND SC_CLOSE → WM_CLOSE,
// WM_SETTEXT/WM_GETTEXT, erasing with the class background, WM_SYSKEYDOWN Alt+F4, moving a
// top-level window by dragging its caption, …).
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls a window procedure (a subclass's saved original) with a message.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- text -----------------------------------------------------------------------------------
// Through WM_SETTEXT / WM_GETTEXT, so classes that keep their own text answer.
bool SetWindowText(HWND hwnd, std::string_view text);
AnsiString GetWindowText(HWND hwnd);
int GetWindowTextLength(HWND hwnd);
// The text a window shows, characters Windows-1252 lacks included. SetWindowTextW sets the
// window text to the Windows-1252 image of `text` and keeps `text` beside it for drawing;
// GetWindowTextW gives that kept text back while the window text is still its image, and the
// window text as UTF-16 otherwise (once the text was set or typed anew).
bool SetWindowTextW(HWND hwnd, std::u16string_view text);
std::u16string GetWindowTextW(HWND hwnd);

// ---- hierarchy and z-order ---------------------------------------------------------------------
HWND GetParent(HWND hwnd);  // a child's parent, or a top-level window's owner
// Moves a child to another parent (nullptr: makes it a top-level window); returns the old
// parent. The window goes on top of its new siblings.
HWND SetParent(HWND hwnd, HWND newParent);
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
HWND GetAncestor(HWND hwnd, UINT flags);
bool IsChild(HWND parent, HWND hwnd);  // whether hwnd is a descendant of parent
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
// Siblings in z-order, topmost first (GW_HWNDNEXT goes down); GW_CHILD is the topmost child.
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND parent);  // nullptr parent: the topmost top-level window
// The children of a window (direct only) in z-order, topmost first; or the top-level windows
// of this thread for nullptr.
std::vector<HWND> GetChildWindows(HWND parent);
// Every descendant, depth first, each parent before its children.
std::vector<HWND> GetDescendantWindows(HWND parent);
HWND GetDlgItem(HWND parent, int id);  // the first child (any depth) with that identifier
int GetDlgCtrlID(HWND hwnd);

// ---- geometry ----------------------------------------------------------------------------------
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// Moves, sizes and restacks a window (insertAfter: the sibling it goes below, or HWND_TOP /
// HWND_BOTTOM). Sends WM_WINDOWPOSCHANGING, then WM_WINDOWPOSCHANGED, WM_MOVE and WM_SIZE
// (wParam SIZE_RESTORED, lParam client width and height) as things changed, and repaints the
// area uncovered and the window (unless SWP_NOREDRAW).
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint = true);
bool BringWindowToTop(HWND hwnd);
// Screen coordinates of the whole window (frame included).
bool GetWindowRect(HWND hwnd, RECT& rect);
// {0, 0, client width, client height}.
bool GetClientRect(HWND hwnd, RECT& rect);
bool ClientToScreen(HWND hwnd, POINT& pt);
bool ScreenToClient(HWND hwnd, POINT& pt);
// Maps points from one window's client coordinates to another's (nullptr: the screen).
void MapWindowPoints(HWND from, HWND to, POINT* points, int count);
// The window rectangle a client rectangle needs with these styles (top-level frame and
// caption; a child's borders).
bool AdjustWindowRectEx(RECT& rect, DWORD style, bool menu, DWORD exStyle);
// The visible, deepest window under a screen point (children included), or nullptr.
HWND WindowFromPoint(POINT screenPt);
inline constexpr UINT CWP_ALL = 0;
inline constexpr UINT CWP_SKIPINVISIBLE = 1;
inline constexpr UINT CWP_SKIPDISABLED = 2;
inline constexpr UINT CWP_SKIPTRANSPARENT = 4;
// The child (direct) under a client point of the parent, the parent itself when no child is
// there, nullptr when the point is outside the parent.
HWND ChildWindowFromPointEx(HWND parent, POINT clientPt, UINT flags);

// ---- visibility, state ------------------------------------------------------------------------
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Shows or hides a window (WM_SHOWWINDOW); showing a top-level window activates it unless
// SW_SHOWNA / SW_SHOWNOACTIVATE. Returns whether it was visible before.
bool ShowWindow(HWND hwnd, int cmd);
bool IsWindowVisible(HWND hwnd);  // visible and every ancestor visible
// Enables or disables (WM_ENABLE); a disabled window gets no mouse or keyboard input and loses
// the focus. Returns whether it was disabled before.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

// ---- focus, activation, capture ------------------------------------------------------------------
// Gives the keyboard focus to a window of this thread (nullptr: to none): WM_KILLFOCUS to the
// old one (wParam = new), WM_SETFOCUS to the new one (wParam = old); activates its top-level
// window first. Returns the previous focus; nullptr and no change for a disabled or hidden
// window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Makes a top-level window the active one (WM_NCACTIVATE, WM_ACTIVATE to both); its last
// focused child (or the window itself) gets the focus. Returns the previously active window.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
inline HWND GetForegroundWindow() {
  return GetActiveWindow();
}
bool SetForegroundWindow(HWND hwnd);
// Sends every mouse message to this window until released (WM_CAPTURECHANGED to the window
// that loses it). Returns the previous capture window.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

// ---- painting -----------------------------------------------------------------------------------
// Adds a client rectangle (nullptr: the whole client area) to the window's update area; the
// parts of its children under it are invalidated too, so that a repaint of a parent is
// followed by its children's. erase: WM_ERASEBKGND is sent by BeginPaint.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rect);
// The pending update area (client coordinates); false when there is none.
bool GetUpdateRect(HWND hwnd, RECT* rect, bool erase);
// Paints the window (and its children) now when anything is pending: WM_PAINT is sent
// directly, not queued.
bool UpdateWindow(HWND hwnd);
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
bool RedrawWindow(HWND hwnd, const RECT* rect, UINT flags);

// Starts painting: a DC on the top-level surface with its origin at the window's client corner,
// clipped to the update area and to the visible client area; sends WM_ERASEBKGND when the
// update area asked for it. The update area is validated. Outside WM_PAINT it still returns a
// DC clipped to an empty area. EndPaint releases the DC and hands the painted area to the
// display.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT& ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT& ps);
// A DC on the window's client area for drawing outside WM_PAINT (clipped to the visible client
// area; GetWindowDC: the whole window, frame included). ReleaseDC frees it and presents.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// The pixels of a top-level window (frame included, window-rectangle size), or nullptr for a
// child or a stale handle. Valid until the window is resized or destroyed.
const gdi::Surface* GetWindowSurface(HWND topLevel);
// The client area of a top-level window inside its surface (surface coordinates).
RECT GetClientAreaInSurface(HWND topLevel);

// ---- system metrics and colours -------------------------------------------------------------------
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
// The classic system colours (COLOR_BTNFACE = RGB(192, 192, 192) …); black for an unknown index.
COLORREF GetSysColor(int index);
// An RGB value: a system colour (0x80000000 | COLOR_*) resolved, anything else as it is.
COLORREF ResolveSysColor(COLORREF color);

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYMENU = 15;  // a menu bar's line
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
int GetSystemMetrics(int index);
// Milliseconds between two clicks that make a double click.
UINT GetDoubleClickTime();

// The default font of the system's own controls and captions (the class library's default UI
// face at 8 points).
const gdi::Font& GetDefaultGuiFont();

}  // namespace win
