// The media control interface through its C entry points: opening devices, the records' fields,
// errors, notifications and waiting, and each driver over files the tests write.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <vector>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "MediaFixtures.h"
#include "mci/Backend.h"
#include "mci/Mmsystem.h"
#include "media_case.h"

extern "C" {
// C linkage leaves the parameter types out of the symbol names, so a signature here that drifts
// from its C definition still links and fails only when run. The kw_c_ functions that return int
// report success as 0; kw_c_wave_length returns the length itself.
long kw_c_wave_length(const char* path);
int kw_c_wave_checks(const char* wav);
int kw_c_record_and_save(const char* out);
int kw_c_cd_checks(const char* folder);
int kw_c_video_checks(const char* avi, DWORD frames, int width, int height);
}

namespace {

using namespace std::chrono_literals;

// Collects the MM_MCINOTIFY messages posted to any window.
class Notifications {
 public:
  // The poster fills this by position with window, WPARAM and LPARAM, so the order of the fields
  // matters.
  struct Message {
    HWND Window;
    WPARAM Code;
    LPARAM Device;
  };
  // Swaps in a poster that queues into this object and keeps the one it replaced. The lambda holds
  // `this`, so the object has to stay where it was built while the poster is installed.
  Notifications() {
    previous_ = mci::SetNotifyPoster([this](HWND w, UINT msg, WPARAM wp, LPARAM lp) {
      // Other messages are dropped here, so Count() and Next() see MCI notifications alone.
      if (msg != MM_MCINOTIFY) return;
      std::lock_guard lock(lock_);
      messages_.push_back({w, wp, lp});
      arrived_.notify_all();
    });
  }
  // The old poster goes back before the members are destroyed, so no new post is routed to a queue
  // that is gone. Nested instances must end in reverse order of creation for the first poster to
  // come back.
  ~Notifications() { mci::SetNotifyPoster(previous_); }
  // Waits for the next message up to `timeout`; false when none came.
  bool Next(Message& m, std::chrono::milliseconds timeout = 5000ms) {
    std::unique_lock lock(lock_);
    // The predicate is tested before sleeping, so a message posted before the call is returned at
    // once, and a spurious wakeup goes back to waiting.
    if (!arrived_.wait_for(lock, timeout, [&] { return !messages_.empty(); })) return false;
    m = messages_.front();
    messages_.pop_front();
    return true;
  }
  // Counts what Next() has not yet taken. After the expected messages are taken, zero means that
  // no extra one was posted.
  size_t Count() {
    std::lock_guard lock(lock_);
    return messages_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<Message> messages_;
  mci::NotifyPoster previous_;
};

// Records the loudest sample each audio format carried.
class Loudness {
 public:
  // The hook receives interleaved samples, hence frames * channels values, and folds them into one
  // running maximum per (rate, channels) pair. A peak therefore never falls while the object
  // lives; a test that wants a fresh reading makes a new Loudness.
  Loudness() {
    previous_ = mci::SetAudioOutHook([this](int rate, int channels, const float* samples, int frames) {
      std::lock_guard lock(lock_);
      // A format heard for the first time gets its entry here, starting at 0.
      float& peak = peaks_[{rate, channels}];
      for (int i = 0; i < frames * channels; ++i) peak = std::max(peak, std::abs(samples[i]));
    });
  }
  ~Loudness() { mci::SetAudioOutHook(previous_); }
  // A format that was not heard reads as 0, since the lookup inserts an empty entry, so a
  // threshold test on it fails as it should.
  float Peak(int rate, int channels) {
    std::lock_guard lock(lock_);
    return peaks_[{rate, channels}];
  }

 private:
  std::mutex lock_;
  std::map<std::pair<int, int>, float> peaks_;
  mci::AudioOutHook previous_;
};

// Makes a made-up handle out of a number. The tests use it purely as an identity to compare, so no
// real window has to exist.
HWND Window(uintptr_t n) {
  return reinterpret_cast<HWND>(n);
}

// Opens a device synchronously and passes back its error code. A null type leaves out
// MCI_OPEN_TYPE, so the driver has to be found from the file's extension; an empty element leaves
// out MCI_OPEN_ELEMENT, as for a new, empty wave. `extra` adds flags such as MCI_OPEN_SHAREABLE.
MCIERROR OpenType(const char* type, const std::string& element, MCIDEVICEID& id, DWORD extra = 0) {
  MCI_OPEN_PARMSA p{};
  p.lpstrDeviceType = type;
  p.lpstrElementName = element.c_str();
  DWORD flags = MCI_WAIT | extra;
  if (type) flags |= MCI_OPEN_TYPE;
  if (!element.empty()) flags |= MCI_OPEN_ELEMENT;
  const MCIERROR e = mciSendCommandA(0, MCI_OPEN, flags, DWORD_PTR(&p));
  // Copied on failure too: the block starts zeroed, so `id` is then 0 unless the command itself
  // stored something.
  id = p.wDeviceID;
  return e;
}

// Asks for one status item. Without `error` a failing command is itself a test failure; with it
// the code goes to the caller, for the cases that expect a refusal. `track` counts only together
// with MCI_TRACK in `extra`, and times come back in the device's current time format.
DWORD_PTR Status(MCIDEVICEID id, DWORD item, DWORD extra = 0, DWORD track = 0, MCIERROR* error = nullptr) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  p.dwTrack = track;
  const MCIERROR e = mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT | extra, DWORD_PTR(&p));
  if (error)
    *error = e;
  else
    EXPECT_EQ(e, 0u) << "status item " << item;
  return p.dwReturn;
}

DWORD DevCaps(MCIDEVICEID id, DWORD item) {
  MCI_GETDEVCAPS_PARMS p{};
  p.dwItem = item;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function that returns one.
  EXPECT_EQ(mciSendCommandA(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM | MCI_WAIT, DWORD_PTR(&p)), 0u);
  return p.dwReturn;
}

