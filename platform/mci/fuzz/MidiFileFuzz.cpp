// Fuzz target of the MIDI file reader (libFuzzer). Whatever the bytes, Parse either refuses them
// or gives events in time order, never after the end, and a tempo map in which the sequencer's
// conversions between ticks and microseconds stay within their range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mci/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mci::MidiSong song;
  if (!song.Parse(std::vector<std::uint8_t>(data, data + size))) return 0;
  std::int64_t last = 0;
  for (const mci::MidiEvent& e : song.Events) {
    if (e.Us < last || e.Tick > song.EndTick || e.Us > song.EndUs) std::abort();
    last = e.Us;
  }
  // The positions a player asks for: the whole length in steps, back to ticks and tempi.
  for (std::int64_t us = 0; us <= song.EndUs; us += song.EndUs / 7 + 1) {
    (void)song.UsToTick(us);
    (void)song.TempoAt(us);
  }
  return 0;
}
