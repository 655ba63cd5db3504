// What the sound tests and benchmarks see of the Sound beyond the game's calls:
// an open with another SoundFont folder, the status of the song slot and the
// count of audio frames mixed so far.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devices/midi_service.h"
#include "devices/mixer_format.h"
#include "devices/sound.h"

struct Mix_Chunk;

inline constexpr const char* SystemSoundFontFolder = "/usr/share/sounds/sf2";

// OpenSound with the SoundFont looked for in soundFontFolder and the old renderings
// cleared from oldRenderings (none when it is empty); it returns once the device has
// opened or failed to.
Sound* OpenSoundWith(const std::string& appPath, std::function<void(bool on)> setTimer2,
                     const std::string& soundFontFolder, const std::string& oldRenderings = "");
// The same, but it returns at once, and the device opens meanwhile.
Sound* OpenSoundInBackground(const std::string& appPath, std::function<void(bool on)> setTimer2,
                             const std::string& soundFontFolder,
                             const std::string& oldRenderings = "");

// Whether the audio output opened.
bool SoundHasOutput(const Sound& sound);
// Whether the synthesiser has a SoundFont.
bool SoundHasSoundFont(const Sound& sound);
// What the music watch reads: the song slot's status (the watch starts a stopped song).
SongStatus SoundSongStatus(Sound& sound);
// Frames handed to the audio device so far (SoundSampleRate a second, 16-bit stereo). A call
// made now affects frames from this count on.
uint64_t SoundFramesMixed(const Sound& sound);
// While nothing sounds the audio thread sleeps, holding the mixer's lock, so a mixer
// call of one's own (Mix_SetPostMix, Mix_FreeChunk, ...) is made while one of these
// keeps it awake; the Sound's own calls make one where they need it.
class SoundAwake {
 public:
  explicit SoundAwake(Sound& sound);
  ~SoundAwake();
  SoundAwake(const SoundAwake&) = delete;
  SoundAwake& operator=(const SoundAwake&) = delete;

 private:
  Sound& Held;
};
// Whether the audio thread sleeps through a silence.
bool SoundAsleep(const Sound& sound);

// The output's sample rate and the frames in one buffer of the audio device.
int SoundSampleRate(const Sound& sound);
int SoundBufferFrames(const Sound& sound);

// An effect file as PlayEffect loads it: WAV files only (SDL_mixer would take a song
// saved under an effect's name and render all of it into memory); null when the
// file is missing or no WAV the mixer can play. The caller frees the chunk.
Mix_Chunk* LoadEffect(const std::string& path);
