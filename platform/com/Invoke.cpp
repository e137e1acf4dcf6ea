// Late binding over type information: the name index behind GetIDsOfNames and the generic
// ITypeInfo::Invoke, which turns DISPPARAMS into a native call of the member's function-table
// slot through libffi.
//
// Invoke's rules, as automation clients rely on them:
// - The member is found by id and by the kind asked for in `flags` (DISPATCH_METHOD and
//   DISPATCH_PROPERTYGET may come together, as scripting hosts call); none: DISP_E_MEMBERNOTFOUND.
// - Arguments come in reverse order (rgvarg[cArgs-1] is the first); named arguments follow the
//   positional ones in declaration order and name a parameter by its position, the value of a
//   property put by DISPID_PROPERTYPUT. More arguments than the member takes, or fewer than it
//   requires: DISP_E_BADPARAMCOUNT. A named argument that names no free parameter:
//   DISP_E_PARAMNOTFOUND. The missing-argument marker (VT_ERROR DISP_E_PARAMNOTFOUND) for a
//   required parameter: DISP_E_PARAMNOTOPTIONAL. An omitted optional parameter gets its default
//   value, the marker when it is a VARIANT, else zero.
// - An argument of another type is converted with VariantChangeType's rules (VT_BSTR "12" for a
//   long); a failure returns its code (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE).
//   A by-reference argument of the parameter's type is passed as its pointer; an [out]
//   parameter needs one (or a VT_BYREF|VT_VARIANT, which receives the value). A
//   VT_BYREF|VT_VARIANT is followed one level: one that leads to another is DISP_E_TYPEMISMATCH.
// - Every check happens before the call, so a refused call changes nothing. puArgErr gets the
//   rgvarg index of the argument at fault.
// - The [out, retval] value becomes *result (the caller then owns it); a member that returns
//   a failure HRESULT gives DISP_E_EXCEPTION with EXCEPINFO filled from the thread's error
//   information (scode the member's HRESULT). Converted copies are freed after the call; the
//   caller's arguments are never freed or changed, except through by-reference arguments.
#include <algorithm>
#include <cstring>

#include "com/DispatchTable.h"
#include "rtl/SysUtils.h"

