// Fuzz target of pictures as form files hold them (libFuzzer): a graphic's class name, then its
// bytes, decoded when a bitmap or PNG. Whatever the bytes, LoadFromData either raises
// EInvalidGraphic or takes them, and gives them back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gdi/Bitmap.h"
#include "vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  vcl::TPicture picture;
  try {
    picture.LoadFromData(bytes);
  } catch (const gdi::EInvalidGraphic&) {
    return 0;
  }
  if (!bytes.empty() && picture.Data() != bytes) std::abort();
  (void)picture.Width();
  return 0;
}
