// Form files: canonical writing and reading back, defaults omitted, handlers bound by name,
// references fixed up, and malformed input reported with its place.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace classes;
using namespace fixture;
using namespace rtl::literals;

namespace {
class FormFiles : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFixtureClasses(); }
};

const char* kForm = R"(object PanelForm1: TPanelForm
  OldCreateOrder = True
  Left = 192
  Top = 107
  Height = 150
  Width = 215
  object Gadget1: TGadget
    Tag = 7
    Count = -3
    Always = 0
    Shade = shDark
    Marks = []
    Active = False
    Caption = 'It''s '#241'and'#250
    Ratio = 1.5
    Pen.Width = 3
    Pen.Level = lvFull
    Buddy = Gadget2
    Lines.Strings = (
      'uno'
      'dos')
    Columns = <
      item
        Title = 'primera'
        OnPick = ColumnPick
      end
      item
      end>
    OnPing = GadgetPing
    Left = 16
    Top = 24
  end
  object Gadget2: TGadget
    Always = 9
  end
end
)";
}  // namespace

TEST_F(FormFiles, CanonicalTextRoundTripsByteForByte) {
  auto root = LoadComponent(kForm);
  AnsiString first = WriteComponent(root.get());
  auto again = LoadComponent(first);
  EXPECT_EQ(WriteComponent(again.get()), first);
  // Properties equal to their defaults are gone; the rest keep their declaration order, with
  // defined properties after the published ones.
  EXPECT_EQ(first.find("Count = 5"), AnsiString::npos);
  EXPECT_NE(first.find("    Tag = 7\n    Count = -3\n    Always = 0\n    Shade = shDark\n    Marks = []\n"
                       "    Active = False\n    Caption = 'It''s '#241'and'#250\n"),
            AnsiString::npos)
      << first;
  EXPECT_NE(first.find("  object Gadget2: TGadget\n    Always = 9\n  end\n"), AnsiString::npos) << first;
  EXPECT_EQ(first, kForm) << first;
}

TEST_F(FormFiles, ReadingBindsValuesReferencesHandlersAndFields) {
  auto root = LoadComponent(kForm);
  auto* form = static_cast<TPanelForm*>(root.get());
  auto* g1 = static_cast<TGadget*>(form->FindComponent("Gadget1"));
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(form->Gadget1, g1);
  EXPECT_EQ(g1->Caption(),
            "It's \xF1"
            "and\xFA");
  EXPECT_EQ(g1->Marks(), TMarks{});
  EXPECT_EQ(g1->Pen()->Level(), 255);
  EXPECT_DOUBLE_EQ(g1->Ratio(), 1.5);
  EXPECT_EQ(g1->Lines()->Text(), "uno\r\ndos\r\n");
  EXPECT_EQ(g1->Buddy(), form->FindComponent("Gadget2"));
  EXPECT_EQ(g1->loadedBuddy, "Gadget2");  // Loaded runs after the fix-ups
  EXPECT_EQ(g1->loadedCalls, 1);
  EXPECT_FALSE(g1->ComponentState().Contains(csLoading));
  EXPECT_EQ(g1->DesignLeft(), 16);
  g1->OnPing()(g1);
  static_cast<TColumn*>(g1->Columns()->Items(0))->OnPick()(g1);
  EXPECT_EQ(form->pings, (std::vector<AnsiString>{"Gadget1", "pick"}));
}

TEST_F(FormFiles, Utf8TextIsAcceptedAndWrittenAsEscapes) {
  auto root = LoadComponent("object F: TPanelForm\n object G: TGadget\n Caption = 'Contraseña €'\n end\nend\n");
  auto* g = static_cast<TGadget*>(root->FindComponent("G"));
  EXPECT_EQ(g->Caption(), "Contraseña €"_ansi);
  EXPECT_NE(WriteComponent(root.get()).find("Caption = 'Contrase'#241'a '#128"), AnsiString::npos);
}

TEST_F(FormFiles, MalformedTextNamesLineAndColumn) {
  struct Case {
    const char* text;
    int line, column;
    const char* detail;
  } cases[] = {
      {"", 1, 1, "'object' expected but end of file found"},
      {"object F: TPanelForm\n  Tag = 1\n", 3, 1, "'end' expected but end of file found"},
      {"objekt F: TPanelForm\nend\n", 1, 1, "'object' expected but 'objekt' found"},
      {"object F: TPanelForm\n  Tag 1\nend\n", 2, 7, "'=' expected but '1' found"},
      {"object F: TPanelForm\n  Caption = 'abc\nend\n", 2, 17, "Unterminated string"},
      {"object F: TPanelForm\n  Tag = 99999999999999999999\nend\n", 2, 9, "Integer out of range"},
      {"object F: TPanelForm\n  M = [a, \nend\n", 4, 1, "']' expected but end of file found"},
      {"object F: TPanelForm\n  D = {0A1}\nend\n", 2, 11, "Invalid binary value"},
      {"object F: TPanelForm\nend\nend\n", 3, 1, "Expected end of file"},
      {"object F: TPanelForm\n  Tag = @\nend\n", 2, 9, "Value expected but '@' found"},
      {"TPF0\x0bTPanelForm", 1, 1, "Binary form files are not supported"},
      {"object F: TPanelForm\n  L = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
       "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((\nend\n",
       2, 262, "Form file nested too deeply"},
  };
  for (const Case& c : cases) {
    try {
      ParseDfm(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Detail(), c.detail) << c.text;
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_EQ(e.Column(), c.column) << c.text;
    }
  }
}

