// DiscPushHost: the ActiveX control server of RoundButtonX. The module's units in link order
// and its four exports (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer); every other symbol stays hidden, its own copy of the round button
// included.
#include "activex/ComServ.h"
#include "discpushhost/RoundButtonImpl1.h"

namespace {
int gRoundButtonImpl1Count = 0;
const KwUnitInfo kUnits[] = {
    {"RoundButton", nullptr, nullptr, nullptr, nullptr, ufPackageUnit},
    {"RoundButtonImpl1", RoundButtonImpl1::Initialization, nullptr, nullptr, &gRoundButtonImpl1Count, ufPackageUnit},
    {"About1", nullptr, nullptr, nullptr, nullptr, ufPackageUnit},
    {"DiscPushHost", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 4, kUnits};
}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
