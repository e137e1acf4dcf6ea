// Forms and the application: TCustomForm/TForm, a top-level window with a frame and caption
// by its border style, shown, closed and run modally; and TApplication, which owns the main
// form, runs the message loop and shows in a message box any exception a handler lets escape.
//
// A form stores Width and Height while it scrolls automatically (a sizeable form), else its
// ClientWidth and ClientHeight; AutoScroll follows the border style unless set otherwise.
// Forms read from a form file whose own class is not compiled in are built on TForm.
#pragma once

#include "rtl/Resources.h"
#include "vcl/Controls.h"
#include "vcl/StdCtrls.h"

namespace vcl {

enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
KW_ENUM_TYPE(TFormBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin")
constexpr TFormBorderStyle bsSizeable = TFormBorderStyle::bsSizeable;
constexpr TFormBorderStyle bsDialog = TFormBorderStyle::bsDialog;
constexpr TFormBorderStyle bsToolWindow = TFormBorderStyle::bsToolWindow;
constexpr TFormBorderStyle bsSizeToolWin = TFormBorderStyle::bsSizeToolWin;

enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
KW_ENUM_TYPE(TBorderIcon, "biSystemMenu", "biMinimize", "biMaximize", "biHelp")
using TBorderIcons = classes::TSet<TBorderIcon, uint8_t>;
KW_SET_TYPE(TBorderIcons, TBorderIcon)

enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
KW_ENUM_TYPE(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
             "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter")
enum TPrintScale : uint8_t { poNone, poProportional, poPrintToFit };
KW_ENUM_TYPE(TPrintScale, "poNone", "poProportional", "poPrintToFit")
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
KW_ENUM_TYPE(TWindowState, "wsNormal", "wsMinimized", "wsMaximized")
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = classes::TEvent<void(classes::TObject* Sender, TCloseAction& Action)>;
// A key as OnShortCut sees it (a WM_KEYDOWN or WM_SYSKEYDOWN): Handled = true takes it.
struct TWMKey {
  UINT Msg = 0;
  uint16_t CharCode = 0;
  int32_t KeyData = 0;
  LRESULT Result = 0;
};
using TShortCutEvent = classes::TEvent<void(TWMKey& Msg, bool& Handled)>;
using TCloseQueryEvent = classes::TEvent<void(classes::TObject* Sender, bool& CanClose)>;
// The monitor's resolution changes under the form (never here: no monitor changes).
using TMonitorDpiChangedEvent = classes::TEvent<void(classes::TObject* Sender, int OldDPI, int NewDPI)>;

enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
KW_ENUM_TYPE(TFormStyle, "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop")
enum TDefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
KW_ENUM_TYPE(TDefaultMonitor, "dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm")
enum TPopupMode : uint8_t { pmNone, pmAuto, pmExplicit };
KW_ENUM_TYPE(TPopupMode, "pmNone", "pmAuto", "pmExplicit")
enum TScrollBarStyle : uint8_t { ssRegular, ssFlat, ssHotTrack };
KW_ENUM_TYPE(TScrollBarStyle, "ssRegular", "ssFlat", "ssHotTrack")

// A scrolling container's scroll bar settings (HorzScrollBar, VertScrollBar), as form files
// carry them. Forms here do not scroll: the settings are kept and written back.
class TControlScrollBar : public classes::TPersistent {
  KW_CLASS(TControlScrollBar, classes::TPersistent)
  TControlScrollBar() = default;
  int32_t ButtonSize() const { return buttonSize_; }
  void SetButtonSize(int32_t v) { buttonSize_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c, parentColor_ = false; }
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t v) { increment_ = v; }
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t v) { margin_ = v; }
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v) { parentColor_ = v; }
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v) {
    int32_t old = position_;
    position_ = v;
    if (onPositionChange_ && old != v) onPositionChange_(old);
  }
  // Told of every change of Position, with the position before (a scroll box scrolls then).
  void SetOnPositionChange(std::function<void(int32_t)> f) { onPositionChange_ = std::move(f); }
  int32_t Range() const { return range_; }
  void SetRange(int32_t v) { range_ = v; }
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v) { smooth_ = v; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t v) { size_ = v; }
  TScrollBarStyle Style() const { return style_; }
  void SetStyle(TScrollBarStyle s) { style_ = s; }
  int32_t ThumbSize() const { return thumbSize_; }
  void SetThumbSize(int32_t v) { thumbSize_ = v; }
  bool Tracking() const { return tracking_; }
  void SetTracking(bool v) { tracking_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  void Assign(const classes::TPersistent* source) override;
  static void Publish(classes::Published<TControlScrollBar>& p);

 private:
  bool IsColorStored() const { return !parentColor_; }
  int32_t buttonSize_ = 0, increment_ = 8, margin_ = 0, position_ = 0, range_ = 0, size_ = 0, thumbSize_ = 0;
  TColor color_ = clBtnHighlight;
  bool parentColor_ = true, smooth_ = false, tracking_ = false, visible_ = true;
  TScrollBarStyle style_ = ssRegular;
  std::function<void(int32_t)> onPositionChange_;
};

