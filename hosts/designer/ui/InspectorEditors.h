// Property editors that the object inspector adds to the class library's standard ones, and
// the small dialogs they open. The standard colour, font and picture dialogs are reached
// through one function each, so that the editors do not care where a dialog comes from.
#pragma once

#include <memory>
#include <vector>

#include "classes/Strings.h"
#include "vcl/DesignIntf.h"
#include "vcl/Graphics.h"

namespace designer {

// A list of lines (Lines, Items): "(TStrings)" with a "…" that opens the lines dialog, whose
// text goes to every selected component when it closes with OK.
class TStringsPropertyEditor : public vcl::TPropertyEditor {
  KW_CLASS(TStringsPropertyEditor, vcl::TPropertyEditor)
  TStringsPropertyEditor();
  vcl::TPropertyAttributes GetAttributes() const override;
  rtl::AnsiString GetValue() const override;
  void Edit() override;
};

// A colour: the drop-down of the colour constants, and "…" for the colour dialog.
class TColorPropertyEditor : public vcl::TPropertyEditor {
  KW_CLASS(TColorPropertyEditor, vcl::TPropertyEditor)
  TColorPropertyEditor();
  vcl::TPropertyAttributes GetAttributes() const override;
  void Edit() override;
};

// A font: its properties as rows of their own, and "…" for the font dialog, whose font goes
// to every selected component.
class TFontPropertyEditor : public vcl::TPropertyEditor {
  KW_CLASS(TFontPropertyEditor, vcl::TPropertyEditor)
  TFontPropertyEditor();
  vcl::TPropertyAttributes GetAttributes() const override;
  void Edit() override;
};

// A picture (TImage.Picture): "(None)" or the graphic's class ("(TBitmap)", "(TPngImage)");
// "…" opens the open-picture dialog and loads the chosen BMP or PNG file into every selected
// component, and an empty value (or "(None)") typed in its place clears the picture. A file
// that is no readable picture raises EInvalidGraphic and changes nothing.
class TPicturePropertyEditor : public vcl::TPropertyEditor {
  KW_CLASS(TPicturePropertyEditor, vcl::TPropertyEditor)
  TPicturePropertyEditor();
  vcl::TPropertyAttributes GetAttributes() const override;
  rtl::AnsiString GetValue() const override;
  void SetValue(const rtl::AnsiString& value) override;
  void Edit() override;

 private:
  void SetPicture(vcl::TPicture& picture);  // on every selected component, as one step
};

// The standard dialogs the editors open, one small function each, so that no editor cares
// where a dialog comes from. Each answers false when the user cancels, and always when this
// build has no such dialog (HasStandardDialog tells which; an editor offers "…" only then).
enum class TStandardDialog { Color, Font, Picture };
bool HasStandardDialog(TStandardDialog dialog);
bool ChooseColor(vcl::TColor& color);
bool ChooseFont(vcl::TFont& font);
bool ChoosePictureFile(rtl::AnsiString& fileName);

// The editor the inspector uses for `prop` of `selection`: the one the class library gives,
// unless that is the standard editor of a kind the inspector edits better itself (lists of
// lines, colours, fonts, pictures).
std::shared_ptr<vcl::TPropertyEditor> InspectorEditorFor(std::unique_ptr<vcl::TPropertyEditor> standard,
                                                         const std::vector<classes::TComponent*>& selection);

// The lines dialog: a modal form with a memo of `lines` and OK and Cancel. True (and `lines`
// replaced by the memo's) when it closed with OK.
bool EditLines(classes::TStrings& lines, const rtl::AnsiString& caption);

}  // namespace designer
