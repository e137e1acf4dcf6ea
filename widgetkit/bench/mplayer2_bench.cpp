// One full paint of the media player's nine-button bar into a device context.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "gdi/DC.h"
#include "vcl/Forms.h"
#include "widgetkit/mplayer2.h"

namespace {

void BM_PaintBar(benchmark::State& state) {
  setenv("KW_DISPLAY", "headless", 1);
  vcl::TForm form(nullptr);
  auto* player = new mplayer2::TMediaPlayer2(&form);
  player->SetParent(&form);
  player->SetBounds(0, 0, 253, 30);
  gdi::Surface surface(253, 30);
  gdi::DC dc(surface);
  for (auto _ : state) {
    player->PaintTo(dc, 0, 0);
    benchmark::DoNotOptimize(surface.Data());
  }
}
BENCHMARK(BM_PaintBar)->Unit(benchmark::kMicrosecond);

}  // namespace
