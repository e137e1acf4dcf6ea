// GreetingSite: the library's main body and its web extension exports.
#include "greetingsite/Unit1.h"
#include "web/ISAPIApp.h"

namespace {

void LibraryMain(web::TWebApplication* Application) {
  Application->Initialize();
  Application->CreateForm(Unit1::TWebModule1::ClassInfo());
  Application->Run();
}

}  // namespace

KW_ISAPI_EXTENSION(LibraryMain)
