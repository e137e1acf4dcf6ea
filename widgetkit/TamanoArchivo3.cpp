// Unit TamanoArchivo3.
#include "widgetkit/TamanoArchivo3.h"

#include <cstring>

#include "vcl/DesignIntf.h"
#include "widgetkit/detail/FileMeasure.h"

namespace TamanoArchivo3 {

// Measures a file when its name is set, with the same limit notification as its sibling, and reads
// the file's beginning on request. LeePrimerosBytes reopens the file by the stored name and takes
// the stored size as its bound, so ObtenerTamano has to run first for it to return content.
KW_IMPLEMENT_CLASS(TTamanoArchivo3)
TTamanoArchivo3::TTamanoArchivo3(classes::TComponent* owner) : TComponent(owner) {}
TTamanoArchivo3::~TTamanoArchivo3() = default;

void TTamanoArchivo3::ObtenerTamano(const rtl::AnsiString& fileName) {
  rtl::AnsiString name = fileName.substr(0, widgetkit_detail::kMaxFileName);
  if (widgetkit_detail::NameTooLong(fileName)) {
    FNombreArchivo = name;
    FTamano = -1;
    return;
  }
  try {
    FTamano = widgetkit_detail::MeasureFile(name);
    FNombreArchivo = name;
    if (FOnLimite && FTamano > FLimite) FOnLimite(this);
  } catch (...) {
    // Every failure, a throwing handler included, becomes a size of -1.
    FTamano = -1;
  }
}

rtl::AnsiString TTamanoArchivo3::LeePrimerosBytes() const {
  char buffer[256];
  rtl::UntypedFile f;
  rtl::AssignFile(f, FNombreArchivo);
  try {
    // Records of one byte make count and got plain byte counts.
    rtl::Reset(f, 1);
    // After a failed measurement the stored size is -1: nothing is read.
    int32_t count = FTamano > 255 ? 255 : FTamano < 0 ? 0 : FTamano;
    int32_t got = 0;
    rtl::BlockRead(f, buffer, count, &got);
    // The count stops at 255 to leave room for this terminator: a 1000-byte file fills buffer[0]
    // to buffer[254] and the zero goes into buffer[255].
    buffer[got] = 0;
    rtl::CloseFile(f);
  } catch (...) {
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, "Error en lectura");
  }
  return rtl::AnsiString(buffer);
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TTamanoArchivo3::ClassInfo()});
}

}  // namespace TamanoArchivo3
