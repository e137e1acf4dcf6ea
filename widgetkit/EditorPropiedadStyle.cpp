// Unit EditorPropiedadStyle.
#include "widgetkit/EditorPropiedadStyle.h"

namespace EditorPropiedadStyle {

// Runs the style dialog by keeping a sample odometer in step with three check boxes. The
// constructor loads the stored form, which supplies the boxes and the sample; each box's click
// handler then goes through Follow, which changes one member of the sample's style. The dialog
// returns no result of its own: its caller reads the boxes after it closes.
TEditorEstilo* EditorEstilo = nullptr;

namespace {
// Puts `member` into the sample's style, or takes it out, as the box says.
void Follow(Odometro3::TOdometro3* sample, const vcl::TCheckBox* box, Odometro3::TOdometroStyles member) {
  // Changes a copy and stores it whole, leaving the other members alone: with border and zeroes
  // set (1 + 4 = 5), unchecking Borde stores 4.
  Odometro3::TOdometroStyle style = sample->Style();
  if (box->Checked())
    style.Include(member);
  else
    style.Exclude(member);
  sample->SetStyle(style);
}
}  // namespace

KW_IMPLEMENT_CLASS(TEditorEstilo)

TEditorEstilo::TEditorEstilo(classes::TComponent* owner) : TForm(owner) {
  // The stored form names the sample's class; an application that never ran the package's
  // Register still reads it.
  classes::RegisterClass(Odometro3::TOdometro3::ClassInfo());
  LoadStoredForm(rtl::ThisModule());
}

void TEditorEstilo::Publish(classes::Published<TEditorEstilo>& p) {
  // The stored form finds fields and handlers by these names, so renaming one here means renaming
  // it there.
  p.Field("Borde", &TEditorEstilo::Borde);
  p.Field("Separadores", &TEditorEstilo::Separadores);
  p.Field("RellenoCeros", &TEditorEstilo::RellenoCeros);
  p.Field("Vale", &TEditorEstilo::Vale);
  p.Field("Panel1", &TEditorEstilo::Panel1);
  p.Field("Label1", &TEditorEstilo::Label1);
  p.Field("Muestra", &TEditorEstilo::Muestra);
  p.Method("ValeClick", &TEditorEstilo::ValeClick);
  p.Method("BordeClick", &TEditorEstilo::BordeClick);
  p.Method("RellenoCerosClick", &TEditorEstilo::RellenoCerosClick);
  p.Method("SeparadoresClick", &TEditorEstilo::SeparadoresClick);
  p.Method("FormCreate", &TEditorEstilo::FormCreate);
  p.Method("FormShow", &TEditorEstilo::FormShow);
}

void TEditorEstilo::ValeClick(classes::TObject*) {
  Close();
}

void TEditorEstilo::BordeClick(classes::TObject*) {
  Follow(Muestra, Borde, Odometro3::osBorder);
}

void TEditorEstilo::RellenoCerosClick(classes::TObject*) {
  Follow(Muestra, RellenoCeros, Odometro3::osZeroes);
}

void TEditorEstilo::SeparadoresClick(classes::TObject*) {
  Follow(Muestra, Separadores, Odometro3::osSeparator);
}

void TEditorEstilo::FormCreate(classes::TObject*) {}

void TEditorEstilo::FormShow(classes::TObject*) {
  // A box set to the state it already had runs no click, so the sample could still differ from it;
  // these calls settle all three.
  BordeClick(this);
  RellenoCerosClick(this);
  SeparadoresClick(this);
}

}  // namespace EditorPropiedadStyle
