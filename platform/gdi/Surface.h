// Surfaces: 32-bit pixel buffers that device contexts draw on, bitmaps load into and windows
// show. A surface can carry a text log, which records every text drawn on it (by any device
// context) with its position and font, so that tests can check what was written where
// without comparing glyph images.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "gdi/Types.h"
#include "rtl/AnsiString.h"

namespace gdi {

// One text drawn by TextOut, ExtTextOut or DrawText (one entry per line drawn).
struct TextOutRecord {
  Point position;            // the reference point the caller passed, in logical coordinates
  Point device;              // the top-left corner of the text box on the surface
  rtl::AnsiString text;      // the characters drawn (accelerator marks already removed)
  int fontHeight = 0;        // the logical font's height (negative: character height in pixels)
  rtl::AnsiString faceName;  // the face name asked for
  int pixelSize = 0;         // the em size the text was rendered at, in pixels
  Size extent;               // width and line height of the text
  COLORREF color = 0;        // the text colour (resolved)
};

class TextLog {
 public:
  void Add(TextOutRecord record) { entries_.push_back(std::move(record)); }
  const std::vector<TextOutRecord>& Entries() const { return entries_; }
  std::size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<TextOutRecord> entries_;
};

constexpr Pixel kWhitePixel = 0x00FFFFFF;

class Surface {
 public:
  // Largest side and pixel count a surface accepts; beyond them construction raises
  // rtl::EOutOfMemory.
  static constexpr int kMaxSide = 65535;
  static constexpr std::size_t kMaxPixels = std::size_t(1) << 27;

  Surface() = default;
  // A width × height surface filled with `fill`; negative sizes count as 0.
  Surface(int width, int height, Pixel fill = kWhitePixel);
  // Copies take the pixels, not the text log.
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  Surface(Surface&&) noexcept = default;
  Surface& operator=(Surface&&) noexcept = default;
  ~Surface();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  // Rows are Width() pixels, top row first, with no padding between rows.
  Pixel* Data() { return pixels_.data(); }
  const Pixel* Data() const { return pixels_.data(); }
  Pixel* Row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
  const Pixel* Row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }

  // The pixel at (x, y); 0 outside the surface.
  Pixel PixelAt(int x, int y) const;
  // Sets the pixel at (x, y); nothing outside the surface.
  void SetPixelAt(int x, int y, Pixel p);
  // The pixel at (x, y) as a COLORREF; CLR_INVALID outside the surface.
  COLORREF ColorAt(int x, int y) const;

  void Fill(Pixel p);
  // Changes the size; the pixels that lie in both the old and the new size keep their value,
  // the rest become `fill`.
  void Resize(int width, int height, Pixel fill = kWhitePixel);

  // Starts (or keeps) recording the texts drawn on this surface and returns the log.
  TextLog& EnableTextLog();
  void DisableTextLog();
  // The log, or nullptr when recording is off.
  TextLog* GetTextLog() const { return log_.get(); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
  std::unique_ptr<TextLog> log_;
};

}  // namespace gdi
