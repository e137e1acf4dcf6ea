// TSpinButton and TSpinEdit.
#include "vcl/Spin.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "rtl/SysUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Menus.h"
#include "win/MessageQueue.h"
#include "win/Sound.h"
#include "win/SystemControls.h"
#include "win/Window.h"

namespace vcl {

// ---- TSpinButton ---------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TSpinButton)

void TSpinButton::Publish(classes::Published<TSpinButton>& p) {
  // A Default value is only declared to the form-file writer, which leaves the property out when
  // it matches. It sets nothing by itself, so it has to agree with the state a new button starts
  // in, or a form would load differently from how it was saved.
  p.Property("Anchors", &TSpinButton::Anchors, &TSpinButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Constraints", &TSpinButton::Constraints, &TSpinButton::SetConstraints);
  p.Property("DownGlyph", &TSpinButton::DownGlyph, &TSpinButton::SetDownGlyph).Stored(&TSpinButton::GlyphsStored);
  p.Property("DragCursor", &TSpinButton::DragCursor, &TSpinButton::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TSpinButton::DragMode, &TSpinButton::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TSpinButton::Enabled, &TSpinButton::SetEnabled).Default(true);
  p.Property("FocusControl", &TSpinButton::FocusControl, &TSpinButton::SetFocusControl);
  p.Property("ParentShowHint", &TSpinButton::ParentShowHint, &TSpinButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TSpinButton::PopupMenu, &TSpinButton::SetPopupMenu);
  p.Property("ShowHint", &TSpinButton::ShowHint, &TSpinButton::SetShowHint).Stored(&TSpinButton::IsShowHintStored);
  p.Property("TabOrder", &TSpinButton::TabOrder, &TSpinButton::SetTabOrder).Default(-1);
  p.Property("TabStop", &TSpinButton::TabStop, &TSpinButton::SetTabStop).Default(false);
  p.Property("UpGlyph", &TSpinButton::UpGlyph, &TSpinButton::SetUpGlyph).Stored(&TSpinButton::GlyphsStored);
  p.Property("Visible", &TSpinButton::Visible, &TSpinButton::SetVisible).Default(true);
  p.Property("OnDownClick", &TSpinButton::OnDownClick, &TSpinButton::SetOnDownClick);
  p.Property("OnEnter", &TSpinButton::OnEnter, &TSpinButton::SetOnEnter);
  p.Property("OnExit", &TSpinButton::OnExit, &TSpinButton::SetOnExit);
  p.Property("OnUpClick", &TSpinButton::OnUpClick, &TSpinButton::SetOnUpClick);
}

TSpinButton::TSpinButton(classes::TComponent* owner)
    : TCustomControl(owner), upGlyph_(new TBitmap()), downGlyph_(new TBitmap()) {
  // Capturing the mouse brings the release to MouseUp even when the pointer has left the button,
  // so pressed_ gets cleared. csOpaque promises that Paint covers the whole area, which its two
  // halves do.
  SetControlStyle({csCaptureMouse, csOpaque, csFramed});
  SetBounds(0, 0, 20, 25);
  upGlyph_->SetOnChange([this](classes::TObject*) { Invalidate(); });
  downGlyph_->SetOnChange([this](classes::TObject*) { Invalidate(); });
}

TSpinButton::~TSpinButton() {
  // The handlers hold a plain `this`, so they are taken off first: a bitmap that changed during
  // teardown would otherwise call Invalidate on a control already being destroyed.
  upGlyph_->SetOnChange({});
  downGlyph_->SetOnChange({});
}

void TSpinButton::SetUpGlyph(TBitmap* b) {
  // Assigning into the button's own bitmap, rather than swapping the pointer, keeps the OnChange
  // handler set in the constructor attached.
  upGlyph_->Assign(b);
}
void TSpinButton::SetDownGlyph(TBitmap* b) {
  downGlyph_->Assign(b);
}

// Pictures are written when there are any.
bool TSpinButton::GlyphsStored() const {
  // One test serves both glyph properties, so a button with just an UpGlyph has its empty
  // DownGlyph written as well.
  return !upGlyph_->Empty() || !downGlyph_->Empty();
}

// The button does not own the focus control. It asks to be told when that control is freed, and
// withdraws the request from the old one before switching, so that Notification can clear the
// pointer in time.
void TSpinButton::SetFocusControl(TWinControl* c) {
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = c;
  if (c) c->FreeNotification(this);
}

void TSpinButton::Notification(classes::TComponent* component, classes::TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == classes::opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TSpinButton::UpClick() {
  // The click has no effect of its own beyond the event; TSpinEdit hooks it to step its value.
  if (onUpClick_) onUpClick_(this);
}

void TSpinButton::DownClick() {
  if (onDownClick_) onDownClick_(this);
}

void TSpinButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && !Designing()) {
    // Focus moves before the click event runs, so a handler already sees the focus in its new
    // place. A usable FocusControl wins over the button itself; inside a TSpinEdit that is the
    // field, so pressing an arrow puts the caret there.
    if (focusControl_ && focusControl_->CanFocus())
      focusControl_->SetFocus();
    else if (TabStop() && CanFocus())
      SetFocus();
    // pressed_ is 1 for the upper half, -1 for the lower and 0 when nothing is held. At the
    // initial height of 25 the split is 25 / 2 = 12, so y from 0 to 11 is up and 12 onwards is
    // down, the same split Paint uses.
    pressed_ = y < Height() / 2 ? 1 : -1;
    Invalidate();
    // The event fires on the press, not on the release; MouseUp just restores the raised look.
    if (pressed_ > 0)
      UpClick();
    else
      DownClick();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TSpinButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && pressed_) {
    pressed_ = 0;
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

void TSpinButton::Dispatch(TMessage& m) {
  if (m.Msg == win::WM_GETDLGCODE) {
    // Without claiming the arrow keys, a dialog would use them to move the focus and the button
    // would never see them as key presses.
    m.Result = win::DLGC_WANTARROWS;
    return;
  }
  TCustomControl::Dispatch(m);
  // The key is read after the base class has handled the message, so a handler that replaced it
  // with another value there prevents the click.
  if (m.Msg == win::WM_KEYDOWN && m.WParam == win::VK_UP) UpClick();
  if (m.Msg == win::WM_KEYDOWN && m.WParam == win::VK_DOWN) DownClick();
}

void TSpinButton::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = *c.Handle();
  // The lower half takes the odd pixel: at 20 by 25 the upper button is 12 high and the lower one
  // 13.
  TRect up{0, 0, Width(), Height() / 2}, down{0, Height() / 2, Width(), Height()};
  DrawArrowButton(dc, up, TArrowDirection::Up, pressed_ > 0, Enabled());
  DrawArrowButton(dc, down, TArrowDirection::Down, pressed_ < 0, Enabled());
  // A picture covers its button's arrow, centred, its bottom-left colour transparent.
  auto glyph = [&](const TBitmap& b, const TRect& r, bool pressed) {
    if (b.Empty()) return;
    int shift = pressed ? 1 : 0;
    // A pressed picture moves one pixel right and down with its button. A 9 by 5 picture on a 20
    // by 12 half lands at x = (20 - 9) / 2 = 5 and y = (12 - 5) / 2 = 3, or at 6, 4 while pressed.
    int x = (r.left + r.right - b.Width()) / 2 + shift, y = (r.top + r.bottom - b.Height()) / 2 + shift;
    // The fill wipes out the arrow already drawn but stays two pixels inside, so the button's
    // raised or sunken edge survives.
    TRect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    gdi::Brush face{gdi::bsSolid, ColorToRGB(clBtnFace)};
    dc.FillRect(inner, face);
    // BrushCopy paints the transparent pixels in the brush's colour, so the brush must hold the
    // button face before the call.
    c.Brush()->SetColor(clBtnFace);
    c.BrushCopy({x, y, x + b.Width(), y + b.Height()}, b, {0, 0, b.Width(), b.Height()},
                static_cast<TColor>(b.Surface().ColorAt(0, b.Height() - 1)));
  };
  glyph(*upGlyph_, up, pressed_ > 0);
  glyph(*downGlyph_, down, pressed_ < 0);
}

// ---- TSpinEdit -----------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TSpinEdit)

void TSpinEdit::Publish(classes::Published<TSpinEdit>& p) {
  // As with the button, the defaults must follow the constructor: Color and TabStop match the
  // clWindow and true set there.
  p.Property("Anchors", &TSpinEdit::Anchors, &TSpinEdit::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSelect", &TSpinEdit::AutoSelect, &TSpinEdit::SetAutoSelect).Default(true);
  p.Property("Color", &TSpinEdit::Color, &TSpinEdit::SetColor).Stored(&TSpinEdit::IsColorStored).Default(clWindow);
  p.Property("Constraints", &TSpinEdit::Constraints, &TSpinEdit::SetConstraints);
  p.Property("DragCursor", &TSpinEdit::DragCursor, &TSpinEdit::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TSpinEdit::DragMode, &TSpinEdit::SetDragMode).Default(dmManual);
  p.Property("EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled).Default(true);
  p.Property("Enabled", &TSpinEdit::Enabled, &TSpinEdit::SetEnabled).Default(true);
  p.Property("Font", &TSpinEdit::Font, &TSpinEdit::SetFont).Stored(&TSpinEdit::IsFontStored);
  p.Property("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement).Default(1);
  p.Property("MaxLength", &TSpinEdit::MaxLength, &TSpinEdit::SetMaxLength).Default(0);
  // The limits and the value have no declared default: designers always write them.
  p.Property("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue);
  p.Property("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue);
  p.Property("ParentColor", &TSpinEdit::ParentColor, &TSpinEdit::SetParentColor).Default(false);
  p.Property("ParentFont", &TSpinEdit::ParentFont, &TSpinEdit::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TSpinEdit::ParentShowHint, &TSpinEdit::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TSpinEdit::PopupMenu, &TSpinEdit::SetPopupMenu);
  p.Property("ReadOnly", &TSpinEdit::ReadOnly, &TSpinEdit::SetReadOnly).Default(false);
  p.Property("ShowHint", &TSpinEdit::ShowHint, &TSpinEdit::SetShowHint).Stored(&TSpinEdit::IsShowHintStored);
  p.Property("TabOrder", &TSpinEdit::TabOrder, &TSpinEdit::SetTabOrder).Default(-1);
  p.Property("TabStop", &TSpinEdit::TabStop, &TSpinEdit::SetTabStop).Default(true);
  p.Property("Value", &TSpinEdit::Value, &TSpinEdit::SetValue);
  p.Property("Visible", &TSpinEdit::Visible, &TSpinEdit::SetVisible).Default(true);
  p.Property("OnChange", &TSpinEdit::OnChange, &TSpinEdit::SetOnChange);
  p.Property("OnClick", &TSpinEdit::OnClick, &TSpinEdit::SetOnClick);
  p.Property("OnDblClick", &TSpinEdit::OnDblClick, &TSpinEdit::SetOnDblClick);
  p.Property("OnEnter", &TSpinEdit::OnEnter, &TSpinEdit::SetOnEnter);
  p.Property("OnExit", &TSpinEdit::OnExit, &TSpinEdit::SetOnExit);
  p.Property("OnKeyDown", &TSpinEdit::OnKeyDown, &TSpinEdit::SetOnKeyDown);
  p.Property("OnKeyPress", &TSpinEdit::OnKeyPress, &TSpinEdit::SetOnKeyPress);
  p.Property("OnMouseDown", &TSpinEdit::OnMouseDown, &TSpinEdit::SetOnMouseDown);
  p.Property("OnMouseMove", &TSpinEdit::OnMouseMove, &TSpinEdit::SetOnMouseMove);
  p.Property("OnMouseUp", &TSpinEdit::OnMouseUp, &TSpinEdit::SetOnMouseUp);
}

TSpinEdit::TSpinEdit(classes::TComponent* owner) : TWinControl(owner) {
  SetControlStyle({csSetCaption, csDoubleClicks});
  InitColor(clWindow);
  SetTabStop(true);
  // The buttons belong to the field, so a form file never lists them.
  button_ = new TSpinButton(this);
  // A press on either arrow gives the focus back to the field, and the two events below lead into
  // Step.
  button_->SetFocusControl(this);
  button_->SetOnUpClick([this](classes::TObject*) { UpClick(); });
  button_->SetOnDownClick([this](classes::TObject*) { DownClick(); });
  // This runs after button_ exists, so the SetBounds override can place the buttons at once.
  SetBounds(0, 0, 121, 22);
  button_->SetParent(this);
  SetText("0");
}

TSpinEdit::~TSpinEdit() = default;

void TSpinEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.SystemClass = win::WC_EDIT;
  // WS_CLIPCHILDREN keeps the edit from painting over the buttons, which are its child window.
  params.Style |= win::ES_AUTOHSCROLL | win::ES_LEFT | win::WS_CLIPCHILDREN;
  if (readOnly_) params.Style |= win::ES_READONLY;
  params.ExStyle |= win::WS_EX_CLIENTEDGE;
}

void TSpinEdit::CreateWnd() {
  TWinControl::CreateWnd();
  // The limit lives in the window, not in the creation styles, so every newly created window has
  // to be told again.
  win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TSpinEdit::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TWinControl::SetBounds(left, top, width, height);
  PlaceButton();
}

void TSpinEdit::PlaceButton() {
  // Bounds can be set before the constructor has made the buttons.
  if (!button_) return;
  // Inside the field's sunken edge, along its right side.
  int inner = std::max(Height() - 4, 0);
  // The 4 takes off the sunken edge, two pixels on each side. For the initial 121 by 22 field the
  // buttons start at 121 - 4 - 15 = 102 and are 18 high; the zero floors keep a tiny field from
  // giving negative sizes.
  button_->SetBounds(std::max(Width() - 4 - 15, 0), 0, 15, inner);
}

void TSpinEdit::SetReadOnly(bool v) {
  // The flag is kept even without a window, since CreateParams turns it into a style when one is
  // made.
  readOnly_ = v;
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_SETREADONLY, v, 0);
}

void TSpinEdit::SetMaxLength(int32_t v) {
  maxLength_ = std::max(v, 0);
  if (HandleAllocated()) win::SendMessage(Handle(), win::EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

int32_t TSpinEdit::CheckValue(int64_t v) const {
  // Equal limits mean no limits, so 0 and 0 lets 12 through, while 0 and 10 turns it into 10.
  // Limits given the wrong way round, 10 and 0, work as 0 to 10, because std::clamp requires its
  // lower bound first.
  if (maxValue_ != minValue_)
    v = std::clamp<int64_t>(v, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  // The argument is 64 bits wide so that a sum beyond the 32-bit range is cut to its end instead
  // of wrapping: 2147483647 + 1 gives 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t TSpinEdit::Value() const {
  AnsiString text = Text();
  int32_t v = 0;
  // The text is the sole store of the value. Empty or unreadable text counts as MinValue, and a
  // number typed outside the limits is returned as it stands.
  if (!rtl::TryStrToInt(text, v)) return minValue_;
  return v;
}

void TSpinEdit::SetValue(int32_t v) {
  // A form file gives the limits before the value; Loaded checks it once all are in.
  SetText(rtl::IntToStr(ComponentState().Contains(classes::csLoading) ? v : CheckValue(v)));
}

void TSpinEdit::SetMinValue(int32_t v) {
  // The text is left alone here; a new limit takes effect the next time CheckValue runs, through
  // SetValue, Step or Loaded.
  minValue_ = v;
}

void TSpinEdit::SetMaxValue(int32_t v) {
  maxValue_ = v;
}

void TSpinEdit::Loaded() {
  TWinControl::Loaded();
  // With limits of 0 and 10, a stored value of 50 ends as 10 here.
  SetText(rtl::IntToStr(CheckValue(Value())));
}

void TSpinEdit::Step(int64_t delta) {
  // Only ReadOnly blocks stepping. With EditorEnabled off, typing is refused but the arrows still
  // work.
  if (readOnly_) {
    win::MessageBeep(0);
    return;
  }
  // The sum is made in 64 bits and cut before it narrows to SetValue's 32. With a value of 9, an
  // increment of 5 and a maximum of 10, the result is 10, not a refusal.
  SetValue(CheckValue(int64_t(Value()) + delta));
  if (autoSelect_ && HandleAllocated()) win::SendMessage(Handle(), win::EM_SETSEL, 0, -1);
}

void TSpinEdit::UpClick() {
  Step(increment_);
}

void TSpinEdit::DownClick() {
  // Widening before negating matters for the lowest 32-bit increment, whose negative does not fit
  // in 32 bits.
  Step(-int64_t(increment_));
}

void TSpinEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case win::WM_GETDLGCODE:
      TWinControl::Dispatch(m);
      // The flag is added to the base class's answer, so the edit keeps the other keys it asks
      // for.
      m.Result |= win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN:
      if (m.WParam == win::VK_UP || m.WParam == win::VK_DOWN) {
        TWinControl::Dispatch(m);  // OnKeyDown sees it first
        if (m.WParam == win::VK_UP)
          UpClick();
        else
          DownClick();
        return;
      }
      break;
    case win::WM_CHAR: {
      // Digits, a leading minus and editing keys; anything else is refused with a beep, and
      // nothing is typed while the editor is disabled.
      unsigned char ch = win::AnsiCharOf(m.WParam);
      // Codes below the space let Backspace (8) and Ctrl+C (3) through. Each character is judged
      // alone, so "1-2" can be typed; Value then reads it as MinValue.
      bool allowed = editorEnabled_ && (std::isdigit(ch) || ch == '-' || ch == '+' || ch < ' ');
      if (!allowed) {
        win::MessageBeep(0);
        return;
      }
      break;
    }
    case win::CN_COMMAND:
      // While there is a window, its EN_CHANGE reports both typing and text set by code.
      if (win::HIWORD(m.WParam) == win::EN_CHANGE && onChange_) onChange_(this);
      return;
    case CM_TEXTCHANGED:
      // Without a window no EN_CHANGE comes, so the event is raised here instead. Testing for the
      // handle keeps one change from being reported twice, and loading a form stays silent.
      if (!HandleAllocated() && onChange_ && !ComponentState().Contains(classes::csLoading)) onChange_(this);
      return;
    case win::WM_SETFOCUS:
      TWinControl::Dispatch(m);
      // Selecting comes after the base class has let the edit take the focus, so that its own
      // handling cannot undo the selection.
      if (autoSelect_) win::SendMessage(Handle(), win::EM_SETSEL, 0, -1);
      return;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---- registration ----------------------------------------------------------------------

void RegisterSpin() {
  // Further calls do nothing, so the components are not added to the "Samples" page twice.
  static std::once_flag once;
  std::call_once(once, [] { RegisterComponents("Samples", {&TSpinButton::ClassInfo(), &TSpinEdit::ClassInfo()}); });
}

namespace {
// Form files can name the spin controls as soon as the library is loaded.
[[maybe_unused]] const bool kSpinRegistered =
    (classes::RegisterClasses({&TSpinButton::ClassInfo(), &TSpinEdit::ClassInfo()}), true);
}  // namespace

}  // namespace vcl
