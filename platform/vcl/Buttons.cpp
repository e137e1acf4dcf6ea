// TSpeedButton.
#include "vcl/Buttons.h"

#include <algorithm>
#include <functional>

#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "win/SystemControls.h"

namespace vcl {

// Implements a windowless speed button and an owner-drawn push button that share one routine for
// placing glyph and caption. Changes to what they show end in Invalidate, and the next paint reads
// the fields: TSpeedButton in Paint, TBitBtn in DrawItem when CN_DRAWITEM arrives. Each draws its
// own background and frame, then calls DrawButtonFace, whose overloads settle the picture's size
// and how to draw it and leave positions and text to DrawFace. Clicks change state before the
// inherited Click runs: a grouped speed button changes Down, a bkClose button closes its form.
KW_IMPLEMENT_CLASS(TSpeedButton)

void TSpeedButton::Publish(classes::Published<TSpeedButton>& p) {
  p.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Property("Anchors", &TSpeedButton::Anchors, &TSpeedButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
  p.Property("Constraints", &TSpeedButton::Constraints, &TSpeedButton::SetConstraints);
  p.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  // SetDown turns true into false while GroupIndex is 0, so whoever sets both must set GroupIndex
  // first.
  p.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Property("Enabled", &TSpeedButton::Enabled, &TSpeedButton::SetEnabled).Default(true);
  p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Property("Font", &TSpeedButton::Font, &TSpeedButton::SetFont).Stored(&TSpeedButton::IsFontStored);
  p.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  p.Property("ImageIndex", &TSpeedButton::ImageIndex, &TSpeedButton::SetImageIndex).Default(-1);
  p.Property("Images", &TSpeedButton::Images, &TSpeedButton::SetImages);
  p.Property("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
  p.Property("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
  p.Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Property("ParentFont", &TSpeedButton::ParentFont, &TSpeedButton::SetParentFont).Default(true);
  p.Property("ParentShowHint", &TSpeedButton::ParentShowHint, &TSpeedButton::SetParentShowHint).Default(true);
  p.Property("PopupMenu", &TSpeedButton::PopupMenu, &TSpeedButton::SetPopupMenu);
  p.Property("ShowHint", &TSpeedButton::ShowHint, &TSpeedButton::SetShowHint).Stored(&TSpeedButton::IsShowHintStored);
  p.Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
  p.Property("Visible", &TSpeedButton::Visible, &TSpeedButton::SetVisible).Default(true);
  p.Property("OnClick", &TSpeedButton::OnClick, &TSpeedButton::SetOnClick);
  p.Property("OnDblClick", &TSpeedButton::OnDblClick, &TSpeedButton::SetOnDblClick);
  p.Property("OnMouseDown", &TSpeedButton::OnMouseDown, &TSpeedButton::SetOnMouseDown);
  p.Property("OnMouseMove", &TSpeedButton::OnMouseMove, &TSpeedButton::SetOnMouseMove);
  p.Property("OnMouseUp", &TSpeedButton::OnMouseUp, &TSpeedButton::SetOnMouseUp);
}

TSpeedButton::TSpeedButton(classes::TComponent* owner) : TGraphicControl(owner), glyph_(new TBitmap()) {
  // Capturing the mouse brings MouseUp here even when the button is released outside the control,
  // so pressed_ does not stay set.
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks});
  SetBounds(0, 0, 23, 22);
  // Drawing into the bitmap or assigning to it repaints the button without going through a setter.
  glyph_->SetOnChange(classes::TNotifyEvent(this, &TSpeedButton::GlyphChanged));
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetFlat(bool v) {
  flat_ = v;
  Invalidate();
}
void TSpeedButton::SetNumGlyphs(int32_t n) {
  numGlyphs_ = std::clamp(n, 1, 4);
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout l) {
  layout_ = l;
  Invalidate();
}
void TSpeedButton::SetMargin(int32_t m) {
  // Every negative margin becomes -1, which DrawFace takes as "centre the glyph and caption
  // together".
  margin_ = std::max(m, -1);
  Invalidate();
}
void TSpeedButton::SetSpacing(int32_t s) {
  spacing_ = s;
  Invalidate();
}

// Going down lifts the siblings on the same parent that share the GroupIndex; going up by itself
// needs AllowAllUp. With A down in group 1 and AllowAllUp false, B.SetDown(true) leaves B down and
// A up, while A.SetDown(false) changes nothing.
void TSpeedButton::SetDown(bool v) {
  if (groupIndex_ == 0) v = false;
  if (v == down_) return;
  if (down_ && !v && !allowAllUp_) return;  // the last one down of its group stays down
  down_ = v;
  if (v && Parent())
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
          other && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
        // The field is written directly because SetDown(false) would be refused while the
        // sibling's AllowAllUp is false, and two buttons would then be down.
        other->down_ = false;
        other->Invalidate();
      }
  Invalidate();
}

// With AllowAllUp a click toggles Down; without it a click can only put the button down, so
// clicking one that is already down leaves it as it is. The state changes first, so the inherited
// Click already sees the new Down.
void TSpeedButton::Click() {
  if (groupIndex_ != 0) SetDown(allowAllUp_ ? !down_ : true);
  TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (pressed_) {
    pressed_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      hot_ = m.Msg == CM_MOUSEENTER;
      // Only a flat button's frame depends on hot_, so a raised one needs no repaint when the
      // mouse comes or goes.
      if (flat_) Invalidate();
      return;
    default:
      TGraphicControl::Dispatch(m);
  }
}

void TSpeedButton::Paint() {
  TCanvas& c = *Canvas();
  gdi::DC& dc = c.DrawingContext();
  TRect r = ClientRect();
  // pressed_ lasts while the mouse button is held and down_ is the lasting state of a group;
  // either one gives the sunken look.
  bool sunken = pressed_ || down_;
  dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(clBtnFace)});
  if (!flat_ || hot_ || sunken) {
    // A one-pixel bevel (flat) or the raised two-pixel one, sunken while down.
    TColor light = sunken ? clBtnShadow : clBtnHighlight, dark = sunken ? clBtnHighlight : clBtnShadow;
    // A copy, because `edge` shrinks it after each ring, while the glyph and caption are laid out
    // in the whole of r.
    TRect b = r;
    auto edge = [&](TColor tl, TColor br) {
      // The top and left strips stop one pixel short, so the top-right and bottom-left corners
      // take the `br` colour.
      dc.FillRect({b.left, b.top, b.right - 1, b.top + 1}, gdi::Brush{gdi::bsSolid, ColorToRGB(tl)});
      dc.FillRect({b.left, b.top, b.left + 1, b.bottom - 1}, gdi::Brush{gdi::bsSolid, ColorToRGB(tl)});
      dc.FillRect({b.left, b.bottom - 1, b.right, b.bottom}, gdi::Brush{gdi::bsSolid, ColorToRGB(br)});
      dc.FillRect({b.right - 1, b.top, b.right, b.bottom}, gdi::Brush{gdi::bsSolid, ColorToRGB(br)});
      gdi::InflateRect(b, -1, -1);
    };
    if (flat_) {
      edge(light, dark);
    } else {
      edge(sunken ? cl3DDkShadow : clBtnHighlight, sunken ? clBtnHighlight : cl3DDkShadow);
      edge(sunken ? clBtnShadow : clBtnFace, sunken ? clBtnFace : clBtnShadow);
    }
  }
  // Picture 1 is the disabled one and is used only when the bitmap has more than one; otherwise
  // picture 0 serves every state.
  int index = (!Enabled() && numGlyphs_ > 1) ? 1 : 0;
  std::u16string shown = DisplayText(*this, Caption());
  if (const TCustomImageList* images = Images(); images && imageIndex_ >= 0 && imageIndex_ < images->Count())
    DrawButtonFace(c, r, *images, imageIndex_, layout_, margin_, spacing_, std::u16string_view(shown), *Font(),
                   Enabled(), sunken ? 1 : 0);
  else
    DrawButtonFace(c, r, *glyph_, numGlyphs_, index, layout_, margin_, spacing_, std::u16string_view(shown), *Font(),
                   Enabled(), sunken ? 1 : 0);
}

