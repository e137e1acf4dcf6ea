// Forms run modally and message boxes shown as modal forms, driven by input scripts on the
// headless display: results, the other windows disabled meanwhile, Close and the frame's close
// box, the form events in order, screen centring, and the box's text, buttons and answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "gdi/Gdi.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace {

using namespace vcl;

// Runs `body` with an input script as the display's input; returns what dump printed.
template <class F>
std::string WithScript(const std::string& script, F body) {
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << error.reason;
  std::ostringstream out;
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  body();
  win::SetDisplay(win::CreateHeadlessDisplay());
  return out.str();
}

// A dialog with an OK button (mrOk) and a button without a result that closes the form.
struct Dialog {
  Dialog() : form(std::make_unique<TForm>(nullptr)) {
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    form->SetCaption("Dialogo");
    form->SetClientWidth(200);
    form->SetClientHeight(80);
    ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetBounds(10, 10, 75, 25);
    ok->SetCaption("&Aceptar");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    closer = new TButton(form.get());
    closer->SetParent(form.get());
    closer->SetBounds(100, 10, 75, 25);
    closer->SetCaption("&Cerrar");
    closer->SetOnClick([this](classes::TObject*) { form->Close(); });
  }
  std::unique_ptr<TForm> form;
  TButton* ok;
  TButton* closer;
};

