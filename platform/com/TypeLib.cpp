// ITypeLib and ITypeInfo over the parsed IDL model, and type library loading and registration.
#include "com/TypeLib.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "com/Activation.h"
#include "com/DispatchTable.h"
#include "com/RefObject.h"
#include "rtl/Files.h"

namespace com {

using rtl::AnsiString;

namespace {

// Lets the platform find the model behind one of our libraries.
struct IKwTypeLibModel : IUnknown {
  // TypeLibModel queries for this identifier to tell libraries made here from other ITypeLib
  // implementations, which do not know it.
  static constexpr GUID Iid = ParseGUID("{6B1E5C2A-3F47-4E08-9D61-2C7A94E0B513}");
  using InterfaceBase = IUnknown;
  // The reference points into the library object, so a caller that lets go of the library must
  // first copy the shared_ptr, as TypeLibModel does.
  virtual const std::shared_ptr<const IdlLibrary>& Model() = 0;

 protected:
  // Protected and not virtual: nobody can delete a library through this interface, only release
  // it.
  ~IKwTypeLibModel() = default;
};

// Model names are ANSI and COM names are wide, so the wide one is converted and the two are
// compared without regard to case. A null name matches nothing.
bool NameIs(const AnsiString& a, LPCOLESTR w) {
  return w && rtl::SameText(a, rtl::WideToAnsi(w));
}

// The memory behind one FUNCDESC, VARDESC or TYPEATTR handed to a client.
struct DescBlock {
  // One block serves one descriptor: NewBlock picks which of these three the client sees, and the
  // containers below hold what it points to.
  FUNCDESC func{};
  VARDESC var{};
  TYPEATTR attr{};
  // Deques, because clients' descriptors point at their elements: adding at the end of a deque
  // leaves existing elements where they are, while a vector could move them.
  std::deque<TYPEDESC> typedescs;
  std::vector<ELEMDESC> params;
  std::deque<PARAMDESCEX> defaults;
  std::deque<VARIANT> values;
  // The variants may own BSTRs, which the containers would not free. Everything else goes with its
  // container.
  ~DescBlock() {
    for (PARAMDESCEX& d : defaults) VariantClear(&d.varDefaultValue);
    for (VARIANT& v : values) VariantClear(&v);
  }

