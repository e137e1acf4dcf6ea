// The event loop thread, the apartment, and the remote references in both directions (see
// Runtime.h): the RemoteRef of a capability that came in, whose calls block their thread while it
// serves the apartment, and the RemoteObject server of an object of this process that went out,
// whose calls run in the apartment through the stub built from the interface's type information.
#include <openssl/crypto.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "com/Activation.h"
#include "comrpc/Runtime.h"

namespace comrpc {

using com::HRESULT;
using com::remote::CallReply;
using com::remote::WireValue;

// ---- the loop ----

namespace {

// About how large the message of a call or reply carrying `values` is (and `extraWords` more),
// so that it is built in a buffer of its size instead of the RPC system's default of 8 KiB; a
// message that outgrows it simply takes another.
capnp::MessageSize MessageSizeOf(const std::vector<WireValue>& values, std::size_t extraWords = 0) {
  std::size_t words = 24 + extraWords;  // the call's own fields and the RPC system's envelope
  unsigned caps = 0;
  for (const WireValue& v : values) {
    words += 4 + (v.Text.size() + 3) / 4;
    if (v.Vt == com::VT_UNKNOWN || v.Vt == com::VT_DISPATCH) {
      words += 4;
      ++caps;
    }
  }
  return capnp::MessageSize{words, caps};
}

class LogFailures final : public kj::TaskSet::ErrorHandler {
 public:
  void taskFailed(kj::Exception&&) override {}  // each task reports its own failure
};

kj::Duration CallTimeout() {
  const char* s = std::getenv("KW_COM_CALL_TIMEOUT");
  double seconds = s && *s ? std::atof(s) : 30.0;
  if (!(seconds > 0)) seconds = 30.0;
  return static_cast<int64_t>(seconds * 1000) * kj::MILLISECONDS;
}

HRESULT FromException(const kj::Exception& e) {
  return e.getType() == kj::Exception::Type::DISCONNECTED ? com::remote::RPC_E_DISCONNECTED
                                                          : com::remote::RPC_E_SERVERFAULT;
}

}  // namespace

Loop& Loop::Get() {
  static Loop* loop = new Loop;
  return *loop;
}

Loop::Loop() {
  std::mutex m;
  std::condition_variable ready;
  std::unique_lock<std::mutex> lock(m);
  thread_ = std::thread([&] {
    auto io = kj::setupAsyncIo();
    auto stop = kj::newPromiseAndFulfiller<void>();
    LogFailures failures;
    kj::TaskSet tasks(failures);
    {
      std::lock_guard<std::mutex> l(m);
      io_ = &io;
      tasks_ = &tasks;
      stop_ = kj::mv(stop.fulfiller);
      executor_ = &kj::getCurrentThreadExecutor();
      // Under the lock: the constructor, and with it `ready`, ends as soon as it sees executor_.
      ready.notify_one();
    }
    tasks.add(RunPosted());
    stop.promise.wait(io.waitScope);
    stopping_ = true;
    if (onStop_) onStop_();
    stop_ = nullptr;
    tasks_ = nullptr;
    OPENSSL_thread_stop();  // the TLS library's state of this thread
  });
  ready.wait(lock, [&] { return executor_ != nullptr; });
}

void Loop::Post(std::function<void()> fn) {
  std::vector<std::function<void()>> one;
  one.push_back(std::move(fn));
  PostAll(std::move(one));
}

void Loop::PostAll(std::vector<std::function<void()>> fns) {
  if (fns.empty()) return;
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> wake;
  {
    std::lock_guard<std::mutex> lock(postedLock_);
    if (posted_.empty())
      posted_ = std::move(fns);
    else
      for (auto& fn : fns) posted_.push_back(std::move(fn));
    wake = kj::mv(wake_);
  }
  if (wake) wake->fulfill();
}

// On the loop thread: runs what was posted, then waits for more. A failure is the posted work's
// to report; it never stops the loop from taking more.
kj::Promise<void> Loop::RunPosted() {
  std::vector<std::function<void()>> now;
  auto next = kj::newPromiseAndCrossThreadFulfiller<void>();
  {
    std::lock_guard<std::mutex> lock(postedLock_);
    now.swap(posted_);
    wake_ = kj::mv(next.fulfiller);
  }
  for (auto& fn : now) kj::runCatchingExceptions([&] { fn(); });
  return next.promise.then([this] { return RunPosted(); });
}

void Loop::StopAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit([] { Get().Stop(); }); });
}

