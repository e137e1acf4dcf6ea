// kwcomd: the activation service that lets clients on other machines create objects of this
// machine's COM servers.
//
//   kwcomd [--listen ADDR:PORT] [--ca FILE --cert FILE --key FILE]
//   kwcomd --init DIR [--init-name NAME]
//
// It accepts TLS connections only, and only from clients whose certificate its CA signed
// (KW_COMD_CA, KW_COMD_CERT and KW_COMD_KEY stand in for the three options). A client names a
// CLSID and the interface it wants, nothing else; the class must be registered here and its
// AppID must allow remote activation for the subject of the client's certificate
// (com/RemoteAccess.h). The object is created in a surrogate process, kwsurrogate, one per AppID,
// started at the first activation and again after it ended; the client receives a capability
// whose calls the RPC system forwards to the surrogate, and a ticket with which it may reach the
// object directly on the surrogate's own port (kwsurrogate.cpp), sparing every call the detour.
//
// Every activation and every refusal is logged on standard error with the client's subject.
// --init writes a test CA with a server certificate for NAME (default this machine's name and
// 127.0.0.1) and a client certificate, and exits.
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestCertificates.h"
#include "ToolOptions.h"
#include "com/Guid.h"
#include "com/RemoteAccess.h"
#include "comrpc/Serving.h"

extern char** environ;

namespace {

using com::HRESULT;

int gLeaseSeconds = 30;  // KW_COMD_LEASE

// What a surrogate needs to accept its clients directly: the address the service listens on and
// its TLS files (none: the clients' calls go through the service).
std::vector<std::string> gSurrogateListen;

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c != 0x7F && c != '"' && c != '\\')
      out.push_back(static_cast<char>(c));
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

void Log(const std::string& line) {
  comrpc::LogLine("kwcomd", line);
}

std::string ReadFile(const std::string& path) {
  return comrpc::ReadTextFile(path);
}

std::string SurrogatePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "kwsurrogate";
  std::string self(buf, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "kwsurrogate";
}

// The surrogate processes, one per AppID.
class Surrogates : private kj::TaskSet::ErrorHandler {
 public:
  explicit Surrogates(kj::AsyncIoContext& io) : io_(io), tasks_(*this) { tasks_.add(Reap()); }

  // An activation is on its way to the surrogate of `appid`: it is not ended meanwhile.
  void Begin(const com::GUID& appid) {
    auto it = running_.find(appid);
    if (it != running_.end()) ++it->second->pending;
  }
  void End(const com::GUID& appid) {
    auto it = running_.find(appid);
    if (it != running_.end() && it->second->pending > 0) --it->second->pending;
  }

  // The running surrogate of `appid`, started when there is none (or it ended).
  kj::Maybe<comrpc::Surrogate::Client> Get(const com::GUID& appid, pid_t* pidOut) {
    auto it = running_.find(appid);
    if (it != running_.end() && !it->second->dead && !it->second->retire) {
      *pidOut = it->second->pid;
      return it->second->cap;
    }
    if (it != running_.end()) running_.erase(it);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      Log(std::string("cannot make the surrogate's socket: ") + std::strerror(errno));
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string path = SurrogatePath(), id = com::GUIDToString(appid);
    std::vector<std::string> args = {path, "--appid", id};
    args.insert(args.end(), gSurrogateListen.begin(), gSurrogateListen.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      Log("cannot start " + path + ": " + std::strerror(rc));
      return nullptr;
    }
    auto p = kj::heap<Process>();
    p->pid = pid;
    p->stream = kj::heap<comrpc::BatchedStream>(
        io_.lowLevelProvider->wrapSocketFd(fds[0], kj::LowLevelAsyncIoProvider::TAKE_OWNERSHIP));
    p->network =
        kj::heap<capnp::TwoPartyVatNetwork>(*p->stream, capnp::rpc::twoparty::Side::CLIENT, comrpc::ReaderLimits());
    p->rpc = kj::heap(capnp::makeRpcClient(*p->network));
    capnp::MallocMessageBuilder vat;
    auto vatId = vat.initRoot<capnp::rpc::twoparty::VatId>();
    vatId.setSide(capnp::rpc::twoparty::Side::SERVER);
    p->cap = p->rpc->bootstrap(vatId).castAs<comrpc::Surrogate>();
    Process* raw = p.get();
    p->watch = p->network->onDisconnect()
                   .then([raw] { raw->dead = true; }, [raw](kj::Exception&&) { raw->dead = true; })
                   .eagerlyEvaluate(nullptr);
    *pidOut = pid;
    Log("started surrogate " + std::to_string(pid) + " for " + id);
    auto cap = p->cap;
    running_[appid] = kj::mv(p);
    return cap;
  }

