// Audio output through SDL2's audio device or the null device, recording from the null device,
// and MessageBeep's default sounds.
#include "win/Sound.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "win/MessageBox.h"

namespace win {

namespace {

// Plays PCM through a byte queue that a writer fills and another thread drains, the drain being
// either SDL's callback or a worker paced by the clock. Opening a stream checks the format, asks
// once per process whether SDL can open a device, and falls back to the clock-paced stream if it
// cannot. Write shows the block to the output hook, then appends it under the queue's lock; the
// consumer takes whole frames, counts them as played and calls the drained callback after
// releasing that lock. Recording is computed from elapsed time, and MessageBeep plays a generated
// tone on one shared stream.
std::mutex gHookLock;
BeepHook gBeepHook;
AudioOutputHook gOutputHook;

// Copies the hook under the lock and calls the copy outside it, so a hook may itself replace the
// hook without deadlocking. An unset hook is skipped.
void CallOutputHook(const AudioFormat& f, const void* data, std::size_t bytes) {
  AudioOutputHook hook;
  {
    std::lock_guard<std::mutex> g(gHookLock);
    hook = gOutputHook;
  }
  if (hook) hook(f, data, bytes);
}

// Guards both public openers. The limits keep BytesPerFrame between 1 and 4, which matters because
// the queue divides by it. The error text is written only when the caller passed a place for it.
bool ValidFormat(const AudioFormat& f, std::string* error) {
  if (f.sampleRate < 1000 || f.sampleRate > 192000 || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
    if (error) *error = "formato de sonido no admitido";
    return false;
  }
  return true;
}

// Bytes waiting to be played, shared by the writer and the device's thread.
struct PcmQueue {
  std::mutex lock;
  std::deque<std::uint8_t> bytes;
  // Grows as frames leave the queue through Take; Stop clears bytes but leaves this count alone,
  // so positions stay monotonic.
  std::uint64_t played = 0;  // frames
  bool paused = false;
  bool pendingDrain = false;  // data was written since the queue last ran empty
  std::function<void()> onDrained;

  // Takes up to `frames` frames out (as the device plays them); answers the bytes taken and
  // whether the queue just ran empty (the drained callback is due).
  std::size_t Take(std::uint8_t* out, std::size_t maxBytes, int frameBytes, bool& drained) {
    drained = false;
    // The caller holds the lock. While paused nothing is taken and drained stays false, so a pause
    // is not mistaken for the end of the data.
    if (paused) return 0;
    std::size_t n = std::min(maxBytes, bytes.size());
    // Only whole frames leave: with 4-byte frames and 10 bytes available, 8 are taken and 2 stay.
    // frameBytes must not be zero.
    n -= n % std::size_t(frameBytes);
    // A null out discards the bytes, which is how the null device consumes sound without playing
    // it.
    if (out) std::copy_n(bytes.begin(), n, out);
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
    played += n / std::size_t(frameBytes);
    // The flag makes the drained report fire once per run of data: SDL keeps calling on an empty
    // queue, and those later calls find it cleared.
    if (bytes.empty() && pendingDrain) {
      pendingDrain = false;
      drained = true;
    }
    return n;
  }
};

// Consumes the queue at the real rate on a thread of its own.
class NullOutput : public AudioOutputStream {
 public:
  // Starts the worker at once; it sleeps in Run until there is something to consume.
  explicit NullOutput(const AudioFormat& f) : AudioOutputStream(f), worker_([this] { Run(); }) {}
  // quit_ is set under the lock so the worker cannot miss it between testing its condition and
  // going to sleep. The join must come from a thread other than the worker, so the drained
  // callback must not destroy the stream.
  ~NullOutput() override {
    {
      std::lock_guard<std::mutex> g(q_.lock);
      quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  bool Write(const void* data, std::size_t bytes) override {
    CallOutputHook(format_, data, bytes);
    {
      std::lock_guard<std::mutex> g(q_.lock);
      auto p = static_cast<const std::uint8_t*>(data);
      q_.bytes.insert(q_.bytes.end(), p, p + bytes);
      // An empty write does not arm the drained callback.
      if (bytes) q_.pendingDrain = true;
    }
    wake_.notify_all();
    return true;
  }
  void Pause() override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.paused = true;
  }
  void Resume() override {
    {
      std::lock_guard<std::mutex> g(q_.lock);
      q_.paused = false;
    }
    wake_.notify_all();
  }
  // Clearing pendingDrain along with the bytes means a stopped stream does not report itself as
  // drained.
  void Stop() override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.bytes.clear();
    q_.pendingDrain = false;
  }
  bool Paused() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.paused;
  }
  std::uint64_t PlayedFrames() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.played;
  }
  std::size_t QueuedBytes() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.bytes.size();
  }
  void SetOnDrained(std::function<void()> f) override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.onDrained = std::move(f);
  }

 private:
  void Run() {
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double owed = 0;
    std::unique_lock<std::mutex> g(q_.lock);
    while (!quit_) {
      // With nothing to do the worker sleeps without a timeout. On waking, the clock and the
      // fraction start over, so idle or paused time is not charged against new data.
      if (q_.bytes.empty() || q_.paused) {
        wake_.wait(g, [&] { return quit_ || (!q_.bytes.empty() && !q_.paused); });
        last = clock::now();
        owed = 0;
        continue;
      }
      // The wait releases the lock so that writers can get in. An early wake does no harm, because
      // the frames due come from the measured time and not from the nominal 5 ms.
      wake_.wait_for(g, std::chrono::milliseconds(5));
      auto now = clock::now();
      owed += std::chrono::duration<double>(now - last).count() * format_.sampleRate;
      last = now;
      // The fraction carries over to keep the average rate exact: at 22050 Hz, 5 ms is 110.25
      // frames, so 110 are consumed now and 0.25 is added to the next round. A rate of 0 consumes
      // nothing.
      auto frames = std::size_t(owed);
      owed -= double(frames);
      bool drained = false;
      q_.Take(nullptr, frames * std::size_t(format_.BytesPerFrame()), format_.BytesPerFrame(), drained);
      if (drained && q_.onDrained) {
        // The callback is copied and run unlocked, since it may call back into this stream, whose
        // methods take the same lock.
        auto f = q_.onDrained;
        g.unlock();
        f();
        g.lock();
      }
    }
  }

  mutable PcmQueue q_;
  std::condition_variable wake_;
  bool quit_ = false;
  // Declared last so that the queue, the condition and quit_ exist before the thread that uses
  // them starts.
  std::thread worker_;
};

