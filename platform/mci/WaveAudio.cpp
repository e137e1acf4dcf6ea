// The waveaudio driver: a sound file (WAV, or anything libsndfile reads) held in memory as
// 16-bit frames, played through the audio back end, recorded into (from the capture device, or
// silence timed by the clock when there is none) and saved as a WAV file. Time formats:
// milliseconds, samples and bytes.
#include <sndfile.h>
#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "mci/SaveFile.h"
#include "rtl/AnsiString.h"

using namespace rtl::literals;

namespace mci {

namespace {

// At most this many samples (about 1 GiB) are held in memory.
constexpr int64_t kMaxSamples = int64_t(1) << 29;

// The sample width reported to callers and used again when saving; the samples in memory have 16
// bits whatever this says. Formats not listed, compressed ones among them, count as 16.
int BitsOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    default:
      return 16;
  }
}

// The native unit is the frame, one sample for each channel. Playback and capture callbacks are
// kept apart from the commands by two locks: feedLock_ for feed_ and changes to the samples while
// a stream may be reading, captureLock_ for captured_.
class WaveAudio final : public MediaDevice {
 public:
  ~WaveAudio() override { WaveAudio::Shutdown(); }

  MCIERROR Open(const OpenInfo& info) override {
    element_ = info.Path;
    if (info.Path.empty()) return 0;  // a new, empty recording at the default format
    struct stat st {};
    if (::stat(info.Path.c_str(), &st) != 0) return MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode)) return MCIERR_INVALID_FILE;
    SF_INFO sfi{};
    SNDFILE* f = sf_open(info.Path.c_str(), SFM_READ, &sfi);
    if (!f) return MCIERR_INVALID_FILE;
    MCIERROR result = 0;
    // Also keeps channels_ from becoming 0, by which Frames divides, and bounds the product in the
    // next test.
    if (sfi.channels < 1 || sfi.channels > 8 || sfi.samplerate < 1 || sfi.samplerate > 384000) {
      result = MCIERR_INVALID_FILE;
    } else if (sfi.frames * sfi.channels > kMaxSamples) {
      result = MCIERR_OUT_OF_MEMORY;
    } else {
      rate_ = sfi.samplerate;
      channels_ = sfi.channels;
      bits_ = BitsOf(sfi.format);
      samples_.resize(size_t(sfi.frames) * channels_);
      const sf_count_t got = sf_readf_short(f, samples_.data(), sfi.frames);
      // The file may hold fewer frames than its header promises, so the buffer is cut to what was
      // read; a negative count leaves it empty.
      samples_.resize(size_t(std::max<sf_count_t>(got, 0)) * channels_);
    }
    sf_close(f);
    return result;
  }

  void Shutdown() override {
    // A recording still going is committed here, while both streams exist.
    MediaDevice::Shutdown();
    out_.reset();
    in_.reset();
  }

 protected:
  double UnitsPerSecond() const override { return rate_; }
  int64_t Frames() const { return int64_t(samples_.size()) / channels_; }
  int64_t Length() const override {
    // Captured sound joins samples_ only in FinishCapture, so until then the length is worked out.
    // With 1000 frames held and 200 recorded, inserting gives 1200; overwriting gives 1000 until
    // the position passes it.
    if (CurrentMode() == Mode::Recording) {
      const int64_t recorded = Position() - recordStart_;
      return recordInsert_ ? Frames() + recorded : std::max(Frames(), Position());
    }
    return Frames();
  }
  DWORD DeviceTypeCode() const override { return MCI_DEVTYPE_WAVEFORM_AUDIO; }
  const char* ProductName() const override {
    static const std::string name = "Audio de forma de onda"_ansi;
    return name.c_str();
  }
  Caps Capabilities() const override {
    Caps c;
    c.CanRecord = true;
    c.CanSave = true;
    return c;
  }
  // Bytes per frame in the file's format, not in memory: 24-bit stereo is 2 * 3 = 6. Byte
  // positions are counted in these.
  int BlockAlign() const { return channels_ * ((bits_ + 7) / 8); }
  bool FormatSupported(DWORD f) const override {
    return f == MCI_FORMAT_MILLISECONDS || f == MCI_FORMAT_SAMPLES || f == MCI_FORMAT_BYTES;
  }
  MCIERROR ToNative(DWORD value, int64_t& native) const override {
    if (TimeFormat() == MCI_FORMAT_SAMPLES) {
      native = value;
      return 0;
    }
    if (TimeFormat() == MCI_FORMAT_BYTES) {
      // A byte position inside a frame goes back to its start: byte 1001 with 4-byte frames is
      // frame 250.
      native = value / BlockAlign();
      return 0;
    }
    return MediaDevice::ToNative(value, native);
  }
  DWORD FromNative(int64_t native) const override {
    if (TimeFormat() == MCI_FORMAT_SAMPLES) return DWORD(native);
    if (TimeFormat() == MCI_FORMAT_BYTES) return DWORD(native * BlockAlign());
    return MediaDevice::FromNative(native);
  }

  DWORD ExtraFlags(UINT message) const override {
    if (message == MCI_SET)
      return MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC | MCI_WAVE_SET_AVGBYTESPERSEC |
             MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE | MCI_WAVE_INPUT | MCI_WAVE_OUTPUT;
    if (message == MCI_STATUS) return MCI_WAVE_INPUT | MCI_WAVE_OUTPUT;
    return 0;
  }

  MCIERROR SetExtra(const Call& call) override {
    if (MCIERROR e = MediaDevice::SetExtra(call)) return e;
    constexpr DWORD kFormatFlags = MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                                   MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE;
    // Calls that set no wave format are done once the base class has accepted them.
    if (!(call.Flags & kFormatFlags)) return 0;
    auto* p = call.As<MCI_WAVE_SET_PARMS>();
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    // The format of a recording can change only while it is empty.
    if (!samples_.empty() || CurrentMode() == Mode::Recording) return MCIERR_NONAPPLICABLE_FUNCTION;
    // 1 is plain PCM, the only tag accepted.
    if ((call.Flags & MCI_WAVE_SET_FORMATTAG) && p->wFormatTag != 1) return MCIERR_OUTOFRANGE;
    // The new values are gathered in locals and checked together, so a bad one leaves the whole
    // format as it was. Average bytes and block alignment are accepted as flags but not read: they
    // follow from the other three.
    int channels = channels_, rate = rate_, bits = bits_;
    if (call.Flags & MCI_WAVE_SET_CHANNELS) channels = p->nChannels;
    if (call.Flags & MCI_WAVE_SET_SAMPLESPERSEC) rate = int(p->nSamplesPerSec);
    if (call.Flags & MCI_WAVE_SET_BITSPERSAMPLE) bits = p->wBitsPerSample;
    if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
      return MCIERR_OUTOFRANGE;
    channels_ = channels;
    rate_ = rate;
    bits_ = bits;
    // An open stream has the old rate and channel count; the next StartOutput opens one with the
    // new.
    out_.reset();
    return 0;
  }

  MCIERROR StatusItem(const Call&, DWORD item, DWORD_PTR& value) override {
    switch (item) {
      case MCI_WAVE_STATUS_FORMATTAG:
        value = 1;
        return 0;
      case MCI_WAVE_STATUS_CHANNELS:
        value = channels_;
        return 0;
      case MCI_WAVE_STATUS_SAMPLESPERSEC:
        value = rate_;
        return 0;
      case MCI_WAVE_STATUS_AVGBYTESPERSEC:
        value = DWORD(rate_ * BlockAlign());
        return 0;
      case MCI_WAVE_STATUS_BLOCKALIGN:
        value = BlockAlign();
        return 0;
      case MCI_WAVE_STATUS_BITSPERSAMPLE:
        value = bits_;
        return 0;
      case MCI_WAVE_STATUS_LEVEL:
        value = 0;
        return 0;
      default:
        // Hands back the "not handled" code, which sends Status on to the common items.
        return MediaDevice::StatusItem(Call{}, item, value);
    }
  }

  MCIERROR DevCapsItem(DWORD item, DWORD& value) override {
    if (item == MCI_WAVE_GETDEVCAPS_INPUTS || item == MCI_WAVE_GETDEVCAPS_OUTPUTS) {
      value = 1;
      return 0;
    }
    return MCIERR_UNSUPPORTED_FUNCTION;
  }

  MCIERROR Extra(const Call& call, bool&) override {
    switch (call.Message) {
      case MCI_SAVE:
        return Save(call);
      case MCI_CUE:
        if (call.Flags & ~DWORD(MCI_NOTIFY | MCI_WAIT | MCI_WAVE_INPUT | MCI_WAVE_OUTPUT))
          return MCIERR_UNRECOGNIZED_KEYWORD;
        // Cueing checks its flags and has nothing to prepare: the streams are opened when play or
        // record starts.
        return 0;
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }

  MCIERROR Save(const Call& call) {
    if (call.Flags & ~DWORD(MCI_NOTIFY | MCI_WAIT | MCI_SAVE_FILE)) return MCIERR_UNRECOGNIZED_KEYWORD;
    // What is being recorded is not in samples_ yet, so a save now would leave it out.
    if (CurrentMode() == Mode::Recording) return MCIERR_NONAPPLICABLE_FUNCTION;
    std::string path = element_;
    if (call.Flags & MCI_SAVE_FILE) {
      auto* p = call.As<MCI_SAVE_PARMSA>();
      if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
      if (!p->lpfilename || !*p->lpfilename) return MCIERR_FILENAME_REQUIRED;
      path = rtl::AnsiToUtf8(p->lpfilename);
    }
    if (path.empty()) return MCIERR_FILENAME_REQUIRED;
    SF_INFO sfi{};
    sfi.samplerate = rate_;
    sfi.channels = channels_;
    // Keeps the width of the format, with 16 bits for any other. WAV stores 8-bit samples
    // unsigned.
    const int sub = bits_ == 8    ? SF_FORMAT_PCM_U8
                    : bits_ == 24 ? SF_FORMAT_PCM_24
                    : bits_ == 32 ? SF_FORMAT_PCM_32
                                  : SF_FORMAT_PCM_16;
    sfi.format = SF_FORMAT_WAV | sub;
    const MCIERROR saved = SaveFile(path, [&](int fd) {
      // SF_FALSE leaves the descriptor open at sf_close; it belongs to SaveFile, which still has
      // to copy from it.
      SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &sfi, SF_FALSE);
      if (!f) return false;
      const sf_count_t written = sf_writef_short(f, samples_.data(), Frames());
      // Closing completes the header and can fail too, so its result counts as much as the number
      // of frames. False makes SaveFile give up with the target unchanged.
      return sf_close(f) == 0 && written == Frames();
    });
    if (saved) return saved;
    // A first save gives a new recording its name. Saving a named element under another name does
    // not rename it.
    if (element_.empty()) element_ = path;
    return 0;
  }

  // ---- Sound out ----
  void StartOutput(int64_t from, int64_t to) override {
    // Opened at the first play and kept for later ones; between them feed_.On is false and Pull
    // writes nothing.
    if (!out_) out_ = OpenAudioOut(rate_, channels_, [this](float* out, int frames) { Pull(out, frames); });
    std::lock_guard lock(feedLock_);
    feed_ = {true, from, to};
  }
  void StopOutput() override {
    std::lock_guard lock(feedLock_);
    feed_.On = false;
  }
  void Pull(float* out, int frames) {
    std::lock_guard lock(feedLock_);
    if (!feed_.On) return;
    // The least of what is asked for, what is left of the range and what is left of the data,
    // never below 0. Asked for 512 frames with 300 left before End, it copies 300.
    const int64_t n = std::clamp<int64_t>(std::min<int64_t>(frames, feed_.End - feed_.Pos), 0,
                                          std::max<int64_t>(Frames() - feed_.Pos, 0));
    const int16_t* src = samples_.data() + feed_.Pos * channels_;
    // Dividing by 32768 maps the lowest sample to -1.0 and the highest to just under 1.0.
    for (int64_t i = 0; i < n * channels_; ++i) out[i] = float(src[i]) / 32768.0f;
    feed_.Pos += n;
    // Only the sound ends here; the job is finished by the transport's Tick, on its own clock.
    if (feed_.Pos >= feed_.End) feed_.On = false;
  }

  // ---- Sound in ----
  void StartCapture(int64_t) override {
    {
      std::lock_guard lock(captureLock_);
      // Emptied before the device opens, so nothing from an earlier recording gets in front of the
      // new one.
      captured_.clear();
    }
    in_ = OpenAudioIn(rate_, channels_, [this](const float* in, int frames) {
      // This runs from the input stream's callback, hence the lock around each block appended.
      std::lock_guard lock(captureLock_);
      for (int i = 0; i < frames * channels_; ++i)
        captured_.push_back(int16_t(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
    });
  }
  void FinishCapture(int64_t recorded) override {
    // The stream is released before captured_ is taken over.
    in_.reset();
    std::vector<int16_t> data;
    {
      std::lock_guard lock(captureLock_);
      data.swap(captured_);
    }
    recorded = std::max<int64_t>(recorded, 0);
    // Compared in frames by dividing the limit, so the total with the old samples stays within
    // kMaxSamples. What goes beyond it is cut from the end of the recording.
    if (Frames() + recorded > kMaxSamples / channels_)
      recorded = std::max<int64_t>(kMaxSamples / channels_ - Frames(), 0);
    // The clock decides the length, not the device: surplus samples are cut off as well, which
    // keeps the data in step with the position Halt stores.
    data.resize(size_t(recorded) * channels_, 0);  // silence where the device delivered nothing
    // Inserting or resizing may move the buffer that Pull reads through a raw pointer.
    std::lock_guard lock(feedLock_);
    // A sample index, held within the data so that the iterators below stay valid.
    const size_t at = size_t(std::min(recordStart_, Frames())) * channels_;
    if (recordInsert_) {
      // With 1000 mono frames and 200 recorded at 400, the old frame 400 ends up at 600 and the
      // total is 1200.
      samples_.insert(samples_.begin() + at, data.begin(), data.end());
    } else {
      // Overwriting lengthens the data only when the recording runs past its end.
      if (samples_.size() < at + data.size()) samples_.resize(at + data.size());
      std::copy(data.begin(), data.end(), samples_.begin() + at);
    }
  }

 private:
  // A new recording starts at the platform's default format: 11 025 Hz, 8 bits, mono.
  int rate_ = 11025, channels_ = 1, bits_ = 8;
  // Interleaved, whole frames only: the size is a multiple of channels_. This is why the format is
  // fixed once there are samples.
  std::vector<int16_t> samples_;
  // Pos and End are frames. Pull moves Pos forward, and each StartOutput sets all three fields
  // anew under feedLock_.
  struct Feed {
    bool On = false;
    int64_t Pos = 0, End = 0;
  };
  std::mutex feedLock_;
  Feed feed_;
  std::unique_ptr<AudioStream> out_;
  std::mutex captureLock_;
  // Samples waiting for FinishCapture, already converted to 16 bits.
  std::vector<int16_t> captured_;
  std::unique_ptr<AudioStream> in_;
};

}  // namespace

std::unique_ptr<Device> MakeWaveAudio() {
  return std::make_unique<WaveAudio>();
}

}  // namespace mci
