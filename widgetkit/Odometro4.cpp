// Unit Odometro4.
#include "widgetkit/Odometro4.h"

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/MonthlyOdometerImpl.h"

template class widgetkit_detail::MonthlyOdometer<Odometro4::TOdometroStyle, Odometro4::TMonth>;

namespace Odometro4 {

KW_IMPLEMENT_CLASS(TOdometro4)

TOdometro4::TOdometro4(classes::TComponent* owner) : MonthlyOdometer(owner) {}
TOdometro4::~TOdometro4() = default;

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TOdometro4::ClassInfo()});
}

}  // namespace Odometro4
