// libmicrohttpd behind HttpServer (see HttpServer.h).
//
// Each request gets a RequestState when libmicrohttpd has read its request line (the URI log
// callback, which sees the target before libmicrohttpd decodes it in place) and loses it in the
// completion callback. A request whose headers are complete counts as in flight until then;
// shutdown waits for those, not for clients still sending their headers. The access
// handler runs three phases: once when the headers are in (validation; errors are answered at
// once and the connection is closed, since the body is left unread), once per body chunk
// (buffering up to the limit), and once at the end (the handler runs and its response is
// queued). libmicrohttpd only lets a response be queued in the first and the last phase, so a
// chunked body that outgrows the limit is drained and answered 413 at its end, and a client
// that keeps sending far beyond the limit is cut off.
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "CaselessText.h"
#include "HttpTarget.h"

namespace webhost {

namespace {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// "ADDR:PORT", "[ADDR]:PORT" or ":PORT" (all interfaces) into host and port texts.
bool SplitListenAddress(const std::string& listen, std::string& host, std::string& port) {
  if (!listen.empty() && listen.front() == '[') {
    size_t close = listen.find(']');
    if (close == std::string::npos || close + 1 >= listen.size() || listen[close + 1] != ':')
      return false;
    host = listen.substr(1, close - 1);
    port = listen.substr(close + 2);
  } else {
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos) return false;
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoul(port) <= 65535;
}

// The numeric address and port of a socket address.
void DescribeAddress(const sockaddr* sa, std::string& address, unsigned& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  } else {
    port = 0;
  }
  address = text;
}

void LogToStderr(void*, const char* format, va_list args) {
  std::string line = "kwhttpd: ";
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  line += buffer;
  if (line.back() != '\n') line.push_back('\n');
  std::fputs(line.c_str(), stderr);
}

}  // namespace

const HttpHeader* HttpRequest::FindHeader(std::string_view name) const {
  for (const HttpHeader& h : Headers)
    if (rtl::SameText(h.Name, name)) return &h;
  return nullptr;
}

std::string_view ReasonPhrase(unsigned status) { return MHD_get_reason_phrase_for(status); }

HttpResponse MakeErrorPage(unsigned status, std::string_view detail) {
  HttpResponse r;
  r.Status = status;
  std::string title = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  r.Body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1><p>" +
           EscapeHtml(detail) + "</p></body></html>\n";
  r.Headers.emplace_back("Content-Type", "text/html");
  return r;
}

// ---- Per-request state and the libmicrohttpd callbacks ---------------------------------------

struct HttpServer::RequestState {
  HttpServer* Server = nullptr;
  std::string Target;  // as sent, before libmicrohttpd decodes it
  std::string Body;
  bool HeadersChecked = false;
  bool BodyTooLarge = false;
  std::size_t Discarded = 0;
  std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
};

namespace {

using RequestState = HttpServer::RequestState;

struct HeaderCollector {
  std::vector<HttpHeader>* Headers;
  std::size_t Bytes = 0;
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                         const char* value, size_t valueSize) {
  auto* c = static_cast<HeaderCollector*>(cls);
  c->Headers->push_back({std::string_view(key, keySize),
                         value ? std::string_view(value, valueSize) : std::string_view()});
  c->Bytes += keySize + valueSize + 4;  // "Name: value\r\n"
  return MHD_YES;
}

std::size_t CollectHeaders(MHD_Connection* connection, std::vector<HttpHeader>& headers) {
  HeaderCollector collector{&headers};
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CollectHeader, &collector);
  return collector.Bytes;
}

void* OnRequestLine(void* cls, const char* uri, MHD_Connection*) {
  auto* server = static_cast<HttpServer*>(cls);
  auto* state = new RequestState;
  state->Server = server;
  state->Target = uri ? uri : "";
  return state;
}

void OnRequestCompleted(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  auto* state = static_cast<RequestState*>(*context);
  *context = nullptr;
  if (!state) return;
  bool counted = state->HeadersChecked;
  delete state;
  if (counted) static_cast<HttpServer*>(cls)->RequestFinished();
}

void LogRequest(const RequestState& state, MHD_Connection* connection, const char* method,
                const char* version, unsigned status, std::size_t bytes) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  std::string address;
  unsigned port = 0;
  if (info && info->client_addr) DescribeAddress(info->client_addr, address, port);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                        state.Started).count();
  std::fprintf(stderr, "%s \"%s %s %s\" %u %zu %.3fms\n", address.c_str(), method,
               state.Target.c_str(), version, status, bytes, ms);
}

