// Unit ComponentePassword.
#include "lockprompt/ComponentePassword.h"

#include "lockprompt/FichaAcceso.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"

namespace ComponentePassword {

using namespace rtl::literals;

KW_IMPLEMENT_CLASS(TPassword)

TPassword::TPassword(classes::TComponent* owner) : TComponent(owner) {}

TPassword::~TPassword() {
  FichaAcceso::WipeText(clave_);
}

void TPassword::Publish(classes::Published<TPassword>& p) {
  // Only the method is published; leaving Clave out keeps the key away from form streaming.
  p.Method("ShowModal", &TPassword::ShowModal);
}

void TPassword::SetClave(const rtl::AnsiString& clave) {
  // Checked before the wipe, so a refused key leaves the old one intact: 8 characters pass, 9
  // throw.
  if (clave.size() > kLongitudMaxima)
    throw rtl::EInvalidOperation(
        rtl::Format("La clave tiene %d caracteres; el campo de acceso admite %d como máximo"_ansi, int(clave.size()),
                    int(kLongitudMaxima)));
  // Assignment alone could leave the old key's characters in memory.
  FichaAcceso::WipeText(clave_);
  clave_ = clave;
}

vcl::TModalResult TPassword::ShowModal() {
  using FichaAcceso::FAcceso;
  vcl::Application()->CreateForm(FAcceso);
  // The dialog goes, and FAcceso with it, however the call ends.
  struct FreeDialog {
    ~FreeDialog() {
      delete FAcceso;
      FAcceso = nullptr;
    }
  } freeDialog;
  // Must precede ShowModal: BValeClick compares against this copy, and an empty one yields mrNo
  // for any entry.
  FAcceso->SetClaveEsperada(clave_);
  // The result is taken before freeDialog's destructor deletes the form.
  return FAcceso->ShowModal();
}

void Register() {
  vcl::RegisterComponents("Dialogs", {&TPassword::ClassInfo()});
}

}  // namespace ComponentePassword
