// The standard dialogs behind the inspector's colour, font and picture editors (see
// InspectorEditors.h). The class library of this build offers none of them yet: each answers
// "not available", and the editors keep to what they have (the colour list, the font's rows).
#include "InspectorEditors.h"

namespace designer {

bool HasStandardDialog(TStandardDialog) {
  return false;
}

bool ChooseColor(vcl::TColor&) {
  return false;
}

bool ChooseFont(vcl::TFont&) {
  return false;
}

bool ChoosePictureFile(rtl::AnsiString&) {
  return false;
}

}  // namespace designer