TEST(ModalForms, ResultsAndEvents) {
  struct Case {
    const char* script;
    TModalResult result;
  } cases[] = {
      {"key Enter\n", mrOk}, {"click 40 20\n", mrOk},
      {"key Alt+A\n", mrOk}, {"key Alt+C\n", mrCancel},  // Close on a modal form without a result
      {"close\n", mrCancel},                             // the frame's close box
      {"", mrCancel},                                    // the script ends: as if the window were closed
  };
  for (const Case& c : cases) {
    Dialog d;
    std::string log;
    d.form->SetOnShow([&](classes::TObject*) { log += "show "; });
    d.form->SetOnActivate([&](classes::TObject*) { log += "activate "; });
    d.form->SetOnClose([&](classes::TObject*, TCloseAction&) { log += "close "; });
    TModalResult result = -1;
    testing::internal::CaptureStderr();
    WithScript(c.script, [&] { result = d.form->ShowModal(); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.script;
    EXPECT_EQ(log, "show activate close ") << c.script;
    EXPECT_FALSE(d.form->Visible());
  }
}

TEST(ModalForms, OtherWindowsTakeNoInputMeanwhileAndShowModalCanRunAgain) {
  TForm main(nullptr);
  main.SetBounds(0, 0, 300, 200);
  int clicks = 0;
  main.SetOnClick([&](classes::TObject*) { ++clicks; });
  main.Show();
  Dialog d;
  bool mainEnabledMeanwhile = true;
  d.form->SetOnShow([&](classes::TObject*) { mainEnabledMeanwhile = win::IsWindowEnabled(main.Handle()); });
  WithScript("key Enter\n", [&] { EXPECT_EQ(d.form->ShowModal(), mrOk); });
  EXPECT_FALSE(mainEnabledMeanwhile);
  EXPECT_TRUE(win::IsWindowEnabled(main.Handle()));
  WithScript("key Escape\nclose\n", [&] { EXPECT_EQ(d.form->ShowModal(), mrCancel); });
  EXPECT_EQ(clicks, 0);
}

// A windowed control that is hidden takes its window, and its children's, out of sight, of
// hit testing and of the tab order; shown again it has them all back.
TEST(ModalForms, AHiddenWindowedControlIsNeitherSeenNorHitNorTabbedTo) {
  Dialog d;
  auto* panel = new TPanel(d.form.get());
  panel->SetParent(d.form.get());
  panel->SetBounds(10, 45, 180, 30);
  auto* inner = new TButton(d.form.get());
  inner->SetParent(panel);
  inner->SetBounds(5, 2, 60, 25);
  int clicks = 0;
  d.ok->SetOnClick([&](classes::TObject*) { ++clicks; });
  d.form->HandleNeeded();
  inner->HandleNeeded();
  d.ok->Hide();
  panel->Hide();
  EXPECT_FALSE(win::IsWindowVisible(d.ok->Handle()));
  EXPECT_FALSE(win::IsWindowVisible(inner->Handle())) << "a hidden control's children are hidden";
  TModalResult result = -1;
  // A click where the hidden button is, then Tab and Space: the tab order holds the other
  // button only, and Space presses it (it closes the form without a result).
  WithScript("click 40 20\nkey Tab\nkey Space\n", [&] { result = d.form->ShowModal(); });
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(result, mrCancel);

  d.ok->Show();
  panel->Show();
  auto shown = [](HWND h) { return (win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_VISIBLE) != 0; };
  EXPECT_TRUE(shown(d.ok->Handle()) && shown(panel->Handle()) && shown(inner->Handle()));
  WithScript("click 40 20\n", [&] { result = d.form->ShowModal(); });
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(result, mrOk);
}

TEST(ModalForms, CloseQueryCanKeepTheFormOpen) {
  Dialog d;
  int asked = 0;
  d.form->SetOnCloseQuery([&](classes::TObject*, bool& canClose) { canClose = ++asked > 1; });
  WithScript("close\nkey Enter\n", [&] { EXPECT_EQ(d.form->ShowModal(), mrOk); });
  EXPECT_EQ(asked, 2);
}

// SIGINT and SIGTERM while the application runs close the main form as its close box does:
// OnCloseQuery and OnClose run and Run answers 0; the owner frees the form (OnDestroy) as after
// any close. A form that refuses to close gives way to a second signal. Outside the loop the
// signals are the program's own again.
TEST(Application, ASignalClosesTheMainFormAsItsCloseBoxDoes) {
  struct Case {
    int signal;
    bool refuseFirst;
    const char* log;
  } cases[] = {
      {SIGINT, false, "query close destroy "},
      {SIGTERM, false, "query close destroy "},
      {SIGTERM, true, "query query-refused destroy "},
  };
  win::SetDisplay(win::CreateHeadlessDisplay());  // a display that waits for input
  for (const Case& c : cases) {
    std::string log;
    auto* form = new TForm(nullptr);
    form->SetOnCloseQuery([&](classes::TObject*, bool& canClose) {
      canClose = !c.refuseFirst;
      log += canClose ? "query " : "query query-refused ";
    });
    form->SetOnClose([&](classes::TObject*, TCloseAction&) { log += "close "; });
    form->SetOnDestroy([&](classes::TObject*) { log += "destroy "; });
    auto* timer = new TTimer(form);
    timer->SetInterval(20);
    int raised = 0;
    timer->SetOnTimer([&](classes::TObject*) {
      if (raised++ < 2) raise(c.signal);
    });
    Application()->SetMainForm(form);
    int code = Application()->Run();
    delete form;
    EXPECT_EQ(code, 0) << c.signal;
    EXPECT_EQ(log, c.log) << c.signal;
    struct sigaction now {};
    sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << c.signal;
  }
}

TEST(ModalForms, ScreenCentredDialogHasItsFrameAndCaption) {
  Dialog d;
  d.form->SetPosition(poScreenCenter);
  d.form->Show();
  win::PumpMessages();
  win::RECT r;
  win::GetWindowRect(d.form->Handle(), r);
  const int centreX = (r.left + r.right) / 2, centreY = (r.top + r.bottom) / 2;
  const int screenX = win::GetSystemMetrics(win::SM_CXSCREEN) / 2,
            screenY = win::GetSystemMetrics(win::SM_CYSCREEN) / 2;
  EXPECT_NEAR(centreX, screenX, 1);
  EXPECT_NEAR(centreY, screenY, 1);
  EXPECT_EQ(d.form->ClientWidth(), 200);
  EXPECT_EQ(d.form->ClientHeight(), 80);
  const gdi::Surface* s = win::GetWindowSurface(d.form->Handle());
  ASSERT_NE(s, nullptr);
  win::RECT client = win::GetClientAreaInSurface(d.form->Handle());
  EXPECT_GT(client.top, win::GetSystemMetrics(win::SM_CYCAPTION));  // a caption bar above the client area
  // The caption bar is drawn in the active caption colour, with the caption's text on it.
  EXPECT_EQ(s->ColorAt(client.left + 150, client.top - 5), win::GetSysColor(win::COLOR_ACTIVECAPTION));
  gdi::SavePng(*s, testing::TempDir() + "vcl_dialog_frame.png");
  d.form->Hide();
}

struct BoxCase {
  unsigned flags;
  const char* script;
  int answer;
};

TEST(MessageBoxForms, AnswersByKeyClickAndFrame) {
  const BoxCase cases[] = {
      {win::MB_OK, "key Enter\n", win::IDOK},
      {win::MB_OK, "key Escape\n", win::IDOK},
      {win::MB_OK, "close\n", win::IDOK},
      {win::MB_OKCANCEL, "key Escape\n", win::IDCANCEL},
      {win::MB_OKCANCEL, "key Tab\nkey Enter\n", win::IDCANCEL},
      {win::MB_YESNO, "key Alt+N\n", win::IDNO},
      {win::MB_YESNO | win::MB_DEFBUTTON2, "key Enter\n", win::IDNO},
      {win::MB_YESNOCANCEL, "close\n", win::IDCANCEL},
  };
  for (const BoxCase& c : cases) {
    int answer = 0;
    WithScript(c.script, [&] { answer = win::MessageBox(nullptr, "Texto", "Titulo", c.flags); });
    EXPECT_EQ(answer, c.answer) << c.flags << " " << c.script;
  }
}

TEST(MessageBoxForms, ShowMessageIsAModalBoxWithAScriptAndOneLineWithout) {
  SetApplicationTitle("Prueba");
  std::string png = testing::TempDir() + "vcl_show_message.png";
  testing::internal::CaptureStderr();
  std::string dump =
      WithScript("dump\nshot " + png + "\nkey Enter\n", [] { ShowMessage("Se han realizado 7 llamadas"); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");  // nothing on the console
  EXPECT_EQ(dump.rfind("TForm \"Prueba\"", 0), 0u) << dump;
  EXPECT_NE(dump.find("TButton \"Aceptar\""), std::string::npos) << dump;
  gdi::Surface shot = gdi::LoadPngFile(png);
  EXPECT_GT(shot.Width(), 150);
  int dark = 0;  // the text is drawn
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < shot.Width(); ++x) dark += shot.ColorAt(x, y) == 0;
  EXPECT_GT(dark, 50);

  // The plain headless display can take no answer: one line, at once.
  testing::internal::CaptureStderr();
  ShowMessage("Se han realizado 7 llamadas");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Se han realizado 7 llamadas\n");
  SetApplicationTitle("");
}

}  // namespace

namespace {

TEST(Screen, KnowsTheFormsAndTheActiveOne) {
  int before = Screen()->FormCount();
  auto first = std::make_unique<TForm>(nullptr);
  Dialog d;
  EXPECT_EQ(Screen()->FormCount(), before + 2);
  EXPECT_EQ(Screen()->Forms(before), first.get());
  first->Show();
  EXPECT_EQ(Screen()->ActiveForm(), first.get());
  TCustomForm* activeMeanwhile = nullptr;
  TWinControl* focusMeanwhile = nullptr;
  d.ok->SetOnClick([&](classes::TObject*) {
    activeMeanwhile = Screen()->ActiveForm();
    focusMeanwhile = Screen()->ActiveControl();
  });
  WithScript("key Enter\n", [&] { d.form->ShowModal(); });
  EXPECT_EQ(activeMeanwhile, d.form.get());
  EXPECT_EQ(focusMeanwhile, d.ok);
  EXPECT_EQ(Screen()->ActiveForm(), first.get());  // back to the form that was active before
  first.reset();
  EXPECT_EQ(Screen()->FormCount(), before + 1);
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
}

TEST(ModalForms, KeyPreviewShowsTheFormTheKeysFirst) {
  for (bool preview : {false, true}) {
    Dialog d;
    auto* edit = new TEdit(d.form.get());
    edit->SetParent(d.form.get());
    edit->SetBounds(10, 45, 100, 21);
    edit->SetTabOrder(0);
    d.form->SetKeyPreview(preview);
    std::string seen;
    // The form swallows "x" and turns "a" into "b".
    d.form->SetOnKeyPress([&](classes::TObject*, unsigned char& key) {
      seen += "form:" + std::string(1, char(key)) + " ";
      if (key == 'x') key = 0;
      if (key == 'a') key = 'b';
    });
    edit->SetOnKeyPress(
        [&](classes::TObject*, unsigned char& key) { seen += "edit:" + std::string(1, char(key)) + " "; });
    WithScript("type xa\nkey Enter\n", [&] { d.form->ShowModal(); });
    if (preview) {
      EXPECT_EQ(seen, "form:x form:a edit:b ");
      EXPECT_EQ(edit->Text(), "b");
    } else {
      EXPECT_EQ(seen, "edit:x edit:a ");
      EXPECT_EQ(edit->Text(), "xa");
    }
  }
}

}  // namespace

namespace {

// The mouse on a form's frame: down at `from`, moved to `to` (window coordinates before the
// drag), released there. Each step is handled before the next, so that a window that moved
// meanwhile sees the release where the mouse is on the screen.
void DragFrame(TCustomForm& form, win::POINT from, win::POINT to) {
  win::RECT before;
  win::GetWindowRect(form.Handle(), before);
  win::InjectMouseInWindow(form.Handle(), win::MouseAction::Down, from);
  win::PumpMessages();
  win::InjectMouseInWindow(form.Handle(), win::MouseAction::Move, to);
  win::PumpMessages();
  win::RECT after;
  win::GetWindowRect(form.Handle(), after);
  win::InjectMouseInWindow(form.Handle(), win::MouseAction::Up,
                           {before.left + to.x - after.left, before.top + to.y - after.top});
  win::PumpMessages();
}

TEST(ModalForms, ASizeableFormSizesByItsFrameADialogOnlyMoves) {
  TForm sizeable(nullptr);
  sizeable.SetBounds(100, 100, 300, 200);
  sizeable.Show();
  win::PumpMessages();
  DragFrame(sizeable, {299, 100}, {349, 100});  // the right edge
  EXPECT_EQ(sizeable.Width(), 350);
  EXPECT_EQ(sizeable.Left(), 100);
  DragFrame(sizeable, {349, 199}, {329, 239});  // the bottom right corner
  EXPECT_EQ(sizeable.Width(), 330);
  EXPECT_EQ(sizeable.Height(), 240);
  EXPECT_EQ(sizeable.ClientWidth(), 330 - 8);
  DragFrame(sizeable, {0, 100}, {400, 100});  // the left edge, never past the minimum
  EXPECT_GT(sizeable.Width(), 40);
  EXPECT_LT(sizeable.Width(), 100);
  DragFrame(sizeable, {12, 10}, {32, 30});  // the caption moves it
  EXPECT_EQ(sizeable.Top(), 120);

  Dialog d;
  d.form->SetBounds(100, 100, 0, 0);
  d.form->SetClientWidth(200);
  d.form->SetClientHeight(80);
  d.form->Show();
  win::PumpMessages();
  int width = d.form->Width();
  DragFrame(*d.form, {width - 1, 50}, {width + 50, 50});
  EXPECT_EQ(d.form->Width(), width);
  DragFrame(*d.form, {40, 10}, {50, 30});
  EXPECT_EQ(d.form->Left(), 110);
  EXPECT_EQ(d.form->Top(), 120);
  d.form->Hide();
}

}  // namespace
