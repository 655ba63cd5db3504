// The song slot on FluidSynth. The synthesiser runs without an audio driver of
// its own: the audio thread pulls samples through MidiRender, and the MIDI file
// player advances with the samples rendered. A mutex keeps the game's calls and
// the audio thread apart.
//
// A song loops by itself: the render counts the frames of each pass, and at the
// frame where the song's last event falls the next pass begins, on the same
// synthesiser so that the last notes ring into it. A song started from its
// beginning starts on a synthesiser that has never sounded: FluidSynth keeps some
// of a voice's state (its filter's resonance still moving towards where the last
// note left it, for one) for the next note that takes the voice, so a synthesiser
// that has played is never quite a fresh one again, whatever is reset on it. The
// close fades the old song out; the next start makes a new synthesiser and lets
// the old one go.
//
// Given a folder for rendered songs, a song that has been rendered there for this
// SoundFont plays from its file instead, the synthesiser left alone; the songs not
// yet rendered are rendered there meanwhile, one at a time, on a thread of low
// priority with a synthesiser of its own.
#include "devices/midi_service.h"

#include <fluidsynth.h>
#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "devices/midi_file.h"
#include "devices/music_cache.h"
#include "devices/sound_file.h"
#include "devices/soundfont_subset.h"

namespace {

constexpr int SongChannels = 16;
constexpr int DrumChannel = 9;
constexpr int DrumBank = 128;

// A (bank, program) an open song will choose, held on a channel of its own beyond
// the song's sixteen so that its samples are loaded before the song plays, and on
// the game's thread rather than the audio thread's.
using Instrument = std::pair<int, int>;
constexpr int HoldingChannels = 16;

constexpr int KPolyphony = 128;

// The songs still to be rendered into the folder, the one the game opens first,
// and how; the thread starts at the first open.
struct CacheRendering {
  MidiService* Owner = nullptr;  // handed each rendering as it is done
  int SampleRate = 0;
  std::string SoundFontFolder, Folder;
  std::mutex Lock;
  std::deque<std::string> Songs;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

}  // namespace

// A first-order high pass on one channel of the synthesiser's output (the bilinear
// transform of the analogue one, so that it is 3 dB down at its corner and passes
// everything above it whole).
struct HighPass {
  double Gain = 1, Pole = 0;
  double LastIn = 0, LastOut = 0;
  void SetCorner(double hz, double sampleRate) {
    const double k = std::tan(M_PI * hz / sampleRate);
    Gain = 1 / (1 + k);
    Pole = (1 - k) / (1 + k);
  }
  double Step(double in) {
    LastOut = Gain * (in - LastIn) + Pole * LastOut;
    LastIn = in;
    return LastOut;
  }
};

// One FluidSynth synthesiser with its settings and the SoundFont it plays.
struct Synthesiser {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Fluid = nullptr;
  int SoundFont = -1;    // FluidSynth's id of the loaded SoundFont
  bool Sounded = false;  // it has rendered: a song started on it would not start afresh
  HighPass Left, Right;  // on its output, starting afresh with it
  Synthesiser() = default;
  Synthesiser(const Synthesiser&) = delete;
  Synthesiser& operator=(const Synthesiser&) = delete;
  ~Synthesiser() {
    if (Fluid != nullptr) delete_fluid_synth(Fluid);
    if (Settings != nullptr) delete_fluid_settings(Settings);
  }
};

struct MidiService {
  std::mutex Lock;
  int SampleRate = 0;
  bool ReadsSubsets = false;  // the synthesisers can read cut-down SoundFonts
  std::unique_ptr<Synthesiser> Synth;
  // A synthesiser made for a start asked for while the last song still fades, taken
  // up when the fade ends; and the one it replaced, let go on the game's thread.
  std::unique_ptr<Synthesiser> Fresh, Retired;
  bool MakingFresh = false;  // the game's thread is making Fresh: the start waits for it
  bool HasSoundFont = false;
  int SoundFontFile = -1;     // the loaded SoundFont, open while the synthesiser reads its samples
  std::string SoundFontName;  // what a new synthesiser loads: the pinned file or its subset
  // The cut-down SoundFonts the synthesiser has read, and what the loaded one holds:
  // the presets and the notes each sounds for (empty when it is whole).
  std::vector<std::string> SubsetNames;
  std::map<Instrument, PlayedNotes> Covered;

