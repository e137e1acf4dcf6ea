// MagazineSite: the library's main body and its web extension exports.
#include "magazinesite/ModuloSimple.h"
#include "web/ISAPIApp.h"

namespace {

void LibraryMain(web::TWebApplication* Application) {
  Application->Initialize();
  Application->CreateForm(ModuloSimple::TWebModule1::ClassInfo());
  Application->Run();
}

}  // namespace

KW_ISAPI_EXTENSION(LibraryMain)
