// Controls: TControl (bounds, alignment, visibility, enabled state, parent, font and colour,
// caption, clicks, repaint requests, messages), the windowless TGraphicControl that paints
// itself on its parent's window through its own canvas, TWinControl, backed by a real window
// of the window system, and TCustomControl, a window with a canvas and Paint.
//
// Messages: every control handles messages through WndProc, which passes them to Dispatch;
// classes override Dispatch with a switch on the message number and hand everything else to
// their base, the last of which calls DefaultHandler (for a window: its class's own window
// procedure). A parent that receives WM_COMMAND, WM_DRAWITEM or WM_MEASUREITEM from a child
// window reflects it to that child's control as CN_COMMAND, CN_DRAWITEM, CN_MEASUREITEM.
//
// A windowed control creates its window on demand (Handle, HandleNeeded): its parent's first,
// with CreateParams describing it and CreateWnd making it. Until then — and for good when it is
// never shown, as in the designer's render and in tests — a top-level container keeps a surface
// of its own: Invalidate marks an area, UpdateNow paints what is marked into Surface().
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "vcl/Graphics.h"
#include "win/Messages.h"

namespace classes {
class TStrings;
}

namespace vcl {

using win::HWND;
using win::LPARAM;
using win::LRESULT;
using win::UINT;
using win::WPARAM;

enum TBorderStyle : uint8_t { bsNone = 0, bsSingle = 1 };
KW_ENUM_TYPE(TBorderStyle, "bsNone", "bsSingle")

enum TCursor : int16_t {};
bool CursorToIdent(int64_t cursor, AnsiString& ident);
bool IdentToCursor(const AnsiString& ident, int64_t& cursor);
KW_INTEGER_TYPE(TCursor, CursorToIdent, IdentToCursor)
constexpr TCursor crDefault = TCursor(0);
constexpr TCursor crDrag = TCursor(-12);

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
KW_ENUM_TYPE(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient")
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
KW_ENUM_TYPE(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")
enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
KW_ENUM_TYPE(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")
using TAnchors = classes::TSet<TAnchorKind, uint8_t>;
KW_SET_TYPE(TAnchors, TAnchorKind)
enum TDragMode : uint8_t { dmManual, dmAutomatic };
KW_ENUM_TYPE(TDragMode, "dmManual", "dmAutomatic")
enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
KW_ENUM_TYPE(TBiDiMode, "bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly")

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
KW_ENUM_TYPE(TMouseButton, "mbLeft", "mbRight", "mbMiddle")
enum TShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
KW_ENUM_TYPE(TShiftStateFlag, "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble")
using TShiftState = classes::TSet<TShiftStateFlag, uint8_t>;
KW_SET_TYPE(TShiftState, TShiftStateFlag)

class TControl;
class TWinControl;
class TPopupMenu;
class TBasicAction;
class TActionLink;

using TMouseEvent =
    classes::TEvent<void(classes::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = classes::TEvent<void(classes::TObject* Sender, TShiftState Shift, int X, int Y)>;
// The typed character by reference: a handler may change it, or set it to 0 to swallow it.
// Characters are cp1252 bytes, so 'ñ' is 241.
using TKeyPressEvent = classes::TEvent<void(classes::TObject* Sender, unsigned char& Key)>;
using TKeyEvent = classes::TEvent<void(classes::TObject* Sender, uint16_t& Key, TShiftState Shift)>;
// Drag and drop between controls. Controls keep these handlers, and forms bind and save them,
// but no drag is carried out: nothing calls them yet.
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
using TDragDropEvent = classes::TEvent<void(classes::TObject* Sender, classes::TObject* Source, int X, int Y)>;
using TDragOverEvent = classes::TEvent<void(classes::TObject* Sender, classes::TObject* Source, int X, int Y,
                                            TDragState State, bool& Accept)>;
using TEndDragEvent = classes::TEvent<void(classes::TObject* Sender, classes::TObject* Target, int X, int Y)>;
using TStartDragEvent = classes::TEvent<void(classes::TObject* Sender, classes::TObject*& DragObject)>;
// The mouse wheel, a context menu asked for, a click that activates a window. Controls keep
// these handlers and forms bind and save them; the window system here sends no wheel, context
// menu or activation messages, so nothing calls them yet.
using TMouseWheelEvent =
    classes::TEvent<void(classes::TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent =
    classes::TEvent<void(classes::TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
// Asked before a control takes a new size: a handler may change the size or refuse it (kept
// and saved like the ones above; nothing asks it yet).
using TControlCanResizeEvent =
    classes::TEvent<void(classes::TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TContextPopupEvent = classes::TEvent<void(classes::TObject* Sender, TPoint MousePos, bool& Handled)>;
enum TMouseActivate : uint8_t { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };
using TMouseActivateEvent = classes::TEvent<void(classes::TObject* Sender, TMouseButton Button, TShiftState Shift,
                                                 int X, int Y, int HitTest, TMouseActivate& MouseActivate)>;

// A message as the class library passes it around: the window message and its answer.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// What a form designer puts on the root it designs (TWinControl::SetDesigner). While a control
// of that root is designed (csDesigning), its mouse and keyboard messages go to IsDesignMsg
// first, and a message it answers true for never reaches the control: the designer selects,
// moves and sizes instead. A designed container that paints itself calls PaintGrid after its
// own face, before its windowless controls (grid dots). Every designed window calls
// PaintOverlay last, whoever paints its face (itself or its system class), and a designed child
// window again over its frame, in client coordinates clipped to the frame: the designer's marks
// (grab handles, the dragged rectangle) stay on top of child windows.
class TDesignerHook {
 public:
  virtual ~TDesignerHook() = default;
  virtual bool IsDesignMsg(TControl* sender, TMessage& message) = 0;
  virtual void PaintGrid(TWinControl* container, gdi::DC& dc) = 0;
  virtual void PaintOverlay(TWinControl* container, gdi::DC& dc) = 0;
};

// The class library's own control messages, with the platform's numbers.
enum : UINT {
  CM_BASE = 0xB000,
  CM_ACTIVATE = CM_BASE + 0,
  CM_DEACTIVATE = CM_BASE + 1,
  CM_DIALOGKEY = CM_BASE + 5,
  CM_DIALOGCHAR = CM_BASE + 6,
  CM_FOCUSCHANGED = CM_BASE + 7,
  CM_PARENTFONTCHANGED = CM_BASE + 8,
  CM_PARENTCOLORCHANGED = CM_BASE + 9,
  CM_VISIBLECHANGED = CM_BASE + 11,
  CM_ENABLEDCHANGED = CM_BASE + 12,
  CM_COLORCHANGED = CM_BASE + 13,
  CM_FONTCHANGED = CM_BASE + 14,
  CM_CURSORCHANGED = CM_BASE + 15,
  CM_TEXTCHANGED = CM_BASE + 18,
  CM_MOUSEENTER = CM_BASE + 19,
  CM_MOUSELEAVE = CM_BASE + 20,
  CM_BUTTONPRESSED = CM_BASE + 24,
  CM_ENTER = CM_BASE + 26,
  CM_EXIT = CM_BASE + 27,
  CM_RELEASE = CM_BASE + 33,
  CM_TABSTOPCHANGED = CM_BASE + 40,
};

// Minimum and maximum sizes (0: no limit).
class TSizeConstraints : public classes::TPersistent {
  KW_CLASS(TSizeConstraints, classes::TPersistent)
  TSizeConstraints() = default;
  int32_t MaxHeight() const { return maxHeight_; }
  void SetMaxHeight(int32_t v);
  int32_t MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int32_t v);
  int32_t MinHeight() const { return minHeight_; }
  void SetMinHeight(int32_t v);
  int32_t MinWidth() const { return minWidth_; }
  void SetMinWidth(int32_t v);
  // Applies the limits to a proposed size.
  void Constrain(int32_t& width, int32_t& height) const;
  void Assign(const classes::TPersistent* source) override;
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }
  static void Publish(classes::Published<TSizeConstraints>& p);

 private:
  void Changed();
  int32_t maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0;
  classes::TNotifyEvent onChange_;
};

// Space kept around a control where AlignWithMargins says (Margins, 3 pixels each side by
// default), and inside a container around its aligned controls (Padding, none by default).
// Read, kept and written back; the layout here does not use them.
class TControlSpacing : public classes::TPersistent {
  KW_CLASS(TControlSpacing, classes::TPersistent)
  explicit TControlSpacing(int32_t initial = 0) : left_(initial), top_(initial), right_(initial), bottom_(initial) {}
  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { left_ = v; }
  int32_t Top() const { return top_; }
  void SetTop(int32_t v) { top_ = v; }
  int32_t Right() const { return right_; }
  void SetRight(int32_t v) { right_ = v; }
  int32_t Bottom() const { return bottom_; }
  void SetBottom(int32_t v) { bottom_ = v; }
  void Assign(const classes::TPersistent* source) override;

 private:
  int32_t left_, top_, right_, bottom_;
};
class TMargins : public TControlSpacing {
  KW_CLASS(TMargins, TControlSpacing)
  TMargins() : TControlSpacing(3) {}
  static void Publish(classes::Published<TMargins>& p);
};
class TPadding : public TControlSpacing {
  KW_CLASS(TPadding, TControlSpacing)
  TPadding() : TControlSpacing(0) {}
  static void Publish(classes::Published<TPadding>& p);
};

// Which parts of a control a visual style draws (styles do not exist here: kept as read).
// A bevel's cut, and which of a window's edges its own bevels frame.
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
KW_ENUM_TYPE(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")
enum TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };
KW_ENUM_TYPE(TBevelKind, "bkNone", "bkTile", "bkSoft", "bkFlat")
enum TBevelEdge : uint8_t { beLeft, beTop, beRight, beBottom };
KW_ENUM_TYPE(TBevelEdge, "beLeft", "beTop", "beRight", "beBottom")
using TBevelEdges = classes::TSet<TBevelEdge, uint8_t>;
KW_SET_TYPE(TBevelEdges, TBevelEdge)

enum TStyleElement : uint8_t { seFont, seClient, seBorder };
KW_ENUM_TYPE(TStyleElement, "seFont", "seClient", "seBorder")
using TStyleElements = classes::TSet<TStyleElement, uint8_t>;
KW_SET_TYPE(TStyleElements, TStyleElement)

// Touch and pen input (none on this platform: kept as read).
enum TInteractiveGesture : uint8_t { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
KW_ENUM_TYPE(TInteractiveGesture, "igZoom", "igPan", "igRotate", "igTwoFingerTap", "igPressAndTap")
using TInteractiveGestures = classes::TSet<TInteractiveGesture, uint8_t>;
KW_SET_TYPE(TInteractiveGestures, TInteractiveGesture)
enum TInteractiveGestureOption : uint8_t {
  igoPanSingleFingerHorizontal,
  igoPanSingleFingerVertical,
  igoPanInertia,
  igoPanGutter,
  igoParentPassthrough
};
KW_ENUM_TYPE(TInteractiveGestureOption, "igoPanSingleFingerHorizontal", "igoPanSingleFingerVertical", "igoPanInertia",
             "igoPanGutter", "igoParentPassthrough")
using TInteractiveGestureOptions = classes::TSet<TInteractiveGestureOption, uint8_t>;
KW_SET_TYPE(TInteractiveGestureOptions, TInteractiveGestureOption)
enum TTabletOption : uint8_t {
  toPressAndHold,
  toPenTapFeedback,
  toPenBarrelFeedback,
  toFlicks,
  toSmoothScrolling,
  toMultiTouch
};
KW_ENUM_TYPE(TTabletOption, "toPressAndHold", "toPenTapFeedback", "toPenBarrelFeedback", "toFlicks",
             "toSmoothScrolling", "toMultiTouch")
using TTabletOptions = classes::TSet<TTabletOption, uint8_t>;
KW_SET_TYPE(TTabletOptions, TTabletOption)

class TTouchManager : public classes::TPersistent {
  KW_CLASS(TTouchManager, classes::TPersistent)
  TTouchManager() = default;
  classes::TComponent* GestureManager() const { return gestureManager_; }
  void SetGestureManager(classes::TComponent* c) { gestureManager_ = c; }
  TInteractiveGestures InteractiveGestures() const { return gestures_; }
  void SetInteractiveGestures(TInteractiveGestures g) { gestures_ = g; }
  TInteractiveGestureOptions InteractiveGestureOptions() const { return options_; }
  void SetInteractiveGestureOptions(TInteractiveGestureOptions o) { options_ = o; }
  bool ParentTabletOptions() const { return parentTabletOptions_; }
  void SetParentTabletOptions(bool v) { parentTabletOptions_ = v; }
  TTabletOptions TabletOptions() const { return tabletOptions_; }
  void SetTabletOptions(TTabletOptions o) { tabletOptions_ = o; }
  static void Publish(classes::Published<TTouchManager>& p);

 private:
  classes::TComponent* gestureManager_ = nullptr;
  TInteractiveGestures gestures_{igPan, igPressAndTap};
  TInteractiveGestureOptions options_{igoPanSingleFingerHorizontal, igoPanSingleFingerVertical, igoPanInertia,
                                      igoPanGutter, igoParentPassthrough};
  bool parentTabletOptions_ = true;
  TTabletOptions tabletOptions_{toPressAndHold};
};

enum THelpType : uint8_t { htKeyword, htContext };
KW_ENUM_TYPE(THelpType, "htKeyword", "htContext")

// What a control class does (ControlStyle).
enum TControlStyleFlag : uint8_t {
  csAcceptsControls,  // controls can be dropped on it in the designer
  csCaptureMouse,     // a press captures the mouse until the release
  csClickEvents,      // a press and release inside is a Click
  csSetCaption,       // the caption starts as the component's name
  csOpaque,           // it paints its whole area
  csDoubleClicks,     // a double click is a DblClick (otherwise a second press)
  csFramed,
  csNoStdEvents,
  csReplicatable,
};
using TControlStyle = classes::TSet<TControlStyleFlag, uint16_t>;

class TControl : public classes::TComponent {
  KW_CLASS(TControl, classes::TComponent)
  explicit TControl(classes::TComponent* owner);
  ~TControl() override;  // leaves its parent

  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
  int32_t Top() const { return top_; }
  void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
  int32_t Height() const { return height_; }
  void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
  // Moves and sizes the control (within its Constraints); the old and the new area are
  // repainted and the parent realigns its aligned controls.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  // The client area: the whole control for most; a form's lies inside its frame.
  virtual TRect ClientRect() const { return {0, 0, width_, height_}; }
  int32_t ClientWidth() const { return ClientRect().right; }
  void SetClientWidth(int32_t v);
  int32_t ClientHeight() const { return ClientRect().bottom; }
  void SetClientHeight(int32_t v);
  // Maps a point between the control's client coordinates and the screen's.
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors a) { anchors_ = a; }
  TSizeConstraints* Constraints() const { return constraints_.get(); }
  void SetConstraints(TSizeConstraints* c) { constraints_->Assign(c); }

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent visible (and, for windowed controls, a window that shows).
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  TCursor Cursor() const { return cursor_; }
  // A change is told to the control as CM_CURSORCHANGED.
  void SetCursor(TCursor c);
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor c) { dragCursor_ = c; }
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode m) { dragMode_ = m; }
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) { hint_ = h; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode m) { biDiMode_ = m; }
  bool ParentBiDiMode() const { return parentBiDiMode_; }
  void SetParentBiDiMode(bool v) { parentBiDiMode_ = v; }
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);
  // The action the control shows (its caption, enabled state, hint, visibility) and runs when
  // clicked without an OnClick of its own; null for none.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* action);

  // The caption (Caption and Text are the same text). A windowed control with a window keeps
  // it in the window, where the user may change it (an edit field).
  AnsiString Caption() const { return GetText(); }
  void SetCaption(const AnsiString& s) { SetText(s); }
  AnsiString Text() const { return GetText(); }
  void SetText(const AnsiString& s);
  virtual AnsiString GetText() const { return text_; }

  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  // The control's font; with ParentFont it follows the parent's.
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* f) { font_->Assign(f); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle s) { controlStyle_ = s; }
  bool Designing() const { return ComponentState().Contains(classes::csDesigning); }

  // Asks for a repaint of the whole control later; nothing happens without a parent.
  virtual void Invalidate();
  // Repaints at once whatever is pending (in the window, or in the top-level surface).
  virtual void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  // Draws the control with its top-left corner at (x, y) of the device context.
  virtual void PaintTo(gdi::DC& dc, int x, int y) = 0;

  // Sends a message to the control itself; returns its answer.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // Every message the control handles passes here; the default hands it to Dispatch.
  virtual void WndProc(TMessage& message);
  // Finds the handler for the message number; unhandled messages go to DefaultHandler.
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // A click: by mouse, by keyboard or from code. Runs OnClick.
  virtual void Click();
  virtual void DblClick();
  const classes::TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(classes::TNotifyEvent e) { onClick_ = std::move(e); }
  const classes::TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(classes::TNotifyEvent e) { onDblClick_ = std::move(e); }
  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void SetOnMouseDown(TMouseEvent e) { onMouseDown_ = std::move(e); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void SetOnMouseUp(TMouseEvent e) { onMouseUp_ = std::move(e); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void SetOnMouseMove(TMouseMoveEvent e) { onMouseMove_ = std::move(e); }
  const TDragDropEvent& OnDragDrop() const { return onDragDrop_; }
  void SetOnDragDrop(TDragDropEvent e) { onDragDrop_ = std::move(e); }
  const TDragOverEvent& OnDragOver() const { return onDragOver_; }
  void SetOnDragOver(TDragOverEvent e) { onDragOver_ = std::move(e); }
  const TEndDragEvent& OnEndDrag() const { return onEndDrag_; }
  void SetOnEndDrag(TEndDragEvent e) { onEndDrag_ = std::move(e); }
  const TStartDragEvent& OnStartDrag() const { return onStartDrag_; }
  void SetOnStartDrag(TStartDragEvent e) { onStartDrag_ = std::move(e); }
  const classes::TNotifyEvent& OnMouseEnter() const { return onMouseEnter_; }
  void SetOnMouseEnter(classes::TNotifyEvent e) { onMouseEnter_ = std::move(e); }
  const classes::TNotifyEvent& OnMouseLeave() const { return onMouseLeave_; }
  void SetOnMouseLeave(classes::TNotifyEvent e) { onMouseLeave_ = std::move(e); }
  const TMouseWheelEvent& OnMouseWheel() const { return onMouseWheel_; }
  void SetOnMouseWheel(TMouseWheelEvent e) { onMouseWheel_ = std::move(e); }
  const TMouseWheelUpDownEvent& OnMouseWheelDown() const { return onMouseWheelDown_; }
  void SetOnMouseWheelDown(TMouseWheelUpDownEvent e) { onMouseWheelDown_ = std::move(e); }
  const TMouseWheelUpDownEvent& OnMouseWheelUp() const { return onMouseWheelUp_; }
  void SetOnMouseWheelUp(TMouseWheelUpDownEvent e) { onMouseWheelUp_ = std::move(e); }
  const TContextPopupEvent& OnContextPopup() const { return onContextPopup_; }
  const TControlCanResizeEvent& OnCanResize() const { return onCanResize_; }
  void SetOnCanResize(TControlCanResizeEvent e) { onCanResize_ = std::move(e); }
  void SetOnContextPopup(TContextPopupEvent e) { onContextPopup_ = std::move(e); }

  // What designers of the class library store for a control beyond its behaviour here: kept
  // as read and written back. A control class publishes those its users' files carry
  // (PublishMargins and friends below); Explicit* (the bounds before alignment) are kept for
  // every control.
  bool AlignWithMargins() const { return alignWithMargins_; }
  void SetAlignWithMargins(bool v) { alignWithMargins_ = v; }
  TMargins* Margins() const;
  void SetMargins(TMargins* m) { Margins()->Assign(m); }
  TStyleElements StyleElements() const { return styleElements_; }
  void SetStyleElements(TStyleElements e) { styleElements_ = e; }
  TTouchManager* Touch() const;
  void SetTouch(TTouchManager* t);
  THelpType HelpType() const { return helpType_; }
  void SetHelpType(THelpType t) { helpType_ = t; }
  const AnsiString& HelpKeyword() const { return helpKeyword_; }
  void SetHelpKeyword(const AnsiString& k) { helpKeyword_ = k; }
  int32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(int32_t c) { helpContext_ = c; }
  void DefineProperties(classes::TFiler& filer) override;

  bool HasParent() const override { return true; }
  classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(classes::TComponent* parent) override;
  void Loaded() override;
  // Forgets the pop-up menu when it is freed.
  void Notification(classes::TComponent* component, classes::TOperation operation) override;

  static void Publish(classes::Published<TControl>& p);

 protected:
  // Left, Top, Width, Height are always stored unless a class says otherwise (a form that
  // stores its client size instead).
  virtual bool IsSizeStored() const { return true; }
  bool SizeStored() const { return IsSizeStored(); }
  bool IsFontStored() const { return !parentFont_; }
  bool IsColorStored() const { return !parentColor_; }
  bool IsShowHintStored() const { return !parentShowHint_; }
  // What a linked action sets is not stored while it agrees with the action.
  virtual bool IsCaptionStored() const;
  bool IsEnabledStored() const;
  bool IsHintStored() const;
  // The linked action changed: the control takes what it shows from it (while a form loads,
  // only what is still at its default).
  virtual void ActionChange(TBasicAction* sender, bool checkDefaults);

  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  // The caption, the font or the colour changed.
  virtual void TextChanged() {}
  virtual void FontChanged();
  virtual void ColorChanged();
  // The control's position or size changed (the window already knows, when there is one).
  virtual void BoundsChanged() {}
  // Stores new bounds without telling the window (which reported them).
  void UpdateBoundsFromWindow(int32_t left, int32_t top, int32_t width, int32_t height);
  // Sets the color without clearing ParentColor, for parent changes and class defaults.
  void InitColor(TColor c) { color_ = c; }

 private:
  friend class TWinControl;  // keeps parent_ in step with its control list
  void FontAttributeChanged(classes::TObject*);
  void HandleMouse(TMessage& m);
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  std::unique_ptr<TSizeConstraints> constraints_;
  bool visible_ = true, enabled_ = true;
  bool showHint_ = false, parentShowHint_ = true, parentBiDiMode_ = true;
  bool parentColor_ = false, parentFont_ = true;
  bool adoptingFont_ = false;
  bool pressed_ = false;  // a left press inside, waiting for its release
  TCursor cursor_ = crDefault, dragCursor_ = crDrag;
  TDragMode dragMode_ = dmManual;
  TBiDiMode biDiMode_ = bdLeftToRight;
  TPopupMenu* popupMenu_ = nullptr;
  bool alignWithMargins_ = false;
  mutable std::unique_ptr<TMargins> margins_;     // made when first asked for
  mutable std::unique_ptr<TTouchManager> touch_;  // made when first asked for
  TStyleElements styleElements_{seFont, seClient, seBorder};
  THelpType helpType_ = htContext;
  AnsiString helpKeyword_;
  int32_t helpContext_ = 0;
  std::optional<int32_t> explicit_[4];  // ExplicitLeft, Top, Width, Height as read
  std::unique_ptr<TActionLink> actionLink_;
  AnsiString hint_, text_;
  TColor color_ = clWindow;
  std::unique_ptr<TFont> font_;
  TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TWinControl* parent_ = nullptr;
  classes::TNotifyEvent onClick_, onDblClick_;
  TMouseEvent onMouseDown_, onMouseUp_;
  TMouseMoveEvent onMouseMove_;
  TDragDropEvent onDragDrop_;
  TDragOverEvent onDragOver_;
  TEndDragEvent onEndDrag_;
  TStartDragEvent onStartDrag_;
  classes::TNotifyEvent onMouseEnter_, onMouseLeave_;
  TMouseWheelEvent onMouseWheel_;
  TMouseWheelUpDownEvent onMouseWheelDown_, onMouseWheelUp_;
  TContextPopupEvent onContextPopup_;
  TControlCanResizeEvent onCanResize_;
};

// A control's canvas. Bound by the control while it paints; outside a paint, the first drawing
// call takes a device context on the control's window (a windowless control's part of its
// parent's window) so that the drawing shows at once, and the context goes back once the
// message being handled is done (FreeDeviceContexts). Without a window it cannot draw.
class TControlCanvas : public TCanvas {
  KW_CLASS(TControlCanvas, TCanvas)
  explicit TControlCanvas(TControl* control = nullptr);
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  // Gives back a context taken for drawing outside a paint.
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_;
  HWND window_ = nullptr;
  gdi::DC* borrowed_ = nullptr;
};
// Gives back every context that control canvases took outside a paint on this thread.
void FreeDeviceContexts();

// A control without a window: it paints itself through Paint on its own canvas, on its
// parent's window (or surface).
class TGraphicControl : public TControl {
  KW_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(classes::TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }
  void PaintTo(gdi::DC& dc, int x, int y) override;

 protected:
  virtual void Paint();

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// What CreateParams fills for CreateWnd.
struct TCreateParams {
  AnsiString Caption;
  win::DWORD Style = 0;
  win::DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  // The window class: registered under WinClassName on first use. A control that stands on a
  // system class (BUTTON, EDIT) names it in SystemClass; its procedure then handles what the
  // control leaves to DefaultHandler.
  unsigned ClassStyle = 0;
  gdi::COLORREF Background = 0xFFFFFFFF;
  AnsiString WinClassName;
  AnsiString SystemClass;
};

// A control with a window of its own, and a container of controls.
class TWinControl : public TControl {
  KW_CLASS(TWinControl, TControl)
  explicit TWinControl(classes::TComponent* owner);
  ~TWinControl() override;  // destroys the window, if any

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // The visible child control at a client point (the topmost one), or null.
  TControl* ControlAtPos(TPoint p, bool allowDisabled = false, bool allowWinControls = false) const;

  // The window, created first when there is none yet (the parent's first). Raises
  // EInvalidOperation "Control 'X' has no parent window" for a child control without a parent.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  // A window of no control that holds this control's window when it has no Parent (an ActiveX
  // container's site, or a parking window); setting it moves an existing window there.
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND parent);
  // The control that a window belongs to, or null for a window of no control.
  static TWinControl* FindControl(HWND hwnd);

  // Tab order among the parent's windowed controls (0 first; -1 for none).
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v);
  bool Focused() const;
  virtual bool CanFocus() const;
  // Gives the control the keyboard focus (showing its form's window first).
  virtual void SetFocus();
  // The windowed controls of this container in tab order.
  std::vector<TWinControl*> TabList() const { return tabList_; }

  const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
  void SetOnKeyPress(TKeyPressEvent e) { onKeyPress_ = std::move(e); }
  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(TKeyEvent e) { onKeyDown_ = std::move(e); }
  const classes::TNotifyEvent& OnEnter() const { return onEnter_; }
  void SetOnEnter(classes::TNotifyEvent e) { onEnter_ = std::move(e); }
  const classes::TNotifyEvent& OnExit() const { return onExit_; }
  void SetOnExit(classes::TNotifyEvent e) { onExit_ = std::move(e); }
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }
  // Kept as read (see TControl): the container's inner spacing, whether it shows its parent's
  // background, whether it follows its parent's double buffering.
  TPadding* Padding() const;
  void SetPadding(TPadding* p) { Padding()->Assign(p); }
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool v) { parentBackground_ = v; }
  bool ParentDoubleBuffered() const { return parentDoubleBuffered_; }
  void SetParentDoubleBuffered(bool v) { parentDoubleBuffered_ = v; }
  // The sunken 3-D look older designers store (every window here is drawn the same): kept as
  // read, and a value read is written back even at its default.
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
  bool Ctl3DStored() const { return !ctl3D_ || ctl3DRead_; }
  // The frame a window draws around itself in the class library's newer look: kept as read.
  TBevelEdges BevelEdges() const { return bevelEdges_; }
  void SetBevelEdges(TBevelEdges e) { bevelEdges_ = e; }
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut c) { bevelInner_ = c; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut c) { bevelOuter_ = c; }
  TBevelKind BevelKind() const { return bevelKind_; }
  void SetBevelKind(TBevelKind k) { bevelKind_ = k; }
  int32_t BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int32_t w) { bevelWidth_ = w; }
  const TMouseActivateEvent& OnMouseActivate() const { return onMouseActivate_; }
  void SetOnMouseActivate(TMouseActivateEvent e) { onMouseActivate_ = std::move(e); }
  void DefineProperties(classes::TFiler& filer) override;
  // Docked clients (none: docking is not supported).
  int VisibleDockClientCount() const { return 0; }

  // Marks a rectangle (client coordinates) as needing paint.
  void InvalidateRect(const TRect& rect);
  void Invalidate() override;
  void Update() override;
  bool PaintPending() const;
  // Paints the pending area into Surface() (windowless top-level containers; others pass it
  // up, and a container with a window lets the window system paint).
  void UpdateNow();
  const gdi::Surface& Surface() const { return surface_; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetEnabled(bool v) override;
  bool Showing() const override;
  AnsiString GetText() const override;

  void PaintTo(gdi::DC& dc, int x, int y) override;
  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;
  bool HasParent() const override { return Parent() != nullptr; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  // Realigns the aligned child controls in the client area.
  void Realign() { AlignControls(); }
  // The designer of a designed root (null for none); not owned. The designed controls of this
  // root find it through their parent form (GetParentForm).
  TDesignerHook* Designer() const { return designer_; }
  void SetDesigner(TDesignerHook* designer) { designer_ = designer; }
  // Appends the parts of the window that a user clicks but that are no windows (tabs, items,
  // rows), in client coordinates, for the input script's dump; none by default.
  virtual void GetClickableParts(std::vector<win::WindowPart>&) {}

  static void Publish(classes::Published<TWinControl>& p);

 protected:
  // Describes the window to create; descendants add their styles.
  virtual void CreateParams(TCreateParams& params);
  // Creates the window from CreateParams, then the windows of the visible children.
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  // Destroys the window (and the children's); the control keeps its state.
  virtual void DestroyWnd();
  // Paints the window: the background (PaintWindow), then the windowless children.
  virtual void PaintWindow(gdi::DC& dc);
  // Whether WM_PAINT is the control's to paint (false: the system class paints).
  virtual bool PaintsItself() const { return true; }
  // Fills the background; containers with a face of their own draw it here.
  virtual void PaintBackground(gdi::DC& dc);
  void PaintControls(gdi::DC& dc, const TRect& area);
  void AlignControls();
  // The part of the client area that aligned controls share (a panel keeps its bevels).
  virtual void AdjustClientRect(TRect&) const {}
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;
  // Hands the window the text as its form file wrote it, when that has characters the window
  // text (Windows-1252) lacks; the system classes draw it.
  void ApplyDisplayText();
  // What the window shows of `windowText`: the text as the form file wrote it while it is
  // still that (see DisplayText); a memo joins its lines.
  virtual std::u16string DisplayedText(const AnsiString& windowText) const;
  // A typed character on its way to the window: the form's OnKeyPress first when it previews
  // keys, then the control's; false when swallowed.
  virtual bool DoKeyPress(unsigned char& key);
  // Whether this top-level control sees its controls' keys before they do (a form's KeyPreview).
  virtual bool PreviewsKeys() const { return false; }
  // Recreates the window with new parameters (a style that only creation can set).
  void RecreateWnd();
  // The procedure that handles what the control does not (DefWindowProc or a system class's).
  win::WNDPROC DefWndProc() const { return defWndProc_; }

 private:
  friend class TControl;
  friend LRESULT VclWindowProc(HWND, UINT, WPARAM, LPARAM);
  void WMPaint(TMessage& m);
  // A designed window of a system class paints as its class does, then the designer's marks.
  void PaintSystemClass(TMessage& m);
  // The designer's marks over the frame of a designed window that has one.
  void PaintDesignOverlayOnFrame();
  void WMSize(TMessage& m);
  void ReflectToChild(TMessage& m, HWND child);
  void SyncWindowState();
  void ApplyFont();
  // While a form file is read, tab orders and realignment wait until the container is loaded:
  // the file's tab orders are then applied together (so they come out as written, whatever
  // their order in the file), and the container aligns its controls once.
  bool LayoutDeferred() const;
  void RequestAlign();
  void ApplyPendingLayout();
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  bool tabStop_ = false, doubleBuffered_ = false, aligning_ = false;
  bool alignPending_ = false, tabOrdersPending_ = false;
  bool parentBackground_ = true, parentDoubleBuffered_ = true;
  bool ctl3D_ = true, parentCtl3D_ = true, ctl3DRead_ = false;
  TBevelEdges bevelEdges_{beLeft, beTop, beRight, beBottom};
  TBevelCut bevelInner_ = bvRaised, bevelOuter_ = bvLowered;
  TBevelKind bevelKind_ = bkNone;
  int32_t bevelWidth_ = 1;
  TMouseActivateEvent onMouseActivate_;
  mutable std::unique_ptr<TPadding> padding_;              // made when first asked for
  std::optional<std::pair<int32_t, int32_t>> designSize_;  // DesignSize as read
  int pendingTabOrder_ = -1;  // the tab order a form file gave, until the parent applies it
  bool hasPendingTabOrder_ = false;
  TRect dirty_;
  // While a windowless top-level container is being read from a form file, the paint requests
  // of everything on it are held back, and it is painted whole once loaded: a form file sets
  // each control's properties one by one, and each would otherwise pass a rectangle up
  // through every parent. PaintHolder() is that container (null when requests go through).
  TWinControl* PaintHolder();
  void ReleaseHeldPaint();
  bool paintHeld_ = false;
  gdi::Surface surface_;
  HWND handle_ = nullptr;
  HWND parentWindow_ = nullptr;
  TDesignerHook* designer_ = nullptr;
  win::WNDPROC defWndProc_ = nullptr;
  std::unique_ptr<gdi::Font> windowFont_;
  TKeyPressEvent onKeyPress_;
  TKeyEvent onKeyDown_;
  classes::TNotifyEvent onEnter_, onExit_;
};

// A window with a canvas: descendants draw it in Paint.
class TCustomControl : public TWinControl {
  KW_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(classes::TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }

 protected:
  virtual void Paint();
  void PaintWindow(gdi::DC& dc) override;

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// Publish the designers' bookkeeping of TControl/TWinControl on a control class, in the places
// the class library's designers write them: AlignWithMargins before Left, Margins after Height,
// the rest where the class lists them.
template <class C>
void PublishAlignWithMargins(classes::Published<C>& p) {
  p.Property("AlignWithMargins", &C::AlignWithMargins, &C::SetAlignWithMargins).Default(false).Before("Left");
}
template <class C>
void PublishMargins(classes::Published<C>& p) {
  p.Property("Margins", &C::Margins, &C::SetMargins).Before("Cursor");
}
template <class C>
void PublishDoubleBuffered(classes::Published<C>& p) {
  p.Property("DoubleBuffered", &C::DoubleBuffered, &C::SetDoubleBuffered).Default(false);
}
template <class C>
void PublishPadding(classes::Published<C>& p) {
  p.Property("Padding", &C::Padding, &C::SetPadding);
}
template <class C>
void PublishParentBackground(classes::Published<C>& p) {
  p.Property("ParentBackground", &C::ParentBackground, &C::SetParentBackground).Default(true);
}
template <class C>
void PublishParentDoubleBuffered(classes::Published<C>& p) {
  p.Property("ParentDoubleBuffered", &C::ParentDoubleBuffered, &C::SetParentDoubleBuffered).Default(true);
}
template <class C>
void PublishTouch(classes::Published<C>& p) {
  p.Property("Touch", &C::Touch, &C::SetTouch);
}
template <class C>
void PublishStyleElements(classes::Published<C>& p) {
  p.Property("StyleElements", &C::StyleElements, &C::SetStyleElements)
      .Default(TStyleElements{seFont, seClient, seBorder});
}
template <class C>
void PublishCtl3D(classes::Published<C>& p) {
  p.Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::Ctl3DStored);
}
template <class C>
void PublishParentCtl3D(classes::Published<C>& p) {
  p.Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true);
}
// A window's own bevels (a panel has bevels of its own, with other defaults).
template <class C>
void PublishBevels(classes::Published<C>& p) {
  p.Property("BevelEdges", &C::BevelEdges, &C::SetBevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
  p.Property("BevelInner", &C::BevelInner, &C::SetBevelInner).Default(bvRaised);
  p.Property("BevelOuter", &C::BevelOuter, &C::SetBevelOuter).Default(bvLowered);
  p.Property("BevelKind", &C::BevelKind, &C::SetBevelKind).Default(bkNone);
  p.Property("BevelWidth", &C::BevelWidth, &C::SetBevelWidth).Default(1);
}
template <class C>
void PublishMouseEnterLeave(classes::Published<C>& p) {
  p.Property("OnMouseEnter", &C::OnMouseEnter, &C::SetOnMouseEnter);
  p.Property("OnMouseLeave", &C::OnMouseLeave, &C::SetOnMouseLeave);
}
template <class C>
void PublishMouseWheel(classes::Published<C>& p) {
  p.Property("OnMouseWheel", &C::OnMouseWheel, &C::SetOnMouseWheel);
  p.Property("OnMouseWheelDown", &C::OnMouseWheelDown, &C::SetOnMouseWheelDown);
  p.Property("OnMouseWheelUp", &C::OnMouseWheelUp, &C::SetOnMouseWheelUp);
}
template <class C>
void PublishHelp(classes::Published<C>& p) {
  p.Property("HelpType", &C::HelpType, &C::SetHelpType).Default(htContext);
  p.Property("HelpKeyword", &C::HelpKeyword, &C::SetHelpKeyword);
  p.Property("HelpContext", &C::HelpContext, &C::SetHelpContext).Default(0);
}

// The stand-in for a control whose class no loaded package registers: a window of the size the
// form file gives it that holds the file's child controls, drawn as a placeholder box labelled
// with its name and class. Its properties are kept as written (see classes::TUnknownComponent).
class TUnknownControl : public TCustomControl {
  KW_CLASS(TUnknownControl, TCustomControl)
  explicit TUnknownControl(classes::TComponent* owner);

 protected:
  void Paint() override;
};

// The text an object shows for one of its string properties: the text as its form file gave
// it, characters Windows-1252 lacks included, while the property still holds that text's
// Windows-1252 image; otherwise the property's own text, `value`.
std::u16string DisplayText(const classes::TPersistent& object, const AnsiString& property, const AnsiString& value);
// The same for a control's text, whichever of `Caption` and `Text` its file gave it by.
std::u16string DisplayText(const TControl& control, const AnsiString& value);
// The same for line `index` of a string list read from a form file (its `Strings`).
std::u16string DisplayItem(const classes::TStrings& list, int index);
// Has `object` show `wide` for its `property` while that holds `wide`'s Windows-1252 image (a
// control made to show an item of a list read from a form file); an empty or Windows-1252
// `wide` forgets what it showed before.
void KeepDisplayText(classes::TPersistent& object, const AnsiString& property, std::u16string_view wide);
// Has the list or combo box window `list` show its item `windowIndex`, line `index` of `items`,
// as the form file wrote that line.
void ShowItemAsWritten(HWND list, LRESULT windowIndex, const classes::TStrings& items, int index);

// The window procedure of every control's window.
LRESULT VclWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Called with an exception that a message handler let escape (the application shows it in a
// message box); without a handler installed it is written to standard error.
using TExceptionHandler = std::function<void(const std::exception&)>;
void SetMessageExceptionHandler(TExceptionHandler handler);
void HandleMessageException(const std::exception& e);

// Offers a character as CM_DIALOGCHAR to the visible, enabled controls of a container and
// theirs, until one answers non-zero; answers whether one did.
bool BroadcastDialogChar(TWinControl* container, WPARAM ch);

// The form or top-level container a control is on (itself for one), or null.
TWinControl* GetParentForm(const TControl* control);

}  // namespace vcl
