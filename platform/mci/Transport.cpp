// The transport every driver shares: one time line with a clock, the common commands on it,
// the notification rules, and the platform's packed time formats.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "rtl/AnsiString.h"

namespace mci {

namespace {
// Status answers a driver leaves to the transport.
constexpr MCIERROR kNotHandled = 0xFFFFFFFF;

// Flags accepted with each of the common commands.
constexpr DWORD kCommonFlags = MCI_NOTIFY | MCI_WAIT;

// The flags each common command takes on any device. Command adds the common ones and the driver's
// ExtraFlags and refuses the rest; stop, pause and resume have none of their own.
DWORD BaseFlags(UINT message) {
  switch (message) {
    case MCI_PLAY:
      return MCI_FROM | MCI_TO;
    case MCI_RECORD:
      return MCI_FROM | MCI_TO | MCI_RECORD_INSERT | MCI_RECORD_OVERWRITE;
    case MCI_SEEK:
      return MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END;
    case MCI_STATUS:
      return MCI_STATUS_ITEM | MCI_STATUS_START | MCI_TRACK;
    case MCI_SET:
      return MCI_SET_TIME_FORMAT | MCI_SET_AUDIO | MCI_SET_VIDEO | MCI_SET_ON | MCI_SET_OFF | MCI_SET_DOOR_OPEN |
             MCI_SET_DOOR_CLOSED;
    case MCI_GETDEVCAPS:
      return MCI_GETDEVCAPS_ITEM;
    case MCI_INFO:
      return MCI_INFO_PRODUCT | MCI_INFO_FILE;
    default:
      return 0;
  }
}
}  // namespace

// ---- Notification bookkeeping ----------------------------------------------------------------

void Device::Post(WPARAM code) {
  if (!pending_.Active) return;
  // Cleared before posting, so one request is answered at most once, whichever of the callers
  // below gets here first.
  pending_.Active = false;
  PostNotify(pending_.Window, code, pending_.Id);
}

// Play and Record call this after Run. The request of the job being replaced is answered first:
// superseded when the new call wants a notification itself, aborted when it does not. Without
// MCI_NOTIFY the job runs with nothing pending.
void Device::BeginJob(const Call& call) {
  const bool notify = call.Flags & MCI_NOTIFY;
  Post(notify ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);
  if (notify) pending_ = {true, call.Callback(), call.Id};
  jobRunning_ = true;
  jobError_ = 0;
  ++jobSerial_;
  CoreChanged();
}

// Ends a job that did not reach its end. A request can be pending or not, so the two are handled
// apart, and CoreChanged is called only when a job really stopped.
void Device::Interrupt() {
  Post(MCI_NOTIFY_ABORTED);
  if (jobRunning_) {
    jobRunning_ = false;
    CoreChanged();
  }
}

void Device::FinishJob(WPARAM code) {
  Post(code);
  jobRunning_ = false;
  CoreChanged();
}

void Device::FailJob(MCIERROR error) {
  // Stored before FinishJob, so the error is already in place when CoreChanged announces that the
  // job is over.
  jobError_ = error;
  FinishJob(MCI_NOTIFY_FAILURE);
}

// For a command that is complete when it returns. It takes the place of a pending request, but
// leaves jobRunning_ alone: a playback under way goes on without its notification.
void Device::NotifyNow(const Call& call) {
  if (!(call.Flags & MCI_NOTIFY)) return;
  Post(MCI_NOTIFY_SUPERSEDED);
  PostNotify(call.Callback(), MCI_NOTIFY_SUCCESSFUL, call.Id);
}

// Moves the running job's notification to a new caller without starting another job. If the call
// has no MCI_NOTIFY, the earlier request stays and is answered when the job ends.
void Device::TakeOverJob(const Call& call) {
  if (!(call.Flags & MCI_NOTIFY)) return;
  Post(MCI_NOTIFY_SUPERSEDED);
  pending_ = {true, call.Callback(), call.Id};
}

// ---- Packed time formats ---------------------------------------------------------------------

DWORD MsToHms(uint64_t ms) {
  const uint64_t s = ms / 1000;
  // Whole seconds only, the rest is dropped: 3725999 ms gives 1 hour, 2 minutes, 5 seconds.
  return MCI_MAKE_HMS(s / 3600, (s / 60) % 60, s % 60);
}
uint64_t HmsToMs(DWORD hms) {
  return (uint64_t(MCI_HMS_HOUR(hms)) * 3600 + MCI_HMS_MINUTE(hms) * 60 + MCI_HMS_SECOND(hms)) * 1000;
}
DWORD FramesToMsf(uint64_t f) {
  // There are 75 frames to a second. Frame 10000 is 2 minutes, 13 seconds and 25 frames, and
  // MsfToFrames turns that back into (2 * 60 + 13) * 75 + 25 = 10000.
  return MCI_MAKE_MSF(f / (75 * 60), (f / 75) % 60, f % 75);
}
uint64_t MsfToFrames(DWORD msf) {
  return (uint64_t(MCI_MSF_MINUTE(msf)) * 60 + MCI_MSF_SECOND(msf)) * 75 + MCI_MSF_FRAME(msf);
}
// SMPTE: hours in the low byte, then minutes, seconds, frames.
DWORD MsToSmpte(uint64_t ms, int fps) {
  const uint64_t s = ms / 1000;
  // Part of a frame is dropped: 500 ms at 25 fps is frame 12, which SmpteToMs reads back as 480
  // ms. A round trip can therefore land up to a frame early.
  const uint64_t f = (ms % 1000) * fps / 1000;
  // The hours are cut to one byte so that they cannot spill into the minutes.
  return DWORD(s / 3600 & 0xFF) | DWORD((s / 60) % 60) << 8 | DWORD(s % 60) << 16 | DWORD(f) << 24;
}
uint64_t SmpteToMs(DWORD v, int fps) {
  const uint64_t h = v & 0xFF, m = (v >> 8) & 0xFF, s = (v >> 16) & 0xFF, f = v >> 24;
  return (h * 3600 + m * 60 + s) * 1000 + f * 1000 / fps;
}

// The size counts the terminating zero. A text that does not fit is cut but still terminated, and
// the overflow is reported as well: "piano" in 4 bytes leaves "pia". The test for size 0 has to
// come first because of the size - 1 below.
MCIERROR ReturnString(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return MCIERR_PARAM_OVERFLOW;
  if (text.size() + 1 > size) {
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = 0;
    return MCIERR_PARAM_OVERFLOW;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

// ---- The transport ----------------------------------------------------------------------------

int64_t MediaDevice::MsToNative(uint64_t ms) const {
  // Rounds to the nearest unit: 1 ms at 11025 frames per second is 11.025, so 11.
  return int64_t(std::llround(double(ms) * UnitsPerSecond() / 1000.0));
}
uint64_t MediaDevice::NativeToMs(int64_t native) const {
  if (native <= 0) return 0;
  // Rounds down, so a position is not reported before it is reached. The small addend keeps a
  // product such as 2.9999999999, which stands for 3, from losing a whole millisecond. Zero and
  // negative positions have been answered above, before the cast to unsigned.
  return uint64_t(std::floor(double(native) * 1000.0 / UnitsPerSecond() + 1e-6));
}

// Goes through milliseconds for each format known here. Formats counted in a driver's own units,
// such as samples or song pointers, are handled by the overrides before they call this; one that
// arrives here is refused. `native` is written only on success.
MCIERROR MediaDevice::ToNative(DWORD value, int64_t& native) const {
  switch (timeFormat_) {
    case MCI_FORMAT_MILLISECONDS:
      native = MsToNative(value);
      return 0;
    case MCI_FORMAT_HMS:
      native = MsToNative(HmsToMs(value));
      return 0;
    case MCI_FORMAT_MSF:
      native = MsToNative(MsfToFrames(value) * 1000 / 75);
      return 0;
    case MCI_FORMAT_SMPTE_24:
      native = MsToNative(SmpteToMs(value, 24));
      return 0;
    case MCI_FORMAT_SMPTE_25:
      native = MsToNative(SmpteToMs(value, 25));
      return 0;
    case MCI_FORMAT_SMPTE_30:
    case MCI_FORMAT_SMPTE_30DROP:
      native = MsToNative(SmpteToMs(value, 30));
      return 0;
    default:
      return MCIERR_BAD_TIME_FORMAT;
  }
}

DWORD MediaDevice::FromNative(int64_t native) const {
  const uint64_t ms = NativeToMs(native);
  switch (timeFormat_) {
    case MCI_FORMAT_HMS:
      return MsToHms(ms);
    case MCI_FORMAT_MSF:
      return FramesToMsf(ms * 75 / 1000);
    case MCI_FORMAT_SMPTE_24:
      return MsToSmpte(ms, 24);
    case MCI_FORMAT_SMPTE_25:
      return MsToSmpte(ms, 25);
    case MCI_FORMAT_SMPTE_30:
    case MCI_FORMAT_SMPTE_30DROP:
      return MsToSmpte(ms, 30);
    default:
      // Milliseconds, and the answer for a format this switch does not name.
      return DWORD(ms);
  }
}

// Nothing counts while the transport runs: the position is the anchor plus the time since. With an
// anchor of 2000000 at a million units per second, 1.5 seconds later gives 3500000. Stopped and
// paused devices answer with the anchor itself.
int64_t MediaDevice::Position() const {
  if (mode_ != Mode::Playing && mode_ != Mode::Recording) return anchorPosition_;
  const double elapsed = std::chrono::duration<double>(Clock::now() - anchorTime_).count();
  int64_t p = anchorPosition_ + int64_t(elapsed * UnitsPerSecond());
  // The tick that ends a run may come late; until then the position waits at the end. An
  // open-ended recording has no limit.
  if (end_ && p > *end_) p = *end_;
  return p;
}

// Needs end_ to be set; both callers test it first.
Clock::time_point MediaDevice::EndTime() const {
  const double seconds = double(*end_ - anchorPosition_) / UnitsPerSecond();
  return anchorTime_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The moment Tick is next needed: the end of the run or the next picture frame, whichever is
// sooner. Empty when the transport is idle, and for a recording without an end.
std::optional<Clock::time_point> MediaDevice::NextDeadline() const {
  if (mode_ != Mode::Playing && mode_ != Mode::Recording) return std::nullopt;
  std::optional<Clock::time_point> next;
  if (end_) next = EndTime();
  if (auto rate = TickRate(); rate && mode_ == Mode::Playing) {
    // The boundary of the first frame after the one last shown. It stays put until the tick
    // has shown that frame: a deadline worked out from the clock each time would always lie
    // ahead of it, and the scheduler would never find it due.
    const double frame = double(tickedFrame_ + 1);
    auto t = anchorTime_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame / *rate));
    if (!next || t < *next) next = t;
  }
  return next;
}

void MediaDevice::Tick(Clock::time_point now) {
  if (mode_ != Mode::Playing && mode_ != Mode::Recording) return;
  if (end_ && now >= EndTime()) {
    // Copied because Halt clears end_.
    const int64_t end = *end_;
    // The last position is shown while the mode is still Playing, before the output stops. An
    // error there turns the end of the run into a failed job.
    const MCIERROR damaged = mode_ == Mode::Playing ? Playing(end) : 0;
    Halt();
    // Halt works out the position from the clock; this puts it exactly on the requested end.
    anchorPosition_ = end;
    if (damaged)
      FailJob(damaged);
    else
      FinishJob(MCI_NOTIFY_SUCCESSFUL);
    return;
  }
  if (mode_ != Mode::Playing) return;
  if (MCIERROR damaged = Playing(Position())) {
    Halt();  // where the picture gave out
    FailJob(damaged);
    return;
  }
  if (auto rate = TickRate()) {
    // A late tick skips the frames it missed.
    const double elapsed = std::chrono::duration<double>(now - anchorTime_).count();
    // The count grows by at least one, even when the tick comes slightly early, so the same frame
    // is never due twice. At 25 fps, a tick 0.30 seconds in moves from frame 3 straight to 7, and
    // the next deadline is frame 8 at 0.32.
    tickedFrame_ = std::max(tickedFrame_ + 1, int64_t(std::floor(elapsed * *rate)));
  }
}

// Starts a run from a known state. Halt must come first: it ends the output or capture still going
// and overwrites the anchor and end_. `to` is passed by value, so resume can hand in end_ itself
// and not lose it. Notifications are left to the callers.
void MediaDevice::Run(Mode mode, int64_t from, std::optional<int64_t> to) {
  Halt();
  anchorPosition_ = from;
  anchorTime_ = Clock::now();
  tickedFrame_ = 0;  // the first frame is shown as the output starts
  end_ = to;
  mode_ = mode;
  if (mode == Mode::Playing) {
    StartOutput(from, to ? *to : from);
  } else {
    recordStart_ = from;
    StartCapture(from);
  }
  // Announced last, when the mode, the anchor and the end that NextDeadline reads are all in
  // place.
  CoreChanged();
}

// Stops the output or commits the recording and keeps the position reached. It says nothing to a
// waiting job: the caller follows with Interrupt, FinishJob or BeginJob, or leaves the request
// open, as pause does.
void MediaDevice::Halt() {
  if (mode_ == Mode::Playing || mode_ == Mode::Recording) {
    // Taken while the mode still says running; once it is Stopped, Position would give the old
    // anchor.
    const int64_t p = Position();
    if (mode_ == Mode::Playing) {
      StopOutput();
    } else {
      FinishCapture(p - recordStart_);
    }
    anchorPosition_ = p;
    mode_ = Mode::Stopped;
  } else if (mode_ == Mode::Paused) {
    // Pausing has already stopped the output and stored the position, so only the mode is left to
    // change.
    mode_ = Mode::Stopped;
  }
  end_.reset();
}

void MediaDevice::MoveTo(int64_t position) {
  Halt();
  // Set after Halt, which would replace it with the position reached by the clock.
  anchorPosition_ = position;
}

void MediaDevice::Shutdown() {
  Halt();
  Interrupt();
}

MCIERROR MediaDevice::Command(const Call& call, bool& deferred) {
  // For the commands listed below, one flag outside this set refuses the call before it changes
  // anything. Other messages go to Extra, which checks its own flags.
  const DWORD allowed = kCommonFlags | BaseFlags(call.Message) | ExtraFlags(call.Message);
  switch (call.Message) {
    case MCI_PLAY:
    case MCI_RECORD:
    case MCI_SEEK:
    case MCI_STOP:
    case MCI_PAUSE:
    case MCI_RESUME:
    case MCI_STATUS:
    case MCI_SET:
    case MCI_GETDEVCAPS:
    case MCI_INFO:
      if (call.Flags & ~allowed) return MCIERR_UNRECOGNIZED_KEYWORD;
      break;
    default:
      return Extra(call, deferred);
  }
  switch (call.Message) {
    case MCI_PLAY:
      return Play(call, deferred);
    case MCI_RECORD:
      return Record(call, deferred);
    case MCI_SEEK:
      return Seek(call);
    case MCI_STATUS:
      return Status(call);
    case MCI_SET:
      return Set(call);
    case MCI_GETDEVCAPS:
      return GetDevCaps(call);
    case MCI_INFO:
      return Info(call);
    case MCI_STOP:
      if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
      // The position stays where it stopped. Interrupt then answers the waiting job as aborted.
      Halt();
      Interrupt();
      return 0;
    case MCI_PAUSE:
      if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
      if (mode_ == Mode::Playing || mode_ == Mode::Recording) {
        const Mode was = mode_;
        // Halt clears the end, so it is kept here and put back for resume. There is no Interrupt:
        // the job and its notification survive the pause. A recording is written into the data at
        // this point, and resume begins a new capture where it left off. Pausing a device that is
        // stopped or already paused succeeds and changes nothing.
        const auto end = end_;
        Halt();
        end_ = end;
        pausedFrom_ = was;
        mode_ = Mode::Paused;
      }
      return 0;
    case MCI_RESUME:
      if (mode_ != Mode::Paused) return MCIERR_NONAPPLICABLE_FUNCTION;
      Run(pausedFrom_, anchorPosition_, end_);
      // The job from the original play or record is still open, so it is only handed over;
      // BeginJob would answer its request as aborted or superseded.
      TakeOverJob(call);
      deferred = true;
      return 0;
  }
  return MCIERR_UNRECOGNIZED_COMMAND;
}

MCIERROR MediaDevice::Play(const Call& call, bool& deferred) {
  if (!Capabilities().CanPlay) return MCIERR_UNSUPPORTED_FUNCTION;
  if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
  const int64_t start = StartPosition(), end = StartPosition() + Length();
  // Without flags, play goes from the current position to the end of the media.
  int64_t from = Position(), to = end;
  if (call.Flags & (MCI_FROM | MCI_TO)) {
    auto* p = call.As<MCI_PLAY_PARMS>();
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (call.Flags & MCI_FROM)
      if (MCIERROR e = ToNative(p->dwFrom, from)) return e;
    if (call.Flags & MCI_TO)
      if (MCIERROR e = ToNative(p->dwTo, to)) return e;
  }
  // Checked in native units, both ends included, and before Run, so a refused play leaves the
  // present one going.
  if (from < start || from > end || to < start || to > end || to < from) return MCIERR_OUTOFRANGE;
  // Nothing to play, as when the device already stands at the end. The position moves, any earlier
  // job is aborted and no new one starts, so `deferred` stays false.
  if (from == to) {
    MoveTo(from);
    Interrupt();
    return 0;
  }
  Run(Mode::Playing, from, to);
  // Run has stopped the earlier playback without a word to its caller; BeginJob now answers that
  // request and registers this one.
  BeginJob(call);
  deferred = true;
  return 0;
}

MCIERROR MediaDevice::Record(const Call& call, bool& deferred) {
  if (!Capabilities().CanRecord) return MCIERR_UNSUPPORTED_FUNCTION;
  if ((call.Flags & MCI_RECORD_INSERT) && (call.Flags & MCI_RECORD_OVERWRITE)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  int64_t from = Position();
  std::optional<int64_t> to;
  if (call.Flags & (MCI_FROM | MCI_TO)) {
    auto* p = call.As<MCI_RECORD_PARMS>();
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (call.Flags & MCI_FROM)
      if (MCIERROR e = ToNative(p->dwFrom, from)) return e;
    if (call.Flags & MCI_TO) {
      int64_t t = 0;
      if (MCIERROR e = ToNative(p->dwTo, t)) return e;
      to = t;
    }
  }
  // Recording may start right at the end, which appends, and `to` may lie beyond the present
  // length because the recording makes it longer. An empty range is refused here, unlike in Play.
  if (from < 0 || from > Length() || (to && *to <= from)) return MCIERR_OUTOFRANGE;
  recordInsert_ = !(call.Flags & MCI_RECORD_OVERWRITE);
  Run(Mode::Recording, from, to);
  BeginJob(call);
  deferred = true;
  return 0;
}

MCIERROR MediaDevice::Seek(const Call& call) {
  const DWORD which = call.Flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
  if (which == 0) return MCIERR_MISSING_PARAMETER;
  // Clearing the lowest set bit leaves something only when more than one flag was given: 5 & 4 is
  // 4, but 4 & 3 is 0.
  if (which & (which - 1)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
  const int64_t start = StartPosition(), end = StartPosition() + Length();
  int64_t target = start;
  if (which == MCI_SEEK_TO_END) target = end;
  if (which == MCI_TO) {
    auto* p = call.As<MCI_SEEK_PARMS>();
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (MCIERROR e = ToNative(p->dwTo, target)) return e;
    if (target < start || target > end) return MCIERR_OUTOFRANGE;
  }
  MoveTo(target);
  Interrupt();
  // Lets the driver show the new position at once; its error becomes the result of the seek,
  // though the position has already moved.
  return Playing(target);
}

MCIERROR MediaDevice::StatusItem(const Call&, DWORD, DWORD_PTR&) {
  return kNotHandled;
}
MCIERROR MediaDevice::DevCapsItem(DWORD, DWORD&) {
  return MCIERR_UNSUPPORTED_FUNCTION;
}
MCIERROR MediaDevice::Extra(const Call&, bool&) {
  return MCIERR_UNSUPPORTED_FUNCTION;
}
DWORD MediaDevice::ExtraFlags(UINT) const {
  return 0;
}

// The base device has no door and no video to switch. Audio on and off is accepted without effect.
MCIERROR MediaDevice::SetExtra(const Call& call) {
  if (call.Flags & (MCI_SET_DOOR_OPEN | MCI_SET_DOOR_CLOSED)) return MCIERR_UNSUPPORTED_FUNCTION;
  if (call.Flags & MCI_SET_VIDEO) return MCIERR_UNSUPPORTED_FUNCTION;
  return 0;
}

MCIERROR MediaDevice::Status(const Call& call) {
  auto* p = call.As<MCI_STATUS_PARMS>();
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(call.Flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  DWORD_PTR value = 0;
  // The driver is asked first, so it can replace a common answer. Only kNotHandled leads on to the
  // switch; 0 or a real error is final.
  MCIERROR e = StatusItem(call, p->dwItem, value);
  if (e == kNotHandled) {
    e = 0;
    switch (p->dwItem) {
      case MCI_STATUS_LENGTH:
        if (call.Flags & MCI_TRACK) {
          // The media counts as a single track, so number 1 is the only one and its length is the
          // whole length.
          if (p->dwTrack != 1) return MCIERR_OUTOFRANGE;
        }
        value = FromNative(Length());
        break;
      case MCI_STATUS_POSITION:
        if (call.Flags & MCI_TRACK) {
          if (p->dwTrack != 1) return MCIERR_OUTOFRANGE;
          value = FromNative(StartPosition());
        } else {
          value = FromNative((call.Flags & MCI_STATUS_START) ? StartPosition() : Position());
        }
        break;
      case MCI_STATUS_NUMBER_OF_TRACKS:
        value = 1;
        break;
      case MCI_STATUS_CURRENT_TRACK:
        value = 1;
        break;
      case MCI_STATUS_MODE: {
        static constexpr DWORD kModes[] = {MCI_MODE_NOT_READY, MCI_MODE_STOP,  MCI_MODE_PLAY,
                                           MCI_MODE_RECORD,    MCI_MODE_PAUSE, MCI_MODE_OPEN};
        // The table is indexed by the value of Mode, so its order must follow that enumeration.
        value = kModes[int(mode_)];
        break;
      }
      case MCI_STATUS_MEDIA_PRESENT:
        value = HasMedia() ? 1 : 0;
        break;
      case MCI_STATUS_TIME_FORMAT:
        value = timeFormat_;
        break;
      case MCI_STATUS_READY:
        value = (mode_ != Mode::NotReady && mode_ != Mode::Open) ? 1 : 0;
        break;
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }
  if (e) return e;
  // Written only on success; on an error the caller's block keeps its old value.
  p->dwReturn = value;
  return 0;
}

MCIERROR MediaDevice::Set(const Call& call) {
  if (!(call.Flags & ~kCommonFlags)) return MCIERR_MISSING_PARAMETER;
  if ((call.Flags & MCI_SET_ON) && (call.Flags & MCI_SET_OFF)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  if ((call.Flags & MCI_SET_DOOR_OPEN) && (call.Flags & MCI_SET_DOOR_CLOSED)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  auto* p = call.As<MCI_SET_PARMS>();
  if (call.Flags & MCI_SET_TIME_FORMAT) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    // The format is checked before SetExtra but stored after it, so a call that combines several
    // settings does not change the format when the driver refuses the rest.
    if (!FormatSupported(p->dwTimeFormat)) return MCIERR_BAD_TIME_FORMAT;
  }
  if (MCIERROR e = SetExtra(call)) return e;
  if (call.Flags & MCI_SET_TIME_FORMAT) timeFormat_ = p->dwTimeFormat;
  return 0;
}

MCIERROR MediaDevice::GetDevCaps(const Call& call) {
  auto* p = call.As<MCI_GETDEVCAPS_PARMS>();
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  if (!(call.Flags & MCI_GETDEVCAPS_ITEM)) return MCIERR_MISSING_PARAMETER;
  const Caps c = Capabilities();
  DWORD value = 0;
  switch (p->dwItem) {
    case MCI_GETDEVCAPS_CAN_RECORD:
      value = c.CanRecord;
      break;
    case MCI_GETDEVCAPS_HAS_AUDIO:
      value = c.HasAudio;
      break;
    case MCI_GETDEVCAPS_HAS_VIDEO:
      value = c.HasVideo;
      break;
    case MCI_GETDEVCAPS_DEVICE_TYPE:
      value = DeviceTypeCode();
      break;
    case MCI_GETDEVCAPS_USES_FILES:
      value = c.UsesFiles;
      break;
    case MCI_GETDEVCAPS_COMPOUND_DEVICE:
      value = c.Compound;
      break;
    case MCI_GETDEVCAPS_CAN_EJECT:
      value = c.CanEject;
      break;
    case MCI_GETDEVCAPS_CAN_PLAY:
      value = c.CanPlay;
      break;
    case MCI_GETDEVCAPS_CAN_SAVE:
      value = c.CanSave;
      break;
    default:
      // Items unknown here go to the driver, which by default refuses them.
      if (MCIERROR e = DevCapsItem(p->dwItem, value)) return e;
  }
  p->dwReturn = value;
  return 0;
}

MCIERROR MediaDevice::Info(const Call& call) {
  auto* p = call.As<MCI_INFO_PARMSA>();
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  const DWORD which = call.Flags & (MCI_INFO_PRODUCT | MCI_INFO_FILE);
  if (which == 0) return MCIERR_MISSING_PARAMETER;
  if (which & (which - 1)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  if (which == MCI_INFO_FILE) {
    // A new recording that has not been saved has no file name to give.
    if (element_.empty()) return MCIERR_NONAPPLICABLE_FUNCTION;
    return ReturnString(rtl::Utf8ToAnsi(element_), p->lpstrReturn, p->dwRetSize);
  }
  return ReturnString(ProductName(), p->lpstrReturn, p->dwRetSize);
}

}  // namespace mci
