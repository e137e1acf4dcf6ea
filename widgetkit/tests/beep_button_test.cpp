// TBeepButton: the default sound is requested before OnClick on every path to a click (code,
// mouse, Space, Enter as the default button, Escape as the cancel button, the accelerator),
// also when the handler closes the form or the sound device fails; BeepEnabled = False is a
// plain button; the form file holds BeepEnabled only when it is False.
#include <gtest/gtest.h>

#include <stdexcept>

#include "classes/Streaming.h"
#include "vcl/Forms.h"
#include "widgetkit/BeepButton.h"
#include "win/Display.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"
#include "win/Sound.h"
#include "win/Window.h"

using BeepButton::TBeepButton;

namespace {
// Fixture whose beep hook and click handler append to one shared list, events_, so a single
// comparison checks both what happened and in which order. Each test gets its own headless
// display, manual clock and form, and TearDown puts the previous ones back.
class BeepButtonOnForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display is replaced before the form exists, so the form's window is created on the
    // headless one.
    previousDisplay_ = win::SetDisplay(win::CreateHeadlessDisplay());
    previousClock_ = win::SetClock(&clock_);
    previousHook_ = win::SetBeepHook([this](unsigned type) { events_.push_back("beep " + std::to_string(type)); });
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    form_->SetBounds(0, 0, 200, 100);
    button_ = new TBeepButton(form_.get());
    button_->SetBounds(10, 10, 75, 25);
    button_->SetCaption("&Pitido");
    button_->SetOnClick([this](classes::TObject*) { events_.push_back("click"); });
    button_->SetParent(form_.get());
    auto* other = new vcl::TButton(form_.get());
    other->SetBounds(100, 10, 75, 25);
    other->SetCaption("&Otro");
    other->SetParent(form_.get());
    edit_ = new vcl::TEdit(form_.get());
    edit_->SetBounds(10, 50, 100, 21);
    edit_->SetParent(form_.get());
    form_->Show();
    win::PumpMessages();
    // Whatever showing the form recorded is dropped; a test starts from an empty list.
    events_.clear();
  }
  void TearDown() override {
    // The form goes first, while the headless display and the clock are still installed; the pump
    // then drains what its destruction left in the queue.
    form_.reset();
    win::PumpMessages();
    win::SetBeepHook(previousHook_);
    win::SetClock(previousClock_);
    win::SetDisplay(std::move(previousDisplay_));
  }
  // Injected keys are only queued, so the handlers run inside the pump and events_ is complete
  // when this returns. Keys without a character leave ch at 0.
  void Key(unsigned vk, unsigned char ch = 0) {
    win::InjectKey(vk, true, ch);
    win::InjectKey(vk, false);
    win::PumpMessages();
  }
  win::ManualClock clock_;
  win::Clock* previousClock_ = nullptr;
  win::BeepHook previousHook_;
  std::unique_ptr<win::Display> previousDisplay_;
  std::unique_ptr<vcl::TForm> form_;
  TBeepButton* button_ = nullptr;
  vcl::TEdit* edit_ = nullptr;
  std::vector<std::string> events_;
};
// The hook appends the sound type's number, so type 0 reads "beep 0". Comparing whole vectors also
// fails on a second beep, a missing click or the reverse order.
const std::vector<std::string> kBeepThenClick = {"beep 0", "click"};
}  // namespace