// Queues `response`; false when libmicrohttpd refuses, which closes the connection.
MHD_Result Send(const RequestState& state, MHD_Connection* connection, const char* method,
                const char* version, HttpResponse& response) {
  MHD_Response* r = MHD_create_response_from_buffer(response.Body.size(), response.Body.data(),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  for (const auto& [name, value] : response.Headers) {
    // libmicrohttpd frames the body itself, and a header it refuses (a line break in a value,
    // an empty name) is dropped rather than failing the whole response.
    if (rtl::SameText(name, "Content-Length") || rtl::SameText(name, "Transfer-Encoding") ||
        rtl::SameText(name, "Connection") || rtl::SameText(name, "Keep-Alive"))
      continue;
    MHD_add_response_header(r, name.c_str(), value.c_str());
  }
  if (response.CloseConnection || state.Server->Stopping())
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(connection, response.Status, r);
  MHD_destroy_response(r);
  if (state.Server->Settings().Log)
    LogRequest(state, connection, method, version, response.Status, response.Body.size());
  return queued;
}

MHD_Result SendError(const RequestState& state, MHD_Connection* connection, const char* method,
                     const char* version, unsigned status, std::string_view detail) {
  HttpResponse page = MakeErrorPage(status, detail);
  page.CloseConnection = true;
  return Send(state, connection, method, version, page);
}

// A token as the HTTP grammar defines it (methods, header names): visible ASCII without
// separators.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f || std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
  return true;
}

// Whether a request target holds only visible ASCII (no blanks, no control bytes).
bool IsVisibleAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// Checks a request whose headers have just arrived. Returns 0 when it may proceed, otherwise the
// status to answer with and the detail for the error page.
unsigned CheckHeaders(const RequestState& state, MHD_Connection* connection, const char* method,
                      const char* version, std::string& detail) {
  std::vector<HttpHeader> headers;
  std::size_t bytes = CollectHeaders(connection, headers);
  bytes += std::strlen(method) + state.Target.size() + std::strlen(version) + 4;
  const HttpServerSettings& settings = state.Server->Settings();
  if (bytes > settings.MaxHeaderBytes) {
    detail = "The request header is too large.";
    return MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
  }

  if (!IsToken(method) || !IsVisibleAscii(state.Target)) {
    detail = "Malformed request line.";
    return MHD_HTTP_BAD_REQUEST;
  }
  const HttpHeader* contentLength = nullptr;
  const HttpHeader* transferEncoding = nullptr;
  bool host = false;
  for (const HttpHeader& h : headers) {
    if (!IsToken(h.Name)) {
      detail = "Malformed header field.";
      return MHD_HTTP_BAD_REQUEST;
    }
    if (rtl::SameText(h.Name, "Content-Length")) {
      if (contentLength && contentLength->Value != h.Value) {
        detail = "Conflicting Content-Length headers.";
        return MHD_HTTP_BAD_REQUEST;
      }
      contentLength = &h;
    } else if (rtl::SameText(h.Name, "Transfer-Encoding")) {
      if (transferEncoding) {
        detail = "Repeated Transfer-Encoding header.";
        return MHD_HTTP_BAD_REQUEST;
      }
      transferEncoding = &h;
    } else if (rtl::SameText(h.Name, "Host")) {
      host = true;
    }
  }
  if (contentLength && transferEncoding) {
    detail = "A request may not carry both Content-Length and Transfer-Encoding.";
    return MHD_HTTP_BAD_REQUEST;
  }
  if (transferEncoding && !rtl::SameText(transferEncoding->Value, "chunked")) {
    detail = "Only the chunked transfer coding is supported.";
    return MHD_HTTP_NOT_IMPLEMENTED;
  }
  if (!host && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0) {
    detail = "An HTTP/1.1 request must name its Host.";
    return MHD_HTTP_BAD_REQUEST;
  }
  if (contentLength) {
    std::string_view v = contentLength->Value;
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string_view::npos) {
      detail = "Invalid Content-Length.";
      return MHD_HTTP_BAD_REQUEST;
    }
    if (std::stoull(std::string(v)) > settings.MaxBodyBytes) {
      detail = "The request body is too large.";
      return MHD_HTTP_CONTENT_TOO_LARGE;
    }
  }
  std::string path;
  std::string_view query;
  if (!ParseRequestTarget(state.Target, path, query)) {
    detail = "Malformed request target.";
    return MHD_HTTP_BAD_REQUEST;
  }
  return 0;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char* version, const char* uploadData, size_t* uploadSize,
                     void** context) {
  auto* server = static_cast<HttpServer*>(cls);
  auto* state = static_cast<RequestState*>(*context);
  if (!state) return MHD_NO;  // every request passes the request-line callback first
  const HttpServerSettings& settings = server->Settings();

  if (!state->HeadersChecked) {
    // From here on the request counts as in flight: shutdown lets it finish.
    state->HeadersChecked = true;
    server->RequestStarted();
    std::string detail;
    if (unsigned status = CheckHeaders(*state, connection, method, version, detail))
      return SendError(*state, connection, method, version, status, detail);
    return MHD_YES;
  }

  if (*uploadSize != 0) {
    if (!state->BodyTooLarge && state->Body.size() + *uploadSize <= settings.MaxBodyBytes) {
      state->Body.append(uploadData, *uploadSize);
    } else {
      state->BodyTooLarge = true;
      state->Body.clear();
      state->Body.shrink_to_fit();
      state->Discarded += *uploadSize;
      if (state->Discarded > settings.MaxBodyBytes) return MHD_NO;
    }
    *uploadSize = 0;
    return MHD_YES;
  }

  if (state->BodyTooLarge)
    return SendError(*state, connection, method, version, MHD_HTTP_CONTENT_TOO_LARGE,
                     "The request body is too large.");

  HttpRequest request;
  request.Method = method;
  request.Protocol = version;
  request.Target = state->Target;
  ParseRequestTarget(request.Target, request.Path, request.Query);  // checked with the headers
  CollectHeaders(connection, request.Headers);
  request.Body = std::move(state->Body);
  if (const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      info && info->client_addr)
    DescribeAddress(info->client_addr, request.RemoteAddress, request.RemotePort);
  request.LocalPort = server->Port();
  if (const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      info) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
      DescribeAddress(reinterpret_cast<sockaddr*>(&local), request.LocalAddress,
                      request.LocalPort);
  }

  HttpResponse response;
  try {
    server->Handler()(request, response);
  } catch (...) {
    response = MakeErrorPage(MHD_HTTP_INTERNAL_SERVER_ERROR, "The request could not be served.");
  }
  return Send(*state, connection, method, version, response);
}

}  // namespace

