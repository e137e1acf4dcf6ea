// TControl, TGraphicControl, TWinControl and TCustomControl.
#include "vcl/Controls.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

#include "classes/Streaming.h"
#include "vcl/ActnList.h"
#include "vcl/Menus.h"
#include "win/DialogKeys.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl {

using rtl::Format;

namespace {
// One pair of cursor number and identifier; both lookups below scan the same table, so the two
// directions cannot disagree.
struct NamedCursor {
  int value;
  const char* name;
};
// The numbers have gaps: -5 has no entry, so CursorToIdent returns false for it.
const NamedCursor kCursors[] = {
    {0, "crDefault"},     {-1, "crNone"},     {-2, "crArrow"},    {-3, "crCross"},     {-4, "crIBeam"},
    {-6, "crSizeNESW"},   {-7, "crSizeNS"},   {-8, "crSizeNWSE"}, {-9, "crSizeWE"},    {-10, "crUpArrow"},
    {-11, "crHourGlass"}, {-12, "crDrag"},    {-13, "crNoDrop"},  {-14, "crHSplit"},   {-15, "crVSplit"},
    {-16, "crMultiDrag"}, {-17, "crSQLWait"}, {-18, "crNo"},      {-19, "crAppStart"}, {-20, "crHelp"},
    {-21, "crHandPoint"}, {-22, "crSizeAll"},
};

// The control whose window is being created on this thread: its procedure binds the window
// to it at the first message, before CreateWindowEx returns.
thread_local TWinControl* tCreating = nullptr;
// The control whose new window is making its children's windows in stacking order.
thread_local const TWinControl* tStacking = nullptr;
// The windowless control that holds the mouse between a press and its release.
thread_local TControl* tCaptureControl = nullptr;
// The windowless control under the mouse (CM_MOUSEENTER / CM_MOUSELEAVE).
thread_local TControl* tHotControl = nullptr;

// A static inside the function is built on first use, so a handler can be set even while other
// static objects are still being constructed.
TExceptionHandler& ExceptionHandler() {
  static TExceptionHandler h;
  return h;
}

TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState s;
  if (keys & win::MK_SHIFT) s.Include(ssShift);
  if (keys & win::MK_CONTROL) s.Include(ssCtrl);
  if (keys & win::MK_LBUTTON) s.Include(ssLeft);
  if (keys & win::MK_RBUTTON) s.Include(ssRight);
  if (keys & win::MK_MBUTTON) s.Include(ssMiddle);
  // The key flags of a mouse message do not include Alt, so its state is asked for separately.
  // GetKeyState returns a negative value while a key is down.
  if (win::GetKeyState(win::VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

bool IsMouseMessage(UINT msg) {
  return msg >= win::WM_MOUSEFIRST && msg <= win::WM_MOUSELAST;
}
}  // namespace

// Returns false for a number outside the table and leaves ident as it was, so the caller must test
// the result first.
bool CursorToIdent(int64_t cursor, AnsiString& ident) {
  for (const NamedCursor& c : kCursors)
    if (c.value == cursor) {
      ident = c.name;
      return true;
    }
  return false;
}

// Letter case does not matter, and cursor is left alone when the name is unknown.
bool IdentToCursor(const AnsiString& ident, int64_t& cursor) {
  for (const NamedCursor& c : kCursors)
    if (rtl::SameText(c.name, ident)) {
      cursor = c.value;
      return true;
    }
  return false;
}

void SetMessageExceptionHandler(TExceptionHandler handler) {
  ExceptionHandler() = std::move(handler);
}

// Exceptions from message handlers end here. With no handler installed the text goes to standard
// error and the program carries on.
void HandleMessageException(const std::exception& e) {
  if (ExceptionHandler()) {
    ExceptionHandler()(e);
    return;
  }
  std::cerr << e.what() << "\n";  // what() is UTF-8 already
}

// Climbs to the topmost ancestor, whatever its class. A parentless windowed control gives itself;
// a null control, or a windowless one without a parent, gives null.
TWinControl* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return const_cast<TWinControl*>(dynamic_cast<const TWinControl*>(c));
}

// ---- designers' bookkeeping ------------------------------------------------------------

KW_IMPLEMENT_CLASS(TControlSpacing)
KW_IMPLEMENT_CLASS(TMargins)
KW_IMPLEMENT_CLASS(TPadding)
KW_IMPLEMENT_CLASS(TTouchManager)

void TControlSpacing::Assign(const classes::TPersistent* source) {
  // Any spacing object will do as the source, so margins can be copied from padding and the
  // reverse. Other sources are left to the inherited Assign.
  if (auto* s = dynamic_cast<const TControlSpacing*>(source)) {
    left_ = s->left_, top_ = s->top_, right_ = s->right_, bottom_ = s->bottom_;
    return;
  }
  TPersistent::Assign(source);
}

namespace {
// A template, because the property list is typed by the concrete class. The initial value is what
// a side counts as its default: 3 for margins, 0 for padding.
template <class C>
void PublishSpacing(classes::Published<C>& p, int32_t initial) {
  p.Property("Left", &C::Left, &C::SetLeft).Default(initial);
  p.Property("Top", &C::Top, &C::SetTop).Default(initial);
  p.Property("Right", &C::Right, &C::SetRight).Default(initial);
  p.Property("Bottom", &C::Bottom, &C::SetBottom).Default(initial);
}
}  // namespace

void TMargins::Publish(classes::Published<TMargins>& p) {
  PublishSpacing(p, 3);
}
void TPadding::Publish(classes::Published<TPadding>& p) {
  PublishSpacing(p, 0);
}

void TTouchManager::Publish(classes::Published<TTouchManager>& p) {
  p.Property("GestureManager", &TTouchManager::GestureManager, &TTouchManager::SetGestureManager);
  p.Property("InteractiveGestures", &TTouchManager::InteractiveGestures, &TTouchManager::SetInteractiveGestures)
      .Default(TInteractiveGestures{igPan, igPressAndTap});
  p.Property("InteractiveGestureOptions", &TTouchManager::InteractiveGestureOptions,
             &TTouchManager::SetInteractiveGestureOptions)
      .Default(TInteractiveGestureOptions{igoPanSingleFingerHorizontal, igoPanSingleFingerVertical, igoPanInertia,
                                          igoPanGutter, igoParentPassthrough});
  p.Property("ParentTabletOptions", &TTouchManager::ParentTabletOptions, &TTouchManager::SetParentTabletOptions)
      .Default(true);
  p.Property("TabletOptions", &TTouchManager::TabletOptions, &TTouchManager::SetTabletOptions)
      .Default(TTabletOptions{toPressAndHold});
}

// Made at the first request, so controls that never use margins carry none. The control owns the
// object, and callers get a non-null pointer.
TMargins* TControl::Margins() const {
  if (!margins_) margins_ = std::make_unique<TMargins>();
  return margins_.get();
}

TTouchManager* TControl::Touch() const {
  if (!touch_) touch_ = std::make_unique<TTouchManager>();
  return touch_.get();
}

// Copies the settings one by one into the control's own object. The argument stays the caller's
// and must not be null.
void TControl::SetTouch(TTouchManager* t) {
  TTouchManager* mine = Touch();
  mine->SetGestureManager(t->GestureManager());
  mine->SetInteractiveGestures(t->InteractiveGestures());
  mine->SetInteractiveGestureOptions(t->InteractiveGestureOptions());
  mine->SetParentTabletOptions(t->ParentTabletOptions());
  mine->SetTabletOptions(t->TabletOptions());
}

void TControl::DefineProperties(classes::TFiler& filer) {
  TComponent::DefineProperties(filer);
  // The bounds a designer saw before alignment or anchors moved the control.
  static const char* const kNames[] = {"ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight"};
  for (int i = 0; i < 4; ++i) {
    // The lambdas hold a reference to this slot, not to the loop variable, so they are valid for
    // as long as the control is.
    std::optional<int32_t>& slot = explicit_[i];
    filer.DefineProperty(
        kNames[i], [&slot](const classes::TDfmValue& v) { slot = v.AsInt32(); },
        [&slot] { return classes::TDfmValue::Integer(slot.value_or(0)); }, slot.has_value());
  }
}

TPadding* TWinControl::Padding() const {
  if (!padding_) padding_ = std::make_unique<TPadding>();
  return padding_.get();
}

void TWinControl::DefineProperties(classes::TFiler& filer) {
  TControl::DefineProperties(filer);
  // The client size the designer measured anchors against.
  filer.DefineProperty(
      "DesignSize",
      [this](const classes::TDfmValue& v) {
        // The size is a list of exactly two integers, width and height; anything else fails the
        // read.
        if (v.kind != classes::TDfmValue::vaList || v.Items.size() != 2) throw rtl::Exception("Invalid property value");
        designSize_ = std::make_pair(v.Items[0].AsInt32(), v.Items[1].AsInt32());
      },
      [this] {
        // This reads the optional without a test, so it may run only when has_value(), passed
        // below, is true.
        return classes::TDfmValue::List(
            {classes::TDfmValue::Integer(designSize_->first), classes::TDfmValue::Integer(designSize_->second)});
      },
      designSize_.has_value());
}

// ---- TSizeConstraints ------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TSizeConstraints)

void TSizeConstraints::Publish(classes::Published<TSizeConstraints>& p) {
  p.Property("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  p.Property("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  p.Property("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  p.Property("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// A negative limit becomes 0, which Constrain takes as no limit. The other setters do the same.
void TSizeConstraints::SetMaxHeight(int32_t v) {
  maxHeight_ = std::max(v, 0);
  Changed();
}
void TSizeConstraints::SetMaxWidth(int32_t v) {
  maxWidth_ = std::max(v, 0);
  Changed();
}
void TSizeConstraints::SetMinHeight(int32_t v) {
  minHeight_ = std::max(v, 0);
  Changed();
}
void TSizeConstraints::SetMinWidth(int32_t v) {
  minWidth_ = std::max(v, 0);
  Changed();
}

// The maximum is applied first and the minimum last, so the minimum wins when they conflict: with
// a maximum of 100 and a minimum of 150, a width of 120 becomes 100 and then 150.
void TSizeConstraints::Constrain(int32_t& width, int32_t& height) const {
  if (maxWidth_ > 0) width = std::min(width, maxWidth_);
  if (maxHeight_ > 0) height = std::min(height, maxHeight_);
  width = std::max(width, minWidth_);
  height = std::max(height, minHeight_);
}

void TSizeConstraints::Assign(const classes::TPersistent* source) {
  if (auto* s = dynamic_cast<const TSizeConstraints*>(source)) {
    // The fields are set directly so that Changed runs once, with all four limits in place. The
    // setters would refit the control four times, against half-copied limits.
    maxHeight_ = s->maxHeight_;
    maxWidth_ = s->maxWidth_;
    minHeight_ = s->minHeight_;
    minWidth_ = s->minWidth_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TSizeConstraints::Changed() {
  if (onChange_) onChange_(this);
}

// ---- TControl --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TControl)

void TControl::Publish(classes::Published<TControl>& p) {
  p.Property("Left", &TControl::Left, &TControl::SetLeft);
  p.Property("Top", &TControl::Top, &TControl::SetTop);
  p.Property("Width", &TControl::Width, &TControl::SetWidth).Stored(&TControl::SizeStored);
  p.Property("Height", &TControl::Height, &TControl::SetHeight).Stored(&TControl::SizeStored);
  p.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
  p.Property("Hint", &TControl::Hint, &TControl::SetHint).Stored(&TControl::IsHintStored);
}

TControl::TControl(classes::TComponent* owner)
    : TComponent(owner), constraints_(new TSizeConstraints()), font_(new TFont()) {
  // Later changes of any font attribute come back to FontAttributeChanged, which ends following
  // the parent's font and repaints.
  font_->SetOnChange(classes::TNotifyEvent(this, &TControl::FontAttributeChanged));
  // Asking for the present bounds again is enough to apply a new limit, since SetBounds constrains
  // the size before it compares.
  constraints_->SetOnChange([this](classes::TObject*) { SetBounds(left_, top_, width_, height_); });
}

// The thread's mouse pointers are cleared first; left behind, they would send the next mouse
// message to a freed control.
TControl::~TControl() {
  if (tCaptureControl == this) tCaptureControl = nullptr;
  if (tHotControl == this) tHotControl = nullptr;
  if (parent_) parent_->RemoveControl(this);
}

// Limits the size, then returns if nothing changes, which also ends chains of layout calls. A real
// change repaints both places and may ask the parent to align again.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  constraints_->Constrain(width, height);
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // The old place must be invalidated before the fields change, since BoundsRect reads them. The
  // Invalidate below covers the new place.
  if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
  BoundsChanged();
  // An aligned control that was moved or resized has to be fitted again with its neighbours. When
  // the parent itself is aligning, its aligning_ flag turns this request away.
  if (parent_ && align_ != alNone) parent_->RequestAlign();
}

// Takes over bounds the window already has. It neither constrains them nor moves the window, as
// SetBounds would, so the window's own notice does not come back as a new request.
void TControl::UpdateBoundsFromWindow(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  BoundsChanged();
}

// The difference between the outer and client widths is kept. With a width of 200 and a client
// width of 196, asking for 300 sets the width to 304.
void TControl::SetClientWidth(int32_t v) {
  SetWidth(width_ - ClientWidth() + v);
}

void TControl::SetClientHeight(int32_t v) {
  SetHeight(height_ - ClientHeight() + v);
}

// A control with a window asks the window system. Others add their position and pass the point up:
// (5, 5) in a control at (10, 20) is (15, 25) in its parent. With no window on the way, the result
// is relative to the outermost control's parent space.
TPoint TControl::ClientToScreen(TPoint p) const {
  if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->HandleAllocated()) {
    win::POINT pt = p;
    win::ClientToScreen(const_cast<TWinControl*>(w)->Handle(), pt);
    return pt;
  }
  if (!parent_) return {p.x + left_, p.y + top_};
  return parent_->ClientToScreen({p.x + left_, p.y + top_});
}

TPoint TControl::ScreenToClient(TPoint p) const {
  // The mapping is a pure shift, so the screen position of the client origin is all that is needed
  // to undo it.
  TPoint origin = ClientToScreen({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

void TControl::SetAlign(TAlign a) {
  if (a == align_) return;
  align_ = a;
  // Asked for even when the new value is alNone, because the siblings may now take the space the
  // control gave up.
  if (parent_) parent_->RequestAlign();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  // Done while the old state still stands and whatever it is, because the area changes both when a
  // control appears and when it goes.
  if (parent_) parent_->InvalidateRect(BoundsRect());
  visible_ = v;
  // A windowed control answers this by showing, hiding or first creating its window, so visible_
  // must already hold the new value.
  Perform(CM_VISIBLECHANGED, v);
  if (parent_ && align_ != alNone) parent_->RequestAlign();
}

// Every ancestor has to be visible too. A windowless control without a parent is not showing,
// whatever its own flag says.
bool TControl::Showing() const {
  return visible_ && parent_ && parent_->Showing();
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED);
  Invalidate();
}

void TControl::SetCursor(TCursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool v) {
  showHint_ = v;
  // A value set directly ends following the parent, so a later move to another parent leaves it
  // alone.
  parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool v) {
  parentShowHint_ = v;
  // The parent's value is copied, not looked up at each use. InsertControl calls this again when
  // the control gets a new parent.
  if (v && parent_) showHint_ = parent_->ShowHint();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  popupMenu_ = menu;
  // Asks to be told when the menu is destroyed; Notification then clears the pointer, which would
  // otherwise dangle.
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(classes::TComponent* component, classes::TOperation operation) {
  classes::TComponent::Notification(component, operation);
  if (operation == classes::opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

void TControl::SetText(const AnsiString& s) {
  // Both copies are compared because they can differ: with a window, GetText returns what the
  // window holds, and text_ may be older. Only when both match is there nothing to do.
  if (s == GetText() && s == text_) return;
  text_ = s;
  TextChanged();
  Perform(CM_TEXTCHANGED);
  Invalidate();
}

void TControl::SetColor(TColor c) {
  // Setting a colour ends following the parent even when the colour is the one it already has.
  parentColor_ = false;
  if (c == color_) return;
  color_ = c;
  ColorChanged();
}

void TControl::SetParentColor(bool v) {
  parentColor_ = v;
  if (v && parent_ && parent_->Color() != color_) {
    // The field is written directly, since SetColor would clear the parentColor_ flag just set.
    color_ = parent_->Color();
    ColorChanged();
  }
}

void TControl::ColorChanged() {
  Perform(CM_COLORCHANGED);
  Invalidate();
}

void TControl::SetParentFont(bool v) {
  parentFont_ = v;
  if (v && parent_) {
    // Assign reports back through FontAttributeChanged. The flag tells it that the change came
    // from the parent, so that parentFont_ stays set.
    adoptingFont_ = true;
    font_->Assign(parent_->Font());
    adoptingFont_ = false;
  }
}

// Runs for every change of the font, whether made through a property of the control or on the font
// object itself.
void TControl::FontAttributeChanged(classes::TObject*) {
  if (!adoptingFont_) parentFont_ = false;
  FontChanged();
}

void TControl::FontChanged() {
  Perform(CM_FONTCHANGED);
  Invalidate();
}

// parent_ itself is changed by RemoveControl and InsertControl. The old parent goes first, because
// a control is in one parent's list at a time.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw rtl::EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::Invalidate() {
  // A windowless control has no surface of its own: its area is repainted by the parent, in the
  // parent's coordinates.
  if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
}

void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Calls the control's procedure directly, with no queue and no window, so it works before a window
// exists. The result is 0 unless a handler sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

namespace {
// The messages a designer sees first: the mouse, the keys, and closing (a designed form's close
// box is its designer's to answer).
bool IsDesignInput(UINT msg) {
  return (msg >= win::WM_MOUSEFIRST && msg <= win::WM_MOUSELAST) ||
         (msg >= win::WM_KEYFIRST && msg <= win::WM_KEYLAST) || msg == win::WM_CLOSE;
}
// The designer of the root a designed control is on, or null.
TDesignerHook* DesignerOf(const TControl* control) {
  if (!control->Designing()) return nullptr;
  // The search goes upwards from the control and stops at the first ancestor that has a designer.
  for (const TControl* c = control; c; c = c->Parent())
    if (auto* w = dynamic_cast<const TWinControl*>(c); w && w->Designer()) return w->Designer();
  return nullptr;
}
}  // namespace

void TControl::WndProc(TMessage& message) {
  // When the designer answers true the message ends here: no event runs and the window's default
  // procedure does not see it.
  if (IsDesignInput(message.Msg))
    if (TDesignerHook* designer = DesignerOf(this); designer && designer->IsDesignMsg(this, message)) return;
  Dispatch(message);
  // A designed control takes every key, so that none moves the focus or presses a button:
  // they are its designer's.
  if (message.Msg == win::WM_GETDLGCODE && DesignerOf(this))
    message.Result |= win::DLGC_WANTALLKEYS | win::DLGC_WANTARROWS | win::DLGC_WANTTAB | win::DLGC_WANTCHARS;
}

// The listed mouse messages become events; the rest, the middle button and the wheel among them,
// go to DefaultHandler.
void TControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MOUSEMOVE:
      HandleMouse(message);
      return;
    default:
      DefaultHandler(message);
  }
}

// End of the chain for a windowless control: there is no window procedure to ask, so the result
// stays as it is.
void TControl::DefaultHandler(TMessage&) {}

void TControl::HandleMouse(TMessage& m) {
  int x = win::GET_X_LPARAM(m.LParam), y = win::GET_Y_LPARAM(m.LParam);
  TShiftState shift = ShiftFromKeys(m.WParam);
  // Only a control without a window needs its parent's window to capture the mouse for it.
  bool windowless = dynamic_cast<TWinControl*>(this) == nullptr;
  switch (m.Msg) {
    case win::WM_LBUTTONDBLCLK:
      // The second press of a double click is also an ordinary press: DblClick runs first, then
      // MouseDown with ssDouble in the shift state. Without csDoubleClicks it counts as a plain
      // press.
      if (controlStyle_.Contains(csDoubleClicks)) {
        shift.Include(ssDouble);
        DblClick();
      }
      [[fallthrough]];
    case win::WM_LBUTTONDOWN:
      if (windowless && controlStyle_.Contains(csCaptureMouse) && parent_) {
        // The parent's window does the capturing, and this pointer tells the parent's Dispatch
        // which child receives the messages, even outside that child's area.
        tCaptureControl = this;
        if (parent_->HandleAllocated()) win::SetCapture(parent_->Handle());
      }
      // Remembers that the press began here, so a release that started on another control makes no
      // click. Styles without csClickEvents get no click from the mouse.
      pressed_ = controlStyle_.Contains(csClickEvents);
      MouseDown(mbLeft, shift, x, y);
      break;
    case win::WM_LBUTTONUP: {
      // Copied and cleared before the handlers run, so that the press is over whatever MouseUp
      // does.
      bool wasPressed = pressed_;
      pressed_ = false;
      if (tCaptureControl == this) {
        tCaptureControl = nullptr;
        // Another window may have taken the capture meanwhile; it is released only if it is still
        // the parent's.
        if (parent_ && parent_->HandleAllocated() && win::GetCapture() == parent_->Handle()) win::ReleaseCapture();
      }
      MouseUp(mbLeft, shift, x, y);
      // Click follows MouseUp, and only when the release is inside the control: dragging off
      // before letting go cancels it.
      if (wasPressed && gdi::PtInRect(ClientRect(), {x, y})) Click();
      break;
    }
    case win::WM_RBUTTONDOWN:
      MouseDown(mbRight, shift, x, y);
      break;
    case win::WM_RBUTTONUP:
      MouseUp(mbRight, shift, x, y);
      // A right click shows the control's pop-up menu where it happened.
      if (popupMenu_ && popupMenu_->AutoPopup() && !Designing()) {
        TPopupMenu* menu = popupMenu_;
        TPoint at = ClientToScreen({x, y});
        // Set before Popup, so that handlers run from the menu can already see which control it
        // was opened for.
        menu->SetPopupComponent(this);
        menu->Popup(at.x, at.y);
        // The menu has answered the click, so the default handler does not get it as well.
        return;
      }
      break;
    case win::WM_MOUSEMOVE:
      MouseMove(shift, x, y);
      break;
  }
  DefaultHandler(m);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseDown_) onMouseDown_(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (onMouseUp_) onMouseUp_(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (onMouseMove_) onMouseMove_(this, shift, x, y);
}

// A handler of the control's own goes before its action. Under a designer the action is not
// executed.
void TControl::Click() {
  if (!onClick_ && actionLink_ && actionLink_->Action() && !Designing()) {
    actionLink_->Action()->Execute();
    return;
  }
  if (onClick_) onClick_(this);
}

TBasicAction* TControl::Action() const {
  return actionLink_ ? actionLink_->Action() : nullptr;
}

void TControl::SetAction(TBasicAction* action) {
  if (action == Action()) return;
  // The old link goes first, before the new one is made; with a null action the control simply has
  // none.
  actionLink_.reset();
  if (!action) return;
  // The first callback copies the action's properties again, overwriting the control's. The second
  // drops the link, after which Action() returns null.
  actionLink_ = std::make_unique<TActionLink>(
      action, [this] { ActionChange(Action(), false); }, [this] { actionLink_.reset(); });
  // During loading the defaults are checked, so values already read from the form file win over
  // the action's.
  ActionChange(action, ComponentState().Contains(classes::csLoading));
}

// With checkDefaults a property is copied only while it looks untouched: a caption that is empty
// or equal to the name, an empty hint, and enabled and visible still true. Without it all are
// copied. A sender that is not a TCustomAction changes nothing.
void TControl::ActionChange(TBasicAction* sender, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(sender);
  if (!a) return;
  if (!checkDefaults || Caption().empty() || Caption() == Name()) {
    // The action's caption as its form file wrote it is what the control shows too.
    KeepDisplayText(*this, "Caption", DisplayText(*a, "Caption", a->Caption()));
    SetCaption(a->Caption());
    // The wide text can differ where the ANSI caption does not, so it is put on the window
    // explicitly.
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->ApplyDisplayText();
    Invalidate();
  }
  if (!checkDefaults || Enabled()) SetEnabled(a->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(a->Hint());
  if (!checkDefaults || Visible()) SetVisible(a->Visible());
}

// A caption equal to the action's need not be written, since the link supplies it again. The next
// two methods apply the same rule to the enabled state and the hint.
bool TControl::IsCaptionStored() const {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  return !a || a->Caption() != Caption();
}

bool TControl::IsEnabledStored() const {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  return !a || a->Enabled() != Enabled();
}

bool TControl::IsHintStored() const {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  return !a || a->Hint() != hint_;
}

void TControl::DblClick() {
  if (onDblClick_) onDblClick_(this);
}

classes::TComponent* TControl::GetParentComponent() const {
  return parent_;
}

void TControl::SetParentComponent(classes::TComponent* parent) {
  // A parent that is not a windowed control cannot hold controls and is ignored.
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    // Layout comes before the held paint, so that the invalidated area is that of the final size.
    self->ApplyPendingLayout();
    self->ReleaseHeldPaint();
    self->ApplyDisplayText();
  }
  // The parent may still be holding this child's tab order until the child's read ended. If the
  // parent itself is loading, the call returns and its own Loaded does the work.
  if (parent_) parent_->ApplyPendingLayout();
}

// ---- TControlCanvas --------------------------------------------------------------------

namespace {
thread_local std::vector<TControlCanvas*> tBorrowing;  // canvases holding a context of their own
// Counts nested calls of the window procedure on this thread. Borrowed contexts are given back
// when it returns to 0, so an inner message does not take a context the outer one is drawing with.
thread_local int tMessageDepth = 0;
}  // namespace

KW_IMPLEMENT_CLASS(TControlCanvas)

TControlCanvas::TControlCanvas(TControl* control) : control_(control) {}

TControlCanvas::~TControlCanvas() {
  // Also takes the canvas off the borrowing list, which would otherwise keep a pointer to freed
  // memory.
  FreeHandle();
}

// Borrows a context for drawing outside a paint. A windowed control uses its own window; a
// windowless one uses its parent's, shifted to its position. If that window does not exist, the
// canvas is left without a handle.
void TControlCanvas::CreateHandle() {
  if (!control_) return;
  TPoint offset{0, 0};
  HWND window = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control_); w && w->HandleAllocated()) {
    window = w->Handle();
  } else if (!dynamic_cast<TWinControl*>(control_) && control_->Parent() && control_->Parent()->HandleAllocated()) {
    window = control_->Parent()->Handle();
    offset = {control_->Left(), control_->Top()};
  }
  if (!window) return;
  gdi::DC* dc = win::GetDC(window);
  if (!dc) return;
  // The origin moves before the clip is set, because ClientRect is in the control's own
  // coordinates.
  dc->OffsetViewportOrg(offset.x, offset.y);
  dc->IntersectClipRect(control_->ClientRect());
  window_ = window;
  borrowed_ = dc;
  SetHandle(dc);
  tBorrowing.push_back(this);
}

void TControlCanvas::FreeHandle() {
  if (!borrowed_) return;
  // The canvas may have been given another context since; only the borrowed one is detached, but
  // it is released in either case.
  if (Handle() == borrowed_) SetHandle(nullptr);
  win::ReleaseDC(window_, borrowed_);
  borrowed_ = nullptr;
  window_ = nullptr;
  std::erase(tBorrowing, this);
}

// FreeHandle removes the canvas from the list, which is what ends the loop.
void FreeDeviceContexts() {
  while (!tBorrowing.empty()) tBorrowing.back()->FreeHandle();
}

// ---- TGraphicControl -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TGraphicControl)

TGraphicControl::TGraphicControl(classes::TComponent* owner) : TControl(owner), canvas_(new TControlCanvas(this)) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

// Draws the control with its corner at (x, y) of the given context. Saving and restoring around it
// keeps the shift and clip from reaching the next control drawn.
void TGraphicControl::PaintTo(gdi::DC& dc, int x, int y) {
  dc.SaveDC();
  dc.OffsetViewportOrg(x, y);
  dc.IntersectClipRect(ClientRect());
  canvas_->SetHandle(&dc);
  try {
    Paint();
  } catch (...) {
    // The canvas must not keep a context that belongs to the caller, and the saved state has to be
    // undone before the exception goes on.
    canvas_->SetHandle(nullptr);
    dc.RestoreDC();
    throw;
  }
  canvas_->SetHandle(nullptr);
  dc.RestoreDC();
}

// ---- TWinControl -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TWinControl)

void TWinControl::Publish(classes::Published<TWinControl>&) {}

void TWinControl::SetCtl3D(bool v) {
  ctl3D_ = v;
  // Remembers that the form file gave this value itself.
  if (ComponentState().Contains(classes::csLoading)) ctl3DRead_ = true;
}

TWinControl::TWinControl(classes::TComponent* owner) : TControl(owner) {
  InitColor(clBtnFace);
}

TWinControl::~TWinControl() {
  // Each step sends messages whose handlers may throw; a destructor must not, and every step must
  // still run (a skipped one leaves a parent or a child pointing at freed memory). A handler's
  // exception goes where any message handler's goes.
  auto step = [](auto&& action) {
    try {
      action();
    } catch (const std::exception& e) {
      HandleMessageException(e);
    } catch (...) {
    }
  };
  // We leave our parent first, while its tab list still knows us (a control deleted while shown
  // would stay there, dangling).
  if (Parent()) step([this] { Parent()->RemoveControl(this); });
  // The window goes next and takes the children's windows with it: a child window leaving a
  // live parent one by one repaints its siblings each time, quadratic in their number.
  if (handle_) step([this] { DestroyWnd(); });
  // Children that outlive us (owned elsewhere) lose their parent.
  while (!controls_.empty()) {
    TControl* child = controls_.back();
    step([child] { child->SetParent(nullptr); });
    if (!controls_.empty() && controls_.back() == child) controls_.pop_back();  // it threw before leaving
  }
}

TWinControl* TWinControl::FindControl(HWND hwnd) {
  if (!hwnd) return nullptr;
  // The pointer is stored by VclWindowProc at the window's first message and removed at
  // WM_NCDESTROY, so outside that span a control's window gives null.
  return reinterpret_cast<TWinControl*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw classes::EListError(Format("List index out of bounds (%d)", index));
  return controls_[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  // Only TControl::SetParent calls this, with the control not yet on any parent.
  controls_.push_back(control);
  // Set before the three calls below, because each of them reads the value to adopt from parent_.
  control->parent_ = this;
  if (control->parentFont_) control->SetParentFont(true);
  if (control->parentColor_) control->SetParentColor(true);
  if (control->parentShowHint_) control->SetParentShowHint(true);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    tabList_.push_back(w);
    // A tab order given before there was a parent is applied now, unless the control is still
    // being read; then it waits for Loaded.
    if (w->hasPendingTabOrder_) {
      tabOrdersPending_ = true;
      if (!w->ComponentState().Contains(classes::csReading)) ApplyPendingLayout();
    }
    // When our window exists a visible child gets its own at once; otherwise CreateWnd makes it
    // together with ours.
    if (handle_ && w->Visible()) w->HandleNeeded();
  }
  control->Invalidate();
  if (control->Align() != alNone) RequestAlign();
}

void TWinControl::RemoveControl(TControl* control) {
  // Controls mostly leave from the end (a container frees its last control first).
  auto it = std::find(controls_.rbegin(), controls_.rend(), control);
  if (it == controls_.rend()) return;
  if (tCaptureControl == control) tCaptureControl = nullptr;
  if (tHotControl == control) tHotControl = nullptr;
  // The vacated area is invalidated while the bounds still describe it.
  InvalidateRect(control->BoundsRect());
  // A reverse iterator's base() is one element further on, so std::next brings it back to the
  // element that was found.
  controls_.erase(std::next(it).base());
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    if (auto t = std::find(tabList_.rbegin(), tabList_.rend(), w); t != tabList_.rend())
      tabList_.erase(std::next(t).base());
    // The window goes while the control still has its parent. DestroyWnd keeps the window's text,
    // so the control can be put on another parent later.
    if (w->handle_) w->DestroyWnd();
  }
  control->parent_ = nullptr;
  // An order still waiting was meant for this parent's list and must not carry over to another.
  if (auto* w = dynamic_cast<TWinControl*>(control)) w->hasPendingTabOrder_ = false;
  if (control->Align() != alNone) RequestAlign();
}

// Later controls lie on top, so the search runs from the end. A hidden control, or a disabled one
// unless allowed, is passed over, and one beneath it may be found instead.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!c->Enabled() && !allowDisabled)) continue;
    if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (gdi::PtInRect(c->BoundsRect(), p)) return c;
  }
  return nullptr;
}

// ---- the window -----------------------------------------------------------------------------

HWND TWinControl::Handle() {
  if (handle_) return handle_;
  if (Parent()) Parent()->HandleNeeded();  // creates ours too when we are visible
  // Asked again because making the parent's window also makes those of its visible children, this
  // one among them.
  if (!handle_) CreateWnd();
  return handle_;
}

void TWinControl::SetParentWindow(HWND parent) {
  parentWindow_ = parent;
  // The new window is adopted at once only by an existing window without a VCL parent. A null
  // value is just stored.
  if (handle_ && !Parent() && parent) win::SetParent(handle_, parent);
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = text_;
  params.Style = win::WS_CHILD | win::WS_CLIPSIBLINGS;
  // A hidden control's window is made hidden too; CM_VISIBLECHANGED shows it later.
  if (Visible()) params.Style |= win::WS_VISIBLE;
  if (!Enabled()) params.Style |= win::WS_DISABLED;
  if (tabStop_) params.Style |= win::WS_TABSTOP;
  // A container's controls take part in the dialog keys of its form (Tab goes through them).
  params.ExStyle = ControlStyle().Contains(csAcceptsControls) ? win::WS_EX_CONTROLPARENT : 0;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  if (Parent()) {
    // Handle() makes the parent's window first if it has none. A VCL parent goes before a foreign
    // parent window, and with neither there is nothing to create the child in.
    params.WndParent = Parent()->Handle();
  } else if (parentWindow_) {
    params.WndParent = parentWindow_;
  } else {
    throw rtl::EInvalidOperation(Format("Control '%s' has no parent window", Name()));
  }
  params.ClassStyle = win::CS_VREDRAW | win::CS_HREDRAW | win::CS_DBLCLKS;
  params.Background = win::CLR_NONE;
  params.WinClassName = ClassName();
}

namespace {
// Class names live as long as the process: the window system keeps the pointer.
const char* KeepClassName(const AnsiString& name) {
  // The elements of a std::set stay where they are when others are added, so the returned pointer
  // remains valid. The lock is needed because all threads share the set.
  static std::mutex lock;
  static std::set<std::string> names;
  std::lock_guard<std::mutex> guard(lock);
  return names.insert(name).first->c_str();
}
}  // namespace

namespace {
// A new window goes where its control stands in the parent's list of controls: below the
// window of the first later control that has one, on top when none has. So a control added
// later covers an earlier one, as it does for hit-testing (ControlAtPos) and for the designer,
// whatever order the windows are made in.
void PlaceInZOrder(TWinControl& control, HWND handle) {
  TWinControl* parent = control.Parent();
  if (!parent) return;
  // The window's real parent is compared below, since sibling controls may have windows that sit
  // elsewhere.
  HWND parentWindow = win::GetParent(handle);
  // Mostly the control is the last one: search from the end.
  int self = parent->ControlCount();
  while (--self >= 0 && parent->Controls(self) != &control) {
  }
  if (self < 0) return;
  HWND above = win::HWND_TOP;
  for (int i = self + 1; i < parent->ControlCount(); ++i) {
    auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
    if (w && w->HandleAllocated() && win::GetParent(w->Handle()) == parentWindow) {
      above = w->Handle();
      break;
    }
  }
  // No window before this one means it is on top. When it is already in its place the call is
  // saved.
  if (win::GetWindow(handle, win::GW_HWNDPREV) == (above == win::HWND_TOP ? nullptr : above)) return;
  win::SetWindowPos(handle, above, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
}
}  // namespace

// Registers the class if needed, creates the window, gives it font and text, and then makes the
// visible children's windows. The children come last because their CreateParams needs our handle.
void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if (params.SystemClass.empty()) {
    defWndProc_ = &win::DefWindowProc;
  } else {
    win::WNDCLASS system;
    if (!win::GetClassInfo(nullptr, params.SystemClass, system))
      throw rtl::EOSError(Format("Window class %s not found", params.SystemClass), 1407);
    // Our procedure is installed in place of the system class's; this pointer is how
    // DefaultHandler still reaches the original behaviour.
    defWndProc_ = system.lpfnWndProc;
    params.ClassStyle |= system.style;
    // CLR_NONE means that the control chose no background, so the system class's is used.
    if (params.Background == win::CLR_NONE) params.Background = system.hbrBackground;
  }
  // A class of our own name over our window procedure; a second module with a class of the
  // same name (a control built into two libraries) finds it registered and shares it.
  win::WNDCLASS existing;
  if (!win::GetClassInfo(nullptr, params.WinClassName, existing)) {
    win::WNDCLASS wc;
    wc.style = params.ClassStyle;
    wc.lpfnWndProc = &VclWindowProc;
    wc.hbrBackground = params.Background;
    wc.lpszClassName = KeepClassName(params.WinClassName);
    // A failed registration is fine when the class exists after all, as when another thread
    // registered it since the first test.
    if (!win::RegisterClass(wc) && !win::GetClassInfo(nullptr, params.WinClassName, existing))
      throw rtl::EOSError(Format("Cannot register window class %s", params.WinClassName), 1410);
  }
  CreateWindowHandle(params);
  if (!handle_) throw rtl::EOSError(Format("Error creating window for %s", Name()), 1400);
  // While the parent is making its children's windows from the top down, each one lands in its
  // place without being moved.
  if (Parent() != tStacking) PlaceInZOrder(*this, handle_);
  ApplyFont();
  ApplyDisplayText();
  SyncWindowState();
  // The children's windows from the topmost control down: each new window goes below those
  // made before it, already in its place.
  const TWinControl* outer = tStacking;
  tStacking = this;
  try {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
      if (auto* w = dynamic_cast<TWinControl*>(*it); w && w->Visible() && !w->handle_) w->CreateWnd();
  } catch (...) {
    // Restored on failure as well, or later windows of that parent would be taken as already
    // stacked.
    tStacking = outer;
    throw;
  }
  tStacking = outer;
  // The windows were made in stacking order, which need not be the tab order, so the numbers are
  // given once all exist.
  for (std::size_t i = 0; i < tabList_.size(); ++i)
    if (tabList_[i]->handle_) win::SetTabOrder(tabList_[i]->handle_, static_cast<int>(i));
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  // Kept and restored because messages sent during creation can lead to another control's window
  // being created inside this call.
  TWinControl* outer = tCreating;
  tCreating = this;
  HWND h = nullptr;
  try {
    h = win::CreateWindowEx(params.ExStyle, params.WinClassName, params.Caption, params.Style, params.X, params.Y,
                            params.Width, params.Height, params.WndParent, 0, nullptr, params.Param);
  } catch (...) {
    tCreating = outer;
    throw;
  }
  tCreating = outer;
  if (h) handle_ = h;
}

// The order matters: the text is read while the window still exists, and the font it uses is freed
// only after it is gone.
void TWinControl::DestroyWnd() {
  if (!handle_) return;
  text_ = win::GetWindowText(handle_);
  HWND h = handle_;
  win::DestroyWindow(h);
  handle_ = nullptr;
  windowFont_.reset();
}

// The text survives because DestroyWnd saves it in text_ and CreateParams passes it to the new
// window. Without a window there is nothing to do.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyWnd();
  HandleNeeded();
}

void TWinControl::SyncWindowState() {
  if (!handle_) return;
  win::EnableWindow(handle_, Enabled());
}

void TWinControl::ApplyFont() {
  if (!handle_) return;
  // The window receives only a pointer to the font, so the object is kept here until DestroyWnd or
  // the next change. The last argument of the message asks for a redraw.
  windowFont_ = std::make_unique<gdi::Font>(Font()->LogicalFont());
  win::SendMessage(handle_, win::WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.get()), 1);
}

