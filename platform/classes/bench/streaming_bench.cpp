// Reading large form files: the parser alone (the reference) and the whole read (parse, create
// every component, set its properties, fix up references, Loaded), at three sizes to show the
// time grows linearly with the form.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "classes/Classes.h"
#include "classes/Streaming.h"

namespace bench {

using classes::TComponent;

enum TBenchShade { bsLight, bsDark };
// The names follow the order of the enumerators, so the form text's bsDark stands for the second
// value.
KW_ENUM_TYPE(TBenchShade, "bsLight", "bsDark")

class TBenchPart : public classes::TPersistent {
  KW_CLASS(TBenchPart, classes::TPersistent)
  TBenchPart() = default;
  int32_t Width() const { return width_; }
  void SetWidth(int32_t w) { width_ = w; }
  const rtl::AnsiString& Title() const { return title_; }
  void SetTitle(const rtl::AnsiString& t) { title_ = t; }
  static void Publish(classes::Published<TBenchPart>& p) {
    // The default of 1 matches the initial value of width_, so a fresh part already holds what a
    // form leaves out. The benchmark form writes Width = 3, which differs from it.
    p.Property("Width", &TBenchPart::Width, &TBenchPart::SetWidth).Default(1);
    p.Property("Title", &TBenchPart::Title, &TBenchPart::SetTitle);
  }

 private:
  int32_t width_ = 1;
  rtl::AnsiString title_;
};

class TBenchGadget : public TComponent {
  KW_CLASS(TBenchGadget, TComponent)
  explicit TBenchGadget(TComponent* owner) : TComponent(owner) {}
  int32_t Value() const { return value_; }
  void SetValue(int32_t v) { value_ = v; }
  int32_t Digits() const { return digits_; }
  void SetDigits(int32_t v) { digits_ = v; }
  TBenchShade Shade() const { return shade_; }
  void SetShade(TBenchShade s) { shade_ = s; }
  bool Active() const { return active_; }
  void SetActive(bool a) { active_ = a; }
  const rtl::AnsiString& Caption() const { return caption_; }
  void SetCaption(const rtl::AnsiString& c) { caption_ = c; }
  // The part is a member of the gadget, so the pointer stays owned by the gadget. The getter is
  // const but returns a pointer that can be written through, which is how Part.Width and
  // Part.Title reach the part.
  TBenchPart* Part() const { return const_cast<TBenchPart*>(&part_); }
  void SetPart(TBenchPart*) {}
  TBenchGadget* Buddy() const { return buddy_; }
  void SetBuddy(TBenchGadget* b) { buddy_ = b; }
  static void Publish(classes::Published<TBenchGadget>& p) {
    p.Property("Value", &TBenchGadget::Value, &TBenchGadget::SetValue);
    // As with Width, the declared default repeats the member's initial value: 5 here, bsLight for
    // Shade and true for Active.
    p.Property("Digits", &TBenchGadget::Digits, &TBenchGadget::SetDigits).Default(5);
    p.Property("Shade", &TBenchGadget::Shade, &TBenchGadget::SetShade).Default(bsLight);
    p.Property("Active", &TBenchGadget::Active, &TBenchGadget::SetActive).Default(true);
    p.Property("Caption", &TBenchGadget::Caption, &TBenchGadget::SetCaption);
    p.Property("Part", &TBenchGadget::Part, &TBenchGadget::SetPart);
    p.Property("Buddy", &TBenchGadget::Buddy, &TBenchGadget::SetBuddy);
  }

 private:
  int32_t value_ = 0, digits_ = 5;
  TBenchShade shade_ = bsLight;
  bool active_ = true;
  rtl::AnsiString caption_;
  TBenchPart part_;
  TBenchGadget* buddy_ = nullptr;
};

class TBenchForm : public classes::TDataModule {
  KW_CLASS(TBenchForm, classes::TDataModule)
  explicit TBenchForm(TComponent* owner) : TDataModule(owner) {}
  static void Publish(classes::Published<TBenchForm>&) {}
};

KW_IMPLEMENT_CLASS(TBenchPart)
KW_IMPLEMENT_CLASS(TBenchGadget)
KW_IMPLEMENT_CLASS(TBenchForm)

// A form of `count` sibling components, about 460 bytes each.
const std::string& Form(int count) {
  // The texts live until the process ends, so Parse and Read share one text for each size. A map
  // keeps references to its elements valid when other sizes are added.
  static std::map<int, std::string> forms;
  // Indexing adds an empty string for a new count, and empty means not built yet. A finished text
  // has at least its header, even for a count of 0.
  std::string& text = forms[count];
  if (!text.empty()) return text;
  // Classes must be registered before LoadComponent looks up their names. TBenchPart is left out
  // because the text reaches it only through the gadget's Part property and never names its class.
  classes::RegisterClasses({&TBenchGadget::ClassInfo(), &TBenchForm::ClassInfo()});
  text = "object BenchForm1: TBenchForm\n  Left = 0\n  Top = 0\n  Height = 480\n  Width = 640\n";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    text += "  object Gadget" + n + ": TBenchGadget\n";
    // The largest product, 21999 * 7919 = 174210081, still fits the 32 bits of Value.
    text += "    Tag = " + n + "\n    Value = " + std::to_string(i * 7919) + "\n    Digits = 8\n";
    text += "    Shade = bsDark\n    Active = False\n";
    // The #241 stands between two quoted pieces, so the parser has to join three parts into one
    // caption.
    text += "    Caption = 'Gadget number " + n +
            " with a caption of ordinary length, as a designer writes it for a label on a form'#241'ol'\n";
    text +=
        "    Part.Width = 3\n    Part.Title = 'A title that reads like one in a real form, placed by the designer in "
        "its row and column of the grid, " +
        n + "'\n";
    // The first gadget has no predecessor. Every later one names the gadget just before it, as
    // Gadget5 names Gadget4, so each reference needs a lookup by name.
    if (i > 0) text += "    Buddy = Gadget" + std::to_string(i - 1) + "\n";
    // The remainders keep positions within the form's size: gadget 700 gets Left = 60 and Top =
    // 220.
    text += "    Left = " + std::to_string(i % 640) + "\n    Top = " + std::to_string(i % 480) + "\n";
    text += "  end\n";
  }
  text += "end\n";
  return text;
}

void Parse(benchmark::State& state) {
  const std::string& text = Form(static_cast<int>(state.range(0)));
  // The tree is a temporary, so freeing it counts in the measured time. DoNotOptimize keeps the
  // unused result from being removed.
  for (auto _ : state) benchmark::DoNotOptimize(classes::ParseDfm(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void Read(benchmark::State& state) {
  const std::string& text = Form(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<TComponent> root = classes::LoadComponent(text);
    benchmark::DoNotOptimize(root.get());
    // Freeing the components is kept out of the measurement. The reset has to come between the two
    // timer calls, since otherwise root would be freed at the end of the body, with the timer
    // running.
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

}  // namespace bench

using bench::Parse;
using bench::Read;
// The sizes grow by factors of 2.5 and 4, giving about 1, 2.5 and 10 MB of text, so linear times
// should grow by the same factors.
BENCHMARK(Parse)->Arg(2'200)->Arg(5'500)->Arg(22'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Read)->Arg(2'200)->Arg(5'500)->Arg(22'000)->Unit(benchmark::kMillisecond);
