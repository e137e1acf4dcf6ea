// The spin controls of the samples page: TSpinButton, a pair of up and down buttons that
// report their clicks (OnUpClick, OnDownClick), and TSpinEdit, an edit field for a whole
// number with such a pair inside its right edge, stepping Value by Increment between MinValue
// and MaxValue (no limits while both are equal) from the buttons and the Up and Down keys.
#pragma once

#include <memory>

#include "vcl/Controls.h"

namespace vcl {

class TSpinButton : public TCustomControl {
  KW_CLASS(TSpinButton, TCustomControl)
  explicit TSpinButton(classes::TComponent* owner);
  ~TSpinButton() override;

  // Pictures for the buttons; empty ones show plain arrows.
  TBitmap* UpGlyph() const { return upGlyph_.get(); }
  void SetUpGlyph(TBitmap* b);
  TBitmap* DownGlyph() const { return downGlyph_.get(); }
  void SetDownGlyph(TBitmap* b);
  // The control that takes the focus when a button is pressed.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* c);
  const classes::TNotifyEvent& OnUpClick() const { return onUpClick_; }
  void SetOnUpClick(classes::TNotifyEvent e) { onUpClick_ = std::move(e); }
  const classes::TNotifyEvent& OnDownClick() const { return onDownClick_; }
  void SetOnDownClick(classes::TNotifyEvent e) { onDownClick_ = std::move(e); }

  void Notification(classes::TComponent* component, classes::TOperation operation) override;
  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TSpinButton>& p);

 protected:
  void Paint() override;
  void PaintBackground(gdi::DC&) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // A press of the upper (or lower) button.
  virtual void UpClick();
  virtual void DownClick();
  bool GlyphsStored() const;

 private:
  std::unique_ptr<TBitmap> upGlyph_, downGlyph_;
  TWinControl* focusControl_ = nullptr;
  int pressed_ = 0;  // 1 up, -1 down, 0 none
  classes::TNotifyEvent onUpClick_, onDownClick_;
};

class TSpinEdit : public TWinControl {
  KW_CLASS(TSpinEdit, TWinControl)
  explicit TSpinEdit(classes::TComponent* owner);
  ~TSpinEdit() override;

  // The number in the field: its text read as an integer (MinValue when it is none), and
  // written kept within the limits.
  int32_t Value() const;
  void SetValue(int32_t v);
  int32_t MinValue() const { return minValue_; }
  void SetMinValue(int32_t v);
  int32_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int32_t v);
  int32_t Increment() const { return increment_; }
  void SetIncrement(int32_t v) { increment_ = v; }
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool v) { editorEnabled_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t v);
  TSpinButton* Button() const { return button_; }
  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  void Dispatch(TMessage& message) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  static void Publish(classes::Published<TSpinEdit>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool PaintsItself() const override { return false; }
  // One step up (or down) as the buttons and keys make it; a read-only field beeps.
  virtual void UpClick();
  virtual void DownClick();
  void Loaded() override;

 private:
  int32_t CheckValue(int64_t v) const;
  void Step(int64_t delta);
  void PlaceButton();
  TSpinButton* button_;
  int32_t minValue_ = 0, maxValue_ = 0, increment_ = 1, maxLength_ = 0;
  bool editorEnabled_ = true, readOnly_ = false, autoSelect_ = true;
  classes::TNotifyEvent onChange_;
};

// The unit's design-time registration: the spin controls on the palette page "Samples". Form
// files can name them without it, as soon as the library is loaded. Harmless to repeat.
void RegisterSpin();

}  // namespace vcl
