// Stands in for the window layer while it has no implementation to link: notifications go only
// to an installed poster, sound to the null device, frames only to the frame store.
#include "mci/Backend.h"

namespace mci::link {

bool Post(HWND, UINT, WPARAM, LPARAM) { return false; }
std::unique_ptr<AudioStream> Out(int, int, AudioPull) { return nullptr; }
std::unique_ptr<AudioStream> In(int, int, AudioPush) { return nullptr; }
void Show(HWND, const void*, const VideoFrame&, const RECT&, bool) {}
void Forget(const void*) {}
HWND WindowOf(HWND, const void*) { return nullptr; }

}  // namespace mci::link
