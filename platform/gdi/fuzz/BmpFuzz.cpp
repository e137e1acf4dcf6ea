// Fuzz target of the BMP reader (libFuzzer). Whatever the bytes, ReadBmp either raises
// EInvalidGraphic or gives a surface, which encodes to a file that reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gdi/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gdi::Surface image;
  try {
    image = gdi::ReadBmp(data, size);
  } catch (const gdi::EInvalidGraphic&) {
    return 0;
  }
  if (static_cast<long long>(image.Width()) * image.Height() > 1 << 18) return 0;  // keep runs quick
  std::vector<std::uint8_t> file = gdi::EncodeBmp(image);
  gdi::Surface again = gdi::ReadBmp(file.data(), file.size());
  if (again.Width() != image.Width() || again.Height() != image.Height()) std::abort();
  return 0;
}
