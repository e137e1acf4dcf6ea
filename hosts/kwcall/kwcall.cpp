// kwcall: calls automation members of one COM object from the shell, late-bound by name.
//
//   kwcall [--machine HOST[:PORT]] PROGID MEMBER [ARG…] [-- MEMBER [ARG…]]…
//
// Creates the object of PROGID (or of a "{CLSID}") through the registry, on HOST's activation
// service with --machine (the class's type library must be registered here too), and calls the members in
// order through IDispatch: GetIDsOfNames, then Invoke as a method or property read. MEMBER=VALUE
// writes a property instead. An argument that reads as a 32-bit integer goes as VT_I4, a
// decimal number as VT_R8, anything else as text (VT_BSTR), which the member's type converts.
// Each result that is not empty is printed on a line of its own. On the first failure kwcall
// prints the error's source and description (or the system's text for the code) on standard
// error and exits with 1; 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ToolOptions.h"
#include "com/Activation.h"
#include "com/OleAuto.h"
#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"

namespace {

using namespace com;

const char kUsage[] =
    "usage: kwcall [--machine HOST] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...\n"
    "\n"
    "Creates one COM object and calls its members in order through IDispatch, late-bound by\n"
    "name, printing each result that is not empty on a line of its own.\n"
    "\n"
    "PROGID is a programmatic identifier or a {CLSID} from the registry (KW_REGISTRY). MEMBER\n"
    "ARG... calls a method or reads a property; MEMBER=VALUE writes a property. An argument that\n"
    "reads as a 32-bit integer is sent as one, a decimal number as a double, anything else as\n"
    "text, which the member's type converts. On the first failure kwcall prints the error's\n"
    "source and description on standard error and exits with 1; 2 for a wrong command line.\n"
    "--machine HOST creates the object on HOST (host or host:port) through its kwcomd.\n";

struct Step {
  std::string member;
  std::vector<std::string> args;
  bool put = false;  // MEMBER=VALUE
};

std::string Hex(HRESULT hr) {
  return "0x" + rtl::IntToHex(static_cast<uint32_t>(hr), 8);
}
std::string Utf8(const rtl::AnsiString& s) {
  return rtl::AnsiToUtf8(s);
}

// The VARIANT an argument of the command line stands for (owned by the caller).
Variant Argument(const std::string& text) {
  if (!text.empty()) {
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (*end == 0 && errno == 0 && n >= INT32_MIN && n <= INT32_MAX) return Variant::FromI4(static_cast<LONG>(n));
    bool numeric = text.find_first_not_of("+-0123456789.eE") == std::string::npos;
    double d = std::strtod(text.c_str(), &end);
    if (numeric && *end == 0) return Variant::FromR8(d);
  }
  return Variant::FromAnsi(rtl::Utf8ToAnsi(text));
}

// The printed form of a result; false when it prints nothing.
bool ResultText(const VARIANT& v, std::string& out) {
  if (v.vt == VT_EMPTY) return false;
  if (v.vt == VT_NULL)
    out = "Null";
  else if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)
    out = "(object)";
  else {
    Variant text;
    if (FAILED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR)))
      out = "(value of type " + std::to_string(v.vt) + ")";
    else
      out = Utf8(BstrToAnsi(text.bstrVal));
  }
  return true;
}

// Reports a failed call on standard error.
void Report(const std::string& member, HRESULT hr, const EXCEPINFO& excep) {
  if (hr == DISP_E_EXCEPTION) {
    std::string source = Utf8(BstrToAnsi(excep.bstrSource));
    std::string description = Utf8(BstrToAnsi(excep.bstrDescription));
    if (description.empty()) description = Utf8(SysErrorMessage(excep.scode));
    std::fprintf(stderr, "%s: %s\n", source.empty() ? ("kwcall: " + member).c_str() : source.c_str(),
                 description.c_str());
  } else {
    std::fprintf(stderr, "kwcall: %s: %s (%s)\n", member.c_str(), Utf8(SysErrorMessage(hr)).c_str(), Hex(hr).c_str());
  }
}

// Runs one step; false after reporting a failure.
bool Run(IDispatch* object, const Step& step) {
  rtl::WideString name = rtl::AnsiToWide(rtl::Utf8ToAnsi(step.member));
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  EXCEPINFO excep{};
  if (HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr)) {
    Report(step.member, hr, excep);
    return false;
  }
  std::vector<Variant> args;
  for (auto it = step.args.rbegin(); it != step.args.rend(); ++it) args.push_back(Argument(*it));
  std::vector<VARIANT> rg(args.begin(), args.end());  // still owned by `args`
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{rg.data(), step.put ? &putId : nullptr, static_cast<UINT>(rg.size()), step.put ? 1u : 0u};
  Variant result;
  UINT argErr = 0;
  WORD flags = step.put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  HRESULT hr = object->Invoke(id, GUID_NULL, 0, flags, &params, &result, &excep, &argErr);
  if (FAILED(hr)) {
    Report(step.member, hr, excep);
    if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL) && argErr < rg.size())
      std::fprintf(stderr, "kwcall: %s: argument %u\n", step.member.c_str(), static_cast<unsigned>(rg.size() - argErr));
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return false;
  }
  std::string text;
  if (ResultText(result, text)) std::printf("%s\n", text.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwcall", kUsage)) return *answered;
  std::string machine;
  if (argc >= 3 && std::strcmp(argv[1], "--machine") == 0) {
    machine = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    return tool::UsageError(kUsage);
  }
  std::vector<Step> steps(1);
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      steps.emplace_back();
      continue;
    }
    Step& s = steps.back();
    if (s.member.empty()) {
      if (auto eq = a.find('='); eq != std::string::npos && eq > 0) {
        s.member = a.substr(0, eq);
        s.args.push_back(a.substr(eq + 1));
        s.put = true;
      } else {
        s.member = a;
      }
    } else {
      s.args.push_back(a);
    }
  }
  for (const Step& s : steps)
    if (s.member.empty()) {
      return tool::UsageError(kUsage);
    }

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  rtl::WideString progID = rtl::AnsiToWide(rtl::Utf8ToAnsi(argv[1]));
  CLSID clsid{};
  if (HRESULT hr = CLSIDFromString(progID.c_str(), &clsid); FAILED(hr)) {
    std::fprintf(stderr, "kwcall: %s: class not registered (%s)\n", argv[1], Hex(hr).c_str());
    return 1;
  }
  int status = 0;
  {
    ComPtr<IDispatch> object;
    HRESULT hr;
    if (machine.empty()) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::Iid, object.PutVoid());
    } else {
      rtl::WideString name = rtl::Utf8ToWide(machine);
      COSERVERINFO server{0, name.data(), nullptr, 0};
      MULTI_QI qi{&IDispatch::Iid, nullptr, S_OK};
      hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_REMOTE_SERVER, &server, 1, &qi);
      if (SUCCEEDED(hr)) object = ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(qi.pItf));
    }
    if (FAILED(hr)) {
      std::fprintf(stderr, "kwcall: cannot create %s: %s (%s)\n", argv[1], Utf8(SysErrorMessage(hr)).c_str(),
                   Hex(hr).c_str());
      return 1;
    }
    for (const Step& s : steps)
      if (!Run(object.Get(), s)) {
        status = 1;
        break;
      }
  }
  CoUninitialize();
  return status;
}
