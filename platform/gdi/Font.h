// Logical fonts, resolved to real faces through fontconfig and measured and rendered with
// FreeType.
//
// A LogFont describes the font as the platform's logical font does: face name, height in
// pixels (negative: the character (em) height, positive: the cell height including internal
// leading, 0: the smallest size the renderer accepts, one pixel), weight, italic, underline,
// strike-out, character set and quality. A Font is the resolved, immutable font: a cheap value
// (one shared pointer) that can be copied, selected into any number of device contexts and used
// from any thread.
//
// Face lookup: the metric-compatible Liberation faces stand in for "Arial", "Times New Roman"
// and "Courier New"; the old interface faces ("MS Sans Serif", "Tahoma", "System", "MS Shell
// Dlg", …) map to Liberation Sans. Any other name is looked up by family through fontconfig;
// a name fontconfig does not know falls back to Liberation Sans, then DejaVu Sans, never to
// nothing. A bold or italic request on a family without such a face is synthesised.
//
// Metrics follow the platform's TrueType rules: ascent = ceil(winAscent × scale), line height
// = ceil((winAscent + winDescent) × scale), both from the face's OS/2 table. Advances are the
// hinted advances of the face at the size, in whole pixels; text extents are sums of advances
// (no kerning), so measuring needs no glyph rendering.
//
// Anti-aliasing: the default quality renders glyphs monochrome with full hinting, so that
// every text pixel is exactly the text colour and pixel tests are stable. ANTIALIASED_QUALITY
// (or CLEARTYPE_QUALITY) renders grey glyphs blended over the background.
//
// Caches: faces per font file, resolved names per (name, weight, italic), and per face and
// pixel size one strike holding ascent, descent, advances and glyph bitmaps (both filled
// lazily, per character). Everything is guarded by one mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/Types.h"
#include "rtl/AnsiString.h"

namespace gdi {

enum : int {
  FW_DONTCARE = 0,
  FW_THIN = 100,
  FW_EXTRALIGHT = 200,
  FW_LIGHT = 300,
  FW_NORMAL = 400,
  FW_MEDIUM = 500,
  FW_SEMIBOLD = 600,
  FW_BOLD = 700,
  FW_EXTRABOLD = 800,
  FW_HEAVY = 900
};
enum : std::uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : std::uint8_t {
  DEFAULT_QUALITY = 0,
  DRAFT_QUALITY = 1,
  PROOF_QUALITY = 2,
  NONANTIALIASED_QUALITY = 3,
  ANTIALIASED_QUALITY = 4,
  CLEARTYPE_QUALITY = 5
};

struct LogFont {
  int height = -11;  // 8 points at 96 pixels per inch
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charset = DEFAULT_CHARSET;  // recorded; text is always Windows-1252
  std::uint8_t quality = DEFAULT_QUALITY;
  rtl::AnsiString faceName = "MS Sans Serif";
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

// Em sizes beyond this are rendered at this size: a glyph bitmap of a larger size would take
// tens of megabytes, and no screen shows characters that tall.
constexpr int kMaxPixelSize = 4096;

// The resolution of every surface: logical fonts in points convert at this many pixels per inch.
constexpr int kPixelsPerInch = 96;

// The logical height for a size in points: -MulDiv(points, dpi, 72), rounded half away from
// zero, as the class library converts TFont.Size (8 points → -11 at 96 dpi). A height beyond
// the 32-bit range saturates at its largest magnitude.
int HeightFromPoints(int points, int dpi = kPixelsPerInch);
// The size in points of a logical height: MulDiv(-height, 72, dpi).
int PointsFromHeight(int height, int dpi = kPixelsPerInch);

struct TextMetrics {
  int height = 0;           // line height: ascent + descent
  int ascent = 0;           // rows above the baseline
  int descent = 0;          // rows from the baseline down
  int internalLeading = 0;  // height − em size
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool underlined = false;
  bool struckOut = false;
};

namespace detail {
struct FontData;
struct Glyph;
}  // namespace detail

class Font {
 public:
  // The default logical font ("MS Sans Serif", height -11).
  Font();
  // Resolves the logical font to a face and size; never fails (see the fallback above).
  explicit Font(const LogFont& logFont);

  const LogFont& Logical() const;
  // The family of the face actually used ("Liberation Sans") and its file.
  const rtl::AnsiString& FamilyName() const;
  const std::string& FileName() const;
  // The em size in pixels the font renders at.
  int PixelSize() const;
  bool Antialiased() const;

  const TextMetrics& Metrics() const;
  // Where underline and strike-out strokes go, relative to the baseline.
  struct Decorations {
    int underlineOffset = 1;  // rows below the baseline to the underline's top row
    int underlineThickness = 1;
    int strikeOutOffset = 3;  // rows above the baseline to the strike-out's top row
    int strikeOutThickness = 1;
  };
  const Decorations& DecorationMetrics() const;
  // Width (sum of advances) and height (line height) of a Windows-1252 text.
  Size TextExtent(std::string_view ansi) const;
  int TextWidth(std::string_view ansi) const;
  // The advance of one Windows-1252 character.
  int CharWidth(unsigned char c) const;
  // Advances of every character of the text, in order; fills `widths` (resized to fit).
  void CharWidths(std::string_view ansi, std::vector<int>& widths) const;
  // The same for UTF-16 text, one advance per unit (a character of the basic plane; the
  // halves of a surrogate pair are drawn as nothing).
  Size TextExtent(std::u16string_view text) const;
  int TextWidth(std::u16string_view text) const;
  void CharWidths(std::u16string_view text, std::vector<int>& widths) const;

  friend bool operator==(const Font& a, const Font& b) { return a.data_ == b.data_; }

  // For the device context's text drawing: the glyph bitmaps of the text's characters
  // (nullptr for a character without ink), with their advances. The pointers stay valid as
  // long as this Font does.
  void Glyphs(std::string_view ansi, std::vector<const detail::Glyph*>& glyphs, std::vector<int>& advances) const;
  void Glyphs(std::u16string_view text, std::vector<const detail::Glyph*>& glyphs, std::vector<int>& advances) const;

 private:
  std::shared_ptr<const detail::FontData> data_;
};

namespace detail {
// A rendered glyph: coverage 0..255 per pixel, rows top to bottom; `left` and `top` place the
// bitmap relative to the pen position on the baseline (top = rows above the baseline).
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};
}  // namespace detail

// Number of strikes (face + size) currently cached; for tests and diagnostics.
std::size_t FontCacheStrikeCount();

// The family names of the scalable faces fontconfig knows (UTF-8), sorted, each once.
std::vector<std::string> FontFamilies();

}  // namespace gdi