  // The slot.
  bool Open = false;
  std::vector<uint8_t> Song;
  uint64_t SongFrames = 0;           // one pass, to the last event
  std::vector<int> DefaultChannels;  // play notes before choosing an instrument
  std::set<Instrument> Instruments;  // that the song chooses
  fluid_player_t* Player = nullptr;  // while the song plays
  uint64_t PassFrame = 0;            // frames of the current pass rendered
  bool FirstPass = false;            // the current pass is the first since a fresh start
  bool StartPending = false;         // played while the old song still fades

  int FadeLeft = 0;  // frames of fade-out still to render after a close
  std::vector<float> Left, Right;
  uint64_t Synthesised = 0;  // frames the synthesiser has rendered

  // The rendered songs: the folder, the identity of the synthesiser's own making
  // (empty without a SoundFont), the open song's identity and rendering, and the
  // rendering playing or fading out with the frame it is at.
  std::string CacheFolder;
  std::string SynthIdentity;
  std::string SongIdentity;
  std::shared_ptr<const CachedSong> Rendered;
  std::shared_ptr<const CachedSong> Playing;
  uint64_t PlayingFrame = 0;
  std::shared_ptr<const CachedSong> Fading;  // null while the synthesiser fades
  uint64_t FadingFrame = 0;
  // A rendering of the song playing on the synthesiser, done meanwhile: it takes
  // over once the synthesiser's next frames are its own, sample for sample.
  bool TakingOver = false;
  std::vector<int16_t> Compared;
  std::unique_ptr<CacheRendering> Rendering;
};

namespace {

// About 8 ms at 32 kHz: short enough to be "at once", long enough not to click.
constexpr int FadeFrames = 256;

// How the synthesiser reads its samples between their points.
constexpr int Interpolation = FLUID_INTERP_LINEAR;

// The synthesiser's level, with room under full scale for an effect's peaks on top
// of the music's; and its room: a reverb that rings out in some 1.3 s, its high
// notes sooner, spread wide, and a light chorus.
constexpr double SynthGain = 0.54;
constexpr double ReverbRoomSize = 0.3, ReverbDamp = 0.4, ReverbWidth = 1.0, ReverbLevel = 0.9;
constexpr int ChorusVoices = 3;
constexpr double ChorusLevel = 0.3, ChorusSpeedHz = 0.3, ChorusDepthMs = 4.0;

// The high pass on the synthesiser's output: the square leads' uneven waves put a
// wandering offset at 0 Hz that a speaker cannot play and a song change would cut
// off. Far under the bass's lowest note (G1, 49 Hz), which it lowers by 0.4 dB.
constexpr double HighPassHz = 15.0;

void Quiet(int, const char*, void*) {}
void QuietGlib(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::vector<std::string> SoundFontCandidates(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  found.push_back((fs::path(folder) / "default-GM.sf2").string());
  std::vector<std::string> others;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() == ".sf2" && p.filename() != "default-GM.sf2") others.push_back(p.string());
  }
  std::sort(others.begin(), others.end());
  found.insert(found.end(), others.begin(), others.end());
  return found;
}

// A SoundFont file is a regular file that opens with a RIFF header of the form
// "sfbk"; anything else is not handed to the loader at all. The file stays open,
// and the loader reads it through /proc/self/fd: the very file checked here,
// whatever becomes of its path meanwhile.
int OpenSoundFont(const std::string& path) {
  const int fd = OpenRegularFile(path, KMaxSoundFontBytes);
  if (fd < 0) return -1;
  char head[12] = {};
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "sfbk") {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What a song asks of the synthesiser before it plays: the instruments it chooses,
// and the channels that play notes before choosing one (General MIDI's default,
// the piano or the standard drum kit, is chosen for those).
struct SongNeeds {
  std::set<Instrument> Instruments;
  std::vector<int> DefaultChannels;
  std::map<Instrument, PlayedNotes> Notes;  // each instrument is played with
};

SongNeeds NeedsOf(const MidiSong& song) {
  SongNeeds needs;
  int bank[SongChannels] = {};
  Instrument current[SongChannels] = {};
  bool chosen[SongChannels] = {};
  bool defaulted[SongChannels] = {};
  // The events of all tracks in time order; at one tick a track's own order holds.
  std::vector<const MidiEvent*> events;
  for (const auto& t : song.Tracks) {
    for (const auto& e : t.Events) events.push_back(&e);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiEvent* a, const MidiEvent* b) { return a->Tick < b->Tick; });
  for (const MidiEvent* e : events) {
    if (e->Status >= 0xF0) continue;
    const int channel = e->Status & 0x0F, kind = e->Status & 0xF0;
    const bool drums = channel == DrumChannel;
    if (kind == 0xB0 && e->Data1 == 0) bank[channel] = e->Data2;
    if (kind == 0xC0) {
      chosen[channel] = true;
      current[channel] = {drums ? DrumBank : bank[channel], e->Data1};
      needs.Instruments.insert(current[channel]);
    }
    if (kind == 0x90 && e->Data2 > 0 && !chosen[channel] && !defaulted[channel]) {
      defaulted[channel] = true;
      needs.DefaultChannels.push_back(channel);
      current[channel] = {drums ? DrumBank : 0, 0};
      needs.Instruments.insert(current[channel]);
    }
    if (kind == 0x90 && e->Data2 > 0) {
      needs.Notes[current[channel]].set(NoteBit(e->Data1 & 0x7F, e->Data2 & 0x7F));
    }
  }
  return needs;
}

// The presets the songs can come to, with the notes each is played with: those the
// songs choose, and those FluidSynth falls back on when a SoundFont lacks one (the
// same program in bank 0, the piano, the standard drum kit).
void AddPresets(const SongNeeds& needs, std::map<Instrument, PlayedNotes>& presets) {
  presets[{0, 0}];
  presets[{DrumBank, 0}];
  for (const auto& instrument : needs.Instruments) {
    const auto it = needs.Notes.find(instrument);
    const PlayedNotes played = it == needs.Notes.end() ? PlayedNotes{} : it->second;
    const bool drums = instrument.first == DrumBank;
    presets[instrument] |= played;
    if (!drums) presets[{0, instrument.second}] |= played;
    presets[{drums ? DrumBank : 0, 0}] |= played;
  }
}

// The songs' files as read, each nothing where it cannot be.
using SongFiles = std::vector<std::optional<std::vector<uint8_t>>>;

std::map<Instrument, PlayedNotes> PresetsOf(const SongFiles& songs) {
  std::map<Instrument, PlayedNotes> presets;
  for (const auto& bytes : songs) {
    const auto song = bytes ? ParseMidiFile(*bytes) : std::nullopt;
    if (song) AddPresets(NeedsOf(*song), presets);
  }
  if (presets.empty()) AddPresets({}, presets);
  return presets;
}

// Loads the open SoundFont file cut down to the given presets; FLUID_FAILED if it
// cannot be cut down or does not load so.
int LoadSubset(MidiService& s, int fd, const std::map<Instrument, PlayedNotes>& presets) {
  auto subset = SubsetSoundFont(fd, presets);
  if (!subset) return FLUID_FAILED;
  const std::string name =
      RegisterSoundFontSubset(std::make_shared<const SoundFontSubset>(std::move(*subset)));
  const int id = fluid_synth_sfload(s.Synth->Fluid, name.c_str(), 0);
  if (id == FLUID_FAILED) {
    ForgetSoundFontSubset(name);
  } else {
    s.SubsetNames.push_back(name);
    s.Covered = presets;
    s.SoundFontName = name;
  }
  return id;
}

std::string PinnedPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A song the SoundFont was not cut down for (its file changed since): the SoundFont
// is cut anew for it as well, or loaded whole, and takes the old one's place. The
// old one goes once no channel and no voice uses it any more.
void WidenSubset(MidiService& s, const SongNeeds& needs) {
  if (s.Covered.empty()) return;
  auto wanted = s.Covered;
  AddPresets(needs, wanted);
  if (wanted == s.Covered) return;
  int id = LoadSubset(s, s.SoundFontFile, wanted);
  if (id == FLUID_FAILED) {
    const std::string whole = PinnedPath(s.SoundFontFile);
    id = fluid_synth_sfload(s.Synth->Fluid, whole.c_str(), 0);
    if (id == FLUID_FAILED) return;
    s.Covered.clear();
    s.SoundFontName = whole;
  }
  std::lock_guard guard(s.Lock);
  const int old = s.Synth->SoundFont;
  s.Synth->SoundFont = id;
  fluid_synth_sfunload(s.Synth->Fluid, old, 0);
}

void DropPlayer(MidiService& s) {
  if (s.Player == nullptr) return;
  delete_fluid_player(s.Player);
  s.Player = nullptr;
}

// Loads the samples of the song's instruments by choosing each on a holding channel,
// and lets go of those held for the song before (FluidSynth frees the samples that
// no channel uses any more).
void HoldInstruments(Synthesiser& synth, const std::set<Instrument>& instruments) {
  int channel = SongChannels;
  for (const auto& [bank, program] : instruments) {
    if (channel == SongChannels + HoldingChannels) break;
    fluid_synth_program_select(synth.Fluid, channel++, synth.SoundFont, bank, program);
  }
  for (; channel < SongChannels + HoldingChannels; ++channel) {
    fluid_synth_unset_program(synth.Fluid, channel);
  }
}

// A pass of the song from its beginning. A fresh start chooses the default
// instruments first; a loop's next pass goes on from where the last one left the
// channels, and lets its last notes go.
void StartPass(MidiService& s, bool fresh) {
  DropPlayer(s);
  fluid_synth_t* fluid = s.Synth->Fluid;
  if (fresh) {
    for (int c : s.DefaultChannels) {
      fluid_synth_program_select(fluid, c, s.Synth->SoundFont, c == DrumChannel ? DrumBank : 0, 0);
    }
  } else {
    fluid_synth_all_notes_off(fluid, -1);
  }
  s.PassFrame = 0;
  s.FirstPass = fresh;
  s.Player = new_fluid_player(fluid);
  if (s.Player == nullptr) return;
  if (fluid_player_add_mem(s.Player, s.Song.data(), s.Song.size()) != FLUID_OK ||
      fluid_player_play(s.Player) != FLUID_OK) {
    DropPlayer(s);
  }
}

// The song from its beginning: from its rendering where there is one.
void StartSong(MidiService& s) {
  if (s.Rendered != nullptr) {
    s.Playing = s.Rendered;
    s.PlayingFrame = 0;
  } else {
    StartPass(s, true);
  }
}

// At the end of a fade, the start asked for meanwhile: a song on the synthesiser
// starts on the one made for it (the one that faded goes to the game's thread to be
// let go), or waits while it is still being made.
void StartPendingSong(MidiService& s) {
  if (!s.StartPending) return;
  if (s.Rendered == nullptr && s.Fresh == nullptr && s.MakingFresh) return;
  if (s.Rendered == nullptr && s.Fresh != nullptr && s.Retired == nullptr) {
    s.Retired = std::exchange(s.Synth, std::move(s.Fresh));
  }
  s.StartPending = false;
  StartSong(s);
}

bool Sounding(const MidiService& s) {
  return s.Player != nullptr || s.Playing != nullptr;
}

// What sounds now fades out, over the next frames rendered.
void FadeOut(MidiService& s) {
  if (!Sounding(s)) return;
  DropPlayer(s);
  s.Fading = std::move(s.Playing);
  s.FadingFrame = s.PlayingFrame;
  s.FadeLeft = FadeFrames;
}

// A synthesiser as every one of the service's is made, without a SoundFont; null
// when FluidSynth cannot make one.
std::unique_ptr<Synthesiser> NewSynthesiser(const MidiService& s) {
  auto synth = std::make_unique<Synthesiser>();
  fluid_settings_t* settings = synth->Settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  fluid_settings_setnum(settings, "synth.sample-rate", s.SampleRate);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(settings, "synth.midi-channels", SongChannels + HoldingChannels);
  // Our songs sound at most some 110 voices at once, their release tails included;
  // every voice the synthesiser keeps ready costs memory.
  fluid_settings_setint(settings, "synth.polyphony", KPolyphony);
  // The player never resets the synthesiser itself: a loop's last notes ring into
  // its next pass, and a new song starts on a new synthesiser.
  fluid_settings_setint(settings, "player.reset-synth", 0);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setnum(settings, "synth.gain", SynthGain);
  // A small room and a light chorus, fed by each channel's sends (the songs' own and
  // the SoundFont's): they cost the audio thread only until the song's rendering is done.
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setnum(settings, "synth.reverb.room-size", ReverbRoomSize);
  fluid_settings_setnum(settings, "synth.reverb.damp", ReverbDamp);
  fluid_settings_setnum(settings, "synth.reverb.width", ReverbWidth);
  fluid_settings_setnum(settings, "synth.reverb.level", ReverbLevel);
  fluid_settings_setint(settings, "synth.chorus.active", 1);
  fluid_settings_setint(settings, "synth.chorus.nr", ChorusVoices);
  fluid_settings_setnum(settings, "synth.chorus.level", ChorusLevel);
  fluid_settings_setnum(settings, "synth.chorus.speed", ChorusSpeedHz);
  fluid_settings_setnum(settings, "synth.chorus.depth", ChorusDepthMs);
  synth->Fluid = new_fluid_synth(settings);
  if (synth->Fluid == nullptr) return nullptr;
  synth->Left.SetCorner(HighPassHz, s.SampleRate);
  synth->Right.SetCorner(HighPassHz, s.SampleRate);
  fluid_synth_set_interp_method(synth->Fluid, -1, Interpolation);
  if (s.ReadsSubsets) {
    fluid_sfloader_t* loader = NewSoundFontSubsetLoader(settings);
    if (loader != nullptr) fluid_synth_add_sfloader(synth->Fluid, loader);
  }
  return synth;
}

// A synthesiser that has never sounded, with the SoundFont loaded as the one in use
// has it; null when it cannot be made.
std::unique_ptr<Synthesiser> UnsoundedSynthesiser(const MidiService& s) {
  auto synth = NewSynthesiser(s);
  if (synth == nullptr) return nullptr;
  synth->SoundFont = fluid_synth_sfload(synth->Fluid, s.SoundFontName.c_str(), 0);
  if (synth->SoundFont == FLUID_FAILED) return nullptr;
  return synth;
}

// What makes the synthesiser sound as it does, and which SoundFont file it reads.
std::string SynthIdentityOf(MidiService& s) {
  struct stat info {};
  if (!s.HasSoundFont || ::fstat(s.SoundFontFile, &info) != 0) return "";
  std::string identity = "nelup song rendering\nfluidsynth ";
  identity.append(fluid_version_str());
  const auto add = [&identity](const char* name, const std::string& value) {
    identity.append("\n").append(name).append(" ").append(value);
  };
  for (const char* name : {"synth.sample-rate", "synth.gain", "synth.reverb.room-size",
                           "synth.reverb.damp", "synth.reverb.width", "synth.reverb.level",
                           "synth.chorus.level", "synth.chorus.speed", "synth.chorus.depth"}) {
    double value = 0;
    fluid_settings_getnum(s.Synth->Settings, name, &value);
    add(name, std::to_string(value));
  }
  for (const char* name : {"synth.polyphony", "synth.midi-channels", "synth.chorus.active",
                           "synth.reverb.active", "synth.chorus.nr"}) {
    int value = 0;
    fluid_settings_getint(s.Synth->Settings, name, &value);
    add(name, std::to_string(value));
  }
  add("interpolation", std::to_string(Interpolation));
  add("high pass", std::to_string(HighPassHz));
  add("soundfont", std::to_string(info.st_dev));
  for (const auto value : {uint64_t(info.st_ino), uint64_t(info.st_size),
                           uint64_t(info.st_mtim.tv_sec), uint64_t(info.st_mtim.tv_nsec)}) {
    identity.append(" ").append(std::to_string(value));
  }
  identity.append("\n");
  return identity;
}

// The rendering thread: each song not yet rendered, on a synthesiser of its own
// that starts afresh for each, below the game's priority. Each rendering goes to
// the service at once when its song is the one open there.
void RenderSongs(CacheRendering& work) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  ::pthread_setname_np(::pthread_self(), "nelup-render");
  const auto handOver = [&work](const std::string& identity,
                                std::shared_ptr<const CachedSong> rendering) {
    MidiService& s = *work.Owner;
    std::lock_guard guard(s.Lock);
    if (s.SongIdentity != identity || s.Rendered != nullptr) return;
    s.Rendered = std::move(rendering);
    s.TakingOver = s.Player != nullptr;
  };
  while (!work.Stop.load()) {
    std::string song;
    {
      std::lock_guard guard(work.Lock);
      if (work.Songs.empty()) break;
      song = work.Songs.front();
      work.Songs.pop_front();
    }
    MidiServicePtr synthesiser = MidiCreate(work.SampleRate, work.SoundFontFolder, {song});
    if (synthesiser) RenderCachedSong(*synthesiser, song, work.Folder, work.Stop, handOver);
  }
}

