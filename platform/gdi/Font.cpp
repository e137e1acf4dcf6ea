// Font resolution and the font caches: fontconfig finds a face file for a logical font,
// FreeType loads it once per file, and one strike per face and pixel size keeps metrics,
// advances and glyph bitmaps. See Font.h for the rules.
#include "gdi/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "rtl/SysUtils.h"

namespace gdi {

namespace {
// Strikes kept before the least recently used unreferenced ones are dropped.
constexpr std::size_t kMaxStrikes = 1024;
}  // namespace

namespace detail {

// One loaded font file face with its measurements in font units. Entries live in
// FontLibrary::faces_, which nothing erases from, so the raw pointers held by strikes, cache keys
// and fallback tables stay valid. The default values are a usable set of metrics in their own
// right: StrikeFor and MakeStrike measure with a default-constructed entry when no face was found.
struct FaceEntry {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  rtl::AnsiString family;
  int unitsPerEm = 2048;
  int winAscent = 1854;
  int winDescent = 434;
  int lineGap = 67;  // hhea extent beyond winAscent + winDescent, font units
  // Positions count upwards from the baseline, so a negative underline lies below it and the
  // strike-out lies above.
  int underlinePosition = -217;
  int underlineThickness = 150;
  int strikeOutPosition = 530;
  int strikeOutSize = 102;
  int avgCharWidth = 904;
  int maxAdvance = 2048;
};

// One face at one size and rendering style, shared by the fonts that resolve to it. Metrics and
// decorations are final once MakeStrike returns and can be read without a lock; the advance and
// glyph tables fill on demand and need the library mutex.
struct Strike {
  FaceEntry* face = nullptr;  // nullptr: the system has no usable font at all
  // Several strikes share one FT_Face, which has a single active size, so this one must be
  // activated before each glyph load.
  FT_Size size = nullptr;
  int pixelSize = 1;
  bool mono = true;
  bool synthBold = false;
  bool synthItalic = false;
  TextMetrics metrics;
  Font::Decorations decorations;
  // Pixel advances by Windows-1252 byte; -1 means not measured yet, since 0 is a legitimate width.
  std::array<int, 256> advance;
  // A null glyph with its rendered flag set means there is nothing to draw, either because the
  // character is blank or because loading or rendering failed.
  std::array<std::unique_ptr<Glyph>, 256> glyph;
  std::array<bool, 256> rendered{};
  // Characters outside Windows-1252, by UTF-16 unit.
  struct WideGlyph {
    int advance = -1;
    bool rendered = false;
    std::unique_ptr<Glyph> glyph;
  };
  std::unordered_map<char16_t, WideGlyph> wide;
  // Sizes of other faces for characters the face lacks, at this strike's pixel size.
  std::map<FaceEntry*, FT_Size> fallbackSizes;
  // Value of the library's tick when a font last asked for this strike; drawing and measuring do
  // not update it.
  std::uint64_t lastUse = 0;

