// Components: ownership, names, notifications, class information and string lists.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace classes;
using namespace fixture;

TEST(Components, OwnerFreesItsComponentsAndPeersHearOfIt) {
  auto root = std::make_unique<TPanelForm>(nullptr);
  // Passing the owner to the constructor inserts the gadget there, so the root frees it and the
  // test holds plain pointers.
  auto* a = new TGadget(root.get());
  auto* b = new TGadget(root.get());
  a->SetName("A");
  b->SetName("B");
  auto outsider = std::make_unique<TGadget>(nullptr);
  outsider->SetBuddy(a);  // asks a for a free notification
  EXPECT_EQ(root->ComponentCount(), 2);
  // The lookup ignores case: "b" finds the component named B.
  EXPECT_EQ(root->FindComponent("b"), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  // The deletion has two separate effects: the owner drops a from its list, and the outsider,
  // which has no owner in common with a, clears its buddy through the notification it asked for.
  delete a;
  EXPECT_EQ(outsider->Buddy(), nullptr);
  EXPECT_EQ(root->ComponentCount(), 1);
  root.reset();  // frees b; LSan checks nothing leaks
}

TEST(Components, NamesAreIdentifiersUniqueInTheOwner) {
  TPanelForm root(nullptr);
  auto* a = new TGadget(&root);
  a->SetName("Gadget1");
  auto* b = new TGadget(&root);
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"gadget1", "A component named gadget1 already exists"},
      {"1x", "'1x' is not a valid component name"},
      {"a b", "'a b' is not a valid component name"},
  };
  // The unnamed b is tried with each bad name in turn. The first differs from its sibling's name
  // only in case and still counts as a duplicate.
  for (const Case& c : cases) {
    try {
      b->SetName(c.name);
      ADD_FAILURE() << c.name;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
  // The refused attempts must leave b able to take a good name. An empty name is accepted as well
  // and removes the name.
  b->SetName("Gadget2");
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
}

TEST(Components, NameLookupFollowsRenamesRemovalsAndCase) {
  TPanelForm root(nullptr);
  auto* a = new TGadget(&root);
  auto* b = new TGadget(&root);
  a->SetName("Alpha");
  b->SetName("Beta");
  // The steps build on each other and must run in this order: "alpha" has to be given up by a in
  // the second step before b can take it in the fourth.
  struct Step {
    std::function<void()> change;
    const char* name;
    TComponent* expected;
  } steps[] = {
      {[] {}, "ALPHA", a},
      {[&] { a->SetName("Gamma"); }, "alpha", nullptr},
      {[] {}, "gamma", a},
      {[&] { b->SetName("Alpha"); }, "Alpha", b},  // a freed name can be taken again
      {[&] { root.RemoveComponent(b); }, "Alpha", nullptr},
      {[&] { root.InsertComponent(b); }, "alpha", b},
      {[&] { b->SetName(""); }, "", nullptr},
  };
  // Each change is followed at once by its lookup, so a stale entry shows at the step that left
  // it. In the last step b has no name, and looking up the empty name must not find it.
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].change();
    EXPECT_EQ(root.FindComponent(steps[i].name), steps[i].expected) << "step " << i;
  }
  // A component moved to another owner takes its name along and is checked there.
  TPanelForm other(nullptr);
  // The root already has a component named Gamma, which is a after its rename. The move is refused
  // before c leaves its old owner, so c can still be found there.
  auto* c = new TGadget(&other);
  c->SetName("Gamma");
  EXPECT_THROW(root.InsertComponent(c), EComponentError);
  EXPECT_EQ(other.FindComponent("Gamma"), c);
}

// Records every notification it hears.
class TListener : public TComponent {
 public:
  using TComponent::TComponent;
  // The entry takes the component's name at the moment of the call, which shows whether a
  // notification came before or after the naming.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    heard.push_back((op == opInsert ? "+" : "-") + c->Name());
  }
  std::vector<AnsiString> heard;
};

TEST(Components, ReadingTellsEarlierComponentsOfEachComponentOnce) {
  RegisterFixtureClasses();
  TPanelForm root(nullptr);
  auto* listener = new TListener(&root);
  listener->SetName("Listener");
  // The form is read into a root that already owns the listener. The expected entries carry names,
  // so during a read the insertions are told only after each component has its name.
  ReadComponent(&root, ParseDfm("object F: TPanelForm\n  object G1: TGadget\n  end\n"
                                "  object G2: TGadget\n  end\n  object G3: TGadget\n  end\nend\n"));
  EXPECT_EQ(listener->heard, (std::vector<AnsiString>{"+G1", "+G2", "+G3"}));
  // After the read, insertions are told at once again.
  listener->heard.clear();
  (new TGadget(&root))->SetName("Late");
  EXPECT_EQ(listener->heard, (std::vector<AnsiString>{"+"}));  // told on insertion, before its name
  // A read that fails still tells of the components it kept.
  listener->heard.clear();
  // G4 is complete when G5 fails on its unknown property. G5 is destroyed at once, which gives
  // "-G5" with no insertion told before it, and the held back "+G4" follows when the read ends.
  EXPECT_THROW(ReadComponent(&root, ParseDfm("object F: TPanelForm\n  object G4: TGadget\n  end\n"
                                             "  object G5: TGadget\n    Nope = 1\n  end\nend\n")),
               EReadError);
  EXPECT_EQ(listener->heard, (std::vector<AnsiString>{"-G5", "+G4"}));
}

