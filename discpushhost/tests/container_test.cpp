// A control container written from the control interfaces alone (client and in-place site, an
// event sink of its own, no framework class).
//
// It hides the round button through its Visible property (DISPID 6) and shows it again.
//
// And it does what containers commonly do from inside an event — "Escape closes the form": it
// unadvises, deactivates in place, closes and releases the control in the middle of the
// control's own event. Each event of both controls, the round button and the clock, is tried;
// the rest of the input script keeps clicking and typing at the place where the control was.
// Run under the address sanitizer this shows any use of the freed control; afterwards the
// server has no object left and the container's site is let go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "activex/OleCtl.h"
#include "com/Activation.h"
#include "rtl/Resources.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

namespace fs = std::filesystem;
using namespace activex;
using com::ComPtr;
using com::S_OK;

// IUnknown counting for the container's objects, which the test owns (they are never deleted
// by their count, so a control that releases too often shows as a count below one).
template <class... Is>
class Counted : public Is... {
 public:
  // A plain increment is enough because the tests drive the controls from one thread.
  ULONG KW_STDCALL AddRef() override { return ++refs; }
  ULONG KW_STDCALL Release() override { return --refs; }
  // The initial 1 stands for the test's own reference, so a balanced control brings the count back
  // to exactly 1.
  long refs = 1;
};

// The least a control needs to become active in place: a client site and a window to live in. Most
// callbacks simply agree, and the optional services answer with an error code. The window and
// rectangle are fixed at construction.
class Site final : public Counted<IOleClientSite, IOleInPlaceSite> {
 public:
  explicit Site(HWND window, RECT pos) : window_(window), pos_(pos) {}
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Each interface needs its own cast, because the two bases have separate vtables. IUnknown is
    // always answered through IOleClientSite, which keeps the object's COM identity the same
    // whichever interface is asked.
    if (iid == IUnknown::Iid || iid == IOleClientSite::Iid)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IOleInPlaceSite::Iid || iid == IOleWindow::Iid)
      *out = static_cast<IOleInPlaceSite*>(this);
    else
      return com::E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Both interfaces share the one count in Counted, so a reference taken through either shows up
  // in `refs`.
  ULONG KW_STDCALL AddRef() override { return Counted::AddRef(); }
  ULONG KW_STDCALL Release() override { return Counted::Release(); }
  HRESULT KW_STDCALL SaveObject() override { return S_OK; }
  HRESULT KW_STDCALL GetMoniker(DWORD, DWORD, IMoniker** m) override {
    *m = nullptr;
    return com::E_NOTIMPL;
  }
  HRESULT KW_STDCALL GetContainer(void** c) override {
    *c = nullptr;
    return com::E_NOINTERFACE;
  }
  HRESULT KW_STDCALL ShowObject() override { return S_OK; }
  HRESULT KW_STDCALL OnShowWindow(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL RequestNewObjectLayout() override { return com::E_NOTIMPL; }
  // The form's window, which the control uses as the parent of its own.
  HRESULT KW_STDCALL GetWindow(HWND* hwnd) override {
    *hwnd = window_;
    return S_OK;
  }
  HRESULT KW_STDCALL ContextSensitiveHelp(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL CanInPlaceActivate() override { return S_OK; }
  HRESULT KW_STDCALL OnInPlaceActivate() override { return S_OK; }
  HRESULT KW_STDCALL OnUIActivate() override { return S_OK; }
  // Position and clip are the same rectangle, so the control is shown in full. Frame and document
  // are null: there is no menu or toolbar to negotiate.
  HRESULT KW_STDCALL GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* pos, RECT* clip,
                                      OLEINPLACEFRAMEINFO*) override {
    *frame = nullptr;
    *doc = nullptr;
    *pos = *clip = pos_;
    return S_OK;
  }
  HRESULT KW_STDCALL Scroll(SIZEL) override { return com::E_NOTIMPL; }
  HRESULT KW_STDCALL OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT KW_STDCALL OnInPlaceDeactivate() override { return S_OK; }
  HRESULT KW_STDCALL DiscardUndoState() override { return S_OK; }
  HRESULT KW_STDCALL DeactivateAndUndo() override { return S_OK; }
  HRESULT KW_STDCALL OnPosRectChange(const RECT*) override { return S_OK; }

 private:
  HWND window_;
  RECT pos_;
};