// Changes the unit in which later status, seek, play and record values for this device are given.
// The code is returned and not checked, so a test can also expect a refusal.
MCIERROR SetTimeFormat(MCIDEVICEID id, DWORD format) {
  MCI_SET_PARMS p{};
  p.dwTimeFormat = format;
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, DWORD_PTR(&p));
}

// Hands back the command's code. `from` and `to` matter only when MCI_FROM and MCI_TO are in
// `flags`, and `callback` is for MCI_NOTIFY. Without MCI_WAIT the play goes on after the return,
// when the parameter block on this stack is already gone.
MCIERROR Play(MCIDEVICEID id, DWORD flags, HWND callback = nullptr, DWORD from = 0, DWORD to = 0) {
  MCI_PLAY_PARMS p{};
  p.dwCallback = DWORD_PTR(callback);
  p.dwFrom = from;
  p.dwTo = to;
  return mciSendCommandA(id, MCI_PLAY, flags, DWORD_PTR(&p));
}

void Close(MCIDEVICEID id) {
  EXPECT_EQ(mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0), 0u);
}

std::string ErrorText(MCIERROR e) {
  char buffer[256];
  // The buffer is uninitialised, so it is read only when the call reports that it wrote a text; an
  // unknown code gives an empty string.
  return mciGetErrorStringA(e, buffer, sizeof buffer) ? buffer : "";
}

// Gives each test a folder and a known tone to work on. The expected numbers all over these tests
// follow from that tone: 33075 mono frames at 22050 Hz, 2 bytes a frame.
class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::TempDir();
    wav_ = dir_ + "/tone.wav";
    fixtures::WriteWav(wav_, 33075, 22050);  // 1.5 s
  }
  // Closes whatever the test left open, also after a fatal assertion. Tests that expect the first
  // device to get id 1 depend on this. The result is ignored because there may be nothing left to
  // close.
  void TearDown() override { mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, 0); }
  std::string dir_, wav_;
};

// ---- The main paths, from plain C -------------------------------------------------------------

TEST_F(MciTest, FromPlainC) {
  EXPECT_EQ(kw_c_wave_checks(wav_.c_str()), 0);
  const std::string saved = dir_ + "/fromc.wav";
  // Fatal on failure, since the file it writes is opened next.
  ASSERT_EQ(kw_c_record_and_save(saved.c_str()), 0);
  SF_INFO info{};
  SNDFILE* f = sf_open(saved.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  // `info` is the caller's own struct, so it stays valid after sf_close. 0.4 s at 11025 Hz is 4410
  // frames, give or take 2 for where the recording is cut.
  EXPECT_NEAR(double(info.frames), 11025 * 0.4, 2);
  const std::string disc = dir_ + "/disc";
  std::filesystem::create_directory(disc);
  for (const char* name : {"/a.wav", "/b.wav", "/c.wav"}) fixtures::WriteWav(disc + name, 44100, 44100, 2);
  EXPECT_EQ(kw_c_cd_checks(disc.c_str()), 0);
  const std::string avi = dir_ + "/c.avi";
  // 8 frames of 40 by 30 at 25 a second; the first three numbers are handed to the C side below
  // and have to agree.
  ASSERT_TRUE(fixtures::WriteVideo(avi, 8, 40, 30, 25));
  EXPECT_EQ(kw_c_video_checks(avi.c_str(), 8, 40, 30), 0);
}

// ---- Opening and the basic records ----------------------------------------------------------

TEST_F(MciTest, WaveLengthInEveryTimeFormat) {
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  // Holds because no device is open when a test starts.
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(Status(id, MCI_STATUS_TIME_FORMAT), DWORD_PTR(MCI_FORMAT_MILLISECONDS));
  // 33075 frames / 22050 Hz = 1.5 s.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1500u);
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_SAMPLES), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 33075u);
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_BYTES), 0u);
  // 33075 frames of 2 bytes each, without the file's header.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 66150u);
  // TMSF counts by track, minute, second and frame; a wave device refuses it.
  EXPECT_EQ(SetTimeFormat(id, MCI_FORMAT_TMSF), DWORD(MCIERR_BAD_TIME_FORMAT));
  EXPECT_EQ(Status(id, MCI_WAVE_STATUS_SAMPLESPERSEC), 22050u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_STOP));
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 1u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_DEVICE_TYPE), DWORD(MCI_DEVTYPE_WAVEFORM_AUDIO));
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_CAN_PLAY), 1u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_CAN_RECORD), 1u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_CAN_EJECT), 0u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_HAS_VIDEO), 0u);
  // Seek in samples, read back in milliseconds.
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_SAMPLES), 0u);
  MCI_SEEK_PARMS seek{};
  // 11025 of 22050 samples a second is half a second, hence the 500 ms below. The position has to
  // survive the change of format.
  seek.dwTo = 11025;
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek)), 0u);
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 500u);
  Close(id);
  // The same from plain C, by extension.
  EXPECT_EQ(kw_c_wave_length(wav_.c_str()), 1500);
}

// A new device takes the lowest free id: with 1 and 2 open, closing 1 makes the next open return 1
// again. The three spellings of the type name also show that its case does not matter.
TEST_F(MciTest, DeviceIdsStartAtOneAndAreReused) {
  MCIDEVICEID a = 0, b = 0, c = 0;
  ASSERT_EQ(OpenType(nullptr, wav_, a), 0u);
  ASSERT_EQ(OpenType("waveaudio", wav_, b), 0u);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  Close(a);
  ASSERT_EQ(OpenType("WAVEAUDIO", wav_, c), 0u);
  EXPECT_EQ(c, 1u);
  // Id 11 was not handed out in this test.
  EXPECT_EQ(mciSendCommandA(a + 10, MCI_STOP, MCI_WAIT, 0), DWORD(MCIERR_INVALID_DEVICE_ID));
}

