// The program around the unit of the inherited form: the descendant as the main form, and
// what the odometer it inherits shows once it closes.
#include <cstdio>

#include "Doble.h"

int main() {
  vcl::TApplication* app = vcl::Application();
  app->CreateForm(Doble::FDoble);
  int code = app->Run();
  std::printf("Cuenta: %d, clics: %d\n", static_cast<int>(Doble::FDoble->Cuenta->Value()), Doble::FDoble->Clics);
  return code;
}
