// Test helpers: surfaces shown as text pictures, one character per pixel, so that a test can
// state the pixels it expects in a readable block.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gdi/Gdi.h"

namespace gdi {
inline void PrintTo(const Point& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) {
  *os << s.cx << " x " << s.cy;
}
}  // namespace gdi

namespace gdi::testing {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kOlive = RGB(128, 128, 0);

// '.' white, '#' black, 'r' red, 'b' blue, 'g' grey, 'o' olive, '?' anything else; rows end
// with '\n'.
inline std::string Picture(const Surface& s, Rect r = {0, 0, -1, -1}) {
  static const std::map<COLORREF, char> legend = {{kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'},
                                                  {kBlue, 'b'},  {kGrey, 'g'},  {kOlive, 'o'}};
  if (r.right < 0) r = s.Bounds();
  std::string out;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      auto it = legend.find(s.ColorAt(x, y));
      out.push_back(it == legend.end() ? '?' : it->second);
    }
    out.push_back('\n');
  }
  return out;
}

// Joins picture rows given one per argument.
inline std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) (out += r) += '\n';
  return out;
}

// The points whose colour is `c`, row by row.
inline std::vector<Point> PointsOf(const Surface& s, COLORREF c) {
  std::vector<Point> out;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.ColorAt(x, y) == c) out.push_back({x, y});
  return out;
}

}  // namespace gdi::testing
