#include "platform/midi_song.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr int kDefaultTicksPerQuarter = 480;
constexpr uint32_t kDefaultTempoUs = 500000;
// Times saturate here, far beyond any song, so that sums of absurd deltas cannot overflow.
constexpr int64_t kMaxTimeUs = int64_t{1} << 62;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A variable-length number of at most four bytes; false when it runs past `end` or is longer.
bool ReadVlq(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      *out = value;
      return true;
    }
  }
  return false;
}

struct TempoChange {
  int64_t tick;
  uint32_t usPerQuarter;
};

// Appends the channel messages of one track (their tick in timeUs) and its tempo changes;
// returns the track's end tick. Reading stops at the first damaged byte.
int64_t ReadTrack(const uint8_t* p, const uint8_t* end, std::vector<MidiEvent>& events,
                  std::vector<TempoChange>& tempos) {
  int64_t tick = 0;
  int64_t lastTick = 0;
  uint8_t running = 0;
  while (p < end) {
    uint32_t delta = 0;
    if (!ReadVlq(p, end, &delta)) break;
    tick += delta;  // at most 2^28 per event and one event per byte: no overflow
    if (p >= end) break;
    uint8_t status = *p;
    if (status & 0x80) {
      ++p;
    } else {
      if (running == 0) break;  // data before any status byte
      status = running;
    }
    if (status == 0xFF) {
      if (p >= end) break;
      uint8_t type = *p++;
      uint32_t length = 0;
      if (!ReadVlq(p, end, &length) || length > static_cast<size_t>(end - p)) break;
      lastTick = tick;
      if (type == 0x2F) break;  // end of track
      if (type == 0x51 && length >= 3)
        tempos.push_back({tick, (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]});
      p += length;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!ReadVlq(p, end, &length) || length > static_cast<size_t>(end - p)) break;
      p += length;
      lastTick = tick;
      continue;
    }
    if (status >= 0xF0) break;  // system common and real-time bytes do not belong in a file
    running = status;
    int kind = status & 0xF0;
    size_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (static_cast<size_t>(end - p) < count) break;
    uint8_t d1 = p[0];
    uint8_t d2 = count == 2 ? p[1] : 0;
    if ((d1 | d2) & 0x80) break;  // a status byte where data belongs
    p += count;
    events.push_back({tick, status, d1, d2});
    lastTick = tick;
  }
  return lastTick;
}

// Ticks to microseconds: either a tempo map over ticks per quarter note or a fixed SMPTE rate.
class TickClock {
 public:
  TickClock(int division, const std::vector<TempoChange>& tempos) : tempos_(tempos) {
    if (division & 0x8000) {
      int fps = -static_cast<int8_t>(division >> 8);
      int ticksPerFrame = division & 0xFF;
      if (fps > 0 && ticksPerFrame > 0) {
        smpte_ = true;
        // 29 stands for 29.97 frames per second (drop frame).
        num_ = fps == 29 ? 100000000 : 1000000;
        den_ = fps == 29 ? int64_t{2997} * ticksPerFrame : int64_t{fps} * ticksPerFrame;
      }
    } else if (division != 0) {
      ticksPerQuarter_ = division;
    }
  }

  // Ticks must come in non-decreasing order.
  int64_t At(int64_t tick) {
    if (smpte_) return Span(tick, num_, den_);
    while (next_ < tempos_.size() && tempos_[next_].tick <= tick) {
      segmentUs_ = Add(segmentUs_, Span(tempos_[next_].tick - segmentTick_, tempo_, ticksPerQuarter_));
      segmentTick_ = tempos_[next_].tick;
      tempo_ = tempos_[next_].usPerQuarter != 0 ? tempos_[next_].usPerQuarter : kDefaultTempoUs;
      ++next_;
    }
    return Add(segmentUs_, Span(tick - segmentTick_, tempo_, ticksPerQuarter_));
  }

 private:
  static int64_t Span(int64_t ticks, int64_t num, int64_t den) {
    __int128 us = static_cast<__int128>(ticks) * num / den;
    return us > kMaxTimeUs ? kMaxTimeUs : static_cast<int64_t>(us);
  }
  static int64_t Add(int64_t a, int64_t b) { return a > kMaxTimeUs - b ? kMaxTimeUs : a + b; }

  const std::vector<TempoChange>& tempos_;
  bool smpte_ = false;
  int64_t num_ = 0, den_ = 1;
  int64_t ticksPerQuarter_ = kDefaultTicksPerQuarter;
  size_t next_ = 0;
  int64_t segmentTick_ = 0;
  int64_t segmentUs_ = 0;
  int64_t tempo_ = kDefaultTempoUs;
};

}  // namespace

std::shared_ptr<const MidiSong> ParseMidiSong(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return nullptr;
  uint32_t headerLength = Be32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return nullptr;
  int format = Be16(data + 8);
  int declaredTracks = Be16(data + 10);
  int division = Be16(data + 12);
  if (format > 2) return nullptr;
  // A format 2 file holds independent songs: the first one plays.
  int wanted = format == 2 ? std::min(declaredTracks, 1) : declaredTracks;

  auto song = std::make_shared<MidiSong>();
  song->format = format;
  song->division = division;
  std::vector<TempoChange> tempos;
  int64_t endTick = 0;
  size_t pos = 8 + size_t{headerLength};
  while (song->trackCount < wanted && size - pos >= 8) {
    const uint8_t* chunk = data + pos;
    size_t length = std::min<size_t>(Be32(chunk + 4), size - pos - 8);
    pos += 8;
    if (std::memcmp(chunk, "MTrk", 4) == 0) {
      endTick = std::max(endTick, ReadTrack(data + pos, data + pos + length, song->events, tempos));
      ++song->trackCount;
    }
    pos += length;
  }
  if (song->trackCount == 0) return nullptr;

  // Each track is in tick order already: a stable sort merges them, keeping track order at ties.
  auto byTick = [](const auto& a, const auto& b) { return a.timeUs < b.timeUs; };
  std::stable_sort(song->events.begin(), song->events.end(), byTick);
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  TickClock clock(division, tempos);
  for (MidiEvent& e : song->events) e.timeUs = clock.At(e.timeUs);
  song->lengthTicks = endTick;
  song->lengthUs = clock.At(endTick);
  // Saturated tempo sums can put the end before a late event: the song lasts to its last event.
  if (!song->events.empty()) song->lengthUs = std::max(song->lengthUs, song->events.back().timeUs);
  return song;
}

}  // namespace platform
