// Message boxes through the installed presenter.
#include "win/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "win/Display.h"
#include "win/WindowImpl.h"

namespace win {

namespace {
// Guards both presenter slots. It is held while a slot is swapped or copied but not while a
// presenter runs, so a presenter may open another box or install a presenter without deadlock.
std::mutex gLock;
// Built on first call, so a presenter can be installed even during another file's static
// initialisation.
MessageBoxPresenter& Presenter() {
  static MessageBoxPresenter p;
  return p;
}
MessageBoxPresenter& WindowedPresenter() {
  static MessageBoxPresenter p;
  return p;
}
}  // namespace

int MessageBoxRequest::DefaultButton() const {
  // One row per button set, one column per default button. Sets with fewer than three buttons
  // repeat their first one: MB_YESNO with MB_DEFBUTTON3 answers IDYES. Flags 0x103 give row 3,
  // column 1: IDNO.
  static const int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDOK}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDYES},   {IDRETRY, IDCANCEL, IDRETRY},
  };
  unsigned type = Flags & MB_TYPEMASK;
  unsigned def = (Flags & MB_DEFMASK) >> 8;
  // Out-of-range values fall back to the MB_OK row and the first button, which keeps the table
  // index in bounds.
  if (type > 5) type = 0;
  if (def > 2) def = 0;
  return kButtons[type][def];
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard<std::mutex> lock(gLock);
  MessageBoxPresenter previous = std::move(Presenter());
  Presenter() = std::move(presenter);
  return previous;
}

MessageBoxPresenter SetWindowedMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard<std::mutex> lock(gLock);
  MessageBoxPresenter previous = std::move(WindowedPresenter());
  WindowedPresenter() = std::move(presenter);
  return previous;
}

int ConsoleMessageBox(const MessageBoxRequest& request) {
  std::string line = rtl::AnsiToUtf8(request.Text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  const char* mode = std::getenv("KW_MSGBOX");
  if (mode && std::strcmp(mode, "tty") == 0) {
    FILE* tty = std::fopen("/dev/tty", "r");
    FILE* in = tty ? tty : stdin;
    // End of file also ends the wait, so closed input cannot block the box.
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
    }
    if (tty) std::fclose(tty);
  }
  return request.DefaultButton();
}

int MessageBox(void* owner, const AnsiString& text, const AnsiString& caption, unsigned flags) {
  MessageBoxRequest request{owner, text, caption, flags};
  MessageBoxPresenter presenter, windowed;
  {
    // Both are copied under the lock and called after it is released.
    std::lock_guard<std::mutex> lock(gLock);
    presenter = Presenter();
    windowed = WindowedPresenter();
  }
  if (presenter) return presenter(request);
  // A window only where someone (or a script) can answer it, and only on the thread that owns
  // the windows.
  if (windowed && (!detail::DisplayThreadClaimed() || detail::IsDisplayThread()) && CurrentDisplay().TakesUserInput())
    return windowed(request);
  return ConsoleMessageBox(request);
}

}  // namespace win
