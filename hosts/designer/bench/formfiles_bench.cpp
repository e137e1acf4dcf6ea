// Form files as users bring them: a form of about 1 MB made of the standard controls, with the
// bookkeeping designers write, read as the designer reads it (design mode, keeping what it does
// not know) and written back, in text and in binary; and a form of 500 standard controls
// created from its file and painted on the headless display, as `kwdesign run` shows it.
#include <benchmark/benchmark.h>

#include <string>

#include "classes/Streaming.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

// Builds the text of one object from its index alone, so the same i gives the same bytes in every
// run. i % 5 picks the class, and indent shifts the whole object to match its depth in the parent.
std::string Control(int i, int indent) {
  std::string pad(static_cast<std::size_t>(indent), ' ');
  // Places objects on a grid of 12 columns and 40 rows that then wraps to the top. For i = 499 the
  // column is 7 and the row 41 % 40 = 1, giving Left 428 and Top 32. The largest values, 668 and
  // 944, still fit the 760 by 1000 panel.
  std::string n = std::to_string(i), x = std::to_string(8 + (i % 12) * 60), y = std::to_string(8 + (i / 12 % 40) * 24);
  switch (i % 5) {
    case 0:
      return pad + "object Etiqueta" + n + ": TLabel\n" + pad + "  Left = " + x + "\n" + pad + "  Top = " + y + "\n" +
             pad + "  Width = 52\n" + pad + "  Height = 13\n" + pad + "  Caption = 'Direcci'#243'n " + n + "'\n" + pad +
             "  Font.Charset = DEFAULT_CHARSET\n" + pad + "  Font.Color = clNavy\n" + pad + "  Font.Height = -11\n" +
             pad + "  Font.Name = 'Tahoma'\n" + pad + "  Font.Style = [fsBold]\n" + pad + "  ParentFont = False\n" +
             pad + "end\n";
    case 1:
      // Labels and timers get no TabOrder, so the edit, check box and button of each group of five
      // share a run of three. Items 6, 7 and 8 get 3, 4 and 5. The run goes on across panels, so
      // the second one starts at 30.
      return pad + "object Campo" + n + ": TEdit\n" + pad + "  Left = " + x + "\n" + pad + "  Top = " + y + "\n" + pad +
             "  Width = 56\n" + pad + "  Height = 21\n" + pad + "  Hint = 'Escriba aqu'#237' el valor n'#250'mero " +
             n + "'\n" + pad + "  TabOrder = " + std::to_string(i / 5 * 3) + "\n" + pad + "  Text = 'valor " + n +
             "'\n" + pad + "  ExplicitWidth = 50\n" + pad + "end\n";
    case 2:
      return pad + "object Marca" + n + ": TCheckBox\n" + pad + "  Left = " + x + "\n" + pad + "  Top = " + y + "\n" +
             pad + "  Width = 56\n" + pad + "  Height = 17\n" + pad + "  Caption = '&Activo " + n + "'\n" + pad +
             "  TabOrder = " + std::to_string(i / 5 * 3 + 1) + "\n" + pad + "end\n";
    case 3:
      return pad + "object Boton" + n + ": TButton\n" + pad + "  Left = " + x + "\n" + pad + "  Top = " + y + "\n" +
             pad + "  Width = 56\n" + pad + "  Height = 21\n" + pad + "  Anchors = [akTop, akRight]\n" + pad +
             "  Caption = 'Aceptar " + n + "'\n" + pad + "  TabOrder = " + std::to_string(i / 5 * 3 + 2) + "\n" + pad +
             "  OnClick = Boton" + n + "Click\n" + pad + "  ExplicitLeft = 300\n" + pad + "end\n";
    default:
      // A timer is not visual; its Left and Top only record where the designer shows its icon.
      return pad + "object Reloj" + n + ": TTimer\n" + pad + "  Interval = 250\n" + pad + "  Left = " + x + "\n" + pad +
             "  Top = " + y + "\n" + pad + "end\n";
  }
}

// A form of `count` controls (every fifth a timer) in panels of 50.
std::string Form(int count) {
  std::string text =
      "object Ficha: TFicha\n  Left = 0\n  Top = 0\n  Caption = 'Ficha de cliente'\n  ClientHeight = 1000\n"
      "  ClientWidth = 760\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'Tahoma'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  Position = poScreenCenter\n  OnCreate = FormCreate\n  PixelsPerInch = 96\n  TextHeight = 13\n";
  // Rounds up so that a partial panel is still written: 500 controls give 10 panels, 501 give 11,
  // and 0 give none.
  int panels = (count + 49) / 50;
  for (int p = 0; p < panels; ++p) {
    std::string n = std::to_string(p);
    // Each panel is 1000 high but starts only 4 below the one before, so the panels overlap almost
    // wholly.
    text += "  object Panel" + n + ": TPanel\n    Left = 0\n    Top = " + std::to_string(p * 4) +
            "\n    Width = 760\n    Height = 1000\n    TabOrder = " + n + "\n";
    // The upper bound stops the last panel at count: with 120 controls, the third panel holds
    // items 100 to 119.
    for (int i = p * 50; i < std::min(count, p * 50 + 50); ++i) text += Control(i, 4);
    text += "  end\n";
  }
  return text + "end\n";
}

