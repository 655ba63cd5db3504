// Helpers of the sound tests: temporary program folders, the real Sound recorded
// through SDL's disk audio driver, and measures of the recorded output.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "devices/midi_service.h"
#include "devices/sound_internal.h"

// The song slot's status by name in a failed check's message.
inline void PrintTo(SongStatus status, std::ostream* out) {
  constexpr const char* Names[] = {"NoSong", "Stopped", "Playing"};
  *out << Names[static_cast<int>(status)];
}

namespace soundtest {

namespace fs = std::filesystem;

inline fs::path AssetsDir() {
  return fs::path(NELUP_ASSETS_DIR);
}

// A fresh folder under the system's temporary folder (optionally a sub-folder of
// the given name inside it), removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& leaf = "") {
    std::string pattern = (fs::temp_directory_path() / "nelup-sound-XXXXXX").string();
    Root = ::mkdtemp(pattern.data());
    Folder = leaf.empty() ? Root : Root / leaf;
    fs::create_directories(Folder);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return Folder; }
  std::string Str() const { return Folder.string(); }

 private:
  fs::path Root, Folder;
};

// The General MIDI SoundFonts of Debian's that every test sounding one runs with,
// each by the name it carries in the tests' names: TimGM6mb always (the one the
// README's install brings; where it is missing its tests fail), FluidR3 where it is
// installed. No test relies on which of them the system has as its default.
struct TestSoundFont {
  std::string Name;
  fs::path File;
};

inline void PrintTo(const TestSoundFont& font, std::ostream* out) {
  *out << font.Name;
}

inline std::vector<TestSoundFont> TestSoundFonts() {
  const fs::path folder = "/usr/share/sounds/sf2";
  std::vector<TestSoundFont> fonts = {{"TimGM6mb", folder / "TimGM6mb.sf2"}};
  if (fs::exists(folder / "FluidR3_GM.sf2"))
    fonts.push_back({"FluidR3", folder / "FluidR3_GM.sf2"});
  return fonts;
}

// Names a test instance after its SoundFont.
struct NamedAfterSoundFont {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.Name;
  }
};

