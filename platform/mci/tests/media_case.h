// One damaged-media case: a file driven through the commands a media player sends, and the
// mutations that make damaged files from good ones. Shared by the fuzz driver and the test that
// replays the inputs it once crashed on.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "mci/Mmsystem.h"

namespace fixtures {

// What a case saw; a case that returns at all has passed (it did not crash or hang).
struct MediaOutcome {
  MCIERROR Open = 0;       // the open's result
  MCIERROR PlayToEnd = 0;  // the waited play over the last part of the file
  bool HasVideo = false;
};

// Opens `path` by its extension and, when it opens, reads its length and capabilities, seeks,
// steps both ways, plays a short stretch in the middle and at the end (waiting), starts a play
// with a notification and stops it, then closes. Positions come from `rng`.
MediaOutcome RunMediaCase(const std::string& path, std::mt19937& rng);

// A damaged copy of `good`: cut at a random length, some random bytes flipped (half of the time
// in the first 512 bytes, where the headers are), or both.
std::string Damage(const std::string& good, std::mt19937& rng);

}  // namespace fixtures
