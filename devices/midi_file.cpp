// Standard MIDI File reading, strict about truncation and malformed events so that
// a damaged song file is turned away before it reaches the synthesiser.
#include "devices/midi_file.h"

#include <algorithm>
#include <map>

namespace {

struct Reader {
  std::span<const uint8_t> Bytes;
  size_t Pos = 0;

  bool Has(size_t n) const { return n <= Bytes.size() - Pos; }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = Bytes[Pos++];
    return true;
  }
  bool BigEndian(size_t n, uint32_t& v) {
    if (!Has(n)) return false;
    v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | Bytes[Pos++];
    return true;
  }
  // A variable-length quantity: at most four bytes.
  bool Vlq(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!U8(b)) return false;
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
};

// A song of ours has a few thousand events; a file with many times that many is
// no song the game could load between two ticks, nor one worth hearing.
constexpr size_t MaxSongEvents = 50000;
// Microseconds per quarter note: from 1000 beats a minute down to 10. Outside
// that no musician plays, and the synthesiser would only blast or stall.
constexpr uint32_t FastestTempo = 60000;
constexpr uint32_t SlowestTempo = 6000000;

// The microseconds a quarter note of a tempo event's three bytes lasts.
uint32_t TempoOf(const MidiEvent& e) {
  return (uint32_t{e.Meta[0]} << 16) | (uint32_t{e.Meta[1]} << 8) | e.Meta[2];
}

bool PlayableTempo(const MidiEvent& e) {
  if (e.Meta.size() != 3) return false;
  const uint32_t us = TempoOf(e);
  return us >= FastestTempo && us <= SlowestTempo;
}

int ChannelDataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// eventsLeft counts down the events the whole song may still have.
bool ParseTrack(std::span<const uint8_t> chunk, MidiTrack& track, size_t& eventsLeft) {
  Reader r{chunk};
  uint32_t tick = 0;
  uint8_t running = 0;
  while (true) {
    if (eventsLeft == 0) return false;
    --eventsLeft;
    uint32_t delta = 0;
    if (!r.Vlq(delta)) return false;
    tick += delta;
    uint8_t b = 0;
    if (!r.U8(b)) return false;
    MidiEvent e;
    e.Tick = tick;
    if (b == 0xFF || b == 0xF0 || b == 0xF7) {
      e.Status = b;
      if (b == 0xFF && !r.U8(e.Data1)) return false;
      uint32_t len = 0;
      if (!r.Vlq(len) || !r.Has(len)) return false;
      const auto meta = chunk.subspan(r.Pos, len);
      e.Meta.assign(meta.begin(), meta.end());
      r.Pos += len;
      if (b == 0xFF && e.Data1 == 0x51 && !PlayableTempo(e)) return false;
      const bool end = b == 0xFF && e.Data1 == 0x2F;
      track.Events.push_back(std::move(e));
      if (end) return true;
      continue;
    }
    if (b >= 0xF0) return false;  // system common and real-time bytes have no place in a file
    if (b & 0x80) {
      running = b;
      if (!r.U8(b)) return false;
    } else if (running == 0) {
      return false;
    }
    e.Status = running;
    if (b & 0x80) return false;
    e.Data1 = b;
    if (ChannelDataBytes(running) == 2) {
      if (!r.U8(e.Data2) || (e.Data2 & 0x80)) return false;
    }
    track.Events.push_back(std::move(e));
  }
}

}  // namespace

std::optional<MidiSong> ParseMidiFile(std::span<const uint8_t> bytes) {
  Reader r{bytes};
  uint32_t id = 0;
  uint32_t length = 0;
  uint32_t format = 0;
  uint32_t tracks = 0;
  uint32_t division = 0;
  if (!r.BigEndian(4, id) || id != 0x4D546864 /* MThd */) return std::nullopt;
  if (!r.BigEndian(4, length) || length < 6 || !r.Has(length)) return std::nullopt;
  const size_t headerEnd = r.Pos + length;
  if (!r.BigEndian(2, format) || !r.BigEndian(2, tracks) || !r.BigEndian(2, division)) {
    return std::nullopt;
  }
  if (format > 1 || tracks == 0 || (format == 0 && tracks != 1)) return std::nullopt;
  if (division == 0 || (division & 0x8000)) return std::nullopt;  // no SMPTE time
  r.Pos = headerEnd;

  MidiSong song;
  song.Format = static_cast<int>(format);
  song.Division = static_cast<int>(division);
  size_t eventsLeft = MaxSongEvents;
  while (song.Tracks.size() < tracks) {
    if (!r.BigEndian(4, id) || !r.BigEndian(4, length) || !r.Has(length)) return std::nullopt;
    const auto chunk = bytes.subspan(r.Pos, length);
    r.Pos += length;
    if (id != 0x4D54726B /* MTrk */) continue;  // unknown chunks are skipped
    MidiTrack track;
    if (!ParseTrack(chunk, track, eventsLeft)) return std::nullopt;
    song.Tracks.push_back(std::move(track));
  }
  return song;
}

uint32_t MidiSongTicks(const MidiSong& song) {
  uint32_t end = 0;
  for (const auto& t : song.Tracks) {
    if (!t.Events.empty()) end = std::max(end, t.Events.back().Tick);
  }
  return end;
}

double MidiTickSeconds(const MidiSong& song, uint32_t tick) {
  std::map<uint32_t, uint32_t> tempo;  // tick -> microseconds per quarter note
  for (const auto& t : song.Tracks) {
    for (const auto& e : t.Events) {
      if (e.Status == 0xFF && e.Data1 == 0x51 && e.Meta.size() == 3) {
        tempo[e.Tick] = TempoOf(e);
      }
    }
  }
  double seconds = 0;
  uint32_t at = 0;
  uint32_t usPerQuarter = 500000;
  for (const auto& [changeTick, us] : tempo) {
    if (changeTick >= tick) break;
    seconds += static_cast<double>(changeTick - at) * usPerQuarter / 1e6 / song.Division;
    at = changeTick;
    usPerQuarter = us;
  }
  return seconds + static_cast<double>(tick - at) * usPerQuarter / 1e6 / song.Division;
}
