// The greeting extension's handler.
#include "greetingsite/Unit1.h"

namespace Unit1 {

// Construction loads the module's stored settings, and the handler, registered under its name in
// Publish, answers a request with one fixed text.
KW_IMPLEMENT_CLASS(TWebModule1)

void TWebModule1::Publish(classes::Published<TWebModule1>& p) {
  p.Method("WebModule1WebActionItem1Action", &TWebModule1::WebModule1WebActionItem1Action);
}

TWebModule1::TWebModule1(TComponent* Owner) : TWebModule(Owner) {
  LoadStoredModule(rtl::ThisModule());
}

void TWebModule1::WebModule1WebActionItem1Action(TObject*, TWebRequest*, TWebResponse* Response, bool&) {
  Response->SetContent("Hola desde este servidor simple");
}

}  // namespace Unit1
