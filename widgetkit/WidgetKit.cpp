// The package frame of WidgetKit: its unit table in link order and the loader's entry points.
// The package's own units have no initialization work; their entries only keep the count.
#include "rtl/Packages.h"
#include "widgetkit/BeepButton.h"
#include "widgetkit/DiscPushHost_TLB.h"
#include "widgetkit/EditorPropiedadStyle.h"
#include "widgetkit/Ejemplo.h"
#include "widgetkit/Odometro.h"
#include "widgetkit/Odometro2.h"
#include "widgetkit/Odometro3.h"
#include "widgetkit/Odometro4.h"
#include "widgetkit/RoundButton.h"
#include "widgetkit/TallyHost_TLB.h"
#include "widgetkit/TamanoArchivo.h"
#include "widgetkit/TamanoArchivo2.h"
#include "widgetkit/TamanoArchivo3.h"
#include "widgetkit/mplayer2.h"

namespace {

// The units in link order. Their places are fixed whatever order they were written in:
// EditorPropiedadStyle goes between Odometro3 and Odometro4, DiscPushHost_TLB after
// TallyHost_TLB, then mplayer2, and the main unit last.
int gInitCounts[16];

const KwUnitInfo kUnits[] = {
    {"SysInit", nullptr, nullptr, nullptr, &gInitCounts[0], ufWeakUnit},
    {"Ejemplo", nullptr, nullptr, &Ejemplo::Register, &gInitCounts[1], ufPackageUnit},
    {"TamanoArchivo", nullptr, nullptr, &TamanoArchivo::Register, &gInitCounts[2], ufPackageUnit},
    {"TamanoArchivo2", nullptr, nullptr, &TamanoArchivo2::Register, &gInitCounts[3], ufPackageUnit},
    {"TamanoArchivo3", nullptr, nullptr, &TamanoArchivo3::Register, &gInitCounts[4], ufPackageUnit},
    {"BeepButton", nullptr, nullptr, &BeepButton::Register, &gInitCounts[5], ufPackageUnit},
    {"RoundButton", nullptr, nullptr, &RoundButton::Register, &gInitCounts[6], ufPackageUnit},
    {"Odometro", nullptr, nullptr, &Odometro::Register, &gInitCounts[7], ufPackageUnit},
    {"Odometro2", nullptr, nullptr, &Odometro2::Register, &gInitCounts[8], ufPackageUnit},
    {"Odometro3", nullptr, nullptr, &Odometro3::Register, &gInitCounts[9], ufPackageUnit},
    {"EditorPropiedadStyle", nullptr, nullptr, nullptr, &gInitCounts[10], ufPackageUnit},
    {"Odometro4", nullptr, nullptr, &Odometro4::Register, &gInitCounts[11], ufPackageUnit},
    {"TallyHost_TLB", nullptr, nullptr, &TallyHost_TLB::Register, &gInitCounts[12], ufPackageUnit},
    {"DiscPushHost_TLB", nullptr, nullptr, &DiscPushHost_TLB::Register, &gInitCounts[13], ufPackageUnit},
    {"mplayer2", nullptr, nullptr, &mplayer2::Register, &gInitCounts[14], ufPackageUnit},
    {"WidgetKit", nullptr, nullptr, nullptr, &gInitCounts[15], ufMainUnit | ufPackageUnit},
};
static_assert(std::size(kUnits) == std::size(gInitCounts));

const char* const kRequires[] = {"vcl50"};
const KwPackageInfoTable kPackage = {pfPackageModule | pfNeverBuild, 1, kRequires, static_cast<int>(std::size(kUnits)),
                                     kUnits};

}  // namespace

extern "C" {
WIDGETKIT_API void Initialize() {
  rtl::InitializePackage(kPackage);
}
WIDGETKIT_API void Finalize() {
  rtl::FinalizePackage(kPackage);
}
WIDGETKIT_API const KwPackageInfoTable* GetPackageInfoTable() {
  return &kPackage;
}
}
