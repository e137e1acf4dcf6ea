// TallyHost: in-process COM server of the statistics object. The module's units in link order
// and its four exports (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer); every other symbol stays hidden.
#include "activex/ComServ.h"
#include "tallyhost/ImplEstadistica.h"

namespace {
int gImplEstadisticaCount = 0;
const KwUnitInfo kUnits[] = {
    {"ImplEstadistica", ImplEstadistica::Initialization, nullptr, nullptr, &gImplEstadisticaCount, ufPackageUnit},
    {"TallyHost", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 2, kUnits};
}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
