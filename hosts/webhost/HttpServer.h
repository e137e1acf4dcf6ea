// The HTTP side of kwhttpd: an HTTP/1.1 server on a pool of worker threads (one epoll loop
// each) that reads whole requests, enforces the limits (header and body size, a deadline for
// the request head apart from the idle time-out, open connections in all and per client
// address), rejects what a well-behaved server must reject (malformed request lines and
// targets, a missing or malformed Host, a malformed Content-Length, Content-Length together
// with Transfer-Encoding), and hands every acceptable request to one handler as a plain value.
// The handler knows nothing of sockets; it fills in an HttpResponse.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webhost {

struct HttpHeader {
  std::string_view Name;  // as the client spelled it
  std::string_view Value;
};

// One complete request. The views point into its connection's buffer and stay valid for the
// duration of the handler call.
struct HttpRequest {
  std::string_view Method;          // "GET", "POST", ...
  std::string_view Protocol;        // "HTTP/1.1"
  std::string_view Target;          // the request target as sent ("/a%20b?x=1")
  std::string Path;                 // decoded path ("/a b")
  std::string_view Query;           // raw query string without '?'
  std::string_view Authority;       // host[:port] of an absolute-form target, which stands for Host
  std::vector<HttpHeader> Headers;  // in the order received
  std::string Body;                 // the whole body, dechunked
  std::string RemoteAddress;
  unsigned RemotePort = 0;
  std::string LocalAddress;
  unsigned LocalPort = 0;

  // The first header of that name (names compare without case), or nullptr.
  const HttpHeader* FindHeader(std::string_view name) const;
};

struct HttpResponse;

// Lets a handler send a large body as it is produced instead of handing it over whole: Begin
// sends the head once (chunked, or for HTTP/1.0 without a length and closing), each Write a
// piece of the body. Both return false when the client is gone; the handler may stop then.
class HttpBodyStream {
 public:
  virtual bool Begin(const HttpResponse& head) = 0;
  virtual bool Write(std::string_view data) = 0;

 protected:
  ~HttpBodyStream() = default;
};

struct HttpResponse {
  unsigned Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // without Content-Length
  std::string Body;
  bool CloseConnection = false;  // send "Connection: close" and close after the response
  // Set by the server for the handler call: where a body too large to hold may go instead.
  HttpBodyStream* Stream = nullptr;
  bool Streamed = false;      // the handler sent head and body through Stream (Body is unused)
  bool StreamBroken = false;  // ... and could not finish it: the client must see it cut off
};

// A short HTML page for an error status ("404 Not Found" as title and heading, the detail
// below it), with content type text/html.
HttpResponse MakeErrorPage(unsigned status, std::string_view detail);
// The reason phrase of a status code ("Not Found"), "Unknown" for codes without one.
std::string_view ReasonPhrase(unsigned status);

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpServerSettings {
  std::string Listen = "127.0.0.1:8080";  // ADDR:PORT or [IPv6]:PORT; port 0 picks a free one
  unsigned Threads = 0;                   // worker threads; 0 = DefaultWorkerCount()
  unsigned ConnectionLimit = 16384;       // open connections at most
  // Open connections from one client address at most while every slot is taken (while slots
  // are free, one address, such as a load balancer, may hold more).
  unsigned ClientLimit = 256;
  unsigned TimeoutSeconds = 30;      // idle time before a connection is closed
  unsigned HeadTimeoutSeconds = 10;  // from a request's first byte to its complete head
  // A body must be complete within BodyTimeoutSeconds of its head plus one second for every
  // MinBodyRate bytes received (0: no allowance for bytes), else 408.
  unsigned BodyTimeoutSeconds = 20;
  unsigned MinBodyRate = 1024;             // bytes per second
  std::size_t MaxHeaderBytes = 16 * 1024;  // request line and headers together
  std::size_t MaxBodyBytes = 1024 * 1024;  // request body
  bool Log = false;                        // one line per request on stderr
};

// The CPUs this process may run on: its affinity mask, bounded by a cgroup CPU quota when one
// is set; at least 1.
unsigned UsableCpuCount();
// Workers when none are configured: one per usable CPU, at least 4 (an extension that blocks,
// say on a locked database, holds up only its own worker's connections) and at most 32 (the
// requests a web application serves at once).
unsigned DefaultWorkerCount();

class ServerCore;

class HttpServer {
 public:
  HttpServer(HttpServerSettings settings, HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket and starts the workers. Throws std::runtime_error with a
  // message naming the address when it cannot listen or a worker cannot be set up.
  void Start();
  // The bound address as a URL, "http://127.0.0.1:8080" (valid after Start).
  std::string Url() const;
  unsigned Port() const;

  // Stops accepting connections, lets requests in flight finish (waiting at most `grace`),
  // then closes every connection and stops the workers. Idempotent.
  void Shutdown(std::chrono::milliseconds grace);

 private:
  std::unique_ptr<ServerCore> core_;  // what the workers share; see ServerCore.h
};

}  // namespace webhost
