// The web application: the one web module class of an extension, the pool of its instances,
// and the platform's answer to a request that fails.
//
// Every request takes a module instance of its own: an idle one when there is one, else a new
// one built from the stored module; afterwards the instance goes back to the idle list and
// keeps its state (open data sets, cursor positions). At most MaxConnections (32) instances
// serve at once; a request beyond that fails with "Maximum number of concurrent connections
// exceeded.  Please try again later". The lists are guarded by one lock, so HandleRequest may
// be called on any number of threads at once.
#pragma once

#include <exception>
#include <mutex>
#include <vector>

#include "web/HTTPApp.h"

namespace web {

// The platform's error response for an exception: status 500 (400 for a malformed request
// field) and a short HTML page naming the exception class and its message (escaped).
struct TErrorPage {
  int StatusCode = 500;
  AnsiString Html;
};
TErrorPage ErrorPageFor(std::exception_ptr error);

// Registers the producer and data-access classes with the class registry, so that stored web
// modules can name them. CreateForm does it for the application's module class.
void RegisterWebClasses();

// The overload message, exactly as clients see it.
extern const char* const kTooManyActiveConnections;

class TWebApplication : public TComponent {
  KW_CLASS(TWebApplication, TComponent)
  explicit TWebApplication(TComponent* owner = nullptr);
  // Frees every module instance.
  ~TWebApplication() override;

  // The library's main body calls these three, in this order.
  void Initialize() {}
  // Registers the web module class (the first one given; a class that is not a web module
  // raises EWebBrokerException) and the classes its stored module may name. No instance is
  // created before the first request.
  void CreateForm(const classes::TClassInfo& moduleClass);
  void Run() { running_ = true; }
  bool Running() const { return running_; }

  const classes::TClassInfo* WebModuleClass() const { return moduleClass_; }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }
  // 0 or less: no limit.
  int MaxConnections() const { return maxConnections_; }
  void SetMaxConnections(int n) { maxConnections_ = n; }
  // False frees each instance after its request instead of keeping it idle.
  bool CacheConnections() const { return cacheConnections_; }
  void SetCacheConnections(bool v) { cacheConnections_ = v; }
  int ActiveCount() const;
  int InactiveCount() const;

  // An instance for one request; raises EWebBrokerException when MaxConnections are busy or no
  // module class is registered, and whatever building a new instance raises.
  TWebModule* ActivateWebModule();
  // Puts an instance back (idle, or freed when not caching).
  void DeactivateWebModule(TWebModule* module);
  void FreeModules();

  // Serves one request on a pooled instance and sends the response. Returns true when an
  // action handled it. Any exception is answered with the platform's error response (sent
  // unless the response went out already) and gives false.
  bool HandleRequest(TWebRequest* request, TWebResponse* response);
  // Sends the error response for `error` when nothing was sent yet.
  static void SendErrorResponse(TWebResponse& response, std::exception_ptr error);

 private:
  mutable std::mutex lock_;
  std::vector<TWebModule*> active_, inactive_;
  int creating_ = 0;  // instances being built outside the lock, counted as busy
  const classes::TClassInfo* moduleClass_ = nullptr;
  AnsiString title_;
  int maxConnections_ = 32;
  bool cacheConnections_ = true, running_ = false;
};

}  // namespace web