void Loop::Stop() {
  executor_->executeSync([this] { stop_->fulfill(); });
  stopped_ = true;
  thread_.join();
}

void Connection::Watch() {
  watch = network->onDisconnect()
              .then([this] { broken = true; }, [this](kj::Exception&&) { broken = true; })
              .eagerlyEvaluate(nullptr);
}

// ---- the apartment ----

namespace apartment {

namespace {

// A thread waiting for the reply of its own call.
struct Waiter {
  std::condition_variable wake;
  bool done = false;
};

struct State {
  std::mutex lock;
  std::condition_variable serve;
  std::deque<std::function<void()>> jobs;
  std::vector<std::shared_ptr<Waiter>> waiting;  // the innermost last
  bool serving = false, quit = false;
};
State& Apartment() {
  static auto* s = new State;  // never destroyed: jobs may come during exit
  return *s;
}

// The answers of the jobs this thread ran, not yet sent to the loop: Answer gathers them while
// more jobs wait, and they go together once none does (or many have gathered), and always
// before the thread waits.
thread_local std::vector<std::function<void()>> tAnswers;
thread_local bool tRunningJob = false;
constexpr std::size_t kAnswersPerWake = 64;

void SendAnswers(std::unique_lock<std::mutex>& lock) {
  if (tAnswers.empty()) return;
  std::vector<std::function<void()>> answers;
  answers.swap(tAnswers);
  lock.unlock();
  Loop::Get().PostAll(std::move(answers));
  lock.lock();
}

// Runs the first job waiting, without the lock; false when there is none.
bool RunOne(std::unique_lock<std::mutex>& lock) {
  State& a = Apartment();
  if (a.jobs.empty()) return false;
  auto job = std::move(a.jobs.front());
  a.jobs.pop_front();
  lock.unlock();
  const bool nested = std::exchange(tRunningJob, true);
  job();
  job = nullptr;
  tRunningJob = nested;
  lock.lock();
  if (a.jobs.empty() || tAnswers.size() >= kAnswersPerWake) SendAnswers(lock);
  return true;
}

void ServeLoop(bool untilQuit) {
  State& a = Apartment();
  std::unique_lock<std::mutex> lock(a.lock);
  while (!(untilQuit && a.quit))
    if (!RunOne(lock)) {
      SendAnswers(lock);
      if (a.jobs.empty() && !(untilQuit && a.quit)) a.serve.wait(lock);
    }
}

}  // namespace

namespace {

// Hands jobs to the apartment: to the innermost thread waiting for a reply, else the serving one.
void Deliver(std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  State& a = Apartment();
  std::unique_lock<std::mutex> lock(a.lock);
  for (auto& job : jobs) a.jobs.push_back(std::move(job));
  jobs.clear();
  // The thread woken takes the lock at once: it is let go first.
  if (!a.waiting.empty()) {
    std::shared_ptr<Waiter> innermost = a.waiting.back();
    lock.unlock();
    innermost->wake.notify_one();
    return;
  }
  if (!a.serving) {
    a.serving = true;
    std::thread([] {
      com::CoInitialize(nullptr);
      ServeLoop(false);
    }).detach();
  }
  lock.unlock();
  a.serve.notify_one();
}

// What the loop thread posted in this turn of the loop, delivered when the turn ends or once
// there are kJobsPerDelivery.
constexpr std::size_t kJobsPerDelivery = 64;
std::vector<std::function<void()>> gFromLoop;
bool gFromLoopScheduled = false;

void DeliverFromLoop() {
  gFromLoopScheduled = false;
  Deliver(gFromLoop);
}

}  // namespace

void Post(std::function<void()> job) {
  if (!Loop::Get().OnLoopThread()) {
    std::vector<std::function<void()>> one;
    one.push_back(std::move(job));
    return Deliver(one);
  }
  gFromLoop.push_back(std::move(job));
  if (gFromLoop.size() >= kJobsPerDelivery) return Deliver(gFromLoop);  // a long turn does not hold them back
  if (gFromLoopScheduled) return;
  gFromLoopScheduled = true;
  Loop::Get().Tasks().add(kj::evalLast([] { DeliverFromLoop(); }));
}

void Answer(std::function<void()> fn) {
  if (tRunningJob)
    tAnswers.push_back(std::move(fn));
  else
    Loop::Get().Post(std::move(fn));
}

void WillServe() {
  State& a = Apartment();
  std::lock_guard<std::mutex> lock(a.lock);
  a.serving = true;
}

void Serve() {
  WillServe();
  ServeLoop(true);
}

void Drain() {
  if (!Loop::Get().Stopped()) Loop::Get().Run([] { DeliverFromLoop(); });  // what the loop holds back
  std::unique_lock<std::mutex> lock(Apartment().lock);
  while (RunOne(lock)) {
  }
}

void Quit() {
  State& a = Apartment();
  std::lock_guard<std::mutex> lock(a.lock);
  a.quit = true;
  a.serve.notify_all();
}

// Starts a call with `start`, whose argument takes the call's result, and waits for that result
// running the apartment's calls meanwhile; returns the result.
template <typename T>
T WaitServing(const std::function<void(std::function<void(T)>)>& start) {
  State& a = Apartment();
  auto waiter = std::make_shared<Waiter>();
  auto result = std::make_shared<T>();
  std::unique_lock<std::mutex> lock(a.lock);
  a.waiting.push_back(waiter);  // before the call leaves: its callbacks come to this thread
  lock.unlock();
  start([waiter, result](T value) {
    {
      std::lock_guard<std::mutex> held(Apartment().lock);
      *result = std::move(value);
      waiter->done = true;
    }
    waiter->wake.notify_one();  // the waiter is shared: it lives until this is done
  });
  lock.lock();
  while (!waiter->done)
    if (!RunOne(lock)) {
      SendAnswers(lock);
      if (!waiter->done && a.jobs.empty()) waiter->wake.wait(lock);
    }
  a.waiting.erase(std::find(a.waiting.begin(), a.waiting.end(), waiter));
  // A job that came for this thread as it finished goes to another.
  if (!a.jobs.empty()) {
    if (!a.waiting.empty())
      a.waiting.back()->wake.notify_one();
    else
      a.serve.notify_one();
  }
  return std::move(*result);
}

}  // namespace apartment

