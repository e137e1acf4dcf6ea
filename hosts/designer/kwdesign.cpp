// kwdesign: the designer's services on the command line. It loads component packages as the
// designer does (LoadPackage, then every unit's Register), shows the palette, reads form files
// with the packages' classes in design mode and writes them back in canonical form, and shows
// the properties of a selection of components as the property list does, and runs a property's
// dialog editor.
//
//   kwdesign palette [PACKAGE.so…]
//   kwdesign tree  FORM.dfm
//   kwdesign convert IN.dfm OUT.dfm [--binary|--text]
//   kwdesign cat   [--package PACKAGE.so]… [--strict] [--ancestor FILE.dfm] FORM.dfm
//   kwdesign props [--package PACKAGE.so]… FORM.dfm NAME[,NAME…]
//   kwdesign edit   [--package PACKAGE.so]… FORM.dfm NAME PROPERTY [-o OUT.dfm]
//   kwdesign unit   [--package PACKAGE.so]… [--ancestor FILE.dfm] FORM.dfm [-o DIR]
//   kwdesign render [--package PACKAGE.so]… FORM.dfm OUT.png
//   kwdesign run    [--package PACKAGE.so]… FORM.dfm
//   kwdesign design [--package PACKAGE.so]… [FORM.dfm]
//
// Form files may be text or binary. `tree` prints a file's objects without loading anything;
// `convert` turns a text form file into a binary one and back (by default into the other
// format). Design-mode commands keep what no loaded package registers: a component of an
// unknown class becomes a stand-in that holds its properties as written (one line on standard
// error per such class), an unknown property is kept as written; `--strict` makes either an
// error instead. `run` always refuses them. An inherited form (`inherited Form2: TForm2`) is
// read over its ancestor's form file, named with `--ancestor` or found beside it (the form file
// there that has every component it inherits), and otherwise on its own; either way its
// inherited and inline components are written back with the properties as the file gave them.
//
// `props` with several names shows what the property list shows for that selection: the
// properties every selected component has and whose editors allow several components. `edit`
// runs the property's dialog editor on the component in design mode (the dialog on the
// display; with KW_INPUT, driven by the input script) and writes the form back in canonical
// form to OUT.dfm or standard output; a property without a dialog editor is an error.
//
// `design` opens the visual designer: the palette of the packages' and the standard pages,
// the object inspector and the form (a new Form1 without FORM.dfm, or when FORM.dfm does not
// exist yet: saving then writes it). It runs until its main window closes (with KW_INPUT,
// until the input script ends).
//
// `run` creates the form as an application does (not in design mode), shows it and runs the
// message loop until the form closes (with KW_INPUT, until the input script ends). `render`
// paints the form as the designer shows it: a form or windowed control in its own window on
// the headless display, a windowless control straight into the picture.
//
// `unit` writes the form's C++ unit, FORM.h and FORM.cpp, into DIR (by default beside the form
// file), or brings an existing one up to date with the form: new components get fields, new
// handlers declarations and empty bodies; nothing written by hand is changed or removed. The
// unit of an inherited form derives its class from the ancestor's (declared in the unit named
// after the ancestor's form file) and declares only the components and handlers it adds.
//
// Exit status: 0 on success, 1 when a package or form cannot be used (the reason on standard
// error), 2 for a wrong command line.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DesignerWindow.h"
#include "FormUnit.h"
#include "ToolOptions.h"
#include "classes/Streaming.h"
#include "rtl/Packages.h"
#include "vcl/Controls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

namespace fs = std::filesystem;
using rtl::AnsiString;