class TCustomForm : public TCustomControl {
  KW_CLASS(TCustomForm, TCustomControl)
  explicit TCustomForm(classes::TComponent* owner);
  // Runs OnDestroy, then destroys the window and the controls.
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle s);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v) { scaled_ = v; }
  TPrintScale PrintScale() const { return printScale_; }
  void SetPrintScale(TPrintScale s) { printScale_ = s; }
  // The resolution the form was designed at, as its file says (96 for a new form). The form is
  // laid out in the pixels its file gives, whatever the resolution: nothing is scaled.
  int32_t PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int32_t v) {
    if (v > 0) pixelsPerInch_ = v;
    if (ComponentState().Contains(classes::csLoading)) pixelsPerInchRead_ = true;
  }
  const AnsiString& HelpFile() const { return helpFile_; }
  void SetHelpFile(const AnsiString& f) { helpFile_ = f; }
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  bool DropTarget() const { return dropTarget_; }
  void SetDropTarget(bool v) { dropTarget_ = v; }
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool v);
  bool OldCreateOrderStored() const { return oldCreateOrder_ || oldCreateOrderRead_ || !readFromFile_; }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState s) { windowState_ = s; }
  // Kept as read and written back; windows here are opaque and not MDI, and there is one
  // monitor.
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool v) { alphaBlend_ = v; }
  uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
  void SetAlphaBlendValue(uint8_t v) { alphaBlendValue_ = v; }
  bool TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(bool v) { transparentColor_ = v; }
  TColor TransparentColorValue() const { return transparentColorValue_; }
  void SetTransparentColorValue(TColor c) { transparentColorValue_ = c; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle s) { formStyle_ = s; }
  TDefaultMonitor DefaultMonitor() const { return defaultMonitor_; }
  void SetDefaultMonitor(TDefaultMonitor m) { defaultMonitor_ = m; }
  TPopupMode PopupMode() const { return popupMode_; }
  void SetPopupMode(TPopupMode m) { popupMode_ = m; }
  bool ScreenSnap() const { return screenSnap_; }
  void SetScreenSnap(bool v) { screenSnap_ = v; }
  int32_t SnapBuffer() const { return snapBuffer_; }
  void SetSnapBuffer(int32_t v) { snapBuffer_ = v; }
  TControlScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
  void SetHorzScrollBar(TControlScrollBar* b) { horzScrollBar_->Assign(b); }
  TControlScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
  void SetVertScrollBar(TControlScrollBar* b) { vertScrollBar_->Assign(b); }
  TIcon* Icon() const { return icon_.get(); }
  void SetIcon(TIcon* icon) { icon_->Assign(icon); }
  // The form's main menu (a menu component of the form): a TMainMenu with items is the
  // form's menu bar, above the client area.
  classes::TComponent* Menu() const { return menu_; }
  void SetMenu(classes::TComponent* menu);
  // Runs what a key is the shortcut of: OnShortCut, then the main menu's items, then the
  // actions of the form's action lists (after their OnUpdate). True when something took it.
  bool IsShortCut(TWMKey& key);
  const TShortCutEvent& OnShortCut() const { return onShortCut_; }
  void SetOnShortCut(TShortCutEvent e) { onShortCut_ = std::move(e); }
  // Whether the form's window is the active one.
  bool Active() const;

  // The control that has (or gets, when the form is shown) the focus.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* c);

  // Non-zero ends a modal run of the form (ShowModal returns it).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  bool Modal() const { return modal_; }

  TRect ClientRect() const override;
  void Show();
  // Asks OnCloseQuery and OnClose, then hides the form (or frees it, as OnClose decides); a
  // modal form ends its modal run with mrCancel; the application's main form ends the
  // application.
  void Close();
  // Shows the form and runs its messages until ModalResult is set or the form closes; other
  // windows of the thread take no input meanwhile. Returns ModalResult.
  TModalResult ShowModal();
  // Frees the form once the messages being handled now are done.
  void Release();
  // Runs OnCreate (the form file, if any, has been read).
  void DoCreate();

  const classes::TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(classes::TNotifyEvent e) { onCreate_ = std::move(e); }
  const classes::TNotifyEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(classes::TNotifyEvent e) { onDestroy_ = std::move(e); }
  const classes::TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(classes::TNotifyEvent e) { onShow_ = std::move(e); }
  const classes::TNotifyEvent& OnHide() const { return onHide_; }
  void SetOnHide(classes::TNotifyEvent e) { onHide_ = std::move(e); }
  const classes::TNotifyEvent& OnPaint() const { return onPaint_; }
  void SetOnPaint(classes::TNotifyEvent e) { onPaint_ = std::move(e); }
  const classes::TNotifyEvent& OnActivate() const { return onActivate_; }
  void SetOnActivate(classes::TNotifyEvent e) { onActivate_ = std::move(e); }
  const classes::TNotifyEvent& OnDeactivate() const { return onDeactivate_; }
  void SetOnDeactivate(classes::TNotifyEvent e) { onDeactivate_ = std::move(e); }
  const TCloseEvent& OnClose() const { return onClose_; }
  void SetOnClose(TCloseEvent e) { onClose_ = std::move(e); }
  const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
  void SetOnCloseQuery(TCloseQueryEvent e) { onCloseQuery_ = std::move(e); }
  const classes::TNotifyEvent& OnResize() const { return onResize_; }
  void SetOnResize(classes::TNotifyEvent e) { onResize_ = std::move(e); }
  const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
  void SetOnKeyUp(TKeyEvent e) { onKeyUp_ = std::move(e); }
  const TMonitorDpiChangedEvent& OnAfterMonitorDpiChanged() const { return onAfterDpi_; }
  void SetOnAfterMonitorDpiChanged(TMonitorDpiChangedEvent e) { onAfterDpi_ = std::move(e); }
  const TMonitorDpiChangedEvent& OnBeforeMonitorDpiChanged() const { return onBeforeDpi_; }
  void SetOnBeforeMonitorDpiChanged(TMonitorDpiChangedEvent e) { onBeforeDpi_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void DefineProperties(classes::TFiler& filer) override;
  void Loaded() override;
  bool PreviewsKeys() const override { return keyPreview_; }
  bool HasParent() const override { return false; }
  void Notification(classes::TComponent* component, classes::TOperation operation) override;

 protected:
  // Reads the form's stored layout, the RCDATA resource named after its class in `module`
  // (a form file embedded from the module's res/ folder), into this form, then runs OnCreate.
  // Raises EResNotFound when the module has no such resource, and what the form reader raises
  // for a malformed one.
  void LoadStoredForm(rtl::HMODULE module);
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Paint() override;
  // A form file of a newer designer gives the client size of a scrolling form too; the form
  // then keeps storing it that way.
  bool IsSizeStored() const override { return autoScroll_ && !clientSizeRead_; }
  bool IsClientSizeStored() const { return !autoScroll_ || clientSizeRead_; }
  void SetStoredClientWidth(int32_t v);
  void SetStoredClientHeight(int32_t v);
  bool IsAutoScrollStored() const;
  // The window styles for the border style and icons.
  void WindowStyles(win::DWORD& style, win::DWORD& exStyle) const;
  // The height of a line of text in the form's font (written as TextHeight).
  int32_t TextHeight() const;

 private:
  void VisibleChanged();
  void FocusFirstControl();
  // The main menu whose bar the form shows, or null.
  class TMainMenu* MainMenu() const;
  // Gives the window its menu bar (or none) as Menu says.
  void ApplyMenu();
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  TPrintScale printScale_ = poProportional;
  TWindowState windowState_ = wsNormal;
  bool autoScroll_ = true, autoSize_ = false, scaled_ = true, keyPreview_ = false, dropTarget_ = false;
  bool oldCreateOrder_ = false, modal_ = false, created_ = false, destroying_ = false;
  bool autoScrollRead_ = false;  // a form file being read said AutoScroll
  bool clientSizeRead_ = false;  // a form file gave the client size
  // The client size a form file gave (-1: none), applied again once its menu bar is known.
  int32_t clientWidthRead_ = -1, clientHeightRead_ = -1;
  TShortCutEvent onShortCut_;
  int32_t textHeightRead_ = 0;
  int32_t pixelsPerInch_ = 96;
  // Newer designers write neither OldCreateOrder nor (the newest) PixelsPerInch: a form read
  // from a file writes them back when the file had them, a new form always.
  bool readFromFile_ = false, oldCreateOrderRead_ = false, pixelsPerInchRead_ = false;
  AnsiString helpFile_;
  TWinControl* activeControl_ = nullptr;
  TModalResult modalResult_ = mrNone;
  classes::TNotifyEvent onCreate_, onDestroy_, onShow_, onHide_, onPaint_, onActivate_, onDeactivate_;
  TCloseEvent onClose_;
  TCloseQueryEvent onCloseQuery_;
  classes::TNotifyEvent onResize_;
  TKeyEvent onKeyUp_;
  TMonitorDpiChangedEvent onAfterDpi_, onBeforeDpi_;
  bool alphaBlend_ = false, transparentColor_ = false, screenSnap_ = false;
  uint8_t alphaBlendValue_ = 255;
  TColor transparentColorValue_ = clBlack;
  TFormStyle formStyle_ = fsNormal;
  TDefaultMonitor defaultMonitor_ = dmActiveForm;
  TPopupMode popupMode_ = pmNone;
  int32_t snapBuffer_ = 10;
  std::unique_ptr<TControlScrollBar> horzScrollBar_, vertScrollBar_;
  std::unique_ptr<TIcon> icon_ = std::make_unique<TIcon>();
  classes::TComponent* menu_ = nullptr;
};

