// Unit TamanoArchivo.
#include "widgetkit/TamanoArchivo.h"

#include <cstring>

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/FileMeasure.h"

namespace TamanoArchivo {

// Turns setting a file name into a measurement whose outcome is kept as a size and a name; callers
// learn of a failure from the size alone.
KW_IMPLEMENT_CLASS(TTamanoArchivo)
TTamanoArchivo::TTamanoArchivo(classes::TComponent* owner) : TComponent(owner) {}
TTamanoArchivo::~TTamanoArchivo() = default;

void TTamanoArchivo::ObtenerTamano(const rtl::AnsiString& fileName) {
  rtl::AnsiString name = fileName.substr(0, widgetkit_detail::kMaxFileName);
  if (widgetkit_detail::NameTooLong(fileName)) {
    FNombreArchivo = name;
    FTamano = -1;
    return;
  }
  try {
    // Measured before the name is stored, so an exception here skips the next line and keeps the
    // previous name.
    FTamano = widgetkit_detail::MeasureFile(name);
    FNombreArchivo = name;
  } catch (...) {
    // Every failure, a throwing handler included, becomes a size of -1.
    FTamano = -1;
  }
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TTamanoArchivo::ClassInfo()});
}

}  // namespace TamanoArchivo