  Strike() { advance.fill(-1); }
  ~Strike();
};

// The state behind a Font. Holding the strike here keeps its use count above one, which protects
// it from eviction. The metrics are a separate copy because fonts that differ only in underline,
// strike-out or requested weight can share a strike.
struct FontData {
  LogFont logical;
  std::shared_ptr<Strike> strike;
  TextMetrics metrics;
};

}  // namespace detail

using detail::FaceEntry;
using detail::FontData;
using detail::Glyph;
using detail::Strike;

// The leak checker of sanitized builds, when present.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// fontconfig 2.14 loses a few bytes once per process while it parses its configuration; the
// leak checker of sanitized builds is told to ignore what fontconfig allocates inside this
// scope (nothing of ours is allocated there).
class FontconfigLeakScope {
 public:
  FontconfigLeakScope() {
    // A weak symbol that nothing defines has a null address, so the test skips the call in builds
    // without the leak checker.
    if (__lsan_disable) __lsan_disable();
  }
  ~FontconfigLeakScope() {
    if (__lsan_enable) __lsan_enable();
  }
  FontconfigLeakScope(const FontconfigLeakScope&) = delete;
  FontconfigLeakScope& operator=(const FontconfigLeakScope&) = delete;
};

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact. Accented letters therefore still compare by case.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The families that stand in for the platform's own faces.
const char* StandIn(const std::string& lowerName) {
  // Keys must be lower case, because Resolve looks names up after Lower and an entry with capitals
  // would not be found.
  static const std::map<std::string, const char*> table = {
      {"", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},
      {"ms shell dlg 2", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"system", "Liberation Sans"},
      {"small fonts", "Liberation Sans"},
      {"segoe ui", "Liberation Sans"},
      {"verdana", "DejaVu Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"fixedsys", "Liberation Mono"},
      {"terminal", "Liberation Mono"},
      {"lucida console", "Liberation Mono"},
  };
  auto it = table.find(lowerName);
  return it == table.end() ? nullptr : it->second;
}

// Generic names are aliases that fontconfig answers with a family of another name, so Resolve does
// not insist on a name match for them.
bool IsGenericFamily(const std::string& lowerName) {
  return lowerName == "sans-serif" || lowerName == "sans" || lowerName == "serif" || lowerName == "monospace" ||
         lowerName == "mono";
}

// Rounds to nearest with halves going up: 7 / 2 becomes (7 + 1) / 2 = 4.
int RoundDiv(std::int64_t num, std::int64_t den) {
  // num ≥ 0, den > 0
  return int((num + den / 2) / den);
}

// The process-wide caches, in three layers: name and style to face, file to loaded face, and face
// with size to strike. One mutex covers the maps, the lazily filled strike tables and the FreeType
// calls, because the strikes of a face share its active size and glyph slot.
class FontLibrary {
 public:
  static FontLibrary& Instance() {
    // Never destroyed: fonts held in static objects of other modules may outlive any
    // destructor order we could choose.
    static FontLibrary* library = new FontLibrary;
    return *library;
  }

  std::mutex mutex;

  // The strike for a logical font; the caller holds the mutex.
  std::shared_ptr<Strike> StrikeFor(const LogFont& lf, std::vector<std::shared_ptr<Strike>>& evicted);
  // Loads the advance (and when `render`, the bitmap) of one character; the caller holds the
  // mutex.
  void LoadGlyph(Strike& strike, unsigned char c, bool render);
  void LoadCodePoint(Strike& strike, char32_t codePoint, bool render, int& advance, bool& rendered,
                     std::unique_ptr<Glyph>& glyph);
  // The same for a UTF-16 unit: its advance, and (when `render`) its bitmap or null.
  int LoadWideGlyph(Strike& strike, char16_t unit, bool render, const Glyph** glyph);
  std::size_t StrikeCount() const { return strikes_.size(); }
  bool FontconfigReady() const { return fontconfigReady_; }

 private:
  FontLibrary() {
    // With no FreeType library LoadFace returns null, and fonts then get a faceless strike that
    // can still be measured.
    if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
    FontconfigLeakScope scope;
    fontconfigReady_ = FcInit() == FcTrue;
  }

  // The synth flags say that the face lacks the requested weight or slant and that LoadCodePoint
  // must produce it from the outline.
  struct Resolved {
    FaceEntry* face = nullptr;
    bool synthBold = false;
    bool synthItalic = false;
  };
  using ResolveKey = std::tuple<std::string, int, bool>;
  using StrikeKey = std::tuple<FaceEntry*, int, int, bool, bool, bool>;

  Resolved Resolve(const LogFont& lf);
  bool MatchFamily(const std::string& family, int weight, bool italic, bool requireFamily, Resolved& out);
  FaceEntry* LoadFace(const std::string& file, int index);
  // A face that has the character, found by fontconfig (null for none); remembered.
  FaceEntry* FallbackFace(char32_t codePoint);
  // Null results are stored too, so the costly font sort runs once per character. The choice
  // depends on the character alone, not on the weight or slant of the strike asking.
  std::unordered_map<char32_t, FaceEntry*> fallback_;
  std::shared_ptr<Strike> MakeStrike(const Resolved& r, int pixelSize, int cellHeight, bool mono);
  void Evict(std::vector<std::shared_ptr<Strike>>& evicted);

  FT_Library ft_ = nullptr;
  bool fontconfigReady_ = false;
  // Keyed by file and index, since one font collection file can hold several faces.
  std::map<std::pair<std::string, int>, std::unique_ptr<FaceEntry>> faces_;
  std::map<ResolveKey, Resolved> resolved_;
  // The map owns one reference to each strike; Evict relies on that to recognise strikes no font
  // uses.
  std::map<StrikeKey, std::shared_ptr<Strike>> strikes_;
  std::uint64_t tick_ = 0;
};

FaceEntry* FontLibrary::LoadFace(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.get();
  if (ft_ == nullptr) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(ft_, file.c_str(), index, &face) != 0) return nullptr;
  // Bitmap-only faces are refused because the metrics here are scaled from units per em, which is
  // also a divisor and must not be zero.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  auto entry = std::make_unique<FaceEntry>();
  entry->file = file;
  entry->index = index;
  entry->face = face;
  entry->family = rtl::Utf8ToAnsi(face->family_name ? face->family_name : "");
  entry->unitsPerEm = face->units_per_EM;
  // FreeType gives the descender as a negative number; flipping the sign makes both extents
  // positive, like the OS/2 values.
  int hheaAscent = face->ascender, hheaDescent = -face->descender;
  int hheaHeight = face->height;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. The sum must be positive because
  // StrikeFor and MakeStrike divide by ascent plus descent.
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    entry->winAscent = os2->usWinAscent;
    entry->winDescent = os2->usWinDescent;
    entry->strikeOutPosition = os2->yStrikeoutPosition;
    entry->strikeOutSize = os2->yStrikeoutSize;
    entry->avgCharWidth = os2->xAvgCharWidth;
  } else {
    // An ascent of at least 1 keeps that divisor positive when the hhea values are zero or
    // negative.
    entry->winAscent = std::max(1, hheaAscent);
    entry->winDescent = std::max(0, hheaDescent);
    entry->strikeOutPosition = entry->unitsPerEm * 26 / 100;
    entry->strikeOutSize = std::max<int>(1, face->underline_thickness);
    entry->avgCharWidth = entry->unitsPerEm / 2;
  }
  // With an ascent of 1854, a descent of 434 and an hhea height of 2355, the gap is 2355 - 2288 =
  // 67. A smaller hhea height gives 0 rather than a negative gap.
  entry->lineGap = std::max(0, hheaHeight - (entry->winAscent + entry->winDescent));
  entry->underlinePosition = face->underline_position;
  entry->underlineThickness = std::max<int>(1, face->underline_thickness);
  entry->maxAdvance = face->max_advance_width;
  FaceEntry* raw = entry.get();
  faces_.emplace(key, std::move(entry));
  return raw;
}