// Names an instance of (SoundFont, case) after the case, as caseName gives it, and
// then the SoundFont.
template <typename CaseName>
auto NamedAfterCaseAndSoundFont(CaseName caseName) {
  return [caseName](const auto& info) {
    return std::string(caseName(std::get<1>(info.param))) + "_" + std::get<0>(info.param).Name;
  };
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void CopyAssets(const fs::path& to) {
  for (const char* name :
       {"Nelup1.mid", "Nelup2.mid", "Nelup3.mid", "Nelup1.wav", "Nelup2.wav", "Nelup3.wav"}) {
    fs::copy_file(AssetsDir() / name, to / name, fs::copy_options::overwrite_existing);
  }
}

// A SoundFont folder, as the synthesiser is given one, holding only the given
// SoundFont as its default.
class SoundFontFolder {
 public:
  explicit SoundFontFolder(const TestSoundFont& font) {
    fs::create_symlink(font.File, Dir.Path() / "default-GM.sf2");
  }
  std::string Str() const { return Dir.Str(); }
  const fs::path& Path() const { return Dir.Path(); }

 private:
  TempDir Dir;
};

// Routes the next OpenSound to a file: 16-bit stereo frames as they leave the mixer.
// Called while no other thread runs: before the test's first Sound, or after the
// last one has closed and shut SDL's audio down with its threads.
inline void RecordTo(const fs::path& file) {
  // NOLINTBEGIN(concurrency-mt-unsafe)
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  // NOLINTEND(concurrency-mt-unsafe)
}

// Waits until count() has come to at least `wanted` (the frames recorded, say). A
// count that stays short of it for half a minute (an audio thread that no longer
// mixes) ends the test with what it waited for, instead of hanging it; however slow
// the machine, a count that moves at all is waited for.
template <typename Count>
void WaitForCount(Count count, uint64_t wanted, const std::string& what) {
  constexpr auto StillFor = std::chrono::seconds(30);
  uint64_t seen = count();
  auto movedAt = std::chrono::steady_clock::now();
  while (seen < wanted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint64_t now = count();
    if (now != seen) {
      seen = now;
      movedAt = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - movedAt > StillFor) {
      throw std::runtime_error("gave up waiting for " + what + " to reach " +
                               std::to_string(wanted) + ": it stayed at " + std::to_string(seen) +
                               " for 30 s");
    }
  }
}

// Waits until the condition holds; one that has not held after two minutes (a
// thread that never comes to it) ends the test instead of hanging it.
template <typename Condition>
void WaitUntil(Condition condition, const std::string& what) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      throw std::runtime_error("gave up waiting for " + what);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// So many frames of the synthesiser's output, pulled in the mixer's buffers as the
// audio thread pulls them.
inline std::vector<int16_t> RenderFrames(MidiService& midi, uint64_t frames) {
  std::vector<int16_t> pcm(2 * frames);
  for (size_t at = 0; at < pcm.size(); at += 2 * MixerBufferFrames) {
    const int count = int(std::min<size_t>(MixerBufferFrames, (pcm.size() - at) / 2));
    MidiRender(midi, pcm.data() + at, count);
  }
  return pcm;
}

inline std::vector<int16_t> RenderSeconds(MidiService& midi, double seconds) {
  return RenderFrames(midi, uint64_t(seconds * MixerSampleRate));
}

// One of our songs, Nelup1.mid to Nelup3.mid.
inline fs::path OurSongFile(int number) {
  return AssetsDir() / ("Nelup" + std::to_string(number) + ".mid");
}

// A pass of the song through the song slot as the game plays it, from a synthesiser
// that has never sounded, and so many frames of the next pass after it; the slot
// is closed and silent again afterwards.
inline std::vector<int16_t> RenderPass(MidiService& midi, const fs::path& song,
                                       uint64_t after = 0) {
  MidiOpen(midi, song.string());
  MidiPlayFromStart(midi);
  auto pcm = RenderFrames(midi, MidiSongFrames(midi) + after);
  MidiClose(midi);
  MidiRender(midi, std::vector<int16_t>(2 * MixerBufferFrames).data(), MixerBufferFrames);
  return pcm;
}

// The samples of one of our effects, Nelup1.wav to Nelup3.wav (mono, at the mixer's
// rate, which plays each on both channels as it is); empty when it cannot be read.
inline std::vector<int16_t> OurEffectSamples(int number) {
  const auto bytes = ReadBytes(AssetsDir() / ("Nelup" + std::to_string(number) + ".wav"));
  std::vector<int16_t> samples;
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(int16_t(bytes[at] | bytes[at + 1] << 8));
  }
  return samples;
}

