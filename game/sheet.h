// The sprite sheet Img: where each of its pictures lies, and which of its (and the
// field's) pixels count as lit. The game, the picture generator and the tests all
// read the sheet through these names.
#pragma once

#include <cstdint>

// 496 x 32 pixels: twelve obstacles, four target frames, the worm's segment and its mask.
inline constexpr int SheetWidth = 496;
inline constexpr int SheetHeight = 32;

// Obstacles: twelve 32 x 32 pictures side by side from the left edge, in four
// bands of three; stages 1 to 3 draw from the first band, 4 to 6 from the second.
inline constexpr int ObstacleSize = 32;
inline constexpr int ObstacleCount = 12;
inline constexpr int ObstaclesPerBand = 3;
inline constexpr int ObstacleBandWidth = ObstaclesPerBand * ObstacleSize;

// The target: four 24 x 24 frames side by side, right of the obstacles.
inline constexpr int TargetLeft = ObstacleCount * ObstacleSize;  // 384
inline constexpr int TargetSize = 24;
inline constexpr int TargetFrames = 4;
constexpr int TargetFrameLeft(int frame) {
  return TargetLeft + TargetSize * frame;
}
// Below the frames, up to the bottom of the sheet: a white strip nothing draws from.
inline constexpr int SpareStripTop = TargetSize;

// The worm's 16 x 16 segment at the top right, and below it its mask, black where
// the segment is drawn and white around it.
inline constexpr int SegmentLeft = TargetFrameLeft(TargetFrames);  // 480
inline constexpr int SegmentTop = 0;
inline constexpr int SegmentMaskTop = 16;
inline constexpr int SegmentSize = 16;

// A pixel is lit when one of its channels is 16 or more: darker pixels, near-black
// sprite pixels among them, are free space for the worm.
inline constexpr int LitLevel = 16;

// Whether a 0x00BBGGRR colour is lit.
constexpr bool IsLit(uint32_t c) {
  return (c & 0xFF) >= LitLevel || ((c >> 8) & 0xFF) >= LitLevel || (c >> 16) >= LitLevel;
}
// The same for one pixel's three channels.
constexpr bool IsLit(int red, int green, int blue) {
  return red >= LitLevel || green >= LitLevel || blue >= LitLevel;
}
// Whether a colour read from the field (a Colour, -1 off the surface) is free space:
// on the surface and not lit.
constexpr bool IsDark(int32_t c) {
  return c >= 0 && !IsLit(static_cast<uint32_t>(c));
}