class TForm : public TCustomForm {
  KW_CLASS(TForm, TCustomForm)
  explicit TForm(classes::TComponent* owner);
  static void Publish(classes::Published<TForm>& p);
};

// A frame: a container designed like a form and placed on forms (in form files as an `inline`
// component of the frame's class, whose children are `inherited` from the frame's own file).
class TFrame : public TCustomControl {
  KW_CLASS(TFrame, TCustomControl)
  explicit TFrame(classes::TComponent* owner);
  TControlScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
  void SetHorzScrollBar(TControlScrollBar* b) { horzScrollBar_->Assign(b); }
  TControlScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
  void SetVertScrollBar(TControlScrollBar* b) { vertScrollBar_->Assign(b); }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v) { autoScroll_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  const classes::TNotifyEvent& OnResize() const { return onResize_; }
  void SetOnResize(classes::TNotifyEvent e) { onResize_ = std::move(e); }
  static void Publish(classes::Published<TFrame>& p);

 private:
  std::unique_ptr<TControlScrollBar> horzScrollBar_, vertScrollBar_;
  bool autoScroll_ = false, autoSize_ = false;
  classes::TNotifyEvent onResize_;
};

using TExceptionEvent = classes::TEvent<void(classes::TObject* Sender, const std::exception& E)>;
using TIdleEvent = classes::TEvent<void(classes::TObject* Sender, bool& Done)>;
using TMessageEvent = classes::TEvent<void(win::MSG& Msg, bool& Handled)>;

