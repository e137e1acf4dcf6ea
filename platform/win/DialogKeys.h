// The dialog keys of the platform's dialogs, for any top-level window: Tab and Shift+Tab move
// the focus through the controls with WS_TABSTOP in tab order, the arrow keys to the next or
// previous control, Enter clicks the default button, Escape the cancel button, Alt+letter (or
// the letter alone when the focused control takes no characters) the control whose caption has
// that accelerator. Each control is asked with WM_GETDLGCODE first, so one that wants a key
// (DLGC_WANTTAB, DLGC_WANTARROWS, DLGC_WANTALLKEYS, DLGC_WANTCHARS) keeps it.
//
// Which control is the default or the cancel button is the control's own answer to
// WM_GETDLGCODE (DLGC_DEFPUSHBUTTON, DLGC_CANCELBUTTON), not its window style: a class library
// answers for its buttons from their Default and Cancel properties, whatever they draw like.
// A focused push button (DLGC_DEFPUSHBUTTON or DLGC_UNDEFPUSHBUTTON) is what Enter clicks.
// Clicking is BM_CLICK.
//
// Tab order is the z-order of siblings (topmost first) unless SetTabOrder gives windows an
// order of their own; children of a child with WS_EX_CONTROLPARENT take part in place of it.
#pragma once

#include "win/Messages.h"

namespace win {

// Handles `msg` as a dialog key of `dialog` when it is one; true when it was used (the caller
// then does not translate or dispatch it).
bool IsDialogMessage(HWND dialog, const MSG& msg);

// The next (or previous) control of the dialog that can take the focus by Tab after `from`
// (nullptr: from the start), wrapping around; nullptr when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND from, bool previous);
// The next or previous enabled, visible control after `from`, for the arrow keys.
HWND GetNextDlgGroupItem(HWND dialog, HWND from, bool previous);

// Gives a window a place in its siblings' tab order (lower first; equal places keep z-order).
// -1 removes it, so that the window sorts by z-order after those that have one.
void SetTabOrder(HWND hwnd, int order);
int GetTabOrder(HWND hwnd);

// The enabled, visible control of the dialog whose caption has accelerator `ch` (case not
// minded), or nullptr.
HWND FindAcceleratorControl(HWND dialog, char ch);

}  // namespace win
