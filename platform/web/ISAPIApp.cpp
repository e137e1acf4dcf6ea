// Requests and responses over extension control blocks, and the entry points' state.
#include "web/ISAPIApp.h"

#include <cstring>

namespace web {

using rtl::Format;

namespace {
// Carries web requests between a server's extension control block and the web application. The
// extension object creates the application on first use and passes each request to it; the
// application wraps the block in a request, which reads the whole body at once, and a response,
// which writes through the block's callbacks. Refused reads and writes become exceptions, which
// the request entry point turns into an error page and an error status. The block pointer is kept,
// not copied, so it must outlive both objects.
const char* OrEmpty(const char* s) {
  return s ? s : "";
}

AnsiString ReadBody(EXTENSION_CONTROL_BLOCK* ecb) {
  AnsiString body;
  if (ecb->cbAvailable && ecb->lpbData) body.assign(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  // Covers an empty body too: with a total of 0 no callback is made.
  if (body.size() >= ecb->cbTotalBytes) return body;
  std::size_t total = ecb->cbTotalBytes;
  std::size_t have = body.size();
  body.resize(total);
  while (have < total) {
    // ReadClient takes the wanted size in chunk and returns the count read there, so it is set
    // anew each round. With 100000 bytes in all and 49152 available, the first round asks for
    // 50848.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(total - have, 64 * 1024));
    if (!ecb->ReadClient || !ecb->ReadClient(ecb->ConnID, body.data() + have, &chunk) || chunk == 0)
      throw EWebBrokerException(Format("The request body ended after %d of %d bytes", static_cast<int64_t>(have),
                                       static_cast<int64_t>(total)));
    have += chunk;
  }
  return body;
}
}  // namespace

// ---- request and response --------------------------------------------------------------

TISAPIRequest::TISAPIRequest(EXTENSION_CONTROL_BLOCK* ecb)
    : TWebRequest(OrEmpty(ecb->lpszMethod), OrEmpty(ecb->lpszPathInfo), OrEmpty(ecb->lpszQueryString),
                  OrEmpty(ecb->lpszContentType), ReadBody(ecb)),
      ecb_(ecb) {}

AnsiString TISAPIRequest::ServerVariable(const AnsiString& name) const {
  if (!ecb_->GetServerVariable) return AnsiString();
  char small[512];
  DWORD size = sizeof small;
  std::string nameZ = name;
  if (ecb_->GetServerVariable(ecb_->ConnID, nameZ.data(), small, &size))
    return AnsiString(small, size > 0 ? size - 1 : 0);
  // A value of 600 characters fails the first call with size 601, which exceeds 512 and leads to
  // the second call. Any other failure, such as an unknown variable, yields an empty string.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= sizeof small) return AnsiString();
  AnsiString big(size, '\0');
  if (!ecb_->GetServerVariable(ecb_->ConnID, nameZ.data(), big.data(), &size)) return AnsiString();
  // The size reported by the server counts the closing NUL, which must not become part of the
  // string.
  big.resize(size > 0 ? size - 1 : 0);
  return big;
}

TISAPIResponse::TISAPIResponse(TISAPIRequest* request) : TWebResponse(request) {
  SetStreamThreshold(kStreamThreshold);
}

namespace {
void WriteAll(EXTENSION_CONTROL_BLOCK* ecb, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    // The count must fit a 32-bit DWORD, so content of 2^30 + 5 bytes goes out as 2^30 bytes and
    // then 5. WriteClient may also write less than asked; the loop continues from the count it
    // returns.
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
    if (!ecb->WriteClient(ecb->ConnID, const_cast<char*>(content.data() + done), &n, HSE_IO_SYNC) || n == 0)
      throw EWebBrokerException("The server refused the response content");
    done += n;
  }
}

void SendHeader(EXTENSION_CONTROL_BLOCK* ecb, int status, const AnsiString& statusLine, const AnsiString& headers) {
  ecb->dwHttpStatusCode = static_cast<DWORD>(status);
  HSE_SEND_HEADER_EX_INFO info;
  info.pszStatus = statusLine.c_str();
  info.pszHeader = headers.c_str();
  info.cchStatus = static_cast<DWORD>(statusLine.size());
  info.cchHeader = static_cast<DWORD>(headers.size());
  info.fKeepConn = TRUE;
  if (!ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr))
    throw EWebBrokerException("The server refused the response header");
}
}  // namespace

