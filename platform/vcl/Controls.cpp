// TControl, TGraphicControl and TWinControl.
#include "vcl/Controls.h"

#include <algorithm>

namespace vcl {

using rtl::Format;

namespace {
struct NamedCursor {
  int value;
  const char* name;
};
const NamedCursor kCursors[] = {
    {0, "crDefault"},     {-1, "crNone"},     {-2, "crArrow"},    {-3, "crCross"},     {-4, "crIBeam"},
    {-6, "crSizeNESW"},   {-7, "crSizeNS"},   {-8, "crSizeNWSE"}, {-9, "crSizeWE"},    {-10, "crUpArrow"},
    {-11, "crHourGlass"}, {-12, "crDrag"},    {-13, "crNoDrop"},  {-14, "crHSplit"},   {-15, "crVSplit"},
    {-16, "crMultiDrag"}, {-17, "crSQLWait"}, {-18, "crNo"},      {-19, "crAppStart"}, {-20, "crHelp"},
    {-21, "crHandPoint"}, {-22, "crSizeAll"},
};
}  // namespace

bool CursorToIdent(int64_t cursor, AnsiString& ident) {
  for (const NamedCursor& c : kCursors)
    if (c.value == cursor) {
      ident = c.name;
      return true;
    }
  return false;
}

bool IdentToCursor(const AnsiString& ident, int64_t& cursor) {
  for (const NamedCursor& c : kCursors)
    if (rtl::SameText(c.name, ident)) {
      cursor = c.value;
      return true;
    }
  return false;
}

// ---- TControl --------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TControl)

void TControl::Publish(classes::Published<TControl>& p) {
  p.Property("Left", &TControl::Left, &TControl::SetLeft);
  p.Property("Top", &TControl::Top, &TControl::SetTop);
  p.Property("Width", &TControl::Width, &TControl::SetWidth);
  p.Property("Height", &TControl::Height, &TControl::SetHeight);
  p.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
  p.Property("Hint", &TControl::Hint, &TControl::SetHint);
}

TControl::TControl(classes::TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
  left_ = left;
  top_ = top;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  Invalidate();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  if (parent_) parent_->InvalidateRect(BoundsRect());
  visible_ = v;
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw rtl::EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::Invalidate() {
  if (parent_ && visible_) parent_->InvalidateRect(BoundsRect());
}

void TControl::Update() {
  TControl* top = this;
  while (top->Parent()) top = top->Parent();
  if (auto* w = dynamic_cast<TWinControl*>(top)) w->UpdateNow();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

classes::TComponent* TControl::GetParentComponent() const {
  return parent_;
}

void TControl::SetParentComponent(classes::TComponent* parent) {
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

// ---- TGraphicControl -------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TGraphicControl)

TGraphicControl::TGraphicControl(classes::TComponent* owner) : TControl(owner), canvas_(new TCanvas()) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Paint() {}

void TGraphicControl::PaintTo(gdi::DC& dc, int x, int y) {
  dc.SaveDC();
  dc.OffsetViewportOrg(x, y);
  dc.IntersectClipRect(ClientRect());
  canvas_->SetHandle(&dc);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    dc.RestoreDC();
    throw;
  }
  canvas_->SetHandle(nullptr);
  dc.RestoreDC();
}

// ---- TWinControl -----------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TWinControl)

TWinControl::TWinControl(classes::TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children that outlive us (owned elsewhere) lose their parent.
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw classes::EListError(Format("List index out of bounds (%d)", index));
  return controls_[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) {
  // Only TControl::SetParent calls this, with the control not yet on any parent.
  controls_.push_back(control);
  control->parent_ = this;
  control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(controls_.begin(), controls_.end(), control);
  if (it == controls_.end()) return;
  InvalidateRect(control->BoundsRect());
  controls_.erase(it);
  control->parent_ = nullptr;
}

void TWinControl::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Invalidate();
}

void TWinControl::InvalidateRect(const TRect& rect) {
  TRect clipped;
  if (!gdi::IntersectRect(clipped, rect, ClientRect())) return;
  TRect merged;
  gdi::UnionRect(merged, dirty_, clipped);
  dirty_ = merged;
  if (Parent() && Visible()) {
    TRect onParent = clipped;
    gdi::OffsetRect(onParent, Left(), Top());
    Parent()->InvalidateRect(onParent);
  }
}

void TWinControl::Invalidate() {
  InvalidateRect(ClientRect());
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TControl::SetBounds(left, top, width, height);
  if (!Parent()) surface_.Resize(Width(), Height());
}

void TWinControl::UpdateNow() {
  if (Parent()) {
    Update();
    return;
  }
  if (!PaintPending()) return;
  TRect area = dirty_;
  dirty_ = {};
  if (surface_.Width() != Width() || surface_.Height() != Height()) surface_.Resize(Width(), Height());
  gdi::DC dc(surface_);
  dc.IntersectClipRect(area);
  PaintTo(dc, 0, 0);
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->dirty_ = {};
}

void TWinControl::PaintBackground(gdi::DC& dc) {
  dc.FillRect(ClientRect(), gdi::Brush{gdi::bsSolid, ColorToRGB(color_)});
}

void TWinControl::PaintTo(gdi::DC& dc, int x, int y) {
  dc.SaveDC();
  dc.OffsetViewportOrg(x, y);
  if (dc.IntersectClipRect(ClientRect())) {
    PaintBackground(dc);
    for (TControl* c : controls_)
      if (c->Visible()) c->PaintTo(dc, c->Left(), c->Top());
  }
  dc.RestoreDC();
}

void TWinControl::GetChildren(const std::function<void(classes::TComponent*)>& proc, classes::TComponent* root) const {
  for (TControl* c : controls_)
    if (c->Owner() == root) proc(c);
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent()) proc(Components(i));
}

}  // namespace vcl
