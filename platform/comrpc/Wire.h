// The plain parts of remote calls' messages (text, GUIDs) between their in-memory form
// (com/Remote.h) and ComRpc.capnp, and the limits every connection reads messages with. Shared
// by the transport, the activation service and the surrogate.
#pragma once

#include <capnp/message.h>

#include <cstring>

#include "com/Remote.h"
#include "comrpc/ComRpc.capnp.h"

namespace comrpc {

// No message larger than 8 MiB nor nested deeper than 16 levels is read; a connection that sends
// one is closed.
inline capnp::ReaderOptions ReaderLimits() {
  capnp::ReaderOptions o;
  o.traversalLimitInWords = 1u << 20;
  o.nestingLimit = 16;
  return o;
}

// No connection has more than 4 Mi words (32 MiB) of calls unanswered: past that it reads
// nothing more until answers go out, so a peer that floods it cannot exhaust memory.
inline constexpr std::size_t kCallFlowLimitWords = std::size_t{1} << 22;

inline void PutText(const std::u16string& s, capnp::List<uint16_t>::Builder out) {
  for (unsigned i = 0; i < s.size(); ++i) out.set(i, s[i]);
}
inline std::u16string GetText(capnp::List<uint16_t>::Reader in) {
  std::u16string s;
  s.reserve(in.size());
  for (uint16_t c : in) s.push_back(static_cast<char16_t>(c));
  return s;
}

inline void PutGuid(const com::GUID& g, capnp::Data::Builder out) {
  std::memcpy(out.begin(), &g, sizeof g);
}
inline kj::Array<kj::byte> GuidBytes(const com::GUID& g) {
  auto a = kj::heapArray<kj::byte>(sizeof g);
  std::memcpy(a.begin(), &g, sizeof g);
  return a;
}
// The GUID in 16 bytes of data; false when the data has another length.
inline bool GetGuid(capnp::Data::Reader in, com::GUID& g) {
  if (in.size() != sizeof g) return false;
  std::memcpy(&g, in.begin(), sizeof g);
  return true;
}

}  // namespace comrpc