// ---- references that came in ----

namespace {

std::map<capnp::ClientHook*, std::weak_ptr<com::remote::RemoteRef>>& Imports() {
  static auto* m = new std::map<capnp::ClientHook*, std::weak_ptr<com::remote::RemoteRef>>;
  return *m;
}

class ObjectServer;
std::map<capnp::ClientHook*, ObjectServer*>& ExportsByHook() {
  static auto* m = new std::map<capnp::ClientHook*, ObjectServer*>;
  return *m;
}
std::map<com::IUnknown*, ObjectServer*>& ExportsByObject() {
  static auto* m = new std::map<com::IUnknown*, ObjectServer*>;
  return *m;
}
std::atomic<uint32_t> gExported{0};

capnp::ClientHook* HookOf(capnp::Capability::Client& c) {
  capnp::Capability::Client copy = c;
  return capnp::ClientHook::from(kj::mv(copy)).get();
}

class RemoteRefImpl final : public com::remote::RemoteRef {
 public:
  RemoteRefImpl(std::shared_ptr<Connection> c, RemoteObject::Client object, capnp::ClientHook* hook)
      : connection_(new std::shared_ptr<Connection>(std::move(c))),
        object_(new RemoteObject::Client(kj::mv(object))),
        hook_(hook) {}
  ~RemoteRefImpl() noexcept override {
    if (Loop::Get().Stopped()) return;  // the process is ending: nothing is left to tell
    // The capability is released on the thread that owns it; that sends the release.
    Loop::Get().Run([this] {
      auto it = Imports().find(hook_);
      if (it != Imports().end() && it->second.expired()) Imports().erase(it);
      delete object_;
      delete connection_;
    });
  }

  RemoteObject::Client Capability() const { return *object_; }

  CallReply Call(com::REFIID iid, uint16_t slot, const std::vector<WireValue>& args) override {
    if (Loop::Get().Stopped() || Loop::Get().OnLoopThread())
      return CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt};
    if (auto failed = Drain()) return std::move(*failed);
    const com::IID target = iid;
    // The request is made on the loop while this thread waits for the reply: `args` lives until then.
    return apartment::WaitServing<CallReply>([&](std::function<void(CallReply)> finish) {
      Loop::Get().Post([this, &args, target, slot, finish] {
        KJ_IF_MAYBE (e, kj::runCatchingExceptions([&] { StartCall(target, slot, args, finish); })) {
          finish(CallReply{FromException(*e), {}, std::nullopt});
        }
      });
    });
  }

