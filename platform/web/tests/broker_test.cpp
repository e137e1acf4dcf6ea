// The broker without a server: field decoding, path masks, dispatch rules, the page producer,
// the module pool and the error response.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "web/HTTPProd.h"
#include "web/WebApp.h"

using namespace web;
using namespace rtl::literals;
using classes::TStringList;

// Fields are split before they are decoded: "n%3Dm=v%26w" stays one field although its text
// becomes "n=m=v&w". An empty part between two "&" is dropped, and a name without "=" is given
// one.
TEST(Fields, DecodeFormStyleAndRejectBrokenEscapes) {
  struct Case {
    const char* query;
    std::vector<AnsiString> fields;
  } cases[] = {
      {"ID_REVISTA=RPP14", {"ID_REVISTA=RPP14"}},
      {"a=1&b=dos+tres&c=%41%e1%25", {"a=1", "b=dos tres", "c=Aá%"_ansi}},
      {"solo&&vacio=&=x", {"solo=", "vacio=", "=x"}},
      {"n%3Dm=v%26w", {"n=m=v&w"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TStringList fields;
    ExtractHTTPFields(c.query, fields);
    std::vector<AnsiString> got;
    for (int i = 0; i < fields.Count(); ++i) got.push_back(fields[i]);
    EXPECT_EQ(got, c.fields) << c.query;
  }
  // The broken escapes are, in turn, two characters that are not hexadecimal, a single digit, none
  // at all, and a bad one in the name instead of the value.
  for (const char* bad : {"a=%zz", "a=%4", "a=%", "%g0=1"}) {
    TStringList fields;
    EXPECT_THROW(ExtractHTTPFields(bad, fields), EHTTPDecodeError) << bad;
  }
  // The ñ is a single byte, F1, in this character set. The end reads as "%26", the "&", followed
  // by the plain digit 2.
  EXPECT_EQ(HTTPEncode("Año 1&2"_ansi), "A%F1o+1%262");
  EXPECT_EQ(HTMLEncode("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(Masks, MatchTheWholePathWithoutRegardToCase) {
  struct Case {
    const char* path;
    const char* mask;
    bool match;
  } cases[] = {
      {"/PaginaPersonal", "/PaginaPersonal", true},
      {"/paginapersonal", "/PaginaPersonal", true},
      {"/PaginaPersonal/", "/PaginaPersonal", false},
      {"/TablaRevistas/x", "/TablaRevistas", false},
      {"", "", true},
      {"/", "", false},
      {"/a/b/c.html", "/a/*.HTML", true},
      {"/a", "/?", true},
      {"/ab", "/?", false},
      {"/x7", "/[a-z][0-9]", true},
      {"/77", "/[!0-9]*", false},
      {"/anything", "*", true},
      {"", "*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.path, c.mask), c.match) << c.path << " ~ " << c.mask;
}

namespace {

// A module built in code, recording which handler answered.
class TRecordingModule : public TWebModule {
  KW_CLASS(TRecordingModule, TWebModule)
  explicit TRecordingModule(TComponent* owner) : TWebModule(owner) {}
  std::vector<AnsiString> calls;
  bool declineFirst = false;
  TWebActionItem* AddItem(const char* name, const char* path, TMethodType method = mtAny, bool isDefault = false) {
    TWebActionItem* a = Actions()->Add();
    a->SetName(name);
    a->SetPathInfo(path);
    a->SetMethodType(method);
    a->SetDefault(isDefault);
    // The handler keeps name as a bare pointer, so the text must live as long as the module; the
    // tests pass literals.
    a->SetOnAction([this, name](TObject*, TWebRequest*, TWebResponse* r, bool& handled) {
      calls.push_back(name);
      // The size is tested after the push, so only the first handler of a dispatch declines. The
      // others leave handled alone, which counts as having answered.
      if (declineFirst && calls.size() == 1) handled = false;
      r->SetContent(name);
    });
    return a;
  }
};
KW_IMPLEMENT_CLASS(TRecordingModule)

AnsiString Dispatch(TRecordingModule& m, const char* method, const char* path, bool* handled = nullptr) {
  // Starts each dispatch with an empty record; without this, declineFirst would work only once and
  // the names of earlier requests would be joined in.
  m.calls.clear();
  TWebRequest request(method, path);
  TWebResponse response(&request);
  bool h = m.DispatchAction(&request, &response);
  if (handled) *handled = h;
  AnsiString out;
  for (const AnsiString& c : m.calls) out += (out.empty() ? "" : ",") + c;
  return out;
}

}  // namespace

// The default stands first in the list, yet it answers only when no other item does. It then takes
// the request whatever its path or method: "DELETE /Consulta" misses the item for POST and ends at
// Saludo.
TEST(Dispatch, FirstMatchingItemThenTheDefaultWithoutAnyTest) {
  TRecordingModule m(nullptr);
  m.AddItem("Saludo", "", mtAny, true);
  m.AddItem("Personal", "/PaginaPersonal");
  m.AddItem("SoloPost", "/Consulta", mtPost);
  m.AddItem("Apagada", "/Apagada")->SetEnabled(false);
  m.AddItem("Todo", "/todo/*");
  struct Case {
    const char* method;
    const char* path;
    const char* calls;
  } cases[] = {
      {"GET", "/PaginaPersonal", "Personal"},
      {"POST", "/paginapersonal", "Personal"},
      {"GET", "/PaginaPersonal/", "Saludo"},
      {"GET", "", "Saludo"},
      {"GET", "/", "Saludo"},
      {"POST", "/Consulta", "SoloPost"},
      {"GET", "/Consulta", "Saludo"},
      {"DELETE", "/Consulta", "Saludo"},
      {"GET", "/Apagada", "Saludo"},
      {"GET", "/TODO/x/y", "Todo"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dispatch(m, c.method, c.path), c.calls) << c.method << " " << c.path;

  // A handler that leaves Handled false passes the request on; the default comes last.
  m.declineFirst = true;
  EXPECT_EQ(Dispatch(m, "GET", "/todo/"), "Todo,Saludo");
  m.declineFirst = false;

  // Only one default: setting another clears the first.
  m.Actions()->Items(4)->SetDefault(true);
  EXPECT_FALSE(m.Actions()->Items(0)->Default());
  EXPECT_EQ(Dispatch(m, "GET", "/nada"), "Todo");
  // Names must differ by more than case: "saludo" collides with the "Saludo" of item 0.
  EXPECT_THROW(m.Actions()->Items(1)->SetName("saludo"), EWebBrokerException);
}

TEST(Dispatch, WithoutADefaultAnUnmatchedRequestIsNotHandled) {
  TRecordingModule m(nullptr);
  m.AddItem("Uno", "");
  bool handled = true;
  EXPECT_EQ(Dispatch(m, "GET", "", &handled), "Uno");
  EXPECT_TRUE(handled);
  EXPECT_EQ(Dispatch(m, "GET", "/", &handled), "");
  EXPECT_FALSE(handled);

  // BeforeDispatch can answer by itself.
  m.SetBeforeDispatch([](TObject*, TWebRequest*, TWebResponse* r, bool& h) {
    r->SetContent("antes");
    h = true;
  });
  // The path would fit Uno, but the empty record shows that no item runs once BeforeDispatch has
  // set its flag.
  EXPECT_EQ(Dispatch(m, "GET", "", &handled), "");
  EXPECT_TRUE(handled);
}

TEST(PageProducer, ReplacesEveryTagByTheHandlersTextStartingEmpty) {
  TPageProducer p(nullptr);
  std::vector<AnsiString> seen;
  p.SetOnHTMLTag([&](TObject*, TTag tag, const AnsiString& name, classes::TStrings* params, AnsiString& text) {
    seen.push_back(name + "/" + rtl::IntToStr(tag) + "/" + params->CommaText());
    // The comparison minds case, and names arrive as they were written. So "<#hoy>" is reported to
    // the handler but leaves no text.
    if (name == "Hoy") text += "lunes";  // appends: the producer clears the text before each call
    if (name == "Eco") text += params->Values("v");
  });
  p.HTMLDoc()->Add("<p>Hoy es <#Hoy></p>");
  p.HTMLDoc()->Add("<#hoy><#Nada> <#Eco v=\"a > b\" w=2><#TABLE>");
  p.HTMLDoc()->Add("<#Hoy>2 <#sin cerrar");
  // Every line of the document ends in CR LF. A ">" inside quotes does not close a tag, a tag the
  // handler ignores vanishes, and one that is never closed stays as plain text.
  EXPECT_EQ(p.Content(), "<p>Hoy es lunes</p>\r\n a > b\r\nlunes2 <#sin cerrar\r\n");
  EXPECT_EQ(seen,
            (std::vector<AnsiString>{"Hoy/0/", "hoy/0/", "Nada/0/", "Eco/0/\"v=a > b\",w=2", "TABLE/3/", "Hoy/0/"}));
}

// ---- the pool ---------------------------------------------------------------------------

namespace {

// A module whose only action waits until the test lets it go.
struct Gate {
  // Guards waiting and open. The built counter is atomic instead, because instances are
  // constructed on many threads without this mutex.
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0;
  bool open = false;
  std::atomic<int> built{0};
};
// Must be set before an application serves its first request, since the module's constructor
// already counts itself here.
Gate* gGate = nullptr;

class TWaitingModule : public TWebModule {
  KW_CLASS(TWaitingModule, TWebModule)
  explicit TWaitingModule(TComponent* owner) : TWebModule(owner) {
    ++gGate->built;
    TWebActionItem* a = Actions()->Add();
    a->SetDefault(true);
    a->SetOnAction([](TObject*, TWebRequest* req, TWebResponse* r, bool&) {
      if (req->PathInfo() == "/falla") throw rtl::EConvertError("'<b>x</b>' no vale & punto");
      if (req->PathInfo() == "/std") throw std::runtime_error("algo");
      // Reading the fields is where a broken query has to fail: Serve creates the request outside
      // HandleRequest, so an exception raised there would never become a response.
      if (req->PathInfo() == "/campos") r->SetContent(req->QueryFields()->Values("a"));
      if (req->PathInfo() != "/espera") return;
      std::unique_lock<std::mutex> lock(gGate->m);
      ++gGate->waiting;
      gGate->cv.notify_all();
      // Waiting releases the mutex, which lets the other requests count themselves in. The
      // condition is tested first, so a request that comes after the gate was opened passes
      // straight through.
      gGate->cv.wait(lock, [] { return gGate->open; });
    });
  }
};
KW_IMPLEMENT_CLASS(TWaitingModule)

struct Answer {
  bool handled;
  int status;
  AnsiString content;
};
Answer Serve(TWebApplication& app, const char* path, const char* query = "") {
  TWebRequest request("GET", path, query);
  TWebResponse response(&request);
  bool handled = app.HandleRequest(&request, &response);
  // Holds for failures as well: HandleRequest sends the error page itself and then returns false.
  EXPECT_TRUE(response.Sent());
  return {handled, response.StatusCode(), response.Content()};
}

}  // namespace

TEST(Pool, AtMost32BusyThenTheOverloadMessageAndIdleInstancesAreReused) {
  Gate gate;
  gGate = &gate;
  TWebApplication app;
  app.CreateForm(TWaitingModule::ClassInfo());
  std::vector<std::thread> busy;
  // 32 is the application's default MaxConnections, so these threads take every place.
  for (int i = 0; i < 32; ++i) busy.emplace_back([&] { EXPECT_TRUE(Serve(app, "/espera").handled); });
  {
    std::unique_lock<std::mutex> lock(gate.m);
    // Goes on only when all 32 are inside the action. Without this wait, the next request might
    // still find a free place and be served.
    gate.cv.wait(lock, [&] { return gate.waiting == 32; });
  }
  EXPECT_EQ(app.ActiveCount(), 32);
  // Refused while an instance is being asked for, before any action runs. It is answered like
  // other exceptions, hence status 500.
  Answer refused = Serve(app, "/");
  EXPECT_FALSE(refused.handled);
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.content.find("Maximum number of concurrent connections exceeded.  Please try again later"),
            AnsiString::npos);
  EXPECT_NE(refused.content.find("EWebBrokerException"), AnsiString::npos);
  {
    std::lock_guard<std::mutex> lock(gate.m);
    gate.open = true;
  }
  gate.cv.notify_all();
  // A thread ends after its instance has gone back to the pool, so the counts below are settled
  // only once all are joined.
  for (auto& t : busy) t.join();
  EXPECT_EQ(app.ActiveCount(), 0);
  EXPECT_EQ(app.InactiveCount(), 32);

  // Later requests take idle instances: no new one is built.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(Serve(app, "/").handled);
  // These requests come one after another, so one idle instance is enough for each; a higher count
  // would mean that the pool had built again.
  EXPECT_EQ(gate.built, 32);

  app.SetCacheConnections(false);
  // Turning the caching off affects only instances that come back later, so the 32 idle ones must
  // be freed here. The next request builds a new instance, which is deleted after serving.
  app.FreeModules();
  EXPECT_TRUE(Serve(app, "/").handled);
  EXPECT_EQ(app.InactiveCount(), 0);
  gGate = nullptr;
}

// A library exception gives its own class name, a plain standard one the general "Exception". Only
// the decoding error gives 400; its position 1 is counted within the value "%4g", not in the whole
// query, where the sign stands third.
TEST(ErrorResponse, NamesTheClassAndTheEscapedMessage) {
  Gate gate;
  gGate = &gate;
  TWebApplication app;
  app.CreateForm(TWaitingModule::ClassInfo());
  struct Case {
    const char* path;
    const char* query;
    int status;
    const char* content;
  } cases[] = {
      {"/falla", "", 500,
       "<html><head><title>500 Internal Server Error</title></head><body><h1>500 Internal Server Error</h1>"
       "<p>Exception: EConvertError</p><p>Message: &#39;&lt;b&gt;x&lt;/b&gt;&#39; no vale &amp; "
       "punto</p></body></html>"},
      {"/std", "", 500,
       "<html><head><title>500 Internal Server Error</title></head><body><h1>500 Internal Server Error</h1>"
       "<p>Exception: Exception</p><p>Message: algo</p></body></html>"},
      {"/campos", "a=%4g", 400,
       "<html><head><title>400 Bad Request</title></head><body><h1>400 Bad Request</h1>"
       "<p>Exception: EHTTPDecodeError</p><p>Message: Invalid %-escape at position 1 in a request "
       "field</p></body></html>"},
      {"/campos", "a=%41", 200, "A"},
  };
  for (const Case& c : cases) {
    Answer a = Serve(app, c.path, c.query);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.handled, c.status == 200) << c.path;
    EXPECT_EQ(a.content, c.content) << c.path;
  }
  // The instance that failed goes back to the pool like any other.
  EXPECT_EQ(app.ActiveCount(), 0);
  // A data module is not a web module, so it is refused even though another class is already
  // registered.
  EXPECT_THROW(app.CreateForm(classes::TDataModule::ClassInfo()), EWebBrokerException);
  gGate = nullptr;
}
