// Unit Odometro4.
#include "widgetkit/Odometro4.h"

#include <memory>

#include "vcl/DesignIntf.h"
#include "widgetkit/EditorPropiedadStyle.h"
#include "widgetkit/detail/MonthlyOdometerImpl.h"

// Compiles the shared monthly odometer for this unit's types and gives the designer a dialog for
// its style. Edit copies the component's style into the dialog's boxes, waits for the dialog to
// close and builds a new set from the boxes; Register ties that editor to the property.
template class widgetkit_detail::MonthlyOdometer<Odometro4::TOdometroStyle, Odometro4::TMonth>;

namespace Odometro4 {

using namespace rtl::literals;

KW_IMPLEMENT_CLASS(TOdometro4)

TOdometro4::TOdometro4(classes::TComponent* owner) : MonthlyOdometer(owner) {}
TOdometro4::~TOdometro4() = default;

KW_IMPLEMENT_CLASS(TStylePropertyEditor)

void TStylePropertyEditor::Edit() {
  auto form = std::make_unique<EditorPropiedadStyle::TEditorEstilo>(vcl::Application());
  auto* odometro = dynamic_cast<TOdometro4*>(GetComponent(0));
  if (!odometro) throw rtl::EInvalidCast("Conversión de clase no válida"_ansi);
  // Setting a box that changes state runs its OnClick, which moves the sample along.
  TOdometroStyle style = odometro->Style();
  // The sample's style is Odometro3's type, distinct from this unit's, so the set crosses over box
  // by box.
  form->Borde->SetChecked(style.Contains(osBorder));
  form->Separadores->SetChecked(style.Contains(osSeparator));
  form->RellenoCeros->SetChecked(style.Contains(osZeroes));
  // The modal result is not looked at; the boxes are read afterwards, while the form still exists.
  form->ShowModal();
  TOdometroStyle chosen;
  if (form->Borde->Checked()) chosen.Include(osBorder);
  if (form->Separadores->Checked()) chosen.Include(osSeparator);
  if (form->RellenoCeros->Checked()) chosen.Include(osZeroes);
  odometro->SetStyle(chosen);
}

vcl::TPropertyAttributes TStylePropertyEditor::GetAttributes() const {
  // paDialog has the object inspector offer a button that calls Edit.
  return vcl::TPropertyAttributes{vcl::paDialog};
}

rtl::AnsiString TStylePropertyEditor::GetValue() const {
  return "(TStyleProperty)";
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TOdometro4::ClassInfo()});
  // Type, class and property name together narrow the binding, so the style sets of the other
  // odometers keep their usual editor.
  vcl::RegisterPropertyEditor(classes::TypeInfo<TOdometroStyle>(), &TOdometro4::ClassInfo(), "Style",
                              TStylePropertyEditor::ClassInfo());
}

}  // namespace Odometro4