  std::optional<CallReply> Send(com::REFIID iid, uint16_t slot, const std::vector<WireValue>& args) override {
    if (Loop::Get().Stopped() || Loop::Get().OnLoopThread())
      return CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt};
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(pipe_->lock);
        if (pipe_->failed) return std::exchange(pipe_->failed, std::nullopt);
        if (pipe_->inFlight < kMaxInFlight) {
          ++pipe_->inFlight;
          break;
        }
      }
      // Enough are on their way: this one waits until half of them came back, and then goes
      // too, so the pipe never runs dry.
      WaitUntilInFlight(kMaxInFlight / 2);
    }
    Loop::Get().Post(
        [this, iid = com::IID(iid), slot, args = std::make_shared<std::vector<WireValue>>(args), pipe = pipe_] {
          auto done = [pipe](CallReply reply) {
            std::vector<std::function<void(bool)>> ready;
            {
              std::lock_guard<std::mutex> lock(pipe->lock);
              if (com::FAILED(reply.Hr) && !pipe->failed) pipe->failed = std::move(reply);
              --pipe->inFlight;
              for (auto it = pipe->waiting.begin(); it != pipe->waiting.end();)
                if (pipe->inFlight <= it->first) {
                  ready.push_back(std::move(it->second));
                  it = pipe->waiting.erase(it);
                } else {
                  ++it;
                }
            }
            for (auto& r : ready) r(true);
          };
          KJ_IF_MAYBE (e, kj::runCatchingExceptions([&] { StartCall(iid, slot, *args, done); })) {
            done(CallReply{FromException(*e), {}, std::nullopt});
          }
        });
    return std::nullopt;
  }

  HRESULT QueryInterface(com::REFIID iid) override {
    if (Loop::Get().Stopped() || Loop::Get().OnLoopThread()) return com::remote::RPC_E_DISCONNECTED;
    const com::IID target = iid;
    return apartment::WaitServing<HRESULT>([&](std::function<void(HRESULT)> finish) {
      Loop::Get().Post([this, target, finish] {
        KJ_IF_MAYBE (e, kj::runCatchingExceptions([&] { StartQueryInterface(target, finish); })) {
          finish(FromException(*e));
        }
      });
    });
  }

 private:
  // Calls sent and not yet answered, the first failure among them not yet reported, and who waits
  // for their number to fall to a limit. Shared with the calls in flight, which may outlive the
  // reference.
  struct Pipe {
    std::mutex lock;
    unsigned inFlight = 0;
    std::optional<CallReply> failed;
    std::vector<std::pair<unsigned, std::function<void(bool)>>> waiting;
  };
  static constexpr unsigned kMaxInFlight = 512;

  // Waits (serving the apartment) until no more than `limit` sent calls are in flight.
  void WaitUntilInFlight(unsigned limit) {
    {
      std::lock_guard<std::mutex> lock(pipe_->lock);
      if (pipe_->inFlight <= limit) return;
    }
    apartment::WaitServing<bool>([&](std::function<void(bool)> finish) {
      {
        std::lock_guard<std::mutex> lock(pipe_->lock);
        if (pipe_->inFlight > limit) {
          pipe_->waiting.emplace_back(limit, std::move(finish));
          return;
        }
      }
      finish(true);
    });
  }

  // Waits (serving the apartment) until no sent call is in flight; the failure among them, if any.
  std::optional<CallReply> Drain() {
    WaitUntilInFlight(0);
    std::lock_guard<std::mutex> lock(pipe_->lock);
    return std::exchange(pipe_->failed, std::nullopt);
  }

  // On the loop: sends the call; `finish` receives its reply, a failure, or RPC_E_TIMEOUT.
  void StartCall(const com::IID& target, uint16_t slot, const std::vector<WireValue>& args,
                 const std::function<void(CallReply)>& finish) {
    if (*connection_ && (*connection_)->broken)
      return finish(CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt});
    auto req = object_->callRequest(MessageSizeOf(args));
    req.setIid(GuidBytes(target));
    req.setSlot(slot);
    PutValues(args, req.initArgs(static_cast<unsigned>(args.size())));
    std::shared_ptr<Connection> via = *connection_;
    auto reply = req.send().then(
        [via](capnp::Response<RemoteObject::CallResults> r) {
          CallReply out;
          out.Hr = r.getHresult();
          out.Outs = GetValues(r.getOuts(), via);
          if (r.getHasError()) {
            auto e = r.getError();
            com::remote::WireError w;
            w.Source = GetText(e.getSource());
            w.Description = GetText(e.getDescription());
            w.HelpFile = GetText(e.getHelpFile());
            w.HelpContext = e.getHelpContext();
            GetGuid(e.getIid(), w.Iid);
            out.Error = std::move(w);
          }
          return out;
        },
        [](kj::Exception&& e) {
          return CallReply{FromException(e), {}, std::nullopt};
        });
    Loop::Get().Tasks().add(Loop::Get()
                                .Io()
                                .provider->getTimer()
                                .afterDelay(CallTimeout())
                                .then([] {
                                  return CallReply{com::remote::RPC_E_TIMEOUT, {}, std::nullopt};
                                })
                                .exclusiveJoin(kj::mv(reply))
                                .then([finish](CallReply r) { finish(std::move(r)); }));
  }

  void StartQueryInterface(const com::IID& target, const std::function<void(HRESULT)>& finish) {
    if (*connection_ && (*connection_)->broken) return finish(com::remote::RPC_E_DISCONNECTED);
    auto req = object_->queryInterfaceRequest();
    req.setIid(GuidBytes(target));
    kj::Promise<HRESULT> hr = req.send().then(
        [](capnp::Response<RemoteObject::QueryInterfaceResults> r) { return static_cast<HRESULT>(r.getHresult()); },
        [](kj::Exception&& e) { return FromException(e); });
    Loop::Get().Tasks().add(Loop::Get()
                                .Io()
                                .provider->getTimer()
                                .afterDelay(CallTimeout())
                                .then([] { return com::remote::RPC_E_TIMEOUT; })
                                .exclusiveJoin(kj::mv(hr))
                                .then([finish](HRESULT r) { finish(r); }));
  }

  // Owned, but deleted by hand: on the loop thread, or never once it has ended.
  std::shared_ptr<Connection>* connection_;
  RemoteObject::Client* object_;
  capnp::ClientHook* hook_;
  std::shared_ptr<Pipe> pipe_ = std::make_shared<Pipe>();
};

