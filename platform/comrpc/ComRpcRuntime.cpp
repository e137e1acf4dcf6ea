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
  kj::Own<kj::CrossThreadPromiseFulfiller<void>> wake;
  {
    std::lock_guard<std::mutex> lock(postedLock_);
    posted_.push_back(std::move(fn));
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
  watch = network->onDisconnect().then([this] { broken = true; }, [this](kj::Exception&&) {
                                   broken = true;
                                 }).eagerlyEvaluate(nullptr);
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
  std::vector<Waiter*> waiting;  // the innermost last
  bool serving = false, quit = false;
};
State& Apartment() {
  static auto* s = new State;  // never destroyed: jobs may come during exit
  return *s;
}

// Runs the first job waiting, without the lock; false when there is none.
bool RunOne(std::unique_lock<std::mutex>& lock) {
  State& a = Apartment();
  if (a.jobs.empty()) return false;
  auto job = std::move(a.jobs.front());
  a.jobs.pop_front();
  lock.unlock();
  job();
  job = nullptr;
  lock.lock();
  return true;
}

void ServeLoop(bool untilQuit) {
  State& a = Apartment();
  std::unique_lock<std::mutex> lock(a.lock);
  while (!(untilQuit && a.quit))
    if (!RunOne(lock)) a.serve.wait(lock);
}

}  // namespace

void Post(std::function<void()> job) {
  State& a = Apartment();
  std::lock_guard<std::mutex> lock(a.lock);
  a.jobs.push_back(std::move(job));
  if (!a.waiting.empty()) {
    a.waiting.back()->wake.notify_one();
    return;
  }
  if (!a.serving) {
    a.serving = true;
    std::thread([] {
      com::CoInitialize(nullptr);
      ServeLoop(false);
    }).detach();
  }
  a.serve.notify_one();
}

void Serve() {
  {
    State& a = Apartment();
    std::lock_guard<std::mutex> lock(a.lock);
    a.serving = true;
  }
  ServeLoop(true);
}

