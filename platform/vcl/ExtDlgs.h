// The picture dialogs: TOpenPictureDialog, the open dialog with a picture filter and a preview
// of the picture under the selection (its size below it).
#pragma once

#include <memory>

#include "vcl/Dialogs.h"

namespace vcl {

class TLabel;
class TPaintBox;

class TOpenPictureDialog : public TOpenDialog {
  KW_CLASS(TOpenPictureDialog, TOpenDialog)
  explicit TOpenPictureDialog(classes::TComponent* owner);
  ~TOpenPictureDialog() override;
  bool Execute() override;
  // The filter a new picture dialog has: the pictures this system reads.
  static AnsiString DefaultPictureFilter();
  // The picture the preview shows (empty when the selection is no picture).
  const TBitmap& PreviewPicture() const { return *picture_; }
  static void Publish(classes::Published<TOpenPictureDialog>& p);

 protected:
  int PreviewWidth() const override { return 160; }
  void CreatePreview(TWinControl* host) override;
  void UpdatePreview(const AnsiString& path) override;

 private:
  bool FilterStored() const { return Filter() != DefaultPictureFilter(); }
  std::unique_ptr<TBitmap> picture_;
  TPaintBox* image_ = nullptr;
  TLabel* size_ = nullptr;
};

// The unit's design-time registration: the picture dialog on the palette page "Dialogs".
void RegisterExtDlgs();

}  // namespace vcl
