// ShowMessage over the system's message box, the modal form that shows a box whenever the
// display can take an answer (installed as the system's windowed message box presenter), and
// the common part of the dialog components.
#include "vcl/Dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/MessageBox.h"

namespace vcl {

using namespace rtl::literals;

namespace {
std::mutex gTitleLock;
rtl::AnsiString& Title() {
  static rtl::AnsiString t;
  return t;
}

rtl::AnsiString ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<std::size_t>(n));
  std::string base = path.substr(path.rfind('/') + 1);
  return rtl::Utf8ToAnsi(base.substr(0, base.find('.')));
}

struct BoxButton {
  int Id;
  const char* Caption;
};

// The buttons of a box type, left to right.
std::vector<BoxButton> ButtonsOf(unsigned flags) {
  static const rtl::AnsiString kYes = "&Sí"_ansi;
  switch (flags & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL:
      return {{win::IDOK, "Aceptar"}, {win::IDCANCEL, "Cancelar"}};
    case win::MB_ABORTRETRYIGNORE:
      return {{win::IDABORT, "&Anular"}, {win::IDRETRY, "&Reintentar"}, {win::IDIGNORE, "&Omitir"}};
    case win::MB_YESNOCANCEL:
      return {{win::IDYES, kYes.c_str()}, {win::IDNO, "&No"}, {win::IDCANCEL, "Cancelar"}};
    case win::MB_YESNO:
      return {{win::IDYES, kYes.c_str()}, {win::IDNO, "&No"}};
    case win::MB_RETRYCANCEL:
      return {{win::IDRETRY, "&Reintentar"}, {win::IDCANCEL, "Cancelar"}};
    default:
      return {{win::IDOK, "Aceptar"}};
  }
}

// The answer of a box closed through its frame or by Escape: Cancel where the box has one, OK
// for a box with OK alone, else 0 (such a box has no close box; closed anyway, by the end of
// an input script, it answers its default button).
int CloseAnswer(unsigned flags) {
  for (const BoxButton& b : ButtonsOf(flags))
    if (b.Id == win::IDCANCEL) return win::IDCANCEL;
  return (flags & win::MB_TYPEMASK) == win::MB_OK ? win::IDOK : 0;
}

constexpr int kMargin = 16, kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 6, kMaxTextWidth = 480;

// The box's form. Its text is a label, no window, so the input script's dump would not show
// it; the form reports it as a part of its own ("part text \"…\"").
class TMessageBoxForm : public TForm {
 public:
  using TForm::TForm;
  TLabel* Text = nullptr;
  void GetClickableParts(std::vector<win::WindowPart>& parts) override {
    if (Text) parts.push_back({"text", Text->Caption(), Text->BoundsRect(), ""});
  }
};

// A message box as a modal form: the text, the buttons centred below it, the whole centred on
// the screen. Returns the button that closed it.
int ShowModalBox(const win::MessageBoxRequest& request) {
  auto form = std::make_unique<TMessageBoxForm>(nullptr);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  int defaultId = request.DefaultButton(), closeId = CloseAnswer(request.Flags);
  // A box that has no answer for closing has no close box either.
  form->SetBorderIcons(closeId ? TBorderIcons{biSystemMenu} : TBorderIcons{});
  form->SetPosition(poScreenCenter);
  form->SetCaption(request.Caption);
  form->SetColor(clBtnFace);

  auto* text = new TLabel(form.get());
  text->SetShowAccelChar(false);
  text->SetParent(form.get());
  text->SetLeft(kMargin);
  text->SetTop(kMargin);
  text->SetCaption(request.Text);
  form->Text = text;
  if (text->Width() > kMaxTextWidth) {
    text->SetWordWrap(true);
    text->SetWidth(kMaxTextWidth);
    text->SetCaption(request.Text);  // measured again at the wrapping width
  }

  std::vector<BoxButton> buttons = ButtonsOf(request.Flags);
  int count = static_cast<int>(buttons.size());
  int rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  int clientWidth = std::max(text->Width(), rowWidth) + 2 * kMargin;
  int buttonTop = text->Top() + text->Height() + kMargin;
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(buttonTop + kButtonHeight + kMargin - 4);

  int left = (clientWidth - rowWidth) / 2;
  TButton* focus = nullptr;
  for (int i = 0; i < count; ++i) {
    auto* b = new TButton(form.get());
    b->SetParent(form.get());
    b->SetBounds(left + i * (kButtonWidth + kButtonGap), buttonTop, kButtonWidth, kButtonHeight);
    b->SetCaption(buttons[i].Caption);
    b->SetModalResult(buttons[i].Id);
    b->SetTabOrder(i);
    b->SetDefault(buttons[i].Id == defaultId);
    b->SetCancel(buttons[i].Id == closeId);
    if (buttons[i].Id == defaultId) focus = b;
  }
  form->SetActiveControl(focus);
  TModalResult result = form->ShowModal();
  // Closed through the frame (or by the end of an input script): the box's answer for closing.
  if (result == mrCancel && closeId != win::IDCANCEL) result = closeId ? closeId : defaultId;
  return result;
}

