// A list view report of 10 000 rows scrolled by a page and painted again: the cost of one
// repaint after a PageDown, which touches only the rows that show.
#include <benchmark/benchmark.h>

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/MessageQueue.h"

namespace {
void ListViewPageRepaint(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::TForm form(nullptr);
  form.SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 640, 480);
  auto* view = new vcl::TListView(&form);
  view->SetParent(&form);
  view->SetAlign(vcl::alClient);
  view->SetViewStyle(vcl::vsReport);
  for (const char* caption : {"Nombre", "Tamano", "Fecha", "Tipo"}) {
    auto* column = static_cast<vcl::TListColumn*>(view->Columns()->Add());
    column->SetCaption(caption);
    column->SetWidth(150);
  }
  view->Items()->BeginUpdate();
  for (int i = 0; i < 10000; ++i) {
    vcl::TListItem* item = view->Items()->Add();
    item->SetCaption("Archivo " + rtl::IntToStr(i));
    item->SubItems()->Add(rtl::IntToStr(i * 7) + " kB");
    item->SubItems()->Add("21/12/2026");
    item->SubItems()->Add("Documento");
  }
  view->Items()->EndUpdate();
  form.Show();
  win::PumpMessages();
  view->SetFocus();
  win::PumpMessages();
  for (auto _ : state) {
    // PageDown to the end, then back to the top, one page per iteration.
    bool down = view->ItemIndex() < view->Items()->Count() - 1;
    win::InjectKey(down ? win::VK_NEXT : win::VK_HOME, true);
    win::InjectKey(down ? win::VK_NEXT : win::VK_HOME, false);
    win::PumpMessages();
  }
  state.counters["rows_shown"] = view->VisibleRowCount();
}
}  // namespace

BENCHMARK(ListViewPageRepaint)->Unit(benchmark::kMicrosecond);
