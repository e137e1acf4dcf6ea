// The form's C++ unit (see FormUnit.h).
#include "FormUnit.h"

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "classes/Streaming.h"
#include "rtl/Packages.h"
#include "vcl/Controls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace designer {

namespace {

namespace fs = std::filesystem;
using classes::TClassInfo;
using rtl::AnsiString;

// Where generated code finds a class: Namespace qualifies its name, and Header goes into the
// includes block. An empty Header means that the headers in kLibraryHeaders already cover it.
struct ClassUnit {
  std::string Namespace, Header;
};

// Guards PackageClasses(): InstallPackageUnits writes it and UnitOf reads it.
std::mutex gLock;
// Keyed by the address of the class info, so a lookup goes by identity and two packages may each
// have a class of the same name.
std::map<const TClassInfo*, ClassUnit>& PackageClasses() {
  static std::map<const TClassInfo*, ClassUnit> m;
  return m;
}

// The class library's units, all of which a unit includes: which of them declares a standard
// class is not recorded anywhere a running designer can read.
const char* const kLibraryHeaders[] = {
    "vcl/ActnList.h", "vcl/Buttons.h", "vcl/CheckLst.h", "vcl/ComCtrls.h", "vcl/Controls.h", "vcl/Dialogs.h",
    "vcl/ExtCtrls.h", "vcl/Forms.h",   "vcl/Graphics.h", "vcl/Menus.h",    "vcl/Spin.h",     "vcl/StdCtrls.h",
};

// Messages are put together in UTF-8 and converted here to the system text that rtl::Exception
// takes. Being noreturn, it lets UnitOf end in a call to it without a return value.
[[noreturn]] void Fail(const std::string& text) {
  throw rtl::Exception(rtl::Utf8ToAnsi(text));
}

// How a class is named in C++ and where it is declared; raises for a class of unknown origin.
ClassUnit UnitOf(const TClassInfo& cls, const AnsiString& streamedName) {
  if (&cls == &classes::TUnknownComponent::ClassInfo() || &cls == &vcl::TUnknownControl::ClassInfo())
    Fail("class " + rtl::AnsiToUtf8(streamedName) + " is not registered; load its package with --package");
  {
    // The entry is copied out while the lock is held, and the lock is released before the module
    // lookups below.
    std::lock_guard<std::mutex> lock(gLock);
    if (auto it = PackageClasses().find(&cls); it != PackageClasses().end()) return it->second;
  }
  // Reached only by a class that no package registered. The module that holds its class info then
  // tells which library it belongs to; the vcl answer needs no header because ModelOf includes all
  // of kLibraryHeaders.
  rtl::HMODULE module = rtl::ModuleOfAddress(&cls);
  if (module == rtl::ModuleOfAddress(&vcl::TForm::ClassInfo())) return {"vcl", ""};
  if (module == rtl::ModuleOfAddress(&classes::TComponent::ClassInfo())) return {"classes", "classes/Classes.h"};
  Fail(std::string("the unit that declares ") + cls.ClassName +
       " is not known (its package was not loaded by kwdesign)");
}

// The streamed name serves only the error message of UnitOf; the result is built from the compiled
// class, as in vcl::TButton.
std::string CppName(const TClassInfo& cls, const AnsiString& streamedName) {
  return UnitOf(cls, streamedName).Namespace + "::" + cls.ClassName;
}

// ---- event handlers' shapes ------------------------------------------------------------

struct EventShape {
  // Params is the text pasted into a declaration. Make returns an empty handler of the matching
  // type, which ParamsOf offers to a property's setter to learn whether the shape fits.
  const char* Params;
  std::any (*Make)();
};
template <class E>
std::any Empty() {
  // The handler is empty, but the std::any still carries its exact type, and that type is all the
  // probe needs.
  return std::any(E());
}
// The handler shapes of the class library's events, each with its parameters as a unit
// declares them. Events of the same shape share an entry (the first one's names).
const EventShape kShapes[] = {
    {"classes::TObject* Sender", &Empty<classes::TNotifyEvent>},
    {"classes::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y",
     &Empty<vcl::TMouseEvent>},
    {"classes::TObject* Sender, vcl::TShiftState Shift, int X, int Y", &Empty<vcl::TMouseMoveEvent>},
    {"classes::TObject* Sender, unsigned char& Key", &Empty<vcl::TKeyPressEvent>},
    {"classes::TObject* Sender, uint16_t& Key, vcl::TShiftState Shift", &Empty<vcl::TKeyEvent>},
    {"classes::TObject* Sender, vcl::TCloseAction& Action", &Empty<vcl::TCloseEvent>},
    {"classes::TObject* Sender, bool& Allow", &Empty<vcl::TCloseQueryEvent>},
    {"classes::TObject* Sender, classes::TObject* Source, int X, int Y", &Empty<vcl::TDragDropEvent>},
    {"classes::TObject* Sender, classes::TObject* Source, int X, int Y, vcl::TDragState State, bool& Accept",
     &Empty<vcl::TDragOverEvent>},
    {"classes::TObject* Sender, classes::TObject*& DragObject", &Empty<vcl::TStartDragEvent>},
    {"classes::TObject* Sender, vcl::TScrollCode ScrollCode, int& ScrollPos", &Empty<vcl::TScrollEvent>},
    {"classes::TObject* Sender, int OldDPI, int NewDPI", &Empty<vcl::TMonitorDpiChangedEvent>},
};

// The parameters of a handler for the event `prop` of class `cls`, or "" when its shape is
// none of the known ones. The event is tried on an instance of its own, not on the form.
std::string ParamsOf(const TClassInfo& cls, const classes::TPropInfo& prop) {
  // Kept for the whole run by property, with "" stored for an unknown shape too, so an event is
  // probed just once.
  static std::map<const classes::TPropInfo*, std::string> known;
  if (auto it = known.find(&prop); it != known.end()) return it->second;
  std::string params;
  // Created without an owner, so the unique_ptr alone frees it. A class that cannot be created
  // leaves it null, and the shape then counts as unknown.
  std::unique_ptr<classes::TObject> scratch(cls.CreateComponent ? cls.CreateComponent(nullptr) : nullptr);
  if (scratch && prop.SetMethod)
    for (const EventShape& shape : kShapes)
      if (prop.SetMethod(scratch.get(), shape.Make(), "Probe")) {
        // The first shape the setter accepts decides the parameters; the name "Probe" ends with
        // the scratch instance.
        params = shape.Params;
        break;
      }
  known[&prop] = params;
  return params;
}

// "classes::TObject* Sender, int X" → "classes::TObject* /*Sender*/, int /*X*/": a stub that
// leaves its parameters unused compiles without warnings.
std::string UnnamedParams(const std::string& params) {
  std::string out;
  std::size_t start = 0;
  // Cutting at each comma is enough because no type in kShapes contains one. A piece after the
  // first keeps its leading blank, which is why only "," is put between them.
  while (start < params.size()) {
    std::size_t comma = params.find(',', start);
    if (comma == std::string::npos) comma = params.size();
    std::string p = params.substr(start, comma - start);
    std::size_t nameStart = p.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") + 1;
    if (!out.empty()) out += ",";
    out += p.substr(0, nameStart) + "/*" + p.substr(nameStart) + "*/";
    start = comma + 1;
  }
  return out;
}

// ---- what the form holds ---------------------------------------------------------------

struct FormModel {
  // All that the two files need to know about the form. ModelOf fills it before any file is read
  // or written, so a bad name or a class of unknown origin raises while the files are still as
  // they were. Unit serves as file stem and namespace alike.
  std::string Unit, Class, Base, Variable;
  // Decides whether the constructor written by NewSource ends with DoCreate().
  bool IsForm = false;
  std::vector<std::pair<std::string, std::string>> Fields;    // name, C++ type
  std::vector<std::pair<std::string, std::string>> Handlers;  // name, parameters ("" unknown)
  // A set, so a header that several components ask for is listed once.
  std::set<std::string> Includes;
  std::vector<std::string> Registered;  // package classes, as C++ names
};

// Whether a component came from an ancestor's form: read from the ancestor's file, or written
// `inherited` by the descendant's.
bool IsInherited(const classes::TComponent& c) {
  // A component without streamed extras counts as the form's own.
  const classes::TStreamedExtras* e = c.StreamedExtras();
  return e && (e->FromAncestor || e->Flavor == classes::TDfmObject::Inherited);
}

// The upper-case names of the handlers a form file binds (every On… property with a name).
void CollectHandlerNames(const classes::TDfmObject& o, std::set<std::string>& names) {
  // Only identifier values count as handler names. With OnClick = Button1Click the set gets
  // BUTTON1CLICK; upper case makes the later comparisons ignore case, and the recursion reaches
  // components at any depth.
  for (const classes::TDfmProperty& p : o.Properties)
    if (p.Value.kind == classes::TDfmValue::vaIdent && rtl::UpperCase(p.Name).rfind("ON", 0) == 0)
      names.insert(rtl::UpperCase(p.Value.Text));
  for (const classes::TDfmObject& c : o.Children) CollectHandlerNames(c, names);
}

// Describes the form for the writers: its names and base class first, then the root's handlers,
// then a field and the handlers of each named component. `ancestor` may be null; when it is given
// and the form is inherited, its class becomes the base and its handlers are not declared again.
FormModel ModelOf(const std::string& unit, const classes::TComponent& root, const TAncestorForm* ancestor) {
  FormModel m;
  m.Unit = unit;
  m.Class = rtl::AnsiToUtf8(root.StreamedClassName());
  m.Variable = rtl::AnsiToUtf8(root.Name());
  if (!rtl::IsValidIdent(rtl::Utf8ToAnsi(m.Class)) || !rtl::IsValidIdent(rtl::Utf8ToAnsi(m.Variable)))
    Fail("the form's name and class must be identifiers");
  // Starts from the compiled class of the root. If that is TForm while the form file says
  // TMainForm, TForm is the base; if it is TMainForm itself, the step to the parent keeps the
  // class from deriving from itself.
  const TClassInfo* base = &root.ClassType();
  // A form whose own class is compiled in derives from that class's parent, as it did.
  if (m.Class == base->ClassName && base->Parent) base = base->Parent;
  m.Base = CppName(*base, base->ClassName);
  // Asked of the compiled class; an ancestor changes only the name in Base further down.
  m.IsForm = base->InheritsFrom(vcl::TCustomForm::ClassInfo());
  for (const char* h : kLibraryHeaders) m.Includes.insert(h);
  // An inherited form declares the handlers its own file names, less those of its ancestor.
  bool inherited = IsInherited(root);
  // ownHandlers holds the names this form's own text binds. handlerNames holds those already dealt
  // with, and is seeded with the ancestor's so that they are passed over.
  std::set<std::string> ownHandlers, handlerNames;
  // The form is written out and parsed again so that the names come from its form text and not
  // from the live properties, which also show what the ancestor bound.
  if (inherited) CollectHandlerNames(classes::ParseDfm(std::string(classes::WriteComponent(&root))), ownHandlers);
  if (inherited && ancestor) {
    if (!rtl::IsValidIdent(rtl::Utf8ToAnsi(ancestor->Unit)) || !rtl::IsValidIdent(ancestor->Tree.ClassName))
      Fail("the ancestor's unit and class must be identifiers");
    // The base is now a class of another generated unit, so that unit's header has to be included
    // as well.
    m.Base = ancestor->Unit + "::" + rtl::AnsiToUtf8(ancestor->Tree.ClassName);
    m.Includes.insert(ancestor->Unit + ".h");
    CollectHandlerNames(ancestor->Tree, handlerNames);
  }
  auto addHandlers = [&](const classes::TComponent& c) {
    for (const classes::TPropInfo* prop : c.ClassType().Properties()) {
      // Events are the properties of kind Method; an empty name means that no handler is assigned.
      if (prop->PropType->Kind != classes::TTypeKind::Method) continue;
      std::string name = rtl::AnsiToUtf8(prop->GetMethod(&c).Name);
      if (name.empty() || (inherited && !ownHandlers.count(rtl::UpperCase(name)))) continue;
      // Two events that share a handler declare it once, spelled and with the parameters of the
      // event met first.
      if (!handlerNames.insert(rtl::UpperCase(name)).second) continue;
      m.Handlers.push_back({name, ParamsOf(c.ClassType(), *prop)});
    }
  };
  // The root comes before its components, so the form's own handlers lead the list.
  addHandlers(root);
  // By class, not by component: three components of one package class need a single registration.
  std::set<const TClassInfo*> seen;
  for (int i = 0; i < root.ComponentCount(); ++i) {
    const classes::TComponent& c = *root.Components(i);
    // Without a name there is nothing to call the field.
    if (c.Name().empty()) continue;
    if (IsInherited(c)) {
      // The ancestor's class declares it; a handler the descendant gives it is the descendant's.
      addHandlers(c);
      continue;
    }
    // Raises when the class's origin is unknown, which stops the run before any file changes.
    ClassUnit u = UnitOf(c.ClassType(), c.StreamedClassName());
    std::string type = u.Namespace + "::" + c.ClassType().ClassName;
    m.Fields.push_back({rtl::AnsiToUtf8(c.Name()), type});
    if (!u.Header.empty()) m.Includes.insert(u.Header);
    // Standard classes are left out because the generated RegisterFormClasses registers them
    // through vcl::RegisterStandardClasses().
    if (u.Namespace != "vcl" && u.Namespace != "classes" && seen.insert(&c.ClassType()).second)
      m.Registered.push_back(type);
    addHandlers(c);
  }
  return m;
}

// ---- the files and their marked blocks -------------------------------------------------

std::string Marker(const std::string& block) {
  // The block "includes" lies between "// kwdesign: includes" and "// kwdesign: end includes".
  // Existing units hold these texts, so changing the wording would make their blocks impossible to
  // find.
  return "// kwdesign: " + block;
}

// A final newline adds no empty line, and empty text gives no lines, so Lines and Join turn text
// that ends in a newline back into itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// An all-blank line becomes "", which callers use to tell blank lines.
std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The lines between a block's markers; `begin`/`end` are the markers' line numbers. Raises
// when the file lost them.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& block, const std::string& file,
                               std::size_t& begin, std::size_t& end) {
  // lines.size() stands for "not found" in both. The first opening marker counts, and an end
  // marker only once the opening one has been seen. Markers may be indented, since the lines are
  // compared trimmed.
  begin = end = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]) == Marker(block) && begin == lines.size())
      begin = i;
    else if (Trim(lines[i]) == Marker("end " + block) && begin < lines.size()) {
      end = i;
      break;
    }
  }
  if (begin == lines.size() || end == lines.size())
    Fail(file + ": the markers \"" + Marker(block) + "\" and \"" + Marker("end " + block) +
         "\" are gone; put them back around the block to let kwdesign keep it");
  // Both markers are left out; with the markers on neighbouring lines the result is empty.
  return {lines.begin() + static_cast<long>(begin) + 1, lines.begin() + static_cast<long>(end)};
}

