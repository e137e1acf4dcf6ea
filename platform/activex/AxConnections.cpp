// The connection points of the control framework: a control's event and property-notification
// points, each holding its sinks by cookie and enumerating a snapshot of them.
#include "activex/AxCtrlsParts.h"

namespace activex {

using detail::TConnectionEnum;

// The container pointer is not counted: the control owns the point, and a reference back would
// keep both alive for good.
TConnectionPoint::TConnectionPoint(IConnectionPointContainer* container, const GUID& iid, bool singleSink,
                                   TSinkChanged onChange)
    : container_(container), iid_(iid), single_(singleSink), onChange_(std::move(onChange)) {}

HRESULT TConnectionPoint::GetConnectionInterface(GUID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  // After Detach the caller gets a null pointer together with the failure code.
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  if (single_ && !sinks_.empty()) return CONNECT_E_CANNOTCONNECT;
  ComPtr<IUnknown> typed;
  // A sink that does not answer the event interface by its own identifier may still offer plain
  // IDispatch, which is accepted instead.
  if (com::FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(typed.ReleaseAndGetAddressOf()))) &&
      com::FAILED(sink->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(typed.ReleaseAndGetAddressOf()))))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  // Cookies count up from 1 and are not reused on Unadvise: connect twice, drop cookie 1, and the
  // next sink gets 3.
  sinks_.emplace_back(*cookie, typed);
  if (onChange_) onChange_(typed.Get());
  return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD cookie) {
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](auto& s) { return s.first == cookie; });
  if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
  ComPtr<IUnknown> keep = it->second;  // released after the hook has let go of it
  sinks_.erase(it);
  if (onChange_) onChange_(nullptr);
  return S_OK;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = TConnectionEnum::New(sinks_);
  return S_OK;
}

// The pointers carry no reference of their own, so a caller must take one before calling out, as
// PropChanged does.
std::vector<IUnknown*> TConnectionPoint::Sinks() const {
  std::vector<IUnknown*> out;
  for (auto& s : sinks_) out.push_back(s.second.Get());
  return out;
}

// The hook is cleared before the sinks are released, so a sink that calls back meanwhile cannot
// reach the dying control. The point itself may live on in a client's hands.
void TConnectionPoint::Detach() {
  container_ = nullptr;
  onChange_ = nullptr;
  sinks_.clear();
}

}  // namespace activex
