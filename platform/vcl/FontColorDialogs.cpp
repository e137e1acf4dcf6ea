// TFontDialog and TColorDialog as modal forms of the standard controls. The font dialog lists
// the faces fontconfig finds and shows a sample in the font being chosen; the colour dialog is
// a grid of basic colours over a row pair of custom colours, drawn by a small control of its
// own, with red, green and blue fields when opened in full.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gdi/Font.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "win/MessageBox.h"
#include "win/Window.h"

namespace vcl {

using namespace rtl::literals;

namespace {

// The form owns the control whatever its parent is, and the coordinates count from the parent: a
// box at 8, 18 inside a group at 8, 160 lies about 16, 178 on the form.
template <class C>
C* Place(TForm& form, TWinControl* parent, int left, int top, int width, int height) {
  auto* c = new C(&form);
  c->SetBounds(left, top, width, height);
  c->SetParent(parent);
  return c;
}

TLabel* LabelFor(TForm& form, TWinControl* parent, int left, int top, const AnsiString& text, TWinControl* focus) {
  auto* l = new TLabel(&form);
  l->SetParent(parent);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(text);
  l->SetFocusControl(focus);
  return l;
}

// The form has no owner component, so the returned unique_ptr alone decides how long it and its
// controls live.
std::unique_ptr<TForm> DialogFrame(const AnsiString& caption, int width, int height) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetCaption(caption);
  form->SetClientWidth(width);
  form->SetClientHeight(height);
  return form;
}

// Aceptar (default) and Cancelar at the given place, one below the other.
TButton* OkCancel(TForm& form, int left, int top, int tabOrder) {
  auto* ok = Place<TButton>(form, &form, left, top, 75, 25);
  ok->SetCaption("Aceptar");
  ok->SetDefault(true);
  ok->SetTabOrder(tabOrder);
  auto* cancel = Place<TButton>(form, &form, left, top + 31, 75, 25);
  cancel->SetCaption("Cancelar");
  cancel->SetCancel(true);
  // Cancelar closes the form by itself through its modal result. Aceptar gets none here: the
  // caller must give it a click handler, which can check the fields before it closes the form.
  cancel->SetModalResult(mrCancel);
  // The pair takes two tab positions, so the caller's next control starts at tabOrder + 2.
  cancel->SetTabOrder(tabOrder + 1);
  return ok;
}

// The sixteen colours of the font dialog's colour list, with their names.
struct NamedColor {
  TColor Color;
  const char* Name;
};
// The position here is also the item index in the colour combo, and the loop that preselects a
// colour counts to 16, so a change in length must be made there too. The names are Windows-1252
// bytes; a hex escape swallows any hex digits after it, and "P\xFArpura" works because r is not
// one.
const NamedColor kFontColors[] = {
    {clBlack, "Negro"},      {clMaroon, "Granate"},    {clGreen, "Verde"},        {clOlive, "Verde oliva"},
    {clNavy, "Azul marino"}, {clPurple, "P\xFArpura"}, {clTeal, "Verde azulado"}, {clGray, "Gris"},
    {clSilver, "Plata"},     {clRed, "Rojo"},          {clLime, "Lima"},          {clYellow, "Amarillo"},
    {clBlue, "Azul"},        {clFuchsia, "Fucsia"},    {clAqua, "Aguamarina"},    {clWhite, "Blanco"}};

// These are suggestions for the size list; the edit also takes other sizes, such as 13.
const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

}  // namespace

// ---- TFontDialog ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TFontDialog)

void TFontDialog::Publish(classes::Published<TFontDialog>& p) {
  p.Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
  p.Property("Device", &TFontDialog::Device, &TFontDialog::SetDevice).Default(fdScreen);
  p.Property("MinFontSize", &TFontDialog::MinFontSize, &TFontDialog::SetMinFontSize)
      .Stored(&TFontDialog::MinFontSizeStored);
  p.Property("MaxFontSize", &TFontDialog::MaxFontSize, &TFontDialog::SetMaxFontSize)
      .Stored(&TFontDialog::MaxFontSizeStored);
  p.Property("Options", &TFontDialog::Options, &TFontDialog::SetOptions).Default(TFontDialogOptions{fdEffects});
  p.Property("OnApply", &TFontDialog::OnApply, &TFontDialog::SetOnApply);
}