const char kHelp[] =
    "usage: kwdesign palette [PACKAGE.so...]\n"
    "       kwdesign tree FORM.dfm\n"
    "       kwdesign convert IN.dfm OUT.dfm [--binary|--text]\n"
    "       kwdesign cat [--package PACKAGE.so]... [--strict] [--ancestor FILE.dfm] FORM.dfm\n"
    "       kwdesign props [--package PACKAGE.so]... FORM.dfm NAME[,NAME...]\n"
    "       kwdesign edit [--package PACKAGE.so]... FORM.dfm NAME PROPERTY [-o OUT.dfm]\n"
    "       kwdesign unit [--package PACKAGE.so]... [--ancestor FILE.dfm] FORM.dfm [-o DIR]\n"
    "       kwdesign render [--package PACKAGE.so]... FORM.dfm OUT.png\n"
    "       kwdesign run [--package PACKAGE.so]... FORM.dfm\n"
    "       kwdesign design [--package PACKAGE.so]... [FORM.dfm]\n"
    "\n"
    "The designer's services on the command line: component packages and form files.\n"
    "\n"
    "palette loads the packages as the designer does and prints one PAGE<TAB>CLASS line per\n"
    "registered class, the class library's standard pages first. tree prints the structure of\n"
    "any form file, text or binary, without loading a package. convert writes a form file in the other format (or the "
    "one named). cat\n"
    "reads a form file in design mode with the packages' classes and writes it back in canonical\n"
    "form; classes and properties it does not know are kept as written (--strict refuses them),\n"
    "and an inherited form merges with its ancestor (--ancestor, or found beside it). props\n"
    "prints the published properties of the named components as the property list shows them.\n"
    "edit runs a property's dialog editor and writes the form back. render paints a form file\n"
    "whose root is a control into a PNG image. run creates the form as an application does and\n"
    "runs it until it closes (KW_INPUT drives it). design opens the visual form designer on the\n"
    "form (a new one when none is named or the file does not exist yet). unit writes the form's\n"
    "C++ unit (FORM.h and FORM.cpp) into DIR or beside the form file, or brings the one there up\n"
    "to date with the form, keeping what was written by hand; an inherited form's class derives\n"
    "from its ancestor's.\n"
    "\n"
    "Exit status: 0 on success, 1 when a package or form cannot be used (the reason, with the\n"
    "file and the place in it, on standard error), 2 for a wrong command line.\n";

int Usage() {
  return tool::UsageError(kHelp);
}

// The class a form file's root is built on when its own class is not compiled in: the one
// registered for its name, unless that is a data module and the file shows a form (controls
// on it, or a form's own properties), as a dialog's form file named after its class does.
const classes::TClassInfo& StandInFor(const classes::TDfmObject& tree) {
  const classes::TClassInfo& byName = vcl::DesignRootClassFor(tree.ClassName);
  // A frame's own file: a sized container with a tab order, none of a form's own properties.
  bool tabOrder = false, formOwn = false;
  for (const classes::TDfmProperty& p : tree.Properties) {
    tabOrder = tabOrder || rtl::SameText(p.Name, "TabOrder");
    for (const char* own : {"ClientHeight", "ClientWidth", "PixelsPerInch", "TextHeight", "OldCreateOrder"})
      formOwn = formOwn || rtl::SameText(p.Name, own);
  }
  if (tabOrder && !formOwn) return vcl::TFrame::ClassInfo();
  if (&byName != &classes::TDataModule::ClassInfo()) return byName;
  for (const classes::TDfmObject& child : tree.Children)
    if (const classes::TClassInfo* c = classes::GetClass(child.ClassName);
        c && c->InheritsFrom(vcl::TControl::ClassInfo()))
      return vcl::TForm::ClassInfo();
  for (const classes::TDfmProperty& p : tree.Properties) {
    AnsiString name = p.Name.substr(0, p.Name.find('.'));
    // A module stores its place, size and resolution itself.
    bool moduleOwn = false;
    for (const char* own : {"Left", "Top", "Width", "Height", "PixelsPerInch"})
      moduleOwn = moduleOwn || rtl::SameText(name, own);
    if (!moduleOwn && !byName.FindProperty(name) && vcl::TForm::ClassInfo().FindProperty(name))
      return vcl::TForm::ClassInfo();
  }
  return byName;
}

// The bytes of a file; raises when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw rtl::Exception(rtl::Utf8ToAnsi("Cannot open file " + path));
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  if (!(out << bytes) || !out.flush()) throw rtl::Exception(rtl::Utf8ToAnsi("Cannot write file " + path));
}

// Parses a form file, text or binary; a failure names the file and the place.
classes::TDfmObject ParseFile(const std::string& path) {
  std::string bytes = ReadFile(path);
  try {
    return classes::ParseDfm(bytes);
  } catch (const classes::EFormFileError& e) {
    throw rtl::Exception(e.Where(rtl::Utf8ToAnsi(path)));
  }
}

// Names of the objects of a tree, at any depth, in upper case.
void CollectNames(const classes::TDfmObject& o, std::set<std::string>& names) {
  if (!o.Name.empty()) names.insert(rtl::UpperCase(o.Name));
  for (const classes::TDfmObject& c : o.Children) CollectNames(c, names);
}
void CollectInherited(const classes::TDfmObject& o, std::vector<std::string>& names) {
  for (const classes::TDfmObject& c : o.Children) {
    if (c.flavor == classes::TDfmObject::Inherited && !c.Name.empty()) names.push_back(rtl::UpperCase(c.Name));
    CollectInherited(c, names);
  }
}

