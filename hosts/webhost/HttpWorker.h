// One worker of the HTTP server: an epoll loop over the shared listening socket and the
// connections it accepted, and the connections' state. Internal to the web host.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "HttpParser.h"
#include "HttpServer.h"
#include "ServerCore.h"

namespace webhost {

using Clock = std::chrono::steady_clock;

enum class Phase { Idle, Head, Body, Writing, Draining };

struct Connection {
  int Fd = -1;
  std::string Client;  // the peer's numeric address, the key of the per-client limit
  unsigned ClientPort = 0;
  std::string LocalAddress;
  unsigned LocalPort = 0;
  Phase State = Phase::Idle;
  Clock::time_point PhaseSince, LastActivity;
  std::string In;   // received bytes; a request starts at offset 0
  std::string Out;  // response bytes not yet sent
  std::size_t OutSent = 0;
  bool CloseAfterWrite = false;
  bool WatchingWrite = false;  // epoll waits for writability instead of input
  bool InFlight = false;       // counted in the server's requests in flight
  bool ContinueSent = false;
  bool Http10 = false;  // the request being answered spoke HTTP/1.0
  // Everything about the request in progress belongs to its connection: the head indexes In
  // by offsets (In may grow and move while the body arrives), the body and the request handed
  // to the handler are the connection's own.
  RequestHead Head;
  std::string Body;           // a chunked body, decoded
  std::size_t BodyRead = 0;   // offset in In past the body bytes consumed so far
  std::size_t BodyBytes = 0;  // raw body bytes received since the head, for the rate floor
  ChunkedDecoder Chunks;
  HttpRequest Request;
  Clock::time_point Started;  // when the head was complete, for the body deadline and the log
};

class Worker {
 public:
  // Sets up the worker's event loop; throws std::runtime_error when it cannot.
  explicit Worker(ServerCore& server);
  // Joins the thread, closes every connection and one not yet taken up.
  ~Worker();

  void Run() {
    thread_ = std::thread([this] { Loop(); });
  }
  void Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Connections this worker owns or has been handed and not yet taken up.
  std::atomic<unsigned> Load{0};
  // Since when (steady clock, nanoseconds) the worker has been in a handler; 0 when it is not.
  std::atomic<std::int64_t> BusySince{0};
  // A connection accepted by another worker for this one to serve.
  struct Handoff {
    int Fd;
    std::string Client;
    unsigned ClientPort;
  };
  void HandOver(Handoff handoff) {
    {
      std::lock_guard<std::mutex> lock(handoffLock_);
      handoff_.push_back(std::move(handoff));
    }
    Wake();
  }

 private:
  void Loop();
  void WatchListen(bool on);
  void AcceptOne();
  // The worker a new connection should go to: this one, unless another that is not stuck in a
  // handler has at least two connections fewer.
  Worker* LeastLoaded();
  void TakeHandoffs();
  void Adopt(int fd, std::string client, unsigned clientPort);
  // This worker's connection that has been idle, sending its head, or silent in its body longest
  // (and longer than kSheddingIdle), else the one sending its head, or its body below the rate
  // floor, longest (longer than kSheddingHead); null when there is none.
  Connection* OldestSheddable(Clock::time_point now) const;
  void OnEvent(Connection* c, std::uint32_t events);
  void Tick(Clock::time_point now);
  // Whether a connection in the body phase is past its body deadline: the body time-out plus a
  // second for every MinBodyRate bytes received since the head.
  bool BodyTooSlow(const Connection* c, Clock::time_point now) const;
  // Whether its body is coming slower than MinBodyRate so far (and it has had kSheddingHead).
  bool BodyBelowRate(const Connection* c, Clock::time_point now) const;
  void ReadFrom(Connection* c);
  void Process(Connection* c);
  bool TryHead(Connection* c);
  bool TryBody(Connection* c);
  void Serve(Connection* c);
  void Answer(Connection* c, unsigned status, std::string_view detail);
  void QueueResponse(Connection* c, const HttpResponse& response, bool headOnly);
  // The status line and headers of `response`, framed by `length` bytes, kChunked or
  // kUntilClose.
  void AppendHead(std::string& out, const HttpResponse& response, bool close, bool http10, std::size_t length);
  static constexpr std::size_t kChunked = ~std::size_t(0);
  static constexpr std::size_t kUntilClose = ~std::size_t(0) - 1;
  class SocketStream;
  void Flush(Connection* c);
  void AfterResponse(Connection* c);
  void StartDraining(Connection* c);
  void SetPhase(Connection* c, Phase phase);
  void WantWrite(Connection* c, bool on);
  void Release(Connection* c, bool keep = true);
  void LogRequest(const Connection* c, std::string_view method, std::string_view target, std::string_view version,
                  unsigned status, std::size_t bytes);

  ServerCore& server_;
  int epoll_ = -1;
  int wake_ = -1;
  int listenTag_ = 0;  // the address of this marks the listening socket's events
  bool listening_ = false;
  bool stopSeen_ = false;
  std::thread thread_;
  std::vector<Connection*> connections_;
  std::vector<Connection*> spare_;
  std::mutex handoffLock_;
  std::vector<Handoff> handoff_;
  HttpLimits limits_;
  HttpResponse response_;  // filled by the handler and turned into bytes at once
};

}  // namespace webhost
