// The cdaudio driver. A disc is a folder of audio track files (anything libsndfile reads), the
// tracks in the order of their names; the folder is the open's element or else KW_CDAUDIO. The
// disc's time line is that of a real disc: 75 frames a second, the first track 2 seconds in,
// each track a whole number of frames. Positions in milliseconds, MSF and TMSF; lengths in TMSF
// come as MSF, as a drive reports them. The door opens (the disc is gone, mode open) and closes
// (the folder is read again).
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "rtl/AnsiString.h"

using namespace rtl::literals;

namespace mci {

namespace {

constexpr int kRate = 44100;            // native units: samples of the disc at 44.1 kHz
constexpr int64_t kFrame = kRate / 75;  // 588 samples per disc frame
constexpr int64_t kLeadIn = 150 * kFrame;

struct Track {
  std::string Path;
  int64_t Start = 0;   // on the disc
  int64_t Length = 0;  // whole frames
  int Rate = kRate;
  int Channels = 2;
};

class CdAudio final : public MediaDevice {
 public:
  ~CdAudio() override { CdAudio::Shutdown(); }

  MCIERROR Open(const OpenInfo& info) override {
    if (info.HasElement && !info.Path.empty()) {
      folder_ = info.Path;
      std::error_code ec;
      if (!std::filesystem::is_directory(folder_, ec)) return MCIERR_FILE_NOT_FOUND;
    } else if (const char* env = std::getenv("KW_CDAUDIO")) {
      folder_ = env;
    }
    SetTimeFormatValue(MCI_FORMAT_MSF);
    ReadDisc();
    return 0;
  }

  bool IsSimple() const override { return true; }

  void Shutdown() override {
    MediaDevice::Shutdown();
    out_.reset();
    std::lock_guard lock(feedLock_);
    CloseFile();
  }

 protected:
  double UnitsPerSecond() const override { return kRate; }
  int64_t StartPosition() const override { return tracks_.empty() ? 0 : tracks_.front().Start; }
  int64_t Length() const override {
    return tracks_.empty() ? 0 : tracks_.back().Start + tracks_.back().Length - tracks_.front().Start;
  }
  DWORD DeviceTypeCode() const override { return MCI_DEVTYPE_CD_AUDIO; }
  const char* ProductName() const override {
    static const std::string name = "Audio de disco compacto"_ansi;
    return name.c_str();
  }
  bool HasMedia() const override { return !doorOpen_ && !tracks_.empty(); }
  Caps Capabilities() const override {
    Caps c;
    c.UsesFiles = false;
    c.Compound = false;
    c.CanEject = true;
    return c;
  }
  bool FormatSupported(DWORD f) const override {
    return f == MCI_FORMAT_MILLISECONDS || f == MCI_FORMAT_MSF || f == MCI_FORMAT_TMSF;
  }

  static int TrackIn(const std::vector<Track>& tracks, int64_t native) {
    int t = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].Start <= native) t = int(i);
    return t;
  }
  int TrackAt(int64_t native) const { return TrackIn(tracks_, native); }

  MCIERROR ToNative(DWORD value, int64_t& native) const override {
    if (TimeFormat() == MCI_FORMAT_MSF) {
      native = int64_t(MsfToFrames(value)) * kFrame;
      return 0;
    }
    if (TimeFormat() == MCI_FORMAT_TMSF) {
      const int t = MCI_TMSF_TRACK(value);
      if (t < 1 || t > int(tracks_.size())) return MCIERR_OUTOFRANGE;
      const int64_t frames =
          (int64_t(MCI_TMSF_MINUTE(value)) * 60 + MCI_TMSF_SECOND(value)) * 75 + MCI_TMSF_FRAME(value);
      native = tracks_[t - 1].Start + frames * kFrame;
      return 0;
    }
    return MediaDevice::ToNative(value, native);
  }

