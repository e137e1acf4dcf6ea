// TMenuItem, TMenu, TMainMenu and TPopupMenu; pop-up menus are shown by the window system's
// TrackPopupMenu from the visible items, a main menu is its window's menu bar (SetMenu).
#include "vcl/Menus.h"

#include <algorithm>
#include <mutex>

#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "win/Menu.h"
#include "win/SystemControls.h"

namespace vcl {

// ---- shortcuts -----------------------------------------------------------------------------

namespace {
// Holds menus as trees of items and turns their visible parts into window system menus. Each TMenu
// owns a root item that is not itself shown; a change to an item climbs to that root and calls the
// menu's ItemChanged, where a main menu rebuilds its bar or waits until tracking ends. A pop-up
// menu is built each time it is shown. Chosen commands come back as numbers, are looked up in the
// tree and end in Click. A process-wide map under gPopupLock ties drop-down handles to their
// items, so that InitMenuPopup can refill one as it opens.
struct KeyName {
  uint16_t key;
  const char* name;
};
// Read in both directions: KeyText looks a key up here, and TextToShortCut finds a key by trying
// the names KeyText gives.
constexpr KeyName kKeyNames[] = {
    {win::VK_BACK, "BkSp"},   {win::VK_TAB, "Tab"},    {win::VK_RETURN, "Enter"}, {win::VK_ESCAPE, "Esc"},
    {win::VK_SPACE, "Space"}, {win::VK_PRIOR, "PgUp"}, {win::VK_NEXT, "PgDn"},    {win::VK_END, "End"},
    {win::VK_HOME, "Home"},   {win::VK_LEFT, "Left"},  {win::VK_UP, "Up"},        {win::VK_RIGHT, "Right"},
    {win::VK_DOWN, "Down"},   {win::VK_INSERT, "Ins"}, {win::VK_DELETE, "Del"},
};

// Letters and digits are their own key codes, and F5 comes from VK_F5 - VK_F1 + 1 = 5. An empty
// result means the key has no name, which both callers test for.
rtl::AnsiString KeyText(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return rtl::AnsiString(1, char(key));
  if (key >= win::VK_F1 && key <= win::VK_F12) return "F" + std::to_string(key - win::VK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  return {};
}
}  // namespace

// The key takes the low byte and the modifiers the bits above it, so a key code over 0xFF is cut
// rather than allowed to run into them.
TShortCut ShortCut(uint16_t key, bool shift, bool ctrl, bool alt) {
  return TShortCut((key & 0xFF) | (shift ? scShift : 0) | (ctrl ? scCtrl : 0) | (alt ? scAlt : 0));
}

// The modifiers come out in a fixed order whatever order they were typed in: "Ctrl+Shift+S" read
// by TextToShortCut is written back as "Shift+Ctrl+S". A key without a name gives an empty text,
// even with modifiers set.
rtl::AnsiString ShortCutToText(TShortCut shortCut) {
  rtl::AnsiString key = KeyText(shortCut & 0xFF);
  if (key.empty()) return {};
  rtl::AnsiString text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  return text + key;
}

TShortCut TextToShortCut(const rtl::AnsiString& text) {
  TShortCut mods = 0;
  rtl::AnsiString rest = text;
  // Prefixes are taken off in any order and any letter case until none is left. For "ctrl+f5" the
  // first round sets scCtrl and leaves "f5", the second finds no prefix and stops.
  for (;;) {
    if (rtl::SameText(rest.substr(0, 6), "Shift+"))
      mods |= scShift, rest = rest.substr(6);
    else if (rtl::SameText(rest.substr(0, 5), "Ctrl+"))
      mods |= scCtrl, rest = rest.substr(5);
    else if (rtl::SameText(rest.substr(0, 4), "Alt+"))
      mods |= scAlt, rest = rest.substr(4);
    else
      break;
  }
  // The key is found by naming each code in turn and comparing without case. If nothing matches
  // the answer is 0, and modifiers already read are dropped.
  for (uint16_t key = 1; key < 256; ++key)
    if (rtl::AnsiString name = KeyText(key); !name.empty() && rtl::SameText(name, rest)) return TShortCut(key | mods);
  return 0;
}

// ---- TMenuItem ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TMenuItem)

void TMenuItem::Publish(classes::Published<TMenuItem>& p) {
  p.Property("Action", &TMenuItem::Action, &TMenuItem::SetAction);
  p.Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
  p.Property("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap).Stored(&TMenuItem::IsBitmapStored);
  p.Property("Break", &TMenuItem::Break, &TMenuItem::SetBreak).Default(mbNone);
  p.Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).Stored(&TMenuItem::IsCaptionStored);
  p.Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false).Stored(&TMenuItem::IsCheckedStored);
  p.Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
  p.Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true).Stored(&TMenuItem::IsEnabledStored);
  p.Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
  p.Property("HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext).Default(0);
  p.Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint).Stored(&TMenuItem::IsHintStored);
  p.Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
  p.Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
  p.Property("ShortCut", &TMenuItem::ShortCutValue, &TMenuItem::SetShortCutValue)
      .Default(0)
      .Stored(&TMenuItem::IsShortCutStored);
  p.Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
  p.Property("OnClick", &TMenuItem::OnClick, &TMenuItem::SetOnClick);
}

