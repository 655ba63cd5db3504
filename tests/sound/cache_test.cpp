// Songs kept rendered on disk: a rendering plays what the synthesiser would have
// played and loops the same way every time round, without the synthesiser; a file
// that does not match in every respect is not used; the songs are rendered in the
// background and nothing half-written is left behind; without a usable folder the
// songs play on the synthesiser as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "devices/fade.h"
#include "devices/midi_service.h"
#include "devices/music_cache.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int Rate = MixerSampleRate;
constexpr int Block = MixerBufferFrames;

// Some 3.01 s a pass (not a whole number of the synthesiser's blocks): strings from
// the start, then a piano note released just before the end, which rings into the
// next pass.
std::vector<uint8_t> LoopingSong() {
  return SongOf({{0, {0xC0, 48}},
                 {0, {0x90, 60, 90}},
                 {0, {0xC1, 0}},
                 {720, {0x80, 60, 0}},
                 {1680, {0x91, 67, 110}},
                 {400, {0x81, 67, 0}}},
                90);
}

std::string SongFile(const TempDir& dir, const std::vector<uint8_t>& bytes,
                     const std::string& name = "song.mid") {
  WriteBytes(dir.Path() / name, bytes);
  return (dir.Path() / name).string();
}

bool RenderInto(const std::string& folder, const std::string& song, const std::string& soundFonts) {
  const std::atomic<bool> stop{false};
  auto synthesiser = MidiCreate(Rate, soundFonts, {song});
  return RenderCachedSong(*synthesiser, song, folder, stop);
}

std::string IdentityOf(const std::string& song, const std::string& soundFonts) {
  auto midi = MidiCreate(Rate, soundFonts);
  MidiOpen(*midi, song);
  return MidiOpenSongIdentity(*midi);
}

std::vector<int16_t> PlayLive(const std::string& song, double seconds,
                              const std::string& soundFonts) {
  auto midi = MidiCreate(Rate, soundFonts);
  MidiOpen(*midi, song);
  MidiPlayFromStart(*midi);
  return RenderSeconds(*midi, seconds);
}

// The renderings made and played with each SoundFont, in a folder that holds only that one.
class SongRendering : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

// The rendering plays, from a folder where it was rendered, what a synthesiser that
// has played nothing before plays: the first pass sample for sample, each later pass
// as the synthesiser's own. From the frame it goes on at, it repeats exactly, and
// where it goes round the output moves no more than the first pass did there.
TEST_P(SongRendering, PlaysAsTheSynthesiserWouldAndLoopsTheSameEveryTime) {
  TempDir dir, cache;
  const std::string song = SongFile(dir, LoopingSong());
  ASSERT_TRUE(RenderInto(cache.Str(), song, Fonts.Str()));
  const auto rendering = OpenCachedSong(cache.Str(), IdentityOf(song, Fonts.Str()));
  ASSERT_NE(rendering, nullptr);

  auto midi = MidiCreate(Rate, Fonts.Str(), {}, cache.Str());
  OpenLookedUp(*midi, song);
  const uint64_t pass = MidiSongFrames(*midi);
  ASSERT_EQ(pass % 64 != 0, true) << "the second pass starts late, at the next block";
  MidiPlayFromStart(*midi);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Playing);
  const auto played = RenderSeconds(*midi, 13.0);
  EXPECT_EQ(MidiSynthesisedFrames(*midi), 0u) << "the synthesiser was left alone";
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Playing);
  const auto live = PlayLive(song, 13.0, Fonts.Str());

  ASSERT_GT(rendering->Frames(), pass);
  ASSERT_LT(rendering->LoopTo(), pass);
  EXPECT_TRUE(std::equal(live.begin(), live.begin() + 2 * pass, played.begin()))
      << "the first pass";
  const uint64_t period = rendering->Frames() - rendering->LoopTo();
  EXPECT_NEAR(double(period), double(pass), 64.0);
  for (uint64_t f = rendering->LoopTo(); f + period < played.size() / 2; ++f) {
    ASSERT_EQ(played[2 * f], played[2 * (f + period)]) << "frame " << f;
    ASSERT_EQ(played[2 * f + 1], played[2 * (f + period) + 1]) << "frame " << f;
  }
  const uint64_t last = rendering->Frames() - 1, resumed = rendering->LoopTo();
  for (int c = 0; c < 2; ++c) {
    const int step = played[2 * (last + 1) + c] - played[2 * last + c];
    const int firstPassStep = played[2 * resumed + c] - played[2 * (resumed - 1) + c];
    EXPECT_LE(std::abs(step - firstPassStep), 4) << "channel " << c;
  }
  // The second pass, the first one's last note ringing into it: the synthesiser
  // starts it at the first of its blocks after the frame where the first one ended,
  // as the rendering does. (Later passes of the synthesiser's are not the same each
  // time round: the block they start on moves.)
  const uint64_t second = (pass + 63) / 64 * 64;
  const auto match = BestMatch(live, second, played, second, uint64_t(0.5 * Rate), 4);
  EXPECT_GT(match.Correlation, 0.999);
  EXPECT_EQ(match.Lag, 0);
}

