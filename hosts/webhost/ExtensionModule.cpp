// Loading and unloading web extensions (see ExtensionModule.h).
#include "ExtensionModule.h"

#include <cstring>

#include "rtl/Resources.h"

namespace webhost {

// The module is owned by a unique_ptr from the start, so a throw below runs the destructor and
// unloads whatever was loaded. TerminateExtension is not called on those paths, because
// terminated_ stays true until GetExtensionVersion has succeeded.
std::unique_ptr<ExtensionModule> ExtensionModule::Load(const std::string& path) {
  std::unique_ptr<ExtensionModule> m(new ExtensionModule);
  m->path_ = path;
  m->library_ = rtl::LoadLibrary(path);
  if (!m->library_) throw ExtensionLoadError("cannot load " + path + ": " + rtl::LastLoadError());

  auto getVersion = reinterpret_cast<PFN_GETEXTENSIONVERSION>(rtl::GetProcAddress(m->library_, "GetExtensionVersion"));
  m->proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(rtl::GetProcAddress(m->library_, "HttpExtensionProc"));
  m->terminate_ = reinterpret_cast<PFN_TERMINATEEXTENSION>(rtl::GetProcAddress(m->library_, "TerminateExtension"));
  // Gathers every absent name before throwing, so one message lists them all.
  std::string missing;
  if (!getVersion) missing += " GetExtensionVersion";
  if (!m->proc_) missing += " HttpExtensionProc";
  if (!m->terminate_) missing += " TerminateExtension";
  if (!missing.empty()) {
    throw ExtensionLoadError(path + " is not a web extension: it does not export" + missing);
  }

  HSE_VERSION_INFO info;
  std::memset(&info, 0, sizeof info);
  BOOL ok = FALSE;
  try {
    ok = getVersion(&info);
  } catch (...) {
    throw ExtensionLoadError(path + ": GetExtensionVersion raised an exception");
  }
  if (!ok) {
    throw ExtensionLoadError(path + ": GetExtensionVersion refused to load the extension");
  }
  // Set before the description is copied: should that allocation throw, the destructor still calls
  // TerminateExtension.
  m->terminated_ = false;
  m->version_ = info.dwExtensionVersion;
  // The length is bounded by the array, so a description that fills it without a NUL is not read
  // past its end.
  m->description_.assign(info.lpszExtensionDesc, strnlen(info.lpszExtensionDesc, sizeof info.lpszExtensionDesc));
  return m;
}

void ExtensionModule::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  try {
    terminate_(HSE_TERM_MUST_UNLOAD);
  } catch (...) {
    // The library is unloaded regardless: the answer of a must-unload call does not count.
  }
}

ExtensionModule::~ExtensionModule() {
  // Must come before FreeLibrary, since terminate_ points into the library's code.
  Terminate();
  if (library_) rtl::FreeLibrary(library_);
}

}  // namespace webhost