// Each way to fail has its own code, first for opens, then for commands on an open device, then
// the texts that belong to the codes.
TEST_F(MciTest, FailuresGiveTheirCodes) {
  using namespace std::string_literals;  // the bytes hold NULs
  // The s suffix keeps the whole literal; as a plain C string it would end at its first NUL.
  fixtures::WriteBytes(dir_ + "/broken.wav", "RIFF\x10\0\0\0WAVEjunkjunkjunk"s);
  fixtures::WriteBytes(dir_ + "/broken.mid", "MThd\0\0\0\x06\0\x01\0\x01\0\x60MTrk\0\0\0\x40\x00\x90"s);
  fixtures::WriteBytes(dir_ + "/broken.avi", "RIFF....AVI LIST");
  // A track of 2100 events, each the longest delta after the last, at the slowest tempo: ticks
  // beyond the arithmetic that turns them into time.
  std::string track = std::string("\x00\xFF\x51\x03\xFF\xFF\xFF\x00\x90\x3C\x64", 11);
  // This literal holds no NUL, so it can be appended as a C string. Each round adds six bytes: a
  // four-byte delta and two data bytes.
  for (int i = 0; i < 2100; ++i) track += "\xFF\xFF\xFF\x7F\x3C\x64";
  track += std::string("\x00\xFF\x2F\x00", 4);
  std::string length;
  // The chunk length is four bytes, highest first. Here 11 + 2100 * 6 + 4 = 12615 = 0x3147, so the
  // bytes are 00 00 31 47; the cast to char keeps the low eight bits of each shift.
  for (int shift = 24; shift >= 0; shift -= 8) length += char(track.size() >> shift);
  fixtures::WriteBytes(dir_ + "/endless.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x01MTrk", 18) + length + track);
  fixtures::WriteBytes(dir_ + "/file.xyz", "data");
  // The table separates causes that lie close together. A named driver is used whatever the
  // extension, so AVIVideo on a wav fails on the content. The file without an extension is not
  // written at all and still gives the extension error, so that check comes before the file is
  // looked for. An unknown type name differs from a known one that has no driver.
  struct Case {
    const char* Type;
    std::string Element;
    MCIERROR Expected;
  } cases[] = {
      {"WaveAudio", dir_ + "/missing.wav", MCIERR_FILE_NOT_FOUND},
      {nullptr, dir_ + "/missing.wav", MCIERR_FILE_NOT_FOUND},
      {nullptr, dir_ + "/broken.wav", MCIERR_INVALID_FILE},
      {nullptr, dir_ + "/broken.mid", MCIERR_INVALID_FILE},
      {nullptr, dir_ + "/endless.mid", MCIERR_INVALID_FILE},
      {nullptr, dir_ + "/broken.avi", MCIERR_INVALID_FILE},
      {"AVIVideo", wav_, MCIERR_INVALID_FILE},
      {nullptr, dir_ + "/file.xyz", MCIERR_EXTENSION_NOT_FOUND},
      {nullptr, dir_ + "/noextension", MCIERR_EXTENSION_NOT_FOUND},
      {"Toaster", wav_, MCIERR_INVALID_DEVICE_NAME},
      {"VCR", "", MCIERR_DEVICE_NOT_INSTALLED},
      {"Videodisc", "", MCIERR_DEVICE_NOT_INSTALLED},
  };
  for (auto& c : cases) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(OpenType(c.Type, c.Element, id), c.Expected) << (c.Type ? c.Type : "-") << " " << c.Element;
  }
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  // A zeroed block passed to several of the commands below, so that the error comes from the
  // command or its flags and not from a null pointer.
  MCI_SET_PARMS set{};
  EXPECT_EQ(mciSendCommandA(id, 0x0999, 0, DWORD_PTR(&set)), DWORD(MCIERR_UNRECOGNIZED_COMMAND));
  EXPECT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_DOOR_OPEN, DWORD_PTR(&set)), DWORD(MCIERR_UNSUPPORTED_FUNCTION));
  EXPECT_EQ(mciSendCommandA(id, MCI_PLAY, 0x40000000, DWORD_PTR(&set)), DWORD(MCIERR_UNRECOGNIZED_KEYWORD));
  // The same command with a valid item flag but no block.
  EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, 0), DWORD(MCIERR_NULL_PARAMETER_BLOCK));
  EXPECT_EQ(mciSendCommandA(id, MCI_STEP, 0, DWORD_PTR(&set)), DWORD(MCIERR_UNSUPPORTED_FUNCTION));
  // 5000 ms lies beyond the 1500 ms of the tone.
  EXPECT_EQ(Play(id, MCI_FROM | MCI_WAIT, nullptr, 5000), DWORD(MCIERR_OUTOFRANGE));
  MCI_SEEK_PARMS seek{};
  // Two targets in one seek contradict each other.
  EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_SEEK_TO_START | MCI_SEEK_TO_END, DWORD_PTR(&seek)),
            DWORD(MCIERR_FLAGS_NOT_COMPATIBLE));
  // A failed command leaves the device as it was.
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_STOP));
  // Every code has a text; an unknown one has none.
  for (MCIERROR e : {MCIERR_FILE_NOT_FOUND, MCIERR_INVALID_FILE, MCIERR_UNRECOGNIZED_COMMAND, MCIERR_OUTOFRANGE})
    EXPECT_FALSE(ErrorText(e).empty()) << e;
  // Starts non-empty, so the empty string afterwards proves that the call cleared it for the
  // unknown code.
  char buffer[8] = "x";
  EXPECT_FALSE(mciGetErrorStringA(12345, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, buffer, sizeof buffer));  // cut to fit
  // Eight bytes hold seven characters and the terminator; a cut text still counts as success.
  EXPECT_EQ(std::strlen(buffer), 7u);
}

// ---- Notifications and waiting ----------------------------------------------------------------

