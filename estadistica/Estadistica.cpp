// The package frame of Estadistica: its unit table and the loader's entry points. Only
// Estadisticas has work in its sections: the first initialization clears the call counter and
// the balancing finalization reports it.
#include "estadistica/Estadisticas.h"
#include "rtl/Packages.h"

namespace {

int gInitCounts[3];

const KwUnitInfo kUnits[] = {
    {"SysInit", nullptr, nullptr, nullptr, &gInitCounts[0], ufWeakUnit},
    {"Estadisticas", &Estadisticas::Initialization, &Estadisticas::Finalization, nullptr, &gInitCounts[1],
     ufPackageUnit},
    {"Estadistica", nullptr, nullptr, nullptr, &gInitCounts[2], ufMainUnit | ufPackageUnit},
};

const char* const kRequires[] = {"VCL50"};
const KwPackageInfoTable kPackage = {pfPackageModule, 1, kRequires, static_cast<int>(std::size(kUnits)), kUnits};

// A program may link the package instead of loading it: the units are initialized with the
// library and finalized when it goes, so the call report appears at the program's end too.
rtl::TLinkedPackage gLinked(kPackage);

}  // namespace

extern "C" {
ESTADISTICA_API void Initialize() {
  rtl::InitializePackage(kPackage);
}
ESTADISTICA_API void Finalize() {
  rtl::FinalizePackage(kPackage);
}
ESTADISTICA_API const KwPackageInfoTable* GetPackageInfoTable() {
  return &kPackage;
}
}
