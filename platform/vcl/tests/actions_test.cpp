// Actions linked to buttons, check boxes and menu items: what the action says shows on them,
// clicking them runs it, OnUpdate brings it up to date before its menu shows, a freed action
// is forgotten, and form files store only what differs from the linked action.
#include <gtest/gtest.h>

#include <sstream>

#include "ScriptedForm.h"
#include "classes/Streaming.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/StdReg.h"
#include "win/Display.h"
#include "win/InputScript.h"
#include "win/MessageQueue.h"

using namespace vcl;

namespace {

const char* const kActionsForm =
    "object Editor: TForm\n"
    "  Left = 0\n  Top = 0\n  BorderStyle = bsDialog\n  Caption = 'Editor'\n"
    "  ClientHeight = 120\n  ClientWidth = 240\n  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n  Font.Color = clWindowText\n  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n  Font.Style = []\n  OldCreateOrder = False\n"
    "  PopupMenu = Menu\n  PixelsPerInch = 96\n  TextHeight = 13\n"
    "  object Guardar: TButton\n    Left = 8\n    Top = 8\n    Width = 75\n    Height = 25\n"
    "    Action = AccionGuardar\n    TabOrder = 0\n  end\n"
    "  object Ajustar: TCheckBox\n    Left = 8\n    Top = 48\n    Width = 97\n    Height = 17\n"
    "    Action = AccionAjustar\n    State = cbChecked\n    TabOrder = 1\n  end\n"
    "  object Otro: TButton\n    Left = 100\n    Top = 8\n    Width = 75\n    Height = 25\n"
    "    Action = AccionGuardar\n    Caption = 'Otro nombre'\n    TabOrder = 2\n  end\n"
    "  object Acciones: TActionList\n    Left = 200\n    Top = 8\n"
    "    object AccionGuardar: TAction\n      Caption = '&Guardar'\n      Category = 'Archivo'\n"
    "      Hint = 'Guarda el texto'\n      ShortCut = 16467\n    end\n"
    "    object AccionAjustar: TAction\n      AutoCheck = True\n      Caption = '&Ajustar'\n"
    "      Checked = True\n    end\n"
    "  end\n"
    "  object Menu: TPopupMenu\n    Left = 200\n    Top = 40\n"
    "    object Guardar1: TMenuItem\n      Action = AccionGuardar\n    end\n"
    "    object Ajustar1: TMenuItem\n      Action = AccionAjustar\n      AutoCheck = True\n    end\n"
    "  end\n"
    "end\n";

struct ActionsForm {
  ActionsForm() {
    RegisterStandardControls();
    root = classes::LoadComponent(kActionsForm);
    form = dynamic_cast<TForm*>(root.get());
    save = Get<TAction>("AccionGuardar");
    wrap = Get<TAction>("AccionAjustar");
    save->SetOnExecute([this](classes::TObject*) { ++saves; });
  }
  template <class T>
  T* Get(const char* name) const {
    return dynamic_cast<T*>(root->FindComponent(name));
  }
  void Run(const std::string& script) { vcltest::RunModalScript(*form, script); }
  std::unique_ptr<classes::TComponent> root;
  TForm* form = nullptr;
  TAction* save = nullptr;
  TAction* wrap = nullptr;
  int saves = 0;
};

}  // namespace

TEST(Actions, LinkedControlsShowTheActionAndRunIt) {
  ActionsForm f;
  auto* button = f.Get<TButton>("Guardar");
  auto* other = f.Get<TButton>("Otro");
  auto* box = f.Get<TCheckBox>("Ajustar");
  auto* item = f.Get<TMenuItem>("Guardar1");
  EXPECT_EQ(button->Caption(), "&Guardar");
  EXPECT_EQ(other->Caption(), "Otro nombre");  // a caption of its own, read from the file
  EXPECT_EQ(button->Hint(), "Guarda el texto");
  EXPECT_EQ(item->Caption(), "&Guardar");
  EXPECT_EQ(item->ShortCut(), ShortCut('S', false, true, false));
  EXPECT_TRUE(f.Get<TMenuItem>("Ajustar1")->Checked());

  // The mouse, the accelerator and the menu all run the action.
  f.Run("click 40 20\nkey Alt+G\nrclick 150 90\nkey g\n");
  EXPECT_EQ(f.saves, 3);
  // An AutoCheck action toggles, and the box and the item follow.
  f.Run("click 12 56\n");
  EXPECT_FALSE(f.wrap->Checked());
  EXPECT_FALSE(box->Checked());
  EXPECT_FALSE(f.Get<TMenuItem>("Ajustar1")->Checked());

  // What the action says, every client shows.
  f.save->SetEnabled(false);
  f.save->SetCaption("&Salvar");
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(item->Enabled());
  EXPECT_EQ(button->Caption(), "&Salvar");
  EXPECT_EQ(other->Caption(), "&Salvar");
  f.Run("click 40 20\n");
  EXPECT_EQ(f.saves, 3);  // disabled: nothing runs

  // OnUpdate runs before the menu shows: here it enables the action again.
  f.save->SetOnUpdate([&](classes::TObject*) { f.save->SetEnabled(true); });
  f.Run("rclick 150 90\nkey s\n");
  EXPECT_EQ(f.saves, 4);

  // An OnClick of the control's own wins over the action.
  int own = 0;
  button->SetOnClick([&](classes::TObject*) { ++own; });
  button->Click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(f.saves, 4);

  // A freed action is forgotten.
  delete f.save;
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(f.Get<TActionList>("Acciones")->ActionCount(), 1);
}

TEST(Actions, FormFilesStoreOnlyWhatDiffersFromTheAction) {
  ActionsForm f;
  EXPECT_EQ(classes::WriteComponent(f.root.get()), kActionsForm);
  auto* list = f.Get<TActionList>("Acciones");
  ASSERT_EQ(list->ActionCount(), 2);
  EXPECT_EQ(list->Actions(0), f.save);
  EXPECT_EQ(f.save->Category(), "Archivo");
  EXPECT_EQ(f.save->Index(), 0);
}

TEST(Actions, ActionsOfAGroupCheckOneAtATimeAndTheListMayTakeThem) {
  TActionList list(nullptr);
  TAction left(nullptr), right(nullptr);
  for (TAction* a : {&left, &right}) {
    a->SetActionList(&list);
    a->SetGroupIndex(1);
  }
  left.SetChecked(true);
  right.SetChecked(true);
  EXPECT_FALSE(left.Checked());
  int own = 0, byList = 0;
  left.SetOnExecute([&](classes::TObject*) { ++own; });
  list.SetOnExecute([&](TBasicAction* a, bool& handled) {
    ++byList;
    handled = a == &right;
  });
  left.Execute();
  right.Execute();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(byList, 2);
  list.SetState(asSuspended);
  left.Execute();
  EXPECT_EQ(own, 1);  // a suspended list runs nothing
}
