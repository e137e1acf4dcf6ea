// The open dialog on a folder of 10 000 files: shown (the folder read, sorted and listed, the
// form painted) and cancelled by Escape, as a user opening a big download folder meets it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vcl/Dialogs.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"

namespace {
void OpenDialogOnABigFolder(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("dialogs_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("archivo" + std::to_string(i) + (i % 2 ? ".txt" : ".dat")));
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  win::ParseInputScript("key Escape\n", commands, error);
  vcl::TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(dir.string());
  dialog.SetFilter("Texto|*.txt|Todos|*.*");
  for (auto _ : state) {
    std::ostringstream out;
    auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "bench", &out));
    benchmark::DoNotOptimize(dialog.Execute());
    win::SetDisplay(std::move(previous));
    win::PumpMessages();
  }
  fs::remove_all(dir);
}
}  // namespace

BENCHMARK(OpenDialogOnABigFolder)->Unit(benchmark::kMillisecond);
