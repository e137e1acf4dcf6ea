// Vector loops for Max, Min and Sum, each compiled for its instruction set with a target
// attribute and picked at run time from what the processor reports.
#include "estadistica/detail/ArrayKernels.h"

#include <immintrin.h>

#include <cstdlib>
#include <cstring>

namespace estadistica_detail {

namespace {

// ---- scalar ---------------------------------------------------------------------------------

int32_t MaxScalar(const int32_t* p, std::size_t n) {
  // Starting from an element rather than from 0 keeps an all-negative array right, and requires n
  // to be at least 1.
  int32_t m = p[0];
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] > m) m = p[i];
  return m;
}
int32_t MinScalar(const int32_t* p, std::size_t n) {
  int32_t m = p[0];
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] < m) m = p[i];
  return m;
}
int32_t SumScalar(const int32_t* p, std::size_t n) {
  uint32_t t = 0;  // unsigned arithmetic wraps as the 32-bit sum must
  for (std::size_t i = 0; i < n; ++i) t += static_cast<uint32_t>(p[i]);
  return static_cast<int32_t>(t);
}

// ---- SSE4.1: four lanes, four accumulators to hide the latency -----------------------------

template <bool kMax>
__attribute__((target("sse4.1"))) inline __m128i Pick4(__m128i a, __m128i b) {
  if constexpr (kMax)
    return _mm_max_epi32(a, b);
  else
    return _mm_min_epi32(a, b);
}

template <bool kMax>
__attribute__((target("sse4.1"))) int32_t ExtremeSse41(const int32_t* p, std::size_t n) {
  auto pick = Pick4<kMax>;
  // Every lane starts as a copy of p[0], a real element, so a lane that never receives data cannot
  // distort the result. With fewer than 16 elements the block loop is skipped and the tail does
  // all the work.
  __m128i a0 = _mm_set1_epi32(p[0]), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  // Whole blocks of 16 only, so no load passes the end: 37 elements make two blocks, and the tail
  // takes indexes 32 to 36. The loads are unaligned because the caller's pointer need not lie on a
  // 16-byte boundary.
  for (; i + 16 <= n; i += 16) {
    a0 = pick(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    a1 = pick(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4)));
    a2 = pick(a2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)));
    a3 = pick(a3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12)));
  }
  __m128i a = pick(pick(a0, a1), pick(a2, a3));
  // Folds four lanes into one. For the maximum of 5 9 2 7, swapping the halves gives 2 7 5 9 and
  // the pick 5 9 5 9; swapping neighbours next gives 9 5 9 5 and the pick 9 in every lane, so lane
  // 0 holds the answer.
  a = pick(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = pick(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  int32_t m = _mm_cvtsi128_si32(a);
  for (; i < n; ++i)
    if (kMax ? p[i] > m : p[i] < m) m = p[i];
  return m;
}

__attribute__((target("sse4.1"))) int32_t SumSse41(const int32_t* p, std::size_t n) {
  // The sum starts from zero, not from p[0] as the extremes do, because the loops add p[0]
  // themselves.
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    a0 = _mm_add_epi32(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    a1 = _mm_add_epi32(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4)));
    a2 = _mm_add_epi32(a2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)));
    a3 = _mm_add_epi32(a3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 12)));
  }
  // Lane additions wrap modulo 2^32, where grouping does not matter, so the total equals the
  // scalar one bit for bit. Lanes 1 2 3 4 fold to 4 6 4 6 and then to 10 in each.
  __m128i a = _mm_add_epi32(_mm_add_epi32(a0, a1), _mm_add_epi32(a2, a3));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  uint32_t t = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
  for (; i < n; ++i) t += static_cast<uint32_t>(p[i]);
  return static_cast<int32_t>(t);
}

// ---- AVX2: eight lanes, four accumulators ---------------------------------------------------

template <bool kMax>
__attribute__((target("avx2"))) inline __m256i Pick8(__m256i a, __m256i b) {
  if constexpr (kMax)
    return _mm256_max_epi32(a, b);
  else
    return _mm256_min_epi32(a, b);
}

