// Writes the tests' media files; see fixtures.h.
#include "MediaFixtures.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace fixtures {

namespace {
// Collects the folders handed out by TempDir and deletes them when the program's static objects
// are destroyed. The error_code form of remove_all keeps a failed deletion from throwing out of
// the destructor. A program that aborts leaves its folders behind.
struct Cleanup {
  std::vector<std::string> Dirs;
  ~Cleanup() {
    std::error_code ec;
    for (auto& d : Dirs) std::filesystem::remove_all(d, ec);
  }
};
Cleanup g_cleanup;
}  // namespace

std::string TempDir() {
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // name afterwards. The folder is listed for deletion only once it exists.
  std::string pattern = (std::filesystem::temp_directory_path() / "kwmci-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  g_cleanup.Dirs.push_back(pattern);
  return pattern;
}

void WriteWav(const std::string& path, int64_t frames, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path);
  // A frame is one sample for each channel, so 100 stereo frames need 200 samples. The channels
  // are interleaved and carry the same tone, and sf_writef_short below counts frames, not samples.
  std::vector<short> samples(size_t(frames) * channels);
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[size_t(i * channels + c)] = short(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
  sf_writef_short(f, samples.data(), frames);
  sf_close(f);
}

// Steps red, green and blue by different amounts so that neighbouring frames are easy to tell
// apart. Index 0 gives 0x0000FF00; index 3 gives red 120, green 2740 % 256 = 180 and blue 270 %
// 256 = 14, so 0x0078B40E. The 2560 is a multiple of 256 that keeps the green difference positive
// up to index 112.
uint32_t FrameColour(int index) {
  return uint32_t((index * 40) % 256) << 16 | uint32_t((2560 + 255 - index * 25) % 256) << 8 |
         uint32_t((index * 90) % 256);
}

bool WriteVideo(const std::string& path, int frames, int width, int height, int fps, bool withSound) {
  return WriteVideoAs(path, VideoCodec::Lossless, frames, width, height, fps, withSound);
}

// Once the output context and encoder are found, failures are gathered in ok: later steps are
// skipped, but control still reaches the common release code at the end. The pictures are written
// first, then the sound, and the interleaving writer puts the packets in time order.
bool WriteVideoAs(const std::string& path, VideoCodec kind, int frames, int width, int height, int fps,
                  bool withSound) {
  struct Encoding {
    AVCodecID Id;
    AVPixelFormat Pixels;
  };
  const Encoding encoding = kind == VideoCodec::Raw     ? Encoding{AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24}
                            : kind == VideoCodec::Mjpeg ? Encoding{AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P}
                            : kind == VideoCodec::Mpeg4 ? Encoding{AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P}
                                                        : Encoding{AV_CODEC_ID_FFV1, AV_PIX_FMT_0RGB32};
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* fmt = nullptr;
  // The container is chosen by kind and passed by name, so it takes precedence over the path's
  // extension.
  const char* container = kind == VideoCodec::Mpeg4 ? "mp4" : "avi";
  if (avformat_alloc_output_context2(&fmt, nullptr, container, path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(encoding.Id);
  if (!codec) {
    avformat_free_context(fmt);
    return false;
  }
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  // One tick is one frame, so the frame index serves directly as the timestamp below.
  enc->time_base = AVRational{1, fps};
  enc->framerate = AVRational{fps, 1};
  enc->pix_fmt = encoding.Pixels;
  // A group size of 1 makes each frame stand alone; MPEG-4 gets a key frame at least every 12
  // frames.
  enc->gop_size = kind == VideoCodec::Mpeg4 ? 12 : 1;
  if (kind == VideoCodec::Mpeg4 || kind == VideoCodec::Mjpeg) {
    // Close to lossless, so that each frame's colour survives.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    enc->qmin = enc->qmax = 2;
  }
  // Some containers, MP4 among them, keep the codec's headers in their own header. The flag has to
  // be set before the encoder is opened.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(enc, codec, nullptr) >= 0;
  ok = ok && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
  st->time_base = enc->time_base;
  AVStream* sound = nullptr;
  AVCodecContext* aenc = nullptr;
  if (withSound && ok) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound = avformat_new_stream(fmt, nullptr);
    aenc = avcodec_alloc_context3(pcm);
    aenc->sample_rate = 22050;
    aenc->sample_fmt = AV_SAMPLE_FMT_S16;
    aenc->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    aenc->time_base = AVRational{1, 22050};
    ok = avcodec_open2(aenc, pcm, nullptr) >= 0 && avcodec_parameters_from_context(sound->codecpar, aenc) >= 0;
    sound->time_base = aenc->time_base;
  }
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(fmt, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVFrame* rgb = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  frame->format = enc->pix_fmt;
  frame->width = width;
  frame->height = height;
  rgb->format = AV_PIX_FMT_0RGB32;
  rgb->width = width;
  rgb->height = height;
  ok = ok && av_frame_get_buffer(frame, 0) >= 0 && av_frame_get_buffer(rgb, 0) >= 0;
  SwsContext* convert = ok ? sws_getContext(width, height, AV_PIX_FMT_0RGB32, width, height, enc->pix_fmt, SWS_POINT,
                                            nullptr, nullptr, nullptr)
                           : nullptr;
  ok = ok && convert;
  // An encoder may hold packets back or give several at once, so this takes whatever is ready.
  // Timestamps are rescaled because writing the header may have changed the stream's time base
  // from the one requested.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this makes a
    // private copy when it does.
    av_frame_make_writable(frame);
    for (int y = 0; y < height; ++y) {
      // Rows are found through linesize, which may be larger than width * 4 because of padding.
      auto* row = reinterpret_cast<uint32_t*>(rgb->data[0] + y * rgb->linesize[0]);
      for (int x = 0; x < width; ++x) row[x] = FrameColour(i);
    }
    sws_scale(convert, rgb->data, rgb->linesize, 0, height, frame->data, frame->linesize);
    frame->pts = i;
    ok = avcodec_send_frame(enc, frame) >= 0;
    drain();
  }
  if (ok) {
    // A null frame tells the encoder that the input has ended, and the last drain collects the
    // packets it held back.
    avcodec_send_frame(enc, nullptr);
    drain();
  }
  if (ok && aenc) {
    // The sound is as long as the pictures: 10 frames at 5 a second give 44100 samples, written as
    // 43 blocks of 1024 and a last one of 68.
    const int total = 22050 * frames / fps;
    AVFrame* block = av_frame_alloc();
    for (int at = 0; ok && at < total; at += 1024) {
      block->nb_samples = std::min(1024, total - at);
      block->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_copy(&block->ch_layout, &aenc->ch_layout);
      block->sample_rate = 22050;
      ok = av_frame_get_buffer(block, 0) >= 0;
      auto* samples = reinterpret_cast<int16_t*>(block->data[0]);
      for (int i = 0; i < block->nb_samples; ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * (at + i) / 22050.0));
      block->pts = at;
      ok = ok && avcodec_send_frame(aenc, block) >= 0;
      // Drops the buffer and resets the frame's fields, which is why they are set again for each
      // block.
      av_frame_unref(block);
      while (avcodec_receive_packet(aenc, pkt) == 0) {
        av_packet_rescale_ts(pkt, aenc->time_base, sound->time_base);
        pkt->stream_index = sound->index;
        av_interleaved_write_frame(fmt, pkt);
      }
    }
    av_frame_free(&block);
    avcodec_free_context(&aenc);
  }
  // Does nothing if the sound was written, since the pointer is null by then; otherwise it frees
  // an encoder left by a failure.
  avcodec_free_context(&aenc);
  if (ok) av_write_trailer(fmt);
  sws_freeContext(convert);
  av_frame_free(&rgb);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  // The file must be closed while the format context still holds its handle.
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

namespace {
// Writes a MIDI variable-length number: seven bits a byte, highest group first, with the top bit
// set on bytes that have a successor. The groups are collected from the low end and then reversed,
// so 480 becomes 83 60. Zero still gives one byte, and five bytes are enough for 32 bits.
void VarLen(std::string& out, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = char(v & 0x7F);
  while (v >>= 7) bytes[n++] = char(0x80 | (v & 0x7F));
  while (n) out += bytes[--n];
}
// Highest byte first, as MIDI files require: 500000 in three bytes is 07 A1 20. Bits above the
// given width are dropped.
std::string Be(uint32_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}
// The length counts the body only, not the eight bytes before it, and type must have four
// characters.
std::string Chunk(const std::string& type, const std::string& body) {
  return type + Be(uint32_t(body.size()), 4) + body;
}
}  // namespace

void WriteMidi(const std::string& path, int division, const std::vector<TempoChange>& tempi, uint32_t endTick) {
  std::string tempoTrack;
  uint32_t at = 0;
  for (auto& t : tempi) {
    // Events store the distance from the previous one, so tempi must be sorted by tick: ticks 0
    // and 960 are written as 0 and 960, and a backward step would wrap to a huge value.
    VarLen(tempoTrack, t.Tick - at);
    at = t.Tick;
    tempoTrack += std::string("\xFF\x51\x03", 3) + Be(t.UsPerQuarter, 3);
  }
  VarLen(tempoTrack, 0);
  // The length is given explicitly because the literal contains a zero byte, at which the string
  // would otherwise end.
  tempoTrack += std::string("\xFF\x2F\x00", 3);
  std::string notes;
  VarLen(notes, 0);
  notes += std::string("\xC0\x00", 2);  // piano
  VarLen(notes, 0);
  notes += std::string("\x90\x3C\x64", 3);
  // The note starts at tick 0, so this distance places its end exactly at endTick; the
  // end-of-track event follows at the same tick.
  VarLen(notes, endTick);
  notes += std::string("\x80\x3C\x00", 3);
  VarLen(notes, 0);
  notes += std::string("\xFF\x2F\x00", 3);
  const std::string file =
      Chunk("MThd", Be(1, 2) + Be(2, 2) + Be(uint32_t(division), 2)) + Chunk("MTrk", tempoTrack) + Chunk("MTrk", notes);
  WriteBytes(path, file);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the file can be read as soon as
  // the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace fixtures
