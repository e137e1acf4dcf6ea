// The ActiveX wrappers on a form, headless and driven by input scripts: TRoundButtonX hosting
// DiscPushHost's RoundButtonX (clicks, keys, caption, fonts, the about box, saving the form),
// and a TOleControl hosting ClockPane's RelojX (ticks, clicks, the events it sends). Both
// servers are registered in a registry file of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "activex/AxCtrls.h"
#include "classes/Streaming.h"
#include "gdi/Surface.h"
#include "rtl/DateUtils.h"
#include "rtl/Resources.h"
#include "vcl/Forms.h"
#include "widgetkit/DiscPushHost_TLB.h"
#include "widgetkit/RoundButton.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/Window.h"

using DiscPushHost_TLB::TRoundButtonX;
namespace fs = std::filesystem;

namespace {

class HostedControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kw_activex_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    setenv("KW_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    for (const char* file : {"DiscPushHost.ocx", "ClockPane.ocx"}) {
      rtl::HMODULE m = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/" + file);
      ASSERT_NE(m, nullptr) << rtl::LastLoadError();
      auto reg = reinterpret_cast<com::HRESULT (*)()>(rtl::GetProcAddress(m, "DllRegisterServer"));
      ASSERT_EQ(reg(), com::S_OK) << file;
      servers_.push_back(m);
    }
  }
  static void TearDownTestSuite() {
    for (rtl::HMODULE m : servers_) rtl::FreeLibrary(m);
    servers_.clear();
    fs::remove_all(dir_);
  }
  // Runs `script` against the windows, showing `form` modally until the script ends.
  static std::string RunScript(vcl::TForm& form, const std::string& script) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << script;
    std::ostringstream out;
    win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
    form.ShowModal();
    win::SetDisplay(win::CreateHeadlessDisplay());
    return out.str();
  }
  static std::string Shot(const char* name) { return (dir_ / name).string(); }
  static inline fs::path dir_;
  static inline std::vector<rtl::HMODULE> servers_;
};

// A form with one hosted round button at (20, 20), 80 x 40.
struct ButtonForm {
  ButtonForm() : form(nullptr), button(new TRoundButtonX(&form)) {
    form.SetBorderStyle(vcl::bsDialog);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    form.SetCaption("Anfitrion");
    button->SetName("RoundButtonX1");
    button->SetParent(&form);
    button->SetBounds(20, 20, 80, 40);
  }
  vcl::TForm form;
  TRoundButtonX* button;
};

int CountDifferentPixels(const gdi::Surface& a, const gdi::Surface& b, const gdi::Rect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.PixelAt(x, y) != b.PixelAt(x, y);
  return n;
}

TEST_F(HostedControls, AClickOnTheHostedButtonFiresOnClickOnceWithTheWrapperAsSender) {
  ButtonForm f;
  std::vector<classes::TObject*> senders;
  f.button->SetOnClick([&](classes::TObject* sender) { senders.push_back(sender); });
  RunScript(f.form, "wait 20\nclick 60 40\nwait 20\n");
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], f.button);
  f.button->vcl::TControl::SetEnabled(false);  // the window's Enabled goes on to the control
  EXPECT_FALSE(f.button->Enabled());
  f.button->vcl::TControl::SetEnabled(true);
  EXPECT_TRUE(f.button->Enabled());
  f.button->vcl::TControl::SetCursor(vcl::TCursor(-21));  // and so does its Cursor (crHandPoint)
  EXPECT_EQ(f.button->Cursor(), -21);
}