TEST_F(MciTest, PlayNotifiesOnceWhenDone) {
  // Made before the play, so no message can slip past it. It ends with the test body, before
  // TearDown closes the devices.
  Notifications notes;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM | MCI_TO, Window(0x77), 1200, 1500), 0u);
  // Without MCI_WAIT the command returns while the 300 ms from 1200 to 1500 are still playing.
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_PLAY));
  Notifications::Message m{};
  ASSERT_TRUE(notes.Next(m));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(m.Window, Window(0x77));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
  EXPECT_EQ(m.Device, LPARAM(id));
  // The stretch lasts 300 ms; 20 ms are allowed for timer tolerance.
  EXPECT_GE(elapsed, 280ms);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1500u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_STOP));
  // Leaves time for a second, unwanted message to turn up before the count is read.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notes.Count(), 0u);
}

// Follows one pending notification at a time through each way it can end other than by failure.
// Window numbers tell the plays apart, and the order of the messages is part of what is tested.
TEST_F(MciTest, SupersededAbortedAndImmediateNotifications) {
  Notifications notes;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  Notifications::Message m{};
  // A second notifying play supersedes the first.
  ASSERT_EQ(Play(id, MCI_NOTIFY, Window(1)), 0u);
  // The first play has the whole 1.5 s to run, so it is still pending when this one arrives. This
  // one covers 100 ms and is left to finish, which gives the second message.
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM | MCI_TO, Window(2), 1300, 1400), 0u);
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Window, Window(1));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_SUPERSEDED));
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Window, Window(2));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
  // Stop aborts a pending play notification; a notifying stop succeeds at once.
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, Window(3), 0), 0u);
  MCI_GENERIC_PARMS generic{DWORD_PTR(Window(4))};
  // The interrupted play's message has to come before the stop's own.
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, MCI_NOTIFY, DWORD_PTR(&generic)), 0u);
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Window, Window(3));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_ABORTED));
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Window, Window(4));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_SUCCESSFUL));
  // A play without notification aborts the pending one, and so does close.
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, Window(5), 0), 0u);
  ASSERT_EQ(Play(id, MCI_FROM, nullptr, 0), 0u);
  ASSERT_TRUE(notes.Next(m));
  // Aborted and not superseded: only a new command that asks for a notification itself supersedes
  // the old one.
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_ABORTED));
  ASSERT_EQ(Play(id, MCI_NOTIFY | MCI_FROM, Window(6), 0), 0u);
  Close(id);
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Window, Window(6));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_ABORTED));
  // A failed command posts nothing.
  EXPECT_NE(Play(id, MCI_NOTIFY, Window(7)), 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(notes.Count(), 0u);
}

TEST_F(MciTest, PlaySoundsThroughTheAudioOut) {
  Loudness sound;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM | MCI_TO, nullptr, 0, 200), 0u);
  // Gives samples that are still on their way a moment to reach the hook before the peak is read.
  std::this_thread::sleep_for(30ms);
  EXPECT_GT(sound.Peak(22050, 1), 0.2f);  // the tone is at a quarter of full scale
}

TEST_F(MciTest, WaitBlocksUntilThePlayEnds) {
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, id), 0u);
  const auto start = std::chrono::steady_clock::now();
  // From 1250 to the end at 1500 is 250 ms, checked against 240.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, nullptr, 1250), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1500u);
  // Pause keeps the position, resume goes on from it.
  ASSERT_EQ(Play(id, MCI_FROM, nullptr, 0), 0u);
  std::this_thread::sleep_for(100ms);
  MCI_GENERIC_PARMS generic{};
  ASSERT_EQ(mciSendCommandA(id, MCI_PAUSE, MCI_WAIT, DWORD_PTR(&generic)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_PAUSE));
  const DWORD_PTR paused = Status(id, MCI_STATUS_POSITION);
  // About 100 ms have played by now. The upper bound is wide because a busy machine may wake the
  // test late.
  EXPECT_GE(paused, 80u);
  EXPECT_LE(paused, 300u);
  std::this_thread::sleep_for(50ms);
  // The position must stand still between the two readings, so it cannot be derived from a clock
  // that runs on through the pause.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), paused);
  ASSERT_EQ(mciSendCommandA(id, MCI_RESUME, 0, DWORD_PTR(&generic)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_PLAY));
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, MCI_WAIT, DWORD_PTR(&generic)), 0u);
  // Resume needs a paused device; after a stop there is nothing to go on with.
  EXPECT_EQ(mciSendCommandA(id, MCI_RESUME, 0, DWORD_PTR(&generic)), DWORD(MCIERR_NONAPPLICABLE_FUNCTION));
}

// A rate the sound back end refuses plays on the null device all the same: in real time, and its
// samples still pass the audio out.
TEST_F(MciTest, ARateTheBackEndRefusesStillPlaysInRealTime) {
  for (int rate : {500, 250000}) {
    const std::string path = dir_ + "/rate" + std::to_string(rate) + ".wav";
    // Half as many frames as the rate gives 0.5 s for both: 250 frames at 500 Hz, 125000 at 250000
    // Hz.
    fixtures::WriteWav(path, rate / 2, rate);  // 0.5 s
    Loudness sound;
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenType("WaveAudio", path, id), 0u) << rate;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, nullptr, 0), 0u) << rate;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 400ms) << rate;
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 500u) << rate;
    // The hook reports the file's own rate, so the sound was not converted to one the back end
    // accepts.
    EXPECT_GT(sound.Peak(rate, 1), 0.2f) << rate;
    Close(id);
  }
}

// ---- Recording and saving -------------------------------------------------------------------

