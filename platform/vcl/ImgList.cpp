// TImageList: pictures kept as a strip of four a row with their mask, read from and written
// to the image list stream of form files, and drawn by index.
#include "vcl/ImgList.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "classes/Streaming.h"
#include "gdi/Bitmap.h"
#include "vcl/DesignIntf.h"

namespace vcl {

namespace {

// Picture i sits in column i % 4 and row i / 4 of the strip. Add, WriteData and Cell share this
// layout, and ReadData takes it for granted in the bitmaps it loads.
constexpr int kPerRow = 4;
// The fields WriteData puts out add up to this: 2 bytes of magic, six 16-bit values, 4 bytes of
// colour, 2 of flags and 8 of overlays.
constexpr std::size_t kHeaderSize = 28;  // magic, version, counts, size, colour, flags, overlays
constexpr unsigned kMaskFlag = 0x0001, kColor24 = 0x0018;
constexpr gdi::Pixel kLeftOut = 0x00FFFFFF;  // a mask's white: not drawn

// Low byte first. The casts to unsigned char stop a byte above 0x7F from spreading its sign into
// the high bits. Nothing checks the bounds, so the caller must know that at + 1 is inside.
unsigned U16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t U32(std::string_view b, std::size_t at) {
  return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}
// Bits above the low 16 are dropped.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

// A copy of `from` on a surface of another size (the rest filled with `fill`).
gdi::Surface Resized(const gdi::Surface& from, int width, int height, gdi::Pixel fill) {
  gdi::Surface out(width, height, fill);
  // Rows are copied from the top left, so cells stay where they are as long as the width does not
  // change. A smaller target crops.
  for (int y = 0; y < std::min(height, from.Height()); ++y)
    std::copy_n(from.Row(y), std::min(width, from.Width()), out.Row(y));
  return out;
}

}  // namespace

KW_IMPLEMENT_CLASS(TCustomImageList)
KW_IMPLEMENT_CLASS(TImageList)

void TImageList::Publish(classes::Published<TImageList>& p) {
  // The pictures are not among these properties; DefineProperties adds them as the binary
  // "Bitmap".
  p.Property("AllocBy", &TImageList::AllocBy, &TImageList::SetAllocBy).Default(4);
  p.Property("BlendColor", &TImageList::BlendColor, &TImageList::SetBlendColor).Default(clNone);
  p.Property("BkColor", &TImageList::BkColor, &TImageList::SetBkColor).Default(clNone);
  p.Property("ColorDepth", &TImageList::ColorDepth, &TImageList::SetColorDepth).Default(cdDeviceDependent);
  p.Property("DrawingStyle", &TImageList::DrawingStyle, &TImageList::SetDrawingStyle).Default(dsNormal);
  p.Property("Height", &TImageList::Height, &TImageList::SetHeight).Default(16);
  p.Property("ImageType", &TImageList::ImageType, &TImageList::SetImageType).Default(itImage);
  p.Property("Masked", &TImageList::Masked, &TImageList::SetMasked).Default(true);
  p.Property("ShareImages", &TImageList::ShareImages, &TImageList::SetShareImages).Default(false);
  p.Property("Width", &TImageList::Width, &TImageList::SetWidth).Default(16);
  p.Property("OnChange", &TImageList::OnChange, &TImageList::SetOnChange);
}

TCustomImageList::TCustomImageList(classes::TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() {
  // The links are taken out first and each is detached before it is told. Its handler then sees no
  // list, and a later SetList or destructor of that link does not reach back into this one.
  std::vector<TImageListLink*> links;
  links.swap(links_);
  for (TImageListLink* link : links) {
    link->list_ = nullptr;
    link->Changed();
  }
}

TImageListLink::~TImageListLink() {
  // Leaving the list keeps Change from calling a link that no longer exists.
  if (list_) std::erase(list_->links_, this);
}

void TImageListLink::SetList(TCustomImageList* list) {
  if (list == list_) return;
  if (list_) std::erase(list_->links_, this);
  list_ = list;
  if (list_) list_->links_.push_back(this);
  Changed();
}

void TCustomImageList::SetWidth(int32_t v) {
  // At least 1, because Add divides by the width.
  v = std::max(v, 1);
  if (v == width_) return;
  width_ = v;
  // The strips are laid out for the old cell size, so a new one drops the pictures. While a form
  // is being read they stay, and ReadData sets the size from the stream itself.
  if (!ComponentState().Contains(classes::csReading)) Clear();
}

void TCustomImageList::SetHeight(int32_t v) {
  v = std::max(v, 1);
  if (v == height_) return;
  height_ = v;
  if (!ComponentState().Contains(classes::csReading)) Clear();
}

void TCustomImageList::SetBkColor(TColor c) {
  bkColor_ = c;
  Change();
}

void TCustomImageList::Change() {
  // Walks a copy, since a link may join or leave the list from within its Changed.
  for (TImageListLink* link : std::vector<TImageListLink*>(links_)) link->Changed();
  if (onChange_) onChange_(this);
}

// For edits to the pictures. Change alone only notifies and leaves the stored stream bytes in
// place, which ReadData relies on.
void TCustomImageList::Changed() {
  stored_.clear();  // from now on the pictures are written as they are
  Change();
}

TRect TCustomImageList::Cell(int index) const {
  // With 16 by 16 pictures, index 6 gives x = 2 * 16 = 32 and y = 1 * 16 = 16.
  int x = index % kPerRow * width_, y = index / kPerRow * height_;
  return {x, y, x + width_, y + height_};
}

void TCustomImageList::Clear() {
  count_ = 0;
  images_ = gdi::Surface();
  masks_ = gdi::Surface();
  Changed();
}

// Returns the index of the first picture added, or -1 when there is no image to add.
int TCustomImageList::Add(const TBitmap* image, const TBitmap* mask) {
  if (!image || image->Empty()) return -1;
  int first = count_;
  // A wide image is cut into several pictures: 50 pixels at width 16 make 3, and the last 2 pixels
  // are ignored. A narrower image still counts as one.
  int pictures = std::max(1, image->Width() / width_);
  // Rounded up to whole rows: 3 pictures plus 2 new ones need (5 + 3) / 4 = 2.
  int rows = (count_ + pictures + kPerRow - 1) / kPerRow;
  images_ = Resized(images_, kPerRow * width_, rows * height_, 0);
  masks_ = Resized(masks_, kPerRow * width_, rows * height_, kLeftOut);
  for (int i = 0; i < pictures; ++i) {
    TRect cell = Cell(count_ + i);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        int sx = i * width_ + x;
        images_.SetPixelAt(cell.left + x, cell.top + y, image->Surface().PixelAt(sx, y) & 0x00FFFFFF);
        // Any mask colour but black leaves the pixel out. Without a mask, or with Masked off, the
        // whole picture is drawn.
        bool leftOut = masked_ && mask && !mask->Empty() && (mask->Surface().PixelAt(sx, y) & 0x00FFFFFF) != 0;
        masks_.SetPixelAt(cell.left + x, cell.top + y, leftOut ? kLeftOut : 0);
      }
  }
  // Raised only now, because the loop places its cells from the old count.
  count_ += pictures;
  Changed();
  return first;
}

int TCustomImageList::AddMasked(const TBitmap* image, TColor maskColor) {
  if (!image || image->Empty()) return -1;
  TBitmap mask;
  // Starts black, meaning drawn; only pixels of the mask colour turn white.
  mask.Surface() = gdi::Surface(image->Width(), image->Height(), 0);
  gdi::Pixel key = gdi::ColorToPixel(ColorToRGB(maskColor));
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x)
      if ((image->Surface().PixelAt(x, y) & 0x00FFFFFF) == key) mask.Surface().SetPixelAt(x, y, kLeftOut);
  return Add(image, &mask);
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= count_) throw rtl::EInvalidOperation("Image list index out of bounds");
  // Closes the gap by moving each later picture one cell down, in rising order so that a cell is
  // read before it is overwritten. The strips keep their size.
  for (int i = index; i + 1 < count_; ++i) {
    TRect to = Cell(i), from = Cell(i + 1);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        images_.SetPixelAt(to.left + x, to.top + y, images_.PixelAt(from.left + x, from.top + y));
        masks_.SetPixelAt(to.left + x, to.top + y, masks_.PixelAt(from.left + x, from.top + y));
      }
  }
  --count_;
  Changed();
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) const {
  if (!image) return;
  // An index out of range leaves a black picture of the cell size instead of raising, unlike
  // Delete.
  image->Surface() = gdi::Surface(width_, height_, 0);
  if (index < 0 || index >= count_) return;
  TRect cell = Cell(index);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) image->Surface().SetPixelAt(x, y, images_.PixelAt(cell.left + x, cell.top + y));
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= count_) return;
  TRect cell = Cell(index);
  // A stream may come without a mask; its pictures are then drawn whole.
  bool masked = !masks_.Empty();
  // The picture with its mask as opacity, so that the drawing layer leaves the rest alone.
  gdi::Surface picture(width_, height_, 0);
  for (int py = 0; py < height_; ++py)
    for (int px = 0; px < width_; ++px) {
      bool shows = !masked || (masks_.PixelAt(cell.left + px, cell.top + py) & 0x00FFFFFF) == 0;
      picture.Row(py)[px] = shows ? 0xFF000000 | images_.PixelAt(cell.left + px, cell.top + py) : 0;  // opacity on top
    }
  gdi::DC& dc = canvas->DrawingContext();
  if (enabled) {
    DrawPicturePixels(dc, {x, y, x + width_, y + height_}, picture, true, std::nullopt);
    return;
  }
  // Greyed: the shape in the highlight colour a pixel down and right, and in the shadow colour
  // where the darker half of the picture is.
  gdi::Surface light = picture, shadow = picture;
  gdi::Pixel hi = gdi::ColorToPixel(ColorToRGB(clBtnHighlight)), lo = gdi::ColorToPixel(ColorToRGB(clBtnShadow));
  for (int py = 0; py < height_; ++py)
    for (int px = 0; px < width_; ++px) {
      gdi::Pixel p = picture.Row(py)[px];
      // The weights add up to 100, hence the limit of 128 * 100. Grey 127 gives 12700 and is dark,
      // grey 128 gives 12800 and is not.
      int luma = int(p >> 16 & 0xFF) * 30 + int(p >> 8 & 0xFF) * 59 + int(p & 0xFF) * 11;
      // Left-out pixels are 0 and would pass as dark, so the opacity is tested too.
      bool dark = (p >> 24) != 0 && luma < 128 * 100;
      light.Row(py)[px] = dark ? 0xFF000000 | hi : 0;
      shadow.Row(py)[px] = dark ? 0xFF000000 | lo : 0;
    }
  // The highlight goes first, so that the shadow covers it where the two overlap.
  DrawPicturePixels(dc, {x + 1, y + 1, x + 1 + width_, y + 1 + height_}, light, true, std::nullopt);
  DrawPicturePixels(dc, {x, y, x + width_, y + height_}, shadow, true, std::nullopt);
}

