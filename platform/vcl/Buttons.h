// Buttons: TSpeedButton, a windowless button with a glyph and a caption, flat (its frame shows
// only while the mouse is over it or it is down) or raised, that can stay down in a group; and
// TBitBtn, a push button with a glyph, whose Kind makes it one of the standard dialog buttons.
#pragma once

#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

namespace vcl {

enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
KW_ENUM_TYPE(TButtonLayout, "blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom")

// Draws a glyph (its bottom-left pixel's colour transparent; picture `index` of `numGlyphs`
// side by side) and a caption in `r`, laid out as a button lays them out: together in the
// middle, or `margin` pixels from the glyph's side, `spacing` apart; `offset` moves both (a
// pressed button). An empty glyph leaves the caption alone.
void DrawButtonFace(TCanvas& canvas, const TRect& r, const TBitmap& glyph, int numGlyphs, int index,
                    TButtonLayout layout, int margin, int spacing, const AnsiString& caption, const TFont& font,
                    bool enabled, int offset);
// The same with a UTF-16 caption (characters Windows-1252 lacks included).
void DrawButtonFace(TCanvas& canvas, const TRect& r, const TBitmap& glyph, int numGlyphs, int index,
                    TButtonLayout layout, int margin, int spacing, std::u16string_view caption, const TFont& font,
                    bool enabled, int offset);
// The same with picture `imageIndex` of an image list for the glyph (greyed when disabled); an
// index the list does not hold leaves the caption alone.
void DrawButtonFace(TCanvas& canvas, const TRect& r, const TCustomImageList& images, int imageIndex,
                    TButtonLayout layout, int margin, int spacing, std::u16string_view caption, const TFont& font,
                    bool enabled, int offset);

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
  // An image list and the index of the picture to show from it: when both name a picture, it
  // is drawn instead of the glyph.
  TCustomImageList* Images() const { return images_.List(); }
  void SetImages(TCustomImageList* images) { images_.SetList(images); }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t i);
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
  TImageListLink images_{[this] { Invalidate(); }};
  int32_t numGlyphs_ = 1, margin_ = -1, spacing_ = 4, groupIndex_ = 0, imageIndex_ = -1;
  TButtonLayout layout_ = blGlyphLeft;
};

enum TBitBtnKind : uint8_t {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
KW_ENUM_TYPE(TBitBtnKind, "bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
             "bkIgnore", "bkAll")
enum TButtonStyle : uint8_t { bsAutoDetect, bsWin31, bsNew };
KW_ENUM_TYPE(TButtonStyle, "bsAutoDetect", "bsWin31", "bsNew")

// A push button that draws itself with a glyph. A Kind other than bkCustom gives the caption,
// the modal result, Default or Cancel and the picture of that standard button (bkClose closes
// its form); form files then store none of them unless changed.
class TBitBtn : public TButton {
  KW_CLASS(TBitBtn, TButton)
  explicit TBitBtn(classes::TComponent* owner);
  ~TBitBtn() override;

  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind k);
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* b) { glyph_->Assign(b); }
  int32_t NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int32_t n);
  // As TSpeedButton's: a picture of an image list drawn instead of the glyph.
  TCustomImageList* Images() const { return images_.List(); }
  void SetImages(TCustomImageList* images) { images_.SetList(images); }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t i);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t m);
  int32_t Spacing() const { return spacing_; }
  void SetSpacing(int32_t s);
  TButtonStyle Style() const { return style_; }
  void SetStyle(TButtonStyle s) { style_ = s; }
  void Click() override;

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TBitBtn>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void SetButtonStyle(bool isDefault) override;
  bool IsCustom() const override { return kind_ == bkCustom; }
  bool IsCaptionStored() const override;
  bool IsGlyphStored() const { return kind_ == bkCustom && !glyph_->Empty(); }

 private:
  void DrawItem(const win::DRAWITEMSTRUCT& item);
  std::unique_ptr<TBitmap> glyph_;
  std::unique_ptr<TControlCanvas> canvas_;
  TImageListLink images_{[this] { Invalidate(); }};
  TBitBtnKind kind_ = bkCustom;
  int32_t numGlyphs_ = 1, margin_ = -1, spacing_ = 4, imageIndex_ = -1;
  TButtonLayout layout_ = blGlyphLeft;
  TButtonStyle style_ = bsAutoDetect;
  bool isFocused_ = false, showsDefault_ = false;
};

}  // namespace vcl
