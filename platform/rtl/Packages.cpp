// The package loader: counted unit initialization and the LoadPackage/UnloadPackage pair.
#include "rtl/Packages.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "rtl/SysUtils.h"

namespace rtl {

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

namespace {
std::mutex gPackagesLock;
struct LoadedPackage {
  HMODULE module;
  uintptr_t serial;  // tells a handle reused by a later load apart
};
std::vector<LoadedPackage>& Loaded() {
  static std::vector<LoadedPackage> v;
  return v;
}
uintptr_t gNextSerial = 1;

std::vector<void (*)(HMODULE)>& Notifiers() {
  static std::vector<void (*)(HMODULE)> v;
  return v;
}

using InitProc = void (*)();
using TableProc = const KwPackageInfoTable* (*)();

// Each load registers one exit handler right after the package's own static objects were built,
// so at exit it runs before they are destroyed, and the handlers run last load first. A package
// unloaded before then is not there any more, and its handler does nothing.
void FinalizeAtExit(void* serial) {
  HMODULE module = nullptr;
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    auto& v = Loaded();
    auto it = std::find_if(v.begin(), v.end(), [&](const LoadedPackage& p) { return p.serial == uintptr_t(serial); });
    if (it == v.end()) return;
    module = it->module;
    v.erase(it);
  }
  auto fini = reinterpret_cast<InitProc>(GetProcAddress(module, "Finalize"));
  try {
    if (fini) fini();
  } catch (...) {
    // Nothing is left to report a failure to; the library stays mapped until the process ends.
  }
}
}  // namespace

TLinkedPackage::TLinkedPackage(const KwPackageInfoTable& table) : table_(table) {
  try {
    InitializePackage(table_);
  } catch (...) {
    // The units undid themselves; the package is used uninitialized, as nothing can report here.
  }
}

TLinkedPackage::~TLinkedPackage() {
  // The library is going: every initialization still open ends with it, whoever made it, so the
  // balancing finalization runs now if it has not run yet.
  auto anyInitialized = [this] {
    for (int i = 0; i < table_.UnitCount; ++i)
      if (table_.Units[i].InitCount && *table_.Units[i].InitCount > 0) return true;
    return false;
  };
  while (anyInitialized()) {
    try {
      FinalizePackage(table_);
    } catch (...) {
      // Nothing is left to report a failure to; the count went down all the same.
    }
  }
}

void InitializePackage(const KwPackageInfoTable& table) {
  int done = 0;
  try {
    for (; done < table.UnitCount; ++done) {
      const KwUnitInfo& u = table.Units[done];
      if (u.InitCount && (*u.InitCount)++ > 0) continue;
      if (u.Initialization) u.Initialization();
    }
  } catch (...) {
    // The failing unit counts as not initialized; the others started here are undone.
    if (table.Units[done].InitCount) --*table.Units[done].InitCount;
    for (int i = done - 1; i >= 0; --i) {
      const KwUnitInfo& u = table.Units[i];
      if (u.InitCount && --*u.InitCount > 0) continue;
      try {
        if (u.Finalization) u.Finalization();
      } catch (...) {
      }
    }
    throw;
  }
}

void FinalizePackage(const KwPackageInfoTable& table) {
  std::exception_ptr first;
  for (int i = table.UnitCount - 1; i >= 0; --i) {
    const KwUnitInfo& u = table.Units[i];
    if (u.InitCount) {
      if (*u.InitCount == 0) continue;  // never initialized, or already finalized
      if (--*u.InitCount > 0) continue;
    }
    try {
      if (u.Finalization) u.Finalization();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

HMODULE LoadPackage(const std::string& path) {
  HMODULE module = LoadLibrary(path);
  if (!module) throw EPackageError(Format("Can't load package %s.\n%s", Utf8ToAnsi(path), Utf8ToAnsi(LastLoadError())));
  auto init = reinterpret_cast<InitProc>(GetProcAddress(module, "Initialize"));
  auto fini = GetProcAddress(module, "Finalize");
  auto table = GetProcAddress(module, "GetPackageInfoTable");
  if (!init || !fini || !table) {
    FreeLibrary(module);
    throw EPackageError(Format("Invalid package file '%s'", Utf8ToAnsi(path)));
  }
  RegisterModule(module);
  // A failure raised by the package's own code is an object of the package: its text is taken
  // before the library goes, and EPackageError carries it on.
  std::optional<AnsiString> failure;
  try {
    init();
  } catch (const std::exception& e) {
    failure = ExceptionMessage(e);
  } catch (...) {
    failure = Format("Initialization of package %s failed", Utf8ToAnsi(path));
  }
  if (failure) {
    UnregisterModule(module);
    FreeLibrary(module);
    throw EPackageError(*failure);
  }
  uintptr_t serial;
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    serial = gNextSerial++;
    Loaded().push_back({module, serial});
  }
  __cxa_atexit(&FinalizeAtExit, reinterpret_cast<void*>(serial), &__dso_handle);
  return module;
}

void UnloadPackage(HMODULE module) {
  auto fini = reinterpret_cast<InitProc>(GetProcAddress(module, "Finalize"));
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    auto& v = Loaded();
    auto it = std::find_if(v.begin(), v.end(), [&](const LoadedPackage& p) { return p.module == module; });
    if (it == v.end()) throw EPackageError("Package is not loaded");
    v.erase(it);
  }
  // As for initialization: the text of a failure is taken while the package is still loaded.
  std::optional<AnsiString> failure;
  try {
    if (fini) fini();
  } catch (const std::exception& e) {
    failure = ExceptionMessage(e);
  } catch (...) {
    failure = AnsiString("Finalization of a package failed");
  }
  std::vector<void (*)(HMODULE)> notifiers;
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    notifiers = Notifiers();
  }
  for (auto notify : notifiers) notify(module);
  UnregisterModule(module);
  FreeLibrary(module);
  if (failure) throw EPackageError(*failure);
}

const KwPackageInfoTable* PackageInfoTable(HMODULE module) {
  auto table = reinterpret_cast<TableProc>(GetProcAddress(module, "GetPackageInfoTable"));
  return table ? table() : nullptr;
}

AnsiString GetPackageDescription(HMODULE module) {
  if (!FindResource(module, "RCDATA", "DESCRIPTION")) return {};
  return LoadTextResource(module, "RCDATA", "DESCRIPTION");
}

void AddModuleUnloadNotifier(void (*notifier)(HMODULE)) {
  std::lock_guard<std::mutex> lock(gPackagesLock);
  auto& v = Notifiers();
  if (std::find(v.begin(), v.end(), notifier) == v.end()) v.push_back(notifier);
}

std::vector<HMODULE> LoadedPackages() {
  std::lock_guard<std::mutex> lock(gPackagesLock);
  std::vector<HMODULE> out;
  for (const LoadedPackage& p : Loaded()) out.push_back(p.module);
  return out;
}

}  // namespace rtl
