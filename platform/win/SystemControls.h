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

// Button styles (the low four bits are the button type).
enum : DWORD {
  BS_PUSHBUTTON = 0x0000,
  BS_DEFPUSHBUTTON = 0x0001,
  BS_CHECKBOX = 0x0002,
  BS_AUTOCHECKBOX = 0x0003,
  BS_RADIOBUTTON = 0x0004,
  BS_3STATE = 0x0005,
  BS_AUTO3STATE = 0x0006,
  BS_GROUPBOX = 0x0007,
  BS_AUTORADIOBUTTON = 0x0009,
  BS_OWNERDRAW = 0x000B,
  BS_TYPEMASK = 0x000F,
  BS_LEFTTEXT = 0x0020,
  BS_LEFT = 0x0100,
  BS_RIGHT = 0x0200,
  BS_CENTER = 0x0300,
  BS_PUSHLIKE = 0x1000,
  BS_MULTILINE = 0x2000,
  BS_FLAT = 0x8000,
};

// Edit styles.
enum : DWORD {
  ES_LEFT = 0x0000,
  ES_CENTER = 0x0001,
  ES_RIGHT = 0x0002,
  ES_MULTILINE = 0x0004,
  ES_UPPERCASE = 0x0008,
  ES_LOWERCASE = 0x0010,
  ES_PASSWORD = 0x0020,  // shows '*' for every character unless EM_SETPASSWORDCHAR says other
  ES_AUTOVSCROLL = 0x0040,
  ES_AUTOHSCROLL = 0x0080,
  ES_NOHIDESEL = 0x0100,
  ES_OEMCONVERT = 0x0400,
  ES_READONLY = 0x0800,
  ES_WANTRETURN = 0x1000,
  ES_NUMBER = 0x2000,
};

// Static styles (a text or a frame; used for plain labels by code that wants a window).
enum : DWORD { SS_LEFT = 0x0000, SS_CENTER = 0x0001, SS_RIGHT = 0x0002, SS_NOPREFIX = 0x0080 };

// The text limit an edit field starts with (EM_LIMITTEXT 0 restores it).
constexpr int kDefaultEditLimit = 30000;

// Registers BUTTON, EDIT and STATIC when they are not yet (CreateWindowEx does this itself).
void RegisterSystemClasses();

// The character the text of a control's caption marks as its accelerator ("&Vale" → 'V',
// upper-cased; "&&" is a plain '&'), or 0 when there is none.
char GetAcceleratorChar(std::string_view caption);

}  // namespace win
