// The cache folder holds only what is clearly ours and keeps what another version
// still plays: nothing is removed that does not carry our name and our magic, nothing
// at all through a folder that is a link, other songs' renderings only once long
// unused or past the size cap, nothing when a song file cannot be read. Renderings
// are made with the umask's mode, and a render killed outright leaves nothing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "devices/midi_service.h"
#include "devices/music_cache.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

constexpr int Rate = MixerSampleRate;

// A file that begins as ours does: the magic and a format's version, then bytes
// (or, past them, a hole) up to size.
void WriteOurs(const fs::path& file, uint32_t version, uint64_t size = 4096) {
  std::vector<uint8_t> bytes = {'N', 'E', 'L', 'U', 'P', 'M', 'U', 'S'};
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(version >> (8 * i)));
  WriteBytes(file, bytes);
  fs::resize_file(file, size);
}

void Age(const fs::path& file, std::chrono::hours age) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

constexpr auto Day = std::chrono::hours(24);

// What a folder may hold, each by what the cleaning does with it.
enum class Content { OursNow, OursFirst, NotOurs, Folder, Link };

struct Entry {
  const char* Name;
  Content What;
  std::chrono::hours Age;
  bool Removed;
};

// Our three songs' renderings are kept; the names below are someone else's.
const Entry Entries[] = {
    {"nelup-00000000000000a1.pcm", Content::OursNow, 10 * RenderingsUnusedFor, false},
    {"nelup-0123456789abcdef.pcm", Content::OursNow, RenderingsUnusedFor - Day, false},
    {"nelup-1123456789abcdef.pcm", Content::OursNow, RenderingsUnusedFor + Day, true},
    {"nelup-2123456789abcdef.pcm", Content::NotOurs, 10 * RenderingsUnusedFor, false},
    {"nelup-3123456789abcdef.pcm", Content::Folder, 10 * RenderingsUnusedFor, false},
    {"nelup-4123456789abcdef.pcm", Content::Link, 10 * RenderingsUnusedFor, false},
    {"nelup-5123456789abcdef.pcm.AbCd12", Content::OursNow, 2 * LeftoversAfter, true},
    {"nelup-6123456789abcdef.pcm.AbCd12", Content::OursNow, LeftoversAfter / 2, false},
    {"nelup-7123456789abcdef.pcm.AbCd12", Content::NotOurs, 10 * LeftoversAfter, false},
    {"0123456789abcdef.pcm", Content::NotOurs, 10 * RenderingsUnusedFor, false},
    {"1123456789abcdef.pcm", Content::OursFirst, 10 * RenderingsUnusedFor, true},
    {"2123456789abcdef.pcm", Content::OursFirst, RenderingsUnusedFor - Day, false},
    // Our first format's name with this format's version: no file of ours, ever.
    {"3123456789abcdef.pcm", Content::OursNow, 10 * RenderingsUnusedFor, false},
    {"cafebabecafebabe.pcm.ab12cd", Content::NotOurs, 10 * LeftoversAfter, false},
    {"4123456789abcdef.pcm.ab12cd", Content::OursFirst, 2 * LeftoversAfter, true},
    {"nelup-0123456789ABCDEF.pcm", Content::OursNow, 10 * RenderingsUnusedFor, false},
    {"nelup-0123456789abcdef.pcm~", Content::OursNow, 10 * RenderingsUnusedFor, false},
    {"notes.txt", Content::NotOurs, 10 * RenderingsUnusedFor, false},
};

// Fills the folder with the entries; the link's target lies outside it.
void Plant(const fs::path& folder, const fs::path& outside) {
  for (const Entry& e : Entries) {
    const fs::path path = folder / e.Name;
    switch (e.What) {
      case Content::OursNow:
        WriteOurs(path, 2);
        break;
      case Content::OursFirst:
        WriteOurs(path, 1);
        break;
      case Content::NotOurs:
        WriteBytes(path, NoiseBytes(3000, 5));
        break;
      case Content::Folder:
        fs::create_directory(path);
        break;
      case Content::Link:
        WriteOurs(outside / e.Name, 2);
        Age(outside / e.Name, e.Age);
        fs::create_symlink(outside / e.Name, path);
        continue;
    }
    Age(path, e.Age);
  }
}

