// Costs of what an odometer paint does: the font fit loop (a new font and one measurement per
// point size), drawing its characters, and the fills and figures around them.
#include <benchmark/benchmark.h>

#include "gdi/Gdi.h"

namespace {

using namespace gdi;

LogFont Arial(int points) {
  LogFont lf;
  lf.faceName = "Arial";
  lf.height = HeightFromPoints(points);
  return lf;
}

// The fit loop of a 1920 × 1080 odometer: sizes 1 to 400 points, each a new font measuring
// a 5-character text. Caches are warm after the first iteration.
void BM_FitLoop400Sizes(benchmark::State& state) {
  int widthSum = 0;
  for (auto _ : state) {
    for (int points = 1; points <= 400; ++points) {
      Font f(Arial(points));
      Size e = f.TextExtent("00042");
      widthSum += e.cx + e.cy;
    }
  }
  benchmark::DoNotOptimize(widthSum);
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_FitLoop400Sizes)->Unit(benchmark::kMicrosecond);

// The same loop once, on a face nothing else has used: the first paint, with every strike and
// advance loaded from the font file.
void BM_FitLoop400SizesFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    for (int points = 1; points <= 400; ++points) {
      LogFont lf = Arial(points);
      lf.faceName = "Courier New";
      benchmark::DoNotOptimize(Font(lf).TextExtent("00042"));
    }
  }
}
BENCHMARK(BM_FitLoop400SizesFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MeasureOnly(benchmark::State& state) {
  Font f(Arial(200));
  for (auto _ : state) benchmark::DoNotOptimize(f.TextExtent("00042"));
}
BENCHMARK(BM_MeasureOnly);

// One TextOut of an odometer digit: 96 × 24 (about 14 points) and 1920 × 1080 (about 500).
void BM_TextOut(benchmark::State& state) {
  Surface s(1920, 1080);
  DC dc(s);
  dc.SelectFont(Font(Arial(int(state.range(0)))));
  for (auto _ : state) dc.TextOut(0, 0, "4");
}
BENCHMARK(BM_TextOut)->Arg(14)->Arg(500);

void BM_TextOutFiveDigits(benchmark::State& state) {
  Surface s(96, 24);
  DC dc(s);
  dc.SelectFont(Font(Arial(14)));
  for (auto _ : state) dc.TextOut(0, 0, "00042");
}
BENCHMARK(BM_TextOutFiveDigits);

void BM_FillRect1920x1080(benchmark::State& state) {
  Surface s(1920, 1080);
  DC dc(s);
  for (auto _ : state) dc.FillRect({0, 0, 1920, 1080});
}
BENCHMARK(BM_FillRect1920x1080)->Unit(benchmark::kMicrosecond);

void BM_RoundButtonFace(benchmark::State& state) {
  Surface s(75, 25);
  DC dc(s);
  for (auto _ : state) {
    dc.SelectPen({psSolid, 1, RGB(0, 0, 0)});
    dc.RoundRect(0, 0, 75, 25, 150, 50);
    dc.SelectPen({psSolid, 1, RGB(255, 255, 255)});
    dc.RoundRect(0, 0, 74, 24, 148, 48);
    dc.SelectPen({psDot, 1, RGB(0, 0, 0)});
    dc.RoundRect(4, 4, 71, 21, 134, 34);
  }
}
BENCHMARK(BM_RoundButtonFace)->Unit(benchmark::kMicrosecond);

}  // namespace
