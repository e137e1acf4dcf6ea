// The style dialog and its property editor in process: the editor's attributes and value, its
// binding to TOdometro4's Style alone (descendants included), the dialog's boxes and sample as
// Edit and FormShow set them, the invalid-cast error for another component with the dialog
// freed, and a run driven by an input script.
#include <gtest/gtest.h>

#include <sstream>

#include "vcl/DesignIntf.h"
#include "vcl/Forms.h"
#include "widgetkit/EditorPropiedadStyle.h"
#include "widgetkit/Odometro3.h"
#include "widgetkit/Odometro4.h"
#include "win/Display.h"
#include "win/InputScript.h"

namespace {

using Odometro4::TOdometro4;

// Declares no Style of its own, so looking the property up through this class shows that the
// editor binding reaches descendants.
class TOdometro4Hijo : public TOdometro4 {
  KW_CLASS(TOdometro4Hijo, TOdometro4)
  explicit TOdometro4Hijo(classes::TComponent* owner) : TOdometro4(owner) {}
};
KW_IMPLEMENT_CLASS(TOdometro4Hijo)

class StyleEditorTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. EditorOf depends on it, since the lookup can only find
  // editors that have been registered.
  static void SetUpTestSuite() {
    Odometro3::Register();
    Odometro4::Register();
  }
  std::unique_ptr<vcl::TPropertyEditor> EditorOf(classes::TComponent* c) {
    return vcl::GetPropertyEditor(c, c->ClassType().FindProperty("Style"));
  }
};

TEST_F(StyleEditorTest, BoundToTheStyleOfTOdometro4AndItsDescendants) {
  TOdometro4 four(nullptr);
  TOdometro4Hijo child(nullptr);
  Odometro3::TOdometro3 three(nullptr);
  // The list type is spelled out because the two pointers have different types and a bare braced
  // list could not be deduced.
  for (classes::TComponent* c : std::initializer_list<classes::TComponent*>{&four, &child}) {
    auto e = EditorOf(c);
    EXPECT_NE(dynamic_cast<Odometro4::TStylePropertyEditor*>(e.get()), nullptr) << c->ClassName();
    EXPECT_EQ(e->GetAttributes(), vcl::TPropertyAttributes{vcl::paDialog});
    // The set is stored as one bit per element: paDialog alone gives 4, which is bit 2.
    EXPECT_EQ(e->GetAttributes().Bits(), 4u);
    EXPECT_EQ(e->GetValue(), "(TStyleProperty)");
  }
  auto standard = EditorOf(&three);
  EXPECT_EQ(dynamic_cast<Odometro4::TStylePropertyEditor*>(standard.get()), nullptr);
  EXPECT_EQ(standard->GetValue(), "[osBorder,osSeparator,osZeroes]");
  // The binding depends on the property as well as the class: NumDigits of the same component gets
  // another editor. The temporary owner lives until the end of the full expression, so the raw
  // pointer is still valid for the cast.
  EXPECT_EQ(dynamic_cast<Odometro4::TStylePropertyEditor*>(
                vcl::GetPropertyEditor(&four, four.ClassType().FindProperty("NumDigits")).get()),
            nullptr);
}

TEST_F(StyleEditorTest, TheDialogsBoxesMoveTheSample) {
  EditorPropiedadStyle::TEditorEstilo form(vcl::Application());
  EXPECT_EQ(form.Caption(), "Estilo de TOdometro");
  EXPECT_EQ(form.Left(), 274);
  EXPECT_EQ(form.Top(), 129);
  EXPECT_EQ(form.ClientWidth(), 241);
  EXPECT_EQ(form.ClientHeight(), 132);
  EXPECT_EQ(form.BorderIcons(), (vcl::TBorderIcons{vcl::biMinimize, vcl::biMaximize}));
  EXPECT_EQ(form.Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(form.Font()->Height(), -10);
  EXPECT_EQ(form.Muestra->Font()->Height(), -11);
  EXPECT_EQ(form.Muestra->Parent(), form.Panel1);
  EXPECT_FALSE(form.Vale->Default());
  EXPECT_FALSE(form.Vale->Cancel());
  using S = Odometro3::TOdometroStyle;
  EXPECT_EQ(form.Muestra->Style(), (S{Odometro3::osBorder, Odometro3::osSeparator, Odometro3::osZeroes}));
  // Checking a box by code clicks it; a box that stays unchecked does nothing until FormShow.
  form.Separadores->SetChecked(true);
  form.Separadores->SetChecked(true);
  EXPECT_EQ(form.Muestra->Style(), (S{Odometro3::osBorder, Odometro3::osSeparator, Odometro3::osZeroes}));
  // FormShow brings the sample in line with the boxes. Only Separadores is checked, so the full
  // set shrinks to osSeparator.
  form.FormShow(&form);
  EXPECT_EQ(form.Muestra->Style(), S{Odometro3::osSeparator});
  // From here each change of a box adds or removes just its own element and leaves the others in
  // place.
  form.Borde->SetChecked(true);
  EXPECT_EQ(form.Muestra->Style(), (S{Odometro3::osBorder, Odometro3::osSeparator}));
  form.Separadores->SetChecked(false);
  EXPECT_EQ(form.Muestra->Style(), S{Odometro3::osBorder});
}

TEST_F(StyleEditorTest, AnotherComponentRaisesInvalidCastAndTheDialogIsFreed) {
  Odometro3::TOdometro3 three(nullptr);
  Odometro4::TStylePropertyEditor editor;
  editor.Initialize(&three, three.ClassType().FindProperty("Style"));
  // The application's component count stands in for the dialog's lifetime: a dialog left behind by
  // the exception would keep the count higher.
  int before = vcl::Application()->ComponentCount();
  EXPECT_THROW(editor.Edit(), rtl::EInvalidCast);
  EXPECT_EQ(vcl::Application()->ComponentCount(), before);
}

TEST_F(StyleEditorTest, EditWritesTheBoxesBackIntoTheFirstComponent) {
  TOdometro4Hijo first(nullptr);
  TOdometro4 second(nullptr);
  // Starting with zeroes alone makes the loaded boxes distinguishable from the full default style.
  first.SetStyle({Odometro4::osZeroes});
  Odometro4::TStylePropertyEditor editor;
  editor.Initialize({&first, &second}, first.ClassType().FindProperty("Style"));
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  // The dump comes before the keys, so it records the boxes as Edit loaded them. The assertion
  // stops the test on a parse error, before the dialog could run without its commands.
  ASSERT_TRUE(win::ParseInputScript("dump\nkey Alt+S\nkey Alt+V\n", commands, error));
  std::ostringstream out;
  // The display has to be in place before Edit runs. It writes to the local stream, so it is
  // replaced again before that stream goes out of scope.
  win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
  int before = vcl::Application()->ComponentCount();
  editor.Edit();
  win::SetDisplay(win::CreateHeadlessDisplay());
  EXPECT_EQ(vcl::Application()->ComponentCount(), before);
  EXPECT_NE(out.str().find("\"&Rellenar con ceros\" (13,46)-(137,59) enabled visible checked"), std::string::npos)
      << out.str();
  // The style began as osZeroes and the script added osSeparator. The second component keeps its
  // full style, as Edit writes to the first one only.
  EXPECT_EQ(first.Style(), (Odometro4::TOdometroStyle{Odometro4::osSeparator, Odometro4::osZeroes}));
  EXPECT_EQ(second.Style(), TOdometro4::FullStyle());
  EXPECT_EQ(editor.ModifiedCount(), 0);  // the designer is not told
}

}  // namespace