namespace {
// Commands are numbered through the process, so that a WM_COMMAND names one item whatever
// was built since; 0 is no command.
uint16_t NextCommand() {
  static std::mutex lock;
  static uint16_t next = 0;
  std::lock_guard<std::mutex> g(lock);
  // After 65535 the counter wraps to 0, which the second increment turns into 1.
  if (++next == 0) ++next;
  return next;
}

// The drop-downs built, each with its item, for WM_INITMENUPOPUP.
std::mutex gPopupLock;
// Callers hold gPopupLock. The map is never deleted, so an item destroyed while the program shuts
// down can still take its entries out.
std::map<win::HMENU, TMenuItem*>& Popups() {
  static auto* popups = new std::map<win::HMENU, TMenuItem*>();
  return *popups;
}
}  // namespace

// The command number belongs to the item, not to a built menu, so it stays the same through
// rebuilds. The bitmap exists from the start and is only tested for being empty.
TMenuItem::TMenuItem(classes::TComponent* owner)
    : TComponent(owner), bitmap_(std::make_unique<TBitmap>()), command_(NextCommand()) {}

TMenuItem::~TMenuItem() {
  actionLink_.reset();
  {
    // The item's handles are forgotten so that a drop-down opening later cannot find a freed item.
    // The lock is released before Remove below, which can rebuild the main menu and take the same
    // lock again; the mutex is not recursive.
    std::lock_guard<std::mutex> g(gPopupLock);
    std::erase_if(Popups(), [this](const auto& entry) { return entry.second == this; });
  }
  if (parent_) parent_->Remove(this);
  // Children are detached, not deleted: the list does not own them, and a parent_ left set would
  // point at freed memory.
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

// An item not yet placed in a menu has no one to tell, so setting it up costs no rebuild.
void TMenuItem::MenuChanged() {
  if (TMenu* menu = GetParentMenu()) menu->ItemChanged();
}

// The early return matters in these setters: for a main menu with a window, each reported change
// outside tracking builds the whole bar again.
void TMenuItem::SetCaption(const rtl::AnsiString& c) {
  if (c == caption_) return;
  caption_ = c;
  MenuChanged();
}

void TMenuItem::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  MenuChanged();
}

void TMenuItem::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  MenuChanged();
}

void TMenuItem::SetDefault(bool v) {
  if (v == default_) return;
  default_ = v;
  MenuChanged();
}

void TMenuItem::SetRadioItem(bool v) {
  if (v == radioItem_) return;
  radioItem_ = v;
  MenuChanged();
}

void TMenuItem::SetShortCut(TShortCut v) {
  if (v == shortCut_) return;
  shortCut_ = v;
  MenuChanged();
}

void TMenuItem::SetBitmap(TBitmap* b) {
  bitmap_->Assign(b);
  MenuChanged();
}

void TMenuItem::SetBreak(TMenuBreak b) {
  if (b == break_) return;
  break_ = b;
  MenuChanged();
}

