// The client side of the remote-activation transport: TLS connections to activation services,
// one per service and process, and the references to the objects they hand out.
//
// Every connection and capability lives on one thread of its own that runs the event loop; the
// callers' threads (COM apartments, which know nothing of it) hand their work over and block
// until it is done. A call that the service does not answer within KW_COM_CALL_TIMEOUT seconds
// (default 30) gives RPC_E_TIMEOUT; a connection that drops fails every call in flight and every
// later one with RPC_E_DISCONNECTED, and the next activation opens a new connection.
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "comrpc/Wire.h"

namespace comrpc {

namespace {

using com::HRESULT;
using com::remote::CallReply;
using com::remote::WireValue;

std::mutex gConnectionsLock;
struct Connection;
std::map<std::string, std::shared_ptr<Connection>>& Connections() {
  static auto* m = new std::map<std::string, std::shared_ptr<Connection>>;
  return *m;
}

// The event loop thread, started on first use. At exit it drops the connections that no
// reference holds any more and ends, before the sanitizers' exit checks look at live threads;
// references released after that are left to the process's end.
class Loop {
 public:
  static Loop& Get() {
    static Loop* loop = new Loop;  // never destroyed: references may be released during exit
    return *loop;
  }
  const kj::Executor& Executor() const { return *executor_; }
  kj::AsyncIoContext& Io() { return *io_; }
  bool Stopped() const { return stopped_.load(); }

 private:
  Loop() {
    std::mutex m;
    std::condition_variable ready;
    std::unique_lock<std::mutex> lock(m);
    thread_ = std::thread([&] {
      auto io = kj::setupAsyncIo();
      auto stop = kj::newPromiseAndFulfiller<void>();
      {
        std::lock_guard<std::mutex> l(m);
        io_ = &io;
        stop_ = kj::mv(stop.fulfiller);
        executor_ = &kj::getCurrentThreadExecutor();
      }
      ready.notify_one();
      stop.promise.wait(io.waitScope);
      {
        std::lock_guard<std::mutex> l(gConnectionsLock);
        Connections().clear();
      }
      stop_ = nullptr;
      OPENSSL_thread_stop();  // the TLS library's state of this thread
    });
    ready.wait(lock, [&] { return executor_ != nullptr; });
  }

 public:
  // Ends the loop at exit; called once the TLS library is initialized, so that this runs before
  // the TLS library's own clean-up (exit handlers run in reverse order).
  void StopAtExit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { Get().Stop(); }); });
  }

 private:
  void Stop() {
    executor_->executeSync([this] { stop_->fulfill(); });
    stopped_ = true;
    thread_.join();
  }
  std::thread thread_;
  kj::AsyncIoContext* io_ = nullptr;
  const kj::Executor* executor_ = nullptr;
  kj::Own<kj::PromiseFulfiller<void>> stop_;
  std::atomic<bool> stopped_{false};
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

