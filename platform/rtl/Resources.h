// Modules and their embedded resources. A module (the program or a shared library) is named by
// its handle, the address it is loaded at. Each module carries a table of named resources
// (type + name → bytes) generated at build time from its res/ folder; code finds its own
// resources through ThisModule().
//
// When a module is registered (LoadPackage does it), a localized resource module beside it,
// <stem>.<language>.so for the process's language, is looked for; if one exists, resources are
// taken from it first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/AnsiString.h"

extern "C" {
struct KwResourceEntry {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};
struct KwResourceTable {
  std::size_t Count;
  const KwResourceEntry* Entries;
};
}

namespace rtl {

using HMODULE = void*;

struct ResourceData {
  const unsigned char* Data = nullptr;
  std::size_t Size = 0;
  explicit operator bool() const { return Data != nullptr; }
  std::string_view View() const { return {reinterpret_cast<const char*>(Data), Size}; }
};

// The module that contains the given address, or nullptr.
HMODULE ModuleOfAddress(const void* address);
// The file the module was loaded from.
std::string ModuleFileName(HMODULE module);

// A resource of the module (names and types compare without case); empty when there is none.
ResourceData FindResource(HMODULE module, std::string_view type, std::string_view name);
// As FindResource, but raises EResNotFound "Resource <name> not found".
ResourceData LoadResource(HMODULE module, std::string_view type, std::string_view name);
// Every resource of the module as (type, name), in table order.
std::vector<std::pair<std::string, std::string>> EnumResources(HMODULE module);
// The UTF-16 text resource (closing NUL dropped) as system text.
AnsiString LoadTextResource(HMODULE module, std::string_view type, std::string_view name);

// A module's version block (resource VERSIONINFO 1, lines of KEY=VALUE).
struct TVersionInfo {
  AnsiString FileVersion;  // "1.0.0.0"
  AnsiString ProductVersion;
  int Language = 0;                                        // 0x0C0A
  int CodePage = 0;                                        // 1252
  std::vector<std::pair<AnsiString, AnsiString>> Strings;  // the other entries, in order
};
// False when the module has no version block.
bool GetModuleVersion(HMODULE module, TVersionInfo& info);

// dlopen-based library loading. LoadLibrary returns nullptr on failure, with the reason in
// LastLoadError(); FreeLibrary balances one LoadLibrary.
HMODULE LoadLibrary(const std::string& path);
void FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const char* name);
std::string LastLoadError();

// Registers the module of the process and loads its localized resource module, if any.
void RegisterModule(HMODULE module);
void UnregisterModule(HMODULE module);

namespace detail {
[[maybe_unused]] static void ModuleAnchor() {}
}  // namespace detail

// The module the calling code belongs to. Each module gets its own copy of the anchor function,
// so the address found lies in the caller's module.
[[maybe_unused]] static inline HMODULE ThisModule() {
  return ModuleOfAddress(reinterpret_cast<const void*>(&detail::ModuleAnchor));
}

}  // namespace rtl