void Drain() {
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
  a.waiting.push_back(waiter.get());  // before the call leaves: its callbacks come to this thread
  lock.unlock();
  start([waiter, result](T value) {
    std::lock_guard<std::mutex> lock(Apartment().lock);
    *result = std::move(value);
    waiter->done = true;
    waiter->wake.notify_one();
  });
  lock.lock();
  while (!waiter->done)
    if (!RunOne(lock)) waiter->wake.wait(lock);
  a.waiting.erase(std::find(a.waiting.begin(), a.waiting.end(), waiter.get()));
  // A job that came for this thread as it finished goes to another.
  if (!a.jobs.empty()) {
    if (!a.waiting.empty()) a.waiting.back()->wake.notify_one();
    else a.serve.notify_one();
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
      : connection_(new std::shared_ptr<Connection>(std::move(c))), object_(new RemoteObject::Client(kj::mv(object))),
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
    if (Loop::Get().Stopped() || Loop::Get().OnLoopThread()) return CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt};
    if (auto failed = Drain()) return std::move(*failed);
    const com::IID target = iid;
    // The request is made on the loop while this thread waits for the reply: `args` lives until then.
    return apartment::WaitServing<CallReply>([&](std::function<void(CallReply)> finish) {
      Loop::Get().Post([this, &args, target, slot, finish] {
        KJ_IF_MAYBE(e, kj::runCatchingExceptions([&] { StartCall(target, slot, args, finish); })) {
          finish(CallReply{FromException(*e), {}, std::nullopt});
        }
      });
    });
  }

  std::optional<CallReply> Send(com::REFIID iid, uint16_t slot, const std::vector<WireValue>& args) override {
    if (Loop::Get().Stopped() || Loop::Get().OnLoopThread()) return CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt};
    bool full = false;
    {
      std::lock_guard<std::mutex> lock(pipe_->lock);
      if (pipe_->failed) return std::exchange(pipe_->failed, std::nullopt);
      full = pipe_->inFlight >= kMaxInFlight;
      if (!full) ++pipe_->inFlight;
    }
    if (full) {  // enough are on their way: this one waits for them and for its own reply
      CallReply reply = Call(iid, slot, args);
      if (com::FAILED(reply.Hr)) return reply;
      return std::nullopt;
    }
    Loop::Get().Post([this, iid = com::IID(iid), slot, args = std::make_shared<std::vector<WireValue>>(args), pipe = pipe_] {
      auto done = [pipe](CallReply reply) {
        std::vector<std::function<void(bool)>> drained;
        {
          std::lock_guard<std::mutex> lock(pipe->lock);
          if (com::FAILED(reply.Hr) && !pipe->failed) pipe->failed = std::move(reply);
          if (--pipe->inFlight == 0) drained.swap(pipe->drained);
        }
        for (auto& d : drained) d(true);
      };
      KJ_IF_MAYBE(e, kj::runCatchingExceptions([&] { StartCall(iid, slot, *args, done); })) {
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
        KJ_IF_MAYBE(e, kj::runCatchingExceptions([&] { StartQueryInterface(target, finish); })) { finish(FromException(*e)); }
      });
    });
  }

 private:
  // Calls sent and not yet answered, the first failure among them not yet reported, and who waits
  // for them all. Shared with the calls in flight, which may outlive the reference.
  struct Pipe {
    std::mutex lock;
    unsigned inFlight = 0;
    std::optional<CallReply> failed;
    std::vector<std::function<void(bool)>> drained;
  };
  static constexpr unsigned kMaxInFlight = 4096;

  // Waits (serving the apartment) until no sent call is in flight; the failure among them, if any.
  std::optional<CallReply> Drain() {
    {
      std::lock_guard<std::mutex> lock(pipe_->lock);
      if (pipe_->inFlight == 0) return std::exchange(pipe_->failed, std::nullopt);
    }
    apartment::WaitServing<bool>([&](std::function<void(bool)> finish) {
      {
        std::lock_guard<std::mutex> lock(pipe_->lock);
        if (pipe_->inFlight != 0) {
          pipe_->drained.push_back(std::move(finish));
          return;
        }
      }
      finish(true);
    });
    std::lock_guard<std::mutex> lock(pipe_->lock);
    return std::exchange(pipe_->failed, std::nullopt);
  }

  // On the loop: sends the call; `finish` receives its reply, a failure, or RPC_E_TIMEOUT.
  void StartCall(const com::IID& target, uint16_t slot, const std::vector<WireValue>& args,
                 const std::function<void(CallReply)>& finish) {
    if (*connection_ && (*connection_)->broken) return finish(CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt});
    auto req = object_->callRequest();
    req.setIid(GuidBytes(target));
    req.setSlot(slot);
    PutValues(args, req.initArgs(static_cast<unsigned>(args.size())));
    std::shared_ptr<Connection> via = *connection_;
    auto reply = req.send().then([via](capnp::Response<RemoteObject::CallResults> r) {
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
    }, [](kj::Exception&& e) { return CallReply{FromException(e), {}, std::nullopt}; });
    Loop::Get().Tasks().add(Loop::Get().Io().provider->getTimer().afterDelay(CallTimeout()).then([] {
      return CallReply{com::remote::RPC_E_TIMEOUT, {}, std::nullopt};
    }).exclusiveJoin(kj::mv(reply)).then([finish](CallReply r) { finish(std::move(r)); }));
  }

  void StartQueryInterface(const com::IID& target, const std::function<void(HRESULT)>& finish) {
    if (*connection_ && (*connection_)->broken) return finish(com::remote::RPC_E_DISCONNECTED);
    auto req = object_->queryInterfaceRequest();
    req.setIid(GuidBytes(target));
    kj::Promise<HRESULT> hr = req.send().then([](capnp::Response<RemoteObject::QueryInterfaceResults> r) {
      return static_cast<HRESULT>(r.getHresult());
    }, [](kj::Exception&& e) { return FromException(e); });
    Loop::Get().Tasks().add(Loop::Get().Io().provider->getTimer().afterDelay(CallTimeout()).then([] {
      return com::remote::RPC_E_TIMEOUT;
    }).exclusiveJoin(kj::mv(hr)).then([finish](HRESULT r) { finish(r); }));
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
    if (iid == com::IUnknown::Iid || com::remote::IsHandMarshalled(iid) || com::remote::IsLateBoundInterface(clsid, iid)) {
      if (HRESULT hr = object->QueryInterface(iid, f.itf.PutVoid()); com::FAILED(hr)) return hr;
    } else {
      com::ComPtr<com::ITypeInfo> info;
      if (com::remote::FindMarshalTypeInfo(clsid, iid, info.ReleaseAndGetAddressOf()) != com::S_OK) return com::E_NOINTERFACE;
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
    if (com::remote::IsHandMarshalled(iid)) return com::remote::InvokeHandMarshalled(f.itf.Get(), iid, slot, args, clsid);
    if (iid == com::IUnknown::Iid) {
      reply.Hr = com::E_INVALIDARG;
      return reply;
    }
    return com::remote::InvokeDispatch(static_cast<com::IDispatch*>(static_cast<void*>(f.itf.Get())), slot, args, clsid);
  }
};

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
    auto done = kj::newPromiseAndCrossThreadFulfiller<CallReply>();
    auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<CallReply>>>(kj::mv(done.fulfiller));
    apartment::Post([state = state_, iid, slot, args, fulfiller] {
      CallReply reply = state->Call(iid, slot, *args);
      args->clear();
      (*fulfiller)->fulfill(kj::mv(reply));
    });
    return done.promise.then([context](CallReply reply) mutable {
      auto results = context.getResults();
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
    auto done = kj::newPromiseAndCrossThreadFulfiller<HRESULT>();
    auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<HRESULT>>>(kj::mv(done.fulfiller));
    apartment::Post([state = state_, iid, fulfiller] { (*fulfiller)->fulfill(state->Ensure(iid)); });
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

uint32_t ExportedObjects() { return gExported.load(); }

// ---- values ----

namespace {

void PutValue(const WireValue& w, Value::Builder b) {
  b.setVt(w.Vt);
  switch (w.Vt) {
    case com::VT_R4: case com::VT_R8: case com::VT_DATE: b.setReal(w.Real); break;
    case com::VT_BSTR: case com::VT_CLSID: PutText(w.Text, b.initText(static_cast<unsigned>(w.Text.size()))); break;
    case com::VT_EMPTY: case com::VT_NULL: b.setNone(); break;
    case com::VT_UNKNOWN: case com::VT_DISPATCH: {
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
    default: b.setInt(w.Int); break;
  }
}

WireValue GetValue(Value::Reader r, const std::shared_ptr<Connection>& via) {
  WireValue w;
  w.Vt = r.getVt();
  switch (r.which()) {
    case Value::INT: w.Int = r.getInt(); break;
    case Value::REAL: w.Real = r.getReal(); break;
    case Value::TEXT: w.Text = GetText(r.getText()); break;
    case Value::OBJECT: {
      if (w.Vt != com::VT_UNKNOWN && w.Vt != com::VT_DISPATCH) break;
      auto o = r.getObject();
      if (!GetGuid(o.getIid(), w.ObjectIid)) break;
      RemoteObject::Client cap = o.getCap();
      auto home = ExportsByHook().find(HookOf(cap));
      if (home != ExportsByHook().end()) w.Object = home->second->State()->object;
      else w.Ref = RefFor(kj::mv(cap), via);
      break;
    }
    default: break;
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