// Every way in which a file in the rendering's place can fall short of it: each is
// left aside, and the song plays on the synthesiser, as it would with none there.
struct Damage {
  const char* Name;
  std::function<void(const fs::path& file, const fs::path& otherSong)> Apply;
};

void Patch(const fs::path& file, size_t at, const std::vector<uint8_t>& bytes) {
  auto content = ReadBytes(file);
  std::copy(bytes.begin(), bytes.end(), content.begin() + long(at));
  WriteBytes(file, content);
}

// A rendering's frames follow the 40 bytes of its header's fixed part and its
// identity, whose length the header holds at byte 12.
size_t FramesOffset(const fs::path& file) {
  const auto b = ReadBytes(file);
  return 40 + (size_t(b[12]) | size_t(b[13]) << 8 | size_t(b[14]) << 16 | size_t(b[15]) << 24);
}

// The ways a block of frames is damaged in the tries: a byte flipped, the
// block zeroed (what a crash may leave), 2000 random bytes over its start.
enum class BlockDamage { Flipped, Zeroed, RandomBytes };

void DamageBlock(const fs::path& file, uint64_t block, BlockDamage how) {
  const size_t at = FramesOffset(file) + size_t(block * RenderingBlockFrames) * 4;
  auto content = ReadBytes(file);
  switch (how) {
    case BlockDamage::Flipped:
      content[at + 5000] ^= 0x10;
      break;
    case BlockDamage::Zeroed:
      std::fill_n(content.begin() + long(at), RenderingBlockFrames * 4, uint8_t{0});
      break;
    case BlockDamage::RandomBytes: {
      const auto noise = NoiseBytes(2000, 7);
      std::copy(noise.begin(), noise.end(), content.begin() + long(at));
      break;
    }
  }
  WriteBytes(file, content);
}