// Finds a substitute face for one character. The character set in the pattern only steers
// fontconfig's ordering, so each candidate is checked for the character itself. A candidate that
// LoadFace rejects leaves the result null and the search moves on to the next.
FaceEntry* FontLibrary::FallbackFace(char32_t codePoint) {
  auto it = fallback_.find(codePoint);
  if (it != fallback_.end()) return it->second;
  FaceEntry* found = nullptr;
  if (fontconfigReady_) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    if (pattern && chars && FcCharSetAddChar(chars, codePoint)) {
      FcPatternAddCharSet(pattern, FC_CHARSET, chars);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      // The best faces first; the first that has the character.
      if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont && !found; ++i) {
          FcChar8* file = nullptr;
          int index = 0;
          FcCharSet* has = nullptr;
          if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
              !FcCharSetHasChar(has, codePoint))
            continue;
          if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
          FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
          found = LoadFace(reinterpret_cast<const char*>(file), index);
        }
        // The file name points into the set, so the set can be freed only after LoadFace has
        // copied the string.
        FcFontSetDestroy(set);
      }
    }
    if (chars) FcCharSetDestroy(chars);
    if (pattern) FcPatternDestroy(pattern);
  }
  fallback_.emplace(codePoint, found);
  return found;
}

// Asks fontconfig for the closest face and loads it. Fontconfig tends to return some font even
// when the family is not installed, so requireFamily rejects an answer with another name. The
// output is written only on success, which lets Resolve pass the same object through several
// attempts.
bool FontLibrary::MatchFamily(const std::string& family, int weight, bool italic, bool requireFamily, Resolved& out) {
  if (!fontconfigReady_) return false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  std::string utf8 = rtl::AnsiToUtf8(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  // Fontconfig has its own weight scale: an OpenType weight of 400 becomes 80 and 700 becomes 200.
  // The matched weight is converted back below before it is compared.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;

  bool ok = true;
  if (requireFamily) {
    ok = false;
    std::string wanted = Lower(utf8);
    FcChar8* name = nullptr;
    // A face can carry several family names, for example in different languages, and a match on
    // one of them is enough.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      if (Lower(reinterpret_cast<const char*>(name)) == wanted) ok = true;
  }
  FcChar8* file = nullptr;
  // These defaults stand when the matched pattern does not state the property.
  int index = 0, matchedWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  if (ok && FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) ok = false;
  FaceEntry* face = nullptr;
  if (ok) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    face = LoadFace(reinterpret_cast<const char*>(file), index);
  }
  // The file string belongs to the match, so the match must outlive the LoadFace call above.
  FcPatternDestroy(match);
  if (face == nullptr) return false;
  out.face = face;
  // Bold is synthesised only when it was asked for and the face is lighter: 700 on a 400 face sets
  // the flag, while 600 on a 700 face or a request for 500 does not.
  out.synthBold = weight >= FW_SEMIBOLD && FcWeightToOpenType(matchedWeight) < FW_SEMIBOLD;
  // An oblique face already slants, so only an upright one is sheared.
  out.synthItalic = italic && slant == FC_SLANT_ROMAN;
  return true;
}