  DWORD FromNative(int64_t native) const override {
    if (TimeFormat() == MCI_FORMAT_MSF) return FramesToMsf(uint64_t(native / kFrame));
    if (TimeFormat() == MCI_FORMAT_TMSF) {
      if (tracks_.empty()) return 0;
      const int t = TrackAt(native);
      const int64_t f = std::max<int64_t>(native - tracks_[t].Start, 0) / kFrame;
      return MCI_MAKE_TMSF(t + 1, f / 4500, (f / 75) % 60, f % 75);
    }
    return MediaDevice::FromNative(native);
  }

  // A duration: MSF in the MSF and TMSF formats, else milliseconds.
  DWORD Duration(int64_t native) const {
    if (TimeFormat() == MCI_FORMAT_MILLISECONDS) return DWORD(NativeToMs(native));
    return FramesToMsf(uint64_t(native / kFrame));
  }

  MCIERROR StatusItem(const Call& call, DWORD item, DWORD_PTR& value) override {
    auto* p = call.As<MCI_STATUS_PARMS>();
    const bool track = call.Flags & MCI_TRACK;
    auto trackIndex = [&](int& index) -> MCIERROR {
      if (p->dwTrack < 1 || p->dwTrack > tracks_.size()) return MCIERR_OUTOFRANGE;
      index = int(p->dwTrack) - 1;
      return 0;
    };
    switch (item) {
      case MCI_STATUS_LENGTH: {
        if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
        int i = 0;
        if (track) {
          if (MCIERROR e = trackIndex(i)) return e;
          value = Duration(tracks_[i].Length);
        } else {
          value = Duration(Length());
        }
        return 0;
      }
      case MCI_STATUS_POSITION: {
        if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
        if (!track) return 0xFFFFFFFF;  // the transport's answer
        int i = 0;
        if (MCIERROR e = trackIndex(i)) return e;
        value = FromNative(tracks_[i].Start);
        return 0;
      }
      case MCI_STATUS_NUMBER_OF_TRACKS:
        if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
        value = tracks_.size();
        return 0;
      case MCI_STATUS_CURRENT_TRACK:
        if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
        value = TrackAt(Position()) + 1;
        return 0;
      case MCI_CDA_STATUS_TYPE_TRACK: {
        if (!HasMedia()) return MCIERR_DEVICE_NOT_READY;
        int i = 0;
        if (!track) return MCIERR_MISSING_PARAMETER;
        if (MCIERROR e = trackIndex(i)) return e;
        value = MCI_CDA_TRACK_AUDIO;
        return 0;
      }
      default:
        return 0xFFFFFFFF;
    }
  }

  MCIERROR SetExtra(const Call& call) override {
    if (call.Flags & MCI_SET_VIDEO) return MCIERR_UNSUPPORTED_FUNCTION;
    if (call.Flags & MCI_SET_DOOR_OPEN) {
      Halt();
      Interrupt();
      doorOpen_ = true;
      SetMode(Mode::Open);
      MoveTo(0);
    } else if (call.Flags & MCI_SET_DOOR_CLOSED) {
      doorOpen_ = false;
      ReadDisc();
    }
    return 0;
  }

  // ---- Sound out ----
  void StartOutput(int64_t from, int64_t to) override {
    if (!out_) out_ = OpenAudioOut(kRate, 2, [this](float* out, int frames) { Pull(out, frames); });
    std::lock_guard lock(feedLock_);
    feed_ = {true, from, to};
    CloseFile();
  }
  void StopOutput() override {
    std::lock_guard lock(feedLock_);
    feed_.On = false;
  }

