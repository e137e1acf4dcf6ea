// TActionLink, TBasicAction, TContainedAction, TCustomAction, TAction and TActionList.
#include "vcl/ActnList.h"

#include <algorithm>

namespace vcl {

// ---- TActionLink ---------------------------------------------------------------------------

TActionLink::TActionLink(TBasicAction* action, std::function<void()> changed, std::function<void()> freed)
    : action_(action), changed_(std::move(changed)), freed_(std::move(freed)) {
  // Action and link hold plain pointers to each other: the link enters itself here and its
  // destructor takes it out, so the action never calls a link that is gone.
  if (action_) action_->links_.push_back(this);
}

TActionLink::~TActionLink() {
  // The pointer is null if the action was destroyed first, and then there is no list to leave.
  if (action_) std::erase(action_->links_, this);
}

// ---- TBasicAction ----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TBasicAction)

TBasicAction::TBasicAction(classes::TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  // Each client forgets the action (and usually frees its link) as it hears of it.
  std::vector<TActionLink*> links = links_;
  // Both sides are cut before freed_ runs. That callback may delete the link, whose destructor
  // must then find a null action_ and leave this half-destroyed object alone. The link isn't
  // touched after the call.
  links_.clear();
  for (TActionLink* link : links) {
    link->action_ = nullptr;
    if (link->freed_) link->freed_();
  }
}

// The result tells whether a handler is assigned, not what the handler achieved.
bool TBasicAction::Execute() {
  if (!onExecute_) return false;
  onExecute_(this);
  return true;
}

bool TBasicAction::Update() {
  if (!onUpdate_) return false;
  onUpdate_(this);
  return true;
}

void TBasicAction::Changed() {
  // A callback may create or destroy links, so the loop walks a copy and looks each pointer up in
  // links_ before using it. A link removed by an earlier callback is skipped, and one added
  // meanwhile waits for the next change.
  std::vector<TActionLink*> links = links_;
  for (TActionLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end() && link->changed_) link->changed_();
}

// ---- TContainedAction --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TContainedAction)

TContainedAction::TContainedAction(classes::TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
  // Leaves the list before the object goes, or the list would keep a dangling pointer.
  SetActionList(nullptr);
}

// Keeps both sides in step: the action is in the actions_ of the list it points to and in no
// other. A new list gets it at the end, null only detaches it, and setting the same list again
// keeps its position.
void TContainedAction::SetActionList(TActionList* list) {
  if (list == actionList_) return;
  if (actionList_) std::erase(actionList_->actions_, this);
  actionList_ = list;
  if (list) list->actions_.push_back(this);
}

int TContainedAction::Index() const {
  if (!actionList_) return -1;
  auto it = std::find(actionList_->actions_.begin(), actionList_->actions_.end(), this);
  return static_cast<int>(it - actionList_->actions_.begin());
}

classes::TComponent* TContainedAction::GetParentComponent() const {
  return actionList_;
}

void TContainedAction::SetParentComponent(classes::TComponent* parent) {
  // A parent that isn't an action list, null included, is ignored and the action stays where it
  // is.
  if (auto* list = dynamic_cast<TActionList*>(parent)) SetActionList(list);
}

// ---- TCustomAction / TAction -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomAction)

TCustomAction::TCustomAction(classes::TComponent* owner) : TContainedAction(owner) {}

void TCustomAction::SetCaption(const rtl::AnsiString& c) {
  // Setting an equal value notifies nobody, which also stops a client that writes the value back
  // from its changed callback from looping. The setters below do the same.
  if (c == caption_) return;
  caption_ = c;
  Changed();
}

void TCustomAction::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Checking an action unchecks the others with its group index in the same list; index 0 or below
  // means no group. The nested calls pass false and skip this block, so they go one level deep.
  // With A and B in group 1 and B checked, checking A unchecks B, B notifies its clients, then A
  // does. Unchecking may leave the group with none checked.
  if (v && groupIndex_ > 0 && ActionList())
    for (int i = 0; i < ActionList()->ActionCount(); ++i)
      if (auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
          other && other != this && other->groupIndex_ == groupIndex_)
        other->SetChecked(false);
  Changed();
}

void TCustomAction::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Changed();
}

void TCustomAction::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed();
}

void TCustomAction::SetHint(const rtl::AnsiString& h) {
  if (h == hint_) return;
  hint_ = h;
  Changed();
}

void TCustomAction::SetShortCut(TShortCut s) {
  if (s == shortCut_) return;
  shortCut_ = s;
  Changed();
}

void TCustomAction::SetImageIndex(int32_t v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Changed();
}

bool TCustomAction::Execute() {
  if (!enabled_) return false;
  // The toggle comes before any handler, so handlers see the new state.
  if (autoCheck_) SetChecked(!checked_);
  // The list is asked first, and the action's own OnExecute runs only if the list didn't handle
  // the call.
  if (ActionList() && ActionList()->ExecuteAction(this)) return true;
  return TContainedAction::Execute();
}

