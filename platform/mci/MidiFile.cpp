// Reading Standard MIDI Files: the header, the track chunks (other chunks are skipped), their
// events with running status, and the tempo map.
#include "mci/MidiFile.h"

#include <algorithm>
#include <string>

namespace mci {

namespace {

// The last tick a file may reach: weeks of music at any division, and far enough below the
// range of the tick arithmetic (ticks times microseconds per quarter note) to stay inside it.
constexpr int64_t kMaxTick = int64_t(1) << 32;

}  // namespace

bool MidiSong::Parse(const std::vector<uint8_t>& d) {
  size_t at = 0;
  auto u32 = [&](size_t p) {
    return uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3];
  };
  auto u16 = [&](size_t p) { return uint32_t(d[p]) << 8 | d[p + 1]; };
  if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd") return false;
  const uint32_t headerLength = u32(4);
  if (headerLength < 6 || headerLength > d.size() - 8) return false;
  const uint32_t format = u16(8), tracks = u16(10), division = u16(12);
  if (format > 2 || tracks == 0) return false;
  if (division & 0x8000) {
    const int fps = -int8_t(division >> 8);
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) return false;
    SmpteFps = fps == 29 ? 30 : fps;
    Division = division & 0xFF;
  } else {
    Division = int(division);
  }
  if (Division == 0) return false;
  at = 8 + headerLength;
  std::vector<MidiTempo> tempi;
  for (uint32_t tr = 0; tr < tracks; ++tr) {
    // Skip chunks of other types, as the format asks.
    while (true) {
      if (d.size() - at < 8) return false;
      const uint32_t len = u32(at + 4);
      if (len > d.size() - at - 8) return false;
      if (std::string(d.begin() + at, d.begin() + at + 4) == "MTrk") break;
      at += 8 + len;
    }
    const size_t end = at + 8 + u32(at + 4);
    size_t p = at + 8;
    int64_t tick = 0;
    uint8_t running = 0;
    auto varlen = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = d[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    while (p < end) {
      uint32_t delta = 0;
      if (!varlen(delta)) return false;
      tick += delta;
      if (tick > kMaxTick) return false;
      if (p >= end) return false;
      uint8_t status = d[p];
      if (status & 0x80) {
        ++p;
      } else {
        if (!running) return false;
        status = running;
      }
      if (status == 0xFF) {
        if (p >= end) return false;
        const uint8_t type = d[p++];
        uint32_t len = 0;
        if (!varlen(len) || len > end - p) return false;
        if (type == 0x51 && len == 3)
          tempi.push_back({tick, 0, uint32_t(d[p]) << 16 | uint32_t(d[p + 1]) << 8 | d[p + 2]});
        p += len;
        if (type == 0x2F) break;
        running = 0;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len = 0;
        if (!varlen(len) || len > end - p) return false;
        p += len;
        running = 0;
      } else if (status >= 0xF0) {
        return false;
      } else {
        const int bytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (end - p < size_t(bytes)) return false;
        MidiEvent e{tick, 0, status, d[p], bytes == 2 ? d[p + 1] : uint8_t(0)};
        if ((e.Data1 | e.Data2) & 0x80) return false;
        p += bytes;
        running = status;
        Events.push_back(e);
      }
    }
    EndTick = std::max(EndTick, tick);
    at = end;
  }
  // The tempo map: changes in time order, each with its moment in microseconds.
  std::stable_sort(tempi.begin(), tempi.end(), [](auto& a, auto& b) { return a.Tick < b.Tick; });
  Tempi.push_back({0, 0, 500000});
  for (auto& t : tempi) {
    if (t.UsPerQuarter == 0) return false;
    const int64_t us = TickToUs(t.Tick);
    if (t.Tick == Tempi.back().Tick)
      Tempi.back() = {t.Tick, us, t.UsPerQuarter};
    else
      Tempi.push_back({t.Tick, us, t.UsPerQuarter});
  }
  std::stable_sort(Events.begin(), Events.end(), [](auto& a, auto& b) { return a.Tick < b.Tick; });
  for (auto& e : Events) e.Us = TickToUs(e.Tick);
  EndUs = TickToUs(EndTick);
  return true;
}

}  // namespace mci
