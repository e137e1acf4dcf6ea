// Component streaming: the reader that builds components from a parsed form-file tree (class
// lookup, property setting, fix-ups of references, inherited and inline forms, events) and the
// writer that turns components back into a tree or straight into text (defaults, stored flags,
// what an ancestor already holds). The syntax of the text form is in TextForms.cpp, the binary
// form in BinaryForms.cpp.
#include "classes/Streaming.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "classes/Collections.h"
#include "classes/TextForms.h"

namespace classes {

using rtl::Format;

// ---- values of ordinals ----------------------------------------------------------------

AnsiString OrdinalToText(const TTypeInfo& type, int64_t value, bool compactSet) {
  switch (type.Kind) {
    case TTypeKind::Enumeration:
    case TTypeKind::Boolean:
      if (value >= 0 && value < static_cast<int64_t>(type.Names.size()))
        return type.Names[static_cast<std::size_t>(value)];
      return rtl::IntToStr(value);
    case TTypeKind::Set: {
      AnsiString out = "[";
      bool first = true;
      for (std::size_t i = 0; type.ElementType && i < type.ElementType->Names.size(); ++i)
        if (value & (int64_t(1) << i)) {
          out += (first ? "" : compactSet ? "," : ", ") + type.ElementType->Names[i];
          first = false;
        }
      return out + "]";
    }
    default: {
      AnsiString ident;
      if (type.IntToIdent && type.IntToIdent(value, ident)) return ident;
      return rtl::IntToStr(value);
    }
  }
}

namespace {

// The reader's message for a class that no one registered, with what makes it known: the
// classes a form file names are found by name among the registered ones.
AnsiString ClassNotFound(const AnsiString& name) {
  return Format("Class %s not found (register it before reading: RegisterClass, or its package's Register)", name);
}

// ---- defined properties ----------------------------------------------------------------

struct DefinedProperty {
  AnsiString Name;
  std::function<void(const TDfmValue&)> Read;
  std::function<TDfmValue()> Write;
  bool HasData;
};

// Collects an object's defined properties. Every control defines several and most hold
// nothing, so the reader, which looks for one name, and the writer, which writes only what
// holds data, keep no more than they use.
class CollectingFiler : public TFiler {
 public:
  CollectingFiler() = default;
  // Keeps only the properties of this name.
  explicit CollectingFiler(const AnsiString& only) : only_(&only) {}
  // Keeps only the properties that hold data.
  static CollectingFiler ForWriting() {
    CollectingFiler f;
    f.withDataOnly_ = true;
    return f;
  }
  void DefineProperty(const AnsiString& name, std::function<void(const TDfmValue&)> read,
                      std::function<TDfmValue()> write, bool hasData) override {
    if (withDataOnly_ && !hasData) return;
    if (only_ && !rtl::SameText(name, *only_)) return;
    list.push_back({name, std::move(read), std::move(write), hasData});
  }
  std::vector<DefinedProperty> list;

 private:
  const AnsiString* only_ = nullptr;
  bool withDataOnly_ = false;
};

// ---- reader ----------------------------------------------------------------------------

class Reader {
 public:
  Reader(TComponent* root, const TReadOptions& options) : root_(root), options_(options) {}

  void ReadRoot(const TDfmObject& tree) {
    if (options_.Designing) root_->SetDesigning(true);
    root_->SetLoading(true);
    loaded_.push_back(root_);
    root_->BeginDeferredInserts();
    struct EndInserts {
      TComponent* root;
      ~EndInserts() { root->EndDeferredInserts(); }
    } endInserts{root_};
    try {
      if (!tree.Name.empty() && tree.Name != root_->Name()) {
        try {
          root_->SetName(tree.Name);
        } catch (const rtl::Exception& e) {
          throw EReadError(e.Message(), tree.Line, tree.Column);
        }
      }
      KeepHeader(root_, tree);
      ReadProperties(root_, tree.Properties, root_->Name());
      KeepDifferences(root_, tree);
      ReadChildren(root_, tree);
      FixUp();
    } catch (...) {
      for (TComponent* c : loaded_) c->SetLoading(false);
      throw;
    }
    for (TComponent* c : loaded_) c->SetLoading(false);
    for (TComponent* c : loaded_) c->Loaded();
  }

 private:
  struct Fixup {
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Reference;
    AnsiString Context;
    int Line, Column;
    TComponent* Owner;  // the component being read
    TObject* Base;      // the object the property's path starts from, and the path
    AnsiString Path;
  };

