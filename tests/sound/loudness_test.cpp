// The balance of our songs and effects lives in the files themselves, so that
// each of Debian's General MIDI SoundFonts gives it: the songs as loud as each
// other, the stage song even from section to section, the strings heard, and the
// effects standing out of the music. Measured as broadcast meters do (BS.1770),
// on a pass of each song rendered as the game plays it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "devices/midi_file.h"
#include "devices/midi_service.h"
#include "loudness.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int Rate = MixerSampleRate;

std::vector<int16_t> RenderPass(MidiService& midi, const fs::path& song) {
  MidiOpen(midi, song.string());
  MidiPlayFromStart(midi);
  auto pcm = RenderFrames(midi, MidiSongFrames(midi));
  MidiClose(midi);
  MidiRender(midi, std::vector<int16_t>(2 * MixerBufferFrames).data(), MixerBufferFrames);
  return pcm;
}

fs::path SongFile(int number) {
  return AssetsDir() / ("Nelup" + std::to_string(number) + ".mid");
}

// The song with only its conductor track and the tracks of the named part.
std::vector<uint8_t> OnlyThePart(const std::vector<uint8_t>& file, const std::string& part) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 14);
  int kept = 0;
  for (size_t at = 14, index = 0; at + 8 <= file.size(); ++index) {
    const size_t length = size_t(file[at + 4]) << 24 | size_t(file[at + 5]) << 16 |
                          size_t(file[at + 6]) << 8 | file[at + 7];
    const std::string body(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    if (index == 0 || body.find(part) != std::string::npos) {
      out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + 8 + length));
      ++kept;
    }
    at += 8 + length;
  }
  out[10] = uint8_t(kept >> 8);
  out[11] = uint8_t(kept);
  return out;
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
    if (pcm.empty()) pcm = RenderPass(*Midi, SongFile(number));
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
// (the intro on the flute over the strings).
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
  for (int number : {1, 2, 3}) {
    const auto strings = RenderPass(*Midi, [&] {
      const fs::path file = Folder.Path() / ("strings" + std::to_string(number) + ".mid");
      WriteBytes(file, OnlyThePart(ReadBytes(SongFile(number)), "Strings"));
      return file;
    }());
    ASSERT_EQ(strings.size(), Song(number).size());
    // Where the strings play: the 400 ms blocks of their part that pass the gate.
    const double alone = IntegratedLoudness(strings, Rate);
    const double whole = IntegratedLoudness(Song(number), Rate);
    std::printf("%s: song %d's strings at %.1f LU against the whole song\n",
                GetParam().Name.c_str(), number, alone - whole);
    EXPECT_GT(alone, whole - 12.0) << "song " << number;
  }
}

// Each effect, over its own length and as the mixer plays it (on both channels),
// stands 3 to 8 LU above the stage song it sounds over or ends.
TEST_P(WithSoundFont, TheEffectsStandThreeToEightLuAboveTheStageSong) {
  const double music = IntegratedLoudness(Song(1), Rate);
  for (int number : {1, 2, 3}) {
    const auto bytes = ReadBytes(AssetsDir() / ("Nelup" + std::to_string(number) + ".wav"));
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> stereo;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
      const auto sample = int16_t(bytes[at] | bytes[at + 1] << 8);
      stereo.insert(stereo.end(), {sample, sample});
    }
    const double above = WholeLoudness(stereo, Rate) - music;
    std::printf("%s: effect %d at %.1f LU above the stage song\n", GetParam().Name.c_str(), number,
                above);
    EXPECT_GE(above, 3.0) << "effect " << number;
    EXPECT_LE(above, 8.0) << "effect " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Sound, WithSoundFont, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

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
