// The client side of the remote-activation transport: TLS connections to activation services,
// one per service and process, and the references to the objects they hand out.
//
// Every connection and capability lives on the transport's event loop thread (Runtime.h). An
// activation or call that the service does not answer within KW_COM_CALL_TIMEOUT seconds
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

#include "comrpc/BatchedStream.h"
#include "comrpc/Runtime.h"

namespace comrpc {

namespace {

using com::HRESULT;

std::mutex gConnectionsLock;
std::map<std::string, std::shared_ptr<Connection>>& Connections() {
  static auto* m = new std::map<std::string, std::shared_ptr<Connection>>;
  return *m;
}

kj::Duration ActivationTimeout() {
  const char* s = std::getenv("KW_COM_CALL_TIMEOUT");
  double seconds = s && *s ? std::atof(s) : 30.0;
  if (!(seconds > 0)) seconds = 30.0;
  return static_cast<int64_t>(seconds * 1000) * kj::MILLISECONDS;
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

struct Outcome {
  HRESULT hr = com::S_OK;
  std::string why;
  std::shared_ptr<com::remote::RemoteRef> ref;
};

// Opens the connection to host:port (on the loop thread); its activator when it works.
kj::Promise<std::shared_ptr<Connection>> Open(std::string host, uint16_t port, com::remote::ClientTls files) {
  OPENSSL_init_ssl(0, nullptr);
  Loop::Get().StopAtExit();
  Loop::Get().OnStop([] {
    std::lock_guard<std::mutex> l(gConnectionsLock);
    Connections().clear();
  });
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
    keypair =
        kj::TlsKeypair{kj::TlsPrivateKey(kj::StringPtr(key.c_str())), kj::TlsCertificate(kj::StringPtr(cert.c_str()))};
  }
  KJ_IF_MAYBE (cert, ca) {
    options.useSystemTrustStore = false;
    options.trustedCertificates = kj::arrayPtr(cert, 1);
  }
  KJ_IF_MAYBE (k, keypair) {
    options.defaultKeypair = *k;
  }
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
        c->stream = kj::heap<BatchedStream>(kj::mv(stream));
        c->network =
            kj::heap<capnp::TwoPartyVatNetwork>(*c->stream, capnp::rpc::twoparty::Side::CLIENT, ReaderLimits());
        c->rpc = kj::heap(capnp::makeRpcClient(*c->network));
        c->rpc->setFlowLimit(kCallFlowLimitWords);  // the calls back on this process's objects
        capnp::MallocMessageBuilder vat;
        auto id = vat.initRoot<capnp::rpc::twoparty::VatId>();
        id.setSide(capnp::rpc::twoparty::Side::SERVER);
        auto bootstrap = c->rpc->bootstrap(id);
        c->activator = bootstrap.castAs<Activator>();
        c->redeemer = bootstrap.castAs<Redeemer>();
        c->Watch();
        return c;
      });
}

// The connection to host:port: the one this process has, or a new one.
kj::Promise<std::shared_ptr<Connection>> ConnectionTo(const std::string& host, uint16_t port,
                                                      const com::remote::ClientTls& tls) {
  const std::string key = host + ":" + std::to_string(port);
  {
    std::lock_guard<std::mutex> lock(gConnectionsLock);
    auto it = Connections().find(key);
    if (it != Connections().end() && !it->second->broken) return it->second;
  }
  return Open(host, port, tls)
      .then(
          [key](std::shared_ptr<Connection> conn) {
            std::lock_guard<std::mutex> lock(gConnectionsLock);
            Connections()[key] = conn;
            return conn;
          },
          [key](kj::Exception&& e) -> std::shared_ptr<Connection> {
            std::lock_guard<std::mutex> lock(gConnectionsLock);
            Connections().erase(key);
            kj::throwFatalException(kj::mv(e));
          });
}