  void ReadChildren(TComponent* parent, const TDfmObject& node) {
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
      // The tree was built long before and is far larger than the caches: the next sibling's
      // first properties are fetched while this one is read.
      if (i + 1 < node.Children.size()) {
        const std::vector<TDfmProperty>& next = node.Children[i + 1].Properties;
        const char* at = reinterpret_cast<const char*>(next.data());
        std::size_t bytes = std::min<std::size_t>(next.size() * sizeof(TDfmProperty), 512);
        for (std::size_t b = 0; b < bytes; b += 64) __builtin_prefetch(at + b);
      }
      ReadChild(parent, node.Children[i]);
    }
  }

  // Keeps how the file wrote a component's header, when it is not the plain `object`.
  static void KeepHeader(TComponent* c, const TDfmObject& node) {
    if (node.flavor == TDfmObject::Object && !node.Index && !c->StreamedExtras()) return;
    TStreamedExtras& e = c->EnsureStreamedExtras();
    e.Flavor = node.flavor;
    e.Index = node.Index;
  }

  // An inherited or inline component's properties are what differs from its ancestor's file:
  // a tool that keeps what it does not know writes them back as they were, whether or not the
  // ancestor was at hand.
  void KeepDifferences(TComponent* c, const TDfmObject& node) {
    if (!options_.KeepUnknown() || node.flavor == TDfmObject::Object || options_.Ancestor) return;
    TStreamedExtras& e = c->EnsureStreamedExtras();
    e.StandIn = true;
    e.Unknown = node.Properties;
    e.WideValues.clear();
  }

  void ReadChild(TComponent* parent, const TDfmObject& node) {
    TComponent* existing = node.Name.empty() ? nullptr : root_->FindComponent(node.Name);
    // A component the root made before reading (an ancestor's) is read into; one this read
    // created already is a second component of that name.
    // csReading marks the components this read has already read into.
    if (existing && existing->ComponentState().Contains(csReading))
      throw EReadError(Format("A component named %s already exists", node.Name), node.Line, node.Column);
    if (existing) {
      existing->SetLoading(true);
      loaded_.push_back(existing);
      KeepHeader(existing, node);
      if (TStreamedExtras* e = existing->StreamedExtras()) e->FromAncestor = false;
      ReadProperties(existing, node.Properties, existing->Name());
      KeepDifferences(existing, node);
      ReadChildren(existing, node);
      return;
    }
    // An inherited or inline component whose ancestor is not at hand is read on its own.
    const TClassInfo* cls = RegisteredClass(node.ClassName);
    bool standIn = false;
    bool frame = false;
    if (!cls && options_.KeepUnknown() && node.flavor == TDfmObject::Inline && options_.UnknownFrameClass) {
      cls = options_.UnknownFrameClass;
      frame = true;
      if (unknownClasses_.insert(rtl::UpperCase(node.ClassName)).second && options_.OnUnknownClass)
        options_.OnUnknownClass(node);
    }
    if (!cls && options_.KeepUnknown()) {
      standIn = true;
      // Inside a control (other than the root), a component is a control too: the class
      // library writes non-visual components at the root or inside their own kind of owner.
      bool inControl = parent != root_ && IsControlClass(parent->ClassType());
      bool control = (IsControl(node) || inControl) && options_.UnknownControlClass &&
                     !parent->ClassType().InheritsFrom(TUnknownComponent::ClassInfo());
      cls = control ? options_.UnknownControlClass : options_.UnknownComponentClass;
      if (unknownClasses_.insert(rtl::UpperCase(node.ClassName)).second && options_.OnUnknownClass)
        options_.OnUnknownClass(node);
    }
    if (!cls) throw EReadError(ClassNotFound(node.ClassName), node.Line, node.Column);
    if (!cls->InheritsFrom(TComponent::ClassInfo()) || !cls->CreateComponent)
      throw EReadError(Format("%s is not a component class", node.ClassName), node.Line, node.Column);
    TComponent* c = static_cast<TComponent*>(cls->CreateComponent(root_));
    try {
      c->SetLoading(true);
      try {
        c->SetName(node.Name);
        c->SetParentComponent(parent);
      } catch (const EFormFileError&) {
        throw;
      } catch (const rtl::Exception& e) {
        throw EReadError(e.Message(), node.Line, node.Column);
      }
      if (!node.Name.empty() && !standIn && !frame && RootHasFields())
        if (const TFieldEntry* f = root_->ClassType().FindField(node.Name))
          if (!f->Assign(root_, c))
            throw EReadError(Format("Field %s is not of class %s", node.Name, node.ClassName), node.Line, node.Column);
      loaded_.push_back(c);
      KeepHeader(c, node);
      if (frame) c->SetDesignClassName(node.ClassName);
      if (standIn) {
        c->SetDesignClassName(node.ClassName);
        TStreamedExtras& e = c->EnsureStreamedExtras();
        e.StandIn = true;
        e.Unknown = node.Properties;
        // What the designer needs to place it: its bounds, when its stand-in has them.
        for (const TDfmProperty& p : node.Properties)
          if (p.Value.kind == TDfmValue::vaInteger && IsBoundsName(p.Name))
            if (const TPropInfo* prop = c->ClassType().FindProperty(p.Name); prop && prop->SetOrd)
              prop->SetOrd(c, std::clamp<int64_t>(p.Value.IntValue, prop->MinValue, prop->MaxValue));
      } else {
        ReadProperties(c, node.Properties, c->Name());
        KeepDifferences(c, node);
      }
      if (options_.Ancestor) c->EnsureStreamedExtras().FromAncestor = true;
      ReadChildren(c, node);
    } catch (...) {
      // A component that could not be read completely is not left on the form.
      std::vector<TComponent*> gone{c};
      for (int i = 0; i < root_->ComponentCount(); ++i)
        for (TComponent* p = root_->Components(i)->GetParentComponent(); p; p = p->GetParentComponent())
          if (p == c) gone.push_back(root_->Components(i));
      std::erase_if(loaded_, [&](TComponent* x) { return std::find(gone.begin(), gone.end(), x) != gone.end(); });
      std::erase_if(fixups_, [&](const Fixup& f) {
        return std::find(gone.begin(), gone.end(), static_cast<TComponent*>(f.Owner)) != gone.end();
      });
      delete c;
      throw;
    }
  }

