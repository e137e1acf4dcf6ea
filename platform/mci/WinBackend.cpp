// The seam wired to the window layer: MM_MCINOTIFY goes out with PostMessage, sound through
// its audio back end (SDL2 or the null device), and video frames into windows of our own class
// — a child of the display window, or the device's default top-level window — that paint the
// latest frame on their own thread when the scheduler posts that one has arrived.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "mci/Backend.h"
#include "win/MessageQueue.h"
#include "win/Sound.h"
#include "win/Window.h"

namespace mci::link {

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::PostMessage(window, message, wParam, lParam);
}

namespace {

// A thread that calls `step` every 10 ms until Stop (the first call at once when `stepFirst`,
// else after the first 10 ms). Stop, and so the destructor, waits for the step in progress.
class TenMsThread {
 public:
  TenMsThread(bool stepFirst, std::function<void()> step)
      : step_(std::move(step)), thread_([this, stepFirst] { Run(stepFirst); }) {}
  ~TenMsThread() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run(bool stepFirst) {
    std::unique_lock lock(lock_);
    if (!stepFirst) wake_.wait_for(lock, std::chrono::milliseconds(10));
    while (!quit_) {
      lock.unlock();
      step_();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }
  std::function<void()> step_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread thread_;
};

// Feeds a stream of the window layer's audio back end from a pull, keeping about 60 ms queued;
// more than two channels are folded into two.
class FedOutput final : public AudioStream {
 public:
  FedOutput(std::unique_ptr<win::AudioOutputStream> stream, int channels, AudioPull pull)
      : stream_(std::move(stream)),
        channels_(channels),
        pull_(std::move(pull)),
        block_(std::max(stream_->Format().sampleRate / 100, 1)),  // 10 ms
        target_(std::size_t(stream_->Format().sampleRate) * 6 / 100 * stream_->Format().BytesPerFrame()),
        in_(std::size_t(block_) * channels_),
        out_(std::size_t(block_) * stream_->Format().channels),
        thread_(true, [this] { TopUp(); }) {}
  ~FedOutput() override {
    thread_.Stop();
    stream_->Stop();
  }

 private:
  void TopUp() {
    const auto& format = stream_->Format();
    const int block = block_;
    std::vector<float>& in = in_;
    std::vector<int16_t>& out = out_;
    while (stream_->QueuedBytes() < target_) {
      std::fill(in.begin(), in.end(), 0.0f);
      pull_(in.data(), block);
      for (int i = 0; i < block; ++i) {
        for (int c = 0; c < format.channels; ++c) {
          float v = 0;
          if (channels_ <= 2)
            v = in[std::size_t(i) * channels_ + std::min(c, channels_ - 1)];
          else
            for (int k = c, sharing = (channels_ + 1 - c) / 2; k < channels_; k += 2)
              v += in[std::size_t(i) * channels_ + k] / float(sharing);
          out[std::size_t(i) * format.channels + c] = int16_t(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        }
      }
      if (!stream_->Write(out.data(), out.size() * sizeof(int16_t))) break;
    }
  }
  std::unique_ptr<win::AudioOutputStream> stream_;
  int channels_;
  AudioPull pull_;
  const int block_;
  const std::size_t target_;
  std::vector<float> in_;
  std::vector<int16_t> out_;
  TenMsThread thread_;  // last: it runs on the members above
};

// Reads a recording stream every 10 ms and hands the frames on as floats.
class ReadInput final : public AudioStream {
 public:
  ReadInput(std::unique_ptr<win::AudioInputStream> stream, AudioPush push)
      : stream_(std::move(stream)),
        push_(std::move(push)),
        raw_(std::size_t(stream_->Format().sampleRate / 10 + 1) * stream_->Format().channels),
        thread_(false, [this] { Drain(); }) {}
  ~ReadInput() override { thread_.Stop(); }

