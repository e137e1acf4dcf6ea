// kwshowcase: a desktop program that shows every visual component of WidgetKit on one form,
// in a real window (SDL2) or on the headless display (KW_DISPLAY=headless, KW_INPUT=script).
//
//   kwshowcase [FILE]      FILE: the file the size probe starts with (default: README.md)
//
// Closing the window ends the program; with an input script, so does the end of the script.
#include <iostream>

#include "Showcase.h"

int main(int argc, char** argv) {
  try {
    vcl::TApplication* app = vcl::Application();
    app->SetTitle("kwshowcase");
    rtl::AnsiString file = rtl::Utf8ToAnsi(argc > 1 ? argv[1] : "README.md");
    auto* form = new showcase::TShowcase(app, file);
    form->SetName("Escaparate");
    app->SetMainForm(form);
    int code = app->Run();
    delete form;
    return code;
  } catch (const std::exception& e) {
    std::cerr << "kwshowcase: " << rtl::DescribeException(e) << "\n";
    return 1;
  }
}
