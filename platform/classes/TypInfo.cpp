// Type descriptors and class information.
#include "classes/TypInfo.h"

#include <algorithm>
#include <deque>

#include "classes/Classes.h"

namespace classes {

namespace {
// Descriptors live as long as the process; a deque keeps their addresses stable.
std::mutex gTypesLock;
// The deque is built on first use, so a descriptor can be made while other translation units are
// still initialising their statics.
std::deque<TTypeInfo>& Types() {
  static std::deque<TTypeInfo> d;
  return d;
}
// Nothing merges duplicates: two calls with equal contents give two addresses. Callers therefore
// hold the result in a function-local static, so that a type keeps one descriptor.
const TTypeInfo* Keep(TTypeInfo t) {
  std::lock_guard<std::mutex> lock(gTypesLock);
  Types().push_back(std::move(t));
  return &Types().back();
}
}  // namespace

// A linear scan in which the first match wins. Descriptors without member names, such as integers
// and sets, give -1 for every name.
int TTypeInfo::IndexOfName(const AnsiString& name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (rtl::SameText(Names[i], name)) return static_cast<int>(i);
  return -1;
}

// A member's ordinal is its position in the list, so the names must follow the enumeration's
// values from 0 without gaps: the third name stands for value 2.
const TTypeInfo* MakeEnumType(const char* name, std::initializer_list<const char*> members) {
  TTypeInfo t{TTypeKind::Enumeration, name, {}, nullptr, nullptr, nullptr, nullptr};
  for (const char* m : members) t.Names.emplace_back(m);
  return Keep(std::move(t));
}

const TTypeInfo* MakeSetType(const char* name, const TTypeInfo* element) {
  return Keep(TTypeInfo{TTypeKind::Set, name, {}, element, nullptr, nullptr, nullptr});
}

const TTypeInfo* MakeIntegerType(const char* name, bool (*toIdent)(int64_t, AnsiString&),
                                 bool (*toInt)(const AnsiString&, int64_t&)) {
  return Keep(TTypeInfo{TTypeKind::Integer, name, {}, nullptr, nullptr, toIdent, toInt});
}

// Calls `classInfo` at once for the name, yet a class may publish a property of its own type:
// publishing starts only after its TClassInfo is constructed.
const TTypeInfo* MakeClassType(const TClassInfo* (*classInfo)()) {
  return Keep(TTypeInfo{TTypeKind::Class, classInfo()->ClassName, {}, nullptr, classInfo, nullptr, nullptr});
}

#define KW_BUILTIN(T, Kind, Name)                                                                    \
  const TTypeInfo* TypeInfoTraits<T>::Get() {                                                        \
    static const TTypeInfo* t = Keep(TTypeInfo{Kind, Name, {}, nullptr, nullptr, nullptr, nullptr}); \
    return t;                                                                                        \
  }
KW_BUILTIN(int32_t, TTypeKind::Integer, "Integer")
KW_BUILTIN(int16_t, TTypeKind::Integer, "Smallint")
KW_BUILTIN(uint8_t, TTypeKind::Integer, "Byte")
KW_BUILTIN(int64_t, TTypeKind::Integer, "Int64")
KW_BUILTIN(double, TTypeKind::Float, "Double")
KW_BUILTIN(AnsiString, TTypeKind::String, "string")
KW_BUILTIN(TNotifyEvent, TTypeKind::Method, "TNotifyEvent")
#undef KW_BUILTIN

const TTypeInfo* TypeInfoTraits<bool>::Get() {
  // The order matters: "False" is at index 0 and "True" at 1, matching the ordinals of bool.
  static const TTypeInfo* t =
      Keep(TTypeInfo{TTypeKind::Boolean, "Boolean", {"False", "True"}, nullptr, nullptr, nullptr, nullptr});
  return t;
}

bool TPropInfo::IsWritable() const {
  return static_cast<bool>(SetOrd) || static_cast<bool>(SetStr) || static_cast<bool>(SetFloat) ||
         static_cast<bool>(SetObj) || static_cast<bool>(SetMethod);
}

// Only stores its arguments. Publish runs at the first lookup, not here.
TClassInfo::TClassInfo(const char* name, const TClassInfo* parent, TObject* (*createPlain)(),
                       TObject* (*createComponent)(TComponent*), TObject* (*createItem)(TCollection*),
                       void (*publish)(TClassInfo&))
    : ClassName(name),
      Parent(parent),
      CreatePlain(createPlain),
      CreateComponent(createComponent),
      CreateItem(createItem),
      publish_(publish) {}

// Compares addresses, which works because each class has a single static TClassInfo. A class
// counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

// Runs once per class, under `call_once`. A Publish function must not look up properties of its
// own class, since that would re-enter the same flag.
void TClassInfo::EnsurePublished() const {
  std::call_once(once_, [this] {
    auto* self = const_cast<TClassInfo*>(this);
    if (publish_) publish_(*self);
    // Publishes the ancestors first, recursively, then copies their merged list as the starting
    // point.
    if (Parent) all_ = Parent->Properties();
    for (const auto& p : OwnProperties) {
      // A class may publish an inherited property again (with a new default): it keeps its
      // place and takes the new declaration.
      bool replaced = false;
      for (auto& existing : all_)
        if (rtl::SameText(existing->Name, p->Name)) {
          // With inherited A, B, C and a new B, the list stays A, B, C but the second entry is the
          // new declaration. Its InsertBefore is ignored.
          existing = p.get();
          replaced = true;
        }
      if (replaced) continue;
      // Searched afresh for each property, because an insertion invalidates iterators. With Left,
      // Top inherited, X placed before Top gives Left, X, Top; an unknown name leaves X at the
      // end.
      auto at = all_.end();
      if (!p->InsertBefore.empty())
        at = std::find_if(all_.begin(), all_.end(),
                          [&](const TPropInfo* e) { return rtl::SameText(e->Name, p->InsertBefore); });
      all_.insert(at, p.get());
    }
    // The keys are views into the Name of heap-allocated TPropInfo objects, so those names must
    // not change afterwards.
    for (const TPropInfo* p : all_) byName_.emplace(std::string_view(p->Name), p);
  });
}

const std::vector<const TPropInfo*>& TClassInfo::Properties() const {
  EnsurePublished();
  return all_;
}

const TPropInfo* TClassInfo::FindProperty(const AnsiString& name) const {
  EnsurePublished();
  auto it = byName_.find(std::string_view(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TMethodEntry* TClassInfo::FindMethod(const AnsiString& name) const {
  EnsurePublished();
  // Methods are not merged into one table: the walk starts at the most derived class, so its entry
  // hides an ancestor's of the same name.
  for (const TClassInfo* c = this; c; c = c->Parent) {
    c->EnsurePublished();
    for (const TMethodEntry& m : c->OwnMethods)
      if (rtl::SameText(m.Name, name)) return &m;
  }
  return nullptr;
}

const TFieldEntry* TClassInfo::FindField(const AnsiString& name) const {
  for (const TClassInfo* c = this; c; c = c->Parent) {
    c->EnsurePublished();
    for (const TFieldEntry& f : c->OwnFields)
      if (rtl::SameText(f.Name, name)) return &f;
  }
  return nullptr;
}

TObject* TClassInfo::Create(TComponent* owner) const {
  // Tried first, because a constructor whose owner has a default value fills both pointers, and
  // the plain one would drop the owner.
  if (CreateComponent) return CreateComponent(owner);
  if (CreatePlain) return CreatePlain();
  throw rtl::EInvalidOperation(rtl::Format("Cannot create an instance of %s", AnsiString(ClassName)));
}

}  // namespace classes
