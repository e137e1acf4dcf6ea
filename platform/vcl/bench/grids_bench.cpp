// A string grid of 10 000 rows scrolled by a page and painted again: the cost of one repaint
// after a PageDown, which walks only the rows that show.
#include <benchmark/benchmark.h>

#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "win/Display.h"
#include "win/MessageQueue.h"

namespace {
void StringGridPageRepaint(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::TForm form(nullptr);
  form.SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 640, 480);
  auto* grid = new vcl::TStringGrid(&form);
  grid->SetParent(&form);
  grid->SetAlign(vcl::alClient);
  grid->SetColCount(6);
  grid->SetRowCount(10000);
  for (int r = 0; r < grid->RowCount(); ++r)
    for (int c = 0; c < grid->ColCount(); ++c)
      grid->SetCells(c, r, "Celda " + rtl::IntToStr(c) + "," + rtl::IntToStr(r));
  form.Show();
  win::PumpMessages();
  grid->SetFocus();
  win::PumpMessages();
  for (auto _ : state) {
    // PageDown to the end, then back to the top, one page per iteration.
    bool down = grid->Row() < grid->RowCount() - 1;
    unsigned key = down ? win::VK_NEXT : win::VK_HOME;
    if (!down) win::InjectKey(win::VK_CONTROL, true);
    win::InjectKey(key, true);
    win::InjectKey(key, false);
    if (!down) win::InjectKey(win::VK_CONTROL, false);
    win::PumpMessages();
  }
  state.counters["rows_shown"] = grid->VisibleRowCount();
}
}  // namespace

BENCHMARK(StringGridPageRepaint)->Unit(benchmark::kMicrosecond);
