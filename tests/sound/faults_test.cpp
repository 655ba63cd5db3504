// What lies at a sound file's path may be anything: a folder, a FIFO nobody writes,
// a device without end, a file every read of which fails, a file far too big. The
// reader turns each away at once; the Sound leaves that slot silent and goes on,
// and the SoundFont's loader is never handed one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "devices/midi_file.h"
#include "devices/midi_service.h"
#include "devices/sound_file.h"
#include "sound_test_support.h"

namespace {

using namespace soundtest;

enum class Fault { Folder, Fifo, EndlessDevice, FailingReads, TooBig };

struct FaultCase {
  Fault Kind;
  const char* What;
};

const FaultCase Faults[] = {{Fault::Folder, "a folder"},
                            {Fault::Fifo, "a FIFO without a writer"},
                            {Fault::EndlessDevice, "a link to /dev/zero"},
                            {Fault::FailingReads, "a link to /proc/self/mem"},
                            {Fault::TooBig, "a sparse file past the limit"}};

// Puts the fault at path; a too big file is one byte past limit.
void Make(Fault kind, const fs::path& path, size_t limit) {
  std::error_code ec;
  fs::remove_all(path, ec);
  switch (kind) {
    case Fault::Folder:
      fs::create_directory(path);
      break;
    case Fault::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Fault::EndlessDevice:
      fs::create_symlink("/dev/zero", path);
      break;
    case Fault::FailingReads:
      fs::create_symlink("/proc/self/mem", path);
      break;
    case Fault::TooBig:
      std::ofstream(path).close();
      fs::resize_file(path, limit + 1);
      break;
  }
}

// The peak resident memory of this process so far, in kB.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(SoundFile, OnlyAWholeRegularFileWithinTheLimitIsRead) {
  TempDir dir;
  constexpr size_t Limit = 1000;
  for (const FaultCase& c : Faults) {
    const fs::path path = dir.Path() / "file";
    Make(c.Kind, path, Limit);
    EXPECT_FALSE(ReadRegularFile(path.string(), Limit).has_value()) << c.What;
    // /proc/self/mem is a regular file of no stated size: it opens, and its reads fail.
    const int fd = OpenRegularFile(path.string(), Limit);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(fd >= 0, c.Kind == Fault::FailingReads) << c.What;
  }
  EXPECT_FALSE(ReadRegularFile((dir.Path() / "missing").string(), Limit).has_value());
  const fs::path path = dir.Path() / "file";
  fs::remove_all(path);
  for (size_t size : {size_t{0}, size_t{1}, Limit}) {
    const auto bytes = NoiseBytes(size, 3);
    WriteBytes(path, bytes);
    const auto read = ReadRegularFile(path.string(), Limit);
    ASSERT_TRUE(read.has_value()) << size;
    EXPECT_EQ(*read, bytes) << size;
  }
  // A link to a good file is followed.
  fs::create_symlink(path, dir.Path() / "link");
  EXPECT_TRUE(ReadRegularFile((dir.Path() / "link").string(), Limit).has_value());
}

// A one-track song of the given tempo (microseconds a beat) and number of notes.
std::vector<uint8_t> SongWith(uint32_t tempo, size_t notes) {
  std::vector<uint8_t> track = {
      0x00, 0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)};
  for (size_t i = 0; i < notes; ++i) {
    track.insert(track.end(), {0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                               0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

TEST(SongFile, ASongNoMusicianCouldPlayIsTurnedAway) {
  const struct {
    uint32_t Tempo;
    size_t Notes;  // each a note-on and a note-off
    bool Playable;
    const char* What;
  } cases[] = {
      {500000, 100, true, "120 beats a minute"},
      {0, 100, false, "tempo 0"},
      {1, 100, false, "1 us a beat"},
      {59999, 100, false, "just over 1000 beats a minute"},
      {60000, 100, true, "1000 beats a minute"},
      {6000000, 100, true, "10 beats a minute"},
      {6000001, 100, false, "just under 10 beats a minute"},
      {500000, 24999, true, "50000 events in all"},
      {500000, 25000, false, "50002 events"},
      {500000, 250000, false, "half a million notes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMidiFile(SongWith(c.Tempo, c.Notes)).has_value(), c.Playable) << c.What;
  }
  auto shortTempo = SongWith(500000, 1);
  shortTempo[21] = 0x02;  // a tempo of two bytes, then a stray one
  EXPECT_FALSE(ParseMidiFile(shortTempo).has_value());
}

class SoundFaults : public testing::TestWithParam<TestSoundFont> {};

TEST_P(SoundFaults, EverySlotGoesSilentAndTheSoundGoesOn) {
  TempDir dir("app");
  TempDir out;
  const SoundFontFolder fonts(GetParam());
  RecordTo(out.Path() / "sound.s16");
  Sound* sound = OpenSoundWith(dir.Str(), nullptr, fonts.Str());
  ASSERT_TRUE(SoundHasOutput(*sound));
  ASSERT_TRUE(SoundHasSoundFont(*sound));
  const long before = PeakKilobytes();
  for (const FaultCase& c : Faults) {
    for (const char* ext : {".mid", ".wav"}) {
      for (int n = 1; n <= 3; ++n) {
        const size_t limit = std::string(ext) == ".mid" ? MaxSongBytes : MaxEffectBytes;
        Make(c.Kind, dir.Path() / ("Nelup" + std::to_string(n) + ext), limit);
      }
    }
    for (int16_t n = 1; n <= 3; ++n) {
      PlayMusic(*sound, n);
      MusicWatch(*sound);
      EXPECT_EQ(SoundSongStatus(*sound), SongStatus::NoSong) << c.What << ", song " << n;
      StopMusic(*sound);
      PlayEffect(*sound, n);
    }
  }
  // The memory it took stays small: /dev/zero read to its end would fill it.
  EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
  // Good files in their places play again.
  CopyAssets(dir.Path());
  PlayMusic(*sound, 3);
  MusicWatch(*sound);
  EXPECT_EQ(SoundSongStatus(*sound), SongStatus::Playing);
  CloseSound(sound);
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, SoundFaults, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

TEST(SoundFontFaults, ASoundFontThatIsNoFileLeavesTheMusicSilent) {
  for (const FaultCase& c : Faults) {
    TempDir dir;
    Make(c.Kind, dir.Path() / "default-GM.sf2", MaxSoundFontBytes);
    auto midi = MidiCreate(MixerSampleRate, dir.Str());
    EXPECT_FALSE(MidiHasSoundFont(*midi)) << c.What;
    MidiOpen(*midi, (AssetsDir() / "Nelup3.mid").string());
    EXPECT_EQ(MidiSongStatus(*midi), SongStatus::NoSong) << c.What;
  }
}

}  // namespace
