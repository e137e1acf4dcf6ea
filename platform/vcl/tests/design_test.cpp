// Designer services: the palette in registration order, the property list's values, and the
// choice among registered property editors.
#include <gtest/gtest.h>

#include "vcl/DesignIntf.h"

using namespace classes;
using namespace vcl;

namespace {
enum TTone { toSoft, toLoud };
// The names must stand in the order of the enumerators, since a value is shown and parsed through
// its place in this list.
KW_ENUM_TYPE(TTone, "toSoft", "toLoud")
using TTones = TSet<TTone, uint8_t>;
KW_SET_TYPE(TTones, TTone)

class TWidget : public TComponent {
  KW_CLASS(TWidget, TComponent)
  explicit TWidget(TComponent* owner) : TComponent(owner) {}
  TTones Tones() const { return tones_; }
  void SetTones(TTones t) { tones_ = t; }
  TTone Tone() const { return tone_; }
  void SetTone(TTone t) { tone_ = t; }
  TWidget* Peer() const { return peer_; }
  void SetPeer(TWidget* p) { peer_ = p; }
  bool On() const { return on_; }
  void SetOn(bool v) { on_ = v; }
  // The order of these calls is visible outside: a selection's editors come in the order of the
  // first component's properties.
  static void Publish(Published<TWidget>& p) {
    p.Property("Tones", &TWidget::Tones, &TWidget::SetTones);
    p.Property("Tone", &TWidget::Tone, &TWidget::SetTone);
    p.Property("Peer", &TWidget::Peer, &TWidget::SetPeer);
    p.Property("On", &TWidget::On, &TWidget::SetOn);
  }

 private:
  TTones tones_;
  TTone tone_ = toSoft;
  // Only a reference; in these tests the data module that owns both widgets frees them.
  TWidget* peer_ = nullptr;
  bool on_ = false;
};
// Publishes properties of the same names and types as TWidget, with accessors of its own.
class TGadget : public TComponent {
  KW_CLASS(TGadget, TComponent)
  explicit TGadget(TComponent* owner) : TComponent(owner) {}
  TTone Tone() const { return tone_; }
  void SetTone(TTone t) { tone_ = t; }
  TWidget* Peer() const { return peer_; }
  void SetPeer(TWidget* p) { peer_ = p; }
  // Peer before Tone, the reverse of TWidget, so a test can tell whose order a combined list
  // follows.
  static void Publish(Published<TGadget>& p) {
    p.Property("Peer", &TGadget::Peer, &TGadget::SetPeer);
    p.Property("Tone", &TGadget::Tone, &TGadget::SetTone);
  }

 private:
  TWidget* peer_ = nullptr;
  TTone tone_ = toSoft;
};
// Adds no property of its own. It serves as a more specific class for registrations and as a
// derived object that still fits a TWidget reference.
class TLoudWidget : public TWidget {
  KW_CLASS(TLoudWidget, TWidget)
  using TWidget::TWidget;
};
// A fixed answer in place of the value, so the displayed text reveals which editor was chosen.
class TTonesEditor : public TPropertyEditor {
  KW_CLASS(TTonesEditor, TPropertyEditor)
  AnsiString GetValue() const override { return "(dialog)"; }
};
class TNamedEditor : public TPropertyEditor {
  KW_CLASS(TNamedEditor, TPropertyEditor)
  AnsiString GetValue() const override { return "(named)"; }
};
KW_IMPLEMENT_CLASS(TWidget)
KW_IMPLEMENT_CLASS(TLoudWidget)
KW_IMPLEMENT_CLASS(TGadget)
KW_IMPLEMENT_CLASS(TTonesEditor)
KW_IMPLEMENT_CLASS(TNamedEditor)

AnsiString Shown(TComponent* c, const char* prop) {
  // Looks the property up in the object's run-time class, so a derived widget passed as TComponent
  // is still matched as itself.
  return GetPropertyEditor(c, c->ClassType().FindProperty(prop))->GetValue();
}
}  // namespace

TEST(Palette, PagesAreCreatedOnFirstUseAndKeepRegistrationOrder) {
  RegisterComponents("Uno", {&TWidget::ClassInfo()});
  RegisterComponents("Dos", {&TLoudWidget::ClassInfo()});
  auto regs = PaletteRegistrations();
  // The registrations are shared by the whole process, so this count holds only while nothing else
  // has registered components before this test.
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[0].Page, "Uno");
  EXPECT_EQ(regs[1].Class, &TLoudWidget::ClassInfo());
  EXPECT_EQ(PalettePages(), (std::vector<AnsiString>{"Uno", "Dos"}));
  EXPECT_EQ(GetClass("TLoudWidget"), &TLoudWidget::ClassInfo());  // registered for streaming too
}

