// TOpenDialog and TSaveDialog: a modal form over the file system built of the standard
// controls. The folder combo lists the folders above the current one, the list its sub-folders
// (shown with a trailing "/") and the files that pass the chosen filter, and the name field
// takes a file name, a relative or absolute path, a folder to go into or a mask to list by.
// File names are UTF-8 on disk and Windows-1252 in the component's properties; the conversion
// happens here, at the edge.
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/MessageBox.h"
#include "win/Sound.h"

namespace vcl {

namespace fs = std::filesystem;
using namespace rtl::literals;

namespace {

// The filter's pairs: a description and its masks ("*.txt;*.text").
struct FilterPair {
  AnsiString Description;
  std::vector<AnsiString> Masks;
};

std::vector<AnsiString> SplitMasks(const AnsiString& masks) {
  std::vector<AnsiString> out;
  std::size_t start = 0;
  while (start <= masks.size()) {
    std::size_t end = masks.find(';', start);
    if (end == AnsiString::npos) end = masks.size();
    AnsiString m = rtl::Trim(masks.substr(start, end - start));
    if (!m.empty()) out.push_back(m);
    start = end + 1;
  }
  return out;
}

std::vector<FilterPair> ParseFilter(const AnsiString& filter) {
  std::vector<FilterPair> out;
  std::vector<AnsiString> parts;
  std::size_t start = 0;
  while (start <= filter.size() && !filter.empty()) {
    std::size_t end = filter.find('|', start);
    if (end == AnsiString::npos) end = filter.size();
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], SplitMasks(parts[i + 1])});
  if (parts.size() % 2 == 1 && !parts.back().empty()) out.push_back({parts.back(), SplitMasks(parts.back())});
  return out;
}