// What hears the application's events besides its own handlers (the TApplicationEvents
// components: every one of them hears every event). Each answers whether it has a handler
// for the event, so that the application knows whether to do its default.
class TApplicationEventsSink {
 public:
  virtual bool AppIdle(bool& done) = 0;
  virtual bool AppException(const std::exception& e) = 0;
  virtual bool AppMessage(win::MSG& msg, bool& handled) = 0;
  virtual bool AppShortCut(TWMKey& key, bool& handled) = 0;
  virtual void AppActivate() = 0;
  virtual void AppDeactivate() = 0;
  virtual void AppHint() = 0;

 protected:
  ~TApplicationEventsSink() = default;
};

class TApplication : public classes::TComponent {
  KW_CLASS(TApplication, classes::TComponent)
  explicit TApplication(classes::TComponent* owner);
  ~TApplication() override;

  // The first form created through CreateForm; closing it ends Run.
  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* form) { mainForm_ = form; }
  AnsiString Title() const;
  void SetTitle(const AnsiString& title);
  bool Terminated() const { return terminated_; }
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool v) { showMainForm_ = v; }

  void Initialize() {}
  // Creates a form owned by the application; the first becomes the main form.
  template <class F>
  void CreateForm(F*& reference) {
    reference = new F(this);
    if (!mainForm_) mainForm_ = reference;
  }
  // Shows the main form and runs the message loop until the main form closes, the application
  // terminates or the input script ends. Returns the loop's exit code.
  int Run();
  void Terminate();
  // What SIGINT or SIGTERM during a message loop does: the main form closes as through its
  // close box (OnCloseQuery, OnClose; closing it ends Run with 0). A second request, or one
  // with no main form shown, terminates at once.
  void TerminationRequested();
  // Handles everything pending now, without waiting.
  void ProcessMessages();
  // What happens to an exception that escaped a message handler: OnException, or a message
  // box with its message (ShowException).
  void HandleException(const std::exception& e);
  void ShowException(const std::exception& e);
  const TExceptionEvent& OnException() const { return onException_; }
  void SetOnException(TExceptionEvent e) { onException_ = std::move(e); }

  // Whether one of the application's windows is the active one.
  bool Active() const { return active_; }
  // The hint of what the mouse or the menu highlight is on; setting it runs OnHint.
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint);
  // Runs what a key is the shortcut of, anywhere in the focused form: OnShortCut first, then
  // the pop-up menus of the focused control and its parents, the form's own shortcuts
  // (TCustomForm::IsShortCut), and the main form's. True when something took the key.
  bool IsShortCut(win::HWND target, TWMKey& key);
  // What the application's loops do with every message before handling it: OnMessage, then
  // for a key going down the shortcuts. True when the message was taken.
  bool FilterMessage(win::MSG& msg);
  // Runs OnIdle; answers whether the idle work is done (the loop may wait for input).
  bool Idle();
  // One of our windows became active after none was, or none is now.
  void Activated();
  void Deactivated();
  const TIdleEvent& OnIdle() const { return onIdle_; }
  void SetOnIdle(TIdleEvent e) { onIdle_ = std::move(e); }
  const TMessageEvent& OnMessage() const { return onMessage_; }
  void SetOnMessage(TMessageEvent e) { onMessage_ = std::move(e); }
  const TShortCutEvent& OnShortCut() const { return onShortCut_; }
  void SetOnShortCut(TShortCutEvent e) { onShortCut_ = std::move(e); }
  const classes::TNotifyEvent& OnActivate() const { return onActivate_; }
  void SetOnActivate(classes::TNotifyEvent e) { onActivate_ = std::move(e); }
  const classes::TNotifyEvent& OnDeactivate() const { return onDeactivate_; }
  void SetOnDeactivate(classes::TNotifyEvent e) { onDeactivate_ = std::move(e); }
  const classes::TNotifyEvent& OnHint() const { return onHint_; }
  void SetOnHint(classes::TNotifyEvent e) { onHint_ = std::move(e); }
  // The sinks hear each event the one added (or activated) last first, until one of them
  // cancels the dispatch of that event.
  void AddEventsSink(TApplicationEventsSink* sink);
  void RemoveEventsSink(TApplicationEventsSink* sink);
  void ActivateEventsSink(TApplicationEventsSink* sink);
  void CancelEventsDispatch() { cancelDispatch_ = true; }

 private:
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false, showMainForm_ = true, terminationRequested_ = false, active_ = false;
  AnsiString hint_;
  TExceptionEvent onException_;
  TIdleEvent onIdle_;
  TMessageEvent onMessage_;
  TShortCutEvent onShortCut_;
  classes::TNotifyEvent onActivate_, onDeactivate_, onHint_;
  // Calls `f` for each sink in dispatch order; answers whether any answered true.
  bool ForEachSink(const std::function<bool(TApplicationEventsSink*)>& f);
  std::vector<TApplicationEventsSink*> sinks_;
  bool cancelDispatch_ = false;
};