const Damage Damages[] = {
    {"CutShortByOneSample",
     [](const fs::path& f, const fs::path&) { fs::resize_file(f, fs::file_size(f) - 2); }},
    {"OneByteTooLong",
     [](const fs::path& f, const fs::path&) { fs::resize_file(f, fs::file_size(f) + 1); }},
    {"NoHeaderAtAll", [](const fs::path& f, const fs::path&) { fs::resize_file(f, 20); }},
    {"Empty", [](const fs::path& f, const fs::path&) { fs::resize_file(f, 0); }},
    {"WrongMagic", [](const fs::path& f, const fs::path&) { Patch(f, 0, {'X'}); }},
    {"AnotherFormatVersion", [](const fs::path& f, const fs::path&) { Patch(f, 8, {3}); }},
    {"OurFirstFormatVersion", [](const fs::path& f, const fs::path&) { Patch(f, 8, {1}); }},
    {"MoreFramesThanItHolds", [](const fs::path& f, const fs::path&) { Patch(f, 16, {0xFF}); }},
    {"FramesAbsurdlyMany",
     [](const fs::path& f, const fs::path&) {
       Patch(f, 16, {0, 0, 0, 0, 0, 0, 0, 0x80});
     }},
    {"GoesOnPastItsEnd",
     [](const fs::path& f, const fs::path&) {
       Patch(f, 24, {0xFF, 0xFF, 0xFF, 0x7F});
     }},
    // Another frame to go on at, inside the frames: the header's checksum tells.
    {"GoesOnElsewhere", [](const fs::path& f, const fs::path&) { Patch(f, 24, {0x10}); }},
    {"HeaderChecksumChanged", [](const fs::path& f, const fs::path&) { Patch(f, 32, {0x5A}); }},
    // Inside the identity, which follows the fixed 40 bytes of the header.
    {"AnIdentityByteChanged", [](const fs::path& f, const fs::path&) { Patch(f, 48, {'#'}); }},
    {"AnotherSongsRendering",
     [](const fs::path& f, const fs::path& other) {
       fs::copy_file(other, f, fs::copy_options::overwrite_existing);
     }},
    {"ADirectory",
     [](const fs::path& f, const fs::path&) {
       fs::remove(f);
       fs::create_directory(f);
     }},
    {"AFifo",
     [](const fs::path& f, const fs::path&) {
       fs::remove(f);
       ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
     }},
    {"ALinkToADevice",
     [](const fs::path& f, const fs::path&) {
       fs::remove(f);
       fs::create_symlink("/dev/zero", f);
     }},
    // Its first frames damaged: found as the rendering is looked up, before it plays.
    {"FirstBlockFlipped",
     [](const fs::path& f, const fs::path&) { DamageBlock(f, 0, BlockDamage::Flipped); }},
    {"FirstBlockZeroed",
     [](const fs::path& f, const fs::path&) { DamageBlock(f, 0, BlockDamage::Zeroed); }},
    {"RandomBytesOverTheFirstFrames",
     [](const fs::path& f, const fs::path&) { DamageBlock(f, 0, BlockDamage::RandomBytes); }},
};

void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.Name;
}

class DamagedRendering : public testing::TestWithParam<std::tuple<TestSoundFont, Damage>> {
 protected:
  SoundFontFolder Fonts{std::get<0>(GetParam())};
};

TEST_P(DamagedRendering, IsNotUsed) {
  TempDir dir, cache;
  const std::string song = SongFile(dir, TinySong(0, 480, 960));
  const std::string other = SongFile(dir, TinySong(0, 100, 960), "other.mid");
  ASSERT_TRUE(RenderInto(cache.Str(), song, Fonts.Str()));
  ASSERT_TRUE(RenderInto(cache.Str(), other, Fonts.Str()));
  const fs::path file = cache.Path() / CachedSongName(IdentityOf(song, Fonts.Str()));
  const fs::path otherFile = cache.Path() / CachedSongName(IdentityOf(other, Fonts.Str()));
  std::get<1>(GetParam()).Apply(file, otherFile);

  auto midi = MidiCreate(Rate, Fonts.Str(), {}, cache.Str());
  OpenLookedUp(*midi, song);
  MidiPlayFromStart(*midi);
  const auto played = RenderSeconds(*midi, 0.3);
  EXPECT_GT(MidiSynthesisedFrames(*midi), 0u) << "played on the synthesiser";
  EXPECT_EQ(played, PlayLive(song, 0.3, Fonts.Str()));
}

INSTANTIATE_TEST_SUITE_P(SongRendering, DamagedRendering,
                         testing::Combine(testing::ValuesIn(TestSoundFonts()),
                                          testing::ValuesIn(Damages)),
                         NamedAfterCaseAndSoundFont([](const auto& c) { return c.Name; }));

