// The mix as the game plays it, with each of Debian's General MIDI SoundFonts: no
// effect ever takes the sum over full scale, whatever moment of the stage song it
// starts at; the songs have some room (a reverb that rings out in a second or so,
// a light chorus) and are spread between the speakers; no song carries an offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/midi_service.h"
#include "loudness.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int Rate = MixerSampleRate;

class Mix : public testing::TestWithParam<TestSoundFont> {
 protected:
  void SetUp() override {
    Midi = MidiCreate(Rate, Folder.Str());
    ASSERT_TRUE(MidiHasSoundFont(*Midi));
  }

  SoundFontFolder Folder{GetParam()};
  MidiServicePtr Midi;
};

// Each effect added to the stage song as the mixer adds it (the same samples on
// both channels, at full volume), started at every block of the mixer's over a
// pass, its last starts running into the next pass: not one sample of the sum
// goes beyond what 16 bits hold.
TEST_P(Mix, NoEffectClipsOverTheStageSongWhereverItStarts) {
  const auto music = RenderPass(*Midi, OurSongFile(1), 2 * Rate);
  const size_t pass = music.size() / 2 - 2 * Rate;
  for (int number : {1, 2, 3}) {
    const auto effect = OurEffectSamples(number);
    ASSERT_FALSE(effect.empty());
    ASSERT_LT(effect.size(), size_t(2 * Rate));
    long clipped = 0;
    int loudest = 0;
    size_t starts = 0;
    for (size_t start = 0; start < pass; start += MixerBufferFrames, ++starts) {
      for (size_t i = 0; i < effect.size(); ++i) {
        for (size_t c = 0; c < 2; ++c) {
          const int sum = music[2 * (start + i) + c] + effect[i];
          loudest = std::max(loudest, std::abs(sum));
          if (sum > 32767 || sum < -32768) ++clipped;
        }
      }
    }
    std::printf(
        "%s: effect %d over the stage song at %zu starts: %ld samples clipped, the "
        "loudest %d\n",
        GetParam().Name.c_str(), number, starts, clipped, loudest);
    EXPECT_EQ(clipped, 0) << "effect " << number;
  }
}

double LeftRightCorrelation(const std::vector<int16_t>& pcm) {
  double lr = 0, ll = 0, rr = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    lr += double(pcm[i]) * pcm[i + 1];
    ll += double(pcm[i]) * pcm[i];
    rr += double(pcm[i + 1]) * pcm[i + 1];
  }
  return ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
}

// The largest offset of either channel over any whole second of the pcm.
double LargestSecondsMean(const std::vector<int16_t>& pcm) {
  double largest = 0;
  for (size_t at = 0; at + 2 * Rate <= pcm.size(); at += 2 * Rate) {
    for (size_t c = 0; c < 2; ++c) {
      double sum = 0;
      for (size_t i = at + c; i < at + 2 * Rate; i += 2) sum += pcm[i];
      largest = std::max(largest, std::abs(sum / Rate));
    }
  }
  return largest;
}

// Each song over a pass: the left and right channels correlate at 0.8 at most (the
// accompaniment spread wide, the reverb and the chorus apart on the two sides), and
// no second of either has a mean beyond 32 steps (-60 dBFS): the high pass on the
// synthesiser's output takes out the offset of the square leads' uneven waves.
TEST_P(Mix, EverySongIsSpreadBetweenTheSpeakersAndCarriesNoOffset) {
  for (int number : {1, 2, 3}) {
    const auto pcm = RenderPass(*Midi, OurSongFile(number));
    const double correlation = LeftRightCorrelation(pcm), offset = LargestSecondsMean(pcm);
    std::printf("%s: song %d's left/right correlation %.3f, its largest one-second mean %.1f\n",
                GetParam().Name.c_str(), number, correlation, offset);
    EXPECT_LE(correlation, 0.8) << "song " << number;
    EXPECT_LE(offset, 32.0) << "song " << number;
  }
}

// A sound sent wholly to the reverb or the chorus (controller 91 or 93 at 127) and
// the same sound sent to neither: the difference is what the effect gives back of
// our send, the SoundFont's own sends cancelling out.
struct GivenBack {
  std::vector<int16_t> Effect, Dry;
};

