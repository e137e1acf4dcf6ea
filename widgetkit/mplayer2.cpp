// Unit mplayer2: the media player's device control (the commands it sends through the media
// control interface, the wait and notify markers, the automatic enabling of its buttons) and
// its button bar (layout, pictures, painting, mouse and keyboard).
#include "widgetkit/mplayer2.h"

#include <cstring>

#include "rtl/Resources.h"
#include "vcl/DesignIntf.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

using namespace rtl::literals;

namespace mplayer2 {

// Sends device commands from a row of buttons and keeps those buttons in step with what the device
// can do. A command merges the one-shot markers of SetWait, SetNotify, SetFrom and SetTo into
// FFlags, sends its record and leaves the result in FError; status queries overwrite both fields,
// so their order matters. Open reads the capabilities, from which FAutoButtons is derived and
// copied to the buttons by DrawAutoButtons. Input enters at Dispatch and reaches the device
// through DoClick and Operate; MM_MCINOTIFY brings the outcome back to MMNotify.
KW_IMPLEMENT_CLASS(TMediaPlayer2)

const AnsiString SNotOpenErr = "No hay ningún dispositivo multimedia abierto"_ansi;
// The fallback of GetErrorMessage, for a code that the multimedia system has no text for.
const AnsiString SMCIUnknownError = "Error desconocido del dispositivo multimedia"_ansi;

namespace {

// Indexed by FDeviceType in Open, so the order has to follow the device type enumeration. Open
// skips the lookup for dtAutoSelect.
const char* const kDeviceTypeNames[] = {"",        "AVIVideo", "CDAudio",   "DAT", "DigitalVideo", "MMMovie",  "Other",
                                        "Overlay", "Scanner",  "Sequencer", "VCR", "Videodisc",    "WaveAudio"};
// Indexed by the same number as TMPButton's Bitmaps, which DrawButton picks by TMPGlyph; the two
// orders have to agree.
const char* const kGlyphPrefix[] = {"EN", "DI", "CL"};
// Indexed by TMPBtnType. LoadBitmaps joins a prefix and a name into a resource name such as
// EN_MPPLAY.
const char* const kButtonNames[] = {"MPPLAY", "MPPAUSE", "MPSTOP",   "MPNEXT", "MPPREV",
                                    "MPSTEP", "MPBACK",  "MPRECORD", "MPEJECT"};

// The order of the buttons on the bar from left to right. Paint and HitTest both walk this list,
// which is what keeps a click on the button drawn under it.
constexpr TMPBtnType kAll[] = {btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject};

// TMSF positions: track in the lowest byte, then minutes, seconds, frames.
int TrackOf(int32_t tmsf) {
  // For example 0x0A050203 is track 3, minute 2, second 5, frame 10.
  return tmsf & 0xFF;
}
int MinutesOf(int32_t tmsf) {
  return (tmsf >> 8) & 0xFF;
}
int SecondsOf(int32_t tmsf) {
  return (tmsf >> 16) & 0xFF;
}

}  // namespace

// ---- Creation and destruction ------------------------------------------------------------------

TMediaPlayer2::TMediaPlayer2(classes::TComponent* owner) : vcl::TCustomControl(owner) {
  // csOpaque tells the parent that this control covers its own rectangle, so nothing behind it
  // needs painting first.
  SetControlStyle(ControlStyle() + vcl::TControlStyle{vcl::csOpaque});
  // The pictures first: the 240 × 30 bar is laid out at once from their minimum size, so a new
  // player reads the same width with or without its window.
  LoadBitmaps();
  SetBounds(Left(), Top(), 240, 30);
  SetTabStop(true);
}

TMediaPlayer2::~TMediaPlayer2() {
  // The close is sent directly instead of through Close(), which would ask for the window handle
  // and repaint a control that is being destroyed. It waits, carries no callback window, and its
  // result is dropped.
  if (FDeviceID != 0) {
    MCI_GENERIC_PARMS parms{};
    mciSendCommandA(FDeviceID, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&parms));
  }
}

// ---- Helpers of the command table ----------------------------------------------------------------

DWORD_PTR TMediaPlayer2::Callback() {
  // The window that receives MM_MCINOTIFY when a command carries MCI_NOTIFY; Dispatch passes that
  // message to MMNotify.
  return reinterpret_cast<DWORD_PTR>(Handle());
}

// Addresses the device in FDeviceID, so Open has to store the new id before the first query. The
// result is returned, not recorded: the caller decides whether it goes into FError.
MCIERROR TMediaPlayer2::Send(UINT message, DWORD flags, void* params) {
  return mciSendCommandA(FDeviceID, message, flags, reinterpret_cast<DWORD_PTR>(params));
}

void TMediaPlayer2::CheckIfOpen() {
  if (!FDeviceOpen) throw EMCIDeviceError(SNotOpenErr);
}

// Starts FFlags for commands that wait by default. Without a marker the result is MCI_WAIT; after
// SetWait(false) it is 0 for one command, and the next one waits again. This assigns FFlags, so
// command-specific bits have to be added afterwards.
void TMediaPlayer2::BuildWait() {
  if (FUseWait) {
    FFlags = FWait ? MCI_WAIT : 0;
    FUseWait = false;
  } else {
    FFlags = MCI_WAIT;
  }
  if (FUseNotify) {
    if (FNotify) FFlags |= MCI_NOTIFY;
    FUseNotify = false;
  }
}

// The mirror of BuildWait for playing and recording, which notify by default and wait only after
// SetWait(true). Waiting here would hold the caller until the playback ends.
void TMediaPlayer2::BuildNotify() {
  if (FUseNotify) {
    FFlags = FNotify ? MCI_NOTIFY : 0;
    FUseNotify = false;
  } else {
    FFlags = MCI_NOTIFY;
  }
  if (FUseWait) {
    if (FWait) FFlags |= MCI_WAIT;
    FUseWait = false;
  }
}

// The value alone cannot tell "set to false" from "not set", hence the separate marker. It lasts
// until a command takes it.
void TMediaPlayer2::SetWait(bool value) {
  FWait = value;
  FUseWait = true;
}
void TMediaPlayer2::SetNotify(bool value) {
  FNotify = value;
  FUseNotify = true;
}
// The marker makes 0 a valid start position, distinct from no start given. Play and StartRecording
// consume it; other commands leave it pending.
void TMediaPlayer2::SetFrom(int32_t value) {
  FFrom = value;
  FUseFrom = true;
}
void TMediaPlayer2::SetTo(int32_t value) {
  FTo = value;
  FUseTo = true;
}