  // Fills out and puts the types behind pointers and arrays into typedescs. A pointer to a pointer
  // to VT_I4 gives VT_PTR in out, whose lptdesc leads to a second VT_PTR in the deque, which leads
  // to VT_I4.
  void Describe(const IdlType& t, TYPEDESC& out) {
    out = TYPEDESC{};
    out.vt = t.Vt;
    if ((t.Vt == VT_PTR || t.Vt == VT_SAFEARRAY) && t.Pointee) {
      typedescs.emplace_back();
      // This reference stays valid while the recursive call adds further elements.
      TYPEDESC& inner = typedescs.back();
      Describe(*t.Pointee, inner);
      out.lptdesc = &inner;
    } else if (t.Vt == VT_USERDEFINED) {
      // The library number goes into the high 16 bits and the type index into the low 16: type 5
      // of import 1 is 0x10005, and type 5 of this library, number 0, is 5. GetRefTypeInfo takes
      // the value apart again.
      out.hreftype = (static_cast<HREFTYPE>(t.RefLibrary) << 16) | static_cast<HREFTYPE>(t.RefIndex);
    }
  }
};

// The two classes refer to each other, so the TypeInfoObject methods that use the library are
// defined after both.
class TypeLibObject;

// The type information of one type of a library. A dual interface has two: its function-table
// half (TKIND_INTERFACE, what the library lists and references lead to) and its dispatch half
// (TKIND_DISPATCH, what GetTypeInfoOfGuid gives, as late-bound readers expect), which describes
// the same members the way IDispatch sees them and leads back to the function-table half through
// GetRefTypeOfImplType(-1).
class TypeInfoObject final : public ITypeInfo {
 public:
  TypeInfoObject(TypeLibObject* lib, UINT index, bool dispatchHalf = false)
      : lib_(lib), index_(index), dispatchHalf_(dispatchHalf) {}

  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // A client in C can pass a null pointer where C++ sees a reference, so the address is tested
    // before iid is compared.
    if (IsNullRef(&iid)) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    if (iid == IUnknown::Iid || iid == ITypeInfo::Iid) {
      *out = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A type information has no count of its own. Its references are counted on the library, so
  // holding one keeps the library and its other type informations alive.
  ULONG KW_STDCALL AddRef() override;
  ULONG KW_STDCALL Release() override;

  HRESULT KW_STDCALL GetTypeAttr(TYPEATTR** attr) override;
  HRESULT KW_STDCALL GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KW_STDCALL GetFuncDesc(UINT index, FUNCDESC** desc) override;
  HRESULT KW_STDCALL GetVarDesc(UINT index, VARDESC** desc) override;
  HRESULT KW_STDCALL GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override;
  HRESULT KW_STDCALL GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
  HRESULT KW_STDCALL GetImplTypeFlags(UINT index, INT* flags) override;
  HRESULT KW_STDCALL GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
  HRESULT KW_STDCALL Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* argErr) override {
    return Table().Invoke(instance, id, flags, params, result, excep, argErr);
  }
  HRESULT KW_STDCALL GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override;
  // Entry points belong to members of DLL modules, which are not served here, so the answer is the
  // same for any member.
  HRESULT KW_STDCALL GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_BADMODULEKIND; }
  HRESULT KW_STDCALL GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
  HRESULT KW_STDCALL AddressOfMember(MEMBERID, INVOKEKIND, void** address) override {
    if (address) *address = nullptr;
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT KW_STDCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT KW_STDCALL GetMops(MEMBERID, BSTR* mops) override {
    // Success with a null string tells the client that there are no marshaling opcodes for the
    // member.
    if (!mops) return E_INVALIDARG;
    *mops = nullptr;
    return S_OK;
  }
  HRESULT KW_STDCALL GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  // A descriptor must go back to the type information that made it, because each object keeps its
  // own map. The two halves of a dual interface are separate objects in this respect.
  void KW_STDCALL ReleaseTypeAttr(TYPEATTR* attr) override { Free(attr); }
  void KW_STDCALL ReleaseFuncDesc(FUNCDESC* desc) override { Free(desc); }
  void KW_STDCALL ReleaseVarDesc(VARDESC* desc) override { Free(desc); }

  const IdlTypeInfo& Type() const;
  const IdlLibrary& Library() const;
  // The name index and call plans, built on first use.
  const detail::DispatchTable& Table();
  const detail::DispatchTable& OwnTable() {
    // The first callers may come from several threads: call_once lets one build the table while
    // the others wait. If building throws, the flag stays unset and the next call tries again.
    std::call_once(tableOnce_,
                   [this] { table_ = std::make_unique<detail::DispatchTable>(Library(), static_cast<int>(index_)); });
    return *table_;
  }

 private:
  // Makes an empty block and registers it. The value of which selects the descriptor whose address
  // becomes the key: 0 for FUNCDESC, 1 for VARDESC, anything else for TYPEATTR.
  DescBlock& NewBlock(const void*& key, int which);
  // Erasing the block also ends the nested type descriptions, parameters and values, so the client
  // must not keep pointers to them. A null or unknown pointer is not in the map and changes
  // nothing.
  void Free(const void* key) {
    std::lock_guard<std::mutex> lock(blocksLock_);
    blocks_.erase(key);
  }
  // The base interface's type information, or nullptr.
  ComPtr<ITypeInfo> Base();

  // A plain pointer, not a counted one: the library owns this object, and a reference back to it
  // would keep the library's count from ever reaching zero.
  TypeLibObject* lib_;
  UINT index_;
  bool dispatchHalf_;
  // Guards blocks_ only. A descriptor's contents are filled without the lock, before the client
  // gets its pointer.
  std::mutex blocksLock_;
  std::map<const void*, std::unique_ptr<DescBlock>> blocks_;
  std::once_flag tableOnce_;
  std::unique_ptr<detail::DispatchTable> table_;
};

// Made with one reference, for its maker to hand out.
class TypeLibObject final : public RefObject<ITypeLib, IKwTypeLibModel> {
 public:
  TypeLibObject(std::shared_ptr<const IdlLibrary> model, std::vector<ComPtr<ITypeLib>> imports)
      : RefObject(1), model_(std::move(model)), imports_(std::move(imports)) {
    // Passing this to the type informations during construction works because their constructor
    // only stores the pointer.
    for (UINT i = 0; i < model_->Types.size(); ++i) {
      infos_.push_back(std::make_unique<TypeInfoObject>(this, i));
      const IdlTypeInfo& t = model_->Types[i];
      // The entry is null for a type that is not dual, so one index fits Types, infos_ and
      // dispatchHalves_ alike.
      dispatchHalves_.push_back(t.Kind == TKIND_INTERFACE && (t.Flags & TYPEFLAG_FDUAL)
                                    ? std::make_unique<TypeInfoObject>(this, i, true)
                                    : nullptr);
    }
  }

  const std::shared_ptr<const IdlLibrary>& Model() override { return model_; }

