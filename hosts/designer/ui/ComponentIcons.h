// The pictures the designer shows for component classes: the palette bitmap that the class's
// package carries (its BITMAP resource named after the class in capitals), or the default
// picture for a class without one. The palette's buttons and the non-visual components on a
// form use the same pictures.
#pragma once

#include "classes/Classes.h"
#include "gdi/DC.h"
#include "gdi/Surface.h"

namespace designer {

// The class's palette picture (24 × 24 as packages draw them; any size is taken as it is), or
// the default picture. Loaded once per class.
const gdi::Surface& PaletteBitmap(const classes::TClassInfo& cls);
// The picture used for classes without a bitmap of their own.
const gdi::Surface& DefaultPaletteBitmap();
// True when the class's package has a bitmap for it.
bool HasOwnPaletteBitmap(const classes::TClassInfo& cls);
// A non-visual component's icon on a form: a raised button face with the class's picture
// centred in `r`.
void DrawComponentIcon(gdi::DC& dc, const gdi::Rect& r, const classes::TClassInfo& cls);

}  // namespace designer
