// The values of remote calls between their in-memory form (com/Remote.h) and the messages of
// ComRpc.capnp, and the limits every connection reads messages with. Shared by the client
// transport, the activation service and the surrogate.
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

inline void PutText(const std::u16string& s, capnp::List<uint16_t>::Builder out) {
  for (unsigned i = 0; i < s.size(); ++i) out.set(i, s[i]);
}
inline std::u16string GetText(capnp::List<uint16_t>::Reader in) {
  std::u16string s;
  s.reserve(in.size());
  for (uint16_t c : in) s.push_back(static_cast<char16_t>(c));
  return s;
}

inline void PutGuid(const com::GUID& g, capnp::Data::Builder out) { std::memcpy(out.begin(), &g, sizeof g); }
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

inline void PutValue(const com::remote::WireValue& w, Value::Builder b) {
  b.setVt(w.Vt);
  switch (w.Vt) {
    case com::VT_R4: case com::VT_R8: case com::VT_DATE: b.setReal(w.Real); break;
    case com::VT_BSTR: PutText(w.Text, b.initText(static_cast<unsigned>(w.Text.size()))); break;
    case com::VT_EMPTY: case com::VT_NULL: b.setNone(); break;
    default: b.setInt(w.Int); break;
  }
}
inline com::remote::WireValue GetValue(Value::Reader r) {
  com::remote::WireValue w;
  w.Vt = r.getVt();
  switch (r.which()) {
    case Value::INT: w.Int = r.getInt(); break;
    case Value::REAL: w.Real = r.getReal(); break;
    case Value::TEXT: w.Text = GetText(r.getText()); break;
    default: break;
  }
  return w;
}

inline void PutValues(const std::vector<com::remote::WireValue>& v, capnp::List<Value>::Builder out) {
  for (unsigned i = 0; i < v.size(); ++i) PutValue(v[i], out[i]);
}
inline std::vector<com::remote::WireValue> GetValues(capnp::List<Value>::Reader in) {
  std::vector<com::remote::WireValue> v;
  v.reserve(in.size());
  for (auto r : in) v.push_back(GetValue(r));
  return v;
}

}  // namespace comrpc
