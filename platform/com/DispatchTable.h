// The automation view of one interface's type information, built once from the parsed IDL: a
// name index for GetIDsOfNames and, for every member of a dual or custom interface, a call plan
// (how each VARIANT argument becomes a native argument, and a prepared libffi call) for
// ITypeInfo::Invoke. Used by the ITypeInfo objects of TypeLib.cpp; any interface described in
// one of our type libraries gets late binding from it, whatever object implements it.
#pragma once

#include <ffi.h>

#include <memory>
#include <string>
#include <vector>

#include "com/OleAuto.h"
#include "com/TypeLibModel.h"

namespace com::detail {

// How one declared parameter is fed from a VARIANT.
enum class ParamShape : uint8_t {
  Value,       // a scalar by value (long, BSTR, IDispatch* …)
  Variant,     // a VARIANT by value
  ByRef,       // a pointer to a scalar ([out] long*, [in, out] BSTR* …)
  VariantRef,  // a VARIANT*
  Retval,      // [out, retval]: a pointer to storage that becomes the call's result
  Lcid,        // [lcid]: the caller's locale, never counted as an argument
};

struct ParamPlan {
  ParamShape Shape = ParamShape::Value;
  VARTYPE Vt = VT_EMPTY;  // the scalar type, after aliases, enumerations and interfaces
  IID Iid = GUID_NULL;    // VT_UNKNOWN, VT_DISPATCH: the interface declared
  USHORT Flags = 0;       // PARAMFLAG_*
  bool HasDefault = false;
  VARIANT Default{};  // the default value when HasDefault (owned by the plan)
};

struct FuncPlan {
  MEMBERID Id = 0;
  INVOKEKIND Kind = INVOKE_FUNC;
  int Slot = -1;  // function-table slot; -1 for a dispinterface member
  VARTYPE ResultVt = VT_HRESULT;
  std::vector<ParamPlan> Params;
  int Inputs = 0;         // parameters that take an argument (no retval, no lcid)
  int LastInput = -1;     // index in Params of the last of them (the value of a put)
  bool Supported = true;  // false when a parameter has a type Invoke cannot pass
  ffi_cif Cif{};
  std::vector<ffi_type*> ArgTypes;
};

class DispatchTable {
 public:
  // The table of type `typeIndex` of `lib`, with the members of its base interfaces from the
  // same library. Never raises for a well-formed model.
  DispatchTable(const IdlLibrary& lib, int typeIndex);
  ~DispatchTable();
  DispatchTable(const DispatchTable&) = delete;
  DispatchTable& operator=(const DispatchTable&) = delete;

  // The member named `name` (without case), or MEMBERID_NIL; `func` receives the index of its
  // first function (or -1 for a property variable).
  MEMBERID FindName(LPCOLESTR name, int* func) const;
  // GetIDsOfNames: names[0] a member, names[1…] its parameters (their positions).
  HRESULT IdsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) const;
  // ITypeInfo::Invoke over the instance's function table (see Invoke.cpp for the rules).
  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) const;

  bool IsDispinterface() const { return dispinterface_; }
  // The call plans of every member, the base interfaces' first.
  const std::vector<FuncPlan>& Funcs() const { return funcs_; }

 private:
  struct NameEntry {
    uint32_t Hash;
    std::u16string Folded;
    MEMBERID Id;
    int Func;
  };
  struct IdEntry {
    MEMBERID Id;
    int Func;
  };

  std::vector<FuncPlan> funcs_;
  std::vector<std::vector<std::u16string>> paramNames_;  // folded, per function
  std::vector<NameEntry> names_;                         // sorted by hash
  std::vector<IdEntry> ids_;                             // sorted by id, then declaration order
  bool dispinterface_ = false;
};

}  // namespace com::detail
