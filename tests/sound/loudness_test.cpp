// The balance of our songs and effects lives in the files themselves, so that
// each of Debian's General MIDI SoundFonts gives it: the songs as loud as each
// other, the stage song even from section to section, in every section the tune
// on top and every other part heard under it, and the effects heard over the music
// without jumping out of it. Measured as broadcast meters do (BS.1770), on a pass
// of each song rendered as the game plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "devices/midi_file.h"
#include "devices/midi_service.h"
#include "loudness.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int Rate = MixerSampleRate;

// The song with only its conductor track and the given tracks (counted from 1, the
// first after the conductor).
std::vector<uint8_t> OnlyTheTracks(const std::vector<uint8_t>& file, const std::set<size_t>& keep) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 14);
  int kept = 0;
  for (size_t at = 14, index = 0; at + 8 <= file.size(); ++index) {
    const size_t length = size_t(file[at + 4]) << 24 | size_t(file[at + 5]) << 16 |
                          size_t(file[at + 6]) << 8 | file[at + 7];
    if (index == 0 || keep.contains(index)) {
      out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + 8 + length));
      ++kept;
    }
    at += 8 + length;
  }
  out[10] = uint8_t(kept >> 8);
  out[11] = uint8_t(kept);
  return out;
}

// Each track's name (its first name event), by its number in the file.
std::map<size_t, std::string> TrackNames(const MidiSong& song) {
  std::map<size_t, std::string> names;
  for (size_t t = 1; t < song.Tracks.size(); ++t) {
    for (const auto& e : song.Tracks[t].Events) {
      if (e.Status == 0xFF && e.Data1 == 0x03) {
        names[t] = std::string(e.Meta.begin(), e.Meta.end());
        break;
      }
    }
  }
  return names;
}

// A pass of the song with only the given tracks, rendered as the game plays it.
std::vector<int16_t> RenderTracks(MidiService& midi, const TempDir& dir, int number,
                                  const std::set<size_t>& tracks) {
  const fs::path file = dir.Path() / ("part" + std::to_string(number) + ".mid");
  WriteBytes(file, OnlyTheTracks(ReadBytes(OurSongFile(number)), tracks));
  return RenderPass(midi, file);
}

// One SoundFont, put in a folder of its own as the default, and the three songs
// rendered with it once for all the cases.
class WithSoundFont : public testing::TestWithParam<TestSoundFont> {
 protected:
  void SetUp() override {
    Midi = MidiCreate(Rate, Folder.Str());
    ASSERT_TRUE(MidiHasSoundFont(*Midi));
  }

  const std::vector<int16_t>& Song(int number) {
    auto& pcm = Songs[number];
    if (pcm.empty()) pcm = RenderPass(*Midi, OurSongFile(number));
    return pcm;
  }

  SoundFontFolder Folder{GetParam()};
  MidiServicePtr Midi;
  std::map<int, std::vector<int16_t>> Songs;
};

TEST_P(WithSoundFont, TheThreeSongsAreWithinOneLuOfEachOther) {
  double loudest = -200, softest = 0;
  for (int number : {1, 2, 3}) {
    const double lufs = IntegratedLoudness(Song(number), Rate);
    std::printf("%s: song %d at %.1f LUFS\n", GetParam().Name.c_str(), number, lufs);
    loudest = std::max(loudest, lufs);
    softest = std::min(softest, lufs);
  }
  EXPECT_LE(loudest - softest, 1.0);
  EXPECT_GT(softest, -24.0) << "and loud enough to be heard";
  EXPECT_LT(loudest, -12.0) << "with room for the effects above them";
}

