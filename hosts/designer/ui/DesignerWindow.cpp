// The designer's main window (see DesignerWindow.h).
#include "DesignerWindow.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "FormUnit.h"
#include "vcl/Dialogs.h"
#include "vcl/StdCtrls.h"
#include "win/Display.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"
#include "win/Sound.h"
#include "win/Window.h"

// Builds the main window and wires palette, inspector, menus and form designer together through
// callbacks. Commands that rebuild or free components go through RunLater, which queues them and
// posts a message; Dispatch then runs one queued item per message, after the current input has
// been handled. Failures in commands end in Report, either in the command itself or in the menu's
// and the queue's handlers. Saving comes before running, because Run starts this same program as a
// child process on the saved file.
extern char** environ;

namespace designer {

using rtl::AnsiString;

namespace {
// Work queued by RunLater, run when the main window's message comes round.
constexpr win::UINT kRunLater = win::WM_APP + 0x4B;

// GetKeyState sets the top bit of its result for a key that is down, which makes the value
// negative.
bool KeyDown(unsigned vk) {
  return win::GetKeyState(int(vk)) < 0;
}
}  // namespace

KW_IMPLEMENT_CLASS(TDesignerWindow)

TDesignerWindow::TDesignerWindow(std::vector<std::string> packages)
    : vcl::TForm(nullptr), packages_(std::move(packages)), designer_(std::make_unique<TFormDesigner>()) {
  SetName("DesignerWindow");
  SetBounds(0, 0, 500, 640);
  SetKeyPreview(true);
  palette_ = new TComponentPalette(this);
  palette_->SetParent(this);
  // Room for the search field, the tabs and two rows of buttons: 22 + 20 + 2 * 28 + 6 = 104.
  // Further rows fall outside unless the height grows.
  palette_->SetHeight(TComponentPalette::kSearchHeight + TComponentPalette::kTabHeight +
                      2 * TComponentPalette::kButton + 6);
  palette_->SetAlign(vcl::alTop);
  inspector_ = new TObjectInspector(this, *designer_);
  inspector_->SetParent(this);
  inspector_->SetAlign(vcl::alClient);
  BuildMenu();

  TFormDesigner& d = *designer_;
  // The designer has no message queue of its own; this lets it put off work that could free the
  // control whose message is being handled.
  d.Defer = [this](std::function<void()> work) { RunLater(std::move(work)); };
  d.OnSelectionChanged = [this] { inspector_->SelectionChanged(); };
  d.OnValuesChanged = [this] { inspector_->RefreshValues(); };
  d.OnStateChanged = [this] { UpdateCaption(); };
  d.OnCommandKey = [this](unsigned vk, bool shift, bool ctrl) { return CommandKey(vk, shift, ctrl); };
  // SetChosen does not fire OnChoose, so releasing the button here does not go back into the
  // designer.
  d.OnPlaced = [this] { palette_->SetChosen(nullptr); };
  palette_->OnChoose = [this](const classes::TClassInfo* cls) { designer_->SetPlacingClass(cls); };
  palette_->OnPlace = [this](const classes::TClassInfo* cls) {
    if (!cls) {
      win::MessageBeep(0);
      return;
    }
    try {
      designer_->Place(*cls);
    } catch (const std::exception& e) {
      Report(e);
    }
    // Done after a failed placement too, so the field is empty for the next search and the
    // keyboard returns to the form.
    palette_->SearchField()->SetText("");
    designer_->FocusForm();
  };
  palette_->OnLeave = [this] { designer_->FocusForm(); };
  SetOnKeyDown([this](classes::TObject*, uint16_t& key, vcl::TShiftState) {
    // The menu's shortcuts came first (the application runs them before the key arrives).
    // With the keyboard on the window itself or the palette (not in a field), the form's own
    // keys without a menu item work here too.
    vcl::TWinControl* focus = vcl::TWinControl::FindControl(win::GetFocus());
    bool formKey = key == win::VK_LEFT || key == win::VK_RIGHT || key == win::VK_UP || key == win::VK_DOWN ||
                   key == win::VK_DELETE;
    if (formKey && (focus == this || focus == palette_)) {
      unsigned vk = key;
      // The modifier keys are read now, because they may have been released by the time the queued
      // work runs. Zeroing the key keeps the focused control from acting on it as well.
      bool shift = KeyDown(win::VK_SHIFT), ctrl = KeyDown(win::VK_CONTROL);
      key = 0;
      RunLater([this, vk, shift, ctrl] { designer_->HandleKey(vk, shift, ctrl); });
    }
  });
  SetOnCloseQuery([this](classes::TObject*, bool& canClose) { canClose = QueryClose(); });
  UpdateCaption();
}

TDesignerWindow::~TDesignerWindow() {
  // WNOHANG collects children that have ended and does not wait for those still running, so
  // closing the designer never blocks on a running form.
  for (int pid : children_) ::waitpid(pid, nullptr, WNOHANG);
  // The inspector goes before the designer it looks at.
  delete inspector_;
  inspector_ = nullptr;
  designer_.reset();
}

void TDesignerWindow::BuildMenu() {
  menu_ = new vcl::TMainMenu(this);
  menu_->SetName("MainMenu");
  auto add = [this](vcl::TMenuItem* parent, const char* caption, std::function<void()> action,
                    const char* shortCut = "") {
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(caption);
    item->SetShortCut(vcl::TextToShortCut(shortCut));
    // A null action makes a heading such as File, which gets no click handler. The action is
    // copied into the handler because the item outlives this call, and exceptions stop here rather
    // than reaching the message loop.
    if (action)
      item->SetOnClick([this, action](classes::TObject*) {
        try {
          action();
        } catch (const std::exception& e) {
          Report(e);
        }
      });
    parent->Add(item);
    return item;
  };
  vcl::TMenuItem* root = menu_->Items();
  vcl::TMenuItem* file = add(root, "&File", nullptr);
  add(file, "&New form", [this] { NewForm(); });
  add(file, "New &data module", [this] { NewDataModule(); });
  add(
      file, "&Open...", [this] { OpenFileAsked(); }, "Ctrl+O");
  add(
      file, "&Save", [this] { SaveForm(); }, "Ctrl+S");
  add(
      file, "Save &as...", [this] { SaveFormAs(); }, "Shift+Ctrl+S");
  add(file, "&Close", [this] { Close(); });
  vcl::TMenuItem* edit = add(root, "&Edit", nullptr);
  // The lambdas below refer to the designer object itself, not to this local name, so they stay
  // valid after BuildMenu returns for as long as designer_ lives.
  TFormDesigner& d = *designer_;
  // Undo, redo, cut, paste and delete free or rebuild components, so they wait in the queue.
  // Commands that leave the components in existence, such as copy and align, run at once.
  add(
      edit, "&Undo", [this, &d] { RunLater([&d] { d.Undo(); }); }, "Ctrl+Z");
  add(
      edit, "&Redo", [this, &d] { RunLater([&d] { d.Redo(); }); }, "Ctrl+Y");
  add(
      edit, "Cu&t", [this, &d] { RunLater([&d] { d.CutSelection(); }); }, "Ctrl+X");
  add(
      edit, "&Copy", [&d] { d.CopySelection(); }, "Ctrl+C");
  add(
      edit, "&Paste", [this, &d] { RunLater([&d] { d.Paste(); }); }, "Ctrl+V");
  add(edit, "&Delete", [this, &d] { RunLater([&d] { d.DeleteSelection(); }); });
  add(
      edit, "Select &all", [&d] { d.SelectAll(); }, "Ctrl+A");
  add(edit, "Align to &grid", [&d] { d.AlignToGrid(); });
  add(edit, "&Bring to front", [&d] { d.BringToFront(); });
  add(edit, "&Send to back", [&d] { d.SendToBack(); });
  vcl::TMenuItem* view = add(root, "&View", nullptr);
  add(
      view, "&Inspector",
      [this] {
        // The command can come from the form's window, so this window has to be active before its
        // field can take the keyboard.
        win::SetActiveWindow(Handle());
        inspector_->FocusSearch();
      },
      "F11");
  add(
      view, "&Palette",
      [this] {
        win::SetActiveWindow(Handle());
        palette_->FocusSearch();
      },
      "Ctrl+P");
  add(
      view, "&Form", [&d] { d.FocusForm(); }, "F12");
  vcl::TMenuItem* run = add(root, "&Run", nullptr);
  add(
      run, "&Run", [this] { RunForm(); }, "F9");
  SetMenu(menu_);
}

void TDesignerWindow::UpdateCaption() {
  AnsiString name;
  // The file's name comes first, then the root's own name for a form not yet saved, for example
  // "kwdesign - Form1 *" with unsaved changes.
  if (!designer_->FileName().empty())
    name = rtl::Utf8ToAnsi(std::filesystem::path(designer_->FileName()).filename().string());
  else if (designer_->Root())
    name = designer_->Root()->Name();
  SetCaption("kwdesign - " + name + (designer_->Modified() ? " *" : ""));
}

void TDesignerWindow::RunLater(std::function<void()> work) {
  // One message is posted per item, and Dispatch takes one item per message from the front, so
  // work runs in the order it was queued.
  later_.push_back(std::move(work));
  win::PostMessage(Handle(), kRunLater, 0, 0);
}

void TDesignerWindow::Dispatch(vcl::TMessage& m) {
  if (m.Msg == kRunLater) {
    if (later_.empty()) return;
    // The item leaves the queue before it runs: it may queue more work, or open a message box
    // whose loop comes back to Dispatch, and must not be run twice.
    std::function<void()> work = std::move(later_.front());
    later_.pop_front();
    try {
      work();
    } catch (const std::exception& e) {
      Report(e);
    }
    return;
  }
  vcl::TForm::Dispatch(m);
}

void TDesignerWindow::Report(const std::exception& e) {
  win::MessageBox(nullptr, rtl::DescribeException(e), "kwdesign", win::MB_OK | win::MB_ICONHAND);
}

void TDesignerWindow::NewForm() {
  // False means that the user cancelled or that the save failed; in both cases the current form
  // stays.
  if (!QueryClose()) return;
  designer_->NewForm();
}

void TDesignerWindow::NewDataModule() {
  if (!QueryClose()) return;
  designer_->NewDataModule();
}

bool TDesignerWindow::OpenFile(const std::string& path) {
  try {
    // Does not ask about unsaved changes; a caller that needs that calls QueryClose first, as
    // OpenFileAsked does. When the load throws, the form open before stays in place.
    designer_->Open(path);
    return true;
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
}

bool TDesignerWindow::SaveForm() {
  if (designer_->FileName().empty()) return SaveFormAs();
  try {
    designer_->Save();
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
  // A unit that cannot be updated is reported there but does not change the result, since the form
  // file itself has been written.
  UpdateUnit();
  return true;
}

void TDesignerWindow::UpdateUnit() {
  // The form is saved either way; a unit that cannot follow it says why.
  try {
    if (designer_->Root()) UpdateUnitBeside(designer_->FileName(), *designer_->Root());
  } catch (const std::exception& e) {
    Report(e);
  }
}

bool TDesignerWindow::SaveFormAs() {
  std::string initial = designer_->FileName();
  if (initial.empty() && designer_->Root()) initial = rtl::AnsiToUtf8(designer_->Root()->Name()) + ".dfm";
  std::string path = AskFileName(true, initial);
  if (path.empty()) return false;
  try {
    designer_->SaveAs(path);
  } catch (const std::exception& e) {
    Report(e);
    return false;
  }
  UpdateUnit();
  return true;
}

bool TDesignerWindow::QueryClose() {
  if (!designer_->Modified() || !designer_->Root()) return true;
  AnsiString text = "Save changes to " + designer_->Root()->Name() + "?";
  switch (win::MessageBox(nullptr, text, "kwdesign", win::MB_YESNOCANCEL | win::MB_ICONQUESTION)) {
    case win::IDYES:
      // Yes closes only if the save succeeds, so cancelling the file dialog or failing to write
      // also keeps the form open.
      return SaveForm();
    case win::IDNO:
      return true;
    default:
      return false;
  }
}

void TDesignerWindow::RunForm() {
  // The child reads the form from disk, so unsaved changes must be written first; a cancelled save
  // cancels the run.
  if ((designer_->Modified() || designer_->FileName().empty()) && !SaveForm()) return;
  for (auto it = children_.begin(); it != children_.end();)
    it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? children_.erase(it) : it + 1;
  // The link names the running executable, so the child is the same program whatever the current
  // directory or PATH.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args{self, "run"};
  for (const std::string& p : packages_) args.insert(args.end(), {"--package", p});
  args.push_back(designer_->FileName());
  // The child runs on the same display; the designer's input script is not its to run, and
  // on the headless display, where nobody could see it, it ends at once.
  std::vector<std::string> env;
  bool headless = std::strcmp(win::CurrentDisplay().Name(), "headless") == 0;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KW_INPUT=", 9) != 0) env.emplace_back(*e);
  if (headless) env.emplace_back("KW_INPUT=/dev/null");
  // These arrays point into the strings of args and env, so neither vector may change from here
  // until the spawn. Both end in a null pointer, as posix_spawn requires.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, so the message is made from rc.
  // The exception is reported by the menu item's handler.
  if (int rc = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()); rc != 0)
    throw rtl::Exception(rtl::Utf8ToAnsi("Cannot start " + self + ": " + std::strerror(rc)));
  children_.push_back(pid);
}

bool TDesignerWindow::CommandKey(unsigned vk, bool shift, bool ctrl) {
  // The menu's items are the commands; a key that none has is not the window's.
  return menu_->IsShortCut(vcl::ShortCut(uint16_t(vk), shift, ctrl, false));
}

void TDesignerWindow::OpenFileAsked() {
  if (!QueryClose()) return;
  std::string path = AskFileName(false, designer_->FileName());
  if (!path.empty()) OpenFile(path);
}

std::string TDesignerWindow::AskFileName(bool saving, const std::string& initial) {
  std::unique_ptr<vcl::TOpenDialog> dialog(saving ? new vcl::TSaveDialog(nullptr) : new vcl::TOpenDialog(nullptr));
  dialog->SetFilter("Form files (*.dfm)|*.dfm|All files (*.*)|*.*");
  dialog->SetDefaultExt("dfm");
  // With "/home/forms/Main.dfm" the dialog starts in /home/forms, and when saving it also proposes
  // Main.dfm. A bare name such as "Form1.dfm" has no parent path and leaves the folder to the
  // dialog.
  std::filesystem::path start(initial);
  if (start.has_parent_path()) dialog->SetInitialDir(rtl::Utf8ToAnsi(start.parent_path().string()));
  if (saving) {
    dialog->SetFileName(rtl::Utf8ToAnsi(start.filename().string()));
    dialog->SetOptions(dialog->Options() + vcl::TOpenOptions{vcl::ofOverwritePrompt});
  } else {
    dialog->SetOptions(dialog->Options() + vcl::TOpenOptions{vcl::ofFileMustExist});
  }
  // An empty result stands for a cancelled dialog, and the callers test for it.
  if (!dialog->Execute()) return "";
  return rtl::AnsiToUtf8(dialog->FileName());
}

}  // namespace designer
