// ClockPane: the ActiveX control server of the clock active form RelojX. The module's units in
// link order and its four exports; every other symbol stays hidden.
#include "activex/ComServ.h"
#include "clockpane/RelojImpl.h"

namespace {
int gRelojImplCount = 0;
const KwUnitInfo kUnits[] = {
    {"ClockPane_TLB", nullptr, nullptr, nullptr, nullptr, ufPackageUnit},
    {"RelojImpl", RelojImpl::Initialization, nullptr, nullptr, &gRelojImplCount, ufPackageUnit},
    {"ClockPane", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 3, kUnits};
}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
