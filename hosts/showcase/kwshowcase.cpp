// kwshowcase: a desktop program that shows every visual component of WidgetKit on one form,
// in a real window (SDL2) or on the headless display (KW_DISPLAY=headless, KW_INPUT=script).
//
//   kwshowcase [FILE]      FILE: the file the size probe starts with (default: README.md)
//   kwshowcase --standard  the class library's standard controls, a tab per palette page
//
// Closing the window ends the program; with an input script, so does the end of the script.
#include <iostream>

#include <string_view>

#include "Showcase.h"
#include "StandardPage.h"
#include "ToolOptions.h"

namespace {

const char kHelp[] =
    "usage: kwshowcase [FILE]\n"
    "       kwshowcase --standard\n"
    "\n"
    "Shows every visual component of WidgetKit on one form in a real window; with --standard,\n"
    "the class library's standard controls instead, one tab per standard palette page.\n"
    "\n"
    "The odometers count on a timer, the round and beep buttons answer clicks, the file-size\n"
    "probe measures FILE (default README.md) and the media player plays a sample sound. Once\n"
    "DiscPushHost.ocx and ClockPane.ocx are registered (kwregsvr, in the registry file\n"
    "KW_REGISTRY names) a panel also hosts their ActiveX controls. KW_DISPLAY=headless keeps the\n"
    "window in memory and KW_INPUT=SCRIPT drives it. Closing the window, or the end of the\n"
    "input script, ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwshowcase", kHelp)) return *answered;
  bool standard = argc == 2 && std::string_view(argv[1]) == "--standard";
  if (argc > 2 || (argc == 2 && !standard && argv[1][0] == '-' && argv[1][1])) return tool::UsageError(kHelp);
  try {
    vcl::TApplication* app = vcl::Application();
    app->SetTitle("kwshowcase");
    rtl::AnsiString file = rtl::Utf8ToAnsi(argc > 1 ? argv[1] : "README.md");
    vcl::TForm* form = nullptr;
    if (standard) {
      form = new showcase::TStandardControls(app);
      form->SetName("Estandar");
    } else {
      form = new showcase::TShowcase(app, file);
      form->SetName("Escaparate");
    }
    app->SetMainForm(form);
    int code = app->Run();
    delete form;
    return code;
  } catch (const std::exception& e) {
    std::cerr << "kwshowcase: " << rtl::DescribeException(e) << "\n";
    return 1;
  }
}
