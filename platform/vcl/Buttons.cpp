// TSpeedButton.
#include "vcl/Buttons.h"

#include <algorithm>

#include "vcl/Menus.h"

namespace vcl {

KW_IMPLEMENT_CLASS(TSpeedButton)

void TSpeedButton::Publish(classes::Published<TSpeedButton>& p) {
  p.Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Property("Anchors", &TSpeedButton::Anchors, &TSpeedButton::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
  p.Property("Constraints", &TSpeedButton::Constraints, &TSpeedButton::SetConstraints);
  p.Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Property("Enabled", &TSpeedButton::Enabled, &TSpeedButton::SetEnabled).Default(true);
  p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Property("Font", &TSpeedButton::Font, &TSpeedButton::SetFont).Stored(&TSpeedButton::IsFontStored);
  p.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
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
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks});
  SetBounds(0, 0, 23, 22);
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
  margin_ = std::max(m, -1);
  Invalidate();
}
void TSpeedButton::SetSpacing(int32_t s) {
  spacing_ = s;
  Invalidate();
}

void TSpeedButton::SetDown(bool v) {
  if (groupIndex_ == 0) v = false;
  if (v == down_) return;
  if (down_ && !v && !allowAllUp_) return;  // the last one down of its group stays down
  down_ = v;
  if (v && Parent())
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
          other && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
        other->down_ = false;
        other->Invalidate();
      }
  Invalidate();
}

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
  bool sunken = pressed_ || down_;
  dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(clBtnFace)});
  if (!flat_ || hot_ || sunken) {
    // A one-pixel bevel (flat) or the raised two-pixel one, sunken while down.
    TColor light = sunken ? clBtnShadow : clBtnHighlight, dark = sunken ? clBtnHighlight : clBtnShadow;
    TRect b = r;
    auto edge = [&](TColor tl, TColor br) {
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
  // Glyph and caption, centred together (or Margin pixels from the glyph's side).
  int gw = glyph_->Empty() ? 0 : glyph_->Width() / numGlyphs_, gh = glyph_->Empty() ? 0 : glyph_->Height();
  c.Font()->Assign(Font());
  AnsiString caption = Caption();
  gdi::Size text = caption.empty() ? gdi::Size{0, 0} : c.TextExtent(caption);
  bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
  int gap = (gw > 0 && !caption.empty()) ? spacing_ : 0;
  int total = horizontal ? gw + gap + text.cx : gh + gap + text.cy;
  int span = horizontal ? r.right : r.bottom;
  int start = margin_ >= 0 ? margin_ : (span - total) / 2;
  int offset = sunken ? 1 : 0;
  int gx, gy, tx, ty;
  if (horizontal) {
    gy = (r.bottom - gh) / 2;
    ty = (r.bottom - text.cy) / 2;
    if (layout_ == blGlyphLeft) {
      gx = start;
      tx = start + gw + gap;
    } else {
      tx = span - start - total;
      gx = tx + text.cx + gap;
    }
  } else {
    gx = (r.right - gw) / 2;
    tx = (r.right - text.cx) / 2;
    if (layout_ == blGlyphTop) {
      gy = start;
      ty = start + gh + gap;
    } else {
      ty = span - start - total;
      gy = ty + text.cy + gap;
    }
  }
  if (gw > 0) {
    int index = (!Enabled() && numGlyphs_ > 1) ? 1 : 0;
    TColor transparent = TColor(glyph_->Surface().ColorAt(0, gh - 1));
    c.Brush()->SetColor(clBtnFace);
    c.BrushCopy({gx + offset, gy + offset, gx + offset + gw, gy + offset + gh}, *glyph_,
                {index * gw, 0, index * gw + gw, gh}, transparent);
  }
  if (!caption.empty()) {
    gdi::DC& td = c.DrawingContext();
    td.SetBkMode(gdi::TRANSPARENT);
    td.SetTextColor(ColorToRGB(Enabled() ? Font()->Color() : clBtnShadow));
    TRect tr{tx + offset, ty + offset, tx + offset + text.cx, ty + offset + text.cy};
    td.DrawText(caption, tr, gdi::DT_SINGLELINE | gdi::DT_LEFT);
  }
}

}  // namespace vcl
