// The object inspector on a form read in design mode, driven by input scripts as a user drives
// it: rows by kind, the multiple selection, in-place values and their refusal, value lists,
// sets, sub-objects, dialog editors (the odometer's style dialog, the lines dialog) and
// events. A small design host records every change the inspector brackets.
#include <gtest/gtest.h>

#include <sstream>

#include "ObjectInspector.h"
#include "classes/Streaming.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "widgetkit/Odometro2.h"
#include "widgetkit/Odometro4.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"

namespace {

using rtl::AnsiString;

const char kForm[] = R"(object Form1: TForm1
  Left = 0
  Top = 0
  Caption = 'Form1'
  ClientHeight = 300
  ClientWidth = 400
  object Odometro41: TOdometro4
    Left = 8
    Top = 8
  end
  object Odometro42: TOdometro4
    Left = 8
    Top = 40
  end
  object Odometro21: TOdometro2
    Left = 8
    Top = 72
    Style = [osBorder, osZeroes]
  end
  object Odometro22: TOdometro2
    Left = 8
    Top = 104
    Style = [osSeparator]
  end
  object Button1: TButton
    Left = 120
    Top = 8
    Caption = 'Button1'
  end
  object Memo1: TMemo
    Left = 120
    Top = 40
  end
  object PopupMenu1: TPopupMenu
  end
  object StatusBar1: TStatusBar
    Panels = <
      item
        Text = 'uno'
        Width = 50
      end
      item
        Text = 'dos'
        Width = 60
      end>
  end
  object ListBox1: TListBox
    Left = 200
    Top = 120
  end
  object ComboBox1: TComboBox
    Left = 200
    Top = 200
  end
end
)";

// A design host that selects what it is told and records each change as "begin NAME" and
// "kept"/"dropped".
class RecordingHost : public designer::IDesignHost {
 public:
  classes::TComponent* Root() const override { return root; }
  std::vector<classes::TComponent*> Selection() const override { return selection; }
  void Select(const std::vector<classes::TComponent*>& components) override { selection = components; }
  void BeginChange(const std::string& description) override { log.push_back("begin " + description); }
  void EndChange(bool changed) override { log.push_back(changed ? "kept" : "dropped"); }
  std::string NewHandlerName(classes::TComponent* component, const std::string& eventName) override {
    std::string event = eventName.rfind("On", 0) == 0 ? eventName.substr(2) : eventName;
    return (component == root ? std::string("Form") : component->Name()) + event;
  }
  void FocusForm() override { ++formFocused; }

  classes::TComponent* root = nullptr;
  std::vector<classes::TComponent*> selection;
  std::vector<std::string> log;
  int formFocused = 0;
};

class InspectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vcl::RegisterStandardClasses();
    classes::RegisterClass(vcl::TStatusBar::ClassInfo());
    Odometro2::Register();
    Odometro4::Register();
  }

  void SetUp() override {
    previous_ = win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& r) {
      boxes_.push_back(r.Text);
      return win::IDOK;
    });
    Load();
  }

  void TearDown() override {
    main_.reset();
    win::SetMessageBoxPresenter(previous_);
  }

  // The form read afresh, an inspector on a window of its own, nothing recorded yet.
  void Load() {
    main_.reset();
    host_ = RecordingHost();
    boxes_.clear();
    classes::TReadOptions options;
    options.Designing = true;
    options.DesignRootClass = &vcl::TForm::ClassInfo();
    form_ = classes::LoadComponent(std::string_view(kForm), options);
    host_.root = form_.get();
    main_ = std::make_unique<vcl::TForm>(nullptr);
    main_->SetCaption("Inspector");
    main_->SetClientWidth(260);
    main_->SetClientHeight(520);
    main_->SetKeyPreview(true);
    inspector_ = new designer::TObjectInspector(main_.get(), host_);
    inspector_->SetParent(main_.get());
    inspector_->SetAlign(vcl::alClient);
    // The designer's window gives F11 to the inspector wherever the keyboard is.
    main_->SetOnKeyDown(vcl::TKeyEvent([this](classes::TObject*, uint16_t& key, vcl::TShiftState) {
      if (key == win::VK_F11) {
        inspector_->FocusSearch();
        key = 0;
      }
    }));
  }

  classes::TComponent* C(const char* name) { return form_->FindComponent(name); }

  void SelectNames(std::initializer_list<const char*> names) {
    host_.selection.clear();
    for (const char* n : names) host_.selection.push_back(C(n));
    inspector_->SelectionChanged();
  }

  // Shows the inspector's window modally while the script runs; returns what `dump` wrote.
  std::string Run(const std::string& script) {
    std::vector<win::ScriptCommand> commands;
    win::ScriptError error;
    EXPECT_TRUE(win::ParseInputScript(script, commands, error)) << error.line << ": " << error.reason;
    std::ostringstream out;
    win::SetDisplay(win::CreateScriptedHeadlessDisplay(commands, "test", &out));
    main_->ShowModal();
    win::SetDisplay(win::CreateHeadlessDisplay());
    return out.str();
  }

  // The rows as "name = value", in order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const auto& p : inspector_->ShownRows()) rows.push_back(rtl::AnsiToUtf8(p.Text));
    return rows;
  }
  bool HasRow(const std::string& text) {
    auto rows = Rows();
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  }
  // The centre of the value cell of the row named `name` ("" when it is not shown).
  std::string ValueCell(const std::string& name) {
    for (const auto& p : inspector_->ShownRows())
      if (rtl::AnsiToUtf8(p.Text).rfind(name + " = ", 0) == 0)
        return std::to_string(p.Rect.left + (p.Rect.right - p.Rect.left) * 3 / 5) + " " +
               std::to_string((p.Rect.top + p.Rect.bottom) / 2);
    ADD_FAILURE() << "no row " << name;
    return "0 0";
  }
  int64_t Ord(const char* component, const char* prop) {
    classes::TComponent* c = C(component);
    return c->ClassType().FindProperty(prop)->GetOrd(c);
  }

  std::unique_ptr<classes::TComponent> form_;
  std::unique_ptr<vcl::TForm> main_;
  designer::TObjectInspector* inspector_ = nullptr;
  RecordingHost host_;
  std::vector<AnsiString> boxes_;
  win::MessageBoxPresenter previous_;
};

