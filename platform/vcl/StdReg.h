// The class library's own controls for form files and for the designer's palette:
// RegisterStandardControls makes every standard control known to the form reader (done when
// the library loads), RegisterStandardPalette puts them on the palette pages a designer shows
// (Standard, Additional, …), as a package's Register does for its components.
#pragma once

namespace vcl {

void RegisterStandardControls();
void RegisterStandardPalette();

}  // namespace vcl
