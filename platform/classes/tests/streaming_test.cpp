// Form files: canonical writing and reading back, defaults omitted, handlers bound by name,
// references fixed up, and malformed input reported with its place.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace classes;
using namespace fixture;
using namespace rtl::literals;

namespace {
// The registration runs before every test, so each can run alone or in any order.
class FormFiles : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFixtureClasses(); }
};

// The text is compared byte for byte, so its spacing and property order must stay as the writer
// produces them. Gadget1 names Gadget2 as its buddy before Gadget2 appears, which makes the
// reference wait for a fix-up.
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
    Columns = <>
  end
end
)";
}  // namespace

TEST_F(FormFiles, CanonicalTextRoundTripsByteForByte) {
  auto root = LoadComponent(kForm);
  AnsiString first = WriteComponent(root.get());
  // The second pass starts from the written text, so it checks that writing is stable, while the
  // comparison with kForm further down checks it against the source.
  auto again = LoadComponent(first);
  EXPECT_EQ(WriteComponent(again.get()), first);
  // Properties equal to their defaults are gone; the rest keep their declaration order, with
  // defined properties after the published ones.
  EXPECT_EQ(first.find("Count = 5"), AnsiString::npos);
  EXPECT_NE(first.find("    Tag = 7\n    Count = -3\n    Always = 0\n    Shade = shDark\n    Marks = []\n"
                       "    Active = False\n    Caption = 'It''s '#241'and'#250\n"),
            AnsiString::npos)
      << first;
  // An empty collection is written as such.
  EXPECT_NE(first.find("  object Gadget2: TGadget\n    Always = 9\n    Columns = <>\n  end\n"), AnsiString::npos)
      << first;
  EXPECT_EQ(first, kForm) << first;
  EXPECT_EQ(PrintDfm(WriteComponentTree(root.get())), first);
}

TEST_F(FormFiles, ReadingBindsValuesReferencesHandlersAndFields) {
  auto root = LoadComponent(kForm);
  auto* form = static_cast<TPanelForm*>(root.get());
  auto* g1 = static_cast<TGadget*>(form->FindComponent("Gadget1"));
  ASSERT_NE(g1, nullptr);
  // The form's field is filled by name during the read.
  EXPECT_EQ(form->Gadget1, g1);
  // The literal is split after \xF1 because the letter a is a hexadecimal digit and would extend
  // the escape.
  EXPECT_EQ(g1->Caption(),
            "It's \xF1"
            "and\xFA");
  // The text's [] must replace the set {mkA, mkC} that a new gadget starts with.
  EXPECT_EQ(g1->Marks(), TMarks{});
  EXPECT_EQ(g1->Pen()->Level(), 255);
  EXPECT_DOUBLE_EQ(g1->Ratio(), 1.5);
  EXPECT_EQ(g1->Lines()->Text(), "uno\r\ndos\r\n");
  EXPECT_EQ(g1->Buddy(), form->FindComponent("Gadget2"));
  EXPECT_EQ(g1->loadedBuddy, "Gadget2");  // Loaded runs after the fix-ups
  EXPECT_EQ(g1->loadedCalls, 1);
  EXPECT_FALSE(g1->ComponentState().Contains(csLoading));
  EXPECT_EQ(g1->DesignLeft(), 16);
  // Calling the events proves that they are bound to this form: GadgetPing records the sender's
  // name, and the column's handler ignores its sender and records "pick".
  g1->OnPing()(g1);
  static_cast<TColumn*>(g1->Columns()->Items(0))->OnPick()(g1);
  EXPECT_EQ(form->pings, (std::vector<AnsiString>{"Gadget1", "pick"}));
}

TEST_F(FormFiles, Utf8TextIsAcceptedAndWrittenAsEscapes) {
  auto root = LoadComponent("object F: TPanelForm\n object G: TGadget\n Caption = 'Contraseña €'\n end\nend\n");
  auto* g = static_cast<TGadget*>(root->FindComponent("G"));
  EXPECT_EQ(g->Caption(), "Contraseña €"_ansi);
  // The property holds the code page's bytes, but the text is written by Unicode code point: ñ
  // becomes #241 and € becomes #8364.
  EXPECT_NE(WriteComponent(root.get()).find("Caption = 'Contrase'#241'a '#8364"), AnsiString::npos);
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
      {"TPF0\x0bTPanelForm", 0, 5, "Unexpected end of binary form file"},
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
      // Detail() is the message without its place, so line and column are checked separately.
      EXPECT_EQ(e.Detail(), c.detail) << c.text;
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_EQ(e.Column(), c.column) << c.text;
    }
  }
}

