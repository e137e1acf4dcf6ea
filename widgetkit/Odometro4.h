// Unit Odometro4: TOdometro4, the odometer with one value per month of the year and a selected
// month whose value it shows, drawn exactly as TOdometro2. The monthly values are public and
// never streamed; Index, the selected month, is published.
// The designer edits its Style through the style dialog (TStylePropertyEditor, below);
// otherwise it is TOdometro3.
#pragma once

#include "vcl/DesignIntf.h"
#include "widgetkit/WidgetKitApi.h"
#include "widgetkit/detail/MonthlyOdometer.h"

namespace Odometro4 {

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

}  // namespace Odometro4

extern template class WIDGETKIT_API widgetkit_detail::MonthlyOdometer<Odometro4::TOdometroStyle, Odometro4::TMonth>;

namespace Odometro4 {

class WIDGETKIT_API TOdometro4 : public widgetkit_detail::MonthlyOdometer<TOdometroStyle, TMonth> {
  KW_CLASS(TOdometro4, vcl::TGraphicControl)
  explicit TOdometro4(classes::TComponent* owner);
  ~TOdometro4() override;
  static void Publish(classes::Published<TOdometro4>& p) { PublishProperties(p); }
};

// The designer's editor of TOdometro4's Style: a dialog (TEditorEstilo) with one check box per
// member and a sample. It serves one component at a time (no paMultiSelect), shows the value
// "(TStyleProperty)" and has no cancel: the set is written back however the dialog closes.
class WIDGETKIT_API TStylePropertyEditor : public vcl::TPropertyEditor {
  KW_CLASS(TStylePropertyEditor, vcl::TPropertyEditor)
  TStylePropertyEditor() = default;
  // Runs the dialog for the first selected component and stores the boxes' set through its
  // SetStyle. The dialog is freed on every path. Raises EInvalidCast when that component is
  // no TOdometro4.
  void Edit() override;
  vcl::TPropertyAttributes GetAttributes() const override;
  rtl::AnsiString GetValue() const override;
};

// Puts TOdometro4 on the page "Kestrelworks" and binds TStylePropertyEditor to its Style.
WIDGETKIT_API void Register();

}  // namespace Odometro4
