// The probe server of kwcom's tests: one automation class, TProbe, whose members give back what
// they were given, built on the same framework as the system's automation servers.
#include "activex/AutoObj.h"
#include "activex/ComServ.h"
#include "kwtest/KwcomProbe_TLB.h"
#include "rtl/SysUtils.h"

namespace {

using namespace com;
using KwcomProbe_TLB::IProbe;

class TProbe : public activex::AutoImplements<activex::TAutoObject, IProbe> {
 public:
  HRESULT KW_STDCALL get_Nombre(BSTR* v) override { return Out(v, SysAllocStringLen(nombre_.data(), static_cast<UINT>(nombre_.size()))); }
  HRESULT KW_STDCALL set_Nombre(BSTR v) override {
    nombre_ = BstrToWide(v);
    return S_OK;
  }
  HRESULT KW_STDCALL get_Cuenta(int32_t* v) override { return Out(v, cuenta_); }
  HRESULT KW_STDCALL set_Cuenta(int32_t v) override {
    cuenta_ = v;
    return S_OK;
  }
  HRESULT KW_STDCALL get_Activo(VARIANT_BOOL* v) override { return Out(v, activo_); }
  HRESULT KW_STDCALL set_Activo(VARIANT_BOOL v) override {
    activo_ = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT KW_STDCALL get_Otro(IDispatch** v) override {
    if (!v) return E_POINTER;
    *v = otro_.Get();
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
    return VariantCopy(v, &items_[index]);
  }
  HRESULT KW_STDCALL set_Item(int32_t index, VARIANT v) override {
    if (index < 0 || index >= 3) return E_INVALIDARG;
    return VariantCopy(&items_[index], &v);
  }
  HRESULT KW_STDCALL Divide(int32_t a, int32_t b, int32_t* resto, int32_t* cociente) override {
    return SafeCall(IProbe::Iid, [&] {
      if (b == 0) throw rtl::EDivByZero("Division by zero");
      *resto = a % b;
      *cociente = a / b;
    });
  }
  HRESULT KW_STDCALL Saluda(BSTR quien, BSTR* saludo) override {
    return Out(saludo, AnsiToBstr("Hola, " + BstrToAnsi(quien)));
  }


 private:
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
};

void Initialization() {
  new activex::TAutoObjectFactory(activex::ComServer(), activex::ComClass<TProbe>(), KwcomProbe_TLB::CLASS_Probe,
                                  activex::ciMultiInstance, activex::tmApartment);
}

int gProbeCount = 0;
const KwUnitInfo kUnits[] = {
    {"KwcomProbe", Initialization, nullptr, nullptr, &gProbeCount, ufMainUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 1, kUnits};

}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
