// Packages and units. A package is a shared library exporting Initialize, Finalize and
// GetPackageInfoTable; the table lists its units in link order, each with its initialization,
// finalization and designer Register procedure. Unit initialization is counted: a unit is
// initialized only by the first run of the table and finalized only by the run that balances
// it, in reverse order. Nothing depends on static constructors for order.
#pragma once

#include <string>
#include <vector>

#include "rtl/AnsiString.h"
#include "rtl/Resources.h"

extern "C" {
typedef void (*KwUnitProc)();

// Unit flags, as the package loader knows them.
enum : unsigned char { ufMainUnit = 0x01, ufPackageUnit = 0x02, ufWeakUnit = 0x04, ufImplicitUnit = 0x10 };
// Package flags.
enum : unsigned { pfNeverBuild = 0x01, pfDesignOnly = 0x02, pfRunOnly = 0x04, pfPackageModule = 0x00 };

struct KwUnitInfo {
  const char* Name;
  KwUnitProc Initialization;  // may be null
  KwUnitProc Finalization;    // may be null
  KwUnitProc Register;        // the designer's registration, may be null
  int* InitCount;             // the unit's counter, owned by the package
  unsigned char Flags;
};

struct KwPackageInfoTable {
  unsigned Flags;
  int RequiresCount;
  const char* const* Requires;
  int UnitCount;
  const KwUnitInfo* Units;
};
}

namespace rtl {

// Runs the initialization of every unit not yet initialized, in table order. When one raises,
// the units this call initialized are finalized again in reverse and the exception goes on.
void InitializePackage(const KwPackageInfoTable& table);
// Runs the finalization of every unit whose count drops to zero, in reverse table order.
// Exceptions from finalizations are collected; the first is raised once all have run.
void FinalizePackage(const KwPackageInfoTable& table);

// A package that programs may link (rather than load) holds one static object of this type in
// its frame: it initializes the units when the library is loaded, with the program or by the
// loader, and when the library is unloaded or the process ends it finalizes them until no
// initialization is left open, whoever opened it (a program that called Initialize and exited).
// Counted initialization makes it harmless beside LoadPackage and UnloadPackage: the balancing
// finalization runs exactly once. It never raises.
class TLinkedPackage {
 public:
  explicit TLinkedPackage(const KwPackageInfoTable& table);
  ~TLinkedPackage();
  TLinkedPackage(const TLinkedPackage&) = delete;
  TLinkedPackage& operator=(const TLinkedPackage&) = delete;

 private:
  const KwPackageInfoTable& table_;
};

// Loads a package, registers its module and runs Initialize. Raises EPackageError "Can't load
// package <path>.\n<reason>" when the library does not load, "Invalid package file '<path>'"
// when it lacks the package entry points.
HMODULE LoadPackage(const std::string& path);
// Runs Finalize and unloads the library. Packages still loaded when the process exits are
// finalized then (not unloaded), in reverse load order.
void UnloadPackage(HMODULE module);
// The unit table of a loaded package.
const KwPackageInfoTable* PackageInfoTable(HMODULE module);
// The DESCRIPTION resource of a package ("" when it has none).
AnsiString GetPackageDescription(HMODULE module);
// Upper layers that keep pointers into modules (class registry, designer palette) forget them
// here: each notifier is called with a package's module right before it is unloaded.
void AddModuleUnloadNotifier(void (*notifier)(HMODULE module));
// The packages loaded through LoadPackage, in load order.
std::vector<HMODULE> LoadedPackages();

}  // namespace rtl