  UINT KW_STDCALL GetTypeInfoCount() override { return static_cast<UINT>(infos_.size()); }
  HRESULT KW_STDCALL GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // The output is already null here, so a bad index leaves nothing to release. On success the
    // caller owns one reference, counted on the library.
    if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = infos_[index].get();
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_INVALIDARG;
    if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = model_->Types[index].Kind;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfoOfGuid(REFIID guid, ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // The null GUID is excluded, or it would find the first type whose Guid is null. A dual
    // interface answers with its dispatch half, while GetTypeInfo with the same index gives the
    // function-table half.
    for (UINT i = 0; i < model_->Types.size(); ++i)
      if (model_->Types[i].Guid == guid && !IsNullGUID(guid)) {
        if (TypeInfoObject* half = dispatchHalves_[i].get()) {
          *info = half;
          half->AddRef();
          return S_OK;
        }
        return GetTypeInfo(i, info);
      }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT KW_STDCALL GetLibAttr(TLIBATTR** attr) override {
    // The structure is allocated with new and must come back through ReleaseTLibAttr, which
    // deletes it. It is not in any map, unlike the descriptors of a type information.
    if (!attr) return E_INVALIDARG;
    *attr =
        new TLIBATTR{model_->Libid, model_->Lcid, SYS_WIN32, model_->MajorVersion, model_->MinorVersion, model_->Flags};
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeComp(ITypeComp** comp) override {
    if (comp) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KW_STDCALL GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    // Index -1 asks about the library itself. Other valid indexes go to the type, with
    // MEMBERID_NIL meaning the type and not one of its members.
    if (index == -1) {
      if (name) *name = AnsiToBstr(model_->Name);
      if (doc) *doc = AnsiToBstr(model_->HelpString);
      if (helpContext) *helpContext = model_->HelpContext;
      if (helpFile) *helpFile = model_->HelpFile.empty() ? nullptr : AnsiToBstr(model_->HelpFile);
      return S_OK;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
    return infos_[index]->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
  }
  HRESULT KW_STDCALL IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = 0;
    // Type, function and variable names count, but parameter names are not searched.
    for (const IdlTypeInfo& t : model_->Types) {
      if (NameIs(t.Name, name)) *found = 1;
      for (const IdlFunc& f : t.Funcs)
        if (NameIs(f.Name, name)) *found = 1;
      for (const IdlVar& v : t.Vars)
        if (NameIs(v.Name, name)) *found = 1;
    }
    return S_OK;
  }
  HRESULT KW_STDCALL FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* found) override {
    if (!name || !infos || !ids || !found) return E_INVALIDARG;
    // found works in both directions: on entry it is the room in infos and ids, on return the
    // number filled. With room for 2 and a name found in three types, the first two in library
    // order are returned.
    USHORT max = *found, n = 0;
    for (UINT i = 0; i < model_->Types.size() && n < max; ++i) {
      const IdlTypeInfo& t = model_->Types[i];
      // The identifier stays MEMBERID_NIL when the type's own name matches. Once hit is set the
      // later tests are skipped, so a type yields one result at most: its name first, then
      // functions, then variables.
      MEMBERID id = MEMBERID_NIL;
      bool hit = NameIs(t.Name, name);
      for (const IdlFunc& f : t.Funcs)
        if (!hit && NameIs(f.Name, name)) {
          hit = true;
          id = f.Id;
        }
      for (const IdlVar& v : t.Vars)
        if (!hit && NameIs(v.Name, name)) {
          hit = true;
          id = v.Id;
        }
      if (hit) {
        // This adds a reference for each result, which the caller has to release.
        GetTypeInfo(i, &infos[n]);
        ids[n++] = id;
      }
    }
    *found = n;
    return S_OK;
  }
  void KW_STDCALL ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

  TypeInfoObject* Info(UINT i) { return i < infos_.size() ? infos_[i].get() : nullptr; }
  // Imports are numbered from 1, because 0 in a type reference means the library itself: number 1
  // is imports_[0]. Numbers outside the list give null, and the pointer comes without a reference
  // of its own.
  ITypeLib* Import(int n) {
    return n >= 1 && static_cast<std::size_t>(n) <= imports_.size() ? imports_[n - 1].Get() : nullptr;
  }

 private:
  // Private, so that code outside cannot delete a library directly or create one on the stack.
  ~TypeLibObject() = default;

  // Members are destroyed in reverse order, so the type informations, which reach the model
  // through the library, go before it.
  std::shared_ptr<const IdlLibrary> model_;
  std::vector<ComPtr<ITypeLib>> imports_;
  std::vector<std::unique_ptr<TypeInfoObject>> infos_;
  std::vector<std::unique_ptr<TypeInfoObject>> dispatchHalves_;  // per type; null unless dual
};

// The built-in standard library, alive for the whole process.
ITypeLib* StdOleTypeLib() {
  // Initialization of a function's static runs once even with several threads. The object's first
  // reference belongs to this variable and is not given up, so whoever hands the pointer out must
  // add one.
  static TypeLibObject* lib = new TypeLibObject(StdOleLibrary(), {});
  return lib;
}

ULONG TypeInfoObject::AddRef() {
  return lib_->AddRef();
}
ULONG TypeInfoObject::Release() {
  // This may destroy the library and, with it, this very object, so no member may be touched after
  // the call.
  return lib_->Release();
}
const IdlLibrary& TypeInfoObject::Library() const {
  return *lib_->Model();
}
const IdlTypeInfo& TypeInfoObject::Type() const {
  // The reference points into the model and holds for as long as the library lives.
  return lib_->Model()->Types[index_];
}
// The dispatch half calls through the function-table half's plans.
const detail::DispatchTable& TypeInfoObject::Table() {
  // Sharing one table also means the names and call plans are built once for both halves.
  return dispatchHalf_ ? lib_->Info(index_)->OwnTable() : OwnTable();
}

DescBlock& TypeInfoObject::NewBlock(const void*& key, int which) {
  auto block = std::make_unique<DescBlock>();
  DescBlock& b = *block;
  // The key is the very address the client will receive and later give back. The block lives on
  // the heap, so moving its unique_ptr into the map changes neither the key nor b.
  key = which == 0   ? static_cast<const void*>(&b.func)
        : which == 1 ? static_cast<const void*>(&b.var)
                     : static_cast<const void*>(&b.attr);
  std::lock_guard<std::mutex> lock(blocksLock_);
  blocks_[key] = std::move(block);
  return b;
}

HRESULT TypeInfoObject::GetTypeAttr(TYPEATTR** out) {
  if (!out) return E_INVALIDARG;
  const IdlTypeInfo& t = Type();
  const void* key;
  DescBlock& b = NewBlock(key, 2);
  TYPEATTR& a = b.attr;
  a.guid = t.Guid;
  a.lcid = Library().Lcid;
  a.memidConstructor = MEMBERID_NIL;
  a.memidDestructor = MEMBERID_NIL;
  // The dispatch half differs from the model's kind, since the model lists a dual interface as
  // TKIND_INTERFACE.
  a.typekind = dispatchHalf_ ? TKIND_DISPATCH : t.Kind;
  // These count the type's own members. Inherited ones are found through the type that
  // implementation index 0 refers to.
  a.cFuncs = static_cast<WORD>(t.Funcs.size());
  a.cVars = static_cast<WORD>(t.Vars.size());
  a.cImplTypes = static_cast<WORD>(t.ImplTypes.size());
  a.wTypeFlags = t.Flags;
  a.wMajorVerNum = t.MajorVersion;
  a.wMinorVerNum = t.MinorVersion;
  a.cbSizeInstance = t.Kind == TKIND_ENUM ? 4 : sizeof(void*);
  a.cbAlignment = t.Kind == TKIND_ENUM ? 4 : alignof(void*);
  // The table size is in bytes: 10 slots make 80 with 8-byte pointers. A dispatch type reports the
  // 7 methods of IDispatch, three of them from IUnknown, because its own members have no slots.
  if (t.Kind == TKIND_INTERFACE && !dispatchHalf_)
    a.cbSizeVft = static_cast<WORD>(t.VtableSlots * sizeof(void*));
  else if (a.typekind == TKIND_DISPATCH)
    a.cbSizeVft = static_cast<WORD>(7 * sizeof(void*));
  // An alias puts its target into the same block, so one ReleaseTypeAttr frees the whole chain.
  if (t.Kind == TKIND_ALIAS) b.Describe(t.AliasOf, a.tdescAlias);
  *out = &a;
  return S_OK;
}

HRESULT TypeInfoObject::GetFuncDesc(UINT index, FUNCDESC** out) {
  if (!out) return E_INVALIDARG;
  const IdlTypeInfo& t = Type();
  if (index >= t.Funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const IdlFunc& f = t.Funcs[index];
  const void* key;
  DescBlock& b = NewBlock(key, 0);
  FUNCDESC& d = b.func;
  const bool dispatch = t.Kind == TKIND_DISPATCH || dispatchHalf_;
  // The dispatch half shows a member as IDispatch returns it: no HRESULT, the [out, retval]
  // parameter as the result.
  std::size_t params = f.Params.size();
  // Only the dispatch half of a dual interface is rewritten. A type that is TKIND_DISPATCH in the
  // model keeps its declared result and parameters.
  const bool lifted = dispatchHalf_ && f.Result.Vt == VT_HRESULT;
  // Only the last parameter can become the result, and it must be a pointer with a known target.
  // For HRESULT Get([in] long i, [out, retval] BSTR* p) the function-table half shows two
  // parameters and HRESULT, the dispatch half one parameter and BSTR.
  const bool retval = lifted && params > 0 && (f.Params[params - 1].Flags & PARAMFLAG_FRETVAL) &&
                      f.Params[params - 1].Type.Vt == VT_PTR && f.Params[params - 1].Type.Pointee;
  if (retval) --params;
  d.memid = f.Id;
  d.funckind = dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
  d.invkind = f.InvokeKind;
  d.callconv = CC_STDCALL;
  d.cParams = static_cast<SHORT>(params);
  // The offset is in bytes: slot 7 is 56 with 8-byte pointers. Members called through IDispatch
  // have none and report 0.
  d.oVft = dispatch ? 0 : static_cast<SHORT>(f.VtableSlot * sizeof(void*));
  d.wFuncFlags = f.Flags;
  // After the decrement above, Params[params] is the parameter that was dropped. Its pointee is
  // described, since the caller receives the value and not a pointer to it.
  if (retval) {
    b.Describe(*f.Params[params].Type.Pointee, d.elemdescFunc.tdesc);
  } else if (lifted) {
    // Without a retval parameter nothing is left to return once the HRESULT is gone.
    d.elemdescFunc.tdesc.vt = VT_VOID;
  } else {
    b.Describe(f.Result, d.elemdescFunc.tdesc);
  }
  // Sized once, before any pointer to it is handed out: growing the vector later would leave
  // lprgelemdescParam dangling.
  b.params.resize(params);
  for (std::size_t i = 0; i < params; ++i) {
    const IdlParam& p = f.Params[i];
    ELEMDESC& e = b.params[i];
    e = ELEMDESC{};
    b.Describe(p.Type, e.tdesc);
    e.paramdesc.wParamFlags = p.Flags;
    // Parameters with a default value are not counted as optional here. They are marked by their
    // flag and the value below.
    if ((p.Flags & PARAMFLAG_FOPT) && !(p.Flags & PARAMFLAG_FHASDEFAULT)) ++d.cParamsOpt;
    if (p.Flags & PARAMFLAG_FHASDEFAULT) {
      b.defaults.emplace_back();
      PARAMDESCEX& x = b.defaults.back();
      x.cBytes = sizeof(PARAMDESCEX);
      VariantInit(&x.varDefaultValue);
      // The integer default wins when both are present and is narrowed to 32 bits. With neither,
      // the variant stays VT_EMPTY. A text default is a new BSTR, which the block's destructor
      // frees.
      if (p.DefaultInt) {
        x.varDefaultValue.vt = VT_I4;
        x.varDefaultValue.lVal = static_cast<LONG>(*p.DefaultInt);
      } else if (p.DefaultText) {
        x.varDefaultValue.vt = VT_BSTR;
        x.varDefaultValue.bstrVal = AnsiToBstr(*p.DefaultText);
      }
      e.paramdesc.pparamdescex = &x;
    }
  }
  // data() of an empty vector need not be null, so null is given explicitly for a member without
  // parameters.
  d.lprgelemdescParam = b.params.empty() ? nullptr : b.params.data();
  *out = &d;
  return S_OK;
}

HRESULT TypeInfoObject::GetVarDesc(UINT index, VARDESC** out) {
  if (!out) return E_INVALIDARG;
  const IdlTypeInfo& t = Type();
  if (index >= t.Vars.size()) return TYPE_E_ELEMENTNOTFOUND;
  const IdlVar& v = t.Vars[index];
  const void* key;
  DescBlock& b = NewBlock(key, 1);
  VARDESC& d = b.var;
  d.memid = v.Id;
  d.varkind = v.Kind;
  d.wVarFlags = v.Flags;
  b.Describe(v.Type, d.elemdescVar.tdesc);
  // Only constants carry a value, always as a 32-bit VT_I4 variant stored in the block. For other
  // kinds lpvarValue stays null.
  if (v.Kind == VAR_CONST) {
    b.values.emplace_back();
    VARIANT& value = b.values.back();
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = static_cast<LONG>(v.Value);
    d.lpvarValue = &value;
  }
  *out = &d;
  return S_OK;
}

// The base is the type that implementation index 0 refers to, which may be in an imported library.
// A failed lookup counts as having no base, so callers report the member as not found.
ComPtr<ITypeInfo> TypeInfoObject::Base() {
  const IdlTypeInfo& t = Type();
  // The entries of a coclass are the interfaces it implements, not a base, so members must not be
  // searched there.
  if (t.Kind != TKIND_INTERFACE && t.Kind != TKIND_DISPATCH) return nullptr;
  if (t.ImplTypes.empty()) return nullptr;
  ComPtr<ITypeInfo> base;
  HREFTYPE ref = 0;
  if (FAILED(GetRefTypeOfImplType(0, &ref)) || FAILED(GetRefTypeInfo(ref, base.ReleaseAndGetAddressOf())))
    return nullptr;
  return base;
}

HRESULT TypeInfoObject::GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  const IdlTypeInfo& t = Type();
  // The first function with the identifier wins, so a property's getter and setter that share one
  // give the names of whichever is declared first. The member's name comes first, then its
  // parameters: with maxNames 2 and three parameters, the name and the first parameter are
  // returned.
  for (const IdlFunc& f : t.Funcs)
    if (f.Id == id) {
      if (maxNames > 0) names[(*count)++] = AnsiToBstr(f.Name);
      for (const IdlParam& p : f.Params)
        if (*count < maxNames) names[(*count)++] = AnsiToBstr(p.Name);
      return S_OK;
    }
  for (const IdlVar& v : t.Vars)
    if (v.Id == id) {
      if (maxNames > 0) names[(*count)++] = AnsiToBstr(v.Name);
      return S_OK;
    }
  // The base repeats the same search and then asks its own base, so the whole chain of interfaces
  // is covered.
  if (ComPtr<ITypeInfo> base = Base()) return base->GetNames(id, names, maxNames, count);
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
  if (!ref) return E_INVALIDARG;
  const IdlTypeInfo& t = Type();
  // This must come before the range check, which would reject -1 as a huge unsigned index. The
  // bare index is a complete reference, because library number 0 means this library.
  if (index == static_cast<UINT>(-1) && (t.Flags & TYPEFLAG_FDUAL)) {
    // The function-table half of a dual interface (from either half).
    *ref = static_cast<HREFTYPE>(index_);
    return S_OK;
  }
  if (index >= t.ImplTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
  const IdlImplType& i = t.ImplTypes[index];
  *ref = (static_cast<HREFTYPE>(i.RefLibrary) << 16) | static_cast<HREFTYPE>(i.RefIndex);
  return S_OK;
}

HRESULT TypeInfoObject::GetImplTypeFlags(UINT index, INT* flags) {
  if (!flags) return E_INVALIDARG;
  const IdlTypeInfo& t = Type();
  if (index >= t.ImplTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
  *flags = t.Kind == TKIND_COCLASS ? t.ImplTypes[index].Flags : 0;
  return S_OK;
}

HRESULT TypeInfoObject::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  return Table().IdsOfNames(names, count, ids);
}

HRESULT TypeInfoObject::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) {
  const IdlTypeInfo& t = Type();
  // Each output is optional and skipped when null. An empty help text or help file becomes a null
  // BSTR, and the client frees the strings it gets.
  auto fill = [&](const AnsiString& n, const AnsiString& d, DWORD ctx) {
    if (name) *name = AnsiToBstr(n);
    if (doc) *doc = d.empty() ? nullptr : AnsiToBstr(d);
    if (helpContext) *helpContext = ctx;
    if (helpFile) *helpFile = Library().HelpFile.empty() ? nullptr : AnsiToBstr(Library().HelpFile);
    return S_OK;
  };
  if (id == MEMBERID_NIL) return fill(t.Name, t.HelpString, t.HelpContext);
  for (const IdlFunc& f : t.Funcs)
    if (f.Id == id) return fill(f.Name, f.HelpString, f.HelpContext);
  for (const IdlVar& v : t.Vars)
    if (v.Id == id) return fill(v.Name, v.HelpString, v.HelpContext);
  // An inherited member is answered by the base, so the help file is that of the library the base
  // belongs to.
  if (ComPtr<ITypeInfo> base = Base()) return base->GetDocumentation(id, name, doc, helpContext, helpFile);
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoObject::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  // Undoes the packing done in Describe: 0x10005 gives import 1 and type 5. For this library, Info
  // returns the function-table half, so a reference to a dual interface never leads to its
  // dispatch half.
  int library = static_cast<int>(ref >> 16);
  UINT index = ref & 0xFFFF;
  if (library == 0) {
    TypeInfoObject* target = lib_->Info(index);
    if (!target) return TYPE_E_ELEMENTNOTFOUND;
    *info = target;
    target->AddRef();
    return S_OK;
  }
  ITypeLib* import = lib_->Import(library);
  if (!import) return TYPE_E_ELEMENTNOTFOUND;
  return import->GetTypeInfo(index, info);
}

HRESULT TypeInfoObject::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  const IdlTypeInfo& t = Type();
  // Only a coclass can be created: its Guid is the CLSID that activation looks up.
  if (t.Kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(t.Guid, outer, CLSCTX_INPROC_SERVER, iid, object);
}

HRESULT TypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (lib) {
    *lib = lib_;
    lib_->AddRef();
  }
  // Either output may be null, so a client can ask for just the library or just the index.
  if (index) *index = index_;
  return S_OK;
}

// Leaves the parser's message where GetErrorInfo finds it, since the HRESULT alone cannot say what
// was wrong in the text. If no error object can be made, the client still gets the HRESULT.
void SetParseError(const EIdlError& e) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  rtl::WideString text = rtl::AnsiToWide(e.Message());
  create->SetDescription(text.data());
  ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
  SetErrorInfo(0, info.Get());
}

AnsiString DirectoryOf(const AnsiString& path) {
  auto slash = path.find_last_of("/\\");
  // With no separator the result is the current directory, and the root keeps its slash: "a.tlb"
  // gives ".", "/a.tlb" gives "/", and "/usr/lib/a.tlb" gives "/usr/lib".
  return slash == AnsiString::npos ? AnsiString(".") : slash == 0 ? AnsiString("/") : path.substr(0, slash);
}

}  // namespace