GivenBack WhatTheEffectGivesBack(MidiService& midi, const std::vector<TimedEvent>& sound,
                                 uint8_t controller, uint32_t ticks) {
  TempDir dir;
  std::vector<std::vector<int16_t>> renders;
  for (const uint8_t send : {uint8_t(127), uint8_t(0)}) {
    std::vector<TimedEvent> events = {{0, {0xB0, 91, 0}},
                                      {0, {0xB0, 93, 0}},
                                      {0, {0xB9, 91, 0}},
                                      {0, {0xB9, 93, 0}},
                                      {0, {0xB0, controller, send}},
                                      {0, {0xB9, controller, send}}};
    uint32_t at = 0;
    for (const auto& e : sound) {
      events.push_back(e);
      at += e.Delta;
    }
    const fs::path file = dir.Path() / "sound.mid";
    WriteBytes(file, SongOf(events, ticks - at));
    renders.push_back(RenderPass(midi, file));
  }
  GivenBack given{std::vector<int16_t>(renders[0].size()), renders[1]};
  for (size_t i = 0; i < given.Effect.size(); ++i) {
    given.Effect[i] = int16_t(renders[0][i] - renders[1][i]);
  }
  return given;
}

double Energy(const std::vector<int16_t>& pcm) {
  double sum = 0;
  for (const int16_t s : pcm) sum += double(s) * s;
  return sum;
}

// A snare drum sent wholly to the reverb (a short, broad sound) rings out in a room:
// its reverb falls by 60 dB in 0.8 to 1.8 s (extrapolated from the first 20 dB of
// its decay) and gives back 6 to 16 dB less energy than the drum itself. A held note
// of the square lead sent wholly to the chorus gets 6 to 16 dB less of it than of
// itself. Both are light beside the songs, whose sends are lower still.
TEST_P(Mix, TheReverbRingsOutInAboutASecondAndTheChorusIsLight) {
  const auto reverb =
      WhatTheEffectGivesBack(*Midi, {{0, {0x99, 38, 110}}, {60, {0x89, 38, 0}}}, 91, 4 * 960);
  std::vector<double> toCome(reverb.Effect.size() / 2 + 1, 0.0);  // the energy still to come
  for (size_t f = reverb.Effect.size() / 2; f-- > 0;) {
    toCome[f] = toCome[f + 1] + double(reverb.Effect[2 * f]) * reverb.Effect[2 * f] +
                double(reverb.Effect[2 * f + 1]) * reverb.Effect[2 * f + 1];
  }
  ASSERT_GT(toCome[0], 0.0) << "the reverb is on";
  const auto when = [&](double db) {
    size_t f = 0;
    while (f + 1 < toCome.size() && 10 * std::log10(toCome[f] / toCome[0]) > db) ++f;
    return double(f) / Rate;
  };
  const double ringsOut = 3 * (when(-25) - when(-5));
  const double reverbUnder = 10 * std::log10(Energy(reverb.Dry) / Energy(reverb.Effect));

  const auto chorus = WhatTheEffectGivesBack(
      *Midi, {{0, {0xC0, 80}}, {0, {0x90, 69, 100}}, {2 * 960, {0x80, 69, 0}}}, 93, 3 * 960);
  ASSERT_GT(Energy(chorus.Effect), 0.0) << "the chorus is on";
  const double chorusUnder = 10 * std::log10(Energy(chorus.Dry) / Energy(chorus.Effect));
  std::printf(
      "%s: the reverb rings out in %.2f s, %.1f dB under the drum; the chorus %.1f dB "
      "under the note\n",
      GetParam().Name.c_str(), ringsOut, reverbUnder, chorusUnder);
  EXPECT_GE(ringsOut, 0.8);
  EXPECT_LE(ringsOut, 1.8);
  EXPECT_GE(reverbUnder, 6.0);
  EXPECT_LE(reverbUnder, 16.0);
  EXPECT_GE(chorusUnder, 6.0);
  EXPECT_LE(chorusUnder, 16.0);
}

INSTANTIATE_TEST_SUITE_P(Sound, Mix, testing::ValuesIn(TestSoundFonts()), NamedAfterSoundFont());

}  // namespace
