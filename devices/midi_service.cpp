// The song slot: the song open, the synthesiser it plays on, the fade that ends it,
// and the render the audio thread pulls the output through. devices/README.md draws
// the whole: the threads, the locks, a sample's way to the device.
//
// A song loops by itself: the render counts the frames of each pass, and at the
// frame where the song's last event falls the next pass begins, on the same
// synthesiser so that the last notes ring into it. A song started from its
// beginning starts on a synthesiser that has never sounded (synthesiser.h says
// why): the close fades the old song out, the next start makes a new synthesiser
// and lets the old one go.
#include "devices/midi_service.h"

#include <fluidsynth.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include "devices/fade.h"
#include "devices/midi_file.h"
#include "devices/sound_file.h"
#include "devices/synthesiser.h"

struct MidiService {
  MidiService() = default;
  MidiService(const MidiService&) = delete;
  MidiService& operator=(const MidiService&) = delete;
  ~MidiService();

  // Taken by the game's calls and the audio thread's render; FluidSynth's own calls
  // outside it are safe.
  std::mutex Lock;

  // The synthesisers: how each is made, the one that sounds, one made for a start
  // asked for while the last song still fades (taken up when the fade ends), and
  // the one that one replaced (freed on the game's thread).
  SynthesiserSetup Setup;
  std::unique_ptr<Synthesiser> Synth;
  std::unique_ptr<Synthesiser> Pending;
  std::unique_ptr<Synthesiser> Replaced;
  bool MakingPending = false;  // the game's thread is making Pending: the start waits for it

  // The slot: the song open, its pass, what it asks of the synthesiser, and how far
  // it has come there.
  bool Open = false;
  std::vector<uint8_t> Song;
  uint64_t SongFrames = 0;           // one pass, to the last event
  std::vector<int> DefaultChannels;  // play notes before choosing an instrument
  std::set<Instrument> Instruments;  // that the song chooses
  fluid_player_t* Player = nullptr;  // while the song plays
  uint64_t PassFrame = 0;            // frames of the current pass rendered
  bool StartPending = false;         // played while the old song still fades

  Fade Fading;  // the fade-out under way
};

namespace {

void DropPlayer(MidiService& s) {
  if (s.Player == nullptr) return;
  delete_fluid_player(s.Player);
  s.Player = nullptr;
}

// A pass of the song from its beginning. A fresh start chooses the default
// instruments first; a loop's next pass goes on from where the last one left the
// channels, and lets its last notes go.
void StartPass(MidiService& s, bool fresh) {
  DropPlayer(s);
  if (fresh) {
    ChooseDefaultInstruments(*s.Synth, s.DefaultChannels);
  } else {
    fluid_synth_all_notes_off(s.Synth->Fluid, -1);
  }
  s.PassFrame = 0;
  s.Player = new_fluid_player(s.Synth->Fluid);
  if (s.Player == nullptr) return;
  if (fluid_player_add_mem(s.Player, s.Song.data(), s.Song.size()) != FLUID_OK ||
      fluid_player_play(s.Player) != FLUID_OK) {
    DropPlayer(s);
  }
}

// At the end of a fade, the start asked for meanwhile: it starts on the synthesiser
// made for it (the one that faded goes to the game's thread to be freed), or waits
// while that is still being made.
void StartPendingSong(MidiService& s) {
  if (!s.StartPending) return;
  if (s.Pending == nullptr && s.MakingPending) return;
  if (s.Pending != nullptr && s.Replaced == nullptr) {
    s.Replaced = std::exchange(s.Synth, std::move(s.Pending));
  }
  s.StartPending = false;
  StartPass(s, true);
}

// What sounds now fades out, over the next frames rendered.
void FadeOut(MidiService& s) {
  if (s.Player == nullptr) return;
  DropPlayer(s);
  s.Fading.Start();
}

// Nothing sounds, so the audio thread leaves the synthesiser alone: the song starts
// now, on the new synthesiser if one was made (the one that has sounded goes at once,
// its instruments with it, before the new song's are loaded, so that the two sets
// never fill the memory together).
void StartNow(MidiService& s, std::unique_ptr<Synthesiser> newSynth,
              const std::set<Instrument>& instruments) {
  if (newSynth != nullptr) {
    std::unique_ptr<Synthesiser> toFree;
    {
      const std::lock_guard guard(s.Lock);
      toFree = std::exchange(s.Synth, std::move(newSynth));
    }
    toFree.reset();
  }
  malloc_trim(0);
  HoldInstruments(*s.Synth, instruments);
  const std::lock_guard guard(s.Lock);
  if (s.Open && s.Player == nullptr && !s.Fading.Active()) StartPass(s, true);
}

// The old song still fades: the new synthesiser waits for the fade's end,
// unless the fade has ended while it was made (the song then starts now) or the slot
// has been closed or opened anew meanwhile (it is not needed).
void StartWhenFaded(MidiService& s, std::unique_ptr<Synthesiser> newSynth,
                    const std::set<Instrument>& instruments) {
  if (newSynth != nullptr) HoldInstruments(*newSynth, instruments);
  std::unique_ptr<Synthesiser> toFree;
  const std::lock_guard guard(s.Lock);
  s.MakingPending = false;
  if (!s.StartPending) {
    toFree = std::move(newSynth);
  } else if (s.Fading.Active()) {
    s.Pending = std::move(newSynth);
  } else {
    if (newSynth != nullptr) toFree = std::exchange(s.Synth, std::move(newSynth));
    s.StartPending = false;
    StartPass(s, true);
  }
}

// How many of the next frames the synthesiser renders before the fade ends or the
// pass does, at most `wanted`; 0 when nothing sounds.
int FramesToRender(const MidiService& s, int wanted) {
  if (s.Fading.Active()) return std::min(wanted, s.Fading.FramesLeft);
  if (s.Player == nullptr) return 0;
  return static_cast<int>(
      std::min<uint64_t>(static_cast<uint64_t>(wanted), s.SongFrames - s.PassFrame));
}

// After frames rendered: the fade goes on or ends (and a start asked for meanwhile
// begins), or the pass goes on or loops.
void CountRendered(MidiService& s, int frames, bool fading) {
  if (fading) {
    s.Fading.FramesLeft -= frames;
    if (!s.Fading.Active()) StartPendingSong(s);
    return;
  }
  s.PassFrame += static_cast<uint64_t>(frames);
  if (s.PassFrame >= s.SongFrames) StartPass(s, false);
}

}  // namespace