// ---- Open and close ------------------------------------------------------------------------------

void TMediaPlayer2::Open() {
  // An open device is closed first, because FDeviceID has room for a single device.
  if (FDeviceOpen) Close();
  MCI_OPEN_PARMSA parms{};
  if (FDeviceType != dtAutoSelect) parms.lpstrDeviceType = kDeviceTypeNames[FDeviceType];
  parms.lpstrElementName = FFileName.c_str();
  // Comes before the open flags below, since BuildWait assigns FFlags and would wipe them.
  BuildWait();
  // The flag is what makes the element name count, so an empty file name opens the device by its
  // type alone.
  if (!FFileName.empty()) FFlags |= MCI_OPEN_ELEMENT;
  if (FDeviceType != dtAutoSelect) FFlags |= MCI_OPEN_TYPE;
  if (FShareable) FFlags |= MCI_OPEN_SHAREABLE;
  parms.dwCallback = Callback();
  // Device id 0, because no id exists yet; the driver returns it in the record.
  FError = mciSendCommandA(0, MCI_OPEN, FFlags, reinterpret_cast<DWORD_PTR>(&parms));
  // A failed open throws before any state changes, so FDeviceOpen stays false and FDeviceID keeps
  // its value. The message is built from the FError just stored.
  if (FError != 0) throw EMCIDeviceError(GetErrorMessage());
  // Both fields have to be set before the queries below: GetLength throws while FDeviceOpen is
  // false, and Send uses FDeviceID.
  FDeviceOpen = true;
  FDeviceID = parms.wDeviceID;
  // Step and Back move by a tenth of the length: 250 gives 25, and a length under 10 gives 0. The
  // length is read in the device's initial time format, before SetTimeFormat may change its unit.
  FFrames = GetLength() / 10;
  GetDeviceCaps();
  // SetDisplay was storing the control only, as no device was open; now it hands that window to
  // the device. The rectangle is read afterwards, so that it describes the picture in its final
  // window.
  if (FHasVideo) {
    SetDisplay(FDisplay);
    const vcl::TRect r = GetDisplayRect();
    FDisplayWidth = r.right - r.left;
    FDisplayHeight = r.bottom - r.top;
  }
  // StepTrack moves by tracks only in the TMSF format; in the others it seeks to the start or the
  // end.
  if (FDeviceType == dtCDAudio || FDeviceType == dtVideodisc) SetTimeFormat(tfTMSF);
  // Next and Previous are offered for any device; the rest follow the capabilities. Pause and Stop
  // are left out until something plays or records.
  FAutoButtons = TButtonSet{btNext, btPrev};
  if (FCanStep) FAutoButtons.Include(btStep).Include(btBack);
  if (FCanPlay) FAutoButtons.Include(btPlay);
  if (FCanRecord) FAutoButtons.Include(btRecord);
  if (FCanEject) FAutoButtons.Include(btEject);
  // A device can be playing already when it is opened, for instance a shared one; Pause and Stop
  // are then enabled instead of Play and Record.
  if (GetMode() == mpPlaying) AutoButtonSet(btPlay);
  DrawAutoButtons();
}

// Fills the single flags and the FCapabilities set together; they have to stay in agreement. Needs
// an open device and is called by Open.
void TMediaPlayer2::GetDeviceCaps() {
  FCapabilities = {};
  FCanStep = false;
  // The record starts zeroed and the result code is not examined, so an item left unanswered reads
  // as not supported.
  auto ask = [&](DWORD item) {
    MCI_GETDEVCAPS_PARMS parms{};
    parms.dwItem = item;
    Send(MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM | MCI_WAIT, &parms);
    return parms.dwReturn;
  };
  FCanPlay = (ask(MCI_GETDEVCAPS_CAN_PLAY) & 0xFF) != 0;
  if (FCanPlay) FCapabilities.Include(mpCanPlay);
  FCanRecord = (ask(MCI_GETDEVCAPS_CAN_RECORD) & 0xFF) != 0;
  if (FCanRecord) FCapabilities.Include(mpCanRecord);
  FCanEject = (ask(MCI_GETDEVCAPS_CAN_EJECT) & 0xFF) != 0;
  if (FCanEject) FCapabilities.Include(mpCanEject);
  FHasVideo = (ask(MCI_GETDEVCAPS_HAS_VIDEO) & 0xFF) != 0;
  if (FHasVideo) FCapabilities.Include(mpUsesWindow);
  // The low byte of the device type, as the answer is read.
  const DWORD type = ask(MCI_GETDEVCAPS_DEVICE_TYPE) & 0xFF;
  // Stepping is inferred from the kind of device rather than asked for. Both sides are cut to the
  // low byte: MCI_DEVTYPE_DIGITAL_VIDEO is 520, which compares as 8.
  for (DWORD steppable : {MCI_DEVTYPE_ANIMATION, MCI_DEVTYPE_DIGITAL_VIDEO, MCI_DEVTYPE_OVERLAY, MCI_DEVTYPE_VCR})
    if (type == (steppable & 0xFF)) FCanStep = true;
  if (FCanStep) FCapabilities.Include(mpCanStep);
  // The source size of the picture. For a device with video Open replaces it with the size of the
  // destination rectangle.
  MCI_ANIM_RECT_PARMS where{};
  FError = Send(MCI_WHERE, MCI_ANIM_WHERE_SOURCE, &where);
  FDisplayWidth = where.rc.right - where.rc.left;
  FDisplayHeight = where.rc.bottom - where.rc.top;
}

