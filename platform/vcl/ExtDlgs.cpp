// TOpenPictureDialog: the preview is a paint box that draws the picture scaled down to fit
// (never up), centred, and a label with its size in pixels.
#include "vcl/ExtDlgs.h"

#include <algorithm>
#include <mutex>

#include "rtl/SysUtils.h"
#include "vcl/DesignIntf.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace vcl {

using namespace rtl::literals;

// Adds a picture preview to the open dialog. CreatePreview builds the controls on a host panel,
// UpdatePreview loads the file and refreshes them, and the paint handler reads picture_ at each
// repaint. For that reason picture_ is replaced by an empty bitmap and never left null, while
// image_ and size_ are null again once Execute returns.
KW_IMPLEMENT_CLASS(TOpenPictureDialog)

void TOpenPictureDialog::Publish(classes::Published<TOpenPictureDialog>& p) {
  p.Property("Filter", &TOpenPictureDialog::Filter, &TOpenPictureDialog::SetFilter)
      .Stored(&TOpenPictureDialog::FilterStored);
}

AnsiString TOpenPictureDialog::DefaultPictureFilter() {
  // The filter alternates labels and masks. The \xE1 escape ends where it should only because g is
  // not a hex digit.
  return "Todas (*.bmp;*.png)|*.bmp;*.png|Mapas de bits (*.bmp)|*.bmp|Im\xE1genes PNG (*.png)|*.png";
}

TOpenPictureDialog::TOpenPictureDialog(classes::TComponent* owner) : TOpenDialog(owner), picture_(new TBitmap()) {
  SetFilter(DefaultPictureFilter());
}

TOpenPictureDialog::~TOpenPictureDialog() = default;

void TOpenPictureDialog::CreatePreview(TWinControl* host) {
  image_ = new TPaintBox(host);
  // The box is square, with its height taken from the host's width: a host 200 wide gives 192 x
  // 192, ending at 196, and the label sits at 200.
  image_->SetBounds(4, 4, host->Width() - 8, host->Width() - 8);
  image_->SetParent(host);
  image_->SetOnPaint([this](classes::TObject*) {
    TCanvas& c = *image_->Canvas();
    if (picture_->Empty()) return;
    int w = picture_->Width(), h = picture_->Height(), boxW = image_->Width(), boxH = image_->Height();
    if (w > boxW || h > boxH) {  // scaled down, keeping its proportions
      // Cross-multiplying in 64 bits compares the proportions without rounding or overflow. An 800
      // x 600 picture in a 192 x 192 box becomes 192 x 144, with top at 24. The minimum of 1 keeps
      // very thin pictures visible.
      if (static_cast<int64_t>(w) * boxH > static_cast<int64_t>(h) * boxW) {
        h = std::max(1, static_cast<int>(static_cast<int64_t>(h) * boxW / w));
        w = boxW;
      } else {
        w = std::max(1, static_cast<int>(static_cast<int64_t>(w) * boxH / h));
        h = boxH;
      }
    }
    int left = (boxW - w) / 2, top = (boxH - h) / 2;
    c.StretchDraw(Rect(left, top, left + w, top + h), *picture_);
  });
  size_ = new TLabel(host);
  size_->SetParent(host);
  size_->SetLeft(4);
  size_->SetTop(host->Width());
  size_->SetCaption("");
}

bool TOpenPictureDialog::Execute() {
  bool result = TOpenDialog::Execute();
  image_ = nullptr;  // freed with the dialog's form
  size_ = nullptr;
  picture_ = std::make_unique<TBitmap>();
  return result;
}

void TOpenPictureDialog::UpdatePreview(const AnsiString& path) {
  picture_ = std::make_unique<TBitmap>();
  AnsiString caption;
  if (!path.empty()) {
    try {
      picture_->LoadFromFile(path);
      // Set only after a successful load, so a failed one leaves the label blank.
      caption = rtl::IntToStr(picture_->Width()) + " x " + rtl::IntToStr(picture_->Height());
    } catch (const std::exception&) {
      picture_ = std::make_unique<TBitmap>();  // not a picture this system reads: nothing to show
    }
  }
  if (size_) size_->SetCaption(caption);
  if (image_) image_->Invalidate();
}

void RegisterExtDlgs() {
  static std::once_flag once;
  std::call_once(once, [] {
    classes::RegisterClass(TOpenPictureDialog::ClassInfo());
    RegisterComponents("Dialogs", {&TOpenPictureDialog::ClassInfo()});
  });
}

namespace {
// Registers the class during static initialisation, without waiting for RegisterExtDlgs; the comma
// expression merely gives the constant a value.
[[maybe_unused]] const bool kExtDlgsRegistered = (classes::RegisterClass(TOpenPictureDialog::ClassInfo()), true);
}  // namespace

}  // namespace vcl
