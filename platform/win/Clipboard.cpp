// The clipboard: the display's when it has one, else a text kept in the process.
#include "win/Clipboard.h"

#include <mutex>

#include "win/Display.h"

namespace win {

namespace {
std::mutex gLock;
rtl::AnsiString gText;
std::u16string gWide;  // what SetClipboardTextW was given, while gText is its image
}  // namespace

void SetClipboardText(const rtl::AnsiString& text) {
  {
    std::lock_guard<std::mutex> g(gLock);
    gText = text;
    gWide.clear();
  }
  CurrentDisplay().SetClipboardText(text);
}

rtl::AnsiString GetClipboardText() {
  rtl::AnsiString fromDisplay;
  if (CurrentDisplay().GetClipboardText(fromDisplay)) return fromDisplay;
  std::lock_guard<std::mutex> g(gLock);
  return gText;
}

void SetClipboardTextW(std::u16string_view text) {
  rtl::AnsiString image = rtl::WideToAnsi(text);
  SetClipboardText(image);
  std::lock_guard<std::mutex> g(gLock);
  gWide.assign(text);
}

std::u16string GetClipboardTextW() {
  rtl::AnsiString text = GetClipboardText();
  std::lock_guard<std::mutex> g(gLock);
  if (!gWide.empty() && text == gText) return gWide;
  return rtl::AnsiToWide(text);
}

}  // namespace win