void TMediaPlayer2::Close() {
  // Closing twice, or before any open, does nothing and does not throw.
  if (FDeviceID == 0) return;
  BuildWait();
  MCI_GENERIC_PARMS parms{Callback()};
  FError = Send(MCI_CLOSE, FFlags, &parms);
  // After a failed close the player still counts as open and keeps its id; the reason is in
  // FError.
  if (FError == 0) {
    FDeviceOpen = false;
    FDeviceID = 0;
    FAutoButtons = {};
    // Nothing of the closed device is kept: the player reads as one that never opened one.
    FCapabilities = {};
    // AutoButtonSet consults these flags, so a stale one would enable a button for a device that
    // is gone.
    FCanPlay = FCanStep = FCanEject = FCanRecord = FHasVideo = false;
    FFrames = 0;
    FDisplayWidth = FDisplayHeight = 0;
    // Notifications the closed device left in the queue (a play it aborted) are dropped, so
    // that they cannot reach a device opened next under the same id.
    if (HandleAllocated()) {
      win::MSG stale{};
      while (win::PeekMessage(stale, Handle(), MM_MCINOTIFY, MM_MCINOTIFY, win::PM_REMOVE)) {
      }
    }
    DrawAutoButtons();
  }
}

// ---- Transport -------------------------------------------------------------------------------------

template <typename Parms>
void TMediaPlayer2::TakeFromTo(Parms& parms) {
  // Call it after BuildNotify, which assigns FFlags and would erase the two bits set here. A
  // marker is cleared once its value is in the record, so the range applies to one command.
  if (FUseFrom) {
    FFlags |= MCI_FROM;
    parms.dwFrom = DWORD(FFrom);
    FUseFrom = false;
  }
  if (FUseTo) {
    FFlags |= MCI_TO;
    parms.dwTo = DWORD(FTo);
    FUseTo = false;
  }
}

void TMediaPlayer2::Play() {
  CheckIfOpen();
  // Restarts a medium that stands at its end, unless the caller gave a range. The check runs
  // before BuildNotify because both queries overwrite FFlags.
  if (FAutoRewind && !FUseFrom && !FUseTo && GetPosition() == GetLength()) Rewind();
  BuildNotify();
  MCI_PLAY_PARMS parms{};
  parms.dwCallback = Callback();
  TakeFromTo(parms);
  FError = Send(MCI_PLAY, FFlags, &parms);
}

void TMediaPlayer2::StartRecording() {
  CheckIfOpen();
  BuildNotify();
  MCI_RECORD_PARMS parms{};
  parms.dwCallback = Callback();
  TakeFromTo(parms);
  FError = Send(MCI_RECORD, FFlags, &parms);
}

// Stops without touching the button sets: the press handlers or MMNotify update those.
void TMediaPlayer2::Stop() {
  CheckIfOpen();
  BuildWait();
  MCI_GENERIC_PARMS parms{Callback()};
  FError = Send(MCI_STOP, FFlags, &parms);
}

void TMediaPlayer2::PauseOnly() {
  CheckIfOpen();
  BuildWait();
  MCI_GENERIC_PARMS parms{Callback()};
  FError = Send(MCI_PAUSE, FFlags, &parms);
}

// A toggle: playing pauses, paused resumes, and in the remaining modes no command is sent. The
// mode is asked of the device, so a pause made elsewhere is noticed too.
void TMediaPlayer2::Pause() {
  CheckIfOpen();
  const TMPModes mode = GetMode();
  if (mode == mpPlaying)
    PauseOnly();
  else if (mode == mpPaused)
    Resume();
}

void TMediaPlayer2::Resume() {
  CheckIfOpen();
  // Notifies by default, as BuildNotify, but the markers stay until the command succeeds.
  DWORD flags = FUseNotify ? (FNotify ? MCI_NOTIFY : 0) : MCI_NOTIFY;
  if (FUseWait && FWait) flags |= MCI_WAIT;
  FFlags = flags;
  MCI_GENERIC_PARMS parms{Callback()};
  FError = Send(MCI_RESUME, FFlags, &parms);
  // The markers are cleared only on success because the fallback Play needs them: its BuildNotify
  // then applies the same SetWait or SetNotify the caller meant for the resume.
  if (FError == 0) {
    FUseNotify = false;
    FUseWait = false;
  } else {
    Play();
  }
}

void TMediaPlayer2::Rewind() {
  CheckIfOpen();
  MCI_SEEK_PARMS parms{};
  parms.dwCallback = Callback();
  // Waits, so that the play or step that follows begins at the start. It bypasses FFlags, FError
  // and the markers, leaving those for the command that asked for the rewind.
  Send(MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &parms);
}

// The value is in the current time format; under tfTMSF it is the packed form that TrackOf and its
// neighbours unpack.
void TMediaPlayer2::SetPosition(int32_t value) {
  CheckIfOpen();
  BuildWait();
  FFlags |= MCI_TO;
  MCI_SEEK_PARMS parms{};
  parms.dwCallback = Callback();
  parms.dwTo = DWORD(value);
  FError = Send(MCI_SEEK, FFlags, &parms);
}

void TMediaPlayer2::Step() {
  CheckIfOpen();
  if (!FHasVideo) return;
  // Runs before BuildWait, since the two queries would overwrite the flags it builds.
  if (FAutoRewind && GetPosition() == GetLength()) Rewind();
  BuildWait();
  FFlags |= MCI_ANIM_STEP_FRAMES;
  MCI_ANIM_STEP_PARMS parms{};
  parms.dwCallback = Callback();
  // The step size computed once in Open, not a single frame.
  parms.dwFrames = DWORD(FFrames);
  FError = Send(MCI_STEP, FFlags, &parms);
}

void TMediaPlayer2::Back() {
  CheckIfOpen();
  if (!FHasVideo) return;
  BuildWait();
  // The same step as in Step, with the reverse bit giving the direction. There is no rewind check.
  FFlags |= MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE;
  MCI_ANIM_STEP_PARMS parms{};
  parms.dwCallback = Callback();
  parms.dwFrames = DWORD(FFrames);
  FError = Send(MCI_STEP, FFlags, &parms);
}

void TMediaPlayer2::Eject() {
  CheckIfOpen();
  // Returns before BuildWait, so a pending marker survives for the next command.
  if (!FCanEject) return;
  BuildWait();
  FFlags |= MCI_SET_DOOR_OPEN;
  MCI_SET_PARMS parms{};
  parms.dwCallback = Callback();
  FError = Send(MCI_SET, FFlags, &parms);
}

void TMediaPlayer2::Save() {
  CheckIfOpen();
  // Saves under the name the player opens from; with no name there is nothing to write to and the
  // call ends silently.
  if (FFileName.empty()) return;
  BuildWait();
  FFlags |= MCI_SAVE_FILE;
  MCI_SAVE_PARMSA parms{};
  parms.dwCallback = Callback();
  parms.lpfilename = FFileName.c_str();
  FError = Send(MCI_SAVE, FFlags, &parms);
}

