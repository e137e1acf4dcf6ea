// IUnknown, IClassFactory and the client smart pointer ComPtr.
//
// An interface is a struct of pure virtual functions in the order of its function table, with
// no data and no virtual destructor. On x86-64 Linux such a class has exactly the layout of the
// standard's C struct of function pointers (slot 0 QueryInterface, 1 AddRef, 2 Release, then the
// interface's own methods), so a client written from the COM standard alone can call our
// objects and we can call theirs. Each interface names its identifier as the static member Iid.
//
// The standard's calling convention is stdcall; x86-64 has a single convention, and KW_STDCALL
// marks the methods that would carry it.
#pragma once

#include <cstddef>
#include <utility>

#include "com/Guid.h"
#include "com/HResult.h"

#define KW_STDCALL

namespace com {

struct IUnknown {
  static constexpr GUID Iid = ParseGUID("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT KW_STDCALL QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG KW_STDCALL AddRef() = 0;
  virtual ULONG KW_STDCALL Release() = 0;

 protected:
  ~IUnknown() = default;  // objects die by Release, never by delete through an interface
};

struct IClassFactory : IUnknown {
  static constexpr GUID Iid = ParseGUID("{00000001-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual HRESULT KW_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT KW_STDCALL LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr const GUID& IID_IUnknown = IUnknown::Iid;
inline constexpr const GUID& IID_IClassFactory = IClassFactory::Iid;

// The identifier of an interface type.
template <class I>
constexpr const GUID& IidOf() {
  return I::Iid;
}

// A counted reference to an interface. Copying AddRefs, destruction and reset Release, moving
// transfers the reference; nothing else touches the count. As<J>() asks the object for another
// interface through QueryInterface.
template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  explicit ComPtr(I* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
  ComPtr(const ComPtr<J>& o) : ComPtr(static_cast<I*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {  // NOLINT(bugprone-unhandled-self-assignment): copy and swap
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr Attach(I* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  I* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out parameters: releases what is held and returns the slot to fill.
  I** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  // The slot as the void** of QueryInterface and CreateInstance.
  void** PutVoid() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

  I* Get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // QueryInterface for J: the reference, or empty when the object does not answer it.
  template <class J>
  ComPtr<J> As() const {
    ComPtr<J> r;
    if (p_) p_->QueryInterface(IidOf<J>(), r.PutVoid());
    return r;
  }
  template <class J>
  HRESULT As(ComPtr<J>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(IidOf<J>(), out.PutVoid());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  I* p_ = nullptr;
};

}  // namespace com
