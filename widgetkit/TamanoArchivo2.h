// Unit TamanoArchivo2: TTamanoArchivo2, a non-visual component that measures the size of a file
// whenever its name is set and fires OnLimite when the size exceeds Limite.
#pragma once

#include <cstdint>

#include "classes/Classes.h"
#include "widgetkit/WidgetKitApi.h"

namespace TamanoArchivo2 {

class WIDGETKIT_API TTamanoArchivo2 : public classes::TComponent {
  KW_CLASS(TTamanoArchivo2, classes::TComponent)
  explicit TTamanoArchivo2(classes::TComponent* owner);
  ~TTamanoArchivo2() override;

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

  static void Publish(classes::Published<TTamanoArchivo2>& p) {
    p.Property("NombreArchivo", &TTamanoArchivo2::NombreArchivo, &TTamanoArchivo2::SetNombreArchivo);
    p.Property("Limite", &TTamanoArchivo2::Limite, &TTamanoArchivo2::SetLimite);
    p.Property("OnLimite", &TTamanoArchivo2::OnLimite, &TTamanoArchivo2::SetOnLimite);
  }

 private:
  int32_t FTamano = 0;
  rtl::AnsiString FNombreArchivo;
  int32_t FLimite = 0;
  classes::TNotifyEvent FOnLimite;
};

WIDGETKIT_API void Register();

}  // namespace TamanoArchivo2