TFontDialog::TFontDialog(classes::TComponent* owner) : TCommonDialog(owner), font_(new TFont()) {}
TFontDialog::~TFontDialog() = default;

// Either limit arriving while the component is being loaded sets limitsRead_, which then stays
// set. An assignment at run time changes the limit alone.
void TFontDialog::SetMinFontSize(int32_t v) {
  minFontSize_ = v;
  if (ComponentState().Contains(classes::csLoading)) limitsRead_ = true;
}

// A maximum of zero or less switches the limits off in the dialog, even with fdLimitSize set.
void TFontDialog::SetMaxFontSize(int32_t v) {
  maxFontSize_ = v;
  if (ComponentState().Contains(classes::csLoading)) limitsRead_ = true;
}

// Returns the face names sorted and without duplicates, letter case aside.
std::vector<AnsiString> FontFaceNames() {
  std::vector<AnsiString> out;
  for (const std::string& family : gdi::FontFamilies()) {
    AnsiString name = rtl::Utf8ToAnsi(family);
    // The conversion leaves "?" for a character it cannot represent, and such a name would no
    // longer find its family, so it is left out.
    if (name.find('?') == AnsiString::npos) out.push_back(name);  // a name cp1252 cannot hold
  }
  std::sort(out.begin(), out.end(),
            [](const AnsiString& a, const AnsiString& b) { return rtl::CompareText(a, b) < 0; });
  // unique drops only neighbours, so it relies on the sort above, which ignores case as well:
  // "Arial" and "ARIAL" end up side by side and one remains.
  out.erase(
      std::unique(out.begin(), out.end(), [](const AnsiString& a, const AnsiString& b) { return rtl::SameText(a, b); }),
      out.end());
  return out;
}

namespace {

// One run of the font dialog: its controls and the font they describe.
class FontDialogRun {
 public:
  // Without limits the whole size table is offered; with limits of 10 to 14 the list holds 10, 11,
  // 12 and 14.
  explicit FontDialogRun(TFontDialog& dialog) : dialog_(dialog), faces_(FontFaceNames()) {
    for (int s : kFontSizes)
      if (!Limited() || (s >= dialog.MinFontSize() && s <= dialog.MaxFontSize())) sizes_.push_back(s);
  }

