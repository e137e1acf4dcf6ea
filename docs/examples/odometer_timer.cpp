// An odometer counting on a timer: a TOdometro on a form, one more every 100 ms, until the
// window is closed; closing prints the last value shown.
#include <cstdio>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "widgetkit/Odometro.h"

int main() {
  vcl::TApplication* app = vcl::Application();
  vcl::TForm* form = nullptr;
  app->CreateForm(form);
  form->SetCaption("Contador");
  form->SetClientWidth(180);
  form->SetClientHeight(60);

  auto* odometer = new Odometro::TOdometro(form);
  odometer->SetParent(form);
  odometer->SetBounds(20, 14, 140, 32);

  auto* timer = new vcl::TTimer(form);  // a component without a window: owned, never parented
  timer->SetInterval(100);
  timer->SetOnTimer([odometer](classes::TObject*) { odometer->SetValue(odometer->Value() + 1); });

  form->SetOnClose([odometer](classes::TObject*, vcl::TCloseAction&) { std::printf("%d\n", odometer->Value()); });
  return app->Run();
}