  // The registered class of this name, as GetClass finds it. A form names the same few
  // classes over and over, spelled the same way: the classes found are kept by spelling (a
  // name not found is asked again). `name` lies in the tree being read.
  const TClassInfo* RegisteredClass(const AnsiString& name) {
    auto known = classCache_.find(std::string_view(name));
    if (known != classCache_.end()) return known->second;
    const TClassInfo* cls = GetClass(name);
    if (cls) classCache_.emplace(std::string_view(name), cls);
    return cls;
  }

  // Whether the root's class (or an ancestor) publishes fields: a designer's stand-in root and
  // most forms read here have none, and FindField would walk the whole class chain for every
  // component read.
  bool RootHasFields() {
    if (!rootHasFields_) {
      const TClassInfo& cls = root_->ClassType();
      cls.Properties();  // publishes the class and its ancestors
      rootHasFields_ = false;
      for (const TClassInfo* c = &cls; c && !*rootHasFields_; c = c->Parent) rootHasFields_ = !c->OwnFields.empty();
    }
    return *rootHasFields_;
  }

  static bool IsBoundsName(const AnsiString& name) {
    return rtl::SameText(name, "Left") || rtl::SameText(name, "Top") || rtl::SameText(name, "Width") ||
           rtl::SameText(name, "Height");
  }
  // Whether a component of an unknown class is a control: the file gives it a size, a tab
  // order, an alignment or anchors, or a designer's note of its bounds (an inherited one lists
  // only what differs from its ancestor). Non-visual components have a place (Left, Top) only.
  // So is one with a control inside it.
  static bool IsControl(const TDfmObject& node) {
    for (const TDfmProperty& p : node.Properties)
      for (const char* name : {"Width", "Height", "TabOrder", "Align", "Anchors", "ExplicitLeft", "ExplicitTop",
                               "ExplicitWidth", "ExplicitHeight"})
        if (rtl::SameText(p.Name, name)) return true;
    for (const TDfmObject& child : node.Children) {
      if (IsControl(child)) return true;
      if (const TClassInfo* cls = GetClass(child.ClassName); cls && IsControlClass(*cls)) return true;
    }
    return false;
  }
  // A class whose instances have a published size is a control's.
  static bool IsControlClass(const TClassInfo& cls) { return cls.FindProperty("Width") != nullptr; }

  void ReadProperties(TComponent* instance, const std::vector<TDfmProperty>& props, const AnsiString& context) {
    TComponent* outer = reading_;
    reading_ = instance;
    struct Restore {
      TComponent*& slot;
      TComponent* value;
      ~Restore() { slot = value; }
    } restore{reading_, outer};
    for (const TDfmProperty& p : props) {
      try {
        ReadProperty(instance, p.Name, p.Value, context, p.Line, p.Column);
      } catch (const EFormFileError&) {
        throw;
      } catch (const rtl::Exception& e) {
        throw EReadError(Format("Error reading %s.%s: %s", context, p.Name, e.Message()), p.Line, p.Column);
      }
    }
  }

