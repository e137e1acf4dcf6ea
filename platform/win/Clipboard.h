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
// The same with UTF-16 text: the display and GetClipboardText get its Windows-1252 image, and
// GetClipboardTextW gives back the characters as set while the clipboard still holds that image.
void SetClipboardTextW(std::u16string_view text);
std::u16string GetClipboardTextW();

}  // namespace win
