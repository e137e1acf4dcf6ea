// One CopyCallback of the folder logger with the console message box, end to end: the log
// opened, the box's line written, the time formatted, the record appended under its lock.
// Standard error goes to /dev/null so that the terminal's speed is not measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "com/ShlObj.h"
#include "rtl/Drives.h"
#include "rtl/Resources.h"

namespace {

using namespace com;
namespace fs = std::filesystem;

void BM_CopyCallback(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("folderwarden_bench_" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("KW_DRIVE_ROOT", root.c_str(), 1);
  ::unsetenv("KW_MSGBOX");
  int savedErr = ::dup(2);
  int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, 2);

  rtl::HMODULE module = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/FolderWarden.so");
  auto getClassObject =
      reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(rtl::GetProcAddress(module, "DllGetClassObject"));
  ComPtr<IClassFactory> factory;
  getClassObject(ParseGUID("{2935C520-9DEF-11D2-8289-0000B0DF8189}"), IClassFactory::Iid, factory.PutVoid());
  ComPtr<ICopyHookA> hook;
  factory->CreateInstance(nullptr, ICopyHookA::Iid, hook.PutVoid());
  for (auto _ : state) {
    benchmark::DoNotOptimize(hook->CopyCallback(nullptr, FO_COPY, 0, "/home/ana/fotos", 0x10, "/home/ana/copia", 0));
  }
  hook.Reset();
  factory.Reset();
  ::dup2(savedErr, 2);
  ::close(savedErr);
  ::close(devNull);
  fs::remove_all(root);
}

BENCHMARK(BM_CopyCallback);

// The root of the current drive found through the mount table (no KW_DRIVE_ROOT), as every
// call pays for it when the setting is absent.
void BM_CurrentDriveRootFromMountTable(benchmark::State& state) {
  const char* saved = std::getenv("KW_DRIVE_ROOT");
  std::string keep = saved ? saved : "";
  ::unsetenv("KW_DRIVE_ROOT");
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CurrentDriveRoot());
  if (saved) ::setenv("KW_DRIVE_ROOT", keep.c_str(), 1);
}
BENCHMARK(BM_CurrentDriveRootFromMountTable);

}  // namespace
