// The game's per-tick work: a play tick in a stage, an attract tick with all 30
// particles moving, and the title screen's repaint with its three banners.
#include <benchmark/benchmark.h>

#include "shell/headless.h"

namespace {

// A random source that never runs dry, for loops of any length.
void Refill(Headless& h, size_t count) {
  uint32_t seed = static_cast<uint32_t>(h.Platform.Random.Draws) + 12345u;
  while (h.Platform.Random.Values.size() < count) {
    seed = seed * 1664525u + 1013904223u;
    h.Platform.Random.Append((seed >> 8) / 16777216.0);
  }
}

void BM_PlayTick(benchmark::State& state) {
  Headless h;
  h.Load();
  Refill(h, 1000);
  h.Game.Stage = 10;
  h.DblClick();
  for (auto _ : state) {
    // Keep the worm in play on a cleared field, circling in the middle.
    if (h.Game.Mode != Playing || h.Game.HeadX < 100 || h.Game.HeadX > 500 || h.Game.HeadY < 100 ||
        h.Game.HeadY > 350) {
      state.PauseTiming();
      Refill(h, 1000);
      EnterMode(h.Game, h.Platform, Playing);
      h.Game.HeadX = 320;
      h.Game.HeadY = 240;
      Cls(h.Pict);
      state.ResumeTiming();
    }
    h.Game.Grace = 20;
    h.Game.Steer = 1;
    if (h.Platform.Random.Values.size() < 64) Refill(h, 1000);
    h.Tick();
  }
}
BENCHMARK(BM_PlayTick);

// Both attract screens with all 30 particles moving and no wipe. The particles are
// set going again before each tick: a few stores against the tick's 30 sprites.
void BM_AttractTick(benchmark::State& state) {
  const auto mode = static_cast<int16_t>(state.range(0));
  Headless h;
  h.Load();
  EnterMode(h.Game, h.Platform, mode);
  Refill(h, 100);
  h.Tick();  // the first tick wipes
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) {
      if (h.Game.ObsSprite[i] == ParticleIdle || h.Game.SegY[i] < 40 || h.Game.SegY[i] > 400 ||
          h.Game.SegX[i] < 40 || h.Game.SegX[i] > 580) {
        h.Game.SegX[i] = static_cast<int16_t>(100 + 14 * i);
        h.Game.SegY[i] = 200;
        h.Game.ObsSprite[i] = 1;
      }
    }
    h.Game.Steer = 1;
    if (h.Platform.Random.Values.size() < 64) Refill(h, 1000);
    h.Tick();
  }
}
BENCHMARK(BM_AttractTick)->ArgName("mode")->Arg(Title)->Arg(Congratulation);

void BM_TitleRepaint(benchmark::State& state) {
  Headless h;
  h.Load();
  for (auto _ : state) h.Paint();
}
BENCHMARK(BM_TitleRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
