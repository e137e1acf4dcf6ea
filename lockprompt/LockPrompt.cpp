// The package frame of LockPrompt: its unit table in link order and the loader's entry points.
// The package's own units have no initialization work; their entries only keep the count.
#include "lockprompt/ComponentePassword.h"
#include "rtl/Packages.h"

namespace {

int gInitCounts[4];

const KwUnitInfo kUnits[] = {
    {"SysInit", nullptr, nullptr, nullptr, &gInitCounts[0], ufWeakUnit},
    {"ComponentePassword", nullptr, nullptr, &ComponentePassword::Register, &gInitCounts[1], ufPackageUnit},
    {"FichaAcceso", nullptr, nullptr, nullptr, &gInitCounts[2], ufPackageUnit},
    {"LockPrompt", nullptr, nullptr, nullptr, &gInitCounts[3], ufMainUnit | ufPackageUnit},
};
static_assert(std::size(kUnits) == std::size(gInitCounts));

const char* const kRequires[] = {"vcl50"};
const KwPackageInfoTable kPackage = {pfPackageModule | pfNeverBuild, 1, kRequires, static_cast<int>(std::size(kUnits)),
                                     kUnits};

}  // namespace

extern "C" {
LOCKPROMPT_API void Initialize() {
  rtl::InitializePackage(kPackage);
}
LOCKPROMPT_API void Finalize() {
  rtl::FinalizePackage(kPackage);
}
LOCKPROMPT_API const KwPackageInfoTable* GetPackageInfoTable() {
  return &kPackage;
}
}