namespace com::detail {

namespace {

char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

uint32_t FoldedHash(LPCOLESTR s, std::size_t* length) {
  uint32_t h = 2166136261u;
  std::size_t n = 0;
  for (; s[n]; ++n) h = (h ^ Fold(s[n])) * 16777619u;
  *length = n;
  return h;
}

std::u16string Folded(const rtl::AnsiString& name) {
  std::u16string w = rtl::AnsiToWide(name);
  for (char16_t& c : w) c = Fold(c);
  return w;
}

bool SameFolded(const std::u16string& folded, LPCOLESTR s, std::size_t length) {
  if (folded.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (folded[i] != Fold(s[i])) return false;
  return true;
}

bool IsPassableScalar(VARTYPE vt) {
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
    case VT_BSTR:
    case VT_BOOL:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// Bytes of a scalar of the type in a VARIANT's union.
std::size_t ScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
      return 4;
    default:
      return 8;
  }
}

ffi_type* VariantFfiType() {
  static ffi_type* const type = [] {
    static ffi_type* elements[] = {&ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
                                   &ffi_type_uint64, &ffi_type_uint64, nullptr};
    static ffi_type t{};
    t.type = FFI_TYPE_STRUCT;
    t.elements = elements;
    // Lay the structure out once here, not racing inside the first calls' preparation.
    ffi_cif cif;
    ffi_type* args[] = {&t};
    ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 1, &ffi_type_void, args);
    return &t;
  }();
  return type;
}

ffi_type* FfiType(VARTYPE vt) {
  switch (vt) {
    case VT_VOID:
      return &ffi_type_void;
    case VT_I1:
      return &ffi_type_sint8;
    case VT_UI1:
      return &ffi_type_uint8;
    case VT_I2:
    case VT_BOOL:
      return &ffi_type_sint16;
    case VT_UI2:
      return &ffi_type_uint16;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT:
      return &ffi_type_sint32;
    case VT_UI4:
    case VT_UINT:
      return &ffi_type_uint32;
    case VT_I8:
    case VT_CY:
      return &ffi_type_sint64;
    case VT_UI8:
      return &ffi_type_uint64;
    case VT_R4:
      return &ffi_type_float;
    case VT_R8:
    case VT_DATE:
      return &ffi_type_double;
    case VT_VARIANT:
      return VariantFfiType();
    default:
      return &ffi_type_pointer;
  }
}

// A declared type as automation passes it: the scalar type and how many pointers lead to it.
// An interface pointer (IFoo*) is the scalar VT_UNKNOWN or, for a dispatchable one, VT_DISPATCH.
struct Resolved {
  VARTYPE Vt = VT_EMPTY;
  int Pointers = 0;
  bool Interface = false;  // an interface named without its pointer
  bool Ok = true;
  IID Iid = GUID_NULL;  // for VT_UNKNOWN and VT_DISPATCH: the interface declared
};

Resolved Resolve(const IdlLibrary& lib, const IdlType& t, int depth = 0) {
  Resolved r;
  if (depth > 16) {
    r.Ok = false;
    return r;
  }
  if (t.Vt == VT_PTR) {
    if (!t.Pointee) {
      r.Ok = false;
      return r;
    }
    r = Resolve(lib, *t.Pointee, depth + 1);
    if (r.Interface)
      r.Interface = false;  // IFoo* is the interface value itself
    else
      ++r.Pointers;
    return r;
  }
  if (t.Vt == VT_USERDEFINED) {
    if (t.RefLibrary < 0 || static_cast<std::size_t>(t.RefLibrary) > lib.Imports.size()) {
      r.Ok = false;
      return r;
    }
    const IdlLibrary& owner = lib.RefLibrary(t.RefLibrary);
    if (t.RefIndex < 0 || static_cast<std::size_t>(t.RefIndex) >= owner.Types.size()) {
      r.Ok = false;
      return r;
    }
    const IdlTypeInfo& target = owner.Types[t.RefIndex];
    switch (target.Kind) {
      case TKIND_ALIAS:
        return Resolve(owner, target.AliasOf, depth + 1);
      case TKIND_ENUM:
        r.Vt = VT_I4;
        return r;
      case TKIND_INTERFACE:
      case TKIND_DISPATCH:
        r.Vt = (target.Kind == TKIND_DISPATCH || (target.Flags & TYPEFLAG_FDISPATCHABLE)) ? VT_DISPATCH : VT_UNKNOWN;
        r.Interface = true;
        r.Iid = target.Guid;
        return r;
      default:
        r.Ok = false;
        return r;
    }
  }
  r.Vt = t.Vt;
  if (t.Vt == VT_UNKNOWN)
    r.Iid = IUnknown::Iid;
  else if (t.Vt == VT_DISPATCH)
    r.Iid = IDispatch::Iid;
  return r;
}

FuncPlan PlanOf(const IdlLibrary& lib, const IdlFunc& f, bool dispinterface) {
  FuncPlan plan;
  plan.Id = f.Id;
  plan.Kind = f.InvokeKind;
  plan.Slot = dispinterface ? -1 : f.VtableSlot;
  Resolved result = Resolve(lib, f.Result);
  if (!result.Ok || result.Interface || result.Pointers != 0 ||
      !(result.Vt == VT_HRESULT || result.Vt == VT_VOID || result.Vt == VT_VARIANT || IsPassableScalar(result.Vt)))
    plan.Supported = false;
  plan.ResultVt = result.Vt;
  for (const IdlParam& p : f.Params) {
    ParamPlan pp;
    pp.Flags = p.Flags;
    VariantInit(&pp.Default);
    Resolved r = Resolve(lib, p.Type);
    pp.Vt = r.Vt;
    pp.Iid = r.Iid;
    bool scalar = r.Ok && !r.Interface && (IsPassableScalar(r.Vt) || r.Vt == VT_VARIANT);
    if (p.Flags & PARAMFLAG_FLCID) {
      pp.Shape = ParamShape::Lcid;
      pp.Vt = VT_UI4;
      if (!(r.Ok && r.Pointers == 0 && IsPassableScalar(r.Vt))) plan.Supported = false;
    } else if (p.Flags & PARAMFLAG_FRETVAL) {
      pp.Shape = ParamShape::Retval;
      if (!scalar || r.Pointers != 1) plan.Supported = false;
    } else if (scalar && r.Pointers == 0) {
      pp.Shape = r.Vt == VT_VARIANT ? ParamShape::Variant : ParamShape::Value;
    } else if (scalar && r.Pointers == 1) {
      pp.Shape = r.Vt == VT_VARIANT ? ParamShape::VariantRef : ParamShape::ByRef;
    } else {
      plan.Supported = false;
    }
    if (p.Flags & PARAMFLAG_FHASDEFAULT) {
      pp.HasDefault = true;
      if (p.DefaultInt) {
        pp.Default.vt = VT_I4;
        if (*p.DefaultInt < INT32_MIN || *p.DefaultInt > INT32_MAX) {
          pp.Default.vt = VT_I8;
          pp.Default.llVal = *p.DefaultInt;
        } else {
          pp.Default.lVal = static_cast<LONG>(*p.DefaultInt);
        }
      } else if (p.DefaultText) {
        pp.Default.vt = VT_BSTR;
        pp.Default.bstrVal = AnsiToBstr(*p.DefaultText);
      }
    }
    if (pp.Shape != ParamShape::Retval && pp.Shape != ParamShape::Lcid) {
      ++plan.Inputs;
      plan.LastInput = static_cast<int>(plan.Params.size());
    }
    plan.Params.push_back(pp);
  }
  return plan;
}

bool IsMissing(const VARIANT& v) {
  return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// A VT_BYREF|VT_VARIANT that leads to another one: the standard dereferences one level only,
// and a reference to itself would otherwise be followed for ever.
bool NestedVariantRef(const VARIANT& v) {
  return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal && v.pvarVal->vt == (VT_BYREF | VT_VARIANT);
}

// One argument on its way to the native call.
struct ArgSlot {
  VARIANT value;  // the scalar or VARIANT passed by value, or the retval storage
  VARIANT temp;   // a converted copy, freed after the call
  void* pointer;  // the pointer passed for a by-reference parameter
  bool ownsTemp;
};

// Converts `arg` (or, for a missing argument, the parameter's default) into the native argument.
// Returns S_OK or the failure code of the conversion.
HRESULT Prepare(const ParamPlan& p, const VARIANT* arg, ArgSlot& slot) {
  slot.ownsTemp = false;
  slot.pointer = nullptr;
  const bool out = (p.Flags & PARAMFLAG_FOUT) != 0;
  const VARTYPE vt = p.Vt;
  auto convert = [&](const VARIANT* from) -> HRESULT {
    VariantInit(&slot.temp);
    HRESULT hr = VariantChangeType(&slot.temp, from, 0, vt);
    if (FAILED(hr)) return hr;
    slot.ownsTemp = true;
    slot.value = slot.temp;
    return S_OK;
  };
  switch (p.Shape) {
    case ParamShape::Lcid:
      slot.value.llVal = 0;
      return S_OK;
    case ParamShape::Retval:
      VariantInit(&slot.value);
      slot.value.llVal = 0;
      slot.pointer = vt == VT_VARIANT ? static_cast<void*>(&slot.value) : static_cast<void*>(&slot.value.llVal);
      return S_OK;
    case ParamShape::Variant:
      if (!arg) {
        VariantInit(&slot.value);
        slot.value.vt = VT_ERROR;
        slot.value.scode = DISP_E_PARAMNOTFOUND;
      } else if (arg->vt == (VT_BYREF | VT_VARIANT)) {
        if (!arg->pvarVal) return E_INVALIDARG;
        slot.value = *arg->pvarVal;
      } else {
        slot.value = *arg;
      }
      return S_OK;
    case ParamShape::VariantRef:
      if (!arg) {
        if (out) return S_OK;  // an omitted optional [out] VARIANT*: a null pointer
        VariantInit(&slot.temp);
        slot.temp.vt = VT_ERROR;
        slot.temp.scode = DISP_E_PARAMNOTFOUND;
        slot.pointer = &slot.temp;
        return S_OK;
      }
      if (arg->vt == (VT_BYREF | VT_VARIANT))
        slot.pointer = arg->pvarVal;
      else if (!out)
        slot.pointer = const_cast<VARIANT*>(arg);
      else
        return DISP_E_TYPEMISMATCH;
      return S_OK;
    case ParamShape::ByRef:
      if (!arg) {
        if (out) return S_OK;
        slot.value.llVal = 0;
        slot.pointer = &slot.value.llVal;
        return S_OK;
      }
      if (arg->vt == (VT_BYREF | vt)) {
        slot.pointer = arg->byref;
        return S_OK;
      }
      if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
        VARIANT* inner = arg->pvarVal;
        if (inner->vt == vt) {
          slot.pointer = &inner->llVal;
          return S_OK;
        }
        if (inner->vt == (VT_BYREF | vt)) {
          slot.pointer = inner->byref;
          return S_OK;
        }
        if (out && !(p.Flags & PARAMFLAG_FIN) && (inner->vt == VT_EMPTY || inner->vt == VT_NULL)) {
          // A pure [out] into an empty variant: it receives a value of the parameter's type.
          inner->vt = vt;
          inner->llVal = 0;
          slot.pointer = &inner->llVal;
          return S_OK;
        }
      }
      if (out) return DISP_E_TYPEMISMATCH;
      if (HRESULT hr = convert(arg); FAILED(hr)) return hr;
      slot.pointer = &slot.temp.llVal;
      return S_OK;
    case ParamShape::Value:
      if (!arg) {
        VariantInit(&slot.value);
        slot.value.llVal = 0;
        return S_OK;
      }
      if (arg->vt == vt || (vt == VT_UNKNOWN && arg->vt == VT_DISPATCH)) {
        slot.value = *arg;
        return S_OK;
      }
      if (arg->vt == (VT_BYREF | vt)) {
        if (!arg->byref) return E_INVALIDARG;
        slot.value.llVal = 0;
        std::memcpy(&slot.value.llVal, arg->byref, ScalarSize(vt));
        return S_OK;
      }
      return convert(arg);
  }
  return E_UNEXPECTED;
}

// The thread's error information as EXCEPINFO fields (empty texts stay null).
void FillExcepInfo(EXCEPINFO* excep, HRESULT scode) {
  *excep = EXCEPINFO{};
  excep->scode = scode;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return;
  auto take = [](BSTR b) -> BSTR {
    if (b && SysStringLen(b) == 0) {
      SysFreeString(b);
      return nullptr;
    }
    return b;
  };
  BSTR s = nullptr;
  if (SUCCEEDED(info->GetSource(&s))) excep->bstrSource = take(s);
  s = nullptr;
  if (SUCCEEDED(info->GetDescription(&s))) excep->bstrDescription = take(s);
  s = nullptr;
  if (SUCCEEDED(info->GetHelpFile(&s))) excep->bstrHelpFile = take(s);
  info->GetHelpContext(&excep->dwHelpContext);
  info->Release();
}

void SetExceptionErrorInfo(const rtl::AnsiString& text) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  rtl::WideString w = rtl::AnsiToWide(text);
  create->SetDescription(w.data());
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IErrorInfo::Iid, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

// The value a native call returned, as a VARIANT of the member's result type.
void StoreReturned(VARTYPE vt, const void* raw, VARIANT* out) {
  VariantInit(out);
  if (vt == VT_VOID || vt == VT_HRESULT) return;
  if (vt == VT_VARIANT) {
    std::memcpy(out, raw, sizeof(VARIANT));
    return;
  }
  out->vt = vt;
  // Integers narrower than a register come back widened; the low bytes hold the value.
  std::memcpy(&out->llVal, raw, vt == VT_R4 ? sizeof(float) : ScalarSize(vt));
}

constexpr std::size_t kInlineArgs = 12;

}  // namespace

