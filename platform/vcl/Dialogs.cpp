// ShowMessage over the system's message box.
#include "vcl/Dialogs.h"

#include <unistd.h>

#include <mutex>

#include "win/MessageBox.h"

namespace vcl {

namespace {
std::mutex gTitleLock;
rtl::AnsiString& Title() {
  static rtl::AnsiString t;
  return t;
}

rtl::AnsiString ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<std::size_t>(n));
  std::string base = path.substr(path.rfind('/') + 1);
  return rtl::Utf8ToAnsi(base.substr(0, base.find('.')));
}
}  // namespace

void SetApplicationTitle(const rtl::AnsiString& title) {
  std::lock_guard<std::mutex> lock(gTitleLock);
  Title() = title;
}

rtl::AnsiString ApplicationTitle() {
  std::lock_guard<std::mutex> lock(gTitleLock);
  return Title().empty() ? ProgramName() : Title();
}

void ShowMessage(const rtl::AnsiString& message) {
  win::MessageBox(nullptr, message, ApplicationTitle(), win::MB_OK);
}

}  // namespace vcl
