// TPopupMenu.
#include "vcl/Menus.h"

namespace vcl {

KW_IMPLEMENT_CLASS(TPopupMenu)

TPopupMenu::TPopupMenu(classes::TComponent* owner) : TComponent(owner) {}

void TPopupMenu::Publish(classes::Published<TPopupMenu>& p) {
  p.Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
}

}  // namespace vcl
