// Accented exception texts from every layer reach the user unharmed: the application's message
// box gets the system's Windows-1252 text, standard error gets UTF-8, each converted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "classes/Classes.h"
#include "com/ComClient.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "widgetkit/mplayer2.h"
#include "win/Display.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"

namespace {

using namespace rtl::literals;

struct Case {
  const char* layer;
  std::function<void()> raise;
  const char* text;  // UTF-8, as standard error shows it
};

const Case kCases[] = {
    {"rtl", [] { rtl::StrToInt("año"_ansi); }, "'año' is not a valid integer value"},
    {"classes", [] { classes::TComponent(nullptr).SetName("Año"_ansi); }, "'Año' is not a valid component name"},
    {"mci", [] { mplayer2::TMediaPlayer2(nullptr).Play(); }, "No hay ningún dispositivo multimedia abierto"},
    {"com", [] { com::CreateRemoteComObject(u"máquina:99999", com::CLSID{}); },
     "\"máquina:99999\" is not a machine name"},
};

// What the application's box shows for the exception `raise` throws, and the console line.
struct Shown {
  rtl::AnsiString box;
  std::string console;
};
Shown ShowWhatRaises(const std::function<void()>& raise) {
  Shown shown;
  try {
    raise();
    ADD_FAILURE() << "nothing was raised";
  } catch (const std::exception& e) {
    auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
      shown.box = r.Text;
      return win::IDOK;
    });
    vcl::Application()->ShowException(e);
    win::SetMessageBoxPresenter({});  // the console presenter: one line of standard error
    testing::internal::CaptureStderr();
    vcl::Application()->ShowException(e);
    shown.console = testing::internal::GetCapturedStderr();
    win::SetMessageBoxPresenter(std::move(previous));
  }
  return shown;
}

TEST(ExceptionTexts, AccentsFromEveryLayerReachTheBoxAndStandardErrorOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layer);
    Shown shown = ShowWhatRaises(c.raise);
    EXPECT_NE(shown.box.find(rtl::Utf8ToAnsi(c.text)), std::string::npos) << rtl::AnsiToUtf8(shown.box);
    EXPECT_NE(shown.console.find(c.text), std::string::npos) << shown.console;
    EXPECT_EQ(std::count(shown.console.begin(), shown.console.end(), '\n'), 1) << shown.console;
  }
}

// The path a user takes: a click on a button whose handler asks a closed player to play. The
// class library catches the failure in its message handling and shows it in the box.
TEST(ExceptionTexts, AFailureInAClickHandlerShowsItsAccentsInTheBox) {
  vcl::Application();  // the application object is what shows a handler's failure
  auto previousDisplay = win::SetDisplay(win::CreateHeadlessDisplay());
  rtl::AnsiString box;
  auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
    box = r.Text;
    return win::IDOK;
  });
  {
    vcl::TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* player = new mplayer2::TMediaPlayer2(&form);
    auto* button = new vcl::TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 25);
    button->SetOnClick([player](classes::TObject*) { player->Play(); });
    form.Show();
    win::PumpMessages();
    win::InjectMouse(form.Handle(), win::MouseAction::Down, {20, 20});
    win::InjectMouse(form.Handle(), win::MouseAction::Up, {20, 20});
    win::PumpMessages();
  }
  win::SetMessageBoxPresenter(std::move(previous));
  win::SetDisplay(std::move(previousDisplay));
  EXPECT_EQ(box, "No hay ningún dispositivo multimedia abierto."_ansi) << rtl::AnsiToUtf8(box);
}

}  // namespace