TEST_F(FormFiles, ValuesThatDoNotFitAreReadErrorsAndLeaveNothingBehind) {
  // The large numbers would turn into plausible ones if cut to 32 bits: 4294967298 is 2^32 + 2 and
  // would become 2, and $100000000 would become 0. The expected error names the full value
  // instead.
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
      {"  object G: TNoSuchClass\n  end\n", 2,
       "Class TNoSuchClass not found (register it before reading: RegisterClass, or its package's Register)"},
      {"  object G: TGadget\n  end\n  object g: TGadget\n  end\n", 4, "A component named g already exists"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("object F: TPanelForm\n") + c.body + "end\n";
    // Each case gets a new root, so components kept from one failed read cannot clash with the
    // names of the next.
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
  // The root class TForm1 is not registered, so the designer options build a TDataModule in its
  // place. The class name from the text is kept for writing, and so is GClick, which no published
  // method matches.
  TReadOptions designer;
  designer.Designing = true;
  designer.DesignRootClass = &TDataModule::ClassInfo();
  const char* text = "object Form1: TForm1\n  object G: TGadget\n    OnPing = GClick\n  end\nend\n";
  auto root = LoadComponent(text, designer);
  EXPECT_TRUE(root->FindComponent("G")->ComponentState().Contains(csDesigning));
  AnsiString out = WriteComponent(root.get());
  // The first line with its line break is exactly 21 characters long.
  EXPECT_EQ(out.substr(0, 21), "object Form1: TForm1\n");
  EXPECT_NE(out.find("OnPing = GClick"), AnsiString::npos);
  EXPECT_THROW(LoadComponent(text), EReadError);  // without the designer the class is unknown
}

TEST_F(FormFiles, EveryTruncationAndCorruptionIsReadOrRejectedWithItsPlace) {
  const std::string form = kForm;
  // Both outcomes are accepted: a text that reads must also be writable, and a refused one must
  // raise a form-file error with a real place. Any other library exception fails the test and
  // prints the text.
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
  // The cuts run from the empty text to the text without its last character.
  for (std::size_t n = 0; n < form.size(); ++n) tryRead(form.substr(0, n));
  const char replacements[] = {'\0', '\'', '#', '[', '(', '<', '{', '=', '.', '9', '\n', '\xFF'};
  // Every third byte is replaced in turn by each of the twelve characters, most of which mean
  // something to the parser. A new copy each time keeps the damage to a single byte.
  for (std::size_t i = 0; i < form.size(); i += 3)
    for (char r : replacements) {
      std::string broken = form;
      broken[i] = r;
      tryRead(broken);
    }
}

namespace {
// A binary form file built by hand: one value of every kind the format has.
std::string EveryValueKind() {
  std::string b = "TPF0";
  // A short string is one length byte followed by its characters, so it can hold at most 255 of
  // them.
  auto str = [&](std::string_view s) {
    b.push_back(static_cast<char>(s.size()));
    b += s;
  };
  // Numbers are copied as they lie in memory, so the image is right only on a little-endian
  // machine.
  auto raw = [&](const void* p, std::size_t n) { b.append(static_cast<const char*>(p), n); };
  auto prop = [&](std::string_view name, uint8_t kind) {
    str(name);
    b.push_back(static_cast<char>(kind));
  };
  // The high half of the byte marks it as flags and the low half combines 1 for inherited and 2
  // for a position. The position follows as an integer value: kind 2, then 4, shown as [4] in the
  // text.
  b.push_back('\xF3');  // inherited, with a child position
  b += std::string("\x02\x04", 2);
  str("TPanelForm");
  str("F");
  // The byte 0xF9 is 249 unsigned and 249 - 256 = -7 as a signed one.
  prop("I8", 2), b.push_back('\xF9');
  int16_t i16 = -300;
  prop("I16", 3), raw(&i16, 2);
  int32_t i32 = 70000;
  prop("I32", 4), raw(&i32, 4);
  int64_t i64 = int64_t(1) << 40;
  prop("I64", 19), raw(&i64, 8);
  long double x = 0.1L;  // more precision than a double holds
  // Only the ten bytes of the 80-bit format are copied, without the padding of a long double. The
  // text shows 0.1, yet it must convert back to these same bytes, so reading it through a double
  // would not do.
  prop("X", 5), raw(&x, 10);
  float f = 1.25f;
  prop("S", 15), raw(&f, 4);
  // Currency is held as a count of ten-thousandths.
  int64_t cents = 123456;  // 12.3456
  prop("C", 16), raw(&cents, 8);
  double d = 45000.5;
  prop("D", 17), raw(&d, 8);
  prop("DD", 21), raw(&d, 8);
  prop("Str", 6), str("It's");
  int32_t n = 300;
  prop("LStr", 12), raw(&n, 4), b += std::string(300, 'z');
  // The length counts UTF-8 bytes, not characters: two for the letter, three for the arrow and one
  // for the A. The A is appended separately because it would extend the \x92 escape.
  n = 6;
  prop("W", 20), raw(&n, 4), b += "\xD0\x98\xE2\x86\x92";  // И→
  b += "A";
  n = 5;
  prop("U", 20), raw(&n, 4), b += "\xE2\x84\xA2\xC3\xA9";  // ™é
  prop("Id", 7), str("clRed");
  prop("T", 9), prop("Fa", 8), prop("Ni", 13), prop("Nu", 0);
  n = 2;
  prop("Bin", 10), raw(&n, 4), b += "\x01\xFF";
  // A set has no count: its names run until an empty one, which is the single zero byte.
  prop("Set", 11), str("a"), str("b"), b.push_back(0);
  // A list opens with kind 1 and runs to a zero byte. Between them are the integer 1 (kind 2) and
  // the string x (kind 6).
  prop("L", 1), b.push_back(2), b.push_back(1), b.push_back(6), str("x"), b.push_back(0);
  // The first item has the index 7, given as an integer value ahead of the 1 that opens the item,
  // then a Title and a zero that ends its properties. The second item is only the pair 1 and 0,
  // and the last zero ends the collection.
  prop("Col", 14), b.push_back(2), b.push_back(7), b.push_back(1), str("Title"), b.push_back(6), str("t"),
      b.push_back(0), b.push_back(1), b.push_back(0), b.push_back(0);
  // This zero ends the root's properties, and its children follow.
  b.push_back(0);
  b.push_back('\xF4');  // an inline child
  str("TGadget");
  str("G");
  // The child has neither properties nor children, so two zeros close its lists. The next one
  // closes the root's list of children.
  b += std::string("\0\0", 2);
  b.push_back(0);
  return b;
}
}  // namespace

TEST_F(FormFiles, BinaryAndTextFormsConvertWithoutLoss) {
  // Text to binary and back gives the same text; the binary file reads as the text does.
  std::string binary = PrintBinaryDfm(ParseDfm(kForm));
  EXPECT_EQ(binary.substr(0, 4), "TPF0");
  // ParseDfm takes both formats and recognizes the binary one by itself.
  EXPECT_EQ(PrintDfm(ParseDfm(binary)), kForm);
  auto fromBinary = LoadComponent(binary);
  EXPECT_EQ(WriteComponent(fromBinary.get()), kForm);
  // Every kind of value: binary to text to binary gives the same bytes, and the text shows
  // each value as the text format writes it.
  std::string every = EveryValueKind();
  AnsiString text = PrintDfm(ParseDfm(every));
  // Comparing bytes catches losses that the text would hide, such as a changed kind of number or a
  // missing flag.
  EXPECT_EQ(PrintBinaryDfm(ParseDfm(text)), every) << text;
  for (const char* shown : {"inherited F: TPanelForm [4]\n",
                            "I8 = -7\n",
                            "I16 = -300\n",
                            "I32 = 70000\n",
                            "I64 = 1099511627776\n",
                            "X = 0.1\n",
                            "S = 1.25s\n",
                            "C = 12.3456c\n",
                            "D = 45000.5d\n",
                            "DD = 45000.5f\n",
                            "Str = 'It''s'\n",
                            "LStr = 'zzzz",
                            "W = #1048#8594'A'\n",
                            "U = #8482#233\n",
                            "Id = clRed\n",
                            "T = True\n",
                            "Fa = False\n",
                            "Ni = nil\n",
                            "Nu = Null\n",
                            "Set = [a, b]\n",
                            "item [7]\n",
                            "inline G: TGadget\n"})
    EXPECT_NE(text.find(shown), AnsiString::npos) << shown << "\n" << text;
  // Older writers' UTF-16 strings read as the same text.
  std::string wide = every;
  // Finds the property by its name length, its name W and the kind byte 0x14, which is 20.
  std::size_t at = wide.find("\x01W\x14");
  // Both forms take 13 bytes: three for name and kind, four for the length and six of data. The
  // new length counts three UTF-16 units, 0x0418, 0x2192 and 0x0041, which are the same 1048, 8594
  // and A.
  wide.replace(at, 13, std::string("\x01W\x12\x03\0\0\0\x18\x04\x92\x21\x41\x00", 13));
  EXPECT_EQ(PrintDfm(ParseDfm(wide)), text);
  // The same file behind a resource header reads the same.
  std::string resource =
      std::string("\xFF\x0A\x00", 3) + "TPANELFORM" + std::string("\0\x30\x10", 3) + std::string("\0\0\0\0", 4) + every;
  // The name in this header is text ended by a zero byte, not a number, and the size field is
  // again zero.
  EXPECT_EQ(PrintDfm(ParseDfm(resource)), text);
  // Truncated binary files are refused with their offset, never read past their end.
  for (std::size_t cut = 0; cut < every.size(); ++cut) EXPECT_THROW(ParseDfm(every.substr(0, cut)), EParserError);
}

TEST_F(FormFiles, TextOutsideTheCodePageIsKeptAndWrittenByCodePoint) {
  const char* text =
      "object F: TPanelForm\n  object G: TGadget\n    Caption = #1048#1074#1072#1085' '#8594' '#9207\n"
      "    Lines.Strings = (\n      'plain'\n      #1055#1088#1080)\n"
      "    Columns = <\n      item\n        Title = #8364#8482#12354\n      end>\n  end\n"
      "  object H: TGadget\n    Caption = 'Men'#250' '#153' \xE2\x86\x92'\n  end\nend\n";
  auto root = LoadComponent(text);
  auto* g = static_cast<TGadget*>(root->FindComponent("G"));
  // Each character the code page lacks becomes one question mark: four letters, the arrow and the
  // last symbol. The text as read is remembered apart from the property and is what the writer
  // uses.
  EXPECT_EQ(g->Caption(), "???? ? ?");  // the property holds the code page's image
  AnsiString out = WriteComponent(root.get());
  EXPECT_NE(out.find("Caption = #1048#1074#1072#1085' '#8594' '#9207\n"), AnsiString::npos) << out;
  EXPECT_NE(out.find("      'plain'\n      #1055#1088#1080)\n"), AnsiString::npos) << out;
  EXPECT_NE(out.find("Title = #8364#8482#12354\n"), AnsiString::npos) << out;
  // Single-byte '™' (#153 of older files, or UTF-8 text) is written by its code point.
  EXPECT_NE(out.find("Caption = 'Men'#250' '#8482' '#8594\n"), AnsiString::npos) << out;
  // The written text is a fixed point: reading and writing it once more changes nothing.
  EXPECT_EQ(WriteComponent(LoadComponent(out).get()), out);
  // A new value replaces the kept text; the old image again is not the old text.
  g->SetCaption("nuevo");
  EXPECT_NE(WriteComponent(root.get()).find("Caption = 'nuevo'\n"), AnsiString::npos);
  g->SetCaption("???? ? ?");
  // The search must succeed here. Once the property again equals the image made when reading, the
  // writer gives the remembered text, starting with #1048, and not the question marks.
  EXPECT_NE(WriteComponent(root.get()).find("Caption = #1048"), AnsiString::npos);
}

TEST_F(FormFiles, HeadersUnknownClassesAndUnknownPropertiesAreKeptAsWritten) {
  // Canonical text, so that what is kept must come back byte for byte.
  const char* text =
      "inherited F: TPanelForm\n"
      "  OldCreateOrder = False\n"
      "  Left = 0\n"
      "  Top = 0\n"
      "  Height = 0\n"
      "  Width = 0\n"
      "  Mystery = 'x'\n"
      "  object G: TGadget [2]\n"
      "    Always = 0\n"
      "    Caption = 'a'\n"
      "    Columns = <\n"
      "      item\n"
      "        Title = 't'\n"
      "        Width = 40\n"
      "      end>\n"
      "    Pen.Shine = [s1]\n"
      "    Glow = 3\n"
      "    Buddy = Other.Gadget9\n"
      "  end\n"
      "  inline V: TVendorGrid\n"
      "    Left = 4\n"
      "    Levels = <\n"
      "      item\n"
      "        Caption = #1048\n"
      "      end>\n"
      "    Data = {00FF}\n"
      "    OnDraw = VDraw\n"
      "    object L: TVendorLevel\n"
      "      View = G\n"
      "    end\n"
      "  end\n"
      "end\n";
  std::vector<AnsiString> unknown;
  TReadOptions keep;
  keep.Designing = true;
  // Components of unregistered classes are created as this class, which holds on to their class
  // name and properties for writing.
  keep.UnknownComponentClass = &TUnknownComponent::ClassInfo();
  keep.OnUnknownClass = [&](const TDfmObject& node) { unknown.push_back(node.ClassName); };
  auto root = LoadComponent(text, keep);
  EXPECT_EQ(WriteComponent(root.get()), text);
  // The writer prints as it goes; the tree it gives tools prints the same.
  EXPECT_EQ(PrintDfm(WriteComponentTree(root.get())), text);
  // The callback hears of each unknown class in file order, so the outer grid comes before the
  // level nested in it.
  EXPECT_EQ(unknown, (std::vector<AnsiString>{"TVendorGrid", "TVendorLevel"}));
  // The nesting in the text must survive as a parent link, or L could not be written back inside
  // V.
  EXPECT_EQ(root->FindComponent("L")->GetParentComponent(), root->FindComponent("V"));
  // Without the option the first unknown thing is an error with its place.
  try {
    LoadComponent(text);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Detail(), "Error reading F.Mystery: Property Mystery does not exist");
    EXPECT_EQ(e.Line(), 7);
  }
}

