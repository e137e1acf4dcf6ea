// The page of the standard controls.
#include "StandardPage.h"

#include <algorithm>

#include "classes/Streaming.h"
#include "vcl/DesignIntf.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"
#include "vcl/StdReg.h"

namespace showcase {

using rtl::AnsiString;
using namespace rtl::literals;

namespace {
constexpr int kMargin = 8, kGap = 12, kLabelHeight = 16;
}  // namespace

TStandardControls::TStandardControls(classes::TComponent* owner) : TForm(owner) {
  SetCaption("Controles estándar"_ansi);
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(640);
  SetClientHeight(480);
  vcl::RegisterStandardPalette();
  // The pages the class library registers; a package's pages, registered later, are its own.
  std::vector<AnsiString> standard = vcl::PalettePages();
  pages_ = new vcl::TPageControl(this);
  pages_->SetName("Paginas");
  pages_->SetParent(this);
  pages_->SetAlign(vcl::alClient);
  int n = 0;
  for (const AnsiString& page : standard) {
    auto* sheet = new vcl::TTabSheet(this);
    sheet->SetName("Pagina" + rtl::IntToStr(n++));
    sheet->SetCaption(page);
    sheet->SetPageControl(pages_);
    int x = kMargin, y = kMargin, rowHeight = 0;
    for (const classes::TClassInfo* cls : vcl::PaletteClasses(page)) Place(sheet, *cls, x, y, rowHeight);
  }
  if (pages_->PageCount() > 0) pages_->SetActivePageIndex(0);
}

void TStandardControls::Place(vcl::TTabSheet* sheet, const classes::TClassInfo& cls, int& x, int& y, int& rowHeight) {
  if (!cls.CreateComponent) return;
  auto* component = static_cast<classes::TComponent*>(cls.CreateComponent(this));
  auto* control = dynamic_cast<vcl::TControl*>(component);
  int width = 96, height = 32;
  if (control) {
    // Room for what the control shows, within a cell of the flow.
    width = std::clamp(control->Width(), 24, 200);
    height = std::clamp(control->Height(), 16, 120);
  }
  int cellWidth = std::max(width, 96);
  int right = sheet->ClientWidth() > 0 ? sheet->ClientWidth() : ClientWidth() - 2 * kMargin;
  if (x > kMargin && x + cellWidth > right - kMargin) {
    x = kMargin;
    y += rowHeight + kGap;
    rowHeight = 0;
  }
  auto* name = new vcl::TLabel(this);
  name->SetCaption(cls.ClassName);
  name->SetLeft(x);
  name->SetTop(y);
  name->SetParent(sheet);
  int top = y + kLabelHeight;
  if (control) {
    // A control that shows a caption shows its class name, as a designer drops it.
    if (const classes::TPropInfo* caption = cls.FindProperty("Caption"); caption && caption->SetStr)
      caption->SetStr(control, AnsiString(cls.ClassName + 1) + "1");
    // In its cell, not along an edge of the page as a tool or status bar goes by default.
    control->SetAlign(vcl::alNone);
    control->SetBounds(x, top, width, height);
    control->SetParent(sheet);
  } else {
    // A component without a face shows as a box with its class name, as on a designer's form.
    auto* box = new vcl::TPanel(this);
    box->SetBounds(x, top, width, height);
    box->SetCaption(AnsiString(cls.ClassName + 1) + "1");
    box->SetBevelOuter(vcl::bvRaised);
    box->SetParent(sheet);
  }
  rowHeight = std::max(rowHeight, kLabelHeight + height);
  x += cellWidth + kGap;
}

}  // namespace showcase
