// The synthesisers: FluidSynth without an audio driver of its own, the SoundFont
// found and loaded cut down to what our songs can sound, the instruments of the
// song held ready, and the output converted to 16-bit stereo.
//
// Every synthesiser of a service is made alike from its SynthesiserSetup, so that
// one made later sounds as the first did. A song started from its beginning starts
// on a synthesiser that has never sounded: FluidSynth keeps some of a voice's state
// (its filter's resonance still moving towards where the last note left it, for
// one) for the next note that takes the voice, so a synthesiser that has played is
// never quite a fresh one again, whatever is reset on it.
#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/fade.h"
#include "devices/midi_file.h"
#include "devices/soundfont_subset.h"

// A (bank, program) of the SoundFont.
using Instrument = std::pair<int, int>;

// What a song asks of the synthesiser before it plays: the instruments it chooses,
// and the channels that play notes before choosing one (General MIDI's default,
// the piano or the standard drum kit, is chosen for those).
struct SongNeeds {
  std::set<Instrument> Instruments;
  std::vector<int> DefaultChannels;
  std::map<Instrument, PlayedNotes> Notes;  // each instrument is played with
};
SongNeeds NeedsOf(const MidiSong& song);

// The songs' files as read, each nothing where it cannot be.
using SongFiles = std::vector<std::optional<std::vector<uint8_t>>>;

// A first-order high pass on one channel of the synthesiser's output (the bilinear
// transform of the analogue one, so that it is 3 dB down at its corner and passes
// everything above it whole).
struct HighPass {
  double Gain = 1;
  double Pole = 0;
  double LastIn = 0;
  double LastOut = 0;
  void SetCorner(double hz, double sampleRate);
  double Filter(double in) {
    LastOut = Gain * (in - LastIn) + Pole * LastOut;
    LastIn = in;
    return LastOut;
  }
};

// One FluidSynth synthesiser with its settings and the SoundFont it plays.
struct Synthesiser {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Fluid = nullptr;
  int SoundFont = -1;       // FluidSynth's id of the loaded SoundFont
  bool Sounded = false;     // it has rendered: a song started on it would not start afresh
  std::vector<float> Left;  // its output before conversion
  std::vector<float> Right;
  HighPass LeftHighPass;  // on its output, starting afresh with it
  HighPass RightHighPass;
  Synthesiser() = default;
  Synthesiser(const Synthesiser&) = delete;
  Synthesiser& operator=(const Synthesiser&) = delete;
  ~Synthesiser();
};

// How each synthesiser of a service is made, and the SoundFont they load.
struct SynthesiserSetup {
  int SampleRate = 0;
  bool ReadsSubsets = false;  // the synthesisers can read cut-down SoundFonts
  bool HasSoundFont = false;
  int SoundFontFile = -1;     // the SoundFont, open while the synthesisers read its samples
  std::string SoundFontName;  // what a new synthesiser loads: the pinned file or its subset
  // The cut-down SoundFonts registered, and what the one in use holds: the presets
  // and the notes each sounds for (empty when it is whole).
  std::vector<std::string> SubsetNames;
  std::map<Instrument, PlayedNotes> Covered;
  SynthesiserSetup() = default;
  SynthesiserSetup(const SynthesiserSetup&) = delete;
  SynthesiserSetup& operator=(const SynthesiserSetup&) = delete;
  // Forgets the subsets and closes the SoundFont: after the synthesisers have gone.
  ~SynthesiserSetup();
};

// FluidSynth's reports go nowhere: the game says nothing about sound it cannot have.
void QuietFluidSynth();

// The first synthesiser at the given rate, the setup filled in for the others: with
// the first General MIDI SoundFont that loads from soundFontFolder (default-GM.sf2
// first, then the other .sf2 files in name order), cut down to what the given
// songs can sound where it can be (whole where it cannot, or with no songs given).
// Without a SoundFont it is made all the same; null when FluidSynth makes none.
std::unique_ptr<Synthesiser> FirstSynthesiser(SynthesiserSetup& setup, int sampleRate,
                                              const std::string& soundFontFolder,
                                              const SongFiles& songs);

// A synthesiser that has never sounded, with the SoundFont loaded as the one in use
// has it; null when it cannot be made.
std::unique_ptr<Synthesiser> NeverSoundedSynthesiser(const SynthesiserSetup& setup);

// For a song the SoundFont was not cut down for (its file changed since): the
// SoundFont cut anew for it as well, or whole, loaded on synth, and its id for
// UseSoundFont; nothing when the one in use covers the song, or nothing loads.
std::optional<int> WidenSoundFont(SynthesiserSetup& setup, Synthesiser& synth,
                                  const SongNeeds& needs);
// Plays the loaded SoundFont `id` from now on; the one before goes once no channel
// and no voice uses it any more.
void UseSoundFont(Synthesiser& synth, int id);

// Loads the samples of the song's instruments by choosing each on a holding channel,
// and releases those held for the song before (FluidSynth frees the samples that
// no channel uses any more).
void HoldInstruments(Synthesiser& synth, const std::set<Instrument>& instruments);
// Chooses General MIDI's default instrument on the channels.
void ChooseDefaultInstruments(Synthesiser& synth, const std::vector<int>& channels);

// Renders the synthesiser's next frames as 16-bit stereo, through its high pass and
// scaled by the fade's gain: the one place its output is converted.
void Synthesise(Synthesiser& synth, int16_t* stereo, int frames, const Fade& fade);
