// The palette, the property editors and the designer's stand-in roots.
#include "vcl/DesignIntf.h"

#include <algorithm>
#include <mutex>

#include "vcl/Graphics.h"

#include "rtl/Packages.h"

namespace vcl {

using rtl::Format;

namespace {
// Guards the three registration lists below. std::mutex is not recursive, so code holding it must
// not call a function here that locks it again, such as GetPropertyEditor.
std::mutex gLock;

// The list is built on first use, so a registration made during static initialisation still finds
// it constructed. Hold gLock for as long as the returned reference is in use.
std::vector<TPaletteEntry>& Palette() {
  static std::vector<TPaletteEntry> v;
  return v;
}

// A registration is a filter plus the editor class to create. A null ComponentClass accepts any
// component and an empty Name accepts any property, but Type must match in all cases. The pointers
// are borrowed from the modules that define them.
struct EditorRegistration {
  const TTypeInfo* Type;
  const TClassInfo* ComponentClass;
  AnsiString Name;
  const TClassInfo* Editor;
};
std::vector<EditorRegistration>& Editors() {
  static std::vector<EditorRegistration> v;
  return v;
}

std::vector<std::pair<AnsiString, const TClassInfo*>>& CustomModules() {
  static std::vector<std::pair<AnsiString, const TClassInfo*>> v;
  return v;
}

// Registrations whose classes live in a package that goes away are dropped with it.
void ForgetModule(rtl::HMODULE module) {
  std::lock_guard<std::mutex> lock(gLock);
  auto in = [module](const void* p) { return rtl::ModuleOfAddress(p) == module; };
  std::erase_if(Palette(), [&](const TPaletteEntry& e) { return in(e.Class); });
  // The three pointers may come from different modules, and GetPropertyEditor follows them all, so
  // losing one drops the whole registration. A null ComponentClass means any component and is not
  // looked up as an address.
  std::erase_if(Editors(), [&](const EditorRegistration& e) {
    return in(e.Editor) || in(e.Type) || (e.ComponentClass && in(e.ComponentClass));
  });
  std::erase_if(CustomModules(), [&](const auto& e) { return in(e.second); });
}

// Two distinct type records count as one type when kind and name agree, so a match does not depend
// on both sides sharing a pointer. Two nulls match; a null and a real type do not.
bool SameType(const TTypeInfo* a, const TTypeInfo* b) {
  return a == b || (a && b && a->Kind == b->Kind && rtl::SameText(a->Name, b->Name));
}
}  // namespace

void RegisterComponents(const AnsiString& page, std::initializer_list<const TClassInfo*> classes) {
  rtl::AddModuleUnloadNotifier(&ForgetModule);
  // Classes are registered for lookup before gLock is taken, so RegisterClass never runs under it.
  // The palette list itself does not merge duplicates: a class passed twice gets two entries.
  for (const TClassInfo* c : classes) classes::RegisterClass(*c);
  std::lock_guard<std::mutex> lock(gLock);
  for (const TClassInfo* c : classes) Palette().push_back({page, c});
}

// Returns a copy, so the caller can walk it without the lock. The class pointers inside it stay
// good only while their modules are loaded.
std::vector<TPaletteEntry> PaletteRegistrations() {
  std::lock_guard<std::mutex> lock(gLock);
  return Palette();
}

// Pages come in order of first registration, and the first spelling is the one kept: "Standard"
// followed by "STANDARD" gives one page, "Standard".
std::vector<AnsiString> PalettePages() {
  std::lock_guard<std::mutex> lock(gLock);
  std::vector<AnsiString> pages;
  for (const TPaletteEntry& e : Palette()) {
    bool seen = false;
    for (const AnsiString& p : pages) seen = seen || rtl::SameText(p, e.Page);
    if (!seen) pages.push_back(e.Page);
  }
  return pages;
}

std::vector<const TClassInfo*> PaletteClasses(const AnsiString& page) {
  std::lock_guard<std::mutex> lock(gLock);
  std::vector<const TClassInfo*> out;
  for (const TPaletteEntry& e : Palette())
    if (rtl::SameText(e.Page, page)) out.push_back(e.Class);
  return out;
}

// ---- property editors ------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPropertyEditor)
TPropertyEditor::TPropertyEditor() = default;
TPropertyEditor::~TPropertyEditor() = default;

void TPropertyEditor::Initialize(TComponent* component, const TPropInfo* prop) {
  Initialize(std::vector<TComponent*>{component}, prop);
}

// components_ is filled first because the other fields are derived from it. The first component
// stands for the selection when values are read, and its owner chain is where RootOf starts. An
// empty list leaves component_ and owner_ null.
void TPropertyEditor::Initialize(std::vector<TComponent*> components, const TPropInfo* prop) {
  components_ = std::move(components);
  component_ = components_.empty() ? nullptr : components_[0];
  owner_ = component_;
  objects_.assign(components_.begin(), components_.end());
  prop_ = prop;
}

// Used for objects that are not components themselves, so component_ is cleared and the owner is
// passed in. Without that owner RootOf would return null and component references could not be
// resolved by name.
void TPropertyEditor::InitializeNested(std::vector<classes::TPersistent*> objects, const TPropInfo* prop,
                                       TComponent* owner) {
  components_.clear();
  component_ = nullptr;
  owner_ = owner;
  objects_.assign(objects.begin(), objects.end());
  prop_ = prop;
}

// prop_ was found on the first object's class. Another selected object may be of a different class
// with its own accessors for the same name, so the setters ask here for each index and fall back
// to prop_ when nothing is found.
const TPropInfo* TPropertyEditor::GetPropInfoOf(int index) const {
  classes::TObject* o = GetInstance(index);
  if (index == 0 || !o) return prop_;
  const TPropInfo* own = o->ClassType().FindProperty(prop_->Name);
  return own ? own : prop_;
}

TComponent* TPropertyEditor::RootOf() const {
  TComponent* root = owner_;
  while (root && root->Owner()) root = root->Owner();
  return root;
}

// The first object speaks for the selection, even if the others hold different values. With no
// objects, at() throws std::out_of_range.
int64_t TPropertyEditor::GetOrdValue() const {
  return prop_->GetOrd(objects_.at(0));
}

void TPropertyEditor::SetOrdValue(int64_t value) {
  // Tested before the loop, so a read-only property throws with no object changed.
  if (!prop_->SetOrd) throw EPropertyError(Format("Property %s is read-only", prop_->Name));
  for (int i = 0; i < PropCount(); ++i) GetPropInfoOf(i)->SetOrd(objects_[i], value);
  Modified();
}

AnsiString TPropertyEditor::GetStrValue() const {
  return prop_->GetStr(objects_.at(0));
}

void TPropertyEditor::SetStrValue(const AnsiString& value) {
  if (!prop_->SetStr) throw EPropertyError(Format("Property %s is read-only", prop_->Name));
  for (int i = 0; i < PropCount(); ++i) GetPropInfoOf(i)->SetStr(objects_[i], value);
  Modified();
}

// The setters call this once after the whole selection is written, so one edit of five objects
// adds one.
void TPropertyEditor::Modified() {
  ++modified_;
}

AnsiString TPropertyEditor::GetValue() const {
  const TTypeInfo& t = *prop_->PropType;
  switch (t.Kind) {
    case classes::TTypeKind::Integer:
    case classes::TTypeKind::Enumeration:
    case classes::TTypeKind::Boolean:
    case classes::TTypeKind::Set:
      return classes::OrdinalToText(t, GetOrdValue(), true);
    case classes::TTypeKind::String:
      return GetStrValue();
    case classes::TTypeKind::Float:
      return rtl::FloatToStr(prop_->GetFloat(objects_.at(0)));
    case classes::TTypeKind::Class: {
      classes::TObject* o = prop_->GetObj(objects_.at(0));
      // A component reference reads as its name, the same text SetValue later resolves through
      // FindComponent.
      if (auto* c = dynamic_cast<TComponent*>(o)) return c->Name();
      // An unset reference shows empty; a sub-object shows its class.
      if (!o) return "";
      return Format("(%s)", AnsiString(o->ClassName()));
    }
    case classes::TTypeKind::Method:
      return prop_->GetMethod(objects_.at(0)).Name;
  }
  return "";
}

void TPropertyEditor::SetValue(const AnsiString& value) {
  const TTypeInfo& t = *prop_->PropType;
  auto invalid = [] { throw EPropertyError("Invalid property value"); };
  switch (t.Kind) {
    case classes::TTypeKind::Integer: {
      int64_t v;
      // Symbolic names are tried first, with IdentToInt filling v on success. Other text must
      // parse as a 32-bit integer, which is then widened.
      if (t.IdentToInt && t.IdentToInt(value, v)) {
      } else {
        int32_t n;
        if (!rtl::TryStrToInt(value, n)) throw EPropertyError(Format("'%s' is not a valid integer value", value));
        v = n;
      }
      SetOrdValue(v);
      return;
    }
    case classes::TTypeKind::Enumeration:
    case classes::TTypeKind::Boolean: {
      // The position in the type's name list is stored as the ordinal; a negative index means the
      // name is unknown.
      int i = t.IndexOfName(rtl::Trim(value));
      if (i < 0) invalid();
      SetOrdValue(i);
      return;
    }
    case classes::TTypeKind::Set: {
      AnsiString s = rtl::Trim(value);
      // The length test comes first, so front and back are never called on an empty string.
      if (s.size() < 2 || s.front() != '[' || s.back() != ']') invalid();
      int64_t bits = 0;
      std::size_t start = 1;
      // For "[akLeft, akTop]", 15 characters long, the first pass finds the comma at 7 and cuts
      // "akLeft". The second starts at 8, finds no comma, ends at the bracket at 14 and trims to
      // "akTop". With indexes 0 and 1 the result is 3.
      while (start < s.size() - 1) {
        std::size_t comma = s.find(',', start);
        if (comma == AnsiString::npos || comma > s.size() - 1) comma = s.size() - 1;
        AnsiString member = rtl::Trim(s.substr(start, comma - start));
        // Empty members are skipped, so "[]" clears the set and a doubled comma is accepted.
        if (!member.empty()) {
          int i = t.ElementType ? t.ElementType->IndexOfName(member) : -1;
          if (i < 0) invalid();
          // The one is widened before shifting; a plain int would not have room for members with
          // higher indexes.
          bits |= int64_t(1) << i;
        }
        start = comma + 1;
      }
      // Written only after all members have parsed, so an unknown name leaves the objects
      // untouched.
      SetOrdValue(bits);
      return;
    }
    case classes::TTypeKind::String:
      SetStrValue(value);
      return;
    case classes::TTypeKind::Float: {
      classes::TDfmValue v = classes::TDfmValue::Float(std::strtod(value.c_str(), nullptr));
      for (int i = 0; i < PropCount(); ++i) GetPropInfoOf(i)->SetFloat(objects_[i], v.FloatValue);
      Modified();
      return;
    }
    case classes::TTypeKind::Class: {
      if (!prop_->SetObj) invalid();
      TComponent* target = nullptr;
      // Empty text leaves target null, which clears the reference. Otherwise the name must belong
      // to a component found through the root and fit the property's class, since SetObj receives
      // it as that type.
      if (!value.empty()) {
        TComponent* root = RootOf();
        target = root ? root->FindComponent(value) : nullptr;
        const TClassInfo* cls = t.ClassType ? t.ClassType() : nullptr;
        if (!target || (cls && !target->InheritsFrom(*cls))) invalid();
      }
      for (int i = 0; i < PropCount(); ++i) GetPropInfoOf(i)->SetObj(objects_[i], target);
      Modified();
      return;
    }
    case classes::TTypeKind::Method:
      // A handler is given by name and must be a valid identifier; empty text detaches it instead.
      if (!value.empty() && !rtl::IsValidIdent(value)) invalid();
      for (int i = 0; i < PropCount(); ++i) {
        const TPropInfo* own = GetPropInfoOf(i);
        if (value.empty())
          own->ClearMethod(objects_[i]);
        else if (!own->SetMethod(objects_[i], std::any(), value))
          invalid();
      }
      Modified();
      return;
  }
}

void TPropertyEditor::Edit() {}

TPropertyAttributes TPropertyEditor::GetAttributes() const {
  TPropertyAttributes a{paMultiSelect};
  switch (prop_->PropType->Kind) {
    case classes::TTypeKind::Enumeration:
    case classes::TTypeKind::Boolean:
      a.Include(paValueList).Include(paSortList);
      break;
    case classes::TTypeKind::Set:
      // The text is marked read-only because members are edited as sub-properties, though SetValue
      // still parses the bracketed form.
      a.Include(paSubProperties).Include(paReadOnly);
      break;
    case classes::TTypeKind::Class:
      // A component class is a reference to choose from a list of names. Other classes, and those
      // with no class information, are opened up to show their own properties.
      if (!(prop_->PropType->ClassType && prop_->PropType->ClassType()->InheritsFrom(TComponent::ClassInfo())))
        a.Include(paSubProperties).Include(paReadOnly);
      else
        a.Include(paValueList);
      break;
    case classes::TTypeKind::Integer:
      // Colour types are recognised by their conversion function; GetValues makes the same test
      // before listing colour names, so keep the two in step.
      if (prop_->PropType->IntToIdent == &ColorToIdent) a.Include(paValueList);
      break;
    default:
      break;
  }
  if (!prop_->IsWritable()) a.Include(paReadOnly);
  // Names are unique: no two components can be given one at once.
  if (rtl::SameText(prop_->Name, "Name") && prop_->PropType->Kind == classes::TTypeKind::String)
    a.Exclude(paMultiSelect);
  return a;
}

// Enumeration names are returned in ordinal order, unsorted. Component names are sorted here,
// without regard to case. Kinds with no list give an empty vector.
std::vector<AnsiString> TPropertyEditor::GetValues() const {
  const TTypeInfo& t = *prop_->PropType;
  if (t.Kind == classes::TTypeKind::Enumeration || t.Kind == classes::TTypeKind::Boolean) return t.Names;
  std::vector<AnsiString> names;
  if (t.Kind == classes::TTypeKind::Integer && t.IntToIdent == &ColorToIdent)
    GetColorValues([&names](const AnsiString& name) { names.push_back(name); });
  const TClassInfo* cls = t.Kind == classes::TTypeKind::Class && t.ClassType ? t.ClassType() : nullptr;
  if (cls && cls->InheritsFrom(TComponent::ClassInfo())) {
    if (TComponent* root = RootOf()) {
      for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        // Unnamed components are left out because SetValue could not find them from the chosen
        // text.
        if (c->InheritsFrom(*cls) && !c->Name().empty()) names.push_back(c->Name());
      }
      std::sort(names.begin(), names.end(),
                [](const AnsiString& a, const AnsiString& b) { return rtl::CompareText(a, b) < 0; });
    }
  }
  return names;
}

