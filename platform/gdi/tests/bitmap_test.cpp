// Bitmap files: every BMP layout the reader knows decodes to the same picture, malformed files
// are refused with EInvalidGraphic, PNG output reads back with libpng, and bitmap resources
// load through a module handle.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "Pictures.h"
#include "gdi/Gdi.h"
#include "rtl/Files.h"

namespace gdi {
namespace {

using namespace gdi::testing;

// A BMP built field by field. Rows are given top row first; the builder stores them in the
// file's order (bottom-up unless the height is negative) and pads them to 32 bits.
struct Bmp {
  // The encoder knows two shapes: 12 is the core header with 16-bit sizes and 3-byte palette
  // entries, anything else gets the 40 info-header bytes and then zeros up to this size.
  int headerSize = 40;
  int width = 3;
  int height = 2;
  int bits = 24;
  // The format's own codes: 0 plain, 1 RLE8, 2 RLE4, 3 bit fields. Encode writes the value as it
  // stands and does not check it against `bits`, so a case can state a combination the reader must
  // refuse.
  std::uint32_t compression = 0;
  std::vector<COLORREF> palette;
  // Channel masks in the order red, green, blue. Their place depends on the header: behind a
  // 40-byte one, inside a longer one.
  std::vector<std::uint32_t> masks;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> rle;  // the pixel stream when compressed
  // When false, the bytes start at the info header, as in a bare device-independent bitmap.
  bool fileHeader = true;

