// The inside of the media control interface: the device base class that every driver derives
// from, the transport (play, record, pause, seek, stop against one clock) that the drivers
// share, and the rules of MCI_NOTIFY and MCI_WAIT.
//
// Locking: one process-wide lock (CoreLock) guards the device table and every device's state;
// every Device method below runs with it held. Audio callbacks never take it: a driver's audio
// feed has its own small lock, always taken after the core lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mci/Mmsystem.h"

namespace mci {

using Clock = std::chrono::steady_clock;

std::mutex& CoreLock();
// True on the scheduler's thread (which ends plays and shows frames, and has no message loop).
bool InScheduler();
// Wakes waiters of MCI_WAIT and the scheduler after a device's state changed.
void CoreChanged();

// One command as the core hands it to a driver.
struct Call {
  MCIDEVICEID Id = 0;
  UINT Message = 0;
  DWORD Flags = 0;
  void* Params = nullptr;
  HWND Callback() const {
    return Params ? reinterpret_cast<HWND>(static_cast<MCI_GENERIC_PARMS*>(Params)->dwCallback) : nullptr;
  }
  template <typename T>
  T* As() const {
    return static_cast<T*>(Params);
  }
};

// What a driver learned when it opened its element.
struct OpenInfo {
  std::string Path;  // the element as a UTF-8 path; empty without one
  bool HasElement = false;
  DWORD Flags = 0;
  void* Params = nullptr;
};

class Device {
 public:
  virtual ~Device() = default;

  // Opens the element (or the device alone); 0 or an MCIERR_* code.
  virtual MCIERROR Open(const OpenInfo& info) = 0;
  // Runs one command. Returns 0 or an MCIERR_* code; sets `deferred` when the command goes on
  // after returning (play, record), so that MCI_WAIT waits and MCI_NOTIFY posts at its end.
  virtual MCIERROR Command(const Call& call, bool& deferred) = 0;
  // Stops everything before the device is freed.
  virtual void Shutdown() {}
  // The next moment the scheduler must call Tick, if any.
  virtual std::optional<Clock::time_point> NextDeadline() const { return std::nullopt; }
  virtual void Tick(Clock::time_point) {}
  // A simple device (no file element) is one resource shared by every open of its type.
  virtual bool IsSimple() const { return false; }

  // ---- Notification and job bookkeeping (called by drivers and the core) ----
  // A deferred job begins: a pending notification is superseded by a new one or, when the new
  // command does not notify, aborted.
  void BeginJob(const Call& call);
  // A command that interrupts the job (stop, seek, close, door open): pending → aborted.
  void Interrupt();
  // The job finished by itself: pending → `code`.
  void FinishJob(WPARAM code);
  // The job cannot go on (a damaged stream): pending → failure; a command that waits for the
  // job returns `error`.
  void FailJob(MCIERROR error);
  // A command that finished at once with MCI_NOTIFY: pending → superseded, then successful.
  void NotifyNow(const Call& call);
  // A notifying command that continues the job (resume): pending → superseded, new pending.
  void TakeOverJob(const Call& call);

  bool JobRunning() const { return jobRunning_; }
  uint64_t JobSerial() const { return jobSerial_; }
  // 0, or why the job of JobSerial failed.
  MCIERROR JobError() const { return jobError_; }

 private:
  struct Pending {
    bool Active = false;
    HWND Window = nullptr;
    MCIDEVICEID Id = 0;
  };
  void Post(WPARAM code);
  Pending pending_;
  bool jobRunning_ = false;
  uint64_t jobSerial_ = 0;
  MCIERROR jobError_ = 0;
};

// ---- Time formats ---------------------------------------------------------------------------
// Packs and unpacks the platform's HMS, MSF and SMPTE encodings from a count of milliseconds
// (MSF: frames of 1/75 s; SMPTE: `fps` frames per second).
DWORD MsToHms(uint64_t ms);
uint64_t HmsToMs(DWORD hms);
DWORD FramesToMsf(uint64_t cdFrames);
uint64_t MsfToFrames(DWORD msf);
DWORD MsToSmpte(uint64_t ms, int fps);
uint64_t SmpteToMs(DWORD smpte, int fps);

// ---- The shared transport --------------------------------------------------------------------
// A device with a position on one time line, measured in native units (UnitsPerSecond of them a
// second): waveform samples, video frames, CD samples, sequencer microseconds. It runs the
// common commands (play, seek, stop, pause, resume, status, set, capabilities, info) and leaves
// the rest to its driver.
class MediaDevice : public Device {
 public:
  MCIERROR Command(const Call& call, bool& deferred) override;
  std::optional<Clock::time_point> NextDeadline() const override;
  void Tick(Clock::time_point now) override;
  void Shutdown() override;