void TCustomImageList::ReadData(std::string bytes) {
  std::string_view b(bytes);
  if (b.size() < kHeaderSize || b.substr(0, 2) != "IL") throw gdi::EInvalidGraphic("Invalid image list stream");
  // Read as signed, so that values from 0x8000 up turn negative and are refused below.
  int count = static_cast<int16_t>(U16(b, 4));
  int cx = static_cast<int16_t>(U16(b, 10)), cy = static_cast<int16_t>(U16(b, 12));
  unsigned flags = U16(b, 18);
  std::size_t at = b.find("BM", kHeaderSize);
  // The at + 6 check makes the bitmap's length field, read below at offset 2, safe to reach.
  if (count < 0 || cx <= 0 || cy <= 0 || at == std::string_view::npos || b.size() < at + 6)
    throw gdi::EInvalidGraphic("Invalid image list stream");
  // Both bitmaps are decoded into locals, so an exception here leaves the list as it was.
  gdi::Surface images = gdi::ReadBmp(b.substr(at));
  gdi::Surface masks;
  // A BMP file holds its own length at offset 2, and the mask bitmap follows directly after the
  // first one.
  std::size_t maskAt = at + U32(b, at + 2);
  if ((flags & kMaskFlag) && maskAt + 2 <= b.size() && b.substr(maskAt, 2) == "BM")
    masks = gdi::ReadBmp(b.substr(maskAt));
  width_ = cx;
  height_ = cy;
  count_ = count;
  images_ = std::move(images);
  masks_ = std::move(masks);
  // Moved last, since b looks into these bytes.
  stored_ = std::move(bytes);
  Change();
}

