// The member definitions of MonthlyOdometer, included by the one .cpp of each unit that
// instantiates it (Odometro3, Odometro4). Package-internal.
#pragma once

#include "widgetkit/detail/MonthlyOdometer.h"
#include "widgetkit/detail/OdometerPaint.h"

namespace widgetkit_detail {

// Keeps twelve monthly values and paints the selected one through the shared PaintOdometer. The
// setters store their value and invalidate, and changes to the brush, pen or font reach the same
// repaint through AttributeChanged. Month numbers are checked before they index the store.
template <class S, class M>
MonthlyOdometer<S, M>::MonthlyOdometer(classes::TComponent* owner) : TGraphicControl(owner) {
  SetWidth(96);
  SetHeight(24);
  SetStyle(FullStyle());
  FNumDigits = 5;
  FIndex = kFirstMonth;
  // One handler serves all three drawing objects, so editing any of them in place repaints the
  // control.
  auto changed = classes::TNotifyEvent(this, &MonthlyOdometer::AttributeChanged);
  FBrush = std::make_unique<vcl::TBrush>();
  FBrush->SetOnChange(changed);
  FPen = std::make_unique<vcl::TPen>();
  FPen->SetOnChange(changed);
  FFont = std::make_unique<vcl::TFont>();
  FFont->SetOnChange(changed);
  FValues.fill(0);
}

template <class S, class M>
MonthlyOdometer<S, M>::~MonthlyOdometer() {
  // Explicit resets fix the order; left to the members' own destruction, the font would go first
  // and the brush last.
  FBrush.reset();
  FPen.reset();
  FFont.reset();
}

template <class S, class M>
void MonthlyOdometer<S, M>::SetStyle(S value) {
  FStyle = value;
  Invalidate();
}

template <class S, class M>
void MonthlyOdometer<S, M>::SetNumDigits(int32_t value) {
  // Zero must stay out because PaintOdometer divides the width by this count.
  if (value < 1 || value > 10) return;
  FNumDigits = value;
  Invalidate();
}

template <class S, class M>
void MonthlyOdometer<S, M>::SetIndex(M month) {
  if (!ValidMonth(static_cast<int>(month))) return;
  // The check above guarantees 1 to 12, so the narrowing loses nothing.
  FIndex = static_cast<uint8_t>(month);
  Invalidate();
}

template <class S, class M>
int32_t MonthlyOdometer<S, M>::GetValue(int month) const {
  // Month 1 is entry 0 and month 12 is entry 11.
  return ValidMonth(month) ? FValues[static_cast<std::size_t>(month - 1)] : 0;
}

template <class S, class M>
void MonthlyOdometer<S, M>::SetValue(int month, int32_t value) {
  if (!ValidMonth(month)) return;
  FValues[static_cast<std::size_t>(month - 1)] = value;
  Invalidate();
}

template <class S, class M>
void MonthlyOdometer<S, M>::AttributeChanged(classes::TObject*) {
  Invalidate();
}

template <class S, class M>
void MonthlyOdometer<S, M>::Paint() {
  bool border = FStyle.Contains(StyleMember::osBorder), separators = FStyle.Contains(StyleMember::osSeparator),
       zeroes = FStyle.Contains(StyleMember::osZeroes);
  // The border flag is passed twice, for the horizontal and the vertical edges. With five digits,
  // 42 is drawn as 00042 when zeroes is set, otherwise with three leading blanks.
  PaintOdometer(*Canvas(), *FBrush, *FPen, *FFont, Width(), Height(), FNumDigits, GetValue(FIndex),
                {zeroes ? '0' : ' ', border, border, separators});
}

}  // namespace widgetkit_detail
