// Text output of the device context: TextOut and ExtTextOut (alignment, opaque box, glyphs,
// underline and strike-out, the text log) and DrawText (lines, word breaks, alignment in a
// rectangle, accelerator marks).
#include <algorithm>
#include <utility>

#include "gdi/DC.h"
#include "rtl/AnsiString.h"

namespace gdi {

namespace {

// One line of DrawText after accelerator marks are taken out; text of Windows-1252 bytes or
// of UTF-16 units, one character each.
template <class CharT>
struct TextLine {
  std::basic_string<CharT> text;
  std::vector<int> accelerators;  // indices into text
};

// Removes accelerator marks: "&x" underlines x, "&&" is one "&", a last lone "&" is dropped.
template <class CharT>
TextLine<CharT> StripPrefixes(std::basic_string_view<CharT> in, bool keepMarks, bool underline) {
  // Example: "&File && E&xit" becomes "File & Exit" with accelerators 0 and 8. With keepMarks the
  // text is copied unchanged and no accelerators are recorded.
  TextLine<CharT> line;
  if (keepMarks) {
    line.text = std::basic_string<CharT>(in);
    return line;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      line.text.push_back(in[i]);
      continue;
    }
    if (i + 1 >= in.size()) break;
    if (in[i + 1] == '&') {
      line.text.push_back('&');
      ++i;
      continue;
    }
    // The marked character is not appended yet, so the current length is the index it will get on
    // the next pass.
    if (underline) line.accelerators.push_back(int(line.text.size()));
  }
  return line;
}

// Splits at CR LF, CR or LF.
template <class CharT>
std::vector<std::basic_string_view<CharT>> Paragraphs(std::basic_string_view<CharT> text) {
  // The pieces are views into the caller's text, which must outlive them. There is always at least
  // one piece: empty text gives one empty line, and "a\r\n" gives "a" and an empty line.
  std::vector<std::basic_string_view<CharT>> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.push_back(text.substr(start, i - start));
    // CR LF counts as one break; without this skip the LF would add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// Breaks a line at blanks so that each piece fits `width` where possible; a word wider than
// the width stays whole on its own line. Blanks at a break are dropped.
template <class CharT>
void WrapLine(const TextLine<CharT>& line, const Font& font, int width, std::vector<TextLine<CharT>>& out) {
  // Example with every advance 6 and width 20: in "ab cd" the "c" would bring the line to 24, so
  // the break goes back to the blank and the pieces are "ab" and "cd". An empty line still yields
  // one empty piece, so it keeps its height in DrawText.
  std::vector<int> advances;
  font.CharWidths(std::basic_string_view<CharT>(line.text), advances);
  const std::basic_string<CharT>& s = line.text;
  std::size_t start = 0;
  auto emit = [&](std::size_t from, std::size_t to) {
    TextLine<CharT> piece;
    piece.text = s.substr(from, to - from);
    // Accelerator indices count from the start of the whole line, so they are shifted to the piece
    // that holds the character.
    for (int a : line.accelerators)
      if (std::size_t(a) >= from && std::size_t(a) < to) piece.accelerators.push_back(int(a - from));
    out.push_back(std::move(piece));
  };
  while (true) {
    int used = 0;
    std::size_t i = start, lastBreak = std::basic_string<CharT>::npos;
    while (i < s.size()) {
      if (s[i] == ' ') lastBreak = i;
      // A blank never overflows, so blanks may hang past the right edge. The i > start test lets
      // the first character through even when it is wider than the line, which guarantees that
      // each pass moves forward.
      if (used + advances[i] > width && i > start && s[i] != ' ') break;
      used += advances[i];
      ++i;
    }
    if (i >= s.size()) {
      emit(start, s.size());
      return;
    }
    std::size_t end = lastBreak != std::basic_string<CharT>::npos && lastBreak > start ? lastBreak : i;
    if (lastBreak == std::basic_string<CharT>::npos) {
      // No blank before the overflow: the word runs on to the next blank.
      while (end < s.size() && s[end] != ' ') ++end;
    }
    emit(start, end);
    start = end;
    while (start < s.size() && s[start] == ' ') ++start;
    // When only blanks followed an overlong word, the text is finished and no empty piece is
    // added.
    if (start >= s.size()) return;
  }
}

// What the text log records of a text: its Windows-1252 image.
std::string LogText(std::string_view ansi) {
  return std::string(ansi);
}
// Overloaded with the narrow version so that the DrawTextLine template can log either kind of text
// with the same call.
std::string LogText(std::u16string_view text) {
  return rtl::WideToAnsi(text);
}

}  // namespace

Size DC::GetTextExtentPoint(std::string_view ansi) const {
  return state_.font.TextExtent(ansi);
}
Size DC::GetTextExtentPoint(std::u16string_view text) const {
  return state_.font.TextExtent(text);
}

// Without a rectangle there is neither an opaque rectangle nor extra clipping; the background mode
// still decides whether the text box is filled.
void DC::TextOut(int x, int y, std::string_view ansi) {
  ExtTextOut(x, y, 0, nullptr, ansi);
}
void DC::TextOut(int x, int y, std::u16string_view text) {
  ExtTextOut(x, y, 0, nullptr, text);
}

void DC::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view ansi) {
  ExtTextOutImpl(x, y, options, rect, ansi);
}
void DC::ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text) {
  ExtTextOutImpl(x, y, options, rect, text);
}

