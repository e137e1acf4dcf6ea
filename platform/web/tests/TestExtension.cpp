// A web extension for the entry-point tests: echoes what it was given, or fails on purpose.
#include "web/ISAPIApp.h"

#include <string>

using namespace rtl::literals;
using rtl::AnsiString;

namespace {

class TTestModule : public web::TWebModule {
  KW_CLASS(TTestModule, web::TWebModule)
  explicit TTestModule(classes::TComponent* owner) : TWebModule(owner) { LoadStoredModule(rtl::ThisModule()); }

  // Without a value for "escribe" the answer is the request's own data joined by "|", where
  // X-Largo gives only the length of that header.
  void TestModuleEcoAction(classes::TObject*, web::TWebRequest* Request, web::TWebResponse* Response, bool&) {
    // "escribe=N" writes N bytes in pieces of 1000; with "&falla" it fails after them.
    if (AnsiString length = Request->QueryFields()->Values("escribe"); !length.empty()) {
      std::size_t n = static_cast<std::size_t>(std::stoul(length));
      AnsiString piece;
      // The letters run from a to z again and again. As 1000 is 38 times 26 plus 12, each piece
      // ends in "l" and the next starts again at "a".
      for (std::size_t i = 0; i < 1000; ++i) piece += static_cast<char>('a' + i % 26);
      // The last piece is cut to what is left: N=2500 writes 1000, 1000 and 500 bytes, and N=0
      // writes none.
      for (std::size_t done = 0; done < n; done += piece.size())
        Response->WriteContent(std::string_view(piece).substr(0, std::min(piece.size(), n - done)));
      // Thrown only after all N bytes were written, so the failure meets a response whose content
      // has already begun.
      if (Request->QueryFields()->IndexOfName("falla") >= 0) throw rtl::EInOutError("File access denied", 5);
      return;
    }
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
  // Only registers the class; the instance, and with it the loading of the stored module, waits
  // for the first request.
  Application->CreateForm(TTestModule::ClassInfo());
  Application->Run();
}

}  // namespace

KW_ISAPI_EXTENSION(LibraryMain)