  // Builds the form, fills it from the dialog's font and runs it; True means that Aceptar was
  // accepted. RunModal comes in as a member pointer formed by Execute, so this class needs no
  // access to it by name.
  bool Run(int (TFontDialog::*runModal)(TForm&)) {
    TFontDialogOptions o = dialog_.Options();
    bool effects = o.Contains(fdEffects);
    form_ = DialogFrame("Fuente", 432, effects ? 272 : 200);
    TForm& f = *form_;

    faceEdit_ = Place<TEdit>(f, &f, 8, 24, 160, 21);
    faceEdit_->SetTabOrder(0);
    faceList_ = Place<TListBox>(f, &f, 8, 48, 160, 106);
    faceList_->SetTabOrder(1);
    // The list is reached by mouse or through the edit; the Tab key goes from the face edit
    // straight to the styles.
    faceList_->SetTabStop(false);
    // Items are added in the order of faces_, and the click handler uses the item index to look up
    // faces_; sorting the list box would break that.
    for (const AnsiString& name : faces_) faceList_->Items()->Add(name);
    LabelFor(f, &f, 8, 8, "&Fuente:", faceEdit_);

    styleList_ = Place<TListBox>(f, &f, 176, 24, 110, 58);
    styleList_->SetTabOrder(2);
    // The order carries meaning: the item index is read as bits, 1 for italic and 2 for bold, so
    // "Negrita cursiva" is 3.
    for (const char* s : {"Normal", "Cursiva", "Negrita", "Negrita cursiva"}) styleList_->Items()->Add(s);
    LabelFor(f, &f, 176, 8, "&Estilo:", styleList_);

    sizeEdit_ = Place<TEdit>(f, &f, 294, 24, 50, 21);
    sizeEdit_->SetTabOrder(3);
    sizeList_ = Place<TListBox>(f, &f, 294, 48, 50, 106);
    sizeList_->SetTabOrder(4);
    sizeList_->SetTabStop(false);
    for (int s : sizes_) sizeList_->Items()->Add(rtl::IntToStr(s));
    LabelFor(f, &f, 294, 8, "&Tama\xF1o:", sizeEdit_);

    TButton* ok = OkCancel(f, 350, 24, 5);
    // A failed Take has already told the user why, and the form stays open for correction.
    ok->SetOnClick([this](classes::TObject*) {
      if (Take()) form_->SetModalResult(mrOk);
    });
    if (o.Contains(fdApplyButton)) {
      auto* apply = Place<TButton>(f, &f, 350, 86, 75, 25);
      apply->SetCaption("A&plicar");
      apply->SetTabOrder(7);
      // Take writes the dialog's Font before OnApply runs, so the handler can read it there.
      // Pressing Cancelar later does not bring the earlier font back.
      apply->SetOnClick([this](classes::TObject*) {
        if (Take() && dialog_.OnApply()) dialog_.OnApply()(&dialog_, form_->Handle());
      });
    }

    int sampleTop = 160;
    // Without fdEffects the three effect controls stay null, and Describe then keeps the
    // strikeout, underline and colour the font already has.
    if (effects) {
      auto* box = Place<TGroupBox>(f, &f, 8, 160, 160, 104);
      box->SetCaption("Efectos");
      box->SetTabOrder(8);
      strike_ = Place<TCheckBox>(f, box, 8, 18, 140, 17);
      strike_->SetCaption("&Tachado");
      // Tab positions count within each parent, so they start again at 0 inside the group.
      strike_->SetTabOrder(0);
      underline_ = Place<TCheckBox>(f, box, 8, 38, 140, 17);
      underline_->SetCaption("&Subrayado");
      underline_->SetTabOrder(1);
      color_ = Place<TComboBox>(f, box, 8, 74, 144, 21);
      color_->SetStyle(csDropDownList);
      color_->SetTabOrder(2);
      for (const NamedColor& c : kFontColors) color_->Items()->Add(c.Name);
      LabelFor(f, box, 8, 58, "&Color:", color_);
      strike_->SetOnClick([this](classes::TObject*) { Update(); });
      underline_->SetOnClick([this](classes::TObject*) { Update(); });
      color_->SetOnSelect([this](classes::TObject*) {
        int i = color_->ItemIndex();
        if (i >= 0) colorValue_ = kFontColors[i].Color;
        Update();
      });
    }
    auto* sampleBox = Place<TGroupBox>(f, &f, effects ? 176 : 8, sampleTop, effects ? 248 : 416, effects ? 104 : 32);
    sampleBox->SetCaption("Muestra");
    sampleBox->SetTabOrder(9);
    sample_ = new TPanel(&f);
    sample_->SetParent(sampleBox);
    sample_->SetBevelOuter(bvNone);
    // Keeps the panel inside the group's frame and caption: a group of 248 by 104 leaves 232 by
    // 80.
    sample_->SetBounds(8, 16, sampleBox->Width() - 16, sampleBox->Height() - 24);
    sample_->SetCaption("AaBbYyZz");
    // The panel must keep a font of its own, since Update assigns the sample font to it and the
    // parent's should not replace that.
    sample_->SetParentFont(false);

    // The font given, into the fields.
    const TFont& font = *dialog_.Font();
    faceEdit_->SetText(font.Name());
    SelectFace(font.Name());
    TFontStyles st = font.Style();
    // Builds the index from the same bits Describe reads: bold alone gives 2, bold and italic give
    // 3.
    styleList_->SetItemIndex((st.Contains(fsBold) ? 2 : 0) + (st.Contains(fsItalic) ? 1 : 0));
    sizeEdit_->SetText(rtl::IntToStr(font.Size()));
    SelectSize();
    // The colour is held apart from the combo, so a font colour outside the sixteen survives an
    // Aceptar when no item is picked.
    colorValue_ = font.Color();
    if (effects) {
      strike_->SetChecked(st.Contains(fsStrikeOut));
      underline_->SetChecked(st.Contains(fsUnderline));
      // Colours are compared as resolved RGB, so a system colour can match a named one. Without a
      // match the combo has no selection.
      for (int i = 0; i < 16; ++i)
        if (ColorToRGB(kFontColors[i].Color) == ColorToRGB(colorValue_)) color_->SetItemIndex(i);
    }

    // The edit handlers are attached after the fields are filled, so loading the font does not
    // trigger them; the Update call further down draws the first sample.
    faceEdit_->SetOnChange([this](classes::TObject*) {
      if (!settingFace_) SelectFace(faceEdit_->Text());
      Update();
    });
    faceList_->SetOnClick([this](classes::TObject*) {
      int i = faceList_->ItemIndex();
      if (i < 0) return;
      // Raised while the click writes the edit, so that the edit's change handler does not search
      // the list and move the selection being handled.
      settingFace_ = true;
      faceEdit_->SetText(faces_[i]);
      settingFace_ = false;
      Update();
    });
    styleList_->SetOnClick([this](classes::TObject*) { Update(); });
    sizeEdit_->SetOnChange([this](classes::TObject*) {
      SelectSize();
      Update();
    });
    // Writing the edit is enough, because its change handler selects the size and refreshes the
    // sample.
    sizeList_->SetOnClick([this](classes::TObject*) {
      int i = sizeList_->ItemIndex();
      if (i >= 0) sizeEdit_->SetText(rtl::IntToStr(sizes_[i]));
    });
    Update();
    f.SetActiveControl(faceEdit_);
    return (dialog_.*runModal)(f) == mrOk;
  }

