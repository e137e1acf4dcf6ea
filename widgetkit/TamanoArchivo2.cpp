// Unit TamanoArchivo2.
#include "widgetkit/TamanoArchivo2.h"

#include <cstring>

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/FileMeasure.h"

namespace TamanoArchivo2 {

// Measures a file when its name is set, stores size and name, then notifies the OnLimite handler
// if the size is above the limit.
KW_IMPLEMENT_CLASS(TTamanoArchivo2)
TTamanoArchivo2::TTamanoArchivo2(classes::TComponent* owner) : TComponent(owner) {}
TTamanoArchivo2::~TTamanoArchivo2() = default;

void TTamanoArchivo2::ObtenerTamano(const rtl::AnsiString& fileName) {
  rtl::AnsiString name = fileName.substr(0, widgetkit_detail::kMaxFileName);
  if (widgetkit_detail::NameTooLong(fileName)) {
    FNombreArchivo = name;
    FTamano = -1;
    return;
  }
  try {
    FTamano = widgetkit_detail::MeasureFile(name);
    FNombreArchivo = name;
    // Both fields are already stored, so the handler can read them. The comparison is strict: with
    // a limit of 1000, size 1000 is silent and 1001 fires.
    if (FOnLimite && FTamano > FLimite) FOnLimite(this);
  } catch (...) {
    // Every failure, a throwing handler included, becomes a size of -1.
    FTamano = -1;
  }
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TTamanoArchivo2::ClassInfo()});
}

}  // namespace TamanoArchivo2
