// The SoundFont cut down to our songs' presets: with each installed General MIDI
// SoundFont the songs sound exactly as with the whole file, the cut-down file holds
// only the presets asked for, and damaged preset tables are turned away or cut
// down to something FluidSynth reads without harm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "devices/midi_service.h"
#include "devices/soundfont_subset.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;
using Presets = std::set<std::pair<int, int>>;

// Each preset played with every note.
std::map<std::pair<int, int>, PlayedNotes> EveryNote(const Presets& presets) {
  std::map<std::pair<int, int>, PlayedNotes> played;
  for (const auto& p : presets) played[p].set();
  return played;
}

constexpr int Rate = MixerSampleRate;

std::vector<std::string> OurSongs() {
  std::vector<std::string> songs;
  for (int n = 1; n <= 3; ++n)
    songs.push_back((AssetsDir() / ("Nelup" + std::to_string(n) + ".mid")).string());
  return songs;
}

// Each song in turn, as the game changes between them, one whole pass each.
std::vector<int16_t> RenderSongs(MidiService& midi) {
  std::vector<int16_t> pcm;
  std::vector<int16_t> block(2 * MixerBufferFrames);
  for (const auto& song : OurSongs()) {
    MidiOpen(midi, song);
    MidiPlayFromStart(midi);
    const uint64_t frames = MidiSongFrames(midi);
    for (uint64_t done = 0; done < frames; done += MixerBufferFrames) {
      MidiRender(midi, block.data(), MixerBufferFrames);
      pcm.insert(pcm.end(), block.begin(), block.end());
    }
  }
  return pcm;
}

// The presets FluidSynth finds in a file, through the subset's loader.
std::optional<Presets> PresetsLoaded(std::shared_ptr<const SoundFontSubset> subset) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_add_sfloader(synth, NewSoundFontSubsetLoader(settings));
  const std::string name = RegisterSoundFontSubset(std::move(subset));
  std::optional<Presets> found;
  const int id = fluid_synth_sfload(synth, name.c_str(), 0);
  if (id != FLUID_FAILED) {
    found.emplace();
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth, id);
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* p = fluid_sfont_iteration_next(font)) {
      found->insert({fluid_preset_get_banknum(p), fluid_preset_get_num(p)});
      // Choosing it loads its samples through the subset.
      fluid_synth_program_select(synth, 0, id, fluid_preset_get_banknum(p),
                                 fluid_preset_get_num(p));
    }
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  ForgetSoundFontSubset(name);
  return found;
}

class SubsetOf : public testing::TestWithParam<TestSoundFont> {
 protected:
  const fs::path Font = GetParam().File;
};

TEST_P(SubsetOf, OurSongsSoundExactlyAsWithTheWholeSoundFont) {
  const SoundFontFolder folder(GetParam());
  auto whole = MidiCreate(Rate, folder.Str());
  auto cut = MidiCreate(Rate, folder.Str(), OurSongs());
  ASSERT_TRUE(MidiHasSoundFont(*whole));
  ASSERT_TRUE(MidiHasSoundFont(*cut));
  const auto expected = RenderSongs(*whole);
  const auto got = RenderSongs(*cut);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](int16_t v) { return std::abs(v) > 1000; }));
  EXPECT_TRUE(got == expected) << "the songs differ from their render with the whole SoundFont";
}

TEST_P(SubsetOf, HoldsOnlyThePresetsAskedForThatTheFileHas) {
  const int fd = ::open(Font.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Piano, strings, the standard kit, and a bank no General MIDI SoundFont has.
  const Presets asked{{0, 0}, {0, 48}, {128, 0}, {77, 5}};
  auto subset = SubsetSoundFont(fd, EveryNote(asked));
  ASSERT_TRUE(subset.has_value());
  EXPECT_LT(subset->Size(), fs::file_size(Font));
  const auto loaded = PresetsLoaded(std::make_shared<const SoundFontSubset>(std::move(*subset)));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (Presets{{0, 0}, {0, 48}, {128, 0}}));
  // The piano played with one note keeps only the zones of that note.
  std::map<std::pair<int, int>, PlayedNotes> oneNote;
  oneNote[{0, 0}].set(NoteBit(60, 100));
  const auto narrow = SubsetSoundFont(fd, oneNote);
  const auto wide = SubsetSoundFont(fd, EveryNote({{0, 0}}));
  ASSERT_TRUE(narrow.has_value() && wide.has_value());
  EXPECT_LT(narrow->Tail.size(), wide->Tail.size());
  // None of them: nothing to load.
  EXPECT_FALSE(SubsetSoundFont(fd, EveryNote({{77, 5}})).has_value());
  ::close(fd);
}

// The preset tables of the file damaged: bytes overwritten, or the file cut short,
// at places drawn from a fixed stream. Every cut-down file that comes out loads
// with only presets asked for, or is refused; nothing reads out of bounds. On the
// small SoundFont: the file is written anew each round.
TEST(SubsetOfDamaged, NeverLeadsOutOfBounds) {
  const fs::path font = TestSoundFonts().front().File;  // TimGM6mb, the small one
  const auto original = ReadBytes(font);
  // The preset data is the last list of our SoundFonts; its tables are in the
  // last few hundred kilobytes.
  const size_t damagedFrom = original.size() - std::min<size_t>(original.size() - 12, 300000);
  TempDir folder;
  const fs::path file = folder.Path() / "damaged.sf2";
  const Presets asked{{0, 0}, {0, 40}, {0, 73}, {128, 0}};
  std::mt19937 random(20261220);
  int refused = 0, cut = 0;
  for (int round = 0; round < 300; ++round) {
    auto bytes = original;
    if (round % 4 == 3) {
      bytes.resize(std::uniform_int_distribution<size_t>(damagedFrom, bytes.size() - 1)(random));
    } else {
      const int changes = 1 + round % 3;
      for (int c = 0; c < changes; ++c) {
        const size_t at =
            std::uniform_int_distribution<size_t>(damagedFrom, bytes.size() - 1)(random);
        bytes[at] = uint8_t(random());
      }
    }
    WriteBytes(file, bytes);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto played = EveryNote(asked);
    if (round % 2 == 1) {
      // Played with a few notes, so that zones are left out too.
      for (auto& [preset, notes] : played) {
        notes.reset();
        for (int key : {36, 60, 84}) notes.set(NoteBit(key, 90));
      }
    }
    auto subset = SubsetSoundFont(fd, played);
    if (!subset) {
      ++refused;
    } else {
      ++cut;
      const auto loaded =
          PresetsLoaded(std::make_shared<const SoundFontSubset>(std::move(*subset)));
      if (loaded) {
        for (const auto& preset : *loaded) EXPECT_TRUE(asked.count(preset)) << "round " << round;
      }
    }
    ::close(fd);
  }
  // The stream hits both the tables' indices and places that harm nothing.
  EXPECT_GT(refused, 0);
  EXPECT_GT(cut, 0);
}

INSTANTIATE_TEST_SUITE_P(Installed, SubsetOf, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

}  // namespace