// ---- objects that went out ----

// An object of this process as others hold it: its interfaces with their stubs. Used on the
// apartment's threads only.
struct Exported {
  com::ComPtr<com::IUnknown> object;  // its identity
  com::CLSID clsid{};
  struct Face {
    com::ComPtr<com::IUnknown> itf;
    std::unique_ptr<com::remote::InterfaceStub> stub;  // null: marshalled by hand, late bound, or IUnknown alone
  };
  std::map<com::IID, Face> faces;

  // The interface `iid` of the object with its stub; E_NOINTERFACE when either is missing.
  HRESULT Ensure(const com::IID& iid) {
    if (faces.count(iid)) return com::S_OK;
    Face f;
    if (iid == com::IUnknown::Iid || com::remote::IsHandMarshalled(iid) ||
        com::remote::IsLateBoundInterface(clsid, iid)) {
      if (HRESULT hr = object->QueryInterface(iid, f.itf.PutVoid()); com::FAILED(hr)) return hr;
    } else {
      com::ComPtr<com::ITypeInfo> info;
      if (com::remote::FindMarshalTypeInfo(clsid, iid, info.ReleaseAndGetAddressOf()) != com::S_OK)
        return com::E_NOINTERFACE;
      if (HRESULT hr = object->QueryInterface(iid, f.itf.PutVoid()); com::FAILED(hr)) return hr;
      f.stub = std::make_unique<com::remote::InterfaceStub>(info.Get(), clsid);
    }
    faces.emplace(iid, std::move(f));
    return com::S_OK;
  }

