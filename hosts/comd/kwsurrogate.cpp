// kwsurrogate: the process in which the activation service runs the in-process servers of one
// AppID for remote clients.
//
//   kwsurrogate --appid {A} [--listen HOST --ca FILE --cert FILE --key FILE]
//                (started by kwcomd, its private socket as descriptor 3)
//
// It serves the Surrogate interface on that socket: `create` makes an object of a registered
// class through the ordinary in-process activation (the library comes from this machine's
// registry, never from the network) and hands out a RemoteObject for it, whose calls run through
// the stub built from the interface's type information, on the main thread (the apartment).
// With --listen, clients also reach their objects directly, over TLS connections of their own
// to a free port of HOST, each with a ticket the service had this process issue (DirectClients).
// Objects live while some client holds their capability; the process ends when the service's
// connection closes.
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "ToolOptions.h"
#include "com/Activation.h"
#include "com/Remote.h"
#include "comrpc/Runtime.h"
#include "comrpc/Serving.h"

namespace {

using com::HRESULT;

// Whether objects of `clsid` can be handed out as `iid`: the object answers it and this
// machine's type information marshals it.
HRESULT CanHandOut(const com::ComPtr<com::IUnknown>& object, const com::CLSID& clsid, const com::IID& iid) {
  if (iid != com::IUnknown::Iid && !com::remote::IsLateBoundInterface(clsid, iid)) {
    com::ComPtr<com::ITypeInfo> info;
    if (com::remote::FindMarshalTypeInfo(clsid, iid, info.ReleaseAndGetAddressOf()) != com::S_OK)
      return com::E_NOINTERFACE;
  }
  com::ComPtr<com::IUnknown> itf;
  return object->QueryInterface(iid, itf.PutVoid());
}

void Log(const std::string& line) {
  comrpc::LogLine("kwsurrogate", line);
}

std::string ReadFile(const std::string& path) {
  return comrpc::ReadTextFile(path);
}

// The clients that reach this surrogate directly, on the loop thread. The activation service
// decides who gets which object; for each object it hands out, this surrogate issues a ticket
// that only the client with that certificate subject can redeem, once and within a few seconds,
// over a TLS connection whose certificate the same CA signed. Until then the ticket holds the
// object.
class DirectClients : private kj::TaskSet::ErrorHandler {
 public:
  DirectClients() : tasks_(*this) {}

  // Listens on `host` (any free port) with `tls`, the server's TLS context as it is being made
  // on a thread of its own; Ready() tells when that is done, or failed.
  void Listen(const std::string& host, kj::Promise<kj::Own<kj::TlsContext>> tls) {
    auto& io = comrpc::Loop::Get().Io();
    lease_ = comrpc::LeaseSeconds();
    auto listening = io.provider->getNetwork().parseAddress(host, 0).then(
        [this](kj::Own<kj::NetworkAddress> address) { listener_ = address->listen(); });
    ready_ = listening.then([tls = kj::mv(tls)]() mutable { return kj::mv(tls); })
                 .then(
                     [this](kj::Own<kj::TlsContext> context) {
                       tls_ = kj::mv(context);
                       port_ = static_cast<uint16_t>(listener_->getPort());
                       tasks_.add(Accept());
                       tasks_.add(Expire());
                     },
                     [](kj::Exception&& e) {
                       Log("clients cannot connect directly: " + std::string(e.getDescription().cStr()));
                     })
                 .fork();
  }

  // Done once clients can come directly, or it is clear that they cannot.
  kj::Promise<void> Ready() { return ready_.addBranch(); }

  uint16_t Port() const { return port_; }

  // A ticket for `object`, for the client `subject`; empty when clients cannot come directly.
  kj::Array<kj::byte> Issue(comrpc::RemoteObject::Client object, const std::string& subject) {
    if (port_ == 0 || subject.empty()) return nullptr;
    auto ticket = kj::heapArray<kj::byte>(32);
    if (RAND_bytes(ticket.begin(), static_cast<int>(ticket.size())) != 1) return nullptr;
    std::string key(reinterpret_cast<const char*>(ticket.begin()), ticket.size());
    tickets_.emplace(
        key, Ticket{subject, kj::mv(object), comrpc::Loop::Get().Io().provider->getTimer().now() + kTicketLife});
    return ticket;
  }

 private:
  struct Ticket {
    std::string subject;
    comrpc::RemoteObject::Client object;
    kj::TimePoint expires;
  };
  static constexpr kj::Duration kTicketLife = 10 * kj::SECONDS;

  class RedeemerImpl final : public comrpc::Redeemer::Server {
   public:
    RedeemerImpl(DirectClients& owner, std::string subject) : owner_(owner), subject_(std::move(subject)) {}