template <class CharT>
void DC::ExtTextOutImpl(int x, int y, unsigned options, const Rect* rect, std::basic_string_view<CharT> ansi) {
  // Turns the reference point into the top-left corner of the text box. TA_CENTER and TA_BASELINE
  // serve as masks for the horizontal and vertical fields, so the masked value is compared for
  // equality rather than tested as a single bit. A centred text 41 pixels wide starts 20 pixels
  // left of the reference.
  const Font& font = state_.font;
  Size extent = font.TextExtent(ansi);
  unsigned align = state_.textAlign;
  Point reference = (align & TA_UPDATECP) ? state_.position : Point{x, y};
  int left = reference.x, top = reference.y;
  if ((align & TA_CENTER) == TA_CENTER)
    left -= extent.cx / 2;
  else if ((align & TA_CENTER) == TA_RIGHT)
    left -= extent.cx;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= font.Metrics().ascent;
  else if ((align & TA_BASELINE) == TA_BOTTOM)
    top -= extent.cy;
  // Left-aligned text moves the current position to its right end and right-aligned text to its
  // left end, so successive calls join up; centred text leaves it alone. The reference was copied
  // beforehand, so the log records the position before the move.
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_LEFT)
      state_.position.x += extent.cx;
    else if ((align & TA_CENTER) == TA_RIGHT)
      state_.position.x -= extent.cx;
  }
  // Filled before the text is drawn, or it would cover the glyphs. It covers the whole rectangle,
  // whatever the size of the text.
  if (rect != nullptr && (options & ETO_OPAQUE)) FillRect(*rect, Brush{bsSolid, state_.bkColor});
  DrawTextLine(reference, left, top, ansi, (options & ETO_CLIPPED) ? rect : nullptr, state_.bkMode == OPAQUE, nullptr);
}

