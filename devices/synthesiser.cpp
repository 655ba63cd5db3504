// The synthesisers on FluidSynth: their settings, the SoundFont looked for, checked
// and cut down to what the songs play, the instruments held, and the conversion of
// their output.
#include "devices/synthesiser.h"

#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "devices/mixer_format.h"
#include "devices/sound_file.h"

namespace {

constexpr int SongChannels = 16;
constexpr int DrumChannel = 9;
constexpr int DrumBank = 128;

// The instruments an open song will choose, each held on a channel of its own
// beyond the song's sixteen so that its samples are loaded before the song plays,
// and on the game's thread rather than the audio thread's.
constexpr int HoldingChannels = 16;

// Our songs sound at most some 110 voices at once, their release tails included;
// every voice the synthesiser keeps ready costs memory.
constexpr int Polyphony = 128;

// How the synthesiser reads its samples between their points.
constexpr int Interpolation = FLUID_INTERP_LINEAR;

// The synthesiser's level, with room under full scale for an effect's peaks on top
// of the music's; and its room: a reverb that rings out in some 1.3 s, its high
// notes sooner, spread wide, and a light chorus.
constexpr double SynthGain = 0.54;
constexpr double ReverbRoomSize = 0.3;
constexpr double ReverbDamp = 0.4;
constexpr double ReverbWidth = 1.0;
constexpr double ReverbLevel = 0.9;
constexpr int ChorusVoices = 3;
constexpr double ChorusLevel = 0.3;
constexpr double ChorusSpeedHz = 0.3;
constexpr double ChorusDepthMs = 4.0;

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
  const int fd = OpenRegularFile(path, MaxSoundFontBytes);
  if (fd < 0) return -1;
  char head[12] = {};
  if (!ReadExactly(fd, head, sizeof head, 0) || std::string_view(head, 4) != "RIFF" ||
      std::string_view(head + 8, 4) != "sfbk") {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string PinnedPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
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

std::map<Instrument, PlayedNotes> PresetsOf(const SongFiles& songs) {
  std::map<Instrument, PlayedNotes> presets;
  for (const auto& bytes : songs) {
    const auto song = bytes ? ParseMidiFile(*bytes) : std::nullopt;
    if (song) AddPresets(NeedsOf(*song), presets);
  }
  if (presets.empty()) AddPresets({}, presets);
  return presets;
}

// Loads the open SoundFont file cut down to the given presets on synth;
// FLUID_FAILED if it cannot be cut down or does not load so.
int LoadSubset(SynthesiserSetup& setup, Synthesiser& synth, int fd,
               const std::map<Instrument, PlayedNotes>& presets) {
  auto subset = SubsetSoundFont(fd, presets);
  if (!subset) return FLUID_FAILED;
  const std::string name =
      RegisterSoundFontSubset(std::make_shared<const SoundFontSubset>(std::move(*subset)));
  const int id = fluid_synth_sfload(synth.Fluid, name.c_str(), 0);
  if (id == FLUID_FAILED) {
    ForgetSoundFontSubset(name);
  } else {
    setup.SubsetNames.push_back(name);
    setup.Covered = presets;
    setup.SoundFontName = name;
  }
  return id;
}

// A synthesiser as every one of the service's is made, without a SoundFont; null
// when FluidSynth cannot make one.
std::unique_ptr<Synthesiser> NewSynthesiser(const SynthesiserSetup& setup) {
  auto synth = std::make_unique<Synthesiser>();
  fluid_settings_t* settings = synth->Settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  fluid_settings_setnum(settings, "synth.sample-rate", setup.SampleRate);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(settings, "synth.midi-channels", SongChannels + HoldingChannels);
  fluid_settings_setint(settings, "synth.polyphony", Polyphony);
  // The player never resets the synthesiser itself: a loop's last notes ring into
  // its next pass, and a new song starts on a new synthesiser.
  fluid_settings_setint(settings, "player.reset-synth", 0);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setnum(settings, "synth.gain", SynthGain);
  // A small room and a light chorus, fed by each channel's sends (the songs' own and
  // the SoundFont's).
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
  synth->LeftHighPass.SetCorner(HighPassHz, setup.SampleRate);
  synth->RightHighPass.SetCorner(HighPassHz, setup.SampleRate);
  fluid_synth_set_interp_method(synth->Fluid, -1, Interpolation);
  if (setup.ReadsSubsets) {
    fluid_sfloader_t* loader = NewSoundFontSubsetLoader(settings);
    if (loader != nullptr) fluid_synth_add_sfloader(synth->Fluid, loader);
  }
  // The audio thread converts a buffer at a time: made room for here, not there.
  synth->Left.reserve(MixerBufferFrames);
  synth->Right.reserve(MixerBufferFrames);
  return synth;
}

}  // namespace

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
    const int channel = e->Status & 0x0F;
    const int kind = e->Status & 0xF0;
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

void HighPass::SetCorner(double hz, double sampleRate) {
  const double k = std::tan(M_PI * hz / sampleRate);
  Gain = 1 / (1 + k);
  Pole = (1 - k) / (1 + k);
}

Synthesiser::~Synthesiser() {
  if (Fluid != nullptr) delete_fluid_synth(Fluid);
  if (Settings != nullptr) delete_fluid_settings(Settings);
}

SynthesiserSetup::~SynthesiserSetup() {
  for (const auto& name : SubsetNames) ForgetSoundFontSubset(name);
  if (SoundFontFile >= 0) ::close(SoundFontFile);
}

void QuietFluidSynth() {
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
    fluid_set_log_function(level, Quiet, nullptr);
  }
}

