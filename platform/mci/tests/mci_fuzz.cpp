// mci_fuzz: damaged media files against the media control interface, for crashes and hangs.
//
//   mci_fuzz [--cases N] [--seed S] [--keep DIR] [FILE...]
//   mci_fuzz --replay FILE...
//
// Each case is a damaged copy (media_case.h) of one of the FILEs, or of the good sound, video
// (lossless, uncompressed and Motion JPEG AVI, MPEG-4, AVI with sound) and MIDI files it writes
// itself, driven through open, seek, step, play and close. Cases run in a child process; when
// one dies or takes longer than 20 s, the input is kept in DIR (default: the current folder)
// as crash-SEED-CASE.EXT, and the run goes on with the next case in a new child. Case i of a
// run with seed S is the same damaged file on every run.
//
// --replay drives each FILE as it is through one case, in this process, to see a crash up close.
//
// Exit status: 0 when every case passed, 1 when one crashed or hung, 2 for a wrong command line.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MediaFixtures.h"
#include "media_case.h"

namespace {

namespace fs = std::filesystem;

struct Seed {
  std::string Extension;  // with the dot
  std::string Bytes;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Seed> WriteOwnSeeds(const std::string& dir) {
  std::vector<Seed> seeds;
  auto add = [&](const std::string& name) {
    seeds.push_back({fs::path(name).extension().string(), ReadAll(dir + "/" + name)});
  };
  fixtures::WriteWav(dir + "/tone.wav", 1600, 8000);
  add("tone.wav");
  const struct {
    const char* Name;
    fixtures::VideoCodec Codec;
    bool Sound;
  } videos[] = {{"lossless.avi", fixtures::VideoCodec::Lossless, false},
                {"raw.avi", fixtures::VideoCodec::Raw, false},
                {"mjpeg.avi", fixtures::VideoCodec::Mjpeg, false},
                {"clip.mp4", fixtures::VideoCodec::Mpeg4, false},
                {"sound.avi", fixtures::VideoCodec::Lossless, true}};
  for (const auto& v : videos)
    if (fixtures::WriteVideoAs(dir + "/" + v.Name, v.Codec, 12, 16, 12, 50, v.Sound)) add(v.Name);
  fixtures::WriteMidi(dir + "/song.mid", 96, {{0, 500000}, {96, 250000}}, 192);
  add("song.mid");
  return seeds;
}

// Runs cases from `first` on; writes each case's number to `progress` before it starts.
[[noreturn]] void Child(const std::vector<Seed>& seeds, uint32_t seed, int first, int cases, const std::string& work,
                        int progress) {
  int opened = 0, failedPlays = 0;
  for (int i = first; i < cases; ++i) {
    std::mt19937 rng(seed * 1000003u + uint32_t(i));
    const Seed& good = seeds[rng() % seeds.size()];
    const std::string path = work + "/case" + good.Extension;
    fixtures::WriteBytes(path, fixtures::Damage(good.Bytes, rng));
    if (::write(progress, &i, sizeof i) != sizeof i) std::_Exit(3);
    ::alarm(20);
    const fixtures::MediaOutcome outcome = fixtures::RunMediaCase(path, rng);
    opened += outcome.Open == 0;
    failedPlays += outcome.Open == 0 && outcome.PlayToEnd != 0;
    ::unlink(path.c_str());  // only a case that did not come back leaves its input
  }
  std::printf("mci_fuzz: cases %d to %d: %d opened, %d of them ended their play with an error\n", first, cases - 1,
              opened, failedPlays);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int cases = 1000;
  uint32_t seed = 1;
  std::string keep = ".";
  std::vector<std::string> files;
  bool replay = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--replay")
      replay = true;
    else if (a == "--cases" && i + 1 < argc)
      cases = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc)
      seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--keep" && i + 1 < argc)
      keep = argv[++i];
    else if (!a.empty() && a[0] != '-')
      files.push_back(a);
    else {
      std::fprintf(stderr, "usage: mci_fuzz [--cases N] [--seed S] [--keep DIR] [FILE...]\n");
      return 2;
    }
  }
  setenv("KW_DISPLAY", "headless", 1);
  setenv("KW_AUDIO", "null", 1);
  if (replay) {
    for (const auto& f : files) {
      std::mt19937 rng(seed);
      const fixtures::MediaOutcome o = fixtures::RunMediaCase(f, rng);
      std::printf("%s: open %u, play to the end %u\n", f.c_str(), unsigned(o.Open), unsigned(o.PlayToEnd));
    }
    return 0;
  }
  const std::string work = fixtures::TempDir();
  std::vector<Seed> seeds;
  for (const auto& f : files) seeds.push_back({fs::path(f).extension().string(), ReadAll(f)});
  if (seeds.empty()) seeds = WriteOwnSeeds(work);

  int failures = 0;
  for (int next = 0; next < cases;) {
    int pipe[2];
    if (::pipe(pipe) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
      ::close(pipe[0]);
      Child(seeds, seed, next, cases, work, pipe[1]);
    }
    ::close(pipe[1]);
    int current = -1;
    for (int n; ::read(pipe[0], &n, sizeof n) == sizeof n;) current = n;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
    if (current < 0) return 1;  // the child could not even start a case
    ++failures;
    // The case's input is still on disk under the name the child gave it.
    for (const auto& e : fs::directory_iterator(work)) {
      if (e.path().stem() != "case") continue;
      const fs::path kept = fs::path(keep) / ("crash-" + std::to_string(seed) + "-" + std::to_string(current) +
                                              e.path().extension().string());
      std::error_code ec;
      fs::copy_file(e.path(), kept, fs::copy_options::overwrite_existing, ec);
      fs::remove(e.path(), ec);
      std::fprintf(stderr, "mci_fuzz: case %d %s (%s); input kept as %s\n", current,
                   WIFSIGNALED(status) ? "died" : "failed",
                   WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : std::to_string(WEXITSTATUS(status)).c_str(),
                   kept.c_str());
    }
    next = current + 1;
  }
  std::printf("mci_fuzz: %d cases, seed %u, %d crashed or hung\n", cases, seed, failures);
  return failures ? 1 : 0;
}