TEST_F(MciTest, RecordThenSaveWritesAReadableWav) {
  MCIDEVICEID id = 0;
  // No file name opens a new, empty wave that can be recorded into.
  ASSERT_EQ(OpenType("WaveAudio", "", id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 0u);
  MCI_RECORD_PARMS rec{};
  // The time format has not been changed, so this is in the default unit.
  rec.dwTo = 300;  // milliseconds
  ASSERT_EQ(mciSendCommandA(id, MCI_RECORD, MCI_TO | MCI_WAIT, DWORD_PTR(&rec)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 300u);
  const std::string saved = dir_ + "/recorded.wav";
  MCI_SAVE_PARMSA save{};
  save.lpfilename = saved.c_str();
  ASSERT_EQ(mciSendCommandA(id, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, DWORD_PTR(&save)), 0u);
  SF_INFO info{};
  SNDFILE* f = sf_open(saved.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 11025);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  // 11025 * 0.3 = 3307.5 is not a whole number of frames, hence the tolerance.
  EXPECT_NEAR(double(info.frames), 11025 * 0.3, 2);
  // Recording into an existing file inserts at the position.
  MCIDEVICEID tone = 0;
  ASSERT_EQ(OpenType("WaveAudio", wav_, tone), 0u);
  // 200 ms go in at 500 ms, and the length grows from 1500 to 1700. Overwriting would have left it
  // at 1500.
  rec.dwFrom = 500;
  rec.dwTo = 700;
  ASSERT_EQ(mciSendCommandA(tone, MCI_RECORD, MCI_FROM | MCI_TO | MCI_WAIT, DWORD_PTR(&rec)), 0u);
  EXPECT_EQ(Status(tone, MCI_STATUS_LENGTH), 1700u);
  // An empty name is refused as missing, while a name in a folder that does not exist is a save
  // that failed; the two have different codes.
  save.lpfilename = "";
  EXPECT_EQ(mciSendCommandA(tone, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, DWORD_PTR(&save)),
            DWORD(MCIERR_FILENAME_REQUIRED));
  save.lpfilename = "/nonexistent-folder/x.wav";
  EXPECT_EQ(mciSendCommandA(tone, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, DWORD_PTR(&save)), DWORD(MCIERR_FILE_NOT_SAVED));
}

// What a save may touch: only regular files, reached through their links, rewritten in their
// own inode (mode, owner and hard links stay); on failure nothing changes and no temporary
// file is left behind.
class SaveTest : public MciTest {
 protected:
  // The base comes first, as it makes the folder and the tone opened here. old.wav is deliberately
  // no wave file, so a test can tell whether a save replaced its content.
  void SetUp() override {
    MciTest::SetUp();
    ASSERT_EQ(OpenType("WaveAudio", wav_, id_), 0u);
    fixtures::WriteBytes(dir_ + "/old.wav", "old content");
  }
  // Saves the tone held by `id_`. The path is borrowed for the call, which MCI_WAIT makes complete
  // before it returns.
  MCIERROR SaveTo(const std::string& path) {
    MCI_SAVE_PARMSA save{};
    save.lpfilename = path.c_str();
    return mciSendCommandA(id_, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, DWORD_PTR(&save));
  }
  // A file that cannot be opened reads as an empty string, so comparing with the old content also
  // notices a missing file.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Checks frame count and rate and not the samples. Content that is no sound file, such as the
  // old text, makes sf_open return null and the answer false.
  bool IsSavedTone(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f) sf_close(f);
    return f && info.frames == 33075 && info.samplerate == 22050;
  }
  // Names in the folder that a save left behind.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().filename().string().find(".kwtmp") != std::string::npos) out.push_back(e.path().string());
    return out;
  }
  MCIDEVICEID id_ = 0;
};

