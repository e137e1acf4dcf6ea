// DisplayText: what a control shows of a string property read from a form file.
#include "classes/Streaming.h"
#include "classes/Strings.h"
#include "vcl/Controls.h"
#include "win/MessageQueue.h"

namespace vcl {

// The kept wide text counts only while its narrow Text still equals the current value; once code
// assigns another caption, the plain conversion is used.
std::u16string DisplayText(const classes::TPersistent& object, const AnsiString& property, const AnsiString& value) {
  if (const classes::TStreamedExtras* e = object.StreamedExtras())
    for (const classes::TDfmProperty& kept : e->WideValues)
      if (rtl::SameText(kept.Name, property) && kept.Value.Text == value && !kept.Value.Wide.empty())
        return kept.Value.Wide;
  return rtl::AnsiToWide(value);
}

// Tries the kept Caption first, then Text; a result equal to the plain conversion counts as no
// hit.
std::u16string DisplayText(const TControl& control, const AnsiString& value) {
  std::u16string shown = DisplayText(control, "Caption", value);
  if (shown != rtl::AnsiToWide(value)) return shown;
  return DisplayText(control, "Text", value);
}

// Items match by position and narrow text together, so an item moved to another index falls back
// to conversion unless equal text was kept there.
std::u16string DisplayItem(const classes::TStrings& list, int index) {
  AnsiString value = list.Get(index);
  if (const classes::TStreamedExtras* e = list.StreamedExtras())
    for (const classes::TDfmProperty& kept : e->WideValues)
      if (rtl::SameText(kept.Name, "Strings") && index >= 0 && std::size_t(index) < kept.Value.Items.size()) {
        const classes::TDfmValue& item = kept.Value.Items[std::size_t(index)];
        if (item.Text == value && !item.Wide.empty()) return item.Wide;
      }
  return rtl::AnsiToWide(value);
}

void KeepDisplayText(classes::TPersistent& object, const AnsiString& property, std::u16string_view wide) {
  classes::TDfmValue value = classes::TDfmValue::WideString(wide);
  classes::TStreamedExtras* e = object.StreamedExtras();
  // Nothing to store and nothing to remove, so no extras are created.
  if (!e && value.Wide.empty()) return;
  if (!e) e = &object.EnsureStreamedExtras();
  // Removing the old entry first leaves one per property name; an empty wide text just clears it.
  std::erase_if(e->WideValues, [&](const classes::TDfmProperty& p) { return rtl::SameText(p.Name, property); });
  if (!value.Wide.empty()) e->WideValues.push_back({property, std::move(value)});
}

void ShowItemAsWritten(HWND list, LRESULT windowIndex, const classes::TStrings& items, int index) {
  if (windowIndex < 0 || !items.StreamedExtras()) return;
  std::u16string wide = DisplayItem(items, index);
  if (wide == rtl::AnsiToWide(items.Get(index))) return;
  std::u16string_view view = wide;
  // The message carries a pointer to a local view, so the receiver must take the text before
  // SendMessage returns.
  win::SendMessage(list, win::WM_SETITEMWIDETEXT, WPARAM(windowIndex), reinterpret_cast<LPARAM>(&view));
}

}  // namespace vcl
