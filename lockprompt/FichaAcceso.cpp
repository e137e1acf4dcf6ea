// Unit FichaAcceso.
#include "lockprompt/FichaAcceso.h"

namespace FichaAcceso {

TFAcceso* FAcceso = nullptr;

void WipeText(rtl::AnsiString& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

KW_IMPLEMENT_CLASS(TFAcceso)

TFAcceso::TFAcceso(classes::TComponent* owner) : TForm(owner) {
  LoadStoredForm(rtl::ThisModule());
}

TFAcceso::~TFAcceso() {
  WipeText(ClaveEsperada);
}

void TFAcceso::Publish(classes::Published<TFAcceso>& p) {
  p.Field("Label1", &TFAcceso::Label1);
  p.Field("CAcceso", &TFAcceso::CAcceso);
  p.Field("BVale", &TFAcceso::BVale);
  p.Field("BCancelar", &TFAcceso::BCancelar);
  p.Method("BValeClick", &TFAcceso::BValeClick);
}

void TFAcceso::BValeClick(classes::TObject*) {
  rtl::AnsiString typed = CAcceso->Text();
  // Without an expected key nothing matches: an application that forgot to set one must not
  // let an empty entry through.
  bool match = !ClaveEsperada.empty() && typed == ClaveEsperada;
  WipeText(typed);
  SetModalResult(match ? vcl::mrOk : vcl::mrNo);
}

}  // namespace FichaAcceso