// The refused targets get MCIERR_FILE_WRITE, unlike a save that was tried and failed, which gives
// MCIERR_FILE_NOT_SAVED.
TEST_F(SaveTest, OnlyRegularFilesAreWrittenAndLinksAreFollowed) {
  const std::string fifo = dir_ + "/pipe", toDevice = dir_ + "/to-device", link = dir_ + "/link";
  // Opening a pipe for writing normally blocks until a reader comes, so a save that went that far
  // could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The link is harmless in itself; the device behind it is what has to be refused.
  std::filesystem::create_symlink("/dev/full", toDevice);
  std::filesystem::create_symlink("old.wav", link);  // relative, from the link's folder
  EXPECT_EQ(SaveTo(fifo), DWORD(MCIERR_FILE_WRITE));
  EXPECT_EQ(SaveTo(toDevice), DWORD(MCIERR_FILE_WRITE));
  EXPECT_EQ(SaveTo(dir_), DWORD(MCIERR_FILE_WRITE));
  // symlink_status does not follow links, so this looks at the entry itself and shows that the
  // pipe was not replaced by a file.
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
  EXPECT_EQ(std::filesystem::read_symlink(toDevice), "/dev/full");

  EXPECT_EQ(SaveTo(link), 0u);
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link itself was replaced";
  EXPECT_TRUE(IsSavedTone(dir_ + "/old.wav"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(SaveTest, TheTargetKeepsItsModeAndItsHardLinks) {
  const std::string target = dir_ + "/old.wav", second = dir_ + "/second-name.wav";
  // A mode a newly created file would not usually get, so a target that was replaced would show
  // it.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // With a second name on the same inode, a save that renamed a new file over the target would
  // leave the old content under this one.
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  EXPECT_EQ(SaveTo(target), 0u);
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_nlink, 2u);
  // Read through the other name: the new content is there too.
  EXPECT_TRUE(IsSavedTone(second));
  // A shorter content is cut to its own length.
  MCIDEVICEID empty = 0;
  ASSERT_EQ(OpenType("WaveAudio", "", empty), 0u);
  MCI_SAVE_PARMSA save{};
  save.lpfilename = target.c_str();
  ASSERT_EQ(mciSendCommandA(empty, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, DWORD_PTR(&save)), 0u);
  // The tone just saved here has 66150 bytes of samples. Without truncation the file would keep
  // that size although the new content is little more than a header.
  EXPECT_LT(std::filesystem::file_size(second), 100u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A full disk, as the file size limit makes it for this process: the old file stays, a new one
// is not created, and no temporary file is left.
TEST_F(SaveTest, AFailedSaveChangesNothingAndLeavesNoTemporaryFile) {
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the save can report.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // The tone needs over 66000 bytes, so 4096 stops it part way. Only the soft limit is lowered,
  // because an unprivileged process could not raise the hard one again.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Both saves run before anything is checked, and the limit is restored first: it holds for the
  // whole process, so a test log written to a file would come under it too.
  const MCIERROR overOld = SaveTo(dir_ + "/old.wav"), overNew = SaveTo(dir_ + "/new.wav");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(overOld, DWORD(MCIERR_FILE_NOT_SAVED));
  EXPECT_EQ(overNew, DWORD(MCIERR_FILE_NOT_SAVED));
  EXPECT_EQ(Read(dir_ + "/old.wav"), "old content");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/new.wav"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// ---- Damaged files ------------------------------------------------------------------------------

// A video cut short opens with the length its header gives; playing into the missing part ends
// the play with an error, a failure notification where one was asked for, and nothing worse.
TEST_F(MciTest, APlayIntoTheMissingPartOfACutVideoFails) {
  const std::string good = dir_ + "/whole.avi", cut = dir_ + "/cut.avi";
  // 40 uncompressed frames of 32 by 24 at 50 a second, 0.8 s in all.
  ASSERT_TRUE(fixtures::WriteVideoAs(good, fixtures::VideoCodec::Raw, 40, 32, 24, 50));
  std::ifstream in(good, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Half the bytes are kept, so the header and the first frames survive and the last ones are
  // gone.
  fixtures::WriteBytes(cut, bytes.substr(0, bytes.size() / 2));
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType(nullptr, cut, id, MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 40u);  // frames, as the header says
  // MCI_FROM with the default 0 plays from the start, and the waiting call itself returns the
  // error met on the way.
  EXPECT_EQ(Play(id, MCI_FROM | MCI_WAIT), DWORD(MCIERR_INVALID_FILE));
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_STOP));
  EXPECT_LT(Status(id, MCI_STATUS_POSITION), 40u);
  Notifications notes;
  // Without MCI_WAIT the start succeeds, and the error can come back only through the
  // notification.
  ASSERT_EQ(Play(id, MCI_FROM | MCI_NOTIFY, Window(7)), 0u);
  Notifications::Message m{};
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_FAILURE));
  EXPECT_EQ(m.Window, Window(7));
  // Seeking or stepping there says so too; the part that is there still shows.
  MCI_SEEK_PARMS seek{};
  // The last of the frames 0 to 39, in the missing half; frame 2 below is in the half that is
  // left.
  seek.dwTo = 39;
  EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek)), DWORD(MCIERR_INVALID_FILE));
  seek.dwTo = 2;
  EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek)), 0u);
  // An intact file plays to its end.
  MCIDEVICEID whole = 0;
  ASSERT_EQ(OpenType(nullptr, good, whole, MCI_OPEN_ELEMENT), 0u);
  // Starts at frame 30 to keep the test short: 10 frames at 50 a second take 0.2 s.
  EXPECT_EQ(Play(whole, MCI_FROM | MCI_WAIT, nullptr, 30), 0u);
  EXPECT_EQ(Status(whole, MCI_STATUS_POSITION), 40u);
}

// The damaged files that once ended the process (the fuzz driver's finds) go through open,
// seek, step, play and close; every play ends, with success or an error.
TEST_F(MciTest, DamagedFilesThatOnceCrashedAreHandled) {
  const std::filesystem::path folder = std::filesystem::path(KW_SOURCE_DIR) / "platform/mci/tests/fuzz";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    // Adds the file's name to any failure reported inside this round.
    SCOPED_TRACE(e.path().filename().string());
    // Seeded anew for each file, so a file gets the same random choices whatever order the folder
    // is listed in.
    std::mt19937 rng(1);
    const fixtures::MediaOutcome outcome = fixtures::RunMediaCase(e.path().string(), rng);
    // A file that is refused at open has been handled; only one that opens has a play to judge.
    if (outcome.Open == 0) {
      EXPECT_TRUE(outcome.PlayToEnd == 0 || outcome.PlayToEnd == MCIERR_INVALID_FILE) << outcome.PlayToEnd;
    }
    ++files;
  }
  // An empty folder would otherwise pass without testing anything.
  EXPECT_GT(files, 0);
}

// ---- Audio CD -----------------------------------------------------------------------------------

class CdTest : public MciTest {
 protected:
  void SetUp() override {
    MciTest::SetUp();
    disc_ = dir_ + "/disc";
    std::filesystem::create_directory(disc_);
    fixtures::WriteWav(disc_ + "/01.wav", 44100 * 2, 44100, 2);        // 2 s
    // A CD frame is 1/75 s, or 588 samples at 44100 Hz. The 100 extra samples fill part of one,
    // which tests the rounding of track lengths.
    fixtures::WriteWav(disc_ + "/02.wav", 44100 * 3 + 100, 44100, 2);  // 3 s and a bit
    fixtures::WriteWav(disc_ + "/03.wav", 22050, 22050, 1);            // 1 s at another rate
    // Has to be passed over: the tests expect three tracks from this folder.
    fixtures::WriteBytes(disc_ + "/cover.txt", "not a track");
  }
  std::string disc_;
};

