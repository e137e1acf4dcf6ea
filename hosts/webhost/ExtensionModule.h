// One loaded web extension: the shared library, its three entry points and its lifetime.
// Loading calls GetExtensionVersion once; destruction calls TerminateExtension with
// HSE_TERM_MUST_UNLOAD (once) and unloads the library.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "web/Isapi.h"

namespace webhost {

// Why a module could not be loaded; the message names the file.
class ExtensionLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ExtensionModule {
 public:
  // Loads the library at `path`, resolves GetExtensionVersion, HttpExtensionProc and
  // TerminateExtension and calls GetExtensionVersion. Throws ExtensionLoadError when the file
  // cannot be loaded, an entry point is missing, or GetExtensionVersion fails or throws.
  static std::unique_ptr<ExtensionModule> Load(const std::string& path);
  ~ExtensionModule();
  ExtensionModule(const ExtensionModule&) = delete;
  ExtensionModule& operator=(const ExtensionModule&) = delete;

  const std::string& Path() const { return path_; }
  DWORD Version() const { return version_; }
  const std::string& Description() const { return description_; }
  PFN_HTTPEXTENSIONPROC Proc() const { return proc_; }

  // Calls TerminateExtension(HSE_TERM_MUST_UNLOAD) unless done already; exceptions from the
  // extension are swallowed. The library stays loaded until destruction.
  void Terminate();

 private:
  ExtensionModule() = default;
  std::string path_;
  void* library_ = nullptr;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
  PFN_TERMINATEEXTENSION terminate_ = nullptr;
  DWORD version_ = 0;
  std::string description_;
  bool terminated_ = true;  // until GetExtensionVersion has succeeded
};

}  // namespace webhost