template <class CharT>
void DC::DrawTextLine(Point reference, int left, int top, std::basic_string_view<CharT> ansi, const Rect* clipRect,
                      bool opaqueBox, const std::vector<int>* accelerators) {
  const Font& font = state_.font;
  const TextMetrics& m = font.Metrics();
  const Font::Decorations& deco = font.DecorationMetrics();
  COLORREF textColor = ResolveColor(state_.textColor);

  std::vector<const detail::Glyph*> glyphs;
  std::vector<int> advances;
  font.Glyphs(ansi, glyphs, advances);
  int width = 0;
  for (int a : advances) width += a;

  // Recorded before any clipping, so text that ends up wholly invisible is still logged.
  TextOutRecord record{reference,
                       {left + state_.origin.x, top + state_.origin.y},
                       LogText(ansi),
                       font.Logical().height,
                       font.Logical().faceName,
                       font.PixelSize(),
                       {width, m.height},
                       textColor};
  // The surface's log gets a copy and the context's own log gets the moved record, so this order
  // must stay.
  if (TextLog* log = surface_->GetTextLog()) log->Add(record);
  if (log_ != nullptr) log_->Add(std::move(record));

  Rect clip;
  // The context's clip is already in surface coordinates, while the caller's rectangle is logical
  // and must be shifted by the origin first. Including the surface bounds keeps the unchecked row
  // writes below inside the pixel buffer.
  IntersectRect(clip, state_.clip, surface_->Bounds());
  if (clipRect != nullptr) {
    Rect c = *clipRect;
    OffsetRect(c, state_.origin.x, state_.origin.y);
    IntersectRect(clip, clip, c);
  }
  if (IsRectEmpty(clip)) return;

  int dLeft = left + state_.origin.x, dTop = top + state_.origin.y;
  // Takes surface coordinates and cuts the rectangle to the clip, so callers may pass boxes that
  // reach outside the surface.
  auto fill = [&](Rect r, Pixel color) {
    if (!IntersectRect(r, r, clip)) return;
    for (int y = r.top; y < r.bottom; ++y) std::fill(surface_->Row(y) + r.left, surface_->Row(y) + r.right, color);
  };
  // The background goes down first, because grey glyph pixels are blended with whatever is already
  // there.
  if (opaqueBox) fill({dLeft, dTop, dLeft + width, dTop + m.height}, ColorToPixel(ResolveColor(state_.bkColor)));

  Pixel ink = ColorToPixel(textColor);
  int baseline = dTop + m.ascent;
  int penX = dLeft;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const detail::Glyph* g = glyphs[i];
    if (g != nullptr) {
      int gx = penX + g->left, gy = baseline - g->top;
      // If the glyph lies wholly outside the clip, a start passes its end and the loops do not
      // run.
      int x0 = std::max(gx, clip.left), x1 = std::min(gx + g->width, clip.right);
      int y0 = std::max(gy, clip.top), y1 = std::min(gy + g->height, clip.bottom);
      for (int y = y0; y < y1; ++y) {
        // Coverage is indexed from the glyph's unclipped corner, so a glyph cut at the top or left
        // still shows its matching part.
        const std::uint8_t* cov = g->coverage.data() + std::size_t(y - gy) * std::size_t(g->width);
        Pixel* row = surface_->Row(y);
        for (int x = x0; x < x1; ++x) {
          unsigned a = cov[x - gx];
          if (a == 0) continue;
          if (a == 255) {
            row[x] = ink;
            continue;
          }
          Pixel d = row[x];
          // Mixes one colour channel in place, with 127 added to round to the nearest value. Ink
          // 200 over 100 at coverage 128 gives (25600 + 12700 + 127) / 255 = 150. The result
          // cannot exceed 255, so no channel spills into the next.
          auto mix = [&](int shift) {
            unsigned s = (ink >> shift) & 0xFF, t = (d >> shift) & 0xFF;
            return ((s * a + t * (255 - a) + 127) / 255) << shift;
          };
          row[x] = mix(16) | mix(8) | mix(0);
        }
      }
    }
    // The pen also moves for characters without ink, which is how blanks take up room.
    penX += advances[i];
  }

  if (font.Logical().underline)
    fill({dLeft, baseline + deco.underlineOffset, dLeft + width,
          baseline + deco.underlineOffset + deco.underlineThickness},
         ink);
  if (font.Logical().strikeOut)
    fill({dLeft, baseline - deco.strikeOutOffset, dLeft + width,
          baseline - deco.strikeOutOffset + deco.strikeOutThickness},
         ink);
  // Each mark is as wide as its character's advance and starts at the sum of the advances before
  // it. It uses the same row and thickness as a font underline.
  if (accelerators != nullptr) {
    for (int index : *accelerators) {
      if (index < 0 || std::size_t(index) >= advances.size()) continue;
      int x = dLeft;
      for (int k = 0; k < index; ++k) x += advances[std::size_t(k)];
      fill({x, baseline + deco.underlineOffset, x + advances[std::size_t(index)],
            baseline + deco.underlineOffset + deco.underlineThickness},
           ink);
    }
  }
}