FontLibrary::Resolved FontLibrary::Resolve(const LogFont& lf) {
  // Clamping makes equivalent requests share a cache entry; a weight of 1500 is looked up as 1000.
  int weight = lf.weight == FW_DONTCARE ? FW_NORMAL : std::clamp(lf.weight, 1, 1000);
  std::string lowerName = Lower(rtl::Trim(lf.faceName));
  ResolveKey key{lowerName, weight, lf.italic};
  auto it = resolved_.find(key);
  if (it != resolved_.end()) return it->second;

  Resolved r;
  const char* standIn = StandIn(lowerName);
  std::string family = standIn ? std::string(standIn) : rtl::Trim(lf.faceName);
  bool found = MatchFamily(family, weight, lf.italic, !IsGenericFamily(lowerName), r);
  for (const char* fallback : {"Liberation Sans", "DejaVu Sans"})
    if (!found) found = MatchFamily(fallback, weight, lf.italic, true, r);
  if (!found) {
    // Loading by path works without fontconfig. These are regular upright files, so bold and
    // italic have to be synthesised whenever they are requested.
    for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
      if ((r.face = LoadFace(path, 0)) != nullptr) {
        r.synthBold = weight >= FW_SEMIBOLD;
        r.synthItalic = lf.italic;
        found = true;
        break;
      }
    }
  }
  if (!found) found = MatchFamily("sans-serif", weight, lf.italic, false, r);
  // A complete failure is cached as well, with a null face, so the search is not repeated for that
  // name and style.
  resolved_.emplace(key, r);
  return r;
}