TEST(CacheFolder, OnlyOurFilesLongUnusedOrLeftOverAreRemoved) {
  TempDir cache, outside;
  Plant(cache.Path(), outside.Path());
  ForgetOtherRenderings(CacheFolder(cache.Str()), {"nelup-00000000000000a1.pcm"});
  for (const Entry& e : Entries) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(cache.Path() / e.Name)), e.Removed) << e.Name;
  }
  EXPECT_TRUE(fs::exists(outside.Path() / "nelup-4123456789abcdef.pcm")) << "a link's target";
}

// Past the cap, the least recently used of the others go until it is kept; ours stay.
TEST(CacheFolder, PastTheSizeCapTheLeastRecentlyUsedOthersGoFirst) {
  TempDir cache;
  const uint64_t share = RenderingsSizeCap / 4;
  const std::map<std::string, int> daysUnused = {
      {"nelup-00000000000000a1.pcm", 40}, {"nelup-00000000000000b1.pcm", 3},
      {"nelup-00000000000000b2.pcm", 1},  {"nelup-00000000000000b3.pcm", 5},
      {"nelup-00000000000000b4.pcm", 2},  {"nelup-00000000000000b5.pcm", 4}};
  for (const auto& [name, days] : daysUnused) {
    WriteOurs(cache.Path() / name, 2, share);  // a hole: no disk space used
    Age(cache.Path() / name, days * Day);
  }
  ForgetOtherRenderings(CacheFolder(cache.Str()), {"nelup-00000000000000a1.pcm"});
  // Six quarters of the cap: the two least recently used others go.
  for (const auto& [name, days] : daysUnused) {
    EXPECT_EQ(fs::exists(cache.Path() / name), days < 4 || days == 40) << name;
  }
}

// An app folder of three small songs, the stage song given.
std::string App(const TempDir& dir, const std::string& name, uint32_t stageEnd) {
  const fs::path app = dir.Path() / name;
  fs::create_directories(app);
  WriteBytes(app / "Nelup1.mid", TinySong(0, 240, stageEnd));
  WriteBytes(app / "Nelup2.mid", TinySong(0, 300, 1100, 76));
  WriteBytes(app / "Nelup3.mid", TinySong(0, 480, 960, 67));
  return app.string();
}

std::vector<std::string> SongsOf(const std::string& app) {
  return {app + "/Nelup1.mid", app + "/Nelup2.mid", app + "/Nelup3.mid"};
}

// The game's start: a service given its songs opens the title song; it returns how
// many songs it rendered once its renderer has settled.
uint64_t Start(const std::string& app, const std::string& fonts, const std::string& cache) {
  auto midi = MidiCreate(Rate, fonts, SongsOf(app), cache);
  MidiOpen(*midi, app + "/Nelup3.mid");
  WaitUntil([&] { return MidiRenderingsSettled(*midi); }, "the renderer to settle");
  return MidiSongsRendered(*midi);
}

std::map<std::string, ino_t> Inodes(const fs::path& folder) {
  std::map<std::string, ino_t> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    found[entry.path().filename().string()] = info.st_ino;
  }
  return found;
}

class Folders : public testing::TestWithParam<TestSoundFont> {
 protected:
  SoundFontFolder Fonts{GetParam()};
};

// Two installed versions whose stage songs differ, started by turns: neither
// removes the other's rendering, and neither renders anything at its second start.
TEST_P(Folders, TwoVersionsSideBySideKeepEachOthersRenderings) {
  TempDir apps, cache;
  const std::string one = App(apps, "one", 960), two = App(apps, "two", 1200);
  EXPECT_EQ(Start(one, Fonts.Str(), cache.Str()), 3u);
  EXPECT_EQ(Start(two, Fonts.Str(), cache.Str()), 1u) << "its stage song alone";
  const auto rendered = Inodes(cache.Path());
  EXPECT_EQ(rendered.size(), 4u);
  EXPECT_EQ(Start(one, Fonts.Str(), cache.Str()), 0u);
  EXPECT_EQ(Start(two, Fonts.Str(), cache.Str()), 0u);
  EXPECT_EQ(Inodes(cache.Path()), rendered) << "the same files, none made again";
}

// With the cache folder a link to a folder of the user's, what lies there stays as
// it was, even files that look like ours, old as they are.
TEST_P(Folders, NothingIsRemovedThroughALinkedFolder) {
  TempDir apps, home, outside;
  const fs::path users = home.Path() / "music", cache = home.Path() / "nelup";
  fs::create_directory(users);
  Plant(users, outside.Path());
  fs::create_symlink(users, cache);
  std::map<std::string, std::vector<uint8_t>> before;
  for (const Entry& e : Entries) {
    if (fs::is_regular_file(users / e.Name)) before[e.Name] = ReadBytes(users / e.Name);
  }
  const std::string app = App(apps, "app", 960);
  EXPECT_EQ(Start(app, Fonts.Str(), cache.string()), 3u) << "renderings are added";
  for (const Entry& e : Entries) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(users / e.Name))) << e.Name;
    if (before.count(e.Name)) {
      EXPECT_EQ(ReadBytes(users / e.Name), before[e.Name]) << e.Name;
    }
  }
  EXPECT_EQ(Start(app, Fonts.Str(), cache.string()), 0u) << "and played from there";
}

