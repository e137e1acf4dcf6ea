// The monthly odometers' common body: an odometer with one 32-bit value per month and a selected
// month whose value it shows, painted exactly as TOdometro2. TOdometro3 and TOdometro4 are the
// same control with a style set type of their own unit, so each instantiates this template with
// its own TOdometroStyle and TMonth (explicitly, in its .cpp; see MonthlyOdometerImpl.h).
//
// Months come from program code as plain integers. A month outside 1..12 is ignored by the
// setters and reads as 0, so the twelve-entry store is never touched out of its bounds.
#pragma once

#include <array>

#include "vcl/Controls.h"

namespace widgetkit_detail {

template <class TStyleSet, class TMonthType>
class MonthlyOdometer : public vcl::TGraphicControl {
 public:
  using StyleMember = typename TStyleSet::Element;
  static constexpr int kFirstMonth = 1, kLastMonth = 12;
  // The default style: frame, separators and zero padding.
  static constexpr TStyleSet FullStyle() {
    return TStyleSet{StyleMember::osBorder, StyleMember::osSeparator, StyleMember::osZeroes};
  }

  // 96 × 24, the full style set, five digits, month 1 selected, every month 0.
  explicit MonthlyOdometer(classes::TComponent* owner);
  // Frees the brush, then the pen, then the font.
  ~MonthlyOdometer() override;

  TStyleSet Style() const { return FStyle; }
  void SetStyle(TStyleSet value);
  // The control's own brush, pen and font; the setters copy from the object given.
  vcl::TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(vcl::TBrush* value) { FBrush->Assign(value); }
  vcl::TPen* Pen() const { return FPen.get(); }
  void SetPen(vcl::TPen* value) { FPen->Assign(value); }
  vcl::TFont* Font() const { return FFont.get(); }
  void SetFont(vcl::TFont* value) { FFont->Assign(value); }
  // The number of cells, 1 to 10; any other value is ignored without a repaint.
  int32_t NumDigits() const { return FNumDigits; }
  void SetNumDigits(int32_t value);

  // The selected month, whose value is shown. A month outside 1..12 is ignored.
  TMonthType Index() const { return TMonthType(FIndex); }
  void SetIndex(TMonthType month);
  // The value of a month (0 for a month outside 1..12).
  int32_t Value(int month) const { return GetValue(month); }
  int32_t GetValue(int month) const;
  // Stores the value of a month and repaints, selected or not; a month outside 1..12 is ignored.
  void SetValue(int month, int32_t value);

  // The change handler of the brush, pen and font: repaints.
  void AttributeChanged(classes::TObject* sender);

  static bool ValidMonth(int month) { return month >= kFirstMonth && month <= kLastMonth; }

  // The published properties in their declared order, for the concrete class's Publish.
  template <class C>
  static void PublishProperties(classes::Published<C>& p) {
    p.Property("Style", &C::Style, &C::SetStyle).Default(FullStyle());
    p.Property("Brush", &C::Brush, &C::SetBrush);
    p.Property("Pen", &C::Pen, &C::SetPen);
    p.Property("Font", &C::Font, &C::SetFont);
    p.Property("Width", &C::Width, &C::SetWidth).Default(96);
    p.Property("Height", &C::Height, &C::SetHeight).Default(24);
    p.Property("NumDigits", &C::NumDigits, &C::SetNumDigits).Default(5);
    p.Property("Index", &C::Index, &C::SetIndex).Default(kFirstMonth);
  }

 protected:
  void Paint() override;

 private:
  TStyleSet FStyle;
  std::unique_ptr<vcl::TBrush> FBrush;
  std::unique_ptr<vcl::TPen> FPen;
  std::unique_ptr<vcl::TFont> FFont;
  int32_t FNumDigits = 5;
  std::array<int32_t, kLastMonth> FValues{};  // month m at FValues[m - 1]
  uint8_t FIndex = kFirstMonth;
};

}  // namespace widgetkit_detail
