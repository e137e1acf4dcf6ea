// TRichEdit: the plain text of rich text documents, the document a form file holds written back
// as read until the text changes, a changed text written as a new document that reads back the
// same, and typing into the control by input script.
#include <gtest/gtest.h>

#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "ScriptedForm.h"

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
const char* const kRichForm =
    "object Ventana: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Ventana'\n"
    "  ClientHeight = 120\n  ClientWidth = 220\n  Color = clBtnFace\n  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n  Font.Height = -11\n  Font.Name = 'Tahoma'\n  Font.Style = []\n"
    "  OldCreateOrder = False\n  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Texto: TRichEdit\n    Left = 8\n    Top = 8\n    Width = 185\n    Height = 89\n"
    "    Lines.Strings = (\n"
    "      '{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}'\n"
    "      '{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang1034\\f0\\fs16 Hola, \\b mundo\\b0 .\\par'\n"
    "      'Segunda l'#237'nea\\par'\n"
    "      '}')\n"
    "    TabOrder = 0\n  end\n"
    "  object Llano: TRichEdit\n    Left = 8\n    Top = 100\n    Width = 185\n    Height = 20\n"
    "    Lines.Strings = (\n      'Sin formato')\n    PlainText = True\n    TabOrder = 1\n  end\n"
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
  EXPECT_EQ(dynamic_cast<TRichEdit*>(again->FindComponent("Texto"))->Lines()->Text(), "Otra {cosa}\r\ncon \\ y \xF1\r\n");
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