// Interleaved stereo samples of a recording.
inline std::vector<int16_t> ReadRecording(const fs::path& file) {
  const auto bytes = ReadBytes(file);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// Root mean square over frames [from, to) of both channels, in sample units.
inline double Rms(const std::vector<int16_t>& pcm, uint64_t from, uint64_t to) {
  to = std::min<uint64_t>(to, pcm.size() / 2);
  if (from >= to) return 0;
  double sum = 0;
  for (uint64_t i = 2 * from; i < 2 * to; ++i) sum += double(pcm[i]) * pcm[i];
  return std::sqrt(sum / double(2 * (to - from)));
}

inline int PeakAbs(const std::vector<int16_t>& pcm, uint64_t from, uint64_t to) {
  to = std::min<uint64_t>(to, pcm.size() / 2);
  int peak = 0;
  for (uint64_t i = 2 * from; i < 2 * to; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
  return peak;
}

// The strength of one frequency over frames [from, to) of the left channel (Goertzel).
inline double ToneLevel(const std::vector<int16_t>& pcm, uint64_t from, uint64_t to, double hz,
                        int rate) {
  to = std::min<uint64_t>(to, pcm.size() / 2);
  const double w = 2 * M_PI * hz / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (uint64_t i = from; i < to; ++i) {
    const double s0 = pcm[2 * i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return std::sqrt(std::max(0.0, power)) / double(std::max<uint64_t>(1, to - from));
}

// The first frame at or after `from` where the level over 5 ms rises above `floor`.
inline uint64_t FirstSound(const std::vector<int16_t>& pcm, uint64_t from, double floor, int rate) {
  const uint64_t window = rate / 200;
  for (uint64_t f = from; f + window <= pcm.size() / 2; f += window / 5) {
    if (Rms(pcm, f, f + window) > floor) return f;
  }
  return UINT64_MAX;
}

// The first frame at or after `from` where a note strikes: the level over 5 ms
// rises above `floor` and to four times that of the 30 ms before.
inline uint64_t FirstOnset(const std::vector<int16_t>& pcm, uint64_t from, double floor, int rate) {
  const uint64_t window = rate / 200, before = rate * 3 / 100;
  for (uint64_t f = std::max(from, before); f + window <= pcm.size() / 2; f += window / 5) {
    const double level = Rms(pcm, f, f + window);
    if (level > floor && level > 4 * Rms(pcm, f - before, f)) return f;
  }
  return UINT64_MAX;
}

// How well frames [bFrom + lag, + length) of b repeat frames [aFrom, + length) of a,
// both channels, for the lag within ±maxLag that fits best: the normalised
// correlation (1 for the same samples, whatever their level) and that lag.
struct Match {
  double Correlation = 0;
  int64_t Lag = 0;
};

inline Match BestMatch(const std::vector<int16_t>& a, uint64_t aFrom, const std::vector<int16_t>& b,
                       uint64_t bFrom, uint64_t length, int64_t maxLag) {
  Match best{-2, 0};
  if (aFrom + length > a.size() / 2) return best;
  for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
    const int64_t from = int64_t(bFrom) + lag;
    if (from < 0 || uint64_t(from) + length > b.size() / 2) continue;
    double ab = 0, aa = 0, bb = 0;
    for (uint64_t i = 0; i < 2 * length; ++i) {
      const double x = a[2 * aFrom + i], y = b[2 * uint64_t(from) + i];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (c > best.Correlation) best = {c, lag};
  }
  return best;
}

inline Match BestMatch(const std::vector<int16_t>& pcm, uint64_t aFrom, uint64_t bFrom,
                       uint64_t length, int64_t maxLag) {
  return BestMatch(pcm, aFrom, pcm, bFrom, length, maxLag);
}

// A one-track Standard MIDI File at 120 beats a minute (960 ticks a second) of the
// given events, each a delta time in ticks and its bytes; the End of Track follows
// the last one after endDelta ticks.
struct TimedEvent {
  uint32_t Delta;
  std::vector<uint8_t> Bytes;
};

inline std::vector<uint8_t> SongOf(const std::vector<TimedEvent>& events, uint32_t endDelta) {
  const auto vlq = [](std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[4];
    int n = 0;
    do {
      buf[n++] = v & 0x7F;
      v >>= 7;
    } while (v);
    while (n--) out.push_back(buf[n] | (n ? 0x80 : 0));
  };
  std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500000 us a beat
  for (const auto& e : events) {
    vlq(track, e.Delta);
    track.insert(track.end(), e.Bytes.begin(), e.Bytes.end());
  }
  vlq(track, endDelta);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                               0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// One note of the given General MIDI program from the start, held for noteTicks,
// and the song's last event at endTicks.
inline std::vector<uint8_t> TinySong(int program, uint32_t noteTicks, uint32_t endTicks,
                                     int pitch = 72) {
  return SongOf({{0, {0xC0, uint8_t(program)}},
                 {0, {0x90, uint8_t(pitch), 100}},
                 {noteTicks, {0x80, uint8_t(pitch), 0}}},
                endTicks - noteTicks);
}

// Deterministic noise for the corrupt-file cases.
inline std::vector<uint8_t> NoiseBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return out;
}

}  // namespace soundtest
