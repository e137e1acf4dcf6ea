// Sound: MessageBeep and the audio back end that plays PCM and records it. Audio goes to
// SDL2's audio device, or to a null device that consumes (or, for recording, produces silence)
// at the real rate when there is no device: KW_AUDIO=sdl|null chooses; unset, SDL2 is tried
// and the null device taken when it fails. Nothing here raises: a failing device makes a
// stream report false and is otherwise silent.
//
// Tests see sound without ears through the hooks below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace win {

// PCM layout: little-endian signed 16-bit or unsigned 8-bit samples, channels interleaved.
struct AudioFormat {
  int sampleRate = 22050;
  int channels = 1;
  int bitsPerSample = 16;
  int BytesPerFrame() const { return channels * (bitsPerSample / 8); }
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A playing stream. Data written is played in order; position counts frames really played
// (the null device plays in real time).
class AudioOutputStream {
 public:
  virtual ~AudioOutputStream() = default;
  const AudioFormat& Format() const { return format_; }
  // Queues PCM bytes (whole frames); false when the device has failed.
  virtual bool Write(const void* data, std::size_t bytes) = 0;
  // Pause keeps what is queued; Resume goes on; Stop drops what is queued and not played.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual bool Paused() const = 0;
  // Frames played since the stream opened (monotonic; Stop does not reset it).
  virtual std::uint64_t PlayedFrames() const = 0;
  // Bytes queued and not yet played.
  virtual std::size_t QueuedBytes() const = 0;
  // Called on an audio thread each time the queue runs empty after data was written (not
  // while paused). Post a message from it rather than touching windows.
  virtual void SetOnDrained(std::function<void()> onDrained) = 0;

 protected:
  explicit AudioOutputStream(const AudioFormat& format) : format_(format) {}
  AudioFormat format_;
};

// A recording stream: frames arrive at the real rate (silence from the null device).
class AudioInputStream {
 public:
  virtual ~AudioInputStream() = default;
  const AudioFormat& Format() const { return format_; }
  // Moves up to `bytes` recorded bytes (whole frames) out; returns how many.
  virtual std::size_t Read(void* data, std::size_t bytes) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Frames recorded since the stream opened.
  virtual std::uint64_t RecordedFrames() const = 0;

 protected:
  explicit AudioInputStream(const AudioFormat& format) : format_(format) {}
  AudioFormat format_;
};

// Opens a stream on the audio back end; nullptr with `error` set when the format is not
// playable (rate outside 1000..192000, 1 or 2 channels, 8 or 16 bits). When the real device
// fails to open, the stream plays on the null device instead.
std::unique_ptr<AudioOutputStream> OpenAudioOutput(const AudioFormat& format, std::string* error = nullptr);
std::unique_ptr<AudioInputStream> OpenAudioInput(const AudioFormat& format, std::string* error = nullptr);
// A stream on the null device, which consumes what is written at the real rate and plays
// nothing, for any format (one that OpenAudioOutput refuses included); a rate below 1 consumes
// nothing.
std::unique_ptr<AudioOutputStream> OpenNullAudioOutput(const AudioFormat& format);
// "sdl" or "null": what the next stream opens on.
std::string AudioBackendName();

// Plays the system sound for a message-box type (MB_OK, MB_ICONHAND, …, 0xFFFFFFFF for the
// simple beep) without waiting for it to end. Always true: a failing device is silent.
bool MessageBeep(unsigned type);

// ---- hooks for tests ------------------------------------------------------------------------
// Called (on the caller's thread) at every MessageBeep with its type, before the sound starts.
using BeepHook = std::function<void(unsigned type)>;
BeepHook SetBeepHook(BeepHook hook);  // returns the previous one
// Called with every block written to an output stream, on the writer's thread.
using AudioOutputHook = std::function<void(const AudioFormat& format, const void* data, std::size_t bytes)>;
AudioOutputHook SetAudioOutputHook(AudioOutputHook hook);

}  // namespace win
