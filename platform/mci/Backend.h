// What the media control interface needs from the layers below it, behind one small seam:
// posting MM_MCINOTIFY to a window, audio out and in, showing a video frame in a window; and
// the recorder that sees every command sent through mciSendCommandA, which the media player's
// tests use to check the flags and fields it builds.
//
// Every function here may be called from any thread; the installed hooks must be too.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mci/Mmsystem.h"

namespace mci {

// ---- Notifications --------------------------------------------------------------------------
// Posts MM_MCINOTIFY (wParam the notify code, lParam the device id) to a window.
using NotifyPoster = std::function<void(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
// Replaces the poster (an empty one restores the window layer's PostMessage); returns the old.
NotifyPoster SetNotifyPoster(NotifyPoster poster);
void PostNotify(HWND window, WPARAM code, MCIDEVICEID device);

// ---- Audio ----------------------------------------------------------------------------------
// An open audio stream; destroying it stops it (after any callback in progress has returned).
class AudioStream {
 public:
  virtual ~AudioStream() = default;
};
// Fills `frames` interleaved float frames; called on the audio thread.
using AudioPull = std::function<void(float* out, int frames)>;
// Receives captured interleaved float frames; called on the audio thread.
using AudioPush = std::function<void(const float* in, int frames)>;

// Opens audio out at `rate` Hz with `channels` channels. Never fails: without a sound device the
// null device consumes the samples in real time.
std::unique_ptr<AudioStream> OpenAudioOut(int rate, int channels, AudioPull pull);
// Sees every block of sound the devices produce (after it was pulled, before it is played);
// for tests. Returns the previous hook.
using AudioOutHook = std::function<void(int rate, int channels, const float* samples, int frames)>;
AudioOutHook SetAudioOutHook(AudioOutHook hook);

// Opens audio capture; returns null when there is no capture device (recording then records
// silence, timed by the clock).
std::unique_ptr<AudioStream> OpenAudioIn(int rate, int channels, AudioPush push);

// ---- Video ----------------------------------------------------------------------------------
// One decoded picture, 0x00RRGGBB pixels, row after row.
struct VideoFrame {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};
// Shows a frame in `window` scaled to `destination` (client coordinates). A null window is the
// device's own default window, which `owner` identifies (one per open device). The window
// that shows it is created on the calling thread, so only when `mayCreate` (not from the
// scheduler, which has no message loop).
void PresentFrame(HWND window, const void* owner, const VideoFrame& frame, const RECT& destination,
                  bool mayCreate = true);
// Forgets a device's windows (the device closes).
void CloseDefaultWindow(const void* owner);
// The window that shows a device's video in `window` (null: its default window), or null.
HWND VideoWindow(HWND window, const void* owner);
// The last frame shown in a window (null: in `owner`'s default window), for inspection.
bool LastPresentedFrame(HWND window, const void* owner, VideoFrame& frame, RECT& destination);

// ---- Command recorder -----------------------------------------------------------------------
struct CommandRecord {
  MCIDEVICEID Device = 0;
  UINT Message = 0;
  DWORD_PTR Flags = 0;
  bool HasParams = false;
  std::vector<uint8_t> Params;  // the record's bytes as sent (its declared size for the message)
  std::string DeviceType;       // MCI_OPEN: lpstrDeviceType when it is a name
  std::string Element;          // MCI_OPEN: lpstrElementName; MCI_SAVE: lpfilename
  MCIERROR Result = 0;
  // The record reinterpreted as T (T must be the record sent).
  template <typename T>
  T As() const {
    T value{};
    std::memcpy(&value, Params.data(), Params.size() < sizeof(T) ? Params.size() : sizeof(T));
    return value;
  }
};
using CommandRecorder = std::function<void(const CommandRecord&)>;
// Installs a recorder called after every command (empty: none); returns the old one.
CommandRecorder SetCommandRecorder(CommandRecorder recorder);

// A recorder that keeps every command until it is destroyed; for tests.
class CommandLog {
 public:
  CommandLog();
  ~CommandLog();
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;
  std::vector<CommandRecord> Commands() const;
  std::vector<CommandRecord> Commands(UINT message) const;
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  CommandRecorder previous_;
};

}  // namespace mci
