// Extension control blocks over HttpRequest/HttpResponse (see EcbRequest.h).
#include "EcbRequest.h"

#include <cstdio>
#include <cstring>

#include "CaselessText.h"
#include "ExtensionModule.h"
#include "MountTable.h"

namespace webhost {

namespace {

// Lets a web extension written against the extension control block interface answer an HttpRequest
// and fill an HttpResponse. ServeExtensionRequest finds the mounted extension and builds one
// EcbRequest, whose control block carries raw pointers and four static callbacks; Run calls the
// extension and turns what it left behind into the response. Callbacks may come from another
// thread while Run waits for a pending request, so lock_ guards the response state. The head is
// settled once, by SendHeader, Redirect or the first write, and body bytes collect in body_ until
// Run hands them over or FlushToStream starts sending them.
constexpr const char* kDefaultContentType = "text/html";

// A header name as server variables spell it: "User-Agent" → "USER_AGENT".
std::string VariableSpelling(std::string_view headerName) {
  // Used for HTTP_ lookups as well as for ALL_HTTP, so a name read from that list can be asked for
  // again.
  std::string s = rtl::UpperCase(headerName);
  for (char& c : s)
    if (c == '-') c = '_';
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Copies `value` and a NUL into the caller's buffer with the size protocol of the interface.
BOOL CopyOut(const std::string& value, LPVOID buffer, LPDWORD size) {
  // The size counts the NUL: "GET" needs 4 bytes. With a null or smaller buffer the caller gets
  // the needed size back and can retry with a larger one.
  DWORD needed = static_cast<DWORD>(value.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = needed;
  return TRUE;
}

// The status code of a status text such as "404 Not Found"; 0 when it is not one a final
// response may carry.
unsigned ParseStatus(std::string_view text) {
  text = Trim(text);
  if (text.size() < 3) return 0;
  unsigned code = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Three digits must come first, followed by the end or a blank: "404" and "404 Not Found" give
    // 404, "4040" gives 0. "100 Continue" gives 0 too, because 1xx codes are not final.
    if (text[i] < '0' || text[i] > '9') return 0;
    code = code * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (text.size() > 3 && text[3] != ' ') return 0;
  return code >= 200 && code <= 599 ? code : 0;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// Resolves the URL path segment by segment and appends the result to the root. With root
// "/srv/www/" and "/a/./b/../c.html?x=1" the query goes first, "b" is popped by "..", and the
// result is "/srv/www/a/c.html". A trailing slash of the URL is not kept.
std::string MapUrlToPath(std::string_view root, std::string_view url) {
  url = url.substr(0, url.find('?'));
  std::vector<std::string_view> segments;
  while (!url.empty()) {
    size_t slash = url.find('/');
    std::string_view segment = url.substr(0, slash);
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to pop is ignored, so the dot segments cannot climb above the
      // root: "/../x" maps like "/x".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path(root);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (std::string_view s : segments) {
    // The trimming above leaves a root of "/" alone, so this test keeps it from producing a double
    // slash.
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(s);
  }
  return path;
}

void ServeExtensionRequest(const MountTable& mounts, const EcbSettings& settings, const HttpRequest& request,
                           HttpResponse& response) {
  std::optional<MountMatch> match = mounts.Match(request.Path);
  if (!match) {
    response = MakeErrorPage(404, "No web extension serves this path.");
    return;
  }
  // The object lives on this stack frame and its address is the extension's connection handle.
  // That works for pending requests because Run does not return before the extension reports that
  // it is done.
  EcbRequest ecb(request, match->ScriptName, match->PathInfo, settings);
  ecb.Run(match->Module->Proc(), response);
}

// ---- EcbRequest ------------------------------------------------------------------------------

EcbRequest::EcbRequest(const HttpRequest& request, std::string_view scriptName, std::string_view pathInfo,
                       const EcbSettings& settings)
    : request_(request), scriptName_(scriptName), pathInfo_(pathInfo), settings_(settings) {
  // The control block takes raw pointers into these members, so they must be filled before the
  // data() calls below and stay unchanged while the extension can use them.
  method_ = request.Method;
  query_ = request.Query;
  pathInfoText_ = pathInfo;
  pathTranslated_ = MapUrlToPath(settings.DocumentRoot, pathInfo);
  if (const HttpHeader* h = request.FindHeader("Content-Type")) contentType_ = h->Value;

  std::memset(&ecb_, 0, sizeof ecb_);
  ecb_.cbSize = sizeof ecb_;
  ecb_.dwVersion = HSE_VERSION;
  // The handle is the object itself; each callback gets it back through FromHandle.
  ecb_.ConnID = this;
  ecb_.dwHttpStatusCode = 200;
  ecb_.lpszMethod = method_.data();
  ecb_.lpszQueryString = query_.data();
  ecb_.lpszPathInfo = pathInfoText_.data();
  ecb_.lpszPathTranslated = pathTranslated_.data();
  ecb_.cbTotalBytes = static_cast<DWORD>(request.Body.size());
  // lpbData points at the whole body, but the extension is told of the preloaded part alone. For a
  // body of 100000 bytes and PreloadBytes of 49152, cbAvailable is 49152 and ReadClient hands out
  // the other 50848, since readPosition_ starts where the preload ends.
  ecb_.cbAvailable = static_cast<DWORD>(std::min(request.Body.size(), settings.PreloadBytes));
  ecb_.lpbData = reinterpret_cast<LPBYTE>(const_cast<char*>(request.Body.data()));
  ecb_.lpszContentType = contentType_.data();
  ecb_.GetServerVariable = &GetServerVariableCallback;
  ecb_.WriteClient = &WriteClientCallback;
  ecb_.ReadClient = &ReadClientCallback;
  ecb_.ServerSupportFunction = &ServerSupportCallback;
  readPosition_ = ecb_.cbAvailable;
}

EcbRequest::~EcbRequest() {
  magic_ = 0;
}

// Calls the extension, waits if it answers later, and then picks one of three endings: finish a
// response already streaming, replace it with an error page, or hand over the buffered status,
// headers and body.
void EcbRequest::Run(PFN_HTTPEXTENSIONPROC proc, HttpResponse& response) {
  DWORD result = HSE_STATUS_ERROR;
  bool threw = false;
  stream_ = response.Stream;
  try {
    // lock_ must not be held here: the extension calls back from inside this call, and the
    // callbacks take the same non-recursive mutex.
    result = proc(&ecb_);
  } catch (...) {
    // An exception must not leave this function; result stays HSE_STATUS_ERROR, which also closes
    // the connection below.
    threw = true;
  }
  std::unique_lock<std::mutex> lock(lock_);
  if (!threw && result == HSE_STATUS_PENDING) {
    // The worker may have finished before this thread took the lock. The predicate sees done_ and
    // returns at once, so a notification sent early is not lost.
    doneSignal_.wait(lock, [this] { return done_; });
    result = doneStatus_;
  }
  // Set under the lock, so a write or support call that gets the lock later is refused and cannot
  // touch the headers and body being moved out below.
  finished_ = true;

  // Once the head has been sent the status can no longer change, so an error page is not possible
  // here. FlushToStream sends the last piece, which was below the flush size.
  if (streaming_) {
    // Head and most of the body are out: the rest follows, and a failure can only cut it off.
    bool failed = threw || invalidResponse_ || !FlushToStream() ||
                  (result != HSE_STATUS_SUCCESS && result != HSE_STATUS_SUCCESS_AND_KEEP_CONN);
    if (failed && settings_.Log)
      std::fprintf(stderr, "kwhttpd: %s %s: the response broke off\n", method_.c_str(),
                   std::string(request_.Target).c_str());
    response.Status = status_;
    response.Streamed = true;
    response.StreamBroken = failed;
    response.CloseConnection = closeConnection_;
    return;
  }
  const char* fault = nullptr;
  if (threw)
    fault = "The web extension raised an exception.";
  else if (invalidResponse_)
    fault = "The web extension sent an invalid response header.";
  else if (result != HSE_STATUS_SUCCESS && result != HSE_STATUS_SUCCESS_AND_KEEP_CONN && !headerSent_ && body_.empty())
    fault = "The web extension failed to handle the request.";
  // A failure result alone brings the error page if the extension sent neither header nor body. If
  // it had sent its own 404 page and then returned an error, that page is delivered and the
  // connection closed.
  if (fault) {
    if (settings_.Log)
      std::fprintf(stderr, "kwhttpd: %s %s: %s\n", method_.c_str(), std::string(request_.Target).c_str(), fault);
    response = MakeErrorPage(500, fault);
    response.CloseConnection = result != HSE_STATUS_SUCCESS_AND_KEEP_CONN;
    return;
  }
  // An extension that succeeds without sending anything still gets a status and a content type.
  if (!headerSent_) CommitDefaultHeader();
  response.Status = status_;
  response.Headers = std::move(headers_);
  response.Body = std::move(body_);
  response.CloseConnection =
      closeConnection_ || (result != HSE_STATUS_SUCCESS && result != HSE_STATUS_SUCCESS_AND_KEEP_CONN);
}

// Settles the head when the extension writes or finishes without sending one. The status comes
// from the control block, where the extension may have stored it: 404 is kept, while 0 or 1000
// becomes 200.
void EcbRequest::CommitDefaultHeader() {
  headerSent_ = true;
  unsigned code = ecb_.dwHttpStatusCode;
  status_ = code >= 200 && code <= 599 ? code : 200;
  headers_.emplace_back("Content-Type", kDefaultContentType);
}

bool EcbRequest::ClientWantsKeepAlive() const {
  const HttpHeader* connection = request_.FindHeader("Connection");
  // HTTP/1.1 connections persist unless the client says "close"; for other protocol versions the
  // client has to ask for "keep-alive".
  if (request_.Protocol == "HTTP/1.1") return !(connection && rtl::SameText(Trim(connection->Value), "close"));
  return connection && rtl::SameText(Trim(connection->Value), "keep-alive");
}

// Takes the status and the header block, at most once per response. The caller must hold lock_. An
// empty status means 200.
BOOL EcbRequest::SendHeader(std::string_view status, std::string_view headerBlock, bool keepConnection) {
  if (headerSent_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Set before the status is checked, so a malformed status cannot be followed by a second
  // attempt; invalidResponse_ then makes Run answer with a 500 page.
  headerSent_ = true;
  status_ = status.empty() ? 200 : ParseStatus(status);
  if (status_ == 0) {
    invalidResponse_ = true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ecb_.dwHttpStatusCode = status_;
  // The flag is raised here and never lowered, so a later wish to keep the connection does not
  // undo an earlier one to close it.
  if (!keepConnection) closeConnection_ = true;

  // Lines end in CR LF (a bare LF is taken too); an empty line ends the block and whatever
  // follows it is the beginning of the body. A line starting with a blank continues the
  // previous header.
  while (!headerBlock.empty()) {
    size_t end = headerBlock.find('\n');
    std::string_view line = headerBlock.substr(0, end);
    headerBlock = end == std::string_view::npos ? std::string_view() : headerBlock.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      // These bytes enter body_ now, ahead of what later WriteClient calls append.
      body_.append(headerBlock);
      break;
    }
    // "X-A: one" followed by "  two" becomes the value "one two". Before the first header there is
    // nothing to continue, so such a line is parsed like the others.
    if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
      headers_.back().second += " ";
      headers_.back().second += Trim(line);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a header: dropped
    std::string_view name = Trim(line.substr(0, colon));
    std::string_view value = Trim(line.substr(colon + 1));
    // The header is noted here and still passed on below, so the flag and the header sent to the
    // client agree.
    if (rtl::SameText(name, "Connection") && rtl::SameText(value, "close")) closeConnection_ = true;
    headers_.emplace_back(std::string(name), std::string(value));
  }
  return TRUE;
}

BOOL EcbRequest::Redirect(std::string_view location) {
  // A line break in the location would end the Location line early and turn the rest into further
  // header lines, so it is refused before anything changes and the extension can still send
  // another answer.
  if (headerSent_ || location.empty() || HasLineBreak(location)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  headerSent_ = true;
  status_ = 302;
  ecb_.dwHttpStatusCode = 302;
  headers_.emplace_back("Location", std::string(location));
  headers_.emplace_back("Content-Type", kDefaultContentType);
  body_ = "<html><head><title>Object moved</title></head><body>Object moved.</body></html>\n";
  return TRUE;
}

// Looks up a server variable without regard to case. Returns false for an unknown name or a
// request header that was not sent, which differs from a known variable with an empty value.
bool EcbRequest::Variable(std::string_view name, std::string& value) const {
  auto is = [&](std::string_view n) { return rtl::SameText(name, n); };
  if (name.size() > 5 && rtl::SameText(name.substr(0, 5), "HTTP_")) {
    std::string_view wanted = name.substr(5);
    bool found = false;
    for (const HttpHeader& h : request_.Headers) {
      // The header is respelled rather than the wanted name, because an underscore there could
      // stand for either character. Repeated headers are joined in order: "a" and "b" give "a, b",
      // and Cookie values are joined with "; ".
      if (!rtl::SameText(VariableSpelling(h.Name), wanted)) continue;
      if (found)
        value += rtl::SameText(h.Name, "Cookie") ? "; " : ", ";
      else
        value.clear();
      value += h.Value;
      found = true;
    }
    return found;
  }
  if (is("REQUEST_METHOD"))
    value = request_.Method;
  else if (is("QUERY_STRING"))
    value = request_.Query;
  else if (is("PATH_INFO"))
    value = pathInfo_;
  else if (is("PATH_TRANSLATED"))
    value = pathTranslated_;
  else if (is("SCRIPT_NAME"))
    value = scriptName_;
  else if (is("URL"))
    value = request_.Path;
  else if (is("UNENCODED_URL"))
    value = request_.Target;
  else if (is("CONTENT_TYPE"))
    value = contentType_;
  else if (is("CONTENT_LENGTH"))
    value = std::to_string(request_.Body.size());
  else if (is("SERVER_PROTOCOL"))
    value = request_.Protocol;
  else if (is("SERVER_PORT"))
    value = std::to_string(request_.LocalPort);
  else if (is("SERVER_PORT_SECURE"))
    value = "0";
  else if (is("HTTPS"))
    value = "off";
  else if (is("SERVER_SOFTWARE"))
    value = "kwhttpd/1.0";
  else if (is("GATEWAY_INTERFACE"))
    value = "CGI/1.1";
  else if (is("REMOTE_ADDR") || is("REMOTE_HOST"))
    value = request_.RemoteAddress;
  else if (is("REMOTE_PORT"))
    value = std::to_string(request_.RemotePort);
  else if (is("LOCAL_ADDR"))
    value = request_.LocalAddress;
  else if (is("AUTH_TYPE") || is("AUTH_USER") || is("AUTH_PASSWORD") || is("REMOTE_USER") || is("LOGON_USER"))
    value.clear();  // the server authenticates nobody
  else if (is("SERVER_NAME")) {
    // The authority of an absolute-form target wins over Host.
    const HttpHeader* host = request_.FindHeader("Host");
    std::string_view h = !request_.Authority.empty() ? request_.Authority
                         : host                      ? Trim(host->Value)
                                                     : std::string_view();
    // The port is cut off: "example.org:8080" gives "example.org". A bracketed IPv6 address
    // contains colons itself, so "[::1]:8080" is cut after the bracket and gives "[::1]".
    if (h.empty()) {
      value = request_.LocalAddress;
    } else if (h.front() == '[') {
      value = h.substr(0, h.find(']') + 1);
    } else {
      value = h.substr(0, h.find(':'));
    }
  } else if (is("ALL_HTTP")) {
    value.clear();
    // Unlike the HTTP_ lookup, repeated headers are not joined here; each keeps its own line.
    for (const HttpHeader& h : request_.Headers) {
      value += "HTTP_";
      value += VariableSpelling(h.Name);
      value += ":";
      value += h.Value;
      value += "\n";
    }
  } else if (is("ALL_RAW")) {
    value.clear();
    for (const HttpHeader& h : request_.Headers) {
      value += h.Name;
      value += ": ";
      value += h.Value;
      value += "\r\n";
    }
  } else {
    return false;
  }
  return true;
}

// ---- Callbacks -------------------------------------------------------------------------------

EcbRequest* EcbRequest::FromHandle(HCONN handle) {
  auto* self = static_cast<EcbRequest*>(handle);
  if (!self || self->magic_ != kMagic) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return self;
}

// Takes no lock, as Variable reads the request and values settled in the constructor, not the
// response state.
BOOL EcbRequest::GetServerVariableCallback(HCONN hConn, LPSTR name, LPVOID buffer, LPDWORD size) {
  EcbRequest* self = FromHandle(hConn);
  if (!self) return FALSE;
  if (!name || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string value;
  if (!self->Variable(name, value)) {
    *size = 0;
    SetLastError(ERROR_INVALID_INDEX);
    return FALSE;
  }
  return CopyOut(value, buffer, size);
}

// Accepts body bytes synchronously. TRUE means they were buffered or passed to the stream; without
// a stream the whole body waits in body_ for Run.
BOOL EcbRequest::WriteClientCallback(HCONN hConn, LPVOID buffer, LPDWORD bytes, DWORD reserved) {
  EcbRequest* self = FromHandle(hConn);
  if (!self) return FALSE;
  if (!bytes || (!buffer && *bytes != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (reserved & HSE_IO_ASYNC) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(self->lock_);
  if (self->finished_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // From the first write on the head is fixed, and a later SendHeader or Redirect fails.
  if (!self->headerSent_) self->CommitDefaultHeader();
  // Past the threshold the body goes out as it comes, in pieces of a useful size; a piece of
  // that size or more goes as it is, without a copy.
  constexpr std::size_t kPiece = 64 * 1024;
  // body_ must be empty for the direct path, or these bytes would overtake the buffered ones. With
  // 10 bytes waiting, a write of 100000 is appended instead and 100010 go out together.
  if (self->stream_ && !self->invalidResponse_ && self->streaming_ && self->body_.empty() && *bytes >= kPiece) {
    if (!self->WriteToStream(std::string_view(static_cast<const char*>(buffer), *bytes))) {
      SetLastError(ERROR_NO_DATA);  // the client is gone
      return FALSE;
    }
    return TRUE;
  }
  // Before streaming starts the buffer may grow to StreamThreshold, which leaves Run free to send
  // an ordinary response; afterwards it is flushed from 64 KiB on. After an invalid header the
  // bytes are collected but not sent.
  self->body_.append(static_cast<const char*>(buffer), *bytes);
  if (self->stream_ && !self->invalidResponse_ &&
      self->body_.size() >= (self->streaming_ ? kPiece : self->settings_.StreamThreshold) && !self->FlushToStream()) {
    SetLastError(ERROR_NO_DATA);  // the client is gone
    return FALSE;
  }
  return TRUE;
}

// Sends the head on the first call and then whatever is buffered. The caller holds lock_ and must
// have settled the head, because the status and headers are taken as they stand.
bool EcbRequest::FlushToStream() {
  if (streamFailed_) return false;
  if (!streaming_) {
    // Set even if Begin fails, so that Run ends the response as a broken stream and does not try a
    // second, ordinary one.
    streaming_ = true;
    HttpResponse head;
    head.Status = status_;
    head.Headers = headers_;
    head.CloseConnection = closeConnection_;
    if (!stream_->Begin(head)) streamFailed_ = true;
  }
  if (!body_.empty()) WriteToStream(body_);
  body_.clear();
  // clear() keeps the allocation, so a buffer that one large write made grow is released here,
  // while a normal one is reused.
  if (body_.capacity() > 256 * 1024) std::string().swap(body_);
  return !streamFailed_;
}

// A failure sticks: later writes are not attempted, and IS_CONNECTED reports the client as gone.
bool EcbRequest::WriteToStream(std::string_view data) {
  if (!streamFailed_ && !stream_->Write(data)) streamFailed_ = true;
  return !streamFailed_;
}

BOOL EcbRequest::ReadClientCallback(HCONN hConn, LPVOID buffer, LPDWORD size) {
  EcbRequest* self = FromHandle(hConn);
  if (!self) return FALSE;
  if (!size || (!buffer && *size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(self->lock_);
  const std::string& body = self->request_.Body;
  // Limited to what is left of the body. At the end n is 0 and the call still succeeds, so a size
  // of 0 tells the extension that there is no more.
  std::size_t n = std::min<std::size_t>(*size, body.size() - self->readPosition_);
  if (n) std::memcpy(buffer, body.data() + self->readPosition_, n);
  self->readPosition_ += n;
  *size = static_cast<DWORD>(n);
  return TRUE;
}

BOOL EcbRequest::ServerSupportCallback(HCONN hConn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD dataType) {
  EcbRequest* self = FromHandle(hConn);
  if (!self) return FALSE;
  // Held for the whole switch; SendHeader and Redirect rely on it and do not lock themselves.
  // Cases that break out end in ERROR_INVALID_PARAMETER.
  std::unique_lock<std::mutex> lock(self->lock_);
  if (self->finished_) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (request) {
    case HSE_REQ_SEND_RESPONSE_HEADER: {
      const char* status = static_cast<const char*>(buffer);
      // For this request the interface passes the header text in the data type parameter.
      const char* header = reinterpret_cast<const char*>(dataType);
      return self->SendHeader(status ? status : "", header ? header : "", true);
    }
    case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
      auto* info = static_cast<HSE_SEND_HEADER_EX_INFO*>(buffer);
      if (!info) break;
      std::string_view status, header;
      // A count of zero means the text is NUL-terminated; otherwise exactly that many characters
      // are taken.
      if (info->pszStatus)
        status =
            info->cchStatus ? std::string_view(info->pszStatus, info->cchStatus) : std::string_view(info->pszStatus);
      if (info->pszHeader)
        header =
            info->cchHeader ? std::string_view(info->pszHeader, info->cchHeader) : std::string_view(info->pszHeader);
      return self->SendHeader(status, header, info->fKeepConn != FALSE);
    }
    case HSE_REQ_SEND_URL_REDIRECT_RESP:
      if (!buffer) break;
      return self->Redirect(static_cast<const char*>(buffer));
    case HSE_REQ_DONE_WITH_SESSION:
      self->done_ = true;
      self->doneStatus_ = buffer ? *static_cast<DWORD*>(buffer) : HSE_STATUS_SUCCESS;
      // Notifying under the lock keeps Run from waking and letting this object be destroyed before
      // notify_all has returned.
      self->doneSignal_.notify_all();
      return TRUE;
    case HSE_REQ_MAP_URL_TO_PATH: {
      if (!buffer || !size) break;
      // The buffer holds the URL on entry and the path on return, so the path is built completely
      // before CopyOut writes. If it does not fit, the URL stays intact and the needed size is
      // reported.
      std::string path = MapUrlToPath(
          self->settings_.DocumentRoot,
          std::string_view(static_cast<const char*>(buffer), strnlen(static_cast<const char*>(buffer), *size)));
      return CopyOut(path, buffer, size);
    }
    case HSE_REQ_APPEND_LOG_PARAMETER:
      return TRUE;  // there is no request log to append to
    case HSE_REQ_IS_KEEP_CONN:
      if (!buffer) break;
      *static_cast<BOOL*>(buffer) = !self->closeConnection_ && self->ClientWantsKeepAlive();
      return TRUE;
    case HSE_REQ_CLOSE_CONNECTION:
      self->closeConnection_ = true;
      return TRUE;
    case HSE_REQ_IS_CONNECTED:
      if (!buffer) break;
      // A small response is buffered and sent afterwards; a large one goes out as it comes.
      *static_cast<BOOL*>(buffer) = !self->streamFailed_;
      return TRUE;
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace webhost
