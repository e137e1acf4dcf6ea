// TFindDialog and TReplaceDialog, modeless forms that stay open while the application searches
// (each request runs OnFind or OnReplace with the settings in Options), and the print dialogs,
// which only say that there is no printer.
#include <memory>

#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/MessageBox.h"

namespace vcl {

using namespace rtl::literals;

// ---- TFindDialog ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TFindDialog)

void TFindDialog::Publish(classes::Published<TFindDialog>& p) {
  p.Property("FindText", &TFindDialog::FindText, &TFindDialog::SetFindText);
  p.Property("Options", &TFindDialog::Options, &TFindDialog::SetOptions).Default(TFindOptions{frDown});
  p.Property("OnFind", &TFindDialog::OnFind, &TFindDialog::SetOnFind);
}

TFindDialog::TFindDialog(classes::TComponent* owner) : TCommonDialog(owner) {}

// The form's close handler captures this object and calls DoClose. It is detached before the
// members are destroyed, so the form going down cannot call back into a half-destroyed dialog.
TFindDialog::~TFindDialog() {
  if (dialog_) dialog_->SetOnClose({});
}

// The field keeps the text for the next BuildForm. The edit is updated too whenever a form exists,
// even a hidden one.
void TFindDialog::SetFindText(const AnsiString& v) {
  findText_ = v;
  if (findEdit_) findEdit_->SetText(v);
}

// Builds a fresh form from options_, findText_ and replaceText_ without showing it. The form owns
// the controls, so findEdit_, replaceEdit_ and the pointers in controls_ are valid only as long as
// dialog_ holds this form.
void TFindDialog::BuildForm() {
  bool replacing = Replacing();
  TFindOptions o = options_;
  dialog_ = std::make_unique<TForm>(nullptr);
  TForm& f = *dialog_;
  f.SetBorderStyle(TFormBorderStyle::bsDialog);
  f.SetCaption(replacing ? "Reemplazar" : "Buscar");
  f.SetClientWidth(400);
  f.SetClientHeight(replacing ? 152 : 104);
  // A position counts only when both coordinates are zero or more; with left_ at -1 and top_ at 40
  // the form is still centred.
  if (left_ >= 0 && top_ >= 0) {
    f.SetPosition(poDesigned);
    f.SetLeft(left_);
    f.SetTop(top_);
  } else {
    f.SetPosition(poScreenCenter);
  }
  auto place = [](auto* c, TWinControl* parent, int left, int top, int width, int height) {
    c->SetBounds(left, top, width, height);
    c->SetParent(parent);
    return c;
  };
  // The label's "&" letter moves the focus to its focus control, so that control has to be created
  // before the label.
  auto label = [&f](int top, const AnsiString& text, TWinControl* focus) {
    auto* l = new TLabel(&f);
    l->SetParent(&f);
    l->SetLeft(8);
    l->SetTop(top);
    l->SetCaption(text);
    l->SetFocusControl(focus);
  };
  // Tab positions are handed out as controls are created, so a hidden one leaves no gap. In a find
  // dialog without the whole-word box, the edit gets 0, match case 1, the direction group 2 and
  // the search button 3.
  int tab = 0;
  findEdit_ = place(new TEdit(&f), &f, 96, 8, 180, 21);
  findEdit_->SetTabOrder(tab++);
  findEdit_->SetText(findText_);
  label(12, "&Buscar:", findEdit_);
  int y = 40;
  if (replacing) {
    replaceEdit_ = place(new TEdit(&f), &f, 96, 36, 180, 21);
    replaceEdit_->SetTabOrder(tab++);
    replaceEdit_->SetText(replaceText_);
    label(40, "Reem&plazar por:", replaceEdit_);
    y = 72;
  }
  FindControls& k = controls_;
  // Controls the options hide must stay null here: ReadForm and the enabling code below test for
  // null to know what exists.
  k = FindControls{};
  if (!o.Contains(frHideWholeWord)) {
    k.wholeWord = place(new TCheckBox(&f), &f, 8, y, 188, 17);
    k.wholeWord->SetCaption("S\xF3lo palabras &completas");
    k.wholeWord->SetChecked(o.Contains(frWholeWord));
    // A disabled box still shows its option, and ReadForm reads the same state back, so the option
    // survives.
    k.wholeWord->SetEnabled(!o.Contains(frDisableWholeWord));
    k.wholeWord->SetTabOrder(tab++);
  }
  if (!o.Contains(frHideMatchCase)) {
    k.matchCase = place(new TCheckBox(&f), &f, 8, y + 24, 188, 17);
    k.matchCase->SetCaption("Coincidir &may\xFAsculas y min\xFAsculas");
    k.matchCase->SetChecked(o.Contains(frMatchCase));
    k.matchCase->SetEnabled(!o.Contains(frDisableMatchCase));
    k.matchCase->SetTabOrder(tab++);
  }
  // A replace dialog has no direction group. ReadForm then finds k.down null and leaves frDown as
  // the application set it.
  if (!replacing && !o.Contains(frHideUpDown)) {
    auto* box = place(new TGroupBox(&f), &f, 198, 36, 86, 60);
    box->SetCaption("Direcci\xF3n");
    box->SetTabOrder(tab++);
    box->SetEnabled(!o.Contains(frDisableUpDown));
    k.up = place(new TRadioButton(&f), box, 8, 16, 80, 17);
    k.up->SetCaption("&Arriba");
    k.down = place(new TRadioButton(&f), box, 8, 36, 80, 17);
    k.down->SetCaption("Aba&jo");
    (o.Contains(frDown) ? k.down : k.up)->SetChecked(true);
  }
  k.findNext = place(new TButton(&f), &f, 292, 8, 100, 25);
  k.findNext->SetCaption("Buscar &siguiente");
  k.findNext->SetDefault(true);
  k.findNext->SetTabOrder(tab++);
  // ReadForm goes first so that the handler sees the current text and boxes. Then the flags of the
  // other requests are removed, so just one of frFindNext, frReplace and frReplaceAll is set:
  // {frDown, frReplace} becomes {frDown, frFindNext}.
  k.findNext->SetOnClick([this](classes::TObject*) {
    ReadForm();
    options_ = (options_ - TFindOptions{frReplace, frReplaceAll}) + TFindOptions{frFindNext};
    Find();
  });
  if (replacing) {
    k.replace = place(new TButton(&f), &f, 292, 38, 100, 25);
    k.replace->SetCaption("&Reemplazar");
    k.replace->SetTabOrder(tab++);
    // Both replace buttons end in Replace(); the application tells them apart by frReplace or
    // frReplaceAll in Options.
    k.replace->SetOnClick([this](classes::TObject*) {
      ReadForm();
      options_ = (options_ - TFindOptions{frFindNext, frReplaceAll}) + TFindOptions{frReplace};
      Replace();
    });
    k.replaceAll = place(new TButton(&f), &f, 292, 68, 100, 25);
    k.replaceAll->SetCaption("Reemplazar &todo");
    k.replaceAll->SetTabOrder(tab++);
    k.replaceAll->SetOnClick([this](classes::TObject*) {
      ReadForm();
      options_ = (options_ - TFindOptions{frFindNext, frReplace}) + TFindOptions{frReplaceAll};
      Replace();
    });
  }
  auto* cancel = place(new TButton(&f), &f, 292, replacing ? 98 : 38, 100, 25);
  cancel->SetCaption("Cancelar");
  cancel->SetCancel(true);
  cancel->SetTabOrder(tab++);
  // Goes through the form's own close, so Cancelar and the window's close button share the OnClose
  // handler below.
  cancel->SetOnClick([this](classes::TObject*) { CloseDialog(); });
  // Nothing to search for: the buttons that search wait for a text.
  auto enable = [this] {
    FindControls& c = controls_;
    bool any = !findEdit_->Text().empty();
    // In a find dialog the two replace buttons are null and are skipped.
    for (TButton* b : {c.findNext, c.replace, c.replaceAll})
      if (b) b->SetEnabled(any);
  };
  // The handler keeps its own copy of the lambda, which holds just the this pointer, so it stays
  // usable after BuildForm returns.
  findEdit_->SetOnChange([enable](classes::TObject*) { enable(); });
  // Run once by hand for the starting text; an empty findText_ opens the dialog with these buttons
  // disabled.
  enable();
  f.SetOnClose([this](classes::TObject*, TCloseAction& action) {
    // The form is hidden, not freed, because dialog_ owns it; freeing it here would leave the
    // unique_ptr to delete it a second time.
    action = caHide;
    DoClose();
  });
  f.SetActiveControl(findEdit_);
}

// Copies the controls into the fields. An option whose control was not created keeps its value,
// and without a form nothing changes.
void TFindDialog::ReadForm() {
  if (!dialog_) return;
  FindControls& k = controls_;
  findText_ = findEdit_->Text();
  if (replaceEdit_) replaceText_ = replaceEdit_->Text();
  TFindOptions o = options_;
  auto set = [&o](TFindOption option, bool on) { o = on ? o + TFindOptions{option} : o - TFindOptions{option}; };
  if (k.wholeWord) set(frWholeWord, k.wholeWord->Checked());
  if (k.matchCase) set(frMatchCase, k.matchCase->Checked());
  // The two radio buttons exclude each other, so reading the downward one is enough.
  if (k.down) set(frDown, k.down->Checked());
  options_ = o;
}

// Returns True at once, since the dialog is modeless; requests arrive later through OnFind and
// OnReplace. A visible form just gets the focus, so options changed meanwhile appear only after it
// is closed and executed again. A hidden form is thrown away and rebuilt from the current
// settings.
bool TFindDialog::Execute() {
  if (dialog_ && dialog_->Visible()) {
    dialog_->SetFocus();
    return true;
  }
  if (dialog_) {
    controls_ = FindControls{};
    // Detached before the form is destroyed, so that replacing an already closed form cannot run
    // DoClose again.
    dialog_->SetOnClose({});
    dialog_.reset();
    // The edits died with the form. Left dangling, they would be written to by SetFindText or
    // SetReplaceText, and BuildForm sets replaceEdit_ only when replacing.
    findEdit_ = replaceEdit_ = nullptr;
  }
  BuildForm();
  form_ = dialog_.get();
  dialog_->Show();
  DoShow();
  return true;
}

// Does nothing when the form is absent or already hidden, so repeated calls do not repeat DoClose.
void TFindDialog::CloseDialog() {
  if (dialog_ && dialog_->Visible()) dialog_->Close();
}

// The dialog does no searching itself; the button handler has already stored the text and flags
// that the application reads here.
void TFindDialog::Find() {
  if (onFind_) onFind_(this);
}

// ---- TReplaceDialog ---------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TReplaceDialog)

void TReplaceDialog::Publish(classes::Published<TReplaceDialog>& p) {
  p.Property("ReplaceText", &TReplaceDialog::ReplaceText, &TReplaceDialog::SetReplaceText);
  p.Property("OnReplace", &TReplaceDialog::OnReplace, &TReplaceDialog::SetOnReplace);
}

TReplaceDialog::TReplaceDialog(classes::TComponent* owner) : TFindDialog(owner) {}

// replaceEdit_ is null until a replace form is built; until then the text just waits in the field.
void TReplaceDialog::SetReplaceText(const AnsiString& v) {
  replaceText_ = v;
  if (replaceEdit_) replaceEdit_->SetText(v);
}

void TReplaceDialog::Replace() {
  if (onReplace_) onReplace_(this);
}

// ---- printing ---------------------------------------------------------------------------

const char* const kNoPrinterMessage = "No hay ninguna impresora instalada.";

KW_IMPLEMENT_CLASS(TPrintDialog)

void TPrintDialog::Publish(classes::Published<TPrintDialog>& p) {
  p.Property("Collate", &TPrintDialog::Collate, &TPrintDialog::SetCollate).Default(false);
  p.Property("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies).Default(0);
  p.Property("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage).Default(0);
  p.Property("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage).Default(0);
  p.Property("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage).Default(0);
  p.Property("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions).Default(TPrintDialogOptions{});
  p.Property("PrintRange", &TPrintDialog::PrintRange, &TPrintDialog::SetPrintRange).Default(prAllPages);
  p.Property("PrintToFile", &TPrintDialog::PrintToFile, &TPrintDialog::SetPrintToFile).Default(false);
  p.Property("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage).Default(0);
}

TPrintDialog::TPrintDialog(classes::TComponent* owner) : TCommonDialog(owner) {}

// Returns False after the message, as a cancelled dialog would, so a caller that prints on True
// prints nothing. The published settings are neither read nor changed.
bool TPrintDialog::Execute() {
  win::MessageBox(nullptr, kNoPrinterMessage, "Imprimir", win::MB_OK | win::MB_ICONEXCLAMATION);
  return false;
}

KW_IMPLEMENT_CLASS(TPrinterSetupDialog)

void TPrinterSetupDialog::Publish(classes::Published<TPrinterSetupDialog>&) {}

TPrinterSetupDialog::TPrinterSetupDialog(classes::TComponent* owner) : TCommonDialog(owner) {}

// Like TPrintDialog::Execute, it reports the missing printer and returns False.
bool TPrinterSetupDialog::Execute() {
  win::MessageBox(nullptr, kNoPrinterMessage, "Configurar impresi\xF3n", win::MB_OK | win::MB_ICONEXCLAMATION);
  return false;
}

}  // namespace vcl
