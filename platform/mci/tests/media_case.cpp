// See media_case.h.
#include "media_case.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace fixtures {

namespace {

// Drives one media file through the open, queries, seeks, steps, plays and close, and makes
// damaged copies of good files. Error codes are kept for the open and for the waited play to the
// end; other commands may fail on a damaged file without stopping the run, so an opened device
// still reaches its close. The query helpers turn an error into 0, which gives the later steps a
// defined value. Random choices come from the caller's generator, so an equal seed and file repeat
// the same choices.
MCIERROR Status(MCIDEVICEID id, DWORD item, DWORD_PTR& value) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  const MCIERROR e = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&p));
  value = e ? 0 : p.dwReturn;
  return e;
}

DWORD Caps(MCIDEVICEID id, DWORD item) {
  MCI_GETDEVCAPS_PARMS p{};
  p.dwItem = item;
  return mciSendCommandA(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM | MCI_WAIT, DWORD_PTR(&p)) ? 0 : p.dwReturn;
}

MCIERROR PlayWaiting(MCIDEVICEID id, DWORD from, DWORD to) {
  MCI_PLAY_PARMS p{};
  p.dwFrom = from;
  p.dwTo = to;
  return mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO | MCI_WAIT, DWORD_PTR(&p));
}

}  // namespace

MediaOutcome RunMediaCase(const std::string& path, std::mt19937& rng) {
  MediaOutcome outcome;
  MCI_OPEN_PARMSA open{};
  open.lpstrElementName = path.c_str();
  outcome.Open = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, DWORD_PTR(&open));
  // A failed open leaves no device to command or close.
  if (outcome.Open) return outcome;
  const MCIDEVICEID id = open.wDeviceID;
  MCI_SET_PARMS ms{};
  ms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  // The 40 ms stretches below rely on lengths and positions being in milliseconds.
  mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, DWORD_PTR(&ms));
  DWORD_PTR length = 0, value = 0;
  Status(id, MCI_STATUS_LENGTH, length);
  Status(id, MCI_STATUS_MODE, value);
  outcome.HasVideo = Caps(id, MCI_GETDEVCAPS_HAS_VIDEO) != 0;
  Caps(id, MCI_GETDEVCAPS_CAN_PLAY);
  // A damaged file may report any length; the cap keeps len + 1 and middle + kStretch from
  // wrapping in a DWORD.
  const DWORD len = DWORD(std::min<DWORD_PTR>(length, 0xFFFFFFF));
  auto somewhere = [&] { return len ? DWORD(rng() % (len + 1)) : 0; };

  MCI_SEEK_PARMS seek{};
  seek.dwTo = somewhere();
  mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek));
  Status(id, MCI_STATUS_POSITION, value);
  if (outcome.HasVideo) {
    MCI_ANIM_STEP_PARMS step{};
    step.dwFrames = 1;
    mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_WAIT, DWORD_PTR(&step));
    step.dwFrames = 2;
    // One forward and two back ends a frame before the seek position, or meets the start of the
    // clip.
    mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE | MCI_WAIT, DWORD_PTR(&step));
    mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_END | MCI_WAIT, DWORD_PTR(&seek));
    step.dwFrames = 1;
    mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE | MCI_WAIT, DWORD_PTR(&step));
  }
  // Short stretches: 40 ms in the middle and at the end.
  constexpr DWORD kStretch = 40;
  const DWORD middle = somewhere();
  PlayWaiting(id, middle, std::min(len, middle + kStretch));
  // A length of 1000 plays 960 to 1000; a length of 30 plays from 0.
  outcome.PlayToEnd = PlayWaiting(id, len > kStretch ? len - kStretch : 0, len);

  MCI_PLAY_PARMS play{};
  mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&play));
  // A pause of 0 to 14 ms makes the stop meet the play at varying moments.
  std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 15));
  MCI_GENERIC_PARMS generic{};
  mciSendCommandA(id, MCI_STOP, MCI_WAIT, DWORD_PTR(&generic));
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&generic));
  return outcome;
}

std::string Damage(const std::string& good, std::mt19937& rng) {
  std::string bad = good;
  const unsigned kind = rng() % 3;
  // Kind 0 only cuts, 1 only alters bytes, 2 does both. The cut can leave nothing, hence the
  // second check for empty.
  if (kind != 1 && !bad.empty()) bad.resize(rng() % bad.size());
  if (kind != 0 && !bad.empty()) {
    const unsigned flips = 1 + rng() % 8;
    for (unsigned i = 0; i < flips; ++i) {
      const size_t span = (rng() % 2) ? std::min<size_t>(bad.size(), 512) : bad.size();
      const size_t at = rng() % span;
      // Either flips a single bit or replaces the whole byte.
      bad[at] = char((rng() % 2) ? bad[at] ^ (1 << (rng() % 8)) : char(rng()));
    }
  }
  return bad;
}

}  // namespace fixtures