void ReplaceBlock(std::vector<std::string>& lines, const std::string& block, const std::string& file,
                  const std::vector<std::string>& content) {
  // The markers are looked up afresh, as an earlier replacement may have moved them. They stay in
  // place themselves, so the next run finds the block again.
  std::size_t begin, end;
  Block(lines, block, file, begin, end);
  lines.erase(lines.begin() + static_cast<long>(begin) + 1, lines.begin() + static_cast<long>(end));
  lines.insert(lines.begin() + static_cast<long>(begin) + 1, content.begin(), content.end());
}

// The identifier that a line declares: before "= nullptr" for a field, before "(" for a method.
std::string DeclaredName(const std::string& line, bool method) {
  // "  vcl::TButton* Button1 = nullptr;" gives Button1, and "  void Button1Click(classes::TObject*
  // Sender);" read as a method gives Button1Click. A field without an initializer is cut at its
  // semicolon.
  std::size_t stop = method ? line.find('(') : line.find('=');
  if (stop == std::string::npos) stop = line.find(';');
  // A "//" ahead of the stop means the line is a comment and declares nothing. A note behind the
  // declaration does no harm, so lines that carry kGone or kUnnamed are still read.
  if (stop == std::string::npos || line.find("//") < stop) return "";
  std::string head = Trim(line.substr(0, stop));
  std::size_t start = head.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") + 1;
  return head.substr(start);
}