 private:
  bool Limited() const { return dialog_.Options().Contains(fdLimitSize) && dialog_.MaxFontSize() > 0; }

  // Needs the whole name, in any letter case: typing "Ari" clears the selection unless a face has
  // that very name. Under fdForceFontExist, Describe takes the cleared selection to mean that the
  // face does not exist.
  void SelectFace(const AnsiString& name) {
    int found = -1;
    for (int i = 0; i < static_cast<int>(faces_.size()) && found < 0; ++i)
      if (rtl::SameText(faces_[i], name)) found = i;
    faceList_->SetItemIndex(found);
  }

  void SelectSize() {
    // Text that is no number becomes -1, which no listed size equals, so the selection is cleared,
    // as it is for an unlisted size such as 13.
    int size = rtl::StrToIntDef(rtl::Trim(sizeEdit_->Text()), -1), found = -1;
    for (int i = 0; i < static_cast<int>(sizes_.size()); ++i)
      if (sizes_[i] == size) found = i;
    sizeList_->SetItemIndex(found);
  }

  // The font the fields describe, written into `font`; False (with the reason told) when the
  // size is no number, or is out of the limits, or the face must exist and does not.
  bool Describe(TFont& font, bool tell) {
    // The checks come before the first write to `font`, so a False result leaves it untouched. The
    // caller passes a copy of the dialog's font, which supplies whatever the form has no field
    // for.
    AnsiString face = rtl::Trim(faceEdit_->Text());
    int size = rtl::StrToIntDef(rtl::Trim(sizeEdit_->Text()), 0);
    auto fail = [&](const AnsiString& text) {
      // Update passes tell as false, since a half-typed name or size must not raise a message at
      // every keystroke.
      if (tell) win::MessageBox(form_->Handle(), text, "Fuente", win::MB_OK | win::MB_ICONEXCLAMATION);
      return false;
    };
    if (face.empty() || (dialog_.Options().Contains(fdForceFontExist) && faceList_->ItemIndex() < 0))
      return fail("No hay ninguna fuente con ese nombre.\nElija una fuente de la lista.");
    // Unreadable text was turned into 0 above, so it ends here together with typed zeros and
    // negative sizes.
    if (size <= 0) return fail("El tama\xF1o debe ser un n\xFAmero.");
    if (Limited() && (size < dialog_.MinFontSize() || size > dialog_.MaxFontSize()))
      return fail("El tama\xF1o debe estar entre " + rtl::IntToStr(dialog_.MinFontSize()) + " y " +
                  rtl::IntToStr(dialog_.MaxFontSize()) + " puntos.");
    // No selection is -1, whose bits are all set and would read as bold italic; it is raised to 0,
    // the normal style.
    int style = std::max(0, styleList_->ItemIndex());
    TFontStyles st;
    if (style & 2) st.Include(fsBold);
    if (style & 1) st.Include(fsItalic);
    // The old style is still in `font` at this point; SetStyle below replaces it, so these two
    // reads must come first.
    if (strike_ ? strike_->Checked() : font.Style().Contains(fsStrikeOut)) st.Include(fsStrikeOut);
    if (underline_ ? underline_->Checked() : font.Style().Contains(fsUnderline)) st.Include(fsUnderline);
    font.SetName(face);
    font.SetSize(size);
    font.SetStyle(st);
    if (color_) font.SetColor(colorValue_);
    return true;
  }