// The screen: the forms of the application and the one that is active.
class TScreen : public classes::TComponent {
  KW_CLASS(TScreen, classes::TComponent)
  explicit TScreen(classes::TComponent* owner) : TComponent(owner) {}

  // The form whose window is active, nullptr when none of ours is.
  TCustomForm* ActiveForm() const { return activeForm_; }
  // The focused control of the active form.
  TWinControl* ActiveControl() const { return activeForm_ ? activeForm_->ActiveControl() : nullptr; }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  // The forms in the order they were created.
  TCustomForm* Forms(int index) const { return forms_.at(static_cast<std::size_t>(index)); }
  int32_t Width() const;
  int32_t Height() const;
  const classes::TNotifyEvent& OnActiveFormChange() const { return onActiveFormChange_; }
  void SetOnActiveFormChange(classes::TNotifyEvent e) { onActiveFormChange_ = std::move(e); }

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* form) { forms_.push_back(form); }
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  std::vector<TCustomForm*> forms_;
  TCustomForm* activeForm_ = nullptr;
  classes::TNotifyEvent onActiveFormChange_;
};

// The application object of the process, created on first use.
TApplication* Application();
// The screen object of the process, created on first use.
TScreen* Screen();

// Registers the standard controls and TForm for form files (and as the designer's stand-in
// for form classes that are not compiled in). Called on first use of the application; safe to
// call again.
void RegisterStandardClasses();