// The ancestor of an inherited form among the form files beside it: the first (by name) of
// another class whose objects include every component the descendant inherits. Empty when none does, or when the
// descendant names no inherited component to tell by.
std::string FindAncestorBeside(const std::string& path, const classes::TDfmObject& tree) {
  std::vector<std::string> wanted;
  CollectInherited(tree, wanted);
  if (wanted.empty()) return "";
  std::error_code ec;
  fs::path self = fs::absolute(path, ec);
  std::vector<fs::path> candidates;
  for (const auto& entry : fs::directory_iterator(self.parent_path(), ec)) {
    std::string ext = rtl::LowerCase(entry.path().extension().string());
    if (entry.is_regular_file(ec) && ext == ".dfm" && !fs::equivalent(entry.path(), self, ec))
      candidates.push_back(entry.path());
  }
  std::sort(candidates.begin(), candidates.end());
  for (const fs::path& c : candidates) {
    try {
      classes::TDfmObject other = classes::ParseDfm(ReadFile(c.string()));
      // Another copy of the same form (or a sibling of the same class) is not its ancestor.
      if (rtl::SameText(other.ClassName, tree.ClassName)) continue;
      std::set<std::string> names;
      CollectNames(other, names);
      if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& n) { return names.count(n) > 0; }))
        return c.string();
    } catch (const std::exception&) {
      // Not a form file: not the ancestor.
    }
  }
  return "";
}

// One line per object: indentation by depth, name and class, child position, and how the
// header declares it when it is not a plain object.
void PrintTree(const classes::TDfmObject& o, int depth) {
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += rtl::AnsiToUtf8(o.Name.empty() ? o.ClassName : o.Name + ": " + o.ClassName);
  if (o.Index) line += " [" + std::to_string(*o.Index) + "]";
  if (o.flavor == classes::TDfmObject::Inherited) line += " inherited";
  if (o.flavor == classes::TDfmObject::Inline) line += " inline";
  std::cout << line << '\n';
  for (const classes::TDfmObject& c : o.Children) PrintTree(c, depth + 1);
}

// Packages loaded into the designer, unloaded in reverse order once the form is gone.
class Designer {
 public:
  ~Designer() {
    CloseForms();
    for (auto it = packages_.rbegin(); it != packages_.rend(); ++it) {
      try {
        rtl::UnloadPackage(*it);
      } catch (const std::exception& e) {
        std::cerr << "kwdesign: " << e.what() << "\n";
      }
    }
  }

  void Install(const std::string& path) {
    rtl::HMODULE m = rtl::LoadPackage(path);
    packages_.push_back(m);
    designer::InstallPackageUnits(m, path);
  }

  // Reads a form file with the installed classes: as the designer does (design mode, keeping
  // unknown classes and properties unless `strict`), or as an application creates its form at
  // run time.
  // An inherited form is read over its ancestor's file (`ancestor`, or one found beside it)
  // when there is one, else on its own.
  classes::TComponent* Open(const std::string& path, bool designing = true, bool strict = false,
                            std::string ancestor = "") {
    vcl::RegisterStandardClasses();
    classes::TDfmObject tree = ParseFile(path);
    if (ancestor.empty() && tree.flavor == classes::TDfmObject::Inherited) ancestor = FindAncestorBeside(path, tree);
    std::optional<classes::TDfmObject> ancestorTree;
    if (!ancestor.empty()) ancestorTree = ParseFile(ancestor);
    ancestor_.reset();
    if (ancestorTree) ancestor_ = designer::TAncestorForm{fs::path(ancestor).stem().string(), *ancestorTree};
    AnsiString file = rtl::Utf8ToAnsi(path);
    classes::TReadOptions options;
    options.Designing = designing;
    options.DesignRootClass = &StandInFor(ancestorTree ? *ancestorTree : tree);
    if (designing && !strict) {
      options.UnknownComponentClass = &classes::TUnknownComponent::ClassInfo();
      options.UnknownControlClass = &vcl::TUnknownControl::ClassInfo();
      options.UnknownFrameClass = &vcl::TFrame::ClassInfo();
      options.OnUnknownClass = [&file](const classes::TDfmObject& node) {
        std::cerr << "kwdesign: " << rtl::AnsiToUtf8(rtl::Format("%s:%d:%d: ", file, node.Line, node.Column))
                  << "class " << rtl::AnsiToUtf8(node.ClassName) << " is not registered; kept as written\n";
      };
    }
    if (!ancestorTree) {
      try {
        form_ = classes::LoadComponent(tree, options);
      } catch (const classes::EFormFileError& e) {
        throw rtl::Exception(e.Where(file));
      }
      return form_.get();
    }
    const classes::TClassInfo* cls = classes::GetClass(tree.ClassName);
    if (!cls) cls = options.DesignRootClass;
    if (!cls->CreateComponent) throw rtl::Exception(rtl::Format("%s is not a component class", tree.ClassName));
    form_.reset(static_cast<classes::TComponent*>(cls->CreateComponent(nullptr)));
    if (cls == options.DesignRootClass) form_->SetDesignClassName(tree.ClassName);
    classes::TReadOptions first = options;
    first.Ancestor = true;
    try {
      classes::ReadComponent(form_.get(), *ancestorTree, first);
    } catch (const classes::EFormFileError& e) {
      throw rtl::Exception(e.Where(rtl::Utf8ToAnsi(ancestor)));
    }
    try {
      classes::ReadComponent(form_.get(), tree, options);
    } catch (const classes::EFormFileError& e) {
      throw rtl::Exception(e.Where(file));
    }
    return form_.get();
  }