// A rendering damaged past its start, found as the damaged block is read ahead: the
// song plays from the rendering up to shortly before that block, fades out over its
// last good frames and stops; nothing of the damage is heard. The file is removed,
// the next start plays on the synthesiser, and a renderer makes it anew. Damaged
// while it plays (another rendering written over it in place, as cp does), the same.
struct FramesDamage {
  const char* Name;
  bool WhilePlaying;
  std::function<void(const fs::path& file, const fs::path& otherFile)> Apply;
};

// Block 10 lies some 1.3 s into the song's first pass of 3 s.
constexpr uint64_t DamagedBlock = 10;

const FramesDamage FramesDamages[] = {
    {"ABlockFlipped", false,
     [](const fs::path& f, const fs::path&) {
       DamageBlock(f, DamagedBlock, BlockDamage::Flipped);
     }},
    {"ABlockZeroed", false,
     [](const fs::path& f, const fs::path&) { DamageBlock(f, DamagedBlock, BlockDamage::Zeroed); }},
    {"RandomBytesOverABlock", false,
     [](const fs::path& f, const fs::path&) {
       DamageBlock(f, DamagedBlock, BlockDamage::RandomBytes);
     }},
    {"OverwrittenWhilePlaying", true,
     [](const fs::path& f, const fs::path& other) { WriteBytes(f, ReadBytes(other)); }},
};

void PrintTo(const FramesDamage& damage, std::ostream* out) {
  *out << damage.Name;
}

class DamagedFrames : public testing::TestWithParam<std::tuple<TestSoundFont, FramesDamage>> {
 protected:
  const FramesDamage& Case() const { return std::get<1>(GetParam()); }
  SoundFontFolder Fonts{std::get<0>(GetParam())};
};