TEST_F(HostedControls, KeysCrossUnsignedAndTheContainersAnswerComesBack) {
  ButtonForm f;
  // What the hosted button passes on to its window after its own key handling (the server's,
  // which asks the container) has run.
  auto* server = dynamic_cast<activex::TActiveXControl*>(f.button->DefaultInterface<activex::IOleObject>().Get());
  ASSERT_NE(server, nullptr);
  vcl::TWinControl* inner = server->Control();
  std::vector<int> received;
  inner->SetOnKeyPress([&received, serverHandler = inner->OnKeyPress()](classes::TObject* sender, unsigned char& key) {
    serverHandler(sender, key);
    if (key) received.push_back(key);
  });
  std::vector<int> seen;
  f.button->SetOnKeyPress([&](classes::TObject* sender, int16_t& key) {
    EXPECT_EQ(sender, f.button);
    seen.push_back(key);
    if (key == 'a') key = 'A';
    if (key == 'b') key = 0;
  });
  RunScript(f.form, "click 60 40\ntype ab\xc3\xb1\n");
  EXPECT_EQ(seen, (std::vector<int>{97, 98, 241}));   // 'ñ' is 241, never -15
  EXPECT_EQ(received, (std::vector<int>{'A', 241}));  // 'a' became 'A', 'b' was swallowed
}

TEST_F(HostedControls, ACaptionSetShowsAtOnceAndTheFontGotIsTheButtonsOwn) {
  ButtonForm f;
  f.button->SetCaption("Uno");
  EXPECT_EQ(f.button->Caption(), "Uno");
  f.button->SetOnClick([&](classes::TObject*) { f.button->SetCaption("Canci\xf3n larga"); });
  RunScript(f.form, "wait 20\nshot " + Shot("before.png") + "\nclick 60 40\nshot " + Shot("after.png") + "\n");
  gdi::Surface before = gdi::LoadPngFile(Shot("before.png")), after = gdi::LoadPngFile(Shot("after.png"));
  EXPECT_GT(CountDifferentPixels(before, after, {25, 25, 95, 55}), 20);
  EXPECT_EQ(f.button->Caption(), "Canci\xf3n larga");

  // A font got is bound to the button; one set is a copy.
  com::ComPtr<com::IFontDisp> got = f.button->GetIFontDispProp(-512);
  auto ifont = got.As<activex::IFont>();
  ASSERT_TRUE(ifont);
  ifont->put_Bold(1);
  vcl::TFont read;
  f.button->GetTFontProp(-512, &read);
  EXPECT_TRUE(read.Style().Contains(vcl::fsBold));
  vcl::TFont mine;
  mine.SetName("Arial");
  f.button->SetFont(&mine);
  mine.SetName("Courier New");  // changed afterwards: not the button's business
  f.button->GetTFontProp(-512, &read);
  EXPECT_EQ(read.Name(), "Arial");

  // The wrapper's Font is the control's: it reads what the control has, and a change to it
  // reaches the control (as a form file's Font.Name does).
  vcl::TFont* font = f.button->Font();
  EXPECT_EQ(font->Name(), "Arial");
  font->SetName("Courier New");
  f.button->GetTFontProp(-512, &read);
  EXPECT_EQ(read.Name(), "Courier New");
  com::ComPtr<activex::IFont> live = f.button->GetIFontDispProp(-512).As<activex::IFont>();
  ASSERT_TRUE(live);
  live->put_Bold(1);
  EXPECT_TRUE(f.button->Font()->Style().Contains(vcl::fsBold));
  EXPECT_NE(f.button->Font(), f.button->vcl::TControl::Font()) << "the window keeps its own font";
}

TEST_F(HostedControls, AboutBoxReturnsAfterEnter) {
  ButtonForm f;
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  ASSERT_TRUE(win::ParseInputScript("dump\nkey Enter\n", commands, error));
  std::ostringstream out;
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  f.button->AboutBox();
  win::SetDisplay(win::CreateHeadlessDisplay());
  EXPECT_NE(out.str().find("TRoundButtonXAbout \"About\" (0,0)-(267,127)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("TButton \"OK\" (96,96)-(171,121) enabled visible focused default cancel"),
            std::string::npos)
      << out.str();
}