AnsiString VersionKeyName(WORD major, WORD minor) {
  char buf[16];
  // Both parts are hexadecimal, so version 1.10 is "1.a". The longest result, "ffff.ffff", takes
  // 10 bytes with its terminator. Registration and lookup both use this function and so agree on
  // the key.
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return buf;
}

ComPtr<ITypeLib> TypeLibFromIdl(std::string_view idlText, const std::string& fileName) {
  // A syntax error leaves as an exception, which LoadTypeLib turns into TYPE_E_INVDATAREAD.
  std::shared_ptr<const IdlLibrary> model = ParseIdl(idlText, fileName);
  std::vector<ComPtr<ITypeLib>> imports;
  // One entry is added per import, so the library numbers in type references match the positions
  // here. Each entry is the built-in standard library.
  for (std::size_t i = 0; i < model->Imports.size(); ++i) imports.emplace_back(StdOleTypeLib());
  // Attach takes over the object's first reference. A plain ComPtr construction would add a second
  // one that nobody releases.
  return ComPtr<ITypeLib>::Attach(new TypeLibObject(model, std::move(imports)));
}

ComPtr<ITypeLib> TypeLibFromModule(rtl::HMODULE module, std::string_view name) {
  rtl::ResourceData r = rtl::FindResource(module, "TYPELIB", name);
  if (!r) return nullptr;
  // The combined name tells in error messages which module and which resource the text came from.
  // LoadTypeLib frees the module right after this returns, so the model must not keep views into
  // the resource.
  return TypeLibFromIdl(r.View(), rtl::ModuleFileName(module) + " (TYPELIB " + std::string(name) + ")");
}

