// The game without sound, for a build without SDL2_mixer and FluidSynth
// (NELUP_SOUND off): there is no Sound, and the window calls none of the calls
// below without one; the game plays on in silence.
#include "devices/sound.h"

#include <cstdlib>

Sound* OpenSound(const std::string&, std::function<void(bool on)>) {
  return nullptr;
}

bool CloseSound(Sound*) {
  return true;
}

void PlayMusic(Sound&, int16_t) {}
void StopMusic(Sound&) {}
void MusicWatch(Sound&) {}
void PlayEffect(Sound&, int16_t) {}

// No thread of ours is left: the process ends through exit.
void EndProcess(int status) {
  std::exit(status);  // NOLINT(concurrency-mt-unsafe)
}
