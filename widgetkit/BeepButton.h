// Unit BeepButton: TBeepButton, a push button that plays the system's default sound each time
// it is clicked (by mouse, by keyboard or from code), before doing what a button does; the
// sound can be switched off with BeepEnabled.
#pragma once

#include "vcl/StdCtrls.h"
#include "widgetkit/WidgetKitApi.h"

namespace BeepButton {

class WIDGETKIT_API TBeepButton : public vcl::TButton {
  KW_CLASS(TBeepButton, vcl::TButton)
  // Builds the button with BeepEnabled on.
  explicit TBeepButton(classes::TComponent* owner);

  bool BeepEnabled() const { return FBeepEnabled; }
  void SetBeepEnabled(bool value) { FBeepEnabled = value; }
  // Requests the default sound (not waiting for it) when BeepEnabled, then TButton's Click.
  void Click() override;

  static void Publish(classes::Published<TBeepButton>& p) {
    p.Property("BeepEnabled", &TBeepButton::BeepEnabled, &TBeepButton::SetBeepEnabled).Default(true);
  }

 private:
  bool FBeepEnabled = true;
};

WIDGETKIT_API void Register();

}  // namespace BeepButton
