// TCustomForm, TForm and TApplication.
#include "vcl/Forms.h"

#include <mutex>

#include "classes/Streaming.h"
#include "vcl/ActnList.h"
#include "vcl/Buttons.h"
#include "vcl/DesignIntf.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "win/DialogKeys.h"
#include "win/Menu.h"
#include "win/MessageBox.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl {

namespace {
// Runs forms, frames, the application and the screen on top of native windows. A form turns its
// window's messages into events and derives its window styles from its border settings; it joins
// the screen's list of forms when built and leaves it when destroyed. The application installs
// hooks in the message queue, so event sinks, hints and shortcuts get a message before its window
// does. Closing the main form ends the loop that Run started. The screen and the application are
// single shared objects, made on first use.
bool Loading(const classes::TComponent* c) {
  auto s = c->ComponentState();
  return s.Contains(classes::csLoading) || s.Contains(classes::csReading);
}

// These are the two styles that get a thick frame in WindowStyles; they also decide the default of
// AutoScroll.
bool Sizeable(TFormBorderStyle s) {
  return s == TFormBorderStyle::bsSizeable || s == TFormBorderStyle::bsSizeToolWin;
}

// The long part of a hint ("short|long"), or all of it.
AnsiString GetLongHint(const AnsiString& hint) {
  // Only the first bar splits: "Save|Saves the file" gives "Saves the file", and "Save|" gives an
  // empty hint.
  auto bar = hint.find('|');
  return bar == AnsiString::npos ? hint : hint.substr(bar + 1);
}

// The shortcut a key message means, with the modifiers held as it went down.
TShortCut ShortCutOfKey(const TWMKey& key) {
  // Bit 29 of the key data is the Alt flag of a system key message. A plain WM_KEYDOWN leaves it
  // clear even for Ctrl+Alt combinations, so the key state is asked as well; a negative state
  // means the key is down.
  bool alt = (key.KeyData & (int32_t(1) << 29)) != 0 || win::GetKeyState(int(win::VK_MENU)) < 0;
  return ShortCut(key.CharCode, win::GetKeyState(int(win::VK_SHIFT)) < 0, win::GetKeyState(int(win::VK_CONTROL)) < 0,
                  alt);
}

// Goes depth first: a control gets the message before its own children do. The same TMessage is
// passed by reference all the way, so what one control writes in it is seen by the next.
void Broadcast(TWinControl* container, TMessage& m) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    c->WndProc(m);
    if (auto* w = dynamic_cast<TWinControl*>(c)) Broadcast(w, m);
  }
}
}  // namespace

// ---- TCustomForm ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomForm)

TCustomForm::TCustomForm(classes::TComponent* owner)
    : TCustomControl(owner), horzScrollBar_(new TControlScrollBar()), vertScrollBar_(new TControlScrollBar()) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  // A form starts hidden, unlike a frame. The value matches the published default, so a hidden
  // form needs no Visible entry in its form file.
  SetVisible(false);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
  // The screen holds a plain pointer to the form; the destructor takes it out again.
  Screen()->AddForm(this);
}

// The order matters: the flag goes up first, the menu and OnDestroy come while the form's members
// are still there, and the shared objects forget the form last.
TCustomForm::~TCustomForm() {
  // From here on Notification leaves the window's menu alone and VisibleChanged does nothing, so
  // taking the form apart raises no OnShow or OnHide.
  destroying_ = true;
  // The window goes with the form; its menu bar is let go of as it is.
  if (TMainMenu* menu = MainMenu()) menu->ForgetWindow();
  if (onDestroy_ && !Designing()) {
    try {
      onDestroy_(this);
    } catch (const std::exception& e) {
      // An exception leaving a destructor would end the program, so one from the handler is
      // reported here and the destruction goes on.
      HandleMessageException(e);
    }
  }
  // TerminationRequested, ShowException and IsShortCut use the main form's pointer, so it must not
  // outlive the form.
  if (Application()->MainForm() == this) Application()->SetMainForm(nullptr);
  Screen()->RemoveForm(this);
}

// The border lives in the style bits the window is created with, so a change makes the window
// anew; setting the same style again costs nothing.
void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  if (s == borderStyle_) return;
  borderStyle_ = s;
  // Sizeable forms scroll by default; a form file that says otherwise has said so already.
  if (!(Loading(this) && autoScrollRead_)) autoScroll_ = Sizeable(s);
  RecreateWnd();
}

// AutoScroll is written only where it differs from what the border style implies: a bsDialog form
// with AutoScroll on stores it, a bsSizeable one with it on does not. SetBorderStyle applies the
// same rule when reading.
bool TCustomForm::IsAutoScrollStored() const {
  return autoScroll_ != Sizeable(borderStyle_);
}

// The icons become style bits in WindowStyles, hence the new window.
void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == borderIcons_) return;
  borderIcons_ = icons;
  RecreateWnd();
}

// The active window is that of the calling thread, so no form counts as active while another
// program is in front.
bool TCustomForm::Active() const {
  return HandleAllocated() && win::GetActiveWindow() == const_cast<TCustomForm*>(this)->Handle();
}

// The control is remembered even when it can't take the focus yet; FocusFirstControl uses it when
// the form is shown. Passing null forgets the control but leaves the focus where it is.
void TCustomForm::SetActiveControl(TWinControl* c) {
  activeControl_ = c;
  // Asks to be told when the control is destroyed, so Notification can clear the pointer.
  if (c) c->FreeNotification(this);
  if (c && HandleAllocated() && Showing() && c->CanFocus()) c->SetFocus();
}

// Drops the form's pointers to a component that is going away. It may be the active control or the
// menu, and neither is owned through these fields.
void TCustomForm::Notification(classes::TComponent* component, classes::TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == classes::opRemove && component == activeControl_) activeControl_ = nullptr;
  if (operation == classes::opRemove && component == menu_) {
    menu_ = nullptr;
    // The bar is taken off the window at once, as its menu is about to disappear. While the form
    // itself is being destroyed, the window is left as it is.
    if (!destroying_ && HandleAllocated()) win::SetMenu(Handle(), 0);
  }
}

