// The marshaller of remote calls, driven by type information: the client's proxy, whose
// function table is made of libffi closures that turn a native call into a CallReply request,
// and the server's stub, which turns such a request back into a native call of the real object.
// Both read the same call plans as ITypeInfo::Invoke (DispatchTable.h), so a member is marshalled
// exactly when it can be late-bound.
//
// An interface pointer crosses as a reference of its own (WireValue::Object or Ref): the
// receiver gets this process's own object back when it comes home, else the one proxy of that
// remote object. IDispatch and event dispinterfaces are marshalled by late binding alone: their
// GetIDsOfNames (slot 5) and Invoke (slot 6) cross as calls of their own.
//
// Values of pure [out] scalar parameters travel to the server too: the real object starts from
// the caller's value, and a member that leaves its result untouched (a read that reports S_FALSE)
// leaves the caller's variable as it was. Results are written back only when the call succeeds.
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include <map>

#include "com/DispatchTable.h"
#include "com/Remote.h"
#include "com/TypeLib.h"
#include "rtl/SysUtils.h"

namespace com::remote {

namespace {

using detail::DispatchTable;
using detail::FuncPlan;
using detail::ParamPlan;
using detail::ParamShape;

// Publishes the text as the calling thread's error information, with iid as the interface
// concerned. When no error object can be created the old information stays.
void SetErrorText(const rtl::AnsiString& text, REFIID iid = GUID_NULL) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  rtl::WideString w = rtl::AnsiToWide(text);
  create->SetDescription(w.data());
  create->SetGUID(iid);
  SetErrorInfo(0, create.As<IErrorInfo>().Get());
}

// These types fit in the eight bytes of llVal and own nothing. A pure [out] variable of such a
// type can be read before a call and overwritten after it without freeing, which is why Forward
// treats them apart from strings and objects.
bool IsScalar(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

class Proxy;
Proxy* AsProxy(IUnknown* p);
std::shared_ptr<RemoteRef> RefOf(Proxy* p);

bool IsObject(VARTYPE vt) {
  return vt == VT_UNKNOWN || vt == VT_DISPATCH;
}

// The object `p` as it crosses the wire, passed as `iid`: a proxy's own reference, or this
// process's object by its identity. E_NOINTERFACE when the object does not answer `iid`.
HRESULT MarshalObject(IUnknown* p, REFIID iid, REFCLSID clsid, WireValue& w) {
  // Fills in only the object part; the caller sets w.Vt. A null pointer leaves Object and Ref both
  // empty, which UnmarshalObject turns back into null.
  w.ObjectIid = iid;
  w.ObjectClass = clsid;
  if (!p) return S_OK;
  // A proxy hands over the reference it holds, so the remote object itself is passed on and not a
  // wrapper around the proxy. Its interface is not checked here; w.ObjectIid tells the receiver
  // what to ask for.
  if (Proxy* proxy = AsProxy(p)) {
    w.Ref = RefOf(proxy);
    return S_OK;
  }
  // This reference only proves that the object answers iid. What is kept is its IUnknown, the one
  // pointer that COM requires to be the same for each query, so the object is recognised however
  // it was passed.
  ComPtr<IUnknown> check;
  if (FAILED(p->QueryInterface(iid, check.PutVoid()))) return E_NOINTERFACE;
  return p->QueryInterface(IUnknown::Iid, w.Object.PutVoid());
}

// A value of declared type `vt` at `p` as it crosses the wire; an interface pointer is passed
// as `iid`, and `clsid`'s type library describes it. E_NOTIMPL for a type that is not carried.
HRESULT ToWire(VARTYPE vt, const void* p, WireValue& w, REFCLSID clsid, REFIID iid) {
  w = WireValue{};
  w.Vt = vt;
  switch (vt) {
    case VT_I1:
      // NOLINTNEXTLINE(bugprone-signed-char-misuse): a signed byte, widened with its sign
      w.Int = *static_cast<const int8_t*>(p);
      return S_OK;
    case VT_UI1:
      w.Int = *static_cast<const uint8_t*>(p);
      return S_OK;
    case VT_I2:
    case VT_BOOL:
      // VT_BOOL is read as a signed 16-bit value, so true (0xFFFF) becomes -1 and FromWire makes
      // it 0xFFFF again.
      w.Int = *static_cast<const int16_t*>(p);
      return S_OK;
    case VT_UI2:
      w.Int = *static_cast<const uint16_t*>(p);
      return S_OK;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      w.Int = *static_cast<const int32_t*>(p);
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      w.Int = *static_cast<const uint32_t*>(p);
      return S_OK;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      // Eight bytes are copied as they are: a VT_UI8 above the signed range becomes a negative
      // Int, and FromWire copies the same bits back.
      std::memcpy(&w.Int, p, 8);
      return S_OK;
    case VT_R4:
      w.Real = *static_cast<const float*>(p);
      return S_OK;
    case VT_R8:
    case VT_DATE:
      w.Real = *static_cast<const double*>(p);
      return S_OK;
    case VT_BSTR: {
      BSTR b = *static_cast<const BSTR*>(p);
      // The length comes from the BSTR itself, so embedded NULs are kept. A null BSTR and an empty
      // one both give an empty Text; the receiver cannot tell them apart.
      if (b) w.Text.assign(b, SysStringLen(b));
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return MarshalObject(*static_cast<IUnknown* const*>(p), iid, clsid, w);
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    default:
      return E_NOTIMPL;
  }
}

HRESULT VariantToWire(const VARIANT& v, WireValue& w, REFCLSID clsid) {
  // A reference to a VARIANT is followed once and the inner value is sent. An inner VARIANT that
  // is again such a reference is refused, which also limits the recursion to one step.
  if (v.vt == (VT_BYREF | VT_VARIANT)) {
    if (!v.pvarVal || v.pvarVal->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
    return VariantToWire(*v.pvarVal, w, clsid);
  }
  const VARTYPE vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  const IID& iid = vt == VT_DISPATCH ? IDispatch::Iid : IUnknown::Iid;
  // With VT_BYREF the data lies behind the pointer, without it in the union itself, whose members
  // all start at the address of llVal.
  if (v.vt & VT_BYREF) {
    if (!v.byref) return E_INVALIDARG;
    return ToWire(vt, v.byref, w, clsid, iid);
  }
  return ToWire(v.vt, &v.llVal, w, clsid, iid);
}

// Stores a wire value as declared type `vt` at `p`; a BSTR is newly allocated, an interface
// pointer (as `iid`, described by `clsid`'s library) holds one reference. Fails only for an
// interface that cannot be had, leaving null.
HRESULT FromWire(VARTYPE vt, const WireValue& w, void* p, REFCLSID clsid, REFIID iid) {
  // vt is the type declared at the destination and alone decides how many bytes are written. w.Vt
  // is not looked at, so a value that arrives with another type is still stored in the
  // destination's size.
  switch (vt) {
    case VT_I1:
    case VT_UI1: {
      // Signed and unsigned kinds share a case because only the low bits matter: Int -1 becomes
      // 0xFF, which an int8_t reads as -1 and a uint8_t as 255.
      auto x = static_cast<uint8_t>(w.Int);
      std::memcpy(p, &x, 1);
      return S_OK;
    }
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: {
      auto x = static_cast<uint16_t>(w.Int);
      std::memcpy(p, &x, 2);
      return S_OK;
    }
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: {
      auto x = static_cast<uint32_t>(w.Int);
      std::memcpy(p, &x, 4);
      return S_OK;
    }
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      std::memcpy(p, &w.Int, 8);
      return S_OK;
    case VT_R4: {
      auto x = static_cast<float>(w.Real);
      std::memcpy(p, &x, 4);
      return S_OK;
    }
    case VT_R8:
    case VT_DATE:
      std::memcpy(p, &w.Real, 8);
      return S_OK;
    case VT_BSTR: {
      // The new pointer is stored over the old one without freeing it, so callers release what the
      // destination held before they come here. The same holds for objects below.
      BSTR b = SysAllocStringLen(w.Text.data(), static_cast<UINT>(w.Text.size()));
      std::memcpy(p, &b, sizeof b);
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      void* object = nullptr;
      HRESULT hr = UnmarshalObject(w, clsid, iid, &object);
      std::memcpy(p, &object, sizeof object);
      return hr;
    }
    default:
      return S_OK;
  }
}

// A VARIANT holding the wire value (the caller owns it); anything not carried becomes VT_EMPTY.
HRESULT WireToVariant(const WireValue& w, VARIANT* v, REFCLSID clsid) {
  VariantInit(v);
  // VT_NULL passes this test although it has no payload, so that it arrives as VT_NULL and not as
  // VT_EMPTY.
  if (!IsScalar(w.Vt) && w.Vt != VT_BSTR && w.Vt != VT_NULL && !IsObject(w.Vt)) return S_OK;
  v->vt = w.Vt;
  HRESULT hr = FromWire(w.Vt, w, &v->llVal, clsid, w.Vt == VT_DISPATCH ? IDispatch::Iid : IUnknown::Iid);
  // vt was set before the value was fetched; resetting it keeps a later VariantClear from
  // releasing an object that was not obtained.
  if (FAILED(hr)) v->vt = VT_EMPTY;
  return hr;
}

// Sets the calling thread's error information from a reply; clears it when there is none.
void TakeErrorInfo(const CallReply& reply) {
  // A reply without error information clears the thread's, so a caller that looks after this call
  // does not find the message of an earlier one.
  if (!reply.Error) {
    SetErrorInfo(0, nullptr);
    return;
  }
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  create->SetSource(const_cast<LPOLESTR>(reply.Error->Source.c_str()));
  create->SetDescription(const_cast<LPOLESTR>(reply.Error->Description.c_str()));
  create->SetHelpFile(const_cast<LPOLESTR>(reply.Error->HelpFile.c_str()));
  create->SetHelpContext(reply.Error->HelpContext);
  create->SetGUID(reply.Error->Iid);
  SetErrorInfo(0, create.As<IErrorInfo>().Get());
}

// The calling thread's error information, for a failed call's reply.
std::optional<WireError> GiveErrorInfo() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return std::nullopt;
  WireError e;
  // Takes over the BSTR: copies the text with its length, then frees it. b is reset to null before
  // each getter, so that one which succeeds without setting it cannot cause a second free.
  auto text = [](BSTR b) {
    std::u16string s;
    if (b) s.assign(b, SysStringLen(b));
    SysFreeString(b);
    return s;
  };
  BSTR b = nullptr;
  if (SUCCEEDED(info->GetSource(&b))) e.Source = text(b);
  b = nullptr;
  if (SUCCEEDED(info->GetDescription(&b))) e.Description = text(b);
  b = nullptr;
  if (SUCCEEDED(info->GetHelpFile(&b))) e.HelpFile = text(b);
  info->GetHelpContext(&e.HelpContext);
  info->GetGUID(&e.Iid);
  return e;
}

WireValue IntValue(int64_t v) {
  WireValue w;
  w.Vt = VT_I4;
  w.Int = v;
  return w;
}

// The slots of IDispatch's own members as they cross for late-bound interfaces.
constexpr uint16_t kGetIDsOfNamesSlot = 5, kInvokeSlot = 6;
// How an Invoke argument was passed.
enum ArgKind : int64_t { kArgValue = 0, kArgScalarRef = 1, kArgVariantRef = 2 };

// The connection-point interfaces, which no type library describes, are marshalled by hand:
// FindConnectionPoint (slot 4) of the container; GetConnectionInterface (3),
// GetConnectionPointContainer (4), Advise (5) and Unadvise (6) of a point. Their enumerators
// are not marshalled.
constexpr GUID kConnectionPointContainer = ParseGUID("{B196B284-BAB4-101A-B69C-00AA00341D07}");
constexpr GUID kConnectionPoint = ParseGUID("{B196B286-BAB4-101A-B69C-00AA00341D07}");

// A GUID as it crosses: VT_CLSID with its 16 bytes as eight code units.
WireValue GuidValue(const GUID& g) {
  WireValue w;
  w.Vt = VT_CLSID;
  w.Text.resize(sizeof g / 2);
  std::memcpy(w.Text.data(), &g, sizeof g);
  return w;
}
bool GuidFromWire(const WireValue& w, GUID& g) {
  if (w.Vt != VT_CLSID || w.Text.size() != sizeof g / 2) return false;
  std::memcpy(&g, w.Text.data(), sizeof g);
  return true;
}

// The shapes whose native argument is itself a pointer to storage. These are read back after a
// call, and they need one more level of indirection in the libffi argument arrays.
bool IsPointerShape(ParamShape s) {
  return s == ParamShape::ByRef || s == ParamShape::VariantRef || s == ParamShape::Retval;
}

// The first slot of an interface's own members: after IUnknown's three, or IDispatch's seven.
int FirstOwnSlot(const IdlTypeInfo& type) {
  // AddFace also uses the result as a test: 7 means that the interface carries IDispatch. In the
  // stub it is the lowest slot that a request may name.
  return (type.Flags & (TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL)) ? 7 : 3;
}

// The three stay together because type points into model->Types and the table is built from the
// same library; model keeps that library alive.
struct TableOf {
  std::shared_ptr<const IdlLibrary> model;
  std::unique_ptr<DispatchTable> table;
  const IdlTypeInfo* type = nullptr;
};

// The call plans of the interface that `info` describes; false when it is not one of ours.
bool BuildTable(ITypeInfo* info, TableOf& out) {
  ComPtr<ITypeLib> lib;
  UINT index = 0;
  if (!info || FAILED(info->GetContainingTypeLib(lib.ReleaseAndGetAddressOf(), &index))) return false;
  out.model = TypeLibModel(lib.Get());
  if (!out.model || index >= out.model->Types.size()) return false;
  out.type = &out.model->Types[index];
  // Only an interface with function-table slots can be planned; a dispinterface is turned away
  // here and goes by late binding.
  if (out.type->Kind != TKIND_INTERFACE) return false;
  out.table = std::make_unique<DispatchTable>(*out.model, static_cast<int>(index));
  return true;
}

const FuncPlan* PlanForSlot(const DispatchTable& table, int slot) {
  for (const FuncPlan& f : table.Funcs())
    if (f.Slot == slot) return &f;
  return nullptr;
}

// ---- the proxy ----

// One interface of the proxy: what a client's pointer points at.
struct TearOff {
  // Must stay the first member: a COM caller finds the function table through the first word of
  // the object its pointer names, and the thunks cast that same pointer back to TearOff.
  void** vtable;
  Proxy* owner;
  struct Face* face;
};

// The user data of one closure. The native caller supplies only the member's arguments, so this is
// how CallThunk learns which proxy, face and member it stands for.
struct ClosureData {
  Proxy* owner;
  struct Face* face;
  const FuncPlan* plan;
};

// The run-time type information that a C++ client compiled with dynamic-type checks expects in
// front of a function table: the interface as the generated declarations name it
// ("<Library>_TLB::<Interface>"), derived from IDispatch or IUnknown. One per interface, kept
// for the life of the process.
const std::type_info* ClientTypeInfo(const std::string& ns, const std::string& name, bool dispatchable) {
  static std::mutex lock;
  static auto* known = new std::map<std::string, const std::type_info*>;
  // This is the nested-name mangling of the Itanium C++ ABI, with each length in front of its
  // name: "activex" and "IConnectionPoint" give "N7activex16IConnectionPointE".
  const std::string mangled = "N" + std::to_string(ns.size()) + ns + std::to_string(name.size()) + name + "E";
  std::lock_guard<std::mutex> guard(lock);
  auto it = known->find(mangled);
  if (it != known->end()) return it->second;
  const auto* base = static_cast<const abi::__class_type_info*>(dispatchable ? &typeid(IDispatch) : &typeid(IUnknown));
  // A type_info keeps only a pointer to its name, so each name gets a heap buffer that is never
  // freed.
  static auto* names = new std::vector<std::unique_ptr<char[]>>;
  names->push_back(std::make_unique<char[]>(mangled.size() + 1));
  std::memcpy(names->back().get(), mangled.c_str(), mangled.size() + 1);
  const std::type_info* info = new abi::__si_class_type_info(names->back().get(), base);
  known->emplace(mangled, info);
  return info;
}

constexpr std::size_t kVtablePrefix = 2;  // offset to top, type information

// What a face's function table is made of: the members of an interface's type information,
// IDispatch's late binding alone, or IUnknown's three.
enum class FaceKind { Typed, LateBound, Bare };

// One function table and all that its closures refer to. A face is built on the heap and then
// handed to the proxy by Keep. The closures hold the address of the face, of its plans and of its
// data entries, so it must not be copied or moved, and vtable must not be resized after Keep.
struct Face {
  IID iid{};
  FaceKind kind = FaceKind::Typed;
  ComPtr<ITypeInfo> info;
  TableOf table;
  bool dispatchable = false;
  std::vector<void*> vtable;  // kVtablePrefix entries, then the slots
  std::vector<ffi_closure*> closures;
  std::vector<std::unique_ptr<ClosureData>> data;
  TearOff tear{};
  ~Face() {
    // The closures are freed in the destructor's body, while the plans and ClosureData they refer
    // to still exist; members are destroyed after it.
    for (ffi_closure* c : closures) ffi_closure_free(c);
  }
};

// The proxies alive, by their remote reference: one per remote object, so that an object
// passed twice gives the same proxy.
std::mutex gProxiesLock;
// The map is allocated once and never freed, so a proxy released during program exit can still
// find it. Its entries do not own the proxies.
std::map<const RemoteRef*, Proxy*>& Proxies() {
  static auto* m = new std::map<const RemoteRef*, Proxy*>;
  return *m;
}

class Proxy {
 public:
  // The assignment also replaces the entry of an older proxy for the same reference that has
  // reached zero but has not yet left the map. refs_ starts at one, and that reference belongs to
  // whoever made the proxy.
  Proxy(std::shared_ptr<RemoteRef> ref, const CLSID& clsid) : ref_(std::move(ref)), clsid_(clsid) {
    std::lock_guard<std::mutex> lock(gProxiesLock);
    Proxies()[ref_.get()] = this;
  }
  ~Proxy() {
    // This runs before ref_ is destroyed, so the map's key still names a live RemoteRef whose
    // address cannot have been reused.
    std::lock_guard<std::mutex> lock(gProxiesLock);
    auto it = Proxies().find(ref_.get());
    // The second test matters when a newer proxy has taken the entry: the dying one then leaves it
    // in place.
    if (it != Proxies().end() && it->second == this) Proxies().erase(it);
  }

  // The live proxy of `ref` with one more reference, or null.
  static Proxy* Find(const RemoteRef* ref) {
    std::lock_guard<std::mutex> lock(gProxiesLock);
    auto it = Proxies().find(ref);
    if (it == Proxies().end()) return nullptr;
    // A plain increment could raise the count from 0 to 1 while Release is already deleting the
    // proxy. The loop adds one only to a count it has seen as non-zero: at 2 it tries 2 to 3, and
    // if another thread made it 1 meanwhile, n is reloaded and it tries 1 to 2. The destructor
    // needs the same lock, so the proxy cannot be freed during the search.
    ULONG n = it->second->refs_.load();
    while (n != 0)  // a proxy on its way out is not revived
      if (it->second->refs_.compare_exchange_weak(n, n + 1)) return it->second;
    return nullptr;
  }

  // Adds the face for `iid`; E_NOINTERFACE (with error information) when it cannot be built.
  HRESULT AddFace(REFIID iid, ITypeInfo* info, Face** out) {
    auto face = std::make_unique<Face>();
    face->iid = iid;
    face->info = ComPtr<ITypeInfo>(info);
    if (!BuildTable(info, face->table)) {
      SetErrorText("The interface " + GUIDToString(iid) + " has no type information that could marshal it", iid);
      return E_NOINTERFACE;
    }
    face->dispatchable = FirstOwnSlot(*face->table.type) == 7;
    int slots_ = 0;
    // The table must reach the highest slot that a plan names and have at least seven entries: a
    // highest slot of 9 gives ten entries, an interface with only slots 3 and 4 still gets seven.
    // Entries that no member fills keep NotMarshalled.
    for (const FuncPlan& f : face->table.table->Funcs()) slots_ = std::max(slots_, f.Slot + 1);
    std::vector<void*> slots = BaseSlots(std::max(slots_, 7), face->dispatchable);
    // A dual interface answers late binding on this side, from its own type information; its
    // GetIDsOfNames and Invoke do not cross as calls of their own.
    if (face->dispatchable) {
      slots[3] = reinterpret_cast<void*>(&GetTypeInfoCountThunk);
      slots[4] = reinterpret_cast<void*>(&GetTypeInfoThunk);
      slots[5] = reinterpret_cast<void*>(&GetIDsOfNamesThunk);
      slots[6] = reinterpret_cast<void*>(&InvokeThunk);
    }
    const int first = FirstOwnSlot(*face->table.type);
    for (const FuncPlan& f : face->table.table->Funcs()) {
      // Inherited members keep the entries set above, and a member whose parameters are not
      // supported keeps NotMarshalled, so calling it gives E_NOTIMPL.
      if (f.Slot < first || !f.Supported) continue;
      void* code = nullptr;
      // libffi gives two addresses for one closure: closure is the writable one, used to prepare
      // and free it, and code is the executable one that belongs in the function table.
      auto* closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code));
      if (!closure) return E_OUTOFMEMORY;
      face->closures.push_back(closure);
      face->data.push_back(std::make_unique<ClosureData>(ClosureData{this, face.get(), &f}));
      if (ffi_prep_closure_loc(closure, const_cast<ffi_cif*>(&f.Cif), &CallThunk, face->data.back().get(), code) !=
          FFI_OK)
        return E_OUTOFMEMORY;
      slots[static_cast<std::size_t>(f.Slot)] = code;
    }
    face->vtable.push_back(nullptr);  // offset to top: 0
    // Under the Itanium C++ ABI the type information sits one entry in front of the address that
    // an object holds. The prefix is therefore part of the vector, and Keep points the tear-off
    // behind it.
    face->vtable.push_back(const_cast<std::type_info*>(
        ClientTypeInfo(face->table.model->Name + "_TLB", face->table.type->Name, face->dispatchable)));
    face->vtable.insert(face->vtable.end(), slots.begin(), slots.end());
    return Keep(std::move(face), out);
  }

  // Adds a face for `iid` that IDispatch's late binding alone marshals (IDispatch itself or a
  // dispinterface), or, for IUnknown, one of IUnknown's three members.
  HRESULT AddPlainFace(REFIID iid, Face** out) {
    auto face = std::make_unique<Face>();
    face->iid = iid;
    const bool bare = iid == IUnknown::Iid;
    face->kind = bare ? FaceKind::Bare : FaceKind::LateBound;
    face->dispatchable = !bare;
    std::vector<void*> slots = BaseSlots(bare ? 3 : 7, !bare);
    if (!bare) {
      // Unlike the thunks in AddFace, these have no type information to use: names and invocations
      // go to the remote object, and the type information count is 0.
      slots[3] = reinterpret_cast<void*>(&LateTypeInfoCountThunk);
      slots[4] = reinterpret_cast<void*>(&LateTypeInfoThunk);
      slots[5] = reinterpret_cast<void*>(&LateIDsOfNamesThunk);
      slots[6] = reinterpret_cast<void*>(&LateInvokeThunk);
    }
    face->vtable.push_back(nullptr);
    face->vtable.push_back(const_cast<std::type_info*>(bare ? &typeid(IUnknown) : &typeid(IDispatch)));
    face->vtable.insert(face->vtable.end(), slots.begin(), slots.end());
    return Keep(std::move(face), out);
  }

  // Adds the face of one of the connection-point interfaces (IsHandMarshalled).
  HRESULT AddHandFace(REFIID iid, Face** out) {
    auto face = std::make_unique<Face>();
    face->iid = iid;
    face->kind = FaceKind::Bare;
    // The point has slots 0 to 7 and the container 0 to 4. Slot 7 of the point and slot 3 of the
    // container return enumerators and keep NotMarshalled.
    std::vector<void*> slots = BaseSlots(iid == kConnectionPoint ? 8 : 5, false);
    if (iid == kConnectionPoint) {
      slots[3] = reinterpret_cast<void*>(&GetConnectionInterfaceThunk);
      slots[4] = reinterpret_cast<void*>(&GetConnectionPointContainerThunk);
      slots[5] = reinterpret_cast<void*>(&AdviseThunk);
      slots[6] = reinterpret_cast<void*>(&UnadviseThunk);
    } else {
      slots[4] = reinterpret_cast<void*>(&FindConnectionPointThunk);
    }
    face->vtable.push_back(nullptr);
    // As the controls' layer declares them.
    face->vtable.push_back(const_cast<std::type_info*>(
        ClientTypeInfo("activex", iid == kConnectionPoint ? "IConnectionPoint" : "IConnectionPointContainer", false)));
    face->vtable.insert(face->vtable.end(), slots.begin(), slots.end());
    return Keep(std::move(face), out);
  }

  void* First() { return &faces_.front()->tear; }
  const std::shared_ptr<RemoteRef>& Ref() const { return ref_; }
  // Each face gets QueryInterfaceThunk in slot 0 from BaseSlots, so finding its address there
  // identifies a proxy without calling the object. p must not be null.
  static bool Owns(IUnknown* p) {
    return (*reinterpret_cast<void***>(p))[0] == reinterpret_cast<void*>(&QueryInterfaceThunk);
  }

  // Looks among the faces already built, then makes a new one: what is known here about the
  // interface decides its kind, the remote object must confirm it, and only then is the face
  // added. Faces stay until the proxy dies, so a later query for the same iid needs no remote
  // call.
  HRESULT QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Face* found = nullptr;
    {
      // The lock is given up before the remote query, which blocks and may run incoming calls that
      // reach this proxy again, and before Keep, which takes the same non-recursive lock.
      std::lock_guard<std::mutex> lock(facesLock_);
      // COM identity: a query for IUnknown has to give the same pointer each time, so it gets the
      // first face whatever others exist. IDispatch is satisfied by the first face that is dual or
      // late-bound.
      if (iid == IUnknown::Iid) found = faces_.front().get();
      for (auto& f : faces_)
        if (!found && (f->iid == iid || (iid == IDispatch::Iid && f->dispatchable))) found = f.get();
    }
    if (!found) {
      if (IsHandMarshalled(iid)) {
        if (HRESULT hr = ref_->QueryInterface(iid); FAILED(hr)) return hr;
        if (HRESULT hr = AddHandFace(iid, &found); FAILED(hr)) return hr;
      } else if (IsLateBoundInterface(clsid_, iid)) {
        if (HRESULT hr = ref_->QueryInterface(iid); FAILED(hr)) return hr;
        if (HRESULT hr = AddPlainFace(iid, &found); FAILED(hr)) return hr;
      } else {
        ComPtr<ITypeInfo> info;
        if (FindMarshalTypeInfo(clsid_, iid, info.ReleaseAndGetAddressOf()) != S_OK) return E_NOINTERFACE;
        if (HRESULT hr = ref_->QueryInterface(iid); FAILED(hr)) return hr;
        if (HRESULT hr = AddFace(iid, info.Get(), &found); FAILED(hr)) return hr;
      }
    }
    // One count serves all faces, so a pointer to one of them keeps the whole proxy alive.
    ++refs_;
    *out = &found->tear;
    return S_OK;
  }