 private:
  // Once a second: a surrogate whose clients hold no object any more (their connections closed,
  // or their last reference was released) is ended; so is one that ended by itself.
  kj::Promise<void> Reap() {
    return io_.provider->getTimer().afterDelay(1 * kj::SECONDS).then([this] {
      for (auto it = running_.begin(); it != running_.end();) {
        if (it->second->retire) {
          Log("surrogate " + std::to_string(it->second->pid) + " ended: no objects left");
          it = running_.erase(it);
        } else if (it->second->dead) {
          it = running_.erase(it);
        } else {
          Ask(it->first);
          ++it;
        }
      }
      return Reap();
    });
  }
  void Ask(const com::GUID& appid) {
    Process& p = *running_.at(appid);
    if (p.pending > 0 || p.asking) return;
    p.asking = true;
    ++p.pending;              // counted as an activation, so none can slip in between
    const pid_t pid = p.pid;  // the answer of an ended surrogate concerns no later one
    tasks_.add(p.cap.countRequest().send().then(
        [this, appid, pid](capnp::Response<comrpc::Surrogate::CountResults> r) {
          auto it = running_.find(appid);
          if (it == running_.end() || it->second->pid != pid) return;
          it->second->asking = false;
          --it->second->pending;
          if (r.getObjects() == 0 && it->second->pending == 0) it->second->retire = true;
        },
        [this, appid, pid](kj::Exception&&) {
          auto it = running_.find(appid);
          if (it != running_.end() && it->second->pid == pid) it->second->dead = true;
        }));
  }
  void taskFailed(kj::Exception&& e) override { Log("surrogate watch: " + std::string(e.getDescription().cStr())); }

  struct Process {
    int pending = 0;
    bool asking = false, retire = false;
    pid_t pid = 0;
    kj::Own<kj::AsyncIoStream> stream;
    kj::Own<capnp::TwoPartyVatNetwork> network;
    kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc;
    comrpc::Surrogate::Client cap = nullptr;
    kj::Promise<void> watch = nullptr;
    bool dead = false;
  };
  kj::AsyncIoContext& io_;
  std::map<com::GUID, kj::Own<Process>> running_;
  kj::TaskSet tasks_;
};

// What one authenticated client may ask.
class ActivatorImpl final : public comrpc::Activator::Server {
 public:
  ActivatorImpl(Surrogates& surrogates, std::string subject) : surrogates_(surrogates), subject_(std::move(subject)) {}