// A display that cannot show a new window: the first top-level window that becomes visible
// once armed raises.
class TFailingDisplay : public win::Display {
 public:
  explicit TFailingDisplay(std::unique_ptr<win::Display> inner) : inner_(std::move(inner)) {}
  bool armed = false;
  const char* Name() const override { return "failing"; }
  void WindowChanged(win::HWND topLevel) override {
    if (armed && win::IsWindowVisible(topLevel)) {
      armed = false;
      throw rtl::Exception("La pantalla no puede mostrar la ventana");
    }
    inner_->WindowChanged(topLevel);
  }
  void WindowDestroyed(win::HWND topLevel) override { inner_->WindowDestroyed(topLevel); }
  void Present(win::HWND topLevel, const gdi::Surface& surface, const win::RECT& dirty) override {
    inner_->Present(topLevel, surface, dirty);
  }
  void WaitForInput(int timeoutMs) override { inner_->WaitForInput(timeoutMs); }
  void Wake() override { inner_->Wake(); }

 private:
  std::unique_ptr<win::Display> inner_;
};

TEST_F(HostedControls, AFailingAboutBoxRaisesTheControlsOleException) {
  ButtonForm f;
  auto display = std::make_unique<TFailingDisplay>(win::CreateHeadlessDisplay());
  TFailingDisplay* failing = display.get();
  win::SetDisplay(std::move(display));
  failing->armed = true;
  try {
    f.button->AboutBox();
    ADD_FAILURE() << "no exception";
  } catch (const com::EOleException& e) {
    EXPECT_NE(std::string(e.what()).find("La pantalla no puede mostrar la ventana"), std::string::npos) << e.what();
    EXPECT_EQ(e.Source(), "DiscPushHost.RoundButtonX");
    EXPECT_TRUE(com::FAILED(e.ErrorCode()));
  }
  EXPECT_FALSE(failing->armed);
  win::SetDisplay(win::CreateHeadlessDisplay());
  // The box that could not show is gone: another one shows and closes normally.
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  ASSERT_TRUE(win::ParseInputScript("dump\nkey Enter\n", commands, error));
  std::ostringstream out;
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  f.button->AboutBox();
  win::SetDisplay(win::CreateHeadlessDisplay());
  const std::string dump = out.str();
  EXPECT_EQ(dump.find("\"About\""), dump.rfind("\"About\"")) << "one about box, not two\n" << dump;
}

