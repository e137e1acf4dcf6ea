// Unit Odometro.
#include "widgetkit/Odometro.h"

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/OdometerPaint.h"

namespace Odometro {

// Keeps a number and its drawing attributes, and redraws from them on request. Accepted changes
// end in Invalidate, whether they come through a setter or from the brush, pen or font via
// AttributeChanged; Paint then hands the whole state to the shared PaintOdometer.
KW_IMPLEMENT_CLASS(TOdometro)

TOdometro::TOdometro(classes::TComponent* owner) : TGraphicControl(owner) {
  // Size, border and digit count must equal the defaults in Publish: a property at its default is
  // left out of the form file and comes back as set here.
  SetWidth(96);
  SetHeight(24);
  SetBorderStyle(vcl::bsSingle);
  FNumDigits = 5;
  auto changed = classes::TNotifyEvent(this, &TOdometro::AttributeChanged);
  FBrush = std::make_unique<vcl::TBrush>();
  FBrush->SetOnChange(changed);
  FPen = std::make_unique<vcl::TPen>();
  FPen->SetOnChange(changed);
  FFont = std::make_unique<vcl::TFont>();
  FFont->SetOnChange(changed);
  FValue = 0;
}

TOdometro::~TOdometro() {
  FBrush.reset();
  FPen.reset();
  FFont.reset();
}

void TOdometro::SetBorderStyle(vcl::TBorderStyle value) {
  FBorderStyle = value;
  Invalidate();
}

void TOdometro::SetNumDigits(int32_t value) {
  if (value < 1 || value > 10) return;
  FNumDigits = value;
  Invalidate();
}

void TOdometro::SetValue(int32_t value) {
  FValue = value;
  Invalidate();
}

void TOdometro::AttributeChanged(classes::TObject*) {
  Invalidate();
}

void TOdometro::Paint() {
  // The border style sets two options at once: bsSingle gives {'0', true, false, true}, another
  // style {'0', false, false, false}.
  widgetkit_detail::PaintOdometer(*Canvas(), *FBrush, *FPen, *FFont, Width(), Height(), FNumDigits, FValue,
                                  {'0', FBorderStyle == vcl::bsSingle, false, FBorderStyle == vcl::bsSingle});
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TOdometro::ClassInfo()});
}

}  // namespace Odometro
