// TApplicationEvents: the application's events as a component a form can hold, so that a form
// file binds them like any other event. Every instance hears every event (the one made or
// activated last first); a handler may stop the others with CancelDispatch. An instance with
// OnException takes exceptions that would otherwise show the application's message box.
#pragma once

#include "vcl/Forms.h"

namespace vcl {

class TApplicationEvents : public classes::TComponent, private TApplicationEventsSink {
  KW_CLASS(TApplicationEvents, classes::TComponent)
  explicit TApplicationEvents(classes::TComponent* owner);
  ~TApplicationEvents() override;

  // Makes this instance the first to hear the events.
  void Activate();
  // Called from a handler: the instances after this one do not hear the event being handled.
  void CancelDispatch();

  const classes::TNotifyEvent& OnActivate() const { return onActivate_; }
  void SetOnActivate(classes::TNotifyEvent e) { onActivate_ = std::move(e); }
  const classes::TNotifyEvent& OnDeactivate() const { return onDeactivate_; }
  void SetOnDeactivate(classes::TNotifyEvent e) { onDeactivate_ = std::move(e); }
  const TExceptionEvent& OnException() const { return onException_; }
  void SetOnException(TExceptionEvent e) { onException_ = std::move(e); }
  const classes::TNotifyEvent& OnHint() const { return onHint_; }
  void SetOnHint(classes::TNotifyEvent e) { onHint_ = std::move(e); }
  const TIdleEvent& OnIdle() const { return onIdle_; }
  void SetOnIdle(TIdleEvent e) { onIdle_ = std::move(e); }
  const TMessageEvent& OnMessage() const { return onMessage_; }
  void SetOnMessage(TMessageEvent e) { onMessage_ = std::move(e); }
  const TShortCutEvent& OnShortCut() const { return onShortCut_; }
  void SetOnShortCut(TShortCutEvent e) { onShortCut_ = std::move(e); }
  static void Publish(classes::Published<TApplicationEvents>& p);

 private:
  bool AppIdle(bool& done) override;
  bool AppException(const std::exception& e) override;
  bool AppMessage(win::MSG& msg, bool& handled) override;
  bool AppShortCut(TWMKey& key, bool& handled) override;
  void AppActivate() override;
  void AppDeactivate() override;
  void AppHint() override;
  // Whether events go to handlers now (not while the designer holds the component).
  bool Live() const { return !ComponentState().Contains(classes::csDesigning); }
  classes::TNotifyEvent onActivate_, onDeactivate_, onHint_;
  TExceptionEvent onException_;
  TIdleEvent onIdle_;
  TMessageEvent onMessage_;
  TShortCutEvent onShortCut_;
};

}  // namespace vcl
