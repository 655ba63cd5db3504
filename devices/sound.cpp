// Sound on SDL2_mixer: the music slot's synthesiser feeds the mixer's music hook,
// and the effects play on the mixer's channels over it. Without an audio device
// the Sound still follows the game's calls (Timer2, the song slot) in silence.
//
// The device is opened on a thread of its own, since a sound server may keep the
// open waiting for half a minute: the game's calls go on in silence meanwhile,
// and the song last asked for starts once the device is there. That thread first
// clears away the renderings that earlier versions kept, as slow as the folder may be.
#include "devices/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "devices/midi_service.h"
#include "devices/old_renderings.h"
#include "devices/sound_file.h"
#include "devices/sound_internal.h"

namespace {

// Effects overlap; with all channels busy, the oldest effect gives way.
constexpr int EffectChannels = 8;

// How long the close waits for a device that is still being opened.
constexpr std::chrono::milliseconds CloseWaitsForTheDevice{500};

// After a second with nothing to play the audio thread sleeps until a call of the
// game's may sound again: an idle device would wake it at every buffer.
constexpr int SleepAfterSilentFrames = MixerSampleRate;
// How long the audio thread sleeps at most before it looks again: one buffer in
// ten seconds costs nothing.
constexpr std::chrono::seconds SleepLooksUpAfter{10};

// What the opening thread hands over. It is shared with the thread, so that a
// thread still waiting on the sound server at exit holds nothing of the Sound's.
struct DeviceOpening {
  std::mutex Lock;
  std::condition_variable Finished;
  bool Done = false;       // the thread has finished, and the fields below hold
  bool Abandoned = false;  // the Sound closed first: the thread leaves everything as it is
  bool Output = false;
  int SampleRate = MixerSampleRate;
  MidiServicePtr Midi;
  std::string PendingSong;  // the song the game has opened meanwhile, empty for none
  std::string OpenedSong;   // the song open in midi when the thread finished
};

}  // namespace

struct Sound {
  std::string AppPath;
  std::function<void(bool)> SetTimer2;
  bool Output = false;
  int SampleRate = MixerSampleRate;
  int BufferFrames = MixerBufferFrames;
  MidiServicePtr Midi;                    // a silent one until the device is there
  std::map<int16_t, Mix_Chunk*> Effects;  // loaded at first use, kept until CloseSound
  std::atomic<uint64_t> FramesMixed{0};
  // The audio thread's sleep. It sleeps inside the music hook, holding the mixer's
  // lock: every mixer call made on another thread is made while a SoundAwake holds it
  // awake.
  std::mutex SleepLock;
  std::condition_variable WakeUp;
  // Under SleepLock: the frames mixed silent since the last sound or SoundAwake, the
  // SoundAwakes alive, and whether the Sound closes (it sleeps no more).
  int SilentFrames = 0;
  int KeptAwake = 0;
  bool Closing = false;
  std::atomic<bool> Asleep{false};
  std::shared_ptr<DeviceOpening> Opening;  // until the device is taken over
  // An SDL thread, since SDL keeps per-thread data that only its own threads free.
  SDL_Thread* Opener = nullptr;
};

