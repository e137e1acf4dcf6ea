// SIGINT and SIGTERM while a message loop runs: the program is asked to end as when the user
// closes its main window, instead of dying in the middle of whatever it was doing (or, with
// SDL's own handlers, not ending at all).
//
// The signal handler only writes a byte to a pipe (all a handler may safely do); a watcher
// thread turns that byte into a pending request and wakes the loop, and the loop's own thread
// serves the request between two messages by calling the termination handler. Outside every
// loop the signals keep the dispositions the program had, so a computing program still stops
// at Ctrl+C.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "win/MessageQueue.h"
#include "win/WindowImpl.h"

namespace win {

using namespace detail;

namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gRequested{false};

std::mutex gLock;  // guards everything below
TerminationHandler gHandler;
int gDepth = 0;
std::thread::id gLoopThread;
std::weak_ptr<Queue> gLoopQueue;
struct sigaction gPreviousInt, gPreviousTerm;

extern "C" void OnTerminationSignal(int) {
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(gPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// Runs for the life of the process once a loop has installed the handlers.
void WatchSignals() {
  char buffer[64];
  for (;;) {
    ssize_t n = read(gPipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    gRequested.store(true);
    std::shared_ptr<Queue> queue;
    {
      std::lock_guard<std::mutex> g(gLock);
      queue = gLoopQueue.lock();
    }
    if (queue) WakeQueue(*queue);
    WakeDisplay();
  }
}

// The pipe and its watcher, once per process; false when the pipe cannot be made (the signals
// then keep their dispositions).
bool StartWatcher() {
  static bool started = [] {
    if (pipe2(gPipe, O_CLOEXEC) != 0) return false;
    fcntl(gPipe[1], F_SETFL, fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(WatchSignals).detach();
    return true;
  }();
  return started;
}

}  // namespace

void SetTerminationHandler(TerminationHandler handler) {
  std::lock_guard<std::mutex> g(gLock);
  gHandler = std::move(handler);
}

namespace detail {

TerminationSignalScope::TerminationSignalScope() {
  std::lock_guard<std::mutex> g(gLock);
  if (gDepth > 0) {
    if (gLoopThread != std::this_thread::get_id()) return;  // another thread's loop serves them
    ++gDepth;
    active_ = true;
    return;
  }
  if (!StartWatcher()) return;
  gRequested.store(false);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gPreviousInt);
  sigaction(SIGTERM, &action, &gPreviousTerm);
  gDepth = 1;
  gLoopThread = std::this_thread::get_id();
  gLoopQueue = ThisQueuePtr();
  active_ = true;
}

TerminationSignalScope::~TerminationSignalScope() {
  if (!active_) return;
  std::lock_guard<std::mutex> g(gLock);
  if (--gDepth > 0) return;
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGTERM, &gPreviousTerm, nullptr);
  gLoopQueue.reset();
}

void ServeTerminationRequest() {
  if (!gRequested.load()) return;
  TerminationHandler handler;
  {
    std::lock_guard<std::mutex> g(gLock);
    if (gDepth == 0 || gLoopThread != std::this_thread::get_id()) return;
    if (!gRequested.exchange(false)) return;
    handler = gHandler;
  }
  if (handler)
    handler();
  else
    PostQuitMessage(0);
}

}  // namespace detail

}  // namespace win