std::shared_ptr<const IdlLibrary> TypeLibModel(ITypeLib* lib) {
  if (!lib) return nullptr;
  ComPtr<IKwTypeLibModel> ours;
  // A library implemented elsewhere does not answer this query, and the caller gets null.
  if (FAILED(lib->QueryInterface(IKwTypeLibModel::Iid, ours.PutVoid()))) return nullptr;
  return ours->Model();
}

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** out) {
  if (!file || !out) return E_INVALIDARG;
  *out = nullptr;
  AnsiString name = rtl::WideToAnsi(file);
  AnsiString base = name.substr(name.find_last_of("/\\") == AnsiString::npos ? 0 : name.find_last_of("/\\") + 1);
  // The standard library is recognized by its file name alone, in any directory and any letter
  // case, and before a file is opened, so it need not exist on disk.
  if (rtl::SameText(base, "stdole2.tlb") || rtl::SameText(base, "stdole32.tlb")) {
    *out = StdOleTypeLib();
    (*out)->AddRef();
    return S_OK;
  }
  std::string path = rtl::WideToUtf8(file);  // a file name: Linux's own text, not the code page
  std::ifstream in(path, std::ios::binary);
  if (!in) return TYPE_E_CANTLOADLIBRARY;
  std::ostringstream text;
  text << in.rdbuf();
  std::string data = text.str();
  try {
    ComPtr<ITypeLib> lib;
    // The first four bytes tell an ELF module, which carries the library as a resource, from plain
    // IDL text. The literal is in two pieces because the E of ELF would otherwise be read as
    // another hex digit of the escape.
    if (data.size() >= 4 && data.compare(0, 4,
                                         "\x7F"
                                         "ELF") == 0) {
      rtl::HMODULE module = rtl::LoadLibrary(path);
      if (!module) return TYPE_E_CANTLOADLIBRARY;
      // The module has to be freed when parsing throws too. The exception then goes on to the
      // outer handlers, which choose the HRESULT.
      try {
        lib = TypeLibFromModule(module);
      } catch (...) {
        rtl::FreeLibrary(module);
        throw;
      }
      rtl::FreeLibrary(module);
      if (!lib) return TYPE_E_CANTLOADLIBRARY;
    } else {
      lib = TypeLibFromIdl(data, path);
    }
    *out = lib.Detach();
    return S_OK;
  } catch (const EIdlError& e) {
    // Only a parse error leaves a message behind.
    SetParseError(e);
    return TYPE_E_INVDATAREAD;
  } catch (...) {
    // No exception may cross into a COM client, so whatever else is thrown becomes a plain load
    // failure.
    return TYPE_E_CANTLOADLIBRARY;
  }
}