// The synthesiser's float output as 16-bit frames: through its high pass, then
// faded out from fadeLeft frames before the end of the fade (none for 0).
void ToOutput(Synthesiser& synth, const float* left, const float* right, int count, int fadeLeft,
              int16_t* stereo) {
  for (int i = 0; i < count; ++i) {
    const double gain = fadeLeft > 0 ? double(fadeLeft - i) / FadeFrames : 1.0;
    const auto toS16 = [gain](double v) {
      return static_cast<int16_t>(std::clamp(v * gain * 32767.0, -32768.0, 32767.0));
    };
    stereo[2 * i] = toS16(synth.Left.Step(left[i]));
    stereo[2 * i + 1] = toS16(synth.Right.Step(right[i]));
  }
}

// Whether the frames just rendered on the synthesiser, ending at the pass's frame
// now, are the rendering's own.
bool SameAsRendering(MidiService& s, const int16_t* stereo, int frames) {
  uint64_t position = s.PassFrame - uint64_t(frames);
  s.Compared.resize(2 * size_t(frames));
  return s.Rendered->Read(position, s.Compared.data(), frames) == frames &&
         std::equal(s.Compared.begin(), s.Compared.end(), stereo);
}

// A song's identity: the synthesiser's, then the song's bytes.
std::string SongIdentityOf(const MidiService& s, const std::vector<uint8_t>& bytes) {
  if (s.SynthIdentity.empty() || bytes.empty()) return "";
  std::string identity = s.SynthIdentity;
  identity.append("song ").append(std::to_string(bytes.size())).append("\n");
  identity.append(bytes.begin(), bytes.end());
  return identity;
}

}  // namespace

