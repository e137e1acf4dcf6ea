// DisplayText: what a control shows of a string property read from a form file.
#include "classes/Streaming.h"
#include "vcl/Controls.h"

namespace vcl {

std::u16string DisplayText(const classes::TPersistent& object, const AnsiString& property, const AnsiString& value) {
  if (const classes::TStreamedExtras* e = object.StreamedExtras())
    for (const classes::TDfmProperty& kept : e->WideValues)
      if (rtl::SameText(kept.Name, property) && kept.Value.Text == value && !kept.Value.Wide.empty())
        return kept.Value.Wide;
  return rtl::AnsiToWide(value);
}

}  // namespace vcl
