// The class library's standard dialogs: ShowMessage, a plain box with one OK button.
#pragma once

#include "rtl/AnsiString.h"

namespace vcl {

// Shows the text in a message box with an OK button and returns when it is closed. The box's
// caption is the application's title (the program's name).
void ShowMessage(const rtl::AnsiString& message);

// The application's title used as the caption of message boxes ("" resets to the program name).
void SetApplicationTitle(const rtl::AnsiString& title);
rtl::AnsiString ApplicationTitle();

}  // namespace vcl