  // The pixel bytes are built first because the file size and the image size field both need their
  // length. The parts then follow in file order: file header, info header, masks, palette, pixels.
  std::string Encode() const {
    std::string pixels;
    // A stream in `rle` takes the place of `rows` and is copied untouched: no padding and no
    // reordering, so it must already start with the bottom row.
    if (!rle.empty()) {
      pixels.assign(rle.begin(), rle.end());
    } else {
      for (std::size_t k = 0; k < rows.size(); ++k) {
        // With height 2, k = 0 picks rows[1], so the bottom row is stored first; a negative height
        // keeps the given order.
        const auto& row = rows[height < 0 ? k : rows.size() - 1 - k];
        std::string r(row.begin(), row.end());
        // Rounds up to a multiple of 4: three 24-bit pixels are 9 bytes and become (9 + 3) / 4 * 4
        // = 12.
        r.resize((r.size() + 3) / 4 * 4, '\0');
        pixels += r;
      }
    }
    std::string out;
    auto u16 = [&](unsigned v) {
      out.push_back(char(v & 0xFF));
      out.push_back(char(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
    };
    std::size_t paletteBytes = palette.size() * (headerSize == 12 ? 3 : 4);
    // Only the 40-byte header has masks behind it. In longer headers they are already counted in
    // headerSize, and adding them here would push the pixel offset 12 bytes too far.
    std::size_t maskBytes = headerSize == 40 ? masks.size() * 4 : 0;
    // Plain 24-bit data starts at 14 + 40 = 54; with the four-colour palette it starts at 54 + 16
    // = 70.
    std::size_t offset = (fileHeader ? 14 : 0) + std::size_t(headerSize) + maskBytes + paletteBytes;
    if (fileHeader) {
      out += "BM";
      u32(std::uint32_t(offset + pixels.size()));
      u32(0);
      u32(std::uint32_t(offset));
    }
    u32(std::uint32_t(headerSize));
    if (headerSize == 12) {
      u16(unsigned(width));
      // A height of -2 goes out as the two bytes FE FF, which mean -2 again when read as a signed
      // 16-bit number.
      u16(unsigned(height));
      u16(1);
      u16(unsigned(bits));
    } else {
      u32(std::uint32_t(width));
      u32(std::uint32_t(height));
      u16(1);
      u16(unsigned(bits));
      u32(compression);
      u32(std::uint32_t(pixels.size()));
      u32(3780);
      u32(3780);
      // The number of palette entries. In the format a 0 here stands for the full table of the bit
      // depth, which is what makes an 8-bit file without a palette malformed.
      u32(std::uint32_t(palette.size()));
      u32(0);
      // Counts the header bytes written so far, so that the zero fill ends exactly at headerSize:
      // a 124-byte header with three masks has 52 and gets 72 zeros. A headerSize below this
      // count, other than 12, would wrap the unsigned subtraction.
      std::size_t written = 40;
      for (std::uint32_t m : masks)
        if (headerSize > 40) {
          u32(m);
          written += 4;
        }
      out.append(std::size_t(headerSize) - written, '\0');
      if (headerSize == 40)
        for (std::uint32_t m : masks) u32(m);
    }
    // Entries are stored blue, green, red; all but the core header add a fourth, unused byte.
    for (COLORREF c : palette) {
      out.push_back(char(GetBValue(c)));
      out.push_back(char(GetGValue(c)));
      out.push_back(char(GetRValue(c)));
      if (headerSize != 12) out.push_back('\0');
    }
    return out + pixels;
  }
};

// The picture most cases encode: black white red / blue red black.
const std::string kPicture = Rows({"#.r", "br#"});
// Index 0 is black, 1 white, 2 red and 3 blue, so kPicture in indices is 0 1 2 over 3 2 0. The
// palette cases below spell out those numbers.
const std::vector<COLORREF> kPalette = {kBlack, kWhite, kRed, kBlue};

// Pixel bytes in file order for one row. `filler` adds the unused fourth byte of a 32-bit pixel;
// without it the row is 24-bit.
std::vector<std::uint8_t> Bgr(std::initializer_list<COLORREF> colours, bool filler) {
  std::vector<std::uint8_t> out;
  for (COLORREF c : colours) {
    out.push_back(std::uint8_t(GetBValue(c)));
    out.push_back(std::uint8_t(GetGValue(c)));
    out.push_back(std::uint8_t(GetRValue(c)));
    if (filler) out.push_back(0);
  }
  return out;
}

// One layout and the picture it must decode to; a case names its own picture only where the layout
// cannot hold kPicture or the test is about something else.
struct BmpCase {
  const char* name;
  Bmp bmp;
  std::string expected = kPicture;
};

// Found by GoogleTest through the argument type, so that a failing case is reported by its name
// and not as a dump of the struct's bytes.
void PrintTo(const BmpCase& c, std::ostream* os) {
  *os << c.name;
}

class BmpLayouts : public ::testing::TestWithParam<BmpCase> {};

// Comparing the whole picture catches flipped rows, swapped channels and wrong padding at once,
// since kPicture is symmetric in neither direction and holds both red and blue.
TEST_P(BmpLayouts, DecodeToThePicture) {
  std::string bytes = GetParam().bmp.Encode();
  Surface s = ReadBmp(bytes);
  EXPECT_EQ(Picture(s), GetParam().expected);
}

// Starts from the default 3 x 2, 24-bit bitmap, so a case states only the fields in which it
// differs.
Bmp With(std::function<void(Bmp&)> f) {
  Bmp b;
  f(b);
  return b;
}

// The lambda at the end turns each case's name into part of the test's name, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Reader, BmpLayouts,
    ::testing::Values(BmpCase{"Bits24BottomUp", With([](Bmp& b) {
                                b.rows = {Bgr({kBlack, kWhite, kRed}, false), Bgr({kBlue, kRed, kBlack}, false)};
                              })},
                      BmpCase{"Bits24TopDown", With([](Bmp& b) {
                                b.height = -2;
                                b.rows = {Bgr({kBlack, kWhite, kRed}, false), Bgr({kBlue, kRed, kBlack}, false)};
                              })},
                      BmpCase{"Bits32", With([](Bmp& b) {
                                b.bits = 32;
                                b.rows = {Bgr({kBlack, kWhite, kRed}, true), Bgr({kBlue, kRed, kBlack}, true)};
                              })},
                      BmpCase{"Bits32BitfieldsV5Header", With([](Bmp& b) {
                                // The masks land at bytes 40 to 51 of this longer header, and the
                                // pixels follow it directly.
                                b.headerSize = 124;
                                b.bits = 32;
                                b.compression = 3;
                                b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
                                b.rows = {Bgr({kBlack, kWhite, kRed}, true), Bgr({kBlue, kRed, kBlack}, true)};
                              })},
                      BmpCase{"Bits16Rgb555", With([](Bmp& b) {
                                b.bits = 16;
                                // Five bits per channel, low byte first: white is 0x7FFF (FF 7F),
                                // red 0x7C00 (00 7C), blue 0x001F (1F 00).
                                b.rows = {{0x00, 0x00, 0xFF, 0x7F, 0x00, 0x7C}, {0x1F, 0x00, 0x00, 0x7C, 0x00, 0x00}};
                              })},
                      BmpCase{"Bits16Bitfields565", With([](Bmp& b) {
                                b.bits = 16;
                                b.compression = 3;
                                b.masks = {0xF800, 0x07E0, 0x001F};
                                // Green has six bits here, so white is 0xFFFF and red 0xF800. Read
                                // with the 5-5-5 layout, these words would give other colours.
                                b.rows = {{0x00, 0x00, 0xFF, 0xFF, 0x00, 0xF8}, {0x1F, 0x00, 0x00, 0xF8, 0x00, 0x00}};
                              })},
                      BmpCase{"Bits8", With([](Bmp& b) {
                                b.bits = 8;
                                b.palette = kPalette;
                                b.rows = {{0, 1, 2}, {3, 2, 0}};
                              })},
                      BmpCase{"Bits8TopDownCoreHeader", With([](Bmp& b) {
                                b.headerSize = 12;
                                b.bits = 8;
                                b.height = -2;
                                b.palette = kPalette;
                                // The core header has no colour count, so the table must have all
                                // 256 entries; a shorter one would shift the pixels.
                                b.palette.resize(256, kBlack);
                                b.rows = {{0, 1, 2}, {3, 2, 0}};
                              })},
                      BmpCase{"Bits4", With([](Bmp& b) {
                                b.bits = 4;
                                b.palette = kPalette;
                                // The high half of a byte is the left pixel: 0x01 0x20 gives 0, 1,
                                // 2, and the last half byte is unused.
                                b.rows = {{0x01, 0x20}, {0x32, 0x00}};
                              })},
                      BmpCase{"Bits4BareDib", With([](Bmp& b) {
                                // Without a file header there is no stored pixel offset; the
                                // pixels are found from the header and palette sizes, here at 40 +
                                // 16 = 56.
                                b.fileHeader = false;
                                b.bits = 4;
                                b.palette = kPalette;
                                b.rows = {{0x01, 0x20}, {0x32, 0x00}};
                              })},
                      BmpCase{"Bits1", With([](Bmp& b) {
                                b.bits = 1;
                                b.palette = {kBlack, kWhite};
                                // The highest bit is the leftmost pixel: 010 reads black, white,
                                // black, and the five low bits are unused.
                                b.rows = {{0b01000000}, {0b10100000}};
                              }),
                              Rows({"#.#", ".#."})},
                      BmpCase{"Rle8", With([](Bmp& b) {
                                b.bits = 8;
                                b.compression = 1;
                                b.palette = kPalette;
                                // Pairs of count and index: one 3, one 2, one 0 make blue, red,
                                // black. A count of 0 starts an escape: 0 0 ends the line, 0 1 the
                                // bitmap.
                                b.rle = {1, 3, 1, 2, 1, 0, 0, 0,   // bottom row, end of line
                                         1, 0, 1, 1, 1, 2, 0, 1};  // top row, end of bitmap
                              })},
                      BmpCase{"Rle4WithAbsoluteRun", With([](Bmp& b) {
                                b.bits = 4;
                                b.compression = 2;
                                b.palette = kPalette;
                                // The literal run holds 3, 2, 0 in half bytes. In the encoded run
                                // 2, 0x01 the two halves alternate, giving 0 then 1.
                                b.rle = {0, 3,    0x32, 0x00, 0, 0,  // absolute run of 3, padded to 16 bits
                                         2, 0x01, 1,    0x20, 0, 1};
                              })},
                      BmpCase{"RleRunsBeyondTheBitmapAreCut", With([](Bmp& b) {
                                b.bits = 8;
                                b.compression = 1;
                                b.palette = kPalette;
                                // The run of 255 reds fills the 3 pixels of the bottom row and the
                                // rest is dropped. The escape 0 2 then moves 200 right and 200 up,
                                // so the single blue pixel falls outside. The top row is never
                                // written and shows black, and the stream may stop without an end
                                // mark.
                                b.rle = {255, 2, 0, 2, 200, 200, 1, 3};
                              }),
                              Rows({"###", "rrr"})}),
    [](const ::testing::TestParamInfo<BmpCase>& c) { return c.param.name; });

// Most cases change one thing in a file that is otherwise good, so that the refusal can be put
// down to that change.
TEST(BmpReader, RefusesMalformedData) {
  Bmp good = With([](Bmp& b) { b.rows = {Bgr({kBlack, kWhite, kRed}, false), Bgr({kBlue, kRed, kBlack}, false)}; });
  std::string truncated = good.Encode();
  // The stored row ends in 3 padding bytes, so cutting 4 also takes one byte of the last pixel;
  // cutting 3 would lose padding only.
  truncated.resize(truncated.size() - 4);  // into the last row's pixels
  std::string oddHeader = good.Encode();
  // Byte 14 is the low byte of the header size, right behind the file header. It is patched in the
  // finished bytes because Encode cannot build a 20-byte header.
  oddHeader[14] = 20;  // no such header
  const std::string cases[] = {
      "",
      "BM",
      truncated,
      With([&](Bmp& b) {
        b = good;
        b.width = 0;
      }).Encode(),
      With([&](Bmp& b) {
        b = good;
        b.height = 0;
      }).Encode(),
      With([&](Bmp& b) {
        b = good;
        b.bits = 7;
      }).Encode(),
      oddHeader,
      With([&](Bmp& b) {
        b = good;
        b.compression = 1;
      }).Encode(),  // RLE8 at 24 bits
      With([&](Bmp& b) {
        b.bits = 8;
        b.compression = 1;
        // The stream itself is a valid, empty one; what is wrong is the negative height, as the
        // format allows run-length data only bottom-up.
        b.height = -2;
        b.palette = kPalette;
        b.rle = {0, 1};
      }).Encode(),
      With([&](Bmp& b) {
        b = good;
        // The rows would take 180,000 x 60,000 = 10.8 billion bytes, more than 32 bits can count,
        // while the file holds 24.
        b.width = 60000;
        b.height = 60000;
      }).Encode(),
      With([&](Bmp& b) {
        b = good;
        // A size that is reasonable in itself but needs 3,000,000 pixel bytes, so the refusal has
        // to come from comparing it with the data present.
        b.width = 1000;
        b.height = 1000;
      }).Encode(),
      With([](Bmp& b) {
        b.bits = 8;
        b.rows = {{0, 1, 2}, {3, 2, 0}};
      }).Encode(),  // no palette
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_THROW(ReadBmp(cases[i]), EInvalidGraphic) << "case " << i;
}

// The process id keeps test processes that run at the same time from sharing a file. Within one
// process the name alone must differ.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("gdi_test_") + std::to_string(::getpid()) + "_" + name))
      .string();
}

// Red on the left, blue at the bottom right and a mark in the top row make a flip in either
// direction visible. The mark's three channels all differ, so an exchange of any two shows as
// well.
Surface Sample() {
  Surface s(5, 3);
  DC dc(s);
  dc.FillRect({0, 0, 2, 3}, Brush{bsSolid, kRed});
  dc.SetPixel(4, 2, kBlue);
  dc.SetPixel(3, 0, RGB(1, 2, 3));
  return s;
}

TEST(BmpWriter, RoundTripsThroughTheReader) {
  Surface s = Sample();
  std::vector<std::uint8_t> bytes = EncodeBmp(s);
  Surface back = ReadBmp(bytes.data(), bytes.size());
  EXPECT_EQ(Picture(back), Picture(s));
  // Picture prints '?' for this colour on both sides, so its exact value needs a check of its own.
  EXPECT_EQ(back.ColorAt(3, 0), RGB(1, 2, 3));

  std::string path = TempPath("round.bmp");
  SaveBmpFile(s, path);
  EXPECT_EQ(Picture(LoadBmpFile(path)), Picture(s));
  std::filesystem::remove(path);
}

// Decodes with libpng directly, as any other program would read our files.
Surface DecodeWithLibpng(const std::vector<std::uint8_t>& bytes) {
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a Surface.
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  // Must come after the header is read and before PNG_IMAGE_SIZE, which computes the buffer size
  // from the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  Surface s(int(image.width), int(image.height));
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // The rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 3.
      const std::uint8_t* p = rgb.data() + (std::size_t(y) * image.width + std::size_t(x)) * 3;
      s.SetPixelAt(x, y, ColorToPixel(RGB(p[0], p[1], p[2])));
    }
  return s;
}

TEST(Png, OutputReadsBackWithLibpng) {
  Surface s = Sample();
  std::vector<std::uint8_t> bytes = EncodePng(s);
  // Stops the test here if the output is too short, since the memcmp below reads from its start.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
  Surface back = DecodeWithLibpng(bytes);
  EXPECT_EQ(Picture(back), Picture(s));
  EXPECT_EQ(back.ColorAt(3, 0), RGB(1, 2, 3));
  EXPECT_EQ(Picture(ReadPng(bytes.data(), bytes.size())), Picture(s));

  std::string path = TempPath("round.png");
  SavePng(s, path);
  EXPECT_EQ(Picture(LoadPngFile(path)), Picture(s));
  std::filesystem::remove(path);
  // An empty surface has no PNG form, as the format does not allow a width or height of 0.
  EXPECT_THROW(EncodePng(Surface()), EInvalidGraphic);
  EXPECT_THROW(ReadPng("not a png", 9), EInvalidGraphic);
}

TEST(BitmapFiles, MissingFilesRaiseInOutErrors) {
  // EXPECT_THROW checks the type only; catching by hand gives access to the error code. FAIL
  // covers the case that nothing is thrown.
  try {
    LoadBmpFile(TempPath("missing.bmp"));
    FAIL() << "no exception";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), rtl::ioFileNotFound);
  }
  EXPECT_THROW(SavePng(Sample(), "/nonexistent-dir/x.png"), rtl::EInOutError);
}

