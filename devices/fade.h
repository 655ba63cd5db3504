// The fade-out that ends whatever sounds when the song is closed or started again:
// FadeFrames frames from full level down to silence, so that nothing clicks.
#pragma once

#include <cstdint>

// About 8 ms at 32 kHz: short enough to be "at once", long enough not to click.
inline constexpr int FadeFrames = 256;

// The fade under way, FramesLeft of its FadeFrames still to come; none, and full
// level, at 0.
struct Fade {
  int FramesLeft = 0;

  bool Active() const { return FramesLeft > 0; }
  void Start() { FramesLeft = FadeFrames; }
  // The gain of frame `frame` of the frames rendered next.
  float Gain(int frame) const {
    return Active() ? static_cast<float>(FramesLeft - frame) / FadeFrames : 1.0f;
  }
  // Scales the next frames, 16-bit stereo already rendered, down the same slope.
  void Apply(int16_t* stereo, int frames) const {
    if (!Active()) return;
    for (int i = 0; i < 2 * frames; ++i) {
      stereo[i] = static_cast<int16_t>(static_cast<float>(stereo[i]) *
                                       static_cast<float>(FramesLeft - i / 2) / FadeFrames);
    }
  }
};
