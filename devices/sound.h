// Sound: the music player (one MIDI song at a time, started by the 100 ms music
// watch and looping by itself) and the effects (WAV files played without waiting).
// Everything here degrades quietly: without an audio device, a SoundFont or a
// playable file the game simply goes on silent in that slot. How it works inside,
// its threads and its locks: devices/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct Sound;

// Opens the audio output and the synthesiser; called once by the window at start-up.
// Never fails: without an audio device the Sound is silent. It returns at once: the
// device opens on a thread of its own, the calls below act in silence until it is
// there, and a song opened meanwhile starts then. appPath is the folder holding
// Nelup1..3.mid and Nelup1..3.wav. setTimer2(on) switches the window's 100 ms music
// timer; switching it on restarts its count. The songs are synthesised as they
// play; nothing is written anywhere (old_renderings.h clears what earlier versions
// wrote).
Sound* OpenSound(const std::string& appPath, std::function<void(bool on)> setTimer2);
// At exit, after the window's Unload has stopped the music. False when the device
// was still being opened (a sound server may keep it waiting): SDL's audio is then
// left to the opening thread, SDL must not be shut down, and the process must end
// through EndProcess.
bool CloseSound(Sound* sound);
// Ends the process with status: through exit, or, when CloseSound has left the
// opening thread waiting on a sound server, at once with the standard streams
// flushed (exit's destructors would unload the libraries that thread is inside).
[[noreturn]] void EndProcess(int status);

// Opens song 1, 2 or 3; it starts at the next MusicWatch, never here.
void PlayMusic(Sound& sound, int16_t song);
// Closes the open song at once and switches Timer2 off; harmless with none open.
void StopMusic(Sound& sound);
// The Timer event of Timer2: starts the open song from its beginning when it has stopped.
void MusicWatch(Sound& sound);
// Plays effect 1, 2 or 3 and returns at once.
void PlayEffect(Sound& sound, int16_t effect);