// The search covers this item as well as those below it, so callers starting at a menu's root must
// rule out the root themselves.
TMenuItem* TMenuItem::FindCommand(uint16_t command) {
  if (command_ == command) return this;
  for (TMenuItem* item : items_)
    if (TMenuItem* found = item->FindCommand(command)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) {
  Insert(Count(), item);
}

// The checks come before the list is touched, so a refused insertion changes nothing. An index
// equal to Count() appends, and an item must leave its old parent before it can join another.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  MenuChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  // Clearing parent_ lets the item be inserted elsewhere and stops its later changes from reaching
  // this menu.
  item->parent_ = nullptr;
  MenuChanged();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Only direct children are searched, and access key marks and letter case are ignored on both
// sides: "open" finds "&Open".
TMenuItem* TMenuItem::Find(const rtl::AnsiString& caption) const {
  auto plain = [](const rtl::AnsiString& s) {
    rtl::AnsiString out;
    for (char c : s)
      if (c != '&') out += c;
    return out;
  };
  for (TMenuItem* item : items_)
    if (rtl::SameText(plain(item->caption_), plain(caption))) return item;
  return nullptr;
}

// The TMenu constructor sets menu_ on the root item, so the climb has to reach the top before
// there is a menu to return; a detached branch gives null.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

void TMenuItem::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  // Checking a radio item clears the others of its group under the same parent. Their fields are
  // written directly, so the menu hears of one change and not one for each sibling. Unchecking an
  // item selects no other.
  if (v && radioItem_ && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
  MenuChanged();
}

void TMenuItem::Click() {
  if (!enabled_) return;
  // The item's own OnClick takes precedence over the action. When the action runs instead, the
  // method returns before AutoCheck, so the check mark is left to the action.
  if (!onClick_ && actionLink_ && actionLink_->Action()) {
    actionLink_->Action()->Execute();
    return;
  }
  if (autoCheck_) SetChecked(!checked_);
  if (onClick_) onClick_(this);
}

TBasicAction* TMenuItem::Action() const {
  return actionLink_ ? actionLink_->Action() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* action) {
  if (action == Action()) return;
  actionLink_.reset();
  // Taking the action away leaves the item with the values last copied from it.
  if (!action) return;
  actionLink_ = std::make_unique<TActionLink>(
      action, [this] { ActionChange(false); }, [this] { actionLink_.reset(); });
  // While the form is loading, only properties still at their defaults are filled in, so values
  // already read from the file survive.
  ActionChange(ComponentState().Contains(classes::csLoading));
}

// With checkDefaults, a caption "Save as" stays although the action says "Save", while an empty
// one is filled. For Enabled and Visible the default is true, so a false already set is kept. The
// fields are written directly, so the menu is told once at the end. An action that is not a
// TCustomAction copies nothing.
void TMenuItem::ActionChange(bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  if (!a) return;
  if (!checkDefaults || caption_.empty()) {
    caption_ = a->Caption();
    KeepDisplayText(*this, "Caption", DisplayText(*a, "Caption", caption_));  // as its file wrote it
  }
  if (!checkDefaults || !checked_) checked_ = a->Checked();
  if (!checkDefaults || enabled_) enabled_ = a->Enabled();
  if (!checkDefaults || hint_.empty()) hint_ = a->Hint();
  if (!checkDefaults || shortCut_ == 0) shortCut_ = a->ShortCut();
  if (!checkDefaults || imageIndex_ == -1) imageIndex_ = a->ImageIndex();
  if (!checkDefaults || visible_) visible_ = a->Visible();
  MenuChanged();
}

namespace {
// Null stands both for no action and for one that is not a TCustomAction; in either case the tests
// below have the property stored.
const TCustomAction* LinkedAction(const TMenuItem* item) {
  return dynamic_cast<const TCustomAction*>(item->Action());
}
}  // namespace

// With an action linked, the value is written only where it differs from the action's, since an
// equal one comes back with the link.
bool TMenuItem::IsCaptionStored() const {
  return !LinkedAction(this) || LinkedAction(this)->Caption() != caption_;
}
bool TMenuItem::IsCheckedStored() const {
  return !LinkedAction(this) || LinkedAction(this)->Checked() != checked_;
}
bool TMenuItem::IsEnabledStored() const {
  return !LinkedAction(this) || LinkedAction(this)->Enabled() != enabled_;
}
bool TMenuItem::IsHintStored() const {
  return !LinkedAction(this) || LinkedAction(this)->Hint() != hint_;
}
bool TMenuItem::IsShortCutStored() const {
  return !LinkedAction(this) || LinkedAction(this)->ShortCut() != shortCut_;
}

// Top level items name the menu as their parent, because the root item between them is made by the
// menu and has no owner.
classes::TComponent* TMenuItem::GetParentComponent() const {
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(classes::TComponent* parent) {
  // The item leaves its old parent first, since Insert raises an error for one that still has a
  // parent.
  if (parent_) parent_->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(parent))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  // Items owned by another component are passed over, so they are not handed out as part of this
  // root.
  for (TMenuItem* item : items_)
    if (item->Owner() == root) proc(item);
}

// ---- TMenu ----------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TMenu)

TMenu::TMenu(classes::TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
  items_->menu_ = this;
}

TMenu::~TMenu() = default;

namespace {
// A disabled or hidden item is skipped with everything below it. Otherwise the first match in menu
// order wins, a parent before its children.
TMenuItem* FindShortCut(const TMenuItem* item, TShortCut shortCut) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* child = item->Items(i);
    if (!child->Enabled() || !child->Visible()) continue;
    if (child->ShortCut() == shortCut) return child;
    if (TMenuItem* inner = FindShortCut(child, shortCut)) return inner;
  }
  return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindItemByShortCut(TShortCut shortCut) const {
  // Zero means no shortcut; searching for it would match an item that has none.
  return shortCut ? FindShortCut(items_.get(), shortCut) : nullptr;
}

namespace {
// Every item of this shortcut, shown or not, in menu order.
void ItemsOfShortCut(const TMenuItem* item, TShortCut shortCut, std::vector<TMenuItem*>& out) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* child = item->Items(i);
    if (child->ShortCut() == shortCut) out.push_back(child);
    ItemsOfShortCut(child, shortCut, out);
  }
}
}  // namespace

