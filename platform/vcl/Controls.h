// Controls: TControl (bounds, visibility, enabled state, parent, repaint requests), the
// windowless TGraphicControl that paints itself on its own canvas, and TWinControl, the
// container controls sit on.
//
// Painting is what a headless display does: a control or its parent is rendered into a
// surface. Invalidate marks the parent's area as needing paint; the top-level container's
// Update repaints what is marked into its own surface (the window system, when present, does
// the same into a window).
#pragma once

#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

enum TBorderStyle : uint8_t { bsNone = 0, bsSingle = 1 };
KW_ENUM_TYPE(TBorderStyle, "bsNone", "bsSingle")

enum TCursor : int16_t {};
bool CursorToIdent(int64_t cursor, AnsiString& ident);
bool IdentToCursor(const AnsiString& ident, int64_t& cursor);
KW_INTEGER_TYPE(TCursor, CursorToIdent, IdentToCursor)
constexpr TCursor crDefault = TCursor(0);

class TWinControl;

class TControl : public classes::TComponent {
  KW_CLASS(TControl, classes::TComponent)
  explicit TControl(classes::TComponent* owner);
  ~TControl() override;  // leaves its parent

  int32_t Left() const { return left_; }
  void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
  int32_t Top() const { return top_; }
  void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
  int32_t Width() const { return width_; }
  void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
  int32_t Height() const { return height_; }
  void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
  // Moves and sizes the control; the old and the new area are repainted.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  TRect ClientRect() const { return {0, 0, width_, height_}; }
  int32_t ClientWidth() const { return width_; }
  int32_t ClientHeight() const { return height_; }

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c) { cursor_ = c; }
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& h) { hint_ = h; }

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  // Asks for a repaint of the whole control later; nothing happens without a parent.
  virtual void Invalidate();
  // Repaints at once whatever is pending in the top-level container.
  void Update();
  void Repaint();
  // Draws the control with its top-left corner at (x, y) of the device context.
  virtual void PaintTo(gdi::DC& dc, int x, int y) = 0;

  bool HasParent() const override { return true; }
  classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(classes::TComponent* parent) override;

  static void Publish(classes::Published<TControl>& p);

 private:
  friend class TWinControl;  // keeps parent_ in step with its control list
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true, enabled_ = true;
  TCursor cursor_ = crDefault;
  AnsiString hint_;
  TWinControl* parent_ = nullptr;
};

// A control without a window: it paints itself through Paint on its own canvas.
class TGraphicControl : public TControl {
  KW_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(classes::TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }
  void PaintTo(gdi::DC& dc, int x, int y) override;

 protected:
  virtual void Paint();

 private:
  std::unique_ptr<TCanvas> canvas_;
};

// A container of controls. Without a window system it keeps its own surface: Update paints
// the pending area of a top-level container into it.
class TWinControl : public TControl {
  KW_CLASS(TWinControl, TControl)
  explicit TWinControl(classes::TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  TColor Color() const { return color_; }
  void SetColor(TColor c);

  // Marks a rectangle (client coordinates) as needing paint.
  void InvalidateRect(const TRect& rect);
  void Invalidate() override;
  bool PaintPending() const { return !gdi::IsRectEmpty(dirty_); }
  // Paints the pending area into Surface() (top-level containers; others pass it up).
  void UpdateNow();
  const gdi::Surface& Surface() const { return surface_; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  void PaintTo(gdi::DC& dc, int x, int y) override;
  void GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const override;
  bool HasParent() const override { return Parent() != nullptr; }

 protected:
  // Fills the background; containers with a face of their own draw it here.
  virtual void PaintBackground(gdi::DC& dc);

 private:
  std::vector<TControl*> controls_;
  TColor color_ = clBtnFace;
  TRect dirty_;
  gdi::Surface surface_;
};

}  // namespace vcl
