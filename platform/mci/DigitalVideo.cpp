// The avivideo and digitalvideo drivers: video files through FFmpeg (libavformat to read,
// libavcodec to decode, libswscale to convert). Positions are frames (or milliseconds); the
// frame at the position is shown in the display window (MCI_WINDOW, else the device's default
// window), scaled to the destination rectangle (MCI_PUT); MCI_WHERE reports the source (the
// natural size) and the destination; MCI_STEP moves frame by frame either way. Play shows the
// frames on time from the transport's scheduler.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "rtl/AnsiString.h"

using namespace rtl::literals;

namespace mci {

namespace {

// Plays video files through two separate readers of the same file. DigitalVideo decodes pictures
// with the core lock held, while AudioTrack decodes sound on the audio thread behind its own lock.
// A position is a frame index: Show clamps it, has Decode bring that frame into picture_, converts
// it to RGB and hands it to PresentFrame. StartOutput turns the same index into seconds for the
// sound, which then runs at the pace of the audio device's pulls. Open must succeed first, because
// it sets up the decoder, the frame rate and the frame count that the rest divides by or clamps
// to.
constexpr int kAudioRate = 44100;

// A video file's sound, decoded on the audio thread from a demuxer of its own and converted to
// 44.1 kHz stereo, from the moment Start names.
class AudioTrack {
 public:
  // The stream goes first: destroying it waits for a Pull in progress, which still uses the
  // decoder, resampler and packet freed below. The FFmpeg calls accept null pointers, so this also
  // cleans up after an Open that stopped halfway.
  ~AudioTrack() {
    out_.reset();
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  // False when the file has no sound this FFmpeg can decode; the video then plays silent.
  bool Open(const std::string& path) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0) return false;
    AVStream* st = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    decoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!decoder_ || !frame_ || !packet_) return false;
    if (avcodec_parameters_to_context(decoder_, st->codecpar) < 0 || avcodec_open2(decoder_, codec, nullptr) < 0)
      return false;
    // The resampler takes whatever layout, sample format and rate the decoder gives and produces
    // interleaved float stereo, the form the fifo and OpenAudioOut use.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kAudioRate, &decoder_->ch_layout, decoder_->sample_fmt,
                            decoder_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      return false;
    timeBase_ = av_q2d(st->time_base);
    return true;
  }

  // Only records the request; the next Pull does the seek, so the demuxer and decoder are used by
  // the audio thread alone once Open is done. The stream is opened before the lock is taken,
  // because its callback needs that same lock. Until on_ is set, Pull returns at once.
  void Start(double seconds) {
    if (!out_) out_ = OpenAudioOut(kAudioRate, 2, [this](float* out, int frames) { Pull(out, frames); });
    std::lock_guard lock(lock_);
    on_ = true;
    seekTo_ = seconds;
    seek_ = true;
  }
  void Stop() {
    std::lock_guard lock(lock_);
    on_ = false;
  }
  void SetMuted(bool muted) {
    std::lock_guard lock(lock_);
    muted_ = muted;
  }

 private:
  void Pull(float* out, int frames) {
    std::lock_guard lock(lock_);
    if (!on_) return;
    if (seek_) {
      // Everything that still holds sound from the old position is emptied in turn: decoder,
      // resampler (a second swr_init resets it) and fifo. Clearing ended_ lets a track that ran to
      // its end play again.
      av_seek_frame(format_, stream_, int64_t(seekTo_ / timeBase_), AVSEEK_FLAG_BACKWARD);
      avcodec_flush_buffers(decoder_);
      swr_init(swr_);
      fifo_.clear();
      fifoAt_ = 0;
      trimmed_ = false;
      ended_ = false;
      seek_ = false;
    }
    while (fifo_.size() / 2 - fifoAt_ < size_t(frames) && !ended_) Decode();
    // Fewer than `frames` are left only when the file has ended; otherwise the loop above has
    // filled the fifo far enough.
    const size_t n = std::min(size_t(frames), fifo_.size() / 2 - fifoAt_);
    // When muted, the samples are still decoded and counted as consumed, so unmuting picks up at
    // the current moment and not where the sound was cut.
    if (!muted_) std::copy(fifo_.begin() + 2 * fifoAt_, fifo_.begin() + 2 * (fifoAt_ + n), out);
    fifoAt_ += n;
    // Consumed samples are erased only after 65536 frames, about 1.5 seconds, so that the rest of
    // the vector is not moved on every pull.
    if (fifoAt_ > 65536) {
      fifo_.erase(fifo_.begin(), fifo_.begin() + 2 * fifoAt_);
      fifoAt_ = 0;
    }
  }

