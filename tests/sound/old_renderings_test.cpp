// What earlier versions left in the cache folder: their renderings go, and the
// folder once empty; whatever else is there, and anything reached through a link,
// stays as it is. And the real Sound clears them as it opens, writing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/old_renderings.h"
#include "devices/sound_internal.h"
#include "recording.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

// The start of a rendering as earlier versions wrote it: the magic, the format's
// version, then frames of no interest here.
std::vector<uint8_t> RenderingBytes(uint32_t version) {
  std::vector<uint8_t> bytes = {'N', 'E', 'L', 'U', 'P', 'M', 'U', 'S'};
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(version >> (8 * i)));
  bytes.resize(4096, 7);
  return bytes;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

constexpr const char* Hash = "0123456789abcdef";

// A name in the folder, what it holds, and whether it is an old rendering.
struct Entry {
  std::string Name;
  std::vector<uint8_t> Bytes;
  bool Ours;
};

TEST(OldRenderings, GoWithTheFolderWhenNothingElseIsThere) {
  TempDir home;
  const fs::path folder = home.Path() / "nelup";
  fs::create_directory(folder);
  const std::string hash = Hash;
  WriteBytes(folder / ("nelup-" + hash + ".pcm"), RenderingBytes(2));
  WriteBytes(folder / (hash + ".pcm"), RenderingBytes(1));                    // the first format
  WriteBytes(folder / ("nelup-" + hash + ".pcm.aB3xY9"), RenderingBytes(2));  // unfinished
  RemoveOldRenderings(folder.string());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(NamesIn(home.Path()).empty());
}

TEST(OldRenderings, LeaveEverythingElseAlone) {
  const std::string hash = Hash;
  const std::vector<Entry> entries = {
      {"nelup-" + hash + ".pcm", RenderingBytes(2), true},
      {hash + ".pcm", RenderingBytes(1), true},
      {"nelup-fedcba9876543210.pcm.Q1w2E3", RenderingBytes(2), true},
      {"notes.txt", RenderingBytes(2), false},  // the user's, whatever it holds
      {"nelup-" + hash + ".pcm.bak", RenderingBytes(2), false},
      {"nelup-0123456789ABCDEF.pcm", RenderingBytes(2), false},
      {"nelup-0123456789abcde.pcm", RenderingBytes(2), false},
      {"nelup-1111111111111111.pcm", {'h', 'e', 'l', 'l', 'o'}, false},
      {"2222222222222222.pcm", RenderingBytes(2), false},  // the first format's name is version 1
      {"nelup-3333333333333333.pcm", {}, false},
  };
  TempDir home;
  const fs::path folder = home.Path() / "nelup";
  fs::create_directory(folder);
  for (const auto& e : entries) WriteBytes(folder / e.Name, e.Bytes);
  // A folder and a link under our names, and a link to a rendering elsewhere.
  TempDir elsewhere;
  WriteBytes(elsewhere.Path() / "r.pcm", RenderingBytes(2));
  fs::create_directory(folder / "nelup-4444444444444444.pcm");
  fs::create_symlink(elsewhere.Path() / "r.pcm", folder / "nelup-5555555555555555.pcm");
  RemoveOldRenderings(folder.string());
  std::set<std::string> kept = {"nelup-4444444444444444.pcm", "nelup-5555555555555555.pcm"};
  for (const auto& e : entries) {
    if (!e.Ours) kept.insert(e.Name);
  }
  EXPECT_EQ(NamesIn(folder), kept);
  for (const auto& e : entries) {
    if (!e.Ours) {
      EXPECT_EQ(ReadBytes(folder / e.Name), e.Bytes) << e.Name;
    }
  }
  EXPECT_EQ(ReadBytes(elsewhere.Path() / "r.pcm"), RenderingBytes(2));
}

TEST(OldRenderings, AreNotReachedThroughALinkedFolder) {
  TempDir home, real;
  const std::string name = std::string("nelup-") + Hash + ".pcm";
  WriteBytes(real.Path() / name, RenderingBytes(2));
  fs::create_directory_symlink(real.Path(), home.Path() / "nelup");
  RemoveOldRenderings((home.Path() / "nelup").string());
  EXPECT_TRUE(fs::is_symlink(home.Path() / "nelup"));
  EXPECT_EQ(NamesIn(real.Path()), std::set<std::string>{name});
}

TEST(OldRenderings, MissingFolderIsNotMade) {
  TempDir home;
  RemoveOldRenderings((home.Path() / "nelup").string());
  RemoveOldRenderings("");
  EXPECT_TRUE(NamesIn(home.Path()).empty());
}

TEST(OldRenderings, TheFolderIsXdgCacheHomesElseHomesDotCache) {
  struct Case {
    const char* CacheHome;  // null: unset
    const char* Home;
    std::string Folder;
  };
  const std::vector<Case> cases = {
      {"/c", "/h", "/c/nelup"},
      {nullptr, "/h", "/h/.cache/nelup"},
      {"relative", "/h", "/h/.cache/nelup"},
      {"", "/h", "/h/.cache/nelup"},
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  // Each variable as the test found it, put back at the end.
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // The test runs alone in its process, with no other thread.
  const auto set = [](const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);  // NOLINT(concurrency-mt-unsafe)
  };
  const auto cacheHome = saved("XDG_CACHE_HOME"), home = saved("HOME");
  for (const auto& c : cases) {
    set("XDG_CACHE_HOME", c.CacheHome);
    set("HOME", c.Home);
    EXPECT_EQ(OldRenderingsFolder(), c.Folder)
        << (c.CacheHome ? c.CacheHome : "(unset)") << ", " << (c.Home ? c.Home : "(unset)");
  }
  set("XDG_CACHE_HOME", cacheHome ? cacheHome->c_str() : nullptr);
  set("HOME", home ? home->c_str() : nullptr);
}

// The Sound as the game opens it clears them on its device opener, and writes
// nothing there or anywhere else in the home while a song plays.
TEST(OldRenderings, TheSoundClearsThemAsItOpensAndWritesNothing) {
  TempDir app("app"), home;
  CopyAssets(app.Path());
  const fs::path folder = home.Path() / "nelup";
  fs::create_directory(folder);
  WriteBytes(folder / (std::string("nelup-") + Hash + ".pcm"), RenderingBytes(2));
  WriteBytes(folder / "mine.txt", {'m', 'i', 'n', 'e'});
  const auto fonts = TestSoundFonts();
  SoundFontFolder font(fonts.front());
  TempDir recording;
  RecordTo(recording.Path() / "out.raw");
  Sound* sound = OpenSoundWith(app.Str(), nullptr, font.Str(), folder.string());
  PlayMusic(*sound, 1);
  MusicWatch(*sound);
  WaitUntil([&] { return SoundFramesMixed(*sound) > uint64_t(SoundSampleRate(*sound)); },
            "a second to be mixed");
  CloseSound(sound);
  EXPECT_EQ(NamesIn(folder), std::set<std::string>{"mine.txt"});
  EXPECT_EQ(NamesIn(home.Path()), std::set<std::string>{"nelup"});
}

}  // namespace