   protected:
    kj::Promise<void> redeem(RedeemContext context) override {
      auto ticket = context.getParams().getTicket();
      std::string key(reinterpret_cast<const char*>(ticket.begin()), ticket.size());
      auto it = owner_.tickets_.find(key);
      if (it == owner_.tickets_.end() || it->second.subject != subject_) {
        Log("refused a ticket that \"" + subject_ + "\" does not hold");
        context.getResults().setHresult(com::E_ACCESSDENIED);
        return kj::READY_NOW;
      }
      context.getResults().setHresult(com::S_OK);
      context.getResults().setObject(kj::mv(it->second.object));
      owner_.tickets_.erase(it);
      return kj::READY_NOW;
    }

   private:
    DirectClients& owner_;
    std::string subject_;
  };

  kj::Promise<void> Accept() {
    return listener_->acceptAuthenticated().then([this](kj::AuthenticatedStream s) {
      std::string peer = s.peerIdentity->toString().cStr();
      comrpc::PrepareAcceptedSocket(*s.stream, lease_);
      tasks_.add(tls_->wrapServer(kj::mv(s)).then(
          [this, peer](kj::AuthenticatedStream secured) {
            std::string subject = comrpc::PeerSubject(secured);
            if (subject.empty()) {
              Log("refused a connection from " + peer + ": no client certificate");
              return;
            }
            auto conn =
                kj::heap<comrpc::ServedConnection>(kj::mv(secured.stream), kj::heap<RedeemerImpl>(*this, subject));
            auto& network = conn->network;
            tasks_.add(network.onDisconnect().attach(kj::mv(conn)));
          },
          [peer](kj::Exception&& e) {
            Log("refused a connection from " + peer + ": " + std::string(e.getDescription().cStr()));
          }));
      return Accept();
    });
  }

  // Once a second: tickets not redeemed in time let their objects go.
  kj::Promise<void> Expire() {
    auto& timer = comrpc::Loop::Get().Io().provider->getTimer();
    return timer.afterDelay(1 * kj::SECONDS).then([this, &timer] {
      for (auto it = tickets_.begin(); it != tickets_.end();)
        it = it->second.expires <= timer.now() ? tickets_.erase(it) : std::next(it);
      return Expire();
    });
  }

  void taskFailed(kj::Exception&& e) override {
    Log("direct connection closed: " + std::string(e.getDescription().cStr()));
  }

  kj::ForkedPromise<void> ready_ = kj::Promise<void>(kj::READY_NOW).fork();
  kj::Own<kj::TlsContext> tls_;
  kj::Own<kj::ConnectionReceiver> listener_;
  uint16_t port_ = 0;
  int lease_ = 30;
  std::map<std::string, Ticket> tickets_;
  kj::TaskSet tasks_;
};

DirectClients* gDirect = nullptr;  // null when clients cannot come directly

class SurrogateImpl final : public comrpc::Surrogate::Server {
 protected:
  // The object is made in the apartment, where its calls will run, and handed out from the loop.
  kj::Promise<void> create(CreateContext context) override {
    auto params = context.getParams();
    com::CLSID clsid{};
    com::IID iid{};
    if (!comrpc::GetGuid(params.getClsid(), clsid) || !comrpc::GetGuid(params.getIid(), iid)) {
      context.getResults().setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    struct Made {
      HRESULT hr = com::S_OK;
      const char* reason = "";
      com::IUnknown* object = nullptr;  // one reference, passed from the apartment to the loop
    };
    auto done = kj::newPromiseAndCrossThreadFulfiller<Made>();
    auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<Made>>>(kj::mv(done.fulfiller));
    comrpc::apartment::Post([clsid, iid, fulfiller] {
      Made m;
      com::ComPtr<com::IUnknown> object;
      m.hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IUnknown::Iid, object.PutVoid());
      if (com::FAILED(m.hr))
        m.reason = "the class cannot be created on the server";
      else if (m.hr = CanHandOut(object, clsid, iid); com::FAILED(m.hr))
        m.reason = "the object does not offer that interface with type information";
      if (com::SUCCEEDED(m.hr)) m.object = object.Detach();
      (*fulfiller)->fulfill(kj::mv(m));
    });
    std::string subject = params.getSubject();
    return done.promise.then([context, clsid, subject](Made m) mutable -> kj::Promise<void> {
      auto results = context.getResults();
      results.setHresult(m.hr);
      results.setReason(m.reason);
      auto object = com::ComPtr<com::IUnknown>::Attach(m.object);
      if (com::FAILED(m.hr)) return kj::READY_NOW;
      auto cap = comrpc::Export(std::move(object), clsid);
      if (!gDirect) {
        results.setObject(kj::mv(cap));
        return kj::READY_NOW;
      }
      return gDirect->Ready().then([context, cap = kj::mv(cap), subject]() mutable {
        auto direct = context.getResults();
        auto ticket = gDirect->Issue(cap, subject);
        if (ticket.size() > 0) {
          direct.setPort(gDirect->Port());
          direct.setTicket(ticket);
        }
        direct.setObject(kj::mv(cap));
      });
    });
  }