DispatchTable::DispatchTable(const IdlLibrary& lib, int typeIndex) {
  const IdlTypeInfo& type = lib.Types[typeIndex];
  dispinterface_ = type.Kind == TKIND_DISPATCH;
  // The interface and its bases (also those of an imported library), most basic first.
  std::vector<std::pair<const IdlLibrary*, const IdlTypeInfo*>> chain;
  const IdlLibrary* owner = &lib;
  for (const IdlTypeInfo* t = &type; t && chain.size() < 64;) {
    chain.insert(chain.begin(), {owner, t});
    if (t->Kind != TKIND_INTERFACE || t->ImplTypes.empty()) break;
    const IdlImplType& base = t->ImplTypes[0];
    if (base.RefLibrary < 0 || static_cast<std::size_t>(base.RefLibrary) > owner->Imports.size()) break;
    owner = &owner->RefLibrary(base.RefLibrary);
    t = base.RefIndex >= 0 && static_cast<std::size_t>(base.RefIndex) < owner->Types.size()
            ? &owner->Types[base.RefIndex]
            : nullptr;
  }
  auto addName = [&](const rtl::AnsiString& name, MEMBERID id, int func) {
    std::u16string folded = Folded(name);
    std::size_t length;
    uint32_t hash = FoldedHash(folded.c_str(), &length);
    for (const NameEntry& e : names_)
      if (e.Hash == hash && e.Folded == folded) return;  // a property's reader and writer share it
    names_.push_back(NameEntry{hash, std::move(folded), id, func});
  };
  for (const auto& [library, t] : chain) {
    for (const IdlFunc& f : t->Funcs) {
      int index = static_cast<int>(funcs_.size());
      funcs_.push_back(PlanOf(*library, f, dispinterface_));
      // IUnknown's and IDispatch's own slots are named but never called by Invoke.
      if (f.Flags & FUNCFLAG_FRESTRICTED) funcs_.back().Kind = INVOKEKIND(0);
      std::vector<std::u16string> params;
      for (const IdlParam& p : f.Params) params.push_back(Folded(p.Name));
      paramNames_.push_back(std::move(params));
      ids_.push_back(IdEntry{f.Id, index});
      addName(f.Name, f.Id, index);
    }
    for (const IdlVar& v : t->Vars) addName(v.Name, v.Id, -1);
  }
  std::stable_sort(names_.begin(), names_.end(),
                   [](const NameEntry& a, const NameEntry& b) { return a.Hash < b.Hash; });
  std::stable_sort(ids_.begin(), ids_.end(), [](const IdEntry& a, const IdEntry& b) { return a.Id < b.Id; });
  // The argument lists are final now: prepare the native calls.
  for (FuncPlan& plan : funcs_) {
    if (!plan.Supported || plan.Slot < 0) continue;
    plan.ArgTypes.push_back(&ffi_type_pointer);  // the interface pointer
    for (const ParamPlan& p : plan.Params) {
      bool pointer = p.Shape == ParamShape::ByRef || p.Shape == ParamShape::VariantRef || p.Shape == ParamShape::Retval;
      plan.ArgTypes.push_back(pointer ? &ffi_type_pointer : FfiType(p.Vt));
    }
    if (ffi_prep_cif(&plan.Cif, FFI_DEFAULT_ABI, static_cast<unsigned>(plan.ArgTypes.size()), FfiType(plan.ResultVt),
                     plan.ArgTypes.data()) != FFI_OK)
      plan.Supported = false;
  }
}