TEST_F(InspectorTest, ListsTheComponentsAndTheSelectionsPropertiesAlphabetically) {
  SelectNames({"Odometro41"});
  std::string dump = Run("dump\n");
  EXPECT_NE(dump.find("\"Odometro41: TOdometro4\""), std::string::npos) << dump;
  auto rows = Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    return rtl::CompareText(a.substr(0, a.find(" = ")), b.substr(0, b.find(" = "))) < 0;
  }));
  EXPECT_TRUE(HasRow("Style = (TStyleProperty)"));
  EXPECT_TRUE(HasRow("Left = 8"));
  EXPECT_TRUE(HasRow("Name = Odometro41"));
  EXPECT_FALSE(HasRow("OnClick = "));  // events have their own tab
}

TEST_F(InspectorTest, AMultipleSelectionShowsWhatAllHaveAndSetsItOnAll) {
  SelectNames({"Odometro41", "Odometro42"});
  EXPECT_FALSE(HasRow("Style = (TStyleProperty)"));  // the style dialog serves one component
  EXPECT_FALSE(HasRow("Name = Odometro41"));
  EXPECT_TRUE(HasRow("NumDigits = 5"));
  Run("key F11\ntype NumDigits\nkey Enter\ntype 7\nkey Enter\n");
  EXPECT_EQ(Ord("Odometro41", "NumDigits"), 7);
  EXPECT_EQ(Ord("Odometro42", "NumDigits"), 7);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"begin Set NumDigits", "kept"}));
}

TEST_F(InspectorTest, TypedValuesAreSetOrRefusedWithTheClassLibrarysMessage) {
  struct Case {
    const char* component;
    const char* prop;
    const char* typed;
    int64_t expected;
    const char* message;  // "" when the value is taken
  };
  const Case cases[] = {
      {"Button1", "Left", "abc", 120, "'abc' is not a valid integer value."},
      {"Button1", "Left", "200", 200, ""},
      {"Odometro41", "NumDigits", "9", 9, ""},
      {"Memo1", "Color", "clRed", vcl::clRed, ""},
      {"Memo1", "Color", "clNoSuchColour", vcl::clWindow, "'clNoSuchColour' is not a valid integer value."},
      {"Button1", "Visible", "Nope", 1, "Invalid property value."},
  };
  for (const Case& c : cases) {
    Load();
    SelectNames({c.component});
    Run(std::string("key F11\ntype ") + c.prop + "\nkey Enter\ntype " + c.typed + "\nkey Enter\n");
    EXPECT_EQ(Ord(c.component, c.prop), c.expected) << c.prop << " " << c.typed;
    bool refused = *c.message != 0;
    ASSERT_EQ(host_.log.size(), 2u) << c.typed;
    EXPECT_EQ(host_.log[1], refused ? "dropped" : "kept") << c.typed;
    if (refused) {
      ASSERT_EQ(boxes_.size(), 1u) << c.typed;
      EXPECT_EQ(boxes_[0], c.message);
      // The row shows the value the component kept.
      EXPECT_TRUE(HasRow(
          std::string(c.prop) + " = " +
          rtl::AnsiToUtf8(
              vcl::GetPropertyEditor(C(c.component), C(c.component)->ClassType().FindProperty(c.prop))->GetValue())));
    } else {
      EXPECT_TRUE(boxes_.empty()) << rtl::AnsiToUtf8(boxes_.empty() ? "" : boxes_[0]);
    }
  }
}