void RegisterPropertyEditor(const TTypeInfo* propertyType, const TClassInfo* componentClass,
                            const AnsiString& propertyName, const TClassInfo& editorClass) {
  // GetPropertyEditor calls CreatePlain and casts the result without checking, so both conditions
  // are enforced at registration.
  if (!editorClass.InheritsFrom(TPropertyEditor::ClassInfo()) || !editorClass.CreatePlain)
    throw rtl::EInvalidOperation(Format("%s is not a property editor class", AnsiString(editorClass.ClassName)));
  rtl::AddModuleUnloadNotifier(&ForgetModule);
  std::lock_guard<std::mutex> lock(gLock);
  Editors().push_back({propertyType, componentClass, propertyName, &editorClass});
}

// Picks the best matching registration by score and falls back to TPropertyEditor itself. The
// editor comes back initialised for this one component.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TComponent* component, const TPropInfo* prop) {
  const TClassInfo* best = nullptr;
  int bestScore = -1;
  {
    // The lock covers the search alone. It is released before the editor is constructed, so an
    // editor's constructor may use the registration functions without deadlock.
    std::lock_guard<std::mutex> lock(gLock);
    for (const EditorRegistration& r : Editors()) {
      if (!SameType(r.Type, prop->PropType)) continue;
      if (r.ComponentClass && !component->InheritsFrom(*r.ComponentClass)) continue;
      if (!r.Name.empty() && !rtl::SameText(r.Name, prop->Name)) continue;
      int depth = 0;
      for (const TClassInfo* c = r.ComponentClass; c; c = c->Parent) ++depth;
      // A named property outweighs class depth: a name with a class three levels deep scores 1003,
      // an unnamed one five levels deep scores 5, and a bare type match scores 0.
      int score = (r.Name.empty() ? 0 : 1000) + depth;
      // On equal scores the later registration wins, so an editor can be replaced by registering
      // another with the same filter. Starting from -1 lets a score of 0 be taken.
      if (score >= bestScore) {
        best = r.Editor;
        bestScore = score;
      }
    }
  }
  std::unique_ptr<TPropertyEditor> editor(best ? static_cast<TPropertyEditor*>(best->CreatePlain())
                                               : new TPropertyEditor());
  editor->Initialize(component, prop);
  return editor;
}

