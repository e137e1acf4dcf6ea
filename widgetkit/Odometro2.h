// Unit Odometro2: TOdometro2, a windowless control that shows an integer as a row of digit cells like a mechanical
// counter; Style switches the frame, the separators and zero padding one by one.
#pragma once

#include "vcl/Controls.h"
#include "widgetkit/WidgetKitApi.h"

namespace Odometro2 {

// What the odometer draws: the frame, the separators, zero padding (blanks without it).
enum TOdometroStyles : uint8_t { osBorder, osSeparator, osZeroes };
KW_ENUM_TYPE(TOdometroStyles, "osBorder", "osSeparator", "osZeroes")
// One byte, osBorder = 1, osSeparator = 2, osZeroes = 4.
using TOdometroStyle = classes::TSet<TOdometroStyles, uint8_t>;
KW_SET_TYPE(TOdometroStyle, TOdometroStyles)

class WIDGETKIT_API TOdometro2 : public vcl::TGraphicControl {
  KW_CLASS(TOdometro2, vcl::TGraphicControl)
  explicit TOdometro2(classes::TComponent* owner);
  // Frees the brush, then the pen, then the font.
  ~TOdometro2() override;

  TOdometroStyle Style() const { return FStyle; }
  void SetStyle(TOdometroStyle value);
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
  int32_t Value() const { return FValue; }
  void SetValue(int32_t value);

  // The change handler of the brush, pen and font: repaints.
  void AttributeChanged(classes::TObject* sender);

  static void Publish(classes::Published<TOdometro2>& p) {
    p.Property("Style", &TOdometro2::Style, &TOdometro2::SetStyle)
        .Default(TOdometroStyle{osBorder, osSeparator, osZeroes});
    p.Property("Brush", &TOdometro2::Brush, &TOdometro2::SetBrush);
    p.Property("Pen", &TOdometro2::Pen, &TOdometro2::SetPen);
    p.Property("Font", &TOdometro2::Font, &TOdometro2::SetFont);
    p.Property("Width", &TOdometro2::Width, &TOdometro2::SetWidth).Default(96);
    p.Property("Height", &TOdometro2::Height, &TOdometro2::SetHeight).Default(24);
    p.Property("NumDigits", &TOdometro2::NumDigits, &TOdometro2::SetNumDigits).Default(5);
    p.Property("Value", &TOdometro2::Value, &TOdometro2::SetValue);
  }

 protected:
  void Paint() override;

 private:
  TOdometroStyle FStyle;
  std::unique_ptr<vcl::TBrush> FBrush;
  std::unique_ptr<vcl::TPen> FPen;
  std::unique_ptr<vcl::TFont> FFont;
  int32_t FNumDigits = 5;
  int32_t FValue = 0;
};

WIDGETKIT_API void Register();

}  // namespace Odometro2