TEST_F(FormFiles, ValuesThatDoNotFitAreReadErrorsAndLeaveNothingBehind) {
  struct Case {
    const char* body;
    int line;
    const char* detail;
  } cases[] = {
      {"  object G: TGadget\n    Nope = 1\n  end\n", 3, "Error reading G.Nope: Property Nope does not exist"},
      {"  object G: TGadget\n    Count = 'x'\n  end\n", 3, "Error reading G.Count: Invalid property value"},
      {"  object G: TGadget\n    Shade = shPurple\n  end\n", 3, "Error reading G.Shade: Invalid property value"},
      {"  object G: TGadget\n    Marks = [mkA, mkZ]\n  end\n", 3, "Error reading G.Marks: Invalid property value"},
      {"  object G: TGadget\n    Pen.Nope = 1\n  end\n", 3, "Error reading G.Pen.Nope: Property Nope does not exist"},
      {"  object G: TGadget\n    OnPing = Missing\n  end\n", 3,
       "Error reading G.OnPing: Method Missing not found in TPanelForm"},
      {"  object G: TGadget\n    OnPing = WrongShape\n  end\n", 3,
       "Error reading G.OnPing: Method WrongShape does not fit event OnPing"},
      {"  object G: TGadget\n    Buddy = Nobody\n  end\n", 3, "Error reading G.Buddy: Component Nobody not found"},
      // Integers outside their property's type are refused, not wrapped.
      {"  object G: TGadget\n    Count = 2147483648\n  end\n", 3,
       "Error reading G.Count: 2147483648 is not within the valid range of -2147483648..2147483647"},
      {"  object G: TGadget\n    Count = -2147483649\n  end\n", 3,
       "Error reading G.Count: -2147483649 is not within the valid range of -2147483648..2147483647"},
      {"  object G: TGadget\n    Pen.Width = 4294967298\n  end\n", 3,
       "Error reading G.Pen.Width: 4294967298 is not within the valid range of -2147483648..2147483647"},
      {"  object G: TGadget\n    Pen.Level = $100000000\n  end\n", 3,
       "Error reading G.Pen.Level: 4294967296 is not within the valid range of -2147483648..2147483647"},
      {"  object G: TGadget\n    Left = 3000000000\n  end\n", 3,
       "Error reading G.Left: 3000000000 is not within the valid range of -2147483648..2147483647"},
      {"  object G: TGadget\n    Top = 'x'\n  end\n", 3, "Error reading G.Top: Invalid property value"},
      {"  object G: TNoSuchClass\n  end\n", 2, "Class TNoSuchClass not found"},
      {"  object G: TGadget\n  end\n  object g: TGadget\n  end\n", 4, "A component named g already exists"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("object F: TPanelForm\n") + c.body + "end\n";
    TPanelForm root(nullptr);
    try {
      ReadComponent(&root, ParseDfm(text));
      ADD_FAILURE() << c.body;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Detail(), c.detail) << c.body;
      EXPECT_EQ(e.Line(), c.line) << c.body;
    }
    // Only components read completely before the failure remain.
    for (int i = 0; i < root.ComponentCount(); ++i) EXPECT_NE(root.Components(i)->Name(), "g");
  }
}

TEST_F(FormFiles, DesignerKeepsAnUnknownRootClassAndItsHandlerNames) {
  TReadOptions designer;
  designer.Designing = true;
  designer.DesignRootClass = &TDataModule::ClassInfo();
  const char* text = "object Form1: TForm1\n  object G: TGadget\n    OnPing = GClick\n  end\nend\n";
  auto root = LoadComponent(text, designer);
  EXPECT_TRUE(root->FindComponent("G")->ComponentState().Contains(csDesigning));
  AnsiString out = WriteComponent(root.get());
  EXPECT_EQ(out.substr(0, 21), "object Form1: TForm1\n");
  EXPECT_NE(out.find("OnPing = GClick"), AnsiString::npos);
  EXPECT_THROW(LoadComponent(text), EReadError);  // without the designer the class is unknown
}

TEST_F(FormFiles, EveryTruncationAndCorruptionIsReadOrRejectedWithItsPlace) {
  const std::string form = kForm;
  auto tryRead = [](const std::string& text) {
    try {
      auto root = LoadComponent(text);
      WriteComponent(root.get());
    } catch (const EFormFileError& e) {
      EXPECT_GE(e.Line(), 1);
      EXPECT_GE(e.Column(), 1);
    } catch (const rtl::Exception& e) {
      ADD_FAILURE() << "not a form-file error: " << e.Message() << "\n" << text;
    }
  };
  for (std::size_t n = 0; n < form.size(); ++n) tryRead(form.substr(0, n));
  const char replacements[] = {'\0', '\'', '#', '[', '(', '<', '{', '=', '.', '9', '\n', '\xFF'};
  for (std::size_t i = 0; i < form.size(); i += 3)
    for (char r : replacements) {
      std::string broken = form;
      broken[i] = r;
      tryRead(broken);
    }
}
