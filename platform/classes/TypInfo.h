// Run-time type information of the component model: type descriptors for property types
// (integers, enumerations, sets, strings, booleans, floats, classes, events), the TSet and
// TEvent templates, and the class information every TObject carries: name, parent, virtual
// constructor, and the published property and method tables.
//
// A class publishes its properties once, in a static Publish function built from member
// pointers and accessors; the templates check the types at compile time:
//
//   class TTamanoArchivo2 : public classes::TComponent {
//     KW_CLASS(TTamanoArchivo2, classes::TComponent)
//     static void Publish(classes::Published<TTamanoArchivo2>& p) {
//       p.Property("NombreArchivo", &TTamanoArchivo2::NombreArchivo, &TTamanoArchivo2::SetNombreArchivo);
//       p.Property("Limite", &TTamanoArchivo2::Limite, &TTamanoArchivo2::SetLimite);
//       p.Property("OnLimite", &TTamanoArchivo2::OnLimite, &TTamanoArchivo2::SetOnLimite);
//     }
//   };
//   KW_IMPLEMENT_CLASS(TTamanoArchivo2)   // in the .cpp
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"

namespace classes {

using rtl::AnsiString;

class TObject;
class TPersistent;
class TComponent;
class TCollection;
struct TClassInfo;

enum class TTypeKind { Integer, Enumeration, Set, String, Boolean, Float, Class, Method };

// Describes the type of a published property.
struct TTypeInfo {
  TTypeKind Kind;
  AnsiString Name;
  std::vector<AnsiString> Names;               // enumeration members, by ordinal
  const TTypeInfo* ElementType = nullptr;      // sets: the enumeration
  const TClassInfo* (*ClassType)() = nullptr;  // classes
  // Integers with symbolic constants (colours, charsets): both directions, false when the
  // value or name has no constant.
  bool (*IntToIdent)(int64_t value, AnsiString& ident) = nullptr;
  bool (*IdentToInt)(const AnsiString& ident, int64_t& value) = nullptr;

  // The ordinal of an enumeration member name (case-insensitive), or -1.
  int IndexOfName(const AnsiString& name) const;
};

// ---- sets ------------------------------------------------------------------------------

// A set of enumeration members, one bit per ordinal, stored in `Storage` (one byte for the
// odometer styles, as the platform stores small sets).
template <class E, class Storage = uint32_t>
class TSet {
 public:
  using Element = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = static_cast<Storage>(bits);
    return s;
  }
  constexpr Storage Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= static_cast<Storage>(~Bit(e));
    return *this;
  }
  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr Storage Bit(E e) { return static_cast<Storage>(Storage(1) << static_cast<int>(e)); }
  Storage bits_ = 0;
};

// ---- events ----------------------------------------------------------------------------

// An event property's value: a callable, or a method bound by name. A handler bound from a
// form file remembers its method name so that the form can be written back; a designer binds
// names alone, without code to run.
template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using Signature = R(A...);
  TEvent() = default;
  TEvent(std::nullptr_t) {}
  template <class F>
  requires(std::is_invocable_r_v<R, F&, A...> && !std::is_same_v<std::decay_t<F>, TEvent>) TEvent(F f)
      : fn_(std::move(f)) {}
  template <class C, class Obj>
  requires std::is_base_of_v<C, Obj> TEvent(Obj* object, R (C::*method)(A...))
      : fn_([object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); }),
        data_(reinterpret_cast<const void*>(object)) {}

  // True when a handler is assigned (code to run, or at least a method name).
  bool Assigned() const { return static_cast<bool>(fn_) || !name_.empty(); }
  explicit operator bool() const { return Assigned(); }
  R operator()(A... args) const {
    if (fn_) return fn_(std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>) return R{};
  }
  const AnsiString& MethodName() const { return name_; }
  TEvent& SetMethodName(AnsiString name) {
    name_ = std::move(name);
    return *this;
  }
  const void* Data() const { return data_; }

 private:
  std::function<R(A...)> fn_;
  const void* data_ = nullptr;
  AnsiString name_;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// ---- type descriptors of C++ types -----------------------------------------------------

