// A message sent to a control's window reaching its handler: through the window system's
// SendMessage, the class library's window procedure, WndProc and the dispatch by number.
#include <benchmark/benchmark.h>

#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/MessageQueue.h"

namespace {
constexpr win::UINT kPing = win::WM_APP + 1;

class TPingButton : public vcl::TButton {
 public:
  using TButton::TButton;
  long pings = 0;
  void Dispatch(vcl::TMessage& m) override {
    if (m.Msg == kPing) {
      m.Result = ++pings;
      return;
    }
    TButton::Dispatch(m);
  }
};

void SendMessageToAControl(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::TForm form(nullptr);
  auto* button = new TPingButton(&form);
  button->SetParent(&form);
  win::HWND h = button->Handle();
  for (auto _ : state) benchmark::DoNotOptimize(win::SendMessage(h, kPing, 0, 0));
}
}  // namespace

BENCHMARK(SendMessageToAControl);