LRESULT VclWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = TWinControl::FindControl(hwnd);
  if (!control && tCreating) {
    control = tCreating;
    // Cleared at once, so that a second window created while this message is handled is not bound
    // to the same control.
    tCreating = nullptr;
    control->handle_ = hwnd;
    win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, reinterpret_cast<std::intptr_t>(control));
  }
  if (!control) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  ++tMessageDepth;
  try {
    // An exception must not leave through the window system that called us, so it is reported here
    // and the message ends with the result set so far.
    control->WndProc(m);
  } catch (const std::exception& e) {
    HandleMessageException(e);
  }
  // Drawing done outside a paint while handling the message shows now.
  if (--tMessageDepth == 0 && !tBorrowing.empty()) FreeDeviceContexts();
  // This is the last message a window gets, so the link is cut only after the control has handled
  // it. The handle is cleared only if it is still this window's.
  if (msg == win::WM_NCDESTROY) {
    win::SetWindowLongPtr(hwnd, win::GWLP_USERDATA, 0);
    if (control->handle_ == hwnd) control->handle_ = nullptr;
  }
  return m.Result;
}

void TWinControl::DefaultHandler(TMessage& m) {
  // Before the window exists there is no procedure to call, and the result stays unchanged.
  if (handle_ && defWndProc_) m.Result = win::CallWindowProc(defWndProc_, handle_, m.Msg, m.WParam, m.LParam);
}

