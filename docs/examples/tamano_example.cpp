// Measures a file with TTamanoArchivo2 and warns when it is larger than a limit.
#include <cstdio>

#include "widgetkit/TamanoArchivo2.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TamanoArchivo2::TTamanoArchivo2 probe(nullptr);
  probe.SetLimite(1024);
  probe.SetOnLimite([](classes::TObject*) { std::puts("more than 1024 bytes"); });
  probe.SetNombreArchivo(rtl::Utf8ToAnsi(argv[1]));  // setting the name measures
  std::printf("%d bytes\n", probe.Tamano());         // -1 when the file cannot be read
  return probe.Tamano() < 0;
}