std::string ReadFile(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot read " + path;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One TLS connection to a service; created, used and destroyed on the loop thread.
struct Connection {
  kj::Own<kj::TlsContext> tls;
  kj::Own<kj::AsyncIoStream> stream;
  kj::Own<capnp::TwoPartyVatNetwork> network;
  kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc;
  kj::Maybe<Activator::Client> activator;
  kj::Promise<void> watch = nullptr;
  bool broken = false;
};

class RemoteRefImpl final : public com::remote::RemoteRef {
 public:
  RemoteRefImpl(std::shared_ptr<Connection> c, RemoteObject::Client object)
      : connection_(new std::shared_ptr<Connection>(std::move(c))), object_(new RemoteObject::Client(kj::mv(object))) {}
  ~RemoteRefImpl() noexcept override {
    if (Loop::Get().Stopped()) return;  // the process is ending: nothing is left to tell
    // The capability is released on the thread that owns it; that sends the release.
    Loop::Get().Executor().executeSync([this] {
      delete object_;
      delete connection_;
    });
  }

  CallReply Call(com::REFIID iid, uint16_t slot, const std::vector<WireValue>& args) override {
    if (Loop::Get().Stopped()) return CallReply{com::remote::RPC_E_DISCONNECTED, {}, std::nullopt};
    return Loop::Get().Executor().executeSync([&]() -> kj::Promise<CallReply> {
      if ((*connection_)->broken) return Fail(com::remote::RPC_E_DISCONNECTED);
      auto req = object_->callRequest();
      req.setIid(GuidBytes(iid));
      req.setSlot(slot);
      PutValues(args, req.initArgs(static_cast<unsigned>(args.size())));
      auto reply = req.send().then([](capnp::Response<RemoteObject::CallResults> r) {
        CallReply out;
        out.Hr = r.getHresult();
        out.Outs = GetValues(r.getOuts());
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
      }, [](kj::Exception&& e) {
        CallReply out;
        out.Hr = FromException(e);
        return out;
      });
      return Timed(kj::mv(reply));
    });
  }

  HRESULT QueryInterface(com::REFIID iid) override {
    if (Loop::Get().Stopped()) return com::remote::RPC_E_DISCONNECTED;
    return Loop::Get().Executor().executeSync([&]() -> kj::Promise<HRESULT> {
      if ((*connection_)->broken) return com::remote::RPC_E_DISCONNECTED;
      auto req = object_->queryInterfaceRequest();
      req.setIid(GuidBytes(iid));
      kj::Promise<HRESULT> hr = req.send().then([](capnp::Response<RemoteObject::QueryInterfaceResults> r) {
        return static_cast<HRESULT>(r.getHresult());
      }, [](kj::Exception&& e) { return FromException(e); });
      return Loop::Get().Io().provider->getTimer().afterDelay(CallTimeout()).then([] {
        return com::remote::RPC_E_TIMEOUT;
      }).exclusiveJoin(kj::mv(hr));
    });
  }

 private:
  static kj::Promise<CallReply> Fail(HRESULT hr) {
    CallReply out;
    out.Hr = hr;
    return out;
  }
  static kj::Promise<CallReply> Timed(kj::Promise<CallReply> p) {
    return Loop::Get().Io().provider->getTimer().afterDelay(CallTimeout()).then([] {
      CallReply out;
      out.Hr = com::remote::RPC_E_TIMEOUT;
      return out;
    }).exclusiveJoin(kj::mv(p));
  }

  // Owned, but deleted by hand: on the loop thread, or never once it has ended.
  std::shared_ptr<Connection>* connection_;
  RemoteObject::Client* object_;
};

struct Outcome {
  HRESULT hr = com::S_OK;
  std::string why;
  std::shared_ptr<com::remote::RemoteRef> ref;
};

// Opens the connection to host:port (on the loop thread); its activator when it works.
kj::Promise<std::shared_ptr<Connection>> Open(std::string host, uint16_t port, com::remote::ClientTls files) {
  OPENSSL_init_ssl(0, nullptr);
  Loop::Get().StopAtExit();
  auto c = std::make_shared<Connection>();
  kj::TlsContext::Options options;
  std::string why;
  kj::Maybe<kj::TlsCertificate> ca;
  kj::Maybe<kj::TlsKeypair> keypair;
  if (!files.Ca.empty()) {
    std::string pem = ReadFile(files.Ca, &why);
    if (pem.empty()) return KJ_EXCEPTION(FAILED, why);
    ca = kj::TlsCertificate(kj::StringPtr(pem.c_str()));
  }
  if (!files.Cert.empty() || !files.Key.empty()) {
    std::string cert = ReadFile(files.Cert, &why), key = ReadFile(files.Key, &why);
    if (cert.empty() || key.empty()) return KJ_EXCEPTION(FAILED, why);
    keypair = kj::TlsKeypair{kj::TlsPrivateKey(kj::StringPtr(key.c_str())), kj::TlsCertificate(kj::StringPtr(cert.c_str()))};
  }
  KJ_IF_MAYBE(cert, ca) {
    options.useSystemTrustStore = false;
    options.trustedCertificates = kj::arrayPtr(cert, 1);
  }
  KJ_IF_MAYBE(k, keypair) { options.defaultKeypair = *k; }
  c->tls = kj::heap<kj::TlsContext>(kj::mv(options));
  auto& network = Loop::Get().Io().provider->getNetwork();
  return network.parseAddress(host, port)
      .then([](kj::Own<kj::NetworkAddress> address) {
        auto connecting = address->connect();
        return connecting.attach(kj::mv(address));
      })
      .then([c, host](kj::Own<kj::AsyncIoStream> stream) {
        int one = 1;  // calls are small and answered at once: never wait to fill a segment
        stream->setsockopt(IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return c->tls->wrapClient(kj::mv(stream), host);
      })
      .then([c](kj::Own<kj::AsyncIoStream> stream) {
        c->stream = kj::mv(stream);
        c->network = kj::heap<capnp::TwoPartyVatNetwork>(*c->stream, capnp::rpc::twoparty::Side::CLIENT, ReaderLimits());
        c->rpc = kj::heap(capnp::makeRpcClient(*c->network));
        capnp::MallocMessageBuilder vat;
        auto id = vat.initRoot<capnp::rpc::twoparty::VatId>();
        id.setSide(capnp::rpc::twoparty::Side::SERVER);
        c->activator = c->rpc->bootstrap(id).castAs<Activator>();
        Connection* raw = c.get();
        c->watch = c->network->onDisconnect().then([raw] { raw->broken = true; }, [raw](kj::Exception&&) {
                                                    raw->broken = true;
                                                  }).eagerlyEvaluate(nullptr);
        return c;
      });
}

kj::Promise<Outcome> Activate(std::shared_ptr<Connection> c, com::GUID clsid, com::GUID iid) {
  auto req = KJ_ASSERT_NONNULL(c->activator).activateRequest();
  req.setClsid(GuidBytes(clsid));
  req.setIid(GuidBytes(iid));
  return req.send().then([c](capnp::Response<Activator::ActivateResults> r) {
    Outcome o;
    o.hr = r.getHresult();
    o.why = r.getReason();
    if (com::SUCCEEDED(o.hr)) o.ref = std::make_shared<RemoteRefImpl>(c, r.getObject());
    return o;
  });
}

}  // namespace

}  // namespace comrpc

