// The designer's services: the component palette (RegisterComponents), property editors
// (RegisterPropertyEditor, the standard editors by property kind) and the stand-in classes the
// designer builds forms on whose own class is not compiled in. A designer host (kwdesign) loads
// packages, calls every unit's Register, and asks these services.
#pragma once

#include <vector>

#include "classes/Classes.h"
#include "classes/Streaming.h"

namespace vcl {

using classes::TClassInfo;
using classes::TComponent;
using classes::TPropInfo;
using classes::TTypeInfo;
using rtl::AnsiString;

// ---- palette ---------------------------------------------------------------------------

// Puts the classes on the named palette page (created when it does not exist yet) and registers
// them for streaming. Raises EFilerError when another class of the same name is registered.
void RegisterComponents(const AnsiString& page, std::initializer_list<const TClassInfo*> classes);

struct TPaletteEntry {
  AnsiString Page;
  const TClassInfo* Class;
};
// Every registration, in registration order.
std::vector<TPaletteEntry> PaletteRegistrations();
// The page names, in the order they were created.
std::vector<AnsiString> PalettePages();
// The classes on one page, in registration order.
std::vector<const TClassInfo*> PaletteClasses(const AnsiString& page);

// ---- property editors ------------------------------------------------------------------

enum TPropertyAttribute { paValueList, paSubProperties, paDialog, paMultiSelect, paReadOnly, paSortList };
KW_ENUM_TYPE(TPropertyAttribute, "paValueList", "paSubProperties", "paDialog", "paMultiSelect", "paReadOnly",
             "paSortList")
using TPropertyAttributes = classes::TSet<TPropertyAttribute>;

// Edits one property of one component in the property list. The standard editor of a
// property's kind shows and parses its value; a registered editor may add a dialog (Edit).
class TPropertyEditor : public classes::TPersistent {
  KW_CLASS(TPropertyEditor, classes::TPersistent)
  TPropertyEditor();
  ~TPropertyEditor() override;
  void Initialize(TComponent* component, const TPropInfo* prop);
  // For several selected components at once; the value shown is the first one's, a value set
  // goes to all of them.
  void Initialize(std::vector<TComponent*> components, const TPropInfo* prop);
  // For a property of objects that belong to the selected components (each one's Font, a
  // collection's item): GetComponent answers nullptr, the values go to `objects`; `owner` (the
  // first selected component) is where component references among them are looked up.
  void InitializeNested(std::vector<classes::TPersistent*> objects, const TPropInfo* prop, TComponent* owner);

  // The value as the property list shows it.
  virtual AnsiString GetValue() const;
  // Parses and stores a typed value; raises EPropertyError for text the property cannot take.
  virtual void SetValue(const AnsiString& value);
  // Opens the editor's dialog (the ellipsis button); the standard editors have none.
  virtual void Edit();
  virtual TPropertyAttributes GetAttributes() const;
  // The names offered in the drop-down list: the members of an enumeration or a boolean, the
  // colour constants of a colour, the fitting components of the form for a component
  // reference (sorted by name).
  virtual std::vector<AnsiString> GetValues() const;

  // The selected component of that index (0: the first), nullptr past the selection.
  TComponent* GetComponent(int index = 0) const {
    return index >= 0 && index < static_cast<int>(components_.size()) ? components_[index] : nullptr;
  }
  int PropCount() const { return static_cast<int>(objects_.size()); }
  // The object whose property this edits (0: the first); nullptr past the selection.
  classes::TObject* GetInstance(int index = 0) const {
    return index >= 0 && index < static_cast<int>(objects_.size()) ? objects_[index] : nullptr;
  }
  const TPropInfo* GetPropInfo() const { return prop_; }
  // The property as the class of the object of that index publishes it (its accessors are
  // that class's own); the first one's when the index is past the selection.
  const TPropInfo* GetPropInfoOf(int index) const;
  AnsiString GetName() const { return prop_->Name; }
  int64_t GetOrdValue() const;
  void SetOrdValue(int64_t value);
  AnsiString GetStrValue() const;
  void SetStrValue(const AnsiString& value);
  // Tells the designer that the component changed (its form is marked modified).
  void Modified();
  int ModifiedCount() const { return modified_; }

 private:
  TComponent* RootOf() const;
  TComponent* component_ = nullptr;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<classes::TObject*> objects_;
  const TPropInfo* prop_ = nullptr;
  int modified_ = 0;
};

KW_DECLARE_EXCEPTION(EPropertyError, rtl::Exception);

// Calls `proc` with the name of every colour constant ("clBlack" … "clInfoBk"), in the order of
// the colour table (kept beside it, in Graphics), for the colour editor's list.
void GetColorValues(const std::function<void(const AnsiString&)>& proc);

// Binds an editor class to a property: of type `propertyType`, on `componentClass` and its
// descendants (null: any class), named `propertyName` ("" : any name). Where several fit, the
// one naming the property and the class most closely wins; among equals, the later one.
void RegisterPropertyEditor(const TTypeInfo* propertyType, const TClassInfo* componentClass,
                            const AnsiString& propertyName, const TClassInfo& editorClass);
// The editor for a property of a component: a registered one, or the standard editor of the
// property's kind. The caller owns it.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(TComponent* component, const TPropInfo* prop);
// The properties the property list shows for a selection of components: those that every one
// of them has (same name and type) and whose editor allows several components (paMultiSelect)
// when there is more than one, in the first component's order, each with its editor over the
// whole selection.
std::vector<std::unique_ptr<TPropertyEditor>> GetSelectionEditors(const std::vector<TComponent*>& selection);

// ---- stand-in roots --------------------------------------------------------------------

// Registers the class a designer builds forms on whose declared class name begins with
// `prefix` ("TForm" → the form class). The longest matching prefix wins; the empty prefix is
// TDataModule until something else is registered for it.
void RegisterCustomModule(const AnsiString& prefix, const TClassInfo& standIn);
const TClassInfo& DesignRootClassFor(const AnsiString& declaredClassName);

}  // namespace vcl
