// The web broker over the extension interface of web/Isapi.h: a request and a response over an
// extension control block, the web application of one extension library, and the three entry
// points the library exports.
//
// An extension library states its main body and lets the platform supply the exports:
//
//   void LibraryMain(web::TWebApplication* Application) {
//     Application->Initialize();
//     Application->CreateForm(ModuloSimple::TWebModule1::ClassInfo());
//     Application->Run();
//   }
//   KW_ISAPI_EXTENSION(LibraryMain)
//
// The application is created, and the main body run, once: when the server asks for the
// extension's version right after loading it (or at the first request, for a server that does
// not ask). Each library has an application of its own, so several extensions can share one
// server process. TerminateExtension frees the application and its module instances.
#pragma once

#include <atomic>
#include <mutex>

#include "web/Isapi.h"
#include "web/WebApp.h"

namespace web {

class TISAPIRequest : public TWebRequest {
 public:
  // Takes method, path information, query string and content type from the block and reads the
  // whole body (the bytes already in lpbData, the rest through ReadClient). Raises
  // EWebBrokerException when the server cannot hand over the body.
  explicit TISAPIRequest(EXTENSION_CONTROL_BLOCK* ecb);
  EXTENSION_CONTROL_BLOCK* ECB() const { return ecb_; }
  // Through GetServerVariable; "" for a variable the server does not know.
  AnsiString ServerVariable(const AnsiString& name) const override;

 private:
  EXTENSION_CONTROL_BLOCK* ecb_;
};

class TISAPIResponse : public TWebResponse {
 public:
  explicit TISAPIResponse(TISAPIRequest* request);

 protected:
  // The status line and header block through HSE_REQ_SEND_RESPONSE_HEADER_EX, then the content
  // through WriteClient; raises EWebBrokerException when the server refuses either.
  void DoSendResponse() override;
  // A page past kStreamThreshold bytes goes out in pieces of that size as it is written.
  void DoSendHeader() override;
  void DoSendContent(std::string_view piece) override;
};

// The content size from which a response over an extension control block streams.
inline constexpr std::size_t kStreamThreshold = 64 * 1024;

class TISAPIApplication : public TWebApplication {
  KW_CLASS(TISAPIApplication, TWebApplication)
  TISAPIApplication() = default;

  // Interface version 2.0 and the application's title as the description.
  BOOL GetExtensionVersion(HSE_VERSION_INFO* version);
  // HSE_STATUS_SUCCESS when an action handled the request; HSE_STATUS_ERROR when none did
  // (nothing is written then) or the request failed (after the platform's error response).
  DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb);
  BOOL TerminateExtension(DWORD flags);
};

// The state behind one library's exports; KW_ISAPI_EXTENSION declares it. Constant-initialized,
// so nothing runs before the server calls in.
class TISAPIExtension {
 public:
  using MainBody = void (*)(TWebApplication* Application);
  constexpr explicit TISAPIExtension(MainBody body) : body_(body) {}
  TISAPIExtension(const TISAPIExtension&) = delete;
  TISAPIExtension& operator=(const TISAPIExtension&) = delete;
  // Frees the application when the library goes without TerminateExtension.
  ~TISAPIExtension();

  BOOL GetExtensionVersion(HSE_VERSION_INFO* version);
  DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb);
  BOOL TerminateExtension(DWORD flags);

 private:
  // The application, created and its main body run on first use. Raises what the main body
  // raised (the application is then discarded, and the next call tries again).
  TISAPIApplication* Application();

  MainBody body_;
  std::atomic<TISAPIApplication*> app_{nullptr};
  std::mutex lock_;
};

// Writes the platform's error response for `error` straight to the server (for failures before
// a response object exists).
void SendServerError(EXTENSION_CONTROL_BLOCK* ecb, std::exception_ptr error);

}  // namespace web

// The three exports of an extension library whose main body is `MainBody`.
#define KW_ISAPI_EXTENSION(MainBody)                                                  \
  namespace {                                                                         \
  constinit ::web::TISAPIExtension kwIsapiExtension(MainBody);                        \
  }                                                                                   \
  extern "C" KW_ISAPI_EXPORT BOOL GetExtensionVersion(HSE_VERSION_INFO* pVer) {       \
    return kwIsapiExtension.GetExtensionVersion(pVer);                                \
  }                                                                                   \
  extern "C" KW_ISAPI_EXPORT DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* pECB) { \
    return kwIsapiExtension.HttpExtensionProc(pECB);                                  \
  }                                                                                   \
  extern "C" KW_ISAPI_EXPORT BOOL TerminateExtension(DWORD dwFlags) {                 \
    return kwIsapiExtension.TerminateExtension(dwFlags);                              \
  }