void MidiServiceDeleter::operator()(MidiService* s) const {
  if (s == nullptr) return;
  if (s->Rendering) {
    s->Rendering->Stop = true;
    if (s->Rendering->Thread.joinable()) s->Rendering->Thread.join();
  }
  DropPlayer(*s);
  s->Synth.reset();
  s->Fresh.reset();
  s->Retired.reset();
  for (const auto& name : s->SubsetNames) ForgetSoundFontSubset(name);
  if (s->SoundFontFile >= 0) ::close(s->SoundFontFile);
  delete s;
}

MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder,
                          const std::vector<std::string>& songs, const std::string& cacheFolder) {
  for (int level = 0; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, Quiet, nullptr);

  MidiServicePtr s(new MidiService);
  if (sampleRate <= 0) return s;
  s->SampleRate = sampleRate;
  s->ReadsSubsets = !songs.empty();
  s->Synth = NewSynthesiser(*s);
  if (s->Synth == nullptr) return s;
  SongFiles songFiles;
  for (const auto& song : songs) songFiles.push_back(ReadRegularFile(song, KMaxSongBytes));
  const auto presets = songs.empty() ? std::map<Instrument, PlayedNotes>{} : PresetsOf(songFiles);
  // A SoundFont that FluidSynth's own loader turns away goes on to its DLS loader
  // (libinstpatch, on GLib), which complains about it on stderr.
  const GLogFunc glibLog = g_log_set_default_handler(QuietGlib, nullptr);
  for (const auto& path : SoundFontCandidates(soundFontFolder)) {
    const int fd = OpenSoundFont(path);
    if (fd < 0) continue;
    const std::string pinned = PinnedPath(fd);
    // No instrument is chosen on loading: each song loads only the samples it plays.
    // Cut down to the songs' presets where it can be, whole where it cannot.
    int id = presets.empty() ? FLUID_FAILED : LoadSubset(*s, fd, presets);
    if (id == FLUID_FAILED) {
      id = fluid_synth_sfload(s->Synth->Fluid, pinned.c_str(), 0);
      s->SoundFontName = pinned;
    }
    if (id != FLUID_FAILED) {
      s->Synth->SoundFont = id;
      s->HasSoundFont = true;
      s->SoundFontFile = fd;
      break;
    }
    ::close(fd);
  }
  g_log_set_default_handler(glibLog, nullptr);
  // What the loader read and let go again goes back to the system.
  malloc_trim(0);
  s->SynthIdentity = SynthIdentityOf(*s);
  s->CacheFolder = s->SynthIdentity.empty() ? "" : cacheFolder;
  if (!s->CacheFolder.empty()) {
    auto work = std::make_unique<CacheRendering>();
    std::vector<std::string> kept;
    for (size_t i = 0; i < songs.size(); ++i) {
      const auto& bytes = songFiles[i];
      const std::string identity = bytes ? SongIdentityOf(*s, *bytes) : "";
      if (identity.empty()) continue;
      kept.push_back(CachedSongName(identity));
      if (OpenCachedSong(s->CacheFolder, identity) == nullptr) work->Songs.push_back(songs[i]);
    }
    // The folder holds no more than the renderings of the songs this game plays.
    if (!kept.empty()) ForgetOtherRenderings(s->CacheFolder, kept);
    if (!work->Songs.empty()) {
      work->Owner = s.get();
      work->SampleRate = sampleRate;
      work->SoundFontFolder = soundFontFolder;
      work->Folder = s->CacheFolder;
      s->Rendering = std::move(work);
    }
  }
  return s;
}

