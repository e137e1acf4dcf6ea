// A package for the loader tests: two counted units that log their sections, and one whose
// initialization fails when asked to.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rtl/Packages.h"
#include "rtl/SysUtils.h"

namespace {
using namespace rtl::literals;

// A failure class of the package's own: its code goes with the package.
KW_DECLARE_EXCEPTION(EFalloPropio, rtl::Exception);

std::string gLog;
int gFirstCount = 0, gSecondCount = 0, gFailingCount = 0;

void FirstInit() {
  gLog += "init First;";
}
void FirstFini() {
  gLog += "fini First;";
  // For the exit test: which copy of the package was finalized, on standard error.
  if (std::getenv("KW_TEST_REPORT_FINI"))
    std::fprintf(stderr, "fini %s\n", rtl::ModuleFileName(rtl::ThisModule()).c_str());
}
void SecondInit() {
  gLog += "init Second;";
}
void SecondFini() {
  gLog += "fini Second;";
}
void FailingInit() {
  if (const char* fail = std::getenv("KW_TEST_FAIL_INIT")) {
    if (std::string(fail) == "own") throw EFalloPropio("falló la unidad"_ansi);
    throw rtl::Exception("unit failed");
  }
  gLog += "init Failing;";
}
void FailingFini() {
  if (std::getenv("KW_TEST_FAIL_FINI")) throw EFalloPropio("falló el final"_ansi);
  gLog += "fini Failing;";
}

const KwUnitInfo kUnits[] = {
    {"First", FirstInit, FirstFini, nullptr, &gFirstCount, ufPackageUnit},
    {"Second", SecondInit, SecondFini, nullptr, &gSecondCount, ufPackageUnit},
    {"Failing", FailingInit, FailingFini, nullptr, &gFailingCount, ufPackageUnit},
    {"RtlTestPackage", nullptr, nullptr, nullptr, nullptr, ufMainUnit},
};
const char* const kRequires[] = {"rtl"};
const KwPackageInfoTable kTable = {pfPackageModule, 1, kRequires, 4, kUnits};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void Initialize() {
  rtl::InitializePackage(kTable);
}
__attribute__((visibility("default"))) void Finalize() {
  rtl::FinalizePackage(kTable);
}
__attribute__((visibility("default"))) const KwPackageInfoTable* GetPackageInfoTable() {
  return &kTable;
}
__attribute__((visibility("default"))) const char* TestPackageLog() {
  return gLog.c_str();
}
}