void TSpeedButton::SetImageIndex(int32_t i) {
  imageIndex_ = i;
  Invalidate();
}

void DrawButtonFace(TCanvas& c, const TRect& r, const TBitmap& glyph, int numGlyphs, int index, TButtonLayout layout,
                    int margin, int spacing, const AnsiString& caption, const TFont& font, bool enabled, int offset) {
  // The converted string is a temporary that lives until this call returns, which is long enough
  // for the view passed on.
  DrawButtonFace(c, r, glyph, numGlyphs, index, layout, margin, spacing, std::u16string_view(rtl::AnsiToWide(caption)),
                 font, enabled, offset);
}

namespace {
// Lays out a glyph of gw by gh pixels (none when 0 wide) and the caption in `r` as
// DrawButtonFace describes, and draws them: the glyph by `drawGlyph` at its top left.
void DrawFace(TCanvas& c, const TRect& r, int gw, int gh, const std::function<void(int x, int y)>& drawGlyph,
              TButtonLayout layout, int margin, int spacing, std::u16string_view caption, const TFont& font,
              bool enabled, int offset) {
  // The font must be set before TextExtent, since the measured size decides every position below.
  c.Font()->Assign(&font);
  gdi::Size text = caption.empty() ? gdi::Size{0, 0} : c.TextExtent(caption);
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // The gap counts only between two things: with a glyph alone or a caption alone, spacing must
  // not push it off centre.
  int gap = (gw > 0 && !caption.empty()) ? spacing : 0;
  int total = horizontal ? gw + gap + text.cx : gh + gap + text.cy;
  int span = horizontal ? r.right - r.left : r.bottom - r.top;
  // A span of 75 with a glyph of 16, a gap of 4 and text 30 wide gives a total of 50, so centred
  // content starts at 12. Content larger than the span gives a negative start and overhangs both
  // sides.
  int start = margin >= 0 ? margin : (span - total) / 2;
  int gx, gy, tx, ty;
  if (horizontal) {
    gy = (r.bottom - r.top - gh) / 2;
    ty = (r.bottom - r.top - text.cy) / 2;
    if (layout == blGlyphLeft) {
      gx = start;
      tx = start + gw + gap;
    } else {
      // Here start is measured from the far edge, so the margin stays on the glyph's side. With a
      // span of 75, a total of 50 and a margin of 8, the text (30 wide) begins at 17 and the glyph
      // (16 wide, gap 4) at 51, ending at 67, which is 8 from the edge.
      tx = span - start - total;
      gx = tx + text.cx + gap;
    }
  } else {
    gx = (r.right - r.left - gw) / 2;
    tx = (r.right - r.left - text.cx) / 2;
    if (layout == blGlyphTop) {
      gy = start;
      ty = start + gh + gap;
    } else {
      ty = span - start - total;
      gy = ty + text.cy + gap;
    }
  }
  // Up to here the positions are relative to the rectangle; now its origin is added, with the
  // offset that shifts a pressed face right and down.
  gx += r.left + offset;
  gy += r.top + offset;
  tx += r.left + offset;
  ty += r.top + offset;
  if (gw > 0) drawGlyph(gx, gy);
  if (!caption.empty()) {
    gdi::DC& td = c.DrawingContext();
    // Without a transparent background the second text pass would paint over the light copy
    // beneath it.
    td.SetBkMode(gdi::TRANSPARENT);
    if (!enabled) {
      // The engraved look of disabled text.
      td.SetTextColor(ColorToRGB(clBtnHighlight));
      // The light copy sits one pixel right and down and is drawn first, so the shadow-coloured
      // text lies on top and leaves only a bright rim.
      TRect light{tx + 1, ty + 1, tx + 1 + text.cx, ty + 1 + text.cy};
      td.DrawText(caption, light, gdi::DT_SINGLELINE | gdi::DT_LEFT);
    }
    td.SetTextColor(ColorToRGB(enabled ? font.Color() : clBtnShadow));
    TRect tr{tx, ty, tx + text.cx, ty + text.cy};
    td.DrawText(caption, tr, gdi::DT_SINGLELINE | gdi::DT_LEFT);
  }
}
}  // namespace

