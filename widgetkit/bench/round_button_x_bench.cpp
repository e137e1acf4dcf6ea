// The hosted ActiveX round button: creating a TRoundButtonX on a shown form (the control
// created through the registry, activated in place inside the wrapper's window) and destroying
// it again, and reading a property by DISPID through the wrapper. DiscPushHost is registered
// in a registry file of the benchmark's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "rtl/Resources.h"
#include "vcl/Forms.h"
#include "widgetkit/DiscPushHost_TLB.h"
#include "win/Display.h"

namespace {

struct Registered {
  Registered() {
    registry = std::filesystem::temp_directory_path() / ("kw_ax_bench_" + std::to_string(::getpid()) + ".reg");
    setenv("KW_REGISTRY", registry.c_str(), 1);
    setenv("KW_DISPLAY", "headless", 1);
    server = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/DiscPushHost.ocx");
    auto reg = reinterpret_cast<com::HRESULT (*)()>(rtl::GetProcAddress(server, "DllRegisterServer"));
    if (!reg || reg() != com::S_OK) std::abort();
  }
  ~Registered() {
    std::filesystem::remove(registry);
    std::filesystem::remove(registry.string() + ".lock");
  }
  std::filesystem::path registry;
  rtl::HMODULE server = nullptr;
};

Registered& Setup() {
  static Registered r;
  return r;
}

void BM_CreateActivateDestroy(benchmark::State& state) {
  Setup();
  vcl::TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  form.Show();
  for (auto _ : state) {
    auto* button = new DiscPushHost_TLB::TRoundButtonX(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 40);
    button->HandleNeeded();  // the window, and the control activated in place inside it
    delete button;
  }
}
BENCHMARK(BM_CreateActivateDestroy);

void BM_PropertyGetByDispid(benchmark::State& state) {
  Setup();
  vcl::TForm form(nullptr);
  DiscPushHost_TLB::TRoundButtonX button(&form);
  button.SetParent(&form);
  for (auto _ : state) benchmark::DoNotOptimize(button.Cancel());
}
BENCHMARK(BM_PropertyGetByDispid);

}  // namespace

BENCHMARK_MAIN();
