// Surface storage and its text log.
#include "gdi/Surface.h"

#include <algorithm>

#include "rtl/SysUtils.h"

namespace gdi {

namespace {
// Both limits matter: 65535 x 65535 passes the side test but is far beyond 2^27 pixels. The
// product is taken in size_t because it would overflow int, and callers clamp negatives to 0
// first, since a negative side would convert to a huge value.
void CheckSize(int width, int height) {
  if (width > Surface::kMaxSide || height > Surface::kMaxSide ||
      std::size_t(width) * std::size_t(height) > Surface::kMaxPixels)
    throw rtl::EOutOfMemory(rtl::Format("Surface of %d x %d pixels is too large", width, height));
}
}  // namespace

Surface::Surface(int width, int height, Pixel fill) : width_(std::max(0, width)), height_(std::max(0, height)) {
  CheckSize(width_, height_);
  pixels_.assign(std::size_t(width_) * std::size_t(height_), fill & 0x00FFFFFF);
}

Surface::Surface(const Surface& other) : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {}

// The target keeps its own log, or its lack of one; only size and pixels change.
Surface& Surface::operator=(const Surface& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
  }
  return *this;
}

Surface::~Surface() = default;

Pixel Surface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x] & 0x00FFFFFF;
}

void Surface::SetPixelAt(int x, int y, Pixel p) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Row(y)[x] = p & 0x00FFFFFF;
}

// Unlike PixelAt, whose 0 outside the surface looks the same as black, the result here tells the
// two apart.
COLORREF Surface::ColorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  return PixelToColor(Row(y)[x]);
}

void Surface::Fill(Pixel p) {
  std::fill(pixels_.begin(), pixels_.end(), p & 0x00FFFFFF);
}

// The new buffer is filled before any member changes, so a failed size check or allocation leaves
// the surface as it was. Row() uses width_, so the old width must stay until the rows are copied.
void Surface::Resize(int width, int height, Pixel fill) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  std::vector<Pixel> pixels(std::size_t(width) * std::size_t(height), fill & 0x00FFFFFF);
  int w = std::min(width, width_), h = std::min(height, height_);
  for (int y = 0; y < h; ++y) std::copy_n(Row(y), w, pixels.data() + std::size_t(y) * std::size_t(width));
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
}

TextLog& Surface::EnableTextLog() {
  if (!log_) log_ = std::make_unique<TextLog>();
  return *log_;
}

// Ends the life of references and pointers obtained earlier from EnableTextLog or GetTextLog.
void Surface::DisableTextLog() {
  log_.reset();
}

}  // namespace gdi