// Built once, on the first call, and shared by the benchmarks that use it. They call it before
// their loops, so building it is not timed.
const std::string& MegabyteForm() {
  static const std::string text = [] {
    // Grows in steps of 100, two full panels, until the text reaches a million bytes.
    int count = 100;
    while (Form(count).size() < 1'000'000) count += 100;
    return Form(count);
  }();
  return text;
}

classes::TReadOptions DesignerOptions() {
  classes::TReadOptions o;
  o.Designing = true;
  // TFicha has no compiled class here, so the root is built as a TForm.
  o.DesignRootClass = &vcl::TForm::ClassInfo();
  o.UnknownComponentClass = &classes::TUnknownComponent::ClassInfo();
  o.UnknownControlClass = &vcl::TUnknownControl::ClassInfo();
  return o;
}

// The syntax tree alone, for comparison with the whole read.
void ParseMegabyteForm(benchmark::State& state) {
  const std::string& text = MegabyteForm();
  // The tree is a temporary that dies within the iteration, so freeing it is part of the measured
  // time.
  for (auto _ : state) benchmark::DoNotOptimize(classes::ParseDfm(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ReadMegabyteForm(benchmark::State& state) {
  vcl::RegisterStandardClasses();
  const std::string& text = MegabyteForm();
  for (auto _ : state) {
    std::unique_ptr<classes::TComponent> form = classes::LoadComponent(text, DesignerOptions());
    benchmark::DoNotOptimize(form.get());
    // Freeing the components is kept out of the figure. The reset must come before timing resumes,
    // or the destructor would run on the clock at the end of the iteration.
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void WriteMegabyteForm(benchmark::State& state) {
  vcl::RegisterStandardClasses();
  const std::string& text = MegabyteForm();
  // Loaded once, outside the loop; each iteration writes the same form again.
  std::unique_ptr<classes::TComponent> form = classes::LoadComponent(text, DesignerOptions());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rtl::AnsiString out = classes::WriteComponent(form.get());
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the bytes written, since the output need not be as long as the text that was read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Goes from text to tree to binary to tree to text, so each iteration makes two parses and two
// prints. No components are created, hence no class registration. The rate counts the text once
// per round trip.
void ConvertMegabyteFormToBinaryAndBack(benchmark::State& state) {
  const std::string& text = MegabyteForm();
  for (auto _ : state) {
    std::string binary = classes::PrintBinaryDfm(classes::ParseDfm(text));
    rtl::AnsiString back = classes::PrintDfm(classes::ParseDfm(binary));
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The form of `state.range(0)` controls created from its file as an application creates it,
// shown and painted, then freed.
void CreateAndPaintControls(benchmark::State& state) {
  // The display has to be in place before the first window handle is made.
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::RegisterStandardClasses();
  std::string text = Form(static_cast<int>(state.range(0)));
  classes::TReadOptions runTime;
  runTime.DesignRootClass = &vcl::TForm::ClassInfo();
  for (auto _ : state) {
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text, runTime);
    // The cast relies on the root having been built on TForm through DesignRootClass.
    auto* form = static_cast<vcl::TForm*>(root.get());
    win::HWND h = form->Handle();
    win::ShowWindow(h, win::SW_SHOWNA);
    // Paints what is invalid at once; the pump then handles the messages still queued, so the
    // surface is read after painting.
    win::UpdateWindow(h);
    win::PumpMessages();
    benchmark::DoNotOptimize(win::GetWindowSurface(h));
    // Unlike in ReadMegabyteForm, freeing the form is timed here.
    root.reset();
  }
  // The count includes the timers but not the panels: 500 means 400 visible controls and 100
  // timers, with 10 panels on top.
  state.counters["controls"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(ParseMegabyteForm)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMegabyteForm)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteMegabyteForm)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertMegabyteFormToBinaryAndBack)->Unit(benchmark::kMillisecond);
// The sizes make 10, 100 and 400 panels, which shows how the cost grows with the count. In the
// largest form, panels from number 250 on have a Top of 1000 or more and so start below the client
// area.
BENCHMARK(CreateAndPaintControls)->Arg(500)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