// A container whose children may lie beyond its edges: scroll bars (HorzScrollBar,
// VertScrollBar) appear when they do (AutoScroll: as far as the children reach; otherwise as
// far as each bar's Range) and move the children. Positions in a form file are the scrolled
// ones, as designers store them.
class TScrollBox : public TCustomControl {
  KW_CLASS(TScrollBox, TCustomControl)
  explicit TScrollBox(classes::TComponent* owner);
  ~TScrollBox() override;
  TControlScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
  void SetHorzScrollBar(TControlScrollBar* b) { horzScrollBar_->Assign(b); }
  TControlScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
  void SetVertScrollBar(TControlScrollBar* b) { vertScrollBar_->Assign(b); }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle b);
  // Moves every child by (dx, dy).
  void ScrollBy(int dx, int dy);
  // Scrolls so that a child shows whole (as far as it fits).
  void ScrollInView(TControl* control);
  // The area the children show in: inside the border, without the bars.
  TRect ClientRect() const override;
  void Loaded() override;
  static void Publish(classes::Published<TScrollBox>& p);

 protected:
  void Paint() override;
  void BoundsChanged() override;
  void CreateWnd() override;
  void AdjustClientRect(TRect& rect) const override;

 private:
  // How far the children reach across and down (AutoScroll), or the bars' Range.
  int RangeX() const;
  int RangeY() const;
  void UpdateBars();
  void BarMoved(bool vertical);
  int Border() const { return borderStyle_ == bsSingle ? 2 : 0; }
  std::unique_ptr<TControlScrollBar> horzScrollBar_, vertScrollBar_;
  TScrollBar* hbar_ = nullptr;
  TScrollBar* vbar_ = nullptr;
  bool autoScroll_ = true, autoSize_ = false, syncing_ = false;
  TBorderStyle borderStyle_ = bsSingle;
};

}  // namespace vcl
