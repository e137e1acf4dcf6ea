// FolderWarden: in-process COM server of the folder operation logger, a shell copy hook. The
// module's units in link order and its four exports (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer); every other symbol stays hidden.
#include "activex/ComServ.h"
#include "folderwarden/Principal.h"

namespace {
int gPrincipalCount = 0;
const KwUnitInfo kUnits[] = {
    {"FolderWarden_TLB", nullptr, nullptr, nullptr, nullptr, ufPackageUnit},
    {"Principal", Principal::Initialization, nullptr, nullptr, &gPrincipalCount, ufPackageUnit},
    {"FolderWarden", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 3, kUnits};
}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
