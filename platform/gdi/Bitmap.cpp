// BMP decoding and encoding by hand (the format is small and fixed), PNG through libpng's
// simplified interface (which reports errors by return value, so no longjmp crosses our
// frames), and file reading and writing with the run time's I/O error numbers.
#include "gdi/Bitmap.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "rtl/Files.h"

namespace gdi {

namespace {

[[noreturn]] void Invalid(const char* why) {
  throw EInvalidGraphic(rtl::AnsiString("Invalid bitmap: ") + why);
}

[[noreturn]] void FailIo(int err) {
  int code = rtl::InOutErrorFromErrno(err);
  throw rtl::EInOutError(rtl::InOutErrorText(code), code);
}

// Reads until read returns 0 instead of asking for the size first, so the file may be of a kind
// that reports none. A call interrupted by a signal is repeated.
std::vector<std::uint8_t> ReadFile(const rtl::AnsiString& fileName) {
  std::string path = rtl::SystemFileName(fileName);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailIo(errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      FailIo(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

void WriteFile(const rtl::AnsiString& fileName, const std::vector<std::uint8_t>& bytes) {
  std::string path = rtl::SystemFileName(fileName);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) FailIo(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk; without the test
      // for 0 the loop could go on forever.
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      FailIo(err);
    }
    done += std::size_t(n);
  }
  // Some write errors are first reported by close, so its result counts as part of the write.
  if (::close(fd) != 0) FailIo(errno);
}

// Bounds-checked little-endian reads.
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  // The offset is tested first so that n - offset cannot wrap; offset + count, which could, is not
  // computed. With n 10, offset 8 and count 4, the test 4 > 2 holds and Invalid throws.
  void Need(std::size_t offset, std::size_t count) const {
    if (offset > n || count > n - offset) Invalid("truncated data");
  }
  std::uint16_t U16(std::size_t o) const {
    Need(o, 2);
    return std::uint16_t(p[o] | (p[o + 1] << 8));
  }
  std::uint32_t U32(std::size_t o) const {
    Need(o, 4);
    return std::uint32_t(p[o]) | (std::uint32_t(p[o + 1]) << 8) | (std::uint32_t(p[o + 2]) << 16) |
           (std::uint32_t(p[o + 3]) << 24);
  }
  std::int32_t I32(std::size_t o) const { return std::int32_t(U32(o)); }
};

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// One channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  // A zero mask leaves max at 0, and Get returns before it would divide by it. The mask 0x03E0
  // gives shift 5 and max 31.
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint32_t Get(std::uint32_t v) const {
    if (mask == 0) return 0;
    std::uint64_t c = (v & mask) >> shift;
    // Adding half of max rounds to the nearest value. For a 5-bit channel, 16 gives (4080 + 15) /
    // 31 = 132 and 31 gives 255. The product is taken in 64 bits because a wide mask times 255
    // would overflow 32.
    return std::uint32_t((c * 255 + max / 2) / max);
  }
};

// RLE8 / RLE4 into palette indices; rows bottom-up. Runs that leave the bitmap are cut off.
void DecodeRle(const Bytes& in, std::size_t offset, int width, int height, int bits,
               std::vector<std::uint8_t>& indices) {
  // Pixels that the data skips keep the index 0 that ReadBmp filled in, so gaps show the first
  // palette colour.
  int x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](int index) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      indices[std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(index);
    // x advances even when the pixel is cut off, so the rest of a run too long for its row is
    // dropped and does not wrap into the next one.
    ++x;
  };
  std::size_t i = offset;
  // Codes come in pairs of bytes, so both must be present. Data that stops without an end code
  // ends the decoding without an error.
  while (i + 1 < in.n && y < height) {
    unsigned count = in.p[i], value = in.p[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 run alternates the high and low halves of value: count 5 with 0x3A gives 3, A, 3,
      // A, 3.
      for (unsigned k = 0; k < count; ++k) put(bits == 8 ? int(value) : int((k & 1) ? (value & 0x0F) : (value >> 4)));
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
      continue;
    }
    if (value == 1) break;
    if (value == 2) {
      if (i + 1 >= in.n) break;
      x += in.p[i];
      y += in.p[i + 1];
      i += 2;
      continue;
    }
    // Here value is 3 to 255 and counts literal pixels. In RLE4, 5 pixels take (5 + 1) / 2 = 3
    // bytes, and i then moves on by 4.
    std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
    if (i + bytes > in.n) break;
    for (unsigned k = 0; k < value; ++k) {
      unsigned b = in.p[i + (bits == 8 ? k : k / 2)];
      put(bits == 8 ? int(b) : int((k & 1) ? (b & 0x0F) : (b >> 4)));
    }
    i += (bytes + 1) & ~std::size_t(1);  // absolute runs are padded to 16 bits
  }
}

}  // namespace