void TMediaPlayer2::Next() {
  StepTrack(true);
}

void TMediaPlayer2::Previous() {
  StepTrack(false);
}

// Outside TMSF, forward seeks to the end and backward to the start. In TMSF the target is a track
// start, reached by a seek, or by a new play if the device is playing, so that the sound goes on.
void TMediaPlayer2::StepTrack(bool forward) {
  CheckIfOpen();
  BuildWait();
  DWORD flags = FFlags;  // the queries below keep their own flags in Flags
  MCI_SEEK_PARMS parms{};
  if (GetTimeFormat() != tfTMSF) {
    flags |= forward ? MCI_SEEK_TO_END : MCI_SEEK_TO_START;
  } else {
    const int32_t position = GetPosition();
    const int track = TrackOf(position);
    int32_t target;
    if (forward) {
      const int32_t tracks = GetTracks();
      // On the last track the target is that track's own start: with 12 tracks, 11 leads to 12 and
      // 12 to 12.
      target = GetTrackPosition(track == tracks ? tracks : track + 1);
    } else {
      const int32_t start = GetTrackPosition(track);
      target = start;
      // Back first returns to the start of the current track, and goes one further only from
      // within its first second. If track 3 starts at 00:00, position 00:05 leads to track 3 and
      // 00:00 plus 40 frames to track 2. Frames are ignored, and track 1 has no predecessor.
      if (track != 1 && MinutesOf(position) == MinutesOf(start) && SecondsOf(position) == SecondsOf(start))
        target = GetTrackPosition(track - 1);
    }
    if (GetMode() == mpPlaying) {
      // SetFrom also keeps Play from applying the automatic rewind.
      SetFrom(target);
      Play();
      // The press handlers pass FCurrentButton to AutoButtonSet after the command. As btPlay it
      // leaves Pause and Stop enabled; as Next or Previous it would mark the device as stopped.
      FCurrentButton = btPlay;
      return;
    }
    flags |= MCI_TO;
    parms.dwTo = DWORD(target);
  }
  parms.dwCallback = Callback();
  // Restores the flags that the queries above replaced.
  FFlags = flags;
  FError = Send(MCI_SEEK, FFlags, &parms);
}

// ---- Status queries --------------------------------------------------------------------------------

// Sends one status request; the record starts zeroed, so a failed query answers 0.
DWORD_PTR TMediaPlayer2::StatusQuery(DWORD flags, DWORD item, DWORD track, bool record) {
  MCI_STATUS_PARMS parms{};
  parms.dwItem = item;
  parms.dwTrack = track;
  FFlags = flags;
  const MCIERROR e = Send(MCI_STATUS, FFlags, &parms);
  // Track queries pass false, so a failed one does not replace the result of the last recorded
  // request.
  if (record) FError = e;
  return e == 0 ? parms.dwReturn : 0;
}

// Does not check for an open device, so it does not throw without one.
int32_t TMediaPlayer2::GetPosition() {
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_POSITION, 0, true));
}
int32_t TMediaPlayer2::GetStart() {
  CheckIfOpen();
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_STATUS_START | MCI_WAIT, MCI_STATUS_POSITION, 0, true));
}
int32_t TMediaPlayer2::GetLength() {
  CheckIfOpen();
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_LENGTH, 0, true));
}
int32_t TMediaPlayer2::GetTracks() {
  CheckIfOpen();
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_NUMBER_OF_TRACKS, 0, true));
}
// A mode the device does not report (no device open, a failed query) reads as not ready.
TMPModes TMediaPlayer2::GetMode() {
  const DWORD_PTR mode = StatusQuery(MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_MODE, 0, true);
  // The lower bound also catches the 0 of a failed query. The cast relies on TMPModes following
  // the order of the MCI_MODE constants: MCI_MODE_PLAY is 526, less 524 gives 2.
  if (mode < MCI_MODE_NOT_READY || mode > MCI_MODE_OPEN) return mpNotReady;
  return TMPModes(mode - MCI_MODE_NOT_READY);
}
TMPTimeFormats TMediaPlayer2::GetTimeFormat() {
  CheckIfOpen();
  const DWORD_PTR format = StatusQuery(MCI_STATUS_ITEM | MCI_WAIT, MCI_STATUS_TIME_FORMAT, 0, true);
  // The enumeration shares its numbers with the MCI formats, as SetTimeFormat passes the value
  // through unchanged. Anything beyond tfTMSF reads as milliseconds.
  return format <= tfTMSF ? TMPTimeFormats(format) : tfMilliseconds;
}
int32_t TMediaPlayer2::GetTrackLength(int32_t track) {
  CheckIfOpen();
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT, MCI_STATUS_LENGTH, DWORD(track), false));
}
int32_t TMediaPlayer2::GetTrackPosition(int32_t track) {
  // Unlike GetTrackLength it makes no check of its own; StepTrack has already made it.
  return int32_t(StatusQuery(MCI_STATUS_ITEM | MCI_TRACK | MCI_WAIT, MCI_STATUS_POSITION, DWORD(track), false));
}

// The time format changes before the call returns: the request waits instead of notifying a
// window that nobody named.
void TMediaPlayer2::SetTimeFormat(TMPTimeFormats value) {
  MCI_SET_PARMS parms{};
  parms.dwTimeFormat = value;
  // Assigned without BuildWait, so pending wait and notify markers stay for the next command.
  FFlags = MCI_SET_TIME_FORMAT | MCI_WAIT;
  FError = Send(MCI_SET, FFlags, &parms);
}

AnsiString TMediaPlayer2::GetErrorMessage() {
  std::vector<char> buffer(4096);
  // Describes the current FError, so it has to be called before another request replaces that
  // value.
  if (mciGetErrorStringA(FError, buffer.data(), UINT(buffer.size()))) return AnsiString(buffer.data());
  return SMCIUnknownError;
}

// ---- Display -----------------------------------------------------------------------------------------

