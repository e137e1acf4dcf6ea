// Unit Odometro2.
#include "widgetkit/Odometro2.h"

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/OdometerPaint.h"

namespace Odometro2 {

// Keeps a number, a style set and drawing attributes, and redraws from them on request. Accepted
// changes end in Invalidate, and Paint translates the style set into the options of the shared
// PaintOdometer.
KW_IMPLEMENT_CLASS(TOdometro2)

TOdometro2::TOdometro2(classes::TComponent* owner) : TGraphicControl(owner) {
  SetWidth(96);
  SetHeight(24);
  // Must match the default in Publish, since a form file omits a style equal to it.
  SetStyle(TOdometroStyle{osBorder, osSeparator, osZeroes});
  FNumDigits = 5;
  // One handler serves all three objects, so altering the pen in place repaints just as SetPen
  // does.
  auto changed = classes::TNotifyEvent(this, &TOdometro2::AttributeChanged);
  FBrush = std::make_unique<vcl::TBrush>();
  FBrush->SetOnChange(changed);
  FPen = std::make_unique<vcl::TPen>();
  FPen->SetOnChange(changed);
  FFont = std::make_unique<vcl::TFont>();
  FFont->SetOnChange(changed);
  FValue = 0;
}

TOdometro2::~TOdometro2() {
  FBrush.reset();
  FPen.reset();
  FFont.reset();
}

void TOdometro2::SetStyle(TOdometroStyle value) {
  FStyle = value;
  Invalidate();
}

void TOdometro2::SetNumDigits(int32_t value) {
  if (value < 1 || value > 10) return;
  FNumDigits = value;
  Invalidate();
}

void TOdometro2::SetValue(int32_t value) {
  FValue = value;
  Invalidate();
}

void TOdometro2::AttributeChanged(classes::TObject*) {
  Invalidate();
}

void TOdometro2::Paint() {
  // Each member acts alone, though osBorder fills two options: {osBorder, osZeroes} gives {'0',
  // true, true, false}, and the empty set {' ', false, false, false}.
  widgetkit_detail::PaintOdometer(*Canvas(), *FBrush, *FPen, *FFont, Width(), Height(), FNumDigits, FValue,
                                  {FStyle.Contains(osZeroes) ? '0' : ' ', FStyle.Contains(osBorder),
                                   FStyle.Contains(osBorder), FStyle.Contains(osSeparator)});
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TOdometro2::ClassInfo()});
}

}  // namespace Odometro2
