// Unit Estadisticas: count, maximum, minimum, sum and mean of arrays of 32-bit integers, and a
// process-wide counter of the calls served. An array is passed as a pointer to its first
// element and its highest index (count - 1; -1 for an empty array).
//
// The same six functions are exported from Estadistica.so as the unmangled C symbols Num, Max,
// Min, Sum, Med and Llamadas, for callers in any language.
#pragma once

#include <cstdint>

#define ESTADISTICA_API __attribute__((visibility("default")))

namespace Estadisticas {

// Each function below adds one to the call counter on entry; Med adds three (itself, Sum, Num).
ESTADISTICA_API int32_t Num(const int32_t* first, int32_t highIndex);
// Max and Min of an empty array read nothing and return 0.
ESTADISTICA_API int32_t Max(const int32_t* first, int32_t highIndex);
ESTADISTICA_API int32_t Min(const int32_t* first, int32_t highIndex);
// The sum in 32-bit two's complement: an overflow wraps.
ESTADISTICA_API int32_t Sum(const int32_t* first, int32_t highIndex);
// Sum / Num in extended precision, rounded to double; an empty array gives NaN.
ESTADISTICA_API double Med(const int32_t* first, int32_t highIndex);
// The counter; not counted itself. It wraps to negative values past the largest 32-bit value.
ESTADISTICA_API int32_t Llamadas();

// The unit's counted sections, run by the package frame.
void Initialization();
void Finalization();

}  // namespace Estadisticas
