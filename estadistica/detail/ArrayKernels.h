// The loops behind Max, Min and Sum, in vector code chosen once for the processor that runs
// them (AVX2, SSE4.1, or plain scalar code). Package-internal.
//
// Every variant returns exactly what the plain loop returns: the largest and the smallest
// element by signed comparison do not depend on the order of comparisons, and the sum is taken
// modulo 2^32, where the order of additions does not matter either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace estadistica_detail {

// `count` ≥ 1 elements.
int32_t MaxOf(const int32_t* first, std::size_t count);
int32_t MinOf(const int32_t* first, std::size_t count);
// Any count; 0 for none. Wraps as 32-bit two's complement.
int32_t SumOf(const int32_t* first, std::size_t count);

// The variant chosen for this processor: "avx2", "sse4.1" or "scalar". KW_SIMD set to one of
// these names picks a lower one (for tests and comparisons); a variant the processor lacks is
// never chosen.
const char* KernelName();

}  // namespace estadistica_detail
