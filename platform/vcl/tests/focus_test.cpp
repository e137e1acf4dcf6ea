// The keys that move the focus and choose across the standard controls, driven by input
// scripts on one form: Tab and Shift+Tab through nested containers and into the page of a page
// control, Ctrl+Tab from inside a page, the arrows in a radio group, a label's accelerator,
// type-ahead in a list box and a combo box, Enter and Escape on the default and cancel buttons.
#include <gtest/gtest.h>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/StdReg.h"

using namespace vcl;

namespace {

const char* const kKeysForm =
    "object Teclas: TForm\n"
    "  Left = 0\n"
    "  Top = 0\n"
    "  BorderStyle = bsDialog\n"
    "  Caption = 'Teclas'\n"
    "  ClientHeight = 300\n"
    "  ClientWidth = 400\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'Tahoma'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Rotulo: TLabel\n"
    "    Left = 8\n"
    "    Top = 280\n"
    "    Width = 40\n"
    "    Height = 13\n"
    "    Caption = '&Tercero'\n"
    "    FocusControl = Tercero\n"
    "  end\n"
    "  object Marco: TPanel\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Width = 180\n"
    "    Height = 100\n"
    "    TabOrder = 0\n"
    "    object Primero: TEdit\n"
    "      Left = 8\n"
    "      Top = 8\n"
    "      Width = 100\n"
    "      Height = 21\n"
    "      TabOrder = 0\n"
    "    end\n"
    "    object Grupo: TGroupBox\n"
    "      Left = 8\n"
    "      Top = 36\n"
    "      Width = 160\n"
    "      Height = 60\n"
    "      Caption = 'Grupo'\n"
    "      TabOrder = 1\n"
    "      object Segundo: TEdit\n"
    "        Left = 8\n"
    "        Top = 16\n"
    "        Width = 60\n"
    "        Height = 21\n"
    "        TabOrder = 0\n"
    "      end\n"
    "      object Tercero: TEdit\n"
    "        Left = 80\n"
    "        Top = 16\n"
    "        Width = 60\n"
    "        Height = 21\n"
    "        TabOrder = 1\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  object Paginas: TPageControl\n"
    "    Left = 200\n"
    "    Top = 8\n"
    "    Width = 190\n"
    "    Height = 100\n"
    "    ActivePage = Hoja1\n"
    "    TabOrder = 1\n"
    "    object Hoja1: TTabSheet\n"
    "      Caption = 'Uno'\n"
    "      object EnHoja1: TEdit\n"
    "        Left = 8\n"
    "        Top = 8\n"
    "        Width = 100\n"
    "        Height = 21\n"
    "        TabOrder = 0\n"
    "      end\n"
    "    end\n"
    "    object Hoja2: TTabSheet\n"
    "      Caption = 'Dos'\n"
    "      object EnHoja2: TEdit\n"
    "        Left = 8\n"
    "        Top = 8\n"
    "        Width = 100\n"
    "        Height = 21\n"
    "        TabOrder = 0\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  object Opciones: TRadioGroup\n"
    "    Left = 8\n"
    "    Top = 116\n"
    "    Width = 120\n"
    "    Height = 80\n"
    "    Caption = 'Opciones'\n"
    "    ItemIndex = 0\n"
    "    Items.Strings = (\n"
    "      'Rojo'\n"
    "      'Verde'\n"
    "      'Azul')\n"
    "    TabOrder = 2\n"
    "  end\n"
    "  object Lista: TListBox\n"
    "    Left = 140\n"
    "    Top = 116\n"
    "    Width = 100\n"
    "    Height = 80\n"
    "    ItemHeight = 13\n"
    "    Items.Strings = (\n"
    "      'Alfa'\n"
    "      'Beta'\n"
    "      'Bravo'\n"
    "      'Delta')\n"
    "    TabOrder = 3\n"
    "  end\n"
    "  object Combo: TComboBox\n"
    "    Left = 250\n"
    "    Top = 116\n"
    "    Width = 100\n"
    "    Height = 21\n"
    "    Style = csDropDownList\n"
    "    ItemHeight = 13\n"
    "    Items.Strings = (\n"
    "      'Lunes'\n"
    "      'Martes'\n"
    "      'Miercoles')\n"
    "    TabOrder = 4\n"
    "  end\n"
    "  object Aceptar: TButton\n"
    "    Left = 200\n"
    "    Top = 260\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'Aceptar'\n"
    "    Default = True\n"
    "    ModalResult = 1\n"
    "    TabOrder = 5\n"
    "  end\n"
    "  object Cancelar: TButton\n"
    "    Left = 290\n"
    "    Top = 260\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Cancel = True\n"
    "    Caption = 'Cancelar'\n"
    "    ModalResult = 2\n"
    "    TabOrder = 6\n"
    "  end\n"
    "end\n";

}  // namespace

