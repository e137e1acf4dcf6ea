// The program around the generated unit: the form as the application's main form, and what
// its odometer shows once it closes.
#include <cstdio>

#include "Contador.h"

int main() {
  vcl::TApplication* app = vcl::Application();
  app->CreateForm(Contador::FContador);
  int code = app->Run();
  std::printf("Cuenta: %d, clics: %d\n", static_cast<int>(Contador::FContador->Cuenta->Value()),
              Contador::FContador->Clics);
  return code;
}
