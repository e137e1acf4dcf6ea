// Unit Odometro: TOdometro, a windowless control that shows an integer as a row of digit cells like a mechanical
// counter; BorderStyle switches the frame and the separators together.
#pragma once

#include "vcl/Controls.h"
#include "widgetkit/WidgetKitApi.h"

namespace Odometro {

class WIDGETKIT_API TOdometro : public vcl::TGraphicControl {
  KW_CLASS(TOdometro, vcl::TGraphicControl)
  explicit TOdometro(classes::TComponent* owner);
  // Frees the brush, then the pen, then the font.
  ~TOdometro() override;

  vcl::TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(vcl::TBorderStyle value);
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

  static void Publish(classes::Published<TOdometro>& p) {
    p.Property("BorderStyle", &TOdometro::BorderStyle, &TOdometro::SetBorderStyle).Default(vcl::bsSingle);
    p.Property("Brush", &TOdometro::Brush, &TOdometro::SetBrush);
    p.Property("Pen", &TOdometro::Pen, &TOdometro::SetPen);
    p.Property("Font", &TOdometro::Font, &TOdometro::SetFont);
    p.Property("Width", &TOdometro::Width, &TOdometro::SetWidth).Default(96);
    p.Property("Height", &TOdometro::Height, &TOdometro::SetHeight).Default(24);
    p.Property("NumDigits", &TOdometro::NumDigits, &TOdometro::SetNumDigits).Default(5);
    p.Property("Value", &TOdometro::Value, &TOdometro::SetValue);
  }

 protected:
  void Paint() override;

 private:
  vcl::TBorderStyle FBorderStyle = vcl::bsSingle;
  std::unique_ptr<vcl::TBrush> FBrush;
  std::unique_ptr<vcl::TPen> FPen;
  std::unique_ptr<vcl::TFont> FFont;
  int32_t FNumDigits = 5;
  int32_t FValue = 0;
};

WIDGETKIT_API void Register();

}  // namespace Odometro