  ULONG Release() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::vector<void*> BaseSlots(int count, bool dispatchable) {
    // Starting from NotMarshalled leaves no slot empty; the Add methods then replace the entries
    // they can serve.
    std::vector<void*> slots(static_cast<std::size_t>(count), reinterpret_cast<void*>(&NotMarshalled));
    slots[0] = reinterpret_cast<void*>(&QueryInterfaceThunk);
    slots[1] = reinterpret_cast<void*>(&AddRefThunk);
    slots[2] = reinterpret_cast<void*>(&ReleaseThunk);
    (void)dispatchable;
    return slots;
  }
  HRESULT Keep(std::unique_ptr<Face> face, Face** out) {
    // vtable has its final size by now, so the address into its buffer stays valid. When faces_
    // grows only the unique_ptrs move, not the faces, and pointers that clients hold to a tear
    // survive.
    face->tear = TearOff{face->vtable.data() + kVtablePrefix, this, face.get()};
    *out = face.get();
    std::lock_guard<std::mutex> lock(facesLock_);
    faces_.push_back(std::move(face));
    return S_OK;
  }

  static Proxy* Self(void* p) { return static_cast<TearOff*>(p)->owner; }
  static Face& FaceOf(void* p) { return *static_cast<TearOff*>(p)->face; }

