// Unit FichaAcceso: TFAcceso, the small modal dialog that asks for an access key. Its layout is
// the stored form TFAcceso (res/RCDATA/TFACCESO.dfm), read when the dialog is constructed. The
// entry field takes at most eight characters and shows each as a star; Vale compares the text
// with the expected key and ends the dialog with mrOk or mrNo, Cancelar ends it with mrCancel.
#pragma once

#include "lockprompt/LockPromptApi.h"
#include "vcl/Forms.h"

namespace FichaAcceso {

class LOCKPROMPT_API TFAcceso : public vcl::TForm {
  KW_CLASS(TFAcceso, vcl::TForm)
  explicit TFAcceso(classes::TComponent* owner);
  // Overwrites the copy of the expected key before the memory is given back.
  ~TFAcceso() override;
  static void Publish(classes::Published<TFAcceso>& p);

  vcl::TLabel* Label1 = nullptr;
  vcl::TEdit* CAcceso = nullptr;
  vcl::TButton* BVale = nullptr;
  vcl::TButton* BCancelar = nullptr;

  // The key the typed text must equal, character for character. Empty: no text is accepted.
  void SetClaveEsperada(const rtl::AnsiString& clave) { ClaveEsperada = clave; }

  // OnClick of BVale: ModalResult mrOk when the text equals the expected key, else mrNo.
  void BValeClick(classes::TObject* Sender);

 private:
  rtl::AnsiString ClaveEsperada;
};

// The dialog while one is shown (TPassword::ShowModal creates it here), nullptr otherwise.
LOCKPROMPT_API extern TFAcceso* FAcceso;

// Overwrites a string's characters with zeros and empties it, so that a key does not linger in
// freed memory.
LOCKPROMPT_API void WipeText(rtl::AnsiString& text);

}  // namespace FichaAcceso
