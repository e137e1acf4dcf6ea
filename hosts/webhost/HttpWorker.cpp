// The connections of the HTTP server, their phases and the shedding of idle and slow ones
// when every slot is taken: what each worker thread does (see HttpWorker.h).
//
// Every worker thread runs one epoll loop over the listening socket (shared, woken one worker
// at a time) and the connections it accepted, and calls the handler itself when a request is
// complete: a request costs no hand-over between threads. A connection lives in one of these
// phases:
//   Idle      between requests (or before the first): no byte of a request yet;
//   Head      the request line and headers are arriving; the head deadline runs from the
//             first byte, apart from the idle time-out, so a client that sends a header line
//             now and then is cut off all the same;
//   Body      the head was accepted and the body is arriving (Content-Length or chunked);
//   Writing   a response is queued and the socket is not ready for all of it;
//   Draining  an error was answered: the write side is shut and what the client still sends
//             is read and dropped for a moment, so that closing does not reset the connection
//             before the answer has been read.
// A request whose head is complete counts as in flight until its response is written;
// shutdown waits for those, not for clients still sending their heads. A body must keep up a
// minimum rate after its head (the body time-out plus a second per MinBodyRate bytes). When
// every connection slot is taken, or the process is out of descriptors, a newcomer takes the
// slot of the connection that has been idle, sending its head, or silent in its body longest
// (more than a second), or else of the one that has been sending its head, or its body below
// the rate floor, longest (a tenth of a second at least: a real client sends its head at once),
// so that a crowd of idle or slow clients cannot keep a new one out, not even one that
// reconnects as fast as it is shed. Out of descriptors with nothing to shed, a newcomer is
// accepted with a descriptor kept spare for it and closed at once. Connection objects are kept
// for reuse by their worker; their buffers go back when they close, and a response body past a
// threshold goes out as it is produced (SocketStream) instead of being held whole.
#include "HttpWorker.h"

#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "CaselessText.h"

namespace webhost {

namespace {
// Whether a failed read or write only found the socket not ready. The two codes are one on
// Linux; both are named so that the code does not rely on it.
bool WouldBlock(int error) {
#if EAGAIN == EWOULDBLOCK
  return error == EAGAIN;
#else
  return error == EAGAIN || error == EWOULDBLOCK;
#endif
}
}  // namespace

namespace {

// How long an answered error waits for the client to stop sending before the socket closes.
constexpr auto kDrainTime = std::chrono::seconds(2);
// How long a connection must have been idle (or sending its head) before it may give up its
// slot to a new client when every slot is taken.
constexpr auto kSheddingIdle = std::chrono::seconds(1);
// With no connection idle that long, one still sending its head after this long gives way.
constexpr auto kSheddingHead = std::chrono::milliseconds(100);
// How long, in all, a worker waits for a slow reader of a streamed response before it queues
// the rest and goes back to its other connections.
constexpr auto kStreamPatience = std::chrono::seconds(1);
// How often a worker looks at its connections' deadlines.
constexpr auto kTick = std::chrono::milliseconds(100);
// Bytes read per receive call.
constexpr std::size_t kReadChunk = 16 * 1024;
// Buffers above this are released after a response rather than kept for the next one.
constexpr std::size_t kKeptBuffer = 32 * 1024;

// "Mon, 21 Dec 2026 11:48:01 GMT" for `now`, formatted once per second per thread.
std::string_view HttpDate() {
  thread_local std::time_t last = 0;
  thread_local char text[64] = "";
  std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  }
  return text;
}

}  // namespace

Worker::Worker(ServerCore& server) : server_(server) {
  limits_.MaxHeaderBytes = server.Settings().MaxHeaderBytes;
  limits_.MaxBodyBytes = server.Settings().MaxBodyBytes;
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("cannot create a worker's event loop");
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
}