  CallReply Call(const com::IID& iid, uint16_t slot, const std::vector<WireValue>& args) {
    CallReply reply;
    if (HRESULT hr = Ensure(iid); com::FAILED(hr)) {
      reply.Hr = hr;
      return reply;
    }
    Face& f = faces.at(iid);
    if (f.stub) return f.stub->Invoke(f.itf.Get(), slot, args);
    if (com::remote::IsHandMarshalled(iid))
      return com::remote::InvokeHandMarshalled(f.itf.Get(), iid, slot, args, clsid);
    if (iid == com::IUnknown::Iid) {
      reply.Hr = com::E_INVALIDARG;
      return reply;
    }
    return com::remote::InvokeDispatch(static_cast<com::IDispatch*>(static_cast<void*>(f.itf.Get())), slot, args,
                                       clsid);
  }
};

// The fulfiller of a promise of the loop, carried through the apartment and back. The answers
// go back through Loop::Post, which wakes the loop once for all that came while it was busy
// (a fulfiller across threads would wake it for each).
template <typename T>
using LoopFulfiller = std::shared_ptr<kj::Own<kj::PromiseFulfiller<T>>>;
template <typename T>
LoopFulfiller<T> MakeLoopFulfiller(kj::Own<kj::PromiseFulfiller<T>> f) {
  return std::make_shared<kj::Own<kj::PromiseFulfiller<T>>>(kj::mv(f));
}
// Fulfils on the loop thread, where the fulfiller is also let go.
template <typename T>
void FulfillOnLoop(LoopFulfiller<T> fulfiller, T value) {
  apartment::Answer([fulfiller = std::move(fulfiller), value = std::make_shared<T>(std::move(value))]() mutable {
    (*fulfiller)->fulfill(kj::mv(*value));
    fulfiller.reset();
  });
}

class ObjectServer final : public RemoteObject::Server {
 public:
  explicit ObjectServer(std::shared_ptr<Exported> state) : state_(std::move(state)) {
    ++gExported;
    ExportsByObject()[state_->object.Get()] = this;
  }
  ~ObjectServer() noexcept {
    ExportsByObject().erase(state_->object.Get());
    for (auto it = ExportsByHook().begin(); it != ExportsByHook().end(); ++it)
      if (it->second == this) {
        ExportsByHook().erase(it);
        break;
      }
    // The object is released in the apartment, as its calls ran; at exit, here.
    if (Loop::Get().Stopping()) {
      state_.reset();
      --gExported;
      return;
    }
    apartment::Post([state = std::move(state_)]() mutable {
      state.reset();
      --gExported;
    });
  }
  const std::shared_ptr<Exported>& State() const { return state_; }
  RemoteObject::Client Cap() { return thisCap(); }

