// Menus: TMenuItem, an item of a menu with its own items (a sub-menu), and the menus that
// hold them: TMainMenu, a form's menu bar, and TPopupMenu, the menu a control shows on a right
// click (AutoPopup) or when told to (Popup). Items are components of the form, nested in form
// files under their menu or their parent item; a caption of "-" is a separator line.
//
// A chosen item runs Click: AutoCheck items change Checked first, and checking a RadioItem
// unchecks the other radio items of its GroupIndex among its siblings; then OnClick. An item
// with items of its own runs OnClick when its drop-down is about to open.
//
// A main menu given to a window (WindowHandle, which a form sets from its Menu) is that
// window's menu bar, built again whenever an item changes. A shortcut runs its item from
// anywhere in the form (IsShortCut, which the application calls for every key).
#pragma once

#include <map>
#include <vector>

#include "classes/Classes.h"
#include "vcl/ImgList.h"
#include "win/Messages.h"

namespace vcl {

// A shortcut: a virtual key in the low byte with scShift, scCtrl and scAlt.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;
TShortCut ShortCut(uint16_t key, bool shift, bool ctrl, bool alt);
// "Ctrl+S", "Shift+F5", "Del"; empty for none.
rtl::AnsiString ShortCutToText(TShortCut shortCut);
// The shortcut a text names (as ShortCutToText writes it), 0 for none.
TShortCut TextToShortCut(const rtl::AnsiString& text);

enum TMenuBreak : uint8_t { mbNone, mbBreak, mbBarBreak };
KW_ENUM_TYPE(TMenuBreak, "mbNone", "mbBreak", "mbBarBreak")

class TMenu;
class TBasicAction;
class TActionLink;

class TMenuItem : public classes::TComponent {
  KW_CLASS(TMenuItem, classes::TComponent)
  explicit TMenuItem(classes::TComponent* owner);
  ~TMenuItem() override;  // leaves its parent; its items stay with their owner

  const rtl::AnsiString& Caption() const { return caption_; }
  void SetCaption(const rtl::AnsiString& c);
  bool IsLine() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  uint8_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(uint8_t v) { groupIndex_ = v; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  const rtl::AnsiString& Hint() const { return hint_; }
  void SetHint(const rtl::AnsiString& h) { hint_ = h; }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t v) { imageIndex_ = v; }
  int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(int32_t v) { helpContext_ = v; }
  TMenuBreak Break() const { return break_; }
  void SetBreak(TMenuBreak b);
  // The picture shown left of the caption (its bottom-left pixel's colour is transparent);
  // an empty one leaves the place to the menu's Images.
  TBitmap* Bitmap() const { return bitmap_.get(); }
  void SetBitmap(TBitmap* b);
  const classes::TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(classes::TNotifyEvent e) { onClick_ = std::move(e); }

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EMenuError "Menu index out of range" for an index outside 0..Count-1.
  TMenuItem* Items(int index) const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  // The item of this caption among the items (accelerators ignored), or null.
  TMenuItem* Find(const rtl::AnsiString& caption) const;
  // The menu the item is in (through its parents), or null.
  TMenu* GetParentMenu() const;

  // The action the item shows and runs when chosen without an OnClick of its own.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* action);

  // The user chose the item (or code says so).
  virtual void Click();
  // The number the window system's menus know the item by (unique in the process).
  uint16_t Command() const { return command_; }
  // The item (this one or below) of that command, or null.
  TMenuItem* FindCommand(uint16_t command);

  bool HasParent() const override { return true; }
  classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(classes::TComponent* parent) override;
  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;
  static void Publish(classes::Published<TMenuItem>& p);

 private:
  friend class TMenu;
  // The published form of ShortCut: the number form files hold.
  int32_t ShortCutValue() const { return shortCut_; }
  void SetShortCutValue(int32_t v) { SetShortCut(TShortCut(v & 0xFFFF)); }
  // Something the menu shows changed.
  void MenuChanged();
  void ActionChange(bool checkDefaults);
  bool IsCaptionStored() const;
  bool IsCheckedStored() const;
  bool IsEnabledStored() const;
  bool IsShortCutStored() const;
  bool IsHintStored() const;
  bool IsBitmapStored() const { return !bitmap_->Empty(); }
  std::unique_ptr<TActionLink> actionLink_;
  std::unique_ptr<TBitmap> bitmap_;
  rtl::AnsiString caption_, hint_;
  bool checked_ = false, enabled_ = true, visible_ = true, default_ = false, radioItem_ = false, autoCheck_ = false;
  uint8_t groupIndex_ = 0;
  TShortCut shortCut_ = 0;
  int32_t imageIndex_ = -1, helpContext_ = 0;
  TMenuBreak break_ = mbNone;
  uint16_t command_ = 0;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // the root item's menu
  classes::TNotifyEvent onClick_;
};

KW_DECLARE_EXCEPTION(EMenuError, rtl::Exception);

class TMenu : public classes::TComponent {
  KW_CLASS(TMenu, classes::TComponent)
  explicit TMenu(classes::TComponent* owner);
  ~TMenu() override;
  // The menu's items are the items of this (unnamed, unstored) root item.
  TMenuItem* Items() const { return items_.get(); }
  // The item whose shortcut this is (enabled, at any depth), or null.
  TMenuItem* FindItemByShortCut(TShortCut shortCut) const;
  // Runs the item of this shortcut (at any depth, shown or not) when it and its parents are
  // enabled, after the actions of the menu's owner are brought up to date; false when no
  // enabled item has it.
  bool IsShortCut(TShortCut shortCut);
  // The pictures the items' ImageIndex chooses from (null: none).
  TCustomImageList* Images() const { return images_.List(); }
  void SetImages(TCustomImageList* images);
  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;

