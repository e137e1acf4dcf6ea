// Starting and stopping the HTTP server and its accounting of connections and requests in
// flight (ServerCore), HttpServer's public face over it, and the small values of the public
// header: reason phrases, error pages, the usable CPUs.
#include "ServerCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "CaselessText.h"
#include "HttpWorker.h"

namespace webhost {

namespace {

// Works in one pass over the input, so the '&' of an entity just written is not escaped again.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// "ADDR:PORT", "[ADDR]:PORT" or ":PORT" (all interfaces) into host and port texts.
bool SplitListenAddress(const std::string& listen, std::string& host, std::string& port) {
  // In "[::1]:8080" the bracket closes at index 4, which gives host "::1" and port "8080". Colons
  // inside the brackets are never taken for the port separator.
  if (!listen.empty() && listen.front() == '[') {
    size_t close = listen.find(']');
    if (close == std::string::npos || close + 1 >= listen.size() || listen[close + 1] != ':') return false;
    host = listen.substr(1, close - 1);
    port = listen.substr(close + 2);
  } else {
    // The last colon separates the port. ":8080" leaves the host empty, which Start turns into a
    // null node name for getaddrinfo.
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos) return false;
    host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  // Checked before std::stoul, which would accept a leading sign or blanks and throw on text
  // without digits. Port 0 passes and lets the system choose a free port.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoul(port) <= 65535;
}

struct StatusText {
  unsigned Code;
  const char* Phrase;
};

constexpr StatusText kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

}  // namespace

// Fills in the numeric address and the port in host byte order. A family other than IPv4 or IPv6
// yields an empty address and port 0.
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

// A code missing from the table gives "Unknown". The view refers to a string literal, so it stays
// valid for the life of the program.
std::string_view ReasonPhrase(unsigned status) {
  for (const StatusText& s : kStatusTexts)
    if (s.Code == status) return s.Phrase;
  return "Unknown";
}

// Returns the first match in list order, ignoring case. The pointer goes into Headers and is good
// only while that list is unchanged.
const HttpHeader* HttpRequest::FindHeader(std::string_view name) const {
  for (const HttpHeader& h : Headers)
    if (rtl::SameText(h.Name, name)) return &h;
  return nullptr;
}

// The detail is escaped because it may contain markup characters; the title is built from the
// number and the fixed phrase table, so it needs no escaping.
HttpResponse MakeErrorPage(unsigned status, std::string_view detail) {
  HttpResponse r;
  r.Status = status;
  std::string title = std::to_string(status) + " " + std::string(ReasonPhrase(status));
  r.Body = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1><p>" + EscapeHtml(detail) +
           "</p></body></html>\n";
  r.Headers.emplace_back("Content-Type", "text/html");
  return r;
}

// Starts from the CPUs this process may be scheduled on, falls back to the hardware count, then
// lowers the result to the cgroup quota. The quota can never raise it, and the answer is at least
// 1.
unsigned UsableCpuCount() {
  unsigned cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  if (cpus == 0) cpus = std::max(1u, std::thread::hardware_concurrency());
  // cgroup v2: "QUOTA PERIOD" in microseconds, or "max PERIOD" without a quota.
  std::ifstream quotaFile("/sys/fs/cgroup/cpu.max");
  std::string quota;
  long long period = 0;
  // A missing or unreadable file fails the extraction and leaves the count as it was.
  if (quotaFile >> quota >> period && quota != "max" && period > 0) {
    long long q = std::atoll(quota.c_str());
    // Rounds up to whole CPUs: a quota of 150000 with a period of 100000 gives 249999 / 100000 =
    // 2.
    if (q > 0) cpus = std::min<unsigned>(cpus, static_cast<unsigned>(std::max(1LL, (q + period - 1) / period)));
  }
  return std::max(1u, cpus);
}

// One usable CPU still gives 4 workers, and 64 give 32.
unsigned DefaultWorkerCount() {
  return std::clamp(UsableCpuCount(), 4u, 32u);
}

// ---- ServerCore ------------------------------------------------------------------------------

ServerCore::ServerCore(HttpServerSettings settings, HttpHandler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)) {}

// With no grace, requests in flight are not waited for, but the workers are still joined. After an
// earlier Shutdown, or without a successful Start, this does nothing.
ServerCore::~ServerCore() {
  Shutdown(std::chrono::milliseconds(0));
}