std::vector<std::uint8_t> ReadFileBytes(const rtl::AnsiString& fileName) {
  return ReadFile(fileName);
}

// Accepts a whole BMP file as well as a bare bitmap without the 14-byte file header, the form in
// which BITMAP resources are stored; dib is where the info header begins. Data it refuses raises
// EInvalidGraphic through Invalid.
Surface ReadBmp(const void* data, std::size_t size) {
  Bytes in{static_cast<const std::uint8_t*>(data), size};
  std::size_t dib = 0, pixelOffset = 0;
  if (size >= 2 && in.p[0] == 'B' && in.p[1] == 'M') {
    pixelOffset = in.U32(10);
    dib = 14;
  }
  std::uint32_t headerSize = in.U32(dib);
  // 64 bits wide, so that a stored height of -2147483648 can be negated below.
  std::int64_t width, height;
  unsigned bits, compression = BI_RGB;
  std::uint32_t colorsUsed = 0;
  std::size_t paletteEntry = 4;
  std::uint32_t masks[3] = {0, 0, 0};
  std::size_t afterHeader = dib + headerSize;
  if (headerSize == 12) {
    width = in.U16(dib + 4);
    height = std::int16_t(in.U16(dib + 6));
    bits = in.U16(dib + 10);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 1024) {
    in.Need(dib, headerSize);
    width = in.I32(dib + 4);
    height = in.I32(dib + 8);
    bits = in.U16(dib + 14);
    compression = in.U32(dib + 16);
    colorsUsed = in.U32(dib + 32);
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
      // From 52 bytes on, the header itself holds the masks at offset 40. After a shorter header
      // they follow as three or four 32-bit values, which moves the palette or pixels 12 or 16
      // bytes further on.
      std::size_t at = headerSize >= 52 ? dib + 40 : afterHeader;
      for (int k = 0; k < 3; ++k) masks[k] = in.U32(at + 4 * std::size_t(k));
      if (headerSize < 52) afterHeader += compression == BI_ALPHABITFIELDS ? 16 : 12;
    }
  } else {
    Invalid("unknown header");
  }
  if (width <= 0 || height == 0) Invalid("empty or negative size");
  bool topDown = height < 0;
  if (topDown) height = -height;
  // Checked before the Surface is allocated and the sides are narrowed to int, so a few header
  // bytes cannot ask for an unlimited amount of memory.
  if (width > Surface::kMaxSide || height > Surface::kMaxSide ||
      std::size_t(width) * std::size_t(height) > Surface::kMaxPixels)
    Invalid("too large");
  bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  // After this switch bits is one of six depths and the compression fits it; the palette size 1u
  // << bits and the pixel loop rely on that.
  switch (bits) {
    case 1:
    case 24:
      if (compression != BI_RGB) Invalid("bad compression");
      break;
    case 4:
      if (compression != BI_RGB && compression != BI_RLE4) Invalid("bad compression");
      break;
    case 8:
      if (compression != BI_RGB && compression != BI_RLE8) Invalid("bad compression");
      break;
    case 16:
    case 32:
      if (compression != BI_RGB && compression != BI_BITFIELDS && compression != BI_ALPHABITFIELDS)
        Invalid("bad compression");
      break;
    default:
      Invalid("unsupported bit depth");
  }
  if (rle && topDown) Invalid("top-down compressed bitmap");

  std::vector<Pixel> palette;
  std::size_t paletteEnd = afterHeader;
  if (bits <= 8) {
    // A colour count of 0, or one beyond the depth, means a full table: at 4 bits, 0 and 20 both
    // give 16 entries, while 10 gives 10.
    std::size_t count = colorsUsed != 0 && colorsUsed <= (1u << bits) ? colorsUsed : (1u << bits);
    in.Need(afterHeader, count * paletteEntry);
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint8_t* e = in.p + afterHeader + k * paletteEntry;
      palette.push_back((Pixel(e[2]) << 16) | (Pixel(e[1]) << 8) | e[0]);
    }
    // Filled up to 256 entries with black, so that an index byte beyond a short table still finds
    // an entry.
    palette.resize(256, 0);
    paletteEnd = afterHeader + count * paletteEntry;
  }
  // A bare bitmap stores no offset and arrives here with 0. That, an offset inside the headers or
  // palette, and one past the data are replaced by the first byte after the palette.
  if (pixelOffset < paletteEnd || pixelOffset >= size) pixelOffset = paletteEnd;

  int w = int(width), h = int(height);
  Surface out(w, h, 0);
  if (rle) {
    std::vector<std::uint8_t> indices(std::size_t(w) * std::size_t(h), 0);
    DecodeRle(in, pixelOffset, w, h, bits, indices);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.Row(y)[x] = palette[indices[std::size_t(y) * std::size_t(w) + std::size_t(x)]];
    return out;
  }

  std::size_t stride = ((std::size_t(w) * bits + 31) / 32) * 4;
  std::size_t lastRow = (std::size_t(w) * bits + 7) / 8;
  // The last row may lack its padding. With 5 pixels at 4 bits a row takes 4 bytes, 3 of them
  // used, so 3 rows need 4 * 2 + 3 = 11 bytes. The pixel loop reads without further checks and
  // depends on this one.
  in.Need(pixelOffset, stride * std::size_t(h - 1) + lastRow);
  Channel r, g, b;
  if (bits == 16) {
    bool fields = compression != BI_RGB;
    r = Channel(fields ? masks[0] : 0x7C00);
    g = Channel(fields ? masks[1] : 0x03E0);
    b = Channel(fields ? masks[2] : 0x001F);
  } else if (bits == 32 && compression != BI_RGB) {
    r = Channel(masks[0]);
    g = Channel(masks[1]);
    b = Channel(masks[2]);
  }
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up unless the height was negative: with h 3, y 0 reads stored row 2.
    const std::uint8_t* src = in.p + pixelOffset + stride * std::size_t(topDown ? y : h - 1 - y);
    Pixel* dst = out.Row(y);
    for (int x = 0; x < w; ++x) {
      switch (bits) {
        case 1:
          // The leftmost pixel is the top bit of its byte: x 10 is in byte 1, at bit 7 - 2 = 5.
          dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          dst[x] = palette[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
          break;
        case 8:
          dst[x] = palette[src[x]];
          break;
        case 16: {
          std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
          dst[x] = (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
          break;
        }
        case 24:
          dst[x] = (Pixel(src[3 * x + 2]) << 16) | (Pixel(src[3 * x + 1]) << 8) | src[3 * x];
          break;
        case 32: {
          const std::uint8_t* q = src + 4 * x;
          std::uint32_t v = q[0] | (q[1] << 8) | (q[2] << 16) | (std::uint32_t(q[3]) << 24);
          // Without masks the fourth byte is dropped, so the top byte of the Pixel is 0, as at the
          // other depths.
          dst[x] = compression == BI_RGB ? (v & 0x00FFFFFF) : (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
          break;
        }
      }
    }
  }
  return out;
}

Surface LoadBmpFile(const rtl::AnsiString& fileName) {
  std::vector<std::uint8_t> bytes = ReadFile(fileName);
  return ReadBmp(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> EncodeBmp(const Surface& s) {
  std::size_t stride = ((std::size_t(s.Width()) * 24 + 31) / 32) * 4;
  std::size_t imageSize = stride * std::size_t(s.Height());
  // The zero fill supplies the row padding and the header fields not set below, among them the
  // compression, where 0 means BI_RGB.
  std::vector<std::uint8_t> out(14 + 40 + imageSize, 0);
  auto put16 = [&](std::size_t o, unsigned v) {
    out[o] = std::uint8_t(v);
    out[o + 1] = std::uint8_t(v >> 8);
  };
  auto put32 = [&](std::size_t o, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[o + std::size_t(k)] = std::uint8_t(v >> (8 * k));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, std::uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(s.Width()));
  // A positive height declares the rows bottom-up, which the loop below must match.
  put32(22, std::uint32_t(s.Height()));
  put16(26, 1);
  put16(28, 24);
  put32(34, std::uint32_t(imageSize));
  put32(38, 3780);  // 96 dpi in pixels per metre
  put32(42, 3780);
  for (int y = 0; y < s.Height(); ++y) {
    std::uint8_t* row = out.data() + 54 + stride * std::size_t(s.Height() - 1 - y);
    const Pixel* src = s.Row(y);
    for (int x = 0; x < s.Width(); ++x) {
      row[3 * x] = std::uint8_t(src[x]);
      row[3 * x + 1] = std::uint8_t(src[x] >> 8);
      row[3 * x + 2] = std::uint8_t(src[x] >> 16);
    }
  }
  return out;
}

void SaveBmpFile(const Surface& surface, const rtl::AnsiString& fileName) {
  WriteFile(fileName, EncodeBmp(surface));
}

std::vector<std::uint8_t> EncodePng(const Surface& s) {
  if (s.Empty()) Invalid("an empty image cannot be stored as PNG");
  std::vector<std::uint8_t> rgb(std::size_t(s.Width()) * std::size_t(s.Height()) * 3);
  for (int y = 0; y < s.Height(); ++y) {
    const Pixel* src = s.Row(y);
    std::uint8_t* dst = rgb.data() + std::size_t(y) * std::size_t(s.Width()) * 3;
    for (int x = 0; x < s.Width(); ++x) {
      dst[3 * x] = std::uint8_t(src[x]);            // blue
      dst[3 * x + 1] = std::uint8_t(src[x] >> 8);   // green
      dst[3 * x + 2] = std::uint8_t(src[x] >> 16);  // red
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(s.Width());
  image.height = png_uint_32(s.Height());
  image.format = PNG_FORMAT_BGR;
  // An upper bound for the encoded size. The write call then sets bytes to the size really used,
  // and out is cut to it.
  png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<std::uint8_t> out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rgb.data(), 0, nullptr)) {
    rtl::AnsiString why = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("PNG encoding failed: " + why);
  }
  out.resize(bytes);
  return out;
}

void SavePng(const Surface& surface, const rtl::AnsiString& fileName) {
  WriteFile(fileName, EncodePng(surface));
}

Surface ReadPng(const void* data, std::size_t size, bool keepAlpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    rtl::AnsiString why = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("Invalid PNG image: " + why);
  }
  if (image.width > png_uint_32(Surface::kMaxSide) || image.height > png_uint_32(Surface::kMaxSide) ||
      std::size_t(image.width) * image.height > Surface::kMaxPixels) {
    // After a successful begin, libpng holds memory for image, and Invalid throws, so it has to be
    // released first.
    png_image_free(&image);
    Invalid("too large");
  }
  image.format = PNG_FORMAT_BGRA;  // B, G, R, A in memory: 0xAARRGGBB as a 32-bit value
  Surface out(int(image.width), int(image.height), 0);
  // The row stride 0 tells libpng that rows are packed, so this relies on Surface keeping its
  // pixels without gaps between rows.
  if (!png_image_finish_read(&image, nullptr, out.Data(), 0, nullptr)) {
    rtl::AnsiString why = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("Invalid PNG image: " + why);
  }
  // Clearing the alpha byte gives pixels of the same form as ReadBmp's, whose top byte is 0.
  if (!keepAlpha)
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] &= 0x00FFFFFF;
  return out;
}

Surface LoadPngFile(const rtl::AnsiString& fileName) {
  std::vector<std::uint8_t> bytes = ReadFile(fileName);
  return ReadPng(bytes.data(), bytes.size());
}

// A resource that is not found and one that ReadBmp refuses give the same nullopt; other
// exceptions pass through to the caller.
std::optional<Surface> LoadBitmap(rtl::HMODULE module, std::string_view name) {
  rtl::ResourceData res = rtl::FindResource(module, "BITMAP", name);
  if (!res) return std::nullopt;
  try {
    return ReadBmp(res.Data, res.Size);
  } catch (const EInvalidGraphic&) {
    return std::nullopt;
  }
}

}  // namespace gdi
