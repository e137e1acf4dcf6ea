// Unit TamanoArchivo: TTamanoArchivo, a non-visual component that measures the size of a file whenever its name is set.
#pragma once

#include <cstdint>

#include "classes/Classes.h"
#include "widgetkit/WidgetKitApi.h"

namespace TamanoArchivo {

class WIDGETKIT_API TTamanoArchivo : public classes::TComponent {
  KW_CLASS(TTamanoArchivo, classes::TComponent)
  explicit TTamanoArchivo(classes::TComponent* owner);
  ~TTamanoArchivo() override;

  // The name of the file last measured successfully.
  const rtl::AnsiString& NombreArchivo() const { return FNombreArchivo; }
  void SetNombreArchivo(const rtl::AnsiString& name) { ObtenerTamano(name); }
  // Measures the file: on success stores its size and name; on any failure the size becomes
  // -1 and the name stays as it was. Nothing is reported.
  void ObtenerTamano(const rtl::AnsiString& name);
  // Bytes measured last; -1 after a failed measurement, 0 before any.
  int32_t Tamano() const { return FTamano; }

  static void Publish(classes::Published<TTamanoArchivo>& p) {
    p.Property("NombreArchivo", &TTamanoArchivo::NombreArchivo, &TTamanoArchivo::SetNombreArchivo);
  }

 private:
  int32_t FTamano = 0;
  rtl::AnsiString FNombreArchivo;
};

WIDGETKIT_API void Register();

}  // namespace TamanoArchivo
