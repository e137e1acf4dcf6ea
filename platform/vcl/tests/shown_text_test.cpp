// What the standard controls show of a text their form file wrote with characters Windows-1252
// lacks: those characters themselves, not the '?' of the property's Windows-1252 image; a text
// a program sets afterwards shows as it always did.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace vcl;

namespace {

// A borderless form holding one control of `cls` with `lines` (its text property among them).
std::string FormWith(const std::string& cls, const std::string& lines) {
  return "object Forma: TForm\n  BorderStyle = bsNone\n  Left = 0\n  Top = 0\n  ClientWidth = 200\n"
         "  ClientHeight = 60\n  object Control: " +
         cls + "\n    Left = 4\n    Top = 4\n    Width = 180\n    Height = 48\n" + lines + "  end\nend\n";
}

class ShownText : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStandardControls();
    previous_ = win::SetDisplay(win::CreateHeadlessDisplay());
  }
  void TearDown() override {
    win::PumpMessages();
    win::SetDisplay(std::move(previous_));
  }
  // The pixels of the form read from `text`, shown; `change` runs on its control first.
  std::vector<gdi::COLORREF> Pixels(const std::string& text, const std::function<void(TControl&)>& change = nullptr) {
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text);
    auto* form = dynamic_cast<TForm*>(root.get());
    EXPECT_NE(form, nullptr);
    if (!form) return {};
    if (change) change(*dynamic_cast<TControl*>(root->FindComponent("Control")));
    form->Show();
    win::PumpMessages();
    const gdi::Surface& s = *win::GetWindowSurface(form->Handle());
    std::vector<gdi::COLORREF> all;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) all.push_back(s.ColorAt(x, y));
    form->Hide();
    return all;
  }
  std::unique_ptr<win::Display> previous_;
};

struct Case {
  const char* cls;
  const char* before;  // the lines before the value
  const char* after;   // and after it
  bool caption;        // the value is the control's own text (a program may set it)
};

// Cyrillic, an arrow and a symbol from a fallback face; each differs from its '?'.
const char* const kWide = "#1048#1084#1103' '#8594' '#9207";
const char* const kImage = "'??? ? ?'";

const Case kCases[] = {
    {"TButton", "    Caption = ", "\n", true},
    {"TCheckBox", "    Caption = ", "\n", true},
    {"TRadioButton", "    Caption = ", "\n", true},
    {"TGroupBox", "    Caption = ", "\n", true},
    {"TPanel", "    Caption = ", "\n", true},
    {"TRadioGroup", "    Items.Strings = (\n      'Uno'\n      ", ")\n", false},
    {"TStaticText", "    Caption = ", "\n", true},
    {"TBitBtn", "    Caption = ", "\n", true},
    {"TSpeedButton", "    Caption = ", "\n", true},
    {"TTabControl", "    Tabs.Strings = (\n      ", ")\n", false},
    {"TPageControl", "    ActivePage = Hoja\n    object Hoja: TTabSheet\n      Caption = ", "\n    end\n", false},
    {"TStatusBar", "    Panels = <\n      item\n        Text = ", "\n        Width = 100\n      end>\n", false},
    {"THeaderControl", "    Sections = <\n      item\n        Text = ", "\n        Width = 100\n      end>\n", false},
    {"TListView", "    ViewStyle = vsReport\n    Columns = <\n      item\n        Caption = ",
     "\n        Width = 100\n      end>\n", false},
    {"TEdit", "    Text = ", "\n", true},
    {"TLabeledEdit", "    Text = ", "\n", true},
    {"TButtonedEdit", "    Text = ", "\n", true},
    {"TMaskEdit", "    Text = ", "\n", true},
    {"TComboBox", "    Text = ", "\n", true},
    {"TMemo", "    Lines.Strings = (\n      'Uno'\n      ", ")\n", false},
    {"TListBox", "    Items.Strings = (\n      'Uno'\n      ", ")\n", false},
    {"TCheckListBox", "    Items.Strings = (\n      'Uno'\n      ", ")\n", false},
    {"TComboBox", "    ItemIndex = 0\n    Items.Strings = (\n      ", ")\n", false},
    {"TComboBox", "    Style = csDropDownList\n    ItemIndex = 0\n    Items.Strings = (\n      ", ")\n", false},
};

