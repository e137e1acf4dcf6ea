// Image lists: TImageList, a row of pictures of one size (Width by Height) that tool bars,
// list and tree views and buttons draw by index. A form file stores the pictures as the
// property Bitmap in the image list stream format (an "IL" header, the pictures as a bitmap
// of four pictures a row, then their mask); what was read is written back byte for byte
// until the program changes the list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

enum TDrawingStyle : uint8_t { dsFocus, dsSelected, dsNormal, dsTransparent };
KW_ENUM_TYPE(TDrawingStyle, "dsFocus", "dsSelected", "dsNormal", "dsTransparent")
enum TImageType : uint8_t { itImage, itMask };
KW_ENUM_TYPE(TImageType, "itImage", "itMask")
enum TColorDepth : uint8_t { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
KW_ENUM_TYPE(TColorDepth, "cdDeviceDependent", "cd4Bit", "cd8Bit", "cd16Bit", "cd24Bit", "cd32Bit")

class TCustomImageList;

// A control's reference to an image list (a tool bar's Images, a list view's SmallImages):
// it lets go when the list is freed and tells the control when the list changes or goes.
class TImageListLink {
 public:
  explicit TImageListLink(std::function<void()> changed = {}) : changed_(std::move(changed)) {}
  TImageListLink(const TImageListLink&) = delete;
  TImageListLink& operator=(const TImageListLink&) = delete;
  ~TImageListLink();
  TCustomImageList* List() const { return list_; }
  void SetList(TCustomImageList* list);

 private:
  friend class TCustomImageList;
  void Changed() const {
    if (changed_) changed_();
  }
  TCustomImageList* list_ = nullptr;
  std::function<void()> changed_;
};

class TCustomImageList : public classes::TComponent {
  KW_CLASS(TCustomImageList, classes::TComponent)
  explicit TCustomImageList(classes::TComponent* owner);
  ~TCustomImageList() override;

  // A new size empties the list, as the class library does.
  int32_t Width() const { return width_; }
  void SetWidth(int32_t v);
  int32_t Height() const { return height_; }
  void SetHeight(int32_t v);
  int32_t AllocBy() const { return allocBy_; }
  void SetAllocBy(int32_t v) { allocBy_ = v; }
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor c);
  TColor BlendColor() const { return blendColor_; }
  void SetBlendColor(TColor c) { blendColor_ = c; }
  TColorDepth ColorDepth() const { return colorDepth_; }
  void SetColorDepth(TColorDepth d) { colorDepth_ = d; }
  TDrawingStyle DrawingStyle() const { return drawingStyle_; }
  void SetDrawingStyle(TDrawingStyle s) { drawingStyle_ = s; }
  TImageType ImageType() const { return imageType_; }
  void SetImageType(TImageType t) { imageType_ = t; }
  bool Masked() const { return masked_; }
  void SetMasked(bool v) { masked_ = v; }
  bool ShareImages() const { return shareImages_; }
  void SetShareImages(bool v) { shareImages_ = v; }

  int Count() const { return count_; }
  // Draws picture `index` with its top left at (x, y), leaving out what its mask leaves out;
  // a disabled picture is drawn greyed. Nothing for an index outside the list.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;
  // Adds a picture (cut into as many as fit across it) with its mask (white: left out; none:
  // all of it shows); returns the index of the first one added.
  int Add(const TBitmap* image, const TBitmap* mask);
  // As Add, the pixels of `maskColor` left out.
  int AddMasked(const TBitmap* image, TColor maskColor);
  void Delete(int index);
  void Clear();
  // Copies picture `index` into `image`, sized Width by Height.
  void GetBitmap(int index, TBitmap* image) const;

  const classes::TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(classes::TNotifyEvent e) { onChange_ = std::move(e); }

  // The stored pictures as the form file holds them; raises EInvalidGraphic for a stream that
  // is not one.
  void ReadData(std::string bytes);
  std::string WriteData() const;
  void DefineProperties(classes::TFiler& filer) override;

 protected:
  virtual void Change();

 private:
  friend class TImageListLink;
  std::vector<TImageListLink*> links_;
  // Picture `index` in the strip and its mask.
  TRect Cell(int index) const;
  void Changed();
  int32_t width_ = 16, height_ = 16, allocBy_ = 4;
  TColor bkColor_ = clNone, blendColor_ = clNone;
  TColorDepth colorDepth_ = cdDeviceDependent;
  TDrawingStyle drawingStyle_ = dsNormal;
  TImageType imageType_ = itImage;
  bool masked_ = true, shareImages_ = false;
  int count_ = 0;
  gdi::Surface images_, masks_;  // four pictures a row
  std::string stored_;           // the stream as read, while the list is unchanged
  classes::TNotifyEvent onChange_;
};

class TImageList : public TCustomImageList {
  KW_CLASS(TImageList, TCustomImageList)
  explicit TImageList(classes::TComponent* owner) : TCustomImageList(owner) {}
  static void Publish(classes::Published<TImageList>& p);
};

// The unit's design-time registration: TImageList on the palette page "Win32". Form files
// can name the class as soon as the library is loaded.
void RegisterImgList();

}  // namespace vcl