 public:
  void ReadProperty(TObject* instance, const AnsiString& path, const TDfmValue& value, const AnsiString& context,
                    int line, int column) {
    TObject* obj = instance;
    std::size_t start = 0;
    base_ = instance;
    basePath_ = &path;
    // What nothing here reads is kept as written, when the reader keeps such things.
    auto unknown = [&](const AnsiString& segment) {
      auto* persistent = dynamic_cast<TPersistent*>(instance);
      if (!options_.KeepUnknown() || !persistent) throw rtl::Exception(Format("Property %s does not exist", segment));
      persistent->EnsureStreamedExtras().Unknown.push_back({path, value, line, column});
    };
    for (;;) {
      // Paths are short: a plain scan finds the dot sooner than a library search. The segment
      // becomes a string only where one is kept or shown.
      std::size_t dot = start;
      while (dot < path.size() && path[dot] != '.') ++dot;
      bool last = dot == path.size();
      std::string_view segmentView = std::string_view(path).substr(start, dot - start);
      auto segment = [&] { return AnsiString(segmentView); };
      const TPropInfo* prop = FindProperty(obj->ClassType(), segmentView);
      if (last) {
        if (prop) {
          try {
            Assign(obj, *prop, value, context, path, line, column);
          } catch (const EInvalidValue&) {
            if (!options_.KeepUnknown()) throw;
            unknown(segment());
          }
          return;
        }
        if (auto* persistent = AsPersistent(obj)) {
          AnsiString name = segment();
          CollectingFiler filer(name);
          persistent->DefineProperties(filer);
          for (const DefinedProperty& d : filer.list) {
            d.Read(value);
            KeepWide(persistent, name, value);
            return;
          }
        }
        return unknown(segment());
      }
      if (!prop || prop->PropType->Kind != TTypeKind::Class || !prop->GetObj) return unknown(segment());
      TObject* sub = prop->GetObj(obj);
      if (!sub) return unknown(segment());
      obj = sub;
      start = dot + 1;
    }
  }

  // The class's property of this name, as TClassInfo::FindProperty finds it. A form names the
  // same few properties of the same few classes over and over, spelled the same way: the
  // answers are kept by class and spelling. `name` lies in the tree being read, which outlives
  // the reader.
  const TPropInfo* FindProperty(const TClassInfo& cls, std::string_view name) {
    auto [it, added] = propertyCache_.try_emplace({&cls, name}, nullptr);
    if (added) it->second = cls.FindProperty(AnsiString(name));
    return it->second;
  }

  // The object as a TPersistent, or null. The answer is kept by class: a cast down a deep
  // hierarchy costs more than setting most properties, and a form has few classes.
  TPersistent* AsPersistent(TObject* obj) {
    const TClassInfo* cls = &obj->ClassType();
    auto known = std::find_if(persistentClasses_.begin(), persistentClasses_.end(),
                              [&](const std::pair<const TClassInfo*, bool>& k) { return k.first == cls; });
    if (known == persistentClasses_.end())
      known = persistentClasses_.insert(known, {cls, dynamic_cast<TPersistent*>(obj) != nullptr});
    return known->second ? static_cast<TPersistent*>(obj) : nullptr;
  }

  // Whether a value holds text that Windows-1252 cannot, or a float spelled out in full.
  static bool HasWide(const TDfmValue& v) {
    if (!v.Wide.empty() || (v.kind == TDfmValue::vaFloat && !v.Text.empty())) return true;
    if (v.kind != TDfmValue::vaList) return false;  // only lists have items
    for (const TDfmValue& item : v.Items)
      if (HasWide(item)) return true;
    return false;
  }
  // Remembers the wide text of a value read into `name` of `obj` (or forgets an earlier one).
  static void KeepWide(TPersistent* obj, const AnsiString& name, const TDfmValue& v) {
    bool wide = HasWide(v);
    TStreamedExtras* e = obj->StreamedExtras();
    if (!wide && !e) return;
    if (!e) e = &obj->EnsureStreamedExtras();
    std::erase_if(e->WideValues, [&](const TDfmProperty& p) { return rtl::SameText(p.Name, name); });
    if (wide) e->WideValues.push_back({name, v});
  }

