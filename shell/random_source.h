// The game's random source: uniform values in [0, 1) from a Mersenne Twister, started
// from a given seed or from the clock. The window draws from it; the end-to-end
// tests' helper replays it to know what a seed lays out.
#pragma once

#include <cstdint>
#include <random>

struct RandomSource {
  void Seed(uint32_t seed) {
    Engine.seed(seed);
    Uniform.reset();
  }
  void Seed(std::seed_seq& seed) {
    Engine.seed(seed);
    Uniform.reset();
  }
  double Next() { return Uniform(Engine); }

  std::mt19937 Engine;
  std::uniform_real_distribution<double> Uniform{0.0, 1.0};
};