TEST_F(ShownText, ATextFromTheFormFileShowsItsOwnCharacters) {
  for (const Case& c : kCases) {
    auto form = [&](const std::string& value) { return FormWith(c.cls, c.before + value + c.after); };
    std::vector<gdi::COLORREF> wide = Pixels(form(kWide));
    EXPECT_TRUE(wide != Pixels(form(kImage))) << c.cls << c.before;
    // Text Windows-1252 has shows as a program's text does; a text the program sets replaces
    // the file's.
    if (c.caption) {
      EXPECT_TRUE(Pixels(form("'Ma'#241'ana'")) == Pixels(form("'x'"),
                                                          [](TControl& control) {
                                                            control.SetText(
                                                                "Ma\xF1"
                                                                "ana");
                                                          }))
          << c.cls;
      EXPECT_TRUE(Pixels(form(kWide), [](TControl& control) { control.SetText("Otro"); }) == Pixels(form("'Otro'")))
          << c.cls;
    }
  }
}

// The stored items of tree and list views keep UTF-16 texts in their bytes (a node's text, an
// item's caption and its sub-items): `Items.NodeData` and `Items.ItemData` as hexadecimal lines.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
void PutInt(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
void PutText(std::string& out, std::u16string_view text) {
  out += static_cast<char>(text.size());
  for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
}
std::string NodeData(std::u16string_view text) {
  std::string record;
  for (int32_t v : {-1, -1, -1, -1, 0, 0, 0}) PutInt(record, v);
  record += '\1';
  PutText(record, text);
  std::string out(1, '\3');
  PutInt(out, 1);
  PutInt(out, int32_t(record.size()));
  return "    Items.NodeData = {\n      " + Hex(out + record) + "}\n";
}
std::string ItemData(std::u16string_view caption, std::u16string_view sub) {
  std::string body;
  PutInt(body, 1);
  for (int32_t v : {-1, -1, -1, 1, -1, 0}) PutInt(body, v);
  PutText(body, caption);
  PutText(body, sub);
  std::string out(1, '\3');
  PutInt(out, int32_t(body.size()));
  return "    ViewStyle = vsReport\n    Columns = <\n      item\n        Width = 80\n      end\n      item\n"
         "        Width = 80\n      end>\n    Items.ItemData = {\n      " +
         Hex(out + body) + "}\n";
}

TEST_F(ShownText, TreeAndListViewItemsShowTheirStoredCharacters) {
  const std::u16string kWideText = u"\u0418\u043C\u044F \u2192", kImageText = u"??? ?";
  struct ItemsCase {
    const char* cls;
    std::string wide, image;
  } cases[] = {
      {"TTreeView", NodeData(kWideText), NodeData(kImageText)},
      {"TListView", ItemData(kWideText, u"x"), ItemData(kImageText, u"x")},
      {"TListView", ItemData(u"x", kWideText), ItemData(u"x", kImageText)},
  };
  for (const ItemsCase& c : cases)
    EXPECT_TRUE(Pixels(FormWith(c.cls, c.wide)) != Pixels(FormWith(c.cls, c.image))) << c.cls;
  // Items changed since they were read are written anew: the characters stay.
  auto changed = [](const std::string& text) {
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text);
    classes::TComponent* control = root->FindComponent("Control");
    if (auto* tree = dynamic_cast<TTreeView*>(control)) tree->Items()->AddChild(nullptr, "b");
    if (auto* list = dynamic_cast<TListView*>(control)) list->Items()->Add()->SetCaption("b");
    return std::string(classes::WriteComponent(root.get()));
  };
  for (const ItemsCase& c : cases) {
    std::string wide = changed(FormWith(c.cls, c.wide)), image = changed(FormWith(c.cls, c.image));
    EXPECT_NE(wide, image) << c.cls;
    EXPECT_TRUE(Pixels(wide) != Pixels(image)) << c.cls;
  }
}