// The event sink: answers the event interface and IDispatch, and tells `onEvent` each DISPID.
class Sink final : public Counted<IDispatch> {
 public:
  // `events` is the event interface's GUID, different for each control, which lets one class serve
  // both.
  Sink(const GUID& events, std::function<void(DISPID)> onEvent) : events_(events), onEvent_(std::move(onEvent)) {}
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // The event interface is a dispinterface, whose vtable is IDispatch's, so the same pointer
    // answers all three identifiers.
    if (iid != IUnknown::Iid && iid != IDispatch::Iid && iid != events_) return com::E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfoCount(com::UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(com::UINT, LCID, com::ITypeInfo**) override { return com::DISP_E_BADINDEX; }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR*, com::UINT, LCID, DISPID*) override {
    return com::DISP_E_UNKNOWNNAME;
  }
  // The callback runs synchronously, so whatever it releases is released while the control's own
  // event code is still on the stack. The arguments are ignored, which leaves a typed key
  // unchanged.
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD, com::DISPPARAMS*, VARIANT*, com::EXCEPINFO*,
                            com::UINT*) override {
    onEvent_(id);
    return S_OK;
  }

 private:
  GUID events_;
  std::function<void(DISPID)> onEvent_;
};

// One row of the parameterised test: which control to create, which event to release it in, and
// the input that provokes the event. `file` is used for the final unload check, while creation
// goes by `clsid` through the registry.
struct Case {
  const char* what;
  const char* file;
  const char* clsid;
  const char* events;
  RECT pos;
  DISPID event;
  // In client coordinates of the form, so a click lands on the control when it falls inside `pos`.
  const char* script;                                     // the input that fires the event, then more at the same place
  // Messages that scripted input would not deliver to a child window, such as WM_ACTIVATE, which
  // the system sends to top-level windows.
  std::vector<std::pair<win::UINT, win::WPARAM>> posted;  // to the control's window, before the script
};
// GoogleTest finds this by argument lookup and prints the case's name; otherwise a failure would
// show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

// Both servers registered in a registry file of the test's own.
class ControlServers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time from sharing a registry file.
    dir_ = fs::temp_directory_path() / ("kw_release_in_event_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Must be set before any server registers, or the entries would not go into the test's own
    // file.
    setenv("KW_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    for (const char* file : {"DiscPushHost.ocx", "ClockPane.ocx"}) {
      rtl::HMODULE m = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/" + file);
      ASSERT_NE(m, nullptr) << rtl::LastLoadError();
      // The registration entry point is called directly, so the activation by CLSID in the tests
      // can then find the server.
      auto reg = reinterpret_cast<HRESULT (*)()>(rtl::GetProcAddress(m, "DllRegisterServer"));
      ASSERT_EQ(reg(), S_OK) << file;
      // Keeping the handle keeps the module loaded for the whole suite, so its object count lasts
      // from one test to the next.
      servers_.push_back(m);
    }
  }
  static void TearDownTestSuite() {
    // The modules go before the directory that holds the registry file.
    for (rtl::HMODULE m : servers_) rtl::FreeLibrary(m);
    servers_.clear();
    fs::remove_all(dir_);
  }
  static HRESULT CanUnload(const char* file) {
    // Loading a module that is already loaded returns the same instance with one more reference.
    // The question therefore reaches the very server the test used, and FreeLibrary below takes
    // back just that extra reference.
    rtl::HMODULE m = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/" + file);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(rtl::GetProcAddress(m, "DllCanUnloadNow"));
    // S_OK means no object and no lock is left in the server; S_FALSE would mean something is
    // still alive.
    HRESULT hr = canUnload();
    rtl::FreeLibrary(m);
    return hr;
  }
  static inline fs::path dir_;
  static inline std::vector<rtl::HMODULE> servers_;
};

// Combines the registered servers with one Case per run, so each case gets a form, a site and a
// sink of its own.
class ReleaseInEvent : public ControlServers, public ::testing::WithParamInterface<Case> {};

// Runs `script` against the windows while `form` is shown modally.
void RunScript(vcl::TForm& form, const char* script) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  // A fatal assertion leaves this helper alone, not the calling test, which goes on to its own
  // checks.
  ASSERT_TRUE(win::ParseInputScript(script, commands, error)) << script;
  std::ostringstream out;
  // The scripted display has to be in place before the modal loop starts, since that loop is what
  // receives its input.
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  form.ShowModal();
  // The scripted display was given a pointer to `out`, so it is replaced before that local goes
  // away.
  win::SetDisplay(win::CreateHeadlessDisplay());
}

