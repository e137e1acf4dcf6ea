// The sequencer driver: Standard MIDI Files (formats 0, 1 and 2; PPQN and SMPTE divisions).
// The length and every position come from the file's tempo map; play runs in real time on the
// transport's clock. When a General MIDI sound font is found (KW_SOUNDFONT, else Debian's
// default-GM) the events sound through FluidSynth on the audio back end; otherwise the device
// is silent but keeps its time. Time formats: milliseconds, song pointer (PPQN files) and SMPTE.
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "mci/MidiFile.h"
#include "rtl/AnsiString.h"

using namespace rtl::literals;

namespace mci {

namespace {

// One rate serves the synthesizer, the output stream and the frame-to-microsecond arithmetic in
// Pull; if they differed, pitch and event times would drift apart.
constexpr int kSynthRate = 44100;

// The sound font to play with: KW_SOUNDFONT (empty: none), else the system's General MIDI font.
std::string SoundFont() {
  // A variable that is set but empty still wins over the list below: the empty name makes
  // StartSynth return early and the device stays silent.
  if (const char* env = std::getenv("KW_SOUNDFONT")) return env;
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2"}) {
    struct stat st {};
    if (::stat(path, &st) == 0) return path;
  }
  return {};
}

// The native unit is the microsecond. MediaDevice keeps the official position by its clock, while
// feed_ tells the audio thread what to render; the two share only the start and end handed to
// StartOutput.
class Sequencer final : public MediaDevice {
 public:
  // The stream goes first, inside Shutdown, because its callback uses synth_. The synthesizer is
  // then deleted before the settings it was built from.
  ~Sequencer() override {
    Sequencer::Shutdown();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  MCIERROR Open(const OpenInfo& info) override {
    element_ = info.Path;
    if (info.Path.empty()) return MCIERR_FILENAME_REQUIRED;
    struct stat st {};
    if (::stat(info.Path.c_str(), &st) != 0) return MCIERR_FILE_NOT_FOUND;
    // Refusing anything but a regular file of at most 64 MiB here bounds the read below, which
    // takes the whole file into memory.
    if (!S_ISREG(st.st_mode) || st.st_size > (64 << 20)) return MCIERR_INVALID_FILE;
    std::ifstream in(info.Path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return MCIERR_FILE_READ;
    if (!song_.Parse(data)) return MCIERR_INVALID_FILE;
    // A missing font or a failed synthesizer is not an error of Open: StartSynth reports nothing
    // and leaves synth_ null.
    StartSynth();
    return 0;
  }

  // The base class halts first, so StopOutput runs while the stream and synthesizer still exist.
  void Shutdown() override {
    MediaDevice::Shutdown();
    out_.reset();
  }

 protected:
  double UnitsPerSecond() const override { return 1e6; }
  int64_t Length() const override { return song_.EndUs; }
  DWORD DeviceTypeCode() const override { return MCI_DEVTYPE_SEQUENCER; }
  const char* ProductName() const override {
    static const std::string name = "Secuenciador MIDI"_ansi;
    return name.c_str();
  }
  Caps Capabilities() const override { return Caps{}; }
  bool FormatSupported(DWORD f) const override {
    if (f == MCI_FORMAT_MILLISECONDS) return true;
    // The range test relies on the four SMPTE format codes being consecutive.
    if (song_.SmpteFps) return f >= MCI_FORMAT_SMPTE_24 && f <= MCI_FORMAT_SMPTE_30DROP;
    return f == MCI_SEQ_FORMAT_SONGPTR;
  }
  MCIERROR ToNative(DWORD value, int64_t& native) const override {
    if (TimeFormat() == MCI_SEQ_FORMAT_SONGPTR) {
      // A song pointer counts sixteenth notes, a quarter of Division ticks each. With Division
      // 480, value 3 is tick 360, which the tempo map turns into microseconds.
      native = song_.TickToUs(int64_t(value) * song_.Division / 4);
      return 0;
    }
    return MediaDevice::ToNative(value, native);
  }
  DWORD FromNative(int64_t native) const override {
    // The inverse rounds down to the sixteenth already reached: at Division 480, ticks 360 to 479
    // all give 3.
    if (TimeFormat() == MCI_SEQ_FORMAT_SONGPTR) return DWORD(song_.UsToTick(native) * 4 / song_.Division);
    return MediaDevice::FromNative(native);
  }

  MCIERROR StatusItem(const Call&, DWORD item, DWORD_PTR& value) override {
    switch (item) {
      case MCI_SEQ_STATUS_TEMPO:
        // PPQN files answer in quarter notes per minute at the current position, so 500000
        // microseconds per quarter gives 120; SMPTE files answer with their frame rate.
        value = song_.SmpteFps ? DWORD(song_.SmpteFps) : DWORD(60000000 / song_.TempoAt(Position()));
        return 0;
      case MCI_SEQ_STATUS_DIVTYPE:
        value = song_.SmpteFps == 0    ? MCI_SEQ_DIV_PPQN
                : song_.SmpteFps == 24 ? MCI_SEQ_DIV_SMPTE_24
                : song_.SmpteFps == 25 ? MCI_SEQ_DIV_SMPTE_25
                                       : MCI_SEQ_DIV_SMPTE_30;
        return 0;
      case MCI_SEQ_STATUS_PORT:
        value = 0xFFFF;
        return 0;  // the MIDI mapper
      default:
        // This is the value Status takes as "not handled", so the common items are then answered
        // by the transport.
        return 0xFFFFFFFF;
    }
  }

  void StartOutput(int64_t from, int64_t to) override {
    if (!synth_) return;
    // Pull runs on the audio thread, so the reset, the replay and the new feed must reach it as
    // one step.
    std::lock_guard lock(feedLock_);
    fluid_synth_system_reset(synth_);
    // Programs and controllers set before the start still hold.
    size_t i = 0;
    // Earlier notes are left out, so nothing that began before the start sounds. The loop needs
    // the events in time order and leaves i at the first one due at or after `from`.
    for (; i < song_.Events.size() && song_.Events[i].Us < from; ++i) {
      const uint8_t kind = song_.Events[i].Status & 0xF0;
      if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0) Send(song_.Events[i]);
    }
    feed_ = {true, from, to, i, 0};
  }
  void StopOutput() override {
    if (!synth_) return;
    std::lock_guard lock(feedLock_);
    feed_.On = false;
    // Channel -1 means every channel. Notes still held would otherwise ring on into the next
    // start.
    fluid_synth_all_sounds_off(synth_, -1);
  }

 private:
  void StartSynth() {
    const std::string font = SoundFont();
    if (font.empty()) return;
    // A null handler for each level keeps the library's messages off the program's error output.
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
    settings_ = new_fluid_settings();
    if (!settings_) return;
    fluid_settings_setnum(settings_, "synth.sample-rate", kSynthRate);
    synth_ = new_fluid_synth(settings_);
    // On failure synth_ goes back to null, which StartOutput and StopOutput test; settings_ waits
    // for the destructor.
    if (!synth_ || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
      if (synth_) delete_fluid_synth(synth_);
      synth_ = nullptr;
      return;
    }
    // Opened last, so the callback never meets a half-built synthesizer. Until the first play
    // feed_.On is false and Pull returns at once.
    out_ = OpenAudioOut(kSynthRate, 2, [this](float* out, int frames) { Pull(out, frames); });
  }

  void Send(const MidiEvent& e) {
    const int ch = e.Status & 0x0F;
    switch (e.Status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, ch, e.Data1);
        break;
      case 0x90:
        fluid_synth_noteon(synth_, ch, e.Data1, e.Data2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth_, ch, e.Data1, e.Data2);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, ch, e.Data1, e.Data2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, ch, e.Data1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, ch, e.Data1);
        break;
      case 0xE0:
        // The bend is a 14-bit number with its low seven bits first: bytes 0 and 64 make 8192, the
        // centre.
        fluid_synth_pitch_bend(synth_, ch, e.Data1 | e.Data2 << 7);
        break;
    }
  }

