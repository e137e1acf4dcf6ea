// Unit ComponentePassword: TPassword, a non-visual component that asks the user for an access
// key in a modal dialog (TFAcceso) and tells the caller how it went. The application sets the
// expected key in Clave from its own configuration; the component has no key of its own, never
// streams Clave to a form file and never shows or writes it anywhere.
//
//   ComponentePassword::TPassword password(nullptr);
//   password.SetClave(claveDeLaConfiguracion);
//   if (password.ShowModal() == vcl::mrOk) …   // mrNo: another key; mrCancel: cancelled
#pragma once

#include "classes/Classes.h"
#include "lockprompt/LockPromptApi.h"
#include "vcl/StdCtrls.h"

namespace ComponentePassword {

class LOCKPROMPT_API TPassword : public classes::TComponent {
  KW_CLASS(TPassword, classes::TComponent)
  explicit TPassword(classes::TComponent* owner);
  // Overwrites the key before the memory is given back.
  ~TPassword() override;
  static void Publish(classes::Published<TPassword>& p);

  // The expected access key, compared as whole text. The dialog's field takes at most
  // kLongitudMaxima characters, so a longer key could never be typed: SetClave refuses it with
  // EInvalidOperation (whose message tells the lengths, never the key) and keeps the old one.
  static constexpr std::size_t kLongitudMaxima = 8;
  const rtl::AnsiString& Clave() const { return clave_; }
  void SetClave(const rtl::AnsiString& clave);

  // Shows a fresh dialog with an empty entry field and waits until it closes. Returns mrOk (1)
  // when Vale was pressed with the expected key, mrNo (7) with any other text, mrCancel (2) for
  // Cancelar, Escape or closing the window. The dialog is freed before the call returns, also
  // when showing it fails (the failure then passes to the caller).
  vcl::TModalResult ShowModal();

 private:
  rtl::AnsiString clave_;
};

// Puts TPassword on the palette page "Dialogs".
LOCKPROMPT_API void Register();

}  // namespace ComponentePassword
