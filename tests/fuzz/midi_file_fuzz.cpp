// Feeds arbitrary bytes to the Standard MIDI File reader that guards the music
// player: it either refuses them or gives a song whose tracks each end with their
// End of Track and whose timing stays finite and in order.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devices/midi_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto song = ParseMidiFile(std::span<const uint8_t>(data, size));
  if (!song) return 0;
  Require(song->Format == 0 || song->Format == 1);
  Require(song->Division > 0);
  Require(!song->Tracks.empty());
  for (const MidiTrack& track : song->Tracks) {
    Require(!track.Events.empty());
    const MidiEvent& last = track.Events.back();
    Require(last.Status == 0xFF && last.Data1 == 0x2F);
    for (size_t i = 1; i < track.Events.size(); ++i) {
      Require(track.Events[i - 1].Tick <= track.Events[i].Tick);
    }
  }
  const uint32_t ticks = MidiSongTicks(*song);
  const double start = MidiTickSeconds(*song, 0);
  const double middle = MidiTickSeconds(*song, ticks / 2);
  const double end = MidiTickSeconds(*song, ticks);
  Require(std::isfinite(start) && std::isfinite(middle) && std::isfinite(end));
  Require(0 <= start && start <= middle && middle <= end);
  return 0;
}