 private:
  // A value that is not one of its property's: a reader that keeps what it does not know keeps
  // such a value as written (a member another version of a class has, say).
  class EInvalidValue : public rtl::Exception {
   public:
    EInvalidValue() : rtl::Exception("Invalid property value") {}
  };
  [[noreturn]] static void Invalid() { throw EInvalidValue(); }
  [[noreturn]] static void OutOfRange(int64_t n, int64_t lo, int64_t hi) {
    throw rtl::Exception(Format("%d is not within the valid range of %d..%d", n, lo, hi));
  }

  // `context.path` names the property in messages; it is built only when one needs it.
  void Assign(TObject* obj, const TPropInfo& prop, const TDfmValue& v, const AnsiString& context,
              const AnsiString& path, int line, int column) {
    const TTypeInfo& t = *prop.PropType;
    bool classKind = t.Kind == TTypeKind::Class;
    if (!prop.IsWritable() && !(classKind && v.kind == TDfmValue::vaCollection))
      throw rtl::Exception(Format("Property %s is read-only", prop.Name));
    switch (t.Kind) {
      case TTypeKind::Integer: {
        int64_t n = 0;
        if (v.kind == TDfmValue::vaInteger)
          n = v.IntValue;
        else if (v.kind == TDfmValue::vaIdent && t.IdentToInt && t.IdentToInt(v.Text, n)) {
        } else
          Invalid();
        if (n < prop.MinValue || n > prop.MaxValue) OutOfRange(n, prop.MinValue, prop.MaxValue);
        prop.SetOrd(obj, n);
        return;
      }
      case TTypeKind::Enumeration:
      case TTypeKind::Boolean: {
        int64_t i = v.kind == TDfmValue::vaIdent ? t.IndexOfName(v.Text) : -1;
        // A value without a name is written as its number (OrdinalToText), and read back so.
        if (v.kind == TDfmValue::vaInteger && t.Kind == TTypeKind::Enumeration && v.IntValue >= 0 && v.IntValue <= 255)
          i = v.IntValue;
        if (i < 0) Invalid();
        prop.SetOrd(obj, i);
        return;
      }
      case TTypeKind::Set: {
        if (v.kind != TDfmValue::vaSet || !t.ElementType) Invalid();
        int64_t bits = 0;
        for (const AnsiString& m : v.Members) {
          int i = t.ElementType->IndexOfName(m);
          if (i < 0) Invalid();
          bits |= int64_t(1) << i;
        }
        prop.SetOrd(obj, bits);
        return;
      }
      case TTypeKind::String:
        if (v.kind != TDfmValue::vaString) Invalid();
        prop.SetStr(obj, v.Text);
        if (auto* persistent = AsPersistent(obj)) KeepWide(persistent, prop.Name, v);
        return;
      case TTypeKind::Float:
        if (v.kind == TDfmValue::vaFloat) {
          prop.SetFloat(obj, v.FloatValue);
          if (auto* persistent = dynamic_cast<TPersistent*>(obj)) KeepWide(persistent, prop.Name, v);
        } else if (v.kind == TDfmValue::vaInteger)
          prop.SetFloat(obj, static_cast<double>(v.IntValue));
        else
          Invalid();
        return;
      case TTypeKind::Class: {
        if (v.kind == TDfmValue::vaCollection) {
          auto* coll = prop.GetObj ? dynamic_cast<TCollection*>(prop.GetObj(obj)) : nullptr;
          if (!coll) Invalid();
          ReadCollection(*coll, v, context + "." + path);
          return;
        }
        if (v.kind != TDfmValue::vaIdent) Invalid();
        if (rtl::SameText(v.Text, "nil")) {
          prop.SetObj(obj, nullptr);
          return;
        }
        fixups_.push_back({obj, &prop, v.Text, context + "." + path, line, column, reading_, base_, *basePath_});
        return;
      }
      case TTypeKind::Method: {
        if (v.kind != TDfmValue::vaIdent) Invalid();
        if (rtl::SameText(v.Text, "nil")) {
          prop.ClearMethod(obj);
          return;
        }
        if (const TMethodEntry* m = root_->ClassType().FindMethod(v.Text)) {
          if (!prop.SetMethod(obj, m->Bind(root_), v.Text))
            throw rtl::Exception(Format("Method %s does not fit event %s", v.Text, prop.Name));
          return;
        }
        // A designer's stand-in root has no code; it keeps the handler's name.
        if (!root_->DesignClassName().empty() && rtl::IsValidIdent(v.Text)) {
          prop.SetMethod(obj, std::any(), v.Text);
          return;
        }
        throw rtl::Exception(Format("Method %s not found in %s", v.Text, root_->StreamedClassName()));
      }
    }
  }