// A notice sent to the parent goes back to the child it came from, with CN_BASE added so that the
// child can tell it from a message of its own. Windows that belong to no control get the default
// handling.
void TWinControl::ReflectToChild(TMessage& m, HWND child) {
  TWinControl* target = FindControl(child);
  if (target && target != this) {
    m.Result = target->Perform(win::CN_BASE + m.Msg, m.WParam, m.LParam);
    return;
  }
  DefaultHandler(m);
}

void TWinControl::Dispatch(TMessage& m) {
  if (IsMouseMessage(m.Msg)) {
    // Windowless children get the mouse of the area they cover, or all of it while they hold it.
    TPoint p{win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
    TControl* target = nullptr;
    // A child that holds the mouse gets every mouse message here, wherever the pointer is.
    if (tCaptureControl && tCaptureControl->Parent() == this)
      target = tCaptureControl;
    else if (m.Msg != win::WM_MOUSEWHEEL)
      target = ControlAtPos(p);
    // While a child holds the mouse, only that child can become hot. The old one hears of the
    // leave before the new one hears of the enter, and over bare parent area the target is null,
    // so just the leave is sent.
    if (m.Msg == win::WM_MOUSEMOVE && target != tHotControl && (!tCaptureControl || target == tCaptureControl)) {
      if (tHotControl) tHotControl->Perform(CM_MOUSELEAVE);
      tHotControl = target;
      if (target) target->Perform(CM_MOUSEENTER);
    }
    if (target) {
      // The position is moved to the child's origin: (15, 25) becomes (5, 5) for a child at (10,
      // 20). A copy is sent so that the original message keeps its coordinates.
      TMessage forwarded{m.Msg, m.WParam, win::MAKELPARAM(p.x - target->Left(), p.y - target->Top()), 0};
      target->WndProc(forwarded);
      m.Result = forwarded.Result;
      return;
    }
  }
  switch (m.Msg) {
    case win::WM_GETCLICKABLEPARTS:
      if (m.LParam) GetClickableParts(*reinterpret_cast<std::vector<win::WindowPart>*>(m.LParam));
      return;
    case win::WM_PAINT:
      if (PaintsItself())
        WMPaint(m);
      else
        PaintSystemClass(m);
      return;
    case win::WM_NCPAINT:
      DefaultHandler(m);
      PaintDesignOverlayOnFrame();
      return;
    case win::WM_ERASEBKGND:
      if (PaintsItself()) {
        if (auto* dc = reinterpret_cast<gdi::DC*>(m.WParam)) PaintBackground(*dc);
        // A nonzero result says that the background is done, so the window system does not erase
        // it again.
        m.Result = 1;
      } else {
        DefaultHandler(m);
      }
      return;
    case win::WM_SIZE:
    case win::WM_MOVE:
      // The default handling goes first; WMSize then reads the bounds from the window itself and
      // not from the message.
      DefaultHandler(m);
      WMSize(m);
      return;
    case win::WM_COMMAND:
      // LParam holds the child window that sent the command; it is 0 for a menu item or
      // accelerator, which falls through to the default.
      if (m.LParam) {
        ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
        return;
      }
      break;
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
      // A scroll bar control tells its parent; the control hears it back as CN_*SCROLL.
      if (m.LParam) {
        ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
        return;
      }
      break;
    case win::WM_DRAWITEM:
      if (auto* dis = reinterpret_cast<win::DRAWITEMSTRUCT*>(m.LParam)) {
        ReflectToChild(m, dis->hwndItem);
        return;
      }
      break;
    case win::WM_MEASUREITEM:
      if (auto* mis = reinterpret_cast<win::MEASUREITEMSTRUCT*>(m.LParam)) {
        ReflectToChild(m, mis->hwndItem);
        return;
      }
      break;
    case win::WM_CHAR: {
      // A character Windows-1252 lacks (a UTF-16 unit) is '?' to OnKeyPress; the window gets
      // it as typed unless a handler changed the key.
      bool wide = m.WParam >= 0x100;
      unsigned char key = win::AnsiCharOf(m.WParam);
      // False means that a handler set the key to 0: the character is swallowed and does not reach
      // the window.
      if (!DoKeyPress(key)) return;
      if (!wide || key != '?') m.WParam = key;
      DefaultHandler(m);
      return;
    }
    case win::WM_KEYDOWN:
      // A form that previews keys sees the key first, then this control. Each handler can replace
      // the key, and setting it to 0 stops it there.
      if (TWinControl* form = GetParentForm(this); form && form != this && form->PreviewsKeys() && form->onKeyDown_) {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        form->onKeyDown_(form, key, {});
        if (key == 0) return;
        m.WParam = key;
      }
      if (onKeyDown_) {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        onKeyDown_(this, key, {});
        if (key == 0) return;
        m.WParam = key;
      }
      break;
    case win::WM_SETFOCUS:
      // The form learns of the new focus before the control's own OnEnter runs.
      if (TWinControl* form = GetParentForm(this); form && form != this)
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
      if (onEnter_) onEnter_(this);
      break;
    case win::WM_KILLFOCUS:
      if (onExit_) onExit_(this);
      break;
    case CM_VISIBLECHANGED:
      // The window follows: hidden, it and its children are neither drawn nor hit, nor in the
      // tab order.
      if (handle_) win::ShowWindow(handle_, Visible() ? win::SW_SHOWNA : win::SW_HIDE);
      // Shown inside a window that exists, it gets its own (a page shown for the first time).
      else if (Visible() && Parent() && Parent()->HandleAllocated())
        CreateWnd();
      break;
    case win::WM_SYSCHAR:
      // Alt+letter that no window took: a windowless control of the form may own it (a
      // label's accelerator, which focuses its FocusControl).
      if (TWinControl* form = GetParentForm(this); form && BroadcastDialogChar(form, m.WParam)) return;
      break;
    default:
      break;
  }
  // Whatever was not finished above goes on to the mouse events and then to the window's default
  // procedure.
  TControl::Dispatch(m);
}

// Offers the character depth first, in list order, and stops at the first control that returns
// nonzero. A hidden or disabled container is skipped together with all it contains.
bool BroadcastDialogChar(TWinControl* container, WPARAM ch) {
  for (int i = 0; i < container->ControlCount(); ++i) {
    TControl* c = container->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if (c->Perform(CM_DIALOGCHAR, ch, 0)) return true;
    if (auto* inner = dynamic_cast<TWinControl*>(c); inner && BroadcastDialogChar(inner, ch)) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(unsigned char& key) {
  // The form goes first if it previews keys. The call on the form does not repeat this step, since
  // the form is its own topmost ancestor.
  if (TWinControl* form = GetParentForm(this); form && form != this && form->PreviewsKeys() && !form->DoKeyPress(key))
    return false;
  if (onKeyPress_) onKeyPress_(this, key);
  return key != 0;
}

void TWinControl::WMSize(TMessage&) {
  if (!handle_) return;
  win::RECT r;
  win::GetWindowRect(handle_, r);
  if (Parent() && Parent()->handle_) {
    // The window rectangle is in screen coordinates; moving its corner into the parent's client
    // area makes it comparable with Left and Top.
    win::POINT corner{r.left, r.top};
    win::ScreenToClient(Parent()->handle_, corner);
    gdi::OffsetRect(r, corner.x - r.left, corner.y - r.top);
  }
  int32_t oldWidth = Width(), oldHeight = Height();
  UpdateBoundsFromWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // A pure move leaves the client area as it was, so the children are aligned only after a change
  // of size.
  if (Width() != oldWidth || Height() != oldHeight) AlignControls();
}

void TWinControl::WMPaint(TMessage& m) {
  TDesignerHook* designer = DesignerOf(this);
  // A context passed in the message belongs to the caller and is not a begun paint, so BeginPaint
  // and EndPaint are left out. The drawing order is the same in both cases.
  if (auto* given = reinterpret_cast<gdi::DC*>(m.WParam)) {
    PaintWindow(*given);
    if (designer) designer->PaintGrid(this, *given);
    PaintControls(*given, given->ClipBox());
    if (designer) designer->PaintOverlay(this, *given);
    return;
  }
  win::PAINTSTRUCT ps;
  gdi::DC* dc = win::BeginPaint(handle_, ps);
  if (dc) {
    try {
      PaintWindow(*dc);
      if (designer) designer->PaintGrid(this, *dc);
      PaintControls(*dc, ps.rcPaint);
      if (designer) designer->PaintOverlay(this, *dc);
    } catch (...) {
      // Every BeginPaint needs its EndPaint, even when a handler throws.
      win::EndPaint(handle_, ps);
      throw;
    }
  }
  win::EndPaint(handle_, ps);
  // The parent's paint covers its child windows' areas too; those that painted already (a
  // focus change paints at once) paint again on top.
  for (TWinControl* child : tabList_) {
    if (!child->handle_ || !child->Visible()) continue;
    TRect overlap;
    if (!gdi::IntersectRect(overlap, child->BoundsRect(), ps.rcPaint)) continue;
    // Moved into the child's own coordinates, in which its pending area is given as well.
    gdi::OffsetRect(overlap, -child->Left(), -child->Top());
    // A child that has not painted yet paints on top anyway.
    win::RECT pending;
    if (win::GetUpdateRect(child->handle_, &pending, false) && gdi::IntersectRect(pending, pending, overlap) &&
        pending == overlap)
      continue;
    win::InvalidateRect(child->handle_, &overlap, false);
  }
}

// The system class draws the control itself, so without a designer this is just its default paint.
void TWinControl::PaintSystemClass(TMessage& m) {
  TDesignerHook* designer = DesignerOf(this);
  if (!designer) {
    DefaultHandler(m);
    return;
  }
  // The class's own paint covers the designer's marks in its area; they go back on top, in
  // the part it painted.
  if (auto* given = reinterpret_cast<gdi::DC*>(m.WParam)) {
    DefaultHandler(m);
    designer->PaintOverlay(this, *given);
    return;
  }
  win::RECT pending{};
  // Read before the default paint, which validates the area and would leave nothing to read.
  win::GetUpdateRect(handle_, &pending, false);
  DefaultHandler(m);
  if (gdi::IsRectEmpty(pending)) return;
  win::HDC dc = win::GetDC(handle_);
  if (!dc) return;
  // Clipped to what was just painted, so that marks elsewhere are not drawn a second time.
  if (dc->IntersectClipRect(pending)) designer->PaintOverlay(this, *dc);
  win::ReleaseDC(handle_, dc);
}

void TWinControl::PaintDesignOverlayOnFrame() {
  // A designed form's own frame (its caption) keeps clear of them.
  TDesignerHook* designer = Parent() ? DesignerOf(this) : nullptr;
  if (!designer || !handle_) return;
  win::RECT window;
  win::GetWindowRect(handle_, window);
  win::POINT origin{0, 0};
  win::ClientToScreen(handle_, origin);
  // The thickness of the frame at the left and top: with the window at x = 100 and its client area
  // starting at x = 104, left is 4.
  int left = origin.x - window.left, top = origin.y - window.top;
  win::RECT client;
  win::GetClientRect(handle_, client);
  int width = client.right - client.left, height = client.bottom - client.top;
  // What remains of the window after the client area: a width of 208 less 4 and a client width of
  // 200 leaves 4 at the right.
  int right = window.right - window.left - left - width, bottom = window.bottom - window.top - top - height;
  // With no frame on any side the client area's own paint has drawn the marks already.
  if (left <= 0 && top <= 0 && right <= 0 && bottom <= 0) return;
  win::HDC dc = win::GetWindowDC(handle_);
  if (!dc) return;
  // Client coordinates, as the designer measures; each band of the frame on its own, so that
  // nothing the client area shows is drawn twice.
  dc->OffsetViewportOrg(left, top);
  // The top and bottom bands span the whole window and own the corners; the side bands are only as
  // high as the client area, so no two overlap.
  const TRect bands[] = {{-left, -top, width + right, 0},
                         {-left, height, width + right, height + bottom},
                         {-left, 0, 0, height},
                         {width, 0, width + right, height}};
  for (const TRect& band : bands) {
    if (gdi::IsRectEmpty(band)) continue;
    dc->SaveDC();
    if (dc->IntersectClipRect(band)) designer->PaintOverlay(this, *dc);
    dc->RestoreDC();
  }
  win::ReleaseDC(handle_, dc);
}

void TWinControl::PaintBackground(gdi::DC& dc) {
  dc.FillRect(ClientRect(), gdi::Brush{gdi::bsSolid, ColorToRGB(Color())});
}

void TWinControl::PaintWindow(gdi::DC&) {}

// Draws only the windowless children that touch the area, in list order, so later ones cover
// earlier ones. Children with windows paint for themselves.
void TWinControl::PaintControls(gdi::DC& dc, const TRect& area) {
  for (TControl* c : controls_) {
    if (!c->Visible() || dynamic_cast<TWinControl*>(c)) continue;
    TRect overlap;
    if (!gdi::IntersectRect(overlap, c->BoundsRect(), area)) continue;
    c->PaintTo(dc, c->Left(), c->Top());
  }
}

// ---- tab order and focus ---------------------------------------------------------------------

int TWinControl::TabOrder() const {
  // Without a parent, the order it will take (a frame's own file gives it one).
  if (!Parent()) return hasPendingTabOrder_ ? pendingTabOrder_ : -1;
  const auto& list = Parent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Without a parent, or while being read, the number is only noted, because the siblings may not be
// there yet. Later calls move the control in the parent's list at once.
void TWinControl::SetTabOrder(int order) {
  if (!Parent()) {
    pendingTabOrder_ = order;
    hasPendingTabOrder_ = true;
    return;
  }
  if (ComponentState().Contains(classes::csReading)) {
    pendingTabOrder_ = order;
    hasPendingTabOrder_ = true;
    Parent()->tabOrdersPending_ = true;
    return;
  }
  auto& list = Parent()->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Counted after the control was taken out. A negative or too large order means the end: in A, B,
  // C, giving C order 0 results in C, A, B.
  std::size_t place = order < 0 ? list.size() : std::min<std::size_t>(static_cast<std::size_t>(order), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), this);
  // One move shifts the places of others, so every sibling that has a window is numbered again.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->handle_) win::SetTabOrder(list[i]->handle_, static_cast<int>(i));
}

void TWinControl::SetTabStop(bool v) {
  if (v == tabStop_) return;
  tabStop_ = v;
  if (handle_) {
    // The style bit is changed on the live window, so it need not be created again.
    auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(handle_, win::GWL_STYLE));
    style = v ? (style | win::WS_TABSTOP) : (style & ~win::WS_TABSTOP);
    win::SetWindowLongPtr(handle_, win::GWL_STYLE, static_cast<std::intptr_t>(style));
  }
  Perform(CM_TABSTOPCHANGED);
}

bool TWinControl::Focused() const {
  return handle_ && win::GetFocus() == handle_;
}

bool TWinControl::CanFocus() const {
  // One hidden or disabled ancestor is enough to refuse the focus.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  // Handle() creates the window if the control has none yet.
  win::SetFocus(Handle());
}

// ---- painting ------------------------------------------------------------------------------------

void TWinControl::InvalidateRect(const TRect& rect) {
  if (handle_) {
    win::RECT r = rect;
    win::InvalidateRect(handle_, &r, true);
    return;
  }
  if (TWinControl* holder = PaintHolder()) {
    holder->paintHeld_ = true;
    return;
  }
  TRect clipped;
  if (!gdi::IntersectRect(clipped, rect, ClientRect())) return;
  TRect merged;
  // The result is one rectangle around both areas, so it may also cover space between them that
  // did not change.
  gdi::UnionRect(merged, dirty_, clipped);
  dirty_ = merged;
  if (Parent() && Visible()) {
    // The parent keeps its own area in its own coordinates, hence the shift by our position.
    TRect onParent = clipped;
    gdi::OffsetRect(onParent, Left(), Top());
    Parent()->InvalidateRect(onParent);
  }
}

void TWinControl::Invalidate() {
  InvalidateRect(ClientRect());
}

// Finds the outermost container when nothing up to it has a window and it is still being read. One
// flag there replaces collecting rectangles for every property set during the read.
TWinControl* TWinControl::PaintHolder() {
  TWinControl* top = this;
  for (;;) {
    if (top->handle_) return nullptr;
    if (!top->Parent()) break;
    top = top->Parent();
  }
  if (top->parentWindow_ || !top->ComponentState().Contains(classes::csReading)) return nullptr;
  return top;
}

// Invalidates the whole container once its read has ended (loaded, or given up on).
void TWinControl::ReleaseHeldPaint() {
  // While the read goes on the flag stays, so the whole container is invalidated once, at the end.
  if (!paintHeld_ || ComponentState().Contains(classes::csReading)) return;
  paintHeld_ = false;
  Invalidate();
}

// Looks upwards for the nearest window to update. When there is none, the outermost control paints
// onto its own surface.
void TWinControl::Update() {
  if (handle_) {
    win::UpdateWindow(handle_);
    return;
  }
  if (Parent()) {
    Parent()->Update();
    return;
  }
  UpdateNow();
}

bool TWinControl::PaintPending() const {
  // A null rectangle asks only whether anything is waiting to be painted.
  if (handle_) return win::GetUpdateRect(handle_, nullptr, false);
  return paintHeld_ || !gdi::IsRectEmpty(dirty_);
}

namespace {
// A control that a form being read creates is given its parent right after it is made: it
// needs no surface of its own for the size its constructor sets (one left without a parent
// takes it when loaded).
bool OwnerLoading(const classes::TComponent& c) {
  return c.Owner() && c.Owner()->ComponentState().Contains(classes::csLoading);
}
}  // namespace

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  int32_t oldWidth = Width(), oldHeight = Height();
  // The inherited call constrains the values, so the code below reads the properties again and
  // does not use the arguments.
  TControl::SetBounds(left, top, width, height);
  if (handle_)
    win::SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  else if (!Parent() && !LayoutDeferred() &&
           !OwnerLoading(*this))  // a form being read takes its size once, when loaded
    surface_.Resize(Width(), Height());
  // A move alone does not change the room the children have.
  if (Width() != oldWidth || Height() != oldHeight) RequestAlign();
}

void TWinControl::SetEnabled(bool v) {
  TControl::SetEnabled(v);
  if (handle_) win::EnableWindow(handle_, v);
}

bool TWinControl::Showing() const {
  // The window system knows the state of the real ancestors, foreign parent windows included.
  if (handle_) return win::IsWindowVisible(handle_);
  return Visible() && Parent() && Parent()->Showing();
}

AnsiString TWinControl::GetText() const {
  // Once the window exists its text is the current one, since the user may have edited it; text_
  // is used before that.
  return handle_ ? win::GetWindowText(handle_) : text_;
}

void TWinControl::TextChanged() {
  // Setting the same text again is avoided, as it would make the window report a change.
  if (handle_ && win::GetWindowText(handle_) != text_) win::SetWindowText(handle_, text_);
  ApplyDisplayText();
}

void TWinControl::ApplyDisplayText() {
  if (!handle_) return;
  AnsiString text = win::GetWindowText(handle_);
  std::u16string wide = DisplayedText(text);
  // The wide text is set only when it says more than the ANSI text converts to and the window does
  // not show it yet.
  if (wide != rtl::AnsiToWide(text) && wide != win::GetWindowTextW(handle_)) win::SetWindowTextW(handle_, wide);
}

std::u16string TWinControl::DisplayedText(const AnsiString& windowText) const {
  return DisplayText(*this, windowText);
}

void TWinControl::FontChanged() {
  // The window gets its font first. Children that follow ours then adopt it, and their own
  // FontChanged carries it further down.
  ApplyFont();
  for (TControl* c : controls_)
    if (c->parentFont_) c->SetParentFont(true);
  TControl::FontChanged();
}

void TWinControl::ColorChanged() {
  // Each following child passes the colour on to its own children in the same way.
  for (TControl* c : controls_)
    if (c->parentColor_) c->SetParentColor(true);
  TControl::ColorChanged();
}

bool TWinControl::LayoutDeferred() const {
  return ComponentState().Contains(classes::csLoading);
}

// While loading, one flag stands for any number of requests; ApplyPendingLayout answers them with
// a single alignment.
void TWinControl::RequestAlign() {
  if (LayoutDeferred())
    alignPending_ = true;
  else
    AlignControls();
}

void TWinControl::ApplyPendingLayout() {
  if (LayoutDeferred()) return;
  // The outermost control without a window paints onto this surface, which was not resized while
  // the sizes were being read.
  if (!Parent() && !handle_) surface_.Resize(Width(), Height());
  if (!alignPending_ && !tabOrdersPending_) return;
  if (tabOrdersPending_) {
    // Cleared before the work, because a control that is still being read sets it again below.
    tabOrdersPending_ = false;
    // Placing the controls in ascending order of the orders read gives each the place the
    // file says when the orders are 0..n-1, as a designer writes them; others end up in the
    // order of their numbers.
    std::vector<TWinControl*> placed;
    for (TWinControl* w : tabList_)
      if (w->hasPendingTabOrder_) placed.push_back(w);
    std::stable_sort(placed.begin(), placed.end(), [](const TWinControl* a, const TWinControl* b) {
      return a->pendingTabOrder_ < b->pendingTabOrder_;
    });
    // This short way is taken only if every control in the list has a waiting order and the sorted
    // orders are exactly 0, 1, 2 and so on.
    bool permutation = placed.size() == tabList_.size();
    for (std::size_t i = 0; permutation && i < placed.size(); ++i)
      permutation = placed[i]->pendingTabOrder_ == static_cast<int>(i);
    if (permutation) {
      tabList_ = placed;
      for (TWinControl* w : placed) w->hasPendingTabOrder_ = false;
      for (std::size_t i = 0; i < tabList_.size(); ++i)
        if (tabList_[i]->handle_) win::SetTabOrder(tabList_[i]->handle_, static_cast<int>(i));
    } else {
      // Each takes its order in turn as SetTabOrder gives it; the windows learn the final
      // orders once, at the end.
      for (TWinControl* w : placed) {
        if (w->ComponentState().Contains(classes::csReading)) {
          tabOrdersPending_ = true;  // still being read: it keeps waiting
          continue;
        }
        w->hasPendingTabOrder_ = false;
        auto it = std::find(tabList_.begin(), tabList_.end(), w);
        if (it == tabList_.end()) continue;
        // Taken out first, so that places count the other controls. In A, B, C with orders B = 1
        // and A = 5, B returns to place 1, then A goes to the end: B, C, A.
        tabList_.erase(it);
        int order = w->pendingTabOrder_;
        std::size_t place =
            order < 0 ? tabList_.size() : std::min<std::size_t>(static_cast<std::size_t>(order), tabList_.size());
        tabList_.insert(tabList_.begin() + static_cast<std::ptrdiff_t>(place), w);
      }
      for (std::size_t i = 0; i < tabList_.size(); ++i)
        if (tabList_[i]->handle_) win::SetTabOrder(tabList_[i]->handle_, static_cast<int>(i));
    }
  }
  if (alignPending_) {
    alignPending_ = false;
    AlignControls();
  }
}

// Each alignment cuts its strip off the remaining rectangle. In a 200 by 100 client area a top
// control 20 high and a left one 50 wide leave 150 by 80 for alClient.
void TWinControl::AlignControls() {
  // Setting a child's bounds asks for alignment again; the flag stops that from starting a second
  // pass inside this one.
  if (aligning_) return;
  // A container whose properties are kept as written (an inherited one read without its
  // ancestor's file) does not know its size: its children stay where the file put them.
  if (const classes::TStreamedExtras* e = StreamedExtras(); e && e->StandIn && Designing()) return;
  aligning_ = true;
  TRect r = ClientRect();
  // Lets a control reserve part of its client area before the children are placed.
  AdjustClientRect(r);
  std::vector<TControl*> aligned;
  // The order decides the corners: top and bottom take the full width, while left and right get
  // only the height between them.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    aligned.clear();
    for (TControl* c : controls_)
      if (c->Align() == a && c->Visible()) aligned.push_back(c);
    // Controls of one alignment are stacked in the order of where they stand (those at the
    // same place in the order they were added): a form read from a file, whose children are in
    // any order, keeps its layout, and a splitter stays between the controls it divides.
    auto key = [a](const TControl* c) {
      switch (a) {
        case alTop:
          return c->Top();
        case alBottom:
          // Negated so that the control with the lowest bottom edge sorts first and takes the
          // outermost place. alRight does the same with right edges.
          return -(c->Top() + c->Height());
        case alLeft:
          return c->Left();
        case alRight:
          return -(c->Left() + c->Width());
        default:
          return 0;
      }
    };
    std::stable_sort(aligned.begin(), aligned.end(),
                     [&](const TControl* x, const TControl* y) { return key(x) < key(y); });
    for (TControl* c : aligned) {
      // A control aligned with margins takes its place with the margins around it.
      TRect m{0, 0, 0, 0};
      if (c->alignWithMargins_) {
        const TMargins& mm = *c->Margins();
        m = {mm.Left(), mm.Top(), mm.Right(), mm.Bottom()};
      }
      TRect place{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
      int w = c->Width(), h = c->Height();
      switch (a) {
        case alTop:
          c->SetBounds(place.left, place.top, place.right - place.left, h);
          // The height is read again because the child's limits may have changed what it was asked
          // to take.
          r.top += c->Height() + m.top + m.bottom;
          break;
        case alBottom:
          c->SetBounds(place.left, place.bottom - h, place.right - place.left, h);
          r.bottom -= c->Height() + m.top + m.bottom;
          break;
        case alLeft:
          c->SetBounds(place.left, place.top, w, place.bottom - place.top);
          r.left += c->Width() + m.left + m.right;
          break;
        case alRight:
          c->SetBounds(place.right - w, place.top, w, place.bottom - place.top);
          r.right -= c->Width() + m.left + m.right;
          break;
        case alClient:
          // The rectangle is not reduced here, so several alClient controls share the same place.
          c->SetBounds(place.left, place.top, place.right - place.left, place.bottom - place.top);
          break;
        case alNone:
          break;
      }
    }
  }
  aligning_ = false;
}

// For a control without any window: paints the gathered area onto the memory surface. With a
// parent the request goes up, because only the outermost control has such a surface.
void TWinControl::UpdateNow() {
  if (handle_) {
    win::UpdateWindow(handle_);
    return;
  }
  if (Parent()) {
    Update();
    return;
  }
  ReleaseHeldPaint();
  if (!PaintPending()) return;
  TRect area = dirty_;
  // Cleared before painting, so that an area invalidated by a paint handler is kept for the next
  // update.
  dirty_ = {};
  if (surface_.Width() != Width() || surface_.Height() != Height()) surface_.Resize(Width(), Height());
  gdi::DC dc(surface_);
  dc.IntersectClipRect(area);
  PaintTo(dc, 0, 0);
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->dirty_ = {};
}

// Draws the control and all its visible children, windowed ones too, into any context. WMPaint
// differs in leaving the windowed children to their own paint.
void TWinControl::PaintTo(gdi::DC& dc, int x, int y) {
  dc.SaveDC();
  dc.OffsetViewportOrg(x, y);
  // Nothing is drawn when the control lies wholly outside the clip, but RestoreDC must still
  // follow SaveDC.
  if (dc.IntersectClipRect(ClientRect())) {
    if (handle_ && !PaintsItself()) {
      // The system class draws it: ask its procedure to paint into this context.
      win::SendMessage(handle_, win::WM_PAINT, reinterpret_cast<WPARAM>(&dc), 0);
    } else {
      PaintBackground(dc);
      PaintWindow(dc);
    }
    for (TControl* c : controls_)
      if (c->Visible()) c->PaintTo(dc, c->Left(), c->Top());
  }
  dc.RestoreDC();
}

void TWinControl::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  // Children that belong to another owner are left out. The root also reports its components that
  // have no parent, which no control's list would reach.
  for (TControl* c : controls_)
    if (c->Owner() == root) proc(c);
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent()) proc(Components(i));
}

