// Throughput of Sum, Max and Min over 10^7 elements, next to the plain loops over the same array:
// Plain* as the compiler vectorizes them for the baseline processor, Scalar* one element at a
// time. KW_SIMD=scalar or sse4.1 runs the package's lower variants.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "estadistica/Estadisticas.h"

namespace {
const std::vector<int32_t>& Data() {
  static const std::vector<int32_t> v = [] {
    std::vector<int32_t> d(10'000'000);
    std::mt19937 rng(42);
    for (auto& x : d) x = static_cast<int32_t>(rng());
    return d;
  }();
  return v;
}
int32_t Hi() {
  return static_cast<int32_t>(Data().size()) - 1;
}

template <int32_t (*F)(const int32_t*, int32_t)>
void Package(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(F(Data().data(), Hi()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}

void PlainSum(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t t = 0;
    for (int32_t x : Data()) t += static_cast<uint32_t>(x);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}

void PlainMax(benchmark::State& state) {
  for (auto _ : state) {
    int32_t m = Data()[0];
    for (int32_t x : Data()) m = x > m ? x : m;
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}

// The same loops kept scalar: one comparison per element, as the package's loops ran before.
// (Only GCC can turn vectorizing off for one function; other compilers measure what they make.)
#if defined(__GNUC__) && !defined(__clang__)
#define KW_SCALAR_LOOPS __attribute__((optimize("no-tree-vectorize")))
#else
#define KW_SCALAR_LOOPS
#endif
KW_SCALAR_LOOPS void ScalarMax(benchmark::State& state) {
  for (auto _ : state) {
    int32_t m = Data()[0];
    for (int32_t x : Data()) m = x > m ? x : m;
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}
KW_SCALAR_LOOPS void ScalarMin(benchmark::State& state) {
  for (auto _ : state) {
    int32_t m = Data()[0];
    for (int32_t x : Data()) m = x < m ? x : m;
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}
KW_SCALAR_LOOPS void ScalarSum(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t t = 0;
    for (int32_t x : Data()) t += static_cast<uint32_t>(x);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}

void PlainMin(benchmark::State& state) {
  for (auto _ : state) {
    int32_t m = Data()[0];
    for (int32_t x : Data()) m = x < m ? x : m;
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size() * 4));
}
}  // namespace

BENCHMARK(Package<Estadisticas::Sum>)->Name("Sum")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSum)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalarSum)->Unit(benchmark::kMillisecond);
BENCHMARK(Package<Estadisticas::Max>)->Name("Max")->Unit(benchmark::kMillisecond);
BENCHMARK(Package<Estadisticas::Min>)->Name("Min")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainMax)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainMin)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalarMax)->Unit(benchmark::kMillisecond);
BENCHMARK(ScalarMin)->Unit(benchmark::kMillisecond);
