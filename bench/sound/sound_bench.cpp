// What the sound costs the game's one thread — a music watch while the song plays,
// a watch that starts the song again, an effect — and how long an effect takes to
// reach the output: from PlayEffect to the buffer that the mixer hands to the
// audio device. Runs on SDL's disk driver writing to /dev/null, which takes
// buffers at the pace of a real device.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/midi_service.h"
#include "devices/sound_internal.h"

namespace {

Sound* OpenBenchSound() {
  // While no other thread runs: before the first Sound, or after the last one's
  // close has shut SDL's audio down with its threads.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  // NOLINTEND(concurrency-mt-unsafe)
  return OpenSoundWith(NELUP_ASSETS_DIR, nullptr, SystemSoundFontFolder);
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_MusicWatchWhilePlaying(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  PlayMusic(*sound, 1);
  MusicWatch(*sound);
  for (auto _ : state) MusicWatch(*sound);
  state.counters["resident_MB"] = ResidentMegabytes();
  StopMusic(*sound);
  CloseSound(sound);
}
BENCHMARK(BM_MusicWatchWhilePlaying);

// The watch that finds the song at its end and plays it from its beginning.
void BM_MusicWatchRestarting(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  PlayMusic(*sound, 1);
  for (auto _ : state) {
    state.PauseTiming();
    StopMusic(*sound);
    PlayMusic(*sound, 1);
    state.ResumeTiming();
    MusicWatch(*sound);
  }
  StopMusic(*sound);
  CloseSound(sound);
}
BENCHMARK(BM_MusicWatchRestarting);

void BM_PlayMusic(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  for (auto _ : state) {
    PlayMusic(*sound, 1);
    StopMusic(*sound);
  }
  CloseSound(sound);
}
BENCHMARK(BM_PlayMusic);

void BM_PlayEffect(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  PlayMusic(*sound, 1);
  MusicWatch(*sound);
  PlayEffect(*sound, 1);  // the first call loads the file
  for (auto _ : state) PlayEffect(*sound, 1);
  StopMusic(*sound);
  CloseSound(sound);
}
BENCHMARK(BM_PlayEffect);

// What each effect would cost if its file were read and decoded at every call.
void BM_LoadEffectFile(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  const std::string path =
      std::string(NELUP_ASSETS_DIR) + "/Nelup" + std::to_string(state.range(0)) + ".wav";
  const SoundAwake awake(*sound);
  for (auto _ : state) Mix_FreeChunk(Mix_LoadWAV(path.c_str()));
  CloseSound(sound);
}
BENCHMARK(BM_LoadEffectFile)->Arg(1)->Arg(3);

// The audio thread's share: one device buffer of a song (1 the stage song, 3 the
// title theme), and that cost as a share of one core while the song plays.
void BM_RenderSongBuffer(benchmark::State& state) {
  auto midi = MidiCreate(MixerSampleRate, SystemSoundFontFolder);
  MidiOpen(*midi,
           std::string(NELUP_ASSETS_DIR) + "/Nelup" + std::to_string(state.range(0)) + ".mid");
  MidiPlayFromStart(*midi);
  std::vector<int16_t> buffer(2 * MixerBufferFrames);
  const std::clock_t start = std::clock();
  for (auto _ : state) {
    MidiRender(*midi, buffer.data(), MixerBufferFrames);
    if (MidiSongStatus(*midi) == SongStatus::Stopped) MidiPlayFromStart(*midi);
  }
  const double cpuSeconds = double(std::clock() - start) / CLOCKS_PER_SEC;
  const double bufferSeconds = double(MixerBufferFrames) / MixerSampleRate;
  state.counters["buffer_ms"] = 1000.0 * bufferSeconds;
  state.counters["core_percent"] =
      100.0 * cpuSeconds / (double(state.iterations()) * bufferSeconds);
}
BENCHMARK(BM_RenderSongBuffer)->Arg(1)->Arg(3)->MinTime(2.0);

// The mixer's last step sees each buffer before the device takes it; the first
// buffer with sound in it after the call carries the effect's first sample.
struct LatencyProbe {
  std::atomic<bool> Armed{false};
  std::atomic<int64_t> SeenAt{0};
};

void WatchOutput(void* data, Uint8* stream, int len) {
  auto& probe = *static_cast<LatencyProbe*>(data);
  if (!probe.Armed.load()) return;
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  for (int i = 0; i < len / 2; ++i) {
    if (samples[i] != 0) {
      probe.SeenAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
      probe.Armed.store(false);
      return;
    }
  }
}

void BM_EffectLatency(benchmark::State& state) {
  Sound* sound = OpenBenchSound();
  LatencyProbe probe;
  {
    const SoundAwake awake(*sound);
    Mix_SetPostMix(WatchOutput, &probe);
  }
  int step = 0;
  double longest = 0;
  for (auto _ : state) {
    // Calls land at eight points spread over the device's buffer period; with the
    // argument 1, each once the audio thread sleeps through the silence.
    const double bufferSeconds = double(SoundBufferFrames(*sound)) / SoundSampleRate(*sound);
    while (state.range(0) == 1 && !SoundAsleep(*sound)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(
        std::chrono::duration<double>(0.15 + bufferSeconds * ((step++ % 8) + 0.5) / 8));
    probe.SeenAt.store(0);
    probe.Armed.store(true);
    const auto called = std::chrono::steady_clock::now();
    PlayEffect(*sound, 1);
    while (probe.SeenAt.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const auto seen = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(probe.SeenAt.load()));
    const double latency = std::chrono::duration<double>(seen - called).count();
    state.SetIterationTime(latency);
    longest = std::max(longest, latency);
  }
  state.counters["longest_ms"] = 1000.0 * longest;
  state.counters["buffer_ms"] = 1000.0 * SoundBufferFrames(*sound) / SoundSampleRate(*sound);
  {
    const SoundAwake awake(*sound);
    Mix_SetPostMix(nullptr, nullptr);
  }
  CloseSound(sound);
}
BENCHMARK(BM_EffectLatency)->Arg(0)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectLatency)->Arg(1)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

}  // namespace