HRESULT QueryPathOfRegTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  try {
    auto tree = ReadRegistry();
    AnsiString key = "TypeLib\\" + GUIDToString(libid) + "\\" + VersionKeyName(major, minor) + "\\";
    // The exact language is tried first, then the neutral entry 0. Version 1.10 with lcid 0x409
    // reads "1.a\409\win32" and then "1.a\0\win32". Another minor version is not looked for.
    auto value = tree->GetValue(key + rtl::LowerCase(rtl::IntToHex(lcid, 1)) + "\\win32", "");
    if (!value) value = tree->GetValue(key + "0\\win32", "");
    if (!value) return TYPE_E_LIBNOTREGISTERED;
    *path = WideToBstr(rtl::Utf8ToWide(*value));
    return S_OK;
  } catch (const ERegistryException&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT LoadRegTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, ITypeLib** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  Bstr path;
  HRESULT hr = QueryPathOfRegTypeLib(libid, major, minor, lcid, path.Put());
  // The lookup's own code is kept, because UnRegisterTypeLib tells an unregistered library from an
  // unreadable file by it.
  if (FAILED(hr)) return hr;
  return LoadTypeLib(path.Get(), out);
}

void RegisterTypeLibIn(RegistryTree& tree, const IdlLibrary& lib, const AnsiString& path, const AnsiString& helpDir) {
  const AnsiString libid = GUIDToString(lib.Libid);
  const AnsiString version = VersionKeyName(lib.MajorVersion, lib.MinorVersion);
  const AnsiString key = "TypeLib\\" + libid + "\\" + version;
  // The registry holds UTF-8: names and help strings are system text, the path is Linux's own.
  tree.SetValue(key, "", rtl::AnsiToUtf8(lib.HelpString));
  tree.SetValue(key + "\\" + rtl::LowerCase(rtl::IntToHex(lib.Lcid, 1)) + "\\win32", "", path);
  tree.SetValue(key + "\\FLAGS", "", rtl::IntToStr(lib.Flags));
  // Without a help directory, the one that holds the library file is recorded.
  tree.SetValue(key + "\\HELPDIR", "", helpDir.empty() ? DirectoryOf(path) : helpDir);
  for (const IdlTypeInfo& t : lib.Types) {
    // Only dispatch interfaces and interfaces flagged for automation get an Interface key, each
    // group with its own proxy CLSID. Other types are skipped and leave no entry.
    bool automation = t.Kind == TKIND_INTERFACE && (t.Flags & TYPEFLAG_FOLEAUTOMATION);
    if (!automation && t.Kind != TKIND_DISPATCH) continue;
    const AnsiString k = "Interface\\" + GUIDToString(t.Guid);
    const AnsiString proxy =
        automation ? "{00020424-0000-0000-C000-000000000046}" : "{00020420-0000-0000-C000-000000000046}";
    tree.SetValue(k, "", rtl::AnsiToUtf8(t.Name));
    tree.SetValue(k + "\\ProxyStubClsid", "", proxy);
    tree.SetValue(k + "\\ProxyStubClsid32", "", proxy);
    tree.SetValue(k + "\\TypeLib", "", libid);
    // The version is stored beside the libid so that a reader of the interface's key can find the
    // exact library that describes it.
    tree.SetValue(k + "\\TypeLib", "Version", version);
  }
}