bool MidiHasSoundFont(const MidiService& s) {
  return s.HasSoundFont;
}

void MidiOpen(MidiService& s, const std::string& path) {
  std::vector<uint8_t> bytes;
  std::optional<MidiSong> parsed;
  if (s.HasSoundFont) {
    bytes = ReadRegularFile(path, KMaxSongBytes).value_or(std::vector<uint8_t>{});
    parsed = ParseMidiFile(bytes);
    if (!parsed) bytes.clear();
  }
  SongNeeds needs;
  uint64_t frames = 0;
  const std::string identity = parsed ? SongIdentityOf(s, bytes) : "";
  auto rendered = OpenCachedSong(s.CacheFolder, identity);
  if (s.Rendering && !identity.empty() && rendered == nullptr) {
    // Rendered next, if it is still to be.
    std::lock_guard guard(s.Rendering->Lock);
    auto& queue = s.Rendering->Songs;
    if (const auto it = std::find(queue.begin(), queue.end(), path); it != queue.end()) {
      queue.erase(it);
      queue.push_front(path);
    }
    if (!s.Rendering->Thread.joinable()) {
      s.Rendering->Thread = std::thread(RenderSongs, std::ref(*s.Rendering));
    }
  }
  if (parsed) {
    needs = NeedsOf(*parsed);
    WidenSubset(s, needs);
    frames =
        uint64_t(std::llround(MidiTickSeconds(*parsed, MidiSongTicks(*parsed)) * s.SampleRate));
  }
  std::unique_lock guard(s.Lock);
  FadeOut(s);
  s.StartPending = false;
  std::unique_ptr<Synthesiser> unused = std::move(s.Fresh);
  std::unique_ptr<Synthesiser> retired = std::move(s.Retired);
  s.Open = !bytes.empty() && frames > 0;
  s.SongIdentity = s.Open ? identity : "";
  s.Rendered = s.Open ? std::move(rendered) : nullptr;
  s.TakingOver = false;
  s.Song = s.Open ? std::move(bytes) : std::vector<uint8_t>{};
  s.SongFrames = s.Open ? frames : 0;
  s.DefaultChannels = std::move(needs.DefaultChannels);
  s.Instruments = std::move(needs.Instruments);
  // The last song's instruments are let go here; the new song's are loaded when it
  // is first played, on the synthesiser it starts on, so that the two sets never
  // fill the memory together.
  if (s.Synth != nullptr && s.HasSoundFont) HoldInstruments(*s.Synth, {});
  guard.unlock();
}

