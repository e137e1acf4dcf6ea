// Speed of the message path: SendMessage to a window procedure, and one input event from an
// input-script command through the queue to the window procedure.
#include <benchmark/benchmark.h>

#include <sstream>

#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

using namespace win;

int gSeen = 0;
LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER || m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN) {
    ++gSeen;
    return 1;
  }
  return DefWindowProc(h, m, w, l);
}

HWND MakeWindow() {
  static bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchWindow";
    return RegisterClass(wc);
  }();
  (void)registered;
  SetDisplay(CreateHeadlessDisplay());
  HWND top =
      CreateWindowEx(0, "BenchWindow", "Bench", WS_CAPTION | WS_VISIBLE, 0, 0, 640, 480, nullptr, 0, nullptr, nullptr);
  PumpMessages();
  return top;
}

void BM_SendMessage(benchmark::State& state) {
  HWND h = MakeWindow();
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_USER, 1, 2));
  DestroyWindow(h);
}
BENCHMARK(BM_SendMessage);

// One `move` command: queued as input, resolved to the window under the point when the loop
// takes it, dispatched to the procedure.
void BM_ScriptEventToWindowProc(benchmark::State& state) {
  HWND h = MakeWindow();
  HWND child =
      CreateWindowEx(0, "BenchWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 300, h, HMENU(1), nullptr, nullptr);
  PumpMessages();
  std::vector<ScriptCommand> commands;
  ScriptError error;
  ParseInputScript("move 20 20\nmove 21 20\n", commands, error);
  std::ostringstream out;
  std::string reason;
  std::size_t i = 0;
  gSeen = 0;
  for (auto _ : state) {
    RunScriptCommand(commands[i++ & 1], out, reason);
    PumpMessages();
  }
  if (gSeen != int(state.iterations())) state.SkipWithError("events lost");
  DestroyWindow(child);
  DestroyWindow(h);
}
BENCHMARK(BM_ScriptEventToWindowProc);

// A `type` command of N characters into an edit field without a limit, through the loop until
// every character is in the field: linear in N.
void BM_TypeIntoEdit(benchmark::State& state) {
  HWND h = MakeWindow();
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, h, HMENU(2), nullptr, nullptr);
  SendMessage(edit, EM_LIMITTEXT, 0, 0);
  std::vector<ScriptCommand> commands;
  ScriptError error;
  ParseInputScript("type " + std::string(std::size_t(state.range(0)), 'a') + "\n", commands, error);
  for (auto _ : state) {
    state.PauseTiming();
    SetWindowText(edit, "");
    SetFocus(edit);
    state.ResumeTiming();
    SetDisplay(CreateScriptedHeadlessDisplay(commands, "bench", nullptr));
    RunMessageLoop();
  }
  if (GetWindowText(edit).size() != std::size_t(state.range(0))) state.SkipWithError("characters lost");
  state.SetComplexityN(state.range(0));
  DestroyWindow(edit);
  DestroyWindow(h);
}
BENCHMARK(BM_TypeIntoEdit)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
