// Test helpers: kwhttpd as a child process, and a raw HTTP/1.1 client over a socket that can
// send anything (half requests, malformed lines) and read responses one at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwtest {

using namespace std::chrono_literals;

struct HttpReply {
  int Status = 0;  // 0: the connection closed before a complete response arrived
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  // The value of a header (names compare without case), "" when absent.
  std::string Header(std::string_view name) const;
};

class HttpConnection {
 public:
  explicit HttpConnection(unsigned port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Sends all bytes; false when the peer has closed.
  bool Send(std::string_view bytes);
  // Reads one response (Content-Length, chunked or until close).
  HttpReply Read(std::chrono::milliseconds timeout = 10s);
  // Every byte until the server closes the connection (or `timeout` passes), unparsed.
  std::string ReadUntilClose(std::chrono::milliseconds timeout = 10s);
  // Whether the server closes the connection within `timeout` (any bytes before are dropped).
  bool ClosedWithin(std::chrono::milliseconds timeout);

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

// A request with Host and Connection: close, sent on a new connection.
HttpReply Fetch(unsigned port, const std::string& method, const std::string& target,
                const std::string& extraHeaders = "", const std::string& body = "");

class Kwhttpd {
 public:
  // Starts build/bin/kwhttpd with `args` and the environment plus `env` ("NAME=value"), with at
  // most `fileLimit` descriptors (soft and hard) when it is not 0.
  Kwhttpd(std::vector<std::string> args, std::vector<std::string> env = {}, unsigned fileLimit = 0);
  ~Kwhttpd();
  Kwhttpd(const Kwhttpd&) = delete;
  Kwhttpd& operator=(const Kwhttpd&) = delete;

  // The port from the "listening on" line; 0 when the server exited or printed none in time.
  unsigned Port() const { return port_; }
  // Sends `signal` and waits; the exit status or 128 + the signal that ended it.
  int Stop(int signal, std::chrono::milliseconds timeout = 20s);
  // Waits for the process to exit by itself; -1 on time-out.
  int Wait(std::chrono::milliseconds timeout = 20s);
  std::string Stderr() const;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  unsigned port_ = 0;
  int status_ = -1;
  std::string stderrPath_;
};

}  // namespace kwtest