void DrawButtonFace(TCanvas& c, const TRect& r, const TBitmap& glyph, int numGlyphs, int index, TButtonLayout layout,
                    int margin, int spacing, std::u16string_view caption, const TFont& font, bool enabled, int offset) {
  // At least one picture, as the width is divided by this count; the index is then held within it.
  // A bitmap 32 wide with 2 pictures gives gw 16, and index 1 copies the columns from 16 up to 32.
  numGlyphs = std::max(1, numGlyphs);
  int gw = glyph.Empty() ? 0 : glyph.Width() / numGlyphs, gh = glyph.Empty() ? 0 : glyph.Height();
  index = std::clamp(index, 0, numGlyphs - 1);
  auto draw = [&](int x, int y) {
    // The key colour is read once from the bottom-left corner of the whole bitmap, so all its
    // pictures share it. DrawFace calls this only when gw is above 0, so an empty bitmap is not
    // read.
    TColor transparent = TColor(glyph.Surface().ColorAt(0, gh - 1));
    // BrushCopy puts the brush colour where the key colour was, so the brush must hold the face
    // colour the button was filled with.
    c.Brush()->SetColor(clBtnFace);
    c.BrushCopy({x, y, x + gw, y + gh}, glyph, {index * gw, 0, index * gw + gw, gh}, transparent);
  };
  DrawFace(c, r, gw, gh, draw, layout, margin, spacing, caption, font, enabled, offset);
}

