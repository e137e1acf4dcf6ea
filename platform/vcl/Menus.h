// Menus: TPopupMenu, the menu a control shows on a right click. Here it is the component
// that controls and forms refer to through their PopupMenu property; it shows nothing yet.
#pragma once

#include "classes/Classes.h"

namespace vcl {

class TPopupMenu : public classes::TComponent {
  KW_CLASS(TPopupMenu, classes::TComponent)
  explicit TPopupMenu(classes::TComponent* owner);
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  static void Publish(classes::Published<TPopupMenu>& p);

 private:
  bool autoPopup_ = true;
};

}  // namespace vcl
