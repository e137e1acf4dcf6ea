// A form's menu bar driven by input scripts: Alt, F10 and Alt+letter, the arrows along the bar
// and in the drop-downs, Escape a level at a time, the mouse on the bar; shortcuts of items and
// actions from anywhere in the form; how the bar and an open drop-down look; the client size
// under the bar in form files and in code; items changed while the form is shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "gdi/Gdi.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/Menu.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace vcl;

namespace {

const char* const kBarForm =
    "object Ventana: TForm\n"
    "  Left = 0\n  Top = 0\n  BorderStyle = bsSingle\n  Caption = 'Ventana'\n"
    "  ClientHeight = 200\n  ClientWidth = 300\n  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  Menu = Principal\n  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Nombre: TEdit\n    Left = 8\n    Top = 8\n    Width = 121\n    Height = 21\n    TabOrder = 0\n  end\n"
    "  object Principal: TMainMenu\n    Left = 8\n    Top = 40\n"
    "    object Archivo1: TMenuItem\n      Caption = '&Archivo'\n"
    "      object Nuevo1: TMenuItem\n        Caption = '&Nuevo'\n        ShortCut = 16462\n      end\n"
    "      object Guardar1: TMenuItem\n        Action = Guardar\n      end\n"
    "      object N1: TMenuItem\n        Caption = '-'\n      end\n"
    "      object Salir1: TMenuItem\n        Caption = '&Salir'\n      end\n"
    "    end\n"
    "    object Ver1: TMenuItem\n      Caption = '&Ver'\n"
    "      object Barra1: TMenuItem\n        AutoCheck = True\n        Caption = '&Barra'\n"
    "        Checked = True\n      end\n"
    "      object Grande1: TMenuItem\n        Caption = '&Grande'\n        GroupIndex = 1\n"
    "        RadioItem = True\n      end\n"
    "      object Chica1: TMenuItem\n        Caption = '&Chica'\n        Checked = True\n"
    "        GroupIndex = 1\n        RadioItem = True\n      end\n"
    "      object Tamano1: TMenuItem\n        Caption = '&Tama'#241'o'\n"
    "        object Uno1: TMenuItem\n          Caption = '&Uno'\n        end\n"
    "        object Dos1: TMenuItem\n          Caption = '&Dos'\n        end\n"
    "      end\n"
    "    end\n"
    "    object Ayuda1: TMenuItem\n      Caption = 'A&yuda'\n"
    "      object Acerca1: TMenuItem\n        Caption = '&Acerca de...'\n        ShortCut = 112\n      end\n"
    "    end\n"
    "  end\n"
    "  object Acciones: TActionList\n    Left = 40\n    Top = 40\n"
    "    object Guardar: TAction\n      Caption = '&Guardar'\n      ShortCut = 16467\n    end\n"
    "  end\n"
    "end\n";

struct BarForm {
  BarForm() {
    RegisterStandardControls();
    root = classes::LoadComponent(kBarForm);
    form = dynamic_cast<TForm*>(root.get());
    for (const char* name : {"Nuevo1", "Salir1", "Barra1", "Grande1", "Chica1", "Uno1", "Dos1", "Acerca1"})
      Item(name)->SetOnClick([this, name](classes::TObject*) { clicked += std::string(name) + " "; });
    auto* guardar = dynamic_cast<TAction*>(root->FindComponent("Guardar"));
    guardar->SetOnExecute([this](classes::TObject*) { clicked += "Guardar "; });
    guardar->SetOnUpdate([this, guardar](classes::TObject*) { guardar->SetEnabled(canSave); });
  }
  TMenuItem* Item(const char* name) const { return dynamic_cast<TMenuItem*>(root->FindComponent(name)); }
  std::string Run(const std::string& script) {
    testing::internal::CaptureStderr();
    std::string dump = vcltest::RunModalScript(*form, script);
    testing::internal::GetCapturedStderr();
    return dump;
  }
  std::unique_ptr<classes::TComponent> root;
  TForm* form = nullptr;
  std::string clicked;
  bool canSave = true;
};

// The bar lies 20 pixels above the client area: Archivo from x = 0, Ver and Ayuda after it.
// While a drop-down is open the script speaks to it (its rows 19 pixels high from y = 2).
TEST(MenuBar, KeysAndMouseChooseFromTheBar) {
  struct Case {
    const char* script;
    const char* clicked;
  } cases[] = {
      {"key Alt\nkey Enter\nkey Enter\n", "Nuevo1 "},                         // Alt, then the first drop-down
      {"key F10\nkey Right\nkey Down\nkey Enter\n", "Barra1 "},               // F10, along the bar, open
      {"key Alt+V\nkey g\n", "Grande1 "},                                     // Alt+letter, then the letter
      {"key Alt+A\nkey Right\nkey Enter\n", "Barra1 "},                       // Right opens the neighbour
      {"key Alt+A\nkey Left\nkey Enter\n", "Acerca1 "},                       // Left wraps to the last
      {"key Alt+V\nkey t\nkey Down\nkey Enter\n", "Dos1 "},                   // a sub-menu
      {"key Alt+V\nkey t\nkey Left\nkey Up\nkey Enter\n", "Chica1 "},         // Left closes only the sub-menu
      {"key Alt+V\nkey Escape\nkey Left\nkey Down\nkey Enter\n", "Nuevo1 "},  // Escape: back on the bar
      {"key Alt+V\nkey Escape\nkey Escape\nkey Enter\n", ""},                 // and off it
      {"key Alt\nkey Alt\nkey Enter\n", ""},                                  // Alt again leaves
      {"key Alt+A\nkey Up\nkey Enter\n", "Salir1 "},                          // Up wraps past the line
      {"click 20 -10\nclick 20 10\n", "Nuevo1 "},                             // the mouse on the bar
      {"click 20 -10\nmove 70 -10\nclick 20 10\n", "Barra1 "},                // moving along the bar
      {"click 20 -10\nclick 250 150\n", ""},                                  // a click outside closes
      {"click 20 -10\nclick 20 -10\nkey Enter\n", ""},                        // the open item again closes
      {"key Ctrl+N\nkey F1\n", "Nuevo1 Acerca1 "},                            // shortcuts, any depth
      {"key Ctrl+S\nkey Alt+A\nkey Down\nkey Enter\n", "Guardar Guardar "},   // an action's, and its item
  };
  for (const Case& c : cases) {
    BarForm m;
    m.Run(c.script);
    EXPECT_EQ(m.clicked, c.clicked) << c.script;
  }
  // An action that its OnUpdate disables runs neither from its shortcut nor from the menu.
  BarForm m;
  m.canSave = false;
  m.Run("key Ctrl+S\nkey Alt+A\nkey Down\nkey Enter\nkey Escape\nkey Escape\n");
  EXPECT_EQ(m.clicked, "");
  // AutoCheck and radio items keep their rules when chosen from the bar.
  BarForm r;
  r.Run("key Alt+V\nkey b\nkey Alt+V\nkey g\n");
  EXPECT_FALSE(r.Item("Barra1")->Checked());
}

TEST(MenuBar, DumpShowsTheBarAndItsHotItem) {
  BarForm m;
  std::string dump = m.Run("key Alt\nkey Right\ndump\nkey Escape\n");
  EXPECT_NE(dump.find("Ventana\" (0,0)-(300,200) enabled visible bar=3 hot=1 \"&Ver\""), std::string::npos) << dump;
  dump = m.Run("key Alt+A\ndump\nkey Escape\nkey Escape\ndump\n");
  EXPECT_NE(dump.find("items=4 highlight=0 \"&Nuevo\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("bar=3\n"), std::string::npos) << dump;
}

// The form file's client size is the client area under the bar, and it is written back as read.
TEST(MenuBar, TheClientSizeIsUnderTheBar) {
  BarForm m;
  EXPECT_EQ(m.form->ClientHeight(), 200);
  EXPECT_EQ(m.form->ClientWidth(), 300);
  TForm plain(nullptr);
  plain.SetBorderStyle(TFormBorderStyle::bsSingle);
  plain.SetClientHeight(200);
  EXPECT_EQ(m.form->Height(), plain.Height() + win::GetSystemMetrics(win::SM_CYMENU) + 1);
  EXPECT_EQ(classes::WriteComponent(m.root.get()), kBarForm);
  m.Run("");
  EXPECT_EQ(m.form->ClientHeight(), 200);
}

// An item of the bar with a Break starts a second line of the bar: the click that chose from
// the first item's drop-down now opens the drop-down of the item below it. In a drop-down a
// Break starts a column that the arrow keys go across.
TEST(MenuBar, BreaksMakeLinesOfTheBarAndColumnsOfADropDown) {
  BarForm one;
  EXPECT_EQ((one.Run("click 20 -10\nclick 20 10\n"), one.clicked), "Nuevo1 ");
  BarForm two;
  two.Item("Ver1")->SetBreak(mbBreak);
  two.Run("click 20 -10\nclick 20 10\n");
  EXPECT_EQ(two.clicked, "Barra1 ");
  two.Run("click 20 -30\nclick 20 10\n");
  EXPECT_EQ(two.clicked, "Barra1 Nuevo1 ");
  // In a drop-down of two columns Right and Left go across them before along the bar.
  BarForm columns;
  columns.Item("Salir1")->SetBreak(mbBarBreak);
  columns.Run(
      "key Alt+A\nkey Right\nkey Enter\nkey Alt+A\nkey Right\nkey Left\nkey Enter\n"
      "key Alt+A\nkey Right\nkey Right\nkey Enter\n");
  EXPECT_EQ(columns.clicked, "Salir1 Nuevo1 Barra1 ");
}

// A menu built in code gets the same bar; changing items while the form is shown changes it.
TEST(MenuBar, MenusBuiltInCodeAndChangedWhileShown) {
  RegisterStandardControls();
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetBounds(0, 0, 300, 200);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("&Archivo");
  menu->Items()->Add(file);
  auto* open = new TMenuItem(&form);
  open->SetCaption("&Abrir");
  file->Add(open);
  auto* quit = new TMenuItem(&form);
  quit->SetCaption("&Salir");
  file->Add(quit);
  std::string clicked;
  open->SetOnClick([&](classes::TObject*) { clicked += "Abrir "; });
  quit->SetOnClick([&](classes::TObject*) { clicked += "Salir "; });
  // The parent's OnClick runs as its drop-down opens, and what it changes shows at once.
  file->SetOnClick([&](classes::TObject*) { open->SetEnabled(false); });
  int clientBefore = form.ClientHeight();
  form.SetMenu(menu);
  EXPECT_EQ(form.ClientHeight(), clientBefore - win::GetSystemMetrics(win::SM_CYMENU) - 1);
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  ASSERT_TRUE(win::ParseInputScript("key Alt+A\nkey Enter\nkey Alt+A\nkey Down\nkey Enter\n", commands, error));
  auto previous = win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test"));
  form.Show();
  EXPECT_NE(win::GetMenu(form.Handle()), win::HMENU(0));
  EXPECT_EQ(form.ClientHeight(), clientBefore - win::GetSystemMetrics(win::SM_CYMENU) - 1);
  win::RunMessageLoop();
  EXPECT_EQ(clicked, "Salir ");
  // Items added or taken away: the bar follows, and goes when the menu has no items.
  auto* help = new TMenuItem(&form);
  help->SetCaption("A&yuda");
  menu->Items()->Add(help);
  EXPECT_EQ(win::GetMenuItemCount(win::GetMenu(form.Handle())), 2);
  delete help;
  delete file;
  EXPECT_EQ(win::GetMenu(form.Handle()), win::HMENU(0));
  EXPECT_EQ(form.ClientHeight(), clientBefore);
  form.Hide();
  win::SetDisplay(std::move(previous));
}

using vcltest::Rgb;

bool AnyPixel(const gdi::Surface& s, int x0, int y0, int x1, int y1, gdi::Pixel p) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (s.PixelAt(x, y) == p) return true;
  return false;
}

// The bar: menu-coloured, its captions in the menu text colour with the accelerator underlined.
TEST(MenuBar, DrawsTheBarAboveTheClientArea) {
  BarForm m;
  auto previous = win::SetDisplay(win::CreateHeadlessDisplay());
  m.form->Show();
  win::PumpMessages();
  const gdi::Surface* s = win::GetWindowSurface(m.form->Handle());
  ASSERT_NE(s, nullptr);
  win::RECT client = win::GetClientAreaInSurface(m.form->Handle());
  int barTop = client.top - win::GetSystemMetrics(win::SM_CYMENU) - 1;
  EXPECT_EQ(s->PixelAt(client.right - 5, barTop + 5), Rgb(win::COLOR_MENU));
  EXPECT_TRUE(AnyPixel(*s, client.left, barTop, client.left + 50, client.top, Rgb(win::COLOR_MENUTEXT)));
  // The underline of the A of Archivo: a run of text-coloured pixels on one line.
  int longest = 0;
  for (int y = barTop; y < client.top; ++y) {
    int run = 0;
    for (int x = client.left; x < client.left + 16; ++x) {
      run = s->PixelAt(x, y) == Rgb(win::COLOR_MENUTEXT) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GE(longest, 5);
  m.form->Hide();
  win::SetDisplay(std::move(previous));
}

// An open drop-down: the first row highlighted, the shortcut's text right-aligned, the check
// mark and the radio dot.
TEST(MenuBar, DrawsAnOpenDropDown) {
  std::string file = testing::TempDir() + "dropdown_" + std::to_string(::getpid()) + ".png";
  BarForm m;
  m.Run("key Alt+A\nshot " + file + "\nkey Escape\nkey Escape\n");
  gdi::Surface s = gdi::LoadPngFile(file);
  std::remove(file.c_str());
  ASSERT_GT(s.Width(), 80);
  EXPECT_EQ(s.PixelAt(s.Width() / 2, 5), Rgb(win::COLOR_HIGHLIGHT));
  EXPECT_TRUE(AnyPixel(s, s.Width() - 45, 3, s.Width() - 18, 20, Rgb(win::COLOR_HIGHLIGHTTEXT)));  // "Ctrl+N"
  EXPECT_TRUE(AnyPixel(s, s.Width() - 45, 22, s.Width() - 18, 39, Rgb(win::COLOR_MENUTEXT)));      // "Ctrl+S"
  BarForm v;
  v.Run("key Alt+V\nkey Down\nshot " + file + "\nkey Escape\nkey Escape\n");
  s = gdi::LoadPngFile(file);
  std::remove(file.c_str());
  EXPECT_TRUE(AnyPixel(s, 4, 3, 14, 20, Rgb(win::COLOR_MENUTEXT)));         // Barra's tick
  EXPECT_EQ(s.PixelAt(s.Width() / 2, 25), Rgb(win::COLOR_HIGHLIGHT));       // Grande highlighted,
  EXPECT_FALSE(AnyPixel(s, 4, 22, 14, 39, Rgb(win::COLOR_HIGHLIGHTTEXT)));  // with no mark
  EXPECT_TRUE(AnyPixel(s, 4, 41, 14, 58, Rgb(win::COLOR_MENUTEXT)));        // Chica's dot
}

// Pictures left of the captions (from the menu's Images, or an item's own Bitmap whose
// bottom-left colour is transparent) and a Break that starts a new column; all of it is kept
// by the form file.
TEST(MenuBar, DrawsPicturesAndColumnsInADropDown) {
  RegisterStandardControls();
  auto formText = [](const char* breakLine) {
    return std::string(
               "object Ventana: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsSingle\n  Caption = 'V'\n"
               "  ClientHeight = 120\n  ClientWidth = 240\n  Menu = Principal\n"
               "  object Principal: TMainMenu\n    Images = Dibujos\n"
               "    object Archivo1: TMenuItem\n      Caption = '&Archivo'\n"
               "      object Nuevo1: TMenuItem\n        Caption = '&Nuevo'\n        ImageIndex = 0\n      end\n"
               "      object Abrir1: TMenuItem\n        Caption = 'A&brir'\n      end\n"
               "      object Salir1: TMenuItem\n") +
           breakLine +
           "        Caption = '&Salir'\n      end\n    end\n  end\n"
           "  object Dibujos: TImageList\n  end\nend\n";
  };
  const gdi::COLORREF kRed = gdi::RGB(230, 0, 0), kBlue = gdi::RGB(0, 0, 230);
  // The form read from `text` with a red picture in its list and a blue bitmap on Abrir.
  auto load = [&](const std::string& text) {
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text);
    TBitmap red, blue;
    for (TBitmap* b : {&red, &blue}) {
      b->SetWidth(16);
      b->SetHeight(16);
      b->Canvas()->Brush()->SetColor(TColor(b == &red ? kRed : kBlue));
      b->Canvas()->FillRect(TRect{0, 0, 16, 16});
    }
    blue.Canvas()->SetPixels(0, 15, clWhite);
    dynamic_cast<TCustomImageList*>(root->FindComponent("Dibujos"))->Add(&red, nullptr);
    dynamic_cast<TMenuItem*>(root->FindComponent("Abrir1"))->SetBitmap(&blue);
    return root;
  };
  std::string file = testing::TempDir() + "pictures_" + std::to_string(::getpid()) + ".png";
  auto dropDown = [&](const std::string& text) {
    std::unique_ptr<classes::TComponent> root = load(text);
    testing::internal::CaptureStderr();
    vcltest::RunModalScript(*dynamic_cast<TForm*>(root.get()),
                            "key Alt+A\nshot " + file + "\nkey Escape\nkey Escape\n");
    testing::internal::GetCapturedStderr();
    gdi::Surface s = gdi::LoadPngFile(file);
    std::remove(file.c_str());
    return s;
  };
  gdi::Surface one = dropDown(formText("")), two = dropDown(formText("        Break = mbBarBreak\n"));
  ASSERT_GT(one.Height(), 40);
  int row = (one.Height() - 4) / 3;  // three rows in one column
  EXPECT_TRUE(AnyPixel(one, 1, 2, 19, 2 + row, gdi::ColorToPixel(kRed))) << "Nuevo's picture";
  EXPECT_TRUE(AnyPixel(one, 1, 2 + row, 19, 2 + 2 * row, gdi::ColorToPixel(kBlue))) << "Abrir's bitmap";
  EXPECT_FALSE(AnyPixel(one, 1, 2 + 2 * row, 19, 2 + 3 * row, gdi::ColorToPixel(kBlue))) << "Salir has none";
  // With the break Salir stands in a second column beside the first.
  EXPECT_EQ(two.Height(), one.Height() - row);
  EXPECT_GT(two.Width(), one.Width() + 20);
  // Read and written back, the form keeps the list, the break and the bitmap.
  std::unique_ptr<classes::TComponent> root = load(formText("        Break = mbBarBreak\n"));
  std::string written = classes::WriteComponent(root.get());
  for (const char* kept : {"Images = Dibujos", "Break = mbBarBreak", "Bitmap.Data = {"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept;
  EXPECT_EQ(std::string(classes::WriteComponent(classes::LoadComponent(written).get())), written);
}

}  // namespace