  // Renders the synthesizer, sending each event when the rendered time reaches it. Runs on the
  // audio thread.
  void Pull(float* out, int frames) {
    std::lock_guard lock(feedLock_);
    if (!feed_.On) return;
    int done = 0;
    while (done < frames) {
      // Time is worked out from the total of frames rendered, not added up piece by piece, so
      // rounding never accumulates. After 44100 frames it is exactly one second past From.
      const int64_t now = feed_.From + feed_.Rendered * 1000000 / kSynthRate;
      // Events at To or later are not sent.
      while (feed_.Next < song_.Events.size() && song_.Events[feed_.Next].Us <= now &&
             song_.Events[feed_.Next].Us < feed_.To)
        Send(song_.Events[feed_.Next++]);
      int n = frames - done;
      if (feed_.Next < song_.Events.size()) {
        const int64_t until = (song_.Events[feed_.Next].Us - feed_.From) * kSynthRate / 1000000 - feed_.Rendered;
        // Rendering stops short at the next event: one 10000 microseconds after the start falls at
        // frame 441. An event less than a frame ahead gives 0, so the lower bound of 1 keeps the
        // loop moving.
        n = int(std::clamp<int64_t>(until, 1, n));
      }
      // Both channels go into one interleaved buffer: left at even places, right at odd ones, each
      // with a step of 2.
      fluid_synth_write_float(synth_, n, out, 2 * done, 2, out, 2 * done + 1, 2);
      done += n;
      feed_.Rendered += n;
    }
  }

  MidiSong song_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  // Guarded by feedLock_. From and To are microseconds, Next is an index into the song's events,
  // and Rendered counts frames since From.
  struct Feed {
    bool On = false;
    int64_t From = 0, To = 0;
    size_t Next = 0;
    int64_t Rendered = 0;
  };
  std::mutex feedLock_;
  Feed feed_;
  std::unique_ptr<AudioStream> out_;
};

}  // namespace

std::unique_ptr<Device> MakeSequencer() {
  return std::make_unique<Sequencer>();
}

}  // namespace mci
