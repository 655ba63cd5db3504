// A SoundFont cut down to a few presets, read by FluidSynth as if it were a file.
// FluidSynth keeps the zone tables of every preset in a SoundFont for as long as
// it is loaded; a General MIDI SoundFont holds hundreds, our songs choose a dozen.
// The cut-down file shares the original's INFO and sample data (read from the
// original on demand) and carries its own preset tables, holding only the chosen
// presets, their instruments and their samples.
#pragma once

#include <fluidsynth.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The bytes of the cut-down file: Head, then SharedLength bytes of the original
// from SharedFrom, then Tail.
struct SoundFontSubset {
  int File = -1;  // the original, open for reading; not owned
  std::vector<uint8_t> Head;
  uint64_t SharedFrom = 0;
  uint64_t SharedLength = 0;
  std::vector<uint8_t> Tail;
  uint64_t Size() const { return Head.size() + SharedLength + Tail.size(); }
  // Copies count bytes from at; false if they are not all there.
  bool Read(uint64_t at, uint8_t* out, uint64_t count) const;
};

// The notes (key, velocity) a preset is played with, bit 128 * key + velocity.
using PlayedNotes = std::bitset<128 * 128>;
inline size_t NoteBit(int key, int velocity) {
  return static_cast<size_t>(128 * key + velocity);
}

// The presets (bank, program) of the open SoundFont file that are in `keep`, as a
// SoundFont of their own, each with only the zones that sound for the notes it is
// played with (and the samples of those zones). Nothing for a file that is no
// well-formed SoundFont: every index is checked before it is followed.
std::optional<SoundFontSubset> SubsetSoundFont(
    int file, const std::map<std::pair<int, int>, PlayedNotes>& keep);

// Makes the subset readable by FluidSynth under the returned file name, until
// ForgetSoundFontSubset(name); the loader from NewSoundFontSubsetLoader reads it.
std::string RegisterSoundFontSubset(std::shared_ptr<const SoundFontSubset> subset);
void ForgetSoundFontSubset(const std::string& name);

// FluidSynth's own SoundFont loader reading only registered subsets.
fluid_sfloader_t* NewSoundFontSubsetLoader(fluid_settings_t* settings);
