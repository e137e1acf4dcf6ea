// Unit RoundButton: its registration on WidgetKit's palette, kept apart from the class so that
// a module with a private copy of the button (built from RoundButton.cpp alone) registers
// nothing.
#include "vcl/DesignIntf.h"
#include "widgetkit/RoundButton.h"

namespace RoundButton {

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TRoundButton::ClassInfo()});
}

}  // namespace RoundButton