Worker::~Worker() {
  if (thread_.joinable()) thread_.join();
  for (Connection* c : connections_) Release(c, false);
  for (Connection* c : spare_) delete c;
  for (const Handoff& h : handoff_) {
    close(h.Fd);
    server_.ConnectionClosed(h.Client);
  }
  close(wake_);
  close(epoll_);
}

void Worker::WatchListen(bool on) {
  if (on == listening_) return;
  if (on) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.ptr = &listenTag_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, server_.ListenSocket(), &ev) != 0) return;
  } else {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, server_.ListenSocket(), nullptr);
  }
  listening_ = on;
}

void Worker::Loop() {
  WatchListen(true);
  epoll_event events[128];
  Clock::time_point nextTick = Clock::now() + kTick;
  while (!server_.Halting()) {
    int n = epoll_wait(epoll_, events, 128, static_cast<int>(kTick.count()));
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &wake_) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = read(wake_, &count, sizeof count);
        TakeHandoffs();
      } else if (tag == &listenTag_) {
        AcceptOne();
      } else {
        OnEvent(static_cast<Connection*>(tag), events[i].events);
      }
    }
    Clock::time_point now = Clock::now();
    if (now >= nextTick || (server_.Stopping() && !stopSeen_)) {
      Tick(now);
      nextTick = now + kTick;
    }
  }
}

Connection* Worker::OldestSheddable(Clock::time_point now) const {
  Connection* oldest = nullptr;
  Clock::time_point oldestSince = now - kSheddingIdle;
  Connection* slowestHead = nullptr;
  Clock::time_point slowestHeadSince = now - kSheddingHead;
  for (Connection* c : connections_) {
    // A body that has stalled counts as idle since its last byte; one that has been coming
    // slower than the rate floor gives way like a head that is slow to come.
    bool slowBody = c->State == Phase::Body && BodyBelowRate(c, now);
    Clock::time_point since = c->State == Phase::Idle   ? c->LastActivity
                              : c->State == Phase::Head ? c->PhaseSince
                              : c->State == Phase::Body ? c->LastActivity
                                                        : now;
    if (since < oldestSince) {
      oldest = c;
      oldestSince = since;
    }
    Clock::time_point slowSince = c->State == Phase::Head ? c->PhaseSince : slowBody ? c->Started : now;
    if (slowSince < slowestHeadSince) {
      slowestHead = c;
      slowestHeadSince = slowSince;
    }
  }
  return oldest ? oldest : slowestHead;
}