 protected:
  kj::Promise<void> activate(ActivateContext context) override {
    auto params = context.getParams();
    com::CLSID clsid{};
    com::IID iid{};
    if (!comrpc::GetGuid(params.getClsid(), clsid) || !comrpc::GetGuid(params.getIid(), iid)) {
      Log("refused a malformed activation for \"" + Printable(subject_) + "\"");
      context.getResults().setHresult(com::E_INVALIDARG);
      return kj::READY_NOW;
    }
    const std::string cls = com::GUIDToString(clsid);
    com::RemoteLaunchDecision decision;
    try {
      decision = com::DecideRemoteLaunch(*com::ReadRegistry(), clsid, subject_);
    } catch (const rtl::Exception& e) {
      decision.Reason = "the registry cannot be read";
    }
    if (!decision.Allowed) {
      Log("refused " + cls + " for \"" + Printable(subject_) + "\": " + decision.Reason);
      context.getResults().setHresult(com::E_ACCESSDENIED);
      context.getResults().setReason("Access is denied");
      return kj::READY_NOW;
    }
    pid_t pid = 0;
    auto surrogate = surrogates_.Get(decision.AppId, &pid);
    KJ_IF_MAYBE (s, surrogate) {
      surrogates_.Begin(decision.AppId);
      auto req = s->createRequest();
      req.setClsid(comrpc::GuidBytes(clsid));
      req.setIid(comrpc::GuidBytes(iid));
      req.setSubject(subject_);
      std::string subject = subject_;
      com::GUID appid = decision.AppId;
      Surrogates* surrogates = &surrogates_;
      return req.send().then(
          [context, cls, subject, pid, appid, surrogates](capnp::Response<comrpc::Surrogate::CreateResults> r) mutable {
            surrogates->End(appid);
            auto results = context.getResults();
            results.setHresult(r.getHresult());
            results.setReason(r.getReason());
            if (com::SUCCEEDED(r.getHresult())) {
              results.setObject(r.getObject());
              results.setPort(r.getPort());
              results.setTicket(r.getTicket());
              Log("activated " + cls + " for \"" + Printable(subject) + "\" in surrogate " + std::to_string(pid));
            } else {
              Log("activation of " + cls + " for \"" + Printable(subject) + "\" failed: 0x" +
                  rtl::IntToHex(static_cast<uint32_t>(r.getHresult()), 8));
            }
          },
          [context, cls, subject, appid, surrogates](kj::Exception&& e) mutable {
            surrogates->End(appid);
            Log("activation of " + cls + " for \"" + Printable(subject) + "\" failed: the surrogate ended (" +
                std::string(e.getDescription().cStr()) + ")");
            context.getResults().setHresult(com::CO_E_SERVER_EXEC_FAILURE);
          });
    }
    Log("activation of " + cls + " for \"" + Printable(subject_) + "\" failed: the surrogate cannot be started");
    context.getResults().setHresult(com::CO_E_SERVER_EXEC_FAILURE);
    return kj::READY_NOW;
  }

 private:
  Surrogates& surrogates_;
  std::string subject_;
};

class Service final : public kj::TaskSet::ErrorHandler {
 public:
  Service(kj::AsyncIoContext& io, kj::TlsContext& tls) : tls_(tls), surrogates_(io), tasks_(*this) {}

  kj::Promise<void> Accept(kj::ConnectionReceiver& listener) {
    return listener.acceptAuthenticated().then([this, &listener](kj::AuthenticatedStream s) {
      std::string peer = s.peerIdentity->toString().cStr();
      comrpc::PrepareAcceptedSocket(*s.stream, gLeaseSeconds);
      tasks_.add(tls_.wrapServer(kj::mv(s)).then(
          [this, peer](kj::AuthenticatedStream secured) {
            std::string subject = comrpc::PeerSubject(secured);
            if (subject.empty()) {
              Log("refused a connection from " + peer + ": no client certificate");
              return;
            }
            auto conn = kj::heap<comrpc::ServedConnection>(kj::mv(secured.stream),
                                                           kj::heap<ActivatorImpl>(surrogates_, subject));
            auto& network = conn->network;
            tasks_.add(network.onDisconnect().attach(kj::mv(conn)));
          },
          [peer](kj::Exception&& e) {
            Log("refused a connection from " + peer + ": " + std::string(e.getDescription().cStr()));
          }));
      return Accept(listener);
    });
  }

  void taskFailed(kj::Exception&& e) override { Log("connection closed: " + std::string(e.getDescription().cStr())); }

 private:
  kj::TlsContext& tls_;
  Surrogates surrogates_;
  kj::TaskSet tasks_;
};

std::string Setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