template <bool kMax>
__attribute__((target("avx2"))) int32_t ExtremeAvx2(const int32_t* p, std::size_t n) {
  auto pick = Pick8<kMax>;
  __m256i a0 = _mm256_set1_epi32(p[0]), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  // Four registers of eight lanes take 32 elements a turn: 70 elements make two blocks and leave
  // six for the tail.
  for (; i + 32 <= n; i += 32) {
    a0 = pick(a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    a1 = pick(a1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8)));
    a2 = pick(a2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 16)));
    a3 = pick(a3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 24)));
  }
  __m256i w = pick(pick(a0, a1), pick(a2, a3));
  auto pick4 = Pick4<kMax>;
  // The upper 128 bits are folded onto the lower first, leaving four lanes that reduce as in the
  // SSE4.1 version.
  __m128i a = pick4(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
  a = pick4(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = pick4(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  int32_t m = _mm_cvtsi128_si32(a);
  for (; i < n; ++i)
    if (kMax ? p[i] > m : p[i] < m) m = p[i];
  return m;
}

__attribute__((target("avx2"))) int32_t SumAvx2(const int32_t* p, std::size_t n) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a0 = _mm256_add_epi32(a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    a1 = _mm256_add_epi32(a1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8)));
    a2 = _mm256_add_epi32(a2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 16)));
    a3 = _mm256_add_epi32(a3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 24)));
  }
  __m256i w = _mm256_add_epi32(_mm256_add_epi32(a0, a1), _mm256_add_epi32(a2, a3));
  // Same fold as for the extremes, with addition: eight partial sums become four, then two, then
  // one.
  __m128i a = _mm_add_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  uint32_t t = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
  for (; i < n; ++i) t += static_cast<uint32_t>(p[i]);
  return static_cast<int32_t>(t);
}

// ---- choice ---------------------------------------------------------------------------------

using Kernel = int32_t (*)(const int32_t*, std::size_t);
// One row per instruction set. The max and min of a row need at least one element, while its sum
// returns 0 for none.
struct Kernels {
  const char* name;
  Kernel max, min, sum;
};

// The order matters: Choose takes the first row it may use, so the fastest comes first and the one
// that runs anywhere must stay last. The names are also the values KW_SIMD is compared with.
const Kernels kVariants[] = {
    {"avx2", ExtremeAvx2<true>, ExtremeAvx2<false>, SumAvx2},
    {"sse4.1", ExtremeSse41<true>, ExtremeSse41<false>, SumSse41},
    {"scalar", MaxScalar, MinScalar, SumScalar},
};

// The compiler builtin accepts only a string literal, hence a test per name. A row added to the
// table without its own test here would count as supported on every processor.
bool Supported(const Kernels& k) {
  if (std::strcmp(k.name, "avx2") == 0) return __builtin_cpu_supports("avx2");
  if (std::strcmp(k.name, "sse4.1") == 0) return __builtin_cpu_supports("sse4.1");
  return true;
}

// The best variant the processor has, no better than the one KW_SIMD names.
const Kernels& Choose() {
  // Needed before the processor queries when a kernel is first called during static
  // initialization, ahead of the runtime's own setup.
  __builtin_cpu_init();
  const char* wanted = std::getenv("KW_SIMD");
  bool allowed = !wanted || !*wanted;
  for (const Kernels& k : kVariants) {
    // Rows above the named one are passed over, and from it downwards the first supported one
    // wins. With "sse4.1" an AVX2 processor still gets the sse4.1 row; with "avx2" a processor
    // lacking it falls to sse4.1 or scalar.
    if (!allowed && std::strcmp(k.name, wanted) == 0) allowed = true;
    if (allowed && Supported(k)) return k;
  }
  // Reached when KW_SIMD holds a name that is not in the table: no row is ever allowed, and the
  // last one, scalar, is used.
  return kVariants[sizeof kVariants / sizeof kVariants[0] - 1];
}

const Kernels& Chosen() {
  // The choice is made once, on the first call, and the language makes that initialization safe
  // between threads. Changing KW_SIMD afterwards has no effect.
  static const Kernels& k = Choose();
  return k;
}

}  // namespace

// The count must be at least 1, for this and for MinOf; Max and Min of the unit return before
// calling when the array is empty.
int32_t MaxOf(const int32_t* first, std::size_t count) {
  return Chosen().max(first, count);
}
int32_t MinOf(const int32_t* first, std::size_t count) {
  return Chosen().min(first, count);
}
int32_t SumOf(const int32_t* first, std::size_t count) {
  return Chosen().sum(first, count);
}
// Asking for the name also fixes the choice if no kernel has run yet.
const char* KernelName() {
  return Chosen().name;
}

}  // namespace estadistica_detail