// ---- TCustomControl --------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomControl)

TCustomControl::TCustomControl(classes::TComponent* owner) : TWinControl(owner), canvas_(new TControlCanvas(this)) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(gdi::DC& dc) {
  // The canvas draws into this context only while Paint runs, and is detached on both ways out
  // because the context belongs to the caller.
  canvas_->SetHandle(&dc);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
}

}  // namespace vcl

namespace vcl {

// ---- TUnknownControl -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TUnknownControl)

TUnknownControl::TUnknownControl(classes::TComponent* owner) : TCustomControl(owner) {}

// Stands in visibly for a control by drawing a framed box with its name and streamed class, for
// example "Grid1: TMyGrid". Without a name only the class is shown.
void TUnknownControl::Paint() {
  TCanvas& c = *Canvas();
  TRect r{0, 0, Width(), Height()};
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(r);
  c.Brush()->SetColor(clBtnShadow);
  c.FrameRect(r);
  // The brush is cleared before the text, so that no shadow-coloured box is filled behind it.
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetColor(clBtnShadow);
  AnsiString label = Name().empty() ? StreamedClassName() : Name() + ": " + StreamedClassName();
  // Two pixels in from each side, so that a long label is cut before it reaches the frame.
  TRect inner{2, 2, Width() - 2, Height() - 2};
  c.TextRect(inner, 4, 3, label);
}

}  // namespace vcl