TEST_P(DamagedFrames, StopTheSongCleanlyAndAreRenderedAnew) {
  TempDir dir, cache;
  const std::string song = SongFile(dir, LoopingSong());
  const std::string other = SongFile(dir, TinySong(0, 100, 960), "other.mid");
  ASSERT_TRUE(RenderInto(cache.Str(), song, Fonts.Str()));
  ASSERT_TRUE(RenderInto(cache.Str(), other, Fonts.Str()));
  const fs::path file = cache.Path() / CachedSongName(IdentityOf(song, Fonts.Str()));
  const fs::path otherFile = cache.Path() / CachedSongName(IdentityOf(other, Fonts.Str()));
  if (!Case().WhilePlaying) Case().Apply(file, otherFile);

  auto midi = MidiCreate(Rate, Fonts.Str(), {}, cache.Str());
  OpenLookedUp(*midi, song);
  ASSERT_EQ(MidiSongRendering(*midi), ::SongRendering::Found);
  MidiPlayFromStart(*midi);
  auto played = RenderSeconds(*midi, 0.3);
  if (Case().WhilePlaying) Case().Apply(file, otherFile);
  const auto rest = RenderSeconds(*midi, 2.5);
  played.insert(played.end(), rest.begin(), rest.end());
  EXPECT_EQ(MidiSynthesisedFrames(*midi), 0u);
  EXPECT_EQ(MidiSongStatus(*midi), SongStatus::Stopped);

  // The first pass as the synthesiser plays it, which the rendering holds.
  const auto live = PlayLive(song, 2.8, Fonts.Str());
  const auto mismatch = std::mismatch(played.begin(), played.end(), live.begin());
  ASSERT_NE(mismatch.first, played.end()) << "the song stopped";
  const uint64_t stop = uint64_t(mismatch.first - played.begin()) / 2;
  if (!Case().WhilePlaying) {
    const uint64_t damaged = DamagedBlock * RenderingBlockFrames;
    EXPECT_LE(stop, damaged);
    EXPECT_GE(stop + 2 * Block, damaged) << "it played on up to shortly before the damage";
  }
  // A fade from the music's own samples, then digital silence.
  for (uint64_t i = 2 * stop; i < 2 * (stop + FadeFrames); ++i) {
    ASSERT_LE(std::abs(played[i]), std::abs(live[i])) << "frame " << i / 2;
  }
  EXPECT_EQ(PeakAbs(played, stop + FadeFrames, played.size() / 2), 0);
  RecordProperty("music_rms", std::to_string(Rms(live, stop - uint64_t(Rate), stop)));
  RecordProperty("music_peak", std::to_string(PeakAbs(live, stop - uint64_t(Rate), stop)));
  RecordProperty("after_stop_rms", std::to_string(Rms(played, stop, played.size() / 2)));
  RecordProperty("after_stop_peak", std::to_string(PeakAbs(played, stop, played.size() / 2)));
  RecordProperty("stopped_at_frame", std::to_string(stop));

  WaitUntil([&] { return !fs::exists(file); }, "the damaged rendering to be removed");
  MidiPlayFromStart(*midi);
  EXPECT_EQ(RenderSeconds(*midi, 0.3), PlayLive(song, 0.3, Fonts.Str()));
  EXPECT_GT(MidiSynthesisedFrames(*midi), 0u) << "played on the synthesiser";

  auto renderer = MidiCreate(Rate, Fonts.Str(), {song}, cache.Str());
  MidiOpen(*renderer, song);
  WaitUntil([&] { return MidiRenderingsSettled(*renderer); }, "the song to be rendered anew");
  EXPECT_EQ(MidiSongsRendered(*renderer), 1u);
  const auto anew = OpenCachedSong(cache.Str(), IdentityOf(song, Fonts.Str()));
  ASSERT_NE(anew, nullptr);
  for (uint64_t block = 0; block * RenderingBlockFrames < anew->Frames(); ++block) {
    std::vector<int16_t> frames(2 * RenderingBlockFrames);
    EXPECT_GT(anew->ReadBlock(block, frames.data()), 0) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(SongRendering, DamagedFrames,
                         testing::Combine(testing::ValuesIn(TestSoundFonts()),
                                          testing::ValuesIn(FramesDamages)),
                         NamedAfterCaseAndSoundFont([](const auto& c) { return c.Name; }));

// The song's bytes and the SoundFont file are part of what a rendering is made of:
// after a change to either, the old rendering is not used.
TEST_P(SongRendering, ASongOrSoundFontChangedSinceIsNotPlayedFromTheOldRendering) {
  TempDir dir, fonts, cache;
  const fs::path font = fonts.Path() / "default-GM.sf2";
  fs::copy_file(GetParam().File, font);
  const std::string song = SongFile(dir, TinySong(0, 480, 960));
  ASSERT_TRUE(RenderInto(cache.Str(), song, fonts.Str()));
  const auto playsFromRendering = [&] {
    auto midi = MidiCreate(Rate, fonts.Str(), {}, cache.Str());
    OpenLookedUp(*midi, song);
    MidiPlayFromStart(*midi);
    RenderSeconds(*midi, 0.1);
    return MidiSynthesisedFrames(*midi) == 0;
  };
  EXPECT_TRUE(playsFromRendering());

  SongFile(dir, TinySong(0, 480, 961));
  EXPECT_FALSE(playsFromRendering()) << "the song changed";
  SongFile(dir, TinySong(0, 480, 960));
  EXPECT_TRUE(playsFromRendering()) << "and back as it was";

  struct stat info {};
  ASSERT_EQ(::stat(font.c_str(), &info), 0);
  const struct utimbuf later { info.st_atime, info.st_mtime + 10 };
  ASSERT_EQ(::utime(font.c_str(), &later), 0);
  EXPECT_FALSE(playsFromRendering()) << "the SoundFont was written since";
}

// A service given the songs renders those not yet rendered on a thread of its own;
// another one then plays them from the folder. Closed while it renders, it stops and
// leaves nothing behind, not even under a temporary name.
TEST_P(SongRendering, TheSongsAreRenderedMeanwhileAndNothingHalfWrittenIsLeft) {
  TempDir dir, cache;
  const std::string song = SongFile(dir, LoopingSong());
  const std::string identity = IdentityOf(song, Fonts.Str());
  {
    // Rendered from the first open on.
    auto midi = MidiCreate(Rate, Fonts.Str(), {song}, cache.Str());
    MidiOpen(*midi, song);
    // However busy the machine, the rendering comes (it takes some 50 ms of a core).
    WaitUntil([&] { return MidiRenderingsSettled(*midi); }, "the song to be rendered");
    EXPECT_EQ(MidiSongsRendered(*midi), 1u);
  }
  ASSERT_NE(OpenCachedSong(cache.Str(), identity), nullptr);
  auto midi = MidiCreate(Rate, Fonts.Str(), {song}, cache.Str());
  OpenLookedUp(*midi, song);
  MidiPlayFromStart(*midi);
  const auto played = RenderSeconds(*midi, 2.0);
  EXPECT_EQ(MidiSynthesisedFrames(*midi), 0u);
  EXPECT_EQ(played, PlayLive(song, 2.0, Fonts.Str()));
  WaitUntil([&] { return MidiRenderingsSettled(*midi); }, "the renderer to look");
  EXPECT_EQ(MidiSongsRendered(*midi), 0u) << "found rendered";

  // Our longest song, its service closed at once.
  TempDir other;
  const std::string stage = (AssetsDir() / "Nelup1.mid").string();
  MidiOpen(*MidiCreate(Rate, Fonts.Str(), {stage}, other.Str()), stage);
  for (const auto& entry : fs::directory_iterator(other.Path())) {
    EXPECT_EQ(entry.path().filename().string(), CachedSongName(IdentityOf(stage, Fonts.Str())));
    EXPECT_NE(OpenCachedSong(other.Str(), IdentityOf(stage, Fonts.Str())), nullptr) << "whole";
  }
}

// A song that began on the synthesiser while it was being rendered goes over to its
// rendering once that is done, at the very frame it had come to.
TEST_P(SongRendering, ASongOnTheSynthesiserGoesOverToItsRenderingOnceItIsDone) {
  TempDir dir, cache;
  const std::string song = SongFile(dir, LoopingSong());
  const std::string identity = IdentityOf(song, Fonts.Str());
  auto midi = MidiCreate(Rate, Fonts.Str(), {song}, cache.Str());
  MidiOpen(*midi, song);
  MidiPlayFromStart(*midi);
  auto played = RenderSeconds(*midi, 0.5);
  // Handed over before it shows in the folder.
  for (int wait = 0; wait < 120000 && OpenCachedSong(cache.Str(), identity) == nullptr; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const uint64_t before = MidiSynthesisedFrames(*midi);
  const auto rest = RenderSeconds(*midi, 2.0);
  played.insert(played.end(), rest.begin(), rest.end());

  EXPECT_EQ(played, PlayLive(song, 2.5, Fonts.Str()));
  // One more buffer, to see that the two agree.
  EXPECT_LE(MidiSynthesisedFrames(*midi), before + Block);
}

// A folder that cannot be made leaves every song to the synthesiser.
TEST_P(SongRendering, WithoutAUsableFolderTheSongsPlayOnTheSynthesiser) {
  TempDir dir;
  const std::string song = SongFile(dir, TinySong(0, 480, 960));
  const std::string folder = song + "/cache";  // below a file
  EXPECT_FALSE(RenderInto(folder, song, Fonts.Str()));
  auto midi = MidiCreate(Rate, Fonts.Str(), {song}, folder);
  MidiOpen(*midi, song);
  MidiPlayFromStart(*midi);
  EXPECT_EQ(RenderSeconds(*midi, 0.5), PlayLive(song, 0.5, Fonts.Str()));
  EXPECT_GT(MidiSynthesisedFrames(*midi), 0u);
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, SongRendering, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

}  // namespace