std::vector<std::unique_ptr<TPropertyEditor>> GetSelectionEditors(const std::vector<TComponent*>& selection) {
  std::vector<std::unique_ptr<TPropertyEditor>> editors;
  if (selection.empty()) return editors;
  // The result follows the first component's property order. A property stays if the other
  // components have one of the same name and type.
  for (const TPropInfo* prop : selection[0]->ClassType().Properties()) {
    bool everywhere = true;
    for (std::size_t i = 1; i < selection.size() && everywhere; ++i) {
      const TPropInfo* other = selection[i]->ClassType().FindProperty(prop->Name);
      everywhere = other && SameType(other->PropType, prop->PropType);
    }
    if (!everywhere) continue;
    // Each component's own editor must allow the selection; one that does not hides it.
    bool multi = selection.size() == 1;
    // A single selection needs no permission. For several, FindProperty cannot return null here,
    // because the loop above has already found the property on each component. The editors made
    // for this question are discarded at once.
    if (!multi) {
      multi = true;
      for (TComponent* c : selection)
        multi = multi &&
                GetPropertyEditor(c, c->ClassType().FindProperty(prop->Name))->GetAttributes().Contains(paMultiSelect);
    }
    if (!multi) continue;
    std::unique_ptr<TPropertyEditor> editor = GetPropertyEditor(selection[0], prop);
    // GetPropertyEditor bound the editor to the first component alone; this second call rebinds it
    // to the whole selection.
    editor->Initialize(selection, prop);
    editors.push_back(std::move(editor));
  }
  return editors;
}

// ---- stand-in roots --------------------------------------------------------------------

void RegisterCustomModule(const AnsiString& prefix, const TClassInfo& standIn) {
  rtl::AddModuleUnloadNotifier(&ForgetModule);
  std::lock_guard<std::mutex> lock(gLock);
  CustomModules().push_back({prefix, &standIn});
}

// The longest registered prefix of the declared class name wins, and the later one on a tie. With
// "TFo" and "TForm" registered, "TFormMain" takes the "TForm" entry. An empty prefix fits any
// name, and with no match the result is TDataModule.
const TClassInfo& DesignRootClassFor(const AnsiString& declared) {
  std::lock_guard<std::mutex> lock(gLock);
  const TClassInfo* best = &classes::TDataModule::ClassInfo();
  std::size_t bestLength = 0;
  bool any = false;
  for (const auto& [prefix, cls] : CustomModules()) {
    // The length test guards the comparison: a name shorter than the prefix cannot fit.
    bool fits = prefix.size() <= declared.size() && rtl::SameText(declared.substr(0, prefix.size()), prefix);
    if (fits && (!any || prefix.size() >= bestLength)) {
      best = cls;
      bestLength = prefix.size();
      any = true;
    }
  }
  return *best;
}

}  // namespace vcl