// This also acts: the first enabled match is clicked and true is returned. The first search spares
// the action updates for keys no item uses.
bool TMenu::IsShortCut(TShortCut shortCut) {
  if (!shortCut) return false;
  std::vector<TMenuItem*> found;
  ItemsOfShortCut(items_.get(), shortCut, found);
  if (found.empty()) return false;
  // The actions decide whether their items are enabled.
  UpdateActions(Owner());
  // Updating the actions can run program code that changes the menu, so the pointers found earlier
  // are not reused.
  found.clear();
  ItemsOfShortCut(items_.get(), shortCut, found);
  for (TMenuItem* item : found) {
    bool enabled = true;
    // An item counts as enabled only if the items above it are enabled too; the root is left out
    // of the test.
    for (const TMenuItem* p = item; p && p != items_.get(); p = p->Parent()) enabled = enabled && p->Enabled();
    if (!enabled) continue;
    item->Click();
    return true;
  }
  return false;
}

void TMenu::SetImages(TCustomImageList* images) {
  images_.SetList(images);
  ItemChanged();
}

void TMenu::ShowItemImage(win::HMENU menu, win::UINT position, const TMenuItem& item) const {
  const TBitmap& bitmap = *item.Bitmap();
  if (!bitmap.Empty()) {
    const gdi::Surface& s = bitmap.Surface();
    // The item's own bitmap goes before the image list, and its bottom left pixel gives the
    // transparent colour: for a height of 16, the pixel at (0, 15).
    win::SetMenuItemImage(menu, position, s, gdi::PixelToColor(s.PixelAt(0, s.Height() - 1)));
    return;
  }
  TCustomImageList* images = Images();
  if (!images || item.ImageIndex() < 0 || item.ImageIndex() >= images->Count()) return;
  // The list's picture over a colour it is unlikely to hold, which the menu leaves out.
  constexpr TColor kKey = TColor(0x00FF00FF);
  TBitmap picture;
  picture.SetWidth(images->Width());
  picture.SetHeight(images->Height());
  picture.Canvas()->Brush()->SetColor(kKey);
  // The key colour must cover the picture before Draw, which leaves masked pixels untouched; those
  // keep the key and are then left out by the menu.
  picture.Canvas()->FillRect(TRect{0, 0, images->Width(), images->Height()});
  images->Draw(picture.Canvas(), 0, 0, item.ImageIndex(), item.Enabled());
  win::SetMenuItemImage(menu, position, picture.Surface(), gdi::COLORREF(kKey));
}