void DrawButtonFace(TCanvas& c, const TRect& r, const TCustomImageList& images, int imageIndex, TButtonLayout layout,
                    int margin, int spacing, std::u16string_view caption, const TFont& font, bool enabled, int offset) {
  // An index outside the list gives a width of 0, and DrawFace then skips the glyph, so the list
  // is not asked to draw a picture it lacks.
  bool shown = imageIndex >= 0 && imageIndex < images.Count();
  auto draw = [&](int x, int y) { images.Draw(&c, x, y, imageIndex, enabled); };
  DrawFace(c, r, shown ? images.Width() : 0, shown ? images.Height() : 0, draw, layout, margin, spacing, caption, font,
           enabled, offset);
}

// ---- TBitBtn ---------------------------------------------------------------------------------

namespace {
struct KindInfo {
  const char* caption;
  TModalResult result;
};
// Indexed by the value of TBitBtnKind, so the rows must keep the order of that enum: bkCancel is 2
// and finds "Cancel" with mrCancel. A new kind needs its row at the matching place.
constexpr KindInfo kKinds[] = {
    {"", mrNone},       {"OK", mrOk},       {"Cancel", mrCancel}, {"&Help", mrNone},     {"&Yes", mrYes}, {"&No", mrNo},
    {"&Close", mrNone}, {"Abort", mrAbort}, {"&Retry", mrRetry},  {"&Ignore", mrIgnore}, {"&All", mrAll},
};

// The picture of a standard kind: 16 × 16 on a transparent olive, a tick, a cross, a question
// mark or an arrow in the colours of the platform's own.
void KindGlyph(TBitBtnKind kind, TBitmap& out) {
  out.SetWidth(16);
  out.SetHeight(16);
  TCanvas& c = *out.Canvas();
  // The strokes below leave the bottom-left pixel olive, and that is the pixel DrawButtonFace
  // takes as the transparent colour.
  c.Brush()->SetColor(clOlive);
  c.FillRect({0, 0, 16, 16});
  auto dot = [&c](int x, int y, TColor color) {
    c.Brush()->SetColor(color);
    c.FillRect({x, y, x + 2, y + 2});
  };
  switch (kind) {
    case bkOK:
    case bkYes:
    case bkAll:
      // The short stroke runs down from (2, 7) to (5, 10), the long one up from (6, 10) to (13,
      // 3), in dots of 2 by 2 pixels.
      for (int i = 0; i < 4; ++i) dot(2 + i, 7 + i, clGreen);
      for (int i = 0; i < 8; ++i) dot(6 + i, 10 - i, clGreen);
      break;
    case bkCancel:
    case bkNo:
    case bkAbort:
      for (int i = 0; i < 10; ++i) {
        dot(3 + i, 3 + i, clRed);
        dot(12 - i, 3 + i, clRed);
      }
      break;
    case bkHelp:
    case bkIgnore: {
      c.Font()->SetColor(clNavy);
      c.Font()->SetStyle(TFontStyles{fsBold});
      c.Brush()->SetStyle(bsClear);
      c.TextOut(4, 1, kind == bkHelp ? "?" : "!");
      break;
    }
    case bkClose:
    case bkRetry:
      // A shaft from x 3 to 12, then two strokes that start at (9, 3) and (9, 11) and close in on
      // its right end.
      for (int i = 0; i < 10; ++i) dot(3 + i, 7, clNavy);
      for (int i = 0; i < 4; ++i) {
        dot(9 + i, 3 + i, clNavy);
        dot(9 + i, 11 - i, clNavy);
      }
      break;
    case bkCustom:
      break;
  }
}
}  // namespace