std::string MidiStatusMode(MidiService& s) {
  std::lock_guard guard(s.Lock);
  if (!s.Open) return "";
  if (!Sounding(s) && !s.StartPending) return "stopped";
  return "playing";
}

void MidiPlayFromStart(MidiService& s) {
  std::set<Instrument> instruments;
  bool fading = false;
  bool renew = false;
  std::unique_ptr<Synthesiser> spent;
  {
    std::lock_guard guard(s.Lock);
    if (!s.Open) return;
    // Played again while it plays: the pass under way fades out first.
    FadeOut(s);
    fading = s.FadeLeft > 0;
    if (fading) s.StartPending = true;
    if (s.Rendered != nullptr) {
      if (!fading) StartSong(s);
      return;
    }
    if (s.Synth == nullptr) return;
    instruments = s.Instruments;
    spent = std::move(s.Retired);
    renew = fading || s.Synth->Sounded;
    s.MakingFresh = fading;
  }
  spent.reset();
  // Made here, on the game's thread, never under the lock the audio thread takes.
  std::unique_ptr<Synthesiser> unsounded = renew ? UnsoundedSynthesiser(s) : nullptr;
  if (!fading) {
    // Nothing sounds, so the audio thread leaves the synthesiser alone: the one
    // that has sounded goes at once, its instruments with it, before the new song's
    // are loaded, so that the two sets never fill the memory together.
    if (unsounded != nullptr) {
      {
        std::lock_guard guard(s.Lock);
        spent = std::exchange(s.Synth, std::move(unsounded));
      }
      spent.reset();
    }
    malloc_trim(0);
    HoldInstruments(*s.Synth, instruments);
    std::lock_guard guard(s.Lock);
    if (s.Open && !Sounding(s) && s.FadeLeft == 0) StartSong(s);
    return;
  }
  if (unsounded != nullptr) HoldInstruments(*unsounded, instruments);
  std::lock_guard guard(s.Lock);
  s.MakingFresh = false;
  if (!s.StartPending) {
    spent = std::move(unsounded);  // closed or opened anew meanwhile
  } else if (s.FadeLeft > 0) {
    s.Fresh = std::move(unsounded);  // taken up when the fade ends
  } else {
    // The fade ended while this one was made, and the song waited for it.
    if (unsounded != nullptr) spent = std::exchange(s.Synth, std::move(unsounded));
    s.StartPending = false;
    StartSong(s);
  }
}

