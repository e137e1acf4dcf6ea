// The class library's COM client helpers: the OLE exceptions, OleCheck, and object creation by
// class identifier on this machine or a named one.
#pragma once

#include <string_view>

#include "com/Activation.h"
#include "com/OleAuto.h"
#include "rtl/SysUtils.h"

namespace com {

using Exception = rtl::Exception;
KW_DECLARE_EXCEPTION(EOleError, Exception);
// An interface cast failed: the object does not answer the interface asked for.
KW_DECLARE_EXCEPTION(EIntfCastError, Exception);

// A COM call failed; ErrorCode is its HRESULT.
class EOleSysError : public EOleError {
 public:
  EOleSysError(rtl::AnsiString message, HRESULT errorCode, int helpContext = 0)
      : EOleError(std::move(message)), code_(errorCode), helpContext_(helpContext) {}
  HRESULT ErrorCode() const { return code_; }
  int HelpContext() const { return helpContext_; }
  const char* ClassName() const override { return "EOleSysError"; }

 private:
  HRESULT code_;
  int helpContext_;
};

// A COM call failed and the object described the failure through its error information.
class EOleException : public EOleSysError {
 public:
  EOleException(rtl::AnsiString message, HRESULT errorCode, rtl::AnsiString source, rtl::AnsiString helpFile,
                int helpContext)
      : EOleSysError(std::move(message), errorCode, helpContext),
        source_(std::move(source)),
        helpFile_(std::move(helpFile)) {}
  const rtl::AnsiString& Source() const { return source_; }
  const rtl::AnsiString& HelpFile() const { return helpFile_; }
  const char* ClassName() const override { return "EOleException"; }

 private:
  rtl::AnsiString source_, helpFile_;
};

// Raises EOleSysError with the system's text for the code.
[[noreturn]] void OleError(HRESULT hr);
// Raises EOleSysError when hr is a failure code; success codes (S_FALSE too) pass.
inline void OleCheck(HRESULT hr) {
  if (FAILED(hr)) OleError(hr);
}
// Raises EOleException for a failed call on `object` through interface `iid`, with the text
// of the thread's error information when the object supports it, else EOleSysError.
[[noreturn]] void OleErrorFromObject(HRESULT hr, IUnknown* object, REFIID iid);

// A new object of the class, created in process (or by a local server), as IUnknown. Raises
// EOleSysError when it cannot be created (REGDB_E_CLASSNOTREG when the class is unknown …).
ComPtr<IUnknown> CreateComObject(REFCLSID clsid);
// A new object of the class on the named machine. The local machine under any of its names
// ("", "localhost", "127.0.0.1", its host name, "\\host") creates it in process; any other
// ("host" or "host:port") asks that machine's activation service (com/Remote.h) and gives a
// proxy for the class's default interface. Raises EOleSysError: REGDB_E_CLASSNOTREG when no type
// library here names that interface, RPC_S_SERVER_UNAVAILABLE_HR (0x800706BA) when the machine
// cannot be reached, E_ACCESSDENIED when its service refuses.
ComPtr<IUnknown> CreateRemoteComObject(std::u16string_view machineName, REFCLSID clsid);

// The object asked for interface I, as a cast: raises EIntfCastError "Interface not supported"
// when it does not answer it (or is empty).
template <class I>
ComPtr<I> CastInterface(const ComPtr<IUnknown>& object) {
  ComPtr<I> result = object.template As<I>();
  if (!result) throw EIntfCastError("Interface not supported");
  return result;
}

// The class of a ProgID, and the ProgID of a class, through the registry; EOleSysError on failure.
CLSID ProgIDToClassID(const rtl::AnsiString& progID);
rtl::AnsiString ClassIDToProgID(REFCLSID clsid);

}  // namespace com
