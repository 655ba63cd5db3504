// The real Sound, recorded as its mixer hands it to SDL's disk audio driver: the
// music starts at the first watch after its open, loops at its last event, stops
// at once; effects sound over it; bad files and missing devices leave the game
// running and the slot silent. The driver plays in real time, so each case records
// only a second or two. Every check places a call by the mixer's own count of
// frames, never by when the test thread looked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL_mixer.h>

#include <cstdio>
#include <mutex>
#include <tuple>

#include "devices/midi_service.h"
#include "recording.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

// The music of each SoundFont, from a folder that holds only that one.
class Music : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

// The effect in the file as the mixer plays it, stereo; empty when it does not load.
std::vector<int16_t> EffectAsMixed(Sound& sound, const std::string& path) {
  const SoundAwake awake(sound);
  Mix_Chunk* chunk = LoadEffect(path);
  if (chunk == nullptr) return {};
  const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
  std::vector<int16_t> mixed(samples, samples + chunk->alen / 2);
  Mix_FreeChunk(chunk);
  return mixed;
}

TEST_P(Music, BeginsAtTheFirstWatchAfterItsOpenNeverWithinPlayMusic) {
  TempDir app("app");
  CopyAssets(app.Path());
  Recording r(app.Str(), Fonts.Str());
  ASSERT_TRUE(SoundHasOutput(r.TheSound()));
  ASSERT_TRUE(SoundHasSoundFont(r.TheSound()));

  StopMusic(r.TheSound());  // start-up closes with nothing open: no harm
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::NoSong);
  PlayMusic(r.TheSound(), 3);
  EXPECT_EQ(r.Timer2, (std::vector<bool>{false, false, true})) << "off, off and on again";
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::Stopped);
  r.Wait(0.3);
  const Span watch = r.At([&] { MusicWatch(r.TheSound()); });
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::Playing);
  r.Wait(0.6);
  MusicWatch(r.TheSound());  // a watch while it plays leaves it alone
  r.Wait(0.4);
  const auto& pcm = r.Finish();

  ASSERT_GE(pcm.size() / 2, watch.To + r.Frames(0.9));
  EXPECT_LT(Rms(pcm, 0, watch.From), Silence) << "silent from the open to the first watch";
  EXPECT_GT(Rms(pcm, watch.To, watch.To + r.Frames(0.9)), Audible);
  // FirstSound gives the start of the first 5 ms loud enough, which may begin a little
  // before the first sample.
  const uint64_t start = FirstSound(pcm, 0, 20, r.Rate());
  EXPECT_GE(start + r.Frames(0.005), watch.From);
  EXPECT_LT(start, watch.To + r.Frames(0.02));
}

// A half-second song loops by itself: each pass begins within 5 ms of the end of
// the one before, whether or not the watch asks in between.
TEST_P(Music, LoopsAtTheSampleWhereItsLastEventFalls) {
  TempDir app("app");
  WriteBytes(app.Path() / "Nelup1.mid", TinySong(80, 240, 480));  // 0.25 s note, ends at 0.5 s
  Recording r(app.Str(), Fonts.Str());
  r.Wait(0.1);  // silence before the first pass, for its stroke to stand out
  PlayMusic(r.TheSound(), 1);
  MusicWatch(r.TheSound());
  const uint64_t period = r.Frames(0.1);
  uint64_t next = r.Now() + period;
  for (int watch = 0; watch < 12; ++watch, next += period) {
    r.WaitForFrame(next);
    MusicWatch(r.TheSound());
  }
  r.WaitForFrame(next + r.Frames(1.0));  // and a second without a watch
  StopMusic(r.TheSound());
  const auto& pcm = r.Finish();

  // Each pass begins with its note's stroke.
  std::vector<uint64_t> passes;
  for (uint64_t at = FirstOnset(pcm, 0, 300, r.Rate()); at != UINT64_MAX;
       at = FirstOnset(pcm, at + r.Frames(0.1), 300, r.Rate())) {
    passes.push_back(at);
  }
  ASSERT_GE(passes.size(), 5u);
  for (size_t i = 1; i < passes.size(); ++i) {
    const double gap = double(passes[i] - passes[i - 1]) / r.Rate();
    EXPECT_NEAR(gap, 0.5, 0.005) << "pass " << i;
  }
}

