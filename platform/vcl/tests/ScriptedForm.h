// Runs a form modally on the headless display while an input script drives it; the tests of
// the standard controls share it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gdi/Gdi.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/InputScript.h"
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

}  // namespace vcltest
