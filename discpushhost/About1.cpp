// Unit About1: the about box, read from its stored form.
#include "discpushhost/About1.h"

#include <memory>

#include "activex/AxCtrls.h"
#include "rtl/Resources.h"

namespace About1 {

KW_IMPLEMENT_CLASS(TRoundButtonXAbout)

TRoundButtonXAbout::TRoundButtonXAbout(classes::TComponent* owner) : vcl::TForm(owner) {
  // This must come first: CtlImage is null until the stored form has been read, and SetGlyph below
  // uses it.
  activex::ReadStoredForm(this, rtl::ThisModule());
  vcl::TBitmap glyph;
  glyph.LoadFromResourceName(rtl::ThisModule(), "CTLIMAGE");
  CtlImage->SetGlyph(&glyph);
}

void TRoundButtonXAbout::Publish(classes::Published<TRoundButtonXAbout>& p) {
  // Each string must equal the component's name in the stored form, or the pointer is not filled
  // in.
  p.Field("CtlImage", &TRoundButtonXAbout::CtlImage);
  p.Field("NameLbl", &TRoundButtonXAbout::NameLbl);
  p.Field("DescLbl", &TRoundButtonXAbout::DescLbl);
  p.Field("CopyrightLbl", &TRoundButtonXAbout::CopyrightLbl);
  p.Field("OkBtn", &TRoundButtonXAbout::OkBtn);
}

void ShowAboutDialog() {
  // With no owner to delete the form too, the unique_ptr is its single owner.
  std::unique_ptr<TRoundButtonXAbout> about(new TRoundButtonXAbout(nullptr));
  about->ShowModal();
}

}  // namespace About1
