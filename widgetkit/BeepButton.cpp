// Unit BeepButton.
#include "widgetkit/BeepButton.h"

#include "vcl/DesignIntf.h"
#include "win/MessageBox.h"
#include "win/Sound.h"

namespace BeepButton {

// Sounds the beep before handing the click to TButton, so work done or an exception raised in the
// click cannot keep the request from going out.
KW_IMPLEMENT_CLASS(TBeepButton)

TBeepButton::TBeepButton(classes::TComponent* owner) : TButton(owner) {
  FBeepEnabled = true;
}

void TBeepButton::Click() {
  if (FBeepEnabled) win::MessageBeep(win::MB_OK);
  TButton::Click();
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TBeepButton::ClassInfo()});
}

}  // namespace BeepButton
