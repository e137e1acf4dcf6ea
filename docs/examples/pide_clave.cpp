// Asks the user for the access key with LockPrompt's TPassword. The expected key is the
// application's own business; here it is the first line of standard input.
#include <iostream>
#include <string>

#include "lockprompt/ComponentePassword.h"

int main() {
  std::string clave;
  std::getline(std::cin, clave);
  ComponentePassword::TPassword password(nullptr);
  try {
    password.SetClave(rtl::Utf8ToAnsi(clave));  // the system's strings are Windows-1252
  } catch (const rtl::Exception& e) {
    std::cerr << e.what() << "\n";  // a key longer than the field's 8 characters
    return 2;
  }
  int result = password.ShowModal();
  switch (result) {
    case vcl::mrOk:
      std::cout << "Acceso concedido\n";
      break;
    case vcl::mrNo:
      std::cout << "Clave incorrecta\n";
      break;
    default:
      std::cout << "Cancelado\n";
  }
  return result == vcl::mrOk ? 0 : 1;
}