// An edit field shows, measures and takes the characters as written: a click, the arrow keys
// and typed text (those Windows-1252 lacks included) land where the drawn characters are, and
// the program reads the text's Windows-1252 image.
TEST_F(ShownText, AnEditMeasuresAndTakesTheCharactersItShows) {
  struct EditCase {
    const char* cls;
    const char* extra;  // more lines of the control
  };
  const EditCase kEdits[] = {{"TEdit", ""}, {"TMemo", "    WantReturns = True\n"}};
  for (const EditCase& c : kEdits) {
    std::string text = FormWith(
        c.cls, std::string(c.extra) + (std::string(c.cls) == "TMemo" ? "    Lines.Strings = (\n      #1046#8594#1065)\n"
                                                                     : "    Text = #1046#8594#1065\n"));
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text);
    auto* form = dynamic_cast<TForm*>(root.get());
    ASSERT_NE(form, nullptr);
    auto* control = dynamic_cast<TWinControl*>(root->FindComponent("Control"));
    form->Show();
    win::PumpMessages();
    win::HWND edit = control->Handle();
    EXPECT_EQ(win::GetWindowTextW(edit), u"\u0416\u2192\u0429") << c.cls;
    // Just right of the arrow, where the drawn Shcha begins.
    gdi::Font font(control->Font()->LogicalFont());
    win::POINT at{1 + font.TextWidth(std::u16string_view(u"\u0416\u2192")) + 1, 8};
    win::ClientToScreen(edit, at);
    win::ScreenToClient(form->Handle(), at);
    auto run = [](const std::string& script) {
      std::vector<win::ScriptCommand> commands;
      win::ScriptError error;
      ASSERT_TRUE(win::ParseInputScript(script, commands, error)) << error.reason;
      for (const win::ScriptCommand& command : commands) {
        std::ostringstream out;
        std::string reason;
        ASSERT_TRUE(win::RunScriptCommand(command, out, reason)) << reason;
        win::PumpMessages();
      }
    };
    run("click " + std::to_string(at.x) + " " + std::to_string(at.y) + "\ntype \xD0\xB4\xE2\x82\xAC\n");
    EXPECT_EQ(win::GetWindowTextW(edit), u"\u0416\u2192\u0434\u20AC\u0429") << c.cls;
    run("key Home\nkey Right\ntype \xC3\xB1\nkey End\ntype \xF0\x9F\x99\x82\nkey Left\nkey Backspace\n");
    EXPECT_EQ(win::GetWindowTextW(edit), u"\u0416\u00F1\u2192\u0434\u20AC\U0001F642") << c.cls;
    EXPECT_EQ(control->GetText(), "?\xF1??\x80?") << c.cls;
    // The caret after the last character: right where the drawn text ends.
    run("key End\n");
    std::u16string all = win::GetWindowTextW(edit);
    win::POINT caret{1 + font.TextWidth(std::u16string_view(all)), 0};
    win::ClientToScreen(edit, caret);
    win::ScreenToClient(form->Handle(), caret);
    const gdi::Surface& s = *win::GetWindowSurface(form->Handle());
    int row = caret.y + font.Metrics().height / 2;
    if (std::string(c.cls) == "TEdit") {
      win::RECT client;
      win::GetClientRect(edit, client);
      row = caret.y + client.Height() / 2;
    }
    EXPECT_EQ(s.ColorAt(caret.x, row), win::GetSysColor(win::COLOR_WINDOWTEXT)) << c.cls;
    for (int x = caret.x + 1; x < caret.x + 6; ++x)
      EXPECT_EQ(s.ColorAt(x, row), win::GetSysColor(win::COLOR_WINDOW)) << c.cls;
    form->Hide();
  }
}

