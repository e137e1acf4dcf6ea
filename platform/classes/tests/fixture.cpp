/*
 * Emits the four fixture classes' implementations in one source file.
 */
#include "fixture.h"

namespace fixture {
KW_IMPLEMENT_CLASS(TPen2)
KW_IMPLEMENT_CLASS(TColumn)
KW_IMPLEMENT_CLASS(TGadget)
KW_IMPLEMENT_CLASS(TPanelForm)
}  // namespace fixture