MidiService::~MidiService() {
  DropPlayer(*this);
  Synth.reset();
  Pending.reset();
  Replaced.reset();
}

void MidiServiceDeleter::operator()(MidiService* s) const {
  delete s;
}

MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder,
                          const std::vector<std::string>& songs) {
  QuietFluidSynth();
  MidiServicePtr s(new MidiService);
  if (sampleRate <= 0) return s;
  SongFiles files;
  for (const auto& song : songs) files.push_back(ReadRegularFile(song, MaxSongBytes));
  s->Synth = FirstSynthesiser(s->Setup, sampleRate, soundFontFolder, files);
  return s;
}

bool MidiHasSoundFont(const MidiService& s) {
  return s.Setup.HasSoundFont;
}

void MidiOpen(MidiService& s, const std::string& path) {
  std::vector<uint8_t> bytes;
  std::optional<MidiSong> parsed;
  if (s.Setup.HasSoundFont) {
    bytes = ReadRegularFile(path, MaxSongBytes).value_or(std::vector<uint8_t>{});
    parsed = ParseMidiFile(bytes);
    if (!parsed) bytes.clear();
  }
  // The old song goes first, and a start asked for meanwhile with it: from here on
  // the audio thread leaves the synthesiser in use where it is.
  MidiClose(s);
  SongNeeds needs;
  uint64_t frames = 0;
  if (parsed) {
    needs = NeedsOf(*parsed);
    if (const auto widened = WidenSoundFont(s.Setup, *s.Synth, needs)) {
      const std::lock_guard guard(s.Lock);
      UseSoundFont(*s.Synth, *widened);
    }
    const double seconds = MidiTickSeconds(*parsed, MidiSongTicks(*parsed));
    frames = static_cast<uint64_t>(std::llround(seconds * s.Setup.SampleRate));
  }
  const std::lock_guard guard(s.Lock);
  s.Open = !bytes.empty() && frames > 0;
  s.Song = s.Open ? std::move(bytes) : std::vector<uint8_t>{};
  s.SongFrames = s.Open ? frames : 0;
  s.DefaultChannels = std::move(needs.DefaultChannels);
  s.Instruments = std::move(needs.Instruments);
  // The last song's instruments are released here; the new song's are loaded when it
  // is first played, on the synthesiser it starts on, so that the two sets never
  // fill the memory together.
  if (s.Synth != nullptr && s.Setup.HasSoundFont) HoldInstruments(*s.Synth, {});
}

SongStatus MidiSongStatus(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  if (!s.Open) return SongStatus::NoSong;
  if (s.Player == nullptr && !s.StartPending) return SongStatus::Stopped;
  return SongStatus::Playing;
}

void MidiPlayFromStart(MidiService& s) {
  std::set<Instrument> instruments;
  bool fading = false;
  bool renew = false;
  std::unique_ptr<Synthesiser> toFree;
  {
    const std::lock_guard guard(s.Lock);
    if (!s.Open || s.Synth == nullptr) return;
    // Played again while it plays: the pass under way fades out first.
    FadeOut(s);
    fading = s.Fading.Active();
    s.StartPending = fading;
    instruments = s.Instruments;
    toFree = std::move(s.Replaced);
    renew = fading || s.Synth->Sounded;
    s.MakingPending = fading;
  }
  toFree.reset();
  // Made here, on the game's thread, never under the lock the audio thread takes.
  std::unique_ptr<Synthesiser> newSynth = renew ? NeverSoundedSynthesiser(s.Setup) : nullptr;
  if (fading) {
    StartWhenFaded(s, std::move(newSynth), instruments);
  } else {
    StartNow(s, std::move(newSynth), instruments);
  }
}

void MidiClose(MidiService& s) {
  // Let go after the lock, on this thread.
  std::unique_ptr<Synthesiser> unused;
  std::unique_ptr<Synthesiser> retired;
  const std::lock_guard guard(s.Lock);
  FadeOut(s);
  unused = std::move(s.Pending);
  retired = std::move(s.Replaced);
  s.Open = false;
  s.StartPending = false;
  s.Song.clear();
  s.SongFrames = 0;
}

uint64_t MidiSongFrames(MidiService& s) {
  const std::lock_guard guard(s.Lock);
  return s.SongFrames;
}

bool MidiRender(MidiService& s, int16_t* stereo, int frames) {
  const std::lock_guard guard(s.Lock);
  if (s.Synth == nullptr || (s.Player == nullptr && !s.Fading.Active())) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return false;
  }
  for (int done = 0; done < frames;) {
    int16_t* out = stereo + 2 * done;
    const bool fading = s.Fading.Active();
    const int count = FramesToRender(s, frames - done);
    if (count == 0) {
      std::fill(out, stereo + 2 * frames, int16_t{0});
      break;
    }
    // The fade is applied as the synthesiser's samples are converted.
    Synthesise(*s.Synth, out, count, s.Fading);
    done += count;
    CountRendered(s, count, fading);
  }
  return true;
}
