// Media files the tests write for themselves: sound files (libsndfile), a disc folder, a video
// (FFmpeg's libraries) and Standard MIDI Files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A fresh empty folder under the system's temporary folder, removed with its contents at exit.
std::string TempDir();

// A sine tone of `frames` frames at `rate` Hz, 16-bit PCM WAV.
void WriteWav(const std::string& path, int64_t frames, int rate, int channels = 1);

// Frame i of the video is filled with FrameColour(i) (0x00RRGGBB).
uint32_t FrameColour(int index);
// A video of `frames` frames, width × height, `fps` frames a second, lossless (FFV1) in AVI.
// Returns false when this FFmpeg cannot write it.
// With `withSound`, a 16-bit 22 050 Hz mono sine tone runs along the whole video.
bool WriteVideo(const std::string& path, int frames, int width, int height, int fps, bool withSound = false);
// The same picture sequence in other encodings: uncompressed frames or Motion JPEG in AVI, MPEG-4
// part 2 in an MP4 file (the container follows the path's extension). The lossy ones keep each
// frame's colour within a few steps.
enum class VideoCodec { Lossless, Raw, Mjpeg, Mpeg4 };
bool WriteVideoAs(const std::string& path, VideoCodec codec, int frames, int width, int height, int fps,
                  bool withSound = false);

// A format-1 Standard MIDI File: a tempo track with the given changes (tick, µs per quarter) and
// one note track whose last event is at `endTick`, `division` ticks per quarter note.
struct TempoChange {
  uint32_t Tick;
  uint32_t UsPerQuarter;
};
void WriteMidi(const std::string& path, int division, const std::vector<TempoChange>& tempi, uint32_t endTick);

void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace fixtures
