// Unit RoundButton: the class itself (its registration is in RoundButtonRegister.cpp).
#include "widgetkit/RoundButton.h"

#include <algorithm>

#include "win/SystemControls.h"

namespace RoundButton {

KW_IMPLEMENT_CLASS(TRoundButton)

TRoundButton::TRoundButton(classes::TComponent* owner) : TButton(owner) {
  FCanvas = std::make_unique<vcl::TCanvas>();
}

TRoundButton::~TRoundButton() {
  FCanvas.reset();
}

void TRoundButton::CreateParams(vcl::TCreateParams& params) {
  TButton::CreateParams(params);
  params.Style |= win::BS_OWNERDRAW;
}

void TRoundButton::SetButtonStyle(bool) {
  Refresh();
}

void TRoundButton::Dispatch(vcl::TMessage& m) {
  switch (m.Msg) {
    case win::CN_DRAWITEM:
      CNDrawItem(m);
      return;
    case win::CN_MEASUREITEM:
      CNMeasureItem(m);
      return;
    default:
      TButton::Dispatch(m);
  }
}

void TRoundButton::CNMeasureItem(vcl::TMessage& m) {
  auto* mis = reinterpret_cast<win::MEASUREITEMSTRUCT*>(m.LParam);
  mis->itemWidth = static_cast<win::UINT>(Width());
  mis->itemHeight = static_cast<win::UINT>(Height());
  m.Result = 1;
}

void TRoundButton::CNDrawItem(vcl::TMessage& m) {
  const auto& dis = *reinterpret_cast<const win::DRAWITEMSTRUCT*>(m.LParam);
  if (!dis.hDC) return;
  gdi::DC& target = *dis.hDC;
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  // The face is drawn on a copy of what the request's context shows there, and only the outer
  // ellipse of it is copied back: the inner rim, one pixel smaller to the right and bottom,
  // would otherwise stick out of the outer ellipse by a pixel on the left and top here and
  // there, and the button paints nothing outside its outer ellipse.
  gdi::Surface face(w, h);
  gdi::DC faceDC(face);
  faceDC.BitBlt(0, 0, w, h, target, 0, 0);
  faceDC.SetTextLog(target.Target().GetTextLog());
  DrawFace(faceDC, (dis.itemState & win::ODS_SELECTED) != 0, (dis.itemState & win::ODS_FOCUS) != 0);
  gdi::Surface outline(w, h, 0);
  gdi::DC outlineDC(outline);
  outlineDC.SelectPen({gdi::psSolid, 1, gdi::RGB(255, 255, 255)});
  outlineDC.SelectBrush({gdi::bsSolid, gdi::RGB(255, 255, 255)});
  outlineDC.RoundRect(0, 0, w, h, 2 * w, 2 * h);
  for (int y = 0; y < h; ++y) {
    const gdi::Pixel* row = outline.Row(y);
    int first = 0, last = w - 1;
    while (first < w && row[first] == 0) ++first;
    while (last > first && row[last] == 0) --last;
    if (first < w) target.BitBlt(first, y, last - first + 1, 1, face, first, y);
  }
  m.Result = 1;
}

void TRoundButton::DrawFace(gdi::DC& dc, bool pressed, bool focused) {
  using namespace vcl;
  TRect R = ClientRect();

  // 1. The caption, at most 255 characters (a longer one is cut there).
  char buffer[256];
  AnsiString caption = GetText();
  std::size_t length = std::min<std::size_t>(caption.size(), sizeof buffer - 1);
  std::copy_n(caption.data(), length, buffer);
  buffer[length] = '\0';

  // 2. The first rim colour: light when pressed, dark when released.
  FCanvas->Pen()->SetColor(pressed ? clBtnHighlight : clWindowFrame);
  // 3.-4. Bind the canvas; a solid one-pixel pen and the face colour.
  FCanvas->SetHandle(&dc);
  try {
    FCanvas->Pen()->SetWidth(1);
    FCanvas->Pen()->SetStyle(psSolid);
    FCanvas->Brush()->SetStyle(bsSolid);
    FCanvas->Brush()->SetColor(clBtnFace);
    // 5. The outer ellipse, inscribed in the client rectangle.
    FCanvas->RoundRect(R.left, R.top, R.right, R.bottom, 2 * (R.right - R.left), 2 * (R.bottom - R.top));
    // 6.-7. The other rim colour on the ellipse one pixel smaller to the right and bottom.
    FCanvas->Pen()->SetColor(FCanvas->Pen()->Color() == clWindowFrame ? clBtnHighlight : clWindowFrame);
    FCanvas->RoundRect(R.left, R.top, R.right - 1, R.bottom - 1, 2 * (R.right - R.left) - 2,
                       2 * (R.bottom - R.top) - 2);
    // 8. The focus: a dotted, unfilled ellipse 4 pixels inside.
    if (focused) {
      gdi::InflateRect(R, -4, -4);
      FCanvas->Pen()->SetColor(pressed ? clBtnShadow : clWindowFrame);
      FCanvas->Pen()->SetStyle(psDot);
      FCanvas->Brush()->SetStyle(bsClear);
      FCanvas->RoundRect(R.left, R.top, R.right, R.bottom, 2 * (R.right - R.left), 2 * (R.bottom - R.top));
      gdi::InflateRect(R, 4, 4);
    }
    // 9.-10. Pressed, the caption moves one pixel right and down; the text keeps 5 pixels off.
    if (pressed) gdi::OffsetRect(R, 1, 1);
    gdi::InflateRect(R, -5, -5);
    // 11. The button's font; disabled at run time, the shadow colour.
    FCanvas->SetFont(Font());
    if (!Enabled() && !ComponentState().Contains(classes::csDesigning)) FCanvas->Font()->SetColor(clBtnShadow);
    // 12. One line, centred both ways; & marks the accelerator.
    gdi::DrawText(FCanvas->DrawingContext(), std::string_view(buffer, length), R,
                  gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
  } catch (...) {
    FCanvas->SetHandle(nullptr);
    throw;
  }
  // 13. Let go of the device context.
  FCanvas->SetHandle(nullptr);
}

}  // namespace RoundButton
