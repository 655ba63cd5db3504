// Helpers for driving the headless game in the tests.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/headless.h"

// A random value whose integer part of (value * n) is k.
inline double Pick(int k, int n) {
  return (k + 0.5) / n;
}

inline void Give(Headless& h, std::initializer_list<double> values) {
  for (const double v : values) h.Platform.Random.Append(v);
}

// The values for a stage's obstacles, all stacked at the bottom-left corner (0, 384)
// with the band's first picture, out of the way of the worm and of any target.
inline void GiveCornerObstacles(Headless& h, int stage) {
  for (int i = 0; i < ObstaclesOnStage(static_cast<int16_t>(stage)); ++i) {
    Give(h, {Pick(0, ObstacleSpanX), Pick(384, ObstacleSpanY), Pick(0, ObstaclesPerBand)});
  }
}

inline void GiveTarget(Headless& h, int x, int y) {
  Give(h, {Pick(x - TargetMargin, TargetSpanX), Pick(y - TargetMargin, TargetSpanY)});
}

// From the title screen after the start-up: stage `stage` with its obstacles in the
// corner and its first target at (targetX, targetY), started by a double click.
inline void StartAt(Headless& h, int stage, int targetX = 500, int targetY = 60) {
  h.Game.Stage = static_cast<int16_t>(stage);
  GiveCornerObstacles(h, stage);
  GiveTarget(h, targetX, targetY);
  h.DblClick();
}

// The calls recorded since `from`, joined by commas.
inline std::string CallsSince(const Headless& h, size_t from) {
  std::string out;
  for (size_t i = from; i < h.Platform.Calls.size(); ++i) {
    if (!out.empty()) out += ',';
    out += h.Platform.Calls[i];
  }
  return out;
}

inline bool AllBlack(const Headless& h) {
  return std::ranges::all_of(h.Pict.Pixels, [](uint32_t px) { return px == 0; });
}

inline int LitCount(const Headless& h, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) n += IsDark(h.PointAt(x, y)) ? 0 : 1;
  }
  return n;
}

// A loaded game on the title screen; the stick is there at start-up when asked.
struct Loaded {
  explicit Loaded(bool stick = false) {
    H.Platform.Scripted.Present = stick;
    H.Load();
  }
  Headless H;
  GameState& G = H.Game;
  RecordingPlatform& P = H.Platform;
};