TEST_F(HostedControls, AFormSavedAndLoadedKeepsTheHostedButtonsCaption) {
  vcl::RegisterStandardClasses();
  if (!classes::GetClass("TRoundButtonX")) classes::RegisterClass(TRoundButtonX::ClassInfo());
  std::string text;
  {
    ButtonForm f;
    f.form.SetName("Anfitrion");
    f.button->SetCaption("Guardado");
    text = classes::WriteComponent(&f.form);
  }
  EXPECT_EQ(text.find("Caption = 'Guardado'"), std::string::npos) << "the wrapper's Caption is not stored";
  EXPECT_NE(text.find("ControlData = {"), std::string::npos) << text;
  EXPECT_NE(text.find("TabOrder = 0"), std::string::npos) << "TabOrder's default is -1\n" << text;
  vcl::TForm loaded(nullptr);
  classes::ReadComponent(&loaded, classes::ParseDfm(text));
  auto* button = dynamic_cast<TRoundButtonX*>(loaded.FindComponent("RoundButtonX1"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Caption(), "Guardado");
}

// WidgetKit's TRoundButton and the hosted button's own copy live side by side: the class
// registry knows WidgetKit's only, and each button's click reaches its own handler.
TEST_F(HostedControls, TheServersCopyOfTheRoundButtonStaysPrivate) {
  if (!classes::GetClass("TRoundButton")) classes::RegisterClass(RoundButton::TRoundButton::ClassInfo());
  ButtonForm f;
  auto* local = new RoundButton::TRoundButton(&f.form);
  local->SetParent(&f.form);
  local->SetBounds(120, 20, 60, 40);
  auto* server = dynamic_cast<activex::TActiveXControl*>(f.button->DefaultInterface<activex::IOleObject>().Get());
  ASSERT_NE(server, nullptr);
  const classes::TClassInfo& hosted = server->Control()->ClassType();
  EXPECT_STREQ(hosted.ClassName, "TRoundButton");
  EXPECT_NE(&hosted, &RoundButton::TRoundButton::ClassInfo()) << "the server uses a copy of its own";
  EXPECT_EQ(classes::GetClass("TRoundButton"), &RoundButton::TRoundButton::ClassInfo());
  int localClicks = 0, hostedClicks = 0;
  local->SetOnClick([&](classes::TObject*) { ++localClicks; });
  f.button->SetOnClick([&](classes::TObject*) { ++hostedClicks; });
  RunScript(f.form, "wait 20\nclick 150 40\nclick 60 40\nclick 150 40\nwait 20\n");
  EXPECT_EQ(localClicks, 2);
  EXPECT_EQ(hostedClicks, 1);
}

TEST_F(HostedControls, AMissingRegistrationNamesTheClass) {
  const std::string saved = getenv("KW_REGISTRY");
  setenv("KW_REGISTRY", (dir_ / "empty.reg").c_str(), 1);
  try {
    TRoundButtonX button(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const com::EOleSysError& e) {
    EXPECT_NE(std::string(e.what()).find("{5E70E82F-9D3D-11D3-A0A9-0000B0DF8189}"), std::string::npos) << e.what();
  }
  setenv("KW_REGISTRY", saved.c_str(), 1);
}

// The clock, hosted by a plain TOleControl that records the events it receives.
class TClockHost : public activex::TOleControl {
 public:
  explicit TClockHost(classes::TComponent* owner) : TOleControl(owner) { CreateControl(); }
  std::vector<com::DISPID> events;
  // The time the clock shows, from the state it saves.
  std::string Shown() {
    std::string state = SaveControlState();
    std::size_t hora = state.find("object Hora: TLabel");
    std::size_t caption = state.find("Caption = '", hora);
    if (hora == std::string::npos || caption == std::string::npos) return "";
    caption += 11;
    return state.substr(caption, state.find('\'', caption) - caption);
  }

 protected:
  void InitControlData(activex::TControlData& data) override {
    data.ClassID = com::ParseGUID("{5FCADFD6-6281-11D2-ADB9-00C0DF803B5F}");
    data.EventIID = com::ParseGUID("{5FCADFD4-6281-11D2-ADB9-00C0DF803B5F}");
  }
  void InvokeEvent(com::DISPID id, com::DISPPARAMS&) override { events.push_back(id); }
};

TEST_F(HostedControls, TheClockTicksStopsAndRestartsAndNeverSendsOnCreate) {
  setenv("KW_LONG_TIME_FORMAT", "HH:mm:ss", 1);
  rtl::ReloadFormatSettings();
  vcl::TForm form(nullptr);
  form.SetClientWidth(320);
  form.SetClientHeight(120);
  auto* clock = new TClockHost(&form);
  clock->SetParent(&form);
  clock->SetBounds(0, 0, 306, 109);
  EXPECT_EQ(clock->Shown(), "00:00:00");
  RunScript(form, "wait 2300\n");
  const auto paints = std::count(clock->events.begin(), clock->events.end(), 15);
  EXPECT_GE(paints, 2);
  EXPECT_EQ(std::count(clock->events.begin(), clock->events.end(), 3), 0) << "OnCreate";
  std::string running = clock->Shown();
  EXPECT_TRUE(running.size() == 8 && running[2] == ':' && running != "00:00:00") << running;

  // A click on the time stops the clock, and is no click of the form's (DISPID 2).
  RunScript(form, "click 100 40\nwait 1500\n");
  const std::string stopped = clock->Shown();
  RunScript(form, "wait 1200\n");
  EXPECT_EQ(clock->Shown(), stopped);
  EXPECT_EQ(std::count(clock->events.begin(), clock->events.end(), 2), 0) << "OnClick";
  // The next click restarts it one interval later.
  RunScript(form, "click 100 40\nwait 1300\n");
  EXPECT_NE(clock->Shown(), stopped);
  unsetenv("KW_LONG_TIME_FORMAT");
  rtl::ReloadFormatSettings();
}

}  // namespace