std::unique_ptr<Synthesiser> FirstSynthesiser(SynthesiserSetup& setup, int sampleRate,
                                              const std::string& soundFontFolder,
                                              const SongFiles& songs) {
  setup.SampleRate = sampleRate;
  setup.ReadsSubsets = !songs.empty();
  auto synth = NewSynthesiser(setup);
  if (synth == nullptr) return nullptr;
  const auto presets = songs.empty() ? std::map<Instrument, PlayedNotes>{} : PresetsOf(songs);
  // A SoundFont that FluidSynth's own loader turns away goes on to its DLS loader
  // (libinstpatch, on GLib), which complains about it on stderr.
  const GLogFunc glibLog = g_log_set_default_handler(QuietGlib, nullptr);
  for (const auto& path : SoundFontCandidates(soundFontFolder)) {
    const int fd = OpenSoundFont(path);
    if (fd < 0) continue;
    const std::string pinned = PinnedPath(fd);
    // No instrument is chosen on loading: each song loads only the samples it plays.
    // Cut down to the songs' presets where it can be, whole where it cannot.
    int id = presets.empty() ? FLUID_FAILED : LoadSubset(setup, *synth, fd, presets);
    if (id == FLUID_FAILED) {
      id = fluid_synth_sfload(synth->Fluid, pinned.c_str(), 0);
      setup.SoundFontName = pinned;
    }
    if (id != FLUID_FAILED) {
      synth->SoundFont = id;
      setup.HasSoundFont = true;
      setup.SoundFontFile = fd;
      break;
    }
    ::close(fd);
  }
  g_log_set_default_handler(glibLog, nullptr);
  // What the loader read and released again goes back to the system.
  malloc_trim(0);
  return synth;
}

std::unique_ptr<Synthesiser> NeverSoundedSynthesiser(const SynthesiserSetup& setup) {
  auto synth = NewSynthesiser(setup);
  if (synth == nullptr) return nullptr;
  synth->SoundFont = fluid_synth_sfload(synth->Fluid, setup.SoundFontName.c_str(), 0);
  if (synth->SoundFont == FLUID_FAILED) return nullptr;
  return synth;
}

std::optional<int> WidenSoundFont(SynthesiserSetup& setup, Synthesiser& synth,
                                  const SongNeeds& needs) {
  if (setup.Covered.empty()) return std::nullopt;
  auto wanted = setup.Covered;
  AddPresets(needs, wanted);
  if (wanted == setup.Covered) return std::nullopt;
  int id = LoadSubset(setup, synth, setup.SoundFontFile, wanted);
  if (id == FLUID_FAILED) {
    const std::string whole = PinnedPath(setup.SoundFontFile);
    id = fluid_synth_sfload(synth.Fluid, whole.c_str(), 0);
    if (id == FLUID_FAILED) return std::nullopt;
    setup.Covered.clear();
    setup.SoundFontName = whole;
  }
  return id;
}

void UseSoundFont(Synthesiser& synth, int id) {
  const int old = synth.SoundFont;
  synth.SoundFont = id;
  fluid_synth_sfunload(synth.Fluid, old, 0);
}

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

void ChooseDefaultInstruments(Synthesiser& synth, const std::vector<int>& channels) {
  for (const int c : channels) {
    fluid_synth_program_select(synth.Fluid, c, synth.SoundFont, c == DrumChannel ? DrumBank : 0, 0);
  }
}

void Synthesise(Synthesiser& synth, int16_t* stereo, int frames, const Fade& fade) {
  synth.Left.resize(static_cast<size_t>(frames));
  synth.Right.resize(static_cast<size_t>(frames));
  fluid_synth_write_float(synth.Fluid, frames, synth.Left.data(), 0, 1, synth.Right.data(), 0, 1);
  synth.Sounded = true;
  for (int i = 0; i < frames; ++i) {
    const double gain = fade.Gain(i);
    const auto toS16 = [gain](double v) {
      return static_cast<int16_t>(std::clamp(v * gain * 32767.0, -32768.0, 32767.0));
    };
    stereo[2 * i] = toS16(synth.LeftHighPass.Filter(synth.Left[i]));
    stereo[2 * i + 1] = toS16(synth.RightHighPass.Filter(synth.Right[i]));
  }
}
