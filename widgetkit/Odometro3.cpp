// Unit Odometro3.
#include "widgetkit/Odometro3.h"

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/MonthlyOdometerImpl.h"

template class widgetkit_detail::MonthlyOdometer<Odometro3::TOdometroStyle, Odometro3::TMonth>;

namespace Odometro3 {

KW_IMPLEMENT_CLASS(TOdometro3)

TOdometro3::TOdometro3(classes::TComponent* owner) : MonthlyOdometer(owner) {}
TOdometro3::~TOdometro3() = default;

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TOdometro3::ClassInfo()});
}

}  // namespace Odometro3
