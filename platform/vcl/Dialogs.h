// The class library's standard dialogs: ShowMessage, a plain box with one OK button, and the
// dialog components of the "Dialogs" palette page. Each dialog component is a non-visual
// component whose Execute shows a modal form built of the standard controls and returns True
// when the user confirmed it, leaving the answer in the component's properties (FileName,
// Font, Color …). The find and replace dialogs are modeless: Execute shows them and returns at
// once, and their events report each request. There is no printer: the print dialogs say so.
// What the user sees in these dialogs is Spanish.
#pragma once

#include <memory>

#include "classes/Strings.h"
#include "rtl/AnsiString.h"
#include "vcl/Controls.h"

namespace vcl {

// Shows the text in a message box with an OK button and returns when it is closed. The box's
// caption is the application's title (the program's name).
void ShowMessage(const rtl::AnsiString& message);

// The application's title used as the caption of message boxes ("" resets to the program name).
void SetApplicationTitle(const rtl::AnsiString& title);
rtl::AnsiString ApplicationTitle();

class TForm;
class TEdit;
class TButton;
class TCheckBox;
class TRadioButton;

// The common part of the dialog components: a help context and the events around showing.
class TCommonDialog : public classes::TComponent {
  KW_CLASS(TCommonDialog, classes::TComponent)
  explicit TCommonDialog(classes::TComponent* owner);
  ~TCommonDialog() override;
  // Shows the dialog; True when the user confirmed it.
  virtual bool Execute() = 0;
  int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(int32_t v) { helpContext_ = v; }
  // Older designers wrote Ctl3D even at its default: a value read is written back.
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);
  const classes::TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(classes::TNotifyEvent e) { onShow_ = std::move(e); }
  const classes::TNotifyEvent& OnClose() const { return onClose_; }
  void SetOnClose(classes::TNotifyEvent e) { onClose_ = std::move(e); }
  // The form on screen while the dialog runs, else null.
  TForm* DialogForm() const { return form_; }
  static void Publish(classes::Published<TCommonDialog>& p);

 protected:
  virtual void DoShow();
  virtual void DoClose();
  // Runs a freshly built dialog form modally between OnShow and OnClose; answers its result.
  int RunModal(TForm& form);
  TForm* form_ = nullptr;

 private:
  bool Ctl3DStored() const { return !ctl3D_ || ctl3DRead_; }
  int32_t helpContext_ = 0;
  bool ctl3D_ = true, ctl3DRead_ = false;
  classes::TNotifyEvent onShow_, onClose_;
};

// ---- file dialogs ----------------------------------------------------------------------

enum TOpenOption : uint8_t {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
KW_ENUM_TYPE(TOpenOption, "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
             "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist",
             "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton",
             "ofNoLongNames", "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
             "ofDontAddToRecent", "ofForceShowHidden")
using TOpenOptions = classes::TSet<TOpenOption, uint32_t>;
KW_SET_TYPE(TOpenOptions, TOpenOption)
enum TOpenOptionEx : uint8_t { ofExNoPlacesBar };
KW_ENUM_TYPE(TOpenOptionEx, "ofExNoPlacesBar")
using TOpenOptionsEx = classes::TSet<TOpenOptionEx, uint8_t>;
KW_SET_TYPE(TOpenOptionsEx, TOpenOptionEx)
using TCloseQueryDialogEvent = classes::TEvent<void(classes::TObject* Sender, bool& CanClose)>;

// The open dialog: a folder's sub-folders and the files that pass the chosen filter, a folder
// combo with the folders above, a name field that takes a name, a path or a mask. FileName is
// the full path of the file chosen (Files all of them with ofAllowMultiSelect).
class TOpenDialog : public TCommonDialog {
  KW_CLASS(TOpenDialog, TCommonDialog)
  explicit TOpenDialog(classes::TComponent* owner);
  ~TOpenDialog() override;
  bool Execute() override;