TEST_F(FormFiles, FloatsKeepTheSpellingTheyWereReadWith) {
  // Newer designers spell a float out in full; it comes back so while the value is the one read.
  const char* text =
      "object F: TPanelForm\n"
      "  OldCreateOrder = False\n"
      "  Left = 0\n"
      "  Top = 0\n"
      "  Height = 0\n"
      "  Width = 0\n"
      "  object G: TGadget\n"
      "    Always = 0\n"
      "    Ratio = 0.482455219906114500\n"
      "    Columns = <>\n"
      "  end\n"
      "  object V: TVendorPicker\n"
      "    Date = 44967.000000000000000000\n"
      "    Scale = 2.50s\n"
      "    Plain = 1.5\n"
      "  end\n"
      "end\n";
  // The tree alone already keeps the spelling, before any component is involved.
  EXPECT_EQ(PrintDfm(ParseDfm(text)), text);
  TReadOptions keep;
  keep.Designing = true;
  keep.UnknownComponentClass = &TUnknownComponent::ClassInfo();
  auto root = LoadComponent(text, keep);
  AnsiString first = WriteComponent(root.get());
  // Both paths are covered: G is a real gadget whose Ratio went through a double, and V is an
  // unknown component with no such property.
  EXPECT_EQ(first, text);
  // A value changed since is written in the shortest form.
  auto* gadget = dynamic_cast<TGadget*>(root->FindComponent("G"));
  ASSERT_NE(gadget, nullptr);
  // 0.25 differs from the value read, so the remembered spelling no longer applies.
  gadget->SetRatio(0.25);
  EXPECT_NE(WriteComponent(root.get()).find("    Ratio = 0.25\n"), AnsiString::npos);
  // The binary form holds values, not spellings: text to binary and back keeps every value.
  TDfmObject back = ParseDfm(PrintBinaryDfm(ParseDfm(text)));
  AnsiString shortest = PrintDfm(back);
  // Trailing zeros go, but a whole number keeps one decimal, 44967.0, and so stays a float. The s
  // of the single is kept because it stands for the kind of value, which the binary format stores.
  for (const char* shown : {"Ratio = 0.4824552199061145\n", "Date = 44967.0\n", "Scale = 2.5s\n", "Plain = 1.5\n"})
    EXPECT_NE(shortest.find(shown), AnsiString::npos) << shown << "\n" << shortest;
}
