// The C++ unit of a designed form: UNIT.h and UNIT.cpp beside the form file, written the way
// this project writes its own forms — the form's class derived from the root's class, one
// published field per component, one published method per event handler the form names, the
// published tables, the stored form and the registration of the classes it names.
//
// The unit is the designer's and the user's at once. The designer owns the parts between its
// "// kwdesign:" markers and rewrites them from the form on every run; everything else (the
// handlers' bodies, the user's own members and code) is written once and never touched
// again. A run after the form changed adds the new fields, handlers and stubs; a component or
// handler that the form no longer names keeps its line, marked with a comment.
#pragma once

#include <string>

#include "classes/Classes.h"
#include "classes/Streaming.h"
#include "rtl/Resources.h"

namespace designer {

// Calls every unit's Register of a loaded package, as the designer installs one, and notes
// which unit registered which class: a unit's classes are declared in its header,
// "<package folder>/<Unit>.h" in the namespace of the unit's name. `path` is the package's
// file (WidgetKit.so: its headers are under widgetkit/).
void InstallPackageUnits(rtl::HMODULE package, const std::string& path);

// The form an inherited form (`inherited Form2: TForm2`) derives from: the unit that declares
// its class (named after its form file: Unit1.dfm → Unit1, Unit1.h) and its form file.
struct TAncestorForm {
  std::string Unit;
  classes::TDfmObject Tree;
};

struct TUnitFiles {
  std::string Header, Source;  // the paths written
};

// Writes the unit of the form `root` (read from `formPath` in design mode) into `dir`, named
// after the form file (Form1.dfm → Form1.h, Form1.cpp), or updates the unit there. Raises
// rtl::Exception when a component's class is not known to come from a loaded package or the
// class library (a stand-in for an unregistered class), or a file cannot be read or written.
// An inherited form's class derives from its ancestor's class and declares only what the
// descendant adds: the components it places and the handlers its own file names that the
// ancestor's does not. Writing a new unit for one needs `ancestor`; updating one does not.
TUnitFiles WriteFormUnit(const std::string& formPath, const classes::TComponent& root, const std::string& dir,
                         const TAncestorForm* ancestor = nullptr);

// On save: updates the unit beside the form file when there is one (UNIT.h and UNIT.cpp next
// to it); false when there is none. Raises as WriteFormUnit.
bool UpdateUnitBeside(const std::string& formPath, const classes::TComponent& root);

}  // namespace designer