  void ReadCollection(TCollection& coll, const TDfmValue& v, const AnsiString& context) {
    coll.BeginUpdate();
    try {
      coll.Clear();
      for (std::size_t i = 0; i < v.CollectionItems.size(); ++i) {
        TCollectionItem* item = coll.Add();
        AnsiString itemContext = Format("%s[%d]", context, static_cast<int>(i));
        for (const TDfmProperty& p : v.CollectionItems[i].Properties) {
          try {
            ReadProperty(item, p.Name, p.Value, itemContext, p.Line, p.Column);
          } catch (const EFormFileError&) {
            throw;
          } catch (const rtl::Exception& e) {
            throw EReadError(Format("Error reading %s.%s: %s", itemContext, p.Name, e.Message()), p.Line, p.Column);
          }
        }
      }
    } catch (...) {
      coll.EndUpdate();
      throw;
    }
    coll.EndUpdate();
  }

  void FixUp() {
    for (const Fixup& f : fixups_) {
      AnsiString ref = f.Reference;
      TComponent* target = nullptr;
      auto dot = ref.find('.');
      if (dot == AnsiString::npos)
        target = root_->FindComponent(ref);
      else if (rtl::SameText(ref.substr(0, dot), root_->Name()))
        target = root_->FindComponent(ref.substr(dot + 1));
      if (!target && rtl::SameText(ref, root_->Name())) target = root_;
      const TClassInfo* wanted = f.Prop->PropType->ClassType ? f.Prop->PropType->ClassType() : nullptr;
      // A reference to a component of another module, or to a stand-in, is kept as written.
      if ((!target || (wanted && !target->InheritsFrom(*wanted))) && options_.KeepUnknown())
        if (auto* base = dynamic_cast<TPersistent*>(f.Base)) {
          if (base->StreamedExtras() && base->StreamedExtras()->StandIn) continue;  // kept already
          TDfmValue value = TDfmValue::Ident(ref);
          base->EnsureStreamedExtras().Unknown.push_back({f.Path, value, f.Line, f.Column});
          continue;
        }
      if (!target)
        throw EReadError(Format("Error reading %s.%s: Component %s not found",
                                f.Context.substr(0, f.Context.rfind('.')), f.Prop->Name, ref),
                         f.Line, f.Column);
      if (wanted && !target->InheritsFrom(*wanted))
        throw EReadError(Format("Error reading %s: Invalid property value", f.Context), f.Line, f.Column);
      f.Prop->SetObj(f.Instance, target);
    }
    fixups_.clear();
  }

  struct PropertyKey {
    const TClassInfo* Class;
    std::string_view Name;
    bool operator==(const PropertyKey&) const = default;
  };
  struct PropertyKeyHash {
    std::size_t operator()(const PropertyKey& k) const {
      return std::hash<std::string_view>()(k.Name) ^ (std::hash<const void*>()(k.Class) * 31);
    }
  };
  std::unordered_map<PropertyKey, const TPropInfo*, PropertyKeyHash> propertyCache_;