void TMediaPlayer2::SetDisplay(vcl::TWinControl* value) {
  // With no open video device the control is just remembered, and Open applies it later.
  // FreeNotification makes sure that Notification hears of the control's destruction, so FDisplay
  // cannot dangle.
  if (!value || !FDeviceOpen || !FHasVideo) {
    FDisplay = value;
    if (value) value->FreeNotification(this);
    return;
  }
  MCI_ANIM_WINDOW_PARMSA parms{};
  parms.hWnd = value->Handle();
  FError = Send(MCI_WINDOW, MCI_ANIM_WINDOW_HWND | MCI_WAIT, &parms);
  if (FError == 0) {
    FDisplay = value;
    value->FreeNotification(this);
  } else {
    // A window the device refused is not kept, so FDisplay names no control that shows no picture.
    FDisplay = nullptr;
  }
}

void TMediaPlayer2::SetOrigDisplay() {
  if (!FDeviceOpen || !FHasVideo) return;
  MCI_ANIM_WINDOW_PARMSA parms{};
  // A null window handle returns the picture to the device's own default window. FDisplay is left
  // as it is.
  parms.hWnd = nullptr;
  FError = Send(MCI_WINDOW, MCI_ANIM_WINDOW_HWND | MCI_WAIT, &parms);
}

void TMediaPlayer2::SetDisplayRect(const vcl::TRect& rect) {
  if (!FDeviceOpen || !FHasVideo) return;
  MCI_ANIM_RECT_PARMS parms{};
  parms.rc = rect;
  // When right and bottom are both 0, the remembered size is filled in: (10, 20, 0, 0) with a 320
  // × 240 picture is sent as (10, 20, 320, 240). A single zero is passed on unchanged.
  if (rect.right == 0 && rect.bottom == 0) parms.rc = RECT{rect.left, rect.top, FDisplayWidth, FDisplayHeight};
  FError = Send(MCI_PUT, MCI_ANIM_RECT | MCI_ANIM_PUT_DESTINATION, &parms);
}

// Without an open video device no request is sent and the rectangle is empty.
vcl::TRect TMediaPlayer2::GetDisplayRect() {
  if (!FDeviceOpen || !FHasVideo) return {};
  MCI_ANIM_RECT_PARMS parms{};
  FError = Send(MCI_WHERE, MCI_ANIM_WHERE_DESTINATION, &parms);
  return parms.rc;
}

void TMediaPlayer2::Notification(classes::TComponent* component, classes::TOperation operation) {
  vcl::TCustomControl::Notification(component, operation);
  if (operation == classes::opRemove && component == FDisplay && FDisplay) {
    // The device lets go of the window before the control disappears; after that the pointer is
    // dropped.
    if (FDeviceOpen) SetOrigDisplay();
    FDisplay = nullptr;
  }
}

void TMediaPlayer2::Loaded() {
  vcl::TCustomControl::Loaded();
  // SetBounds skipped the layout while loading, so it is made up for here.
  WMSize();
  // Comes last, when the file name, device type and display have been read. A failing open throws
  // out of Loaded.
  if (FAutoOpen && !Designing()) Open();
}

// ---- Automatic enabling and events ---------------------------------------------------------------------

void TMediaPlayer2::AutoButtonSet(TMPBtnType button) {
  switch (button) {
    case btPlay:
    case btRecord:
      FAutoButtons.Exclude(btPlay).Exclude(btRecord).Include(btPause).Include(btStop);
      break;
    // Pause and Stop stay as they were, since a paused device can still be stopped or resumed.
    case btPause:
      if (FCanPlay) FAutoButtons.Include(btPlay);
      if (FCanRecord) FAutoButtons.Include(btRecord);
      break;
    // Next, Previous, Step, Back and Eject count as Stop does: the device is taken to stand still.
    default:
      if (FCanPlay) FAutoButtons.Include(btPlay);
      if (FCanRecord) FAutoButtons.Include(btRecord);
      FAutoButtons.Exclude(btPause).Exclude(btStop);
      break;
  }
}

void TMediaPlayer2::SetAutoEnable(bool value) {
  if (value == FAutoEnable) return;
  FAutoEnable = value;
  // The two sets are kept apart, so switching back and forth loses neither: on copies FAutoButtons
  // to the buttons, off reapplies the set chosen through EnabledButtons.
  if (value)
    DrawAutoButtons();
  else
    SetEnabledButtons(FEnabledButtons);
}

void TMediaPlayer2::MMNotify(vcl::TMessage& message) {
  // A notification of a device that is no longer open here (closed, or replaced by another
  // open) tells nothing about the player and is dropped.
  if (!FDeviceOpen || MCIDEVICEID(message.LParam) != FDeviceID) return;
  // Playback that ran to its end leaves the device stopped without any button press, and this is
  // where the buttons learn of it. The mode is asked, as a superseded notification may arrive
  // while a newer play is running.
  if (FAutoEnable && GetMode() == mpStopped) {
    if (FCanPlay) FAutoButtons.Include(btPlay);
    if (FCanRecord) FAutoButtons.Include(btRecord);
    FAutoButtons.Exclude(btPause).Exclude(btStop);
    DrawAutoButtons();
  }
  switch (message.WParam) {
    case MCI_NOTIFY_SUCCESSFUL:
      FNotifyValue = nvSuccessful;
      break;
    case MCI_NOTIFY_SUPERSEDED:
      FNotifyValue = nvSuperseded;
      break;
    case MCI_NOTIFY_ABORTED:
      FNotifyValue = nvAborted;
      break;
    case MCI_NOTIFY_FAILURE:
      FNotifyValue = nvFailure;
      break;
    // An unknown code keeps the previous FNotifyValue, and the event is still raised.
    default:
      break;
  }
  // Last, so the handler sees the new value and button states and may itself close or reopen the
  // device.
  DoNotify();
}

void TMediaPlayer2::Click(TMPBtnType button, bool& doDefault) {
  if (FOnClick) FOnClick(this, button, doDefault);
}
void TMediaPlayer2::PostClick(TMPBtnType button) {
  if (FOnPostClick) FOnPostClick(this, button);
}
void TMediaPlayer2::DoNotify() {
  if (FOnNotify) FOnNotify(this);
}

// ---- The bar: sets, pictures, layout ----------------------------------------------------------------------

