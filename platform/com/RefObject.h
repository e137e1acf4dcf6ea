// RefObject: the reference counting and QueryInterface of a small COM object that answers a
// fixed list of interfaces, for the objects that need nothing more (error objects, type
// libraries, enumerators, sinks).
#pragma once

#include <atomic>
#include <tuple>
#include <type_traits>

#include "com/Unknown.h"

namespace com {

namespace detail {
// True when iid names I or one of the interfaces I derives from (IUnknown excluded: that is
// the object's identity).
template <class I>
bool InterfaceChainHas(REFIID iid) {
  if constexpr (std::is_same_v<I, IUnknown>) {
    return false;
  } else {
    if (iid == I::Iid) return true;
    using Parent = typename I::InterfaceBase;
    return InterfaceChainHas<Parent>(iid);
  }
}
}  // namespace detail

// A reference-counted object answering the interfaces Is and those they derive from (the first
// one's IUnknown is its identity); it deletes itself with its last reference. It starts with
// `initialRefs` references: 0 for one handed out through an AddRef (ComPtr's constructor), 1
// for one whose first reference goes out as it is made. QueryInterface refuses a null
// identifier reference (E_INVALIDARG), as a C caller may pass one.
template <class... Is>
class RefObject : public Is... {
 public:
  explicit RefObject(ULONG initialRefs = 0) : refs_(initialRefs) {}
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject() = default;
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsNullRef(&iid)) return E_INVALIDARG;
    if (iid == IUnknown::Iid) *out = static_cast<First*>(this);
    ((*out || !detail::InterfaceChainHas<Is>(iid) ? void() : void(*out = static_cast<Is*>(this))), ...);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG KW_STDCALL AddRef() override { return ++refs_; }
  ULONG KW_STDCALL Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  using First = std::tuple_element_t<0, std::tuple<Is...>>;
  std::atomic<ULONG> refs_;
};

}  // namespace com
