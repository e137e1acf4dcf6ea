// The odometers' paint algorithm, shared by every odometer of the package. Package-internal.
#pragma once

#include "vcl/Graphics.h"

namespace widgetkit_detail {

struct OdometerLook {
  char padding;       // '0' or ' '
  bool topAndBottom;  // the top and bottom lines
  bool leftAndRight;  // the outer left and right lines
  bool separators;    // the N + 1 vertical lines around and between the cells
};

// Paints `value` in `digits` cells on a width × height canvas: the control's brush, pen and
// font are assigned to the canvas, the background filled, the text padded on the left to
// `digits` characters, the canvas font fitted to the whole text (from 1 point up while it is
// narrower and lower than the control, then one step back), each of the first `digits`
// characters centred in its cell, then the lines drawn. Only the canvas's font changes size.
void PaintOdometer(vcl::TCanvas& canvas, const vcl::TBrush& brush, const vcl::TPen& pen, const vcl::TFont& font,
                   int width, int height, int digits, int32_t value, const OdometerLook& look);

// Nearest integer with halves to the even one.
double RoundHalfEven(double x);

}  // namespace widgetkit_detail
