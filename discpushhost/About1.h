// Unit About1: the about box of RoundButtonX (form RoundButtonXAbout, stored in the module as
// resource RCDATA TROUNDBUTTONXABOUT), and ShowAboutDialog, which AboutBox calls.
#pragma once

#include "vcl/Buttons.h"
#include "vcl/Forms.h"

namespace About1 {

class TRoundButtonXAbout : public vcl::TForm {
  KW_CLASS(TRoundButtonXAbout, vcl::TForm)
  // Reads the stored form; the glyph is the module's bitmap CTLIMAGE.
  explicit TRoundButtonXAbout(classes::TComponent* owner);

  vcl::TSpeedButton* CtlImage = nullptr;
  vcl::TLabel* NameLbl = nullptr;
  vcl::TLabel* DescLbl = nullptr;
  vcl::TLabel* CopyrightLbl = nullptr;
  vcl::TButton* OkBtn = nullptr;

  static void Publish(classes::Published<TRoundButtonXAbout>& p);
};

// Creates the about box with no owner, shows it modally and frees it when ShowModal returns
// or raises (the exception then goes on to the caller).
void ShowAboutDialog();

}  // namespace About1