// Whether sound has anywhere to go on this machine: a sound server's socket, an ALSA
// configuration of the user's or the system's, or a sound card. Without any, SDL's probe could
// only fail, after the ALSA library had printed its complaints about the missing card.
bool SoundOutputLikely() {
  // Tests existence only, not whether the file can be read or the device opened; SdlAudioUsable
  // makes the real test.
  auto exists = [](const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; };
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER") || std::getenv("AUDIODEV")) return true;
  std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  return (!runtime.empty() && (exists(runtime + "/pulse/native") || exists(runtime + "/pipewire-0"))) ||
         (!home.empty() && exists(home + "/.asoundrc")) || exists("/etc/asound.conf") || exists("/dev/snd");
}

bool SdlAudioUsable() {
  // Evaluated once, on the first call, even with several threads calling; later changes to
  // KW_AUDIO have no effect.
  static const bool usable = [] {
    const char* v = std::getenv("KW_AUDIO");
    std::string want = v ? v : "";
    if (want == "null") return false;
    // Chosen by default, the null device is taken quietly where no sound can be heard anyway;
    // KW_AUDIO=sdl still tries, and says why it fails.
    if (want.empty() && !SoundOutputLikely()) return false;
    if (!want.empty() && want != "sdl")
      std::fprintf(stderr, "KW_AUDIO=%s: unknown value (sdl or null); using sdl\n", v);
    // A device must really open: a driver without a card would only fail later.
    SDL_AudioSpec probe{};
    probe.freq = 22050;
    probe.format = AUDIO_S16LSB;
    probe.channels = 1;
    probe.samples = 1024;
    SDL_AudioDeviceID device = 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the message loop handles SIGINT and SIGTERM
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || (device = SDL_OpenAudioDevice(nullptr, 0, &probe, nullptr, 0)) == 0) {
      if (want == "sdl") std::fprintf(stderr, "KW_AUDIO=sdl: %s; using the null device\n", SDL_GetError());
      return false;
    }
    // The probe is closed again; each stream opens a device of its own in SdlOutput::Open.
    SDL_CloseAudioDevice(device);
    return true;
  }();
  return usable;
}