DispatchTable::~DispatchTable() {
  for (FuncPlan& f : funcs_)
    for (ParamPlan& p : f.Params) VariantClear(&p.Default);
}

MEMBERID DispatchTable::FindName(LPCOLESTR name, int* func) const {
  if (func) *func = -1;
  if (!name) return MEMBERID_NIL;
  std::size_t length;
  uint32_t hash = FoldedHash(name, &length);
  auto it =
      std::lower_bound(names_.begin(), names_.end(), hash, [](const NameEntry& e, uint32_t h) { return e.Hash < h; });
  for (; it != names_.end() && it->Hash == hash; ++it)
    if (SameFolded(it->Folded, name, length)) {
      if (func) *func = it->Func;
      return it->Id;
    }
  return MEMBERID_NIL;
}

HRESULT DispatchTable::IdsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  int func = -1;
  ids[0] = FindName(names[0], &func);
  if (ids[0] == MEMBERID_NIL) {
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (func >= 0 && names[i]) {
      std::size_t length;
      FoldedHash(names[i], &length);
      const auto& params = paramNames_[func];
      for (std::size_t p = 0; p < params.size(); ++p)
        if (!params[p].empty() && SameFolded(params[p], names[i], length)) ids[i] = static_cast<MEMBERID>(p);
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT DispatchTable::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* argErr) const {
  if (!params || params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
      (params->cNamedArgs && !params->rgdispidNamedArgs))
    return E_INVALIDARG;
  if (!instance) return E_INVALIDARG;
  if (dispinterface_) {
    // A dispinterface has no function table: its members are the object's own IDispatch.
    return static_cast<IDispatch*>(instance)->Invoke(id, GUID_NULL, 0, flags, params, result, excep, argErr);
  }
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (result && !put) VariantInit(result);
  auto range = std::equal_range(ids_.begin(), ids_.end(), IdEntry{id, 0},
                                [](const IdEntry& a, const IdEntry& b) { return a.Id < b.Id; });
  const FuncPlan* plan = nullptr;
  for (auto it = range.first; it != range.second && !plan; ++it)
    if (funcs_[it->Func].Kind & flags) plan = &funcs_[it->Func];
  if (!plan) return DISP_E_MEMBERNOTFOUND;
  if (!plan->Supported) return DISP_E_BADVARTYPE;

  const UINT cArgs = params->cArgs, cNamed = params->cNamedArgs, cPositional = cArgs - cNamed;
  if (cArgs > static_cast<UINT>(plan->Inputs)) return DISP_E_BADPARAMCOUNT;
  const std::size_t n = plan->Params.size();

  ArgSlot inlineSlots[kInlineArgs];
  void* inlineValues[kInlineArgs + 1];
  int inlineSource[kInlineArgs];
  std::vector<ArgSlot> heapSlots;
  std::vector<void*> heapValues;
  std::vector<int> heapSource;
  ArgSlot* slots = inlineSlots;
  void** values = inlineValues;
  int* source = inlineSource;  // per parameter: the rgvarg index of its argument, or -1
  if (n > kInlineArgs) {
    heapSlots.resize(n);
    heapValues.resize(n + 1);
    heapSource.resize(n);
    slots = heapSlots.data();
    values = heapValues.data();
    source = heapSource.data();
  }

  // Which argument feeds which parameter: positional ones in order, then the named ones.
  UINT positional = 0;
  for (std::size_t i = 0; i < n; ++i) {
    source[i] = -1;
    ParamShape shape = plan->Params[i].Shape;
    if (shape == ParamShape::Retval || shape == ParamShape::Lcid) continue;
    if (positional < cPositional) source[i] = static_cast<int>(cArgs - 1 - positional++);
  }
  for (UINT k = 0; k < cNamed; ++k) {
    DISPID named = params->rgdispidNamedArgs[k];
    int target = named == DISPID_PROPERTYPUT ? (put ? plan->LastInput : -1) : named;
    bool usable = target >= 0 && static_cast<std::size_t>(target) < n && source[target] < 0 &&
                  plan->Params[target].Shape != ParamShape::Retval && plan->Params[target].Shape != ParamShape::Lcid;
    if (!usable) {
      if (argErr) *argErr = k;
      return DISP_E_PARAMNOTFOUND;
    }
    source[target] = static_cast<int>(k);
  }

  // Convert every argument before calling anything; on a refusal free what was converted.
  std::size_t prepared = 0;
  auto release = [&] {
    for (std::size_t i = 0; i < prepared; ++i)
      if (slots[i].ownsTemp) VariantClear(&slots[i].temp);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = plan->Params[i];
    const VARIANT* arg = source[i] >= 0 ? &params->rgvarg[source[i]] : nullptr;
    const bool isInput = p.Shape != ParamShape::Retval && p.Shape != ParamShape::Lcid;
    if (arg && IsMissing(*arg) && !(p.Shape == ParamShape::Value && p.Vt == VT_ERROR)) {
      if (!(p.Flags & PARAMFLAG_FOPT)) {
        release();
        if (argErr) *argErr = static_cast<UINT>(source[i]);
        return DISP_E_PARAMNOTOPTIONAL;
      }
      arg = nullptr;
    }
    if (!arg && isInput) {
      if (p.HasDefault)
        arg = &p.Default;
      else if (!(p.Flags & PARAMFLAG_FOPT)) {
        release();
        return DISP_E_BADPARAMCOUNT;
      }
    }
    if (arg && NestedVariantRef(*arg)) {
      release();
      if (argErr) *argErr = static_cast<UINT>(source[i]);
      return DISP_E_TYPEMISMATCH;
    }
    HRESULT hr = Prepare(p, arg, slots[i]);
    if (FAILED(hr)) {
      release();
      if (argErr && source[i] >= 0) *argErr = static_cast<UINT>(source[i]);
      return hr;
    }
    prepared = i + 1;
    bool pointer = p.Shape == ParamShape::ByRef || p.Shape == ParamShape::VariantRef || p.Shape == ParamShape::Retval;
    values[i + 1] = pointer ? static_cast<void*>(&slots[i].pointer) : static_cast<void*>(&slots[i].value.llVal);
    if (p.Shape == ParamShape::Variant) values[i + 1] = &slots[i].value;
  }

  void* self = instance;
  values[0] = &self;
  void (*fn)() = reinterpret_cast<void (*)()>((*static_cast<void***>(instance))[plan->Slot]);
  alignas(16) unsigned char returned[sizeof(VARIANT) + 8] = {};
  HRESULT hr = S_OK;
  SetErrorInfo(0, nullptr);  // what the member reports is all that is reported
  try {
    ffi_call(const_cast<ffi_cif*>(&plan->Cif), fn, returned, values);
    if (plan->ResultVt == VT_HRESULT) {
      int32_t code;
      std::memcpy(&code, returned, sizeof code);
      hr = code;
    }
  } catch (const rtl::Exception& e) {
    SetExceptionErrorInfo(e.Message());
    hr = E_UNEXPECTED;
  } catch (const std::exception& e) {
    SetExceptionErrorInfo(rtl::Utf8ToAnsi(e.what()));
    hr = E_UNEXPECTED;
  } catch (...) {
    SetExceptionErrorInfo("Exception in " + rtl::IntToStr(id));
    hr = E_UNEXPECTED;
  }
  release();
  if (FAILED(hr)) {
    if (excep) FillExcepInfo(excep, hr);
    return DISP_E_EXCEPTION;
  }
  // The result: the retval parameter's value, or what the member returned.
  VARIANT value;
  VariantInit(&value);
  if (n > 0 && plan->Params[n - 1].Shape == ParamShape::Retval) {
    const ParamPlan& r = plan->Params[n - 1];
    if (r.Vt == VT_VARIANT) {
      value = slots[n - 1].value;
    } else {
      value.vt = r.Vt;
      value.llVal = slots[n - 1].value.llVal;
    }
  } else {
    StoreReturned(plan->ResultVt, returned, &value);
  }
  if (result && !put)
    *result = value;
  else
    VariantClear(&value);
  return S_OK;
}

}  // namespace com::detail