void UnRegisterTypeLibIn(RegistryTree& tree, const IdlLibrary& lib) {
  const AnsiString libid = GUIDToString(lib.Libid);
  for (const IdlTypeInfo& t : lib.Types) {
    // This covers more types than registration writes. The ownership test below passes over those
    // that have no key.
    if (t.Kind != TKIND_INTERFACE && t.Kind != TKIND_DISPATCH) continue;
    const AnsiString k = "Interface\\" + GUIDToString(t.Guid);
    auto owner = tree.GetValue(k + "\\TypeLib", "");
    // An interface key may since have been taken over by another library that declares the same
    // interface, so it is deleted only while it still names this one.
    if (owner && rtl::SameText(*owner, libid)) tree.Delete(k);
  }
  const AnsiString libKey = "TypeLib\\" + libid;
  tree.Delete(libKey + "\\" + VersionKeyName(lib.MajorVersion, lib.MinorVersion));
  // Checked after the version key is deleted: the libid key goes only when no other version
  // remains under it.
  if (const RegistryKey* k = tree.Find(libKey); k && k->Subkeys.empty()) tree.Delete(libKey);
}

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  std::shared_ptr<const IdlLibrary> model = TypeLibModel(lib);
  // The model is null both for a null lib and for a library implemented elsewhere. Neither can be
  // registered, since the entries are written from the model.
  if (!model || !fullPath) return E_INVALIDARG;
  try {
    UpdateRegistry([&](RegistryTree& tree) {
      RegisterTypeLibIn(tree, *model, rtl::WideToUtf8(fullPath), helpDir ? rtl::WideToUtf8(helpDir) : AnsiString());
    });
    return S_OK;
  } catch (const ERegistryException&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT UnRegisterTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, SYSKIND) {
  ComPtr<ITypeLib> lib;
  // The registered file is loaded first, because only its model tells which Interface keys belong
  // to the library.
  HRESULT hr = LoadRegTypeLib(libid, major, minor, lcid, lib.ReleaseAndGetAddressOf());
  std::shared_ptr<const IdlLibrary> model = SUCCEEDED(hr) ? TypeLibModel(lib.Get()) : nullptr;
  try {
    if (!model) {
      // Nothing is registered under this version, so there is nothing to remove. Other failures go
      // on below.
      if (hr == TYPE_E_LIBNOTREGISTERED) return hr;
      // The file is gone: the version key goes all the same.
      IdlLibrary bare;
      // With no types in it, this stand-alone description removes the version key, and the libid
      // key if that was the last version. Interface keys stay, as their identifiers are unknown.
      bare.Libid = libid;
      bare.MajorVersion = major;
      bare.MinorVersion = minor;
      UpdateRegistry([&](RegistryTree& tree) { UnRegisterTypeLibIn(tree, bare); });
      return S_OK;
    }
    UpdateRegistry([&](RegistryTree& tree) { UnRegisterTypeLibIn(tree, *model); });
    return S_OK;
  } catch (const ERegistryException&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids) {
  // These two functions only add a null check before handing the call to the type information, so
  // they also work with an ITypeInfo implemented elsewhere.
  if (!info) return E_INVALIDARG;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr) {
  if (!info) return E_INVALIDARG;
  return info->Invoke(instance, id, flags, params, result, excep, argErr);
}

}  // namespace com