TEST(KeyboardFocus, KeysMoveTheFocusAndChooseAcrossTheControls) {
  struct Case {
    const char* script;
    const char* focused;   // the form's active control afterwards
    const char* observed;  // what else the case shows ("" when nothing)
  } cases[] = {
      {"", "Primero", ""},
      {"key Tab\nkey Tab\n", "Tercero", ""},                                        // into a group box in a panel
      {"key Tab\nkey Tab\nkey Tab\n", "Paginas", ""},                               // the page control itself,
      {"key Tab\nkey Tab\nkey Tab\nkey Tab\n", "EnHoja1", ""},                      // then its page
      {"key Shift+Tab\n", "Cancelar", ""},                                          // backwards, wrapping
      {"key Tab\nkey Tab\nkey Tab\nkey Tab\nkey Ctrl+Tab\n", "EnHoja2", "page=1"},  // pages from inside
      {"key Tab\nkey Tab\nkey Tab\nkey Tab\nkey Ctrl+Shift+Tab\n", "EnHoja2", "page=1"},
      {"key Tab\nkey Tab\nkey Tab\nkey Ctrl+Tab\nkey Ctrl+Tab\n", "Paginas", "page=0"},
      {"key Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Down\nkey Down\n", "Opciones",
       "radio=2"},                     // arrows in a radio group
      {"key Alt+T\n", "Tercero", ""},  // a label's FocusControl
      {"key Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\ntype br\n", "Lista", "list=2"},  // type-ahead
      {"key Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\ntype b\nwait 1500\ntype d\n", "Lista", "list=3"},
      {"key Shift+Tab\nkey Shift+Tab\nkey Shift+Tab\ntype mi\n", "Combo", "combo=Miercoles"},
      {"key Enter\n", "Primero", "result=1"},   // the default button
      {"key Escape\n", "Primero", "result=2"},  // the cancel button
  };
  RegisterStandardControls();
  for (const Case& c : cases) {
    auto root = classes::LoadComponent(kKeysForm);
    auto* form = dynamic_cast<TForm*>(root.get());
    testing::internal::CaptureStderr();
    vcltest::RunModalScript(*form, c.script);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(form->ActiveControl(), nullptr) << c.script;
    // A radio group's buttons have no names of their own: the group names them.
    TControl* focused = form->ActiveControl();
    if (focused->Name().empty() && focused->Parent()) focused = focused->Parent();
    EXPECT_EQ(focused->Name(), c.focused) << c.script;
    // What the case looks at besides the focus, in the form "what=value".
    std::string observed(c.observed), kind = observed.substr(0, observed.find('=') + 1), actual;
    if (kind == "page=")
      actual = std::to_string(dynamic_cast<TPageControl*>(root->FindComponent("Paginas"))->ActivePageIndex());
    else if (kind == "radio=")
      actual = std::to_string(dynamic_cast<TRadioGroup*>(root->FindComponent("Opciones"))->ItemIndex());
    else if (kind == "list=")
      actual = std::to_string(dynamic_cast<TListBox*>(root->FindComponent("Lista"))->ItemIndex());
    else if (kind == "combo=")
      actual = dynamic_cast<TComboBox*>(root->FindComponent("Combo"))->Text();
    else if (kind == "result=")
      actual = std::to_string(form->ModalResult());
    EXPECT_EQ(kind + actual, observed) << c.script;
  }
}