// The paths share one form and run in order, so each undoes the Default or Cancel setting it made
// before the next one starts.
TEST_F(BeepButtonOnForm, EveryPathBeepsBeforeTheClick) {
  struct Path {
    const char* name;
    std::function<void()> run;
  } paths[] = {
      {"code", [&] { button_->Click(); }},
      {"mouse",
       [&] {
         // The button covers x 10 to 85 and y 10 to 35 of the form, so (40, 20) falls inside it.
         win::InjectMouse(form_->Handle(), win::MouseAction::Down, {40, 20});
         win::InjectMouse(form_->Handle(), win::MouseAction::Up, {40, 20});
         win::PumpMessages();
       }},
      {"space",
       [&] {
         button_->SetFocus();
         Key(win::VK_SPACE, ' ');
       }},
      {"enter on the default button",
       [&] {
         // From an edit field: Enter on a focused button would click that one.
         button_->SetDefault(true);
         edit_->SetFocus();
         win::PumpMessages();
         // Events from the focus change are discarded, leaving only what Enter causes.
         events_.clear();
         Key(win::VK_RETURN);
         button_->SetDefault(false);
       }},
      {"escape on the cancel button",
       [&] {
         button_->SetCancel(true);
         Key(win::VK_ESCAPE);
         button_->SetCancel(false);
       }},
      {"accelerator",
       [&] {
         // Alt stays down around the whole P stroke; P is the letter marked in the caption
         // "&Pitido", while the other button answers to O.
         win::InjectKey(win::VK_MENU, true);
         Key('P', 'p');
         win::InjectKey(win::VK_MENU, false);
         win::PumpMessages();
       }},
  };
  for (const Path& p : paths) {
    events_.clear();
    p.run();
    EXPECT_EQ(events_, kBeepThenClick) << p.name;
  }
}

TEST_F(BeepButtonOnForm, BeepsBeforeAHandlerThatClosesTheForm) {
  int closes = 0;
  form_->SetOnClose([&](classes::TObject*, vcl::TCloseAction& action) {
    ++closes;
    // Hiding keeps the form object alive for the Visible check below and for TearDown.
    action = vcl::caHide;
  });
  button_->SetOnClick([&](classes::TObject*) {
    events_.push_back("click");
    form_->Close();
  });
  win::InjectMouse(form_->Handle(), win::MouseAction::Down, {40, 20});
  win::InjectMouse(form_->Handle(), win::MouseAction::Up, {40, 20});
  win::PumpMessages();
  EXPECT_EQ(events_, kBeepThenClick);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form_->Visible());
}

TEST_F(BeepButtonOnForm, AFailingSoundDeviceStillClicks) {
  // The hook records before it throws, which proves the sound was requested. TearDown replaces
  // this hook too.
  win::SetBeepHook([this](unsigned) {
    events_.push_back("beep");
    throw std::runtime_error("sin dispositivo de sonido");
  });
  EXPECT_NO_THROW(button_->Click());
  button_->SetFocus();
  Key(win::VK_SPACE, ' ');
  // One beep and click pair comes from the direct call and one from Space; an exception that cut
  // either path short would lose its "click".
  EXPECT_EQ(events_, (std::vector<std::string>{"beep", "click", "beep", "click"}));
}

TEST_F(BeepButtonOnForm, DisabledBeepIsAPlainButton) {
  button_->SetBeepEnabled(false);
  button_->SetModalResult(vcl::mrOk);
  button_->Click();
  EXPECT_EQ(events_, std::vector<std::string>{"click"});
  EXPECT_EQ(form_->ModalResult(), vcl::mrOk);  // what TButton's Click does, still done
}

TEST(BeepButtonFormFile, HoldsBeepEnabledOnlyWhenFalse) {
  // The loader finds a component's class by the name in the text, so the class must be registered
  // before LoadComponent.
  classes::RegisterClass(TBeepButton::ClassInfo());
  TBeepButton b(nullptr);
  b.SetName("BeepButton1");
  EXPECT_TRUE(b.BeepEnabled());
  std::string on = classes::WriteComponent(&b);
  EXPECT_EQ(on.find("BeepEnabled"), std::string::npos) << on;
  b.SetBeepEnabled(false);
  std::string off = classes::WriteComponent(&b);
  // The indent and line end are part of the search, so the property must stand on its own line one
  // level inside the object.
  EXPECT_NE(off.find("  BeepEnabled = False\n"), std::string::npos) << off;
  auto back = classes::LoadComponent(off);
  EXPECT_FALSE(dynamic_cast<TBeepButton*>(back.get())->BeepEnabled());
}
