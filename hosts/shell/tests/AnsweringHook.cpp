// A copy hook for kwshell's tests: it answers what KWSHELL_TEST_REPLY says (6 when unset) and
// writes one line per call on standard error, "AnsweringHook FUNC SRC DEST", so a test sees
// when and how it was asked.
#include <cstdio>
#include <cstdlib>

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