void TMediaPlayer2::LoadBitmaps() {
  FMinButtonSize = {0, 0};
  // The address of a function of this unit finds the module that holds it, so the pictures load
  // even when the code sits in a library rather than in the program.
  const rtl::HMODULE module = rtl::ModuleOfAddress(reinterpret_cast<const void*>(&Register));
  for (TMPBtnType b : kAll) {
    for (int g = 0; g < 3; ++g) {
      auto bitmap = std::make_unique<vcl::TBitmap>();
      try {
        bitmap->LoadFromResourceName(module, AnsiString(kGlyphPrefix[g]) + "_" + kButtonNames[b]);
      } catch (const std::exception&) {
        // A missing picture stays empty; the others give the minimum size.
      }
      FMinButtonSize.x = std::max(FMinButtonSize.x, bitmap->Width());
      FMinButtonSize.y = std::max(FMinButtonSize.y, bitmap->Height());
      // Stored even when loading failed: DrawButton dereferences the pointer and skips pictures of
      // size 0.
      FButtons[b].Bitmaps[g] = std::move(bitmap);
    }
  }
  // Room for the border and bevel around the largest picture: 20 × 16 gives a minimum button of 28
  // × 20.
  FMinButtonSize.x += 8;
  FMinButtonSize.y += 4;
}

void TMediaPlayer2::SetVisible(TButtonSet value) {
  FVisibleButtons = value;
  for (TMPBtnType b : kAll) FButtons[b].Visible = value.Contains(b);
  // While updating or loading, the bar keeps its width and the buttons share it. Otherwise the
  // buttons keep their width and the bar grows or shrinks.
  if (FUpdating || Loading()) {
    FButtonWidth = (Width() - 1) / VisibleButtonCount() + 1;
    Invalidate();
  } else {
    Adjust();
  }
}

void TMediaPlayer2::SetEnabledButtons(TButtonSet value) {
  FEnabledButtons = value;
  for (TMPBtnType b : kAll) FButtons[b].Enabled = value.Contains(b);
  Invalidate();
}

void TMediaPlayer2::SetColored(TButtonSet value) {
  FColoredButtons = value;
  for (TMPBtnType b : kAll) FButtons[b].Colored = value.Contains(b);
  Invalidate();
}

void TMediaPlayer2::DrawAutoButtons() {
  // The step that carries FAutoButtons to the buttons. Changing the set alone alters neither the
  // picture nor what Usable answers.
  for (TMPBtnType b : kAll) FButtons[b].AutoEnabled = FAutoButtons.Contains(b);
  Invalidate();
}

int TMediaPlayer2::VisibleButtonCount() const {
  int n = 0;
  for (auto& b : FButtons) n += b.Visible ? 1 : 0;
  // At least 1, because SetVisible and WMSize divide by it.
  return n == 0 ? 1 : n;
}

void TMediaPlayer2::Adjust() {
  // Neighbours share a border column, so each adds its width less one: 5 buttons of 27 give 5 × 26
  // + 1 = 131.
  SetWidth(VisibleButtonCount() * (FButtonWidth - 1) + 1);
  Invalidate();
}

void TMediaPlayer2::Updating() {
  // Holds back WMSize and the width change of SetVisible until Updated. It is a flag, not a
  // counter: the first Updated ends it, however many calls came before.
  FUpdating = true;
}

void TMediaPlayer2::Updated() {
  FUpdating = false;
  Adjust();
}

bool TMediaPlayer2::Loading() const {
  return ComponentState().Contains(classes::csLoading);
}

// While a form file is read, the width is laid out once at the end (Loaded), when the visible
// buttons are known too; laying out each property as it comes would depend on their order.
void TMediaPlayer2::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  vcl::TCustomControl::SetBounds(left, top, width, height);
  // With a window, WM_SIZE triggers the layout; without one no message comes, so it is called
  // directly.
  if (!HandleAllocated() && !Loading()) WMSize();
}

void TMediaPlayer2::WMSize() {
  if (FUpdating) return;
  const int n = VisibleButtonCount();
  const int minWidth = (FMinButtonSize.x - 1) * n + 1;
  const int minHeight = FMinButtonSize.y;
  // Rounds the bar down to whole buttons: 240 with 9 visible gives 239 / 9 + 1 = 27, hence a bar
  // of 26 × 9 + 1 = 235, if the minimum allows it.
  FButtonWidth = (Width() - 1) / n + 1;
  const int width = std::max((FButtonWidth - 1) * n + 1, minWidth);
  const int height = std::max(Height(), minHeight);
  // Resizing leads back here. The second pass computes the same size from 235 and stops, and it
  // gives FButtonWidth its final value when the minimum width was applied.
  if (width != Width() || height != Height()) SetBounds(Left(), Top(), width, height);
}

// ---- Painting -----------------------------------------------------------------------------------------

void TMediaPlayer2::Paint() {
  vcl::TCanvas* c = Canvas();
  // A clear brush draws the outline without filling; the buttons fill their own area.
  c->Brush()->SetStyle(vcl::bsClear);
  c->Pen()->SetColor(vcl::clWindowFrame);
  c->Pen()->SetWidth(1);
  c->Rectangle(0, 0, Width(), Height());
  int x = 0;
  for (TMPBtnType b : kAll) {
    if (!FButtons[b].Visible) continue;
    DrawButton(b, x);
    // One less than the width, so that the next left border falls on this right border.
    x += FButtonWidth - 1;
  }
}

