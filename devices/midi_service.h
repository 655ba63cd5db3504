// The MIDI service behind the music player: one song slot on a FluidSynth
// synthesiser, with the four operations the music watch needs — open a song, ask
// its status, play it from the beginning, close it — and the render that the audio
// thread pulls the synthesiser's output through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MidiService;

struct MidiServiceDeleter {
  void operator()(MidiService* service) const;
};
using MidiServicePtr = std::unique_ptr<MidiService, MidiServiceDeleter>;

// A synthesiser at the given sample rate with the first General MIDI SoundFont
// that loads from soundFontFolder (default-GM.sf2 first, then the other .sf2
// files in name order). Without one, or with no sample rate (no audio output), there
// is no synthesiser: every open fails and the service is silent. Given the songs
// that will play, only what they can sound is loaded from the SoundFont: the
// presets they can choose, with the zones of the notes they play (the whole
// SoundFont if it cannot be cut down); other songs may find instruments missing.
MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder,
                          const std::vector<std::string>& songs = {});

// Whether a SoundFont was loaded.
bool MidiHasSoundFont(const MidiService& service);

// Opens the song file into the slot, stopped at its beginning. A file that cannot
// be read or is no whole Standard MIDI File leaves the slot empty.
void MidiOpen(MidiService& service, const std::string& path);

// What the slot holds: no song; a song stopped (opened and not played since); or a
// song that plays (it loops by itself: each pass begins at the sample where the
// last one ends).
enum class SongStatus { NoSong, Stopped, Playing };
SongStatus MidiSongStatus(MidiService& service);

// Starts the open song from its beginning on a synthesiser that has never sounded
// and returns at once; nothing without one. A song still sounding fades out first.
void MidiPlayFromStart(MidiService& service);

// Stops the song at once (a few milliseconds' fade) and empties the slot; harmless
// when it is empty.
void MidiClose(MidiService& service);

// Called on the audio thread: writes frames of interleaved 16-bit stereo. Returns
// false, having written silence without waking the synthesiser, when no song sounds.
bool MidiRender(MidiService& service, int16_t* stereo, int frames);

// The frames of one pass of the open song (to its last event); 0 with none open.
uint64_t MidiSongFrames(MidiService& service);
