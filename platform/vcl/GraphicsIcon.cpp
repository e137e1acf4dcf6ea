// TIcon: a window's icon as its form file stores it.
#include "classes/Streaming.h"
#include "vcl/Graphics.h"

namespace vcl {

// Moves an icon's bytes between the form stream, other icons and its own store without ever
// parsing them.
KW_IMPLEMENT_CLASS(TIcon)

void TIcon::Assign(const classes::TPersistent* source) {
  if (auto* other = dynamic_cast<const TIcon*>(source)) {
    data_ = other->data_;
    return;
  }
  TPersistent::Assign(source);
}

void TIcon::DefineProperties(classes::TFiler& filer) {
  // The closing flag tells the filer whether there is anything to write, so an empty icon adds no
  // Data property to the form.
  filer.DefineProperty(
      "Data",
      [this](const classes::TDfmValue& v) {
        if (v.kind != classes::TDfmValue::vaBinary) throw rtl::EConvertError("Invalid property value");
        data_ = v.Bytes;
      },
      [this] { return classes::TDfmValue::Binary(data_); }, !data_.empty());
}

}  // namespace vcl