  kj::Promise<void> count(CountContext context) override {
    context.getResults().setObjects(comrpc::ExportedObjects());
    return kj::READY_NOW;
  }
};

}  // namespace

namespace {

const char kHelp[] =
    "usage: kwsurrogate [--fd N] [--listen HOST --ca FILE --cert FILE --key FILE]\n"
    "\n"
    "The surrogate process that kwcomd starts for remote activation: it loads in-process COM\n"
    "servers and serves their objects over the connection on descriptor N (3 by default).\n"
    "With --listen it also accepts TLS connections on a free port of HOST from clients whose\n"
    "certificate the CA signed, each redeeming a ticket that kwcomd handed it.\n"
    "\n"
    "It is started by kwcomd alone; run by hand it waits for kwcomd's requests on that descriptor.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwsurrogate", kHelp)) return *answered;
  int fd = 3;
  std::string listen, ca, cert, key;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--fd") == 0)
      fd = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--listen") == 0)
      listen = argv[i + 1];
    else if (std::strcmp(argv[i], "--ca") == 0)
      ca = argv[i + 1];
    else if (std::strcmp(argv[i], "--cert") == 0)
      cert = argv[i + 1];
    else if (std::strcmp(argv[i], "--key") == 0)
      key = argv[i + 1];
  }
  com::CoInitialize(nullptr);
  comrpc::apartment::WillServe();  // the objects' calls all run on this thread
  comrpc::Loop::Get().StopAtExit();
  // The connection to the service lives on the transport's loop; the calls of its clients run on
  // this thread, the apartment's, until the service goes.
  std::string failure;
  std::shared_ptr<comrpc::Connection> service;
  comrpc::Loop::Get().Run([&] {
    try {
      service = std::make_shared<comrpc::Connection>();
      service->stream = kj::heap<comrpc::BatchedStream>(
          comrpc::Loop::Get().Io().lowLevelProvider->wrapSocketFd(fd, kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP));
      service->network = kj::heap<capnp::TwoPartyVatNetwork>(*service->stream, capnp::rpc::twoparty::Side::SERVER,
                                                             comrpc::ReaderLimits());
      service->rpc = kj::heap(capnp::makeRpcServer(*service->network, kj::heap<SurrogateImpl>()));
      service->rpc->setFlowLimit(comrpc::kCallFlowLimitWords);
      service->watch = service->network->onDisconnect()
                           .then([] { comrpc::apartment::Quit(); }, [](kj::Exception&&) { comrpc::apartment::Quit(); })
                           .eagerlyEvaluate(nullptr);
    } catch (const kj::Exception& e) {
      failure = e.getDescription().cStr();
    }
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "kwsurrogate: %s\n", failure.c_str());
    return 1;
  }
  // Clients may come directly; when that cannot be set up, their calls go through the service.
  // The TLS context is made on a thread of its own meanwhile, while the first object is created.
  std::thread makingTls;
  if (!listen.empty() && !ca.empty() && !cert.empty() && !key.empty()) {
    comrpc::Loop::Get().Run([&] {
      auto made = kj::newPromiseAndCrossThreadFulfiller<kj::Own<kj::TlsContext>>();
      kj::Timer& timer = comrpc::Loop::Get().Io().provider->getTimer();
      auto fulfiller =
          std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<kj::Own<kj::TlsContext>>>>(kj::mv(made.fulfiller));
      makingTls = std::thread([fulfiller, &timer, ca, cert, key] {
        std::string caPem = ReadFile(ca), certPem = ReadFile(cert), keyPem = ReadFile(key);
        if (caPem.empty() || certPem.empty() || keyPem.empty())
          return (*fulfiller)->reject(KJ_EXCEPTION(FAILED, "cannot read the TLS files"));
        KJ_IF_MAYBE (e, kj::runCatchingExceptions(
                            [&] { (*fulfiller)->fulfill(comrpc::ServerTls(caPem, certPem, keyPem, timer)); })) {
          (*fulfiller)->reject(kj::mv(*e));
        }
      });
      gDirect = new DirectClients;  // lives as long as the loop
      gDirect->Listen(listen, kj::mv(made.promise));
    });
  }
  comrpc::apartment::Serve();
  if (makingTls.joinable()) makingTls.join();
  comrpc::Loop::Get().Run([&] { service.reset(); });
  comrpc::apartment::Drain();  // the objects its clients held
  return 0;
}
