// Our songs and effects checked without an audio device: the songs are whole
// Standard MIDI Files of the right length that loop on a bar line and render to
// sound up to their last event; the song slot answers as the music watch expects;
// damaged song files are turned away; the effects are clean 16-bit PCM.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "devices/midi_file.h"
#include "devices/midi_service.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

// The rate the game renders at.
constexpr int Rate = MixerSampleRate;

struct SongCase {
  int Number;
  double MinSeconds, MaxSeconds;
};

void PrintTo(const SongCase& c, std::ostream* out) {
  *out << "Nelup" << c.Number << ".mid";
}

class OurSong : public testing::TestWithParam<SongCase> {
 protected:
  static fs::path File() {
    return AssetsDir() / ("Nelup" + std::to_string(GetParam().Number) + ".mid");
  }
};

TEST_P(OurSong, IsAWholeFileWithMelodyAccompanimentAndDrumsEndingOnABarLine) {
  const auto bytes = ReadBytes(File());
  const auto song = ParseMidiFile(bytes);
  ASSERT_TRUE(song.has_value());
  EXPECT_EQ(song->Format, 1);

  std::map<int, int> notesByChannel;
  std::set<int> programmed;
  std::map<std::pair<int, int>, int> held;  // (channel, key) -> notes sounding
  bool fourFour = false;
  const uint32_t end = MidiSongTicks(*song);
  for (const auto& track : song->Tracks) {
    ASSERT_FALSE(track.Events.empty());
    EXPECT_EQ(track.Events.back().Tick, end) << "every track runs to the last bar line";
    for (const auto& e : track.Events) {
      if (e.Status == 0xFF && e.Data1 == 0x58) fourFour = e.Meta.size() == 4 && e.Meta[0] == 4;
      if (e.Status >= 0xF0) continue;
      const int channel = e.Status & 0x0F, kind = e.Status & 0xF0;
      if (kind == 0xC0) programmed.insert(channel);
      if (kind == 0x90 && e.Data2 > 0) {
        ++notesByChannel[channel];
        ++held[{channel, e.Data1}];
      } else if (kind == 0x80 || kind == 0x90) {
        --held[{channel, e.Data1}];
      }
    }
  }
  EXPECT_TRUE(fourFour);
  EXPECT_EQ(end % (4 * song->Division), 0u) << "the song loops on a whole bar";
  for (const auto& [key, count] : held) EXPECT_EQ(count, 0) << "a note left sounding";

  EXPECT_GT(notesByChannel[9], 32) << "drums on channel 10";
  int melodic = 0;
  for (const auto& [channel, count] : notesByChannel) {
    if (channel == 9) continue;
    ++melodic;
    EXPECT_TRUE(programmed.count(channel)) << "channel " << channel << " chooses its instrument";
  }
  EXPECT_GE(melodic, 3) << "melody, harmony and bass";

  const double seconds = MidiTickSeconds(*song, end);
  EXPECT_GE(seconds, GetParam().MinSeconds);
  EXPECT_LE(seconds, GetParam().MaxSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, OurSong, testing::Values(SongCase{1, 40, 90}, SongCase{2, 20, 40}, SongCase{3, 30, 60}),
    [](const auto& info) { return "Nelup" + std::to_string(info.param.Number); });

// Each of our songs with each SoundFont.
class OurSongPlayed : public testing::TestWithParam<std::tuple<TestSoundFont, int>> {
 protected:
  static fs::path File() {
    return AssetsDir() / ("Nelup" + std::to_string(std::get<1>(GetParam())) + ".mid");
  }
  SoundFontFolder Fonts{std::get<0>(GetParam())};
};

// Renders a pass of the song and the start of the next through the song slot:
// sound all the way, no clipping, and the next pass beginning where the last
// event falls, as the first one did.
TEST_P(OurSongPlayed, RendersAudiblyAndLoopsAtItsLastEventWithoutClipping) {
  auto midi = MidiCreate(Rate, Fonts.Str());
  ASSERT_TRUE(MidiHasSoundFont(*midi));
  const auto song = ParseMidiFile(ReadBytes(File()));
  ASSERT_TRUE(song.has_value());
  const double seconds = MidiTickSeconds(*song, MidiSongTicks(*song));

  MidiOpen(*midi, File().string());
  ASSERT_EQ(MidiSongStatus(*midi), SongStatus::Stopped);
  const uint64_t pass = MidiSongFrames(*midi);
  EXPECT_NEAR(double(pass) / Rate, seconds, 0.001);
  MidiPlayFromStart(*midi);
  const auto pcm = RenderSeconds(*midi, double(pass) / Rate + 3.5);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Playing) << "on into its next pass";

  const uint64_t window = 2 * Rate;
  for (uint64_t from = 0; from + window <= pcm.size() / 2; from += window / 2) {
    EXPECT_GT(Rms(pcm, from, from + window), 300.0) << "quiet at " << double(from) / Rate << " s";
  }
  EXPECT_LT(PeakAbs(pcm, 0, pcm.size() / 2), 32000) << "clipping";
  EXPECT_GT(Rms(pcm, 0, pcm.size() / 2), 1000.0);

  // The next pass's first seconds, once the last pass's notes and their reverb have
  // died away, are the first pass's own, shifted by at most 5 ms; but for what the
  // reverb and the chorus give back, whose delays sway differently at each pass.
  const auto match = BestMatch(pcm, 2 * Rate, pass + 2 * Rate, Rate, Rate / 200);
  std::printf("%s: song %d's next pass %.3f alike, %lld frames off\n",
              std::get<0>(GetParam()).Name.c_str(), std::get<1>(GetParam()), match.Correlation,
              static_cast<long long>(match.Lag));
  EXPECT_GT(match.Correlation, 0.95);
  EXPECT_LE(std::abs(match.Lag), Rate / 200) << "frames late";
}