// The caller takes over the handle. Sub-menus need no destroying of their own, since DestroyMenu
// takes those attached to the menu with it.
win::HMENU TMenu::BuildMenu(const TMenuItem* parent, bool shortCuts) {
  win::HMENU menu = win::CreatePopupMenu();
  FillMenu(menu, parent, shortCuts);
  return menu;
}

// This appends and does not clear, so a menu filled before must be emptied first, as InitMenuPopup
// does.
void TMenu::FillMenu(win::HMENU menu, const TMenuItem* parent, bool shortCuts) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      win::AppendMenu(menu, win::MF_SEPARATOR, 0, "");
      continue;
    }
    win::UINT flags = win::MF_STRING;
    if (!item->Enabled()) flags |= win::MF_GRAYED;
    if (item->Checked()) flags |= win::MF_CHECKED;
    if (item->RadioItem()) flags |= win::MF_RADIOCHECK;
    if (item->Default()) flags |= win::MF_DEFAULT;
    if (item->Break() == mbBreak) flags |= win::MF_MENUBREAK;
    if (item->Break() == mbBarBreak) flags |= win::MF_MENUBARBREAK;
    // The caption as its form file wrote it, and the shortcut's text after a tab.
    std::u16string text = DisplayText(*item, "Caption", item->Caption());
    // The bar itself is built with shortCuts false, while the drop-downs below always pass true.
    if (item->ShortCut() && shortCuts) text += u"\t" + rtl::AnsiToWide(ShortCutToText(item->ShortCut()));
    if (item->Count() > 0) {
      win::HMENU sub = BuildMenu(item, true);
      {
        // The lock covers only the map entry. BuildMenu above calls itself for deeper levels and
        // takes the lock there, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> g(gPopupLock);
        Popups()[sub] = item;
      }
      popups_.push_back(sub);
      win::AppendMenuW(menu, flags | win::MF_POPUP, sub, text);
    } else {
      win::AppendMenuW(menu, flags, item->Command(), text);
    }
    // The position is read from the menu, not taken from i, because hidden items are not appended:
    // with the second of three hidden, the third is at position 1.
    ShowItemImage(menu, win::UINT(win::GetMenuItemCount(menu) - 1), *item);
  }
}

// This has to come before the menus are destroyed, since the system may give an old handle value
// to a new menu, which would then be taken for the wrong item.
void TMenu::ForgetPopups() {
  std::lock_guard<std::mutex> g(gPopupLock);
  for (win::HMENU h : popups_) Popups().erase(h);
  popups_.clear();
}

bool InitMenuPopup(win::HMENU popup) {
  TMenuItem* item = nullptr;
  {
    // The lock ends with the lookup, because the handler and the refill below can change menus and
    // need it themselves.
    std::lock_guard<std::mutex> g(gPopupLock);
    auto it = Popups().find(popup);
    if (it != Popups().end()) item = it->second;
  }
  if (!item) return false;
  TMenu* menu = item->GetParentMenu();
  // The handler and the actions run before the entries are rebuilt, so a program can add, hide or
  // rename items as the drop-down opens.
  if (item->OnClick()) item->OnClick()(item);
  if (menu) UpdateActions(menu->Owner());
  // The entries as the items are now; the sub-menus built anew.
  while (win::GetMenuItemCount(popup) > 0) win::DeleteMenu(popup, 0, win::MF_BYPOSITION);
  // The handle is tested again because the code run above may have destroyed the menu.
  if (menu && win::IsMenu(popup)) menu->FillMenu(popup, item, true);
  return true;
}

void TMenu::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  items_->GetChildren(proc, root);
}

// ---- TMainMenu ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TMainMenu)

TMainMenu::TMainMenu(classes::TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
  // The menu is taken off only if the window still shows this one, and before the handle is
  // destroyed, so a bar set by someone else stays.
  if (window_ && win::IsWindow(window_) && win::GetMenu(window_) == handle_) win::SetMenu(window_, 0);
  ForgetPopups();
  if (handle_) win::DestroyMenu(handle_);
}

void TMainMenu::Publish(classes::Published<TMainMenu>& p) {
  p.Property("AutoMerge", &TMainMenu::AutoMerge, &TMainMenu::SetAutoMerge).Default(false);
  p.Property("Images", &TMainMenu::Images, &TMainMenu::SetImages);
}

