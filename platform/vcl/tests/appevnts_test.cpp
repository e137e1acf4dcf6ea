// TApplicationEvents: every instance hears the application's events, the one made last first,
// until a handler cancels the dispatch; an exception in an event handler goes to OnException
// instead of the message box; OnShortCut sees a key before the menus do.
#include <gtest/gtest.h>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "vcl/AppEvnts.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/StdReg.h"
#include "win/MessageBox.h"

using namespace vcl;

namespace {

// The form owns the button, the menu and both TApplicationEvents, so the raw pointers hold as long
// as the struct does. The menu item's handler captures this, so an EventsForm has to stay where it
// was built and not be copied or moved.
struct EventsForm {
  EventsForm() : form(nullptr) {
    RegisterStandardControls();
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBounds(0, 0, 200, 120);
    button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 80, 25);
    button->SetCaption("&Fallar");
    button->SetHint("Falla a prop\xF3sito");
    button->SetOnClick([](classes::TObject*) { throw rtl::Exception("Algo fall\xF3"); });
    menu = new TMainMenu(&form);
    auto* file = new TMenuItem(&form);
    file->SetCaption("&Archivo");
    menu->Items()->Add(file);
    auto* item = new TMenuItem(&form);
    item->SetCaption("&Nuevo");
    item->SetShortCut(TextToShortCut("Ctrl+N"));
    item->SetOnClick([this](classes::TObject*) { log += "Nuevo "; });
    item->SetHint("Nuevo|Un documento nuevo");
    file->Add(item);
    form.SetMenu(menu);
    first = new TApplicationEvents(&form);
    second = new TApplicationEvents(&form);
  }
  // Blocks until the script has run against the modal form. What is written to stderr meanwhile is
  // captured and returned, which keeps it out of the test's output.
  std::string Run(const std::string& script) {
    testing::internal::CaptureStderr();
    vcltest::RunModalScript(form, script);
    return testing::internal::GetCapturedStderr();
  }
  TForm form;
  TButton* button;
  TMainMenu* menu;
  TApplicationEvents *first, *second;
  std::string log;
};

}  // namespace

TEST(ApplicationEvents, EveryInstanceHearsTheEventsTheLastFirst) {
  EventsForm f;
  // Builds a handler that logs its own name for the key-down of X alone: the key-up and the other
  // messages of the run would otherwise add further entries.
  auto counted = [&](const char* name) {
    return [&f, name](win::MSG& msg, bool&) {
      if (msg.message == win::WM_KEYDOWN && msg.wParam == 'X') f.log += std::string(name) + " ";
    };
  };
  f.first->SetOnMessage(counted("first"));
  f.second->SetOnMessage(counted("second"));
  int idles = 0;
  // The comma puts both actions in one statement: the call is counted, then done tells the
  // application that no more idle work is wanted.
  f.first->SetOnIdle([&](classes::TObject*, bool& done) { ++idles, done = true; });
  f.Run("key x\n");
  EXPECT_EQ(f.log, "second first ");
  EXPECT_GT(idles, 0);
  // Activate puts an instance first; CancelDispatch keeps the event from the rest.
  f.log.clear();
  // The instance made last would be asked first; after this call first leads and cancels, and the
  // log holds one name instead of two.
  f.first->Activate();
  f.first->SetOnMessage([&](win::MSG& msg, bool&) {
    if (msg.message == win::WM_KEYDOWN && msg.wParam == 'X') f.log += "first ", f.first->CancelDispatch();
  });
  f.Run("key x\n");
  EXPECT_EQ(f.log, "first ");
  // Handled takes the message: the menu's shortcut never sees it.
  f.log.clear();
  f.second->Activate();
  f.second->SetOnMessage([](win::MSG& msg, bool& handled) { handled = msg.wParam == 'N'; });
  // The handler of first is still set but reacts to X alone, so an empty log means that Ctrl+N did
  // not get as far as the Nuevo item.
  f.Run("key Ctrl+N\n");
  EXPECT_EQ(f.log, "");
}

TEST(ApplicationEvents, ExceptionsOfHandlersGoToOnException) {
  EventsForm f;
  std::vector<std::string> boxes;
  // Takes the place of the message box: the text is kept and IDOK returned at once, so the run
  // does not wait on a box.
  auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
    boxes.push_back(r.Text);
    return win::IDOK;
  });
  std::string heard;
  f.second->SetOnException([&](classes::TObject*, const std::exception& e) { heard = rtl::ExceptionMessage(e); });
  // The button covers x 10 to 90 and y 10 to 35, so this click lands on it and its handler throws.
  f.Run("click 20 20\n");
  EXPECT_EQ(heard, "Algo fall\xF3");
  EXPECT_TRUE(boxes.empty());
  // Without an OnException the application's box shows it, as before.
  f.second->SetOnException({});
  f.Run("click 20 20\n");
  ASSERT_EQ(boxes.size(), 1u);
  // The box adds a full stop to the message; OnException above got the text without it.
  EXPECT_EQ(boxes[0], "Algo fall\xF3.");
  win::SetMessageBoxPresenter(previous);
}

TEST(ApplicationEvents, OnShortCutAndOnActivateAndFormFiles) {
  EventsForm f;
  f.first->SetOnShortCut([&](TWMKey& key, bool& handled) {
    f.log += "shortcut ";
    handled = key.CharCode == 'N';
  });
  int activations = 0;
  f.second->SetOnActivate([&](classes::TObject*) { ++activations; });
  f.Run("key Ctrl+N\nkey Ctrl+M\n");
  // Both combinations reach the handler, and Ctrl+N is marked as handled, so Nuevo is not logged.
  EXPECT_EQ(f.log, "shortcut shortcut ");
  EXPECT_EQ(activations, 1);
  f.first->SetOnShortCut({});
  f.log.clear();
  f.Run("key Ctrl+N\n");
  EXPECT_EQ(f.log, "Nuevo ");

  const char* text =
      "object Ventana: TForm\n  Left = 0\n  Top = 0\n  Caption = 'Ventana'\n  ClientHeight = 100\n"
      "  ClientWidth = 200\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n"
      "  Font.Height = -11\n  Font.Name = 'Tahoma'\n  Font.Style = []\n  OldCreateOrder = False\n"
      "  PixelsPerInch = 96\n  TextHeight = 13\n"
      "  object Eventos: TApplicationEvents\n    Left = 16\n    Top = 8\n  end\nend\n";
  auto root = classes::LoadComponent(text);
  EXPECT_NE(dynamic_cast<TApplicationEvents*>(root->FindComponent("Eventos")), nullptr);
  EXPECT_EQ(classes::WriteComponent(root.get()), text);
}

// The application's hint follows the mouse over the controls and the highlight in a menu.
TEST(ApplicationEvents, OnHintFollowsTheMouseAndTheMenus) {
  EventsForm f;
  // Starts from an empty hint, so the first move, over bare form, changes nothing and logs
  // nothing.
  Application()->SetHint("");
  f.first->SetOnHint([&](classes::TObject*) { f.log += "[" + Application()->Hint() + "]"; });
  f.Run("move 150 80\nmove 20 20\nkey Alt+A\nkey Escape\nkey Escape\nmove 150 80\n");
  // Nuevo's hint has two parts split by a bar; the application gets the second.
  EXPECT_EQ(f.log, "[Falla a prop\xF3sito][Un documento nuevo][]");
}
