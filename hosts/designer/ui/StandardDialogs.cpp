// The standard dialogs behind the inspector's colour, font and picture editors (see
// InspectorEditors.h): the class library's colour, font and open-picture dialogs, each run
// modally on the value it is given and giving the choice back only on OK.
#include <memory>

#include "InspectorEditors.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtDlgs.h"

namespace designer {

bool HasStandardDialog(TStandardDialog) {
  return true;
}

bool ChooseColor(vcl::TColor& color) {
  auto dialog = std::make_unique<vcl::TColorDialog>(nullptr);
  dialog->SetColor(color);
  if (!dialog->Execute()) return false;
  color = dialog->Color();
  return true;
}

bool ChooseFont(vcl::TFont& font) {
  auto dialog = std::make_unique<vcl::TFontDialog>(nullptr);
  dialog->SetFont(&font);
  if (!dialog->Execute()) return false;
  font.Assign(dialog->Font());
  return true;
}

bool ChoosePictureFile(rtl::AnsiString& fileName) {
  auto dialog = std::make_unique<vcl::TOpenPictureDialog>(nullptr);
  dialog->SetFileName(fileName);
  if (!dialog->Execute()) return false;
  fileName = dialog->FileName();
  return true;
}

}  // namespace designer
