// What one password prompt costs on the headless display: the dialog created from its stored
// form, shown modally, answered by an input script (the key and Enter) and freed.
#include <benchmark/benchmark.h>

#include "lockprompt/ComponentePassword.h"
#include "win/Display.h"
#include "win/InputScript.h"

static void BM_PasswordDialogCreateShowFree(benchmark::State& state) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  win::ParseInputScript("type 40917263\nkey Enter\n", commands, error);
  ComponentePassword::TPassword password(nullptr);
  password.SetClave("40917263");
  for (auto _ : state) {
    state.PauseTiming();
    win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "bench"));
    state.ResumeTiming();
    if (password.ShowModal() != 1) state.SkipWithError("the dialog did not accept the key");
  }
  win::SetDisplay(win::CreateHeadlessDisplay());
}
BENCHMARK(BM_PasswordDialogCreateShowFree)->Unit(benchmark::kMillisecond);