// Derives both style words from the border style and icons alone. CreateParams and ClientRect
// share it, so the client size worked out before there is a window agrees with the window made
// later.
void TCustomForm::WindowStyles(win::DWORD& style, win::DWORD& exStyle) const {
  style = win::WS_CLIPCHILDREN;
  exStyle = win::WS_EX_CONTROLPARENT;
  switch (borderStyle_) {
    case TFormBorderStyle::bsNone:
      style |= win::WS_POPUP;
      break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow:
      style |= win::WS_CAPTION | win::WS_BORDER;
      break;
    case TFormBorderStyle::bsSizeable:
    case TFormBorderStyle::bsSizeToolWin:
      style |= win::WS_CAPTION | win::WS_THICKFRAME;
      break;
    case TFormBorderStyle::bsDialog:
      style |= win::WS_POPUP | win::WS_CAPTION;
      exStyle |= win::WS_EX_DLGMODALFRAME | win::WS_EX_WINDOWEDGE;
      break;
  }
  if (borderStyle_ == TFormBorderStyle::bsToolWindow || borderStyle_ == TFormBorderStyle::bsSizeToolWin)
    exStyle |= win::WS_EX_TOOLWINDOW;
  // The minimize and maximize boxes need the system menu bit to appear, so without biSystemMenu
  // neither is set. With all three icons, bsSizeable gets the three bits while bsDialog gets just
  // WS_SYSMENU.
  if (borderStyle_ != TFormBorderStyle::bsNone && borderIcons_.Contains(biSystemMenu)) {
    style |= win::WS_SYSMENU;
    bool boxes = borderStyle_ == TFormBorderStyle::bsSingle || borderStyle_ == TFormBorderStyle::bsSizeable;
    if (boxes && borderIcons_.Contains(biMinimize)) style |= win::WS_MINIMIZEBOX;
    if (boxes && borderIcons_.Contains(biMaximize)) style |= win::WS_MAXIMIZEBOX;
  }
}

// Asks the window when there is one, and otherwise predicts the answer from the styles and the
// menu.
TRect TCustomForm::ClientRect() const {
  if (HandleAllocated()) {
    win::RECT r;
    win::GetClientRect(const_cast<TCustomForm*>(this)->Handle(), r);
    return r;
  }
  win::DWORD style, exStyle;
  WindowStyles(style, exStyle);
  // An empty rectangle grown by the frame measures the frame itself. If it comes back as -8, -31,
  // 8, 8, the frame takes 16 by 39, and a 320 by 240 form has a client area of 304 by 201.
  win::RECT frame{0, 0, 0, 0};
  // A menu without items is not counted as taking height.
  TMainMenu* bar = MainMenu();
  win::AdjustWindowRectEx(frame, style, bar && bar->Items()->Count() > 0, exStyle);
  // A form smaller than its own frame gets a client size of 0, not a negative one.
  return {0, 0, std::max(0, Width() - (frame.right - frame.left)), std::max(0, Height() - (frame.bottom - frame.top))};
}

// Fills in what the window is created with from the form's properties; the position may still be
// replaced below.
void TCustomForm::CreateParams(TCreateParams& params) {
  params.Caption = Caption();
  WindowStyles(params.Style, params.ExStyle);
  if (!Enabled()) params.Style |= win::WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
      position_ == poOwnerFormCenter) {
    // On a 1920 by 1080 screen a 320 by 240 form lands at 800, 420. A form larger than the screen
    // gets negative coordinates, so it sticks out equally on both sides.
    params.X = (win::GetSystemMetrics(win::SM_CXSCREEN) - Width()) / 2;
    params.Y = (win::GetSystemMetrics(win::SM_CYSCREEN) - Height()) / 2;
  } else if (position_ == poDefault || position_ == poDefaultPosOnly) {
    // The system picks the place; CreateWnd reads back where the window ended up.
    params.X = params.Y = win::CW_USEDEFAULT;
  }
  // Without a parent the form is a top-level window.
  params.WndParent = nullptr;
  params.ClassStyle = win::CS_DBLCLKS;
  params.Background = win::CLR_NONE;
  params.WinClassName = ClassName();
}