// Creates the control, connects site and sink, activates it and plays the script. The sink
// callback lets everything go in the middle of the chosen event; the counts at the end show
// whether control, site and sink were released exactly once.
TEST_P(ReleaseInEvent, TheControlOutlivesItsOwnEvent) {
  const Case& c = GetParam();
  vcl::TForm form(nullptr);
  form.SetClientWidth(340);
  form.SetClientHeight(140);
  // The window must exist by now, because the site and DoVerb both take its handle.
  form.HandleNeeded();
  Site site(form.Handle(), c.pos);

  ComPtr<IOleObject> ole;
  ASSERT_EQ(com::CoCreateInstance(com::ParseGUID(c.clsid), nullptr, com::CLSCTX_INPROC_SERVER, IOleObject::Iid,
                                  ole.PutVoid()),
            S_OK);
  // The site is given before activation, since the control asks it for the parent window and the
  // position.
  ASSERT_EQ(ole->SetClientSite(&site), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(ole.As<IConnectionPointContainer>()->FindConnectionPoint(com::ParseGUID(c.events),
                                                                     point.ReleaseAndGetAddressOf()),
            S_OK);
  std::vector<DISPID> seen;
  DWORD cookie = 0;
  bool released = false;
  // The callback captures the locals by reference. That holds because the sink is disconnected
  // before this function returns, on either path.
  Sink sink(com::ParseGUID(c.events), [&](DISPID id) {
    // Recorded before the test below, so an event that arrives after the release is counted too
    // and fails the check for exactly one.
    seen.push_back(id);
    // Without `released`, a second event would run the teardown again on pointers that are already
    // null.
    if (id != c.event || released) return;
    // "Escape closes the form": everything a container does to let a control go, at once.
    released = true;
    // The sink is disconnected first, while the control is still whole. From here on the event in
    // progress depends on the sink reference its forwarder holds.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point = nullptr;
    EXPECT_EQ(ole.As<IOleInPlaceObject>()->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
    ole->SetClientSite(nullptr);
    // The container's last reference. After it the control lives on nothing but the hold its event
    // code took, which is what this test is about.
    ole = nullptr;
  });
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  // UI activation creates the control's window inside the form's and lets it take the keyboard.
  ASSERT_EQ(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, form.Handle(), &c.pos), S_OK);
  // The keys go to the control's own window, inside the one it was activated in.
  HWND window = nullptr;
  ASSERT_EQ(ole.As<IOleWindow>()->GetWindow(&window), S_OK);
  // GetWindow reports the outer window; the control that handles input is its first child.
  HWND own = win::GetWindow(window, win::GW_CHILD);
  win::SetFocus(own);
  // Posted, not sent: they wait in the queue until the modal loop runs. In the key case 'a' fires
  // the event and 'b' is still queued when the control goes.
  for (auto [msg, wParam] : c.posted) win::PostMessage(own, msg, wParam, 0);

  RunScript(form, c.script);

  // Reached when the event did not come. Sink and site are locals, so a control still holding them
  // would be left with dangling pointers once the test returns.
  if (!released) {  // let the control go the ordinary way before the sink and site do
    if (point) point->Unadvise(cookie);
    point = nullptr;
    if (ole) ole->Close(OLECLOSE_NOSAVE), ole->SetClientSite(nullptr);
    ole = nullptr;
  }
  EXPECT_TRUE(released) << "the event was not fired";
  // The scripts provoke the event more than once, so a count of 2 would mean that a disconnected
  // sink was still called.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), c.event), 1) << "nothing is fired once the sink is gone";
  // Asked after every pointer is gone, so an object still counted by the server is one that was
  // leaked.
  EXPECT_EQ(CanUnload(c.file), S_OK) << "the control object is gone";
  // A count of 2 would be a forgotten Release, and 0 a Release too many.
  EXPECT_EQ(site.refs, 1) << "the control let go of the site";
  EXPECT_EQ(sink.refs, 1) << "the control let go of the sink";
}

// Sets Visible as a late-bound container would, then checks both the window's style and whether a
// click gets through.
TEST_F(ControlServers, VisibleFalseHidesTheControlsWindowAndTrueShowsIt) {
  vcl::TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  form.HandleNeeded();
  // Left, top, right, bottom. The scripted click at 60, 40 is the centre: (20 + 100) / 2 and (20 +
  // 60) / 2.
  const RECT pos{20, 20, 100, 60};
  Site site(form.Handle(), pos);
  ComPtr<IOleObject> ole;
  ASSERT_EQ(com::CoCreateInstance(com::ParseGUID("{5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"), nullptr,
                                  com::CLSCTX_INPROC_SERVER, IOleObject::Iid, ole.PutVoid()),
            S_OK);
  ole->SetClientSite(&site);
  int clicks = 0;
  // The comparison adds 1 for OnClick, DISPID 1, and 0 for any other event.
  Sink sink(com::ParseGUID("{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}"), [&](DISPID id) { clicks += id == 1; });
  ComPtr<IConnectionPoint> point;
  ole.As<IConnectionPointContainer>()->FindConnectionPoint(com::ParseGUID("{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}"),
                                                           point.ReleaseAndGetAddressOf());
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, form.Handle(), &pos), S_OK);
  HWND reflector = nullptr;
  ole.As<IOleWindow>()->GetWindow(&reflector);
  // Visible belongs to the wrapped button, so the child window is examined and not the reflector
  // around it.
  HWND button = win::GetWindow(reflector, win::GW_CHILD);
  auto putVisible = [&](bool visible) {
    VARIANT v;
    com::VariantInit(&v);
    v.vt = com::VT_BOOL;
    v.boolVal = visible ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    // A property put must name its value with DISPID_PROPERTYPUT; hence one argument and one named
    // argument in `params`.
    DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&v, &named, 1, 1};
    return ole.As<IDispatch>()->Invoke(6, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                       nullptr);
  };
  // Reads the window's own style bit. IsWindowVisible also depends on the parents, and the form
  // has not been shown yet at the first check.
  auto shown = [](HWND h) { return (win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_VISIBLE) != 0; };
  ASSERT_TRUE(shown(button));
  ASSERT_EQ(putVisible(false), S_OK);
  EXPECT_FALSE(shown(button));
  // The same script runs twice, so the property alone accounts for the different result.
  RunScript(form, "wait 20\nclick 60 40\nwait 20\n");
  EXPECT_EQ(clicks, 0) << "a hidden button is not hit";
  ASSERT_EQ(putVisible(true), S_OK);
  EXPECT_TRUE(shown(button));
  RunScript(form, "wait 20\nclick 60 40\nwait 20\n");
  // The total over both runs: 0 from the first and 1 from the second.
  EXPECT_EQ(clicks, 1);
  // The sink is disconnected and the site withdrawn while both still exist. The sink is declared
  // after `ole`, so it would otherwise be destroyed while the control could still refer to it.
  point->Unadvise(cookie);
  point = nullptr;
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(nullptr);
  ole = nullptr;
}