  // The sample in the font as far as the fields describe one.
  void Update() {
    // Works on a copy, so trying fonts does not touch the dialog's own. When the fields describe
    // no valid font, the sample keeps the last good one.
    TFont font;
    font.Assign(dialog_.Font());
    if (Describe(font, false)) sample_->Font()->Assign(&font);
  }

  // Commits the fields to the dialog's font in one assignment after the checks pass, for both
  // Aceptar and Aplicar.
  bool Take() {
    TFont font;
    font.Assign(dialog_.Font());
    if (!Describe(font, true)) return false;
    dialog_.Font()->Assign(&font);
    return true;
  }

  TFontDialog& dialog_;
  std::vector<AnsiString> faces_;
  std::vector<int> sizes_;
  // Owns the form and, through it, the controls the pointers below refer to.
  std::unique_ptr<TForm> form_;
  TEdit *faceEdit_ = nullptr, *sizeEdit_ = nullptr;
  TListBox *faceList_ = nullptr, *styleList_ = nullptr, *sizeList_ = nullptr;
  TCheckBox *strike_ = nullptr, *underline_ = nullptr;
  TComboBox* color_ = nullptr;
  TPanel* sample_ = nullptr;
  TColor colorValue_ = clBlack;
  bool settingFace_ = false;
};

}  // namespace

// The run object lives for this call, and its form is destroyed on return.
bool TFontDialog::Execute() {
  FontDialogRun run(*this);
  return run.Run(&TFontDialog::RunModal);
}

// ---- TColorDialog -----------------------------------------------------------------------

namespace {

// The basic colours: eight hues from pale to dark in five rows, and a row of greys.
std::vector<TColor> BasicColors() {
  static const int kHues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 192, 0},
                                  {0, 255, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}};
  // At 0.5 pure red goes halfway to white: 0 + 255 * 0.5 rounds to 128, giving 255, 128, 128. At
  // -0.25 its 255 shrinks to 191.
  static const double kShades[5] = {0.5, 0.0, -0.25, -0.5, -0.75};  // + toward white, - toward black
  std::vector<TColor> out;
  for (double shade : kShades)
    for (const auto& h : kHues) {
      int rgb[3];
      for (int k = 0; k < 3; ++k)
        rgb[k] =
            static_cast<int>(shade >= 0 ? std::lround(h[k] + (255 - h[k]) * shade) : std::lround(h[k] * (1 + shade)));
      // Red goes in the low byte and blue in the third: 255, 128, 0 packs to 0x0080FF.
      out.push_back(static_cast<TColor>(rgb[0] | rgb[1] << 8 | rgb[2] << 16));
    }
  // Eight greys fill one more row of the grid, which makes 48 colours in six rows.
  for (int g : {0, 64, 96, 128, 160, 192, 224, 255}) out.push_back(static_cast<TColor>(g | g << 8 | g << 16));
  return out;
}

// A grid of colour cells: click or arrow keys choose one; the chosen cell has a frame and,
// while the grid has the focus, a focus rectangle.
class TColorCells : public TCustomControl {
 public:
  static constexpr int kCell = 24, kCols = 8;
  TColorCells(classes::TComponent* owner, std::vector<TColor> colors)
      : TCustomControl(owner), colors_(std::move(colors)) {
    // Lets the Tab key reach the grid, which the arrow keys need. The size below follows from the
    // number of colours, so the caller sets just the position.
    SetTabStop(true);
    SetBounds(0, 0, kCols * kCell, Rows() * kCell);
  }
  // Rounds up so that a partly filled row counts: 16 colours give 2 rows and 17 give 3.
  int Rows() const { return (static_cast<int>(colors_.size()) + kCols - 1) / kCols; }
  TColor ColorAt(int i) const { return colors_[i]; }
  // The index is not checked; it must be from 0 to Count() - 1, here and in ColorAt.
  void SetColorAt(int i, TColor c) {
    colors_[i] = c;
    Invalidate();
  }
  int Count() const { return static_cast<int>(colors_.size()); }
  int Selected() const { return selected_; }
  // Does not call OnPick, so the dialog can move or clear a selection from inside a pick handler
  // without starting another pick. -1 means no cell.
  void Select(int i) {
    selected_ = i;
    Invalidate();
  }
  // Returns the first cell with the same resolved RGB, or -1, which can be passed straight to
  // Select to clear it.
  int Find(TColor c) const {
    for (int i = 0; i < Count(); ++i)
      if (ColorToRGB(colors_[i]) == ColorToRGB(c)) return i;
    return -1;
  }
  std::function<void(int)> OnPick;