// Menu items show their captions as written, on the bar, in a drop-down (with the shortcut's
// text beside) and in a pop-up menu.
TEST_F(ShownText, MenuItemsShowTheirCaptionsAsWritten) {
  auto form = [](const std::string& caption) {
    return "object Forma: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsSingle\n  Caption = 'F'\n"
           "  ClientHeight = 120\n  ClientWidth = 200\n  Menu = Barra\n"
           "  object Control: TPanel\n    Left = 0\n    Top = 0\n    Width = 200\n    Height = 120\n"
           "    PopupMenu = Emergente\n  end\n"
           "  object Barra: TMainMenu\n    object Uno: TMenuItem\n      Caption = " +
           caption + "\n      object Dos: TMenuItem\n        Caption = " + caption +
           "\n        ShortCut = 16462\n      end\n    end\n  end\n"
           "  object Emergente: TPopupMenu\n    object Tres: TMenuItem\n      Caption = " +
           caption + "\n    end\n  end\nend\n";
  };
  // The pixels of the bar, of the open drop-down and of the pop-up menu.
  auto shots = [](const std::string& text) {
    std::unique_ptr<classes::TComponent> root = classes::LoadComponent(text);
    auto* f = dynamic_cast<TForm*>(root.get());
    std::vector<std::vector<gdi::COLORREF>> all;
    if (!f) return all;
    std::string file = testing::TempDir() + "menu_" + std::to_string(::getpid()) + ".png";
    auto keep = [&](const gdi::Surface& s) {
      std::vector<gdi::COLORREF> pixels;
      for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) pixels.push_back(s.ColorAt(x, y));
      all.push_back(std::move(pixels));
    };
    f->Show();
    win::PumpMessages();
    keep(*win::GetWindowSurface(f->Handle()));
    f->Hide();
    vcltest::RunModalScript(*f, "key F10\nkey Down\nshot " + file +
                                    "-drop\nkey Escape\nkey Escape\nrclick 50 50\nshot " + file +
                                    "-popup\nkey Escape\n");
    for (const char* suffix : {"-drop", "-popup"}) {
      keep(gdi::LoadPngFile(file + suffix));
      std::remove((file + suffix).c_str());
    }
    return all;
  };
  std::vector<std::vector<gdi::COLORREF>> wide = shots(form(kWide)), image = shots(form(kImage));
  ASSERT_EQ(wide.size(), 3u);
  ASSERT_EQ(image.size(), 3u);
  const char* const kWhere[] = {"bar", "drop-down", "pop-up"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(wide[i].empty()) << kWhere[i];
    EXPECT_TRUE(wide[i] != image[i]) << kWhere[i];
  }
}

// A button and a menu item linked to an action show the action's caption as its file wrote it,
// and only the action stores it when the form is written.
TEST_F(ShownText, ControlsLinkedToAnActionShowItsCaptionAsWritten) {
  auto form = [](const std::string& caption) {
    return "object Forma: TForm\n  Left = 0\n  Top = 0\n  BorderStyle = bsNone\n  ClientHeight = 80\n"
           "  ClientWidth = 200\n  Menu = Barra\n"
           "  object Control: TButton\n    Left = 4\n    Top = 4\n    Width = 180\n    Height = 40\n"
           "    Action = Accion\n    TabOrder = 0\n  end\n"
           "  object Lista: TActionList\n    Left = 8\n    Top = 8\n    object Accion: TAction\n      Caption = " +
           caption +
           "\n    end\n  end\n"
           "  object Barra: TMainMenu\n    Left = 40\n    Top = 8\n    object Uno: TMenuItem\n      Action = Accion\n"
           "    end\n  end\nend\n";
  };
  EXPECT_TRUE(Pixels(form(kWide)) != Pixels(form(kImage)));
  std::unique_ptr<classes::TComponent> root = classes::LoadComponent(form(kWide));
  std::string written(classes::WriteComponent(root.get()));
  EXPECT_EQ(written.find("Caption"), written.rfind("Caption")) << written;  // the action's alone
  EXPECT_NE(written.find("Caption = #1048#1084#1103' '#8594' '#9207"), std::string::npos) << written;
  // The button alone differs too: its face, below the bar.
  std::vector<gdi::COLORREF> wide = Pixels(form(kWide)), image = Pixels(form(kImage));
  ASSERT_EQ(wide.size(), image.size());
  bool buttonDiffers = false;
  for (std::size_t i = std::size_t(200) * 40; i < wide.size(); ++i)
    buttonDiffers = buttonDiffers || wide[i] != image[i];
  EXPECT_TRUE(buttonDiffers);
}

}  // namespace
