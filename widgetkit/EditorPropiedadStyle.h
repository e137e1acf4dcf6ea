// Unit EditorPropiedadStyle: TEditorEstilo, the dialog in which the designer edits the style set
// of a TOdometro4: one check box per member of the set and a sample odometer (Muestra) that
// shows at once what the boxes describe. Its layout is the stored form TEditorEstilo
// (res/RCDATA/TEDITORESTILO.dfm). It has no close box and no default or cancel button: it
// closes by Vale (or Alt+V). The dialog is no component: nothing registers it on the palette.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "widgetkit/Odometro3.h"
#include "widgetkit/WidgetKitApi.h"

namespace EditorPropiedadStyle {

class WIDGETKIT_API TEditorEstilo : public vcl::TForm {
  KW_CLASS(TEditorEstilo, vcl::TForm)
  explicit TEditorEstilo(classes::TComponent* owner);
  static void Publish(classes::Published<TEditorEstilo>& p);

  vcl::TCheckBox* Borde = nullptr;
  vcl::TCheckBox* Separadores = nullptr;
  vcl::TCheckBox* RellenoCeros = nullptr;
  vcl::TButton* Vale = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  Odometro3::TOdometro3* Muestra = nullptr;

  // Closes the dialog (for a dialog shown modally, the end of its modal run).
  void ValeClick(classes::TObject* Sender);
  // Each box adds its member to the sample's style when checked and takes it out otherwise.
  void BordeClick(classes::TObject* Sender);
  void RellenoCerosClick(classes::TObject* Sender);
  void SeparadoresClick(classes::TObject* Sender);
  void FormCreate(classes::TObject* Sender);
  // Brings the sample in line with all three boxes: Borde, then RellenoCeros, then Separadores.
  void FormShow(classes::TObject* Sender);
};

// The unit's form variable; nothing in the package sets or reads it.
WIDGETKIT_API extern TEditorEstilo* EditorEstilo;

}  // namespace EditorPropiedadStyle
