// Runs a form modally on the headless display while an input script drives it; the tests of
// the standard controls share it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "gdi/Bitmap.h"
#include "gdi/Gdi.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcltest {

// Shows `form` modally while `script` runs, closing it at the script's end; answers what the
// script's `dump` commands printed.
inline std::string RunModalScript(vcl::TForm& form, const std::string& script) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  EXPECT_TRUE(win::ParseInputScript(script + "close\n", commands, error)) << error.reason;
  std::ostringstream out;
  auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  form.ShowModal();
  win::SetDisplay(std::move(previous));
  return out.str();
}

// A system colour as a pixel of a picture read back.
inline gdi::Pixel Rgb(int sysColorIndex) {
  gdi::COLORREF c = win::GetSysColor(sysColorIndex);
  return gdi::Pixel((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
}

// A borderless form shown on a headless display of its own with a clock the test drives;
// controls are added to it and input scripts run against it one command at a time.
class ShownForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDisplay_ = win::SetDisplay(win::CreateHeadlessDisplay());
    previousClock_ = win::SetClock(&clock_);
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBorderStyle(vcl::TFormBorderStyle::bsNone);
    form_->SetBounds(0, 0, 320, 240);
  }
  void TearDown() override {
    form_.reset();
    win::PumpMessages();
    win::SetClock(previousClock_);
    win::SetDisplay(std::move(previousDisplay_));
  }
  template <class C>
  C* Add(vcl::TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new C(form_.get());
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
  }
  void Show() {
    form_->Show();
    win::PumpMessages();
  }
  // Runs an input script against the shown form, each command handled before the next.
  void Script(const std::string& text) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    ASSERT_TRUE(win::ParseInputScript(text, commands, error)) << error.line << ": " << error.reason;
    for (const auto& c : commands) {
      std::ostringstream out;
      std::string reason;
      ASSERT_TRUE(win::RunScriptCommand(c, out, reason)) << reason;
      win::PumpMessages();
    }
  }
  gdi::COLORREF At(int x, int y) const { return win::GetWindowSurface(form_->Handle())->ColorAt(x, y); }
  // Writes the form's pixels where KW_TEST_SHOTS names a folder, to look at them.
  void Keep(const char* name) const {
    if (const char* dir = std::getenv("KW_TEST_SHOTS"))
      gdi::SavePng(*win::GetWindowSurface(form_->Handle()), rtl::AnsiString(dir) + "/" + name + ".png");
  }
  win::ManualClock clock_;
  win::Clock* previousClock_ = nullptr;
  std::unique_ptr<win::Display> previousDisplay_;
  std::unique_ptr<vcl::TForm> form_;
};

}  // namespace vcltest
