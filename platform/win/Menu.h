// Menus: a menu is a list of entries made with CreatePopupMenu (or CreateMenu) and AppendMenu
// (a string with its `&` accelerator and, after a tab, the text of its shortcut; a separator; a
// sub-menu), shown by TrackPopupMenu at a screen point until the user chooses or cancels, or
// given to a top-level window by SetMenu as its menu bar. Menus are process-wide handles;
// DestroyMenu frees a menu with its sub-menus.
#pragma once

#include <string_view>

#include "win/Window.h"

namespace win {

using UINT_PTR = std::uintptr_t;

inline constexpr const char* WC_MENU = "#32768";

// Entry flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;         // the identifier is a sub-menu's handle
inline constexpr UINT MF_MENUBARBREAK = 0x0020;  // a drop-down's entry starts a new column, a line between
inline constexpr UINT MF_MENUBREAK = 0x0040;     // a drop-down's entry starts a new column
inline constexpr UINT MF_RADIOCHECK = 0x0200;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MF_BYPOSITION = 0x0400;

// TrackPopupMenu: answer the chosen identifier instead of posting WM_COMMAND to the owner.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
bool AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::string_view text);
// The same with a UTF-16 text, shown with the characters Windows-1252 lacks; the entry's text
// (its accelerator, what GetMenuString-like queries see) is the Windows-1252 image.
bool AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, std::u16string_view text);
// Gives the entry at `position` a picture shown left of its text where no check mark is: the
// pixels of `image` but those of the colour `transparent`. False for no such entry.
bool SetMenuItemImage(HMENU menu, UINT position, const gdi::Surface& image, COLORREF transparent);
// The number of entries, or -1 for no menu.
int GetMenuItemCount(HMENU menu);
// Shows the menu with its top-left corner at the screen point (moved to stay on the screen)
// and runs its loop. Answers the chosen identifier, 0 when the user cancelled; without
// TPM_RETURNCMD the choice also goes to `owner` as a posted WM_COMMAND.
UINT_PTR TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
// Before a drop-down or sub-menu opens, the owner hears WM_INITMENUPOPUP and may change the
// entries; the menu shows them as they are then.

// A menu for a menu bar (the same kind of handle).
HMENU CreateMenu();
// Gives a top-level window its menu bar (0: none). The bar takes its height from the top of
// the client area, so the window keeps its size and hears WM_SIZE when the bar comes or goes.
// The window does not own the menu. False for a child window or a stale handle.
bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
// Draws the bar again after its menu's entries changed.
bool DrawMenuBar(HWND hwnd);
// Removes the entry at `position` (MF_BYPOSITION), destroying its sub-menu.
bool DeleteMenu(HMENU menu, UINT position, UINT flags);

}  // namespace win
