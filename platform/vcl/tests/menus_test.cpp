// Pop-up menus driven by input scripts: a right click shows a control's menu, the keys and the
// mouse move through it and its sub-menus and choose, disabled items and clicks outside choose
// nothing; how the menu looks; shortcut texts; and menus in form files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "gdi/Gdi.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/Menu.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace vcl;

namespace {

const char* const kMenuForm =
    "object Ventana: TForm\n"
    "  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Ventana'\n"
    "  ClientHeight = 200\n  ClientWidth = 300\n  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
    "  PopupMenu = Menu\n  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Menu: TPopupMenu\n    Left = 8\n    Top = 8\n"
    "    object Abrir1: TMenuItem\n      Caption = '&Abrir...'\n      ShortCut = 16463\n    end\n"
    "    object N1: TMenuItem\n      Caption = '-'\n    end\n"
    "    object Ver1: TMenuItem\n      Caption = '&Ver'\n"
    "      object Barra1: TMenuItem\n        AutoCheck = True\n        Caption = '&Barra'\n"
    "        Checked = True\n      end\n"
    "      object Grande1: TMenuItem\n        Caption = '&Grande'\n        GroupIndex = 1\n"
    "        RadioItem = True\n      end\n"
    "      object Chica1: TMenuItem\n        Caption = '&Chica'\n        Checked = True\n"
    "        GroupIndex = 1\n        RadioItem = True\n      end\n"
    "    end\n"
    "    object Salir1: TMenuItem\n      Caption = '&Salir'\n      Enabled = False\n    end\n"
    "  end\n"
    "  object Principal: TMainMenu\n    AutoMerge = True\n    Left = 40\n    Top = 8\n"
    "    object Archivo1: TMenuItem\n      Caption = '&Archivo'\n      Hint = 'Los archivos'\n    end\n"
    "  end\n"
    "end\n";

struct MenuForm {
  MenuForm() {
    RegisterStandardControls();
    root = classes::LoadComponent(kMenuForm);
    form = dynamic_cast<TForm*>(root.get());
    for (const char* name : {"Abrir1", "Barra1", "Grande1", "Chica1", "Salir1"}) {
      auto* item = dynamic_cast<TMenuItem*>(root->FindComponent(name));
      item->SetOnClick([this, name](classes::TObject*) { clicked += std::string(name) + " "; });
    }
  }
  TMenuItem* Item(const char* name) const { return dynamic_cast<TMenuItem*>(root->FindComponent(name)); }
  // Shows the form modally while the script runs; answers what `dump` printed.
  std::string Run(const std::string& script) { return vcltest::RunModalScript(*form, script); }
  std::unique_ptr<classes::TComponent> root;
  TForm* form = nullptr;
  std::string clicked;
};

}  // namespace

// The menu opens at the right click and is then the window the script speaks to: its rows are
// 19 pixels high from y = 2, the separator 8 (Ver at 29..48); its sub-menu opens at its right
// edge, level with the row.
TEST(PopupMenus, KeysAndMouseChooseThroughSubMenus) {
  struct Case {
    const char* script;
    const char* clicked;
  } cases[] = {
      {"rclick 50 50\nkey Down\nkey Enter\n", "Abrir1 "},
      {"rclick 50 50\nkey Down\nkey Down\nkey Right\nkey Down\nkey Enter\n", "Grande1 "},  // past the line
      {"rclick 50 50\nkey v\nkey Enter\n", "Barra1 "},                       // the accelerator opens the sub-menu
      {"rclick 50 50\nkey v\nkey Left\nkey Down\nkey Enter\n", ""},          // back out, on to Salir: disabled
      {"rclick 50 50\nkey s\nkey Escape\n", ""},                             // a disabled item's accelerator
      {"rclick 50 50\nclick 20 10\n", "Abrir1 "},                            // the mouse on the first row
      {"rclick 50 50\nclick 20 25\nkey Escape\n", ""},                       // the separator
      {"rclick 50 50\nmove 20 38\nmove 130 38\nclick 130 38\n", "Barra1 "},  // into the sub-menu
      {"rclick 50 50\nclick 250 190\n", ""},                                 // outside every menu
      {"rclick 50 50\nkey Escape\nrclick 50 50\nkey Up\nkey Up\nkey Enter\n", ""},
  };
  for (const Case& c : cases) {
    MenuForm m;
    testing::internal::CaptureStderr();
    m.Run(c.script);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.clicked, c.clicked) << c.script;
  }
  // Choosing an AutoCheck item toggles it; checking a radio item takes its group's check.
  MenuForm m;
  std::string dump = m.Run("rclick 50 50\nkey v\nkey Enter\nrclick 50 50\nkey v\nkey g\ndump\n");
  EXPECT_EQ(m.clicked, "Barra1 Grande1 ") << dump;
  EXPECT_FALSE(m.Item("Barra1")->Checked());
  EXPECT_FALSE(m.Item("Grande1")->Checked());  // not AutoCheck: its handler decides
  m.Item("Grande1")->SetChecked(true);
  EXPECT_FALSE(m.Item("Chica1")->Checked());
}

