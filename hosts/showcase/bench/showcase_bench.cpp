// One full repaint of the showcase form (640 × 480 client pixels, every component of WidgetKit)
// on the headless display: the whole window invalidated, then painted with its children.
#include <benchmark/benchmark.h>

#include "Showcase.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {
void FullRepaint(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  win::ManualClock clock;
  win::SetClock(&clock);
  auto* form = new showcase::TShowcase(vcl::Application(), "README.md");
  form->Show();
  win::PumpMessages();
  win::HWND h = form->Handle();
  for (auto _ : state) {
    win::RedrawWindow(h, nullptr, win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    win::PumpMessages();
  }
  delete form;
  win::SetClock(nullptr);
}
}  // namespace

BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);