// Unlike Execute, this doesn't test enabled_, so an OnUpdate handler can enable an action that is
// disabled.
bool TCustomAction::Update() {
  if (ActionList() && ActionList()->UpdateAction(this)) return true;
  return TContainedAction::Update();
}

KW_IMPLEMENT_CLASS(TAction)

TAction::TAction(classes::TComponent* owner) : TCustomAction(owner) {}

// Properties are bound to the ordinary setters, so writing Caption or Checked by name also
// notifies the linked clients.
void TAction::Publish(classes::Published<TAction>& p) {
  p.Property("AutoCheck", &TAction::AutoCheck, &TAction::SetAutoCheck).Default(false);
  p.Property("Caption", &TAction::Caption, &TAction::SetCaption);
  p.Property("Category", &TAction::Category, &TAction::SetCategory);
  p.Property("Checked", &TAction::Checked, &TAction::SetChecked).Default(false);
  p.Property("Enabled", &TAction::Enabled, &TAction::SetEnabled).Default(true);
  p.Property("GroupIndex", &TAction::GroupIndex, &TAction::SetGroupIndex).Default(0);
  p.Property("HelpContext", &TAction::HelpContext, &TAction::SetHelpContext).Default(0);
  p.Property("Hint", &TAction::Hint, &TAction::SetHint);
  p.Property("ImageIndex", &TAction::ImageIndex, &TAction::SetImageIndex).Default(-1);
  p.Property("ShortCut", &TAction::ShortCutValue, &TAction::SetShortCutValue).Default(0);
  p.Property("Visible", &TAction::Visible, &TAction::SetVisible).Default(true);
  p.Property("OnExecute", &TAction::OnExecute, &TAction::SetOnExecute);
  p.Property("OnUpdate", &TAction::OnUpdate, &TAction::SetOnUpdate);
}

// ---- TActionList -------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TActionList)

TActionList::TActionList(classes::TComponent* owner) : TComponent(owner) {}

TActionList::~TActionList() {
  // The actions outlive the list, so their back pointers are cleared; otherwise their destructors
  // would erase themselves from a list that no longer exists.
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) a->actionList_ = nullptr;
}

void TActionList::Publish(classes::Published<TActionList>& p) {
  p.Property("State", &TActionList::State, &TActionList::SetState).Default(asNormal);
  p.Property("OnExecute", &TActionList::OnExecute, &TActionList::SetOnExecute);
  p.Property("OnUpdate", &TActionList::OnUpdate, &TActionList::SetOnUpdate);
}

TContainedAction* TActionList::Actions(int index) const {
  if (index < 0 || index >= ActionCount())
    throw classes::EListError(rtl::Format("List index out of bounds (%d)", index));
  return actions_[static_cast<std::size_t>(index)];
}

bool TActionList::ExecuteAction(TBasicAction* action) {
  // Outside asNormal the answer is true, which counts as handled and keeps the action's own
  // handler from running. In asNormal without a list handler it is false, and the action goes on
  // to its own.
  if (state_ != asNormal || !onExecute_) return state_ != asNormal;
  bool handled = false;
  onExecute_(action, handled);
  return handled;
}

bool TActionList::UpdateAction(TBasicAction* action) {
  if (state_ != asNormal) return true;
  if (!onUpdate_) return false;
  bool handled = false;
  onUpdate_(action, handled);
  return handled;
}

void TActionList::UpdateActions() {
  if (state_ != asNormal) return;
  // Walks a copy, because an update handler may move an action into or out of this list and so
  // change actions_.
  for (TContainedAction* a : std::vector<TContainedAction*>(actions_)) a->Update();
}

void TActionList::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  // Reports only actions owned by root; one that sits in this list but has another owner is left
  // out.
  for (TContainedAction* a : actions_)
    if (a->Owner() == root) proc(a);
}

void UpdateActions(classes::TComponent* root) {
  if (!root) return;
  // Looks at the direct components of root only, not at lists owned by those components.
  for (int i = 0; i < root->ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TActionList*>(root->Components(i))) list->UpdateActions();
}

bool ExecuteActionShortCut(classes::TComponent* root, TShortCut shortCut) {
  // Zero means no shortcut; without this test it would match every action that has none.
  if (!root || !shortCut) return false;
  for (int i = 0; i < root->ComponentCount(); ++i) {
    auto* list = dynamic_cast<TActionList*>(root->Components(i));
    if (!list || list->State() != asNormal) continue;
    for (int k = 0; k < list->ActionCount(); ++k) {
      auto* action = dynamic_cast<TCustomAction*>(list->Actions(k));
      if (!action || action->ShortCut() != shortCut) continue;
      // Updating first lets OnUpdate set the enabled state for this moment. An action that is
      // still disabled doesn't end the search, so a later one with the same shortcut can run.
      action->Update();
      if (!action->Enabled()) continue;
      action->Execute();
      // The shortcut counts as used once an enabled action is found, whatever Execute returned.
      return true;
    }
  }
  return false;
}

}  // namespace vcl
