// Buttons: TSpeedButton, a windowless button with a glyph (a picture) and an optional caption,
// drawn flat (no frame until the mouse is over it) or raised.
#pragma once

#include <memory>

#include "vcl/Controls.h"

namespace vcl {

class TSpeedButton : public TGraphicControl {
  KW_CLASS(TSpeedButton, TGraphicControl)
  explicit TSpeedButton(classes::TComponent* owner);
  ~TSpeedButton() override;

  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // The picture drawn in the middle (copied in by SetGlyph).
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* b);
  bool Down() const { return down_; }

  static void Publish(classes::Published<TSpeedButton>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& message) override;

 private:
  std::unique_ptr<TBitmap> glyph_;
  bool flat_ = false, down_ = false, hot_ = false;
};

}  // namespace vcl
