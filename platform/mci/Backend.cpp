// The seam below the media control interface: notification posting, audio streams, frames for
// windows and the command recorder. Notifications go to an installed poster, else to the window
// layer's PostMessage; audio to the window layer's audio back end (its null device takes over
// should the back end refuse a format); frames are kept per window for inspection and shown
// in windows through WinBackend.cpp.
#include "mci/Backend.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace mci {

// The window layer (WinBackend.cpp).
namespace link {
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::unique_ptr<AudioStream> Out(int rate, int channels, AudioPull pull);
std::unique_ptr<AudioStream> In(int rate, int channels, AudioPush push);
void Show(HWND target, const void* owner, const VideoFrame& frame, const RECT& dest, bool mayCreate);
void Forget(const void* owner);
HWND WindowOf(HWND target, const void* owner);
}  // namespace link

// ---- Notifications --------------------------------------------------------------------------

namespace {
std::mutex g_hookLock;
NotifyPoster& Poster() {
  static NotifyPoster poster;
  return poster;
}
AudioOutHook& OutHook() {
  static AudioOutHook hook;
  return hook;
}
CommandRecorder& Recorder() {
  static CommandRecorder recorder;
  return recorder;
}
}  // namespace

NotifyPoster SetNotifyPoster(NotifyPoster poster) {
  std::lock_guard lock(g_hookLock);
  return std::exchange(Poster(), std::move(poster));
}

void PostNotify(HWND window, WPARAM code, MCIDEVICEID device) {
  NotifyPoster poster;
  {
    std::lock_guard lock(g_hookLock);
    poster = Poster();
  }
  if (poster)
    poster(window, MM_MCINOTIFY, code, LPARAM(device));
  else if (window)
    link::Post(window, MM_MCINOTIFY, code, LPARAM(device));
}

// ---- Audio ----------------------------------------------------------------------------------

AudioOutHook SetAudioOutHook(AudioOutHook hook) {
  std::lock_guard lock(g_hookLock);
  return std::exchange(OutHook(), std::move(hook));
}

namespace {
// The pull of a stream, followed by the test hook when one is installed.
AudioPull Observed(int rate, int channels, AudioPull pull) {
  return [rate, channels, pull = std::move(pull)](float* out, int frames) {
    pull(out, frames);
    AudioOutHook hook;
    {
      std::lock_guard lock(g_hookLock);
      hook = OutHook();
    }
    if (hook) hook(rate, channels, out, frames);
  };
}
}  // namespace

std::unique_ptr<AudioStream> OpenAudioOut(int rate, int channels, AudioPull pull) {
  return link::Out(rate, channels, Observed(rate, channels, std::move(pull)));
}

std::unique_ptr<AudioStream> OpenAudioIn(int rate, int channels, AudioPush push) {
  return link::In(rate, channels, std::move(push));
}

// ---- Video ----------------------------------------------------------------------------------

namespace {
struct Shown {
  VideoFrame Frame;
  RECT Destination{};
};
std::mutex g_frameLock;
std::map<std::pair<HWND, const void*>, Shown>& Frames() {
  static std::map<std::pair<HWND, const void*>, Shown> frames;
  return frames;
}
std::pair<HWND, const void*> Key(HWND window, const void* owner) {
  return {window, window ? nullptr : owner};
}
}  // namespace

void PresentFrame(HWND window, const void* owner, const VideoFrame& frame, const RECT& destination, bool mayCreate) {
  {
    std::lock_guard lock(g_frameLock);
    Frames()[Key(window, owner)] = Shown{frame, destination};
  }
  link::Show(window, owner, frame, destination, mayCreate);
}

void CloseDefaultWindow(const void* owner) {
  {
    std::lock_guard lock(g_frameLock);
    Frames().erase(Key(nullptr, owner));
  }
  link::Forget(owner);
}

HWND VideoWindow(HWND window, const void* owner) {
  return link::WindowOf(window, owner);
}

bool LastPresentedFrame(HWND window, const void* owner, VideoFrame& frame, RECT& destination) {
  std::lock_guard lock(g_frameLock);
  auto it = Frames().find(Key(window, owner));
  if (it == Frames().end()) return false;
  frame = it->second.Frame;
  destination = it->second.Destination;
  return true;
}

// ---- Command recorder -----------------------------------------------------------------------

CommandRecorder SetCommandRecorder(CommandRecorder recorder) {
  std::lock_guard lock(g_hookLock);
  return std::exchange(Recorder(), std::move(recorder));
}

// Called by mciSendCommandA after every command.
void RecordCommand(const CommandRecord& record) {
  CommandRecorder recorder;
  {
    std::lock_guard lock(g_hookLock);
    recorder = Recorder();
  }
  if (recorder) recorder(record);
}

bool RecorderInstalled() {
  std::lock_guard lock(g_hookLock);
  return bool(Recorder());
}

struct CommandLog::State {
  mutable std::mutex Lock;
  std::vector<CommandRecord> Commands;
};

CommandLog::CommandLog() : state_(std::make_shared<State>()) {
  auto state = state_;
  previous_ = SetCommandRecorder([state](const CommandRecord& r) {
    std::lock_guard lock(state->Lock);
    state->Commands.push_back(r);
  });
}

CommandLog::~CommandLog() {
  SetCommandRecorder(std::move(previous_));
}

std::vector<CommandRecord> CommandLog::Commands() const {
  std::lock_guard lock(state_->Lock);
  return state_->Commands;
}

std::vector<CommandRecord> CommandLog::Commands(UINT message) const {
  std::vector<CommandRecord> out;
  for (auto& c : Commands())
    if (c.Message == message) out.push_back(c);
  return out;
}

void CommandLog::Clear() {
  std::lock_guard lock(state_->Lock);
  state_->Commands.clear();
}

}  // namespace mci