void MidiClose(MidiService& s) {
  std::unique_ptr<Synthesiser> unused, retired;
  std::lock_guard guard(s.Lock);
  FadeOut(s);
  unused = std::move(s.Fresh);
  retired = std::move(s.Retired);
  s.Open = false;
  s.StartPending = false;
  s.Song.clear();
  s.SongFrames = 0;
  s.SongIdentity.clear();
  s.Rendered = nullptr;
}

std::string MidiOpenSongIdentity(MidiService& s) {
  std::lock_guard guard(s.Lock);
  return s.SongIdentity;
}

uint64_t MidiSynthesisedFrames(MidiService& s) {
  std::lock_guard guard(s.Lock);
  return s.Synthesised;
}

uint64_t MidiSongFrames(MidiService& s) {
  std::lock_guard guard(s.Lock);
  return s.SongFrames;
}

bool MidiRender(MidiService& s, int16_t* stereo, int frames) {
  std::lock_guard guard(s.Lock);
  if (s.Synth == nullptr || (!Sounding(s) && s.FadeLeft == 0)) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return false;
  }
  int done = 0;
  while (done < frames) {
    int count = frames - done;
    int16_t* out = stereo + 2 * done;
    const bool fading = s.FadeLeft > 0;
    if (fading) {
      count = std::min(count, s.FadeLeft);
    } else if (s.Playing != nullptr) {
      const int got = s.Playing->Read(s.PlayingFrame, out, count);
      if (got < count) {
        // The file can no longer be read: the song has stopped, and plays on the
        // synthesiser when it is started again.
        std::fill(out + 2 * got, stereo + 2 * frames, int16_t{0});
        s.Playing = nullptr;
        s.Rendered = nullptr;
        break;
      }
      done += count;
      continue;
    } else if (s.Player != nullptr) {
      count = int(std::min<uint64_t>(uint64_t(count), s.SongFrames - s.PassFrame));
    } else {
      std::fill(out, stereo + 2 * frames, int16_t{0});
      break;
    }
    if (fading && s.Fading != nullptr) {
      const int got = s.Fading->Read(s.FadingFrame, out, count);
      std::fill(out + 2 * got, out + 2 * count, int16_t{0});
      for (int i = 0; i < 2 * count; ++i) {
        out[i] = static_cast<int16_t>(float(out[i]) * float(s.FadeLeft - i / 2) / FadeFrames);
      }
    } else {
      s.Left.resize(count);
      s.Right.resize(count);
      fluid_synth_write_float(s.Synth->Fluid, count, s.Left.data(), 0, 1, s.Right.data(), 0, 1);
      s.Synth->Sounded = true;
      s.Synthesised += uint64_t(count);
      ToOutput(*s.Synth, s.Left.data(), s.Right.data(), count, fading ? s.FadeLeft : 0, out);
    }
    done += count;
    if (fading) {
      s.FadeLeft -= count;
      if (s.FadeLeft == 0) {
        s.Fading = nullptr;
        StartPendingSong(s);
      }
    } else {
      s.PassFrame += uint64_t(count);
      if (s.TakingOver) {
        s.TakingOver = s.FirstPass && SameAsRendering(s, out, count);
        if (s.TakingOver) {
          s.TakingOver = false;
          s.Playing = s.Rendered;
          s.PlayingFrame = s.PassFrame;
          DropPlayer(s);
          continue;
        }
      }
      if (s.PassFrame >= s.SongFrames) StartPass(s, false);
    }
  }
  return true;
}
