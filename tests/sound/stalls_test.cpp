// A read of the cache that stalls (a network home folder, a disk spinning up) makes
// the music late or silent, never the game: while every read of the cache folder is
// held, the real Sound's calls return and the device goes on mixing; the playing
// song runs on over what was read ahead, fades out into silence while the effects
// still sound, and goes on once the reads come back; a song started meanwhile plays
// on the synthesiser and goes over to its rendering afterwards.
//
// The reads are held behind the very call the sound library makes: this program
// has its own pread (and pread64), which the library's calls reach before the C
// library's, and which holds the read-ahead's reads of files in the held folder
// while a stall lasts (the renderer's, in the background, go on). A sound closed
// during a stall leaves the read-ahead to end by itself, and the game's end does not
// wait for it.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "devices/background_threads.h"
#include "devices/midi_service.h"
#include "recording.h"
#include "sound_test_support.h"

namespace {

// The stall: the folder whose files' reads it holds, whether it holds them now, and
// how many reads wait in it. A stall a test forgets to end ends after a minute.
struct Stall {
  std::mutex Lock;
  std::condition_variable Ended;
  std::string Folder;
  bool Holding = false;
  int Waiting = 0;
};

Stall& TheStall() {
  static Stall Only;
  return Only;
}

ssize_t HeldRead(int fd, void* buffer, size_t bytes, off_t offset) {
  Stall& stall = TheStall();
  char thread[16] = {};
  ::pthread_getname_np(::pthread_self(), thread, sizeof thread);
  char target[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(self.c_str(), target, sizeof target - 1);
  std::unique_lock guard(stall.Lock);
  if (length > 0 && stall.Holding && std::string_view(thread) == "nelup-read" &&
      std::string(target, size_t(length)).starts_with(stall.Folder + "/")) {
    ++stall.Waiting;
    stall.Ended.wait_for(guard, std::chrono::minutes(1), [&] { return !stall.Holding; });
    --stall.Waiting;
  }
  guard.unlock();
  return ::syscall(SYS_pread64, fd, buffer, bytes, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
  return HeldRead(fd, buffer, bytes, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t bytes, off_t offset) {
  return HeldRead(fd, buffer, bytes, offset);
}

namespace {

using namespace soundtest;

void Hold(const std::string& folder) {
  const std::lock_guard guard(TheStall().Lock);
  TheStall().Folder = folder;
  TheStall().Holding = true;
}

void Release() {
  const std::lock_guard guard(TheStall().Lock);
  TheStall().Holding = false;
  TheStall().Ended.notify_all();
}

// Whether the stall holds a read now.
bool HoldsARead() {
  const std::lock_guard guard(TheStall().Lock);
  return TheStall().Holding && TheStall().Waiting > 0;
}

class Stalls : public testing::TestWithParam<TestSoundFont> {
 protected:
  void TearDown() override { Release(); }

  // The app's songs, each rendered into the cache.
  void RenderSongs() {
    CopyAssets(App.Path());
    for (int song : {1, 2, 3}) {
      const std::string path = (App.Path() / ("Nelup" + std::to_string(song) + ".mid")).string();
      const std::atomic<bool> stop{false};
      ASSERT_TRUE(RenderCachedSong(*MidiCreate(MixerSampleRate, Fonts.Str(), {path}), path,
                                   Cache.Str(), stop));
    }
  }

  SoundFontFolder Fonts{GetParam()};
  TempDir App{"app"}, Cache;
};

// The largest step between two frames of the recording in [from, to).
int LargestStep(const std::vector<int16_t>& pcm, uint64_t from, uint64_t to) {
  int step = 0;
  for (uint64_t f = from; f + 1 < to; ++f) {
    step = std::max(
        {step, std::abs(pcm[2 * f + 2] - pcm[2 * f]), std::abs(pcm[2 * f + 3] - pcm[2 * f + 1])});
  }
  return step;
}

TEST_P(Stalls, ThePlayingSongFallsSilentCleanlyAndGoesOnAfterwards) {
  RenderSongs();
  Recording r(App.Str(), Fonts.Str(), Cache.Str());
  PlayMusic(r.TheSound(), 3);
  WaitUntil([&] { return SoundSongRendering(r.TheSound()) == SongRendering::Found; },
            "the title song's rendering");
  MusicWatch(r.TheSound());
  r.Wait(0.5);
  Hold(Cache.Str());
  WaitUntil(HoldsARead, "the next read of the rendering to be held");
  const uint64_t held = r.Now();
  // The game's calls go on as every 100 ms, with the game's effects.
  Span effect;
  for (int watch = 1; watch <= 25; ++watch) {
    r.WaitForFrame(held + r.Frames(0.1 * watch));
    MusicWatch(r.TheSound());
    if (watch == 18) effect = r.At([&] { PlayEffect(r.TheSound(), 1); });
  }
  EXPECT_TRUE(HoldsARead()) << "every call returned while the read was held";
  EXPECT_EQ(SoundSongStatus(r.TheSound()), SongStatus::Playing);
  EXPECT_EQ(SoundFramesSynthesised(r.TheSound()), 0u);
  const uint64_t released = r.Now();
  Release();
  r.Wait(1.5);
  const auto& pcm = r.Finish();

  // What was read ahead plays on; then, by 1.1 s, digital silence but for the effect.
  ASSERT_GE(pcm.size() / 2, released + r.Frames(1.4));
  EXPECT_GT(Rms(pcm, held, held + r.Frames(0.5)), Audible);
  uint64_t silent = effect.From;
  while (silent > held && (pcm[2 * silent - 2] == 0 && pcm[2 * silent - 1] == 0)) --silent;
  EXPECT_GT(silent, held + r.Frames(0.5)) << "it played on what was read ahead";
  EXPECT_LE(silent, held + r.Frames(1.1)) << "and fell silent once that was spent";
  EXPECT_GT(Rms(pcm, effect.To, effect.To + r.Frames(0.05)), Audible) << "the effect sounds";
  // Into the silence without a click: no larger a step than the song's own.
  EXPECT_LE(LargestStep(pcm, silent - r.Frames(0.01), silent),
            LargestStep(pcm, silent - r.Frames(0.5), silent - r.Frames(0.01)));
  // And the song goes on once the reads come back.
  EXPECT_GT(Rms(pcm, released + r.Frames(0.4), released + r.Frames(1.4)), Audible);
  RecordProperty("music_rms_before", std::to_string(Rms(pcm, held, held + r.Frames(0.5))));
  RecordProperty("silent_after_ms", std::to_string(double(silent - held) * 1000 / r.Rate()));
  RecordProperty("music_rms_after",
                 std::to_string(Rms(pcm, released + r.Frames(0.4), released + r.Frames(1.4))));
}

TEST_P(Stalls, ASongStartedDuringAStallPlaysOnTheSynthesiserThenFromItsRendering) {
  RenderSongs();
  Recording r(App.Str(), Fonts.Str(), Cache.Str());
  Hold(Cache.Str());
  PlayMusic(r.TheSound(), 1);
  WaitUntil(HoldsARead, "the look at the stage song's rendering to be held");
  const Span watch = r.At([&] { MusicWatch(r.TheSound()); });
  r.Wait(1.0);
  EXPECT_TRUE(HoldsARead()) << "every call returned while the read was held";
  EXPECT_EQ(SoundSongRendering(r.TheSound()), SongRendering::Looking);
  EXPECT_GT(SoundFramesSynthesised(r.TheSound()), 0u) << "on the synthesiser meanwhile";
  Release();
  WaitUntil([&] { return SoundSongRendering(r.TheSound()) == SongRendering::Found; },
            "the stage song's rendering");
  // The synthesiser stops once its rendering has taken over.
  uint64_t synthesised = SoundFramesSynthesised(r.TheSound());
  WaitUntil(
      [&] {
        r.Wait(0.3);
        const uint64_t now = SoundFramesSynthesised(r.TheSound());
        return std::exchange(synthesised, now) == now;
      },
      "the rendering to take over");
  const uint64_t over = r.Now();
  r.Wait(0.5);
  const auto& pcm = r.Finish();
  EXPECT_GT(Rms(pcm, watch.To, watch.To + r.Frames(1.0)), Audible);
  EXPECT_GT(Rms(pcm, over, over + r.Frames(0.5)), Audible);
}

// What tells a child's end through exit from its end at once.
constexpr int ExitHandlersRan = 3;

// Ends the process as the game does, having asked exit to end it with ExitHandlersRan.
[[noreturn]] void EndAsTheGameDoes() {
  std::atexit([] { std::_Exit(ExitHandlersRan); });
  EndProcess(0);
}

// Closed while its read-ahead is held in a file, the sound leaves that thread to end
// by itself: it is counted until it has, and a process ending meanwhile ends at once,
// for exit's destructors would free what the thread still uses (a crash seen at the
// game's end when a renderer outlived it). Once it has ended, the process ends
// through exit again.
TEST_P(Stalls, AThreadLeftInAHeldReadIsCountedAndTheProcessEndsWithoutWaitingForIt) {
  testing::FLAGS_gtest_death_test_style = "fast";
  RenderSongs();
  auto r = std::make_unique<Recording>(App.Str(), Fonts.Str(), Cache.Str());
  PlayMusic(r->TheSound(), 3);
  WaitUntil([&] { return SoundSongRendering(r->TheSound()) == SongRendering::Found; },
            "the title song's rendering");
  MusicWatch(r->TheSound());
  Hold(Cache.Str());
  WaitUntil(HoldsARead, "the next read of the rendering to be held");
  r.reset();  // closes the sound
  EXPECT_TRUE(HoldsARead()) << "the close did not wait for the held read";
  EXPECT_GT(BackgroundThreadsRunning(), 0);
  EXPECT_EXIT(EndAsTheGameDoes(), testing::ExitedWithCode(0), "");
  Release();
  WaitUntil([] { return BackgroundThreadsRunning() == 0; }, "the read-ahead to end");
  EXPECT_EXIT(EndAsTheGameDoes(), testing::ExitedWithCode(ExitHandlersRan), "");
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, Stalls, testing::ValuesIn(TestSoundFonts()),
                         NamedAfterSoundFont());

}  // namespace