// KW_COM_DIRECT=0: objects are always reached through the activation service.
bool DirectAllowed() {
  const char* s = std::getenv("KW_COM_DIRECT");
  return !(s && std::string(s) == "0");
}

// The object of `ticket` from the surrogate at host:port, over a connection of this process's
// own; fails when the surrogate cannot be reached within 2 seconds or refuses the ticket.
kj::Promise<std::shared_ptr<com::remote::RemoteRef>> Redeem(std::string host, uint16_t port, com::remote::ClientTls tls,
                                                            kj::Array<kj::byte> ticket) {
  auto redeemed = ConnectionTo(host, port, tls).then([ticket = kj::mv(ticket)](std::shared_ptr<Connection> conn) {
    auto req = KJ_ASSERT_NONNULL(conn->redeemer).redeemRequest();
    req.setTicket(ticket);
    return req.send().then([conn](capnp::Response<Redeemer::RedeemResults> r) {
      KJ_REQUIRE(com::SUCCEEDED(r.getHresult()),
                 "the surrogate refused the ticket");  // NOLINT(bugprone-suspicious-semicolon): the macro's own
      return RefFor(r.getObject(), conn);
    });
  });
  return Loop::Get()
      .Io()
      .provider->getTimer()
      .afterDelay(2 * kj::SECONDS)
      .then([]() -> std::shared_ptr<com::remote::RemoteRef> {
        KJ_FAIL_REQUIRE("the surrogate did not answer in time");  // NOLINT(bugprone-suspicious-semicolon)
      })
      .exclusiveJoin(kj::mv(redeemed));
}

// Activates over `c`; the object comes over a direct connection to its surrogate when the
// service offers one and it can be reached, and else through the service.
kj::Promise<Outcome> Activate(std::shared_ptr<Connection> c, com::GUID clsid, com::GUID iid, std::string host,
                              com::remote::ClientTls tls) {
  auto req = KJ_ASSERT_NONNULL(c->activator).activateRequest();
  req.setClsid(GuidBytes(clsid));
  req.setIid(GuidBytes(iid));
  return req.send().then([c, host, tls](capnp::Response<Activator::ActivateResults> r) -> kj::Promise<Outcome> {
    Outcome o;
    o.hr = r.getHresult();
    o.why = r.getReason();
    if (com::FAILED(o.hr)) return o;
    RemoteObject::Client forwarded = r.getObject();
    if (r.getPort() == 0 || r.getTicket().size() == 0 || !DirectAllowed()) {
      o.ref = RefFor(kj::mv(forwarded), c);
      return o;
    }
    return Redeem(host, r.getPort(), tls, kj::heapArray<kj::byte>(r.getTicket()))
        .then(
            [o](std::shared_ptr<com::remote::RemoteRef> ref) mutable {
              o.ref = std::move(ref);
              return o;
            },
            [o, c, forwarded](kj::Exception&&) mutable {
              o.ref = RefFor(kj::mv(forwarded), c);
              return o;
            });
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
    auto activated =
        ConnectionTo(host, port, tls)
            .then([c, i, host, tls](std::shared_ptr<Connection> conn) { return Activate(conn, c, i, host, tls); })
            .then([](Outcome made) { return made; },
                  [key](kj::Exception&& e) {
                    {
                      std::lock_guard<std::mutex> lock(gConnectionsLock);
                      Connections().erase(key);
                    }
                    Outcome failed;
                    failed.hr = com::RPC_S_SERVER_UNAVAILABLE_HR;
                    failed.why = std::string(e.getDescription().cStr());
                    return failed;
                  });
    return Loop::Get()
        .Io()
        .provider->getTimer()
        .afterDelay(ActivationTimeout())
        .then([] {
          Outcome late;
          late.hr = com::remote::RPC_E_TIMEOUT;
          late.why = "the service did not answer in time";
          return late;
        })
        .exclusiveJoin(kj::mv(activated));
  });
  if (why) *why = o.why;
  if (out) *out = o.ref;
  return o.hr;
}
