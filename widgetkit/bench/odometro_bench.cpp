// One Paint of a default odometer at 96 x 24 and at 1920 x 1080, where fitting the font takes
// hundreds of size steps.
#include <benchmark/benchmark.h>

#include "widgetkit/Odometro2.h"

namespace {
void Paint(benchmark::State& state) {
  Odometro2::TOdometro2 o(nullptr);
  o.SetBounds(0, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  o.SetValue(42);
  gdi::Surface surface(o.Width(), o.Height());
  gdi::DC dc(surface);
  for (auto _ : state) o.PaintTo(dc, 0, 0);
}
}  // namespace

BENCHMARK(Paint)->Args({96, 24})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