 protected:
  friend class TMenuItem;
  // An item of the menu changed what it shows, or items came or went.
  virtual void ItemChanged() {}
  // Builds the window system's menu of an item's visible items (commands from the items,
  // shortcut texts after a tab unless `shortCuts` is false, as on a bar), remembering each
  // drop-down for InitMenuPopup; FillMenu appends them to a menu there is.
  win::HMENU BuildMenu(const TMenuItem* parent, bool shortCuts);
  void FillMenu(win::HMENU menu, const TMenuItem* parent, bool shortCuts);
  // Gives entry `position` of `menu` the item's picture: its Bitmap, else its image of Images.
  void ShowItemImage(win::HMENU menu, win::UINT position, const TMenuItem& item) const;
  friend bool InitMenuPopup(win::HMENU popup);
  // Forgets the drop-downs built so far (their handles are destroyed with their menu).
  void ForgetPopups();

 private:
  std::unique_ptr<TMenuItem> items_;
  std::vector<win::HMENU> popups_;
  TImageListLink images_{[this] { ItemChanged(); }};
};

// A drop-down of a built menu is about to open (WM_INITMENUPOPUP): its item's OnClick runs, the
// actions of the menu's owner are brought up to date and the drop-down's entries are built
// again from the items as they are now. False for a menu none of ours built.
bool InitMenuPopup(win::HMENU popup);

class TMainMenu : public TMenu {
  KW_CLASS(TMainMenu, TMenu)
  explicit TMainMenu(classes::TComponent* owner);
  ~TMainMenu() override;
  bool AutoMerge() const { return autoMerge_; }
  void SetAutoMerge(bool v) { autoMerge_ = v; }
  // The window whose menu bar this is (null: none). A menu without items shows no bar.
  win::HWND WindowHandle() const { return window_; }
  void SetWindowHandle(win::HWND window);
  // Lets go of the window without touching it (the window is going away).
  void ForgetWindow() { window_ = nullptr; }
  // The bar's menu as built now (0 while it has no window or no items).
  win::HMENU Handle() const { return handle_; }
  // Runs the item a WM_COMMAND from the bar names; false when it names none of ours.
  bool DispatchCommand(uint16_t command);
  // While the bar's menu loop runs, changes wait for its end (the loop shows the old entries).
  void SetTracking(bool tracking);
  static void Publish(classes::Published<TMainMenu>& p);

 protected:
  void ItemChanged() override;

 private:
  void Rebuild();
  bool autoMerge_ = false, tracking_ = false, stale_ = false;
  win::HWND window_ = nullptr;
  win::HMENU handle_ = 0;
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };
KW_ENUM_TYPE(TPopupAlignment, "paLeft", "paRight", "paCenter")

class TPopupMenu : public TMenu {
  KW_CLASS(TPopupMenu, TMenu)
  explicit TPopupMenu(classes::TComponent* owner);
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment a) { alignment_ = a; }
  // The component the menu was last shown for (the control right-clicked).
  classes::TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(classes::TComponent* c) { popupComponent_ = c; }
  // Shows the menu at a screen point (its Alignment says which corner) and waits until the
  // user chooses, then runs the chosen item's Click; OnPopup runs first.
  virtual void Popup(int x, int y);
  const classes::TNotifyEvent& OnPopup() const { return onPopup_; }
  void SetOnPopup(classes::TNotifyEvent e) { onPopup_ = std::move(e); }
  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  static void Publish(classes::Published<TPopupMenu>& p);

 private:
  bool autoPopup_ = true;
  TPopupAlignment alignment_ = paLeft;
  classes::TComponent* popupComponent_ = nullptr;
  classes::TNotifyEvent onPopup_;
};

}  // namespace vcl
