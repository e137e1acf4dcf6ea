// The object inspector's refresh when the selection changes, as the designer asks for it after
// a click on the form: the component list and the rows rebuilt from the property editors and
// the grid repainted on the headless display. One component at a time, and three of different
// classes at once (the rows every one of them has).
#include <benchmark/benchmark.h>

#include <string>

#include "ObjectInspector.h"
#include "classes/Streaming.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

class Host : public designer::IDesignHost {
 public:
  classes::TComponent* Root() const override { return root; }
  std::vector<classes::TComponent*> Selection() const override { return selection; }
  void Select(const std::vector<classes::TComponent*>& components) override { selection = components; }
  void BeginChange(const std::string&) override {}
  void EndChange(bool) override {}
  std::string NewHandlerName(classes::TComponent* c, const std::string& e) override { return c->Name() + e.substr(2); }
  void FocusForm() override {}
  classes::TComponent* root = nullptr;
  std::vector<classes::TComponent*> selection;
};

// A form of 60 standard controls of four classes.
std::string FormText() {
  std::string text = "object Form1: TForm1\n  Left = 0\n  Top = 0\n  ClientWidth = 640\n  ClientHeight = 480\n";
  const char* classes[] = {"TButton", "TEdit", "TMemo", "TCheckBox"};
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(i);
    text += std::string("  object C") + n + ": " + classes[i % 4] + "\n    Left = " + std::to_string(8 + i % 10 * 60) +
            "\n    Top = " + std::to_string(8 + i / 10 * 40) + "\n  end\n";
  }
  return text + "end\n";
}

void Refresh(benchmark::State& state, int selected) {
  win::SetDisplay(win::CreateHeadlessDisplay());
  vcl::RegisterStandardClasses();
  classes::TReadOptions options;
  options.Designing = true;
  options.DesignRootClass = &vcl::TForm::ClassInfo();
  std::unique_ptr<classes::TComponent> form = classes::LoadComponent(std::string_view(FormText()), options);
  Host host;
  host.root = form.get();
  vcl::TForm window(nullptr);
  window.SetClientWidth(260);
  window.SetClientHeight(600);
  auto* inspector = new designer::TObjectInspector(&window, host);
  inspector->SetParent(&window);
  inspector->SetAlign(vcl::alClient);
  win::ShowWindow(window.Handle(), win::SW_SHOWNA);
  win::PumpMessages();
  int next = 0;
  for (auto _ : state) {
    host.selection.clear();
    for (int k = 0; k < selected; ++k) host.selection.push_back(form->Components((next + k) % 60));
    next = (next + 1) % 60;
    inspector->SelectionChanged();
    win::UpdateWindow(window.Handle());
    win::PumpMessages();
  }
}

void BM_InspectorRefreshOne(benchmark::State& state) {
  Refresh(state, 1);
}
void BM_InspectorRefreshThree(benchmark::State& state) {
  Refresh(state, 3);
}
BENCHMARK(BM_InspectorRefreshOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorRefreshThree)->Unit(benchmark::kMillisecond);

}  // namespace