// The note is found again by its exact text. Were it reworded, the lines already marked would keep
// the old note and gain the new one beside it.
const char kGone[] = "  // not on the form any more";
const char kUnnamed[] = "  // no longer named in the form";

// Cuts from the note to the end of the line. Callers strip before they append, so repeated runs do
// not pile up notes.
std::string WithoutNote(std::string line, const char* note) {
  if (std::size_t at = line.find(note); at != std::string::npos) line.erase(at);
  return line;
}

// DeclaredName must be able to read the name back from this form on the next run.
std::string FieldLine(const std::string& name, const std::string& type) {
  return "  " + type + "* " + name + " = nullptr;";
}

// WriteFormUnit recognizes the comment line by the words "an event whose handler shape", so both
// places have to change together.
std::string HandlerLine(const std::string& name, const std::string& params) {
  if (params.empty()) return "  // " + name + ": an event whose handler shape kwdesign does not know; declare it here.";
  return "  void " + name + "(" + params + ");";
}

// Each line of text becomes a string literal of its own, ending in an escaped newline; the
// compiler joins neighbouring literals into one string.
std::string QuotedLines(const std::string& text) {
  std::string out;
  for (const std::string& line : Lines(text)) {
    out += "    \"";
    for (unsigned char ch : line) {
      // The loop variable is an unsigned char so that bytes above 127 compare as such and do not
      // turn negative.
      if (ch == '"' || ch == '\\') {
        out += '\\';
        out += static_cast<char>(ch);
      } else if (ch < 32 || ch > 126) {
        char octal[8];
        // Always three digits, the most an octal escape takes, so a digit that follows in the text
        // is not drawn into it. Byte 228 becomes \344.
        std::snprintf(octal, sizeof octal, "\\%03o", ch);
        out += octal;
      } else {
        out += static_cast<char>(ch);
      }
    }
    out += "\\n\"\n";
  }
  return out;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  // The text goes to a temporary file beside the target, which is replaced only once everything is
  // written; a failed write leaves the old file as it was.
  fs::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename, since Windows may refuse to rename an
    // open file.
    std::ofstream out(temp, std::ios::binary);
    // The flush brings out write errors that buffering would otherwise hide until the stream
    // closes.
    if (!(out << text) || !out.flush()) Fail("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) Fail("cannot write " + path.string() + ": " + ec.message());
}

// Writes only the frame, with empty blocks. WriteFormUnit fills them just as it does in an
// existing header, so what stands outside the markers is written once and then left alone.
std::string NewHeader(const FormModel& m) {
  std::ostringstream h;
  h << "// Unit " << m.Unit << ": the form " << m.Class << ", laid out by " << m.Unit << ".dfm. kwdesign unit keeps\n"
    << "// the parts between its markers in step with the form; the rest is yours.\n"
    << "#pragma once\n\n"
    << Marker("includes") << "\n"
    << Marker("end includes") << "\n\n"
    << "namespace " << m.Unit << " {\n\n"
    << "class " << m.Class << " : public " << m.Base << " {\n"
    << "  KW_CLASS(" << m.Class << ", " << m.Base << ")\n"
    << "  explicit " << m.Class << "(classes::TComponent* owner);\n"
    << "  static void Publish(classes::Published<" << m.Class << ">& p);\n\n"
    << "  " << Marker("components") << "\n  " << Marker("end components") << "\n\n"
    << "  " << Marker("handlers") << "\n  " << Marker("end handlers") << "\n"
    << "};\n\n"
    << "// The unit's form variable (Application()->CreateForm sets it).\n"
    << "extern " << m.Class << "* " << m.Variable << ";\n\n"
    << "}  // namespace " << m.Unit << "\n";
  return h.str();
}

// The stored form block comes ahead of the constructor because it defines both kStoredForm and
// RegisterFormClasses. The constructor registers the classes before it reads the form, as the
// reader has to find them by name, and a form calls DoCreate only when its components are there.
std::string NewSource(const FormModel& m) {
  std::ostringstream s;
  s << "// Unit " << m.Unit << " (see " << m.Unit << ".h).\n"
    << "#include \"" << m.Unit << ".h\"\n\n"
    << "#include \"classes/Streaming.h\"\n\n"
    << "namespace " << m.Unit << " {\n\n"
    << m.Class << "* " << m.Variable << " = nullptr;\n\n"
    << "namespace {\n"
    << Marker("stored form") << "\n"
    << Marker("end stored form") << "\n}  // namespace\n\n"
    << "KW_IMPLEMENT_CLASS(" << m.Class << ")\n\n"
    << m.Class << "::" << m.Class << "(classes::TComponent* owner) : " << m.Base << "(owner) {\n"
    << "  RegisterFormClasses();\n"
    << "  classes::ReadComponent(this, classes::ParseDfm(kStoredForm));\n"
    << (m.IsForm ? "  DoCreate();\n" : "") << "}\n\n"
    << "void " << m.Class << "::Publish(classes::Published<" << m.Class << ">& p) {\n"
    << "  " << Marker("published") << "\n  " << Marker("end published") << "\n}\n\n"
    << "}  // namespace " << m.Unit << "\n";
  return s.str();
}

}  // namespace