TEST_F(InspectorTest, ValueListsDropDownAndDoubleClickCycles) {
  SelectNames({"Memo1"});
  // Alt+Down opens the list of Align; Down and Enter take the next name.
  Run("key F11\ntype Align\nkey Enter\nkey Escape\nkey Alt+Down\nkey Down\nkey Enter\n");
  EXPECT_EQ(Ord("Memo1", "Align"), 1);  // alTop after alNone
  EXPECT_TRUE(HasRow("Align = alTop"));
  SelectNames({"Button1"});
  Run("key F11\ntype Visible\n");
  Run("dblclick " + ValueCell("Visible") + "\n");
  EXPECT_EQ(Ord("Button1", "Visible"), 0);
  // A component reference lists the fitting components of the form.
  auto* button = C("Button1");
  auto editor = vcl::GetPropertyEditor(button, button->ClassType().FindProperty("PopupMenu"));
  EXPECT_EQ(editor->GetValues(), std::vector<AnsiString>{"PopupMenu1"});
  Run("key F11\ntype PopupMenu\nkey Enter\nkey Escape\nkey F4\nkey Down\nkey Enter\n");
  EXPECT_EQ(static_cast<vcl::TControl*>(button)->PopupMenu(), C("PopupMenu1"));
}

TEST_F(InspectorTest, TOdometro2HasTheOrdinarySetEditor) {
  SelectNames({"Odometro21"});
  EXPECT_TRUE(HasRow("Style = [osBorder,osZeroes]"));
  // Right opens the set: one True/False row per member; typing False takes a member out.
  Run("key F11\ntype Style\nkey Enter\nkey Escape\nkey Right\nkey Down\ntype False\nkey Enter\n");
  EXPECT_TRUE(HasRow("osSeparator = False"));
  EXPECT_TRUE(HasRow("osZeroes = True"));
  EXPECT_TRUE(HasRow("Style = [osZeroes]"));
  EXPECT_EQ(Ord("Odometro21", "Style"), 4);
  // A double click on a member flips it.
  Run("dblclick " + ValueCell("osSeparator") + "\n");
  EXPECT_EQ(Ord("Odometro21", "Style"), 6);
  // With two odometers selected a member goes in or out of each one's own set.
  SelectNames({"Odometro21", "Odometro22"});
  Run("key F11\ntype Style\nkey Enter\nkey Down\ntype True\nkey Enter\n");
  EXPECT_EQ(Ord("Odometro21", "Style"), 7);
  EXPECT_EQ(Ord("Odometro22", "Style"), 3);
}

TEST_F(InspectorTest, SubObjectsExpandIntoTheirProperties) {
  SelectNames({"Button1", "Memo1"});
  Run("key F11\ntype Font\nkey Enter\nkey Escape\nkey Right\n");
  auto size = [this] { return static_cast<vcl::TControl*>(C("Button1"))->Font()->Size(); };
  EXPECT_TRUE(HasRow("Size = " + std::to_string(size())));
  EXPECT_TRUE(HasRow("Style = []"));
  // A click on the value edits what it shows; both selected components take the new size.
  Run("click " + ValueCell("Size") + "\nkey Backspace\nkey Backspace\ntype 12\nkey Enter\n");
  EXPECT_EQ(size(), 12);
  EXPECT_EQ(static_cast<vcl::TControl*>(C("Memo1"))->Font()->Size(), 12);
  EXPECT_TRUE(HasRow("Size = 12"));  // still open
}

TEST_F(InspectorTest, CollectionsOpenIntoTheirItems) {
  SelectNames({"StatusBar1"});
  Run("key F11\ntype Panels\nkey Enter\nkey Right\n");
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"Panels = (TControlItems)", "[0] = (TStatusPanel)", "[1] = (TStatusPanel)"}));
  // An item opens into its properties (Enter opens it as Right does), which are set as any other.
  Run("key Down\nkey Down\nkey Enter\n");
  EXPECT_TRUE(HasRow("Text = dos"));
  Run("click " + ValueCell("Text") + "\nkey Backspace\nkey Backspace\nkey Backspace\ntype tres\nkey Enter\n");
  auto* bar = static_cast<vcl::TStatusBar*>(C("StatusBar1"));
  EXPECT_EQ(static_cast<vcl::TStatusPanel*>(bar->Panels()->Items(1))->Text(), "tres");
  EXPECT_EQ(host_.log, (std::vector<std::string>{"begin Set Text", "kept"}));
}