// A song file that cannot be read (here a folder in its place) removes nothing, not
// even a rendering unused for long: which rendering is its is not known.
TEST_P(Folders, AnUnreadableSongFileRemovesNothing) {
  TempDir apps, cache;
  const std::string app = App(apps, "app", 960);
  ASSERT_EQ(Start(app, Fonts.Str(), cache.Str()), 3u);
  const auto rendered = Inodes(cache.Path());
  const fs::path old = cache.Path() / "nelup-0123456789abcdef.pcm";
  WriteOurs(old, 2);
  for (const auto& [name, inode] : rendered) Age(cache.Path() / name, 10 * RenderingsUnusedFor);
  Age(old, 10 * RenderingsUnusedFor);
  fs::remove(app + "/Nelup3.mid");
  fs::create_directory(app + "/Nelup3.mid");
  EXPECT_EQ(Start(app, Fonts.Str(), cache.Str()), 0u);
  for (const auto& [name, inode] : rendered) EXPECT_TRUE(fs::exists(cache.Path() / name)) << name;
  EXPECT_TRUE(fs::exists(old));
}

// Something not ours in a rendering's place is left there, and the song is not
// rendered at every start for nothing: it plays on the synthesiser.
TEST_P(Folders, AFolderInARenderingsPlaceIsLeftAndTheSongNotRendered) {
  TempDir apps, cache;
  const std::string app = App(apps, "app", 960);
  auto identify = MidiCreate(Rate, Fonts.Str());
  MidiOpen(*identify, app + "/Nelup3.mid");
  const fs::path place = cache.Path() / CachedSongName(MidiOpenSongIdentity(*identify));
  fs::create_directories(place / "inside");
  EXPECT_EQ(Start(app, Fonts.Str(), cache.Str()), 2u) << "the other two";
  EXPECT_EQ(Start(app, Fonts.Str(), cache.Str()), 0u);
  EXPECT_TRUE(fs::is_directory(place / "inside"));
}

// A rendering is created with the mode that the umask leaves of 0666.
TEST_P(Folders, RenderingsTakeTheUmasksMode) {
  TempDir apps;
  const std::string song = App(apps, "app", 960) + "/Nelup1.mid";
  for (const mode_t mask : {022, 027, 077, 002}) {
    TempDir cache;
    const mode_t before = ::umask(mask);
    const std::atomic<bool> stop{false};
    const bool rendered =
        RenderCachedSong(*MidiCreate(Rate, Fonts.Str(), {song}), song, cache.Str(), stop);
    ::umask(before);
    ASSERT_TRUE(rendered);
    for (const auto& entry : fs::directory_iterator(cache.Path())) {
      struct stat info {};
      ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
  }
}

// A render killed outright (SIGKILL, a crash, a power cut) halfway through its file
// leaves nothing in the folder: the file had no name yet.
TEST_P(Folders, ARenderKilledHalfwayLeavesNothing) {
  TempDir cache;
  const std::string stage = (AssetsDir() / "Nelup1.mid").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::atomic<bool> stop{false};
    RenderCachedSong(*MidiCreate(Rate, Fonts.Str(), {stage}), stage, cache.Str(), stop);
    ::_exit(0);
  }
  // Until the child has written the first 256 kB of our longest song into a file
  // of the folder.
  const auto halfway = [&] {
    const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string target = fs::read_symlink(it->path(), ec).string();
      struct stat info {};
      if (!ec && target.starts_with(cache.Str() + "/") && ::stat(it->path().c_str(), &info) == 0 &&
          info.st_size > (256 << 10)) {
        return true;
      }
    }
    return false;
  };
  int status = 0;
  WaitUntil([&] { return halfway() || ::waitpid(child, &status, WNOHANG) == child; },
            "the render to be halfway");
  ASSERT_EQ(::kill(child, SIGKILL), 0) << "the render ended before it was halfway";
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::is_empty(cache.Path()));
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, Folders, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

}  // namespace
