// Drawing and input helpers the common controls share (ComCtrls.cpp, ComCtrlsDates.cpp):
// solid fills and lines in a control's colours, the 3-D edge of a box, text set up in a
// control's font, whether a key is held and whether a component is being read.
#pragma once

#include <algorithm>

#include "vcl/Controls.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace vcl::comctrls_paint {

inline void Fill(gdi::DC& dc, const TRect& r, TColor color) {
  dc.FillRect(r, gdi::Brush{gdi::bsSolid, ColorToRGB(color)});
}

// A one-pixel line from (x1, y1) to (x2, y2), end points included (horizontal or vertical).
inline void Line(gdi::DC& dc, int x1, int y1, int x2, int y2, TColor color) {
  Fill(dc, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1}, color);
}

// The two-pixel edge of a raised (or sunken) box along the inside of r.
inline void Edge(gdi::DC& dc, const TRect& r, bool raised) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  TColor outerLight = raised ? clBtnHighlight : clBtnShadow, outerDark = raised ? cl3DDkShadow : clBtnHighlight;
  TColor innerLight = raised ? cl3DLight : cl3DDkShadow, innerDark = raised ? clBtnShadow : cl3DLight;
  Line(dc, r.left, r.top, r.right - 2, r.top, outerLight);
  Line(dc, r.left, r.top, r.left, r.bottom - 2, outerLight);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, outerDark);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, outerDark);
  Line(dc, r.left + 1, r.top + 1, r.right - 3, r.top + 1, innerLight);
  Line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 3, innerLight);
  Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, innerDark);
  Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 2, innerDark);
}

// The sunken box of an entry field, in the control's colour (the button face while disabled).
inline void FieldFrame(gdi::DC& dc, const TControl& control) {
  TRect whole{0, 0, control.Width(), control.Height()};
  Fill(dc, whole, control.Enabled() ? control.Color() : clBtnFace);
  Edge(dc, whole, false);
}

inline bool Loading(const classes::TComponent& c) {
  return c.ComponentState().Contains(classes::csLoading);
}

inline bool KeyDown(int vk) {
  return win::GetKeyState(vk) < 0;
}

// Selects the control's font into the canvas and sets up transparent text in `color`.
inline gdi::DC& PrepareText(TCanvas& c, const TControl& control, TColor color) {
  c.Font()->Assign(control.Font());
  c.TextHeight("0");  // selects the font
  gdi::DC& dc = *c.Handle();
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(ColorToRGB(color));
  return dc;
}

}  // namespace vcl::comctrls_paint