  void Dispatch(TMessage& m) override {
    if (m.Msg == win::WM_GETDLGCODE) {
      // Tells the dialog's keyboard handling to leave the arrow keys to this control; otherwise
      // they would move the focus to another one.
      m.Result = win::DLGC_WANTARROWS;
      return;
    }
    TCustomControl::Dispatch(m);
    // The focus rectangle is drawn only while focused, so the grid repaints on both changes, after
    // the inherited handling has run.
    if (m.Msg == win::WM_SETFOCUS || m.Msg == win::WM_KILLFOCUS) Invalidate();
    if (m.Msg == win::WM_KEYDOWN) {
      // With nothing selected the keys start from cell 0, so the first Right picks cell 1.
      int i = selected_ < 0 ? 0 : selected_;
      switch (m.WParam) {
        case win::VK_LEFT:
          // Left and Right stay within the row: Left on cell 8 stays at 8 and does not jump to 7
          // above. Up and Down likewise stop at the grid's edge.
          i = i % kCols ? i - 1 : i;
          break;
        case win::VK_RIGHT:
          i = i % kCols < kCols - 1 && i + 1 < Count() ? i + 1 : i;
          break;
        case win::VK_UP:
          i = i >= kCols ? i - kCols : i;
          break;
        case win::VK_DOWN:
          i = i + kCols < Count() ? i + kCols : i;
          break;
        default:
          // Other keys must not reach Pick, which would choose the current cell again.
          return;
      }
      Pick(i);
    }
  }

 protected:
  // The path for choices by mouse and keyboard: the selection is set first, so the handler already
  // sees it.
  void Pick(int i) {
    Select(i);
    if (OnPick) OnPick(i);
  }
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    if (button == mbLeft) {
      if (CanFocus()) SetFocus();
      // A click at 50, 30 is column 2, row 1, hence cell 10.
      int col = x / kCell, row = y / kCell, i = row * kCols + col;
      // The column limit matters: a click right of the last column would otherwise count as a cell
      // of the next row.
      if (col >= 0 && col < kCols && row >= 0 && i < Count()) Pick(i);
    }
    TCustomControl::MouseDown(button, shift, x, y);
  }
  void Paint() override {
    TCanvas& c = *Canvas();
    c.Brush()->SetColor(clBtnFace);
    c.FillRect(Rect(0, 0, Width(), Height()));
    for (int i = 0; i < Count(); ++i) {
      // Cell 10 starts at 48, 24. Inside its 24 pixels come the selection frame 1 in, the shadow
      // frame 3 in and a 16 by 16 patch of the colour, so the frames do not overlap.
      TRect cell = Rect(i % kCols * kCell, i / kCols * kCell, i % kCols * kCell + kCell, i / kCols * kCell + kCell);
      c.Brush()->SetColor(clBtnShadow);
      c.FrameRect(Rect(cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3));
      c.Brush()->SetColor(colors_[i]);
      c.FillRect(Rect(cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4));
      if (i == selected_) {
        c.Brush()->SetColor(clBlack);
        c.FrameRect(Rect(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1));
        if (Focused()) c.DrawFocusRect(cell);
      }
    }
  }

 private:
  std::vector<TColor> colors_;
  int selected_ = -1;
};

// The last letter of each entry name in CustomColors, ColorA to ColorP; loading and saving must
// use the same letters.
constexpr char kCustomNames[] = "ABCDEFGHIJKLMNOP";

class ColorDialogRun {
 public:
  // Works on a copy of the colour. The dialog's own changes only in Take, so Cancelar leaves it
  // alone.
  explicit ColorDialogRun(TColorDialog& dialog) : dialog_(dialog), color_(dialog.Color()) {}

