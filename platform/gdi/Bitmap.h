// Bitmap files: BMP read (1, 4 and 8 bits with a palette, 16, 24 and 32 bits; bottom-up and
// top-down rows; the core, info and v4/v5 headers; BI_RGB, BI_RLE8, BI_RLE4 and BI_BITFIELDS)
// and written (24 bits), PNG read and written through libpng. Bitmap resources are BMP files
// or bare DIBs (a bitmap file without its 14-byte file header, as resources store them); both
// read the same way.
//
// Malformed data raises EInvalidGraphic with a short reason; file errors raise
// rtl::EInOutError with the run time's error number. Pixels of the resulting surface are
// opaque RGB: an alpha channel in the file is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gdi/Surface.h"
#include "rtl/AnsiString.h"
#include "rtl/Resources.h"
#include "rtl/SysUtils.h"

namespace gdi {

// A bitmap image that cannot be read or written.
class EInvalidGraphic : public rtl::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EInvalidGraphic"; }
};

// The bytes of a file; raises rtl::EInOutError when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const rtl::AnsiString& fileName);

// Reads a BMP image (file or bare DIB) from memory.
Surface ReadBmp(const void* data, std::size_t size);
inline Surface ReadBmp(std::string_view bytes) {
  return ReadBmp(bytes.data(), bytes.size());
}
Surface LoadBmpFile(const rtl::AnsiString& fileName);
// A 24-bit bottom-up BMP file image of the surface.
std::vector<std::uint8_t> EncodeBmp(const Surface& surface);
void SaveBmpFile(const Surface& surface, const rtl::AnsiString& fileName);

// An 8-bit RGB PNG image of the surface.
std::vector<std::uint8_t> EncodePng(const Surface& surface);
void SavePng(const Surface& surface, const rtl::AnsiString& fileName);
// Reads a PNG image; with `keepAlpha` each pixel's top byte is its opacity (0xAARRGGBB),
// otherwise it is 0.
Surface ReadPng(const void* data, std::size_t size, bool keepAlpha = false);
Surface LoadPngFile(const rtl::AnsiString& fileName);

// The bitmap resource `name` (type "BITMAP") of a module, or nothing when the module has no
// such resource or it is not a readable bitmap.
std::optional<Surface> LoadBitmap(rtl::HMODULE module, std::string_view name);

}  // namespace gdi