// The stage song's six eight-bar sections each carry the tune on another lead
// (the intro on the ocarina over the strings).
TEST_P(WithSoundFont, TheStageSongsLeadsAreWithinThreeLuAndItsRangeAtMostFive) {
  const auto& pcm = Song(1);
  const size_t section = pcm.size() / 2 / 6;
  double loudest = -200, softest = 0;
  for (size_t i = 0; i < 6; ++i) {
    const double lufs = IntegratedLoudness(pcm, Rate, i * section, (i + 1) * section);
    std::printf("%s: song 1, section %zu at %.1f LUFS\n", GetParam().Name.c_str(), i + 1, lufs);
    loudest = std::max(loudest, lufs);
    softest = std::min(softest, lufs);
  }
  EXPECT_LE(loudest - softest, 3.0);
  const double range = LoudnessRange(pcm, Rate);
  std::printf("%s: song 1's loudness range %.1f LU\n", GetParam().Name.c_str(), range);
  EXPECT_LE(range, 5.0);
}

// The strings alone, where they play, are no more than 12 LU under the whole song.
TEST_P(WithSoundFont, TheStringsAreHeardInEverySong) {
  TempDir dir;
  for (int number : {1, 2, 3}) {
    const auto song = ParseMidiFile(ReadBytes(OurSongFile(number)));
    ASSERT_TRUE(song.has_value());
    std::set<size_t> strings;
    for (const auto& [track, name] : TrackNames(*song)) {
      if (name == "Strings") strings.insert(track);
    }
    ASSERT_EQ(strings.size(), 1u) << "song " << number;
    const auto alone = RenderTracks(*Midi, dir, number, strings);
    ASSERT_EQ(alone.size(), Song(number).size());
    // Where the strings play: the 400 ms blocks of their part that pass the gate.
    const double under = IntegratedLoudness(Song(number), Rate) - IntegratedLoudness(alone, Rate);
    std::printf("%s: song %d's strings %.1f LU under the whole song\n", GetParam().Name.c_str(),
                number, under);
    EXPECT_LT(under, 12.0) << "song " << number;
  }
}

// Each effect as the mixer plays it over the stage song, started at every block of
// the mixer's over a pass: the blip over the song, the other two where the game
// stops the song for them (heard alone, where the song would have gone on). Its
// lift is the most that it raises the momentary loudness (400 ms windows, every
// 10 ms) of what is heard above the song's own in the same window; the median lift
// over all the starts is 2 to 4 LU: heard over the music, never jumping out of it.
TEST_P(WithSoundFont, EachEffectLiftsTheStageSongsMomentaryLoudnessByTwoToFourLu) {
  struct Effect {
    int Number;
    bool StopsTheSong;
  };
  const size_t window = Rate * 4 / 10, hop = Rate / 100;
  const auto music = RenderPass(*Midi, OurSongFile(1), 2 * Rate);
  const size_t frames = music.size() / 2, pass = frames - 2 * Rate;
  const auto left = KWeighted(music, 2, 0, Rate), right = KWeighted(music, 2, 1, Rate);
  std::vector<double> musicEnergy(frames + 1, 0.0);  // summed to each frame, both channels
  for (size_t f = 0; f < frames; ++f) {
    musicEnergy[f + 1] = musicEnergy[f] + left[f] * left[f] + right[f] * right[f];
  }
  for (const Effect effect : {Effect{1, false}, Effect{2, true}, Effect{3, true}}) {
    const auto samples = OurEffectSamples(effect.Number);
    ASSERT_FALSE(samples.empty());
    ASSERT_LT(samples.size(), size_t(2 * Rate));
    const auto weighted = KWeighted(samples, 1, 0, Rate);
    const size_t length = weighted.size();
    std::vector<double> lifts;
    std::vector<double> added(length + 1);  // what the effect adds to the energy heard
    for (size_t start = 0; start < pass; start += MixerBufferFrames) {
      for (size_t i = 0; i < length; ++i) {
        const double e = weighted[i], l = left[start + i], r = right[start + i];
        const double heard =
            effect.StopsTheSong ? 2 * e * e : (l + e) * (l + e) + (r + e) * (r + e);
        added[i + 1] = added[i] + heard - (effect.StopsTheSong ? 0 : l * l + r * r);
      }
      double lift = -200;
      for (size_t from = start + hop > window ? start + hop - window : 0;
           from < start + length && from + window <= frames; from += hop) {
        const size_t to = from + window;
        const double song = musicEnergy[to] - musicEnergy[from];
        const size_t in = std::max(from, start) - start, out = std::min(to, start + length) - start;
        double heard = added[out] - added[in];
        if (effect.StopsTheSong) {
          heard += musicEnergy[std::min(to, start)] - musicEnergy[std::min(from, start)];
        } else {
          heard += song;
        }
        lift = std::max(lift,
                        detail::Lufs(heard / double(window)) - detail::Lufs(song / double(window)));
      }
      lifts.push_back(lift);
    }
    std::sort(lifts.begin(), lifts.end());
    const double median = lifts[lifts.size() / 2];
    std::printf(
        "%s: effect %d lifts the stage song by %.1f LU (median of %zu starts; 10%% "
        "of them under %.1f, 10%% over %.1f)\n",
        GetParam().Name.c_str(), effect.Number, median, lifts.size(), lifts[lifts.size() / 10],
        lifts[lifts.size() * 9 / 10]);
    EXPECT_GE(median, 2.0) << "effect " << effect.Number;
    EXPECT_LE(median, 4.0) << "effect " << effect.Number;
  }
}

