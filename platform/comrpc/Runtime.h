// The process-wide machinery of the remote transport, shared by clients, the surrogate and
// anything else that holds or hands out remote references:
//
//  - Loop: the one thread that runs the RPC event loop; every connection and capability lives
//    on it, and other threads hand their work over.
//  - the apartment: where the calls that other machines make on this process's objects run. A
//    thread that waits for the reply of a call of its own runs them meanwhile (so a callback
//    made during a call runs on the caller's thread, as a single-threaded apartment does);
//    otherwise a serving thread runs them, one at a time: the surrogate's main thread, or, in a
//    client, a thread started when the first one comes.
//  - the references in both directions: RefFor gives the one RemoteRef of a capability that
//    came in, Export the one capability of an object of this process that goes out, and a
//    capability that comes back home is its object again.
#pragma once

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comrpc/Wire.h"

namespace comrpc {

class Loop {
 public:
  // The loop, started on first use. It is never destroyed: references may be released during
  // the process's exit; it stops at exit once StopAtExit was called.
  static Loop& Get();
  const kj::Executor& Executor() const { return *executor_; }
  kj::AsyncIoContext& Io() { return *io_; }
  // Work whose failure nobody waits for (the ends of calls, watches).
  kj::TaskSet& Tasks() { return *tasks_; }
  bool Stopped() const { return stopped_.load(); }
  // The loop is ending (the process exits): what it releases now is released on it.
  bool Stopping() const { return stopping_.load(); }
  bool OnLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // Runs `fn` on the loop thread and waits for it (at once when already there); after what this
  // thread posted before.
  template <typename Fn>
  void Run(Fn&& fn) {
    if (OnLoopThread()) return fn();
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    Post([&] {
      KJ_DEFER({
        std::lock_guard<std::mutex> l(lock);
        done = true;
        ran.notify_one();
      });
      fn();
    });
    std::unique_lock<std::mutex> l(lock);
    ran.wait(l, [&] { return done; });
  }
  // Runs `fn` on the loop thread soon, without waiting for it; calls posted from one thread run
  // in the order they were posted.
  void Post(std::function<void()> fn);
  // Posts several at once, waking the loop no more than once for them.
  void PostAll(std::vector<std::function<void()>> fns);
  // Ends the loop at exit; called once the TLS library is initialized, so that this runs before
  // the TLS library's own clean-up (exit handlers run in reverse order).
  void StopAtExit();
  // Called on the loop thread as it ends, to drop what still holds connections.
  void OnStop(std::function<void()> fn) { onStop_ = std::move(fn); }

 private:
  Loop();
  void Stop();
  std::thread thread_;
  kj::AsyncIoContext* io_ = nullptr;
  const kj::Executor* executor_ = nullptr;
  kj::TaskSet* tasks_ = nullptr;
  kj::Own<kj::PromiseFulfiller<void>> stop_;
  std::function<void()> onStop_;
  // The posted work, and the fulfiller that wakes the loop for it (null while it is awake).
  std::mutex postedLock_;
  std::vector<std::function<void()>> posted_;
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> wake_;
  kj::Promise<void> RunPosted();
  std::atomic<bool> stopped_{false}, stopping_{false};
};

// The calls that other machines make on this process's objects.
namespace apartment {
// Runs `job` on a thread of the apartment (see above); never on the loop thread. What the loop
// thread posts during one turn is handed over together when the turn ends.
void Post(std::function<void()> job);
// Runs `fn` on the loop thread; from a job of the apartment, it goes together with what the jobs
// that follow it at once send back.
void Answer(std::function<void()> fn);
// Makes the calling thread the apartment's serving thread and serves until `Quit`.
void Serve();
// The calling thread will Serve: what comes before it does waits for it, rather than starting
// a serving thread of its own.
void WillServe();
void Quit();
// Runs on the calling thread what is waiting (the releases of objects as the process ends).
void Drain();
}  // namespace apartment

// One RPC connection (to an activation service, or the surrogate's to its service); used on the
// loop thread only.
struct Connection {
  kj::Own<kj::TlsContext> tls;
  kj::Own<kj::AsyncIoStream> stream;
  kj::Own<capnp::TwoPartyVatNetwork> network;
  kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc;
  kj::Maybe<Activator::Client> activator;  // the peer's bootstrap: an activation service's,
  kj::Maybe<Redeemer::Client> redeemer;    // or a surrogate's

  kj::Promise<void> watch = nullptr;
  bool broken = false;
  // Marks the connection broken when its network ends.
  void Watch();
};

// The values of a call or reply, with the interface pointers among them (loop thread only).
void PutValues(const std::vector<com::remote::WireValue>& v, capnp::List<Value>::Builder out);
std::vector<com::remote::WireValue> GetValues(capnp::List<Value>::Reader in, const std::shared_ptr<Connection>& via);

// The remote reference of a capability that came over `via` (null when it came with a call
// from elsewhere: its calls then learn of a dropped connection from the RPC system). Loop thread only.
std::shared_ptr<com::remote::RemoteRef> RefFor(RemoteObject::Client object, const std::shared_ptr<Connection>& via);

// The capability of `object` (its identity); the class `clsid`'s type library describes its
// interfaces. The same object gives the same capability while it is held. Loop thread only.
RemoteObject::Client Export(com::ComPtr<com::IUnknown> object, const com::CLSID& clsid);

// The number of this process's objects that other machines hold.
uint32_t ExportedObjects();

}  // namespace comrpc