// Runs the registration of each unit in the package and records which classes it added, so that
// UnitOf can name their unit and header. A package without an info table adds nothing.
void InstallPackageUnits(rtl::HMODULE package, const std::string& path) {
  // The lower-case stem of the package file is taken as the folder of its headers: from a package
  // file with the stem MyPack, unit Gauges gets "mypack/Gauges.h".
  std::string folder = rtl::LowerCase(fs::path(path).stem().string());
  const KwPackageInfoTable* table = rtl::PackageInfoTable(package);
  for (int i = 0; table && i < table->UnitCount; ++i) {
    const KwUnitInfo& unit = table->Units[i];
    if (!unit.Register) continue;
    // Whatever the palette list gains during Register() belongs to this unit. With 40 entries
    // before and 43 after, entries 40 to 42 are its own.
    std::size_t before = vcl::PaletteRegistrations().size();
    unit.Register();
    std::vector<vcl::TPaletteEntry> after = vcl::PaletteRegistrations();
    // Taken only after Register() has returned, so the package's code does not run under the lock.
    std::lock_guard<std::mutex> lock(gLock);
    for (std::size_t k = before; k < after.size(); ++k)
      PackageClasses()[after[k].Class] = {unit.Name, folder + "/" + unit.Name + ".h"};
  }
}