  const AnsiString& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
  const AnsiString& FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v) { fileName_ = v; }
  classes::TStrings* Files() const { return files_.get(); }
  // "Text files|*.txt|All|*.*": description and masks (several separated by ';') in pairs.
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(const AnsiString& v) { filter_ = v; }
  // 1-based index of the chosen filter.
  int32_t FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int32_t v) { filterIndex_ = v; }
  const AnsiString& InitialDir() const { return initialDir_; }
  void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions v) { options_ = v; }
  TOpenOptionsEx OptionsEx() const { return optionsEx_; }
  void SetOptionsEx(TOpenOptionsEx v) { optionsEx_ = v; }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& v) { title_ = v; }
  const TCloseQueryDialogEvent& OnCanClose() const { return onCanClose_; }
  void SetOnCanClose(TCloseQueryDialogEvent e) { onCanClose_ = std::move(e); }
  const classes::TNotifyEvent& OnFolderChange() const { return onFolderChange_; }
  void SetOnFolderChange(classes::TNotifyEvent e) { onFolderChange_ = std::move(e); }
  const classes::TNotifyEvent& OnSelectionChange() const { return onSelectionChange_; }
  void SetOnSelectionChange(classes::TNotifyEvent e) { onSelectionChange_ = std::move(e); }
  const classes::TNotifyEvent& OnTypeChange() const { return onTypeChange_; }
  void SetOnTypeChange(classes::TNotifyEvent e) { onTypeChange_ = std::move(e); }
  static void Publish(classes::Published<TOpenDialog>& p);

 protected:
  // What the save dialog changes: its title and button, and the questions it asks.
  virtual bool Saving() const { return false; }
  // A picture dialog's preview: the width it takes at the right (0: none), built into `host`
  // once, then told the full path of the file under the selection ("" for none).
  virtual int PreviewWidth() const { return 0; }
  virtual void CreatePreview(TWinControl* host);
  virtual void UpdatePreview(const AnsiString& path);
  friend class FileDialogForm;

 private:
  AnsiString defaultExt_, fileName_, filter_, initialDir_, title_;
  std::unique_ptr<classes::TStrings> files_;
  int32_t filterIndex_ = 1;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
  TOpenOptionsEx optionsEx_;
  TCloseQueryDialogEvent onCanClose_;
  classes::TNotifyEvent onFolderChange_, onSelectionChange_, onTypeChange_;
};

// The save dialog: the open dialog titled "Guardar como", asking before it overwrites a file
// with ofOverwritePrompt.
class TSaveDialog : public TOpenDialog {
  KW_CLASS(TSaveDialog, TOpenDialog)
  explicit TSaveDialog(classes::TComponent* owner);

 protected:
  bool Saving() const override { return true; }
};

// ---- font and colour -------------------------------------------------------------------

enum TFontDialogDevice : uint8_t { fdScreen, fdPrinter, fdBoth };
KW_ENUM_TYPE(TFontDialogDevice, "fdScreen", "fdPrinter", "fdBoth")
enum TFontDialogOption : uint8_t {
  fdAnsiOnly,
  fdTrueTypeOnly,
  fdEffects,
  fdFixedPitchOnly,
  fdForceFontExist,
  fdNoFaceSel,
  fdNoOEMFonts,
  fdNoSimulations,
  fdNoSizeSel,
  fdNoStyleSel,
  fdNoVectorFonts,
  fdShowHelp,
  fdWysiwyg,
  fdLimitSize,
  fdScalableOnly,
  fdApplyButton
};
KW_ENUM_TYPE(TFontDialogOption, "fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly", "fdForceFontExist",
             "fdNoFaceSel", "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel", "fdNoStyleSel", "fdNoVectorFonts",
             "fdShowHelp", "fdWysiwyg", "fdLimitSize", "fdScalableOnly", "fdApplyButton")
using TFontDialogOptions = classes::TSet<TFontDialogOption, uint16_t>;
KW_SET_TYPE(TFontDialogOptions, TFontDialogOption)
using TFDApplyEvent = classes::TEvent<void(classes::TObject* Sender, void* Wnd)>;

// The font dialog: the faces fontconfig finds, sizes, styles and (with fdEffects) underline,
// strike-out and colour, with a sample. Font is read when the dialog opens and written when
// it is confirmed. With fdLimitSize the size is kept within MinFontSize..MaxFontSize.
class TFontDialog : public TCommonDialog {
  KW_CLASS(TFontDialog, TCommonDialog)
  explicit TFontDialog(classes::TComponent* owner);
  ~TFontDialog() override;
  bool Execute() override;
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* f) { font_->Assign(f); }
  TFontDialogDevice Device() const { return device_; }
  void SetDevice(TFontDialogDevice v) { device_ = v; }
  // Older designers wrote both limits even at 0: values read are written back.
  int32_t MinFontSize() const { return minFontSize_; }
  void SetMinFontSize(int32_t v);
  int32_t MaxFontSize() const { return maxFontSize_; }
  void SetMaxFontSize(int32_t v);
  TFontDialogOptions Options() const { return options_; }
  void SetOptions(TFontDialogOptions v) { options_ = v; }
  const TFDApplyEvent& OnApply() const { return onApply_; }
  void SetOnApply(TFDApplyEvent e) { onApply_ = std::move(e); }
  static void Publish(classes::Published<TFontDialog>& p);

 private:
  bool MinFontSizeStored() const { return minFontSize_ != 0 || limitsRead_; }
  bool MaxFontSizeStored() const { return maxFontSize_ != 0 || limitsRead_; }
  std::unique_ptr<TFont> font_;
  TFontDialogDevice device_ = fdScreen;
  int32_t minFontSize_ = 0, maxFontSize_ = 0;
  bool limitsRead_ = false;
  TFontDialogOptions options_{fdEffects};
  TFDApplyEvent onApply_;
};

