// The hello window again, its layout read from the form file hello_form.dfm kept beside the
// program: a label, a button and an odometer of WidgetKit that counts the clicks.
//
// The form reader builds each `object Name: TClass` of the file from the classes registered
// by name, sets the published fields of the form (Etiqueta, BSaludar, Contador) to the
// components it made, and binds `OnClick = BSaludarClick` to the form's published method of
// that name. The standard controls are registered with the application; the classes of a
// package are not until the program says so: without the RegisterClass line below, reading
// stops with "Class TOdometro not found".
//
//   hello_form [FORM.dfm]     (default: hello_form.dfm beside the program)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "classes/Streaming.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "widgetkit/Odometro.h"

class THola : public vcl::TForm {
  KW_CLASS(THola, vcl::TForm)
  explicit THola(classes::TComponent* owner) : TForm(owner) {}
  static void Publish(classes::Published<THola>& p) {
    p.Field("Etiqueta", &THola::Etiqueta);
    p.Field("BSaludar", &THola::BSaludar);
    p.Field("Contador", &THola::Contador);
    p.Method("BSaludarClick", &THola::BSaludarClick);
  }

  vcl::TLabel* Etiqueta = nullptr;
  vcl::TButton* BSaludar = nullptr;
  Odometro::TOdometro* Contador = nullptr;

  void BSaludarClick(classes::TObject*) {
    Contador->SetValue(Contador->Value() + 1);
    Etiqueta->SetCaption(rtl::Format("Saludos: %d", Contador->Value()));
  }
};
KW_IMPLEMENT_CLASS(THola)

int main(int argc, char** argv) {
  std::filesystem::path file =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(argv[0]).parent_path() / "hello_form.dfm";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "hello_form: cannot open %s\n", file.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  classes::RegisterClass(Odometro::TOdometro::ClassInfo());  // what the form file names from WidgetKit
  vcl::TApplication* app = vcl::Application();
  THola* form = nullptr;
  app->CreateForm(form);
  try {
    classes::ReadComponent(form, classes::ParseDfm(text.str()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hello_form: %s: %s\n", file.c_str(), rtl::AnsiToUtf8(e.what()).c_str());
    return 1;
  }
  form->DoCreate();
  form->SetOnClose(
      [form](classes::TObject*, vcl::TCloseAction&) { std::puts(rtl::AnsiToUtf8(form->Etiqueta->Caption()).c_str()); });
  return app->Run();
}
