// The showcase's page of the class library's standard controls: a page control with one tab
// per standard palette page (Standard, Additional, Win32, System, Dialogs, Samples …), each
// tab showing an instance of every class registered on that page, under its class name. The
// tabs and their contents come from the palette registrations, so a control registered on a
// standard page appears here without a change to this form.
#pragma once

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"

namespace showcase {

class TStandardControls : public vcl::TForm {
 public:
  // Builds the form (640 × 480 client pixels) with the first page chosen.
  explicit TStandardControls(classes::TComponent* owner);
  vcl::TPageControl* Pages() const { return pages_; }

 private:
  // Places one instance of `cls` on `sheet` in the next free place of the flow (x, y), with
  // its class name above it; a component that is not a control shows as a labelled box.
  void Place(vcl::TTabSheet* sheet, const classes::TClassInfo& cls, int& x, int& y, int& rowHeight);
  vcl::TPageControl* pages_;
};

}  // namespace showcase
