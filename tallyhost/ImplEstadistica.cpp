// The statistics object and its class factory.
#include "tallyhost/ImplEstadistica.h"

#include <limits>

namespace ImplEstadistica {

namespace {
// Two's-complement addition without the undefined behaviour of signed overflow.
int32_t WrappingAdd(int32_t a, int32_t b) {
  // Converting to unsigned makes the addition wrap modulo 2^32: -2147483648 + -1 gives 2147483647.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

HRESULT TEstadistica::Inserta(int32_t Dato) {
  // With no values yet, the extremes are replaced rather than compared; otherwise the initial 0
  // would stay as the minimum of a list holding only 5.
  if (FNumDatos == 0) {
    FMaximo = Dato;
    FMinimo = Dato;
  } else {
    if (Dato > FMaximo) FMaximo = Dato;
    if (Dato < FMinimo) FMinimo = Dato;
  }
  FSuma = WrappingAdd(FSuma, Dato);
  FNumDatos = WrappingAdd(FNumDatos, 1);
  return com::S_OK;
}

HRESULT TEstadistica::Maximo(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  *Resultado = FMaximo;
  return com::S_OK;
}

HRESULT TEstadistica::Minimo(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  *Resultado = FMinimo;
  return com::S_OK;
}

HRESULT TEstadistica::Media(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  // Both divisions that C++ leaves undefined are caught before they are reached. S_FALSE counts as
  // success, so a caller must compare with S_OK before using Resultado.
  if (FNumDatos == 0 || (FSuma == std::numeric_limits<int32_t>::min() && FNumDatos == -1)) return com::S_FALSE;
  *Resultado = FSuma / FNumDatos;
  return com::S_OK;
}

HRESULT TEstadistica::Reinicia() {
  // The zero count is what tells Inserta to start new extremes and Media that there is nothing to
  // divide.
  FNumDatos = 0;
  FSuma = 0;
  FMinimo = 0;
  FMaximo = 0;
  return com::S_OK;
}

void Initialization() {
  new activex::TTypedComObjectFactory(activex::ComServer(), activex::ComClass<TEstadistica>(),
                                      TallyHost_TLB::CLASS_Estadistica, activex::ciMultiInstance, activex::tmApartment);
}

}  // namespace ImplEstadistica