// Both files are held as lines and changed in memory, and written only at the end. A missing
// marker therefore raises before either file is touched.
TUnitFiles WriteFormUnit(const std::string& formPath, const classes::TComponent& root, const std::string& dir,
                         const TAncestorForm* ancestor) {
  std::string unit = fs::path(formPath).stem().string();
  if (!rtl::IsValidIdent(rtl::Utf8ToAnsi(unit)))
    Fail("the form file's name " + unit + " is no identifier to name its unit");
  FormModel m = ModelOf(unit, root, ancestor);
  fs::path headerPath = fs::path(dir) / (unit + ".h"), sourcePath = fs::path(dir) / (unit + ".cpp");
  std::error_code ec;
  // True only when neither file exists. If just one is missing, that one is generated and the
  // other is read and updated.
  bool fresh = !fs::exists(headerPath) && !fs::exists(sourcePath);
  // A new unit names the class it derives from; an existing one says it already.
  if (fresh && !ancestor && IsInherited(root))
    Fail("the form " + m.Variable + " is inherited and its ancestor's form file is not found; name it with --ancestor");
  // An error is not reported here; if the folder cannot be made, WriteText fails with the path.
  fs::create_directories(dir, ec);
  std::string hName = headerPath.string(), sName = sourcePath.string();
  std::vector<std::string> header = Lines(fresh || !fs::exists(headerPath) ? NewHeader(m) : ReadText(headerPath));
  std::vector<std::string> source = Lines(fresh || !fs::exists(sourcePath) ? NewSource(m) : ReadText(sourcePath));

  // Includes: what the form needs, and whatever was there (a component's field may outlive it).
  std::size_t b, e;
  // Whole trimmed lines go into the set, so a line already in the block is not doubled and the
  // block comes out sorted.
  std::set<std::string> includes;
  for (const std::string& l : Block(header, "includes", hName, b, e))
    if (!Trim(l).empty()) includes.insert(Trim(l));
  for (const std::string& i : m.Includes) includes.insert("#include \"" + i + "\"");
  ReplaceBlock(header, "includes", hName, {includes.begin(), includes.end()});

  // Fields: one per component, in the order of the old lines, then the new components.
  std::map<std::string, std::string> fieldType(m.Fields.begin(), m.Fields.end());
  std::vector<std::string> fields;
  std::set<std::string> present;
  // Blank lines and comments declare no name and stay where they are.
  for (const std::string& l : Block(header, "components", hName, b, e)) {
    std::string name = DeclaredName(l, false);
    if (name.empty()) {
      fields.push_back(l);
    } else if (fieldType.count(name)) {
      // Written anew and not kept, so that a component whose class changed gets its new type, and
      // one that came back loses the note.
      fields.push_back(FieldLine(name, fieldType[name]));
      present.insert(name);
    } else {
      // The field stays declared so that user code which mentions it still compiles.
      fields.push_back(WithoutNote(l, kGone) + kGone);
    }
  }
  for (const auto& [name, type] : m.Fields)
    if (!present.count(name)) fields.push_back(FieldLine(name, type));
  ReplaceBlock(header, "components", hName, fields);

  // Handlers: the user's declarations stay as they are; new ones are added.
  std::map<std::string, std::string> handlerParams(m.Handlers.begin(), m.Handlers.end());
  std::vector<std::string> handlers;
  std::vector<std::string> declared;  // every handler the class declares here
  std::set<std::string> named;        // those the form names
  // Now collects the handler names found in the header, after serving for the fields.
  present.clear();
  for (const std::string& l : Block(header, "handlers", hName, b, e)) {
    std::string name = DeclaredName(l, true);
    if (name.empty() || Trim(l).rfind("void ", 0) != 0) {
      // A note of a handler kwdesign could not declare goes once the handler is declared.
      bool note = Trim(l).rfind("// ", 0) == 0 && l.find(": an event whose handler shape") != std::string::npos;
      // The note is dropped each time and HandlerLine writes it again below if the handler is
      // still undeclared, so it does not appear twice.
      if (!note) handlers.push_back(l);
      continue;
    }
    present.insert(name);
    declared.push_back(name);
    if (handlerParams.count(name)) {
      // The declaration keeps the user's own wording, such as parameter names; only the note is
      // taken off.
      handlers.push_back(WithoutNote(l, kUnnamed));
      named.insert(name);
    } else {
      handlers.push_back(WithoutNote(l, kUnnamed) + kUnnamed);
    }
  }
  for (const auto& [name, params] : m.Handlers) {
    if (present.count(name)) continue;
    handlers.push_back(HandlerLine(name, params));
    // A handler of unknown shape leaves just a comment in the class, so it must be neither
    // published nor given a stub.
    if (!params.empty()) {
      declared.push_back(name);
      named.insert(name);
    }
  }
  ReplaceBlock(header, "handlers", hName, handlers);

  // The stored form and the classes it names, rewritten whole.
  std::vector<std::string> stored = {
      "// The form as " + unit + ".dfm lays it out, read into the form when it is created.",
      "const char kStoredForm[] ="};
  // The form's text is system text: bytes outside ASCII are written as escapes, not as UTF-8.
  std::vector<std::string> text = Lines(QuotedLines(classes::WriteComponent(&root)));
  // The semicolon after the last literal ends the definition of kStoredForm.
  if (!text.empty()) text.back() += ";";
  stored.insert(stored.end(), text.begin(), text.end());
  stored.push_back("");
  stored.push_back("// The classes the stored form names, registered for the form reader.");
  stored.push_back("void RegisterFormClasses() {");
  stored.push_back("  vcl::RegisterStandardClasses();");
  for (const std::string& r : m.Registered) stored.push_back("  classes::RegisterClass(" + r + "::ClassInfo());");
  stored.push_back("}");
  ReplaceBlock(source, "stored form", sName, stored);

  // Fields marked as gone are not published, as they are not in m.Fields. Handlers are published
  // from `declared`, including those that the form no longer names.
  std::vector<std::string> published;
  for (const auto& [name, type] : m.Fields)
    published.push_back("  p.Field(\"" + name + "\", &" + m.Class + "::" + name + ");");
  for (const std::string& name : declared)
    published.push_back("  p.Method(\"" + name + "\", &" + m.Class + "::" + name + ");");
  ReplaceBlock(source, "published", sName, published);

  // A stub for every declared handler without a body; a note above each one the form no
  // longer names.
  std::string closing = "}  // namespace " + unit;
  for (const std::string& name : declared) {
    // Must stand at the very start of a line to match. The opening parenthesis keeps a handler Go
    // from being taken for GoBack.
    std::string definition = "void " + m.Class + "::" + name + "(";
    std::string note = "// " + name + " is no longer named in the form; it is kept as it was written.";
    auto at =
        std::find_if(source.begin(), source.end(), [&](const std::string& l) { return l.rfind(definition, 0) == 0; });
    if (at == source.end()) {
      // A declaration that the form does not name and that has no body here is left to the user.
      if (!named.count(name)) continue;
      // The stub goes just ahead of the line that closes the unit's namespace, so that it lies
      // inside it.
      auto end = std::find(source.begin(), source.end(), closing);
      std::vector<std::string> stub = {definition + UnnamedParams(handlerParams[name]) + ") {", "}", ""};
      source.insert(end, stub.begin(), stub.end());
      continue;
    }
    // The check against begin() comes first because the first line has none above it.
    bool noted = at != source.begin() && *(at - 1) == note;
    // The insertion makes `at` invalid. The next line does not use it then, since its test needs
    // the handler to be named and this one needs the opposite.
    if (!named.count(name) && !noted) source.insert(at, note);
    if (named.count(name) && noted) source.erase(at - 1);
  }

  WriteText(headerPath, Join(header));
  WriteText(sourcePath, Join(source));
  return {hName, sName};
}

// Brings an existing unit up to date and creates none: false means that one or both files are
// missing. No ancestor is needed, since the header already names its base class.
bool UpdateUnitBeside(const std::string& formPath, const classes::TComponent& root) {
  fs::path dir = fs::path(formPath).parent_path();
  std::string unit = fs::path(formPath).stem().string();
  if (!fs::exists(dir / (unit + ".h")) || !fs::exists(dir / (unit + ".cpp"))) return false;
  // A bare file name has no parent folder, so the current one is passed instead.
  WriteFormUnit(formPath, root, dir.empty() ? "." : dir.string());
  return true;
}

}  // namespace designer