 protected:
  kj::Promise<void> call(CallContext context) override {
    auto params = context.getParams();
    com::IID iid{};
    if (!GetGuid(params.getIid(), iid)) {
      context.getResults().setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    auto args = std::make_shared<std::vector<WireValue>>(GetValues(params.getArgs(), nullptr));
    const uint16_t slot = params.getSlot();
    auto done = kj::newPromiseAndFulfiller<CallReply>();
    apartment::Post([state = state_, iid, slot, args, fulfiller = MakeLoopFulfiller(kj::mv(done.fulfiller))]() mutable {
      CallReply reply;
      try {
        reply = state->Call(iid, slot, *args);
      } catch (...) {  // the fulfiller must still go back to the loop
        reply = CallReply{com::remote::RPC_E_SERVERFAULT, {}, std::nullopt};
      }
      args->clear();
      FulfillOnLoop(std::move(fulfiller), std::move(reply));
    });
    return done.promise.then([context](CallReply reply) mutable {
      auto results = context.getResults(MessageSizeOf(
          reply.Outs,
          reply.Error
              ? 16 + (reply.Error->Source.size() + reply.Error->Description.size() + reply.Error->HelpFile.size()) / 4
              : 0));
      results.setHresult(reply.Hr);
      PutValues(reply.Outs, results.initOuts(static_cast<unsigned>(reply.Outs.size())));
      if (reply.Error) {
        results.setHasError(true);
        auto e = results.initError();
        PutText(reply.Error->Source, e.initSource(static_cast<unsigned>(reply.Error->Source.size())));
        PutText(reply.Error->Description, e.initDescription(static_cast<unsigned>(reply.Error->Description.size())));
        PutText(reply.Error->HelpFile, e.initHelpFile(static_cast<unsigned>(reply.Error->HelpFile.size())));
        e.setHelpContext(reply.Error->HelpContext);
        e.setIid(GuidBytes(reply.Error->Iid));
      }
    });
  }

  kj::Promise<void> queryInterface(QueryInterfaceContext context) override {
    com::IID iid{};
    if (!GetGuid(context.getParams().getIid(), iid)) {
      context.getResults().setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    auto done = kj::newPromiseAndFulfiller<HRESULT>();
    apartment::Post([state = state_, iid, fulfiller = MakeLoopFulfiller(kj::mv(done.fulfiller))]() mutable {
      FulfillOnLoop(std::move(fulfiller), state->Ensure(iid));
    });
    return done.promise.then([context](HRESULT hr) mutable { context.getResults().setHresult(hr); });
  }

 private:
  std::shared_ptr<Exported> state_;
};

}  // namespace

std::shared_ptr<com::remote::RemoteRef> RefFor(RemoteObject::Client object, const std::shared_ptr<Connection>& via) {
  capnp::ClientHook* hook = HookOf(object);
  auto it = Imports().find(hook);
  if (it != Imports().end())
    if (auto existing = it->second.lock()) return existing;
  auto ref = std::make_shared<RemoteRefImpl>(via, kj::mv(object), hook);
  Imports()[hook] = ref;
  return ref;
}

RemoteObject::Client Export(com::ComPtr<com::IUnknown> object, const com::CLSID& clsid) {
  auto found = ExportsByObject().find(object.Get());
  if (found != ExportsByObject().end()) return found->second->Cap();
  auto state = std::make_shared<Exported>();
  state->object = std::move(object);
  state->clsid = clsid;
  auto server = kj::heap<ObjectServer>(std::move(state));
  ObjectServer* raw = server.get();
  RemoteObject::Client client = kj::mv(server);
  ExportsByHook()[HookOf(client)] = raw;
  return client;
}

uint32_t ExportedObjects() {
  return gExported.load();
}

// ---- values ----

namespace {

void PutValue(const WireValue& w, Value::Builder b) {
  b.setVt(w.Vt);
  switch (w.Vt) {
    case com::VT_R4:
    case com::VT_R8:
    case com::VT_DATE:
      b.setReal(w.Real);
      break;
    case com::VT_BSTR:
    case com::VT_CLSID:
      PutText(w.Text, b.initText(static_cast<unsigned>(w.Text.size())));
      break;
    case com::VT_EMPTY:
    case com::VT_NULL:
      b.setNone();
      break;
    case com::VT_UNKNOWN:
    case com::VT_DISPATCH: {
      RemoteRefImpl* ref = dynamic_cast<RemoteRefImpl*>(w.Ref.get());
      if (!ref && !w.Object) {
        b.setNone();
        break;
      }
      auto o = b.initObject();
      PutGuid(w.ObjectIid, o.initIid(sizeof(com::GUID)));
      o.setCap(ref ? ref->Capability() : Export(w.Object, w.ObjectClass));
      break;
    }
    default:
      b.setInt(w.Int);
      break;
  }
}

WireValue GetValue(Value::Reader r, const std::shared_ptr<Connection>& via) {
  WireValue w;
  w.Vt = r.getVt();
  switch (r.which()) {
    case Value::INT:
      w.Int = r.getInt();
      break;
    case Value::REAL:
      w.Real = r.getReal();
      break;
    case Value::TEXT:
      w.Text = GetText(r.getText());
      break;
    case Value::OBJECT: {
      if (w.Vt != com::VT_UNKNOWN && w.Vt != com::VT_DISPATCH) break;
      auto o = r.getObject();
      if (!GetGuid(o.getIid(), w.ObjectIid)) break;
      RemoteObject::Client cap = o.getCap();
      auto home = ExportsByHook().find(HookOf(cap));
      if (home != ExportsByHook().end())
        w.Object = home->second->State()->object;
      else
        w.Ref = RefFor(kj::mv(cap), via);
      break;
    }
    default:
      break;
  }
  return w;
}

}  // namespace

void PutValues(const std::vector<WireValue>& v, capnp::List<Value>::Builder out) {
  for (unsigned i = 0; i < v.size(); ++i) PutValue(v[i], out[i]);
}

std::vector<WireValue> GetValues(capnp::List<Value>::Reader in, const std::shared_ptr<Connection>& via) {
  std::vector<WireValue> v;
  v.reserve(in.size());
  for (auto r : in) v.push_back(GetValue(r, via));
  return v;
}

}  // namespace comrpc