namespace {

// After a second of silence, sleeps until a SoundAwake comes or the Sound closes.
// It looks up every ten seconds all the same, so that a mixer call made without a
// SoundAwake would be held up for that long at most, never for good.
void SleepWhileSilent(Sound& sound) {
  std::unique_lock guard(sound.SleepLock);
  const auto awake = [&] {
    return sound.SilentFrames < SleepAfterSilentFrames || sound.KeptAwake > 0 || sound.Closing;
  };
  if (awake()) return;
  sound.Asleep.store(true);
  sound.WakeUp.wait_for(guard, SleepLooksUpAfter, awake);
  sound.Asleep.store(false);
}

// The mixer calls it first for each buffer, the effects mixed in after it.
void MixMusic(void* data, Uint8* stream, int len) {
  auto& sound = *static_cast<Sound*>(data);
  const int frames = len / MixerFrameBytes;
  SleepWhileSilent(sound);
  const bool sounding =
      MidiRender(*sound.Midi, reinterpret_cast<int16_t*>(stream), frames) || Mix_Playing(-1) > 0;
  const std::lock_guard guard(sound.SleepLock);
  sound.SilentFrames = sounding ? 0 : sound.SilentFrames + frames;
  sound.FramesMixed.fetch_add(frames, std::memory_order_relaxed);
}

std::string FilePath(const Sound& sound, int16_t number, const char* extension) {
  std::string path = sound.AppPath;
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
    Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Saved >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~StderrMuted() {
    if (Saved < 0) return;
    std::fflush(stderr);
    ::dup2(Saved, STDERR_FILENO);
    ::close(Saved);
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int Saved = -1;
};

void SetTimer2(Sound& sound, bool on) {
  if (sound.SetTimer2) sound.SetTimer2(on);
}

struct OpenerArguments {
  std::shared_ptr<DeviceOpening> Opening;
  std::string SoundFontFolder;
  std::vector<std::string> Songs;  // the songs the synthesiser will play
  std::string OldRenderings;       // the folder earlier versions kept them in; empty for none
};

// Set when CloseSound has left the opening thread waiting on a sound server.
std::atomic<bool> OpenerLeftBehind{false};

// The opening thread: the old renderings cleared, the device, and the synthesiser
// at the device's rate.
void OpenDevice(const std::shared_ptr<DeviceOpening>& opening, const std::string& soundFontFolder,
                const std::vector<std::string>& songs, const std::string& oldRenderings) {
  RemoveOldRenderings(oldRenderings);
  bool output = false;
  int frequency = MixerSampleRate;
  MidiServicePtr midi;
  try {
    {
      const StderrMuted muted;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (Mix_OpenAudioDevice(MixerSampleRate, AUDIO_S16SYS, 2, MixerBufferFrames, nullptr, 0) ==
            0) {
          output = true;
        } else {
          SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
      }
    }
    if (output) {
      int channels = 2;
      Uint16 format = AUDIO_S16SYS;
      Mix_QuerySpec(&frequency, &format, &channels);
      midi = MidiCreate(frequency, soundFontFolder, songs);
      Mix_AllocateChannels(EffectChannels);
    }
  } catch (...) {
    // A synthesiser that could not be made leaves the music silent; the effects still play.
    midi.reset();
  }
  // The song the game has asked for meanwhile is opened here too, so that it is
  // ready to play once the device is taken over; asked for anew meanwhile, again.
  std::unique_lock guard(opening->Lock);
  std::string opened;
  while (midi && !opening->Abandoned && opening->PendingSong != opened) {
    opened = opening->PendingSong;
    guard.unlock();
    if (opened.empty()) {
      MidiClose(*midi);
    } else {
      MidiOpen(*midi, opened);
    }
    guard.lock();
  }
  // After the Sound's close the program is ending: SDL is left alone.
  if (opening->Abandoned) return;
  opening->OpenedSong = opened;
  opening->Done = true;
  opening->Output = output;
  opening->SampleRate = frequency;
  opening->Midi = std::move(midi);
  opening->Finished.notify_all();
}

int OpenerThread(void* data) {
  const std::unique_ptr<OpenerArguments> arguments(static_cast<OpenerArguments*>(data));
  OpenDevice(arguments->Opening, arguments->SoundFontFolder, arguments->Songs,
             arguments->OldRenderings);
  return 0;
}

void JoinOpener(Sound& sound) {
  if (sound.Opener == nullptr) return;
  SDL_WaitThread(sound.Opener, nullptr);
  sound.Opener = nullptr;
}

// The song to open once the device is there (none for an empty path).
void AskForSong(Sound& sound, const std::string& path) {
  const std::lock_guard guard(sound.Opening->Lock);
  sound.Opening->PendingSong = path;
}

// Takes the device over once the opening thread is done; false while it is not.
bool TakeDevice(Sound& sound) {
  if (!sound.Opening) return true;
  {
    const std::lock_guard guard(sound.Opening->Lock);
    if (!sound.Opening->Done) return false;
  }
  JoinOpener(sound);
  DeviceOpening& opened = *sound.Opening;
  sound.Output = opened.Output;
  sound.SampleRate = opened.SampleRate;
  if (opened.Midi) sound.Midi = std::move(opened.Midi);
  if (sound.Output) Mix_HookMusic(MixMusic, &sound);
  // Asked for after the thread's last look, or with no synthesiser there.
  if (opened.OpenedSong != opened.PendingSong) {
    if (opened.PendingSong.empty()) {
      MidiClose(*sound.Midi);
    } else {
      MidiOpen(*sound.Midi, opened.PendingSong);
    }
  }
  sound.Opening.reset();
  return true;
}

}  // namespace

SoundAwake::SoundAwake(Sound& sound) : Held(sound) {
  const std::lock_guard guard(Held.SleepLock);
  ++Held.KeptAwake;
  Held.SilentFrames = 0;
  Held.WakeUp.notify_all();
}

SoundAwake::~SoundAwake() {
  const std::lock_guard guard(Held.SleepLock);
  --Held.KeptAwake;
}

bool SoundAsleep(const Sound& sound) {
  return sound.Asleep.load();
}

Sound* OpenSoundInBackground(const std::string& appPath, std::function<void(bool on)> setTimer2,
                             const std::string& soundFontFolder, const std::string& oldRenderings) {
  auto* sound = new Sound;
  sound->AppPath = appPath;
  sound->SetTimer2 = std::move(setTimer2);
  // Without an output there is no synthesiser either: every open fails quietly.
  sound->Midi = MidiCreate(0, "");
  // A WAV cut short plays nothing rather than half a sound.
  SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
  // SDL loads the same alsa-lib, and keeps asking it about devices while it runs.
  snd_lib_error_set_handler(QuietAlsa);
  sound->Opening = std::make_shared<DeviceOpening>();
  // Our three songs, read now for the instruments they choose.
  std::vector<std::string> songs;
  for (int16_t song = 1; song <= 3; ++song) songs.push_back(FilePath(*sound, song, ".mid"));
  auto* arguments =
      new OpenerArguments{sound->Opening, soundFontFolder, std::move(songs), oldRenderings};
  sound->Opener = SDL_CreateThread(OpenerThread, "nelup-audio-open", arguments);
  if (sound->Opener == nullptr) {
    delete arguments;
    sound->Opening.reset();  // no thread, no device: silent
  }
  return sound;
}

Sound* OpenSoundWith(const std::string& appPath, std::function<void(bool on)> setTimer2,
                     const std::string& soundFontFolder, const std::string& oldRenderings) {
  Sound* sound =
      OpenSoundInBackground(appPath, std::move(setTimer2), soundFontFolder, oldRenderings);
  JoinOpener(*sound);
  TakeDevice(*sound);
  return sound;
}

Sound* OpenSound(const std::string& appPath, std::function<void(bool on)> setTimer2) {
  return OpenSoundInBackground(appPath, std::move(setTimer2), SystemSoundFontFolder,
                               OldRenderingsFolder());
}

bool CloseSound(Sound* sound) {
  if (sound == nullptr) return true;
  if (sound->Opening) {
    bool waiting = false;
    {
      // An open under way is given a moment to end; one that a sound server keeps
      // waiting is left to its thread, and the process ends without it.
      std::unique_lock guard(sound->Opening->Lock);
      sound->Opening->Finished.wait_for(guard, CloseWaitsForTheDevice,
                                        [&] { return sound->Opening->Done; });
      waiting = !sound->Opening->Done;
      sound->Opening->Abandoned = waiting;
    }
    if (waiting) {
      OpenerLeftBehind.store(true);
      SDL_DetachThread(sound->Opener);
      delete sound;
      return false;
    }
    TakeDevice(*sound);
  }
  if (sound->Output) {
    {
      const std::lock_guard guard(sound->SleepLock);
      sound->Closing = true;
      sound->WakeUp.notify_all();
    }
    Mix_HaltChannel(-1);
    for (auto& [number, chunk] : sound->Effects) Mix_FreeChunk(chunk);
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  snd_lib_error_set_handler(nullptr);
  delete sound;
  return true;
}

void PlayMusic(Sound& sound, int16_t song) {
  const std::string path = FilePath(sound, song, ".mid");
  SetTimer2(sound, false);
  if (TakeDevice(sound)) {
    MidiOpen(*sound.Midi, path);
  } else {
    AskForSong(sound, path);
  }
  SetTimer2(sound, true);
}

void StopMusic(Sound& sound) {
  if (!TakeDevice(sound)) AskForSong(sound, "");
  MidiClose(*sound.Midi);
  SetTimer2(sound, false);
}

void MusicWatch(Sound& sound) {
  TakeDevice(sound);
  if (MidiSongStatus(*sound.Midi) != SongStatus::Stopped) return;
  MidiPlayFromStart(*sound.Midi);
  // The song starts in the buffer the audio thread mixes next.
  const SoundAwake awake(sound);
}

// The mixer reads the effect from memory, read here as a sound file must be. The
// memory is closed here because SDL_mixer 2.6 forgets one shorter than 12 bytes.
Mix_Chunk* LoadEffect(const std::string& path) {
  const auto bytes = ReadRegularFile(path, MaxEffectBytes);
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
  // An effect asked for before the device is there is not heard late.
  if (!TakeDevice(sound) || !sound.Output) return;
  const SoundAwake awake(sound);
  Mix_Chunk*& chunk = sound.Effects[effect];
  if (chunk == nullptr) chunk = LoadEffect(FilePath(sound, effect, ".wav"));
  if (chunk == nullptr) return;  // tried again at the next call
  if (Mix_PlayChannel(-1, chunk, 0) >= 0) return;
  const int oldest = Mix_GroupOldest(-1);
  if (oldest >= 0) Mix_PlayChannel(oldest, chunk, 0);
}

bool SoundHasOutput(const Sound& sound) {
  return sound.Output;
}
bool SoundHasSoundFont(const Sound& sound) {
  return MidiHasSoundFont(*sound.Midi);
}
SongStatus SoundSongStatus(Sound& sound) {
  return MidiSongStatus(*sound.Midi);
}
uint64_t SoundFramesMixed(const Sound& sound) {
  return sound.FramesMixed.load(std::memory_order_relaxed);
}
int SoundSampleRate(const Sound& sound) {
  return sound.SampleRate;
}
int SoundBufferFrames(const Sound& sound) {
  return sound.BufferFrames;
}

void EndProcess(int status) {
  // The device is closed by now and the opener has ended: no thread of ours is left.
  if (!OpenerLeftBehind.load()) std::exit(status);  // NOLINT(concurrency-mt-unsafe)
  std::fflush(nullptr);
  std::_Exit(status);
}
