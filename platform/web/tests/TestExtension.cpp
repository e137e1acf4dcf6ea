// A web extension for the entry-point tests: echoes what it was given, or fails on purpose.
#include "web/ISAPIApp.h"

using namespace rtl::literals;

namespace {

class TTestModule : public web::TWebModule {
  KW_CLASS(TTestModule, web::TWebModule)
  explicit TTestModule(classes::TComponent* owner) : TWebModule(owner) { LoadStoredModule(rtl::ThisModule()); }

  void TestModuleEcoAction(classes::TObject*, web::TWebRequest* Request, web::TWebResponse* Response, bool&) {
    Response->SetCustomHeader("X-Eco", "1");
    Response->SetContent(Request->Method() + "|" + Request->PathInfo() + "|" + Request->Query() + "|" +
                         Request->ContentType() + "|" + rtl::IntToStr(Request->ContentLength()) + "|" +
                         rtl::IntToStr(static_cast<int64_t>(Request->GetFieldByName("X-Largo").size())) + "|" +
                         Request->RemoteAddr());
  }
  void TestModuleFallaAction(classes::TObject*, web::TWebRequest*, web::TWebResponse*, bool&) {
    throw rtl::EInOutError("File access denied", 5);
  }
  static void Publish(classes::Published<TTestModule>& p) {
    p.Method("TestModuleEcoAction", &TTestModule::TestModuleEcoAction);
    p.Method("TestModuleFallaAction", &TTestModule::TestModuleFallaAction);
  }
};
KW_IMPLEMENT_CLASS(TTestModule)

void LibraryMain(web::TWebApplication* Application) {
  Application->Initialize();
  Application->SetTitle("Extensión de prueba"_ansi);
  Application->CreateForm(TTestModule::ClassInfo());
  Application->Run();
}

}  // namespace

KW_ISAPI_EXTENSION(LibraryMain)
