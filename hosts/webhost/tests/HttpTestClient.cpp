// Test helpers (see HttpTestClient.h).
#include "HttpTestClient.h"

#include <sys/resource.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts kwhttpd as a child process and talks HTTP to it over loopback sockets. The Kwhttpd
// constructor learns the port from the child's first line of output, and tests then connect to it
// with HttpConnection or Fetch. Received bytes collect in buffer_, from which Read cuts one reply
// at a time, leaving the rest for the next call. Waiting calls fix a deadline once and pass what
// remains to poll, so slow trickles can't extend it.
extern char** environ;

namespace kwtest {

namespace {

// The casts matter because std::tolower is undefined for negative char values.
bool EqualsCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Never negative, since poll would take a negative timeout as waiting forever.
int Remaining(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// The first match wins; a missing header and an empty one both give "".
std::string HttpReply::Header(std::string_view name) const {
  for (const auto& [n, v] : Headers)
    if (EqualsCaseless(n, name)) return v;
  return "";
}

HttpConnection::HttpConnection(unsigned port) {
  // Close-on-exec keeps a server started later from inheriting this socket and holding the
  // connection open.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) close(fd_);
}

bool HttpConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. A partial send is continued by the loop.
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Does one poll and one recv. False means either a timeout or the end of the stream, and only the
// latter sets eof_.
bool HttpConnection::Fill(std::chrono::steady_clock::time_point deadline) {
  if (eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, Remaining(deadline)) <= 0) return false;
  char chunk[65536];
  ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

// Status is assigned last, so a reply cut short by the deadline or a close keeps its default
// status, even if headers or part of the body were read.
HttpReply HttpConnection::Read(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  HttpReply reply;
  size_t end;
  std::string line;
  int status = 0;
  std::istringstream head;
  do {  // interim responses (100 Continue) are skipped
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(deadline)) return reply;
    // Reading the previous head may have left the stream at its end, and str() doesn't reset that
    // flag.
    head.clear();
    head.str(buffer_.substr(0, end));
    buffer_.erase(0, end + 4);
    std::getline(head, line);
    if (std::sscanf(line.c_str(), "HTTP/%*d.%*d %d", &status) != 1) return reply;
  } while (status >= 100 && status < 200);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = line.find_first_not_of(' ', colon + 1);
    reply.Headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
  }
  std::string length = reply.Header("Content-Length");
  if (!length.empty()) {
    size_t n = std::stoul(length);
    while (buffer_.size() < n)
      if (!Fill(deadline)) return reply;
    reply.Body = buffer_.substr(0, n);
    buffer_.erase(0, n);
  } else if (EqualsCaseless(reply.Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      size_t eol;
      while ((eol = buffer_.find("\r\n")) == std::string::npos)
        if (!Fill(deadline)) return reply;
      size_t size = std::stoul(buffer_.substr(0, eol), nullptr, 16);
      // Waits for the size line, the data and both CRLFs: "5\r\nhello\r\n" has eol = 1 and needs 1
      // + 2 + 5 + 2 = 10 bytes. The final "0\r\n\r\n" fits the same sum with 5.
      while (buffer_.size() < eol + 2 + size + 2)
        if (!Fill(deadline)) return reply;
      reply.Body += buffer_.substr(eol + 2, size);
      buffer_.erase(0, eol + 2 + size + 2);
      if (size == 0) break;
    }
  } else {
    // With neither length nor chunking, the body runs until the server closes or time is up.
    while (Fill(deadline)) {
    }
    reply.Body = std::move(buffer_);
    buffer_.clear();
  }
  reply.Status = status;
  return reply;
}

// Data that arrives meanwhile stays in buffer_ for a later read.
bool HttpConnection::ClosedWithin(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!eof_) {
    if (Remaining(deadline) == 0) return false;
    Fill(deadline);
  }
  return true;
}

std::string HttpConnection::ReadUntilClose(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!eof_ && Remaining(deadline) > 0) Fill(deadline);
  std::string all;
  all.swap(buffer_);
  return all;
}

HttpReply Fetch(unsigned port, const std::string& method, const std::string& target, const std::string& extraHeaders,
                const std::string& body) {
  HttpConnection c(port);
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders;
  // An empty POST still states its length, as zero. `extraHeaders` must end each of its lines with
  // CRLF.
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  c.Send(request);
  return c.Read();
}

Kwhttpd::Kwhttpd(std::vector<std::string> args, std::vector<std::string> env, unsigned fileLimit) {
  char pattern[] = "/tmp/kwhttpd-stderr-XXXXXX";
  int errFd = mkstemp(pattern);
  stderrPath_ = pattern;
  int out[2];
  // The child's dup2 copies lose the close-on-exec flag, so its stdout survives execve while the
  // original pipe ends close.
  if (pipe2(out, O_CLOEXEC) != 0) return;

  std::vector<std::string> argv{std::string(KW_BIN_DIR) + "/kwhttpd"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp;
  for (char** e = environ; *e; ++e) envp.emplace_back(*e);
  envp.insert(envp.end(), env.begin(), env.end());
  // These arrays point into the strings of argv and envp, which must not change until execve.
  // Building them before fork spares the child any allocation.
  std::vector<char*> av, ev;
  for (auto& s : argv) av.push_back(s.data());
  av.push_back(nullptr);
  for (auto& s : envp) ev.push_back(s.data());
  ev.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(errFd, 2);
    if (fileLimit) {
      // Applied in the child only, so the test process keeps its own limit.
      rlimit files{fileLimit, fileLimit};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    execve(av[0], av.data(), ev.data());
    // Reached only if execve fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With the parent's write end closed, read reports end of file if the child dies before
  // announcing its port.
  close(out[1]);
  close(errFd);
  // The first line on stdout announces the port.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, Remaining(deadline)) <= 0) break;
    char c[256];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  close(out[0]);
  // The last colon precedes the port, after those in the prefix and the URL.
  size_t colon = line.rfind(':');
  if (line.rfind("kwhttpd: listening on http://", 0) == 0 && colon != std::string::npos)
    port_ = static_cast<unsigned>(std::stoul(line.substr(colon + 1)));
}

Kwhttpd::~Kwhttpd() {
  if (pid_ > 0 && status_ < 0) Stop(SIGKILL);
  unlink(stderrPath_.c_str());
}

int Kwhttpd::Wait(std::chrono::milliseconds timeout) {
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      // Death by signal is reported as 128 plus its number, so SIGKILL gives 137. The result is
      // cached because a process can be reaped only once.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

int Kwhttpd::Stop(int signal, std::chrono::milliseconds timeout) {
  if (status_ >= 0) return status_;
  kill(pid_, signal);
  int status = Wait(timeout);
  if (status < 0) {
    kill(pid_, SIGKILL);
    Wait(5s);
  }
  // Still -1 when SIGKILL was needed, so a test can tell a forced end from a clean stop; later
  // calls return the cached status.
  return status;
}

std::string Kwhttpd::Stderr() const {
  std::ifstream in(stderrPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kwtest