// The per-client limit applies only while `crowded` is set. A true result must be matched by one
// ConnectionClosed with the same client text; a false one must not be, since nothing was counted.
bool ServerCore::ConnectionOpened(const std::string& client, bool crowded) {
  std::lock_guard<std::mutex> lock(clientsLock_);
  unsigned& count = clients_[client];
  if (crowded && count >= settings_.ClientLimit) {
    // The lookup above created the entry, so with a limit of 0 a refused client would otherwise
    // leave an empty one behind.
    if (count == 0) clients_.erase(client);
    return false;
  }
  ++count;
  openConnections_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void ServerCore::ConnectionClosed(const std::string& client) {
  std::lock_guard<std::mutex> lock(clientsLock_);
  auto it = clients_.find(client);
  // Entries go when their count reaches zero, which keeps the map to clients with open
  // connections.
  if (it != clients_.end() && --it->second == 0) clients_.erase(it);
  openConnections_.fetch_sub(1, std::memory_order_relaxed);
}

void ServerCore::RequestStarted() {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  ++inFlight_;
}

void ServerCore::RequestFinished() {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  // Wakes Shutdown, which may be waiting for the last request to end. Each call must pair with one
  // RequestStarted, or the count never settles at zero.
  if (--inFlight_ == 0) inFlightDone_.notify_all();
}

// Each worker must report exactly once: Shutdown waits for this count to equal the number of
// workers.
void ServerCore::ListenReleased() {
  std::lock_guard<std::mutex> lock(inFlightLock_);
  ++listenReleased_;
  inFlightDone_.notify_all();
}

// Sheds one waiting connection when descriptors have run out. Closing the spare frees a slot for
// accept4, the accepted connection is closed at once, and the spare is reopened. The lock keeps
// two threads from closing the same spare. True means the attempt was made, even if no connection
// was waiting.
bool ServerCore::AcceptAndClose() {
  std::lock_guard<std::mutex> lock(spareLock_);
  // The reopening at the end of an earlier call may have failed, so it is tried again here.
  if (spareFd_ < 0) spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (spareFd_ < 0) return false;
  close(spareFd_);
  int fd = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) close(fd);
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return true;
}

void ServerCore::Start() {
  // Every connection is a descriptor: the soft limit (often 1024) goes up to the hard one.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::string host, port;
  if (!SplitListenAddress(settings_.Listen, host, port))
    throw std::runtime_error("invalid listen address '" + settings_.Listen + "' (expected ADDR:PORT)");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_PASSIVE makes a null host mean the wildcard address; AI_NUMERICSERV skips any service name
  // lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found))
    throw std::runtime_error("cannot listen on " + settings_.Listen + ": " + gai_strerror(rc));
  std::string error = "no usable address";
  // Stops at the first address that can be bound, so there is one listening socket. If none works,
  // `error` holds the reason for the last failure.
  for (addrinfo* a = found; a && listenSocket_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    int on = 1;
    // Allows a restarted server to bind while connections of the previous run linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      // Read before close, which may overwrite errno.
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
  // Asks for the address actually bound, which is how a requested port 0 becomes the real port in
  // Url and Port.
  getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&bound), &length);
  DescribeAddress(reinterpret_cast<sockaddr*>(&bound), boundAddress_, boundPort_);

  unsigned threads = settings_.Threads ? settings_.Threads : DefaultWorkerCount();
  try {
    // All workers are constructed before the first one runs, so workers_ no longer changes once
    // they are running. If a constructor throws, the list is emptied and the socket closed, and a
    // later Shutdown returns at its first check.
    for (unsigned i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>(*this));
  } catch (...) {
    workers_.clear();
    close(listenSocket_);
    listenSocket_ = -1;
    throw;
  }
  for (auto& w : workers_) w->Run();
}

std::string ServerCore::Url() const {
  std::string host = boundAddress_;
  if (ipv6_) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(boundPort_);
}

// Stops in stages: the workers release the listening socket, requests in flight get up to `grace`
// to finish, then the workers are halted and joined. Calling it again has no effect.
void ServerCore::Shutdown(std::chrono::milliseconds grace) {
  if (workers_.empty() || halting_) return;
  stopping_ = true;
  for (auto& w : workers_) w->Wake();
  {
    std::unique_lock<std::mutex> lock(inFlightLock_);
    // Every worker lets go of the listening socket before it is closed.
    inFlightDone_.wait_for(lock, std::chrono::seconds(5), [this] { return listenReleased_ == workers_.size(); });
  }
  close(listenSocket_);
  listenSocket_ = -1;
  {
    std::unique_lock<std::mutex> lock(inFlightLock_);
    // Returns as soon as the count is zero; when the grace runs out, the shutdown goes on
    // regardless. Both waits share one condition variable, so each tests its own predicate.
    inFlightDone_.wait_for(lock, grace, [this] { return inFlight_ == 0; });
  }
  // Set before the wake-ups, so a worker that checks it on waking finds it true.
  halting_ = true;
  for (auto& w : workers_) {
    w->Wake();
    w->Join();
  }
  // Only after every join, since the workers hold a reference to this core.
  workers_.clear();
  if (spareFd_ >= 0) close(spareFd_);
  spareFd_ = -1;
}

// ---- HttpServer ------------------------------------------------------------------------------

HttpServer::HttpServer(HttpServerSettings settings, HttpHandler handler)
    : core_(std::make_unique<ServerCore>(std::move(settings), std::move(handler))) {}

// Destroying core_ runs ServerCore's destructor, so a server that is still running is shut down
// without grace.
HttpServer::~HttpServer() = default;

void HttpServer::Start() {
  core_->Start();
}
std::string HttpServer::Url() const {
  return core_->Url();
}
unsigned HttpServer::Port() const {
  return core_->Port();
}
void HttpServer::Shutdown(std::chrono::milliseconds grace) {
  core_->Shutdown(grace);
}

}  // namespace webhost