  // A form to show the component in: the form itself, or a borderless form around a control.
  vcl::TCustomForm* FormFor(classes::TComponent* root) {
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(root)) return form;
    auto* control = dynamic_cast<vcl::TControl*>(root);
    if (!control) throw rtl::Exception(rtl::Format("%s is not a control", root->StreamedClassName()));
    host_ = std::make_unique<vcl::TForm>(nullptr);
    host_->SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    host_->SetBounds(0, 0, control->Width(), control->Height());
    host_->SetCaption(root->Name());
    control->SetLeft(0);
    control->SetTop(0);
    control->SetParent(host_.get());
    return host_.get();
  }

  void CloseForms() {
    host_.reset();
    form_.reset();
  }

  // The ancestor the last form opened was read over; null when it had none.
  const designer::TAncestorForm* Ancestor() const { return ancestor_ ? &*ancestor_ : nullptr; }

 private:
  std::vector<rtl::HMODULE> packages_;
  std::unique_ptr<classes::TComponent> form_;
  std::optional<designer::TAncestorForm> ancestor_;
  std::unique_ptr<vcl::TForm> host_;
};

void PrintProperties(const std::vector<classes::TComponent*>& selection) {
  std::vector<std::unique_ptr<vcl::TPropertyEditor>> editors = vcl::GetSelectionEditors(selection), events;
  auto byName = [](const auto& a, const auto& b) { return rtl::CompareText(a->GetName(), b->GetName()) < 0; };
  auto isEvent = [](const auto& e) { return e->GetPropInfo()->PropType->Kind == classes::TTypeKind::Method; };
  for (auto& e : editors)
    if (isEvent(e)) events.push_back(std::move(e));
  std::erase_if(editors, [](const auto& e) { return !e; });
  std::sort(editors.begin(), editors.end(), byName);
  std::sort(events.begin(), events.end(), byName);
  // The property list shows the properties, then the events, each in alphabetical order.
  for (const auto* list : {&editors, &events})
    for (const auto& e : *list)
      std::cout << rtl::AnsiToUtf8(e->GetName()) << '\t' << rtl::AnsiToUtf8(e->GetValue()) << '\n';
}

// The components a NAME[,NAME…] argument selects in the form (the form itself by its name).
std::vector<classes::TComponent*> Select(classes::TComponent* form, const std::string& names) {
  std::vector<classes::TComponent*> selection;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    AnsiString name = rtl::Utf8ToAnsi(names.substr(start, comma - start));
    classes::TComponent* c = rtl::SameText(form->Name(), name) ? form : form->FindComponent(name);
    if (!c) throw rtl::Exception(rtl::Format("Component %s not found", name));
    selection.push_back(c);
    start = comma + 1;
  }
  return selection;
}

// Runs the dialog editor of one property of one component; false (with the reason on
// standard error) when the property has no dialog editor.
bool EditProperty(classes::TComponent* component, const AnsiString& property) {
  const classes::TPropInfo* prop = component->ClassType().FindProperty(property);
  if (!prop) throw rtl::Exception(rtl::Format("%s has no property %s", component->Name(), property));
  std::unique_ptr<vcl::TPropertyEditor> editor = vcl::GetPropertyEditor(component, prop);
  if (!editor->GetAttributes().Contains(vcl::paDialog)) {
    std::cerr << "kwdesign: property " << rtl::AnsiToUtf8(prop->Name) << " of " << rtl::AnsiToUtf8(component->Name())
              << " has no dialog editor\n";
    return false;
  }
  editor->Edit();
  return true;
}