class SdlOutput : public AudioOutputStream {
 public:
  explicit SdlOutput(const AudioFormat& f) : AudioOutputStream(f) {}
  // Closing the device ends its callbacks, and this body runs before q_ is destroyed, so the
  // callback does not meet a dead queue.
  ~SdlOutput() override {
    if (device_) SDL_CloseAudioDevice(device_);
  }
  // Must succeed before the stream is handed out; on false, OpenAudioOutput drops the object and
  // uses a NullOutput.
  bool Open() {
    SDL_AudioSpec want{}, have{};
    want.freq = format_.sampleRate;
    want.format = format_.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(format_.channels);
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    // With 0 for the allowed changes SDL converts to the hardware's format itself, so the callback
    // works in format_ throughout.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) return false;
    // SDL opens devices paused. From here the device runs until closed, and Pause works through
    // the queue's flag, which makes the callback deliver silence.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  bool Write(const void* data, std::size_t bytes) override {
    CallOutputHook(format_, data, bytes);
    std::lock_guard<std::mutex> g(q_.lock);
    auto p = static_cast<const std::uint8_t*>(data);
    q_.bytes.insert(q_.bytes.end(), p, p + bytes);
    if (bytes) q_.pendingDrain = true;
    return true;
  }
  void Pause() override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.paused = true;
  }
  void Resume() override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.paused = false;
  }
  void Stop() override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.bytes.clear();
    q_.pendingDrain = false;
  }
  bool Paused() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.paused;
  }
  std::uint64_t PlayedFrames() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.played;
  }
  std::size_t QueuedBytes() const override {
    std::lock_guard<std::mutex> g(q_.lock);
    return q_.bytes.size();
  }
  void SetOnDrained(std::function<void()> f) override {
    std::lock_guard<std::mutex> g(q_.lock);
    q_.onDrained = std::move(f);
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    // Unsigned 8-bit samples rest at their midpoint 0x80, signed 16-bit ones at 0.
    std::uint8_t silence = self->format_.bitsPerSample == 8 ? 0x80 : 0;
    std::function<void()> drainedCall;
    {
      std::lock_guard<std::mutex> g(self->q_.lock);
      bool drained = false;
      std::size_t n = self->q_.Take(stream, std::size_t(len), self->format_.BytesPerFrame(), drained);
      // SDL expects the whole buffer filled. Whatever the queue could not supply, because it is
      // short, empty or paused, becomes silence.
      std::memset(stream + n, silence, std::size_t(len) - n);
      // Copied under the lock and called after it, so the callback may use the stream's own
      // methods.
      if (drained) drainedCall = self->q_.onDrained;
    }
    if (drainedCall) drainedCall();
  }

  mutable PcmQueue q_;
  SDL_AudioDeviceID device_ = 0;
};

// Recording from the null device: silence, at the real rate.
class NullInput : public AudioInputStream {
 public:
  explicit NullInput(const AudioFormat& f) : AudioInputStream(f), start_(std::chrono::steady_clock::now()) {}
  std::size_t Read(void* data, std::size_t bytes) override {
    std::lock_guard<std::mutex> g(lock_);
    // Frames due so far less those already handed out. Time alone produces them, so an early Read
    // returns 0 instead of waiting.
    std::uint64_t avail = Recorded() - taken_;
    std::size_t frames = std::min<std::uint64_t>(avail, bytes / std::size_t(format_.BytesPerFrame()));
    std::size_t n = frames * std::size_t(format_.BytesPerFrame());
    std::memset(data, format_.bitsPerSample == 8 ? 0x80 : 0, n);
    taken_ += frames;
    return n;
  }
  void Pause() override {
    std::lock_guard<std::mutex> g(lock_);
    if (paused_) return;
    // Must precede paused_ = true: once paused, Recorded answers base_, and the time since start_
    // would be lost.
    base_ = Recorded();
    paused_ = true;
  }
  void Resume() override {
    std::lock_guard<std::mutex> g(lock_);
    if (!paused_) return;
    paused_ = false;
    // Counting restarts from now on top of base_: 2 s recorded, a 5 s pause and 1 s more give 3 s
    // of frames.
    start_ = std::chrono::steady_clock::now();
  }
  std::uint64_t RecordedFrames() const override {
    std::lock_guard<std::mutex> g(lock_);
    return Recorded();
  }