 protected:
  enum class Mode { NotReady, Stopped, Playing, Recording, Paused, Open };

  // ---- What a driver provides ----
  virtual double UnitsPerSecond() const = 0;
  virtual int64_t Length() const = 0;  // native units
  virtual int64_t StartPosition() const { return 0; }
  virtual DWORD DeviceTypeCode() const = 0;
  virtual const char* ProductName() const = 0;
  virtual bool HasMedia() const { return true; }
  struct Caps {
    bool CanRecord = false, HasAudio = true, HasVideo = false, UsesFiles = true, Compound = true, CanEject = false,
         CanPlay = true, CanSave = false;
  };
  virtual Caps Capabilities() const = 0;
  virtual bool FormatSupported(DWORD format) const = 0;
  // Converts a value in the current time format to native units and back.
  virtual MCIERROR ToNative(DWORD value, int64_t& native) const;
  virtual DWORD FromNative(int64_t native) const;
  // Length and position answers that drivers with tracks refine.
  virtual MCIERROR StatusItem(const Call& call, DWORD item, DWORD_PTR& value);
  virtual MCIERROR DevCapsItem(DWORD item, DWORD& value);
  // Commands the transport does not know; default MCIERR_UNSUPPORTED_FUNCTION.
  virtual MCIERROR Extra(const Call& call, bool& deferred);
  // Flags a driver accepts for a message beyond the common ones.
  virtual DWORD ExtraFlags(UINT message) const;
  // MCI_SET flags beyond the time format (door, audio on/off).
  virtual MCIERROR SetExtra(const Call& call);

  // Playback hooks: the transport moved to `position` and starts or stops sounding there.
  virtual void StartOutput(int64_t from, int64_t to) = 0;
  virtual void StopOutput() = 0;
  // Recording hooks (devices that record).
  virtual void StartCapture(int64_t) {}
  virtual void FinishCapture(int64_t /*recordedUnits*/) {}
  // Called on every tick while playing and after a seek, for drivers that show frames. Returns 0,
  // or an MCIERR_* code when the stream cannot give the picture there (it is damaged): a play
  // then ends with a failure.
  virtual MCIERROR Playing(int64_t /*position*/) { return 0; }
  // Video drivers tick at their frame rate; others only at the end.
  virtual std::optional<double> TickRate() const { return std::nullopt; }

  // ---- What the transport offers drivers ----
  int64_t Position() const;  // native, now
  Mode CurrentMode() const { return mode_; }
  void SetMode(Mode mode) { mode_ = mode; }
  void Halt();                    // stop playing or recording, keep the position
  void MoveTo(int64_t position);  // halted at a position
  DWORD TimeFormat() const { return timeFormat_; }
  void SetTimeFormatValue(DWORD format) { timeFormat_ = format; }
  int64_t MsToNative(uint64_t ms) const;
  uint64_t NativeToMs(int64_t native) const;
  int64_t recordStart_ = 0;  // where the running recording began
  bool recordInsert_ = true;

 private:
  MCIERROR Play(const Call& call, bool& deferred);
  MCIERROR Record(const Call& call, bool& deferred);
  MCIERROR Seek(const Call& call);
  MCIERROR Status(const Call& call);
  MCIERROR Set(const Call& call);
  MCIERROR GetDevCaps(const Call& call);
  MCIERROR Info(const Call& call);
  void Run(Mode mode, int64_t from, std::optional<int64_t> to);
  Clock::time_point EndTime() const;

  Mode mode_ = Mode::Stopped;
  DWORD timeFormat_ = MCI_FORMAT_MILLISECONDS;
  int64_t anchorPosition_ = 0;  // position at anchorTime_
  Clock::time_point anchorTime_{};
  std::optional<int64_t> end_;  // where the running play or record stops by itself
  int64_t tickedFrame_ = 0;     // frames of TickRate since anchorTime_ that a tick has shown
  Mode pausedFrom_ = Mode::Playing;

 protected:
  std::string element_;  // the element's path, for MCI_INFO_FILE and MCI_SAVE
};

// Copies text into an MCI_INFO style return buffer; MCIERR_PARAM_OVERFLOW when it is too small.
MCIERROR ReturnString(const std::string& text, char* buffer, DWORD size);

// Driver factories.
std::unique_ptr<Device> MakeWaveAudio();
std::unique_ptr<Device> MakeCdAudio();
std::unique_ptr<Device> MakeDigitalVideo(bool avi);
std::unique_ptr<Device> MakeSequencer();

}  // namespace mci