  bool Run(int (TColorDialog::*runModal)(TForm&)) {
    TColorDialogOptions o = dialog_.Options();
    // cdPreventFullOpen wins when both options are set.
    bool full = o.Contains(cdFullOpen) && !o.Contains(cdPreventFullOpen);
    form_ = DialogFrame("Color", full ? 420 : 212, 318);
    TForm& f = *form_;
    basic_ = new TColorCells(&f, BasicColors());
    basic_->SetParent(&f);
    basic_->SetLeft(10);
    basic_->SetTop(24);
    basic_->SetTabOrder(0);
    LabelFor(f, &f, 10, 8, "Colores &b\xE1sicos:", basic_);
    std::vector<TColor> custom(16, clWhite);
    for (int i = 0; i < 16; ++i) {
      AnsiString v = dialog_.CustomColors()->Values(AnsiString("Color") + kCustomNames[i]);
      // The stored value is bare hex, and "$" makes the conversion read it as such: "0000FF" gives
      // 255, pure red. An absent or unreadable entry leaves the cell white.
      if (!v.empty()) custom[i] = static_cast<TColor>(rtl::StrToIntDef("$" + v, clWhite));
    }
    custom_ = new TColorCells(&f, custom);
    custom_->SetParent(&f);
    custom_->SetLeft(10);
    custom_->SetTop(194);
    custom_->SetTabOrder(1);
    LabelFor(f, &f, 10, 178, "Colores &personalizados:", custom_);
    auto* define = Place<TButton>(f, &f, 10, 250, 192, 25);
    define->SetCaption("&Definir colores personalizados >>");
    define->SetEnabled(!full && !o.Contains(cdPreventFullOpen));
    define->SetTabOrder(2);
    TButton* ok = OkCancel(f, 10, 284, 3);
    ok->SetOnClick([this](classes::TObject*) { Take(); });
    // OkCancel places Cancelar below; here it goes beside.
    for (int i = 0; i < f.ControlCount(); ++i)
      if (auto* b = dynamic_cast<TButton*>(f.Controls(i)); b && b->Cancel()) b->SetBounds(96, 284, 75, 25);

    // The full part: a sample of the colour and its red, green and blue.
    sample_ = Place<TPanel>(f, &f, 220, 24, 190, 80);
    sample_->SetBevelOuter(bvLowered);
    // Without this the panel could show its parent's background in place of the colour being
    // chosen.
    sample_->SetParentBackground(false);
    sample_->SetCaption("");
    const char* names[3] = {"&Rojo:", "&Verde:", "&Azul:"};
    for (int k = 0; k < 3; ++k) {
      rgb_[k] = Place<TEdit>(f, &f, 290, 116 + 28 * k, 50, 21);
      rgb_[k]->SetTabOrder(5 + k);
      rgb_[k]->SetMaxLength(3);
      LabelFor(f, &f, 220, 120 + 28 * k, names[k], rgb_[k]);
      rgb_[k]->SetOnChange([this](classes::TObject*) {
        if (settingFields_) return;
        int c[3];
        // A change in one field reads the three again. Empty or unreadable text counts as 0, and
        // 999 becomes 255.
        for (int j = 0; j < 3; ++j) c[j] = std::clamp(rtl::StrToIntDef(rtl::Trim(rgb_[j]->Text()), 0), 0, 255);
        // Passes false so that the text being typed is not rewritten under the cursor: "300" stays
        // in the field while the colour uses 255.
        SetCurrent(static_cast<TColor>(c[0] | c[1] << 8 | c[2] << 16), false);
        basic_->Select(basic_->Find(color_));
      });
    }
    auto* add = Place<TButton>(f, &f, 220, 204, 190, 25);
    add->SetCaption("A&gregar a colores personalizados");
    add->SetTabOrder(8);
    add->SetOnClick([this](classes::TObject*) {
      // A selected custom cell is overwritten; otherwise the next one in turn is used. The turn
      // follows the cell just written and wraps, so after cell 15 comes cell 0.
      int i = custom_->Selected() >= 0 ? custom_->Selected() : nextCustom_;
      custom_->SetColorAt(i, color_);
      custom_->Select(i);
      nextCustom_ = (i + 1) % 16;
    });
    // Has to follow the creation of the right-hand controls, since it finds them by walking the
    // form.
    SetFull(full);
    // The fields are made visible before the focus moves to the first, because a hidden control
    // cannot take it. `define` is captured by value, being a local pointer that is gone when the
    // click comes.
    define->SetOnClick([this, define](classes::TObject*) {
      SetFull(true);
      define->SetEnabled(false);
      rgb_[0]->SetFocus();
    });

    // Clearing the other grid keeps a single chosen cell across the two; Select raises no pick, so
    // the handlers do not call each other.
    basic_->OnPick = [this](int i) {
      custom_->Select(-1);
      SetCurrent(basic_->ColorAt(i), true);
    };
    custom_->OnPick = [this](int i) {
      basic_->Select(-1);
      SetCurrent(custom_->ColorAt(i), true);
    };
    // The basic grid is searched first, so a colour present in both is marked there. If neither
    // has it, no cell is selected but the colour is still kept.
    int b = basic_->Find(color_);
    if (b >= 0)
      basic_->Select(b);
    else
      custom_->Select(custom_->Find(color_));
    SetCurrent(color_, true);
    f.SetActiveControl(basic_);
    return (dialog_.*runModal)(f) == mrOk;
  }