 private:
  // Callers hold lock_.
  std::uint64_t Recorded() const {
    if (paused_) return base_;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return base_ + std::uint64_t(s * format_.sampleRate);
  }
  mutable std::mutex lock_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t base_ = 0;
  std::uint64_t taken_ = 0;
  bool paused_ = false;
};

// The tone of a system sound: frequency and length per message-box type.
std::vector<std::int16_t> Tone(unsigned type, int rate) {
  double hz = 880, ms = 120;
  // A type matching no case, such as the simple beep 0xFFFFFFFF, keeps the default 880 Hz for 120
  // ms.
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      hz = 440, ms = 250;
      break;
    case MB_ICONQUESTION:
      hz = 660, ms = 150;
      break;
    case MB_ICONEXCLAMATION:
      hz = 587, ms = 200;
      break;
    case MB_ICONASTERISK:
      hz = 784, ms = 150;
      break;
    default:
      break;
  }
  // At 22050 Hz the default 120 ms makes 2646 samples.
  auto n = std::size_t(rate * ms / 1000);
  std::vector<std::int16_t> pcm(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Fading in and out avoids a click at either end. At 22050 Hz the ramp is 110.25 samples, so
    // sample 55 is at about half volume.
    double env = std::min(1.0, std::min(double(i), double(n - i)) / (rate * 0.005));  // 5 ms ramps
    pcm[i] = std::int16_t(std::lround(std::sin(2 * M_PI * hz * double(i) / rate) * 8000 * env));
  }
  return pcm;
}

}  // namespace

std::unique_ptr<AudioOutputStream> OpenAudioOutput(const AudioFormat& format, std::string* error) {
  if (!ValidFormat(format, error)) return nullptr;
  // Starting the null device's thread can throw; the exception becomes a null result with its text
  // in error.
  try {
    if (SdlAudioUsable()) {
      auto s = std::make_unique<SdlOutput>(format);
      if (s->Open()) return s;
    }
    return std::make_unique<NullOutput>(format);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

std::unique_ptr<AudioOutputStream> OpenNullAudioOutput(const AudioFormat& format) {
  AudioFormat f = format;
  // ValidFormat is not applied here, so the values are made usable instead: a negative rate
  // becomes 0, and at least one channel of 8 or 16 bits keeps the frame size above zero.
  f.sampleRate = std::max(f.sampleRate, 0);
  f.channels = std::max(f.channels, 1);
  if (f.bitsPerSample != 8) f.bitsPerSample = 16;
  return std::make_unique<NullOutput>(f);
}

std::unique_ptr<AudioInputStream> OpenAudioInput(const AudioFormat& format, std::string* error) {
  if (!ValidFormat(format, error)) return nullptr;
  return std::make_unique<NullInput>(format);
}

std::string AudioBackendName() {
  return SdlAudioUsable() ? "sdl" : "null";
}

bool MessageBeep(unsigned type) {
  try {
    BeepHook hook;
    {
      std::lock_guard<std::mutex> g(gHookLock);
      hook = gBeepHook;
    }
    // Runs before any device work and outside gHookLock, so the hook sees the beep even when no
    // sound can be played.
    if (hook) hook(type);
    static std::mutex lock;
    static AudioOutputStream* stream = nullptr;  // kept for the life of the process
    // Serialises beeps from several threads. It is still held while Write runs the output hook, so
    // that hook must not call MessageBeep.
    std::lock_guard<std::mutex> g(lock);
    AudioFormat f{22050, 1, 16};
    // Opened on the first beep and then reused. After a failed open the pointer stays null and the
    // next beep tries again.
    if (!stream) stream = OpenAudioOutput(f).release();
    if (!stream) return true;
    std::vector<std::int16_t> pcm = Tone(type, f.sampleRate);
    // A new beep cuts off the one still playing instead of queueing behind it.
    stream->Stop();
    stream->Write(pcm.data(), pcm.size() * sizeof(std::int16_t));
  } catch (...) {
    // A failing device is silent.
  }
  return true;
}

BeepHook SetBeepHook(BeepHook hook) {
  std::lock_guard<std::mutex> g(gHookLock);
  // The swap leaves the previous hook in the parameter, which is then returned for the caller to
  // restore later.
  std::swap(hook, gBeepHook);
  return hook;
}

AudioOutputHook SetAudioOutputHook(AudioOutputHook hook) {
  std::lock_guard<std::mutex> g(gHookLock);
  std::swap(hook, gOutputHook);
  return hook;
}

}  // namespace win
