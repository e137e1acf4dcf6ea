// A window with a button and a label, built in code: the smallest desktop application. Each
// click of "Saludar" counts on the label; closing the window prints the label's last text and
// ends the program.
#include <cstdio>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

int main() {
  vcl::TApplication* app = vcl::Application();
  vcl::TForm* form = nullptr;
  app->CreateForm(form);  // the first form created is the main form: closing it ends Run
  form->SetCaption("Hola");
  form->SetClientWidth(220);
  form->SetClientHeight(90);

  auto* label = new vcl::TLabel(form);  // the form owns its controls and frees them
  label->SetParent(form);               // the parent is where the control shows
  label->SetBounds(16, 16, 190, 13);
  label->SetCaption("Nadie ha saludado");

  auto* button = new vcl::TButton(form);
  button->SetParent(form);
  button->SetBounds(16, 44, 90, 25);
  button->SetCaption("&Saludar");
  int saludos = 0;
  button->SetOnClick([&](classes::TObject*) { label->SetCaption(rtl::Format("Saludos: %d", ++saludos)); });

  form->SetOnClose(
      [&](classes::TObject*, vcl::TCloseAction&) { std::puts(rtl::AnsiToUtf8(label->Caption()).c_str()); });

  return app->Run();  // shows the main form and handles its messages until it closes
}