// Title → stage → Title, each change as the game makes it: the new song's first
// half second is its own render on a fresh synthesiser, with nothing of the old
// song in it, and neither the stop nor the start clicks.
class SongChange : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

TEST_P(SongChange, StartsTheNewSongCleanly) {
  TempDir app("app");
  CopyAssets(app.Path());
  const auto ownStart = [&](int song) {
    auto midi = MidiCreate(MixerSampleRate, Fonts.Str());
    MidiOpen(*midi, (app.Path() / ("Nelup" + std::to_string(song) + ".mid")).string());
    MidiPlayFromStart(*midi);
    return RenderFrames(*midi, 32 * MixerBufferFrames);  // a second, as the mixer asks for it
  };
  Recording r(app.Str(), Fonts.Str());
  struct Change {
    int Song;
    uint64_t Stop, Watch;
  };
  std::vector<Change> changes;
  for (int song : {3, 1, 3}) {
    const uint64_t stop = r.Now();
    StopMusic(r.TheSound());
    PlayMusic(r.TheSound(), int16_t(song));
    r.Wait(0.1);
    const uint64_t watch = r.Now();
    MusicWatch(r.TheSound());
    changes.push_back({song, stop, watch});
    r.Wait(1.5);
  }
  const auto& pcm = r.Finish();

  const uint64_t halfSecond = r.Frames(0.5);
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    const auto own = ownStart(c.Song);
    // Between the old song's fade and the new song's first sample lies a stretch of
    // digital silence (the watch comes 100 ms after the stop); the new song begins
    // where it ends, however far ahead of the calls the disk driver has run.
    uint64_t quietFrom = c.Stop, start = UINT64_MAX;
    for (uint64_t f = c.Stop; f < c.Watch + r.Frames(1.0) && f < pcm.size() / 2; ++f) {
      if (pcm[2 * f] == 0 && pcm[2 * f + 1] == 0) continue;
      if (f - quietFrom >= r.Frames(0.05)) {
        start = f;
        break;
      }
      quietFrom = f + 1;
    }
    ASSERT_NE(start, UINT64_MAX) << "change " << i << ": no silence between the songs";
    const auto match = BestMatch(own, 0, pcm, start, halfSecond, int64_t(r.Frames(0.005)));
    EXPECT_GT(match.Correlation, 0.99) << "change " << i << " to song " << c.Song;
    start = uint64_t(int64_t(start) + match.Lag);
    // Its opening is the song's own from the first sample, without a step before it.
    const auto opening = BestMatch(own, 0, pcm, start, r.Frames(0.02), 0);
    EXPECT_GT(opening.Correlation, 0.99) << "change " << i << ": its first 20 ms";
    // The fade into that silence moves the output by no more than the old song
    // itself did in the half second before.
    const auto largestStep = [&](uint64_t from, uint64_t to) {
      int step = 0;
      for (uint64_t f = from; f + 1 < to; ++f) {
        step = std::max({step, std::abs(pcm[2 * f + 2] - pcm[2 * f]),
                         std::abs(pcm[2 * f + 3] - pcm[2 * f + 1])});
      }
      return step;
    };
    if (i > 0) {
      const uint64_t fade = quietFrom - r.Frames(0.01);
      EXPECT_LE(largestStep(fade, quietFrom), largestStep(fade - r.Frames(0.5), fade))
          << "change " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Music, SongChange, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

// After a second with nothing to play the audio thread sleeps, and mixes nothing
// more; an effect wakes it and plays whole from the buffer after its call, a
// watch wakes it and the song starts in the buffer that was next, as its own
// render on a fresh synthesiser.
TEST_P(Music, SleepsThroughASilenceAndWakesForTheNextEffectAndSong) {
  TempDir app("app");
  CopyAssets(app.Path());
  Recording r(app.Str(), Fonts.Str());
  ASSERT_TRUE(SoundHasOutput(r.TheSound()));
  const std::vector<int16_t> blip =
      EffectAsMixed(r.TheSound(), (app.Path() / "Nelup1.wav").string());
  ASSERT_FALSE(blip.empty());
  const auto sleeps = [&] { return SoundAsleep(r.TheSound()); };
  WaitUntil(sleeps, "the audio thread to sleep after the start");
  const uint64_t asleep = SoundFramesMixed(r.TheSound());
  EXPECT_GE(asleep, uint64_t(r.Rate())) << "a second of silence first";
  const Span effect = r.At([&] { PlayEffect(r.TheSound(), 1); });
  WaitUntil(sleeps, "the audio thread to sleep after the effect");
  PlayMusic(r.TheSound(), 3);
  const Span watch = r.At([&] { MusicWatch(r.TheSound()); });
  r.Wait(0.6);
  const auto& pcm = r.Finish();

  EXPECT_EQ(effect.From, asleep) << "nothing mixed while it slept";
  uint64_t start = effect.From;
  while (start < pcm.size() / 2 && pcm[2 * start] == 0 && pcm[2 * start + 1] == 0) ++start;
  ASSERT_LE(start, effect.To) << "the effect within a buffer of its call";
  size_t lead = 0;
  while (lead < blip.size() && blip[lead] == 0) ++lead;
  ASSERT_LE(2 * start + blip.size() - lead, pcm.size());
  EXPECT_TRUE(std::equal(blip.begin() + std::ptrdiff_t(lead), blip.end(),
                         pcm.begin() + std::ptrdiff_t(2 * start)))
      << "the effect whole, as the mixer has it";

  auto midi = MidiCreate(MixerSampleRate, Fonts.Str());
  MidiOpen(*midi, (app.Path() / "Nelup3.mid").string());
  MidiPlayFromStart(*midi);
  const auto own = RenderFrames(*midi, 32 * MixerBufferFrames);
  EXPECT_LT(Rms(pcm, effect.To + blip.size() / 2, watch.From), Silence);
  const auto match = BestMatch(own, 0, pcm, watch.From, r.Frames(0.5), 0);
  EXPECT_GT(match.Correlation, 0.99) << "the song from the first frame mixed after the watch";
}

TEST_P(Music, StopMusicSilencesTheSongAtOnceAndSwitchesTimer2Off) {
  TempDir app("app");
  CopyAssets(app.Path());
  Recording r(app.Str(), Fonts.Str());
  PlayMusic(r.TheSound(), 1);
  MusicWatch(r.TheSound());
  r.Wait(0.5);
  const Span stop = r.At([&] { StopMusic(r.TheSound()); });
  EXPECT_EQ(r.Timer2.back(), false);
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::NoSong);
  MusicWatch(r.TheSound());  // a late watch finds nothing to start
  r.Wait(0.4);
  const auto& pcm = r.Finish();

  // The fade after the stop lasts well under 10 ms.
  ASSERT_GE(pcm.size() / 2, stop.To + r.Frames(0.3));
  EXPECT_GT(Rms(pcm, stop.From - r.Frames(0.3), stop.From), Audible);
  EXPECT_LT(Rms(pcm, stop.To + r.Frames(0.01), pcm.size() / 2), Silence);
}

TEST_P(Music, TheTargetEffectSoundsOverTheStageSong) {
  TempDir app("app");
  CopyAssets(app.Path());
  Recording r(app.Str(), Fonts.Str());
  PlayMusic(r.TheSound(), 1);
  MusicWatch(r.TheSound());
  r.Wait(0.6);
  const Span call = r.At([&] { PlayEffect(r.TheSound(), 1); });
  r.Wait(0.4);
  const auto& pcm = r.Finish();

  // The blip is far louder than the song while it sounds, with its first note on top.
  // It begins with a buffer mixed after the call; the window is put where its first
  // note (56 ms) sounds strongest.
  const uint64_t window = r.Frames(0.04);
  const auto firstNote = [&](uint64_t at) {
    return ToneLevel(pcm, at, at + window, 1318.5, r.Rate());
  };
  uint64_t blip = call.From;
  for (uint64_t at = call.From; at <= call.To; at += r.Frames(0.001)) {
    if (firstNote(at) > firstNote(blip)) blip = at;
  }
  ASSERT_GE(pcm.size() / 2, blip + r.Frames(0.35));
  EXPECT_GT(Rms(pcm, blip, blip + window), 2 * Rms(pcm, call.From - window, call.From));
  EXPECT_GT(firstNote(blip), 3 * firstNote(call.From - window));
  EXPECT_GT(Rms(pcm, blip + r.Frames(0.25), blip + r.Frames(0.35)), Audible) << "the song goes on";
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, Music, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

// The effects alone: no SoundFont, no music.
TEST(Effects, OverlapRatherThanCutEachOther) {
  TempDir app("app"), noFonts;
  CopyAssets(app.Path());
  Recording r(app.Str(), noFonts.Str());
  // The jingle as the mixer plays it on its own.
  const std::vector<int16_t> own =
      EffectAsMixed(r.TheSound(), (app.Path() / "Nelup3.wav").string());
  ASSERT_FALSE(own.empty());
  r.Wait(0.1);
  const Span jingle = r.At([&] { PlayEffect(r.TheSound(), 3); });  // 1.5 s
  r.WaitForFrame(jingle.To + r.Frames(0.3));
  r.At([&] { PlayEffect(r.TheSound(), 1); });
  r.Wait(0.05);
  const Span second = r.At([&] { PlayEffect(r.TheSound(), 1); });  // a second target soon after
  r.Wait(0.3);
  const auto& pcm = r.Finish();

  // The stage-clear jingle's top note (no note of the blip) sounds from 0.45 s into
  // it and rings out to its end: once the second blip has begun, the recording
  // still holds as much of it as the jingle has there on its own.
  const uint64_t start = FirstSound(pcm, jingle.From, 20, r.Rate());
  ASSERT_LE(start, jingle.To);
  const uint64_t at = second.To, window = r.Frames(0.05);
  ASSERT_GE(pcm.size() / 2, at + window);
  const double expected = ToneLevel(own, at - start, at - start + window, 1568.0, r.Rate());
  ASSERT_GT(expected, 100.0) << "the second blip came after the jingle's top note had faded";
  EXPECT_GT(ToneLevel(pcm, at, at + window, 1568.0, r.Rate()), 0.7 * expected);
}

// --- Sound that cannot be had -------------------------------------------------

struct BadFile {
  const char* What;
  std::vector<uint8_t> (*Bytes)();
};

void PrintTo(const BadFile& file, std::ostream* out) {
  *out << file.What;
}

std::vector<uint8_t> Truncated(const char* name) {
  auto b = ReadBytes(AssetsDir() / name);
  b.resize(b.size() * 2 / 3);
  return b;
}

const BadFile BadFileCases[] = {
    {"Missing", nullptr},
    {"Empty", [] { return std::vector<uint8_t>{}; }},
    {"RandomBytes", [] { return NoiseBytes(5000, 42); }},
    {"TruncatedSong", [] { return Truncated("Nelup1.mid"); }},
    {"TruncatedEffect", [] { return Truncated("Nelup1.wav"); }},
    {"BrokenSongHeader",
     [] {
       auto b = ReadBytes(AssetsDir() / "Nelup1.mid");
       b[9] = 7;  // format 7
       return b;
     }},
    {"TenBytes",
     [] { return std::vector<uint8_t>{'N', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', '!'}; }},
    {"BrokenEffectHeader",
     [] {
       auto b = ReadBytes(AssetsDir() / "Nelup1.wav");
       b[20] = 0x55;  // no such encoding
       b[34] = 3;     // 3 bits a sample
       return b;
     }},
};

class BadFiles : public testing::TestWithParam<std::tuple<TestSoundFont, BadFile>> {
 protected:
  static const BadFile& Case() { return std::get<1>(GetParam()); }
  SoundFontFolder Fonts{std::get<0>(GetParam())};
};

// The bad file takes the place of both Nelup1.mid and Nelup1.wav: the stage song
// and the target effect stay silent, the game's calls go on, and once a good song
// is back the next open plays it.
TEST_P(BadFiles, LeaveTheSlotSilentAndTheNextOpenTriesAfresh) {
  TempDir app("app");
  if (Case().Bytes != nullptr) {
    WriteBytes(app.Path() / "Nelup1.mid", Case().Bytes());
    WriteBytes(app.Path() / "Nelup1.wav", Case().Bytes());
  }
  Recording r(app.Str(), Fonts.Str());
  PlayMusic(r.TheSound(), 1);
  for (int i = 0; i < 3; ++i) {
    MusicWatch(r.TheSound());
    PlayEffect(r.TheSound(), 1);
    r.Wait(0.1);
  }
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::NoSong) << "no song open";
  EXPECT_EQ(r.Timer2, (std::vector<bool>{false, true})) << "the watch runs on";
  StopMusic(r.TheSound());
  const uint64_t silentUntil = r.Now();

  fs::copy_file(AssetsDir() / "Nelup1.mid", app.Path() / "Nelup1.mid",
                fs::copy_options::overwrite_existing);
  PlayMusic(r.TheSound(), 1);
  MusicWatch(r.TheSound());
  const uint64_t again = r.Now() + std::max<uint64_t>(r.Buffer(), 1);
  r.Wait(0.4);
  const auto& pcm = r.Finish();
  EXPECT_LT(Rms(pcm, 0, silentUntil), Silence);
  EXPECT_GT(Rms(pcm, again, pcm.size() / 2), Audible);
}

INSTANTIATE_TEST_SUITE_P(Sound, BadFiles,
                         testing::Combine(testing::ValuesIn(TestSoundFonts()),
                                          testing::ValuesIn(BadFileCases)),
                         NamedAfterCaseAndSoundFont([](const BadFile& f) { return f.What; }));

// A song saved under an effect's name is no effect: the mixer would otherwise render
// the whole song into memory inside the call and play it.
TEST(Effects, ASongUnderAnEffectsNameStaysSilent) {
  TempDir app("app"), noFonts;
  WriteBytes(app.Path() / "Nelup1.wav", ReadBytes(AssetsDir() / "Nelup1.mid"));
  Recording r(app.Str(), noFonts.Str());
  PlayEffect(r.TheSound(), 1);
  r.Wait(0.3);
  PlayEffect(r.TheSound(), 1);
  r.Wait(0.3);
  const auto& pcm = r.Finish();
  EXPECT_LT(Rms(pcm, 0, pcm.size() / 2), Silence);
}

TEST(Degraded, WithoutAnAudioDeviceTheCallsGoOnInSilence) {
  TempDir app("app");
  CopyAssets(app.Path());
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // NOLINT(concurrency-mt-unsafe): no thread yet
  std::vector<bool> timer2;
  Sound* sound = OpenSound(app.Str(), [&](bool on) { timer2.push_back(on); });
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(SoundHasOutput(*sound));
  PlayMusic(*sound, 3);
  MusicWatch(*sound);
  PlayEffect(*sound, 1);
  EXPECT_EQ(SoundSongStatus(*sound), SongStatus::NoSong);
  StopMusic(*sound);
  EXPECT_EQ(timer2, (std::vector<bool>{false, true, false}));
  CloseSound(sound);
}

// What the process writes on stderr between its making and Finish, less the disk
// driver's own notice that it writes to a file.
class CapturedStderr {
 public:
  CapturedStderr() {
    std::fflush(stderr);
    Saved = ::dup(2);
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedStderr() { Finish(); }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string Finish() {
    if (Saved >= 0) {
      std::fflush(stderr);
      ::dup2(Saved, 2);
      ::close(Saved);
      Saved = -1;
    }
    std::ifstream in(File);
    std::string text;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("CRITICAL: You are using the SDL disk") ||
          line.starts_with("CRITICAL:  Writing to file")) {
        continue;
      }
      text += line + "\n";
    }
    return text;
  }

 private:
  TempDir Dir;
  fs::path File = Dir.Path() / "stderr.txt";
  int Saved = -1;
};

// alsa-lib reports a missing sound card line by line, libsndio says it found no
// stream, and FluidSynth reports a broken SoundFont or song: none of it reaches
// the player. SDL's ALSA driver is asked by name, as its default list reaches it
// on a machine without PulseAudio; sndio only when a player names it.
class Quietly : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

TEST_P(Quietly, NothingIsPrintedWhateverIsMissing) {
  TempDir app("app"), fonts;
  CopyAssets(app.Path());
  auto font = ReadBytes(GetParam().File);
  font.resize(std::min<size_t>(font.size(), 4000));  // its header whole, its samples cut off
  WriteBytes(fonts.Path() / "broken.sf2", font);
  WriteBytes(app.Path() / "Nelup2.mid", Truncated("Nelup2.mid"));

  CapturedStderr captured;
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);  // NOLINT(concurrency-mt-unsafe): no thread yet
  Sound* alsa = OpenSoundWith(app.Str(), nullptr, Fonts.Str());
  PlayMusic(*alsa, 3);
  MusicWatch(*alsa);
  PlayEffect(*alsa, 1);
  StopMusic(*alsa);
  CloseSound(alsa);
  // The close has shut SDL's audio down, its threads with it.
  ::setenv("SDL_AUDIODRIVER", "sndio", 1);  // NOLINT(concurrency-mt-unsafe)
  CloseSound(OpenSoundWith(app.Str(), nullptr, Fonts.Str()));
  {
    Recording broken(app.Str(), fonts.Str());
    EXPECT_FALSE(SoundHasSoundFont(broken.TheSound()));
    PlayMusic(broken.TheSound(), 3);
    MusicWatch(broken.TheSound());
  }
  {
    Recording r(app.Str(), Fonts.Str());
    PlayMusic(r.TheSound(), 2);
    MusicWatch(r.TheSound());
    PlayEffect(r.TheSound(), 2);
    r.Wait(0.1);
  }
  EXPECT_EQ(captured.Finish(), "");
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, Quietly, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

TEST(Degraded, WithoutASoundFontTheMusicIsSilentAndTheEffectsPlay) {
  TempDir app("app"), noFonts;
  CopyAssets(app.Path());
  Recording r(app.Str(), noFonts.Str());
  EXPECT_FALSE(SoundHasSoundFont(r.TheSound()));
  PlayMusic(r.TheSound(), 3);
  MusicWatch(r.TheSound());
  r.Wait(0.3);
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::NoSong);
  const Span effect = r.At([&] { PlayEffect(r.TheSound(), 2); });
  r.Wait(0.3);
  const auto& pcm = r.Finish();
  ASSERT_GE(pcm.size() / 2, effect.To + r.Frames(0.2));
  EXPECT_LT(Rms(pcm, 0, effect.From), Silence);
  EXPECT_GT(Rms(pcm, effect.To, pcm.size() / 2), Audible);
}

// No command strings: a program folder with spaces, quotes, a backslash and
// Japanese letters in its name plays its song and its effect like any other.
class Paths : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

TEST_P(Paths, AFolderNameWithSpacesQuotesAndJapaneseLettersWorks) {
  TempDir app("The \"ネルプ\" it's a C:\\folder ; type sequencer alias Midi");
  CopyAssets(app.Path());
  Recording r(app.Str(), Fonts.Str());
  PlayMusic(r.TheSound(), 3);
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::Stopped);
  const Span music = r.At([&] { MusicWatch(r.TheSound()); });
  r.WaitForFrame(music.To + r.Frames(0.3));
  StopMusic(r.TheSound());
  r.Wait(0.1);
  const Span effect = r.At([&] { PlayEffect(r.TheSound(), 3); });
  r.Wait(0.3);
  const auto& pcm = r.Finish();
  ASSERT_GE(pcm.size() / 2, effect.To + r.Frames(0.2));
  EXPECT_GT(Rms(pcm, music.To, music.To + r.Frames(0.3)), Audible);
  EXPECT_GT(Rms(pcm, effect.To, pcm.size() / 2), Audible);
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, Paths, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

}  // namespace
