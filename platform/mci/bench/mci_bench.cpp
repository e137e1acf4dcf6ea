// Speed of the media control interface: opening a WAV and asking its length, the position's
// error against the wall clock after a second of playback, and the CPU the process spends
// while a sound plays.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mci/Mmsystem.h"

namespace {

const std::string& TestWav() {
  static const std::string path = [] {
    std::string p = "/tmp/kwmci-bench-" + std::to_string(::getpid()) + ".wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    std::vector<short> samples(22050 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(8000 * std::sin(double(i) / 8));
    sf_writef_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    std::atexit([] { std::remove(TestWav().c_str()); });
    return p;
  }();
  return path;
}

MCIDEVICEID Open() {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "WaveAudio";
  open.lpstrElementName = TestWav().c_str();
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT, DWORD_PTR(&open))) std::abort();
  return open.wDeviceID;
}

DWORD Status(MCIDEVICEID id, DWORD item) {
  MCI_STATUS_PARMS status{};
  status.dwItem = item;
  mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status));
  return DWORD(status.dwReturn);
}

void BM_OpenStatusClose(benchmark::State& state) {
  for (auto _ : state) {
    const MCIDEVICEID id = Open();
    benchmark::DoNotOptimize(Status(id, MCI_STATUS_LENGTH));
    mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
  }
}
BENCHMARK(BM_OpenStatusClose)->Unit(benchmark::kMicrosecond);

// Plays for one second by the wall clock and reports how far the position is from 1000 ms.
void BM_PositionErrorAfterOneSecond(benchmark::State& state) {
  const MCIDEVICEID id = Open();
  double worst = 0;
  for (auto _ : state) {
    MCI_PLAY_PARMS play{};
    play.dwFrom = 0;
    const auto start = std::chrono::steady_clock::now();
    mciSendCommandA(id, MCI_PLAY, MCI_FROM, DWORD_PTR(&play));
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
    const DWORD position = Status(id, MCI_STATUS_POSITION);
    const double actual = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, std::abs(double(position) - actual));
    mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0);
  }
  state.counters["error_ms"] = worst;
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
}
BENCHMARK(BM_PositionErrorAfterOneSecond)->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU time of the whole process (every thread) over two seconds of playback, as a share of a core.
void BM_CpuWhilePlaying(benchmark::State& state) {
  const MCIDEVICEID id = Open();
  double share = 0;
  for (auto _ : state) {
    MCI_PLAY_PARMS play{};
    mciSendCommandA(id, MCI_PLAY, MCI_FROM, DWORD_PTR(&play));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    getrusage(RUSAGE_SELF, &after);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu =
        seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    share = cpu / wall * 100;
    mciSendCommandA(id, MCI_STOP, MCI_WAIT, 0);
  }
  state.counters["cpu_percent"] = share;
  mciSendCommandA(id, MCI_CLOSE, MCI_WAIT, 0);
}
BENCHMARK(BM_CpuWhilePlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