  TComponent* root_;
  TReadOptions options_;
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> loaded_;
  std::unordered_set<AnsiString> unknownClasses_;  // upper case
  std::optional<bool> rootHasFields_;
  std::unordered_map<std::string_view, const TClassInfo*> classCache_;  // see RegisteredClass
  std::vector<std::pair<const TClassInfo*, bool>> persistentClasses_;   // see AsPersistent
  TComponent* reading_ = nullptr;                                       // the component whose properties are read
  TObject* base_ = nullptr;                                             // where the property being read starts
  const AnsiString* basePath_ = nullptr;
};

// ---- writer ----------------------------------------------------------------------------

// Whether two values show the same Windows-1252 text (what a property holds of a wide one).
bool SameImage(const TDfmValue& a, const TDfmValue& b) {
  if (a.kind != b.kind || a.Text != b.Text || a.Items.size() != b.Items.size()) return false;
  if (a.kind == TDfmValue::vaInteger && a.IntValue != b.IntValue) return false;
  for (std::size_t i = 0; i < a.Items.size(); ++i)
    if (!SameImage(a.Items[i], b.Items[i])) return false;
  return true;
}

void WriteProperties(const TObject* obj, const AnsiString& prefix, std::vector<TDfmProperty>& out,
                     const TComponent* root) {
  const TStreamedExtras* extras = nullptr;
  if (auto* persistent = dynamic_cast<const TPersistent*>(obj)) extras = persistent->StreamedExtras();
  if (extras && extras->StandIn) {
    for (const TDfmProperty& p : extras->Unknown) out.push_back({prefix + p.Name, p.Value});
    return;
  }
  // A value the object still holds the image of goes out as the wide text it was read from.
  auto emit = [&](const AnsiString& local, TDfmValue value) {
    if (extras)
      for (const TDfmProperty& kept : extras->WideValues)
        if (rtl::SameText(kept.Name, local) && SameImage(kept.Value, value)) {
          value = kept.Value;
          break;
        }
    out.push_back({prefix + local, std::move(value)});
  };
  for (const TPropInfo* p : obj->ClassType().Properties()) {
    if (!p->IsStored(obj)) continue;
    const TTypeInfo& t = *p->PropType;
    // Built only for what is written.
    auto name = [&] { return prefix + p->Name; };
    // The property's entry, its value filled in place: a value is large, and most writes are
    // of a control's many small properties.
    auto add = [&]() -> TDfmValue& {
      TDfmProperty& entry = out.emplace_back();
      entry.Name = name();
      return entry.Value;
    };
    switch (t.Kind) {
      case TTypeKind::Integer:
      case TTypeKind::Enumeration:
      case TTypeKind::Boolean:
      case TTypeKind::Set: {
        if (!p->SetOrd) break;
        int64_t v = p->GetOrd(obj);
        if (p->Default && *p->Default == v) break;
        TDfmValue& value = add();
        if (t.Kind == TTypeKind::Set) {
          value.kind = TDfmValue::vaSet;
          for (std::size_t i = 0; t.ElementType && i < t.ElementType->Names.size(); ++i)
            if (v & (int64_t(1) << i)) value.Members.push_back(t.ElementType->Names[i]);
        } else if (t.Kind == TTypeKind::Integer) {
          AnsiString ident;
          if (t.IntToIdent && t.IntToIdent(v, ident)) {
            value.kind = TDfmValue::vaIdent;
            value.Text = std::move(ident);
          } else {
            value.kind = TDfmValue::vaInteger;
            value.IntValue = v;
          }
        } else {
          value.kind = TDfmValue::vaIdent;
          value.Text = OrdinalToText(t, v);
        }
        break;
      }
      case TTypeKind::String: {
        if (!p->SetStr) break;
        AnsiString s = p->GetStr(obj);
        if (s.empty() && !(p->EmptyStored && p->EmptyStored(obj))) break;
        TDfmValue& value = add();
        value.kind = TDfmValue::vaString;
        value.Text = std::move(s);
        // As emit does: the wide text it was read from, while the property holds its image.
        if (extras)
          for (const TDfmProperty& kept : extras->WideValues)
            if (rtl::SameText(kept.Name, p->Name) && SameImage(kept.Value, value)) {
              value = kept.Value;
              break;
            }
        break;
      }
      case TTypeKind::Float: {
        if (!p->SetFloat) break;
        double d = p->GetFloat(obj);
        if (d == 0) break;
        TDfmValue& value = add();
        value.kind = TDfmValue::vaFloat;
        value.FloatValue = d;
        // The spelling it was read with, while the value is the same.
        if (extras)
          for (const TDfmProperty& kept : extras->WideValues)
            if (rtl::SameText(kept.Name, p->Name) && kept.Value.kind == TDfmValue::vaFloat &&
                kept.Value.FloatValue == d) {
              value = kept.Value;
              break;
            }
        break;
      }
      case TTypeKind::Class: {
        TObject* sub = p->GetObj(obj);
        if (!sub) break;
        auto* c = dynamic_cast<const TComponent*>(sub);
        // A component the object owns without a name is part of it (a labelled edit's label):
        // its properties are written as the object's own, nested.
        if (c && c->Owner() == dynamic_cast<const TComponent*>(obj) && c->Name().empty()) c = nullptr;
        if (c) {
          if (!p->SetObj || c->Name().empty()) break;
          AnsiString ref =
              c == root || c->Owner() == root || !c->Owner() ? c->Name() : c->Owner()->Name() + "." + c->Name();
          TDfmValue& value = add();
          value.kind = TDfmValue::vaIdent;
          value.Text = std::move(ref);
        } else if (auto* coll = dynamic_cast<const TCollection*>(sub)) {
          // An empty collection is written too (`<>`): a stored collection says what it holds.
          std::vector<TDfmItem> items;
          for (int i = 0; i < coll->Count(); ++i) {
            TDfmItem item;
            WriteProperties(coll->Items(i), "", item.Properties, root);
            items.push_back(std::move(item));
          }
          out.push_back({name(), TDfmValue::Collection(std::move(items))});
        } else {
          WriteProperties(sub, name() + ".", out, root);
        }
        break;
      }
      case TTypeKind::Method: {
        TMethodRef m = p->GetMethod(obj);
        if (m.Assigned && !m.Name.empty() && p->SetMethod) {
          TDfmValue& value = add();
          value.kind = TDfmValue::vaIdent;
          value.Text = std::move(m.Name);
        }
        break;
      }
    }
  }
  if (auto* persistent = dynamic_cast<const TPersistent*>(obj)) {
    CollectingFiler filer = CollectingFiler::ForWriting();
    const_cast<TPersistent*>(persistent)->DefineProperties(filer);
    for (const DefinedProperty& d : filer.list)
      if (d.HasData) emit(d.Name, d.Write());
  }
  if (extras)
    for (const TDfmProperty& p : extras->Unknown) out.push_back({prefix + p.Name, p.Value});
}

// A component's node without its children: header and properties.
TDfmObject WriteObjectHead(const TComponent* c, const TComponent* root) {
  TDfmObject node;
  node.Name = c->Name();
  node.ClassName = c->StreamedClassName();
  if (const TStreamedExtras* extras = c->StreamedExtras()) {
    node.flavor = extras->Flavor;
    node.Index = extras->Index;
  }
  // Room for what a control usually writes, so that the list seldom moves while it grows. (A
  // list shared between calls would not do: a defined property may write a component itself.)
  node.Properties.reserve(16);
  WriteProperties(c, "", node.Properties, root);
  return node;
}

// Calls `write` with each child that a component's node holds, in file order.
template <class Write>
void ForEachWrittenChild(const TComponent* c, const TComponent* root, Write write) {
  auto written = [](const TComponent* child) {
    const TStreamedExtras* e = child->StreamedExtras();
    return !e || !e->FromAncestor;
  };
  c->GetChildren(
      [&](TComponent* child) {
        if (written(child)) write(child);
      },
      const_cast<TComponent*>(root));
  if (const TStreamedExtras* extras = c->StreamedExtras())
    for (const TComponent* child : extras->StandInChildren)
      if (child->Owner() == root && written(child)) write(child);
}

TDfmObject WriteObject(const TComponent* c, const TComponent* root) {
  TDfmObject node = WriteObjectHead(c, root);
  ForEachWrittenChild(c, root, [&](const TComponent* child) { node.Children.push_back(WriteObject(child, root)); });
  return node;
}

// The same text as PrintObject(WriteObject(c)), printed one component at a time: the whole
// tree is never built, so only one component's properties are alive at once.
void PrintComponent(const TComponent* c, const TComponent* root, int indent, AnsiString& out) {
  PrintObjectHead(WriteObjectHead(c, root), indent, out);
  ForEachWrittenChild(c, root, [&](const TComponent* child) { PrintComponent(child, root, indent + 2, out); });
  PrintObjectEnd(indent, out);
}

}  // namespace