void Worker::AcceptOne() {
  if (server_.Stopping()) return;
  // Every slot taken: the connection that has idled or dawdled longest gives way, once the
  // newcomer is known to be welcome. Without one here, the newcomer waits in the backlog; the
  // tick looks again.
  bool crowded = server_.AtConnectionLimit();
  Connection* victim = nullptr;
  if (crowded && !(victim = OldestSheddable(Clock::now()))) {
    WatchListen(false);
    return;
  }
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int fd = accept4(server_.ListenSocket(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    // Out of descriptors: shed as on a full table, the victim's descriptor going to the
    // newcomer; with nothing to shed, the newcomer is accepted with the spare descriptor and
    // closed at once rather than left waiting.
    crowded = true;
    if (!victim) victim = OldestSheddable(Clock::now());
    if (!victim) {
      if (!server_.AcceptAndClose()) WatchListen(false);
      return;
    }
    Release(victim);
    victim = nullptr;
    length = sizeof peer;
    fd = accept4(server_.ListenSocket(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }
  if (fd < 0) {
    // Out of memory: the listening socket would wake this worker at once, over and over; the
    // tick looks again.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) WatchListen(false);
    return;  // otherwise another worker took it, or the client gave up
  }
  std::string client;
  unsigned clientPort = 0;
  DescribeAddress(reinterpret_cast<sockaddr*>(&peer), client, clientPort);
  if (!server_.ConnectionOpened(client, crowded)) {
    close(fd);  // its address holds its share of a full table; the victim keeps its slot
    return;
  }
  if (victim) Release(victim);
  // Whoever wakes first accepts; the connections are then spread evenly over the workers.
  Worker* target = LeastLoaded();
  target->Load.fetch_add(1, std::memory_order_relaxed);
  if (target != this)
    target->HandOver({fd, std::move(client), clientPort});
  else
    Adopt(fd, std::move(client), clientPort);
}

Worker* Worker::LeastLoaded() {
  constexpr std::int64_t kStuck = 20'000'000;  // ns in one handler call
  std::int64_t now = Clock::now().time_since_epoch().count();
  Worker* best = this;
  unsigned bestLoad = Load.load(std::memory_order_relaxed);
  for (const auto& w : server_.Workers()) {
    std::int64_t busy = w->BusySince.load(std::memory_order_relaxed);
    if (busy != 0 && now - busy > kStuck) continue;
    unsigned load = w->Load.load(std::memory_order_relaxed);
    if (load + 1 < bestLoad) {
      best = w.get();
      bestLoad = load;
    }
  }
  return best;
}

void Worker::TakeHandoffs() {
  std::vector<Handoff> taken;
  {
    std::lock_guard<std::mutex> lock(handoffLock_);
    taken.swap(handoff_);
  }
  for (Handoff& h : taken) Adopt(h.Fd, std::move(h.Client), h.ClientPort);
}

// Serves the accepted socket `fd` from now on (its Load is already counted).
void Worker::Adopt(int fd, std::string client, unsigned clientPort) {
  Connection* c;
  if (!spare_.empty()) {
    c = spare_.back();
    spare_.pop_back();
  } else {
    c = new Connection;
  }
  c->Client = std::move(client);
  c->ClientPort = clientPort;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
    DescribeAddress(reinterpret_cast<sockaddr*>(&local), c->LocalAddress, c->LocalPort);
  c->Fd = fd;
  c->In.clear();
  c->Head.ScanFrom = 0;
  c->Http10 = false;
  c->Out.clear();
  c->OutSent = 0;
  c->CloseAfterWrite = false;
  c->WatchingWrite = false;
  c->InFlight = false;
  c->State = Phase::Idle;
  c->PhaseSince = c->LastActivity = Clock::now();
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.ptr = c;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    server_.ConnectionClosed(c->Client);
    Load.fetch_sub(1, std::memory_order_relaxed);
    close(fd);
    c->Fd = -1;
    spare_.push_back(c);
    return;
  }
  connections_.push_back(c);
}

void Worker::SetPhase(Connection* c, Phase phase) {
  c->State = phase;
  c->PhaseSince = Clock::now();
}

// While a response waits for the socket only writability is watched: further requests stay in
// the kernel's buffer until it is out.
void Worker::WantWrite(Connection* c, bool on) {
  epoll_event ev{};
  ev.events = on ? EPOLLOUT : EPOLLIN | EPOLLRDHUP;
  ev.data.ptr = c;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c->Fd, &ev);
  c->WatchingWrite = on;
}

// Closes the connection. `keep` puts the object back for reuse; buffers that grew large are
// given back to the allocator.
void Worker::Release(Connection* c, bool keep) {
  if (c->Fd >= 0) {
    close(c->Fd);  // also leaves the epoll set
    c->Fd = -1;
    server_.ConnectionClosed(c->Client);
    Load.fetch_sub(1, std::memory_order_relaxed);
  }
  if (c->InFlight) {
    c->InFlight = false;
    server_.RequestFinished();
  }
  if (!keep) {
    delete c;
    return;
  }
  auto it = std::find(connections_.begin(), connections_.end(), c);
  if (it != connections_.end()) {
    *it = connections_.back();
    connections_.pop_back();
  }
  // A closed connection keeps its object but not its buffers: after a crowd of clients has
  // come and gone, the worker would otherwise hold a read buffer for each of them.
  std::string().swap(c->In);
  std::string().swap(c->Out);
  std::string().swap(c->Body);
  std::string().swap(c->Request.Body);
  // Kept until the worker ends: an event of this batch may still name it.
  spare_.push_back(c);
}

void Worker::OnEvent(Connection* c, std::uint32_t events) {
  if (c->Fd < 0) return;
  if (c->State == Phase::Writing) {
    Flush(c);
    // Requests pipelined behind the one just answered may already be in the buffer.
    if (c->Fd >= 0 && c->State == Phase::Idle && !c->In.empty()) Process(c);
    return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ReadFrom(c);
}

// Reads what the socket has, a chunk at a time, and works each chunk off at once, so that a
// connection holds at most a request's worth of input (the head limit, or the body limit).
void Worker::ReadFrom(Connection* c) {
  char buffer[kReadChunk];
  while (c->Fd >= 0 && c->State != Phase::Writing) {
    ssize_t n = recv(c->Fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c->LastActivity = Clock::now();
      if (c->State != Phase::Draining) {
        if (c->State == Phase::Body) c->BodyBytes += static_cast<std::size_t>(n);
        c->In.append(buffer, static_cast<std::size_t>(n));
        Process(c);
      }
      if (static_cast<std::size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && WouldBlock(errno)) return;
    if (n < 0 && errno == EINTR) continue;
    // The client closed (or the connection broke): whatever was half sent is dropped.
    Release(c);
    return;
  }
}

// Works through the received bytes: heads, bodies, and the requests they make up, for as long
// as responses go out at once.
void Worker::Process(Connection* c) {
  while (c->Fd >= 0) {
    if (c->State == Phase::Idle || c->State == Phase::Head) {
      if (!TryHead(c)) return;
    } else if (c->State == Phase::Body) {
      if (!TryBody(c)) return;
      Serve(c);
    } else {
      return;
    }
  }
}

// The connection preface of HTTP/2 with prior knowledge, and the answer to it: an empty
// SETTINGS frame, then RST_STREAM of the client's first stream with HTTP_1_1_REQUIRED (0xd).
constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr char kHttp2OnlyHttp11[] =
    "\x00\x00\x00\x04\x00\x00\x00\x00\x00"                   // SETTINGS, stream 0, no settings
    "\x00\x00\x04\x03\x00\x00\x00\x00\x01\x00\x00\x00\x0d";  // RST_STREAM, stream 1, 0xd

// Looks for a complete head in the input and checks it. Returns true when the request may go
// on to its body; false when more bytes are needed or the request was answered with an error.
bool Worker::TryHead(Connection* c) {
  std::string& in = c->In;
  // Empty lines before a request line are ignored, as HTTP asks of a robust server.
  if (c->Head.ScanFrom == 0) {
    if (std::size_t skip = SkipEmptyLines(in)) in.erase(0, skip);
  }
  if (in.empty()) return false;
  if (c->State == Phase::Idle) SetPhase(c, Phase::Head);
  if (c->Head.ScanFrom == 0) {
    // A client that speaks HTTP/2 from the first byte (with prior knowledge) reads no HTTP/1.1
    // answer: it is told in its own framing that its first stream needs HTTP/1.1, and clients
    // then ask again over HTTP/1.1 on a new connection.
    std::string_view preface = kHttp2Preface;
    if (in.size() < preface.size() && preface.starts_with(in)) return false;
    if (std::string_view(in).starts_with(preface)) {
      if (server_.Settings().Log) LogRequest(c, "PRI", "*", "HTTP/2.0", 505, 0);
      in.clear();
      c->Out.assign(kHttp2OnlyHttp11, sizeof kHttp2OnlyHttp11 - 1);
      c->OutSent = 0;
      c->CloseAfterWrite = true;
      SetPhase(c, Phase::Writing);
      Flush(c);
      return false;
    }
  }
  ParseResult result = ParseRequestHead(in, limits_, c->Head);
  if (result.State == ParseState::NeedMore) return false;
  if (result.State == ParseState::Error) {
    Answer(c, result.Status, result.Detail);
    return false;
  }
  c->Http10 = !c->Head.Http11;
  c->Body.clear();
  c->BodyRead = c->Head.Length;
  c->BodyBytes = in.size() - c->Head.Length;
  c->Chunks.Reset();
  c->ContinueSent = false;
  c->Started = Clock::now();
  SetPhase(c, Phase::Body);
  c->InFlight = true;
  server_.RequestStarted();
  return true;
}

// Collects the body of the request whose head was accepted. True when it is complete; false
// when more bytes are needed or the request was answered with an error.
bool Worker::TryBody(Connection* c) {
  std::string& in = c->In;
  const RequestHead& head = c->Head;
  if (head.Framing != BodyFraming::Chunked) {
    if (in.size() - head.Length >= head.ContentLength) {
      c->BodyRead = head.Length + static_cast<std::size_t>(head.ContentLength);
      return true;
    }
  } else {
    ParseResult result = c->Chunks.Feed(std::string_view(in).substr(c->BodyRead), limits_, c->Body);
    if (result.State == ParseState::Error) {
      Answer(c, result.Status, result.Detail);
      return false;
    }
    c->BodyRead += result.Consumed;
    if (result.State == ParseState::Complete) return true;
    // The decoded data is in Body: drop the raw chunks read so far, keeping the head in place
    // (erasing behind it does not move it), so that chunk framing cannot make a connection
    // hold more than about the body limit.
    if (c->BodyRead - head.Length > 64 * 1024) {
      in.erase(head.Length, c->BodyRead - head.Length);
      c->BodyRead = head.Length;
    }
  }
  if (head.ExpectContinue && !c->ContinueSent) {
    c->ContinueSent = true;
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    [[maybe_unused]] ssize_t n = send(c->Fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
  }
  return false;
}

// The stream a handler of this worker writes a large body into: straight to the socket,
// waiting for it to drain for a moment (the worker is busy with this request in any case), so
// that the body is not held whole by the server unless its client reads slowly.
class Worker::SocketStream final : public HttpBodyStream {
 public:
  SocketStream(Worker& worker, Connection* c, bool headOnly) : worker_(worker), c_(c), headOnly_(headOnly) {}

  bool Begin(const HttpResponse& head) override {
    if (started_) return !failed_;
    started_ = true;
    // HTTP/1.0 knows no chunks: the body then ends where the connection does.
    close_ = head.CloseConnection || c_->Http10 || worker_.server_.Stopping() || !c_->Head.KeepAlive;
    c_->Out.clear();
    c_->OutSent = 0;
    std::string text;
    // A HEAD answer carries the framing a GET would have, without the body.
    worker_.AppendHead(text, head, close_, c_->Http10, c_->Http10 ? kUntilClose : kChunked);
    return SendAll({{text.data(), text.size()}});
  }
  bool Write(std::string_view data) override {
    if (!started_ || failed_) return false;
    if (headOnly_ || data.empty()) return true;
    if (c_->Http10) return SendAll({{const_cast<char*>(data.data()), data.size()}});
    char size[24];
    int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    char crlf[] = "\r\n";
    return SendAll({{size, static_cast<std::size_t>(n)}, {const_cast<char*>(data.data()), data.size()}, {crlf, 2}});
  }
  // The last chunk; false when the client is gone.
  bool Finish() {
    if (failed_) return false;
    if (headOnly_ || c_->Http10) return true;
    char last[] = "0\r\n\r\n";
    return SendAll({{last, 5}});
  }
  bool Started() const { return started_; }
  bool Close() const { return close_; }

 private:
  // Sends the pieces, waiting for the socket while this response has waited less than
  // kStreamPatience in all; past that the rest of the response is queued in the connection's
  // output like any other and goes out as the socket takes it, so that a client that reads
  // slowly holds up the worker's other connections for a moment at most.
  bool SendAll(std::vector<iovec> pieces) {
    std::size_t at = 0;
    while (at < pieces.size() && !failed_ && !queued_) {
      msghdr message{};
      message.msg_iov = pieces.data() + at;
      message.msg_iovlen = pieces.size() - at;
      ssize_t n = sendmsg(c_->Fd, &message, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && WouldBlock(errno)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kStreamPatience - waited_);
        if (left.count() <= 0) {
          queued_ = true;
          break;
        }
        auto since = Clock::now();
        pollfd p{c_->Fd, POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        waited_ += Clock::now() - since;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP))) failed_ = true;
        continue;
      }
      if (n <= 0) {
        failed_ = true;
        break;
      }
      c_->LastActivity = Clock::now();
      auto sent = static_cast<std::size_t>(n);
      while (at < pieces.size() && sent >= pieces[at].iov_len) sent -= pieces[at++].iov_len;
      if (at < pieces.size()) {
        pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + sent;
        pieces[at].iov_len -= sent;
      }
    }
    if (queued_ && !failed_)
      for (; at < pieces.size(); ++at)
        c_->Out.append(static_cast<const char*>(pieces[at].iov_base), pieces[at].iov_len);
    return !failed_;
  }

  Worker& worker_;
  Connection* c_;
  bool headOnly_;
  bool started_ = false;
  bool failed_ = false;
  bool close_ = false;
  bool queued_ = false;  // the rest goes into the connection's output
  Clock::duration waited_{};
};

// Runs the handler for the complete request in c->In[0, BodyRead) and queues its response.
void Worker::Serve(Connection* c) {
  const RequestHead& head = c->Head;
  const char* base = c->In.data();
  HttpRequest& request = c->Request;
  request.Method = head.Method.In(base);
  request.Protocol = head.Version.In(base);
  request.Target = head.Target.In(base);
  request.Query = head.Query.In(base);
  request.Authority = head.Authority.In(base);
  request.Path.assign(head.Path);
  request.Headers.clear();
  for (const HeadField& f : head.Fields) request.Headers.push_back({f.Name.In(base), f.Value.In(base)});
  if (head.Framing == BodyFraming::Chunked)
    request.Body.swap(c->Body);
  else
    request.Body.assign(c->In, head.Length, static_cast<std::size_t>(head.ContentLength));
  request.RemoteAddress = c->Client;
  request.RemotePort = c->ClientPort;
  request.LocalAddress = c->LocalAddress;
  request.LocalPort = c->LocalPort ? c->LocalPort : server_.Port();
  HttpResponse& response = response_;
  response.Status = 200;
  response.Headers.clear();
  response.Body.clear();
  response.CloseConnection = false;
  response.Streamed = response.StreamBroken = false;
  bool headOnly = request.Method == "HEAD";
  SocketStream stream(*this, c, headOnly);
  if (head.AsteriskForm) {
    // "OPTIONS *" asks what the server itself supports.
    response.Headers.emplace_back("Allow", "GET, HEAD, POST, OPTIONS");
  } else {
    response.Stream = &stream;
    BusySince.store(Clock::now().time_since_epoch().count() | 1, std::memory_order_relaxed);
    try {
      server_.Handler()(request, response);
    } catch (...) {
      if (!stream.Started())
        response = MakeErrorPage(500, "The request could not be served.");
      else
        response.StreamBroken = true;
    }
    BusySince.store(0, std::memory_order_relaxed);
    response.Stream = nullptr;
    response.Streamed = response.Streamed || stream.Started();
  }
  if (!head.KeepAlive) response.CloseConnection = true;
  if (server_.Settings().Log)
    LogRequest(c, request.Method, request.Target, request.Protocol, response.Status, response.Body.size());
  request.Body.clear();
  request.Headers.clear();
  c->In.erase(0, c->BodyRead);
  c->Head.ScanFrom = 0;
  if (response.Streamed) {
    // Head and body are out already; a body that broke off is cut off for the client too.
    if (response.StreamBroken || !stream.Finish()) {
      Release(c);
      return;
    }
    c->CloseAfterWrite = stream.Close() || response.CloseConnection;
    // What producing a large page took from the allocator goes back to the system now.
    malloc_trim(0);
    SetPhase(c, Phase::Writing);
    if (!c->Out.empty())
      Flush(c);  // a slow reader: the rest goes out as the socket takes it
    else
      AfterResponse(c);
    return;
  }
  QueueResponse(c, response, headOnly);
}

void Worker::Answer(Connection* c, unsigned status, std::string_view detail) {
  HttpResponse page = MakeErrorPage(status, detail);
  page.CloseConnection = true;
  if (server_.Settings().Log) LogRequest(c, "-", "-", "-", status, page.Body.size());
  c->In.clear();
  c->Head.ScanFrom = 0;
  QueueResponse(c, page, false);
}

void Worker::QueueResponse(Connection* c, const HttpResponse& response, bool headOnly) {
  bool close = response.CloseConnection || server_.Stopping();
  std::string& out = c->Out;
  out.clear();
  c->OutSent = 0;
  out.reserve(256 + response.Body.size());
  AppendHead(out, response, close, c->Http10, response.Body.size());
  if (!headOnly) out += response.Body;
  c->CloseAfterWrite = close;
  SetPhase(c, Phase::Writing);
  Flush(c);
}

void Worker::AppendHead(std::string& out, const HttpResponse& response, bool close, bool http10, std::size_t length) {
  out += "HTTP/1.1 ";
  out += std::to_string(response.Status);
  out += ' ';
  out += ReasonPhrase(response.Status);
  out += "\r\nDate: ";
  out += HttpDate();
  out += "\r\n";
  for (const auto& [name, value] : response.Headers) {
    // The server frames the body itself; a header that would break the head (an empty or
    // malformed name, a line break in the value) is dropped rather than failing the response.
    if (!IsHttpToken(name) || value.find_first_of("\r\n") != std::string::npos) continue;
    if (rtl::SameText(name, "Content-Length") || rtl::SameText(name, "Transfer-Encoding") ||
        rtl::SameText(name, "Connection") || rtl::SameText(name, "Keep-Alive") || rtl::SameText(name, "Date"))
      continue;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (close)
    out += "Connection: close\r\n";
  else if (http10)
    out += "Connection: keep-alive\r\n";
  if (length == kChunked) {
    out += "Transfer-Encoding: chunked\r\n\r\n";
  } else if (length != kUntilClose) {
    out += "Content-Length: ";
    out += std::to_string(length);
    out += "\r\n\r\n";
  } else {
    out += "\r\n";
  }
}

void Worker::Flush(Connection* c) {
  while (c->OutSent < c->Out.size()) {
    ssize_t n = send(c->Fd, c->Out.data() + c->OutSent, c->Out.size() - c->OutSent, MSG_NOSIGNAL);
    if (n > 0) {
      c->OutSent += static_cast<std::size_t>(n);
      c->LastActivity = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && WouldBlock(errno)) {
      WantWrite(c, true);
      return;
    }
    Release(c);
    return;
  }
  if (c->State == Phase::Writing) AfterResponse(c);
}

void Worker::AfterResponse(Connection* c) {
  c->Out.clear();
  c->OutSent = 0;
  // Buffers that one large request or response made large are given back at once rather than
  // kept by an idle connection.
  if (c->Out.capacity() > kKeptBuffer) std::string().swap(c->Out);
  if (c->Body.capacity() > kKeptBuffer) std::string().swap(c->Body);
  if (c->Request.Body.capacity() > kKeptBuffer) std::string().swap(c->Request.Body);
  if (c->In.capacity() > kKeptBuffer && c->In.size() < kKeptBuffer) std::string(c->In).swap(c->In);
  if (response_.Body.capacity() > kKeptBuffer) std::string().swap(response_.Body);
  if (c->InFlight) {
    c->InFlight = false;
    server_.RequestFinished();
  }
  if (c->CloseAfterWrite) {
    // A client may still be sending (an error answered early, pipelined requests): read and
    // drop that for a moment so that closing does not reset the connection under the answer.
    StartDraining(c);
    return;
  }
  SetPhase(c, Phase::Idle);
  if (c->WatchingWrite) WantWrite(c, false);
}

void Worker::StartDraining(Connection* c) {
  shutdown(c->Fd, SHUT_WR);
  c->In.clear();
  SetPhase(c, Phase::Draining);
  if (c->WatchingWrite) WantWrite(c, false);
}

void Worker::Tick(Clock::time_point now) {
  const HttpServerSettings& settings = server_.Settings();
  bool stopping = server_.Stopping();
  if (stopping && !stopSeen_) {
    stopSeen_ = true;
    WatchListen(false);
    server_.ListenReleased();
  }
  if (!stopping && !listening_ && (!server_.AtConnectionLimit() || OldestSheddable(now))) WatchListen(true);
  const auto idleLimit = std::chrono::seconds(settings.TimeoutSeconds);
  const auto headLimit = std::chrono::seconds(settings.HeadTimeoutSeconds);
  // Release reorders connections_, so walk a copy.
  std::vector<Connection*> all = connections_;
  for (Connection* c : all) {
    if (c->Fd < 0) continue;
    switch (c->State) {
      case Phase::Idle:
        if (stopping || now - c->LastActivity > idleLimit) Release(c);
        break;
      case Phase::Head:
        if (stopping)
          Release(c);
        else if (now - c->PhaseSince > headLimit || now - c->LastActivity > idleLimit)
          Answer(c, 408, "The request head did not arrive in time.");
        break;
      case Phase::Body:
        if (now - c->LastActivity > idleLimit || BodyTooSlow(c, now))
          Answer(c, 408, "The request body did not arrive in time.");
        break;
      case Phase::Writing:
        if (now - c->LastActivity > idleLimit) Release(c);
        break;
      case Phase::Draining:
        if (now - c->PhaseSince > kDrainTime || stopping) Release(c);
        break;
    }
  }
}

bool Worker::BodyTooSlow(const Connection* c, Clock::time_point now) const {
  const HttpServerSettings& settings = server_.Settings();
  auto allowed = std::chrono::duration<double>(settings.BodyTimeoutSeconds);
  if (settings.MinBodyRate)
    allowed += std::chrono::duration<double>(static_cast<double>(c->BodyBytes) / settings.MinBodyRate);
  return now - c->Started > allowed;
}

bool Worker::BodyBelowRate(const Connection* c, Clock::time_point now) const {
  auto elapsed = std::chrono::duration<double>(now - c->Started);
  return now - c->Started > kSheddingHead &&
         static_cast<double>(c->BodyBytes) < server_.Settings().MinBodyRate * elapsed.count();
}

void Worker::LogRequest(const Connection* c, std::string_view method, std::string_view target, std::string_view version,
                        unsigned status, std::size_t bytes) {
  double ms =
      c->State == Phase::Body ? std::chrono::duration<double, std::milli>(Clock::now() - c->Started).count() : 0.0;
  // The common log format (client, identity and user unknown, local time with its offset, the
  // request line, status, body bytes), followed by the time the request took.
  char when[64];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
  std::fprintf(stderr, "%s - - [%s] \"%.*s %.*s %.*s\" %u %zu %.3fms\n", c->Client.c_str(), when,
               static_cast<int>(method.size()), method.data(), static_cast<int>(target.size()), target.data(),
               static_cast<int>(version.size()), version.data(), status, bytes, ms);
}

}  // namespace webhost
