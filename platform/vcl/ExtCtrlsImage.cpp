// TImage: a picture from the form file (or loaded by the program) drawn at its size, centred,
// stretched or scaled in proportion.
#include <algorithm>

#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"

namespace vcl {

// Shows one owned picture inside a control that has no window of its own. Most setters just store
// a flag and ask for a repaint; SetAutoSize goes through PictureChanged, which a change in the
// picture itself also reaches through the handler installed by the constructor. Paint asks
// DestRect for the target rectangle each time, so no scaled size is kept that could go stale.
KW_IMPLEMENT_CLASS(TImage)

void TImage::Publish(classes::Published<TImage>& p) {
  p.Property("Align", &TImage::Align, &TImage::SetAlign).Default(alNone);
  p.Property("Anchors", &TImage::Anchors, &TImage::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  p.Property("Center", &TImage::Center, &TImage::SetCenter).Default(false);
  p.Property("Constraints", &TImage::Constraints, &TImage::SetConstraints);
  p.Property("DragCursor", &TImage::DragCursor, &TImage::SetDragCursor).Default(crDrag);
  p.Property("DragMode", &TImage::DragMode, &TImage::SetDragMode).Default(dmManual);
  p.Property("Enabled", &TImage::Enabled, &TImage::SetEnabled).Default(true);
  p.Property("IncrementalDisplay", &TImage::IncrementalDisplay, &TImage::SetIncrementalDisplay).Default(false);
  p.Property("ParentShowHint", &TImage::ParentShowHint, &TImage::SetParentShowHint).Default(true);
  p.Property("Picture", &TImage::Picture, &TImage::SetPicture);
  p.Property("PopupMenu", &TImage::PopupMenu, &TImage::SetPopupMenu);
  p.Property("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  p.Property("ShowHint", &TImage::ShowHint, &TImage::SetShowHint).Stored(&TImage::IsShowHintStored);
  p.Property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  p.Property("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
  p.Property("Visible", &TImage::Visible, &TImage::SetVisible).Default(true);
  p.Property("OnClick", &TImage::OnClick, &TImage::SetOnClick);
  p.Property("OnDblClick", &TImage::OnDblClick, &TImage::SetOnDblClick);
  p.Property("OnMouseDown", &TImage::OnMouseDown, &TImage::SetOnMouseDown);
  p.Property("OnMouseMove", &TImage::OnMouseMove, &TImage::SetOnMouseMove);
  p.Property("OnMouseUp", &TImage::OnMouseUp, &TImage::SetOnMouseUp);
}

TImage::TImage(classes::TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 105, 105);
  picture_->SetOnChange([this](classes::TObject*) { PictureChanged(); });
}

TImage::~TImage() {
  // The handler captures this, and picture_ is destroyed only after this body ends. Detaching it
  // first keeps a late change from calling PictureChanged on a control that is already being torn
  // down.
  picture_->SetOnChange({});
}

void TImage::PictureChanged() {
  // While a form file is being read, bounds and picture arrive one by one, so no resize is made
  // then. An empty picture leaves the bounds alone instead of collapsing the control.
  if (autoSize_ && !picture_->Empty() && picture_->Width() > 0 && !ComponentState().Contains(classes::csReading) &&
      !ComponentState().Contains(classes::csLoading))
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  Invalidate();
}

void TImage::Loaded() {
  TGraphicControl::Loaded();
  // Makes up for the resize that PictureChanged skipped during loading.
  PictureChanged();
}

void TImage::SetAutoSize(bool v) {
  autoSize_ = v;
  PictureChanged();
}

void TImage::SetCenter(bool v) {
  center_ = v;
  Invalidate();
}

void TImage::SetProportional(bool v) {
  proportional_ = v;
  Invalidate();
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}

void TImage::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

// Proportional alone only shrinks; together with Stretch it also enlarges. The longer side is
// fitted first, then the other if the result overflows: a 200 x 100 picture in a 100 x 30 control
// gets w = 100 and h = 50, which is too tall, so h = 30 and w = 60.
TRect TImage::DestRect() const {
  int w = picture_->Width(), h = picture_->Height();
  int cw = Width(), ch = Height();
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      double aspect = static_cast<double>(w) / h;
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / aspect);
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / aspect);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r{0, 0, w, h};
  // An unscaled picture larger than the control gets a negative offset, which keeps the middles
  // together: 300 wide in 100 shifts by -100.
  if (center_) gdi::OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TCanvas& c = *Canvas();
  if (Designing()) {
    // An outline, so that an empty image can be found on the form.
    c.Pen()->SetStyle(psDash);
    c.Pen()->SetColor(clBlack);
    c.Brush()->SetStyle(bsClear);
    c.Rectangle(0, 0, Width(), Height());
  }
  const gdi::Surface& pixels = picture_->Pixels();
  if (pixels.Empty()) return;
  std::optional<gdi::COLORREF> key;
  // The colour key comes from the first pixel of the last row. The empty check above must come
  // first, or the row index would be -1.
  if (transparent_ && !picture_->HasAlpha()) key = gdi::PixelToColor(pixels.PixelAt(0, pixels.Height() - 1));
  DrawPicturePixels(*c.Handle(), DestRect(), pixels, picture_->HasAlpha(), key);
}

}  // namespace vcl
