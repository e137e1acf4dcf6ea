/* The interface header is plain C, and its records have the platform's 64-bit layout. */
#include <stddef.h>

#include "mci/Mmsystem.h"

/* Pins the sizes and offsets of the command records at compile time, then drives wave, recording,
   disc and video devices through mciSendCommandA from plain C. Each kw_c_ function takes a path
   from its caller, opens a device and passes the returned id to every later command, closing it
   before it reports success. The static helpers fill one zeroed record per command. A unit set
   with c_set_format governs the positions and lengths that c_status reads afterwards, so the order
   of those calls matters. */
_Static_assert(sizeof(MCI_GENERIC_PARMS) == 8, "generic");
/* The record is packed: the 4-byte wDeviceID at 8 is followed at once by pointers at 12, 20 and
   28, which ends it at 36. Natural 8-byte alignment would move the first pointer to 16 and the
   size to 40. */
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
  /* Closes before e is looked at, so the device is released even when the status query failed. */
  mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
  return e ? -1 : (long)status.dwReturn;
}

/* ---- The main paths in plain C ---------------------------------------------------------------- */

static DWORD_PTR c_status(MCIDEVICEID id, DWORD item, DWORD flags, DWORD track, MCIERROR* error) {
  MCI_STATUS_PARMS status = {0};
  status.dwItem = item;
  status.dwTrack = track;
  *error = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT | flags, (DWORD_PTR)&status);
  return status.dwReturn;
}

static MCIERROR c_set_format(MCIDEVICEID id, DWORD format) {
  MCI_SET_PARMS set = {0};
  set.dwTimeFormat = format;
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, (DWORD_PTR)&set);
}

static MCIDEVICEID c_open(const char* type, const char* element) {
  MCI_OPEN_PARMSA open = {0};
  DWORD flags = MCI_WAIT | MCI_OPEN_ELEMENT;
  open.lpstrDeviceType = type;
  open.lpstrElementName = element;
  /* Without a type the flag stays out and the device has to be found from the element alone, as in
     the video checks. */
  if (type) flags |= MCI_OPEN_TYPE;
  return mciSendCommandA(0, MCI_OPEN, flags, (DWORD_PTR)&open) ? 0 : open.wDeviceID;
}

/* Each returns 0, or the number of the check that failed. */

/* A 1.5 s WAV at 22 050 Hz: 1500 ms long, 33 075 samples. */
int kw_c_wave_checks(const char* wav) {
  MCIERROR e = 0;
  MCIDEVICEID id = c_open("WaveAudio", wav);
  if (!id) return 1;
  /* The call is evaluated before the right side of ||, so e already holds its result when tested. */
  if (c_status(id, MCI_STATUS_LENGTH, 0, 0, &e) != 1500 || e) return 2;
  if (c_set_format(id, MCI_FORMAT_SAMPLES)) return 3;
  /* The same length in the new unit: 1.5 s × 22 050 samples per second = 33 075. */
  if (c_status(id, MCI_STATUS_LENGTH, 0, 0, &e) != 33075 || e) return 4;
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
  return 0;
}

/* Records 400 ms into a new recording and saves it as `out`. */
int kw_c_record_and_save(const char* out) {
  MCI_OPEN_PARMSA open = {0};
  MCI_RECORD_PARMS rec = {0};
  MCI_SAVE_PARMSA save = {0};
  open.lpstrDeviceType = "waveaudio";
  open.lpstrElementName = "";
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT, (DWORD_PTR)&open)) return 1;
  rec.dwTo = 400;
  /* MCI_WAIT holds the call until the recording reaches dwTo, so the save below finds it finished. */
  if (mciSendCommandA(open.wDeviceID, MCI_RECORD, MCI_TO | MCI_WAIT, (DWORD_PTR)&rec)) return 2;
  save.lpfilename = out;
  if (mciSendCommandA(open.wDeviceID, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, (DWORD_PTR)&save)) return 3;
  mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
  return 0;
}

/* A disc of three tracks: 3 tracks, each starting at track:00:00:00 in TMSF. */
int kw_c_cd_checks(const char* folder) {
  MCIERROR e = 0;
  DWORD t;
  MCIDEVICEID id = c_open("CDAudio", folder);
  if (!id) return 1;
  if (c_status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0, 0, &e) != 3 || e) return 2;
  if (c_set_format(id, MCI_FORMAT_TMSF)) return 3;
  /* Tracks count from 1. The macro keeps the track in the lowest byte, so the start of track 2 is
     plain 2. */
  for (t = 1; t <= 3; ++t)
    if (c_status(id, MCI_STATUS_POSITION, MCI_TRACK, t, &e) != MCI_MAKE_TMSF(t, 0, 0, 0) || e) return 4;
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
  return 0;
}

/* A video of `frames` frames, width × height: its length, natural size and frame-by-frame steps. */
int kw_c_video_checks(const char* avi, DWORD frames, int width, int height) {
  MCIERROR e = 0;
  MCI_ANIM_RECT_PARMS where = {0};
  MCI_ANIM_STEP_PARMS step = {0};
  DWORD i;
  MCIDEVICEID id = c_open(0, avi);
  if (!id) return 1;
  if (c_status(id, MCI_STATUS_LENGTH, 0, 0, &e) != frames || e) return 2;
  if (mciSendCommandA(id, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, (DWORD_PTR)&where)) return 3;
  if (where.rc.right - where.rc.left != width || where.rc.bottom - where.rc.top != height) return 4;
  step.dwFrames = 1;
  /* Position starts at frame 0, so step i must land on frame i. With 12 frames, 11 steps end on
     frame 11, the last. */
  for (i = 1; i < frames; ++i) {
    if (mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_WAIT, (DWORD_PTR)&step)) return 5;
    if (c_status(id, MCI_STATUS_POSITION, 0, 0, &e) != i || e) return 6;
  }
  if (mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE | MCI_WAIT, (DWORD_PTR)&step))
    return 7;
  /* One back from the last frame: 12 frames give 10. The caller must pass at least 2 frames, since
     the unsigned subtraction wraps below that. */
  if (c_status(id, MCI_STATUS_POSITION, 0, 0, &e) != frames - 2 || e) return 8;
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
  return 0;
}