  void CloseFile() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    fileTrack_ = -1;
  }

  // Reads the disc's samples at feed_.Pos on, converting each track to 44.1 kHz stereo by
  // taking the nearest source frame. Runs on the audio thread.
  void Pull(float* out, int frames) {
    std::lock_guard lock(feedLock_);
    int done = 0;
    while (feed_.On && done < frames) {
      if (disc_.empty() || feed_.Pos >= feed_.End) {
        feed_.On = false;
        break;
      }
      const int t = TrackIn(disc_, feed_.Pos);
      const Track& tr = disc_[t];
      if (feed_.Pos < tr.Start) {  // the lead-in before the first track
        const int n = int(std::min<int64_t>(frames - done, std::min(tr.Start, feed_.End) - feed_.Pos));
        done += n;
        feed_.Pos += n;
        continue;
      }
      if (feed_.Pos >= tr.Start + tr.Length) {  // past the last track
        feed_.On = false;
        break;
      }
      const int64_t trackEnd = std::min(tr.Start + tr.Length, feed_.End);
      const int n = int(std::min<int64_t>(frames - done, trackEnd - feed_.Pos));
      if (fileTrack_ != t) {
        CloseFile();
        SF_INFO sfi{};
        file_ = sf_open(tr.Path.c_str(), SFM_READ, &sfi);
        fileTrack_ = t;
        filePos_ = -1;
      }
      const int64_t rel = feed_.Pos - tr.Start;
      const int64_t first = rel * tr.Rate / kRate;
      const int64_t last = (rel + n) * tr.Rate / kRate + 1;
      scratch_.assign(size_t(last - first + 1) * tr.Channels, 0.0f);
      if (file_) {
        if (filePos_ != first) sf_seek(file_, first, SEEK_SET);
        const sf_count_t got = sf_readf_float(file_, scratch_.data(), last - first);
        filePos_ = first + std::max<sf_count_t>(got, 0);
        // Keep reading on from the next frame the following pull needs.
        const int64_t nextFirst = (rel + n) * tr.Rate / kRate;
        if (filePos_ != nextFirst) filePos_ = -1;
      }
      for (int i = 0; i < n; ++i) {
        const int64_t src = (rel + i) * tr.Rate / kRate - first;
        const float* s = scratch_.data() + src * tr.Channels;
        out[(done + i) * 2] = s[0];
        out[(done + i) * 2 + 1] = tr.Channels > 1 ? s[1] : s[0];
      }
      done += n;
      feed_.Pos += n;
    }
  }

 private:
  void ReadDisc() {
    std::vector<Track> tracks;
    std::error_code ec;
    if (!folder_.empty() && std::filesystem::is_directory(folder_, ec)) {
      std::vector<std::string> names;
      for (auto& entry : std::filesystem::directory_iterator(folder_, ec))
        if (entry.is_regular_file(ec)) names.push_back(entry.path().string());
      std::sort(names.begin(), names.end());
      int64_t at = kLeadIn;
      for (auto& name : names) {
        SF_INFO sfi{};
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &sfi);
        if (!f) continue;  // not a track: a cover picture, a playlist
        sf_close(f);
        if (sfi.samplerate <= 0 || sfi.channels <= 0 || sfi.frames <= 0 || tracks.size() == 99) continue;
        Track t{name, at, 0, sfi.samplerate, sfi.channels};
        const int64_t samples = (sfi.frames * kRate + sfi.samplerate - 1) / sfi.samplerate;
        t.Length = std::max<int64_t>((samples + kFrame - 1) / kFrame, 1) * kFrame;
        at += t.Length;
        tracks.push_back(t);
      }
    }
    tracks_ = std::move(tracks);
    {
      std::lock_guard lock(feedLock_);
      disc_ = tracks_;
      CloseFile();
    }
    SetMode(tracks_.empty() ? Mode::NotReady : Mode::Stopped);
    MoveTo(StartPosition());
  }

  std::string folder_;
  bool doorOpen_ = false;
  std::vector<Track> tracks_;
  struct Feed {
    bool On = false;
    int64_t Pos = 0, End = 0;
  };
  // The audio thread's own view of the disc, guarded by feedLock_.
  std::mutex feedLock_;
  Feed feed_;
  std::vector<Track> disc_;
  SNDFILE* file_ = nullptr;
  int fileTrack_ = -1;
  int64_t filePos_ = -1;
  std::vector<float> scratch_;
  std::unique_ptr<AudioStream> out_;
};

}  // namespace

std::unique_ptr<Device> MakeCdAudio() {
  return std::make_unique<CdAudio>();
}

}  // namespace mci
