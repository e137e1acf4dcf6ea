// TPicture: a stored graphic kept byte for byte, with the pixels of bitmaps and PNG images
// decoded for drawing; and the drawing of such pixels with their transparency.
#include <algorithm>
#include <cstring>

#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/Graphics.h"

namespace vcl {

// Keeps a graphic in its stored form next to the pixels decoded from it. Files, streamed data,
// bitmaps and other pictures are all brought to that form and pass through LoadFromData, which
// decodes and then notifies. Once Bitmap() has handed out its object, that bitmap becomes the
// source instead, and Data() encodes it afresh. DrawPicturePixels stands apart from the class and
// works on any surface.
KW_IMPLEMENT_CLASS(TPicture)

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool IsPng(std::string_view bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

// A bitmap as the class library stores one: a 4-byte length, then the BMP file.
std::string BitmapBytes(const gdi::Surface& surface) {
  std::vector<std::uint8_t> bmp = gdi::EncodeBmp(surface);
  std::string out(4, '\0');
  auto n = static_cast<uint32_t>(bmp.size());
  // Low byte first: a BMP of 70000 bytes (0x00011170) gets the prefix 70 11 01 00.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  out.append(bmp.begin(), bmp.end());
  return out;
}

// The name is preceded by its length in one byte, so "TBitmap" is stored as 7, the seven letters,
// then the graphic.
std::string WithClassName(const AnsiString& className, std::string_view graphic) {
  std::string out(1, static_cast<char>(className.size()));
  out += className;
  out += graphic;
  return out;
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Clear() {
  className_.clear();
  data_.clear();
  pixels_ = gdi::Surface();
  alpha_ = false;
  bitmap_.reset();
  Changed();
}

void TPicture::LoadFromData(std::string data) {
  if (data.empty()) {
    Clear();
    return;
  }
  // Read as unsigned, so a length of 128 or more does not turn negative. The check comes before
  // any member changes: a rejected string leaves the picture as it was.
  auto nameLength = static_cast<unsigned char>(data[0]);
  if (data.size() < 1u + nameLength) throw gdi::EInvalidGraphic("Invalid picture data");
  // Pixels() and Data() prefer bitmap_, so it must go before the new graphic can show. Pointers
  // obtained earlier from Bitmap() dangle from here on.
  bitmap_.reset();
  className_ = data.substr(1, nameLength);
  data_ = std::move(data);
  Decode();
  Changed();
}

// Decodes what is recognisable; a graphic of another kind (or a damaged one) stays stored and
// shows nothing.
void TPicture::Decode() {
  // Relies on data_ being non-empty with its name length already checked, as LoadFromData ensures.
  pixels_ = gdi::Surface();
  alpha_ = false;
  std::string_view graphic(data_);
  graphic.remove_prefix(1 + static_cast<unsigned char>(data_[0]));
  try {
    if (IsPng(graphic)) {
      pixels_ = gdi::ReadPng(graphic.data(), graphic.size(), true);
      alpha_ = true;
      return;
    }
    // Accepts a BMP with or without the 4-byte length in front; the size test also keeps substr
    // from throwing on short data.
    if (graphic.size() >= 6 && graphic.substr(4, 2) == "BM") graphic.remove_prefix(4);
    if (graphic.substr(0, 2) == "BM") pixels_ = gdi::ReadBmp(graphic);
  } catch (const gdi::EInvalidGraphic&) {
    pixels_ = gdi::Surface();
    alpha_ = false;
  }
}

const std::string& TPicture::Data() const {
  // Rebuilt on every call, because changes to the bitmap do not touch data_.
  if (bitmap_) data_ = WithClassName("TBitmap", BitmapBytes(bitmap_->Surface()));
  return data_;
}

TBitmap* TPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    if (!pixels_.Empty()) {
      gdi::Surface opaque = pixels_;
      // The copy drops the alpha byte without blending: 0x80FF0000 becomes 0x00FF0000.
      for (int y = 0; y < opaque.Height(); ++y)
        for (int x = 0; x < opaque.Width(); ++x) opaque.Row(y)[x] &= 0x00FFFFFF;
      bitmap_->Surface() = std::move(opaque);
    }
    className_ = "TBitmap";
    alpha_ = false;
    bitmap_->SetOnChange([this](classes::TObject*) {
      pixels_ = bitmap_->Surface();
      Changed();
    });
  }
  return bitmap_.get();
}

void TPicture::SetBitmap(const TBitmap* b) {
  if (!b || b->Empty()) {
    Clear();
    return;
  }
  // The bytes are complete before LoadFromData releases bitmap_, so the picture's own bitmap may
  // be passed in.
  LoadFromData(WithClassName("TBitmap", BitmapBytes(b->Surface())));
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
  std::vector<std::uint8_t> bytes = gdi::ReadFileBytes(fileName);
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (IsPng(view)) {
    LoadFromData(WithClassName("TPngImage", view));
  } else if (view.substr(0, 2) == "BM") {
    std::string stored(4, '\0');
    for (int i = 0; i < 4; ++i) stored[static_cast<std::size_t>(i)] = static_cast<char>(bytes.size() >> (8 * i));
    stored += view;
    LoadFromData(WithClassName("TBitmap", stored));
  } else {
    throw gdi::EInvalidGraphic("Unknown picture file extension (" + fileName + ")");
  }
  // Decode swallows damaged graphics, so empty pixels are the only sign of a bad file.
  if (pixels_.Empty()) throw gdi::EInvalidGraphic("Invalid picture file (" + fileName + ")");
}

void TPicture::Assign(const classes::TPersistent* source) {
  if (auto* p = dynamic_cast<const TPicture*>(source)) {
    if (p->Empty())
      Clear();
    else
      LoadFromData(p->Data());
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    SetBitmap(b);
    return;
  }
  if (!source) {
    Clear();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPicture::DefineProperties(classes::TFiler& filer) {
  filer.DefineProperty(
      "Data",
      [this](const classes::TDfmValue& v) {
        if (v.kind != classes::TDfmValue::vaBinary) throw rtl::EConvertError("Invalid property value");
        LoadFromData(v.Bytes);
      },
      [this] { return classes::TDfmValue::Binary(Data()); }, !Empty());
}

void DrawPicturePixels(gdi::DC& dc, const TRect& dest, const gdi::Surface& source, bool alpha,
                       std::optional<gdi::COLORREF> transparent) {
  int w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (w <= 0 || h <= 0 || source.Empty()) return;
  if (!alpha && !transparent) {
    if (w == source.Width() && h == source.Height())
      dc.BitBlt(dest.left, dest.top, w, h, source, 0, 0);
    else
      dc.StretchBlt(dest.left, dest.top, w, h, source, 0, 0, source.Width(), source.Height());
    return;
  }
  // Pixel by pixel into the target, inside the clip, nearest source pixel when stretched.
  gdi::Surface& target = dc.Target();
  gdi::Point origin = dc.ViewportOrg();
  gdi::Rect clip = dc.DeviceClip();
  // Writing straight to the target bypasses the context's own mapping and clipping, so both are
  // applied here: with an origin of x = 10, a left edge of 20 lands on device column 30.
  gdi::Rect device{dest.left + origin.x, dest.top + origin.y, dest.right + origin.x, dest.bottom + origin.y};
  gdi::Rect area;
  if (!gdi::IntersectRect(area, device, clip)) return;
  gdi::Pixel key = transparent ? gdi::ColorToPixel(*transparent) : 0;
  for (int y = area.top; y < area.bottom; ++y) {
    // Measured from the full rectangle, not the clipped area, so clipping never shifts the image.
    // With 10 source rows stretched to 25, offset 7 reads row 2 and offset 24 reads row 9, the
    // last.
    int sy = static_cast<int>(static_cast<int64_t>(y - device.top) * source.Height() / h);
    const gdi::Pixel* row = source.Row(sy);
    gdi::Pixel* out = target.Row(y);
    for (int x = area.left; x < area.right; ++x) {
      gdi::Pixel p = row[static_cast<int64_t>(x - device.left) * source.Width() / w];
      if (transparent && (p & 0x00FFFFFF) == key) continue;
      if (!alpha) {
        out[x] = p & 0x00FFFFFF;
        continue;
      }
      unsigned a = p >> 24;
      if (a == 0) continue;
      if (a == 255) {
        out[x] = p & 0x00FFFFFF;
        continue;
      }
      gdi::Pixel under = out[x];
      gdi::Pixel blended = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        unsigned s = p >> shift & 0xFF, d = under >> shift & 0xFF;
        // Weighted average per channel, with 127 added for rounding: s = 200 over d = 100 at a =
        // 128 gives 38427 / 255 = 150. The result cannot exceed 255, so no channel spills into the
        // next.
        blended |= ((s * a + d * (255 - a) + 127) / 255) << shift;
      }
      out[x] = blended;
    }
  }
}

}  // namespace vcl
