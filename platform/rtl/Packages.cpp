// The package loader: counted unit initialization and the LoadPackage/UnloadPackage pair.
#include "rtl/Packages.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "rtl/SysUtils.h"

namespace rtl {

namespace {
std::mutex gPackagesLock;
std::vector<HMODULE>& Loaded() {
  static std::vector<HMODULE> v;
  return v;
}

std::vector<void (*)(HMODULE)>& Notifiers() {
  static std::vector<void (*)(HMODULE)> v;
  return v;
}

using InitProc = void (*)();
using TableProc = const KwPackageInfoTable* (*)();
}  // namespace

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
  try {
    init();
  } catch (...) {
    UnregisterModule(module);
    FreeLibrary(module);
    throw;
  }
  std::lock_guard<std::mutex> lock(gPackagesLock);
  Loaded().push_back(module);
  return module;
}

void UnloadPackage(HMODULE module) {
  auto fini = reinterpret_cast<InitProc>(GetProcAddress(module, "Finalize"));
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    auto& v = Loaded();
    auto it = std::find(v.begin(), v.end(), module);
    if (it == v.end()) throw EPackageError("Package is not loaded");
    v.erase(it);
  }
  std::exception_ptr failure;
  try {
    if (fini) fini();
  } catch (...) {
    failure = std::current_exception();
  }
  std::vector<void (*)(HMODULE)> notifiers;
  {
    std::lock_guard<std::mutex> lock(gPackagesLock);
    notifiers = Notifiers();
  }
  for (auto notify : notifiers) notify(module);
  UnregisterModule(module);
  FreeLibrary(module);
  if (failure) std::rethrow_exception(failure);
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
  return Loaded();
}

}  // namespace rtl