// The menu is attached once the base has made the window, since ApplyMenu does nothing without a
// handle.
void TCustomForm::CreateWnd() {
  TCustomControl::CreateWnd();
  ApplyMenu();
  // The window may have been placed by the system.
  win::RECT r;
  win::GetWindowRect(Handle(), r);
  // The rectangle holds edges, not sizes: left 100 and right 420 make a width of 320. Left and Top
  // are brought up to date the same way.
  UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TCustomForm::Show() {
  SetVisible(true);
  // Also raises a form that was visible already, for which SetVisible changes nothing.
  if (HandleAllocated()) win::BringWindowToTop(Handle());
}

// Brings the window in line with the Visible property. While the form is designed, read or
// destroyed, the property changes but no window is shown and no event is raised.
void TCustomForm::VisibleChanged() {
  if (Designing() || Loading(this) || destroying_) return;
  if (Visible()) {
    // OnShow runs with a window in place but not yet on screen, so what the handler changes is
    // there when the form appears. The focus comes last, after the window is shown.
    HandleNeeded();
    if (onShow_) onShow_(this);
    win::ShowWindow(Handle(), win::SW_SHOW);
    FocusFirstControl();
  } else if (HandleAllocated()) {
    // The handler runs while the window is still on screen.
    if (onHide_) onHide_(this);
    win::ShowWindow(Handle(), win::SW_HIDE);
  }
}

// Prefers the control chosen as active, then the first tab stop in the window. A form with neither
// keeps the focus as it was.
void TCustomForm::FocusFirstControl() {
  if (!HandleAllocated() || !Visible()) return;
  if (activeControl_ && activeControl_->CanFocus()) {
    activeControl_->SetFocus();
    return;
  }
  // With no starting control, the search gives the first control that has a tab stop, or null when
  // there is none.
  if (HWND first = win::GetNextDlgTabItem(Handle(), nullptr, false)) win::SetFocus(first);
}

// Asks OnCloseQuery first and OnClose after, and either can keep the form open: the first with
// canClose false, the second with caNone.
void TCustomForm::Close() {
  if (modal_) {
    // A modal form only gets a result here. The loop in ShowModal sees it and asks both handlers
    // itself, so they are not called twice for one close.
    modalResult_ = mrCancel;
    return;
  }
  bool canClose = true;
  if (onCloseQuery_) onCloseQuery_(this, canClose);
  if (!canClose) return;
  // This is the action when there is no OnClose handler or it leaves the value alone, so a form is
  // hidden by default, not destroyed.
  TCloseAction action = caHide;
  if (onClose_) onClose_(this, action);
  if (action == caNone) return;
  // For the main form, every action but caNone ends the application. Other forms are hidden, or
  // destroyed later through Release.
  if (Application()->MainForm() == this)
    Application()->Terminate();
  else if (action == caHide || action == caMinimize)
    Hide();
  else
    Release();
}

// Shows the form, runs a nested message loop until a result is accepted, and returns that result.
// The form is hidden afterwards, not destroyed, so the caller can still read its controls.
TModalResult TCustomForm::ShowModal() {
  // Checked before anything changes, so a refused call leaves other windows enabled and the modal
  // state untouched.
  if (Visible() || !Enabled()) throw rtl::EInvalidOperation("No se puede mostrar como modal una ventana visible");
  // The handle is kept apart so the end of the call can tell whether this very window still
  // exists.
  HWND h = Handle();
  modal_ = true;
  modalResult_ = mrNone;
  // The windows in this list are enabled again on both ways out, the normal one and the one by
  // exception; otherwise they would stay unusable.
  std::vector<HWND> disabled = win::DisableTaskWindows(h);
  try {
    Show();
    // A result closes the form, unless OnCloseQuery or OnClose keep it open.
    auto done = [this] {
      // No button or Close has set a result yet, so the loop goes on.
      if (modalResult_ == mrNone) return false;
      bool canClose = true;
      if (onCloseQuery_) onCloseQuery_(this, canClose);
      TCloseAction action = caHide;
      if (canClose && onClose_) onClose_(this, action);
      // A refused result is wiped. If a button sets mrOk and OnCloseQuery says no, the result
      // returns to mrNone: the form stays open, and the handlers are not asked again until a new
      // result is set.
      if (!canClose || action == caNone) modalResult_ = mrNone;
      return modalResult_ != mrNone;
    };
    win::ModalEnd end = win::RunModalLoop(h, done);
    if (end != win::ModalEnd::Done) {
      // The loop ended without a result being accepted (the input ended, the application
      // quits): the form closes all the same, as closed through its frame.
      if (modalResult_ == mrNone) modalResult_ = mrCancel;
      TCloseAction action = caHide;
      if (onClose_ && win::IsWindow(h)) onClose_(this, action);
    }
  } catch (...) {
    modal_ = false;
    win::EnableTaskWindows(disabled);
    throw;
  }
  // Cleared before Hide, so a later Close takes the ordinary path.
  modal_ = false;
  // The other windows are enabled before this one is hidden; the system could otherwise find none
  // of them fit to activate and bring another program to the front.
  win::EnableTaskWindows(disabled);
  if (win::IsWindow(h)) Hide();
  return modalResult_;
}

// The deletion waits in the message queue, so a handler of this form that called Release or Close
// can finish first. Without a window there is nothing to post to, and the form is deleted before
// the call returns.
void TCustomForm::Release() {
  if (HandleAllocated())
    win::PostMessage(Handle(), CM_RELEASE, 0, 0);
  else
    delete this;
}

// The resource goes by the class name in capitals: a class TMyForm reads TMYFORM. OnCreate comes
// after the reading, so its handler finds the components and properties of the form file in place.
void TCustomForm::LoadStoredForm(rtl::HMODULE module) {
  rtl::ResourceData data = rtl::LoadResource(module, "RCDATA", rtl::UpperCase(ClassName()));
  classes::ReadComponent(this, classes::ParseDfm(data.View()));
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (created_) return;
  // Set before the handler runs, so a second call does nothing, even one made from within OnCreate
  // or after it threw.
  created_ = true;
  if (onCreate_ && !Designing()) onCreate_(this);
}

void TCustomForm::Paint() {
  if (onPaint_) onPaint_(this);
}

// A case that returns has dealt with the message; one that breaks also hands it to the base class.
void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_CLOSE:
      // The base must not see this message: the default handling destroys the window, whatever the
      // close handlers decided.
      Close();
      return;
    case CM_VISIBLECHANGED:
      VisibleChanged();
      return;
    case CM_FOCUSCHANGED:
      // The message carries the newly focused control as a pointer. It is recorded before the
      // broadcast, so controls that ask the form find the new value.
      activeControl_ = reinterpret_cast<TWinControl*>(m.LParam);
      Broadcast(this, m);
      return;
    case CM_RELEASE:
      // Nothing of the form may be touched after this, so the case leaves at once.
      delete this;
      return;
    case win::WM_COMMAND:
      // A command of the menu bar (a control's notification carries the control).
      if (m.LParam == 0 && win::HIWORD(m.WParam) == 0)
        if (TMainMenu* menu = MainMenu(); menu && menu->DispatchCommand(uint16_t(win::LOWORD(m.WParam)))) return;
      break;
    case win::WM_INITMENUPOPUP:
      InitMenuPopup(win::HMENU(m.WParam));
      return;
    case win::WM_MENUSELECT: {
      // The highlighted item's hint is the application's (none once the menu closes).
      unsigned flags = win::HIWORD(m.WParam);
      TMainMenu* menu = MainMenu();
      TMenuItem* item = nullptr;
      // Flags of 0xFFFF mean the menu has closed. For a submenu the low word is a position and not
      // a command number, so it must not be looked up. Both cases leave item null, which clears
      // the hint.
      if (flags != 0xFFFF && !(flags & win::MF_POPUP) && menu)
        item = menu->Items()->FindCommand(uint16_t(win::LOWORD(m.WParam)));
      Application()->SetHint(item ? GetLongHint(item->Hint()) : AnsiString());
      return;
    }
    case win::WM_ENTERMENULOOP:
    case win::WM_EXITMENULOOP:
      if (TMainMenu* menu = MainMenu()) menu->SetTracking(m.Msg == win::WM_ENTERMENULOOP);
      return;
    case win::WM_ACTIVATE:
      // LParam is the other window involved, and zero when it belongs to another application.
      // Going from one form to another thus raises the forms' events but not the application's.
      if (win::LOWORD(m.WParam) == win::WA_INACTIVE) {
        if (Screen()->ActiveForm() == this) Screen()->SetActiveForm(nullptr);
        if (onDeactivate_) onDeactivate_(this);
        if (!m.LParam) Application()->Deactivated();
      } else {
        // Coming in, the application is told before the form; going out, the form is told first.
        if (!m.LParam) Application()->Activated();
        Screen()->SetActiveForm(this);
        if (onActivate_) onActivate_(this);
      }
      break;
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

// Measures with a temporary font made from the form's own; DefineProperties falls back on it when
// no height was read.
int32_t TCustomForm::TextHeight() const {
  return gdi::Font(Font()->LogicalFont()).Metrics().height;
}

// The field holds a plain component, so this gives null both for no menu and for a component of
// another kind.
TMainMenu* TCustomForm::MainMenu() const {
  return dynamic_cast<TMainMenu*>(menu_);
}

void TCustomForm::SetMenu(classes::TComponent* menu) {
  if (menu == menu_) return;
  // The old menu lets go of the window before the new one takes it over.
  if (TMainMenu* old = MainMenu()) old->SetWindowHandle(nullptr);
  menu_ = menu;
  if (menu) menu->FreeNotification(this);
  // A form being read takes its client size from the file once it is read (Loaded); otherwise
  // the window keeps its size and the bar takes its height from the client area.
  ApplyMenu();
}

// Called both when the menu changes and when a window is made, so the two may come in either
// order. With no menu, any bar left on the window is removed.
void TCustomForm::ApplyMenu() {
  if (!HandleAllocated()) return;
  if (TMainMenu* menu = MainMenu())
    menu->SetWindowHandle(Handle());
  else
    win::SetMenu(Handle(), 0);
}

// Offers the key to the form's handler, then to its menu, then to its actions, and stops at the
// first that takes it. False lets the key travel on.
bool TCustomForm::IsShortCut(TWMKey& key) {
  bool handled = false;
  if (onShortCut_) onShortCut_(key, handled);
  if (handled) return true;
  TShortCut shortCut = ShortCutOfKey(key);
  if (TMainMenu* menu = MainMenu(); menu && menu->IsShortCut(shortCut)) return true;
  return ExecuteActionShortCut(this, shortCut);
}

// The last argument of each property says whether it is written. A form built in code writes
// PixelsPerInch; one read from a file without it, at 96, leaves it out, so saving adds no line.
void TCustomForm::DefineProperties(classes::TFiler& filer) {
  TCustomControl::DefineProperties(filer);
  // Designers write the resolution after the published properties and events, before the
  // text height; it is kept as read and scales nothing.
  filer.DefineProperty(
      "PixelsPerInch", [this](const classes::TDfmValue& v) { SetPixelsPerInch(v.AsInt32()); },
      [this] { return classes::TDfmValue::Integer(PixelsPerInch()); },
      pixelsPerInchRead_ || !readFromFile_ || pixelsPerInch_ != 96);
  // Written for the designer's scaling, as read when the form came from a file (so that a
  // form file reads back unchanged), else measured; reading it changes nothing else.
  filer.DefineProperty(
      "TextHeight", [this](const classes::TDfmValue& v) { textHeightRead_ = static_cast<int32_t>(v.IntValue); },
      [this] { return classes::TDfmValue::Integer(textHeightRead_ ? textHeightRead_ : TextHeight()); }, true);
}

void TCustomForm::SetStoredClientWidth(int32_t v) {
  // The value is kept as well as applied, because a menu bar attached later in the reading takes
  // height from the client area; Loaded sets the size again.
  if (Loading(this)) clientSizeRead_ = true, clientWidthRead_ = v;
  SetClientWidth(v);
}

void TCustomForm::SetStoredClientHeight(int32_t v) {
  if (Loading(this)) clientSizeRead_ = true, clientHeightRead_ = v;
  SetClientHeight(v);
}

// During reading it also notes that the file spoke, so SetBorderStyle won't overwrite the value
// with its own default.
void TCustomForm::SetAutoScroll(bool v) {
  autoScroll_ = v;
  if (Loading(this)) autoScrollRead_ = true;
}

void TCustomForm::SetOldCreateOrder(bool v) {
  oldCreateOrder_ = v;
  // Remembers that the file held the property, whatever its value.
  if (Loading(this)) oldCreateOrderRead_ = true;
}

// Runs when the reading is done. The client size is settled before the base class and
// AlignControls run, so children are laid out against the final size.
void TCustomForm::Loaded() {
  readFromFile_ = true;
  // The mark belongs to one reading.
  autoScrollRead_ = false;
  // The client size the file gave is the client size under the menu bar (read after it).
  if (clientWidthRead_ >= 0) SetClientWidth(clientWidthRead_);
  if (clientHeightRead_ >= 0) SetClientHeight(clientHeightRead_);
  clientWidthRead_ = clientHeightRead_ = -1;
  TCustomControl::Loaded();
  AlignControls();
}

// ---- TForm -----------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TForm)

TForm::TForm(classes::TComponent* owner) : TCustomForm(owner) {}

// Lists what a form file can hold. Default names the value that is left out when writing; it
// doesn't set the property, so it has to agree with how a new form starts.
void TForm::Publish(classes::Published<TForm>& p) {
  p.Property("ActiveControl", &TForm::ActiveControl, &TForm::SetActiveControl);
  p.Property("AlphaBlend", &TForm::AlphaBlend, &TForm::SetAlphaBlend).Default(false);
  p.Property("AlphaBlendValue", &TForm::AlphaBlendValue, &TForm::SetAlphaBlendValue).Default(255);
  p.Property("AutoScroll", &TForm::AutoScroll, &TForm::SetAutoScroll).Stored(&TForm::IsAutoScrollStored);
  p.Property("AutoSize", &TForm::AutoSize, &TForm::SetAutoSize).Default(false);
  p.Property("BiDiMode", &TForm::BiDiMode, &TForm::SetBiDiMode).Default(bdLeftToRight);
  p.Property("BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  p.Property("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle).Default(TFormBorderStyle::bsSizeable);
  p.Property("Caption", &TForm::Caption, &TForm::SetCaption);
  // The storing setters are published in place of the plain ones, so Loaded can restore the size
  // under the menu bar.
  p.Property("ClientHeight", &TForm::ClientHeight, &TForm::SetStoredClientHeight).Stored(&TForm::IsClientSizeStored);
  p.Property("ClientWidth", &TForm::ClientWidth, &TForm::SetStoredClientWidth).Stored(&TForm::IsClientSizeStored);
  p.Property("Color", &TForm::Color, &TForm::SetColor);
  p.Property("TransparentColor", &TForm::TransparentColor, &TForm::SetTransparentColor).Default(false);
  p.Property("TransparentColorValue", &TForm::TransparentColorValue, &TForm::SetTransparentColorValue).Default(clBlack);
  p.Property("Constraints", &TForm::Constraints, &TForm::SetConstraints);
  PublishCtl3D(p);
  p.Property("DefaultMonitor", &TForm::DefaultMonitor, &TForm::SetDefaultMonitor).Default(dmActiveForm);
  PublishDoubleBuffered(p);
  p.Property("DragMode", &TForm::DragMode, &TForm::SetDragMode).Default(dmManual);
  p.Property("DropTarget", &TForm::DropTarget, &TForm::SetDropTarget).Default(false);
  p.Property("Enabled", &TForm::Enabled, &TForm::SetEnabled).Default(true);
  p.Property("Font", &TForm::Font, &TForm::SetFont);
  // After Font: setting a font clears ParentFont, so a form that says both keeps both.
  p.Property("ParentFont", &TForm::ParentFont, &TForm::SetParentFont).Default(false);
  p.Property("FormStyle", &TForm::FormStyle, &TForm::SetFormStyle).Default(fsNormal);
  p.Property("HelpFile", &TForm::HelpFile, &TForm::SetHelpFile);
  PublishHelp(p);
  p.Property("HorzScrollBar", &TForm::HorzScrollBar, &TForm::SetHorzScrollBar);
  p.Property("Icon", &TForm::Icon, &TForm::SetIcon);
  p.Property("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview).Default(false);
  PublishMargins(p);
  PublishPadding(p);
  p.Property("Menu", &TForm::Menu, &TForm::SetMenu);
  p.Property("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder).Stored(&TForm::OldCreateOrderStored);
  p.Property("ParentBiDiMode", &TForm::ParentBiDiMode, &TForm::SetParentBiDiMode).Default(true);
  // Can be read here but is not written here; DefineProperties writes it after the events, where
  // designers put it.
  p.Property("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch).Stored(false);
  p.Property("PopupMenu", &TForm::PopupMenu, &TForm::SetPopupMenu);
  p.Property("PopupMode", &TForm::PopupMode, &TForm::SetPopupMode).Default(pmNone);
  p.Property("Position", &TForm::Position, &TForm::SetPosition).Default(poDesigned);
  p.Property("PrintScale", &TForm::PrintScale, &TForm::SetPrintScale).Default(poProportional);
  p.Property("Scaled", &TForm::Scaled, &TForm::SetScaled).Default(true);
  p.Property("ScreenSnap", &TForm::ScreenSnap, &TForm::SetScreenSnap).Default(false);
  p.Property("ShowHint", &TForm::ShowHint, &TForm::SetShowHint).Default(false);
  p.Property("SnapBuffer", &TForm::SnapBuffer, &TForm::SetSnapBuffer).Default(10);
  PublishTouch(p);
  p.Property("VertScrollBar", &TForm::VertScrollBar, &TForm::SetVertScrollBar);
  p.Property("Visible", &TForm::Visible, &TForm::SetVisible).Default(false);
  p.Property("WindowState", &TForm::WindowState, &TForm::SetWindowState).Default(wsNormal);
  PublishStyleElements(p);
  p.Property("OnActivate", &TForm::OnActivate, &TForm::SetOnActivate);
  p.Property("OnAfterMonitorDpiChanged", &TForm::OnAfterMonitorDpiChanged, &TForm::SetOnAfterMonitorDpiChanged);
  p.Property("OnBeforeMonitorDpiChanged", &TForm::OnBeforeMonitorDpiChanged, &TForm::SetOnBeforeMonitorDpiChanged);
  p.Property("OnCanResize", &TForm::OnCanResize, &TForm::SetOnCanResize);
  p.Property("OnClick", &TForm::OnClick, &TForm::SetOnClick);
  p.Property("OnClose", &TForm::OnClose, &TForm::SetOnClose);
  p.Property("OnCloseQuery", &TForm::OnCloseQuery, &TForm::SetOnCloseQuery);
  p.Property("OnContextPopup", &TForm::OnContextPopup, &TForm::SetOnContextPopup);
  p.Property("OnCreate", &TForm::OnCreate, &TForm::SetOnCreate);
  p.Property("OnDblClick", &TForm::OnDblClick, &TForm::SetOnDblClick);
  p.Property("OnDestroy", &TForm::OnDestroy, &TForm::SetOnDestroy);
  p.Property("OnDeactivate", &TForm::OnDeactivate, &TForm::SetOnDeactivate);
  p.Property("OnDragDrop", &TForm::OnDragDrop, &TForm::SetOnDragDrop);
  p.Property("OnDragOver", &TForm::OnDragOver, &TForm::SetOnDragOver);
  p.Property("OnHide", &TForm::OnHide, &TForm::SetOnHide);
  p.Property("OnKeyDown", &TForm::OnKeyDown, &TForm::SetOnKeyDown);
  p.Property("OnKeyPress", &TForm::OnKeyPress, &TForm::SetOnKeyPress);
  p.Property("OnKeyUp", &TForm::OnKeyUp, &TForm::SetOnKeyUp);
  p.Property("OnMouseActivate", &TForm::OnMouseActivate, &TForm::SetOnMouseActivate);
  p.Property("OnMouseDown", &TForm::OnMouseDown, &TForm::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TForm::OnMouseMove, &TForm::SetOnMouseMove);
  p.Property("OnMouseUp", &TForm::OnMouseUp, &TForm::SetOnMouseUp);
  PublishMouseWheel(p);
  p.Property("OnPaint", &TForm::OnPaint, &TForm::SetOnPaint);
  p.Property("OnResize", &TForm::OnResize, &TForm::SetOnResize);
  p.Property("OnShortCut", &TForm::OnShortCut, &TForm::SetOnShortCut);
  p.Property("OnShow", &TForm::OnShow, &TForm::SetOnShow);
}

// ---- TControlScrollBar -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TControlScrollBar)

void TControlScrollBar::Publish(classes::Published<TControlScrollBar>& p) {
  // As with forms, the defaults must match a new scroll bar, or a value left out of the file would
  // read back differently.
  p.Property("ButtonSize", &TControlScrollBar::ButtonSize, &TControlScrollBar::SetButtonSize).Default(0);
  p.Property("Color", &TControlScrollBar::Color, &TControlScrollBar::SetColor)
      .Stored(&TControlScrollBar::IsColorStored);
  p.Property("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8);
  p.Property("Margin", &TControlScrollBar::Margin, &TControlScrollBar::SetMargin).Default(0);
  p.Property("ParentColor", &TControlScrollBar::ParentColor, &TControlScrollBar::SetParentColor).Default(true);
  p.Property("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition).Default(0);
  p.Property("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0);
  p.Property("Smooth", &TControlScrollBar::Smooth, &TControlScrollBar::SetSmooth).Default(false);
  p.Property("Size", &TControlScrollBar::Size, &TControlScrollBar::SetSize).Default(0);
  p.Property("Style", &TControlScrollBar::Style, &TControlScrollBar::SetStyle).Default(ssRegular);
  p.Property("ThumbSize", &TControlScrollBar::ThumbSize, &TControlScrollBar::SetThumbSize).Default(0);
  p.Property("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking).Default(false);
  p.Property("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

// Copies the values straight into the fields, without going through the setters. Null or an object
// of another class is left to the base class.
void TControlScrollBar::Assign(const classes::TPersistent* source) {
  auto* s = dynamic_cast<const TControlScrollBar*>(source);
  if (!s) return TPersistent::Assign(source);
  buttonSize_ = s->buttonSize_, increment_ = s->increment_, margin_ = s->margin_, position_ = s->position_;
  range_ = s->range_, size_ = s->size_, thumbSize_ = s->thumbSize_, color_ = s->color_;
  parentColor_ = s->parentColor_, smooth_ = s->smooth_, tracking_ = s->tracking_, visible_ = s->visible_;
  style_ = s->style_;
}

// ---- TFrame ----------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TFrame)

TFrame::TFrame(classes::TComponent* owner)
    : TCustomControl(owner), horzScrollBar_(new TControlScrollBar()), vertScrollBar_(new TControlScrollBar()) {
  // Starts with the same control style and size as a form, but is neither hidden nor added to the
  // screen's list, as a frame sits inside another control.
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetBounds(0, 0, 320, 240);
  // Agrees with the published default for frames.
  SetTabStop(false);
}

// Several defaults differ from a form's: a frame is visible and takes its parent's font, and its
// AutoScroll default doesn't depend on a border.
void TFrame::Publish(classes::Published<TFrame>& p) {
  PublishAlignWithMargins(p);
  p.Property("Align", &TFrame::Align, &TFrame::SetAlign).Default(alNone);
  p.Property("Anchors", &TFrame::Anchors, &TFrame::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoScroll", &TFrame::AutoScroll, &TFrame::SetAutoScroll).Default(false);
  p.Property("AutoSize", &TFrame::AutoSize, &TFrame::SetAutoSize).Default(false);
  p.Property("BiDiMode", &TFrame::BiDiMode, &TFrame::SetBiDiMode).Default(bdLeftToRight);
  p.Property("Constraints", &TFrame::Constraints, &TFrame::SetConstraints);
  PublishCtl3D(p);
  PublishDoubleBuffered(p);
  p.Property("DragCursor", &TFrame::DragCursor, &TFrame::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TFrame::DragMode, &TFrame::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TFrame::Enabled, &TFrame::SetEnabled).Default(true);
  p.Property("Color", &TFrame::Color, &TFrame::SetColor).Default(clBtnFace);
  p.Property("Font", &TFrame::Font, &TFrame::SetFont).Stored(&TFrame::IsFontStored);
  PublishHelp(p);
  p.Property("HorzScrollBar", &TFrame::HorzScrollBar, &TFrame::SetHorzScrollBar);
  PublishMargins(p);
  PublishPadding(p);
  PublishParentBackground(p);
  p.Property("ParentBiDiMode", &TFrame::ParentBiDiMode, &TFrame::SetParentBiDiMode).Default(true);
  p.Property("ParentColor", &TFrame::ParentColor, &TFrame::SetParentColor).Default(false);
  PublishParentCtl3D(p);
  PublishParentDoubleBuffered(p);
  p.Property("ParentFont", &TFrame::ParentFont, &TFrame::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TFrame::ParentShowHint, &TFrame::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TFrame::PopupMenu, &TFrame::SetPopupMenu);
  p.Property("ShowHint", &TFrame::ShowHint, &TFrame::SetShowHint).Stored(&TFrame::IsShowHintStored);
  p.Property("TabOrder", &TFrame::TabOrder, &TFrame::SetTabOrder).Default(-1);
  p.Property("TabStop", &TFrame::TabStop, &TFrame::SetTabStop).Default(false);
  PublishTouch(p);
  p.Property("VertScrollBar", &TFrame::VertScrollBar, &TFrame::SetVertScrollBar);
  p.Property("Visible", &TFrame::Visible, &TFrame::SetVisible).Default(true);
  PublishStyleElements(p);
  p.Property("OnClick", &TFrame::OnClick, &TFrame::SetOnClick);
  p.Property("OnContextPopup", &TFrame::OnContextPopup, &TFrame::SetOnContextPopup);
  p.Property("OnDblClick", &TFrame::OnDblClick, &TFrame::SetOnDblClick);
  p.Property("OnDragDrop", &TFrame::OnDragDrop, &TFrame::SetOnDragDrop);
  p.Property("OnDragOver", &TFrame::OnDragOver, &TFrame::SetOnDragOver);
  p.Property("OnEnter", &TFrame::OnEnter, &TFrame::SetOnEnter);
  p.Property("OnExit", &TFrame::OnExit, &TFrame::SetOnExit);
  p.Property("OnMouseDown", &TFrame::OnMouseDown, &TFrame::SetOnMouseDown);
  PublishMouseEnterLeave(p);
  p.Property("OnMouseMove", &TFrame::OnMouseMove, &TFrame::SetOnMouseMove);
  p.Property("OnMouseUp", &TFrame::OnMouseUp, &TFrame::SetOnMouseUp);
  PublishMouseWheel(p);
  p.Property("OnResize", &TFrame::OnResize, &TFrame::SetOnResize);
}

// ---- TApplication ------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TApplication)

TApplication::TApplication(classes::TComponent* owner) : TComponent(owner) {
  // The four hooks hold a pointer to this object, so the destructor must take them away. Building
  // a second application would replace them.
  SetMessageExceptionHandler([this](const std::exception& e) { HandleException(e); });
  win::SetTerminationHandler([this] { TerminationRequested(); });
  win::SetMessageFilter([this](win::MSG& msg) { return FilterMessage(msg); });
  win::SetIdleHandler([this] { return Idle(); });
}

TApplication::~TApplication() {
  // Empty functions replace the hooks before the object goes; a message arriving later would
  // otherwise call into freed memory.
  win::SetIdleHandler({});
  win::SetMessageFilter({});
  win::SetTerminationHandler({});
  SetMessageExceptionHandler({});
}

void TApplication::AddEventsSink(TApplicationEventsSink* sink) {
  // The sink is not owned and not checked for duplicates; it has to be removed before it is
  // destroyed.
  sinks_.push_back(sink);
}

void TApplication::RemoveEventsSink(TApplicationEventsSink* sink) {
  std::erase(sinks_, sink);
}

// Moves the sink to the end of the list, which is the place called first. A sink not yet in the
// list is added.
void TApplication::ActivateEventsSink(TApplicationEventsSink* sink) {
  std::erase(sinks_, sink);
  sinks_.push_back(sink);
}

// Calls the sinks from the last added to the first: A, B, C are called as C, B, A. The result is
// true if any call returned true.
bool TApplication::ForEachSink(const std::function<bool(TApplicationEventsSink*)>& f) {
  // Works on a copy, so handlers may add or remove sinks; one added during the round waits for the
  // next.
  std::vector<TApplicationEventsSink*> sinks(sinks_.rbegin(), sinks_.rend());
  // A handler can set off another event and so come back here. Each round starts with the cancel
  // flag down and puts back the outer round's value at the end.
  bool saved = cancelDispatch_, any = false;
  cancelDispatch_ = false;
  for (TApplicationEventsSink* sink : sinks) {
    // A sink freed by an earlier one's handler is passed over.
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) continue;
    // The call stands on the left of the "or", so a sink is still called after an earlier one
    // returned true.
    any = f(sink) || any;
    if (cancelDispatch_) break;
  }
  cancelDispatch_ = saved;
  return any;
}

void TApplication::SetHint(const AnsiString& hint) {
  // Mouse moves call this constantly, so an unchanged hint must raise no events.
  if (hint == hint_) return;
  hint_ = hint;
  // AppHint gives no result, so the comma makes the lambda return false; the sinks' answers don't
  // matter here.
  ForEachSink([](TApplicationEventsSink* sink) { return sink->AppHint(), false; });
  if (onHint_) onHint_(this);
}

void TApplication::Activated() {
  // The state is checked and changed first, so repeated activation messages raise the events once.
  if (active_) return;
  active_ = true;
  ForEachSink([](TApplicationEventsSink* sink) { return sink->AppActivate(), false; });
  if (onActivate_) onActivate_(this);
}

void TApplication::Deactivated() {
  if (!active_) return;
  active_ = false;
  ForEachSink([](TApplicationEventsSink* sink) { return sink->AppDeactivate(), false; });
  if (onDeactivate_) onDeactivate_(this);
}

bool TApplication::Idle() {
  // Starts as true, meaning there is nothing more to do; a sink or OnIdle sets it to false to ask
  // for another idle call.
  bool done = true;
  try {
    ForEachSink([&](TApplicationEventsSink* sink) { return sink->AppIdle(done); });
    if (onIdle_) onIdle_(this, done);
  } catch (const std::exception& e) {
    // A failing idle handler is reported here and doesn't end the message loop.
    HandleException(e);
  }
  return done;
}

// True means the message is used up and goes no further. Sinks come first, then OnMessage, then
// hints and shortcuts.
bool TApplication::FilterMessage(win::MSG& msg) {
  bool handled = false;
  ForEachSink([&](TApplicationEventsSink* sink) {
    // Once one sink has handled the message, the rest are passed over.
    if (!handled) sink->AppMessage(msg, handled);
    return false;
  });
  if (!handled && onMessage_) onMessage_(msg, handled);
  if (handled) return true;
  if (msg.message == win::WM_MOUSEMOVE) {
    // The control under the mouse gives the application its hint.
    if (TWinControl* c = TWinControl::FindControl(msg.hwnd)) {
      // The position is relative to the window, and the search finds controls without a window of
      // their own. With none there, the window's control gives the hint; an empty one clears the
      // previous hint.
      TControl* under = c->ControlAtPos(TPoint{win::GET_X_LPARAM(msg.lParam), win::GET_Y_LPARAM(msg.lParam)});
      SetHint(GetLongHint((under ? under : c)->Hint()));
    }
    return false;
  }
  // System keys are included because combinations with Alt arrive that way.
  if (msg.message != win::WM_KEYDOWN && msg.message != win::WM_SYSKEYDOWN) return false;
  TWMKey key{msg.message, uint16_t(msg.wParam & 0xFFFF), int32_t(msg.lParam), 0};
  try {
    // Shortcuts go before Ctrl+Tab and before the focused control, so that control never sees a
    // key used as one.
    if (IsShortCut(msg.hwnd, key)) return true;
    // Ctrl+Tab belongs to the nearest container that turns pages (a page control).
    if (key.CharCode == win::VK_TAB && win::GetKeyState(int(win::VK_CONTROL)) < 0)
      for (win::HWND h = msg.hwnd; h; h = win::GetParent(h))
        if (TWinControl* c = TWinControl::FindControl(h); c && c->Perform(CM_DIALOGKEY, win::VK_TAB, msg.lParam))
          return true;
    return false;
  } catch (const std::exception& e) {
    HandleException(e);
    // The key counts as used, so a shortcut that failed halfway isn't also typed into the focused
    // control.
    return true;
  }
}

// Tries the sinks and OnShortCut, then the popup menus around the control, then its form, then the
// main form, and ends at the first that accepts.
bool TApplication::IsShortCut(win::HWND target, TWMKey& key) {
  uint16_t vk = key.CharCode;
  // A modifier pressed alone is no shortcut, and none is run while a window has the mouse
  // captured, as during a drag.
  if (vk == win::VK_SHIFT || vk == win::VK_CONTROL || vk == win::VK_MENU || win::GetCapture()) return false;
  bool handled = false;
  ForEachSink([&](TApplicationEventsSink* sink) {
    if (!handled) sink->AppShortCut(key, handled);
    return false;
  });
  if (!handled && onShortCut_) onShortCut_(key, handled);
  if (handled) return true;
  // The control the key goes to: the window's, or that of the nearest parent window of ours.
  TWinControl* control = nullptr;
  // The focus may be in a window that isn't a control of this library, inside one that is, so the
  // parents are climbed until a control is found.
  for (win::HWND h = target; h && !control; h = win::GetParent(h)) control = TWinControl::FindControl(h);
  // While a form is being designed, its shortcuts must not run.
  if (!control || control->Designing()) return false;
  TShortCut shortCut = ShortCutOfKey(key);
  // The nearest popup menu wins: a control's own is asked before its panel's, and that before the
  // form's.
  for (TControl* c = control; c; c = c->Parent())
    if (TPopupMenu* popup = c->PopupMenu(); popup && popup->IsShortCut(shortCut)) return true;
  auto* form = dynamic_cast<TCustomForm*>(GetParentForm(control));
  if (form && form->IsShortCut(key)) return true;
  // The main menu thus works from secondary forms too. While a modal form is open the main form is
  // disabled, and its shortcuts rest with it.
  if (mainForm_ && mainForm_ != form && mainForm_->HandleAllocated() && win::IsWindowEnabled(mainForm_->Handle()))
    return mainForm_->IsShortCut(key);
  return false;
}

AnsiString TApplication::Title() const {
  return ApplicationTitle();
}

void TApplication::SetTitle(const AnsiString& title) {
  SetApplicationTitle(title);
}

int TApplication::Run() {
  // Both flags are reset so the loop can be run again after an earlier end.
  terminated_ = false;
  terminationRequested_ = false;
  if (mainForm_ && showMainForm_) mainForm_->Show();
  int code = win::RunMessageLoop();
  terminated_ = true;
  return code;
}

void TApplication::Terminate() {
  terminated_ = true;
  // The loop ends when it reaches the quit message, not inside this call.
  win::PostQuitMessage(0);
}

// A first request closes the main form as a user would, so its handlers may refuse. A second one
// ends the application without asking, as does a first with no visible main form.
void TApplication::TerminationRequested() {
  bool again = terminationRequested_;
  terminationRequested_ = true;
  if (again || !mainForm_ || !mainForm_->Visible()) {
    Terminate();
    return;
  }
  try {
    mainForm_->Close();
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::ProcessMessages() {
  win::PumpMessages();
}

// The first taker wins: the sinks, then OnException, and the message box only if neither is there
// to take it.
void TApplication::HandleException(const std::exception& e) {
  if (ForEachSink([&](TApplicationEventsSink* sink) { return sink->AppException(e); })) return;
  if (onException_) {
    onException_(this, e);
    return;
  }
  ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
  AnsiString message = rtl::ExceptionMessage(e);
  // Adds a full stop after characters above it in the code table, such as letters and digits:
  // "File not found" becomes "File not found.", while a closing "." or "!" stays. The cast keeps
  // accented letters from counting as negative.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  // With an owner the box stays in front of the main form; without a window it stands alone.
  HWND owner = mainForm_ && mainForm_->HandleAllocated() ? mainForm_->Handle() : nullptr;
  win::MessageBox(owner, message, Title(), win::MB_OK | win::MB_ICONHAND);
}

// ---- TScreen -----------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TScreen)

int32_t TScreen::Width() const {
  return win::GetSystemMetrics(win::SM_CXSCREEN);
}

int32_t TScreen::Height() const {
  return win::GetSystemMetrics(win::SM_CYSCREEN);
}

void TScreen::RemoveForm(TCustomForm* form) {
  // The form leaves the list before the change event is raised, so a handler that goes through the
  // forms won't meet it.
  std::erase(forms_, form);
  if (activeForm_ == form) SetActiveForm(nullptr);
}

void TScreen::SetActiveForm(TCustomForm* form) {
  if (form == activeForm_) return;
  // Stored before the event, so the handler reads the new active form, which may be null.
  activeForm_ = form;
  if (onActiveFormChange_) onActiveFormChange_(this);
}

TScreen* Screen() {
  // Made on first use and not deleted, so forms destroyed late in the program's end can still take
  // themselves off the list.
  static TScreen* screen = new TScreen(nullptr);
  return screen;
}

TApplication* Application() {
  static TApplication* app = [] {
    // The classes are registered before the application exists, so form files can be read as soon
    // as anyone has it.
    RegisterStandardClasses();
    return new TApplication(nullptr);
  }();
  return app;
}

void RegisterStandardClasses() {
  static std::once_flag once;
  // Called both while the library loads and from Application, in whichever order these happen; the
  // registration itself runs once.
  std::call_once(once, [] {
    classes::RegisterClasses({&TForm::ClassInfo(), &TFrame::ClassInfo(), &classes::TDataModule::ClassInfo(),
                              &TButton::ClassInfo(), &TCheckBox::ClassInfo(), &TEdit::ClassInfo(), &TLabel::ClassInfo(),
                              &TPanel::ClassInfo(), &TTimer::ClassInfo(), &TPopupMenu::ClassInfo(),
                              &TSpeedButton::ClassInfo()});
    RegisterCustomModule("TForm", TForm::ClassInfo());
  });
}

namespace {
// Form files can name the standard controls as soon as the library is loaded.
[[maybe_unused]] const bool kStandardClassesRegistered = (RegisterStandardClasses(), true);
}  // namespace

}  // namespace vcl
