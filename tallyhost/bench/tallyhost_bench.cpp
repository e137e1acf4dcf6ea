// The cost of creating a statistics object through the registry (library already loaded), beside
// the same creation straight from the module and the cost of checking the registry file once, and
// of one Inserta call through the interface.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "com/Activation.h"
#include "com/Registry.h"
#include "rtl/Resources.h"
#include "tallyhost/TallyHost_TLB.h"

namespace {

using namespace com;

// Registers the server in a registry of its own and loads it once.
struct Registered {
  std::string dir;
  Registered() {
    dir = (std::filesystem::temp_directory_path() / ("tallyhost_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    ::setenv("KW_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    RegSetValue("CLSID\\{04358C48-9CDD-11D3-924B-00C0DF803B5F}\\InprocServer32", "",
                std::string(KW_BIN_DIR) + "/TallyHost.so");
  }
  ~Registered() { std::filesystem::remove_all(dir); }
};
Registered& Setup() {
  static Registered r;
  return r;
}

void BM_CoCreateInstance(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    ComPtr<TallyHost_TLB::IEstadistica> e;
    HRESULT hr = CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER,
                                  TallyHost_TLB::IID_IEstadistica, e.PutVoid());
    if (hr != S_OK) state.SkipWithError("CoCreateInstance failed");
    benchmark::DoNotOptimize(e.Get());
  }
}
BENCHMARK(BM_CoCreateInstance);

// The reference: the same object straight from the module's DllGetClassObject, without
// activation's registry lookup.
void BM_DirectFactory(benchmark::State& state) {
  Setup();
  rtl::HMODULE module = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/TallyHost.so");
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(rtl::GetProcAddress(module, "DllGetClassObject"));
  for (auto _ : state) {
    ComPtr<IClassFactory> factory;
    ComPtr<TallyHost_TLB::IEstadistica> e;
    if (get(TallyHost_TLB::CLASS_Estadistica, IClassFactory::Iid, factory.PutVoid()) != S_OK ||
        factory->CreateInstance(nullptr, TallyHost_TLB::IID_IEstadistica, e.PutVoid()) != S_OK)
      state.SkipWithError("CreateInstance failed");
    benchmark::DoNotOptimize(e.Get());
  }
  rtl::FreeLibrary(module);
}
BENCHMARK(BM_DirectFactory);

// What revalidating by the file costs on every call: open, fstat and close of the registry.
void BM_RegistryFileCheck(benchmark::State& state) {
  Setup();
  const std::string file = RegistryFileName();
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    benchmark::DoNotOptimize(st.st_size);
  }
}
BENCHMARK(BM_RegistryFileCheck);

void BM_Inserta(benchmark::State& state) {
  Setup();
  ComPtr<TallyHost_TLB::IEstadistica> e;
  if (CoCreateInstance(TallyHost_TLB::CLASS_Estadistica, nullptr, CLSCTX_INPROC_SERVER, TallyHost_TLB::IID_IEstadistica,
                       e.PutVoid()) != S_OK) {
    state.SkipWithError("CoCreateInstance failed");
    return;
  }
  TallyHost_TLB::IEstadistica* p = e.Get();
  int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p->Inserta(v++));
  }
}
BENCHMARK(BM_Inserta);

}  // namespace
