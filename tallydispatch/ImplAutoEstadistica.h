// The automation statistics object: the running count, sum, maximum and minimum of the 32-bit
// integers a client inserts, offered through the dual interface IAutoEstadistica to early-bound
// callers and, through the type library, to late-bound ones by name.
#pragma once

#include <cstdint>

#include "activex/AutoObj.h"
#include "tallydispatch/TallyDispatch_TLB.h"

namespace ImplAutoEstadistica {

using com::HRESULT;

class TAutoEstadistica : public activex::AutoImplements<activex::TAutoObject, TallyDispatch_TLB::IAutoEstadistica> {
 public:
  // Adds one value: the first after creation or Reinicia becomes maximum and minimum; the sum
  // and the count wrap in 32 bits. S_OK.
  HRESULT KW_STDCALL Inserta(int32_t Dato) override;
  // The largest / smallest value (0 while there is none). S_OK; E_POINTER for a null Resultado.
  HRESULT KW_STDCALL Maximo(int32_t* Resultado) override;
  HRESULT KW_STDCALL Minimo(int32_t* Resultado) override;
  // The sum divided by the count, truncated toward zero: S_OK. With no value, or when the
  // division cannot be represented, E_UNEXPECTED with the thread's error information ("Division
  // by zero", source TallyDispatch.AutoEstadistica) and Resultado left as it was. E_POINTER for
  // a null Resultado.
  HRESULT KW_STDCALL Media(int32_t* Resultado) override;
  // Back to the all-zero state. S_OK.
  HRESULT KW_STDCALL Reinicia() override;

 private:
  int32_t FNumDatos = 0;
  int32_t FSuma = 0;
  int32_t FMaximo = 0;
  int32_t FMinimo = 0;
};

// Unit initialization: creates the class factory of AutoEstadistica.
void Initialization();

}  // namespace ImplAutoEstadistica