 private:
  void Drain() {
    const std::size_t got = stream_->Read(raw_.data(), raw_.size() * sizeof(int16_t)) / sizeof(int16_t);
    samples_.resize(got);
    for (std::size_t i = 0; i < got; ++i) samples_[i] = float(raw_[i]) / 32768.0f;
    if (got) push_(samples_.data(), int(got / stream_->Format().channels));
  }
  std::unique_ptr<win::AudioInputStream> stream_;
  AudioPush push_;
  std::vector<int16_t> raw_;
  std::vector<float> samples_;
  TenMsThread thread_;  // last: it runs on the members above
};

}  // namespace

std::unique_ptr<AudioStream> Out(int rate, int channels, AudioPull pull) {
  const win::AudioFormat format{rate, std::min(channels, 2), 16};
  auto stream = win::OpenAudioOutput(format);
  if (!stream) stream = win::OpenNullAudioOutput(format);  // a format the back end refuses
  return std::make_unique<FedOutput>(std::move(stream), channels, std::move(pull));
}

std::unique_ptr<AudioStream> In(int rate, int channels, AudioPush push) {
  if (channels > 2) return nullptr;
  auto stream = win::OpenAudioInput(win::AudioFormat{rate, channels, 16});
  if (!stream) return nullptr;
  return std::make_unique<ReadInput>(std::move(stream), std::move(push));
}

// ---- Video windows ------------------------------------------------------------------------------

namespace {

constexpr UINT kFrameArrived = win::WM_USER + 0x3B9;
constexpr UINT kCloseVideo = win::WM_USER + 0x3BA;
constexpr const char* kVideoClass = "KwMciVideo";

// What a video window shows, shared between the scheduler (which stores frames) and the
// window's own thread (which paints them); one per device and display window.
struct Screen {
  gdi::Surface Picture;
  RECT Destination{};
  HWND Window = nullptr;  // ours
  HWND Target = nullptr;  // the display window, null for a default window
};

std::mutex g_screenLock;
std::map<std::pair<HWND, const void*>, Screen>& Screens() {
  static std::map<std::pair<HWND, const void*>, Screen> screens;
  return screens;
}

Screen* ScreenOf(HWND ours) {
  for (auto& [key, s] : Screens())
    if (s.Window == ours) return &s;
  return nullptr;
}

win::LRESULT VideoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kFrameArrived:
      win::InvalidateRect(hwnd, nullptr, false);
      return 0;
    case kCloseVideo:
      win::DestroyWindow(hwnd);
      return 0;
    case win::WM_ERASEBKGND:
      return 1;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      HDC dc = win::BeginPaint(hwnd, ps);
      RECT client{};
      win::GetClientRect(hwnd, client);
      {
        std::lock_guard lock(g_screenLock);
        if (Screen* s = ScreenOf(hwnd); s && dc && !s->Picture.Empty())
          dc->StretchBlt(0, 0, client.right, client.bottom, s->Picture, 0, 0, s->Picture.Width(), s->Picture.Height(),
                         gdi::SRCCOPY);
      }
      win::EndPaint(hwnd, ps);
      return 0;
    }
    case win::WM_DESTROY: {
      std::lock_guard lock(g_screenLock);
      if (Screen* s = ScreenOf(hwnd)) s->Window = nullptr;
      return 0;
    }
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterVideoClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    win::WNDCLASS wc{};
    wc.lpfnWndProc = &VideoProc;
    wc.lpszClassName = kVideoClass;
    wc.hbrBackground = win::CLR_NONE;
    win::RegisterClass(wc);
  });
}

}  // namespace

void Show(HWND target, const void* owner, const VideoFrame& frame, const RECT& dest, bool mayCreate) {
  HWND ours = nullptr;
  bool create = false, move = false;
  {
    std::lock_guard lock(g_screenLock);
    // A device shows in one window at a time: the one it showed in before goes.
    for (auto it = Screens().begin(); it != Screens().end();) {
      if (it->first.second == owner && it->first.first != target) {
        if (it->second.Window) win::PostMessage(it->second.Window, kCloseVideo, 0, 0);
        it = Screens().erase(it);
      } else {
        ++it;
      }
    }
    Screen& s = Screens()[{target, owner}];
    if (s.Picture.Width() != frame.Width || s.Picture.Height() != frame.Height)
      s.Picture = gdi::Surface(frame.Width, frame.Height);
    std::copy(frame.Pixels.begin(), frame.Pixels.end(), s.Picture.Data());
    s.Target = target;
    move = !(s.Destination == dest);
    s.Destination = dest;
    ours = s.Window;
    create = !ours && mayCreate;
  }
  if (create) {
    RegisterVideoClass();
    const int width = std::max(dest.right - dest.left, 1), height = std::max(dest.bottom - dest.top, 1);
    if (target) {
      // No WM_PARENTNOTIFY: the display window's owner may be the one sending this command.
      ours = win::CreateWindowEx(win::WS_EX_NOPARENTNOTIFY, kVideoClass, "", win::WS_CHILD | win::WS_VISIBLE, dest.left,
                                 dest.top, width, height, target, 0, nullptr, nullptr);
    } else {
      RECT outer{0, 0, width, height};
      const win::DWORD style = win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE;
      win::AdjustWindowRectEx(outer, style, false, 0);
      ours = win::CreateWindowEx(0, kVideoClass, "", style, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                                 outer.right - outer.left, outer.bottom - outer.top, nullptr, 0, nullptr, nullptr);
    }
    std::lock_guard lock(g_screenLock);
    Screens()[{target, owner}].Window = ours;
    move = false;
  }
  if (!ours) return;
  if (move && mayCreate && target)
    win::MoveWindow(ours, dest.left, dest.top, std::max(dest.right - dest.left, 1),
                    std::max(dest.bottom - dest.top, 1));
  win::PostMessage(ours, kFrameArrived, 0, 0);
}

void Forget(const void* owner) {
  std::lock_guard lock(g_screenLock);
  for (auto it = Screens().begin(); it != Screens().end();) {
    if (it->first.second == owner) {
      if (it->second.Window) win::PostMessage(it->second.Window, kCloseVideo, 0, 0);
      it = Screens().erase(it);
    } else {
      ++it;
    }
  }
}

HWND WindowOf(HWND target, const void* owner) {
  std::lock_guard lock(g_screenLock);
  auto it = Screens().find({target, owner});
  return it == Screens().end() ? nullptr : it->second.Window;
}

}  // namespace mci::link
