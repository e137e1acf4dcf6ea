// Unit TamanoArchivo3: TTamanoArchivo3, a non-visual component that measures a file like
// TTamanoArchivo2 and also returns the file's first bytes as text.
#pragma once

#include <cstdint>

#include "classes/Classes.h"
#include "widgetkit/WidgetKitApi.h"

namespace TamanoArchivo3 {

class WIDGETKIT_API TTamanoArchivo3 : public classes::TComponent {
  KW_CLASS(TTamanoArchivo3, classes::TComponent)
  explicit TTamanoArchivo3(classes::TComponent* owner);
  ~TTamanoArchivo3() override;

  // The name of the file last measured successfully.
  const rtl::AnsiString& NombreArchivo() const { return FNombreArchivo; }
  void SetNombreArchivo(const rtl::AnsiString& name) { ObtenerTamano(name); }
  // Measures the file: on success stores its size and name; on any failure the size becomes
  // -1 and the name stays as it was. Nothing is reported.
  void ObtenerTamano(const rtl::AnsiString& name);
  // Bytes measured last; -1 after a failed measurement, 0 before any.
  int32_t Tamano() const { return FTamano; }
  int32_t Limite() const { return FLimite; }
  void SetLimite(int32_t value) { FLimite = value; }
  const classes::TNotifyEvent& OnLimite() const { return FOnLimite; }
  void SetOnLimite(classes::TNotifyEvent handler) { FOnLimite = std::move(handler); }

  // The first bytes of the file last measured, up to 255 and never more than the measured size,
  // cut at the first NUL; "Error en lectura" when the file cannot be read.
  rtl::AnsiString LeePrimerosBytes() const;

  static void Publish(classes::Published<TTamanoArchivo3>& p) {
    p.Property("NombreArchivo", &TTamanoArchivo3::NombreArchivo, &TTamanoArchivo3::SetNombreArchivo);
    p.Property("Limite", &TTamanoArchivo3::Limite, &TTamanoArchivo3::SetLimite);
    p.Property("OnLimite", &TTamanoArchivo3::OnLimite, &TTamanoArchivo3::SetOnLimite);
  }

 private:
  int32_t FTamano = 0;
  rtl::AnsiString FNombreArchivo;
  int32_t FLimite = 0;
  classes::TNotifyEvent FOnLimite;
};

WIDGETKIT_API void Register();

}  // namespace TamanoArchivo3
