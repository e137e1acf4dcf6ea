// A copy hook for kwshell's tests: it answers what KWSHELL_TEST_REPLY says (6 when unset) and
// writes one line per call on standard error, "AnsweringHook FUNC SRC DEST", so a test sees
// when and how it was asked. With KWSHELL_TEST_HOLD=PATH it holds the operation as an open
// message box would: it creates PATH.asked, then answers once PATH exists (at most a minute).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "activex/ComObj.h"
#include "activex/ComServ.h"
#include "com/ShlObj.h"

namespace {

constexpr com::GUID kClsid = com::ParseGUID("{6B1F0C2E-4A4D-4E1B-9C6E-2D0A9F3E7A11}");

class TAnsweringHook : public activex::Implements<activex::TComObject, com::ICopyHookA> {
 public:
  com::UINT KW_STDCALL CopyCallback(void*, com::UINT func, com::UINT, const char* src, com::DWORD, const char* dest,
                                    com::DWORD) override {
    std::fprintf(stderr, "AnsweringHook %u %s %s\n", func, src ? src : "(null)", dest ? dest : "(null)");
    if (const char* hold = std::getenv("KWSHELL_TEST_HOLD")) {
      if (FILE* asked = std::fopen((std::string(hold) + ".asked").c_str(), "w")) std::fclose(asked);
      struct stat st {};
      for (int i = 0; i < 6000 && ::stat(hold, &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* reply = std::getenv("KWSHELL_TEST_REPLY");
    return reply ? static_cast<com::UINT>(std::atoi(reply)) : 6;
  }
};

void Initialization() {
  new activex::TComObjectFactory(activex::ComServer(), activex::ComClass<TAnsweringHook>(), kClsid, "AnsweringHook",
                                 "A copy hook that answers as told", activex::ciMultiInstance, activex::tmApartment);
}

int gCount = 0;
const KwUnitInfo kUnits[] = {
    {"AnsweringHook", Initialization, nullptr, nullptr, &gCount, ufPackageUnit},
};
const KwPackageInfoTable kUnitTable = {pfPackageModule, 0, nullptr, 1, kUnits};

}  // namespace

KW_COM_SERVER_EXPORTS(kUnitTable)