 private:
  void SetFull(bool full) {
    form_->SetClientWidth(full ? 420 : 212);
    sample_->SetVisible(full);
    for (int i = 0; i < form_->ControlCount(); ++i) {
      TControl* c = form_->Controls(i);
      // Membership in the full part is decided by position alone: a direct child of the form at
      // 220 or further right is shown and hidden with it. A new control for the small part must
      // start left of that.
      if (c->Left() >= 220) c->SetVisible(full);
    }
  }

  // Every change of the colour passes through here, so color_ and the sample agree.
  void SetCurrent(TColor c, bool fields) {
    color_ = c;
    sample_->SetColor(c);
    if (!fields) return;
    gdi::COLORREF rgb = ColorToRGB(c);
    // Without the flag, writing the first field would run the change handler, which would mix the
    // new red with the old green and blue and replace color_.
    settingFields_ = true;
    // Takes the bytes from the lowest up: 0x0080FF fills the fields with 255, 128 and 0.
    for (int k = 0; k < 3; ++k) rgb_[k]->SetText(rtl::IntToStr(static_cast<int>(rgb >> (8 * k) & 0xFF)));
    settingFields_ = false;
  }

  void Take() {
    dialog_.SetColor(color_);
    classes::TStrings& list = *dialog_.CustomColors();
    // The list is rebuilt whole, so other entries in it are lost and white cells are written as
    // well. Custom colours added before a Cancelar are not saved.
    list.Clear();
    for (int i = 0; i < 16; ++i) {
      char hex[8];
      // Six digits and the terminator need 7 of the 8 bytes, and the mask keeps it to six. Blue
      // comes first, so pure red is saved as "0000FF", the form Run reads back.
      std::snprintf(hex, sizeof hex, "%.6X", static_cast<unsigned>(ColorToRGB(custom_->ColorAt(i))) & 0xFFFFFFu);
      list.Add(AnsiString("Color") + kCustomNames[i] + "=" + hex);
    }
    form_->SetModalResult(mrOk);
  }

  TColorDialog& dialog_;
  TColor color_;
  std::unique_ptr<TForm> form_;
  TColorCells *basic_ = nullptr, *custom_ = nullptr;
  TPanel* sample_ = nullptr;
  TEdit* rgb_[3] = {};
  int nextCustom_ = 0;
  bool settingFields_ = false;
};

}  // namespace

KW_IMPLEMENT_CLASS(TColorDialog)

void TColorDialog::Publish(classes::Published<TColorDialog>& p) {
  p.Property("Color", &TColorDialog::Color, &TColorDialog::SetColor).Default(clBlack);
  p.Property("CustomColors", &TColorDialog::CustomColors, &TColorDialog::SetCustomColors);
  p.Property("Options", &TColorDialog::Options, &TColorDialog::SetOptions).Default(TColorDialogOptions{});
}

TColorDialog::TColorDialog(classes::TComponent* owner)
    : TCommonDialog(owner), customColors_(new classes::TStringList()) {}
TColorDialog::~TColorDialog() = default;

// True means Aceptar was pressed, and Color and CustomColors then hold the choice.
bool TColorDialog::Execute() {
  ColorDialogRun run(*this);
  return run.Run(&TColorDialog::RunModal);
}

}  // namespace vcl
