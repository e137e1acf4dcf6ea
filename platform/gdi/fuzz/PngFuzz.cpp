// Fuzz target of the PNG reader (libFuzzer). Whatever the bytes, ReadPng either raises
// EInvalidGraphic or gives a surface.
#include <cstddef>
#include <cstdint>

#include "gdi/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    (void)gdi::ReadPng(data, size, size % 2 == 1);
  } catch (const gdi::EInvalidGraphic&) {
  }
  return 0;
}