// Builds a strike and derives its pixel metrics. A positive cellHeight fixes the total line
// height; zero means the height follows from the em size in pixelSize.
std::shared_ptr<Strike> FontLibrary::MakeStrike(const Resolved& r, int pixelSize, int cellHeight, bool mono) {
  auto strike = std::make_shared<Strike>();
  strike->face = r.face;
  strike->pixelSize = pixelSize;
  strike->mono = mono;
  strike->synthBold = r.synthBold;
  strike->synthItalic = r.synthItalic;

  FaceEntry defaults;
  const FaceEntry& f = r.face ? *r.face : defaults;
  if (r.face != nullptr) {
    if (FT_New_Size(r.face->face, &strike->size) == 0) {
      // FT_Set_Pixel_Sizes changes the face's active size, so the new size must be activated first
      // or another strike's size would be altered.
      FT_Activate_Size(strike->size);
      if (FT_Set_Pixel_Sizes(r.face->face, 0, FT_UInt(pixelSize)) != 0) {
        FT_Done_Size(strike->size);
        strike->size = nullptr;
      }
    } else {
      strike->size = nullptr;
    }
    if (strike->size == nullptr) strike->face = nullptr;  // draws nothing, measures roughly
  }

  const std::int64_t U = f.unitsPerEm, A = f.winAscent, D = f.winDescent, p = pixelSize;
  TextMetrics& m = strike->metrics;
  if (cellHeight > 0) {
    m.height = cellHeight;
    // The cell is split in proportion: with 1854 and 434 units, a 16-pixel cell gets 16 * 1854 /
    // 2288 = 12.97, so an ascent of 13 and a descent of 3.
    m.ascent = RoundDiv(cellHeight * A, A + D);
  } else {
    // Both values round up so outlines are not cut off: at 13 pixels and 2048 units, 11.77 becomes
    // an ascent of 12 and 14.52 a height of 15.
    m.ascent = int((A * p + U - 1) / U);
    m.height = int(((A + D) * p + U - 1) / U);
  }
  // Taken as a difference rather than rounded separately, so ascent and descent always add up to
  // the height.
  m.descent = m.height - m.ascent;
  m.internalLeading = std::max(0, m.height - pixelSize);
  m.externalLeading = RoundDiv(f.lineGap * p, U);
  m.aveCharWidth = std::max(1, RoundDiv(std::int64_t(f.avgCharWidth) * p, U));
  m.maxCharWidth = std::max(1, RoundDiv(std::int64_t(f.maxAdvance) * p, U));

  double scale = double(pixelSize) / double(U);
  Font::Decorations& d = strike->decorations;
  d.underlineThickness = std::max(1, int(std::lround(f.underlineThickness * scale)));
  // FreeType's underline position is the centre of the stroke. The stroke keeps one blank row
  // between the baseline and itself whenever the descent leaves room, as the platform draws
  // underlines and accelerator marks.
  int underlineTop = int(std::lround(-f.underlinePosition * scale - d.underlineThickness / 2.0));
  // The largest offset at which the stroke still ends inside the descent. When it is 0, the lower
  // bound below drops to 0 too, because std::clamp requires its low bound not to exceed its high
  // one.
  int lowest = std::max(0, m.descent - d.underlineThickness);
  d.underlineOffset = std::clamp(underlineTop, std::min(1, lowest), lowest);
  d.strikeOutThickness = std::max(1, int(std::lround(f.strikeOutSize * scale)));
  // The offset is at least the stroke's own thickness and normally at most the ascent; the upper
  // bound is raised when the ascent is smaller, to keep the clamp range valid.
  d.strikeOutOffset = std::clamp(int(std::lround(f.strikeOutPosition * scale)), d.strikeOutThickness,
                                 std::max(d.strikeOutThickness, m.ascent));
  return strike;
}

// Moves the least recently requested idle strikes into the caller's vector instead of destroying
// them. Strike's destructor locks the mutex the caller already holds, and std::mutex is not
// recursive, so freeing one here would deadlock.
void FontLibrary::Evict(std::vector<std::shared_ptr<Strike>>& evicted) {
  // A use count of one means only the map holds the strike. It cannot rise meanwhile, because new
  // references to such a strike come from StrikeFor under the same mutex.
  std::vector<std::pair<std::uint64_t, StrikeKey>> idle;
  for (auto& [key, strike] : strikes_)
    if (strike.use_count() == 1) idle.emplace_back(strike->lastUse, key);
  std::sort(idle.begin(), idle.end());
  // At 1024 strikes up to 512 go, so eviction does not run again for the very next font. The
  // subtraction is unsigned and needs at least kMaxStrikes / 2 entries, which StrikeFor's check
  // ensures. If fewer are idle, the cache grows past its limit.
  std::size_t drop = std::min(idle.size(), strikes_.size() - kMaxStrikes / 2);
  for (std::size_t i = 0; i < drop; ++i) {
    auto it = strikes_.find(idle[i].second);
    evicted.push_back(std::move(it->second));
    strikes_.erase(it);
  }
}

// Turns a logical font into a shared strike. A negative height is the em size in pixels, while a
// positive one is the full cell height, from which the em size is worked out.
std::shared_ptr<Strike> FontLibrary::StrikeFor(const LogFont& lf, std::vector<std::shared_ptr<Strike>>& evicted) {
  Resolved r = Resolve(lf);
  int cellHeight = 0, pixelSize = 1;
  if (lf.height < 0) {
    // The limit is tested before negating, so the most negative int is never negated, which would
    // overflow.
    pixelSize = lf.height < -kMaxPixelSize ? kMaxPixelSize : -lf.height;
  } else if (lf.height > 0) {
    cellHeight = std::min(lf.height, kMaxPixelSize * 2);
    FaceEntry defaults;
    const FaceEntry& f = r.face ? *r.face : defaults;
    // The em takes its share of the cell: 16 * 2048 / 2288 = 14.3, so a 16-pixel cell uses
    // 14-pixel glyphs.
    pixelSize = RoundDiv(std::int64_t(cellHeight) * f.unitsPerEm, f.winAscent + f.winDescent);
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  }
  bool mono = lf.quality != ANTIALIASED_QUALITY && lf.quality != CLEARTYPE_QUALITY;
  // The cell height belongs in the key because equal pixel sizes can have different metrics. With
  // the default units, a cell of 100 gives 90-pixel glyphs and height 100, while an em of 90 gives
  // height 101.
  StrikeKey key{r.face, pixelSize, cellHeight, mono, r.synthBold, r.synthItalic};
  auto it = strikes_.find(key);
  if (it == strikes_.end()) {
    if (strikes_.size() >= kMaxStrikes) Evict(evicted);
    it = strikes_.emplace(key, MakeStrike(r, pixelSize, cellHeight, mono)).first;
  }
  it->second->lastUse = ++tick_;
  return it->second;
}