INSTANTIATE_TEST_SUITE_P(
    Songs, OurSongPlayed,
    testing::Combine(testing::ValuesIn(TestSoundFonts()), testing::Values(1, 2, 3)),
    NamedAfterCaseAndSoundFont([](int song) { return "Nelup" + std::to_string(song); }));

// --- The song slot ------------------------------------------------------------

// The song slot on each SoundFont, in a folder that holds only that one.
class SongSlot : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

TEST_P(SongSlot, AnswersStoppedOnlyWithASongOpenAndNotPlaying) {
  TempDir dir;
  WriteBytes(dir.Path() / "tiny.mid", TinySong(0, 480, 960));
  auto midi = MidiCreate(Rate, Fonts.Str());

  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::NoSong) << "no song open";
  MidiClose(*midi);  // nothing open: no harm
  MidiPlayFromStart(*midi);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::NoSong);
  EXPECT_EQ(Rms(RenderSeconds(*midi, 0.1), 0, Rate), 0.0);

  MidiOpen(*midi, (dir.Path() / "tiny.mid").string());
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Stopped) << "just opened";
  EXPECT_EQ(Rms(RenderSeconds(*midi, 0.2), 0, Rate), 0.0) << "opening does not play";
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Stopped);

  MidiPlayFromStart(*midi);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Playing);
  EXPECT_GT(Rms(RenderSeconds(*midi, 0.2), 0, Rate), 100.0);

  MidiClose(*midi);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::NoSong);
  const auto after = RenderSeconds(*midi, 0.1);
  EXPECT_EQ(Rms(after, 300, after.size() / 2), 0.0) << "silent a few milliseconds after the close";
}

// A strings note released just before the end rings on for a long while: the
// next pass begins at the last event all the same, over the ringing note.
TEST_P(SongSlot, LoopsAtItsLastEventWhileItsVoicesStillRing) {
  TempDir dir;
  WriteBytes(dir.Path() / "ring.mid", TinySong(48, 720, 960));  // ends at 1.0 s
  auto midi = MidiCreate(Rate, Fonts.Str());
  MidiOpen(*midi, (dir.Path() / "ring.mid").string());
  EXPECT_EQ(MidiSongFrames(*midi), uint64_t(Rate));
  MidiPlayFromStart(*midi);

  const auto pcm = RenderSeconds(*midi, 3.2);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Playing);
  for (int second = 1; second <= 3; ++second) {
    const uint64_t seam = uint64_t(second) * Rate;
    EXPECT_GT(Rms(pcm, seam - Rate / 100, seam), 20.0) << "the last note rings into the seam";
    EXPECT_GT(Rms(pcm, seam + Rate / 20, seam + Rate / 10), 300.0) << "pass " << second + 1;
  }
}