void TMediaPlayer2::DrawButton(TMPBtnType button, int x) {
  vcl::TCanvas* c = Canvas();
  if (!c->HandleAllocated()) return;
  const int w = FButtonWidth, h = Height();
  // FDown turns false while the mouse is dragged off the button, which shows it raised again.
  const bool pushed = FDown && button == FCurrentButton;
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clBtnFace);
  c->Pen()->SetColor(vcl::clWindowFrame);
  c->Pen()->SetWidth(1);
  c->Rectangle(x, 0, x + w, h);
  // Shadow on the top and left edges looks sunk; highlight there with shadow on the bottom and
  // right looks raised.
  if (pushed) {
    c->Pen()->SetColor(vcl::clBtnShadow);
    c->MoveTo(x + 1, h - 2);
    c->LineTo(x + 1, 1);
    c->LineTo(x + w - 1, 1);
  } else {
    c->Pen()->SetColor(vcl::clBtnHighlight);
    c->MoveTo(x + 1, h - 2);
    c->LineTo(x + 1, 1);
    c->LineTo(x + w - 1, 1);
    c->Pen()->SetColor(vcl::clBtnShadow);
    c->MoveTo(x + 2, h - 2);
    c->LineTo(x + w - 2, h - 2);
    c->LineTo(x + w - 2, 1);
  }
  const TMPButton& entry = FButtons[button];
  bool on;
  // A disabled control greys its buttons, but not in the designer, where the EnabledButtons set is
  // shown even with AutoEnable on.
  if (!Enabled() && !Designing())
    on = false;
  else if (FAutoEnable && !Designing())
    on = entry.AutoEnabled;
  else
    on = entry.Enabled;
  const TMPGlyph glyph = on ? (entry.Colored ? mgColored : mgEnabled) : mgDisabled;
  const vcl::TBitmap& picture = *entry.Bitmaps[glyph];
  const int pw = picture.Width(), ph = picture.Height();
  // Centred by halves: a picture 20 wide in a button of 27 starts at 13 - 10 = 3, and at 4 when
  // pushed.
  int dx = w / 2 - pw / 2, dy = h / 2 - ph / 2;
  if (pushed) {
    ++dx;
    ++dy;
  }
  // Olive pixels are replaced by the brush colour, so the brush has to be still the button face
  // set above.
  if (pw > 0 && ph > 0)
    c->BrushCopy(vcl::TRect{x + dx, dy, x + dx + pw, dy + ph}, picture, vcl::TRect{0, 0, pw, ph}, vcl::clOlive);
  if (HandleAllocated() && win::GetFocus() == Handle() && button == FFocusedButton) {
    vcl::TRect r{x, 0, x + w, h};
    gdi::InflateRect(r, -3, -3);
    if (pushed) gdi::OffsetRect(r, 1, 1);
    // The focus rectangle is drawn by inversion and would vanish if drawn twice; the face painted
    // above gives it a fresh ground each time.
    c->DrawFocusRect(r);
  }
}

// Draws at once, outside a paint message: on the window's own DC when there is one, else the
// next paint shows it.
void TMediaPlayer2::PaintNow() {
  if (!HandleAllocated()) {
    Invalidate();
    return;
  }
  HWND h = Handle();
  gdi::DC* dc = win::GetDC(h);
  if (!dc) return;
  Canvas()->SetHandle(dc);
  Paint();
  // The canvas has to let go of the DC before it is released, or later drawing would use a dead
  // handle.
  Canvas()->SetHandle(nullptr);
  win::ReleaseDC(h, dc);
}

// ---- Mouse and keyboard ---------------------------------------------------------------------------------

bool TMediaPlayer2::Usable(TMPBtnType b) const {
  // The same choice between the two sets as in DrawButton, without the exceptions for the designer
  // and a disabled control.
  return FAutoEnable ? FButtons[b].AutoEnabled : FButtons[b].Enabled;
}

bool TMediaPlayer2::HitTest(int x, TMPBtnType& button, int& left) const {
  int l = 0;
  for (TMPBtnType b : kAll) {
    if (!FButtons[b].Visible) continue;
    // Both ends count, so neighbouring ranges overlap at the shared border and the left button
    // wins. With no hit, the output parameters stay untouched.
    if (l <= x && x <= l + FButtonWidth) {
      button = b;
      left = l;
      return true;
    }
    l += FButtonWidth - 1;
  }
  return false;
}

void TMediaPlayer2::WMLButtonDown(int x, int) {
  TMPBtnType hit = btPlay;
  int left = 0;
  // A press on a button that is off changes nothing, not even the focus.
  if (!HitTest(x, hit, left) || !Usable(hit)) return;
  FCurrentButton = hit;
  if (hit != FFocusedButton) {
    FFocusedButton = hit;
    PaintNow();
  }
  // A click focuses the bar, as it does any windowed control; the focus paint shows the
  // rectangle on the pressed button.
  if (!Designing() && HandleAllocated() && win::GetFocus() != Handle() && CanFocus()) SetFocus();
  // Kept for WMMouseMove, which tests against this rectangle without searching again.
  FCurrentRect = {left, 0, left + FButtonWidth, Height()};
  FPressing = true;
  FDown = true;
  if (HandleAllocated()) {
    HWND h = Handle();
    gdi::DC* dc = win::GetDC(h);
    if (dc) {
      Canvas()->SetHandle(dc);
      DrawButton(FCurrentButton, left);
      Canvas()->SetHandle(nullptr);
      win::ReleaseDC(h, dc);
    }
    // The capture brings moves and the release here even outside the window; without it a button
    // let go elsewhere would stay pressed.
    win::SetCapture(h);
  }
}

void TMediaPlayer2::WMMouseMove(int x, int y) {
  if (!FPressing) return;
  const bool inside = gdi::PtInRect(FCurrentRect, gdi::Point{x, y});
  // Repaints only when the pointer crosses the edge of the button, not on each move.
  if (inside == FDown) return;
  FDown = inside;
  PaintNow();
}

void TMediaPlayer2::WMLButtonUp() {
  win::ReleaseCapture();
  // Clears FPressing on every way out: a command throws when no device is open, and the press
  // would otherwise outlive it.
  struct ClearPress {
    bool& Pressing;
    ~ClearPress() { Pressing = false; }
  } clear{FPressing};
  // Letting go outside the button cancels the click, since FDown is false by then.
  if (FPressing && FDown) {
    // The button is drawn raised before the click, as handlers and waiting commands may take long.
    FDown = false;
    PaintNow();
    DoClick();
    // The buttons follow only a command that succeeded on a device still open; a handler may have
    // closed it. FCurrentButton is read after the click because StepTrack can change it.
    if (FAutoEnable && FError == 0 && FDeviceOpen) {
      AutoButtonSet(FCurrentButton);
      DrawAutoButtons();
    }
  }
}

void TMediaPlayer2::Operate(TMPBtnType button) {
  switch (button) {
    case btPlay:
      Play();
      break;
    case btPause:
      Pause();
      break;
    case btStop:
      Stop();
      break;
    case btNext:
      Next();
      break;
    case btPrev:
      Previous();
      break;
    case btStep:
      Step();
      break;
    case btBack:
      Back();
      break;
    case btRecord:
      StartRecording();
      break;
    case btEject:
      Eject();
      break;
  }
}

void TMediaPlayer2::DoClick() {
  bool doDefault = true;
  Click(FCurrentButton, doDefault);
  // A handler that clears doDefault suppresses both the command and OnPostClick.
  if (!doDefault) return;
  Operate(FCurrentButton);
  DoPostClick();
}

