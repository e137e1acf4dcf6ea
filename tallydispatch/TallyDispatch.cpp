// TallyDispatch: in-process automation server of the statistics object. The module's units in
// link order and its four exports (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer); every other symbol stays hidden.
#include "activex/ComServ.h"
#include "tallydispatch/ImplAutoEstadistica.h"

namespace {
int gImplAutoEstadisticaCount = 0;
const KwUnitInfo kUnits[] = {
    {"ImplAutoEstadistica", ImplAutoEstadistica::Initialization, nullptr, nullptr, &gImplAutoEstadisticaCount,
     ufPackageUnit},
    {"TallyDispatch", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 2, kUnits};
}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