// A song that leaves the synthesiser in an odd state — another instrument on a
// channel, the volume down, the sustain pedal and the pitch wheel pushed, notes
// held — and is closed in the middle: the next song, which chooses no instrument
// of its own, sounds sample for sample as it does on a synthesiser that has never
// played, whether it is opened once the old one has faded or while it still sounds.
// (FluidSynth passes some of a voice's state on to the next note that takes the
// voice, which no reset of the channels clears.)
TEST_P(SongSlot, ANewSongSoundsExactlyAsOnASynthesiserThatNeverPlayed) {
  TempDir dir;
  std::vector<TimedEvent> odd;
  for (uint8_t c : {0, 1, 9}) {
    odd.push_back({0, {uint8_t(0xC0 | c), 81}});
    odd.push_back({0, {uint8_t(0xB0 | c), 7, 40}});
    odd.push_back({0, {uint8_t(0xB0 | c), 64, 127}});
    odd.push_back({0, {uint8_t(0xB0 | c), 1, 127}});
    odd.push_back({0, {uint8_t(0xE0 | c), 0x7F, 0x7F}});
    odd.push_back({0, {uint8_t(0x90 | c), 60, 120}});
  }
  WriteBytes(dir.Path() / "odd.mid", SongOf(odd, 4 * 960));
  // The piano on channel 1 and the drum kit, each General MIDI's default.
  WriteBytes(dir.Path() / "plain.mid", SongOf({{0, {0x90, 64, 100}},
                                               {0, {0x99, 38, 100}},
                                               {240, {0x80, 64, 0}},
                                               {0, {0x89, 38, 0}},
                                               {240, {0x90, 67, 100}},
                                               {480, {0x80, 67, 0}}},
                                              960));
  const std::string plain = (dir.Path() / "plain.mid").string();
  auto fresh = MidiCreate(Rate, Fonts.Str());
  MidiOpen(*fresh, plain);
  MidiPlayFromStart(*fresh);
  const auto expected = RenderSeconds(*fresh, 0.6);
  ASSERT_GT(Rms(expected, 0, expected.size() / 2), 300.0);

  for (const bool faded : {true, false}) {
    SCOPED_TRACE(faded ? "opened once the old song has faded" : "opened while it sounds");
    auto midi = MidiCreate(Rate, Fonts.Str());
    MidiOpen(*midi, (dir.Path() / "odd.mid").string());
    MidiPlayFromStart(*midi);
    const auto before =
        RenderSeconds(*midi, 0.5 + 37.0 / Rate);  // ends in the middle of a synth block
    ASSERT_GT(Rms(before, 0, before.size() / 2), 300.0);
    std::vector<int16_t> fade;
    if (faded) {
      MidiClose(*midi);
      fade = RenderSeconds(*midi, 0.05);
      EXPECT_EQ(Rms(fade, Rate / 100, fade.size() / 2), 0.0) << "silent once the fade is over";
    }
    MidiOpen(*midi, plain);
    MidiPlayFromStart(*midi);
    auto after = RenderSeconds(*midi, 0.6 + (faded ? 0 : 256.0 / Rate));
    if (!faded) {
      // The old song fades out first, over its first 256 frames.
      fade.assign(after.begin(), after.begin() + 2 * 256);
      after.erase(after.begin(), after.begin() + 2 * 256);
    }
    // The fade falls from the level before the close without a step.
    EXPECT_LT(PeakAbs(fade, 0, 8),
              PeakAbs(before, before.size() / 2 - 64, before.size() / 2) + 200);
    EXPECT_EQ(after, expected);
  }
}

TEST(SongSlotWithoutSoundFont, EveryOpenFails) {
  TempDir empty;
  auto midi = MidiCreate(Rate, empty.Str());
  EXPECT_FALSE(MidiHasSoundFont(*midi));
  MidiOpen(*midi, (AssetsDir() / "Nelup3.mid").string());
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::NoSong);
  MidiPlayFromStart(*midi);
  EXPECT_EQ(Rms(RenderSeconds(*midi, 0.2), 0, Rate), 0.0);
}

TEST_P(SongSlot, FindsAnotherSoundFontInTheFolderWithoutTheDefaultOne) {
  TempDir dir;
  fs::copy_file(GetParam().File, dir.Path() / "Other.sf2");
  WriteBytes(dir.Path() / "Broken.sf2", NoiseBytes(1000, 7));  // tried first, turned away
  auto midi = MidiCreate(Rate, dir.Str());
  EXPECT_TRUE(MidiHasSoundFont(*midi));
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, SongSlot, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

// --- Damaged song files -------------------------------------------------------

// Every cut of a small song, and cuts all through our songs and at their very ends.
TEST(SongFile, ATruncatedFileIsTurnedAway) {
  const auto tiny = TinySong(0, 480, 960);
  for (size_t n = 0; n < tiny.size(); ++n) {
    EXPECT_FALSE(ParseMidiFile(std::span(tiny).first(n)).has_value()) << "cut at " << n;
  }
  for (const char* name : {"Nelup1.mid", "Nelup2.mid", "Nelup3.mid"}) {
    const auto bytes = ReadBytes(AssetsDir() / name);
    ASSERT_TRUE(ParseMidiFile(bytes).has_value()) << name;
    for (size_t n = 0; n < bytes.size(); n += (n + 64 < bytes.size() ? 31 : 1)) {
      ASSERT_FALSE(ParseMidiFile(std::span(bytes).first(n)).has_value()) << name << " cut at " << n;
    }
  }
}

TEST(SongFile, NoiseAndBrokenHeadersAreTurnedAway) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    EXPECT_FALSE(ParseMidiFile(NoiseBytes(64 + seed * 7, seed)).has_value()) << seed;
    auto tail = NoiseBytes(200, seed);  // a good header over noise
    const auto good = TinySong(0, 240, 480);
    tail.insert(tail.begin(), good.begin(), good.begin() + 22);
    EXPECT_FALSE(ParseMidiFile(tail).has_value()) << seed;
  }
  const auto good = TinySong(0, 240, 480);
  ASSERT_TRUE(ParseMidiFile(good).has_value());
  const struct {
    size_t At;
    uint8_t Value;
    const char* What;
  } breaks[] = {{0, 'X', "chunk name"},  {7, 5, "header length"},    {9, 2, "format 2"},
                {11, 0, "no tracks"},    {11, 2, "a missing track"}, {12, 0x80, "SMPTE time"},
                {14, 'X', "track name"}, {20, 0xFF, "track length"}};
  for (const auto& b : breaks) {
    auto bad = good;
    bad[b.At] = b.Value;
    EXPECT_FALSE(ParseMidiFile(bad).has_value()) << b.What;
  }
}