// The face names fontconfig lists (scalable faces, sorted, each once).
std::vector<AnsiString> FontFaceNames();

enum TColorDialogOption : uint8_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
KW_ENUM_TYPE(TColorDialogOption, "cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor")
using TColorDialogOptions = classes::TSet<TColorDialogOption, uint8_t>;
KW_SET_TYPE(TColorDialogOptions, TColorDialogOption)

// The colour dialog: a grid of 48 basic colours, 16 custom colours and (opened in full, or
// with cdFullOpen) fields for red, green and blue. Color in and out; CustomColors holds the
// custom colours as "ColorA=RRGGBB" … "ColorP=RRGGBB" (hexadecimal, blue first as TColor
// stores it), read when the dialog opens and written when it is confirmed.
class TColorDialog : public TCommonDialog {
  KW_CLASS(TColorDialog, TCommonDialog)
  explicit TColorDialog(classes::TComponent* owner);
  ~TColorDialog() override;
  bool Execute() override;
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  classes::TStrings* CustomColors() const { return customColors_.get(); }
  void SetCustomColors(classes::TStrings* s) { customColors_->Assign(s); }
  TColorDialogOptions Options() const { return options_; }
  void SetOptions(TColorDialogOptions v) { options_ = v; }
  static void Publish(classes::Published<TColorDialog>& p);

 private:
  TColor color_ = clBlack;
  std::unique_ptr<classes::TStrings> customColors_;
  TColorDialogOptions options_;
};

// ---- find and replace ------------------------------------------------------------------

enum TFindOption : uint8_t {
  frDown,
  frFindNext,
  frHideMatchCase,
  frHideWholeWord,
  frHideUpDown,
  frMatchCase,
  frDisableMatchCase,
  frDisableUpDown,
  frDisableWholeWord,
  frReplace,
  frReplaceAll,
  frWholeWord,
  frShowHelp
};
KW_ENUM_TYPE(TFindOption, "frDown", "frFindNext", "frHideMatchCase", "frHideWholeWord", "frHideUpDown", "frMatchCase",
             "frDisableMatchCase", "frDisableUpDown", "frDisableWholeWord", "frReplace", "frReplaceAll", "frWholeWord",
             "frShowHelp")
using TFindOptions = classes::TSet<TFindOption, uint16_t>;
KW_SET_TYPE(TFindOptions, TFindOption)

// The find dialog: modeless. Execute shows it (or brings it forward) and returns True at once;
// each "Buscar siguiente" sets FindText and Options (frFindNext, the direction and the match
// settings) and runs OnFind. CloseDialog or Cancelar hides it and runs OnClose.
class TFindDialog : public TCommonDialog {
  KW_CLASS(TFindDialog, TCommonDialog)
  explicit TFindDialog(classes::TComponent* owner);
  ~TFindDialog() override;
  bool Execute() override;
  void CloseDialog();
  const AnsiString& FindText() const { return findText_; }
  void SetFindText(const AnsiString& v);
  TFindOptions Options() const { return options_; }
  void SetOptions(TFindOptions v) { options_ = v; }
  // The dialog's place on the screen; -1 places it by itself. Not streamed: a form file's Left
  // and Top of a dialog are its place on the designer's surface.
  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { left_ = v; }
  int32_t Top() const { return top_; }
  void SetTop(int32_t v) { top_ = v; }
  const classes::TNotifyEvent& OnFind() const { return onFind_; }
  void SetOnFind(classes::TNotifyEvent e) { onFind_ = std::move(e); }
  static void Publish(classes::Published<TFindDialog>& p);