// Each control has two identifiers: the class to create, and the event interface for both the
// connection point and the sink.
constexpr const char* kButton = "{5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}";
constexpr const char* kButtonEvents = "{5E70E82D-9D3D-11D3-A0A9-0000B0DF8189}";
constexpr const char* kClock = "{5FCADFD6-6281-11D2-ADB9-00C0DF803B5F}";
constexpr const char* kClockEvents = "{5FCADFD4-6281-11D2-ADB9-00C0DF803B5F}";

// DISPIDs count per event interface, so 1 is OnClick for the button and OnActivate for the clock.
// Each case supplies input beyond the first event: in ButtonOnClick the first click releases the
// control, then the second click and the keys a and b land where it was. ClockOnPaint waits 1300
// ms, longer than the clock's one-second timer, so a changed caption forces a repaint, and the
// final 1200 ms leave room for another tick. The activation cases post their message twice for the
// same reason.
INSTANTIATE_TEST_SUITE_P(
    BothControls, ReleaseInEvent,
    ::testing::Values(Case{"ButtonOnClick",
                           "DiscPushHost.ocx",
                           kButton,
                           kButtonEvents,
                           {20, 20, 100, 60},
                           1,
                           "wait 20\nclick 60 40\nclick 60 40\ntype ab\nwait 50\n",
                           {}},
                      Case{"ButtonOnKeyPress",
                           "DiscPushHost.ocx",
                           kButton,
                           kButtonEvents,
                           {20, 20, 100, 60},
                           8,
                           "wait 20\ntype ab\nclick 60 40\ntype c\nwait 50\n",
                           {}},
                      Case{"ClockOnPaint",
                           "ClockPane.ocx",
                           kClock,
                           kClockEvents,
                           {0, 0, 306, 109},
                           15,
                           "wait 1300\nclick 100 40\ntype ab\nwait 1200\n",
                           {}},
                      Case{"ClockOnKeyPress",
                           "ClockPane.ocx",
                           kClock,
                           kClockEvents,
                           {0, 0, 306, 109},
                           10,
                           "wait 20\nclick 100 40\ntype c\nwait 50\n",
                           {{win::WM_CHAR, 'a'}, {win::WM_CHAR, 'b'}}},
                      Case{"ClockOnActivate",
                           "ClockPane.ocx",
                           kClock,
                           kClockEvents,
                           {0, 0, 306, 109},
                           1,
                           "wait 50\nclick 100 40\n",
                           {{win::WM_ACTIVATE, win::WA_ACTIVE}, {win::WM_ACTIVATE, win::WA_ACTIVE}}},
                      Case{"ClockOnDeactivate",
                           "ClockPane.ocx",
                           kClock,
                           kClockEvents,
                           {0, 0, 306, 109},
                           6,
                           "wait 50\nclick 100 40\n",
                           {{win::WM_ACTIVATE, win::WA_INACTIVE}, {win::WM_ACTIVATE, win::WA_INACTIVE}}}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.what); });

}  // namespace