TEST(Components, DesigningSpreadsToOwnedComponents) {
  TPanelForm root(nullptr);
  // The state is set before the gadget exists, so the gadget must take it over from its owner on
  // insertion.
  root.SetDesigning(true);
  auto* a = new TGadget(&root);
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
}

TEST(ClassInfo, PropertiesAncestorsFirstAndLookups) {
  const TClassInfo& c = TGadget::ClassInfo();
  EXPECT_STREQ(c.ClassName, "TGadget");
  EXPECT_TRUE(c.InheritsFrom(TComponent::ClassInfo()));
  EXPECT_FALSE(TComponent::ClassInfo().InheritsFrom(c));
  const auto& props = c.Properties();
  ASSERT_GE(props.size(), 3u);
  // Name and Tag come from TComponent and Count is the first property TGadget publishes, so
  // inherited properties precede the class's own.
  EXPECT_EQ(props[0]->Name, "Name");
  EXPECT_EQ(props[1]->Name, "Tag");
  EXPECT_EQ(props[2]->Name, "Count");
  // Property and method lookups ignore case, and an unknown name gives null rather than an
  // exception.
  EXPECT_EQ(c.FindProperty("marks")->PropType->Kind, TTypeKind::Set);
  EXPECT_EQ(c.FindProperty("Pen")->PropType->Kind, TTypeKind::Class);
  EXPECT_EQ(c.FindProperty("OnPing")->PropType->Name, "TNotifyEvent");
  EXPECT_EQ(c.FindProperty("Nope"), nullptr);
  EXPECT_NE(TPanelForm::ClassInfo().FindMethod("gadgetping"), nullptr);
  // The virtual constructor builds the class it describes.
  std::unique_ptr<TObject> o(c.Create(nullptr));
  // The pointer's type is only TObject, so the name shows that the class information built a real
  // TGadget.
  EXPECT_STREQ(o->ClassName(), "TGadget");
}

TEST(ClassInfo, RegistryRejectsAnotherClassOfTheSameName) {
  RegisterFixtureClasses();
  RegisterClass(TGadget::ClassInfo());  // again: harmless
  EXPECT_EQ(GetClass("tgadget"), &TGadget::ClassInfo());
  EXPECT_EQ(GetClass("TUnknown"), nullptr);
  EXPECT_THROW(FindClass("TUnknown"), EClassNotFound);
  // The name matches but the class information is another object. Registering the same object
  // twice is accepted, while a second object under a taken name is refused.
  static const TClassInfo impostor("TGadget", &TComponent::ClassInfo(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_THROW(RegisterClass(impostor), EFilerError);
}

TEST(Strings, ListOperationsAndTexts) {
  TStringList l;
  int changes = 0;
  l.SetOnChange([&](TObject*) { ++changes; });
  // CR LF, LF and a lone CR each end a line, and the final CR adds no empty fourth line. Text()
  // writes every line with CR LF.
  l.SetText("uno\r\ndos\nTres\r");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(changes, 1);  // one change for the whole update
  EXPECT_EQ(l.Text(), "uno\r\ndos\r\nTres\r\n");
  EXPECT_EQ(l.IndexOf("tres"), 2);
  EXPECT_THROW(l.Get(3), EStringListError);
  // The comma at the end adds an empty fourth item, and a doubled quote inside quotes stands for
  // one. When written back, the empty item becomes a pair of quotes so that it is not lost.
  l.SetCommaText("a, \"b c\",\"say \"\"hi\"\"\",");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[2], "say \"hi\"");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"say \"\"hi\"\"\",\"\"");
  l.SetText("x=1\ny=2");
  EXPECT_EQ(l.Values("Y"), "2");
  // Sorting is on before the text is set, so the lines are ordered as manzana, pera, uva.
  // Searching still ignores case and gives the sorted position.
  l.SetSorted(true);
  l.SetText("pera\nmanzana\nuva");
  EXPECT_EQ(l[0], "manzana");
  EXPECT_EQ(l.IndexOf("UVA"), 2);
}

TEST(Collections, ItemsBelongToTheirCollection) {
  TGadget g(nullptr);
  auto* c = g.Columns();
  // The collection was built with TColumn's class information, so Add creates columns and the cast
  // is valid.
  auto* first = static_cast<TColumn*>(c->Add());
  auto* second = static_cast<TColumn*>(c->Add());
  second->SetTitle("dos");
  EXPECT_EQ(second->Index(), 1);
  // Moving the second item to the front shifts the first one to index 1.
  second->SetIndex(0);
  EXPECT_EQ(c->Items(0), second);
  delete first;  // leaves the collection
  EXPECT_EQ(c->Count(), 1);
  EXPECT_THROW(c->Items(5), EListError);
  TGadget copy(nullptr);
  // Assign gives the copy items of its own. At this point the source holds only the column titled
  // dos.
  copy.Columns()->Assign(c);
  EXPECT_EQ(static_cast<TColumn*>(copy.Columns()->Items(0))->Title(), "dos");
}