INSTANTIATE_TEST_SUITE_P(Sound, WithSoundFont, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

// --- Each part in each section --------------------------------------------------

// A stretch of a song and the parts (by their track names) that carry its tune.
struct Section {
  int Song;
  int FirstBar, LastBar;  // counted from 1, both included
  std::vector<std::string> Tune;
};

// Every bar of each song, in order: where two parts carry the tune together they
// are measured together.
const std::vector<Section> Sections = {
    {1, 1, 8, {"Ocarina"}},
    {1, 9, 16, {"Lead"}},
    {1, 17, 24, {"Music box", "Lead harmony"}},
    {1, 25, 32, {"Ocarina"}},
    {1, 33, 40, {"Lead"}},
    {1, 41, 48, {"Music box", "Lead harmony"}},
    {2, 1, 4, {"Trumpet"}},
    {2, 5, 12, {"Trumpet"}},
    {2, 13, 16, {"Trumpet", "Tubular bells"}},
    {3, 1, 4, {"Music box"}},
    {3, 5, 12, {"Lead"}},
    {3, 13, 20, {"Lead"}},
    {3, 21, 24, {"Music box", "Lead"}},
};

// Whether the track plays a note in ticks [from, to).
bool PlaysIn(const MidiTrack& track, uint32_t from, uint32_t to) {
  return std::any_of(track.Events.begin(), track.Events.end(), [&](const MidiEvent& e) {
    return (e.Status & 0xF0) == 0x90 && e.Status < 0xF0 && e.Data2 > 0 && e.Tick >= from &&
           e.Tick < to;
  });
}

class PartBalance : public testing::TestWithParam<std::tuple<TestSoundFont, int>> {
 protected:
  SoundFontFolder Folder{std::get<0>(GetParam())};
};

// Each part alone, and the tune's parts together, rendered as the game plays them;
// each measured over each section where it plays. In every section the tune stands
// at least 3 LU above each other part (on top), and no part the arrangement plays
// there is more than 15 LU under the tune (heard).
TEST_P(PartBalance,
       InEverySectionTheTuneIsAtLeastThreeLuAboveEachPartAndNoneIsMoreThanFifteenUnder) {
  const auto& [font, number] = GetParam();
  const auto bytes = ReadBytes(OurSongFile(number));
  const auto song = ParseMidiFile(bytes);
  ASSERT_TRUE(song.has_value());
  const auto names = TrackNames(*song);
  auto midi = MidiCreate(Rate, Folder.Str());
  ASSERT_TRUE(MidiHasSoundFont(*midi));
  TempDir dir;
  std::map<size_t, std::vector<int16_t>> parts;
  for (const auto& [track, name] : names) parts[track] = RenderTracks(*midi, dir, number, {track});

  const uint32_t bar = 4 * uint32_t(song->Division);
  const auto frameOf = [&](uint32_t tick) {
    return size_t(std::llround(MidiTickSeconds(*song, tick) * Rate));
  };
  int nextBar = 1;
  for (const Section& section : Sections) {
    if (section.Song != number) continue;
    EXPECT_EQ(section.FirstBar, nextBar) << "the sections follow each other";
    nextBar = section.LastBar + 1;
    const uint32_t fromTick = uint32_t(section.FirstBar - 1) * bar;
    const uint32_t toTick = uint32_t(section.LastBar) * bar;
    const size_t from = frameOf(fromTick), to = frameOf(toTick);
    std::set<size_t> tune;
    for (const auto& [track, name] : names) {
      if (std::find(section.Tune.begin(), section.Tune.end(), name) != section.Tune.end()) {
        tune.insert(track);
        EXPECT_TRUE(PlaysIn(song->Tracks[track], fromTick, toTick)) << name << " carries the tune";
      }
    }
    ASSERT_EQ(tune.size(), section.Tune.size()) << "bars " << section.FirstBar;
    const double top = IntegratedLoudness(RenderTracks(*midi, dir, number, tune), Rate, from, to);
    std::string line;
    for (const auto& [track, name] : names) {
      if (tune.contains(track) || !PlaysIn(song->Tracks[track], fromTick, toTick)) continue;
      const double under = top - IntegratedLoudness(parts[track], Rate, from, to);
      char figure[16];
      std::snprintf(figure, sizeof figure, " %.1f", under);
      line += " " + name + figure;
      EXPECT_GE(under, 3.0) << name << " in bars " << section.FirstBar << "-" << section.LastBar;
      EXPECT_LE(under, 15.0) << name << " in bars " << section.FirstBar << "-" << section.LastBar;
    }
    std::printf("%s: song %d, bars %d-%d: the tune at %.1f LUFS; under it by LU:%s\n",
                font.Name.c_str(), number, section.FirstBar, section.LastBar, top, line.c_str());
  }
  EXPECT_EQ(uint32_t(nextBar - 1) * bar, MidiSongTicks(*song)) << "to the song's end";
}

INSTANTIATE_TEST_SUITE_P(
    Sound, PartBalance,
    testing::Combine(testing::ValuesIn(TestSoundFonts()), testing::Values(1, 2, 3)),
    NamedAfterCaseAndSoundFont([](int song) { return "Nelup" + std::to_string(song); }));

// The meter itself, against what BS.1770 fixes: a 1 kHz sine at full scale on one
// channel reads -3.01 LUFS, on both 0 LUFS; a fixed step in level moves the
// reading by that step; the loudness range of a sound that steps by 6 dB for
// equal times is 6 LU.
TEST(Meter, ReadsWhatTheStandardFixes) {
  const auto sine = [](double amplitude, bool both, double seconds) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < int(seconds * Rate); ++i) {
      const auto v = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 1000 * i / Rate)));
      pcm.insert(pcm.end(), {v, int16_t(both ? v : 0)});
    }
    return pcm;
  };
  EXPECT_NEAR(IntegratedLoudness(sine(1.0, false, 5), Rate), -3.01, 0.1);
  EXPECT_NEAR(IntegratedLoudness(sine(1.0, true, 5), Rate), 0.0, 0.1);
  EXPECT_NEAR(IntegratedLoudness(sine(0.1, true, 5), Rate), -20.0, 0.1);
  auto steps = sine(0.5, true, 20);
  const auto soft = sine(0.25, true, 20);
  steps.insert(steps.end(), soft.begin(), soft.end());
  EXPECT_NEAR(LoudnessRange(steps, Rate), 6.0, 0.2);
}

}  // namespace