TEST(PropertyEditors, StandardEditorsShowAndParseEveryKind) {
  TDataModule root(nullptr);
  auto* a = new TWidget(&root);
  auto* b = new TWidget(&root);
  a->SetName("A");
  b->SetName("B");
  // The rows run in order on the same widget and each leaves its value behind. A set may be typed
  // in any order and with spaces, but is shown in enumerator order without them; an empty name
  // clears the reference.
  struct Case {
    const char* prop;
    const char* input;
    const char* shown;
  } cases[] = {
      {"Tones", "[toLoud, toSoft]", "[toSoft,toLoud]"},
      {"Tones", "[]", "[]"},
      {"Tone", "toLoud", "toLoud"},
      {"On", "True", "True"},
      {"Peer", "B", "B"},
      {"Peer", "", ""},
      {"Tag", "-12", "-12"},
      {"Name", "Renamed", "Renamed"},
  };
  for (const Case& c : cases) {
    // A new editor for each row, which is why the modification count is exactly 1 every time.
    auto editor = GetPropertyEditor(a, a->ClassType().FindProperty(c.prop));
    editor->SetValue(c.input);
    EXPECT_EQ(editor->GetValue(), c.shown) << c.prop << " " << c.input;
    EXPECT_EQ(editor->ModifiedCount(), 1);
  }
  auto tone = GetPropertyEditor(a, a->ClassType().FindProperty("Tone"));
  // Text that fits no enumerator is refused with an error, as are a non-number for Tag and the
  // name of no component for Peer below.
  EXPECT_THROW(tone->SetValue("toMedium"), EPropertyError);
  EXPECT_EQ(tone->GetValues(), (std::vector<AnsiString>{"toSoft", "toLoud"}));
  EXPECT_THROW(GetPropertyEditor(a, a->ClassType().FindProperty("Tag"))->SetValue("x"), EPropertyError);
  EXPECT_THROW(GetPropertyEditor(a, a->ClassType().FindProperty("Peer"))->SetValue("Nobody"), EPropertyError);
}

TEST(PropertyEditors, TheClosestRegistrationWins) {
  const TTypeInfo* tones = TypeInfo<TTones>();
  // The narrower registration is made first, so its win below cannot be explained by the latest
  // one simply replacing the others. Neither is withdrawn afterwards, so a test expecting the
  // standard editor for Tones has to run earlier.
  RegisterPropertyEditor(tones, &TLoudWidget::ClassInfo(), "Tones", TNamedEditor::ClassInfo());
  RegisterPropertyEditor(tones, nullptr, "", TTonesEditor::ClassInfo());
  TWidget plain(nullptr);
  TLoudWidget loud(nullptr);
  EXPECT_EQ(Shown(&plain, "Tones"), "(dialog)");  // type match for any class
  EXPECT_EQ(Shown(&loud, "Tones"), "(named)");    // class and name match beats type only
  EXPECT_EQ(Shown(&loud, "Tone"), "toSoft");      // other types keep the standard editor
}

TEST(DesignRoots, LongestPrefixChoosesTheStandIn) {
  EXPECT_EQ(&DesignRootClassFor("TDataModule1"), &TDataModule::ClassInfo());
  EXPECT_STREQ(DesignRootClassFor("TForm1").ClassName, "TForm");  // forms stand on TForm
  // "TLoudForm" begins with this prefix and gets the registered class, while "TOther" matches no
  // prefix and falls back to the data module.
  RegisterCustomModule("TLoud", TLoudWidget::ClassInfo());
  EXPECT_EQ(&DesignRootClassFor("TLoudForm"), &TLoudWidget::ClassInfo());
  EXPECT_EQ(&DesignRootClassFor("TOther"), &TDataModule::ClassInfo());
}

TEST(PropertyEditors, ASelectionsEditorSetsEveryComponentThroughItsOwnClass) {
  TDataModule root(nullptr);
  auto* a = new TWidget(&root);
  auto* b = new TLoudWidget(&root);
  auto* g = new TGadget(&root);
  // The names run against the order of creation, so the sorted list of choices below cannot be
  // mistaken for creation order.
  a->SetName("Zeta");
  b->SetName("Alfa");
  g->SetName("G");
  std::vector<std::unique_ptr<TPropertyEditor>> editors = GetSelectionEditors({a, g});
  std::vector<AnsiString> names;
  for (const auto& e : editors) names.push_back(e->GetName());
  // Tones and On are missing because the gadget lacks them. Name is left out although both
  // components have it.
  EXPECT_EQ(names, (std::vector<AnsiString>{"Tag", "Tone", "Peer"}));  // what both have, in the first's order
  for (auto& e : editors) {
    if (e->GetName() == "Tone") e->SetValue("toLoud");
    if (e->GetName() == "Peer") {
      // A reference offers the fitting components of the form, by name.
      EXPECT_EQ(e->GetValues(), (std::vector<AnsiString>{"Alfa", "Zeta"}));
      // The gadget G is not among the choices because it is no TWidget, while Alfa, of a derived
      // class, is.
      e->SetValue("Alfa");
    }
  }
  // One SetValue reached both components, though their setters belong to unrelated classes.
  EXPECT_EQ(a->Tone(), toLoud);
  EXPECT_EQ(g->Tone(), toLoud);
  EXPECT_EQ(a->Peer(), b);
  EXPECT_EQ(g->Peer(), b);
}