  // Decodes the next packet of the sound into the fifo; at the first frame after a seek, drops
  // what lies before the start.
  void Decode() {
    // A read error counts as the end too. ended_ is what stops the loop in Pull once no more
    // packets come.
    if (av_read_frame(format_, packet_) < 0) {
      ended_ = true;
      return;
    }
    if (packet_->stream_index == stream_ && avcodec_send_packet(decoder_, packet_) >= 0) {
      while (avcodec_receive_frame(decoder_, frame_) == 0) {
        // This is an upper bound that includes samples held back in the resampler. The fifo grows
        // by that much and is cut back below to what swr_convert really wrote, with an error
        // counting as zero.
        const int room = swr_get_out_samples(swr_, frame_->nb_samples);
        if (room <= 0) continue;
        const size_t at = fifo_.size();
        fifo_.resize(at + size_t(room) * 2);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(fifo_.data() + at)};
        const int got =
            swr_convert(swr_, dst, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        fifo_.resize(at + size_t(std::max(got, 0)) * 2);
        if (!trimmed_ && frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
          const double early = seekTo_ - double(frame_->best_effort_timestamp) * timeBase_;
          // Seconds become frames of output: a start 0.01 s into the decoded frame drops about
          // 441. The limit keeps fifoAt_ from passing the end of the fifo, since the unsigned
          // subtraction in Pull would wrap around.
          const size_t drop = early > 0 ? std::min(size_t(early * kAudioRate), fifo_.size() / 2 - fifoAt_) : 0;
          fifoAt_ += drop;
          trimmed_ = true;
        }
      }
    }
    av_packet_unref(packet_);
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* swr_ = nullptr;
  int stream_ = -1;
  double timeBase_ = 1;
  // Guards the flags, seekTo_ and the fifo between the core's threads and the audio thread. Pull
  // holds it while decoding, so Start, Stop and SetMuted may wait for a block to finish.
  std::mutex lock_;
  bool on_ = false, seek_ = false, trimmed_ = false, ended_ = false, muted_ = false;
  double seekTo_ = 0;
  std::vector<float> fifo_;  // interleaved stereo
  // Counts stereo frames, not floats: the next sample to play is fifo_[2 * fifoAt_], and fifoAt_
  // never exceeds fifo_.size() / 2.
  size_t fifoAt_ = 0;
  std::unique_ptr<AudioStream> out_;
};

class DigitalVideo final : public MediaDevice {
 public:
  explicit DigitalVideo(bool avi) : avi_(avi) {}
  // Shutdown ends the sound and the default window before the decoding state is freed.
  ~DigitalVideo() override {
    DigitalVideo::Shutdown();
    sws_freeContext(sws_);
    av_frame_free(&picture_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  // An early return leaves whatever was already opened to the destructor.
  MCIERROR Open(const OpenInfo& info) override {
    element_ = info.Path;
    if (info.Path.empty()) return MCIERR_FILENAME_REQUIRED;
    // FFmpeg would report a missing file and a directory alike as a failed open; checking first
    // gives each its own error code.
    struct stat st {};
    if (::stat(info.Path.c_str(), &st) != 0) return MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode)) return MCIERR_INVALID_FILE;
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&format_, info.Path.c_str(), nullptr, nullptr) < 0) return MCIERR_INVALID_FILE;
    if (avformat_find_stream_info(format_, nullptr) < 0) return MCIERR_INVALID_FILE;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return MCIERR_INVALID_FILE;
    // Sound is optional, and AudioTrack opens the file again, so its reads and seeks do not move
    // the demuxer that feeds the pictures.
    if (av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0) {
      audio_ = std::make_unique<AudioTrack>();
      if (!audio_->Open(info.Path)) audio_.reset();
    }
    hasAudio_ = audio_ != nullptr;
    AVStream* st2 = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st2->codecpar->codec_id);
    if (!codec) return MCIERR_INVALID_FILE;
    decoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!decoder_ || !frame_ || !picture_ || !packet_) return MCIERR_OUT_OF_MEMORY;
    if (avcodec_parameters_to_context(decoder_, st2->codecpar) < 0) return MCIERR_INVALID_FILE;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return MCIERR_INVALID_FILE;
    width_ = st2->codecpar->width;
    height_ = st2->codecpar->height;
    // The bounds also keep the row size of width_ * 4 bytes within an int in Show.
    if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return MCIERR_INVALID_FILE;
    AVRational rate = st2->avg_frame_rate.num > 0 ? st2->avg_frame_rate : st2->r_frame_rate;
    fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
    timeBase_ = av_q2d(st2->time_base);
    // Streams may begin at a timestamp other than zero; IndexOf subtracts this so that the first
    // frame has index 0.
    start_ = st2->start_time == AV_NOPTS_VALUE ? 0 : st2->start_time;
    // The container's own frame count is preferred; otherwise the count comes from a duration. A
    // stream of 900000 ticks at 1/90000 s lasts 10 s, which at 25 frames per second gives 250
    // frames.
    if (st2->nb_frames > 0) {
      frames_ = st2->nb_frames;
    } else if (st2->duration != AV_NOPTS_VALUE && st2->duration > 0) {
      frames_ = std::llround(double(st2->duration) * timeBase_ * fps_);
    } else if (format_->duration > 0) {
      frames_ = std::llround(double(format_->duration) / AV_TIME_BASE * fps_);
    }
    // Show clamps to frames_ - 1, so at least one frame must exist.
    if (frames_ <= 0) return MCIERR_INVALID_FILE;
    source_ = dest_ = RECT{0, 0, width_, height_};
    SetTimeFormatValue(MCI_FORMAT_FRAMES);
    return 0;
  }

  void Shutdown() override {
    MediaDevice::Shutdown();
    audio_.reset();
    CloseDefaultWindow(this);
  }

 protected:
  // The native unit is one video frame, so the units per second are the frame rate.
  double UnitsPerSecond() const override { return fps_; }
  int64_t Length() const override { return frames_; }
  DWORD DeviceTypeCode() const override { return MCI_DEVTYPE_DIGITAL_VIDEO; }
  const char* ProductName() const override {
    static const std::string avi = "Vídeo AVI"_ansi, other = "Vídeo digital"_ansi;
    return avi_ ? avi.c_str() : other.c_str();
  }
  Caps Capabilities() const override {
    Caps c;
    c.HasVideo = true;
    c.HasAudio = hasAudio_;
    return c;
  }
  bool FormatSupported(DWORD f) const override { return f == MCI_FORMAT_MILLISECONDS || f == MCI_FORMAT_FRAMES; }
  MCIERROR ToNative(DWORD value, int64_t& native) const override {
    if (TimeFormat() == MCI_FORMAT_FRAMES) {
      native = value;
      return 0;
    }
    return MediaDevice::ToNative(value, native);
  }
  DWORD FromNative(int64_t native) const override {
    if (TimeFormat() == MCI_FORMAT_FRAMES) return DWORD(native);
    return MediaDevice::FromNative(native);
  }
  std::optional<double> TickRate() const override { return fps_; }

  DWORD ExtraFlags(UINT message) const override { return message == MCI_STATUS ? MCI_DGV_STATUS_NOMINAL : 0; }

  // 0xFFFFFFFF is not an error for the caller: it leaves the item to the transport's own answer.
  MCIERROR StatusItem(const Call&, DWORD item, DWORD_PTR& value) override {
    switch (item) {
      case MCI_ANIM_STATUS_HWND:
        value = reinterpret_cast<DWORD_PTR>(window_ ? window_ : VideoWindow(nullptr, this));
        return 0;
      case MCI_DGV_STATUS_FRAME_RATE:
        // Reported in thousandths of a frame per second: 30000/1001 gives 29970.
        value = DWORD(std::llround(fps_ * 1000));
        return 0;
      default:
        return 0xFFFFFFFF;
    }
  }
  MCIERROR DevCapsItem(DWORD item, DWORD& value) override {
    if (item == MCI_ANIM_GETDEVCAPS_CAN_REVERSE || item == MCI_ANIM_GETDEVCAPS_CAN_STRETCH) {
      value = 1;
      return 0;
    }
    return MCIERR_UNSUPPORTED_FUNCTION;
  }
  MCIERROR SetExtra(const Call& call) override {
    if (call.Flags & (MCI_SET_DOOR_OPEN | MCI_SET_DOOR_CLOSED)) return MCIERR_UNSUPPORTED_FUNCTION;
    if ((call.Flags & MCI_SET_AUDIO) && (call.Flags & (MCI_SET_ON | MCI_SET_OFF)) && audio_)
      audio_->SetMuted(call.Flags & MCI_SET_OFF);
    // Off wins when both flags are set. Only later calls to Show look at videoOff_; the picture
    // already in the window stays.
    if ((call.Flags & MCI_SET_VIDEO) && (call.Flags & (MCI_SET_ON | MCI_SET_OFF))) videoOff_ = call.Flags & MCI_SET_OFF;
    return 0;
  }

  // Flags are checked before the parameter block is read, and a flag the command does not know
  // refuses it before anything changes.
  MCIERROR Extra(const Call& call, bool&) override {
    const DWORD extra = call.Flags & ~DWORD(MCI_NOTIFY | MCI_WAIT);
    switch (call.Message) {
      case MCI_STEP: {
        if (extra & ~DWORD(MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE)) return MCIERR_UNRECOGNIZED_KEYWORD;
        int64_t n = 1;
        if (extra & MCI_ANIM_STEP_FRAMES) {
          auto* p = call.As<MCI_ANIM_STEP_PARMS>();
          if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
          n = p->dwFrames;
        }
        const int64_t from = Position();
        // With 100 frames, stepping 5 on from 98 gives 100, the end position, for which Show
        // displays frame 99; stepping 10 back from 3 gives 0.
        const int64_t to = std::clamp<int64_t>((extra & MCI_ANIM_STEP_REVERSE) ? from - n : from + n, 0, frames_);
        // The transport is halted at the new position before a pending notification is aborted. A
        // picture that cannot be decoded then becomes the result of the command.
        MoveTo(to);
        Interrupt();
        return Playing(to);
      }
      case MCI_WINDOW: {
        if (extra & ~DWORD(MCI_ANIM_WINDOW_HWND | MCI_ANIM_WINDOW_STATE | MCI_ANIM_WINDOW_TEXT))
          return MCIERR_UNRECOGNIZED_KEYWORD;
        auto* p = call.As<MCI_ANIM_WINDOW_PARMSA>();
        if (extra && !p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (extra & MCI_ANIM_WINDOW_TEXT) {
          if (!p->lpstrText) return MCIERR_MISSING_STRING_ARGUMENT;
          caption_ = p->lpstrText;
        }
        if (extra & MCI_ANIM_WINDOW_STATE) showState_ = p->nCmdShow;
        if (extra & MCI_ANIM_WINDOW_HWND) {
          window_ = p->hWnd;
          // Show skips a frame it has already shown, so the index is forgotten to make it draw
          // again in the new window.
          shown_ = -1;
          Show(Position());
        }
        return 0;
      }
      case MCI_PUT: {
        if (extra & ~DWORD(MCI_ANIM_RECT | MCI_ANIM_PUT_SOURCE | MCI_ANIM_PUT_DESTINATION))
          return MCIERR_UNRECOGNIZED_KEYWORD;
        const DWORD which = extra & (MCI_ANIM_PUT_SOURCE | MCI_ANIM_PUT_DESTINATION);
        if (which == 0) return MCIERR_MISSING_PARAMETER;
        if (which == (MCI_ANIM_PUT_SOURCE | MCI_ANIM_PUT_DESTINATION)) return MCIERR_FLAGS_NOT_COMPATIBLE;
        // Without MCI_ANIM_RECT the chosen rectangle goes back to the natural size.
        RECT r{0, 0, width_, height_};
        if (extra & MCI_ANIM_RECT) {
          auto* p = call.As<MCI_ANIM_RECT_PARMS>();
          if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
          r = p->rc;
          if (r.right < r.left || r.bottom < r.top) return MCIERR_OUTOFRANGE;
        }
        (which == MCI_ANIM_PUT_SOURCE ? source_ : dest_) = r;
        shown_ = -1;
        Show(Position());
        return 0;
      }
      case MCI_WHERE: {
        if (extra & ~DWORD(MCI_ANIM_WHERE_SOURCE | MCI_ANIM_WHERE_DESTINATION)) return MCIERR_UNRECOGNIZED_KEYWORD;
        auto* p = call.As<MCI_ANIM_RECT_PARMS>();
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        // The comparisons are for equality, so both flags together fall through to the
        // incompatible flags error and no flag to the missing parameter error.
        if (extra == MCI_ANIM_WHERE_SOURCE)
          p->rc = source_;
        else if (extra == MCI_ANIM_WHERE_DESTINATION)
          p->rc = dest_;
        else
          return extra ? MCIERR_FLAGS_NOT_COMPATIBLE : MCIERR_MISSING_PARAMETER;
        return 0;
      }
      case MCI_REALIZE:
      case MCI_CUE:
        return 0;
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }

  // The sound has no end position of its own and runs until StopOutput. A failed Show is not lost
  // here: shown_ stays unchanged, so the next Playing tries the frame again and returns the error.
  void StartOutput(int64_t from, int64_t) override {
    Show(from);
    if (audio_) audio_->Start(double(from) / fps_);
  }
  void StopOutput() override {
    if (audio_) audio_->Stop();
  }
  MCIERROR Playing(int64_t position) override { return Show(position); }

 private:
  // Turns a timestamp into a frame index, rounding to the nearest: 7200 ticks past start_ at
  // 1/90000 s are 0.08 s, or frame 2 at 25 frames per second. A frame without a timestamp takes
  // the fallback, one past the frame before it.
  int64_t IndexOf(const AVFrame* f, int64_t fallback) const {
    const int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return fallback;
    return std::llround(double(pts - start_) * timeBase_ * fps_);
  }

  // Decodes until the frame at `target` (or the last one before it) is in picture_. Returns
  // false when the stream cannot give it: no frame at all, or the data ends more than a couple of
  // frames before the target (a cut or damaged file whose header promises more; the slack
  // covers a length rounded from the stream's duration).
  bool Decode(int64_t target) {
    if (decoded_ >= 0 && target == decoded_) return true;
    // Going back, or more than two seconds ahead, needs a seek; a shorter way forward is decoded
    // frame by frame. At 25 frames per second with frame 100 decoded, 150 is reached by decoding
    // on and 151 by seeking.
    if (decoded_ < 0 || target < decoded_ || target > decoded_ + 2 * std::max(1.0, fps_)) {
      const int64_t ts = start_ + int64_t(double(target) / fps_ / timeBase_);
      // Seeking backward aims at a key frame at or before the target, from which the loop below
      // decodes up to it. The flush also takes the decoder out of draining, so that it accepts
      // packets again.
      av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
      avcodec_flush_buffers(decoder_);
      av_frame_unref(picture_);
      decoded_ = -1;
      draining_ = false;
    }
    constexpr int64_t kSlack = 2;
    while (true) {
      // A failed receive empties frame_; only a frame that arrived replaces the picture.
      while (avcodec_receive_frame(decoder_, frame_) == 0) {
        decoded_ = IndexOf(frame_, decoded_ + 1);
        av_frame_unref(picture_);
        av_frame_move_ref(picture_, frame_);
        if (decoded_ >= target) return true;
      }
      // The decoder is empty, so picture_ holds the last frame there is. If that is 247, a target
      // of 249 is accepted and 250 is not.
      if (draining_) return decoded_ >= 0 && target - decoded_ <= kSlack;
      if (av_read_frame(format_, packet_) < 0) {
        // A null packet makes the decoder hand out the frames it still holds back for reordering;
        // the loop goes round again to collect them.
        avcodec_send_packet(decoder_, nullptr);
        draining_ = true;
        continue;
      }
      // The result is not checked: a packet the decoder refuses gives no frame, and reading goes
      // on with the next one.
      if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
    }
  }

  // A decoded picture the scaler can take: a size within the stream's limits, a known pixel
  // format and its planes.
  static bool Scalable(const AVFrame* f) {
    return f->width > 0 && f->height > 0 && f->width <= 16384 && f->height <= 16384 && f->data[0] && f->format >= 0 &&
           av_pix_fmt_desc_get(AVPixelFormat(f->format)) && sws_isSupportedInput(AVPixelFormat(f->format));
  }

  // Shows the frame at `position`; 0, or MCIERR_INVALID_FILE when the stream cannot give it.
  MCIERROR Show(int64_t position) {
    // Returns success, because an error here would end the play while only the picture is switched
    // off.
    if (videoOff_) return 0;
    const int64_t index = std::clamp<int64_t>(position, 0, frames_ - 1);
    if (index == shown_) return 0;
    if (!Decode(index) || !Scalable(picture_)) return MCIERR_INVALID_FILE;
    // The context is reused while the picture's size and format stay the same and rebuilt when
    // they change in mid-stream. Output has the natural size; fitting it to dest_ is left to
    // PresentFrame.
    sws_ = sws_getCachedContext(sws_, picture_->width, picture_->height, AVPixelFormat(picture_->format), width_,
                                height_, AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return MCIERR_INVALID_FILE;
    VideoFrame picture;
    picture.Width = width_;
    picture.Height = height_;
    picture.Pixels.resize(size_t(width_) * height_);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(picture.Pixels.data())};
    int strides[1] = {width_ * 4};
    if (sws_scale(sws_, picture_->data, picture_->linesize, 0, picture_->height, planes, strides) <= 0)
      return MCIERR_INVALID_FILE;
    // The format leaves the top byte undefined, while VideoFrame promises it is zero.
    for (auto& p : picture.Pixels) p &= 0x00FFFFFF;
    // The scheduler's thread has no message loop, so a window may be created only when a command's
    // thread is showing the frame.
    PresentFrame(window_, this, picture, dest_, !InScheduler());
    shown_ = index;
    return 0;
  }

  bool avi_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;    // what the decoder hands out
  AVFrame* picture_ = nullptr;  // the last frame it handed out, the one shown
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  bool hasAudio_ = false, videoOff_ = false;
  std::unique_ptr<AudioTrack> audio_;
  double fps_ = 25, timeBase_ = 1;
  int64_t start_ = 0, frames_ = 0;
  int width_ = 0, height_ = 0;
  // Frame indices of picture_ and of the frame last presented; -1 means none, which forces a seek
  // in Decode and a redraw in Show.
  int64_t decoded_ = -1, shown_ = -1;
  bool draining_ = false;
  HWND window_ = nullptr;
  RECT source_{}, dest_{};
  UINT showState_ = 0;
  std::string caption_;
};

}  // namespace

// Both drivers share this class; `avi` changes only the product name.
std::unique_ptr<Device> MakeDigitalVideo(bool avi) {
  return std::make_unique<DigitalVideo>(avi);
}

}  // namespace mci