// ---- HttpServer ------------------------------------------------------------------------------

HttpServer::HttpServer(HttpServerSettings settings, HttpHandler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { Shutdown(std::chrono::milliseconds(0)); }

void HttpServer::RequestStarted() {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  ++inFlight_;
}

void HttpServer::RequestFinished() {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  if (--inFlight_ == 0) inFlightDone_.notify_all();
}

void HttpServer::Start() {
  std::string host, port;
  if (!SplitListenAddress(settings_.Listen, host, port))
    throw std::runtime_error("invalid listen address '" + settings_.Listen +
                             "' (expected ADDR:PORT)");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found))
    throw std::runtime_error("cannot listen on " + settings_.Listen + ": " + gai_strerror(rc));
  std::string error = "no usable address";
  for (addrinfo* a = found; a && listenSocket_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      error = std::strerror(errno);
      close(fd);
      continue;
    }
    listenSocket_ = fd;
    ipv6_ = a->ai_family == AF_INET6;
  }
  freeaddrinfo(found);
  if (listenSocket_ < 0) throw std::runtime_error("cannot listen on " + settings_.Listen + ": " + error);

  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&bound), &length);
  DescribeAddress(reinterpret_cast<sockaddr*>(&bound), boundAddress_, boundPort_);

  // Extensions run on the worker that read the request, so a request that blocks (a slow
  // query) holds up the other connections of its worker: keep a few even on small machines.
  unsigned threads = settings_.Threads;
  // One per core, at least 4; by default no more than the 32 requests a web application
  // serves at once, so a big machine does not turn load into overload answers.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 4u, 32u);
  // The connection pool must hold the whole header plus room for reading the body; the header
  // limit itself is checked in CheckHeaders so that it answers 431 with our page.
  std::size_t memoryLimit = settings_.MaxHeaderBytes + 32 * 1024;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
  if (ipv6_) flags |= MHD_USE_IPv6;
  if (settings_.Log) flags |= MHD_USE_ERROR_LOG;
  // libmicrohttpd splits the connection limit among the pool's threads.
  if (threads > settings_.ConnectionLimit) threads = settings_.ConnectionLimit;
  std::vector<MHD_OptionItem> options;
  auto option = [&](MHD_OPTION o, intptr_t value, void* pointer = nullptr) {
    options.push_back({o, value, pointer});
  };
  option(MHD_OPTION_LISTEN_SOCKET, listenSocket_);
  if (threads > 1) option(MHD_OPTION_THREAD_POOL_SIZE, threads);
  option(MHD_OPTION_CONNECTION_LIMIT, settings_.ConnectionLimit);
  option(MHD_OPTION_CONNECTION_TIMEOUT, settings_.TimeoutSeconds);
  option(MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(memoryLimit));
  option(MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&OnRequestLine), this);
  option(MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&OnRequestCompleted), this);
  option(MHD_OPTION_END, 0);
  daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, this,
                             MHD_OPTION_EXTERNAL_LOGGER, &LogToStderr, nullptr,
                             MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  if (!daemon_) {
    close(listenSocket_);
    listenSocket_ = -1;
    throw std::runtime_error("cannot start the HTTP server on " + settings_.Listen);
  }
}

std::string HttpServer::Url() const {
  std::string host = boundAddress_;
  if (ipv6_) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(boundPort_);
}

void HttpServer::Shutdown(std::chrono::milliseconds grace) {
  if (!daemon_) return;
  stopping_ = true;
  int fd = MHD_quiesce_daemon(daemon_);
  if (fd >= 0) close(fd);
  listenSocket_ = -1;
  {
    std::unique_lock<std::mutex> lock(inFlightLock_);
    inFlightDone_.wait_for(lock, grace, [this] { return inFlight_ == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace webhost