void TISAPIResponse::DoSendResponse() {
  // The header must go first, because body bytes written before it make the server send a default
  // 200 OK header.
  DoSendHeader();
  DoSendContent(Content());
}

void TISAPIResponse::DoSendHeader() {
  // The cast holds because the constructor accepts only a TISAPIRequest.
  SendHeader(static_cast<TISAPIRequest*>(HTTPRequest())->ECB(), StatusCode(), StatusLine(), HeaderText());
}

void TISAPIResponse::DoSendContent(std::string_view piece) {
  WriteAll(static_cast<TISAPIRequest*>(HTTPRequest())->ECB(), piece);
}

void SendServerError(EXTENSION_CONTROL_BLOCK* ecb, std::exception_ptr error) {
  TErrorPage page = ErrorPageFor(error);
  // This blank request exists only because a response needs one. The response merely formats the
  // status line and headers; the sending is done below, directly on the block.
  TWebRequest request("", "");
  TWebResponse response(&request);
  response.SetStatusCode(page.StatusCode);
  response.SetContent(page.Html);
  try {
    SendHeader(ecb, page.StatusCode, response.StatusLine(), response.HeaderText());
    WriteAll(ecb, response.Content());
  } catch (...) {
    // Nothing more can be said to this client.
  }
}

// ---- the application -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TISAPIApplication)

BOOL TISAPIApplication::GetExtensionVersion(HSE_VERSION_INFO* version) {
  if (!version) return FALSE;
  version->dwExtensionVersion = HSE_MAKE_VERSION(2, 0);
  // Leaves room for the NUL: a title of 300 characters is cut to 255, and the NUL goes to index
  // 255.
  std::size_t n = std::min<std::size_t>(Title().size(), HSE_MAX_EXT_DLL_NAME_LEN - 1);
  std::memcpy(version->lpszExtensionDesc, Title().data(), n);
  version->lpszExtensionDesc[n] = '\0';
  return TRUE;
}

DWORD TISAPIApplication::HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
  try {
    // Constructed inside the try block because reading the body can already throw, before there is
    // a response to report through.
    TISAPIRequest request(ecb);
    TISAPIResponse response(&request);
    return HandleRequest(&request, &response) ? HSE_STATUS_SUCCESS : HSE_STATUS_ERROR;
  } catch (...) {
    SendServerError(ecb, std::current_exception());
    return HSE_STATUS_ERROR;
  }
}

BOOL TISAPIApplication::TerminateExtension(DWORD) {
  FreeModules();
  return TRUE;
}

// ---- the entry points ------------------------------------------------------------------

TISAPIExtension::~TISAPIExtension() {
  delete app_.exchange(nullptr);
}

TISAPIApplication* TISAPIExtension::Application() {
  // Fast path without the lock; acquire pairs with the release store below, so a thread that sees
  // the pointer also sees the finished set-up.
  if (TISAPIApplication* app = app_.load(std::memory_order_acquire)) return app;
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have created the application while this one waited for the lock.
  if (TISAPIApplication* app = app_.load(std::memory_order_relaxed)) return app;
  auto app = std::make_unique<TISAPIApplication>();
  // Runs under the lock, which is not recursive, so the main body must not call back into this
  // extension's entry points. If it throws, app_ is still null and the unique_ptr frees the
  // application.
  body_(app.get());
  app_.store(app.get(), std::memory_order_release);
  return app.release();
}

BOOL TISAPIExtension::GetExtensionVersion(HSE_VERSION_INFO* version) {
  try {
    return Application()->GetExtensionVersion(version);
  } catch (...) {
    return FALSE;
  }
}

DWORD TISAPIExtension::HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
  if (!ecb) return HSE_STATUS_ERROR;
  TISAPIApplication* app;
  try {
    app = Application();
  } catch (...) {
    SendServerError(ecb, std::current_exception());
    return HSE_STATUS_ERROR;
  }
  // Needs no try block here, since the application's own method catches what the request throws.
  return app->HttpExtensionProc(ecb);
}

BOOL TISAPIExtension::TerminateExtension(DWORD flags) {
  std::lock_guard<std::mutex> guard(lock_);
  // Clearing the pointer first makes a repeated call return TRUE at once and leaves the destructor
  // nothing to delete.
  TISAPIApplication* app = app_.exchange(nullptr);
  if (!app) return TRUE;
  try {
    app->TerminateExtension(flags);
  } catch (...) {
    // Unloading goes ahead regardless.
  }
  delete app;
  return TRUE;
}

}  // namespace web