TEST(SongFile, LengthFollowsTheTempoChanges) {
  MidiSong song;
  song.Division = 480;
  MidiTrack track;
  track.Events.push_back({0, 0xFF, 0x51, 0, {0x07, 0xA1, 0x20}});    // 120 a minute
  track.Events.push_back({960, 0xFF, 0x51, 0, {0x03, 0xD0, 0x90}});  // 240 a minute
  track.Events.push_back({1920, 0xFF, 0x2F, 0, {}});
  song.Tracks.push_back(track);
  EXPECT_EQ(MidiSongTicks(song), 1920u);
  EXPECT_DOUBLE_EQ(MidiTickSeconds(song, 960), 1.0);
  EXPECT_DOUBLE_EQ(MidiTickSeconds(song, 1920), 1.5);
}

// --- Effects ------------------------------------------------------------------

struct EffectCase {
  int Number;
  double MinSeconds, MaxSeconds;
};

void PrintTo(const EffectCase& c, std::ostream* out) {
  *out << "Nelup" << c.Number << ".wav";
}

class OurEffect : public testing::TestWithParam<EffectCase> {};

TEST_P(OurEffect, IsClickFree16BitPcmOfTheRightLength) {
  const auto bytes =
      ReadBytes(AssetsDir() / ("Nelup" + std::to_string(GetParam().Number) + ".wav"));
  ASSERT_GE(bytes.size(), 44u);
  const auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  const auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1) << "PCM";
  const int channels = u16(22);
  const uint32_t rate = u32(24);
  EXPECT_EQ(rate, uint32_t(MixerSampleRate)) << "stored at the mixer's rate";
  EXPECT_EQ(u16(34), 16) << "16-bit";
  ASSERT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  const uint32_t dataBytes = u32(40);
  ASSERT_EQ(bytes.size(), 44u + dataBytes);

  const size_t count = dataBytes / 2;
  std::vector<int16_t> pcm(count);
  std::memcpy(pcm.data(), bytes.data() + 44, dataBytes);
  const double seconds = double(count / channels) / rate;
  EXPECT_GE(seconds, GetParam().MinSeconds);
  EXPECT_LE(seconds, GetParam().MaxSeconds);

  int peak = 0;
  for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
  // Loud enough to be heard over the music, which runs at an RMS of about 2600 (how
  // far above it each effect stands is the loudness test's).
  const size_t tenth = rate / 10 * channels;
  double loudest = 0;
  for (size_t at = 0; at + tenth <= count; at += tenth / 10) {
    double sum = 0;
    for (size_t i = at; i < at + tenth; ++i) sum += double(pcm[i]) * pcm[i];
    loudest = std::max(loudest, std::sqrt(sum / double(tenth)));
  }
  EXPECT_GT(loudest, 3000.0);
  EXPECT_LT(peak, 32000) << "no clipping";
  // It rises from silence and falls back to it: no step at either end.
  const size_t ms = rate / 1000 * channels;
  for (size_t i = 0; i < ms; ++i) {
    EXPECT_LE(std::abs(int(pcm[i])), peak * (i + 1) / ms) << "start " << i;
    EXPECT_LE(std::abs(int(pcm[count - 1 - i])), peak * (i + 1) / ms) << "end " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, OurEffect,
                         testing::Values(EffectCase{1, 0.05, 0.3}, EffectCase{2, 0.8, 1.2},
                                         EffectCase{3, 1.3, 1.7}),
                         [](const auto& info) {
                           return "Nelup" + std::to_string(info.param.Number);
                         });

}  // namespace
