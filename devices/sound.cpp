// Sound on SDL2_mixer: the music slot's synthesiser feeds the mixer's music hook,
// and the effects play on the mixer's channels over it. Without an audio device
// the Sound still follows the game's calls (Timer2, the song slot) in silence.
#include "devices/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "devices/midi_service.h"
#include "devices/sound_file.h"
#include "devices/sound_internal.h"

namespace {

// Effects overlap; with all channels busy, the oldest effect gives way.
constexpr int kEffectChannels = 8;

}  // namespace

struct Sound {
  std::string appPath;
  std::function<void(bool)> setTimer2;
  bool output = false;
  int sampleRate = kSoundSampleRate;
  int bufferFrames = kSoundBufferFrames;
  MidiServicePtr midi;
  std::map<int16_t, Mix_Chunk*> effects;  // loaded at first use, kept until CloseSound
  std::atomic<uint64_t> framesMixed{0};
};

namespace {

void MixMusic(void* data, Uint8* stream, int len) {
  auto& sound = *static_cast<Sound*>(data);
  const int frames = len / 4;
  MidiRender(*sound.midi, reinterpret_cast<int16_t*>(stream), frames);
  sound.framesMixed.fetch_add(frames, std::memory_order_relaxed);
}

std::string FilePath(const Sound& sound, int16_t number, const char* extension) {
  std::string path = sound.appPath;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "Nelup" + std::to_string(number) + extension;
}

// alsa-lib reports each step of a failed device search on stderr ("cannot find
// card '0'" on a machine without a sound card, and more when a card goes away);
// the game says nothing about sound it cannot have.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Other back ends that SDL may be asked for write to stderr themselves when they
// find no device (libsndio, for one): while the device is looked for, stderr
// leads nowhere.
class StderrMuted {
 public:
  StderrMuted() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~StderrMuted() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int saved_ = -1;
};

void SetTimer2(Sound& sound, bool on) {
  if (sound.setTimer2) sound.setTimer2(on);
}

}  // namespace

Sound* OpenSoundWith(const std::string& appPath, std::function<void(bool on)> setTimer2,
                     const std::string& soundFontFolder) {
  auto* sound = new Sound;
  sound->appPath = appPath;
  sound->setTimer2 = std::move(setTimer2);
  // A WAV cut short plays nothing rather than half a sound.
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
  // SDL loads the same alsa-lib, and keeps asking it about devices while it runs.
  snd_lib_error_set_handler(QuietAlsa);
  {
    const StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (Mix_OpenAudioDevice(kSoundSampleRate, AUDIO_S16SYS, 2, kSoundBufferFrames, nullptr, 0) ==
          0) {
        sound->output = true;
      } else {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }
  if (sound->output) {
    int frequency = kSoundSampleRate, channels = 2;
    Uint16 format = AUDIO_S16SYS;
    Mix_QuerySpec(&frequency, &format, &channels);
    sound->sampleRate = frequency;
    sound->midi = MidiCreate(frequency, soundFontFolder);
    Mix_AllocateChannels(kEffectChannels);
    Mix_HookMusic(MixMusic, sound);
  } else {
    // Without an output there is no synthesiser either: every open fails quietly.
    sound->midi = MidiCreate(0, "");
  }
  return sound;
}

Sound* OpenSound(const std::string& appPath, std::function<void(bool on)> setTimer2) {
  return OpenSoundWith(appPath, std::move(setTimer2), kSystemSoundFontFolder);
}

void CloseSound(Sound* sound) {
  if (sound == nullptr) return;
  if (sound->output) {
    Mix_HaltChannel(-1);
    for (auto& [number, chunk] : sound->effects) Mix_FreeChunk(chunk);
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  snd_lib_error_set_handler(nullptr);
  delete sound;
}

void PlayMusic(Sound& sound, int16_t song) {
  const std::string path = FilePath(sound, song, ".mid");
  SetTimer2(sound, false);
  MidiOpen(*sound.midi, path);
  SetTimer2(sound, true);
}

void StopMusic(Sound& sound) {
  MidiClose(*sound.midi);
  SetTimer2(sound, false);
}

void MusicWatch(Sound& sound) {
  if (MidiStatusMode(*sound.midi).starts_with("stopped")) MidiPlayFromStart(*sound.midi);
}

// The mixer reads the effect from memory, read here as a sound file must be. The
// memory is closed here because SDL_mixer 2.6 forgets one shorter than 12 bytes.
Mix_Chunk* LoadEffect(const std::string& path) {
  const auto bytes = ReadRegularFile(path, kMaxEffectBytes);
  if (!bytes || bytes->size() < 12 || std::memcmp(bytes->data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes->data() + 8, "WAVE", 4) != 0) {
    return nullptr;
  }
  SDL_RWops* file = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (file == nullptr) return nullptr;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
  SDL_RWclose(file);
  return chunk;
}

void PlayEffect(Sound& sound, int16_t effect) {
  if (!sound.output) return;
  Mix_Chunk*& chunk = sound.effects[effect];
  if (chunk == nullptr) chunk = LoadEffect(FilePath(sound, effect, ".wav"));
  if (chunk == nullptr) return;  // tried again at the next call
  if (Mix_PlayChannel(-1, chunk, 0) >= 0) return;
  const int oldest = Mix_GroupOldest(-1);
  if (oldest >= 0) Mix_PlayChannel(oldest, chunk, 0);
}

bool SoundHasOutput(const Sound& sound) {
  return sound.output;
}
bool SoundHasSoundFont(const Sound& sound) {
  return MidiHasSoundFont(*sound.midi);
}
std::string SoundMusicMode(Sound& sound) {
  return MidiStatusMode(*sound.midi);
}
uint64_t SoundFramesMixed(const Sound& sound) {
  return sound.framesMixed.load(std::memory_order_relaxed);
}
int SoundSampleRate(const Sound& sound) {
  return sound.sampleRate;
}
int SoundBufferFrames(const Sound& sound) {
  return sound.bufferFrames;
}