// A name against the masks, letter case aside; "*.*" takes names without a dot as well.
bool MatchesAny(const AnsiString& name, const std::vector<AnsiString>& masks) {
  if (masks.empty()) return true;
  for (const AnsiString& m : masks) {
    if (m == "*.*" || m == "*") return true;
    if (fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

bool HasWildcards(const AnsiString& s) {
  return s.find_first_of("*?") != AnsiString::npos;
}

fs::path PathOf(const AnsiString& ansi) {
  return fs::path(rtl::AnsiToUtf8(ansi));
}

AnsiString AnsiOf(const fs::path& p) {
  return rtl::Utf8ToAnsi(p.string());
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The names of a list typed in the name field: "a.txt" "b.txt" (quoted) or a single name.
std::vector<AnsiString> SplitNames(const AnsiString& text) {
  std::vector<AnsiString> out;
  if (text.find('"') == AnsiString::npos) {
    AnsiString t = rtl::Trim(text);
    if (!t.empty()) out.push_back(t);
    return out;
  }
  std::size_t i = 0;
  while ((i = text.find('"', i)) != AnsiString::npos) {
    std::size_t end = text.find('"', i + 1);
    if (end == AnsiString::npos) end = text.size();
    AnsiString name = text.substr(i + 1, end - i - 1);
    if (!name.empty()) out.push_back(name);
    i = end + 1;
  }
  return out;
}

constexpr int kWidth = 460, kListTop = 38, kListHeight = 170;

}  // namespace

// One run of a file dialog: the form, its controls and the folder shown.
class FileDialogForm {
 public:
  explicit FileDialogForm(TOpenDialog& dialog) : dialog_(dialog), filters_(ParseFilter(dialog.Filter())) {}

  // Shows the dialog; True when a name was accepted (the dialog's properties then hold it).
  bool Run() {
    Build();
    fs::path start = StartFolder();
    SetFolder(start, false);
    int result = dialog_.RunModal(*form_);
    return result == mrOk;
  }

 private:
  struct Entry {
    AnsiString Name;  // as shown, without the folder mark
    fs::path Path;
    bool Folder;
  };

  template <class C>
  C* Add(int left, int top, int width, int height, TWinControl* parent = nullptr) {
    auto* c = new C(form_.get());
    c->SetBounds(left, top, width, height);
    c->SetParent(parent ? parent : form_.get());
    return c;
  }
  TLabel* Caption(int left, int top, const AnsiString& text, TWinControl* focus) {
    auto* l = new TLabel(form_.get());
    l->SetParent(form_.get());
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(text);
    l->SetFocusControl(focus);
    return l;
  }

  AnsiString Title() const {
    if (!dialog_.Title().empty()) return dialog_.Title();
    return dialog_.Saving() ? "Guardar como" : "Abrir";
  }

  void Build() {
    bool readOnlyBox = !dialog_.Options().Contains(ofHideReadOnly) && !dialog_.Saving();
    int preview = dialog_.PreviewWidth();
    form_ = std::make_unique<TForm>(nullptr);
    form_->SetBorderStyle(TFormBorderStyle::bsDialog);
    form_->SetPosition(poScreenCenter);
    form_->SetCaption(Title());
    form_->SetClientWidth(kWidth + (preview ? preview + 8 : 0));
    form_->SetClientHeight(readOnlyBox ? 300 : 280);

    folders_ = Add<TComboBox>(80, 8, 300, 21);
    folders_->SetStyle(csDropDownList);
    folders_->SetTabOrder(0);
    folders_->SetOnSelect([this](classes::TObject*) {
      int i = folders_->ItemIndex();
      if (i >= 0 && i < static_cast<int>(chain_.size())) SetFolder(chain_[i], true);
    });
    Caption(8, 12, "&Buscar en:", folders_);
    auto* up = Add<TButton>(388, 7, 64, 23);
    up->SetCaption("&Subir");
    up->SetTabOrder(1);
    up->SetOnClick([this](classes::TObject*) { GoUp(); });

    list_ = Add<TListBox>(8, kListTop, kWidth - 16, kListHeight);
    list_->SetTabOrder(2);
    if (dialog_.Options().Contains(ofAllowMultiSelect)) {
      list_->SetMultiSelect(true);
      list_->SetExtendedSelect(true);
    }
    list_->SetOnClick([this](classes::TObject*) { SelectionChanged(); });
    list_->SetOnDblClick([this](classes::TObject*) {
      int i = list_->ItemIndex();
      if (i < 0 || i >= static_cast<int>(entries_.size())) return;
      if (entries_[i].Folder)
        SetFolder(entries_[i].Path, true);
      else
        Accept();
    });
    list_->SetOnKeyDown([this](classes::TObject*, uint16_t& key, TShiftState) {
      if (key == win::VK_BACK) {
        GoUp();
        key = 0;
      }
    });

    name_ = Add<TEdit>(80, 218, 280, 21);
    name_->SetTabOrder(3);
    Caption(8, 222, "&Nombre:", name_);
    types_ = Add<TComboBox>(80, 248, 280, 21);
    types_->SetStyle(csDropDownList);
    types_->SetTabOrder(4);
    for (const FilterPair& f : filters_) types_->Items()->Add(f.Description);
    if (!filters_.empty())
      types_->SetItemIndex(std::clamp(dialog_.FilterIndex(), 1, static_cast<int>(filters_.size())) - 1);
    types_->SetOnSelect([this](classes::TObject*) {
      maskOverride_.clear();
      Refill();
      if (dialog_.OnTypeChange()) dialog_.OnTypeChange()(&dialog_);
    });
    Caption(8, 252, "&Tipo:", types_);

    if (readOnlyBox) {
      readOnly_ = Add<TCheckBox>(80, 276, 200, 17);
      readOnly_->SetCaption("Abrir como s\xF3lo &lectura");
      readOnly_->SetChecked(dialog_.Options().Contains(ofReadOnly));
      readOnly_->SetTabOrder(5);
    }
    auto* ok = Add<TButton>(372, 217, 80, 25);
    ok->SetCaption(dialog_.Saving() ? "&Guardar" : "&Abrir");
    ok->SetDefault(true);
    ok->SetTabOrder(6);
    ok->SetOnClick([this](classes::TObject*) { Accept(); });
    auto* cancel = Add<TButton>(372, 247, 80, 25);
    cancel->SetCaption("Cancelar");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetTabOrder(7);

    if (preview) {
      auto* host = Add<TPanel>(kWidth, 8, preview, 264);
      host->SetBevelOuter(bvLowered);
      host->SetCaption("");
      dialog_.CreatePreview(host);
    }
    form_->SetActiveControl(name_);
  }

  // The folder to start in: the one of FileName when it names one, else InitialDir, else the
  // working folder. The name part of FileName goes into the name field.
  fs::path StartFolder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    fs::path file = PathOf(dialog_.FileName());
    if (!dialog_.FileName().empty()) {
      fs::path full = file.is_absolute() ? file : cwd / file;
      if (file.has_parent_path() && IsFolder(full.parent_path())) {
        name_->SetText(AnsiOf(file.filename()));
        return full.parent_path();
      }
      name_->SetText(dialog_.FileName());
    }
    if (!dialog_.InitialDir().empty()) {
      fs::path dir = PathOf(dialog_.InitialDir());
      if (!dir.is_absolute()) dir = cwd / dir;
      if (IsFolder(dir)) return dir;
    }
    return cwd;
  }

  // Shows `folder` (made absolute and normal); False when it is no folder.
  bool SetFolder(const fs::path& folder, bool notify) {
    fs::path dir = folder.lexically_normal();
    if (dir.has_relative_path() && dir.filename().empty()) dir = dir.parent_path();
    if (!IsFolder(dir)) return false;
    folder_ = dir;
    chain_.clear();
    for (fs::path p = dir;; p = p.parent_path()) {
      chain_.insert(chain_.begin(), p);
      if (p == p.root_path() || !p.has_relative_path()) break;
    }
    folders_->Items()->Clear();
    for (const fs::path& p : chain_) folders_->Items()->Add(AnsiOf(p));
    folders_->SetItemIndex(static_cast<int>(chain_.size()) - 1);
    Refill();
    if (notify && dialog_.OnFolderChange()) dialog_.OnFolderChange()(&dialog_);
    return true;
  }

  void GoUp() {
    if (folder_.has_relative_path()) SetFolder(folder_.parent_path(), true);
  }

  const std::vector<AnsiString>& CurrentMasks() const {
    static const std::vector<AnsiString> all;
    if (!maskOverride_.empty()) return maskOverride_;
    int i = types_->ItemIndex();
    return i >= 0 && i < static_cast<int>(filters_.size()) ? filters_[i].Masks : all;
  }

  // Reads the folder again: its sub-folders first, then the files the filter lets through,
  // each group by name regardless of letter case. Hidden entries show with ofForceShowHidden.
  void Refill() {
    entries_.clear();
    bool hidden = dialog_.Options().Contains(ofForceShowHidden);
    std::error_code ec;
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string utf8 = it->path().filename().string();
      if (!hidden && !utf8.empty() && utf8[0] == '.') continue;
      bool folder = IsFolder(it->path());
      AnsiString name = rtl::Utf8ToAnsi(utf8);
      if (!folder && !MatchesAny(name, CurrentMasks())) continue;
      entries_.push_back({name, it->path(), folder});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      if (a.Folder != b.Folder) return a.Folder;
      int c = rtl::CompareText(a.Name, b.Name);
      return c != 0 ? c < 0 : a.Name < b.Name;
    });
    classes::TStrings* items = list_->Items();
    items->BeginUpdate();
    items->Clear();
    for (const Entry& e : entries_) items->Add(e.Folder ? e.Name + "/" : e.Name);
    items->EndUpdate();
    list_->SetItemIndex(-1);
    dialog_.UpdatePreview("");
  }

  // The selection in the list into the name field (the files of it; quoted when several).
  void SelectionChanged() {
    std::vector<const Entry*> files;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
      if (list_->Selected(i) && !entries_[i].Folder) files.push_back(&entries_[i]);
    if (files.size() == 1) name_->SetText(files[0]->Name);
    if (files.size() > 1) {
      AnsiString text;
      for (const Entry* e : files) text += (text.empty() ? "\"" : " \"") + e->Name + "\"";
      name_->SetText(text);
    }
    int i = list_->ItemIndex();
    bool file = i >= 0 && i < static_cast<int>(entries_.size()) && !entries_[i].Folder;
    dialog_.UpdatePreview(file ? AnsiOf(entries_[i].Path) : AnsiString());
    if (dialog_.OnSelectionChange()) dialog_.OnSelectionChange()(&dialog_);
  }

  bool Ask(const AnsiString& text, unsigned flags) {
    int answer = win::MessageBox(form_->Handle(), text, Title(), flags);
    return answer == win::IDYES || answer == win::IDOK;
  }

  // A typed name as a full path, with DefaultExt added to a name without an extension (when
  // opening, only if the bare name does not exist).
  fs::path Resolve(const AnsiString& typed) const {
    fs::path p = PathOf(typed);
    if (!p.is_absolute()) p = folder_ / p;
    p = p.lexically_normal();
    AnsiString ext = dialog_.DefaultExt();
    while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (!ext.empty() && !p.has_extension() && !p.filename().empty() && (dialog_.Saving() || !Exists(p)))
      p += "." + rtl::AnsiToUtf8(ext);
    return p;
  }

  // The checks the options ask for on one chosen file; False (after telling the user) when it
  // cannot be taken.
  bool Acceptable(const fs::path& p) {
    TOpenOptions o = dialog_.Options();
    AnsiString shown = AnsiOf(p);
    bool exists = Exists(p);
    if ((o.Contains(ofPathMustExist) || o.Contains(ofFileMustExist)) && !IsFolder(p.parent_path())) {
      Ask(shown + "\nLa carpeta no existe.\nCompruebe que la ruta es correcta."_ansi,
          win::MB_OK | win::MB_ICONEXCLAMATION);
      return false;
    }
    if (o.Contains(ofFileMustExist) && !exists) {
      Ask(shown + "\nNo se encuentra el archivo.\nCompruebe que el nombre del archivo es correcto."_ansi,
          win::MB_OK | win::MB_ICONEXCLAMATION);
      return false;
    }
    if (o.Contains(ofNoReadOnlyReturn) && exists && ::access(p.c_str(), W_OK) != 0) {
      Ask(shown + "\nEl archivo es de s\xF3lo lectura.\nUse otro nombre.", win::MB_OK | win::MB_ICONEXCLAMATION);
      return false;
    }
    if (dialog_.Saving() && o.Contains(ofOverwritePrompt) && exists &&
        !Ask(shown + " ya existe.\n\xBF"
                     "Desea reemplazarlo?",
             win::MB_YESNO | win::MB_ICONEXCLAMATION | win::MB_DEFBUTTON2))
      return false;
    if (o.Contains(ofCreatePrompt) && !exists &&
        !Ask(shown + "\nEl archivo no existe.\n\xBF"
                     "Desea crearlo?",
             win::MB_YESNO | win::MB_ICONQUESTION))
      return false;
    return true;
  }

  // The default button: into a folder chosen in the list or typed, a mask typed lists by it,
  // else the names typed are checked and, when the application's OnCanClose agrees, taken.
  void Accept() {
    int index = list_->ItemIndex();
    if (list_->Focused() && index >= 0 && index < static_cast<int>(entries_.size()) && entries_[index].Folder &&
        list_->SelCount() <= 1) {
      SetFolder(entries_[index].Path, true);
      return;
    }
    AnsiString text = rtl::Trim(name_->Text());
    if (text.empty()) return;
    bool multi = dialog_.Options().Contains(ofAllowMultiSelect);
    std::vector<AnsiString> names = multi ? SplitNames(text) : std::vector<AnsiString>{text};
    if (names.empty()) return;
    if (names.size() == 1 && HasWildcards(names[0])) {
      maskOverride_ = SplitMasks(names[0]);
      Refill();
      return;
    }
    if (names.size() == 1) {
      fs::path p = PathOf(names[0]);
      if (!p.is_absolute()) p = folder_ / p;
      if (IsFolder(p)) {
        SetFolder(p, true);
        name_->SetText("");
        return;
      }
    }
    std::vector<fs::path> chosen;
    for (const AnsiString& n : names) {
      fs::path p = Resolve(n);
      if (p.filename().empty() || !Acceptable(p)) return;
      chosen.push_back(p);
    }
    AnsiString previous = dialog_.FileName();
    dialog_.SetFileName(AnsiOf(chosen[0]));
    dialog_.Files()->Clear();
    for (const fs::path& p : chosen) dialog_.Files()->Add(AnsiOf(p));
    bool canClose = true;
    if (dialog_.OnCanClose()) dialog_.OnCanClose()(&dialog_, canClose);
    if (!canClose) {
      dialog_.SetFileName(previous);
      return;
    }
    if (!filters_.empty()) dialog_.SetFilterIndex(types_->ItemIndex() + 1);
    if (readOnly_) {
      TOpenOptions o = dialog_.Options();
      dialog_.SetOptions(readOnly_->Checked() ? o + TOpenOptions{ofReadOnly} : o - TOpenOptions{ofReadOnly});
    }
    form_->SetModalResult(mrOk);
  }

  TOpenDialog& dialog_;
  std::vector<FilterPair> filters_;
  std::vector<AnsiString> maskOverride_;
  std::unique_ptr<TForm> form_;
  TComboBox* folders_ = nullptr;
  TComboBox* types_ = nullptr;
  TListBox* list_ = nullptr;
  TEdit* name_ = nullptr;
  TCheckBox* readOnly_ = nullptr;
  fs::path folder_;
  std::vector<fs::path> chain_;
  std::vector<Entry> entries_;
};