// The byte's table slots are passed by reference, so LoadCodePoint writes its results straight
// into the strike.
void FontLibrary::LoadGlyph(Strike& s, unsigned char c, bool render) {
  LoadCodePoint(s, rtl::AnsiCharToCodePoint(c), render, s.advance[c], s.rendered[c], s.glyph[c]);
}

int FontLibrary::LoadWideGlyph(Strike& s, char16_t unit, bool render, const Glyph** glyph) {
  // A character Windows-1252 has shares its glyph with that code page's byte.
  if (int b = rtl::CodePointToAnsiChar(unit); b >= 0) {
    auto c = static_cast<unsigned char>(b);
    if (s.advance[c] < 0 || (render && !s.rendered[c])) LoadGlyph(s, c, render);
    if (glyph) *glyph = s.glyph[c].get();
    return s.advance[c];
  }
  // Creates an unmeasured entry on first use. References into an unordered_map survive rehashing,
  // so the entry can be filled in place.
  Strike::WideGlyph& w = s.wide[unit];
  // Halves of a surrogate pair have no glyph of their own.
  if (unit >= 0xD800 && unit < 0xE000) {
    // Each half counts as zero width and is marked done, so a surrogate pair adds nothing to a
    // text's width and draws nothing.
    w.advance = 0;
    w.rendered = true;
  }
  if (w.advance < 0 || (render && !w.rendered)) LoadCodePoint(s, unit, render, w.advance, w.rendered, w.glyph);
  if (glyph) *glyph = w.glyph.get();
  return w.advance;
}

