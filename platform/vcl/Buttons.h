// Buttons: TSpeedButton, a windowless button with a glyph and a caption, flat (its frame shows
// only while the mouse is over it or it is down) or raised, that can stay down in a group.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
KW_ENUM_TYPE(TButtonLayout, "blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom")

class TSpeedButton : public TGraphicControl {
  KW_CLASS(TSpeedButton, TGraphicControl)
  explicit TSpeedButton(classes::TComponent* owner);
  ~TSpeedButton() override;

  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // The picture; its bottom-left pixel's colour is transparent. With NumGlyphs 2 or more the
  // bitmap holds that many pictures side by side: up, disabled, …
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* b) { glyph_->Assign(b); }
  int32_t NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int32_t n);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t m);
  int32_t Spacing() const { return spacing_; }
  void SetSpacing(int32_t s);
  // Buttons of one group (GroupIndex > 0) on a parent stay down one at a time.
  int32_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int32_t g) { groupIndex_ = g; }
  bool Down() const { return down_; }
  void SetDown(bool v);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  void Click() override;

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TSpeedButton>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void GlyphChanged(classes::TObject*) { Invalidate(); }
  bool flat_ = false, down_ = false, allowAllUp_ = false, pressed_ = false, hot_ = false;
  std::unique_ptr<TBitmap> glyph_;
  int32_t numGlyphs_ = 1, margin_ = -1, spacing_ = 4, groupIndex_ = 0;
  TButtonLayout layout_ = blGlyphLeft;
};

}  // namespace vcl
