// Plays arbitrary bytes as the stage song and as the effect of a target eaten,
// through the game's own sound calls: the bytes are written as Nelup1.mid and
// Nelup1.wav into a scratch program folder, and the Sound opens, plays, watches and
// stops them on SDL's disk audio driver (written to /dev/null as fast as it renders).
// Bad files must leave the Sound silent in that slot, never crash, hang or leak;
// Timer2 must follow the music calls whatever the files hold.
//
// As in the game, one Sound serves many songs: every PlayMusic reads its file anew.
// An effect that loads is kept by its Sound, so after an input that is a playable
// WAV the next input gets a fresh Sound, whose first PlayEffect loads the file again.
#include <SDL_mixer.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "devices/sound.h"
#include "devices/sound_internal.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// One scratch program folder for the whole run, without the other songs and effects.
struct ScratchFolder {
  std::string Path;
  ScratchFolder() {
    char pattern[] = "/tmp/nelup-sound-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    Require(made != nullptr);
    Path = made;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Require(f != nullptr);
  Require(size == 0 || std::fwrite(data, 1, size, f) == size);
  Require(std::fclose(f) == 0);
}

// Lets the audio thread mix at least the given frames, so the synthesiser plays the
// song and the mixer the effect, kept awake through a silence. A thread that stops
// mixing is a hang.
void Mix(Sound& sound, uint64_t frames) {
  if (!SoundHasOutput(sound)) return;
  const SoundAwake awake(sound);
  const uint64_t until = SoundFramesMixed(sound) + frames;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SoundFramesMixed(sound) < until) {
    Require(std::chrono::steady_clock::now() < deadline);
    usleep(200);
  }
}

// The program folder and the Sound that plays from it, for the whole run, with a
// SoundFont folder of its own holding Debian's small General MIDI SoundFont, so that
// a run does not depend on which one the system has as its default.
struct Rig {
  ScratchFolder Folder;
  ScratchFolder Fonts;
  Rig() {
    std::error_code ec;
    std::filesystem::create_symlink("/usr/share/sounds/sf2/TimGM6mb.sf2",
                                    Fonts.Path + "/default-GM.sf2", ec);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  Sound* Opened = nullptr;
  bool Timer2 = false;
  ~Rig() { CloseSound(Opened); }
};

// Whether the mixer, as the Sound opened it, makes an effect of the file.
bool PlayableEffect(Sound& sound, const std::string& path) {
  const SoundAwake awake(sound);
  Mix_Chunk* chunk = LoadEffect(path);
  if (chunk == nullptr) return false;
  Mix_FreeChunk(chunk);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before SDL starts any thread that reads the environment.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  // NOLINTEND(concurrency-mt-unsafe)
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig Shared;
  const std::string& folder = Shared.Folder.Path;
  WriteFile(folder + "/Nelup1.mid", data, size);
  WriteFile(folder + "/Nelup1.wav", data, size);
  if (Shared.Opened == nullptr) {
    Shared.Opened = OpenSoundWith(
        folder, [](bool on) { Shared.Timer2 = on; }, Shared.Fonts.Path);
  }
  Sound& sound = *Shared.Opened;

  PlayMusic(sound, 1);
  Require(Shared.Timer2);
  MusicWatch(sound);  // starts the song, if it is one
  Mix(sound, 4096);
  PlayEffect(sound, 1);
  Mix(sound, 2048);
  PlayEffect(sound, 1);  // again: from the loaded copy, or another try at the file
  MusicWatch(sound);
  Mix(sound, 2048);
  StopMusic(sound);
  Require(!Shared.Timer2);
  Require(SoundSongStatus(sound) == SongStatus::NoSong);
  Mix(sound, 1024);  // the fade after the close

  if (SoundHasOutput(sound) && PlayableEffect(sound, folder + "/Nelup1.wav")) {
    CloseSound(Shared.Opened);
    Shared.Opened = nullptr;
  }
  return 0;
}