  static HRESULT KW_STDCALL QueryInterfaceThunk(void* self, REFIID iid, void** out) {
    return Self(self)->QueryInterface(iid, out);
  }
  static ULONG KW_STDCALL AddRefThunk(void* self) { return ++Self(self)->refs_; }
  static ULONG KW_STDCALL ReleaseThunk(void* self) { return Self(self)->Release(); }
  static HRESULT KW_STDCALL GetTypeInfoCountThunk(void*, UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = 1;
    return S_OK;
  }
  static HRESULT KW_STDCALL GetTypeInfoThunk(void* self, UINT index, LCID, ITypeInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return DispatchInfo(self, out);
  }
  static HRESULT KW_STDCALL GetIDsOfNamesThunk(void* self, REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    ComPtr<ITypeInfo> info;
    if (HRESULT hr = DispatchInfo(self, info.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.Get(), names, count, ids);
  }
  static HRESULT KW_STDCALL InvokeThunk(void* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                        VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    ComPtr<ITypeInfo> info;
    if (HRESULT hr = DispatchInfo(self, info.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
    // DispInvoke calls the member through self's own function table, so a late-bound call runs
    // into the closure for that slot and is marshalled by Forward like a direct one.
    return DispInvoke(self, info.Get(), id, flags, params, result, excep, argErr);
  }
  // The dispatch view of a dual face's interface, as its library gives it by GUID.
  static HRESULT DispatchInfo(void* self, ITypeInfo** out) {
    Face* face = static_cast<TearOff*>(self)->face;
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    if (HRESULT hr = face->info->GetContainingTypeLib(lib.ReleaseAndGetAddressOf(), &index); FAILED(hr)) return hr;
    return lib->GetTypeInfoOfGuid(face->iid, out);
  }
  static HRESULT KW_STDCALL NotMarshalled(void*) {
    SetErrorText("This member cannot be called on a remote object: its parameters cannot be marshalled");
    return E_NOTIMPL;
  }

  // The connection-point interfaces' members.
  HRESULT TakeObject(const CallReply& reply, REFIID iid, void** out) {
    // Done first, because UnmarshalObject may set error information of its own, which must be left
    // for the caller.
    TakeErrorInfo(reply);
    if (FAILED(reply.Hr)) return reply.Hr;
    // A success must bring exactly one value; another count is reported as a fault of the server.
    // When the object can be had, the member's own success code is returned unchanged.
    if (reply.Outs.size() != 1) return RPC_E_SERVERFAULT;
    HRESULT hr = UnmarshalObject(reply.Outs[0], clsid_, iid, out);
    return FAILED(hr) ? hr : reply.Hr;
  }
  static HRESULT KW_STDCALL FindConnectionPointThunk(void* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CallReply reply = Self(self)->ref_->Call(kConnectionPointContainer, 4, {GuidValue(iid)});
    return Self(self)->TakeObject(reply, kConnectionPoint, out);
  }
  static HRESULT KW_STDCALL GetConnectionInterfaceThunk(void* self, GUID* iid) {
    if (!iid) return E_POINTER;
    CallReply reply = Self(self)->ref_->Call(kConnectionPoint, 3, {});
    TakeErrorInfo(reply);
    if (SUCCEEDED(reply.Hr) && (reply.Outs.size() != 1 || !GuidFromWire(reply.Outs[0], *iid))) return RPC_E_SERVERFAULT;
    return reply.Hr;
  }
  static HRESULT KW_STDCALL GetConnectionPointContainerThunk(void* self, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CallReply reply = Self(self)->ref_->Call(kConnectionPoint, 4, {});
    return Self(self)->TakeObject(reply, kConnectionPointContainer, out);
  }
  static HRESULT KW_STDCALL AdviseThunk(void* self, IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    Proxy* p = Self(self);
    std::vector<WireValue> wire(1);
    wire[0].Vt = VT_UNKNOWN;
    // The sink goes as IUnknown, and the connection point queries it for its event interface. It
    // carries this proxy's class because that class's type library describes the events. Vt is set
    // beforehand, since MarshalObject does not set it.
    if (HRESULT hr = MarshalObject(sink, IUnknown::Iid, p->clsid_, wire[0]); FAILED(hr)) return hr;
    CallReply reply = p->ref_->Call(kConnectionPoint, 5, wire);
    TakeErrorInfo(reply);
    if (SUCCEEDED(reply.Hr) && reply.Outs.size() == 1) *cookie = static_cast<DWORD>(reply.Outs[0].Int);
    return reply.Hr;
  }
  static HRESULT KW_STDCALL UnadviseThunk(void* self, DWORD cookie) {
    CallReply reply = Self(self)->ref_->Call(kConnectionPoint, 6, {IntValue(cookie)});
    TakeErrorInfo(reply);
    return reply.Hr;
  }

  // A late-bound face has no type information here: names and calls go to the remote object.
  static HRESULT KW_STDCALL LateTypeInfoCountThunk(void*, UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  static HRESULT KW_STDCALL LateTypeInfoThunk(void*, UINT, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  static HRESULT KW_STDCALL LateIDsOfNamesThunk(void* self, REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    std::vector<WireValue> wire(count);
    for (UINT i = 0; i < count; ++i) {
      wire[i].Vt = VT_BSTR;
      if (names[i]) wire[i].Text = names[i];
    }
    CallReply reply = Self(self)->ref_->Call(FaceOf(self).iid, kGetIDsOfNamesSlot, wire);
    TakeErrorInfo(reply);
    // The number of ids decides, not Hr: the server sends one id per name even when GetIDsOfNames
    // fails, so the caller sees which names were known. A transport failure brings none, and all
    // ids then become DISPID_UNKNOWN.
    if (reply.Outs.size() != count) {
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
      return FAILED(reply.Hr) ? reply.Hr : RPC_E_SERVERFAULT;
    }
    for (UINT i = 0; i < count; ++i) ids[i] = static_cast<DISPID>(reply.Outs[i].Int);
    return reply.Hr;
  }
  static HRESULT KW_STDCALL LateInvokeThunk(void* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                            VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    return Self(self)->ForwardInvoke(FaceOf(self), id, flags, params, result, excep, argErr);
  }

  // IDispatch::Invoke across the wire: the member, the flags, the named arguments' ids, then
  // each argument as how it was passed and its value. The reply: the result, the argument in
  // error, the exception's code, then the final value of each argument passed by reference.
  HRESULT ForwardInvoke(const Face& face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                        UINT* argErr) {
    const UINT argc = params ? params->cArgs : 0, named = params ? params->cNamedArgs : 0;
    if (argc && !params->rgvarg) return E_INVALIDARG;
    // Named arguments are the first entries of rgvarg, so there cannot be more ids than arguments.
    if (named && (!params->rgdispidNamedArgs || named > argc)) return E_INVALIDARG;
    std::vector<WireValue> wire;
    // Two arguments, one of them named, make 3 + 1 + 2 * 2 = 8 values. InvokeDispatch works back
    // from that: (8 - 3 - 1) / 2 = 2 arguments.
    wire.reserve(3 + named + 2 * argc);
    wire.push_back(IntValue(id));
    wire.push_back(IntValue(flags));
    wire.push_back(IntValue(named));
    for (UINT i = 0; i < named; ++i) wire.push_back(IntValue(params->rgdispidNamedArgs[i]));
    for (UINT i = 0; i < argc; ++i) {
      const VARIANT& a = params->rgvarg[i];
      // The value alone would not tell the server whether it was passed by reference, so that goes
      // in front of it. The order of the tests matters, as a reference to a VARIANT has VT_BYREF
      // set too.
      const int64_t kind = a.vt == (VT_BYREF | VT_VARIANT) ? kArgVariantRef
                           : (a.vt & VT_BYREF)             ? kArgScalarRef
                                                           : kArgValue;
      wire.push_back(IntValue(kind));
      wire.emplace_back();
      if (FAILED(VariantToWire(a, wire.back(), clsid_))) {
        if (argErr) *argErr = i;
        return DISP_E_TYPEMISMATCH;
      }
      if (kind == kArgScalarRef) wire.back().Vt = static_cast<VARTYPE>(a.vt & ~VT_BYREF);
    }
    CallReply reply = ref_->Call(face.iid, kInvokeSlot, wire);
    TakeErrorInfo(reply);
    // InvokeDispatch sends this number of values even when the member fails, so another number
    // means a transport failure or a refused request, and the values are not read.
    if (reply.Outs.size() != 3 + argc) return FAILED(reply.Hr) ? reply.Hr : RPC_E_SERVERFAULT;
    if (argErr) *argErr = static_cast<UINT>(reply.Outs[1].Int);
    if (reply.Hr == DISP_E_EXCEPTION && excep) {
      *excep = EXCEPINFO{};
      excep->scode = static_cast<SCODE>(reply.Outs[2].Int);
      if (reply.Error) {
        auto alloc = [](const std::u16string& t) { return SysAllocStringLen(t.data(), static_cast<UINT>(t.size())); };
        excep->bstrSource = alloc(reply.Error->Source);
        excep->bstrDescription = alloc(reply.Error->Description);
        excep->bstrHelpFile = alloc(reply.Error->HelpFile);
        excep->dwHelpContext = reply.Error->HelpContext;
      }
    }
    // From here on the caller's variables are changed, so a failed call leaves the by-reference
    // arguments and the result as they were.
    if (FAILED(reply.Hr)) return reply.Hr;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < argc; ++i) {
      VARIANT& a = params->rgvarg[i];
      const WireValue& out = reply.Outs[3 + i];
      if (a.vt == (VT_BYREF | VT_VARIANT)) {
        VariantClear(a.pvarVal);
        if (HRESULT h = WireToVariant(out, a.pvarVal, clsid_); FAILED(h)) hr = h;
      } else if (a.vt & VT_BYREF) {
        const VARTYPE vt = static_cast<VARTYPE>(a.vt & ~VT_BYREF);
        // FromWire stores over the old pointer, so the string or reference held there is given up
        // first, as the VARIANT above is cleared first.
        if (vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(a.byref));
        if (IsObject(vt) && *static_cast<IUnknown**>(a.byref)) (*static_cast<IUnknown**>(a.byref))->Release();
        if (HRESULT h = FromWire(vt, out, a.byref, clsid_, vt == VT_DISPATCH ? IDispatch::Iid : IUnknown::Iid);
            FAILED(h))
          hr = h;
      }
    }
    if (result) {
      VariantClear(result);
      if (HRESULT h = WireToVariant(reply.Outs[0], result, clsid_); FAILED(h)) hr = h;
    }
    return FAILED(hr) ? hr : reply.Hr;
  }

  // libffi calls this for each typed member. args holds the addresses of the native arguments and
  // ret has room for a result widened to a register, which is why the HRESULT is stored through
  // ffi_sarg.
  static void CallThunk(ffi_cif*, void* ret, void** args, void* userData) {
    auto* d = static_cast<ClosureData*>(userData);
    HRESULT hr = d->owner->Forward(*d->face, *d->plan, args);
    *static_cast<ffi_sarg*>(ret) = hr;
  }

  // One native call on a face: the arguments at args[1…], as the plan declares them.
  HRESULT Forward(const Face& face, const FuncPlan& plan, void** args) {
    const std::size_t n = plan.Params.size();
    // There is one value per declared parameter at the same index, also for those with nothing to
    // send; the stub refuses a request with another count.
    std::vector<WireValue> wire(n);
    for (std::size_t i = 0; i < n; ++i) {
      const ParamPlan& p = plan.Params[i];
      // args[0] is the object pointer. a is the address of the argument, so for a pointer
      // parameter the caller's variable is one more dereference away.
      void* a = args[i + 1];
      const bool in = (p.Flags & PARAMFLAG_FIN) != 0 || !(p.Flags & PARAMFLAG_FOUT);
      HRESULT hr = S_OK;
      switch (p.Shape) {
        case ParamShape::Value:
          hr = ToWire(p.Vt, a, wire[i], clsid_, p.Iid);
          break;
        case ParamShape::Variant:
          hr = VariantToWire(*static_cast<const VARIANT*>(a), wire[i], clsid_);
          break;
        case ParamShape::ByRef: {
          void* target = *static_cast<void**>(a);
          wire[i].Vt = p.Vt;
          if (!target) {
            // An absent optional pointer is sent as a zero or empty value of its type, and the
            // stub gives the member a pointer to storage of its own.
            if (!(p.Flags & PARAMFLAG_FOPT)) return E_POINTER;
          } else if (in || IsScalar(p.Vt)) {
            // A pure [out] string or object variable may hold anything before the call and is not
            // read; a scalar can be copied whatever it holds.
            hr = ToWire(p.Vt, target, wire[i], clsid_, p.Iid);
          }
          break;
        }
        case ParamShape::VariantRef: {
          auto* target = *static_cast<VARIANT**>(a);
          if (target && in) hr = VariantToWire(*target, wire[i], clsid_);
          break;
        }
        case ParamShape::Retval: {
          void* target = *static_cast<void**>(a);
          if (!target) return E_POINTER;
          wire[i].Vt = p.Vt;
          if (IsScalar(p.Vt)) hr = ToWire(p.Vt, target, wire[i], clsid_, p.Iid);
          break;
        }
        // Nothing is sent, but the empty value keeps its place in the list; the stub then passes 0
        // as the locale.
        case ParamShape::Lcid:
          break;
      }
      if (FAILED(hr)) {
        SetErrorText(hr == E_NOINTERFACE
                         ? "An object passed to this call does not offer the interface it is declared as"
                         : "An argument of this call cannot be marshalled to a remote object",
                     face.iid);
        return hr;
      }
    }
    // With pipelining an S_OK means only that the call was sent. A failure that Send returns
    // belongs to an earlier call, and this one was then not made.
    if (pipelined_ && TakesNothingBack(plan)) {
      std::optional<CallReply> failed = ref_->Send(face.iid, static_cast<uint16_t>(plan.Slot), wire);
      if (!failed) return S_OK;
      TakeErrorInfo(*failed);
      return failed->Hr;
    }
    CallReply reply = ref_->Call(face.iid, static_cast<uint16_t>(plan.Slot), wire);
    HRESULT unmarshalled = S_OK;
    if (SUCCEEDED(reply.Hr) && reply.Outs.size() == n) {
      for (std::size_t i = 0; i < n; ++i) {
        const ParamPlan& p = plan.Params[i];
        if (!IsPointerShape(p.Shape)) continue;
        void* target = *static_cast<void**>(args[i + 1]);
        if (!target) continue;
        const bool in = (p.Flags & PARAMFLAG_FIN) != 0;
        HRESULT hr = S_OK;
        // A VARIANT result has the shape Retval like other results, so its type is tested as well;
        // FromWire would store nothing for VT_VARIANT.
        if (p.Shape == ParamShape::VariantRef || (p.Shape == ParamShape::Retval && p.Vt == VT_VARIANT)) {
          auto* v = static_cast<VARIANT*>(target);
          // Only the content of an [in] parameter is known to be valid and is released. A pure
          // [out] variable may be uninitialised and must not be freed.
          if (in) VariantClear(v);
          hr = WireToVariant(reply.Outs[i], v, clsid_);
        } else {
          if (p.Vt == VT_BSTR && in) SysFreeString(*static_cast<BSTR*>(target));
          if (IsObject(p.Vt) && in && *static_cast<IUnknown**>(target)) (*static_cast<IUnknown**>(target))->Release();
          hr = FromWire(p.Vt, reply.Outs[i], target, clsid_, p.Iid);
        }
        // The first failure is the one returned, but the loop goes on so that the other results
        // still reach the caller.
        if (FAILED(hr) && SUCCEEDED(unmarshalled)) unmarshalled = hr;
      }
    }
    if (FAILED(unmarshalled)) return unmarshalled;  // its error information says why
    TakeErrorInfo(reply);
    return reply.Hr;
  }

  // A member whose caller takes back nothing but its HRESULT.
  static bool TakesNothingBack(const FuncPlan& plan) {
    // A pointer shape counts as taking something back even when it is only [in], because Forward
    // writes those back too; such a member waits for its reply.
    if (plan.ResultVt != VT_HRESULT && plan.ResultVt != VT_VOID) return false;
    for (const ParamPlan& p : plan.Params)
      if (IsPointerShape(p.Shape)) return false;
    return true;
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<RemoteRef> ref_;
  CLSID clsid_;
  // KW_COM_PIPELINE=1 when the proxy was made: members that take nothing back are sent without
  // waiting (RemoteRef::Send), and a failure among them is the reply of a later call.
  const bool pipelined_ = [] {
    const char* v = std::getenv("KW_COM_PIPELINE");
    return v && std::string_view(v) == "1";
  }();
  std::mutex facesLock_;
  std::vector<std::unique_ptr<Face>> faces_;  // the first is the proxy's identity
};

Proxy* AsProxy(IUnknown* p) {
  return Proxy::Owns(p) ? static_cast<TearOff*>(static_cast<void*>(p))->owner : nullptr;
}
std::shared_ptr<RemoteRef> RefOf(Proxy* p) {
  return p->Ref();
}

}  // namespace

HRESULT LoadRegisteredTypeLib(const rtl::AnsiString& libid, const std::optional<rtl::AnsiString>& version,
                              ITypeLib** out) {
  auto lid = TryParseGUID(libid);
  if (!lid) return TYPE_E_LIBNOTREGISTERED;
  WORD major = 1, minor = 0;
  if (version) {
    auto dot = version->find('.');
    // Both halves are hexadecimal: "1.a" is major 1, minor 10, and "2" without a dot is 2.0.
    major = static_cast<WORD>(std::strtoul(version->substr(0, dot).c_str(), nullptr, 16));
    if (dot != rtl::AnsiString::npos)
      minor = static_cast<WORD>(std::strtoul(version->substr(dot + 1).c_str(), nullptr, 16));
  }
  return LoadRegTypeLib(*lid, major, minor, 0, out);
}

HRESULT FindMarshalTypeInfo(REFCLSID clsid, REFIID iid, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto fail = [&](const rtl::AnsiString& why) {
    SetErrorText("The interface " + GUIDToString(iid) + " cannot be used remotely: " + why, iid);
    return E_NOINTERFACE;
  };
  // Which library describes it: the interface's own registration, else the class's library.
  std::optional<rtl::AnsiString> libid, version;
  try {
    auto tree = ReadRegistry();
    const rtl::AnsiString ikey = "Interface\\" + GUIDToString(iid) + "\\TypeLib";
    libid = tree->GetValue(ikey, "");
    version = tree->GetValue(ikey, "Version");
    // The version is replaced along with the id, since a version found for the interface must not
    // be paired with the class's library. The two places also differ in form: a value named
    // Version under the interface's TypeLib key, but the default value of a Version key under the
    // class.
    if (!libid) {
      const rtl::AnsiString ckey = "CLSID\\" + GUIDToString(clsid);
      libid = tree->GetValue(ckey + "\\TypeLib", "");
      version = tree->GetValue(ckey + "\\Version", "");
    }
  } catch (const ERegistryException& e) {
    return fail(e.Message());
  }
  if (!libid) return fail("no type library describes it");
  ComPtr<ITypeLib> lib;
  if (FAILED(LoadRegisteredTypeLib(*libid, version, lib.ReleaseAndGetAddressOf())))
    return fail("its type library " + *libid + " is not registered here");
  auto model = TypeLibModel(lib.Get());
  if (!model) return fail("its type library is not readable");
  for (UINT i = 0; i < model->Types.size(); ++i) {
    const IdlTypeInfo& t = model->Types[i];
    if (t.Guid != iid || t.Kind != TKIND_INTERFACE) continue;
    // The position in the model is used as the index in the library; BuildTable relies on the same
    // order in the other direction.
    return lib->GetTypeInfo(i, out);
  }
  return fail("its type library does not describe it as an interface");
}

HRESULT CreateProxy(std::shared_ptr<RemoteRef> ref, REFCLSID clsid, REFIID iid, ITypeInfo* info, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* proxy = new Proxy(std::move(ref), clsid);
  Face* face = nullptr;
  if (HRESULT hr = proxy->AddFace(iid, info, &face); FAILED(hr)) {
    // Deleted directly and not released, as no pointer to the proxy has been given out. The
    // destructor also takes it out of the map.
    delete proxy;
    return hr;
  }
  *out = proxy->First();  // holds the one reference the proxy was made with
  return S_OK;
}

HRESULT LoadClassTypeLib(REFCLSID clsid, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::optional<rtl::AnsiString> libid, version;
  try {
    auto tree = ReadRegistry();
    const rtl::AnsiString ckey = "CLSID\\" + GUIDToString(clsid);
    libid = tree->GetValue(ckey + "\\TypeLib", "");
    version = tree->GetValue(ckey + "\\Version", "");
  } catch (const ERegistryException&) {
    // Unlike FindMarshalTypeInfo, this sets no error information; a registry that cannot be read
    // is reported just like a class without a library.
    return TYPE_E_LIBNOTREGISTERED;
  }
  if (!libid) return TYPE_E_LIBNOTREGISTERED;
  return LoadRegisteredTypeLib(*libid, version, out);
}

bool IsLateBoundInterface(REFCLSID clsid, REFIID iid) {
  if (iid == IDispatch::Iid) return true;
  ComPtr<ITypeLib> lib;
  // Without a readable class library the answer is no, and the proxy code then goes on to
  // FindMarshalTypeInfo, which reports what is lacking.
  if (FAILED(LoadClassTypeLib(clsid, lib.ReleaseAndGetAddressOf()))) return false;
  auto model = TypeLibModel(lib.Get());
  if (!model) return false;
  for (const IdlTypeInfo& t : model->Types)
    if (t.Guid == iid) return t.Kind == TKIND_DISPATCH;
  return false;
}

HRESULT UnmarshalObject(const WireValue& w, REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An object that lives in this process is used directly, with no proxy in between. When neither
  // Object nor Ref is set the value was a null pointer, which is a success.
  if (w.Object) return w.Object->QueryInterface(iid, out);
  if (!w.Ref) return S_OK;
  // Find has added a reference, so the proxy cannot vanish during the query; Release gives it
  // back, and the caller's own comes from QueryInterface. An existing proxy keeps the class it was
  // made with, so clsid matters only for a new one.
  if (Proxy* existing = Proxy::Find(w.Ref.get())) {
    HRESULT hr = existing->QueryInterface(iid, out);
    existing->Release();
    return hr;
  }
  // The first face is the interface the object was passed as; the caller's comes from it.
  const IID& passed = w.ObjectIid == GUID_NULL ? IUnknown::Iid : w.ObjectIid;
  auto* proxy = new Proxy(w.Ref, clsid);
  Face* face = nullptr;
  HRESULT hr = S_OK;
  // This face becomes the proxy's identity. It is built without asking the remote object, which
  // was passed as this interface.
  if (IsHandMarshalled(passed)) {
    hr = proxy->AddHandFace(passed, &face);
  } else if (passed == IUnknown::Iid || IsLateBoundInterface(clsid, passed)) {
    hr = proxy->AddPlainFace(passed, &face);
  } else {
    ComPtr<ITypeInfo> info;
    hr = FindMarshalTypeInfo(clsid, passed, info.ReleaseAndGetAddressOf());
    if (hr == S_OK)
      hr = proxy->AddFace(passed, info.Get(), &face);
    else if (SUCCEEDED(hr))
      hr = E_NOINTERFACE;
  }
  if (FAILED(hr)) {
    delete proxy;
    return hr;
  }
  // The new proxy has one reference from its making. The query adds the caller's and Release drops
  // the first: 1, 2, 1. If the query fails, the count goes to 0 and the proxy is deleted.
  hr = proxy->QueryInterface(iid, out);
  proxy->Release();
  return hr;
}

// ---- the stub ----

struct InterfaceStub::Impl {
  // An empty table.table marks an interface without usable type information. The constructor has
  // no HRESULT to return, so Invoke answers each request with E_INVALIDARG instead.
  TableOf table;
  IID iid{};
  CLSID clsid{};
};

InterfaceStub::InterfaceStub(ITypeInfo* info, REFCLSID clsid) : impl_(std::make_unique<Impl>()) {
  impl_->clsid = clsid;
  if (!BuildTable(info, impl_->table))
    impl_->table.table.reset();
  else
    impl_->iid = impl_->table.type->Guid;
}
InterfaceStub::~InterfaceStub() = default;

CallReply InterfaceStub::Invoke(void* instance, uint16_t slot, const std::vector<WireValue>& args) const {
  CallReply reply;
  // Slots below the interface's own find no plan, so a request cannot reach AddRef or Release, or
  // the IDispatch members of a dual interface, by this path. The table is tested first because
  // type may be null without it.
  const FuncPlan* plan =
      impl_->table.table && slot >= FirstOwnSlot(*impl_->table.type) ? PlanForSlot(*impl_->table.table, slot) : nullptr;
  const std::size_t n = plan ? plan->Params.size() : 0;
  if (!instance || !plan || !plan->Supported || args.size() != n) {
    reply.Hr = E_INVALIDARG;
    return reply;
  }
  // Storage for one argument. value holds a VARIANT or, in llVal, a raw value of the declared
  // type; pointer is the argument itself when the member takes an address.
  struct Slot {
    VARIANT value;
    void* pointer;
  };
  // Both vectors have their final size from the start, because the pointers stored below refer
  // into slots.
  std::vector<Slot> slots(n);
  std::vector<void*> values(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = plan->Params[i];
    Slot& s = slots[i];
    VariantInit(&s.value);
    // Zero makes a string or object that is not filled in a null pointer, which the callee may
    // replace and cleanup can take.
    s.value.llVal = 0;
    s.pointer = nullptr;
    switch (p.Shape) {
      case ParamShape::Value:
      case ParamShape::ByRef:
      case ParamShape::Retval:
        if (p.Shape == ParamShape::Retval && p.Vt == VT_VARIANT) break;  // the callee's to fill
        if (p.Vt != VT_BSTR && !IsScalar(p.Vt) && !IsObject(p.Vt)) {
          reply.Hr = E_NOTIMPL;
          break;
        }
        // A BSTR or an object that only comes out is the callee's to give.
        if ((p.Vt != VT_BSTR && !IsObject(p.Vt)) || p.Shape == ParamShape::Value ||
            (p.Shape == ParamShape::ByRef && (p.Flags & PARAMFLAG_FIN)))
          if (HRESULT hr = FromWire(p.Vt, args[i], &s.value.llVal, impl_->clsid, p.Iid); FAILED(hr)) reply.Hr = hr;
        break;
      case ParamShape::Variant:
      case ParamShape::VariantRef:
        if (HRESULT hr = WireToVariant(args[i], &s.value, impl_->clsid); FAILED(hr)) reply.Hr = hr;
        break;
      case ParamShape::Lcid:
        break;
    }
    if (p.Shape == ParamShape::Retval && p.Vt == VT_VARIANT) VariantInit(&s.value);
    if (IsPointerShape(p.Shape)) {
      // libffi wants the address of each argument. For a pointer parameter the argument is
      // s.pointer, so the data is two steps away: values to pointer, then pointer to the storage.
      // For a by-value parameter it is one step.
      s.pointer = (p.Vt == VT_VARIANT) ? static_cast<void*>(&s.value) : static_cast<void*>(&s.value.llVal);
      values[i + 1] = &s.pointer;
    } else {
      values[i + 1] =
          p.Shape == ParamShape::Variant ? static_cast<void*>(&s.value) : static_cast<void*>(&s.value.llVal);
    }
  }
  // Frees by declared type and not by vt, since raw values are stored without one. It takes what
  // the slots hold at the end, so an [in, out] value that the member replaced is freed in its new
  // form.
  auto cleanup = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      const ParamPlan& p = plan->Params[i];
      if (p.Vt == VT_VARIANT)
        VariantClear(&slots[i].value);
      else if (p.Vt == VT_BSTR)
        SysFreeString(reinterpret_cast<BSTR>(slots[i].value.llVal));
      else if (IsObject(p.Vt) && slots[i].value.punkVal)
        slots[i].value.punkVal->Release();
    }
  };
  if (FAILED(reply.Hr)) {
    reply.Error = GiveErrorInfo();
    cleanup();
    return reply;
  }
  void* self = instance;
  values[0] = &self;
  // instance must point to the very interface that the type information describes; a slot number
  // means nothing in another interface's table.
  void (*fn)() = reinterpret_cast<void (*)()>((*static_cast<void***>(instance))[plan->Slot]);
  alignas(16) unsigned char returned[sizeof(VARIANT) + 8] = {};
  // Cleared so that information found after a failure comes from this call and not from an earlier
  // one on the same thread.
  SetErrorInfo(0, nullptr);
  // An exception from the object becomes a failed reply with a message, so it does not unwind into
  // the code that called the stub.
  try {
    ffi_call(const_cast<ffi_cif*>(&plan->Cif), fn, returned, values.data());
    int32_t code = 0;
    // A member that returns no HRESULT leaves code at 0, so its reply is S_OK.
    if (plan->ResultVt == VT_HRESULT) std::memcpy(&code, returned, sizeof code);
    reply.Hr = code;
  } catch (const rtl::Exception& e) {
    SetErrorText(e.Message(), impl_->iid);
    reply.Hr = E_UNEXPECTED;
  } catch (...) {
    SetErrorText("Exception in the remote object", impl_->iid);
    reply.Hr = E_UNEXPECTED;
  }
  reply.Outs.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = plan->Params[i];
    if (!IsPointerShape(p.Shape)) continue;
    // Results are read only from a call that succeeded: a failing one may leave them unset.
    if (FAILED(reply.Hr))
      reply.Outs[i].Vt = p.Vt;
    else if (p.Vt == VT_VARIANT)
      VariantToWire(slots[i].value, reply.Outs[i], impl_->clsid);
    else
      ToWire(p.Vt, &slots[i].value.llVal, reply.Outs[i], impl_->clsid, p.Iid);
  }
  // Collected before cleanup, whose releases may run object code that changes the thread's error
  // information.
  if (FAILED(reply.Hr)) reply.Error = GiveErrorInfo();
  cleanup();
  return reply;
}

bool IsHandMarshalled(REFIID iid) {
  return iid == kConnectionPointContainer || iid == kConnectionPoint;
}

CallReply InvokeHandMarshalled(IUnknown* instance, REFIID iid, uint16_t slot, const std::vector<WireValue>& args,
                               REFCLSID clsid) {
  CallReply reply;
  reply.Hr = E_INVALIDARG;
  if (!instance) return reply;
  // The members are called through the raw table with casts to their signatures. instance must
  // therefore already be the pointer for iid, although its type says IUnknown.
  void** table = *reinterpret_cast<void***>(instance);
  // Takes over the reference that the member returned: the reply gets one of its own and this one
  // is released. After a failure the reply still holds one value, with its type only.
  auto giveObject = [&](void* object, REFIID as) {
    auto* unknown = static_cast<IUnknown*>(object);
    reply.Outs.resize(1);
    reply.Outs[0].Vt = VT_UNKNOWN;
    if (SUCCEEDED(reply.Hr)) MarshalObject(unknown, as, clsid, reply.Outs[0]);
    if (unknown) unknown->Release();
  };
  SetErrorInfo(0, nullptr);
  if (iid == kConnectionPointContainer && slot == 4 && args.size() == 1) {
    GUID point{};
    if (!GuidFromWire(args[0], point)) return reply;
    void* found = nullptr;
    reply.Hr = reinterpret_cast<HRESULT(KW_STDCALL*)(IUnknown*, REFIID, void**)>(table[4])(instance, point, &found);
    giveObject(found, kConnectionPoint);
  } else if (iid == kConnectionPoint && slot == 3 && args.empty()) {
    GUID point{};
    reply.Hr = reinterpret_cast<HRESULT(KW_STDCALL*)(IUnknown*, GUID*)>(table[3])(instance, &point);
    reply.Outs.push_back(GuidValue(point));
  } else if (iid == kConnectionPoint && slot == 4 && args.empty()) {
    void* container = nullptr;
    reply.Hr = reinterpret_cast<HRESULT(KW_STDCALL*)(IUnknown*, void**)>(table[4])(instance, &container);
    giveObject(container, kConnectionPointContainer);
  } else if (iid == kConnectionPoint && slot == 5 && args.size() == 1) {
    // Held for the length of the call only; a connection point that stores the sink adds its own
    // reference. For a sink on another machine this is a proxy, and the events are calls through
    // it.
    ComPtr<IUnknown> sink;
    if (HRESULT hr = UnmarshalObject(args[0], clsid, IUnknown::Iid, sink.PutVoid()); FAILED(hr) || !sink) {
      reply.Hr = FAILED(hr) ? hr : E_POINTER;
    } else {
      DWORD cookie = 0;
      reply.Hr =
          reinterpret_cast<HRESULT(KW_STDCALL*)(IUnknown*, IUnknown*, DWORD*)>(table[5])(instance, sink.Get(), &cookie);
      reply.Outs.push_back(IntValue(cookie));
    }
  } else if (iid == kConnectionPoint && slot == 6 && args.size() == 1) {
    reply.Hr =
        reinterpret_cast<HRESULT(KW_STDCALL*)(IUnknown*, DWORD)>(table[6])(instance, static_cast<DWORD>(args[0].Int));
  } else {
    return reply;
  }
  if (FAILED(reply.Hr)) reply.Error = GiveErrorInfo();
  return reply;
}

// The counterpart of LateIDsOfNamesThunk and ForwardInvoke. The caller's locale and riid do not
// cross: the object gets locale 0 and GUID_NULL.
CallReply InvokeDispatch(IDispatch* instance, uint16_t slot, const std::vector<WireValue>& args, REFCLSID clsid) {
  CallReply reply;
  if (!instance) {
    reply.Hr = E_INVALIDARG;
    return reply;
  }
  SetErrorInfo(0, nullptr);
  if (slot == kGetIDsOfNamesSlot) {
    if (args.empty()) {
      reply.Hr = E_INVALIDARG;
      return reply;
    }
    std::vector<BSTR> names;
    for (const WireValue& w : args) names.push_back(SysAllocStringLen(w.Text.data(), static_cast<UINT>(w.Text.size())));
    // The ids start as DISPID_UNKNOWN and are returned after a failure too, since the proxy passes
    // on which names were found.
    std::vector<DISPID> ids(args.size(), DISPID_UNKNOWN);
    reply.Hr = instance->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(names.size()), 0, ids.data());
    for (BSTR b : names) SysFreeString(b);
    for (DISPID id : ids) reply.Outs.push_back(IntValue(id));
    if (FAILED(reply.Hr)) reply.Error = GiveErrorInfo();
    return reply;
  }
  // The request: member, flags, the count of named arguments and their ids, then how each
  // argument is passed and its value.
  const std::size_t header = 3;
  // The order of the tests matters: args[2] exists only after the size test, and the subtraction
  // in the last one cannot wrap once the named ids are known to fit. Seven values with one id
  // leave three, an odd number, and are refused.
  if (slot != kInvokeSlot || args.size() < header || args[2].Int < 0 ||
      static_cast<std::size_t>(args[2].Int) > args.size() - header ||
      (args.size() - header - static_cast<std::size_t>(args[2].Int)) % 2 != 0) {
    reply.Hr = E_INVALIDARG;
    return reply;
  }
  const std::size_t named = static_cast<std::size_t>(args[2].Int);
  const std::size_t argc = (args.size() - header - named) / 2;
  if (named > argc) {
    reply.Hr = E_INVALIDARG;
    return reply;
  }
  std::vector<DISPID> namedIds;
  for (std::size_t i = 0; i < named; ++i) namedIds.push_back(static_cast<DISPID>(args[header + i].Int));
  // values owns the arguments, and passed is what the member sees: a plain copy or a reference
  // into values. Neither vector is resized afterwards, so the references hold, and only values is
  // cleared.
  std::vector<VARIANT> values(argc), passed(argc);
  HRESULT unmarshalled = S_OK;
  for (std::size_t i = 0; i < argc; ++i) {
    const int64_t kind = args[header + named + 2 * i].Int;
    const WireValue& w = args[header + named + 2 * i + 1];
    if (HRESULT hr = WireToVariant(w, &values[i], clsid); FAILED(hr)) unmarshalled = hr;
    VariantInit(&passed[i]);
    if (kind == kArgVariantRef) {
      passed[i].vt = VT_BYREF | VT_VARIANT;
      passed[i].pvarVal = &values[i];
    } else if (kind == kArgScalarRef && values[i].vt != VT_EMPTY) {
      // A VT_I4 value is passed as VT_BYREF | VT_I4 pointing at its own payload, so what the
      // member stores there is what goes back.
      passed[i].vt = static_cast<VARTYPE>(values[i].vt | VT_BYREF);
      passed[i].byref = &values[i].llVal;
    } else {
      passed[i] = values[i];  // borrowed: values[i] owns it
    }
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT argErr = 0;
  // The reply gets its full 3 + argc values even when the member is not called, so the proxy reads
  // the failure as a regular answer.
  if (FAILED(unmarshalled)) {
    reply.Hr = unmarshalled;
  } else {
    DISPPARAMS params{passed.data(), namedIds.data(), static_cast<UINT>(argc), static_cast<UINT>(named)};
    reply.Hr = instance->Invoke(static_cast<DISPID>(args[0].Int), GUID_NULL, 0, static_cast<WORD>(args[1].Int), &params,
                                &result, &excep, &argErr);
  }
  reply.Outs.resize(3 + argc);
  if (SUCCEEDED(reply.Hr)) VariantToWire(result, reply.Outs[0], clsid);
  reply.Outs[1] = IntValue(argErr);
  // scode wins. An exception that gives only wCode has it added to 0x80040200, so wCode 5 is sent
  // as 0x80040205; 0 means that neither was set.
  reply.Outs[2] = IntValue(excep.scode ? excep.scode : (excep.wCode ? 0x80040200 + excep.wCode : 0));
  for (std::size_t i = 0; i < argc; ++i) {
    // values[i] has the final content, because the reference in passed points into it. For an
    // argument passed by value the reply stays VT_EMPTY.
    if (SUCCEEDED(reply.Hr) && (passed[i].vt & VT_BYREF)) VariantToWire(values[i], reply.Outs[3 + i], clsid);
    VariantClear(&values[i]);
  }
  VariantClear(&result);
  // For this code the details are in EXCEPINFO and not in the thread's error information;
  // ForwardInvoke rebuilds the client's EXCEPINFO from them. text frees each BSTR after copying
  // it.
  if (reply.Hr == DISP_E_EXCEPTION) {
    WireError e;
    auto text = [](BSTR b) {
      std::u16string s;
      if (b) s.assign(b, SysStringLen(b));
      SysFreeString(b);
      return s;
    };
    e.Source = text(excep.bstrSource);
    e.Description = text(excep.bstrDescription);
    e.HelpFile = text(excep.bstrHelpFile);
    e.HelpContext = excep.dwHelpContext;
    reply.Error = std::move(e);
  } else if (FAILED(reply.Hr)) {
    // Strings that came with another failure code are not sent, only freed; the thread's error
    // information goes into the reply instead.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    reply.Error = GiveErrorInfo();
  }
  return reply;
}

}  // namespace com::remote
