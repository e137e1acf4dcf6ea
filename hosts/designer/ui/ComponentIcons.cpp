// Palette pictures (see ComponentIcons.h).
#include "ComponentIcons.h"

#include <map>
#include <mutex>
#include <optional>

#include "gdi/Bitmap.h"
#include "rtl/Resources.h"

namespace designer {

namespace {

// Finds the picture of a component class and draws it on a raised button. The bitmap is looked up
// once per class, in the module that holds the class information and under the class name in upper
// case, then kept in a locked cache; classes without one share a default picture.
struct Entry {
  // Empty when the module brings no bitmap for the class; that answer is cached too, so the search
  // is not repeated.
  std::optional<gdi::Surface> own;
};

std::mutex gLock;
std::map<const classes::TClassInfo*, Entry>& Cache() {
  static std::map<const classes::TClassInfo*, Entry> cache;
  return cache;
}

const Entry& Lookup(const classes::TClassInfo& cls) {
  // Held during the load as well, so two threads cannot load the same class twice. The reference
  // returned outlives the lock because map entries stay put and none is erased here.
  std::lock_guard<std::mutex> g(gLock);
  auto it = Cache().find(&cls);
  if (it != Cache().end()) return it->second;
  Entry e;
  // The class information lives in its package, which carries the bitmap.
  if (rtl::HMODULE module = rtl::ModuleOfAddress(&cls)) e.own = gdi::LoadBitmap(module, rtl::UpperCase(cls.ClassName));
  return Cache().emplace(&cls, std::move(e)).first->second;
}

gdi::Surface MakeDefault() {
  // A grey component box with a dark outline and a small white "window" in it: the picture of
  // a component that brings none of its own.
  constexpr int kSize = 24;
  gdi::Surface s(kSize, kSize, gdi::ColorToPixel(gdi::RGB(192, 192, 192)));
  gdi::DC dc(s);
  dc.FillRect({4, 5, 20, 19}, gdi::Brush{gdi::bsSolid, gdi::RGB(0, 0, 128)});
  // Leaves one pixel of outline at the sides and bottom, and three at the top as a caption.
  dc.FillRect({5, 8, 19, 18}, gdi::Brush{gdi::bsSolid, gdi::RGB(255, 255, 255)});
  dc.FillRect({7, 10, 13, 12}, gdi::Brush{gdi::bsSolid, gdi::RGB(128, 128, 128)});
  dc.FillRect({7, 14, 17, 16}, gdi::Brush{gdi::bsSolid, gdi::RGB(128, 128, 128)});
  return s;
}

}  // namespace

const gdi::Surface& DefaultPaletteBitmap() {
  static const gdi::Surface picture = MakeDefault();
  return picture;
}

bool HasOwnPaletteBitmap(const classes::TClassInfo& cls) {
  return Lookup(cls).own.has_value();
}

const gdi::Surface& PaletteBitmap(const classes::TClassInfo& cls) {
  const Entry& e = Lookup(cls);
  return e.own ? *e.own : DefaultPaletteBitmap();
}

void DrawComponentIcon(gdi::DC& dc, const gdi::Rect& r, const classes::TClassInfo& cls) {
  dc.FillRect(r, gdi::Brush{gdi::bsSolid, gdi::RGB(192, 192, 192)});
  dc.FillRect({r.left, r.top, r.right, r.top + 1}, gdi::Brush{gdi::bsSolid, gdi::RGB(255, 255, 255)});
  dc.FillRect({r.left, r.top, r.left + 1, r.bottom}, gdi::Brush{gdi::bsSolid, gdi::RGB(255, 255, 255)});
  dc.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, gdi::Brush{gdi::bsSolid, gdi::RGB(64, 64, 64)});
  dc.FillRect({r.right - 1, r.top, r.right, r.bottom}, gdi::Brush{gdi::bsSolid, gdi::RGB(64, 64, 64)});
  const gdi::Surface& picture = PaletteBitmap(cls);
  // Keeps one pixel free for each edge. A larger picture is cut, not scaled: in a box 20 wide, 18
  // columns of a 24-pixel picture are drawn, starting one pixel in.
  int w = std::min(picture.Width(), r.Width() - 2), h = std::min(picture.Height(), r.Height() - 2);
  dc.BitBlt(r.left + (r.Width() - w) / 2, r.top + (r.Height() - h) / 2, w, h, picture, 0, 0);
}

}  // namespace designer
