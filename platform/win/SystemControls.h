// The system's own window classes: "BUTTON" (push, default push, owner-drawn, check box, radio
// button, group box) and "EDIT" (single line: text limit, password character, caret, selection
// by keys and mouse, read-only). They behave as the platform's: a button notifies its parent
// with WM_COMMAND (BN_CLICKED, control id in the low word, window in lParam); an owner-drawn
// button asks its parent to draw it with WM_DRAWITEM (ODT_BUTTON, ODS_SELECTED while pressed,
// ODS_FOCUS while focused, ODS_DISABLED) and to measure it with WM_MEASUREITEM when it is
// created or becomes owner-drawn; an edit field notifies EN_CHANGE after its text changed.
//
// The classes are registered the first time any window is created; their procedures can be
// read with GetClassInfo for subclassing (a class library's TButton calls the saved procedure
// for what it does not handle itself).
#pragma once

#include "win/Window.h"

namespace win {

inline constexpr const char* WC_BUTTON = "BUTTON";
inline constexpr const char* WC_EDIT = "EDIT";
inline constexpr const char* WC_STATIC = "STATIC";
inline constexpr const char* WC_LISTBOX = "LISTBOX";
inline constexpr const char* WC_SCROLLBAR = "SCROLLBAR";
inline constexpr const char* WC_COMBOBOX = "COMBOBOX";

// Button styles (the low four bits are the button type).
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_LEFTTEXT = 0x0020;
inline constexpr DWORD BS_LEFT = 0x0100;
inline constexpr DWORD BS_RIGHT = 0x0200;
inline constexpr DWORD BS_CENTER = 0x0300;
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_FLAT = 0x8000;

// Edit styles.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;  // shows '*' for every character unless EM_SETPASSWORDCHAR says other
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_OEMCONVERT = 0x0400;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Static styles (a text or a frame; used for plain labels by code that wants a window).
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_NOPREFIX = 0x0080;

// List box styles. The list keeps its strings and a value per item (LB_SETITEMDATA); with
// LBS_NOTIFY it tells its parent LBN_SELCHANGE when the user changes the selection and
// LBN_DBLCLK on a double click. WS_VSCROLL shows a scroll bar once the items outgrow it.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;  // a click toggles an item
// The parent draws each item (WM_DRAWITEM, ODT_LISTBOX; the focus rectangle too), all of
// the height LB_SETITEMHEIGHT gives.
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;  // Shift extends, Ctrl toggles
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;

// Combo box styles: the list always shown (CBS_SIMPLE, drawn as CBS_DROPDOWN here), a field
// to type in with a list that drops down, or the drop-down list alone.
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;

// Scroll bar styles: a bar across (SBS_HORZ) or up and down (SBS_VERT).
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;

// The width of a scroll bar, and of its arrow buttons.
constexpr int kScrollBarSize = 16;

// The text limit an edit field starts with (EM_LIMITTEXT 0 restores it).
constexpr int kDefaultEditLimit = 30000;

// Registers BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR and COMBOBOX when they are not yet (CreateWindowEx does this
// itself).
void RegisterSystemClasses();

// The character the text of a control's caption marks as its accelerator ("&Vale" → 'V',
// upper-cased; "&&" is a plain '&'), or 0 when there is none.
char GetAcceleratorChar(std::string_view caption);

}  // namespace win