KW_IMPLEMENT_CLASS(TBitBtn)

void TBitBtn::Publish(classes::Published<TBitBtn>& p) {
  p.Property("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph).Stored(&TBitBtn::IsGlyphStored);
  p.Property("ImageIndex", &TBitBtn::ImageIndex, &TBitBtn::SetImageIndex).Default(-1).Before("ModalResult");
  p.Property("Images", &TBitBtn::Images, &TBitBtn::SetImages).Before("ModalResult");
  p.Property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind).Default(bkCustom);
  p.Property("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft);
  p.Property("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
  p.Property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
  p.Property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
  p.Property("Style", &TBitBtn::Style, &TBitBtn::SetStyle).Default(bsAutoDetect);
}

TBitBtn::TBitBtn(classes::TComponent* owner)
    : TButton(owner), glyph_(std::make_unique<TBitmap>()), canvas_(std::make_unique<TControlCanvas>(this)) {
  glyph_->SetOnChange([this](classes::TObject*) { Invalidate(); });
}

TBitBtn::~TBitBtn() {
  // Detached first, so that nothing the bitmap does while it is destroyed can call Invalidate on a
  // button already being taken apart.
  glyph_->SetOnChange({});
}

void TBitBtn::CreateParams(TCreateParams& params) {
  TButton::CreateParams(params);
  // The button type is one number within the mask, not a set of flags, so the old type is cleared
  // before BS_OWNERDRAW goes in.
  params.Style = (params.Style & ~win::BS_TYPEMASK) | win::BS_OWNERDRAW;
}

void TBitBtn::SetButtonStyle(bool isDefault) {
  // Owner-drawn: the window keeps its style; the frame shows the default state.
  if (isDefault != showsDefault_) {
    showsDefault_ = isDefault;
    Invalidate();
  }
}

// Applies a standard kind as a bundle of ordinary properties. Default and Cancel are both assigned
// each time, so going from bkOK to bkNo clears Default and sets Cancel. Returning to bkCustom
// resets none of them: the caption, result and picture of the last kind remain.
void TBitBtn::SetKind(TBitBtnKind k) {
  if (k == kind_) return;
  kind_ = k;
  if (k != bkCustom) {
    SetModalResult(kKinds[k].result);
    SetDefault(k == bkOK || k == bkYes);
    SetCancel(k == bkCancel || k == bkNo);
    bool reading = ComponentState().Contains(classes::csReading) || ComponentState().Contains(classes::csLoading);
    // While a form is being read, a caption that is already there and differs from the component's
    // name is kept; outside loading, the kind's caption replaces whatever was set.
    if (!reading || Caption().empty() || Caption() == Name()) SetCaption(kKinds[k].caption);
    KindGlyph(k, *glyph_);
  }
  Invalidate();
}

bool TBitBtn::IsCaptionStored() const {
  // A bkOK button captioned "OK" stores nothing, since SetKind supplies that text again; one
  // captioned "Save" has to be stored.
  if (kind_ != bkCustom) return Caption() != kKinds[kind_].caption;
  return TButton::IsCaptionStored();
}

void TBitBtn::SetNumGlyphs(int32_t n) {
  numGlyphs_ = std::clamp(n, 1, 4);
  Invalidate();
}
void TBitBtn::SetLayout(TButtonLayout l) {
  layout_ = l;
  Invalidate();
}
void TBitBtn::SetMargin(int32_t m) {
  margin_ = std::max(m, -1);
  Invalidate();
}
void TBitBtn::SetSpacing(int32_t s) {
  spacing_ = s;
  Invalidate();
}

void TBitBtn::SetImageIndex(int32_t i) {
  imageIndex_ = i;
  Invalidate();
}

void TBitBtn::Click() {
  if (kind_ == bkClose) {
    if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this))) {
      form->Close();
      // Without an OnClick handler the click ends with the closing; with one, the inherited Click
      // still follows. A bkClose button that sits on no TCustomForm acts as a plain button.
      if (!OnClick()) return;
    }
  }
  TButton::Click();
}

