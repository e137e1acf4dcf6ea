// The statistics object: running count, sum, maximum and minimum of the 32-bit integers a
// client inserts, offered through the custom interface IEstadistica.
#pragma once

#include <cstdint>

#include "activex/ComObj.h"
#include "tallyhost/TallyHost_TLB.h"

namespace ImplEstadistica {

using com::HRESULT;

class TEstadistica : public activex::Implements<activex::TTypedComObject, TallyHost_TLB::IEstadistica> {
 public:
  // Adds one value: the first after creation or Reinicia becomes maximum and minimum; the sum
  // and the count wrap in 32 bits. S_OK.
  HRESULT KW_STDCALL Inserta(int32_t Dato) override;
  // The largest / smallest value (0 while there is none). S_OK; E_POINTER for a null Resultado.
  HRESULT KW_STDCALL Maximo(int32_t* Resultado) override;
  HRESULT KW_STDCALL Minimo(int32_t* Resultado) override;
  // The sum divided by the count, truncated toward zero: S_OK. S_FALSE, with Resultado left as
  // it was, when there is no value or the division cannot be represented. E_POINTER for null.
  HRESULT KW_STDCALL Media(int32_t* Resultado) override;
  // Back to the all-zero state. S_OK.
  HRESULT KW_STDCALL Reinicia() override;

 private:
  int32_t FNumDatos = 0;
  int32_t FSuma = 0;
  int32_t FMaximo = 0;
  int32_t FMinimo = 0;
};

// Unit initialization: creates the class factory of Estadistica.
void Initialization();

}  // namespace ImplEstadistica