// The transport's entry point (com::remote::ConnectProc), found by the COM runtime with dlsym.
extern "C" __attribute__((visibility("default"))) com::HRESULT KwComRpcConnect(
    const std::string& host, uint16_t port, const com::remote::ClientTls& tls, com::REFCLSID clsid, com::REFIID iid,
    std::shared_ptr<com::remote::RemoteRef>* out, std::string* why) {
  using namespace comrpc;
  const std::string key = host + ":" + std::to_string(port);
  const com::GUID c = clsid, i = iid;
  Outcome o = Loop::Get().Executor().executeSync([&]() -> kj::Promise<Outcome> {
    std::shared_ptr<Connection> existing;
    {
      std::lock_guard<std::mutex> lock(gConnectionsLock);
      auto it = Connections().find(key);
      if (it != Connections().end() && !it->second->broken) existing = it->second;
    }
    kj::Promise<std::shared_ptr<Connection>> connection =
        existing ? kj::Promise<std::shared_ptr<Connection>>(existing) : Open(host, port, tls);
    auto activated = connection.then([key](std::shared_ptr<Connection> conn) {
      std::lock_guard<std::mutex> lock(gConnectionsLock);
      Connections()[key] = conn;
      return conn;
    }).then([c, i](std::shared_ptr<Connection> conn) { return Activate(conn, c, i); })
      .then([](Outcome o) { return o; }, [key](kj::Exception&& e) {
        {
          std::lock_guard<std::mutex> lock(gConnectionsLock);
          Connections().erase(key);
        }
        Outcome o;
        o.hr = com::RPC_S_SERVER_UNAVAILABLE_HR;
        o.why = std::string(e.getDescription().cStr());
        return o;
      });
    return Loop::Get().Io().provider->getTimer().afterDelay(CallTimeout()).then([] {
      Outcome o;
      o.hr = com::remote::RPC_E_TIMEOUT;
      o.why = "the service did not answer in time";
      return o;
    }).exclusiveJoin(kj::mv(activated));
  });
  if (why) *why = o.why;
  if (out) *out = o.ref;
  return o.hr;
}
