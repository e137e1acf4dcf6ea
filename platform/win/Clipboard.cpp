// The clipboard: the display's when it has one, else a text kept in the process.
#include "win/Clipboard.h"

#include <mutex>

#include "win/Display.h"

namespace win {

namespace {
std::mutex gLock;
rtl::AnsiString gText;
}  // namespace

void SetClipboardText(const rtl::AnsiString& text) {
  {
    std::lock_guard<std::mutex> g(gLock);
    gText = text;
  }
  CurrentDisplay().SetClipboardText(text);
}

rtl::AnsiString GetClipboardText() {
  rtl::AnsiString fromDisplay;
  if (CurrentDisplay().GetClipboardText(fromDisplay)) return fromDisplay;
  std::lock_guard<std::mutex> g(gLock);
  return gText;
}

}  // namespace win
