// Standard MIDI Files (formats 0, 1 and 2; PPQN and SMPTE divisions) read into their events in
// time order and the tempo map that gives each tick its moment, as the sequencer driver plays
// them. Reading is a pure function of the bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace mci {

struct MidiEvent {
  int64_t Tick = 0;
  int64_t Us = 0;
  uint8_t Status = 0, Data1 = 0, Data2 = 0;
};

struct MidiTempo {
  int64_t Tick = 0;
  int64_t Us = 0;  // time of the change
  uint32_t UsPerQuarter = 500000;
};

// A parsed Standard MIDI File: its events in time order and its tempo map.
struct MidiSong {
  int Division = 96;  // ticks per quarter note, or for SMPTE files ticks per frame
  int SmpteFps = 0;   // 0 for PPQN files
  std::vector<MidiEvent> Events;
  std::vector<MidiTempo> Tempi;
  int64_t EndTick = 0;
  int64_t EndUs = 0;

  int64_t TickToUs(int64_t tick) const {
    if (SmpteFps) return tick * 1000000 / (int64_t(SmpteFps) * Division);
    const MidiTempo* t = &Tempi.front();
    for (auto& c : Tempi)
      if (c.Tick <= tick) t = &c;
    return t->Us + (tick - t->Tick) * t->UsPerQuarter / Division;
  }
  int64_t UsToTick(int64_t us) const {
    if (SmpteFps) return us * SmpteFps * Division / 1000000;
    const MidiTempo* t = &Tempi.front();
    for (auto& c : Tempi)
      if (c.Us <= us) t = &c;
    return t->Tick + (us - t->Us) * Division / t->UsPerQuarter;
  }
  uint32_t TempoAt(int64_t us) const {
    uint32_t q = Tempi.front().UsPerQuarter;
    for (auto& c : Tempi)
      if (c.Us <= us) q = c.UsPerQuarter;
    return q;
  }

  // Reads a Standard MIDI File; false for anything that is not a well-formed one, or that
  // lasts more than 2^32 ticks.
  bool Parse(const std::vector<uint8_t>& d);
};

}  // namespace mci
