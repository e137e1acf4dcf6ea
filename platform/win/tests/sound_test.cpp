// Sound: MessageBeep reaches the hooks before it plays and never fails; the null device plays
// in real time and tells when it has drained; bad formats are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "win/MessageBox.h"
#include "win/Sound.h"

namespace {

using namespace win;

TEST(Sound, MessageBeepCallsTheHookThenPlaysTheDefaultSound) {
  std::vector<unsigned> beeps;
  std::size_t played = 0;
  // Both hooks capture locals of this test by reference, so they are cleared again before those
  // locals go out of scope.
  SetBeepHook([&](unsigned type) { beeps.push_back(type); });
  SetAudioOutputHook([&](const AudioFormat& f, const void*, std::size_t bytes) {
    EXPECT_EQ(f.bitsPerSample, 16);
    played += bytes;
  });
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_TRUE(MessageBeep(MB_ICONHAND));
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  SetBeepHook({});
  SetAudioOutputHook({});
  EXPECT_EQ(beeps, (std::vector<unsigned>{MB_OK, MB_ICONHAND, 0xFFFFFFFF}));
  EXPECT_GT(played, 0u);
  const char* audio = std::getenv("KW_AUDIO");
  if (audio && std::string(audio) == "null") {
    EXPECT_EQ(AudioBackendName(), "null");
  }
}

TEST(Sound, TheNullDeviceKeepsRealTimeAndReportsDraining) {
  AudioFormat f{8000, 1, 16};
  auto out = OpenAudioOutput(f);
  ASSERT_NE(out, nullptr);
  std::atomic<int> drained{0};
  out->SetOnDrained([&] { ++drained; });
  // At 8000 frames a second, 800 mono frames last 800 / 8000 = 0.1 s; at two bytes a sample that
  // is 1600 bytes.
  std::vector<std::int16_t> pcm(800);  // 100 ms
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(out->Write(pcm.data(), pcm.size() * 2));
  // The two-second limit keeps a device that never drains from hanging the test.
  while (drained == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(drained, 1);
  EXPECT_EQ(out->PlayedFrames(), 800u);
  // Ten milliseconds of slack are allowed below the nominal 100.
  EXPECT_GE(took, std::chrono::milliseconds(90));
  // Paused, nothing plays; Stop drops what is queued.
  out->Pause();
  out->Write(pcm.data(), pcm.size() * 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The second write adds 1600 bytes to the queue, but the count of played frames stays where the
  // first one left it.
  EXPECT_EQ(out->PlayedFrames(), 800u);
  EXPECT_EQ(out->QueuedBytes(), 1600u);
  out->Stop();
  EXPECT_EQ(out->QueuedBytes(), 0u);
  out->Resume();
  EXPECT_FALSE(out->Paused());

  auto in = OpenAudioInput(f);
  ASSERT_NE(in, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::int16_t> buf(8000);
  std::size_t got = in->Read(buf.data(), buf.size() * 2);
  EXPECT_GT(got, 0u);
  // About 50 ms have been captured, some 400 samples or 800 bytes, so Read must return what is
  // there and not wait to fill the 16000 bytes asked for.
  EXPECT_LT(got, 16000u);
  EXPECT_EQ(got % 2, 0u);

  std::string error;
  // Three channels are refused with a reason; below, a rate of 100 is refused with no error string
  // passed.
  EXPECT_EQ(OpenAudioOutput(AudioFormat{44100, 3, 16}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(OpenAudioInput(AudioFormat{100, 1, 16}), nullptr);
}

}  // namespace
