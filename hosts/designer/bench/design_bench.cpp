// The form designer at work: one control dragged across a 640 × 480 form, each mouse move with
// the repaint it causes; and a form file of about 1 MB opened in the designer, shown and painted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FormDesigner.h"
#include "vcl/StdCtrls.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

// The press, the moves and the release form one drag gesture: the button goes down once before the
// timed loop and up once after it, so each iteration measures a single mouse move.
void DragOneControl(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::RegisterStandardClasses();
  designer::TFormDesigner d;
  d.NewForm();
  auto* button = static_cast<vcl::TControl*>(d.Place(vcl::TButton::ClassInfo(), nullptr, vcl::TPoint{8, 8}));
  win::HWND h = d.Surface()->Handle();
  win::PumpMessages();
  // The control was placed with its corner at (8, 8), so a press at (20, 20) lands 12 pixels
  // inside it on both axes.
  win::InjectMouse(h, win::MouseAction::Down, win::POINT{20, 20});
  win::PumpMessages();
  int x = 20, y = 20, dx = 3, dy = 2;
  for (auto _ : state) {
    x += dx, y += dy;
    // The pointer bounces between the limits, overshooting by at most one step: x goes 560, 563,
    // turns, then 560 again. The next step is already back inside, so the sign flips once per
    // edge.
    if (x < 20 || x > 560) dx = -dx;
    if (y < 20 || y > 450) dy = -dy;
    win::InjectMouse(h, win::MouseAction::Move, win::POINT{x, y});
    // Pumping inside the loop makes the handling of this move part of its own iteration.
    win::PumpMessages();
  }
  state.counters["left"] = button->Left();
  // (A first short run stays within one grid step.)
  if (state.iterations() > 100 && button->Left() == 8 && button->Top() == 8)
    state.SkipWithError("the control did not move");
  win::InjectMouse(h, win::MouseAction::Up, win::POINT{x, y});
  win::PumpMessages();
}

// About 1 MB of form file: panels of labelled edit fields, check boxes and buttons.
std::string MegabyteForm() {
  std::string text =
      "object Grande: TGrande\n  Left = 0\n  Top = 0\n  Caption = 'Grande'\n  ClientHeight = 600\n"
      "  ClientWidth = 800\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'Tahoma'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n";
  // The size is tested only between panels, so the text ends with a complete panel and slightly
  // exceeds 1,000,000 bytes.
  for (int p = 0; text.size() < 1'000'000; ++p) {
    std::string n = std::to_string(p);
    // Panels fill a grid of 8 columns and 6 rows: panel 10 gets Left 200 and Top 100. Panel 48
    // starts again at 0, 0, over panel 0.
    text += "  object Panel" + n + ": TPanel\n    Left = " + std::to_string(p % 8 * 100) +
            "\n    Top = " + std::to_string(p / 8 % 6 * 100) +
            "\n    Width = 100\n    Height = 100\n    TabOrder = " + n + "\n";
    for (int i = 0; i < 12; ++i) {
      std::string m = n + "_" + std::to_string(i), y = std::to_string(4 + i * 8);
      text += "    object Etiqueta" + m + ": TLabel\n      Left = 4\n      Top = " + y +
              "\n      Width = 40\n      Height = 13\n      Caption = 'Campo " + m + "'\n    end\n";
      // Edits take the even tab positions and check boxes the odd ones, so the 12 rows use 0 to 23
      // without a duplicate.
      text += "    object Campo" + m + ": TEdit\n      Left = 48\n      Top = " + y +
              "\n      Width = 48\n      Height = 21\n      TabOrder = " + std::to_string(2 * i) +
              "\n      Text = 'valor'\n    end\n";
      text += "    object Marca" + m + ": TCheckBox\n      Left = 4\n      Top = " + y +
              "\n      Width = 40\n      Height = 17\n      Caption = 'Activo'\n      TabOrder = " +
              std::to_string(2 * i + 1) + "\n    end\n";
    }
    text += "  end\n";
  }
  return text + "end\n";
}

void OpenMegabyteForm(benchmark::State& state) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::RegisterStandardClasses();
  // The process id keeps simultaneous runs from sharing a file.
  std::string path =
      (std::filesystem::temp_directory_path() / ("design_bench_" + std::to_string(::getpid()) + ".dfm")).string();
  std::string text = MegabyteForm();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the designer opens it.
  std::ofstream(path, std::ios::binary) << text;
  designer::TFormDesigner d;
  for (auto _ : state) {
    d.Open(path);
    win::PumpMessages();
    benchmark::DoNotOptimize(win::GetWindowSurface(d.Surface()->Handle()));
    // Replacing the loaded form is kept out of the timing, and each iteration starts from a new
    // form.
    state.PauseTiming();
    d.NewForm();
    win::PumpMessages();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(DragOneControl)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenMegabyteForm)->Unit(benchmark::kMillisecond);