std::string TCustomImageList::WriteData() const {
  // Pictures unchanged since they were read go back byte for byte.
  if (!stored_.empty()) return stored_;
  // At least one row, so that an empty list still has bitmaps to encode. Five pictures give 2 rows
  // and a capacity of 8.
  int rows = std::max(1, (count_ + kPerRow - 1) / kPerRow);
  int capacity = rows * kPerRow;
  std::string out = "IL";
  Put16(out, 0x0101);
  Put16(out, static_cast<unsigned>(count_));
  Put16(out, static_cast<unsigned>(capacity));
  Put16(out, static_cast<unsigned>(allocBy_));
  Put16(out, static_cast<unsigned>(width_));
  Put16(out, static_cast<unsigned>(height_));
  // No colour is written as all ones, low half first.
  uint32_t bk = bkColor_ == clNone ? 0xFFFFFFFFu : ColorToRGB(bkColor_);
  Put16(out, bk & 0xFFFF);
  Put16(out, bk >> 16);
  Put16(out, kColor24 | kMaskFlag);
  for (int i = 0; i < 4; ++i) Put16(out, 0xFFFF);  // no overlays
  gdi::Surface images = Resized(images_, kPerRow * width_, rows * height_, 0);
  gdi::Surface masks = Resized(masks_, kPerRow * width_, rows * height_, kLeftOut);
  // Pictures first, then the mask, in the order ReadData looks for them.
  for (auto* s : {&images, &masks}) {
    std::vector<std::uint8_t> bmp = gdi::EncodeBmp(*s);
    out.append(bmp.begin(), bmp.end());
  }
  return out;
}

void TCustomImageList::DefineProperties(classes::TFiler& filer) {
  TComponent::DefineProperties(filer);
  filer.DefineProperty(
      "Bitmap",
      [this](const classes::TDfmValue& v) {
        if (v.kind != classes::TDfmValue::vaBinary) throw rtl::EConvertError("Invalid property value");
        ReadData(v.Bytes);
      },
      [this] { return classes::TDfmValue::Binary(WriteData()); }, count_ > 0 || !stored_.empty());
}

namespace {
// Runs when the library's statics are initialised, so forms can name the class without
// RegisterImgList having been called.
[[maybe_unused]] const bool kImgListRegistered = (classes::RegisterClass(TImageList::ClassInfo()), true);
}  // namespace

void RegisterImgList() {
  // Repeated calls do not add the palette entry again.
  static std::once_flag once;
  std::call_once(once, [] {
    classes::RegisterClass(TImageList::ClassInfo());
    RegisterComponents("Win32", {&TImageList::ClassInfo()});
  });
}

}  // namespace vcl
