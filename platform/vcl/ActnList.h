// Actions: TAction, one command of a program with its Caption, Enabled, Checked, Hint,
// ShortCut and Visible, kept in a TActionList; controls and menu items linked to an action
// through their Action property show what it says and run it when clicked (OnExecute), and
// OnUpdate lets the program bring the action up to date before it is shown (UpdateActions).
//
// A link (TActionLink) is the client's side: it hears every change of the action and its end.
#pragma once

#include <functional>
#include <vector>

#include "classes/Classes.h"
#include "vcl/Menus.h"

namespace vcl {

class TBasicAction;

// What a client keeps while it is linked to an action. `changed` runs after every change of
// the action; `freed` when the action goes away (the link is dead afterwards).
class TActionLink {
 public:
  TActionLink(TBasicAction* action, std::function<void()> changed, std::function<void()> freed);
  ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;
  TBasicAction* Action() const { return action_; }

 private:
  friend class TBasicAction;
  TBasicAction* action_;
  std::function<void()> changed_, freed_;
};

class TBasicAction : public classes::TComponent {
  KW_CLASS(TBasicAction, classes::TComponent)
  explicit TBasicAction(classes::TComponent* owner);
  ~TBasicAction() override;  // tells its clients

  // Runs OnExecute; false when there is none.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();
  const classes::TNotifyEvent& OnExecute() const { return onExecute_; }
  void SetOnExecute(classes::TNotifyEvent e) { onExecute_ = std::move(e); }
  const classes::TNotifyEvent& OnUpdate() const { return onUpdate_; }
  void SetOnUpdate(classes::TNotifyEvent e) { onUpdate_ = std::move(e); }

 protected:
  // Tells the linked clients that something they show changed.
  void Changed();

 private:
  friend class TActionLink;
  std::vector<TActionLink*> links_;
  classes::TNotifyEvent onExecute_, onUpdate_;
};

class TActionList;

// An action of an action list (its parent in form files).
class TContainedAction : public TBasicAction {
  KW_CLASS(TContainedAction, TBasicAction)
  explicit TContainedAction(classes::TComponent* owner);
  ~TContainedAction() override;
  TActionList* ActionList() const { return actionList_; }
  void SetActionList(TActionList* list);
  const rtl::AnsiString& Category() const { return category_; }
  void SetCategory(const rtl::AnsiString& c) { category_ = c; }
  int Index() const;

  bool HasParent() const override { return true; }
  classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(classes::TComponent* parent) override;

 private:
  friend class TActionList;
  TActionList* actionList_ = nullptr;
  rtl::AnsiString category_;
};

class TCustomAction : public TContainedAction {
  KW_CLASS(TCustomAction, TContainedAction)
  explicit TCustomAction(classes::TComponent* owner);

  const rtl::AnsiString& Caption() const { return caption_; }
  void SetCaption(const rtl::AnsiString& c);
  bool Checked() const { return checked_; }
  // Checking an action of a GroupIndex unchecks the others of its list in that group.
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  const rtl::AnsiString& Hint() const { return hint_; }
  void SetHint(const rtl::AnsiString& h);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s);
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v);
  int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(int32_t v) { helpContext_ = v; }
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  int32_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int32_t v) { groupIndex_ = v; }

  // A disabled action does nothing; AutoCheck toggles Checked first; the list's OnExecute may
  // handle it before the action's own.
  bool Execute() override;
  bool Update() override;

 protected:
  int32_t ShortCutValue() const { return shortCut_; }
  void SetShortCutValue(int32_t v) { SetShortCut(TShortCut(v & 0xFFFF)); }

 private:
  rtl::AnsiString caption_, hint_;
  bool checked_ = false, enabled_ = true, visible_ = true, autoCheck_ = false;
  TShortCut shortCut_ = 0;
  int32_t imageIndex_ = -1, helpContext_ = 0, groupIndex_ = 0;
};

class TAction : public TCustomAction {
  KW_CLASS(TAction, TCustomAction)
  explicit TAction(classes::TComponent* owner);
  static void Publish(classes::Published<TAction>& p);
};

// The list's OnExecute / OnUpdate: see the action first; Handled = true stops it there.
using TActionEvent = classes::TEvent<void(TBasicAction* Action, bool& Handled)>;

enum TActionListState : uint8_t { asNormal, asSuspended, asSuspendedEnabled };
KW_ENUM_TYPE(TActionListState, "asNormal", "asSuspended", "asSuspendedEnabled")

class TActionList : public classes::TComponent {
  KW_CLASS(TActionList, classes::TComponent)
  explicit TActionList(classes::TComponent* owner);
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int index) const;
  TActionListState State() const { return state_; }
  void SetState(TActionListState s) { state_ = s; }
  // Runs every action's Update (OnUpdate), as a program does while it waits for input.
  void UpdateActions();
  // Answers whether the list took the action (its OnExecute / OnUpdate set Handled).
  bool ExecuteAction(TBasicAction* action);
  bool UpdateAction(TBasicAction* action);
  const TActionEvent& OnExecute() const { return onExecute_; }
  void SetOnExecute(TActionEvent e) { onExecute_ = std::move(e); }
  const TActionEvent& OnUpdate() const { return onUpdate_; }
  void SetOnUpdate(TActionEvent e) { onUpdate_ = std::move(e); }

  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;
  static void Publish(classes::Published<TActionList>& p);

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  TActionListState state_ = asNormal;
  TActionEvent onExecute_, onUpdate_;
};

// Updates the actions of every action list that `root` owns (a form and its lists).
void UpdateActions(classes::TComponent* root);
// Runs the action of this shortcut among the action lists `root` owns, after its OnUpdate,
// when it is enabled then; false when no enabled action has it.
bool ExecuteActionShortCut(classes::TComponent* root, TShortCut shortCut);

}  // namespace vcl