const TTypeInfo* MakeEnumType(const char* name, std::initializer_list<const char*> members);
const TTypeInfo* MakeSetType(const char* name, const TTypeInfo* element);
const TTypeInfo* MakeIntegerType(const char* name, bool (*toIdent)(int64_t, AnsiString&) = nullptr,
                                 bool (*toInt)(const AnsiString&, int64_t&) = nullptr);

// TypeInfoTraits<T>::Get() gives the descriptor of a property type. Enumerations, sets and
// named integer types declare theirs with KW_ENUM_TYPE, KW_SET_TYPE and KW_INTEGER_TYPE, found
// through argument-dependent lookup of TypeInfoOf.
template <class T, class = void>
struct TypeInfoTraits {
  static const TTypeInfo* Get() { return TypeInfoOf(static_cast<T*>(nullptr)); }
};
template <>
struct TypeInfoTraits<int32_t> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<int16_t> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<uint8_t> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<int64_t> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<bool> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<double> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<AnsiString> {
  static const TTypeInfo* Get();
};
template <class Sig>
struct TypeInfoTraits<TEvent<Sig>> {
  static const TTypeInfo* Get();
};
template <>
struct TypeInfoTraits<TNotifyEvent> {
  static const TTypeInfo* Get();
};

template <class T>
const TTypeInfo* TypeInfo() {
  return TypeInfoTraits<std::remove_cvref_t<T>>::Get();
}

