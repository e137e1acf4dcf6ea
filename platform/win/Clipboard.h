// The system clipboard for text: what Copy puts there, Paste takes. The running display back
// end may hold it (SDL2 shares it with the other programs of the desktop); otherwise it lives
// in this process.
#pragma once

#include "rtl/AnsiString.h"

namespace win {

// Replaces the clipboard's text (cp1252).
void SetClipboardText(const rtl::AnsiString& text);
// The clipboard's text, empty when it holds none.
rtl::AnsiString GetClipboardText();

}  // namespace win