const char kHelp[] =
    "usage: kwcomd [--listen ADDR:PORT] [--ca FILE --cert FILE --key FILE]\n"
    "       kwcomd --init DIR [--init-name NAME]\n"
    "\n"
    "The activation service: creates COM objects for clients on other machines.\n"
    "\n"
    "It listens on ADDR:PORT (every address, port 4135, by default) for TLS connections whose\n"
    "client certificate the CA signed (--ca, --cert, --key, or KW_COMD_CA, KW_COMD_CERT,\n"
    "KW_COMD_KEY), activates a class only when its AppID allows remote activation for the\n"
    "client's certificate (kwregsvr --remote-allow), in a kwsurrogate process per AppID, and\n"
    "logs each activation and refusal on standard error. --init writes a test CA and a server\n"
    "and a client certificate into DIR (ca.pem, server.pem, server.key, client.pem, client.key),\n"
    "the server's for NAME (default: this machine's name and 127.0.0.1).\n";

int Usage() {
  return tool::UsageError(kHelp);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwcomd", kHelp)) return *answered;
  std::string listen = "*:" + std::to_string(com::remote::kDefaultPort);
  std::string ca = Setting("KW_COMD_CA"), cert = Setting("KW_COMD_CERT"), key = Setting("KW_COMD_KEY");
  std::string initDir, initName;
  gLeaseSeconds = comrpc::LeaseSeconds();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--listen")
      listen = value();
    else if (a == "--ca")
      ca = value();
    else if (a == "--cert")
      cert = value();
    else if (a == "--key")
      key = value();
    else if (a == "--init")
      initDir = value();
    else if (a == "--init-name")
      initName = value();
    else
      return Usage();
  }
  if (!initDir.empty()) {
    std::vector<std::string> names;
    if (!initName.empty())
      names.push_back(initName);
    else {
      char host[256] = {};
      gethostname(host, sizeof host - 1);
      names = {host, "127.0.0.1"};
    }
    std::string why;
    if (!comd::WriteTestCertificates(initDir, names, "kwcom-client", &why)) {
      std::fprintf(stderr, "kwcomd: %s\n", why.c_str());
      return 1;
    }
    std::printf("kwcomd: wrote ca.pem, server.pem, server.key, client.pem and client.key into %s\n", initDir.c_str());
    return 0;
  }
  if (ca.empty() || cert.empty() || key.empty())
    return tool::UsageError(kHelp, "kwcomd", "the CA, the certificate and the key are required (--ca, --cert, --key)");
  std::string caPem = ReadFile(ca), certPem = ReadFile(cert), keyPem = ReadFile(key);
  if (caPem.empty() || certPem.empty() || keyPem.empty()) {
    std::fprintf(stderr, "kwcomd: cannot read %s\n", (caPem.empty() ? ca : certPem.empty() ? cert : key).c_str());
    return 1;
  }
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return Usage();
  std::string host = listen.substr(0, colon);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned port = static_cast<unsigned>(std::strtoul(listen.c_str() + colon + 1, nullptr, 10));
  signal(SIGCHLD, SIG_IGN);  // surrogates are reaped by the system
  signal(SIGPIPE, SIG_IGN);
  try {
    auto io = kj::setupAsyncIo();
    auto tlsContext = comrpc::ServerTls(caPem, certPem, keyPem, io.provider->getTimer());
    kj::TlsContext& tls = *tlsContext;
    auto address = io.provider->getNetwork().parseAddress(host, port).wait(io.waitScope);
    auto listener = address->listen();
    Log("listening on " + std::string(address->toString().cStr()) + " port " + std::to_string(listener->getPort()));
    gSurrogateListen = {"--listen", host, "--ca", ca, "--cert", cert, "--key", key};
    Service service(io, tls);
    service.Accept(*listener).wait(io.waitScope);
  } catch (const kj::Exception& e) {
    std::fprintf(stderr, "kwcomd: %s\n", e.getDescription().cStr());
    return 1;
  }
  return 0;
}