// Measures a character and, on request, renders it. What is already loaded is left alone, so a
// stored glyph is never replaced and pointers handed out earlier last as long as the strike.
void FontLibrary::LoadCodePoint(Strike& s, char32_t codePoint, bool render, int& advance, bool& rendered,
                                std::unique_ptr<Glyph>& glyph) {
  if (advance >= 0 && (!render || rendered)) return;
  if (s.face == nullptr) {
    // Without a face a character counts as half the pixel size, at least 1, so layout still gets
    // sensible widths: 6 at 13 pixels. Nothing is drawn.
    advance = std::max(1, s.pixelSize / 2);
    rendered = true;
    return;
  }
  FT_Face face = s.face->face;
  FT_Activate_Size(s.size);
  // Index 0 is the face's missing-character glyph. Code points up to 0xFF keep it; only higher
  // ones look for a fallback face.
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  // A character the face lacks comes from a face that has it, at the same size.
  if (index == 0 && codePoint > 0xFF)
    if (FaceEntry* other = FallbackFace(codePoint); other && other != s.face) {
      auto it = s.fallbackSizes.find(other);
      if (it == s.fallbackSizes.end()) {
        FT_Size size = nullptr;
        if (FT_New_Size(other->face, &size) == 0) {
          FT_Activate_Size(size);
          if (FT_Set_Pixel_Sizes(other->face, 0, FT_UInt(s.pixelSize)) != 0) {
            FT_Done_Size(size);
            size = nullptr;
          }
        }
        // A failed size is stored as null so it is not attempted for each further character; the
        // strike's own face is then used.
        it = s.fallbackSizes.emplace(other, size).first;
      }
      if (it->second != nullptr) {
        face = other->face;
        FT_Activate_Size(it->second);
        index = FT_Get_Char_Index(face, codePoint);
      } else {
        FT_Activate_Size(s.size);
      }
    }
  // Embedded bitmaps are skipped because slanting, emboldening and rendering below work on
  // outlines. The hinting target matches the render mode, so advances fit the bitmaps.
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | (s.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) {
    // A glyph that cannot be loaded gets zero width and counts as rendered, which prevents further
    // attempts.
    advance = 0;
    rendered = true;
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  if (s.synthItalic) FT_GlyphSlot_Oblique(slot);
  if (s.synthBold) FT_GlyphSlot_Embolden(slot);
  // Read after emboldening, which widens the advance, so measured and drawn bold text agree. The
  // value is in 1/64 pixel and is rounded: 480, or 7.5 pixels, gives 512 >> 6 = 8.
  advance = int((slot->advance.x + 32) >> 6);
  if (!render) return;
  // Set before rendering, so a failed or blank glyph such as a space is not rendered again; its
  // advance still counts.
  rendered = true;
  if (FT_Render_Glyph(slot, s.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0) return;
  auto g = std::make_unique<Glyph>();
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = int(bm.width);
  g->height = int(bm.rows);
  g->coverage.resize(std::size_t(g->width) * std::size_t(g->height));
  for (int y = 0; y < g->height; ++y) {
    // Rows in FreeType's buffer may be padded, so the step is the pitch, whereas the copy is
    // packed to exactly the width.
    const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
    std::uint8_t* dst = g->coverage.data() + std::size_t(y) * std::size_t(g->width);
    for (int x = 0; x < g->width; ++x) {
      // One-bit rows hold eight pixels per byte with the leftmost in the high bit: x = 10 reads
      // byte 1 with mask 0x20. Set bits become 255, so both modes yield the same coverage format.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        dst[x] = src[x];
    }
  }
  glyph = std::move(g);
}

}  // namespace

namespace detail {
// Releasing a size changes the shared face, hence the lock. The last reference to a strike must
// therefore not be dropped by a thread that already holds the mutex. A strike without sizes skips
// the lock.
Strike::~Strike() {
  if (size != nullptr || !fallbackSizes.empty()) {
    std::lock_guard lock(FontLibrary::Instance().mutex);
    if (size != nullptr) FT_Done_Size(size);
    for (auto& [fallbackFace, fallback] : fallbackSizes) FT_Done_Size(fallback);
  }
}
}  // namespace detail

// Converts points, 72 to the inch, to a logical height, negative because it means em size: 8
// points at 96 dpi is 10.67 pixels, giving -11.
int HeightFromPoints(int points, int dpi) {
  std::int64_t n = std::int64_t(points) * dpi;
  // A size whose height does not fit saturates rather than wrapping to the other sign.
  std::int64_t q = std::min<std::int64_t>((std::llabs(n) + 36) / 72, INT32_MAX);
  return int(n < 0 ? q : -q);
}

// The inverse, rounded to nearest: -11 at 96 dpi is 792 / 96 = 8.25, so 8 points. A dpi of zero or
// less yields 0 instead of a division by zero.
int PointsFromHeight(int height, int dpi) {
  if (dpi <= 0) return 0;
  std::int64_t n = -std::int64_t(height) * 72;
  std::int64_t q = (std::llabs(n) + dpi / 2) / dpi;
  return int(n < 0 ? -q : q);
}

// Default fonts share the data of one static instance, so creating one costs no lookup after the
// first.
Font::Font() {
  static const Font defaultFont{LogFont{}};
  data_ = defaultFont.data_;
}

Font::Font(const LogFont& logFont) {
  auto data = std::make_shared<FontData>();
  data->logical = logFont;
  // Declared outside the locked block so that it is destroyed after the lock guard, when Strike's
  // destructor can take the mutex.
  std::vector<std::shared_ptr<Strike>> evicted;  // released after the lock
  {
    FontLibrary& lib = FontLibrary::Instance();
    std::lock_guard lock(lib.mutex);
    data->strike = lib.StrikeFor(logFont, evicted);
  }
  data->metrics = data->strike->metrics;
  // The style fields report what was requested, whereas the sizes come from the shared strike.
  data->metrics.weight = logFont.weight == FW_DONTCARE ? FW_NORMAL : logFont.weight;
  data->metrics.italic = logFont.italic;
  data->metrics.underlined = logFont.underline;
  data->metrics.struckOut = logFont.strikeOut;
  data_ = std::move(data);
}

const LogFont& Font::Logical() const {
  return data_->logical;
}

const rtl::AnsiString& Font::FamilyName() const {
  static const rtl::AnsiString none;
  return data_->strike->face ? data_->strike->face->family : none;
}

const std::string& Font::FileName() const {
  static const std::string none;
  return data_->strike->face ? data_->strike->face->file : none;
}

// The em size, which for a font requested by cell height is smaller than that height when ascent
// plus descent exceeds the em.
int Font::PixelSize() const {
  return data_->strike->pixelSize;
}
bool Font::Antialiased() const {
  return !data_->strike->mono;
}
const TextMetrics& Font::Metrics() const {
  return data_->metrics;
}
const Font::Decorations& Font::DecorationMetrics() const {
  return data_->strike->decorations;
}

// Adds up the rounded advances with no kerning, so the result equals the sum of CharWidths. The
// lock spans the loop because other fonts may be filling the same strike's tables.
int Font::TextWidth(std::string_view ansi) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  int width = 0;
  for (char ch : ansi) {
    auto c = static_cast<unsigned char>(ch);
    if (s.advance[c] < 0) lib.LoadGlyph(s, c, false);
    width += s.advance[c];
  }
  return width;
}

