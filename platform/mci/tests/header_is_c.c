/* The interface header is plain C, and its records have the platform's 64-bit layout. */
#include <stddef.h>

#include "mci/Mmsystem.h"

_Static_assert(sizeof(MCI_GENERIC_PARMS) == 8, "generic");
_Static_assert(sizeof(MCI_OPEN_PARMSA) == 36 && offsetof(MCI_OPEN_PARMSA, wDeviceID) == 8 &&
                   offsetof(MCI_OPEN_PARMSA, lpstrDeviceType) == 12 && offsetof(MCI_OPEN_PARMSA, lpstrAlias) == 28,
               "open");
_Static_assert(sizeof(MCI_PLAY_PARMS) == 16 && offsetof(MCI_PLAY_PARMS, dwTo) == 12, "play");
_Static_assert(sizeof(MCI_SEEK_PARMS) == 12, "seek");
_Static_assert(sizeof(MCI_STATUS_PARMS) == 24 && offsetof(MCI_STATUS_PARMS, dwItem) == 16, "status");
_Static_assert(sizeof(MCI_GETDEVCAPS_PARMS) == 16, "devcaps");
_Static_assert(sizeof(MCI_SET_PARMS) == 16, "set");
_Static_assert(sizeof(MCI_SAVE_PARMSA) == 16, "save");
_Static_assert(sizeof(MCI_INFO_PARMSA) == 20, "info");
_Static_assert(sizeof(MCI_SYSINFO_PARMSA) == 28, "sysinfo");
_Static_assert(sizeof(MCI_ANIM_STEP_PARMS) == 12, "step");
_Static_assert(sizeof(MCI_ANIM_WINDOW_PARMSA) == 28 && offsetof(MCI_ANIM_WINDOW_PARMSA, nCmdShow) == 16, "window");
_Static_assert(sizeof(MCI_ANIM_RECT_PARMS) == 24, "rect");
_Static_assert(sizeof(MCI_WAVE_SET_PARMS) == 48, "wave set");

/* Opens a wave file by its extension from C and answers its length in milliseconds, or -1. */
long kw_c_wave_length(const char* path) {
  MCI_OPEN_PARMSA open = {0};
  open.lpstrElementName = path;
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, (DWORD_PTR)&open)) return -1;
  MCI_STATUS_PARMS status = {0};
  status.dwItem = MCI_STATUS_LENGTH;
  MCIERROR e = mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, (DWORD_PTR)&status);
  mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
  return e ? -1 : (long)status.dwReturn;
}