TEST_F(InspectorTest, DialogEditorsRunFromCtrlEnterAsOneChange) {
  SelectNames({"Odometro41"});
  // The style dialog: Alt+S unchecks Separadores, Alt+V closes.
  std::string dump = Run("key F11\ntype Style\nkey Ctrl+Enter\ndump\nkey Alt+S\nkey Alt+V\n");
  EXPECT_NE(dump.find("Estilo de TOdometro"), std::string::npos) << dump;
  EXPECT_EQ(Ord("Odometro41", "Style"), 5);
  EXPECT_TRUE(HasRow("Style = (TStyleProperty)"));
  EXPECT_EQ(host_.log, (std::vector<std::string>{"begin Edit Style", "kept"}));

  // The lines dialog of a memo: OK takes the lines, Cancel leaves them.
  SelectNames({"Memo1"});
  Run("key F11\ntype Lines\nkey Ctrl+Enter\ntype uno\nkey Enter\ntype dos\nkey Tab\nkey Enter\n");
  EXPECT_TRUE(HasRow("Lines = (TStrings)"));
  auto* memo = static_cast<vcl::TMemo*>(C("Memo1"));
  ASSERT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), "dos");
  Run("key F11\ntype Lines\nkey Ctrl+Enter\ntype tres\nkey Escape\n");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(host_.log.back(), "dropped");
  // The lines go to every selected component, each through its own class's property.
  SelectNames({"ListBox1", "ComboBox1"});
  Run("key F11\ntype Items\nkey Ctrl+Enter\ntype cuatro\nkey Tab\nkey Enter\n");
  EXPECT_EQ(static_cast<vcl::TListBox*>(C("ListBox1"))->Items()->Text(), "cuatro\r\n");
  EXPECT_EQ(static_cast<vcl::TComboBox*>(C("ComboBox1"))->Items()->Text(), "cuatro\r\n");
}

TEST_F(InspectorTest, EventsGetHandlerNamesThatTheFormFileKeeps) {
  SelectNames({"Button1"});
  inspector_->SetActivePage(1);
  EXPECT_TRUE(HasRow("OnClick = "));
  EXPECT_FALSE(HasRow("Left = 120"));
  Run("dblclick " + ValueCell("OnClick") + "\n");
  EXPECT_TRUE(HasRow("OnClick = Button1Click"));
  // A name typed is taken as it is.
  Run("key F11\ntype OnEnter\nkey Enter\ntype EntraBoton\nkey Enter\n");
  AnsiString text = classes::WriteComponent(form_.get());
  EXPECT_NE(text.find("OnClick = Button1Click"), std::string::npos) << text;
  EXPECT_NE(text.find("OnEnter = EntraBoton"), std::string::npos) << text;
  EXPECT_EQ(host_.log, (std::vector<std::string>{"begin Set OnClick", "kept", "begin Set OnEnter", "kept"}));
}

TEST_F(InspectorTest, TheSearchFiltersAndEscapeGivesTheKeyboardBack) {
  SelectNames({"Button1"});
  Run("key F11\ntype Capt\n");
  EXPECT_EQ(Rows(), std::vector<std::string>{"Caption = Button1"});
  Run("key F11\ntype zzz\nkey Escape\n");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(host_.formFocused, 1);
}

TEST_F(InspectorTest, TheWheelScrollsTheRows) {
  SelectNames({"Memo1"});
  Run("dump\n");
  std::vector<std::string> before = Rows();
  ASSERT_GT(before.size(), 4u);
  // The grid is the inspector's last control, filling what the list, tabs and search leave.
  auto* grid = static_cast<vcl::TWinControl*>(inspector_->Controls(inspector_->ControlCount() - 1));
  win::SendMessage(grid->Handle(), win::WM_MOUSEWHEEL, static_cast<win::WPARAM>(static_cast<uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(Rows().front(), before[3]);
  win::SendMessage(grid->Handle(), win::WM_MOUSEWHEEL, static_cast<win::WPARAM>(120) << 16, 0);
  EXPECT_EQ(Rows(), before);
}

TEST_F(InspectorTest, TheComponentListSelectsThroughTheHost) {
  SelectNames({"Button1"});
  std::string dump = Run("click 100 10\nkey Down\nkey Enter\ndump\n");
  ASSERT_EQ(host_.selection.size(), 1u) << dump;
  EXPECT_EQ(host_.selection[0], C("Memo1")) << dump;
  // (A memo has more rows than the grid shows: its name is found by the search.)
  Run("key F11\ntype Name\n");
  EXPECT_TRUE(HasRow("Name = Memo1"));
  // A component renamed in the grid is listed by its new name; a name taken is refused.
  dump = Run("key Enter\ntype Notas\nkey Enter\ndump\n");
  EXPECT_NE(dump.find("\"Notas: TMemo\""), std::string::npos) << dump;
  Run("key F11\ntype Name\nkey Enter\ntype Button1\nkey Enter\n");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(C("Notas"), host_.selection[0]);
}

}  // namespace
