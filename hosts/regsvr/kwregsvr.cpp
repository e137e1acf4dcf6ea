// kwregsvr: registers and unregisters COM servers.
//
//   kwregsvr [-u] MODULE…
//   kwregsvr --remote-allow CLSID SUBJECT…
//
// Loads each module and calls its DllRegisterServer (DllUnregisterServer with -u). Reports each
// result on standard output, failures on standard error with the reason that the module leaves
// in the thread's error information or that the loader gives (the registry file's line and
// column, a library that cannot be found). Exits with 0 when every module succeeded, 1 when one
// failed, 2 for a usage error. --remote-allow lets clients whose certificates name the
// subjects ("*" for any client of the service's CA) activate the registered class from other
// machines (com/RemoteAccess.h).
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>
#include "ToolOptions.h"

#include "com/HResult.h"
#include "com/OleAuto.h"
#include "com/RemoteAccess.h"
#include "rtl/AnsiString.h"
#include "rtl/Resources.h"
#include "rtl/SysUtils.h"

namespace {

using EntryPoint = com::HRESULT (*)();

std::string Hex(com::HRESULT hr) {
  return "0x" + rtl::IntToHex(static_cast<uint32_t>(hr), 8);
}

// Runs the entry point of one module; true when it succeeded.
bool Process(const std::string& path, bool unregister) {
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  rtl::HMODULE module = rtl::LoadLibrary(path);
  if (!module) {
    std::fprintf(stderr, "kwregsvr: cannot load %s: %s\n", path.c_str(), rtl::LastLoadError().c_str());
    return false;
  }
  auto entry = reinterpret_cast<EntryPoint>(rtl::GetProcAddress(module, entryName));
  if (!entry) {
    std::fprintf(stderr, "kwregsvr: %s was loaded, but the %s entry point was not found.\n", path.c_str(), entryName);
    rtl::FreeLibrary(module);
    return false;
  }
  com::SetErrorInfo(0, nullptr);
  com::HRESULT hr = entry();
  // The module leaves the reason in the thread's error information; read it before unloading.
  std::string reason;
  if (com::FAILED(hr)) {
    com::ComPtr<com::IErrorInfo> info;
    com::Bstr description;
    if (com::GetErrorInfo(0, info.ReleaseAndGetAddressOf()) == com::S_OK && info &&
        com::SUCCEEDED(info->GetDescription(description.Put())) && description.Get())
      reason = rtl::WideToUtf8(description.Wide());
  }
  rtl::FreeLibrary(module);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "kwregsvr: %s in %s failed; return code was: %s (%s)%s%s\n", entryName, path.c_str(),
                 Hex(hr).c_str(), rtl::AnsiToUtf8(com::SysErrorMessage(hr)).c_str(), reason.empty() ? "" : ": ",
                 reason.c_str());
    return false;
  }
  std::printf("kwregsvr: %s in %s succeeded.\n", entryName, path.c_str());
  return true;
}

// --remote-allow CLSID SUBJECT…: the exit code.
int RemoteAllow(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kwregsvr --remote-allow CLSID SUBJECT...\n");
    return 2;
  }
  auto clsid = com::TryParseGUID(argv[2]);
  if (!clsid) {
    std::fprintf(stderr, "kwregsvr: %s is not a CLSID\n", argv[2]);
    return 2;
  }
  std::vector<std::string> subjects(argv + 3, argv + argc);
  try {
    com::UpdateRegistry([&](com::RegistryTree& tree) { com::AllowRemoteLaunch(tree, *clsid, subjects); });
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "kwregsvr: %s\n", rtl::AnsiToUtf8(e.Message()).c_str());
    return 1;
  }
  std::printf("kwregsvr: remote activation of %s allowed for %zu subject(s).\n", argv[2], subjects.size());
  return 0;
}

}  // namespace

const char kHelp[] =
    "usage: kwregsvr [-u] MODULE...\n"
    "       kwregsvr --remote-allow CLSID SUBJECT...\n"
    "\n"
    "Registers COM servers by calling each module's DllRegisterServer, or with -u unregisters\n"
    "them by calling DllUnregisterServer.\n"
    "\n"
    "The registry is the REGEDIT4 file that KW_REGISTRY names. Each result is reported on\n"
    "standard output, a failure on standard error with its HRESULT and the reason the module\n"
    "or the loader gives. Exit status: 0 when every module succeeded, 1 when one failed, 2 for\n"
    "a wrong command line.\n"
    "\n"
    "--remote-allow lets the clients whose certificates name SUBJECT (or * for any) activate the\n"
    "registered class CLSID from another machine through kwcomd.\n";

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwregsvr", kHelp)) return *answered;
  if (argc > 1 && std::strcmp(argv[1], "--remote-allow") == 0) return RemoteAllow(argc, argv);
  bool unregister = false;
  std::vector<std::string> modules;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0)
      unregister = true;
    else if (argv[i][0] == '-' && argv[i][1]) {
      std::string reason = std::string("unknown option ") + argv[i];
      return tool::UsageError(kHelp, "kwregsvr", reason.c_str());
    } else
      modules.push_back(argv[i]);
  }
  if (modules.empty()) return tool::UsageError(kHelp);
  bool ok = true;
  for (const std::string& m : modules) ok = Process(m, unregister) && ok;
  return ok ? 0 : 1;
}
