// The server side of the TLS connections that clients on other machines open: to the activation
// service, and directly to a surrogate once the service let them. Both accept only clients whose
// certificate the configured CA signed, and both hold each connection to the same lease.
#pragma once

#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "comrpc/BatchedStream.h"
#include "comrpc/Wire.h"

namespace comrpc {

// Writes "program: line" on standard error at once: the service's log, which its surrogates share.
inline void LogLine(const char* program, const std::string& line) {
  std::string l = std::string(program) + ": " + line + "\n";
  fwrite(l.data(), 1, l.size(), stderr);
  fflush(stderr);
}

// The whole text of a file (the PEM files of the TLS setup); empty when it cannot be read.
inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// KW_COMD_LEASE: the seconds within which what a vanished client held is released (default 30).
inline int LeaseSeconds() {
  const char* s = std::getenv("KW_COMD_LEASE");
  return s && *s ? std::max(1, std::atoi(s)) : 30;
}

// Readies an accepted TCP connection: calls are small and answered at once, so nothing waits to
// fill a segment; and the lease: a client that vanishes without closing its connection is found
// out by keep-alive probes on the idle connection, or by data left unacknowledged, within about
// `leaseSeconds`, and its connection then closes and releases what it held.
inline void PrepareAcceptedSocket(kj::AsyncIoStream& s, int leaseSeconds) {
  int one = 1;
  s.setsockopt(IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int idle = std::max(1, leaseSeconds / 3), interval = std::max(1, leaseSeconds / 6), probes = 4;
  unsigned timeout = static_cast<unsigned>(leaseSeconds) * 1000u;
  s.setsockopt(SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  s.setsockopt(IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  s.setsockopt(IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  s.setsockopt(IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  s.setsockopt(IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

// The TLS of a server with this certificate and key that accepts only clients whose certificate
// the CA signed; a handshake not done within 10 seconds fails. The PEM texts are read here.
inline kj::Own<kj::TlsContext> ServerTls(const std::string& caPem, const std::string& certPem,
                                         const std::string& keyPem, kj::Timer& timer) {
  kj::TlsCertificate caCert(kj::StringPtr(caPem.c_str()));
  kj::TlsKeypair keypair{kj::TlsPrivateKey(kj::StringPtr(keyPem.c_str())),
                         kj::TlsCertificate(kj::StringPtr(certPem.c_str()))};
  kj::TlsContext::Options options;
  options.useSystemTrustStore = false;
  options.verifyClients = true;
  options.trustedCertificates = kj::arrayPtr(&caCert, 1);
  options.defaultKeypair = keypair;
  options.timer = timer;
  options.acceptTimeout = 10 * kj::SECONDS;
  return kj::heap<kj::TlsContext>(kj::mv(options));
}

// The certificate subject of an authenticated TLS peer; empty when it showed no certificate.
inline std::string PeerSubject(kj::AuthenticatedStream& secured) {
  auto& identity = kj::downcast<kj::TlsPeerIdentity>(*secured.peerIdentity);
  return identity.hasCertificate() ? identity.getCommonName().cStr() : "";
}

// One client's authenticated connection, serving `bootstrap`, with the limits every connection
// reads with.
struct ServedConnection {
  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<capnp::rpc::twoparty::VatId> rpc;
  ServedConnection(kj::Own<kj::AsyncIoStream> s, capnp::Capability::Client bootstrap)
      : stream(kj::heap<BatchedStream>(kj::mv(s))),
        network(*stream, capnp::rpc::twoparty::Side::SERVER, ReaderLimits()),
        rpc(capnp::makeRpcServer(network, kj::mv(bootstrap))) {
    rpc.setFlowLimit(kCallFlowLimitWords);
  }
};

}  // namespace comrpc
