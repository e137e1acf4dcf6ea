// The web application's module pool and error response.
#include "web/WebApp.h"

#include <algorithm>
#include <new>

#include "web/DBWeb.h"
#include "web/HTTPProd.h"

namespace web {

using rtl::Format;

const char* const kTooManyActiveConnections =
    "Maximum number of concurrent connections exceeded.  Please try again later";

TErrorPage ErrorPageFor(std::exception_ptr error) {
  AnsiString className = "Exception", message;
  TErrorPage page;
  try {
    std::rethrow_exception(error);
  } catch (const EHTTPDecodeError& e) {
    page.StatusCode = 400;
    className = e.ClassName();
    message = e.Message();
  } catch (const rtl::Exception& e) {
    className = e.ClassName();
    message = e.Message();
  } catch (const std::bad_alloc&) {
    className = "EOutOfMemory";
    message = "Out of memory";
  } catch (const std::exception& e) {
    message = rtl::Utf8ToAnsi(e.what());
  } catch (...) {
    message = "Unknown exception";
  }
  const char* title = page.StatusCode == 400 ? "400 Bad Request" : "500 Internal Server Error";
  page.Html = Format(
      "<html><head><title>%s</title></head><body><h1>%s</h1>"
      "<p>Exception: %s</p><p>Message: %s</p></body></html>",
      title, title, HTMLEncode(className), HTMLEncode(message));
  return page;
}

void RegisterWebClasses() {
  db::RegisterDataClasses();
  classes::RegisterClasses(
      {&TPageProducer::ClassInfo(), &TDataSetTableProducer::ClassInfo(), &TQueryTableProducer::ClassInfo()});
}

KW_IMPLEMENT_CLASS(TWebApplication)

TWebApplication::TWebApplication(TComponent* owner) : TComponent(owner) {}

TWebApplication::~TWebApplication() {
  FreeModules();
  std::lock_guard<std::mutex> guard(lock_);
  for (TWebModule* m : active_) delete m;  // only when a request is still running, which hosts avoid
  active_.clear();
}

void TWebApplication::CreateForm(const classes::TClassInfo& moduleClass) {
  if (!moduleClass.InheritsFrom(TWebModule::ClassInfo()) || !moduleClass.CreateComponent)
    throw EWebBrokerException(Format("%s is not a web module class", AnsiString(moduleClass.ClassName)));
  RegisterWebClasses();
  if (!moduleClass_) moduleClass_ = &moduleClass;
}

int TWebApplication::ActiveCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(active_.size()) + creating_;
}

int TWebApplication::InactiveCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(inactive_.size());
}

TWebModule* TWebApplication::ActivateWebModule() {
  const classes::TClassInfo* cls;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (maxConnections_ > 0 && static_cast<int>(active_.size()) + creating_ >= maxConnections_)
      throw EWebBrokerException(kTooManyActiveConnections);
    if (!inactive_.empty()) {
      TWebModule* m = inactive_.back();
      inactive_.pop_back();
      active_.push_back(m);
      return m;
    }
    if (!moduleClass_) throw EWebBrokerException("No web module class is registered");
    cls = moduleClass_;
    ++creating_;
  }
  // Building an instance reads its stored module and opens its data sets: done outside the
  // lock, so that other requests are not held up meanwhile.
  TWebModule* module = nullptr;
  try {
    module = static_cast<TWebModule*>(cls->Create(nullptr));
  } catch (...) {
    std::lock_guard<std::mutex> guard(lock_);
    --creating_;
    throw;
  }
  std::lock_guard<std::mutex> guard(lock_);
  --creating_;
  active_.push_back(module);
  return module;
}

namespace {
// An idle module keeps its data sets open; none of them may hold the database meanwhile, nor
// more than a small cache of it (a scan of a large table fills one per instance).
void ReleaseDataSets(TWebModule* module) {
  // By class information, which is cheaper than a dynamic cast on every component.
  const classes::TClassInfo& dataSetClass = db::TDBDataSet::ClassInfo();
  for (int i = 0; i < module->ComponentCount(); ++i)
    if (TComponent* c = module->Components(i); c->InheritsFrom(dataSetClass)) {
      auto* dataSet = static_cast<db::TDBDataSet*>(c);
      dataSet->ReleaseSnapshot();
      dataSet->ReleaseCache();
    }
}
}  // namespace

void TWebApplication::DeactivateWebModule(TWebModule* module) {
  ReleaseDataSets(module);
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find(active_.begin(), active_.end(), module);
    if (it != active_.end()) active_.erase(it);
    if (cacheConnections_) {
      inactive_.push_back(module);
      return;
    }
  }
  delete module;
}

void TWebApplication::FreeModules() {
  std::vector<TWebModule*> idle;
  {
    std::lock_guard<std::mutex> guard(lock_);
    idle.swap(inactive_);
  }
  for (TWebModule* m : idle) delete m;
}

void TWebApplication::SendErrorResponse(TWebResponse& response, std::exception_ptr error) {
  if (response.Sent() || response.Streaming()) return;  // part of the page is out: it breaks off
  TErrorPage page = ErrorPageFor(error);
  response.SetStatusCode(page.StatusCode);
  response.SetReasonString("");
  response.SetContentType(kDefaultContentType);
  response.SetLocation("");
  response.CustomHeaders()->Clear();
  response.SetContent(std::move(page.Html));
  response.SendResponse();
}

bool TWebApplication::HandleRequest(TWebRequest* request, TWebResponse* response) {
  try {
    TWebModule* module = ActivateWebModule();
    bool handled;
    try {
      handled = module->DispatchAction(request, response);
      if (handled && !response->Sent()) response->SendResponse();
    } catch (...) {
      DeactivateWebModule(module);
      throw;
    }
    DeactivateWebModule(module);
    return handled;
  } catch (...) {
    try {
      SendErrorResponse(*response, std::current_exception());
    } catch (...) {
      // The connection is gone; there is nobody left to tell.
    }
    return false;
  }
}

}  // namespace web
