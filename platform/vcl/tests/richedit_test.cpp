// TRichEdit: the plain text of rich text documents (also against GNU unrtf), the document a
// form file holds written back as read until the text changes, a changed text written as a new
// document that reads back the same, and typing into the control by input script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"

using namespace vcl;

TEST(RichEdit, PlainTextOfDocuments) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
       "\\viewkind4\\uc1\\pard\\f0\\fs16 RichEdit1\\par\r\n}\r\n",
       "RichEdit1"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}{\\colortbl ;\\red255\\green0\\blue0;}"
       "{\\*\\generator Riched20 5.50.99.2050;}\\pard\\f0 Uno\\par\\b Dos\\b0  y {\\i tres}\\par\\par Cuatro\\par}",
       "Uno\r\nDos y tres\r\n\r\nCuatro"},
      {"{\\rtf1 Caf\\'e9 \\'80 \\{llaves\\} \\\\ barra\\tab fin}", "Caf\xE9 \x80 {llaves} \\ barra\tfin"},
      {"{\\rtf1\\uc1 \\u8364?uro \\u-3? \\uc0\\u233 t\\line l\\emdash{}n}", "\x80uro ? \xE9t\r\nl\x97n"},
      {"{\\rtf1 {\\pict\\pngblip 89504e47}imagen\\par}", "imagen"},
      {"{\\rtf1 roto {sin cerrar \\", "roto sin cerrar "},  // malformed: what could be read
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;
}

namespace {
// The text lines of a document as GNU unrtf reads it (its header, up to the line of dashes,
// left out), and as ours does; trailing empty lines are not compared.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> UnrtfLines(const std::string& rtf) {
  std::string file = testing::TempDir() + "unrtf_" + std::to_string(::getpid()) + ".rtf";
  std::ofstream(file, std::ios::binary) << rtf;
  std::string out;
  if (FILE* p = ::popen(("unrtf --text --quiet '" + file + "' 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  std::remove(file.c_str());
  auto dashes = out.find("-----------------\n");
  return TextLines(dashes == std::string::npos ? out : out.substr(dashes + 18));
}
}  // namespace

// Against a well-kept reader: paragraphs, nested groups, escapes, the tables and ignorable
// groups that hold no text.
TEST(RichEdit, PlainTextAgreesWithUnrtf) {
  if (std::system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf is not installed";
  const char* documents[] = {
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs16 RichEdit1\\par\r\n}\r\n",
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}{\\colortbl ;\\red255\\green0\\blue0;}"
      "{\\*\\generator Riched20 5.50.99.2050;}\\pard\\f0 Uno\\par\\b Dos\\b0  y {\\i tres}\\par\\par Cuatro\\par}",
      "{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 au lait, se\\'f1or \\{llaves\\} y \\\\ barra\\par}",
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}}\\pard\\plain\\s0 {\\b\\i negrita {\\ul y m\\'e1s}} fin\\par"
      "{\\*\\bkmkstart marca}segunda\\par}",
  };
  for (const char* doc : documents) {
    std::vector<std::string> reference = UnrtfLines(doc);
    ASSERT_FALSE(reference.empty()) << "unrtf read nothing of " << doc;
    EXPECT_EQ(TextLines(RtfToPlainText(doc)), reference) << doc;
  }
}

namespace {
const char* const kRichForm =
    "object Ventana: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Ventana'\n"
    "  ClientHeight = 120\n  ClientWidth = 220\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n  Font.Height = -11\n  Font.Name = 'Tahoma'\n  Font.Style = []\n"
    "  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Texto: TRichEdit\n    Left = 8\n    Top = 8\n    Width = 185\n    Height = 89\n"
    "    Lines.Strings = (\n"
    "      '{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}'\n"
    "      '{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang1034\\f0\\fs16 Hola, \\b mundo\\b0 "
    ".\\par'\n"
    "      'Segunda l'#237'nea\\par'\n"
    "      '}')\n"
    "    TabOrder = 0\n  end\n"
    "  object Llano: TRichEdit\n    Left = 8\n    Top = 100\n    Width = 185\n    Height = 20\n"
    "    Lines.Strings = (\n      'Sin formato')\n    PlainText = True\n    TabOrder = 1\n  end\n"
    // Plain lines in a rich edit, and the zoom newer designers write at its default.
    "  object Vacio: TRichEdit\n    Left = 200\n    Top = 8\n    Width = 10\n    Height = 20\n"
    "    Lines.Strings = (\n      '')\n    TabOrder = 2\n    Zoom = 100\n  end\n"
    "end\n";
}  // namespace

TEST(RichEdit, FormFilesKeepTheDocumentUntilTheTextChanges) {
  RegisterStandardControls();
  auto root = classes::LoadComponent(kRichForm);
  auto* texto = dynamic_cast<TRichEdit*>(root->FindComponent("Texto"));
  auto* llano = dynamic_cast<TRichEdit*>(root->FindComponent("Llano"));
  ASSERT_NE(texto, nullptr);
  EXPECT_EQ(texto->Lines()->Text(), "Hola, mundo.\r\nSegunda l\xEDnea\r\n");
  EXPECT_EQ(llano->Lines()->Text(), "Sin formato\r\n");
  EXPECT_TRUE(llano->PlainText());
  EXPECT_EQ(texto->DefAttributes()->Name(), "Tahoma");
  EXPECT_EQ(classes::WriteComponent(root.get()), kRichForm);
  // A changed text is a new document of that text, which reads back the same (a fixed point).
  texto->Lines()->SetText("Otra {cosa}\r\ncon \\ y \xF1\r\n");
  std::string written = classes::WriteComponent(root.get());
  EXPECT_NE(written.find("'{\\rtf1\\ansi"), std::string::npos) << written;
  auto again = classes::LoadComponent(written);
  EXPECT_EQ(dynamic_cast<TRichEdit*>(again->FindComponent("Texto"))->Lines()->Text(),
            "Otra {cosa}\r\ncon \\ y \xF1\r\n");
  EXPECT_EQ(classes::WriteComponent(again.get()), written);
}

TEST(RichEdit, TypedTextIsWhatIsStored) {
  RegisterStandardControls();
  auto root = classes::LoadComponent(kRichForm);
  auto* form = dynamic_cast<TForm*>(root.get());
  auto* texto = dynamic_cast<TRichEdit*>(root->FindComponent("Texto"));
  testing::internal::CaptureStderr();
  vcltest::RunModalScript(*form, "click 100 40\nkey Ctrl+End\ntype  Fin\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(texto->Lines()->Text(), "Hola, mundo.\r\nSegunda l\xEDnea Fin\r\n");
  auto again = classes::LoadComponent(classes::WriteComponent(root.get()));
  EXPECT_EQ(dynamic_cast<TRichEdit*>(again->FindComponent("Texto"))->Lines()->Text(), texto->Lines()->Text());
}
