// How the stick's X position steers while a stage is played, on the game's scale
// 0 (left) .. 65535 (right): each threshold with its neighbour, the middle and both ends.
#pragma once

#include <cstdint>

struct StickSteering {
  uint32_t X;    // dwXpos
  int16_t Turn;  // the heading's change in one play tick
};

inline constexpr StickSteering StickSteerings[] = {
    {0, -1}, {24575, -1}, {24576, 0}, {32768, 0}, {49152, 0}, {49153, 1}, {65535, 1},
};

// SDL's axis value for a position on the game's scale.
constexpr int16_t SdlAxisOf(uint32_t x) {
  return static_cast<int16_t>(static_cast<int32_t>(x) - 32768);
}
