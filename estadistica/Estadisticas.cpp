// Unit Estadisticas. The counter is exact under concurrent callers: a relaxed atomic costs the
// same as the plain increment it replaces.
#include "estadistica/Estadisticas.h"

#include "estadistica/detail/ArrayKernels.h"

#include <atomic>

#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"

namespace Estadisticas {

namespace {
std::atomic<int32_t> gLlamadas{0};

// Relaxed order is enough because the counter guards no other data: each addition only has to be
// atomic so that no call is lost.
void Count(int32_t n = 1) {
  gLlamadas.fetch_add(n, std::memory_order_relaxed);
}
}  // namespace

int32_t Num(const int32_t*, int32_t highIndex) {
  Count();
  // The addition is done unsigned so that the highest index 2147483647 wraps instead of being a
  // signed overflow. An empty array passes -1, which becomes 0xFFFFFFFF, and adding 1 gives 0.
  return static_cast<int32_t>(static_cast<uint32_t>(highIndex) + 1u);
}

// The loops run in vector code for the processor at hand (detail/ArrayKernels).
int32_t Max(const int32_t* first, int32_t highIndex) {
  Count();
  if (highIndex < 0) return 0;
  // The index is widened before 1 is added, so 2147483647 gives 2147483648 elements without
  // overflow. The test above must come first, since the kernel reads element 0 whatever the count.
  return estadistica_detail::MaxOf(first, static_cast<std::size_t>(highIndex) + 1);
}

int32_t Min(const int32_t* first, int32_t highIndex) {
  Count();
  if (highIndex < 0) return 0;
  return estadistica_detail::MinOf(first, static_cast<std::size_t>(highIndex) + 1);
}

int32_t Sum(const int32_t* first, int32_t highIndex) {
  Count();
  if (highIndex < 0) return 0;
  return estadistica_detail::SumOf(first, static_cast<std::size_t>(highIndex) + 1);
}

double Med(const int32_t* first, int32_t highIndex) {
  Count();
  // The mean inherits the wrapping of Sum: for 2147483647 and 1 the sum is -2147483648 and the
  // result -1073741824. The long double operands make the division a floating one, so 0 / 0 does
  // not trap as an integer division would.
  long double sum = Sum(first, highIndex);
  long double count = Num(first, highIndex);
  return static_cast<double>(sum / count);
}

int32_t Llamadas() {
  return gLlamadas.load(std::memory_order_relaxed);
}

void Initialization() {
  // Calls counted before this point, for instance from a static constructor, are dropped.
  gLlamadas.store(0, std::memory_order_relaxed);
}

void Finalization() {
  vcl::ShowMessage("Se han realizado " + rtl::IntToStr(Llamadas()) + " llamadas");
}

}  // namespace Estadisticas

extern "C" {
ESTADISTICA_API int32_t Num(const int32_t* first, int32_t highIndex) {
  return Estadisticas::Num(first, highIndex);
}
ESTADISTICA_API int32_t Max(const int32_t* first, int32_t highIndex) {
  return Estadisticas::Max(first, highIndex);
}
ESTADISTICA_API int32_t Min(const int32_t* first, int32_t highIndex) {
  return Estadisticas::Min(first, highIndex);
}
ESTADISTICA_API int32_t Sum(const int32_t* first, int32_t highIndex) {
  return Estadisticas::Sum(first, highIndex);
}
ESTADISTICA_API double Med(const int32_t* first, int32_t highIndex) {
  return Estadisticas::Med(first, highIndex);
}
ESTADISTICA_API int32_t Llamadas() {
  return Estadisticas::Llamadas();
}
}
