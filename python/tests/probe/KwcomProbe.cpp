// The probe server of kwcom's tests: an automation class, TProbe, whose members give back what
// they were given (and which tells the sinks of its connection point each change of Cuenta), built on the same
// framework as the system's automation servers, and TSonda, which answers a pure dispinterface by hand.
#include "activex/AutoObj.h"
#include "activex/AxCtrls.h"
#include "activex/ComServ.h"
#include "com/TypeLib.h"
#include "kwtest/KwcomProbe_TLB.h"
#include "rtl/SysUtils.h"

namespace {

using namespace com;
using KwcomProbe_TLB::IProbe;

// Holds one value for each property and returns it on reading. Setting Cuenta also calls the sinks
// of events_, which stays empty until a client asks FindConnectionPoint for it; before that,
// changes are silent.
class TProbe : public activex::AutoImplements<activex::TAutoObject, IProbe, activex::IConnectionPointContainer> {
 public:
  ~TProbe() override {
    // The connection point was given a pointer to this object, and a client may still hold a
    // reference to it, so it has to be detached before the object goes.
    if (events_) events_->Detach();
  }
  HRESULT KW_STDCALL get_Nombre(BSTR* v) override {
    // The caller owns the new string. Passing the length keeps null characters inside the text.
    return Out(v, SysAllocStringLen(nombre_.data(), static_cast<UINT>(nombre_.size())));
  }
  HRESULT KW_STDCALL set_Nombre(BSTR v) override {
    nombre_ = BstrToWide(v);
    return S_OK;
  }
  HRESULT KW_STDCALL get_Cuenta(int32_t* v) override { return Out(v, cuenta_); }
  HRESULT KW_STDCALL set_Cuenta(int32_t v) override {
    // Stored before the sinks are told, so a sink that reads Cuenta during the call sees the new
    // value.
    cuenta_ = v;
    if (!events_) return S_OK;
    for (IUnknown* sink : events_->Sinks()) {
      VARIANT arg;
      VariantInit(&arg);
      arg.vt = VT_I4;
      arg.lVal = v;
      // One positional argument and no named ones.
      DISPPARAMS params{&arg, nullptr, 1, 0};
      // Going through void* adjusts no pointer: it relies on each stored sink pointer being the
      // sink's dispatch interface. The result is dropped, so a failing sink neither stops the
      // others nor fails the assignment.
      static_cast<IDispatch*>(static_cast<void*>(sink))
          ->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    return S_OK;
  }
  HRESULT KW_STDCALL get_Activo(VARIANT_BOOL* v) override { return Out(v, activo_); }
  HRESULT KW_STDCALL set_Activo(VARIANT_BOOL v) override {
    // Any nonzero value becomes VARIANT_TRUE, which is -1; a 1 put in is read back as -1.
    activo_ = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT KW_STDCALL get_Otro(IDispatch** v) override {
    if (!v) return E_POINTER;
    *v = otro_.Get();
    // The caller gets a reference of its own. With nothing set, the answer is a null pointer and
    // still S_OK.
    if (*v) (*v)->AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL _set_Otro(IDispatch* v) override {
    otro_ = ComPtr<IDispatch>(v);
    return S_OK;
  }
  HRESULT KW_STDCALL get_Item(int32_t index, VARIANT* v) override {
    if (!v) return E_POINTER;
    if (index < 0 || index >= 3) return E_INVALIDARG;
    // VariantCopy clears its destination first, so the caller must pass an initialized variant;
    // strings are duplicated and interfaces get another reference.
    return VariantCopy(v, &items_[index]);
  }
  HRESULT KW_STDCALL set_Item(int32_t index, VARIANT v) override {
    if (index < 0 || index >= 3) return E_INVALIDARG;
    return VariantCopy(&items_[index], &v);
  }
  HRESULT KW_STDCALL Divide(int32_t a, int32_t b, int32_t* resto, int32_t* cociente) override {
    return SafeCall(IProbe::Iid, [&] {
      // Thrown before either output is written. Otherwise C++ division applies, rounding toward
      // zero: -7 by 2 gives cociente -3 and resto -1.
      if (b == 0) throw rtl::EDivByZero("Division by zero");
      *resto = a % b;
      *cociente = a / b;
    });
  }
  HRESULT KW_STDCALL Saluda(BSTR quien, BSTR* saludo) override {
    return Out(saludo, AnsiToBstr("Hola, " + BstrToAnsi(quien)));
  }
  // Calls a member of the object held in otro_ by name. An empty valor reads the property or calls
  // the method without arguments; any other value is put to the property, and resultado then stays
  // empty. An empty value therefore cannot be put.
  HRESULT KW_STDCALL Llama(BSTR miembro, VARIANT valor, VARIANT* resultado) override {
    if (!resultado) return E_POINTER;
    VariantInit(resultado);
    if (!otro_) return E_POINTER;
    DISPID id = 0;
    LPOLESTR names[] = {miembro};
    if (HRESULT hr = otro_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr)) return hr;
    if (valor.vt == VT_EMPTY) {
      DISPPARAMS none{};
      return otro_->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, resultado, nullptr,
                           nullptr);
    }
    // A property put must pass the new value as a named argument with this id.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS one{&valor, &put, 1, 1};
    return otro_->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &one, nullptr, nullptr, nullptr);
  }
  HRESULT KW_STDCALL EnumConnectionPoints(activex::IEnumConnectionPoints** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT KW_STDCALL FindConnectionPoint(REFIID iid, activex::IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // DProbeEvents is the only event interface offered. Its connection point is made on the first
    // request and shared by later ones, each of which receives its own reference.
    if (iid != KwcomProbe_TLB::DIID_DProbeEvents) return CONNECT_E_NOCONNECTION;
    if (!events_) events_ = ComPtr<activex::TConnectionPoint>(new activex::TConnectionPoint(this, iid, false, nullptr));
    *out = events_.Get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL Mismo(IUnknown* a, IUnknown* b, VARIANT_BOOL* igual) override {
    if (!igual) return E_POINTER;
    // COM identity is defined on IUnknown: pointers to two interfaces of one object may differ,
    // but asking each for IUnknown gives the same pointer. Two nulls count as the same, a null and
    // an object do not.
    ComPtr<IUnknown> x, y;
    if (a) a->QueryInterface(IUnknown::Iid, x.PutVoid());
    if (b) b->QueryInterface(IUnknown::Iid, y.PutVoid());
    *igual = x.Get() == y.Get() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Common end of the simple getters: refuses a null slot, otherwise stores the value.
  template <class T>
  static HRESULT Out(T* slot, T value) {
    if (!slot) return E_POINTER;
    *slot = value;
    return S_OK;
  }
  rtl::WideString nombre_;
  int32_t cuenta_ = 0;
  VARIANT_BOOL activo_ = VARIANT_FALSE;
  ComPtr<IDispatch> otro_;
  Variant items_[3];
  ComPtr<activex::TConnectionPoint> events_;  // made when first asked for
};

// DSonda, a pure dispinterface answered by hand: Nombre and Cuenta read and write, Lecturas
// counts the reads of either and cannot be written, Suma adds.
class TSonda : public activex::Implements<activex::TTypedComObject, IDispatch> {
 public:
  HRESULT KW_STDCALL GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    // There is a single type info, at index 0; it is looked up in the server's type library by the
    // id of DSonda.
    if (index != 0) return DISP_E_BADINDEX;
    return activex::ComServer().TypeLib()->GetTypeInfoOfGuid(KwcomProbe_TLB::DIID_DSonda, info);
  }
  // Names are resolved through the type library, so the ids handled in Invoke have to agree with
  // those declared there for DSonda.
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ComPtr<ITypeInfo> info;
    if (HRESULT hr = GetTypeInfo(0, 0, info.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.Get(), names, count, ids);
  }
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                            UINT*) override {
    if (!params) return E_INVALIDARG;
    // The flags are a bit mask, and a caller may set DISPATCH_METHOD together with
    // DISPATCH_PROPERTYGET, so bits are tested rather than whole values compared.
    const bool get = flags & DISPATCH_PROPERTYGET, put = flags & DISPATCH_PROPERTYPUT;
    // Arguments arrive last first. For Suma(2, 3), rgvarg[0] is 3 and rgvarg[1] is 2, so argument
    // 0 is read from index 2 - 1 - 0 = 1. The value is converted to the wanted type, so the text
    // "5" serves as a number.
    auto argument = [&](UINT i, VARTYPE type, VARIANT& out) {  // i counted from the first
      VariantInit(&out);
      return i < params->cArgs ? VariantChangeType(&out, &params->rgvarg[params->cArgs - 1 - i], 0, type)
                               : DISP_E_BADPARAMCOUNT;
    };
    // Takes ownership of text: it passes to the result or, when the caller wants no result, is
    // freed here.
    auto give = [&](VARTYPE type, int32_t number, BSTR text) {
      if (!result) return text ? (SysFreeString(text), S_OK) : S_OK;
      VariantInit(result);
      result->vt = type;
      if (type == VT_BSTR)
        result->bstrVal = text;
      else
        result->lVal = number;
      return S_OK;
    };
    VARIANT v;
    switch (id) {
      case 1:
      case 2:
        if (put) {
          if (HRESULT hr = argument(0, id == 1 ? VT_BSTR : VT_I4, v); FAILED(hr)) return hr;
          if (id == 1)
            nombre_ = BstrToWide(v.bstrVal);
          else
            cuenta_ = v.lVal;
          // Frees the converted string, whose characters nombre_ has taken by now.
          VariantClear(&v);
          return S_OK;
        }
        if (!get) return DISP_E_MEMBERNOTFOUND;
        // Counts reads of Nombre and Cuenta even when no result is wanted; reading Lecturas itself
        // does not count.
        ++lecturas_;
        return id == 1 ? give(VT_BSTR, 0, SysAllocStringLen(nombre_.data(), static_cast<UINT>(nombre_.size())))
                       : give(VT_I4, cuenta_, nullptr);
      case 3:
        return put || !get ? DISP_E_MEMBERNOTFOUND : give(VT_I4, lecturas_, nullptr);
      case 4: {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        VARIANT b;
        // Fewer than two arguments end in DISP_E_BADPARAMCOUNT.
        if (HRESULT hr = argument(0, VT_I4, v); FAILED(hr)) return hr;
        if (HRESULT hr = argument(1, VT_I4, b); FAILED(hr)) return hr;
        return give(VT_I4, v.lVal + b.lVal, nullptr);
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  rtl::WideString nombre_;
  int32_t cuenta_ = 0, lecturas_ = 0;
};

// Runs as the unit's initialization through kUnits. It gives the server one factory for each of
// the two classes.
void Initialization() {
  new activex::TAutoObjectFactory(activex::ComServer(), activex::ComClass<TProbe>(), KwcomProbe_TLB::CLASS_Probe,
                                  activex::ciMultiInstance, activex::tmApartment);
  new activex::TTypedComObjectFactory(activex::ComServer(), activex::ComClass<TSonda>(), KwcomProbe_TLB::CLASS_Sonda,
                                      activex::ciMultiInstance, activex::tmApartment);
}

int gProbeCount = 0;
const KwUnitInfo kUnits[] = {
    {"KwcomProbe", Initialization, nullptr, nullptr, &gProbeCount, ufMainUnit},
};
// The 1 is the number of entries in kUnits and has to follow it if a unit is added.
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 1, kUnits};

}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