// Empty text has zero width but still the full line height.
Size Font::TextExtent(std::string_view ansi) const {
  return {TextWidth(ansi), data_->metrics.height};
}

int Font::CharWidth(unsigned char c) const {
  char ch = static_cast<char>(c);
  return TextWidth(std::string_view(&ch, 1));
}

void Font::CharWidths(std::string_view ansi, std::vector<int>& widths) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  widths.resize(ansi.size());
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    auto c = static_cast<unsigned char>(ansi[i]);
    if (s.advance[c] < 0) lib.LoadGlyph(s, c, false);
    widths[i] = s.advance[c];
  }
}

// Returns one entry per byte, with null where there is nothing to draw. The pointers belong to the
// strike, so the caller must keep a font that uses it alive while drawing.
void Font::Glyphs(std::string_view ansi, std::vector<const Glyph*>& glyphs, std::vector<int>& advances) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  glyphs.resize(ansi.size());
  advances.resize(ansi.size());
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    auto c = static_cast<unsigned char>(ansi[i]);
    // Called without a check because LoadCodePoint returns at once when the advance and bitmap are
    // already there.
    lib.LoadGlyph(s, c, true);
    glyphs[i] = s.glyph[c].get();
    advances[i] = s.advance[c];
  }
}

// Works per UTF-16 unit, so the results of the wide overloads line up with code units rather than
// with whole characters.
int Font::TextWidth(std::u16string_view text) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  int width = 0;
  for (char16_t unit : text) width += lib.LoadWideGlyph(s, unit, false, nullptr);
  return width;
}

Size Font::TextExtent(std::u16string_view text) const {
  return {TextWidth(text), data_->metrics.height};
}

void Font::CharWidths(std::u16string_view text, std::vector<int>& widths) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  widths.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) widths[i] = lib.LoadWideGlyph(s, text[i], false, nullptr);
}

void Font::Glyphs(std::u16string_view text, std::vector<const Glyph*>& glyphs, std::vector<int>& advances) const {
  Strike& s = *data_->strike;
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  glyphs.resize(text.size());
  advances.resize(text.size());
  // The vector was sized beforehand, so the address of each element stays valid while
  // LoadWideGlyph writes to it.
  for (std::size_t i = 0; i < text.size(); ++i) advances[i] = lib.LoadWideGlyph(s, text[i], true, &glyphs[i]);
}

// Counts idle strikes still in the cache as well as those in use.
std::size_t FontCacheStrikeCount() {
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  return lib.StrikeCount();
}

// Lists the scalable families as sorted, distinct UTF-8 names, taking the first name of each
// entry. The list is empty when fontconfig failed to start.
std::vector<std::string> FontFamilies() {
  FontLibrary& lib = FontLibrary::Instance();
  std::lock_guard lock(lib.mutex);
  std::vector<std::string> out;
  if (!lib.FontconfigReady()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = nullptr;
  {
    FontconfigLeakScope scope;
    set = FcFontList(nullptr, pattern, objects);
  }
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
        out.emplace_back(reinterpret_cast<const char*>(name));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // Sorting must come first, because std::unique removes only adjacent duplicates.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace gdi