TEST_F(CdTest, TracksAndTheirStarts) {
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("CDAudio", disc_, id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
  EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT), 1u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_DEVICE_TYPE), DWORD(MCI_DEVTYPE_CD_AUDIO));
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_CAN_EJECT), 1u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_CAN_RECORD), 0u);
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_TMSF), 0u);
  // In TMSF a track starts at its own number with zero time, whatever was before it on the disc.
  for (DWORD t = 1; t <= 3; ++t) EXPECT_EQ(Status(id, MCI_STATUS_POSITION, MCI_TRACK, t), MCI_MAKE_TMSF(t, 0, 0, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, MCI_TRACK, 1), MCI_MAKE_MSF(0, 2, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, MCI_TRACK, 2), MCI_MAKE_MSF(0, 3, 1));  // rounded up to a frame
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, MCI_TRACK, 3), MCI_MAKE_MSF(0, 1, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(1, 0, 0, 0));
  MCIERROR e = 0;
  // There are three tracks. Taking the error through `e` keeps Status from reporting the expected
  // refusal as a test failure.
  Status(id, MCI_STATUS_POSITION, MCI_TRACK, 4, &e);
  EXPECT_EQ(e, DWORD(MCIERR_OUTOFRANGE));
  // MSF: the disc starts 2 seconds in; track 2 starts at 00:04:00.
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_MSF), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, MCI_STATUS_START), MCI_MAKE_MSF(0, 2, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, MCI_TRACK, 2), MCI_MAKE_MSF(0, 4, 0));
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION, MCI_TRACK, 3), 7013u);  // 2 s + 2 s + 3 s 1 frame
  // Play the end of track 2 in TMSF; it ends on track 3's start.
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_TMSF), 0u);
  // Track 2 is 3 s and 1 frame long, or 226 frames. From 2 s 60 frames, which is frame 210, 16
  // frames are left, about 0.2 s.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM | MCI_TO, nullptr, MCI_MAKE_TMSF(2, 0, 2, 60), MCI_MAKE_TMSF(3, 0, 0, 0)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), MCI_MAKE_TMSF(3, 0, 0, 0));
  EXPECT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK), 3u);
}

// A disc opened without MCI_OPEN_SHAREABLE belongs to one id; opened with it by both, the two ids
// share mode, play and door.
TEST_F(CdTest, DoorAndSharing) {
  Notifications notes;
  MCIDEVICEID id = 0, other = 0;
  ASSERT_EQ(OpenType("cdaudio", disc_, id), 0u);
  EXPECT_EQ(OpenType("cdaudio", disc_, other), DWORD(MCIERR_MUST_USE_SHAREABLE));
  // The exclusive open has to end before the drive can be opened as shared.
  Close(id);
  ASSERT_EQ(OpenType("cdaudio", disc_, id, MCI_OPEN_SHAREABLE), 0u);
  ASSERT_EQ(OpenType("cdaudio", disc_, other, MCI_OPEN_SHAREABLE), 0u);
  EXPECT_NE(id, other);
  // Both ids drive the one drive.
  ASSERT_EQ(Play(id, MCI_NOTIFY, Window(9)), 0u);
  EXPECT_EQ(Status(other, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_PLAY));
  MCI_SET_PARMS set{};
  // The door is opened through the other id, and the play started through the first one is aborted
  // by it.
  ASSERT_EQ(mciSendCommandA(other, MCI_SET, MCI_SET_DOOR_OPEN | MCI_WAIT, DWORD_PTR(&set)), 0u);
  Notifications::Message m{};
  ASSERT_TRUE(notes.Next(m));
  EXPECT_EQ(m.Code, WPARAM(MCI_NOTIFY_ABORTED));
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_OPEN));
  EXPECT_EQ(Status(id, MCI_STATUS_MEDIA_PRESENT), 0u);
  EXPECT_EQ(Play(id, MCI_WAIT), DWORD(MCIERR_DEVICE_NOT_READY));
  // Closing the door makes the disc usable again, with its tracks and in stopped mode.
  ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_DOOR_CLOSED | MCI_WAIT, DWORD_PTR(&set)), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_STOP));
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
}

// Without an element the disc folder comes from KW_CDAUDIO. The second open sees the changed
// value, so the setting is not kept from the first.
TEST_F(CdTest, DiscFromTheSetting) {
  setenv("KW_CDAUDIO", disc_.c_str(), 1);
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("CDAudio", "", id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_NUMBER_OF_TRACKS), 3u);
  Close(id);
  setenv("KW_CDAUDIO", (dir_ + "/nowhere").c_str(), 1);
  // A folder that does not exist is no error at open; the device behaves like a drive without a
  // disc, and questions about tracks fail.
  ASSERT_EQ(OpenType("CDAudio", "", id), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_MODE), DWORD_PTR(MCI_MODE_NOT_READY));
  MCIERROR e = 0;
  Status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0, 0, &e);
  EXPECT_EQ(e, DWORD(MCIERR_DEVICE_NOT_READY));
  // The environment belongs to the whole process, so the setting is taken away for the tests that
  // follow.
  unsetenv("KW_CDAUDIO");
}

// ---- Video ------------------------------------------------------------------------------------