void ReadComponent(TComponent* root, const TDfmObject& tree, const TReadOptions& options) {
  Reader(root, options).ReadRoot(tree);
}

std::unique_ptr<TComponent> LoadComponent(const TDfmObject& tree, const TReadOptions& options) {
  const TClassInfo* cls = GetClass(tree.ClassName);
  bool standIn = false;
  if (!cls && options.DesignRootClass) {
    cls = options.DesignRootClass;
    standIn = true;
  }
  if (!cls) throw EReadError(ClassNotFound(tree.ClassName), tree.Line, tree.Column);
  if (!cls->InheritsFrom(TComponent::ClassInfo()) || !cls->CreateComponent)
    throw EReadError(Format("%s is not a component class", tree.ClassName), tree.Line, tree.Column);
  std::unique_ptr<TComponent> root(static_cast<TComponent*>(cls->CreateComponent(nullptr)));
  if (standIn) root->SetDesignClassName(tree.ClassName);
  ReadComponent(root.get(), tree, options);
  return root;
}

std::unique_ptr<TComponent> LoadComponent(std::string_view text, const TReadOptions& options) {
  return LoadComponent(ParseDfm(text), options);
}

TDfmObject WriteComponentTree(const TComponent* root) {
  return WriteObject(root, root);
}

AnsiString WriteComponent(const TComponent* root) {
  AnsiString out;
  PrintComponent(root, root, 0, out);
  return out;
}

void SetPropertyValue(TObject* instance, TComponent* root, const AnsiString& path, const TDfmValue& value) {
  TReadOptions options;
  Reader reader(root, options);
  reader.ReadProperty(instance, path, value, "", value.Line, value.Column);
}

}  // namespace classes
