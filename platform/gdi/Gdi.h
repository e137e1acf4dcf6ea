// The drawing layer, in one include: surfaces, device contexts, pens, brushes, fonts, text and
// bitmap files.
//
//   gdi::Surface surface(96, 24);                 // 32-bit pixels 0x00RRGGBB, white
//   gdi::DC dc(surface);                          // a context drawing on it
//   dc.SelectPen({gdi::psSolid, 1, gdi::RGB(0, 0, 0)});
//   dc.SelectBrush({gdi::bsSolid, gdi::RGB(255, 255, 255)});
//   gdi::LogFont lf;                              // "MS Sans Serif", height -11 (8 points)
//   lf.faceName = "Arial";
//   lf.height = gdi::HeightFromPoints(12);
//   dc.SelectFont(gdi::Font(lf));
//   gdi::Size ext = dc.GetTextExtentPoint("00042");
//   dc.TextOut(2, 2, "00042");                    // top-left at (2, 2)
//   dc.MoveTo(0, 0); dc.LineTo(96, 0);            // end point not drawn
//   gdi::SavePng(surface, "out.png");
//
// Colours are COLORREF 0x00BBGGRR (the class library's TColor layout); system colours are
// resolved by the hook SetColorResolver. Text is Windows-1252 (rtl::AnsiString). The pixel
// rules are documented in DC.h, the font rules in Font.h. For tests, Surface::EnableTextLog()
// records every text drawn on the surface with its position and font.
#pragma once

#include "gdi/Bitmap.h"
#include "gdi/DC.h"
#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "gdi/Types.h"