// ---- TOpenDialog -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TOpenDialog)

void TOpenDialog::Publish(classes::Published<TOpenDialog>& p) {
  p.Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  p.Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  p.Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  p.Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  p.Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions)
      .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
  p.Property("OptionsEx", &TOpenDialog::OptionsEx, &TOpenDialog::SetOptionsEx).Default(TOpenOptionsEx{});
  p.Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
  p.Property("OnCanClose", &TOpenDialog::OnCanClose, &TOpenDialog::SetOnCanClose);
  p.Property("OnFolderChange", &TOpenDialog::OnFolderChange, &TOpenDialog::SetOnFolderChange);
  p.Property("OnSelectionChange", &TOpenDialog::OnSelectionChange, &TOpenDialog::SetOnSelectionChange);
  p.Property("OnTypeChange", &TOpenDialog::OnTypeChange, &TOpenDialog::SetOnTypeChange);
}

TOpenDialog::TOpenDialog(classes::TComponent* owner) : TCommonDialog(owner), files_(new classes::TStringList()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  FileDialogForm run(*this);
  return run.Run();
}

void TOpenDialog::CreatePreview(TWinControl*) {}
void TOpenDialog::UpdatePreview(const AnsiString&) {}

KW_IMPLEMENT_CLASS(TSaveDialog)

TSaveDialog::TSaveDialog(classes::TComponent* owner) : TOpenDialog(owner) {}

}  // namespace vcl
