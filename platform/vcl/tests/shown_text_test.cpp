// What the standard controls show of a text their form file wrote with characters Windows-1252
// lacks: those characters themselves, not the '?' of the property's Windows-1252 image; a text
// a program sets afterwards shows as it always did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/Streaming.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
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
  std::vector<gdi::COLORREF> Pixels(const std::string& text,
                                    const std::function<void(TControl&)>& change = nullptr) {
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
};

TEST_F(ShownText, ATextFromTheFormFileShowsItsOwnCharacters) {
  for (const Case& c : kCases) {
    auto form = [&](const std::string& value) { return FormWith(c.cls, c.before + value + c.after); };
    std::vector<gdi::COLORREF> wide = Pixels(form(kWide));
    EXPECT_TRUE(wide != Pixels(form(kImage))) << c.cls;
    // Text Windows-1252 has shows as a program's text does; a text the program sets replaces
    // the file's.
    if (c.caption) {
      EXPECT_TRUE(Pixels(form("'Ma'#241'ana'")) ==
                  Pixels(form("'x'"), [](TControl& control) { control.SetText("Ma\xF1" "ana"); }))
          << c.cls;
      EXPECT_TRUE(Pixels(form(kWide), [](TControl& control) { control.SetText("Otro"); }) == Pixels(form("'Otro'")))
          << c.cls;
    }
  }
}

}  // namespace