 protected:
  virtual bool Replacing() const { return false; }
  virtual void Find();
  virtual void Replace() {}
  // Builds the form on first use; the replace dialog adds its field and buttons.
  void BuildForm();
  void ReadForm();  // the fields and check boxes into FindText, ReplaceText and Options
  std::unique_ptr<TForm> dialog_;
  TEdit* findEdit_ = nullptr;
  TEdit* replaceEdit_ = nullptr;
  AnsiString replaceText_;
  // The form's controls that ReadForm reads (null where the options hide them).
  struct FindControls {
    TCheckBox* wholeWord = nullptr;
    TCheckBox* matchCase = nullptr;
    TRadioButton* up = nullptr;
    TRadioButton* down = nullptr;
    TButton* findNext = nullptr;
    TButton* replace = nullptr;
    TButton* replaceAll = nullptr;
  } controls_;

 private:
  AnsiString findText_;
  TFindOptions options_{frDown};
  int32_t left_ = -1, top_ = -1;
  classes::TNotifyEvent onFind_;
};

// The replace dialog: the find dialog with a replacement; "Reemplazar" and "Reemplazar todo"
// run OnReplace with frReplace or frReplaceAll in Options.
class TReplaceDialog : public TFindDialog {
  KW_CLASS(TReplaceDialog, TFindDialog)
  explicit TReplaceDialog(classes::TComponent* owner);
  const AnsiString& ReplaceText() const { return replaceText_; }
  void SetReplaceText(const AnsiString& v);
  const classes::TNotifyEvent& OnReplace() const { return onReplace_; }
  void SetOnReplace(classes::TNotifyEvent e) { onReplace_ = std::move(e); }
  static void Publish(classes::Published<TReplaceDialog>& p);

 protected:
  bool Replacing() const override { return true; }
  void Replace() override;

 private:
  classes::TNotifyEvent onReplace_;
};

// ---- printing ----------------------------------------------------------------------------

enum TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };
KW_ENUM_TYPE(TPrintRange, "prAllPages", "prSelection", "prPageNums")
enum TPrintDialogOption : uint8_t { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
KW_ENUM_TYPE(TPrintDialogOption, "poPrintToFile", "poPageNums", "poSelection", "poWarning", "poHelp",
             "poDisablePrintToFile")
using TPrintDialogOptions = classes::TSet<TPrintDialogOption, uint8_t>;
KW_SET_TYPE(TPrintDialogOptions, TPrintDialogOption)

// The text the print dialogs show, there being no printer on this system.
extern const char* const kNoPrinterMessage;

// The print dialog. No printer is installed here: Execute says so in a message box and
// returns False; the settings are kept and streamed.
class TPrintDialog : public TCommonDialog {
  KW_CLASS(TPrintDialog, TCommonDialog)
  explicit TPrintDialog(classes::TComponent* owner);
  bool Execute() override;
  bool Collate() const { return collate_; }
  void SetCollate(bool v) { collate_ = v; }
  int32_t Copies() const { return copies_; }
  void SetCopies(int32_t v) { copies_ = v; }
  int32_t FromPage() const { return fromPage_; }
  void SetFromPage(int32_t v) { fromPage_ = v; }
  int32_t ToPage() const { return toPage_; }
  void SetToPage(int32_t v) { toPage_ = v; }
  int32_t MinPage() const { return minPage_; }
  void SetMinPage(int32_t v) { minPage_ = v; }
  int32_t MaxPage() const { return maxPage_; }
  void SetMaxPage(int32_t v) { maxPage_ = v; }
  TPrintDialogOptions Options() const { return options_; }
  void SetOptions(TPrintDialogOptions v) { options_ = v; }
  TPrintRange PrintRange() const { return printRange_; }
  void SetPrintRange(TPrintRange v) { printRange_ = v; }
  bool PrintToFile() const { return printToFile_; }
  void SetPrintToFile(bool v) { printToFile_ = v; }
  static void Publish(classes::Published<TPrintDialog>& p);

 private:
  bool collate_ = false, printToFile_ = false;
  int32_t copies_ = 0, fromPage_ = 0, toPage_ = 0, minPage_ = 0, maxPage_ = 0;
  TPrintDialogOptions options_;
  TPrintRange printRange_ = prAllPages;
};

// The printer setup dialog: with no printer, a message and False.
class TPrinterSetupDialog : public TCommonDialog {
  KW_CLASS(TPrinterSetupDialog, TCommonDialog)
  explicit TPrinterSetupDialog(classes::TComponent* owner);
  bool Execute() override;
  static void Publish(classes::Published<TPrinterSetupDialog>& p);
};

// The unit's design-time registration: the dialogs on the palette page "Dialogs". Form files
// can name them without it, as soon as the library is loaded. Harmless to repeat.
void RegisterDialogs();

}  // namespace vcl