TEST(PopupMenus, DumpShowsTheOpenMenusAndTheirHighlight) {
  MenuForm m;
  std::string dump = m.Run("rclick 50 50\nkey Down\nkey Down\nkey Right\ndump\nkey Escape\nkey Escape\n");
  EXPECT_NE(dump.find("#32768 \"\" (0,0)-("), std::string::npos) << dump;
  EXPECT_NE(dump.find("items=4 highlight=2 \"&Ver\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("items=3 highlight=0 \"&Barra\""), std::string::npos) << dump;
  EXPECT_EQ(m.clicked, "");
}

namespace {
using vcltest::Rgb;
}  // namespace

TEST(PopupMenus, DrawsHighlightMarksSeparatorsAndDisabledItems) {
  MenuForm m;
  std::string file = testing::TempDir() + "menu_" + std::to_string(::getpid()) + ".png";
  m.Run("rclick 50 50\nkey v\nkey Left\nshot " + file + "\nkey Escape\n");
  gdi::Surface s = gdi::LoadPngFile(file);
  std::remove(file.c_str());
  ASSERT_GT(s.Width(), 60);
  ASSERT_GT(s.Height(), 2 + 19 * 3 + 8);
  // Row 2 (Ver, y 31..49) highlighted; row 0 in the menu colour; the separator's two lines.
  EXPECT_EQ(s.PixelAt(s.Width() - 30, 40), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.PixelAt(s.Width() - 30, 5), Rgb(win::COLOR_MENU));
  EXPECT_EQ(s.PixelAt(20, 24), Rgb(win::COLOR_BTNSHADOW));
  EXPECT_EQ(s.PixelAt(20, 25), Rgb(win::COLOR_BTNHIGHLIGHT));
  // The sub-menu arrow on the highlighted row, in the highlight's text colour.
  bool arrow = false;
  for (int x = s.Width() - 14; x < s.Width() - 2; ++x)
    arrow = arrow || s.PixelAt(x, 40) == Rgb(win::COLOR_HIGHLIGHTTEXT);
  EXPECT_TRUE(arrow);
  // Salir is disabled: grey text with its light shadow, no black.
  bool grey = false, black = false;
  for (int x = 18; x < 60; ++x)
    for (int y = 50; y < 65; ++y) {
      grey = grey || s.PixelAt(x, y) == Rgb(win::COLOR_GRAYTEXT);
      black = black || s.PixelAt(x, y) == Rgb(win::COLOR_MENUTEXT);
    }
  EXPECT_TRUE(grey);
  EXPECT_FALSE(black);
}

TEST(Menus, ShortCutTextsBothWays) {
  struct Case {
    TShortCut shortCut;
    const char* text;
  } cases[] = {
      {ShortCut('S', false, true, false), "Ctrl+S"},
      {ShortCut(win::VK_F5, true, false, false), "Shift+F5"},
      {ShortCut(win::VK_DELETE, false, false, false), "Del"},
      {ShortCut('1', true, true, true), "Shift+Ctrl+Alt+1"},
      {16463, "Ctrl+O"},
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
  }
}

TEST(Menus, ItemsNestInFormFilesAndComeBackUnchanged) {
  MenuForm m;
  EXPECT_EQ(classes::WriteComponent(m.root.get()), kMenuForm);
  auto* menu = dynamic_cast<TPopupMenu*>(m.root->FindComponent("Menu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(m.form->PopupMenu(), menu);
  ASSERT_EQ(menu->Items()->Count(), 4);
  EXPECT_EQ(menu->Items()->Items(2)->Count(), 3);
  EXPECT_EQ(m.Item("Grande1")->Parent(), m.Item("Chica1")->Parent());
  EXPECT_EQ(m.Item("Chica1")->GetParentMenu(), menu);
  EXPECT_EQ(menu->FindItemByShortCut(ShortCut('O', false, true, false)), m.Item("Abrir1"));
  EXPECT_TRUE(m.Item("Abrir1")->IsLine() == false && menu->Items()->Items(1)->IsLine());
  // An item freed leaves its menu.
  delete m.Item("Salir1");
  EXPECT_EQ(menu->Items()->Count(), 3);
  EXPECT_THROW(menu->Items()->Items(3), EMenuError);
}