[[maybe_unused]] const bool kModalBoxInstalled = (win::SetWindowedMessageBoxPresenter(&ShowModalBox), true);
}  // namespace

// ---- TCommonDialog ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCommonDialog)

void TCommonDialog::Publish(classes::Published<TCommonDialog>& p) {
  p.Property("Ctl3D", &TCommonDialog::Ctl3D, &TCommonDialog::SetCtl3D).Stored(&TCommonDialog::Ctl3DStored);
  p.Property("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext).Default(0);
  p.Property("OnClose", &TCommonDialog::OnClose, &TCommonDialog::SetOnClose);
  p.Property("OnShow", &TCommonDialog::OnShow, &TCommonDialog::SetOnShow);
}

TCommonDialog::TCommonDialog(classes::TComponent* owner) : TComponent(owner) {}
TCommonDialog::~TCommonDialog() = default;

void TCommonDialog::SetCtl3D(bool v) {
  ctl3D_ = v;
  if (ComponentState().Contains(classes::csLoading)) ctl3DRead_ = true;
}

void TCommonDialog::DoShow() {
  if (onShow_) onShow_(this);
}

void TCommonDialog::DoClose() {
  if (onClose_) onClose_(this);
}

int TCommonDialog::RunModal(TForm& form) {
  form_ = &form;
  form.SetOnShow([this](classes::TObject*) { DoShow(); });
  int result = form.ShowModal();
  form_ = nullptr;
  DoClose();
  return result;
}

void SetApplicationTitle(const rtl::AnsiString& title) {
  std::lock_guard<std::mutex> lock(gTitleLock);
  Title() = title;
}

rtl::AnsiString ApplicationTitle() {
  std::lock_guard<std::mutex> lock(gTitleLock);
  return Title().empty() ? ProgramName() : Title();
}

void ShowMessage(const rtl::AnsiString& message) {
  win::MessageBox(nullptr, message, ApplicationTitle(), win::MB_OK);
}

// ---- registration ------------------------------------------------------------------------

namespace {
std::initializer_list<const classes::TClassInfo*> DialogClasses() {
  static const std::initializer_list<const classes::TClassInfo*> list = {
      &TOpenDialog::ClassInfo(),  &TSaveDialog::ClassInfo(),   &TFontDialog::ClassInfo(),
      &TColorDialog::ClassInfo(), &TPrintDialog::ClassInfo(),  &TPrinterSetupDialog::ClassInfo(),
      &TFindDialog::ClassInfo(),  &TReplaceDialog::ClassInfo()};
  return list;
}

// Form files can name the dialogs as soon as the library is loaded.
[[maybe_unused]] const bool kDialogsRegistered = (classes::RegisterClasses(DialogClasses()), true);
}  // namespace

void RegisterDialogs() {
  static std::once_flag once;
  std::call_once(once, [] {
    classes::RegisterClasses(DialogClasses());
    RegisterComponents("Dialogs", DialogClasses());
  });
}

}  // namespace vcl
