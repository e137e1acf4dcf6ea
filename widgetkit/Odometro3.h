// Unit Odometro3: TOdometro3, the odometer with one value per month of the year and a selected
// month whose value it shows, drawn exactly as TOdometro2. The monthly values are public and
// never streamed; Index, the selected month, is published.
// The style set has the designer's ordinary set editor; the dialog editor is TOdometro4's.
#pragma once

#include "widgetkit/WidgetKitApi.h"
#include "widgetkit/detail/MonthlyOdometer.h"

namespace Odometro3 {

// What the odometer draws: the frame, the separators, zero padding (blanks without it).
enum TOdometroStyles : uint8_t { osBorder, osSeparator, osZeroes };
KW_ENUM_TYPE(TOdometroStyles, "osBorder", "osSeparator", "osZeroes")
// One byte, osBorder = 1, osSeparator = 2, osZeroes = 4.
using TOdometroStyle = classes::TSet<TOdometroStyles, uint8_t>;
KW_SET_TYPE(TOdometroStyle, TOdometroStyles)
// A month of the year, 1..12 (the control keeps it in one byte). Wider than a byte as a
// type, so that a month like 259 from code or a form file is refused rather than wrapped.
enum TMonth : int32_t {};
KW_INTEGER_TYPE(TMonth, nullptr, nullptr)

}  // namespace Odometro3

extern template class WIDGETKIT_API widgetkit_detail::MonthlyOdometer<Odometro3::TOdometroStyle, Odometro3::TMonth>;

namespace Odometro3 {

class WIDGETKIT_API TOdometro3 : public widgetkit_detail::MonthlyOdometer<TOdometroStyle, TMonth> {
  KW_CLASS(TOdometro3, vcl::TGraphicControl)
  explicit TOdometro3(classes::TComponent* owner);
  ~TOdometro3() override;
  static void Publish(classes::Published<TOdometro3>& p) { PublishProperties(p); }
};

WIDGETKIT_API void Register();

}  // namespace Odometro3