TEST(BitmapResources, LoadByNameFromTheModule) {
  rtl::HMODULE module = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/GdiTestResources.so");
  // The rest of the test needs the handle, so a failed load ends it here with the loader's
  // message.
  ASSERT_NE(module, nullptr) << rtl::LastLoadError();
  std::optional<Surface> bitmap = LoadBitmap(module, "TODOMETRO");
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(bitmap->Width(), 24);
  EXPECT_EQ(bitmap->Height(), 24);
  // White ground, black frame on columns 1..22 and rows 6..16, separators at 8 and 15.
  EXPECT_EQ(bitmap->ColorAt(0, 0), kWhite);
  // Three corners of the frame and one point on each separator.
  for (Point p : {Point{1, 6}, Point{22, 16}, Point{8, 10}, Point{15, 10}, Point{1, 16}})
    EXPECT_EQ(bitmap->ColorAt(p.x, p.y), kBlack) << p.x << "," << p.y;
  EXPECT_EQ(bitmap->ColorAt(23, 10), kWhite);
  EXPECT_FALSE(PointsOf(*bitmap, kRed).empty());
  // An unknown name is an ordinary answer, an empty optional, and not an exception.
  EXPECT_FALSE(LoadBitmap(module, "NOSUCHBITMAP").has_value());
  rtl::FreeLibrary(module);
}

}  // namespace
}  // namespace gdi