// Paints a form whose root is a control (a control alone, or a form) into a PNG file, as the
// designer shows it: a windowless control straight into the picture; a form or a windowed
// control in a window of its own on the headless display, frame and all for a form.
void Render(Designer& designer, classes::TComponent* root, const std::string& out) {
  auto* control = dynamic_cast<vcl::TControl*>(root);
  if (!control) throw rtl::Exception(rtl::Format("%s is not a control", root->StreamedClassName()));
  if (control->Width() <= 0 || control->Height() <= 0)
    throw rtl::Exception(rtl::Format("%s has no area to paint", root->Name()));
  if (!dynamic_cast<vcl::TWinControl*>(control)) {
    gdi::Surface surface(control->Width(), control->Height(), gdi::ColorToPixel(vcl::ColorToRGB(vcl::clBtnFace)));
    gdi::DC dc(surface);
    control->PaintTo(dc, 0, 0);
    gdi::SavePng(surface, rtl::Utf8ToAnsi(out));
    return;
  }
  vcl::TCustomForm* form = designer.FormFor(root);
  win::HWND h = form->Handle();
  win::ShowWindow(h, win::SW_SHOWNA);
  win::UpdateWindow(h);
  win::PumpMessages();
  const gdi::Surface* pixels = win::GetWindowSurface(h);
  if (!pixels) throw rtl::Exception("The window has no pixels to save");
  if (form == root) {
    gdi::SavePng(*pixels, rtl::Utf8ToAnsi(out));
    return;
  }
  // A control alone: its own area, without the borderless host around it.
  win::RECT client = win::GetClientAreaInSurface(h);
  gdi::Surface cut(control->Width(), control->Height());
  gdi::DC dc(cut);
  dc.BitBlt(0, 0, control->Width(), control->Height(), *pixels, client.left, client.top);
  gdi::SavePng(cut, rtl::Utf8ToAnsi(out));
}

// Runs the form as an application: shown, its messages handled until it closes.
int RunForm(Designer& designer, classes::TComponent* root) {
  vcl::TApplication* app = vcl::Application();
  vcl::TCustomForm* form = designer.FormFor(root);
  if (auto* f = dynamic_cast<vcl::TCustomForm*>(root)) f->DoCreate();
  app->SetMainForm(form);
  int code = app->Run();
  app->SetMainForm(nullptr);
  designer.CloseForms();
  return code;
}

// The visual designer on a form file (a new form when it is empty or names no file yet), until
// its main window closes.
int DesignForm(const std::vector<std::string>& packages, const std::string& path) {
  vcl::RegisterStandardClasses();
  vcl::RegisterStandardPalette();
  vcl::TApplication* app = vcl::Application();
  auto window = std::make_unique<designer::TDesignerWindow>(packages);
  designer::TFormDesigner& d = window->Designer();
  d.ReadOptionsFor = [](const classes::TDfmObject& tree, const std::string& file) {
    classes::TReadOptions options;
    options.Designing = true;
    options.DesignRootClass = &StandInFor(tree);
    options.UnknownComponentClass = &classes::TUnknownComponent::ClassInfo();
    options.UnknownControlClass = &vcl::TUnknownControl::ClassInfo();
    options.UnknownFrameClass = &vcl::TFrame::ClassInfo();
    // Told once, when the file is opened; not again at each undo.
    if (!file.empty())
      options.OnUnknownClass = [file](const classes::TDfmObject& node) {
        std::cerr << "kwdesign: " << file << ":" << node.Line << ":" << node.Column << ": class "
                  << rtl::AnsiToUtf8(node.ClassName) << " is not registered; kept as written\n";
      };
    return options;
  };
  window->Palette()->Reload();
  window->Show();
  if (!path.empty() && fs::exists(path)) {
    d.Open(path);
  } else {
    d.NewForm();
    d.SetFileName(path);
    if (d.OnStateChanged) d.OnStateChanged();
  }
  d.FocusForm();
  app->SetMainForm(window.get());
  int code = app->Run();
  app->SetMainForm(nullptr);
  return code;
}

