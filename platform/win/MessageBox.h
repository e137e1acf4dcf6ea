// The system's message boxes. A box is shown by the installed presenter: a real modal window
// when the display back end installs one, otherwise the text goes on one line to standard
// error and the box answers its default button at once (KW_MSGBOX=tty waits for Enter first).
// Tests install a presenter that records the boxes and answers them. A box is never dropped.
#pragma once

#include <functional>

#include "rtl/AnsiString.h"

namespace win {

using rtl::AnsiString;

enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  void* Owner = nullptr;  // the owning window, if any
  AnsiString Text;
  AnsiString Caption;
  unsigned Flags = MB_OK;
  // The button that answers when the user just confirms (MB_DEFBUTTONn of the button set).
  int DefaultButton() const;
};

// Shows one box and returns the button that closed it (IDOK …).
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs a presenter for the whole process and returns the previous one; an empty presenter
// restores the console presenter.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The presenter used when none is installed and the display can take the user's answer (the
// SDL2 back end, or the headless one while an input script runs): the class library installs
// its modal message box form here. Returns the previous one.
MessageBoxPresenter SetWindowedMessageBoxPresenter(MessageBoxPresenter presenter);

// The console presenter: the text on one line of standard error (line breaks become blanks),
// then, with KW_MSGBOX=tty, a wait for Enter on the terminal; answers the default button.
int ConsoleMessageBox(const MessageBoxRequest& request);

int MessageBox(void* owner, const AnsiString& text, const AnsiString& caption, unsigned flags);

}  // namespace win