void TMediaPlayer2::DoPostClick() {
  PostClick(FCurrentButton);
}

void TMediaPlayer2::KeyDown(uint16_t& key, vcl::TShiftState) {
  switch (key) {
    case win::VK_SPACE:
      if (FButtons[FFocusedButton].Enabled) {
        // DoClick works on FCurrentButton, so the focused button becomes the current one first.
        // FDown is not set, so the keyboard shows no pushed state.
        FCurrentButton = FFocusedButton;
        DoClick();
        if (FAutoEnable) {
          AutoButtonSet(FCurrentButton);
          DrawAutoButtons();
        }
      }
      break;
    case win::VK_LEFT:
    case win::VK_RIGHT: {
      const int step = key == win::VK_LEFT ? -1 : 1;
      // Walks to the nearest visible button and skips hidden ones: from 0 with 1 hidden, Right
      // leads to 2. There is no wrapping, so at either end the focus stays.
      for (int b = int(FFocusedButton) + step; b >= 0 && b < 9; b += step) {
        if (FButtons[b].Visible) {
          FFocusedButton = TMPBtnType(b);
          Invalidate();
          break;
        }
      }
      break;
    }
    default:
      break;
  }
}

void TMediaPlayer2::Dispatch(vcl::TMessage& m) {
  switch (m.Msg) {
    case win::WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treated as a press, it counts as
    // a click of its own.
    case win::WM_LBUTTONDBLCLK:
      WMLButtonDown(win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam));
      return;
    case win::WM_MOUSEMOVE:
      WMMouseMove(win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam));
      return;
    case win::WM_LBUTTONUP:
      WMLButtonUp();
      return;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      // The base class runs first, so focus handling is complete when the bar is redrawn with or
      // without its focus rectangle.
      vcl::TCustomControl::Dispatch(m);
      PaintNow();
      return;
    case win::WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between controls, and
      // KeyDown would not see them.
      m.Result = win::DLGC_WANTARROWS;
      return;
    case win::WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      KeyDown(key, {});
      return;
    }
    case win::WM_SIZE:
      // The base class takes over the new size first; WMSize computes from Width() and Height().
      vcl::TCustomControl::Dispatch(m);
      WMSize();
      m.Result = 0;
      return;
    case MM_MCINOTIFY:
      MMNotify(m);
      return;
    default:
      vcl::TCustomControl::Dispatch(m);
  }
}

// ---- Publishing and registration ------------------------------------------------------------------------

void TMediaPlayer2::Publish(classes::Published<TMediaPlayer2>& p) {
  // 511 is nine one-bits, one for each button.
  const TButtonSet all = TButtonSet::FromBits(511);
  // A default only decides whether the value is written to the form file; it assigns nothing. It
  // has to match the value a new player starts with, or a form would read back differently.
  p.Property("ColoredButtons", &TMediaPlayer2::ColoredButtons, &TMediaPlayer2::SetColoredButtons).Default(all);
  p.Property("Enabled", &TMediaPlayer2::Enabled, &TMediaPlayer2::SetEnabled).Default(true);
  p.Property("EnabledButtons", &TMediaPlayer2::EnabledButtons, &TMediaPlayer2::SetEnabledButtons).Default(all);
  p.Property("VisibleButtons", &TMediaPlayer2::VisibleButtons, &TMediaPlayer2::SetVisibleButtons).Default(all);
  p.Property("Anchors", &TMediaPlayer2::Anchors, &TMediaPlayer2::SetAnchors)
      .Default(vcl::TAnchors{vcl::akLeft, vcl::akTop});
  p.Property("AutoEnable", &TMediaPlayer2::AutoEnable, &TMediaPlayer2::SetAutoEnable).Default(true);
  p.Property("AutoOpen", &TMediaPlayer2::AutoOpen, &TMediaPlayer2::SetAutoOpen).Default(false);
  p.Property("AutoRewind", &TMediaPlayer2::AutoRewind, &TMediaPlayer2::SetAutoRewind).Default(true);
  p.Property("Constraints", &TMediaPlayer2::Constraints, &TMediaPlayer2::SetConstraints);
  p.Property("DeviceType", &TMediaPlayer2::DeviceType, &TMediaPlayer2::SetDeviceType).Default(dtAutoSelect);
  p.Property("Display", &TMediaPlayer2::Display, &TMediaPlayer2::SetDisplay);
  p.Property("FileName", &TMediaPlayer2::FileName, &TMediaPlayer2::SetFileName);
  p.Property("Shareable", &TMediaPlayer2::Shareable, &TMediaPlayer2::SetShareable).Default(false);
  // The setter has its own name because SetVisible already takes the set of visible buttons.
  p.Property("Visible", &TMediaPlayer2::Visible, &TMediaPlayer2::SetControlVisible).Default(true);
  p.Property("ParentShowHint", &TMediaPlayer2::ParentShowHint, &TMediaPlayer2::SetParentShowHint).Default(true);
  p.Property("ShowHint", &TMediaPlayer2::ShowHint, &TMediaPlayer2::SetShowHint)
      .Stored(&TMediaPlayer2::IsShowHintStored);
  p.Property("PopupMenu", &TMediaPlayer2::PopupMenu, &TMediaPlayer2::SetPopupMenu);
  p.Property("TabOrder", &TMediaPlayer2::TabOrder, &TMediaPlayer2::SetTabOrder).Default(-1);
  p.Property("TabStop", &TMediaPlayer2::TabStop, &TMediaPlayer2::SetTabStop).Default(true);
  p.Property("OnClick", &TMediaPlayer2::OnClick, &TMediaPlayer2::SetOnClick);
  p.Property("OnEnter", &TMediaPlayer2::OnEnter, &TMediaPlayer2::SetOnEnter);
  p.Property("OnExit", &TMediaPlayer2::OnExit, &TMediaPlayer2::SetOnExit);
  p.Property("OnPostClick", &TMediaPlayer2::OnPostClick, &TMediaPlayer2::SetOnPostClick);
  p.Property("OnNotify", &TMediaPlayer2::OnNotify, &TMediaPlayer2::SetOnNotify);
}

// Puts the component on the Samples page of the designer. LoadBitmaps also uses this function's
// address to find the module with the pictures.
void Register() {
  vcl::RegisterComponents("Samples", {&TMediaPlayer2::ClassInfo()});
}

}  // namespace mplayer2