int Run(int argc, char** argv, Designer& designer) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> packages, rest;
  std::string output, format, ancestor;
  bool strict = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc && (command == "edit" || command == "unit"))
      output = argv[++i];
    else if (a == "--strict" && command != "run")
      strict = true;
    else if (a == "--ancestor" && i + 1 < argc)
      ancestor = argv[++i];
    else if ((a == "--binary" || a == "--text") && command == "convert")
      format = a;
    else if (a == "--package" && i + 1 < argc)
      packages.push_back(argv[++i]);
    else if (a.rfind("--package=", 0) == 0)
      packages.push_back(a.substr(10));
    else
      rest.push_back(a);
  }
  if (command == "tree") {
    if (rest.size() != 1 || !packages.empty()) return Usage();
    PrintTree(ParseFile(rest[0]), 0);
    return 0;
  }
  if (command == "convert") {
    if (rest.size() != 2 || !packages.empty()) return Usage();
    std::string bytes = ReadFile(rest[0]);
    classes::TDfmObject tree = ParseFile(rest[0]);
    bool binary = format.empty() ? !classes::IsBinaryDfm(bytes) : format == "--binary";
    WriteFile(rest[1], binary ? classes::PrintBinaryDfm(tree) : std::string(classes::PrintDfm(tree)));
    return 0;
  }
  if (command == "palette") {
    // The class library's own pages come first, as a designer always shows them.
    vcl::RegisterStandardPalette();
    for (const std::string& p : packages) designer.Install(p);
    for (const std::string& p : rest) designer.Install(p);
    for (const vcl::TPaletteEntry& e : vcl::PaletteRegistrations())
      std::cout << rtl::AnsiToUtf8(e.Page) << '\t' << e.Class->ClassName << '\n';
    return 0;
  }
  if (command == "design") {
    if (rest.size() > 1) return Usage();
    for (const std::string& p : packages) designer.Install(p);
    return DesignForm(packages, rest.empty() ? std::string() : rest[0]);
  }
  if (command == "run") {
    if (rest.size() != 1) return Usage();
    for (const std::string& p : packages) designer.Install(p);
    return RunForm(designer, designer.Open(rest[0], false, false, ancestor));
  }
  if (command == "unit") {
    if (rest.size() != 1) return Usage();
    for (const std::string& p : packages) designer.Install(p);
    classes::TComponent* form = designer.Open(rest[0], true, true, ancestor);
    std::string dir = output.empty() ? fs::path(rest[0]).parent_path().string() : output;
    designer::TUnitFiles files = designer::WriteFormUnit(rest[0], *form, dir.empty() ? "." : dir, designer.Ancestor());
    std::cout << files.Header << '\n' << files.Source << '\n';
    return 0;
  }
  if (command == "edit") {
    if (rest.size() != 3) return Usage();
    for (const std::string& p : packages) designer.Install(p);
    classes::TComponent* form = designer.Open(rest[0], true, strict, ancestor);
    std::vector<classes::TComponent*> selection = Select(form, rest[1]);
    if (selection.size() != 1) return Usage();
    if (!EditProperty(selection[0], rtl::Utf8ToAnsi(rest[2]))) return 1;
    AnsiString text = classes::WriteComponent(form);
    if (output.empty()) {
      std::cout << text;
      return 0;
    }
    WriteFile(output, text);
    return 0;
  }
  if (command == "cat" || command == "props" || command == "render") {
    if (rest.size() != (command == "cat" ? 1u : 2u)) return Usage();
    // Rendering never opens a window on the user's screen.
    if (command == "render") setenv("KW_DISPLAY", "headless", 1);
    for (const std::string& p : packages) designer.Install(p);
    classes::TComponent* form = designer.Open(rest[0], true, strict, ancestor);
    if (command == "cat") {
      std::cout << classes::WriteComponent(form);
      return 0;
    }
    if (command == "render") {
      Render(designer, form, rest[1]);
      return 0;
    }
    PrintProperties(Select(form, rest[1]));
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwdesign", kHelp)) return *answered;
  // The designer outlives the handling of any failure: an exception raised by a package's code
  // is that package's object, so its text is taken while the package is still loaded.
  Designer designer;
  std::string failure;
  try {
    int rc = Run(argc, argv, designer);
    std::cout.flush();
    return rc;
  } catch (const std::exception& e) {
    failure = rtl::DescribeException(e);
  } catch (...) {
    failure = "unknown exception";
  }
  std::cout.flush();
  std::cerr << "kwdesign: " << failure << "\n";
  return 1;
}