// Paints the whole button from the state bits in `item`, on the device context that comes with the
// message. The order matters: the face fill covers everything, then come the frame, the glyph and
// caption, and last the focus rectangle.
void TBitBtn::DrawItem(const win::DRAWITEMSTRUCT& item) {
  canvas_->SetHandle(item.hDC);
  TCanvas& c = *canvas_;
  gdi::DC& dc = c.DrawingContext();
  TRect r = item.rcItem;
  bool pressed = (item.itemState & win::ODS_SELECTED) != 0;
  bool focused = (item.itemState & win::ODS_FOCUS) != 0;
  auto fill = [&dc](TRect area, TColor color) { dc.FillRect(area, gdi::Brush{gdi::bsSolid, ColorToRGB(color)}); };
  fill(r, clBtnFace);
  TRect e = r;
  auto edge = [&](TColor tl, TColor br) {
    fill({e.left, e.top, e.right, e.top + 1}, tl);
    fill({e.left, e.top, e.left + 1, e.bottom}, tl);
    fill({e.left, e.bottom - 1, e.right, e.bottom}, br);
    fill({e.right - 1, e.top, e.right, e.bottom}, br);
    gdi::InflateRect(e, -1, -1);
  };
  // This ring shrinks `e`, so a default or focused button has its bevel one pixel further in.
  if (showsDefault_ || focused) edge(clWindowFrame, clWindowFrame);
  if (pressed) {
    edge(clBtnShadow, clBtnShadow);
  } else {
    edge(clBtnHighlight, cl3DDkShadow);
    edge(cl3DLight, clBtnShadow);
  }
  bool enabled = (item.itemState & win::ODS_DISABLED) == 0;
  // Disabled wins over pressed. Picture 2 needs at least three pictures, so a pressed button with
  // two shows picture 0.
  int index = !enabled && numGlyphs_ > 1 ? 1 : pressed && numGlyphs_ > 2 ? 2 : 0;
  std::u16string shown = DisplayText(*this, Caption());
  if (const TCustomImageList* images = Images(); images && imageIndex_ >= 0 && imageIndex_ < images->Count())
    DrawButtonFace(c, r, *images, imageIndex_, layout_, margin_, spacing_, std::u16string_view(shown), *Font(), enabled,
                   pressed ? 1 : 0);
  else
    DrawButtonFace(c, r, *glyph_, numGlyphs_, index, layout_, margin_, spacing_, std::u16string_view(shown), *Font(),
                   enabled, pressed ? 1 : 0);
  if (focused) {
    TRect f = r;
    gdi::InflateRect(f, -4, -4);
    dc.DrawFocusRect(f);
  }
  // The context is lent only for the duration of the message, so the canvas must let go of it
  // before returning.
  canvas_->SetHandle(nullptr);
}

void TBitBtn::Dispatch(TMessage& m) {
  if (m.Msg == win::CN_DRAWITEM) {
    if (auto* item = reinterpret_cast<win::DRAWITEMSTRUCT*>(m.LParam); item && item->hDC) DrawItem(*item);
    // The message is answered as handled even when there was no item or context to draw on, and it
    // does not reach TButton.
    m.Result = 1;
    return;
  }
  TButton::Dispatch(m);
}

}  // namespace vcl
