// Property editors that the object inspector adds to the class library's standard ones, and
// the small dialogs they open. The standard colour, font and picture dialogs are reached
// through one function each, so that the editors do not care where a dialog comes from.
#pragma once

#include <memory>
#include <vector>

#include "classes/Strings.h"
#include "vcl/DesignIntf.h"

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

// The editor the inspector uses for `prop` of `selection`: the one the class library gives,
// unless that is the standard editor of a kind the inspector edits better itself (lists of lines).
std::shared_ptr<vcl::TPropertyEditor> InspectorEditorFor(std::unique_ptr<vcl::TPropertyEditor> standard,
                                                         const std::vector<classes::TComponent*>& selection);

// The lines dialog: a modal form with a memo of `lines` and OK and Cancel. True (and `lines`
// replaced by the memo's) when it closed with OK.
bool EditLines(classes::TStrings& lines, const rtl::AnsiString& caption);

}  // namespace designer
