// The state of an HttpServer that its workers share (the settings, the handler, the listening
// socket, the accounting of connections and requests in flight) and the starting and stopping
// of the server. Internal to the web host: HttpServer.h is the public face.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "HttpServer.h"

namespace webhost {

class Worker;

// The numeric address and port of a socket address.
void DescribeAddress(const sockaddr* sa, std::string& address, unsigned& port);

class ServerCore {
 public:
  ServerCore(HttpServerSettings settings, HttpHandler handler);
  ~ServerCore();

  // What HttpServer::Start, Url and Shutdown do.
  void Start();
  std::string Url() const;
  void Shutdown(std::chrono::milliseconds grace);
  unsigned Port() const { return boundPort_; }

  const HttpServerSettings& Settings() const { return settings_; }
  const HttpHandler& Handler() const { return handler_; }
  bool Stopping() const { return stopping_.load(std::memory_order_acquire); }
  bool Halting() const { return halting_.load(std::memory_order_acquire); }
  int ListenSocket() const { return listenSocket_; }
  const std::vector<std::unique_ptr<Worker>>& Workers() const { return workers_; }
  // Accounting of open connections; false when the server is `crowded` (every slot taken, or
  // out of descriptors) and the client's address is at its limit.
  bool ConnectionOpened(const std::string& client, bool crowded);
  void ConnectionClosed(const std::string& client);
  bool AtConnectionLimit() const {
    return openConnections_.load(std::memory_order_relaxed) >= settings_.ConnectionLimit;
  }
  void RequestStarted();
  void RequestFinished();
  void ListenReleased();
  // Out of descriptors with no connection to shed: takes the next connection from the backlog
  // with the descriptor kept spare for this and closes it at once, so that the client learns
  // rather than waits. False when there was no spare descriptor.
  bool AcceptAndClose();

 private:
  HttpServerSettings settings_;
  HttpHandler handler_;
  std::vector<std::unique_ptr<Worker>> workers_;
  int listenSocket_ = -1;
  bool ipv6_ = false;
  std::string boundAddress_;
  unsigned boundPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> halting_{false};
  std::atomic<unsigned> openConnections_{0};
  std::mutex clientsLock_;
  std::unordered_map<std::string, unsigned> clients_;  // open connections by client address
  std::mutex inFlightLock_;
  std::condition_variable inFlightDone_;
  std::size_t inFlight_ = 0;
  std::size_t listenReleased_ = 0;  // workers that no longer watch the listening socket
  std::mutex spareLock_;
  int spareFd_ = -1;  // a descriptor held back for AcceptAndClose
};

}  // namespace webhost
