// The HTTP side of kwhttpd: a libmicrohttpd daemon on a worker pool that reads whole requests,
// enforces the limits (header and body size, time-outs, connection count), rejects what a
// well-behaved server must reject (malformed targets, Content-Length together with
// Transfer-Encoding), and hands every acceptable request to one handler as a plain value.
// The handler knows nothing of sockets or of libmicrohttpd; it fills in an HttpResponse.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace webhost {

struct HttpHeader {
  std::string_view Name;   // as the client spelled it
  std::string_view Value;
};

// One complete request. The views stay valid for the duration of the handler call.
struct HttpRequest {
  std::string_view Method;    // "GET", "POST", ...
  std::string_view Protocol;  // "HTTP/1.1"
  std::string_view Target;    // the request target as sent ("/a%20b?x=1")
  std::string Path;           // decoded path ("/a b")
  std::string_view Query;     // raw query string without '?'
  std::vector<HttpHeader> Headers;  // in the order received
  std::string Body;                 // the whole body, dechunked
  std::string RemoteAddress;
  unsigned RemotePort = 0;
  std::string LocalAddress;
  unsigned LocalPort = 0;

  // The first header of that name (names compare without case), or nullptr.
  const HttpHeader* FindHeader(std::string_view name) const;
};

struct HttpResponse {
  unsigned Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // without Content-Length
  std::string Body;
  bool CloseConnection = false;  // send "Connection: close" and close after the response
};

// A short HTML page for an error status ("404 Not Found" as title and heading, the detail
// below it), with content type text/html.
HttpResponse MakeErrorPage(unsigned status, std::string_view detail);
// The reason phrase of a status code ("Not Found"), "Unknown" for codes without one.
std::string_view ReasonPhrase(unsigned status);

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpServerSettings {
  std::string Listen = "127.0.0.1:8080";  // ADDR:PORT or [IPv6]:PORT; port 0 picks a free one
  unsigned Threads = 0;                    // worker threads; 0 = one per core, at least 4
  unsigned ConnectionLimit = 1024;         // open connections at most
  unsigned TimeoutSeconds = 30;            // idle time before a connection is closed
  std::size_t MaxHeaderBytes = 16 * 1024;  // request line and headers together
  std::size_t MaxBodyBytes = 1024 * 1024;  // request body
  bool Log = false;                        // one line per request on stderr
};

class HttpServer {
 public:
  HttpServer(HttpServerSettings settings, HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket and starts the workers. Throws std::runtime_error with a
  // message naming the address when it cannot listen or libmicrohttpd refuses to start.
  void Start();
  // The bound address as a URL, "http://127.0.0.1:8080" (valid after Start).
  std::string Url() const;
  unsigned Port() const { return boundPort_; }

  // Stops accepting connections, lets requests in flight finish (waiting at most `grace`),
  // then closes every connection and stops the workers. Idempotent.
  void Shutdown(std::chrono::milliseconds grace);

  // Internal: the libmicrohttpd callbacks reach the server through these.
  struct RequestState;
  void RequestStarted();
  void RequestFinished();
  const HttpServerSettings& Settings() const { return settings_; }
  const HttpHandler& Handler() const { return handler_; }
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

 private:
  HttpServerSettings settings_;
  HttpHandler handler_;
  MHD_Daemon* daemon_ = nullptr;
  int listenSocket_ = -1;
  bool ipv6_ = false;
  std::string boundAddress_;
  unsigned boundPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex inFlightLock_;
  std::condition_variable inFlightDone_;
  std::size_t inFlight_ = 0;
};

}  // namespace webhost
