// Registration of the standard controls for streaming and for the palette.
#include "vcl/StdReg.h"

#include <mutex>

#include "vcl/ActnList.h"
#include "vcl/AppEvnts.h"
#include "vcl/Buttons.h"
#include "vcl/CheckLst.h"
#include "vcl/ComCtrls.h"
#include "vcl/DesignIntf.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/ImgList.h"
#include "vcl/Mask.h"
#include "vcl/Menus.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// Registers the standard controls in two stages, each run at most once to completion however often
// it is called. The first gives the form reader its classes and runs during this unit's static
// initialization; the second fills the palette and runs the first before it, so a caller needs no
// set order.
void RegisterStandardControls() {
  static std::once_flag once;
  // Concurrent callers wait here until the registration is done. If it throws, the flag stays
  // unset and the next call starts again from the first class.
  std::call_once(once, [] {
    RegisterStandardClasses();
    // Form files also need classes that no palette call here names: TMenuItem and TAction are
    // written inside their menu or action list.
    classes::RegisterClasses({&TRadioButton::ClassInfo(), &TListBox::ClassInfo(), &TGroupBox::ClassInfo(),
                              &TRadioGroup::ClassInfo(), &TScrollBar::ClassInfo(), &TMemo::ClassInfo(),
                              &TComboBox::ClassInfo(), &TMainMenu::ClassInfo(), &TMenuItem::ClassInfo(),
                              &TActionList::ClassInfo(), &TAction::ClassInfo(), &TBevel::ClassInfo(),
                              &TShape::ClassInfo(), &TPaintBox::ClassInfo(), &TStaticText::ClassInfo(),
                              &TCheckListBox::ClassInfo(), &TBitBtn::ClassInfo()});
    classes::RegisterClasses({&TImage::ClassInfo(), &TScrollBox::ClassInfo(), &TSplitter::ClassInfo()});
    classes::RegisterClasses({&TApplicationEvents::ClassInfo()});
  });
}

void RegisterStandardPalette() {
  static std::once_flag once;
  // This flag must stay separate from the one in RegisterStandardControls, which is called inside:
  // re-entering call_once on the same flag would deadlock.
  std::call_once(once, [] {
    RegisterStandardControls();
    RegisterComponents(
        "Standard", {&TMainMenu::ClassInfo(), &TPopupMenu::ClassInfo(), &TLabel::ClassInfo(), &TEdit::ClassInfo(),
                     &TMemo::ClassInfo(), &TButton::ClassInfo(), &TCheckBox::ClassInfo(), &TRadioButton::ClassInfo(),
                     &TListBox::ClassInfo(), &TComboBox::ClassInfo(), &TScrollBar::ClassInfo(), &TGroupBox::ClassInfo(),
                     &TRadioGroup::ClassInfo(), &TPanel::ClassInfo(), &TActionList::ClassInfo()});
    RegisterComponents("Additional", {&TBitBtn::ClassInfo(), &TSpeedButton::ClassInfo(), &TShape::ClassInfo(),
                                      &TBevel::ClassInfo(), &TStaticText::ClassInfo(), &TCheckListBox::ClassInfo()});
    RegisterGrids();
    RegisterMask();
    RegisterExtCtrlsEdits();
    // Names the same page as the earlier call; folding the two together would register these three
    // ahead of the grid, mask and ExtCtrls edit registrations.
    RegisterComponents("Additional", {&TImage::ClassInfo(), &TScrollBox::ClassInfo(), &TSplitter::ClassInfo()});
    RegisterComponents("Additional", {&TApplicationEvents::ClassInfo()});
    RegisterComCtrls();  // the Win32 page, its units' own
    RegisterComCtrlsDates();
    RegisterImgList();
    RegisterComponents("System", {&TTimer::ClassInfo(), &TPaintBox::ClassInfo()});
    RegisterSpin();     // the Samples page
    RegisterDialogs();  // the Dialogs page
    RegisterExtDlgs();
  });
}

namespace {
// Form files can name the standard controls as soon as the library is loaded.
[[maybe_unused]] const bool kStandardControlsRegistered = (RegisterStandardControls(), true);
}  // namespace

}  // namespace vcl
