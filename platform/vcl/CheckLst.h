// TCheckListBox: a list box with a check box before every item. A click on the box, or Space
// on the focused item, changes its state (unchecked → checked → grayed when AllowGrayed) and
// runs OnClickCheck; disabled items (ItemEnabled) keep theirs.
#pragma once

#include "vcl/StdCtrls.h"

namespace vcl {

class TCheckListBox : public TListBox {
  KW_CLASS(TCheckListBox, TListBox)
  explicit TCheckListBox(classes::TComponent* owner);

  // Raise EListError "List index out of bounds (i)" for an index outside the items.
  bool Checked(int index) const { return State(index) == cbChecked; }
  void SetChecked(int index, bool v) { SetState(index, v ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState s);
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool v);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool v) { allowGrayed_ = v; }
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  const classes::TNotifyEvent& OnClickCheck() const { return onClickCheck_; }
  void SetOnClickCheck(classes::TNotifyEvent e) { onClickCheck_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TCheckListBox>& p);

 protected:
  bool OwnerDraws() const override { return true; }
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  // The user changed an item's state.
  virtual void ClickCheck();

 private:
  struct ItemState {
    TCheckBoxState state = cbUnchecked;
    bool enabled = true;
  };
  ItemState& Item(int index) const;
  // The user toggles an item (mouse or Space).
  void Toggle(int index);
  mutable std::vector<ItemState> states_;
  bool allowGrayed_ = false, flat_ = true;
  classes::TNotifyEvent onClickCheck_;
};

}  // namespace vcl
