// TSpeedButton: painting and the pressed state.
#include "vcl/Buttons.h"

namespace vcl {

KW_IMPLEMENT_CLASS(TSpeedButton)

TSpeedButton::TSpeedButton(classes::TComponent* owner)
    : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 23, 22);
  InitColor(clBtnFace);
  glyph_->SetOnChange([this](classes::TObject*) { Invalidate(); });
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* b) {
  glyph_->Assign(b);
  Invalidate();
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (!flat_ || hot_ || down_) {
    const TColor light = down_ ? clBtnShadow : clBtnHighlight, dark = down_ ? clBtnHighlight : clBtnShadow;
    c->Pen()->SetColor(light);
    c->MoveTo(r.left, r.bottom - 1);
    c->LineTo(r.left, r.top);
    c->LineTo(r.right - 1, r.top);
    c->Pen()->SetColor(dark);
    c->LineTo(r.right - 1, r.bottom - 1);
    c->LineTo(r.left, r.bottom - 1);
  }
  if (!glyph_->Empty()) {
    const int shift = down_ ? 1 : 0;
    c->Draw((r.right - glyph_->Width()) / 2 + shift, (r.bottom - glyph_->Height()) / 2 + shift, *glyph_);
  }
  if (!Caption().empty() && glyph_->Empty()) {
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    const int w = c->TextWidth(Caption()), h = c->TextHeight(Caption());
    c->TextOut((r.right - w) / 2, (r.bottom - h) / 2, Caption());
  }
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    down_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (down_) {
    down_ = false;
    Invalidate();
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_MOUSEENTER:
      hot_ = true;
      if (flat_) Invalidate();
      break;
    case CM_MOUSELEAVE:
      hot_ = false;
      if (flat_) Invalidate();
      break;
  }
  TGraphicControl::Dispatch(message);
}

void TSpeedButton::Publish(classes::Published<TSpeedButton>& p) {
  p.Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
  p.Property("Enabled", &TSpeedButton::Enabled, &TSpeedButton::SetEnabled).Default(true);
  p.Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Property("Font", &TSpeedButton::Font, &TSpeedButton::SetFont).Stored(&TSpeedButton::IsFontStored);
  p.Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  p.Property("ParentFont", &TSpeedButton::ParentFont, &TSpeedButton::SetParentFont).Default(true);
  p.Property("Visible", &TSpeedButton::Visible, &TSpeedButton::SetVisible).Default(true);
  p.Property("OnClick", &TSpeedButton::OnClick, &TSpeedButton::SetOnClick);
}

}  // namespace vcl