void TMainMenu::SetWindowHandle(win::HWND window) {
  if (window == window_) return;
  if (window_ && win::IsWindow(window_) && win::GetMenu(window_) == handle_) win::SetMenu(window_, 0);
  window_ = window;
  Rebuild();
}

void TMainMenu::ItemChanged() {
  if (!window_) return;
  // A rebuild now would destroy the menu the user has open. The change is only noted, and
  // SetTracking(false) carries out one rebuild for however many changes came in.
  if (tracking_) {
    stale_ = true;
    return;
  }
  Rebuild();
}

void TMainMenu::SetTracking(bool tracking) {
  tracking_ = tracking;
  if (!tracking && stale_) Rebuild();
}

void TMainMenu::Rebuild() {
  stale_ = false;
  win::HMENU old = handle_;
  // The old drop-downs are forgotten before BuildMenu, which fills the same list with the new
  // ones.
  ForgetPopups();
  // With no window or no items the handle is 0, and SetMenu then removes the bar.
  handle_ = window_ && Items()->Count() > 0 ? BuildMenu(Items(), false) : 0;
  if (window_ && win::IsWindow(window_)) win::SetMenu(window_, handle_);
  // The old menu goes last, once the window has the new one, so the window does not hold a
  // destroyed handle.
  if (old) win::DestroyMenu(old);
}

// True means the number belongs to an item here, even if that item is disabled and Click does
// nothing.
bool TMainMenu::DispatchCommand(uint16_t command) {
  TMenuItem* item = Items()->FindCommand(command);
  if (!item || item == Items()) return false;
  item->Click();
  return true;
}

// ---- TPopupMenu -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TPopupMenu)

TPopupMenu::TPopupMenu(classes::TComponent* owner) : TMenu(owner) {}

void TPopupMenu::Publish(classes::Published<TPopupMenu>& p) {
  p.Property("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment).Default(paLeft);
  p.Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
  p.Property("Images", &TPopupMenu::Images, &TPopupMenu::SetImages);
  p.Property("OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::SetOnPopup);
}

void TPopupMenu::Notification(classes::TComponent* component, classes::TOperation operation) {
  TMenu::Notification(component, operation);
  // Without this, Popup would use a freed component when it looks for the owner window.
  if (operation == classes::opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

namespace {
// Keeps the menu handle for as long as the menu is shown.
struct MenuHandle {
  win::HMENU h;
  // The destructor also covers the early return for an empty menu and an exception thrown while
  // the menu is up.
  ~MenuHandle() { win::DestroyMenu(h); }
};
}  // namespace

void TPopupMenu::Popup(int x, int y) {
  // The actions of the form bring themselves up to date before their items show.
  UpdateActions(Owner());
  // OnPopup runs before the build, so items it adds or changes appear in this very showing.
  if (onPopup_) onPopup_(this);
  ForgetPopups();
  MenuHandle menu{BuildMenu(Items(), true)};
  if (win::GetMenuItemCount(menu.h) <= 0) return;
  win::HWND owner = nullptr;
  // The owner window is the form of the control the menu was opened for. It stays null if there is
  // no such control or its form has no window yet.
  if (auto* control = dynamic_cast<TControl*>(popupComponent_))
    if (TWinControl* form = GetParentForm(control); form && form->HandleAllocated()) owner = form->Handle();
  if (alignment_ != paLeft) {
    // Right or centred on the point: the menu's width is known once it is laid out, so the
    // point moves by the width of the widest caption as the menu would draw it.
    int width = 0;
    for (int i = 0; i < Items()->Count(); ++i)
      width = std::max(width, win::GetDefaultGuiFont().TextWidth(Items()->Items(i)->Caption()) + 40);
    // With a widest caption of 100, width is 140: right alignment moves the point left by 140,
    // centring by 70.
    x -= alignment_ == paRight ? width : width / 2;
  }
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed.
  win::UINT_PTR id = win::TrackPopupMenu(menu.h, win::TPM_RETURNCMD, x, y, owner);
  ForgetPopups();
  // The item is looked up by number after the menu closes, so one removed while it was shown is
  // simply not found.
  if (TMenuItem* item = id ? Items()->FindCommand(uint16_t(id)) : nullptr; item && item != Items()) item->Click();
}

}  // namespace vcl
