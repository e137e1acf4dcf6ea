// A message sent to a control's window reaching its handler: through the window system's
// SendMessage, the class library's window procedure, WndProc and the dispatch by number. And a
// mouse click, as a display back end or the input script delivers it, reaching OnClick.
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
// One click (press and release) on a button: queued input, hit-testing, the system button's
// state, BN_CLICKED reflected to the control, Click, OnClick; two input events per iteration.
void ClickReachesOnClick(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::TForm form(nullptr);
  form.SetBorderStyle(vcl::TFormBorderStyle::bsNone);
  form.SetBounds(0, 0, 200, 100);
  auto* button = new vcl::TButton(&form);
  button->SetBounds(10, 10, 75, 25);
  button->SetParent(&form);
  long clicks = 0;
  button->SetOnClick([&](classes::TObject*) { ++clicks; });
  form.Show();
  win::PumpMessages();
  for (auto _ : state) {
    win::InjectMouse(form.Handle(), win::MouseAction::Down, {40, 20});
    win::InjectMouse(form.Handle(), win::MouseAction::Up, {40, 20});
    win::PumpMessages();
  }
  if (clicks != static_cast<long>(state.iterations())) state.SkipWithError("a click was lost");
}
}  // namespace

BENCHMARK(SendMessageToAControl);
BENCHMARK(ClickReachesOnClick)->Unit(benchmark::kMicrosecond);
