// The song slot on FluidSynth. The synthesiser runs without an audio driver of
// its own: the audio thread pulls samples through MidiRender, and the MIDI file
// player advances with the samples rendered. A mutex keeps the game's calls and
// the audio thread apart.
#include "devices/midi_service.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "devices/midi_file.h"

struct MidiService {
  std::mutex lock;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  bool hasSoundFont = false;

  // The slot.
  bool open = false;
  std::vector<uint8_t> song;
  fluid_player_t* player = nullptr;  // while the song plays or lingers at its end
  int totalTicks = 0;                // the player's song length, once it has loaded the song

  int fadeLeft = 0;  // frames of fade-out still to render after a close
  std::vector<float> left, right;
};

namespace {

// About 8 ms at 32 kHz: short enough to be "at once", long enough not to click.
constexpr int kFadeFrames = 256;

// How the synthesiser reads its samples between their points.
constexpr int kInterpolation = FLUID_INTERP_LINEAR;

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

// A SoundFont file opens with a RIFF header of the form "sfbk"; anything else is
// not handed to the loader at all.
bool LooksLikeSoundFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  return in && std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "sfbk";
}

void DropPlayer(MidiService& s) {
  if (s.player == nullptr) return;
  delete_fluid_player(s.player);
  s.player = nullptr;
  s.totalTicks = 0;
}

}  // namespace

void MidiServiceDeleter::operator()(MidiService* s) const {
  if (s == nullptr) return;
  DropPlayer(*s);
  if (s->synth) delete_fluid_synth(s->synth);
  if (s->settings) delete_fluid_settings(s->settings);
  delete s;
}

MidiServicePtr MidiCreate(int sampleRate, const std::string& soundFontFolder) {
  for (int level = 0; level < LAST_LOG_LEVEL; ++level)
    fluid_set_log_function(level, Quiet, nullptr);

  MidiServicePtr s(new MidiService);
  if (sampleRate <= 0) return s;
  s->settings = new_fluid_settings();
  if (s->settings == nullptr) return s;
  fluid_settings_setnum(s->settings, "synth.sample-rate", sampleRate);
  fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 1);
  // A loop's last notes ring into its next pass; a reset between passes would cut them.
  fluid_settings_setint(s->settings, "player.reset-synth", 0);
  fluid_settings_setstr(s->settings, "player.timing-source", "sample");
  fluid_settings_setnum(s->settings, "synth.gain", 0.68);
  // The chorus and the reverb cost the audio thread more than they add to our songs;
  // the gain above makes up for the level they brought.
  fluid_settings_setint(s->settings, "synth.chorus.active", 0);
  fluid_settings_setint(s->settings, "synth.reverb.active", 0);
  s->synth = new_fluid_synth(s->settings);
  if (s->synth == nullptr) return s;
  fluid_synth_set_interp_method(s->synth, -1, kInterpolation);
  // A SoundFont that FluidSynth's own loader turns away goes on to its DLS loader
  // (libinstpatch, on GLib), which complains about it on stderr.
  const GLogFunc glibLog = g_log_set_default_handler(QuietGlib, nullptr);
  for (const auto& path : SoundFontCandidates(soundFontFolder)) {
    if (!LooksLikeSoundFont(path)) continue;
    if (fluid_synth_sfload(s->synth, path.c_str(), 1) != FLUID_FAILED) {
      s->hasSoundFont = true;
      break;
    }
  }
  g_log_set_default_handler(glibLog, nullptr);
  return s;
}

bool MidiHasSoundFont(const MidiService& s) {
  return s.hasSoundFont;
}

void MidiOpen(MidiService& s, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (s.hasSoundFont) {
    std::ifstream in(path, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!ParseMidiFile(bytes)) bytes.clear();
  }
  std::lock_guard guard(s.lock);
  DropPlayer(s);
  s.open = !bytes.empty();
  s.song = std::move(bytes);
}

std::string MidiStatusMode(MidiService& s) {
  std::lock_guard guard(s.lock);
  if (!s.open) return "";
  if (s.player == nullptr) return "stopped";
  if (fluid_player_get_status(s.player) != FLUID_PLAYER_PLAYING) return "stopped";
  // The player goes on reporting a finished song as playing while its voices die
  // away; the song's own end is its last event.
  // The player counts the length by walking all the song's events: once a pass will do.
  if (s.totalTicks <= 0) s.totalTicks = fluid_player_get_total_ticks(s.player);
  if (s.totalTicks > 0 && fluid_player_get_current_tick(s.player) >= s.totalTicks) return "stopped";
  return "playing";
}

void MidiPlayFromStart(MidiService& s) {
  std::lock_guard guard(s.lock);
  if (!s.open) return;
  if (s.fadeLeft > 0) {
    s.fadeLeft = 0;
    fluid_synth_system_reset(s.synth);
  }
  DropPlayer(s);
  fluid_synth_all_notes_off(s.synth, -1);
  s.player = new_fluid_player(s.synth);
  if (s.player == nullptr) return;
  if (fluid_player_add_mem(s.player, s.song.data(), s.song.size()) != FLUID_OK ||
      fluid_player_play(s.player) != FLUID_OK) {
    DropPlayer(s);
  }
}

void MidiClose(MidiService& s) {
  std::lock_guard guard(s.lock);
  const bool sounding = s.player != nullptr;
  DropPlayer(s);
  s.open = false;
  s.song.clear();
  if (sounding) s.fadeLeft = kFadeFrames;
}

void MidiRender(MidiService& s, int16_t* stereo, int frames) {
  std::lock_guard guard(s.lock);
  if (s.synth == nullptr || (s.player == nullptr && s.fadeLeft == 0)) {
    std::fill(stereo, stereo + 2 * frames, int16_t{0});
    return;
  }
  s.left.resize(frames);
  s.right.resize(frames);
  fluid_synth_write_float(s.synth, frames, s.left.data(), 0, 1, s.right.data(), 0, 1);
  for (int i = 0; i < frames; ++i) {
    float gain = 1.0f;
    if (s.player == nullptr) {
      gain = s.fadeLeft > 0 ? float(s.fadeLeft) / kFadeFrames : 0.0f;
      if (s.fadeLeft > 0 && --s.fadeLeft == 0) fluid_synth_system_reset(s.synth);
    }
    const auto toS16 = [gain](float v) {
      return static_cast<int16_t>(std::clamp(v * gain * 32767.0f, -32768.0f, 32767.0f));
    };
    stereo[2 * i] = toS16(s.left[i]);
    stereo[2 * i + 1] = toS16(s.right[i]);
  }
}