int DC::DrawText(std::string_view ansi, Rect& rect, unsigned format) {
  return DrawTextImpl(ansi, rect, format);
}
int DC::DrawText(std::u16string_view text, Rect& rect, unsigned format) {
  return DrawTextImpl(text, rect, format);
}

template <class CharT>
int DC::DrawTextImpl(std::basic_string_view<CharT> ansi, Rect& rect, unsigned format) {
  // Works in three stages: build the lines, measure them, then either report the size or draw.
  // Marks are removed before wrapping and measuring, so an ampersand that is not drawn takes no
  // width.
  const Font& font = state_.font;
  int lineHeight = font.Metrics().height;
  bool keepMarks = (format & DT_NOPREFIX) != 0;
  // Hiding prefixes still removes the marks from the text; only the underlines are left out.
  bool underline = (format & DT_HIDEPREFIX) == 0;

  std::vector<TextLine<CharT>> lines;
  // Line breaks are not looked for here, so CR and LF stay in the text as ordinary characters and
  // no wrapping takes place.
  if (format & DT_SINGLELINE) {
    lines.push_back(StripPrefixes(ansi, keepMarks, underline));
  } else {
    for (std::basic_string_view<CharT> paragraph : Paragraphs(ansi)) {
      TextLine<CharT> line = StripPrefixes(paragraph, keepMarks, underline);
      if (format & DT_WORDBREAK)
        WrapLine(line, font, rect.Width(), lines);
      else
        lines.push_back(std::move(line));
    }
  }

  std::vector<int> widths;
  widths.reserve(lines.size());
  int widest = 0;
  for (const TextLine<CharT>& line : lines) {
    widths.push_back(font.TextWidth(std::basic_string_view<CharT>(line.text)));
    widest = std::max(widest, widths.back());
  }
  int total = lineHeight * int(lines.size());

  // Only right and bottom change, and nothing is drawn or logged. Wrapping has already used the
  // old width, so the new one may be narrower, or wider if a single word did not fit.
  if (format & DT_CALCRECT) {
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }

  int top = rect.top;
  bool single = (format & DT_SINGLELINE) != 0;
  // Vertical placement applies to single-line text only; other text starts at rect.top. With top
  // 10, bottom 40 and line height 13, centring gives (50 - 13) / 2 = 18.
  if (single && (format & DT_VCENTER))
    top = (rect.top + rect.bottom - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    top = rect.bottom - lineHeight;

  unsigned savedAlign = std::exchange(state_.textAlign, TA_TOP | TA_LEFT);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int left = rect.left;
    if (format & DT_CENTER)
      left = (rect.left + rect.right - widths[i]) / 2;
    else if (format & DT_RIGHT)
      left = rect.right - widths[i];
    int y = top + lineHeight * int(i);
    // The reference point equals the corner of the line's box, so each line is logged at its own
    // place. Lines are cut to the rectangle unless DT_NOCLIP is set.
    DrawTextLine({left, y}, left, y, std::basic_string_view<CharT>(lines[i].text),
                 (format & DT_NOCLIP) ? nullptr : &rect, state_.bkMode == OPAQUE, &lines[i].accelerators);
  }
  state_.textAlign = savedAlign;

  // For centred or bottom text the result runs from the rectangle's top to the bottom of the line:
  // in the example above, 18 + 13 - 10 = 21 rather than 13.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top + total - rect.top;
  return total;
}

}  // namespace gdi