#define KW_ENUM_TYPE(E, ...)                                                           \
  [[maybe_unused]] inline const ::classes::TTypeInfo* TypeInfoOf(E*) {                 \
    static const ::classes::TTypeInfo* t = ::classes::MakeEnumType(#E, {__VA_ARGS__}); \
    return t;                                                                          \
  }
#define KW_SET_TYPE(S, E)                                                                        \
  [[maybe_unused]] inline const ::classes::TTypeInfo* TypeInfoOf(S*) {                           \
    static const ::classes::TTypeInfo* t = ::classes::MakeSetType(#S, ::classes::TypeInfo<E>()); \
    return t;                                                                                    \
  }
#define KW_INTEGER_TYPE(T, toIdent, toInt)                                                 \
  [[maybe_unused]] inline const ::classes::TTypeInfo* TypeInfoOf(T*) {                     \
    static const ::classes::TTypeInfo* t = ::classes::MakeIntegerType(#T, toIdent, toInt); \
    return t;                                                                              \
  }

// ---- published properties --------------------------------------------------------------

// A reference to an event handler as the form file shows it.
struct TMethodRef {
  AnsiString Name;
  bool Assigned = false;
};

// One published property: name, type, type-erased accessors, declared default, stored flag.
struct TPropInfo {
  AnsiString Name;
  const TTypeInfo* PropType = nullptr;
  // Ordinal kinds (integer, enumeration, set, boolean): the value as an integer (sets: bits).
  std::function<int64_t(const TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<AnsiString(const TObject*)> GetStr;
  std::function<void(TObject*, const AnsiString&)> SetStr;
  std::function<double(const TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  // Class kind: the sub-object or the referenced component.
  std::function<TObject*(const TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  // Method kind.
  std::function<TMethodRef(const TObject*)> GetMethod;
  // Binds the handler `name` of `root` (a value made by the root's method table, or a name
  // alone when `bound` is empty); false when the method does not fit the event.
  std::function<bool(TObject*, const std::any& bound, const AnsiString& name)> SetMethod;
  std::function<void(TObject*)> ClearMethod;

  // Integer kinds: the range of the C++ type behind the property; form values outside it are
  // refused rather than wrapped.
  int64_t MinValue = INT64_MIN, MaxValue = INT64_MAX;
  std::optional<int64_t> Default;              // ordinals only; none: always stored
  std::function<bool(const TObject*)> Stored;  // empty: stored
  // Strings: whether an empty value is written too (a '' the form file gave); empty: never.
  std::function<bool(const TObject*)> EmptyStored;
  // Where a new property goes among the inherited ones: before the one of this name (empty:
  // after them), so that form files list it where the class library's writers do.
  AnsiString InsertBefore;

  bool IsWritable() const;
  bool IsStored(const TObject* instance) const { return !Stored || Stored(instance); }
};

// One published method: a handler that form files bind to events by name.
struct TMethodEntry {
  AnsiString Name;
  std::function<std::any(TObject* instance)> Bind;  // a TEvent<Sig> bound to the instance
};

// One published field: a root's member that the form reader points at the owned component of
// the same name once it has created it.
struct TFieldEntry {
  AnsiString Name;
  // False when the component is not of the field's class.
  std::function<bool(TObject* root, TObject* component)> Assign;
};

// ---- class information -----------------------------------------------------------------

namespace detail {
// Component and property names compare without ASCII case (they are identifiers).
struct CaselessHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 1099511628211ull;
    return h;
  }
};
struct CaselessEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return rtl::SameText(a, b); }
};
}  // namespace detail

struct TClassInfo {
  using PublishFn = void (*)(void* builder);
  TClassInfo(const char* name, const TClassInfo* parent, TObject* (*createPlain)(),
             TObject* (*createComponent)(TComponent*), TObject* (*createItem)(TCollection*),
             void (*publish)(TClassInfo&));

  const char* ClassName;
  const TClassInfo* Parent;
  // Virtual constructors, by the shape of the class's constructor (null when it has none).
  TObject* (*CreatePlain)();
  TObject* (*CreateComponent)(TComponent* owner);
  TObject* (*CreateItem)(TCollection* collection);

  bool InheritsFrom(const TClassInfo& other) const;
  // All published properties, ancestors first, in declaration order.
  const std::vector<const TPropInfo*>& Properties() const;
  // Case-insensitive lookups; null when absent.
  const TPropInfo* FindProperty(const AnsiString& name) const;
  const TMethodEntry* FindMethod(const AnsiString& name) const;
  const TFieldEntry* FindField(const AnsiString& name) const;
  // Creates an instance with the constructor the class has (owner for components, collection
  // for collection items). Raises EInvalidOperation when the class cannot be constructed so.
  TObject* Create(TComponent* owner = nullptr) const;

  // Filled by Publish, once.
  std::vector<std::unique_ptr<TPropInfo>> OwnProperties;
  std::vector<TMethodEntry> OwnMethods;
  std::vector<TFieldEntry> OwnFields;

 private:
  void EnsurePublished() const;
  void (*publish_)(TClassInfo&);
  mutable std::once_flag once_;
  mutable std::vector<const TPropInfo*> all_;
  mutable std::unordered_map<std::string_view, const TPropInfo*, detail::CaselessHash, detail::CaselessEqual> byName_;
};

// The builder handed to a class's Publish. Property() deduces the kind from the accessor types.
template <class C>
class Published {
 public:
  explicit Published(TClassInfo& info) : info_(info) {}

  class PropRef {
   public:
    explicit PropRef(TPropInfo& p) : p_(p) {}
    // The declared default: a value equal to it is not written to form files.
    template <class V>
    PropRef& Default(V v) {
      if constexpr (requires { v.Bits(); })
        p_.Default = static_cast<int64_t>(v.Bits());
      else
        p_.Default = static_cast<int64_t>(v);
      return *this;
    }
    // Lists the property before the inherited property `name` (see TPropInfo::InsertBefore).
    PropRef& Before(const char* name) {
      p_.InsertBefore = name;
      return *this;
    }
    PropRef& Stored(bool stored) {
      p_.Stored = [stored](const TObject*) { return stored; };
      return *this;
    }
    PropRef& Stored(bool (C::*stored)() const) {
      p_.Stored = [stored](const TObject* o) { return (static_cast<const C*>(o)->*stored)(); };
      return *this;
    }
    // A string property whose empty value is written when `stored` says so.
    PropRef& EmptyStored(bool (C::*stored)() const) {
      p_.EmptyStored = [stored](const TObject* o) { return (static_cast<const C*>(o)->*stored)(); };
      return *this;
    }

   private:
    TPropInfo& p_;
  };

  // A property read with `getter` and written with `setter` (null for read-only).
  template <class R, class CG, class V = std::remove_cvref_t<R>, class CS = C, class W = V>
  PropRef Property(const char* name, R (CG::*getter)() const, void (CS::*setter)(W) = nullptr) {
    using T = std::remove_cvref_t<R>;
    static_assert(std::is_same_v<T, std::remove_cvref_t<W>> || std::is_pointer_v<T>,
                  "getter and setter must agree on the property type");
    auto& p = NewProp(name);
    auto get = [getter](const TObject* o) -> decltype(auto) { return (static_cast<const C*>(o)->*getter)(); };
    auto set = [setter](TObject* o, W v) { (static_cast<C*>(o)->*setter)(std::forward<W>(v)); };
    if constexpr (std::is_pointer_v<T>) {
      using O = std::remove_cv_t<std::remove_pointer_t<T>>;
      static_assert(std::is_base_of_v<TObject, O>, "class properties hold TObject descendants");
      p.PropType = ClassTypeInfo<O>();
      p.GetObj = [get](const TObject* o) -> TObject* { return const_cast<O*>(get(o)); };
      if (setter) p.SetObj = [set](TObject* o, TObject* v) { set(o, static_cast<std::remove_cvref_t<W>>(v)); };
    } else if constexpr (std::is_same_v<T, AnsiString>) {
      p.PropType = TypeInfo<AnsiString>();
      p.GetStr = [get](const TObject* o) { return AnsiString(get(o)); };
      if (setter) p.SetStr = [set](TObject* o, const AnsiString& v) { set(o, v); };
    } else if constexpr (std::is_floating_point_v<T>) {
      p.PropType = TypeInfo<double>();
      p.GetFloat = [get](const TObject* o) { return static_cast<double>(get(o)); };
      if (setter) p.SetFloat = [set](TObject* o, double v) { set(o, static_cast<T>(v)); };
    } else if constexpr (requires { typename T::Signature; }) {
      p.PropType = TypeInfo<T>();
      p.GetMethod = [get](const TObject* o) {
        const T& e = get(o);
        return TMethodRef{e.MethodName(), e.Assigned()};
      };
      if (setter) {
        p.SetMethod = [set](TObject* o, const std::any& bound, const AnsiString& method) {
          T e;
          if (bound.has_value()) {
            const T* b = std::any_cast<T>(&bound);
            if (!b) return false;
            e = *b;
          }
          e.SetMethodName(method);
          set(o, e);
          return true;
        };
        p.ClearMethod = [set](TObject* o) { set(o, T()); };
      }
    } else if constexpr (requires(T t) {
                           t.Bits();
                           T::FromBits(0);
                         }) {
      p.PropType = TypeInfo<T>();
      p.GetOrd = [get](const TObject* o) { return static_cast<int64_t>(get(o).Bits()); };
      if (setter) p.SetOrd = [set](TObject* o, int64_t v) { set(o, T::FromBits(static_cast<uint64_t>(v))); };
    } else {
      static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "unsupported property type");
      p.PropType = TypeInfo<T>();
      using Ordinal =
          typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
      if constexpr (!std::is_same_v<Ordinal, bool> && !std::is_same_v<Ordinal, uint64_t>) {
        p.MinValue = std::numeric_limits<Ordinal>::min();
        p.MaxValue = std::numeric_limits<Ordinal>::max();
      }
      p.GetOrd = [get](const TObject* o) { return static_cast<int64_t>(get(o)); };
      if (setter) p.SetOrd = [set](TObject* o, int64_t v) { set(o, static_cast<T>(v)); };
    }
    return PropRef(p);
  }

  // A handler that form files can bind to an event of matching signature by its name.
  template <class R, class CM, class... A>
  void Method(const char* name, R (CM::*method)(A...)) {
    TMethodEntry m;
    m.Name = name;
    m.Bind = [method](TObject* instance) -> std::any { return TEvent<R(A...)>(static_cast<C*>(instance), method); };
    info_.OwnMethods.push_back(std::move(m));
  }

  // A member that the form reader sets to the component of this name when it creates it.
  template <class T, class CF>
  void Field(const char* name, T* CF::*member) {
    static_assert(std::is_base_of_v<TObject, T>, "published fields hold TObject descendants");
    TFieldEntry f;
    f.Name = name;
    f.Assign = [member](TObject* root, TObject* component) {
      T* typed = dynamic_cast<T*>(component);
      if (!typed) return false;
      static_cast<C*>(root)->*member = typed;
      return true;
    };
    info_.OwnFields.push_back(std::move(f));
  }

 private:
  template <class O>
  static const TTypeInfo* ClassTypeInfo();
  TPropInfo& NewProp(const char* name) {
    info_.OwnProperties.push_back(std::make_unique<TPropInfo>());
    info_.OwnProperties.back()->Name = name;
    return *info_.OwnProperties.back();
  }
  TClassInfo& info_;
};

// The descriptor of a class type, for class properties.
const TTypeInfo* MakeClassType(const TClassInfo* (*classInfo)());

template <class C>
template <class O>
const TTypeInfo* Published<C>::ClassTypeInfo() {
  static const TTypeInfo* t = MakeClassType([]() -> const TClassInfo* { return &O::ClassInfo(); });
  return t;
}

template <class Sig>
const TTypeInfo* TypeInfoTraits<TEvent<Sig>>::Get() {
  static const TTypeInfo* t = [] {
    static TTypeInfo info{TTypeKind::Method, "TMethod", {}, nullptr, nullptr, nullptr, nullptr};
    return &info;
  }();
  return t;
}

// ---- class declaration macros ----------------------------------------------------------

namespace detail {
template <class C>
TObject* CreatePlainThunk() {
  if constexpr (!std::is_abstract_v<C> && std::is_default_constructible_v<C>)
    return new C();
  else
    return nullptr;
}
template <class C>
TObject* CreateComponentThunk(TComponent* owner) {
  if constexpr (!std::is_abstract_v<C> && std::is_constructible_v<C, TComponent*>)
    return new C(owner);
  else {
    (void)owner;
    return nullptr;
  }
}
template <class C>
TObject* CreateItemThunk(TCollection* collection) {
  if constexpr (!std::is_abstract_v<C> && std::is_constructible_v<C, TCollection*>)
    return new C(collection);
  else {
    (void)collection;
    return nullptr;
  }
}
template <class C>
void PublishThunk(TClassInfo& info) {
  // Only a Publish the class declares itself: an inherited one belongs to the parent.
  if constexpr (requires { static_cast<void (*)(Published<C>&)>(&C::Publish); }) {
    Published<C> p(info);
    C::Publish(p);
  }
}
template <class C>
constexpr bool kHasPlain = !std::is_abstract_v<C> && std::is_default_constructible_v<C>;
template <class C>
constexpr bool kHasComponent = !std::is_abstract_v<C> && std::is_constructible_v<C, TComponent*>;
template <class C>
constexpr bool kHasItem = !std::is_abstract_v<C> && std::is_constructible_v<C, TCollection*>;
}  // namespace detail

#define KW_CLASS(Self, Base)                                \
 public:                                                    \
  using inherited = Base;                                   \
  static const ::classes::TClassInfo& ClassInfo();          \
  const ::classes::TClassInfo& ClassType() const override { \
    return Self::ClassInfo();                               \
  }                                                         \
                                                            \
 public:

#define KW_IMPLEMENT_CLASS(Self)                                                                           \
  const ::classes::TClassInfo& Self::ClassInfo() {                                                         \
    static const ::classes::TClassInfo info(                                                               \
        #Self, &Self::inherited::ClassInfo(),                                                              \
        ::classes::detail::kHasPlain<Self> ? &::classes::detail::CreatePlainThunk<Self> : nullptr,         \
        ::classes::detail::kHasComponent<Self> ? &::classes::detail::CreateComponentThunk<Self> : nullptr, \
        ::classes::detail::kHasItem<Self> ? &::classes::detail::CreateItemThunk<Self> : nullptr,           \
        &::classes::detail::PublishThunk<Self>);                                                           \
    return info;                                                                                           \
  }

}  // namespace classes