TEST_F(MciTest, VideoFramesSizeAndSteps) {
  const std::string avi = dir_ + "/clip.avi";
  ASSERT_TRUE(fixtures::WriteVideo(avi, 12, 32, 24, 10));
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType(nullptr, avi, id), 0u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_DEVICE_TYPE), DWORD(MCI_DEVTYPE_DIGITAL_VIDEO));
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_HAS_VIDEO), 1u);
  EXPECT_EQ(Status(id, MCI_STATUS_TIME_FORMAT), DWORD_PTR(MCI_FORMAT_FRAMES));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 12u);
  // The rate is given in thousandths of a frame a second: 10 becomes 10000.
  EXPECT_EQ(Status(id, MCI_DGV_STATUS_FRAME_RATE, MCI_DGV_STATUS_NOMINAL), 10000u);
  MCI_ANIM_RECT_PARMS where{};
  ASSERT_EQ(mciSendCommandA(id, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, DWORD_PTR(&where)), 0u);
  EXPECT_EQ(where.rc.right - where.rc.left, 32);
  EXPECT_EQ(where.rc.bottom - where.rc.top, 24);

  MCI_ANIM_WINDOW_PARMSA window{};
  window.hWnd = Window(0x500);
  ASSERT_EQ(mciSendCommandA(id, MCI_WINDOW, MCI_ANIM_WINDOW_HWND | MCI_WAIT, DWORD_PTR(&window)), 0u);
  MCI_ANIM_RECT_PARMS put{};
  // Given as left, top, right, bottom; the query below has to return the same corner values.
  put.rc = RECT{4, 5, 68, 53};
  ASSERT_EQ(mciSendCommandA(id, MCI_PUT, MCI_ANIM_RECT | MCI_ANIM_PUT_DESTINATION, DWORD_PTR(&put)), 0u);
  ASSERT_EQ(mciSendCommandA(id, MCI_WHERE, MCI_ANIM_WHERE_DESTINATION, DWORD_PTR(&where)), 0u);
  EXPECT_EQ(where.rc.left, 4);
  EXPECT_EQ(where.rc.bottom, 53);

  // True when the last picture presented to the window is the given frame. One pixel stands for
  // the picture (index 100 is row 3, column 4 at a width of 32), and the destination's left edge
  // shows that the rectangle set above was used.
  auto shown = [&](int frame) {
    mci::VideoFrame picture;
    RECT dest{};
    if (!mci::LastPresentedFrame(Window(0x500), nullptr, picture, dest)) return false;
    return picture.Width == 32 && picture.Height == 24 && picture.Pixels[100] == fixtures::FrameColour(frame) &&
           dest.left == 4;
  };
  // Giving the device a window already shows the first frame, before any step or play.
  EXPECT_TRUE(shown(0));
  MCI_ANIM_STEP_PARMS step{};
  step.dwFrames = 1;
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_EQ(mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_WAIT, DWORD_PTR(&step)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), DWORD_PTR(frame));
    EXPECT_TRUE(shown(frame)) << frame;
  }
  step.dwFrames = 2;
  ASSERT_EQ(mciSendCommandA(id, MCI_STEP, MCI_ANIM_STEP_FRAMES | MCI_ANIM_STEP_REVERSE | MCI_WAIT, DWORD_PTR(&step)),
            0u);
  // 3 - 2 = 1.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 1u);
  EXPECT_TRUE(shown(1));
  // Play shows the frames on time and ends on the last.
  const auto start = std::chrono::steady_clock::now();
  // Frames 8 to 11 at 10 a second take 400 ms, checked against 350.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, nullptr, 8), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
  // The position after the end is the length, one more than the number of the last frame, which
  // stays on show.
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 12u);
  EXPECT_TRUE(shown(11));
  // In milliseconds the length is 1.2 s.
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 1200u);
}

TEST_F(MciTest, VideoSoundPlaysAlongside) {
  const std::string avi = dir_ + "/talkie.avi";
  ASSERT_TRUE(fixtures::WriteVideo(avi, 10, 16, 16, 10, true));
  Loudness sound;
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("AVIVideo", avi, id), 0u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_HAS_AUDIO), 1u);
  // From frame 6 to the end is 0.4 s of picture and sound.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, nullptr, 6), 0u);
  std::this_thread::sleep_for(30ms);
  EXPECT_GT(sound.Peak(44100, 2), 0.1f);  // mono spread over two channels at -3 dB
  // Sound off: the video goes on silent.
  MCI_SET_PARMS set{};
  set.dwAudio = MCI_SET_AUDIO_ALL;
  ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_AUDIO | MCI_SET_OFF | MCI_WAIT, DWORD_PTR(&set)), 0u);
}

// ---- Sequencer ----------------------------------------------------------------------------------

TEST_F(MciTest, MidiLengthFollowsTheTempoMap) {
  setenv("KW_SOUNDFONT", "", 1);  // silent, timed
  const std::string mid = dir_ + "/song.mid";
  // 96 ticks a quarter: 2 quarters at 120 bpm (1 s), then 2 at 60 bpm (2 s).
  fixtures::WriteMidi(mid, 96, {{0, 500000}, {192, 1000000}}, 384);
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType("Sequencer", mid, id), 0u);
  EXPECT_EQ(DevCaps(id, MCI_GETDEVCAPS_DEVICE_TYPE), DWORD(MCI_DEVTYPE_SEQUENCER));
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 3000u);
  EXPECT_EQ(Status(id, MCI_SEQ_STATUS_DIVTYPE), DWORD_PTR(MCI_SEQ_DIV_PPQN));
  // The tempo at the current position, still the start; after the seek below the same item gives
  // 60.
  EXPECT_EQ(Status(id, MCI_SEQ_STATUS_TEMPO), 120u);
  ASSERT_EQ(SetTimeFormat(id, MCI_SEQ_FORMAT_SONGPTR), 0u);
  // 384 / 96 = 4 quarters, each of 4 sixteenths.
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 16u);  // sixteenth notes
  MCI_SEEK_PARMS seek{};
  // 12 sixteenths are 3 quarters, or tick 288: 1 s for the first two at 120 bpm and 1 s for the
  // third at 60, hence 2000 ms.
  seek.dwTo = 12;  // the middle of the slow part
  ASSERT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO | MCI_WAIT, DWORD_PTR(&seek)), 0u);
  ASSERT_EQ(SetTimeFormat(id, MCI_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 2000u);
  EXPECT_EQ(Status(id, MCI_SEQ_STATUS_TEMPO), 60u);
  const auto start = std::chrono::steady_clock::now();
  // The last 300 ms, checked against 280.
  ASSERT_EQ(Play(id, MCI_WAIT | MCI_FROM, nullptr, 2700), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 280ms);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 3000u);
  // Unset so that a later test does not inherit the silent setting.
  unsetenv("KW_SOUNDFONT");
}

TEST_F(MciTest, MidiPlaysThroughTheSynthesizerWhenThereIsASoundFont) {
  if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) GTEST_SKIP() << "no sound font";
  const std::string mid = dir_ + "/song.mid";
  // 48 of 96 ticks is half a quarter note, and a quarter lasts 0.5 s, which gives the 250 ms
  // expected as the final position.
  fixtures::WriteMidi(mid, 96, {{0, 500000}}, 48);  // a quarter second
  MCIDEVICEID id = 0;
  ASSERT_EQ(OpenType(nullptr, mid, id), 0u);
  ASSERT_EQ(Play(id, MCI_WAIT), 0u);
  EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 250u);
}

}  // namespace
