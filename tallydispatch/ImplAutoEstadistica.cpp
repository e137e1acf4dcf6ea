// The automation statistics object and its class factory.
#include "tallydispatch/ImplAutoEstadistica.h"

#include <limits>

#include "rtl/SysUtils.h"

namespace ImplAutoEstadistica {

using TallyDispatch_TLB::IAutoEstadistica;
using namespace rtl::literals;

namespace {
// Two's-complement addition without the undefined behaviour of signed overflow.
int32_t WrappingAdd(int32_t a, int32_t b) {
  // The unsigned sum is taken modulo 2^32 and then read back as signed, so 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

HRESULT TAutoEstadistica::Inserta(int32_t Dato) {
  // The zero count marks the empty state, not the stored zeros: comparing a first value of -4 with
  // the initial FMaximo of 0 would leave the maximum at 0.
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

HRESULT TAutoEstadistica::Maximo(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  *Resultado = FMaximo;
  return com::S_OK;
}

HRESULT TAutoEstadistica::Minimo(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  *Resultado = FMinimo;
  return com::S_OK;
}

HRESULT TAutoEstadistica::Media(int32_t* Resultado) {
  if (!Resultado) return com::E_POINTER;
  // SafeCall turns an exception thrown in the lambda into a failing HRESULT with error information
  // for this interface. Both throws come before the assignment, which keeps Resultado unchanged on
  // failure.
  return SafeCall(IAutoEstadistica::Iid, [&] {
    if (FNumDatos == 0) throw rtl::EDivByZero("Division by zero");
    // The one quotient that does not fit: only a count wrapped to -1 can reach it.
    if (FSuma == std::numeric_limits<int32_t>::min() && FNumDatos == -1)
      throw rtl::EIntError(
          "Desbordamiento en la división: la media de -2147483648 entre -1 no cabe en un entero de 32 bits"_ansi);
    *Resultado = FSuma / FNumDatos;
  });
}

HRESULT TAutoEstadistica::Reinicia() {
  // Clearing the count is what makes the next Inserta replace both extremes; the other zeros are
  // what Maximo and Minimo report until then.
  FNumDatos = 0;
  FSuma = 0;
  FMinimo = 0;
  FMaximo = 0;
  return com::S_OK;
}

void Initialization() {
  new activex::TAutoObjectFactory(activex::ComServer(), activex::ComClass<TAutoEstadistica>(),
                                  TallyDispatch_TLB::CLASS_AutoEstadistica, activex::ciMultiInstance,
                                  activex::tmApartment);
}

}  // namespace ImplAutoEstadistica
