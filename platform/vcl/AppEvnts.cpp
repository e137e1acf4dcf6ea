// TApplicationEvents: each instance is a sink of the application's events for as long as it
// lives, and passes them to its handlers.
#include "vcl/AppEvnts.h"

namespace vcl {

// Forwards the application's events to the handlers bound on a component. The constructor
// registers the instance as a sink and the destructor takes it out again, so the application is
// not left with a pointer to a dead component. In between, each App method checks Live() and that
// its handler is set before calling it. The order of the instances and the cancelling of an event
// are the application's business; Activate and CancelDispatch only pass the request on.
KW_IMPLEMENT_CLASS(TApplicationEvents)

TApplicationEvents::TApplicationEvents(classes::TComponent* owner) : TComponent(owner) {
  Application()->AddEventsSink(this);
}

TApplicationEvents::~TApplicationEvents() {
  Application()->RemoveEventsSink(this);
}

void TApplicationEvents::Publish(classes::Published<TApplicationEvents>& p) {
  p.Property("OnActivate", &TApplicationEvents::OnActivate, &TApplicationEvents::SetOnActivate);
  p.Property("OnDeactivate", &TApplicationEvents::OnDeactivate, &TApplicationEvents::SetOnDeactivate);
  p.Property("OnException", &TApplicationEvents::OnException, &TApplicationEvents::SetOnException);
  p.Property("OnHint", &TApplicationEvents::OnHint, &TApplicationEvents::SetOnHint);
  p.Property("OnIdle", &TApplicationEvents::OnIdle, &TApplicationEvents::SetOnIdle);
  p.Property("OnMessage", &TApplicationEvents::OnMessage, &TApplicationEvents::SetOnMessage);
  p.Property("OnShortCut", &TApplicationEvents::OnShortCut, &TApplicationEvents::SetOnShortCut);
}

void TApplicationEvents::Activate() {
  Application()->ActivateEventsSink(this);
}

void TApplicationEvents::CancelDispatch() {
  Application()->CancelEventsDispatch();
}

// The result says whether a handler ran here, not what it decided; when it is false, `done` is
// left as it came.
bool TApplicationEvents::AppIdle(bool& done) {
  if (!Live() || !onIdle_) return false;
  onIdle_(this, done);
  return true;
}

bool TApplicationEvents::AppException(const std::exception& e) {
  if (!Live() || !onException_) return false;
  onException_(this, e);
  return true;
}

// Two answers leave this method: the result tells that a handler ran, while `handled` holds
// whatever that handler set.
bool TApplicationEvents::AppMessage(win::MSG& msg, bool& handled) {
  if (!Live() || !onMessage_) return false;
  onMessage_(msg, handled);
  return true;
}

bool TApplicationEvents::AppShortCut(TWMKey& key, bool& handled) {
  if (!Live() || !onShortCut_) return false;
  onShortCut_(key, handled);
  return true;
}

void TApplicationEvents::AppActivate() {
  if (Live() && onActivate_) onActivate_(this);
}

void TApplicationEvents::AppDeactivate() {
  if (Live() && onDeactivate_) onDeactivate_(this);
}

void TApplicationEvents::AppHint() {
  if (Live() && onHint_) onHint_(this);
}

}  // namespace vcl
